/*
 * Keeps a tree of labelled items with multiple selection, a caret, a rubber band and drag and
 * drop, and leaves drawing to its owner. A node is owned by the child list it stands in, and Item
 * is a plain pointer to it, so deleting also has to clear the caret, anchor, drag and band that
 * may point there. Mouse and key methods change the selection through SetItemState, which asks the
 * owner first and reports the change afterwards. Selection lists are built from visible items
 * only. Moving an item means copying it to the new place and then deleting the old node.
 */
#include "plugins/Shared/MultiTree.h"

#include <algorithm>
#include <set>

namespace multitree {

namespace {

bool Contains(const std::vector<Item>& items, Item item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

void Collect(Item item, std::set<Item>& out)
{
    out.insert(item);
    for (const auto& child : item->children)
        Collect(child.get(), out);
}

}  // namespace

// ---- Structure -----------------------------------------------------------

std::size_t CMultiTree::IndexOf(Item item) const
{
    const auto& siblings = Siblings(item->parent);
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == item)
            return i;
    return siblings.size();
}

Item CMultiTree::InsertAt(Item parent, std::size_t index, const std::string& label, ItemData* data, int image,
                          int selectedImage)
{
    auto node = std::make_unique<Node>();
    node->label = label;
    node->data = data;
    node->image = image;
    node->selectedImage = selectedImage;
    node->parent = parent;
    // The pointer is read before the node is handed over. It stays good when the list grows,
    // because only the owning pointers are moved and not the node.
    Item item = node.get();
    auto& siblings = Siblings(parent);
    // An index past the end is cut to the size and so appends.
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(index, siblings.size())), std::move(node));
    Changed(parent);
    return item;
}

Item CMultiTree::InsertItem(Item parent, Place place, const std::string& label, ItemData* data, int image,
                            int selectedImage)
{
    const std::size_t index = place == Place::First ? 0 : Siblings(parent).size();
    return InsertAt(parent, index, label, data, image, selectedImage);
}

Item CMultiTree::InsertAfter(Item parent, Item after, const std::string& label, ItemData* data, int image,
                             int selectedImage)
{
    // With no sibling to follow, or one under another parent, the new item goes last.
    if (!after || after->parent != parent)
        return InsertItem(parent, Place::Last, label, data, image, selectedImage);
    return InsertAt(parent, IndexOf(after) + 1, label, data, image, selectedImage);
}

// Clears whatever would point into the subtree once it is deleted, so it has to run while the
// nodes still exist. Losing the target keeps a drag going without one; losing the dragged item
// ends the drag.
void CMultiTree::Forget(Item item)
{
    std::set<Item> gone;
    Collect(item, gone);
    if (gone.count(mCaret))
        mCaret = nullptr;
    if (gone.count(mAnchor))
        mAnchor = nullptr;
    if (gone.count(mDrag.target))
        mDrag.target = nullptr;
    if (gone.count(mDrag.item))
        mDrag = Drag{};
    auto& before = mBand.before;
    before.erase(std::remove_if(before.begin(), before.end(), [&](Item i) { return gone.count(i) != 0; }),
                 before.end());
}

void CMultiTree::DeleteItem(Item item)
{
    if (!item)
        return;
    Forget(item);
    // The parent is read now because the erase below destroys item.
    Item parent = item->parent;
    auto& siblings = Siblings(parent);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(IndexOf(item)));
    // An item without children must not stay expanded; Expand and CopyItemTo keep to the same
    // rule.
    if (parent && parent->children.empty())
        parent->expanded = false;
    Changed(parent);
}

void CMultiTree::DeleteAllItems()
{
    mRoots.clear();
    mCaret = mAnchor = nullptr;
    mDrag = Drag{};
    mBand = Band{};
    Changed(nullptr);
}

Item CMultiTree::GetChild(Item item) const
{
    const auto& children = Siblings(item);
    return children.empty() ? nullptr : children.front().get();
}

Item CMultiTree::GetNextSibling(Item item) const
{
    if (!item)
        return nullptr;
    const auto& siblings = Siblings(item->parent);
    const std::size_t i = IndexOf(item);
    return i + 1 < siblings.size() ? siblings[i + 1].get() : nullptr;
}

Item CMultiTree::GetPrevSibling(Item item) const
{
    if (!item)
        return nullptr;
    const std::size_t i = IndexOf(item);
    return i > 0 ? Siblings(item->parent)[i - 1].get() : nullptr;
}

// Goes to the first child of an open item, else to the next sibling of the item or of its nearest
// ancestor that has one. With A open over A1 and A2, and B after A, the order is A, A1, A2, B,
// then null.
Item CMultiTree::GetNextVisible(Item item) const
{
    if (!item)
        return nullptr;
    if (item->expanded && !item->children.empty())
        return item->children.front().get();
    for (Item i = item; i; i = i->parent)
        if (Item next = GetNextSibling(i))
            return next;
    return nullptr;
}

// The reverse of GetNextVisible: the last open descendant of the previous sibling, or the parent
// when there is no such sibling. With A open over A1 and A2, the item before B is A2.
Item CMultiTree::GetPrevVisible(Item item) const
{
    if (!item)
        return nullptr;
    Item prev = GetPrevSibling(item);
    if (!prev)
        return item->parent;
    while (prev->expanded && !prev->children.empty())
        prev = prev->children.back().get();
    return prev;
}

std::vector<Item> CMultiTree::VisibleItems() const
{
    std::vector<Item> out;
    for (Item i = GetRoot(); i; i = GetNextVisible(i))
        out.push_back(i);
    return out;
}

int CMultiTree::GetChildCount(Item item) const { return item ? static_cast<int>(item->children.size()) : 0; }

// An item counts as its own descendant here, and the drop and copy checks rely on this to refuse
// an item as its own target. A null item gives false.
bool CMultiTree::IsDescendantOf(Item item, Item ancestor) const
{
    for (Item i = item; i; i = i->parent)
        if (i == ancestor)
            return true;
    return false;
}

void CMultiTree::Expand(Item item, bool expand)
{
    if (!item)
        return;
    if (expand) {
        if (item->expanded)
            return;
        // Called before the children are counted, so children it adds let the item open. An item
        // that still has none stays closed.
        OnItemExpanding(item);
        item->expanded = !item->children.empty();
    } else {
        if (!item->expanded)
            return;
        // The children are deselected before they are hidden, because the selection walks would no
        // longer reach them. The caret goes too if it was on one of them, unless the item itself
        // is selected.
        const bool hidCaret = SelectChildren(item, false, true);
        if (hidCaret && !item->selected)
            SetFocusItem(nullptr);
        item->expanded = false;
    }
    Changed(item);
}

// Works on the item, the siblings after it and everything below them. An item is opened before its
// children are read, so children added by OnItemExpanding are opened as well.
void CMultiTree::ExpandAll(Item item, bool expand)
{
    for (Item i = item; i; i = GetNextSibling(i)) {
        Expand(i, expand);
        ExpandAll(GetChild(i), expand);
    }
}

// ---- Selection -----------------------------------------------------------

long CMultiTree::NotifyParent(const Notification& n)
{
    if (!notify)
        return 0;
    // The old value is put back rather than false, so a notification sent from inside another one
    // does not clear the outer one's flag.
    const bool was = mInNotification;
    mInNotification = true;
    const long answer = notify(n);
    mInNotification = was;
    return answer;
}

void CMultiTree::Changed(Item item)
{
    if (changed)
        changed(item);
}

unsigned CMultiTree::GetItemState(Item item, unsigned mask) const
{
    if (!item)
        return 0;
    // The caret is no flag of the node but the single mCaret pointer, so it is masked out here and
    // added separately.
    unsigned state = (item->selected ? kSelectedBit : 0) | (item->bold ? kBoldBit : 0);
    state &= mask & ~kCaretBit;
    if ((mask & kCaretBit) && item == mCaret)
        state |= kCaretBit;
    return state;
}

// Changes just the bits named in mask. The caret moves first; a selection change is then offered
// to the owner, and a nonzero answer refuses it. The result is then false, with the caret already
// moved and the bold bit untouched.
bool CMultiTree::SetItemState(Item item, unsigned state, unsigned mask)
{
    if (!item)
        return false;
    if (mask & kCaretBit) {
        // Clearing the bit on an item that does not hold the caret changes nothing.
        if (state & kCaretBit)
            mCaret = item;
        else if (mCaret == item)
            mCaret = nullptr;
    }
    if ((mask & kSelectedBit) && item->selected != ((state & kSelectedBit) != 0)) {
        const bool select = (state & kSelectedBit) != 0;
        // The item is reported as newItem when it gets selected and as oldItem when it loses the
        // selection. The same record then goes out again as kSelChanged.
        Notification n{kSelChanging};
        (select ? n.newItem : n.oldItem) = item;
        if (NotifyParent(n) != 0)
            return false;
        item->selected = select;
        n.code = kSelChanged;
        NotifyParent(n);
    }
    if (mask & kBoldBit)
        item->bold = (state & kBoldBit) != 0;
    Changed(item);
    return true;
}

void CMultiTree::SelectItem(Item item)
{
    // The item itself is left out, so one that is already selected is not deselected and selected
    // again, with notifications for both.
    SelectAllExcept(false, item);
    if (item)
        SetItemState(item, kCaretBit | kSelectedBit, kCaretBit | kSelectedBit);
    else
        mCaret = nullptr;
}

void CMultiTree::SetFocusItem(Item item)
{
    if (item)
        SetItemState(item, kCaretBit, kCaretBit);
    else if (mCaret)
        SetItemState(mCaret, 0, kCaretBit);
}

// Sees only items whose ancestors are all open, which is why Expand deselects children before it
// closes their parent.
Item CMultiTree::GetFirstSelectedItem() const
{
    for (Item i = GetRoot(); i; i = GetNextVisible(i))
        if (i->selected)
            return i;
    return nullptr;
}

Item CMultiTree::GetNextSelectedItem(Item item) const
{
    for (Item i = GetNextVisible(item); i; i = GetNextVisible(i))
        if (i->selected)
            return i;
    return nullptr;
}

int CMultiTree::GetSelectedCount() const { return static_cast<int>(GetSelectedList().size()); }

std::vector<Item> CMultiTree::GetSelectedList() const
{
    std::vector<Item> out;
    for (Item i = GetFirstSelectedItem(); i; i = GetNextSelectedItem(i))
        out.push_back(i);
    return out;
}

void CMultiTree::SelectAll(bool select) { SelectAllExcept(select, nullptr); }

void CMultiTree::SelectAllExcept(bool select, Item except)
{
    // VisibleItems hands over a finished list, so an owner that opens or closes items while being
    // notified does not change which ones are visited. The pointers hold only as long as no item
    // is deleted.
    for (Item i : VisibleItems())
        if (i != except && i->selected != select)
            SetItemState(i, select ? kSelectedBit : 0, kSelectedBit);
}

// Takes the ends in either order: in rows 1 to 5 with a = 4 and b = 2, inside turns on at row 2
// and off at row 4, so rows 2, 3 and 4 are taken. Both ends must be visible, as only the second
// one turns inside off. With a equal to b it never turns on and one row is taken.
void CMultiTree::SelectRange(Item a, Item b, bool deselectOthers)
{
    bool inside = false;
    for (Item i : VisibleItems()) {
        const bool end = i == a || i == b;
        const bool take = inside || end;
        if (end)
            inside = a != b && !inside;
        if (take) {
            if (!i->selected)
                SetItemState(i, kSelectedBit, kSelectedBit);
        } else if (deselectOthers && i->selected) {
            SetItemState(i, 0, kSelectedBit);
        }
    }
}

// Answers whether the caret was on one of the children visited, whether or not their selection
// changed. The recursion goes only into open children.
bool CMultiTree::SelectChildren(Item item, bool select, bool recursive)
{
    bool hadCaret = false;
    for (const auto& child : Siblings(item)) {
        Item c = child.get();
        hadCaret |= c == mCaret;
        if (c->selected != select)
            SetItemState(c, select ? kSelectedBit : 0, kSelectedBit);
        if (recursive && c->expanded)
            hadCaret |= SelectChildren(c, select, true);
    }
    return hadCaret;
}

// ---- Look ----------------------------------------------------------------

void CMultiTree::SetItemText(Item item, const std::string& text)
{
    if (!item)
        return;
    item->label = text;
    Changed(item);
}

void CMultiTree::SetItemColor(Item item, std::int32_t colour)
{
    if (!item)
        return;
    item->colour = colour;
    Changed(item);
}

void CMultiTree::SetItemItalic(Item item, bool on)
{
    if (!item)
        return;
    item->italic = on;
    Changed(item);
}

// ---- Mouse and keys ------------------------------------------------------

void CMultiTree::PressItem(Item item, bool left, Modifiers keys)
{
    if (!item)
        return;
    if (left && keys.shift) {
        // The anchor is fixed by the first Shift press and kept for later ones, so the range can
        // grow and shrink around the same item. Ctrl with Shift adds the range to what is
        // selected.
        if (!mAnchor)
            mAnchor = mCaret ? mCaret : item;
        SelectRange(mAnchor, item, !keys.ctrl);
        SetItemState(item, kCaretBit, kCaretBit);
        return;
    }
    if (!left && (keys.ctrl || keys.shift)) {
        if (!keys.shift)
            mAnchor = item;
        return;
    }
    // Ctrl with the left button waits for ClickItem, which toggles the item on release. Otherwise
    // a press on a selected item keeps the whole selection, so that it can still be dragged;
    // ClickItem reduces it to one item if no drag follows.
    if (!keys.ctrl || !left) {
        if (!item->selected)
            SelectAllExcept(false, item);
        SetItemState(item, kCaretBit | kSelectedBit, kCaretBit | kSelectedBit);
    }
    // Without an anchor the next Shift press starts its range at the caret.
    if (left)
        mAnchor = nullptr;
}

void CMultiTree::ClickItem(Item item, bool left, Modifiers keys)
{
    if (item && left && !keys.shift) {
        if (keys.ctrl) {
            SetItemState(item, kCaretBit | (item->selected ? 0 : kSelectedBit), kCaretBit | kSelectedBit);
        } else {
            SelectAllExcept(false, item);
            SetItemState(item, kCaretBit | kSelectedBit, kCaretBit | kSelectedBit);
        }
    }
    // The owner is told even when the click changed no selection, as with the right button or
    // Shift.
    NotifyParent(Notification{left ? kClick : kRightClick, item});
}

void CMultiTree::DragOutOfItem(Item item, bool left)
{
    if (!item)
        return;
    // The item joins the selection without clearing the others, even when dragging is disabled.
    // DropAllowed later looks at how many items are selected.
    SetItemState(item, kCaretBit | kSelectedBit, kCaretBit | kSelectedBit);
    if (dragDropDisabled)
        return;
    NotifyParent(Notification{left ? kBeginDrag : kBeginRightDrag, item});
    BeginDrag(item);
}

void CMultiTree::BeginBand(Modifiers keys)
{
    mBand = Band{};
    mBand.active = true;
    mBand.keys = keys;
    // Only Ctrl and Shift combine the band with the earlier selection. Without them before stays
    // empty and the band alone decides.
    if (keys.ctrl || keys.shift)
        mBand.before = GetSelectedList();
}

void CMultiTree::StartBand()
{
    if (!mBand.active || mBand.started)
        return;
    mBand.started = true;
    // Clearing waits until the band really starts, so a mere press does not yet touch the
    // selection.
    if (!mBand.keys.ctrl && !mBand.keys.shift)
        SelectAll(false);
}

// Can be called again for each new extent of the band, as it works from the selection saved in
// before. Say A was selected and a Ctrl band covers A and B: A goes off and B on. When the band
// shrinks to B, A comes back on. With Shift, a covered item is taken out of before and then
// behaves like a new one: it stays selected while inside and goes off when the band leaves it.
void CMultiTree::ApplyBand(const std::vector<Item>& inside)
{
    if (!mBand.active)
        return;
    StartBand();
    auto& before = mBand.before;
    for (Item i : VisibleItems()) {
        const bool wasSelected = Contains(before, i);
        if (Contains(inside, i)) {
            if (!i->selected && !wasSelected)
                SetItemState(i, kSelectedBit, kSelectedBit);
            else if (wasSelected && mBand.keys.ctrl)
                SetItemState(i, 0, kSelectedBit);
            else if (wasSelected && mBand.keys.shift)
                before.erase(std::find(before.begin(), before.end(), i));
        } else if (wasSelected) {
            if (!i->selected)
                SetItemState(i, kSelectedBit, kSelectedBit);
        } else if (i->selected) {
            SetItemState(i, 0, kSelectedBit);
        }
    }
}

void CMultiTree::EscapeBand()
{
    // Everything is deselected; the selection saved in before is not brought back.
    SelectAll(false);
    mBand = Band{};
}

void CMultiTree::EndBand(bool left)
{
    if (!mBand.active)
        return;
    // A band that never started is a plain click on empty space, which clears the selection.
    if (!mBand.started && !mBand.keys.ctrl && !mBand.keys.shift)
        SelectAll(false);
    // The band is reset before the owner is told, so it is no longer active during the
    // notification.
    mBand = Band{};
    NotifyParent(Notification{left ? kClick : kRightClick});
}

bool CMultiTree::KeyDown(Key key, Modifiers keys, int pageRows)
{
    // Keys that do not move the caret are finished here; the arrow and page keys go on to the
    // second switch. False tells the caller that the key was not used.
    switch (key) {
    case Key::Delete:
        OnDeleteSelection();
        return true;
    case Key::Escape:
        if (!mBand.active)
            return false;
        EscapeBand();
        return true;
    case Key::A:
        if (!keys.ctrl)
            return false;
        SelectAll(true);
        return true;
    case Key::Up:
    case Key::Down:
    case Key::Home:
    case Key::End:
    case Key::PageUp:
    case Key::PageDown:
        break;
    }
    const Item old = mCaret;
    Item t = nullptr;
    switch (key) {
    case Key::Up: t = old ? GetPrevVisible(old) : GetRoot(); break;
    case Key::Down: t = old ? GetNextVisible(old) : GetRoot(); break;
    case Key::Home: t = GetRoot(); break;
    case Key::End:
        for (Item i = GetRoot(); i; i = GetNextVisible(i))
            t = i;
        break;
    case Key::PageUp:
    case Key::PageDown: {
        // A page less one row, so the row the caret left stays in sight; it
        // stops at the first or last item rather than going nowhere.
        const int steps = std::max(1, pageRows - 1);
        // A pageRows of 10 gives 9 steps, while 0 or 1 still gives one.
        t = old;
        for (int n = 0; t && n < steps; ++n) {
            const Item next = key == Key::PageUp ? GetPrevVisible(t) : GetNextVisible(t);
            if (!next)
                break;
            t = next;
        }
        if (!t)
            t = GetRoot();
        break;
    }
    default: break;
    }
    // At either end of the tree the caret stays where it is. An empty tree has no item at all, but
    // the key still counts as used.
    if (!t)
        t = old;
    if (!t)
        return true;
    // The anchor is taken from the caret before it moves. Shift+Down from row 2 selects rows 2 and
    // 3; two Shift+Up then lead to row 1 with rows 1 and 2 selected, as row 2 stays the anchor.
    if (!mAnchor)
        mAnchor = old ? old : t;
    if (!keys.ctrl && !keys.shift) {
        // The plain arrow moves the caret and the selection with it.
        mAnchor = nullptr;
        SelectItem(t);
        return true;
    }
    // Ctrl alone moves just the caret and leaves the selection as it is.
    SetItemState(t, kCaretBit, kCaretBit);
    if (keys.shift)
        SelectRange(mAnchor, t, true);
    return true;
}

// ---- Moving --------------------------------------------------------------

void CMultiTree::BeginDrag(Item item)
{
    if (mDrag.active || !item)
        return;
    mDrag = Drag{true, item, nullptr};
}

bool CMultiTree::DropAllowed(Item target, DropPlace* place)
{
    const Item dragged = mDrag.item;
    // This is only the proposal: dropPermission may overrule it, the single selection included,
    // and may choose another place. The checks after it are final.
    bool allowed = target && dragged && GetSelectedCount() == 1 && !IsDescendantOf(target, dragged);
    DropPlace where = DropPlace::Into;
    if (dropPermission && target)
        dropPermission(dragged, target, &allowed, &where);
    // Whatever the owner says, an item never goes inside its own subtree.
    if (!target || IsDescendantOf(target, dragged))
        allowed = false;
    // The item already is a child of that parent, so dropping it into the parent is refused.
    if (where == DropPlace::Into && target == GetParent(dragged))
        allowed = false;
    if (place)
        *place = where;
    return allowed;
}

bool CMultiTree::DragOver(Item target, DropPlace* place)
{
    if (!mDrag.active)
        return false;
    // Over empty space the last target is kept, and Drop uses it.
    if (target)
        mDrag.target = target;
    return DropAllowed(target, place);
}

Item CMultiTree::Drop()
{
    if (!mDrag.active)
        return nullptr;
    const Item dragged = mDrag.item;
    const Item target = mDrag.target;
    DropPlace place = DropPlace::Into;
    const bool allowed = DropAllowed(target, &place);
    // The drag ends before the tree changes; from here on the local copies are used.
    mDrag = Drag{};
    if (!allowed) {
        if (beep)
            beep();
        return nullptr;
    }
    Item added = nullptr;
    // With siblings A, B, C, dropping C before B puts it after A. Dropping B before C finds B
    // itself as the previous one and steps back to A. Dropping A before B finds nothing further
    // back, so the copy goes first under the parent.
    if (place == DropPlace::Before) {
        // After the sibling before the target (the dragged item does not
        // count: it is leaving), or first under the target's parent.
        Item previous = GetPrevSibling(target);
        if (previous == dragged)
            previous = GetPrevSibling(dragged);
        added = previous ? CopyItemTo(dragged, previous, Place::Last, false)
                         : CopyItemTo(dragged, GetParent(target), Place::First, true);
    } else {
        added = CopyItemTo(dragged, target, Place::Last, place == DropPlace::Into);
    }
    DeleteItem(dragged);
    if (moved)
        moved();
    SelectItem(added);
    return added;
}

void CMultiTree::CancelDrag() { mDrag = Drag{}; }

// Builds a copy of the item with its whole subtree, as a child of target when into is set and
// otherwise right after target, where place has no effect. The old node remains, without data or
// children, and the caller has to delete it. Selection and caret are not carried over, so Drop and
// MoveItem select the copy afterwards.
Item CMultiTree::CopyItemTo(Item item, Item target, Place place, bool into)
{
    if (!item || IsDescendantOf(target, item))
        return nullptr;
    Item parent = into ? target : GetParent(target);
    Item added = into ? InsertItem(target, place, item->label, item->data, item->image, item->selectedImage)
                      : InsertAfter(parent, target, item->label, item->data, item->image, item->selectedImage);
    // The data moves with the item: the old one, left for the caller to
    // delete, holds none.
    item->data = nullptr;
    added->colour = item->colour;
    added->bold = item->bold;
    added->italic = item->italic;
    // The hook runs while the copy has no children yet; they follow below, with a call of their
    // own.
    OnItemMoved(added, parent, into ? (place == Place::First ? nullptr : GetPrevSibling(added)) : target);
    // Taking the last child closes the old item: read its state first.
    const bool wasExpanded = item->expanded;
    // Taking the first child each time and adding it last keeps the order. Each child is deleted
    // once its own subtree has been moved, so the loop ends when the list is empty.
    while (!item->children.empty()) {
        Item child = item->children.front().get();
        CopyItemTo(child, added, Place::Last, true);
        DeleteItem(child);
    }
    if (wasExpanded)
        added->expanded = !added->children.empty();
    return added;
}

// Moves the item by one place among its siblings and answers null when there is no room. With A,
// B, C, moving A down puts it after B. Moving C up puts it after A, two places back, and moving B
// up has no such sibling, so it becomes the first child of the parent.
Item CMultiTree::MoveItem(Item item, bool up)
{
    if (!item)
        return nullptr;
    Item target = nullptr;
    bool into = false;
    if (!up) {
        target = GetNextSibling(item);
        if (!target)
            return nullptr;
    } else {
        const Item p = GetPrevSibling(item);
        if (!p)
            return nullptr;
        target = GetPrevSibling(p);
        if (!target) {
            into = true;
            target = item->parent;  // null: first at the top level
        }
    }
    Item added = CopyItemTo(item, target, Place::First, into);
    // The copy is already in the list, so the parent never runs empty and does not close.
    DeleteItem(item);
    if (moved)
        moved();
    SelectItem(added);
    return added;
}

// ---- Data ----------------------------------------------------------------

void CMultiTree::DeleteItemData(Item item)
{
    if (!item)
        return;
    try {
        delete item->data;
    } catch (...) {
    }
    // A null pointer keeps the same data from being deleted twice if the item is visited again.
    item->data = nullptr;
    for (const auto& child : item->children)
        DeleteItemData(child.get());
}

void CMultiTree::DeleteAllWithData()
{
    // Deselecting comes first because it notifies the owner, who may still read the items' data at
    // that point. The nodes go last, as the loop needs them to reach the data.
    SelectItem(nullptr);
    for (const auto& root : mRoots)
        DeleteItemData(root.get());
    DeleteAllItems();
}

}  // namespace multitree
