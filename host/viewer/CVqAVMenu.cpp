/*
 * Makes, links, copies, searches and destroys menu and item records, and runs the procedures
 * attached to the items. The sets mMenus and mItems hold the live records and decide which handles
 * are accepted, while mList only orders the menus that the by-name and by-id searches walk.
 * NewItem ties a submenu to its holder in both directions, InsertItem places an item in a menu,
 * and the destroy helpers undo those links before they free a record. Identifiers are drawn from
 * and returned to the frame's command table, so the application and its frame must still be there
 * when the list is destroyed.
 */
#include "host/viewer/CVqAVMenu.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVStrings.h"

namespace {

ASAtom AtomOf(const char* text) { return vq::hft::VqASAtomFromString(text ? text : ""); }

// Cuts text to at most max bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    // text[end] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // would fall inside a character, so it moves back: a two-byte character cut at max 1 leaves an
    // empty string.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

AVMenuEntry NativeEntryFor(AVMenuItem item)
{
    AVMenuEntry entry;
    entry.item = item;
    entry.text = CutUtf8(AVMenuAtomText(item->titleAtom), CVqAVMenuList::kEntryTextMax);
    // A title of exactly "-" marks a separator. Separators and popups keep command id 0, since
    // only a String entry sends a command.
    if (entry.text == "-") {
        entry.kind = AVMenuEntry::Kind::Separator;
        entry.text.clear();
    } else if (item->submenu) {
        entry.kind = AVMenuEntry::Kind::Popup;
    } else {
        entry.commandId = item->commandId;
    }
    return entry;
}

// The first match in display order ends the search, with each submenu searched at its holder's
// position. Among items that share a name or a command, the uppermost therefore wins.
template <class Match>
AVMenuItem FindLeaf(const AVMenuRec& menu, const Match& match)
{
    for (AVMenuItem item : menu.items) {
        if (item->submenu) {
            if (AVMenuItem found = FindLeaf(*item->submenu, match))
                return found;
        } else if (match(item)) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace

std::string AVMenuAtomText(ASAtom atom)
{
    if (atom == ASAtomNull)
        return {};
    const char* text = vq::hft::VqASAtomGetString(atom);
    return text ? text : "";
}

ASInt32 AVMenuCopyText(const std::string& text, char* buffer, ASInt32 size)
{
    // With size 1 only the terminator is written and the answer is 0; with size 0 the buffer is
    // not touched at all.
    if (!buffer || size < 1)
        return 0;
    const std::string cut = CutUtf8(text, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return static_cast<ASInt32>(cut.size());
}

// ---- AVMenuRec

AVMenuItem AVMenuRec::FindItemById(ASUns32 identifier) const
{
    return FindLeaf(*this, [identifier](AVMenuItem item) { return item->identifier == identifier; });
}

AVMenuItem AVMenuRec::FindItemByCommand(ASUns32 commandId) const
{
    return FindLeaf(*this, [commandId](AVMenuItem item) { return item->commandId == commandId; });
}

AVMenuItem AVMenuRec::FindItemByName(ASAtom name) const
{
    return FindLeaf(*this, [name](AVMenuItem item) { return item->nameAtom == name; });
}

AVMenuItem AVMenuRec::GetItemAt(ASInt32 index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

ASInt32 AVMenuRec::GetItemIndex(AVMenuItem item) const
{
    if (!item)
        return -1;
    // The comparison reads the identifier through the handle, so item must still be live:
    // RemoveItem asks for the position before it destroys the item.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->identifier == item->identifier)
            return static_cast<ASInt32>(i);
    return -1;
}

// The recursion ends because the menus form a tree; InsertItem calls this to refuse the link that
// would close a loop.
bool AVMenuRec::Holds(AVMenu menu) const
{
    if (menu == this)
        return true;
    for (AVMenuItem item : items)
        if (item->submenu && item->submenu->Holds(menu))
            return true;
    return false;
}

std::vector<AVMenuEntry> AVMenuRec::BuildOwnerDrawnCopy() const
{
    std::vector<AVMenuEntry> entries;
    for (AVMenuItem item : items) {
        // The entry is built afresh from the item rather than taken from native, so a title
        // changed since the insertion shows in a tracked popup.
        AVMenuEntry entry = NativeEntryFor(item);
        if (entry.kind == AVMenuEntry::Kind::Separator) {
            entries.push_back(std::move(entry));
            continue;
        }
        entry.icon = item->icon;
        if (entry.kind == AVMenuEntry::Kind::Popup)
            entry.submenu = item->submenu->BuildOwnerDrawnCopy();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// ---- CVqAVMenuList

CVqAVMenuList::CVqAVMenuList(CVqAVApp& app) : mApp(app) {}

CVqAVMenuList::~CVqAVMenuList()
{
    // Menus and items that were never listed or inserted go too.
    VqAVGuardedCall([&] { RemoveAll(); });
    // Each pass removes at least the menu it starts from, and perhaps submenus with it, so begin()
    // is read again instead of keeping an iterator. Menus go first because they take their items
    // along; the items left for the second loop sit in no menu and need no unlinking from one.
    while (!mMenus.empty())
        RemoveMenu(*mMenus.begin());
    while (!mItems.empty())
        DestroyItem(*mItems.begin());
}

AVMenu CVqAVMenuList::NewMenu(const char* title, const char* name, void* owner)
{
    if (!title || !name)
        return nullptr;
    auto menu = std::make_unique<AVMenuRec>();
    menu->titleAtom = AtomOf(title);
    menu->nameAtom = AtomOf(name);
    menu->nameText = name;
    menu->owner = owner;
    menu->refCount = 1;
    AVMenu made = menu.release();
    mMenus.insert(made);
    return made;
}

AVMenuItem CVqAVMenuList::NewItem(const char* title, const char* name, AVMenu submenu, char shortcut,
                                  ASUns16 modifiers, AVIcon icon, void* owner, ASInt32 commandId)
{
    // A submenu must be live and free of a holder, as parentItem can name one item only. Both this
    // test and the one for a null identifier come before anything is linked, so a refused call
    // leaves submenu as it was.
    if (submenu && (!IsMenu(submenu) || submenu->parentItem))
        return nullptr;
    const std::string nameText = name ? name : "";
    const std::string titleText = title ? title : "";
    const ASAtom nameAtom = nameText.empty() ? ASAtomNull : AtomOf(nameText.c_str());
    ASAtom titleAtom = ASAtomNull;
    // An empty title given with command id -1 stays empty, because there is no fixed command whose
    // string could replace it.
    if (commandId == -1 || !titleText.empty()) {
        titleAtom = AtomOf(titleText.c_str());
    } else {
        // A fixed command's title is its string resource, after the prompt
        // line when there is one.
        const std::string resource = AVLoadString(static_cast<ASUns32>(commandId));
        if (!resource.empty()) {
            // For a resource "Open a file\nOpen" the break is at 11 and the title becomes "Open";
            // without a break the whole string is the title.
            const std::size_t lineBreak = resource.find('\n');
            titleAtom = AtomOf((lineBreak == std::string::npos ? resource : resource.substr(lineBreak + 1)).c_str());
        }
    }
    const ASInt32 identifier = mApp.AppFrame().Commands().MenuItemIds().Draw();
    if (identifier == 0)
        return nullptr;

    auto item = std::make_unique<AVMenuItemRec>();
    item->titleAtom = titleAtom;
    item->nameAtom = nameAtom;
    item->submenu = submenu;
    item->icon = icon;
    item->owner = owner;
    item->identifier = static_cast<ASUns32>(identifier);
    // A drawn identifier 20005 with command id -1 gives command 20005. CopyItem relies on this
    // equality to tell such an item from one with a fixed command.
    item->commandId = commandId == -1 ? item->identifier : static_cast<ASUns32>(commandId);
    // The item owns this array, terminator included; DestroyItem frees it with delete[], so a
    // replacement must be allocated the same way.
    item->nameText = new char[nameText.size() + 1];
    std::memcpy(item->nameText, nameText.c_str(), nameText.size() + 1);
    AVMenuItem made = item.release();
    mItems.insert(made);
    if (submenu)
        submenu->parentItem = made;
    if (shortcut)
        mApp.AppFrame().AddAccelerator(static_cast<ASInt32>(made->commandId), shortcut, modifiers);
    made->refCount = 1;
    return made;
}

AVMenuItem CVqAVMenuList::InsertItem(AVMenu menu, AVMenuItem item, ASInt32 index)
{
    if (!IsMenu(menu) || !IsItem(item))
        return nullptr;
    // An item sits in one menu only: one held anywhere is answered as it is.
    if (item->parentMenu)
        return item;
    // Without this test a menu could end up below itself, and the recursive searches, Holds and
    // RemoveMenu would never come to an end.
    if (item->submenu && item->submenu->Holds(menu))
        return nullptr;
    const std::size_t count = menu->items.size();
    // In a menu of three items, index 1 puts the item before the second one, while -1, 3 and
    // kAppend all give position 3, the end.
    const std::size_t at =
        index < 0 || index == kAppend || static_cast<std::size_t>(index) >= count ? count : static_cast<std::size_t>(index);
    // Both vectors take the new element at the same position. RemoveItem erases one index from
    // both, so any other change to items must be matched in native.
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), item);
    menu->native.insert(menu->native.begin() + static_cast<std::ptrdiff_t>(at), NativeEntryFor(item));
    item->parentMenu = menu;
    // A plug-in refused in its set-up takes its items out of the host's menus.
    mApp.Registries().Journal([this, menu, item] {
        // The entry may run long after the insertion, when the item has been destroyed or sits
        // elsewhere, so it acts only on a live item still in this menu.
        if (IsItem(item) && item->parentMenu == menu)
            RemoveItem(item);
    });
    return item;
}

void CVqAVMenuList::RemoveItem(AVMenuItem item)
{
    if (!IsItem(item))
        return;
    // The item leaves both vectors before it is freed; otherwise the menu would keep a dangling
    // pointer that the next search follows.
    if (AVMenu parent = item->parentMenu) {
        const ASInt32 at = parent->GetItemIndex(item);
        if (at >= 0) {
            parent->items.erase(parent->items.begin() + at);
            parent->native.erase(parent->native.begin() + at);
        }
    }
    DestroyItem(item);
}

// Expects an item that no menu holds any more; RemoveItem sees to that, and the destructor calls
// it only once all menus are gone.
void CVqAVMenuList::DestroyItem(AVMenuItem item)
{
    // The submenu stays, but no longer names a destroyed item as its parent.
    if (item->submenu && IsMenu(item->submenu) && item->submenu->parentItem == item)
        item->submenu->parentItem = nullptr;
    mItems.erase(item);
    // Its id may be drawn again: rebuilt menus never use the range up.
    mApp.AppFrame().Commands().MenuItemIds().Return(static_cast<ASInt32>(item->identifier));
    delete[] item->nameText;
    delete item;
}

void CVqAVMenuList::RemoveMenu(AVMenu menu)
{
    if (!IsMenu(menu))
        return;
    while (!menu->items.empty()) {
        AVMenuItem first = menu->items.front();
        // The submenu goes before its holder, since RemoveItem alone would leave it alive.
        // DestroyMenu then clears first->submenu, so the holder is destroyed without a link to
        // freed memory.
        if (first->submenu)
            RemoveMenu(first->submenu);
        RemoveItem(first);
    }
    DestroyMenu(menu);
}

// Expects a menu already emptied by RemoveMenu: items still in it would keep a parentMenu that
// points to freed memory.
void CVqAVMenuList::DestroyMenu(AVMenu menu)
{
    Unlist(menu);
    if (menu->parentItem && IsItem(menu->parentItem) && menu->parentItem->submenu == menu)
        menu->parentItem->submenu = nullptr;
    mMenus.erase(menu);
    delete menu;
}

void CVqAVMenuList::Unlist(AVMenu menu) { std::erase(mList, menu); }

AVMenuItem CVqAVMenuList::CopyItem(AVMenuItem item)
{
    if (!IsItem(item))
        return nullptr;
    AVMenu submenu = nullptr;
    if (item->submenu) {
        // The submenu is copied first because NewItem takes it as an argument and links it to the
        // new item.
        submenu = CopyMenu(item->submenu);
        if (!submenu)
            return nullptr;
    }
    // Passing -1 lets the copy send its own new identifier: an item with identifier 20005 and
    // command 20005 must not produce a copy that still sends 20005. With identifier 20005 and
    // command 100, the 100 is passed on.
    const ASInt32 command = item->commandId == item->identifier ? -1 : static_cast<ASInt32>(item->commandId);
    const std::string title = AVMenuAtomText(item->titleAtom);
    const std::string name = AVMenuAtomText(item->nameAtom);
    AVMenuItem copy = NewItem(title.c_str(), name.c_str(), submenu, 0, 0, item->icon, item->owner, command);
    if (!copy) {
        // The copied submenu has no holder yet, so nothing else would remove it. For an item
        // without a submenu this passes null, which RemoveMenu ignores.
        RemoveMenu(submenu);
        return nullptr;
    }
    // NewItem knows nothing of the procedures, so they are set here. The data pointers are copied
    // as they are: original and copy hand the same data to the same procedures.
    copy->computeEnabled = item->computeEnabled;
    copy->computeMarked = item->computeMarked;
    copy->execute = item->execute;
    copy->computeFlag = item->computeFlag;
    copy->enabledData = item->enabledData;
    copy->markedData = item->markedData;
    copy->flagData = item->flagData;
    copy->executeData = item->executeData;
    return copy;
}

AVMenu CVqAVMenuList::CopyMenu(AVMenu menu)
{
    if (!IsMenu(menu))
        return nullptr;
    const std::string title = AVMenuAtomText(menu->titleAtom);
    const std::string name = AVMenuAtomText(menu->nameAtom);
    AVMenu copy = NewMenu(title.c_str(), name.c_str(), menu->owner);
    // The items are read by position: copying does not change the original.
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        AVMenuItem item = CopyItem(menu->items[i]);
        if (!item) {
            // Removes the items copied so far as well, which gives their identifiers back to the
            // range.
            RemoveMenu(copy);
            return nullptr;
        }
        InsertItem(copy, item, static_cast<ASInt32>(i));
        // NewItem counted a holder, but no caller receives this handle, so the count goes back to
        // 0. That does not destroy the item, which lives on in the copy.
        --item->refCount;
    }
    return copy;
}

void CVqAVMenuList::Execute(AVMenuItem item)
{
    if (!IsItem(item))
        return;
    CVqAVCommandTable& commands = mApp.AppFrame().Commands();
    const auto command = static_cast<ASInt32>(item->commandId);
    if (commands.RouteOf(command) != AVCommandRoute::MenuItem) {
        commands.Execute(command);
        return;
    }
    if (item->execute) {
        // Procedure and data are read before the call, and item is not used after it, so a
        // procedure may remove its own item.
        const AVExecuteProc proc = item->execute;
        void* data = item->executeData;
        VqAVGuardedCall([&] { proc(data); });
    }
}

namespace {

// The last argument is the answer when there is no procedure: an item is then enabled and its flag
// set, but it is not marked.
bool Compute(AVComputeEnabledProc proc, void* data, bool without)
{
    if (!proc)
        return without;
    bool result = false;
    if (!VqAVGuardedCall([&] { result = proc(data) != 0; }))
        return false;
    return result;
}

}  // namespace

bool CVqAVMenuList::IsEnabled(AVMenuItem item) const
{
    // A null or stale handle counts as enabled, whereas IsMarked and ComputeFlag answer false for
    // it.
    return !IsItem(item) || Compute(item->computeEnabled, item->enabledData, true);
}

bool CVqAVMenuList::IsMarked(AVMenuItem item) const
{
    return IsItem(item) && Compute(item->computeMarked, item->markedData, false);
}

bool CVqAVMenuList::ComputeFlag(AVMenuItem item) const
{
    return IsItem(item) && Compute(item->computeFlag, item->flagData, true);
}

ASInt32 CVqAVMenuList::Add(AVMenu menu, ASInt32 index)
{
    if (!IsMenu(menu) || menu->parentItem)
        return 0;
    // Listed twice, a menu would be destroyed twice at shutdown.
    if (std::find(mList.begin(), mList.end(), menu) == mList.end()) {
        const std::size_t at = index < 0 || index == kAppend || static_cast<std::size_t>(index) >= mList.size()
                                   ? mList.size()
                                   : static_cast<std::size_t>(index);
        mList.insert(mList.begin() + static_cast<std::ptrdiff_t>(at), menu);
        // Journalled only when the menu was really put in, so undoing a repeated Add does not take
        // out a menu listed earlier.
        mApp.Registries().Journal([this, menu] {
            if (IsMenu(menu))
                Unlist(menu);
        });
    }
    return static_cast<ASInt32>(std::min<std::size_t>(AVMenuAtomText(menu->titleAtom).size(), 99));
}

ASInt32 CVqAVMenuList::IndexOf(AVMenu menu) const
{
    if (!IsMenu(menu))
        return -1;
    for (std::size_t i = 0; i < mList.size(); ++i)
        if (mList[i]->nameAtom == menu->nameAtom)
            return static_cast<ASInt32>(i);
    return -1;
}

AVMenu CVqAVMenuList::At(ASInt32 index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < mList.size() ? mList[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

AVMenu CVqAVMenuList::FindMenu(ASAtom name) const
{
    for (AVMenu menu : mList)
        if (menu->nameAtom == name)
            return menu;
    return nullptr;
}

AVMenuItem CVqAVMenuList::FindItemByName(ASAtom name) const
{
    for (AVMenu menu : mList)
        if (AVMenuItem item = menu->FindItemByName(name))
            return item;
    return nullptr;
}

AVMenuItem CVqAVMenuList::FindItemById(ASUns32 identifier) const
{
    for (AVMenu menu : mList)
        if (AVMenuItem item = menu->FindItemById(identifier))
            return item;
    return nullptr;
}

AVMenuItem CVqAVMenuList::FindItemByCommand(ASUns32 commandId) const
{
    for (AVMenu menu : mList)
        if (AVMenuItem item = menu->FindItemByCommand(commandId))
            return item;
    return nullptr;
}

void CVqAVMenuList::RemoveAll()
{
    // The front is read anew each time because RemoveMenu unlists what it destroys, and that may
    // include further listed menus below the first.
    while (!mList.empty())
        RemoveMenu(mList.front());
}

void CVqAVMenuList::DoPopUp(AVMenu menu, ASInt32 x, ASInt32 y)
{
    if (IndexOf(menu) < 0)
        return;
    mApp.Ui().PopUpMenu(menu, static_cast<ASInt16>(x), static_cast<ASInt16>(y));
}

AVMenuItem CVqAVMenuList::TrackPopup(AVMenu menu, ASInt32 x, ASInt32 y)
{
    if (!IsMenu(menu))
        return nullptr;
    const ASInt32 chosen = mApp.Ui().TrackPopupMenu(menu, static_cast<ASInt16>(x), static_cast<ASInt16>(y));
    // A choice of 0 means none was made. The command is looked up in the listed menus, not in the
    // tracked one, so the item found can belong to another menu.
    return chosen ? FindItemByCommand(static_cast<ASUns32>(chosen)) : nullptr;
}

// The three handlers capture this list, so they must not be called once it is destroyed. They look
// the item up at each call, and Execute ignores the null of a failed search.
CVqAVCommandTable::PlugInCommands CVqAVMenuList::Commands()
{
    CVqAVCommandTable::PlugInCommands commands;
    commands.has = [this](ASInt32 id) { return FindItemById(static_cast<ASUns32>(id)) != nullptr; };
    commands.execute = [this](ASInt32 id) { Execute(FindItemById(static_cast<ASUns32>(id))); };
    commands.update = [this](AVCommandUI& ui) {
        AVMenuItem item = FindItemById(static_cast<ASUns32>(ui.id));
        if (!item)
            return;
        ui.Enable(IsEnabled(item));
        // The check state is set only for items with a mark procedure; for the others it is left
        // as the command UI has it.
        if (item->computeMarked)
            ui.SetCheck(IsMarked(item));
    };
    return commands;
}
