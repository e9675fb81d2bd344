#pragma once
// Viewer menus and their items, without windows, and the application's list
// of named menus through which the menu-item commands 20000 to 20999 are
// routed and menus and items are found by name.
//
// A menu keeps its items in display order and, beside them, the entries of
// its native popup menu: made when an item is put in and taken out with it,
// untouched by later title changes. The window layer builds the toolkit's
// menus from those entries, or, for a tracked popup, from a copy that
// carries the items' icons (BuildOwnerDrawnCopy).
//
// Items draw their identifiers from the frame's menu-item id range and are
// refused once it is used up. Menus and items live until their remove
// operations; reference counts only record holders. The menus form a tree:
// an item sits in at most one menu, a menu is the submenu of at most one
// item, and never of an item below itself. Every handle the services are
// given is looked up among the live ones first, so a stale or foreign
// pointer is treated as null.

#include <string>
#include <unordered_set>
#include <vector>

#include "core/hft/VqAVTypes.h"
#include "host/app/CVqAVCommandTable.h"

class CVqAVApp;

// One entry of a menu as a window shows it.
struct AVMenuEntry {
    enum class Kind { String, Separator, Popup };
    Kind kind = Kind::String;
    std::string text;          // the title, at most 63 bytes; a tab starts the shortcut column
    ASUns32 commandId = 0;     // String entries: the command a choice sends
    AVMenuItem item = nullptr; // the item the entry stands for (a Popup shows its submenu)
    AVIcon icon = nullptr;     // owner-drawn copies only
    std::vector<AVMenuEntry> submenu;  // owner-drawn copies of Popup entries
};

struct AVMenuRec {
    ASInt32 refCount = 0;
    ASAtom titleAtom = ASAtomNull;
    ASAtom nameAtom = ASAtomNull;
    void* owner = nullptr;
    AVMenuItem parentItem = nullptr;  // the item that holds this menu as its submenu
    std::vector<AVMenuItem> items;
    std::string nameText;
    std::vector<AVMenuEntry> native;  // the native popup menu, entry for item

    // Depth first through submenus; an item that holds a submenu is
    // searched through, never matched itself. Null when none matches.
    AVMenuItem FindItemById(ASUns32 identifier) const;
    AVMenuItem FindItemByCommand(ASUns32 commandId) const;
    AVMenuItem FindItemByName(ASAtom name) const;
    // The item at index, null outside 0..count-1.
    AVMenuItem GetItemAt(ASInt32 index) const;
    // The position of the item with the same identifier, -1 when absent.
    ASInt32 GetItemIndex(AVMenuItem item) const;
    // True when menu is this menu or lies anywhere below it.
    bool Holds(AVMenu menu) const;
    // The entries of a tracked popup: titles, command ids and icons of the
    // items, submenus copied with them.
    std::vector<AVMenuEntry> BuildOwnerDrawnCopy() const;
};

class CVqAVMenuList {
public:
    // The index that appends, in a menu or in the list.
    static constexpr ASInt32 kAppend = 9999;
    // The longest title a native entry shows, in bytes.
    static constexpr std::size_t kEntryTextMax = 63;
    static constexpr ASInt32 kMaxRefCount = 65535;

    explicit CVqAVMenuList(CVqAVApp& app);
    ~CVqAVMenuList();
    CVqAVMenuList(const CVqAVMenuList&) = delete;
    CVqAVMenuList& operator=(const CVqAVMenuList&) = delete;

    bool IsMenu(AVMenu menu) const { return menu && mMenus.count(menu); }
    bool IsItem(AVMenuItem item) const { return item && mItems.count(item); }

    // A new menu with count 1; null for a null title or name.
    AVMenu NewMenu(const char* title, const char* name, void* owner);
    // A new item with count 1. Command id -1 makes the command the item's
    // identifier; another id is a fixed command, and an empty title then
    // takes the command's string resource (its second line when it has
    // two). A shortcut character adds an accelerator for the command. Null
    // when the identifiers are used up, or when submenu already belongs to
    // another item.
    AVMenuItem NewItem(const char* title, const char* name, AVMenu submenu, char shortcut, ASUns16 modifiers,
                       AVIcon icon, void* owner, ASInt32 commandId);
    // Puts item into menu at index (kAppend, a negative index or one past
    // the end appends) and answers it. An item that already sits in a menu
    // is answered as it is, and nothing changes; null when either is null,
    // or when menu lies inside the item's own submenu.
    AVMenuItem InsertItem(AVMenu menu, AVMenuItem item, ASInt32 index);
    // Takes the item out of its menu and destroys it; its submenu stays.
    void RemoveItem(AVMenuItem item);
    // Destroys the menu with all its items and their submenus, and takes it
    // out of the list.
    void RemoveMenu(AVMenu menu);
    // Copies with new identifiers (a fixed command stays) and no shortcut;
    // null when the identifiers run out.
    AVMenu CopyMenu(AVMenu menu);
    AVMenuItem CopyItem(AVMenuItem item);
    // Runs the item: the execute procedure for a command of the menu-item
    // range, else the command goes to the frame as any command does.
    void Execute(AVMenuItem item);
    // The compute procedures; a procedure that raises answers false.
    bool IsEnabled(AVMenuItem item) const;
    bool IsMarked(AVMenuItem item) const;
    bool ComputeFlag(AVMenuItem item) const;

    // The list. Add inserts a top menu (a submenu is ignored; a menu listed
    // already stays where it is) and answers the length of its title, at
    // most 99.
    ASInt32 Add(AVMenu menu, ASInt32 index);
    // The first listed menu with the same name atom; -1 when none.
    ASInt32 IndexOf(AVMenu menu) const;
    ASInt32 Count() const { return static_cast<ASInt32>(mList.size()); }
    // Null when the index is negative or past the end.
    AVMenu At(ASInt32 index) const;
    AVMenu FindMenu(ASAtom name) const;
    // Depth first over the listed menus in order; leaf items only.
    AVMenuItem FindItemByName(ASAtom name) const;
    AVMenuItem FindItemById(ASUns32 identifier) const;
    AVMenuItem FindItemByCommand(ASUns32 commandId) const;
    // Shutdown: every listed menu is removed with its items, from the first.
    void RemoveAll();

    // Shows a listed menu (matched by name) as the kit's popup and returns
    // at once; a menu that is not listed shows nothing.
    void DoPopUp(AVMenu menu, ASInt32 x, ASInt32 y);
    // Tracks an owner-drawn copy modally; the first listed item that sends
    // the command chosen, null when nothing was chosen or no item sends it.
    // Nothing is run.
    AVMenuItem TrackPopup(AVMenu menu, ASInt32 x, ASInt32 y);

    // The frame's handlers of the commands 20000 to 20999 (CmdMenuItem and
    // CmdUpdateMenuItem): the item whose identifier is the command.
    CVqAVCommandTable::PlugInCommands Commands();

private:
    void DestroyItem(AVMenuItem item);
    void DestroyMenu(AVMenu menu);
    void Unlist(AVMenu menu);

    CVqAVApp& mApp;
    std::vector<AVMenu> mList;
    std::unordered_set<AVMenu> mMenus;
    std::unordered_set<AVMenuItem> mItems;
};

// The text an atom stands for; "" for ASAtomNull.
std::string AVMenuAtomText(ASAtom atom);
// Copies text into buffer, cut to size - 1 bytes (never inside a UTF-8
// character) and terminated; the number of bytes copied, 0 when there is no
// room.
ASInt32 AVMenuCopyText(const std::string& text, char* buffer, ASInt32 size);
