#pragma once
// A tree of labelled items with a selection of many: the selected set, the
// caret apart from it (the focus mark, which does not select), the anchor of
// Shift ranges, the rubber band, the keys, moving items a step and dropping
// them elsewhere with their subtrees. No widgets: a window shows the model
// and turns its mouse and keys into the calls below, so the rules are
// tested without a display. The bookmarks and watermarks plug-ins share it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace multitree {

// The data an owner hangs on an item; deleted only by DeleteItemData and
// DeleteAllWithData.
class ItemData {
public:
    virtual ~ItemData() = default;
};

struct Node;
using Item = Node*;

struct Node {
    std::string label;
    int image = 0;
    int selectedImage = 0;
    ItemData* data = nullptr;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool expanded = false;
    bool selected = false;
    bool bold = false;
    bool italic = false;
    std::int32_t colour = -1;  // 0x00BBGGRR; -1: the window text colour
};

// The notifications the owner gets, by the tree control codes.
enum Code : int {
    kClick = -2,
    kRightClick = -5,
    kSelChanging = -401,
    kSelChanged = -402,
    kBeginDrag = -407,
    kBeginRightDrag = -408,
};
struct Notification {
    Code code;
    Item newItem = nullptr;
    Item oldItem = nullptr;
};

// State bits of GetItemState and SetItemState: 1 the caret, 2 selected,
// 0x10 bold.
constexpr unsigned kCaretBit = 0x1;
constexpr unsigned kSelectedBit = 0x2;
constexpr unsigned kBoldBit = 0x10;

enum class Key { Up, Down, Home, End, PageUp, PageDown, A, Escape, Delete };
struct Modifiers {
    bool ctrl = false;
    bool shift = false;
};
// Where an insert goes among the parent's children.
enum class Place { First, Last };
// Where a drop puts the dragged item: into the target as its last child,
// or among the target's siblings right before or right after it.
enum class DropPlace { Into, Before, After };

class CMultiTree {
public:
    CMultiTree() = default;
    virtual ~CMultiTree() = default;
    CMultiTree(const CMultiTree&) = delete;
    CMultiTree& operator=(const CMultiTree&) = delete;

    // ---- Structure -----------------------------------------------------
    // A new item under parent (null: the top level), first, last, or right
    // after the sibling `after`.
    Item InsertItem(Item parent, Place place, const std::string& label, ItemData* data = nullptr, int image = 0,
                    int selectedImage = 0);
    Item InsertAfter(Item parent, Item after, const std::string& label, ItemData* data = nullptr, int image = 0,
                     int selectedImage = 0);
    // Removes the item and its subtree; their data stays the owner's. The
    // caret, anchor and drag references to removed items are dropped.
    void DeleteItem(Item item);
    void DeleteAllItems();
    Item GetRoot() const { return mRoots.empty() ? nullptr : mRoots.front().get(); }
    Item GetParent(Item item) const { return item ? item->parent : nullptr; }
    Item GetChild(Item item) const;
    Item GetNextSibling(Item item) const;
    Item GetPrevSibling(Item item) const;
    Item GetNextVisible(Item item) const;
    Item GetPrevVisible(Item item) const;
    std::vector<Item> VisibleItems() const;
    int GetChildCount(Item item) const;
    bool IsDescendantOf(Item item, Item ancestor) const;

    // Expands or collapses one item: collapsing deselects what it hides
    // (and drops a hidden caret unless the item itself is selected);
    // expanding asks OnItemExpanding first, which may fill the item.
    void Expand(Item item, bool expand);
    // The item, its following siblings and all their descendants.
    void ExpandAll(Item item, bool expand);

    // ---- Selection -----------------------------------------------------
    Item GetCaret() const { return mCaret; }
    Item GetAnchor() const { return mAnchor; }
    unsigned GetItemState(Item item, unsigned mask) const;
    // Bit 1 makes or takes the caret without touching the selection; bit 2
    // selects or deselects through kSelChanging (which the owner may
    // refuse: false, the bit unchanged) and kSelChanged.
    bool SetItemState(Item item, unsigned state, unsigned mask);
    bool IsSelected(Item item) const { return item && item->selected; }
    // The only selected item, and the caret (null: nothing selected, no
    // caret).
    void SelectItem(Item item);
    void SetFocusItem(Item item);
    Item GetFirstSelectedItem() const;
    Item GetNextSelectedItem(Item item) const;
    int GetSelectedCount() const;
    std::vector<Item> GetSelectedList() const;
    void SelectAll(bool select);
    void SelectAllExcept(bool select, Item except);
    void SelectRange(Item a, Item b, bool deselectOthers);
    // Returns whether any visited child was the caret.
    bool SelectChildren(Item item, bool select, bool recursive);

    // ---- Look ----------------------------------------------------------
    void SetItemText(Item item, const std::string& text);
    void SetItemBold(Item item, bool on) { SetItemState(item, on ? kBoldBit : 0, kBoldBit); }
    bool IsItemBold(Item item) const { return item && item->bold; }
    void SetItemColor(Item item, std::int32_t colour);
    std::int32_t GetItemColor(Item item) const { return item ? item->colour : -1; }
    void SetItemItalic(Item item, bool on);
    bool IsItemItalic(Item item) const { return item && item->italic; }

    // ---- Mouse and keys, as the window reports them --------------------
    // A press on an item: the selection the press makes at once.
    void PressItem(Item item, bool left, Modifiers keys);
    // The press ended as a click (button released within the drag
    // distance): Ctrl toggles, else the item alone; kClick or kRightClick.
    void ClickItem(Item item, bool left, Modifiers keys);
    // The press left the drag distance: the item becomes the caret and
    // selected; kBeginDrag or kBeginRightDrag unless dragging is off.
    void DragOutOfItem(Item item, bool left);

    // The rubber band from empty space: Begin at the press, Start once the
    // pointer has left the drag distance, Apply with the items the band now
    // covers, End at the release (or Escape, which clears every item).
    void BeginBand(Modifiers keys);
    void StartBand();
    void ApplyBand(const std::vector<Item>& inside);
    void EscapeBand();
    void EndBand(bool left);
    bool BandStarted() const { return mBand.started; }

    // The arrows, Home, End, the page keys (a page is `pageRows` rows, what
    // the window shows), Ctrl+A, Delete; the others go to the window. True
    // when the key was taken.
    bool KeyDown(Key key, Modifiers keys, int pageRows = 1);

    // ---- Moving --------------------------------------------------------
    // Starts a drag of the item (the window captures the mouse).
    void BeginDrag(Item item);
    bool Dragging() const { return mDrag.active; }
    Item DraggedItem() const { return mDrag.item; }
    Item DropTarget() const { return mDrag.target; }
    // The pointer is over target: whether a drop there is allowed, and
    // where it would put the dragged item.
    bool DragOver(Item target, DropPlace* place = nullptr);
    // The button was released: an allowed drop re-creates the dragged item
    // at the drop target; a refused one beeps and changes nothing. The new
    // item, or null.
    Item Drop();
    void CancelDrag();
    // One step among the siblings; the new item, or null when it stays.
    Item MoveItem(Item item, bool up);
    // Re-creates the item with its subtree at the target (into it at the
    // place, or right after it) and hands its data over; the old item is
    // the caller's to delete.
    Item CopyItemTo(Item item, Item target, Place place, bool into);

    // ---- Data ----------------------------------------------------------
    void DeleteItemData(Item item);
    void DeleteAllWithData();

    // ---- The owner's hooks ---------------------------------------------
    std::function<long(const Notification&)> notify;  // non-zero refuses kSelChanging
    std::function<void()> moved;
    // Into, unless the owner says otherwise.
    std::function<void(Item dragged, Item target, bool* allowed, DropPlace* place)> dropPermission;
    std::function<void()> beep;
    // Asked before the tree shows an item as changed (repaint).
    std::function<void(Item)> changed;
    bool dragDropDisabled = false;

protected:
    virtual void OnItemExpanding(Item) {}
    virtual void OnDeleteSelection() {}
    // For every item CopyItemTo re-creates: the new item, its parent and
    // the sibling before it (null: first, or the last child of the parent).
    virtual void OnItemMoved(Item, Item, Item) {}

private:
    long NotifyParent(const Notification& n);
    void Changed(Item item);
    std::vector<std::unique_ptr<Node>>& Siblings(Item parent) { return parent ? parent->children : mRoots; }
    const std::vector<std::unique_ptr<Node>>& Siblings(Item parent) const
    {
        return parent ? parent->children : mRoots;
    }
    std::size_t IndexOf(Item item) const;
    Item InsertAt(Item parent, std::size_t index, const std::string& label, ItemData* data, int image,
                  int selectedImage);
    void Forget(Item item);
    bool DropAllowed(Item target, DropPlace* place);

    std::vector<std::unique_ptr<Node>> mRoots;
    Item mCaret = nullptr;
    Item mAnchor = nullptr;
    struct Band {
        bool active = false;
        bool started = false;
        Modifiers keys;
        std::vector<Item> before;
    } mBand;
    struct Drag {
        bool active = false;
        Item item = nullptr;
        Item target = nullptr;
    } mDrag;
    bool mInNotification = false;
};

}  // namespace multitree
