/*
 * Shows the outline of a PDF as a tree of rows, one tree for a document, and turns edits of the
 * rows into changes of the outline with undo steps. Closed branches hold a placeholder until
 * LoadChildren reads them. Adding, renaming and deleting change the outline, and the insert and
 * remove methods bring the rows into step; a drag works the other way round, moving the row first
 * and the bookmark after it. The flags mAdding, mMoving and mMoveFailed tell these paths apart
 * while a host call runs. The pane at the end owns the trees and tells its view about them.
 */
#include "plugins/V5Bookmarks/BookmarkTree.h"

#include <algorithm>
#include <functional>
#include <set>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPdfText.h"
#include "plugins/V5Bookmarks/BookmarkUndo.h"
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"
#include "plugins/Shared/PlugInShell.h"

namespace bookmarks {

using namespace vq::hft;
using multitree::Item;

namespace {

// Outlines come from files: a chain that comes back to an item it met, or
// runs on past this many items, ends there.
constexpr std::size_t kMaxChain = 1000000;
// Levels of the tree below the root; deeper items are left out.
constexpr int kMaxDepth = 64;

using plugshell::Atom;

using plugshell::IsNull;

// Anything but a dictionary gives a null object, so lookups can be chained without a check at each
// step.
CosObj DictEntry(CosObj dict, const char* key)
{
    if (VqCosObjGetType(dict) != CosDict)
        return VqCosNewNull();
    return VqCosDictGet(dict, Atom(key));
}

// The length comes from the host, not from a terminator, because titles may hold zero bytes: "A"
// in UTF-16 is FE FF 00 41.
std::string StringBytes(CosObj str)
{
    if (VqCosObjGetType(str) != CosString)
        return {};
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(str, &length);
    return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

ASInt32 TextHeightOfSize(ASInt32 size)
{
    switch (size) {
    case 0:
        return 11;
    case 1:
        return 13;
    case 2:
        return 15;
    default:
        return kDefaultTextHeight;
    }
}

std::string DecodeTitle(const std::string& bytes) { return vq::sys::PdfTextToUtf8(bytes); }

// An item without a colour keeps the default of ItemLook. An F that is missing or not an integer
// counts as 0, which is plain.
ItemLook ReadLook(CosObj item)
{
    ItemLook look;
    PDColorValue colour{};
    if (VqPDBookmarkGetColor(item, &colour)) {
        std::int32_t packed = 0;
        for (int i = 0; i < 3; ++i) {
            const double v = static_cast<double>(colour.value[i]) / 65536.0 * 255.0;
            // The clamp keeps a channel within its byte, so that it can't spill into the next one.
            // Red 65536, green 32768 and blue 0 pack to 0x007FFF.
            const int c = static_cast<int>(std::clamp(v, 0.0, 255.0));
            packed |= c << (8 * i);
        }
        look.colour = packed;
    }
    const CosObj flags = DictEntry(item, "F");
    const ASInt32 f = VqCosObjGetType(flags) == CosInteger ? VqCosIntegerValue(flags) : 0;
    look.italic = (f & 0x1) != 0;
    look.bold = (f & 0x2) != 0;
    return look;
}

// ---- CBookmarkTree -------------------------------------------------------

CBookmarkTree::CBookmarkTree(AVDoc doc) : mDoc(doc)
{
    ReadPermissions();
    // An open properties sheet follows the selection.
    notify = [this](const multitree::Notification& n) -> long {
        if (n.code == multitree::kSelChanged && n.newItem)
            BookmarkSelected(this, n.newItem);
        return 0;
    };
    // A bookmark never goes inside itself; into a row it becomes the last
    // child, except of its own parent, where it already is.
    dropPermission = [this](Item dragged, Item target, bool* allowed, multitree::DropPlace* place) {
        *place = mDropPlace;
        *allowed = !mReadOnly && DataOf(dragged) && DataOf(target) && !IsDescendantOf(target, dragged) &&
                   !(mDropPlace == multitree::DropPlace::Into && target == GetParent(dragged));
    };
}

// The rows hold their data by plain pointers made with new, so the data has to go together with
// the rows.
CBookmarkTree::~CBookmarkTree() { DeleteAllWithData(); }

CosDoc CBookmarkTree::GetCosDoc() const
{
    const PDDoc pd = mDoc ? VqAVDocGetPDDoc(mDoc) : nullptr;
    return pd ? VqPDDocGetCosDoc(pd) : nullptr;
}

// Bit 0x8 is the PDF permission to modify the document. Without a document the tree is read-only,
// and a read-only tree allows no dragging.
void CBookmarkTree::ReadPermissions()
{
    const PDDoc pd = mDoc ? VqAVDocGetPDDoc(mDoc) : nullptr;
    mReadOnly = !pd || (static_cast<ASUns32>(VqPDDocGetPermissions(pd)) & 0x8u) == 0;
    dragDropDisabled = mReadOnly;
}

// Null for a null item and for a placeholder, which carries no data; callers use this to tell real
// bookmarks from other rows.
BookmarkItemData* CBookmarkTree::DataOf(Item item)
{
    return item ? dynamic_cast<BookmarkItemData*>(item->data) : nullptr;
}

// Appends the chain that starts at first below parent, or at the top level when parent is null. A
// Count of 1 or more fills the children at once and opens the branch; with 0, a negative Count or
// none, the branch gets a placeholder and waits for LoadChildren.
void CBookmarkTree::Fill(CosObj first, Item parent)
{
    // The bookmarks shown above this level. An outline comes from a file: a
    // First that leads back to one of them, or a chain deeper than anyone
    // writes, would fill the tree until the stack ran out.
    std::set<ASUns32> above;
    // The depth is counted from the real position of parent, so a branch read later obeys
    // kMaxDepth just as one filled at once. A top-level parent gives 1.
    int depth = 0;
    for (Item i = parent; i; i = GetParent(i), ++depth)
        if (const BookmarkItemData* d = DataOf(i); d && VqCosObjIsIndirect(d->bookmark))
            above.insert(VqCosObjGetID(d->bookmark));
    const auto isAbove = [&above](CosObj obj) {
        return VqCosObjIsIndirect(obj) && above.count(VqCosObjGetID(obj)) != 0;
    };

    // Every item this fill showed: a Next that loops, or children that open
    // items share, end their level rather than fill the same items again
    // (doubling at every shared level).
    std::set<ASUns32> met;
    const std::function<void(CosObj, Item, int)> fillLevel = [&](CosObj item, Item under, int level) {
        for (std::size_t n = 0; n < kMaxChain && VqCosObjGetType(item) == CosDict && !isAbove(item); ++n) {
            // Only indirect objects have an id to remember; a chain of direct ones is bounded by
            // kMaxChain alone.
            if (VqCosObjIsIndirect(item) && !met.insert(VqCosObjGetID(item)).second)
                break;
            // An item without Title shows an empty label, so that its children
            // stay reachable under it.
            const std::string title = DecodeTitle(StringBytes(DictEntry(item, "Title")));
            auto* data = new BookmarkItemData(item, true);
            const Item added = InsertItem(under, multitree::Place::Last, title, data);
            const ItemLook look = ReadLook(item);
            SetItemColor(added, look.colour);
            SetItemItalic(added, look.italic);
            SetItemBold(added, look.bold);
            // Each item by its own Count: a sibling's says nothing of this one.
            const CosObj countObj = DictEntry(item, "Count");
            const ASInt32 count = VqCosObjGetType(countObj) == CosInteger ? VqCosIntegerValue(countObj) : 0;
            const CosObj child = DictEntry(item, "First");
            const bool indirect = VqCosObjIsIndirect(item);
            const ASUns32 id = indirect ? VqCosObjGetID(item) : 0;
            // The item isn't in the set above yet, so a First that points to the item itself needs
            // its own test.
            const bool looped = indirect && VqCosObjIsIndirect(child) && VqCosObjGetID(child) == id;
            if (VqCosObjGetType(child) == CosDict && !looped && !isAbove(child) && level + 1 < kMaxDepth) {
                if (count < 1) {
                    data->loaded = false;
                    InsertItem(added, multitree::Place::Last, kPlaceholder);
                } else {
                    // The id stays in the set only while the children are filled, so the set holds
                    // just the path down to the current level; met keeps its ids for the whole
                    // fill.
                    if (indirect)
                        above.insert(id);
                    fillLevel(child, added, level + 1);
                    if (indirect)
                        above.erase(id);
                    // Opened only now, when the children are there to be shown.
                    Expand(added, true);
                }
            }
            item = DictEntry(item, "Next");
        }
    };
    fillLevel(first, parent, depth);
}

// Reads a closed branch the first time it is needed; later calls return at once because loaded is
// set.
void CBookmarkTree::LoadChildren(Item item)
{
    BookmarkItemData* data = DataOf(item);
    if (!data || data->loaded)
        return;
    // The placeholder, and any item dropped here before the branch was
    // read: reading it shows that one again.
    while (Item child = GetChild(item)) {
        // The row being edited may be among those deleted, so its pointer is dropped first.
        if (IsDescendantOf(mEditItem, child))
            mEditItem = nullptr;
        // The data is reached through the item and therefore goes before it.
        DeleteItemData(child);
        DeleteItem(child);
    }
    data->loaded = true;
    Fill(DictEntry(data->bookmark, "First"), item);
}

// Drops the pointers to rows before the rows themselves go, then reads permissions and outline
// afresh. Item pointers held by callers are dead afterwards.
void CBookmarkTree::Refill()
{
    mScrollTop = nullptr;
    mEditItem = nullptr;
    mArmed = false;
    DeleteAllWithData();
    ReadPermissions();
    FillFromOutline();
}

void CBookmarkTree::FillFromOutline()
{
    const PDDoc pd = mDoc ? VqAVDocGetPDDoc(mDoc) : nullptr;
    if (!pd)
        return;
    // Asking for the root of a document without Outlines would make one,
    // and a file just saved would count as changed.
    const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(pd));
    if (VqCosObjGetType(DictEntry(catalog, "Outlines")) != CosDict)
        return;
    const CosObj first = DictEntry(VqPDDocGetBookmarkRoot(pd), "First");
    if (VqCosObjGetType(first) != CosDict)
        return;
    Fill(first, nullptr);
    SetFocusItem(GetRoot());
}

// Searches depth first, and only branches already read; it never loads one. A null result
// therefore means "not shown yet" as well as "not there". FindAndSelect is the search that loads.
Item CBookmarkTree::FindIn(Item first, CosObj bookmark) const
{
    for (Item i = first; i; i = GetNextSibling(i)) {
        const BookmarkItemData* data = DataOf(i);
        if (data && VqCosObjEqual(data->bookmark, bookmark))
            return i;
        if (data && data->loaded)
            if (Item found = FindIn(GetChild(i), bookmark))
                return found;
    }
    return nullptr;
}

// GetRoot is the first top-level row, so a null start searches the whole tree. A given start is
// not tested itself, only what lies under it.
Item CBookmarkTree::FindItem(CosObj bookmark, Item start) const
{
    return FindIn(start ? GetChild(start) : GetRoot(), bookmark);
}

// Walks the siblings from item and their children, reading closed branches on the way. Those stay
// loaded even when the bookmark isn't found.
bool CBookmarkTree::FindAndSelect(Item item, CosObj bookmark)
{
    for (Item i = item; i; i = GetNextSibling(i)) {
        BookmarkItemData* data = DataOf(i);
        if (!data)
            continue;
        if (VqCosObjEqual(data->bookmark, bookmark)) {
            // What the window shows must hold the item: its branches open.
            for (Item p = GetParent(i); p; p = GetParent(p))
                Expand(p, true);
            mScrollTop = i;
            SetItemState(i, multitree::kSelectedBit, multitree::kSelectedBit);
            SetFocusItem(i);
            return true;
        }
        if (!data->loaded)
            LoadChildren(i);
        if (GetChild(i) && FindAndSelect(GetChild(i), bookmark))
            return true;
    }
    return false;
}

// Returns the row of the bookmark, made if it was missing, and then does the same for its
// children, so calling it for a bookmark already shown adds no second row.
Item CBookmarkTree::InsertOne(CosObj bookmark, int depth)
{
    if (VqCosObjGetType(bookmark) != CosDict || depth > kMaxDepth)
        return nullptr;
    Item item = FindItem(bookmark);
    if (!item) {
        const CosObj parent = DictEntry(bookmark, "Parent");
        // The outline's root has no row, so for a top-level bookmark this is null and the row is
        // inserted at the top level.
        Item parentItem = FindItem(parent);
        if (parentItem) {
            const BookmarkItemData* data = DataOf(parentItem);
            // No row is made in a branch not read yet: LoadChildren will show the bookmark when it
            // reads the branch, and until then the placeholder stands for it.
            if (!data || !data->loaded)
                return nullptr;
        }
        const Item prevItem = FindItem(DictEntry(bookmark, "Prev"));
        const std::string title = DecodeTitle(StringBytes(DictEntry(bookmark, "Title")));
        auto* data = new BookmarkItemData(bookmark, true);
        // The row goes after its Prev only if that one is shown under the same parent; otherwise
        // it becomes the first child.
        item = prevItem && GetParent(prevItem) == parentItem
                   ? InsertAfter(parentItem, prevItem, title, data)
                   : InsertItem(parentItem, multitree::Place::First, title, data);
    }
    std::set<ASUns32> met;
    CosObj child = DictEntry(bookmark, "First");
    for (std::size_t n = 0; n < kMaxChain && VqCosObjGetType(child) == CosDict; ++n) {
        if (VqCosObjIsIndirect(child) && !met.insert(VqCosObjGetID(child)).second)
            break;
        InsertOne(child, depth + 1);
        child = DictEntry(child, "Next");
    }
    return item;
}

void CBookmarkTree::InsertBookmarkItems(CosObj bookmark)
{
    // A move makes its own items.
    if (mMoving)
        return;
    Item item = InsertOne(bookmark, 0);
    if (!item)
        return;
    SetFocusItem(item);
    // NewBookmark sets mAdding just for the length of its host call. The flag is used up here, so
    // only the row the user asked for is selected and opened for editing, not rows inserted for
    // other reasons.
    if (mAdding) {
        mAdding = false;
        SelectItem(item);
        mEditItem = item;
    }
}

// Takes the row and everything below it away. A bookmark without a row, such as one in an unread
// branch, needs nothing.
void CBookmarkTree::RemoveBookmarkItem(CosObj bookmark)
{
    if (mMoving)
        return;
    const Item item = FindItem(bookmark);
    if (!item)
        return;
    if (IsDescendantOf(mEditItem, item))
        mEditItem = nullptr;
    DeleteItemData(item);
    DeleteItem(item);
}

// ---- Editing ---------------------------------------------------------------

void ReportLastError(const char* fallback)
{
    // Callers are already handling an exception, so a further one from fetching the text or
    // showing the alert is swallowed. The fallback shows when there is no error code or its text
    // is empty.
    try {
        const ASErrorCode code = VqASGetLastErrorCode();
        char text[256] = {};
        if (code)
            VqASGetErrorString(code, text, static_cast<ASInt32>(sizeof text) - 1);
        VqAVAlertNote(text[0] ? text : fallback);
    } catch (const CVqException&) {
    }
}

std::string TitleFromHost(const char* bytes, ASInt32 length)
{
    if (!bytes || length <= 0)
        return {};
    const std::string given(bytes, static_cast<std::size_t>(length));
    // FE FF at the start marks UTF-16 PDF text, which is stored as it is; other bytes are taken as
    // UTF-8 and converted.
    if (given.size() >= 2 && static_cast<unsigned char>(given[0]) == 0xFE &&
        static_cast<unsigned char>(given[1]) == 0xFF)
        return given;
    return vq::sys::Utf8ToPdfText(given);
}

// Adds after the caret's bookmark, else after the last top-level one, else as the first child of
// the outline's root. An empty title becomes "Untitled". On failure the result is a null object
// and no undo step is recorded.
CosObj CBookmarkTree::NewBookmark(const std::string& titleBytes)
{
    const std::string title = titleBytes.empty() ? std::string("Untitled") : titleBytes;
    const ASInt32 length = static_cast<ASInt32>(title.size());
    mAdding = true;
    CosObj added = VqCosNewNull();
    Placement where;
    Counts before;
    try {
        const PDDoc pd = VqAVDocGetPDDoc(mDoc);
        Item after = GetCaret();
        if (!DataOf(after)) {
            after = nullptr;
            for (Item i = GetRoot(); i; i = GetNextSibling(i))
                if (DataOf(i))
                    after = i;
        }
        where = after ? Placement{DataOf(after)->bookmark, Placement::After}
                      : Placement{VqPDDocGetBookmarkRoot(pd), Placement::Child};
        // Adding changes the Count of the parent, so it is read before and after the host call,
        // and the undo step gets both.
        before = ReadCounts({ParentOf(where)});
        if (where.kind == Placement::After)
            added = VqPDBookmarkAddNewSiblingEx(where.reference, title.data(), length);
        else
            added = VqPDBookmarkAddNewChildEx(where.reference, title.data(), length);
    } catch (const CVqException&) {
        // Left set, the flag would open the editor on the next bookmark inserted by anyone.
        mAdding = false;
        ReportLastError("Error");
        return VqCosNewNull();
    }
    // A document that is not active shows no item for it.
    mAdding = false;
    UndoGroup(kAddTitle).AddAdd(added, where, before, ReadCounts({ParentOf(where)}));
    return added;
}

// The bookmark is made first and given its target afterwards, so a missing view or a failing call
// costs only the target.
CosObj CBookmarkTree::NewBookmarkAtView()
{
    const CosObj added = NewBookmark({});
    if (VqCosObjGetType(added) == CosNull)
        return added;
    try {
        const AVPageView view = VqAVDocGetPageView(mDoc);
        const PDDoc pd = VqAVDocGetPDDoc(mDoc);
        if (!view || !pd)
            return added;
        const CosObj dest = VqAVPageViewToViewDest(view, VqASAtomFromString("XYZ"));
        if (VqCosObjGetType(dest) != CosNull)
            VqPDBookmarkSetAction(added, VqPDActionNewFromDest(pd, dest, pd));
    } catch (const CVqException&) {
        // A host without views keeps the bookmark, with no target.
    }
    return added;
}

// Only marks the row as being edited; nothing is written until CommitRename. HideEditor ends the
// edit without writing.
bool CBookmarkTree::StartRename()
{
    const Item item = GetCaret();
    if (mReadOnly || !DataOf(item))
        return false;
    mEditItem = item;
    return true;
}

void CBookmarkTree::HideEditor()
{
    mEditItem = nullptr;
    mArmed = false;
}

void CBookmarkTree::CommitRename(const std::string& utf8)
{
    // Taken before HideEditor clears it.
    const Item item = mEditItem;
    HideEditor();
    const BookmarkItemData* data = DataOf(item);
    if (!data || utf8.empty())
        return;
    try {
        const std::string from = TitleBytes(data->bookmark);
        const std::string to = vq::sys::Utf8ToPdfText(utf8);
        // Compared as stored bytes, so confirming an unchanged title adds no undo step.
        if (to == from)
            return;
        VqPDBookmarkSetTitle(data->bookmark, to.data(), static_cast<ASInt32>(to.size()));
        UndoGroup(kPropertiesTitle).AddTitle(data->bookmark, to, from);
    } catch (const CVqException&) {
        ReportLastError("Error OnChangeBmktitle");
    }
}

// A click renames only a row that was already caret and selected in a focused tree. The press must
// be judged before it moves the caret, or the first click on a row would arm it too.
bool CBookmarkTree::PressArmsEditing(Item item, bool focused)
{
    mArmed = focused && !mReadOnly && item && item == GetCaret() && IsSelected(item) && DataOf(item);
    return mArmed;
}

// The arming serves one click, and releasing over another row starts nothing.
void CBookmarkTree::ClickEnded(Item item)
{
    const bool armed = mArmed;
    mArmed = false;
    if (armed && item && item == GetCaret())
        StartRename();
}

void CBookmarkTree::DeleteSelected()
{
    if (mReadOnly)
        return;
    // Bookmarks are copied out of the rows first, because unlinking one can remove its row and
    // leave the item pointer dead.
    std::vector<Item> chosen;
    for (Item i : VisibleItems())
        if (i->selected && DataOf(i))
            chosen.push_back(i);
    std::vector<CosObj> bookmarks;
    for (Item i : chosen)
        bookmarks.push_back(DataOf(i)->bookmark);
    // One group for the whole selection, so a single Undo brings it all back.
    UndoGroup group(kDeleteTitle);
    bool failed = false;
    // From the bottom up, a selected child is unlinked before its parent: for rows A, its child B,
    // and C the order is C, B, A. Each place is thus recorded while the parent is still in the
    // outline.
    for (auto it = bookmarks.rbegin(); it != bookmarks.rend(); ++it) {
        try {
            const Placement where = PlacementOf(*it);
            const CosObj parent = ParentOf(where);
            const Counts before = ReadCounts({parent});
            VqPDBookmarkUnlink(*it);
            group.AddDelete(*it, where, before, ReadCounts({parent}));
        } catch (const CVqException&) {
            // One alert is enough for a selection; the remaining bookmarks are still tried.
            if (!failed)
                ReportLastError("Error");
            failed = true;
        }
    }
}

// Runs when the row has already moved and makes the outline follow. The new place is expressed by
// a neighbour: after the previous row, else before the next one, else as a child of the parent or
// of the outline's root.
void CBookmarkTree::OnItemMoved(Item item, Item parent, Item previous)
{
    const BookmarkItemData* data = DataOf(item);
    if (!data || mMoveFailed)
        return;
    const CosObj bookmark = data->bookmark;
    // Where the item now is, as the outline would say it.
    Placement to;
    if (const BookmarkItemData* p = DataOf(previous)) {
        to = {p->bookmark, Placement::After};
    } else if (const BookmarkItemData* n = DataOf(GetNextSibling(item)); n && !previous) {
        to = {n->bookmark, Placement::Before};
    } else if (const BookmarkItemData* up = DataOf(parent)) {
        to = {up->bookmark, Placement::Child};
    } else if (!parent) {
        to = {VqPDDocGetBookmarkRoot(VqAVDocGetPDDoc(mDoc)), Placement::Child};
    } else {
        return;
    }
    // Must be read before the unlink, since both the undo step and the way back after a failure
    // depend on it.
    const Placement from = PlacementOf(bookmark);
    // The descendants a drop re-creates, and a drop back in place, stay.
    const CosObj prev = VqCosDictGet(bookmark, Atom("Prev"));
    const CosObj up = VqCosDictGet(bookmark, Atom("Parent"));
    const bool samePrev = to.kind == Placement::After ? VqCosObjEqual(prev, to.reference) : IsNull(prev);
    const CosObj wantedParent = to.kind == Placement::Child ? to.reference : VqCosDictGet(to.reference, Atom("Parent"));
    if (samePrev && VqCosObjEqual(up, wantedParent) &&
        (to.kind != Placement::Before || VqCosObjEqual(VqCosDictGet(bookmark, Atom("Next")), to.reference)))
        return;
    // The row is already in place; without the flag, the notices of unlinking and linking would
    // remove it and insert it again.
    mMoving = true;
    bool unlinked = false;
    try {
        const CosObj oldParent = up;
        const Counts before = ReadCounts({oldParent, wantedParent});
        VqPDBookmarkUnlink(bookmark);
        // Tells the failure path whether there is anything to put back.
        unlinked = true;
        LinkAt(bookmark, to);
        mMoving = false;
        UndoGroup(kMoveTitle).AddMove(bookmark, PlacementOf(bookmark), from, before,
                                      ReadCounts({oldParent, wantedParent}));
        return;
    } catch (const CVqException&) {
    }
    // The bookmark goes back where it was, so that nothing is lost; the
    // tree is read again once the drop is over.
    if (unlinked) {
        try {
            LinkAt(bookmark, from);
        } catch (const CVqException&) {
        }
    }
    mMoving = false;
    // Makes the remaining calls of the same drop return at once, and tells DropDragged to read the
    // tree again.
    mMoveFailed = true;
    ReportLastError("Error");
}

// The upper and lower quarters of a row mean before and after, the middle half means into. For a
// row at 100 with height 20, y 104 is before, 105 to 114 into, and 115 after.
multitree::DropPlace CBookmarkTree::DropPlaceAt(int y, int rowTop, int rowHeight)
{
    const int quarter = rowHeight / 4;
    if (y < rowTop + quarter)
        return multitree::DropPlace::Before;
    if (y >= rowTop + rowHeight - quarter)
        return multitree::DropPlace::After;
    return multitree::DropPlace::Into;
}

Item CBookmarkTree::DropDragged()
{
    mMoveFailed = false;
    // A branch not read yet shows a placeholder: read it before the drop
    // joins it, so that opening it shows its children, the dropped one last.
    if (const Item target = DropTarget(); target && mDropPlace == multitree::DropPlace::Into)
        if (const BookmarkItemData* data = DataOf(target);
            data && !data->loaded && DraggedItem() && !IsDescendantOf(DraggedItem(), target))
            LoadChildren(target);
    const Item added = Drop();
    // Refilling deletes the rows, so it waits until Drop has returned; the moved row no longer
    // exists then, hence the null result.
    if (mMoveFailed) {
        mMoveFailed = false;
        Refill();
        return nullptr;
    }
    return added;
}

// Performs the bookmark's action and returns whether a URI action occurs anywhere in its chain.
// The host gets only the first action; the walk below just inspects the chain.
bool CBookmarkTree::PerformBookmarkAction(Item item)
{
    const BookmarkItemData* data = DataOf(item);
    if (!data)
        return false;
    bool uri = false;
    try {
        const PDAction action = VqPDBookmarkGetAction(data->bookmark);
        if (IsNull(action))
            return false;
        VqAVDocPerformAction(mDoc, action);
        // The action and its Next chain (a dictionary or an array of them).
        std::vector<CosObj> pending{action};
        std::set<ASUns32> met;
        for (std::size_t n = 0; !pending.empty() && n < kMaxChain; ++n) {
            const CosObj a = pending.back();
            pending.pop_back();
            if (VqCosObjGetType(a) != CosDict)
                continue;
            if (VqCosObjIsIndirect(a) && !met.insert(VqCosObjGetID(a)).second)
                continue;
            const CosObj s = DictEntry(a, "S");
            if (VqCosObjGetType(s) == CosName && VqCosNameValue(s) == Atom("URI"))
                uri = true;
            const CosObj next = DictEntry(a, "Next");
            if (VqCosObjGetType(next) == CosArray) {
                // The list is worked from its end, so the array is pushed backwards to look at its
                // first action first.
                for (ASInt32 k = VqCosArrayLength(next) - 1; k >= 0; --k)
                    pending.push_back(VqCosArrayGet(next, k));
            } else {
                pending.push_back(next);
            }
        }
    } catch (const CVqException&) {
        // A bookmark that goes nowhere leaves the view where it is.
    }
    return uri;
}

// ---- CBookmarksPane ------------------------------------------------------

CBookmarkTree* CBookmarksPane::FindTree(AVDoc doc) const
{
    for (const Entry& e : mEntries)
        if (e.doc == doc)
            return e.tree.get();
    return nullptr;
}

// Makes the tree the first time a document is shown and reuses it afterwards. The text size comes
// from the preference if there is one, and a value outside 0 to 2 gives the default height.
CBookmarkTree* CBookmarksPane::ShowDocumentTree(AVDoc doc)
{
    if (!doc)
        return nullptr;
    CBookmarkTree* tree = FindTree(doc);
    if (!tree) {
        auto made = std::make_unique<CBookmarkTree>(doc);
        const ASCab prefs = VqAVAppGetPreferenceSection("kPreferences");
        if (prefs && VqASCabKnown(prefs, "kPrefAppBookmarkTextSize"))
            made->SetTextHeight(TextHeightOfSize(VqASCabGetInt(prefs, "kPrefAppBookmarkTextSize", -1)));
        made->FillFromOutline();
        tree = made.get();
        // The entry owns the tree through a unique_ptr, so the plain pointers in mCurrent and the
        // view stay good when the vector grows.
        mEntries.push_back(Entry{doc, std::move(made)});
    }
    mCurrent = tree;
    if (mView)
        mView->ShowTree(tree);
    return tree;
}

// A copy, so that a caller can remove trees while walking the list.
std::vector<AVDoc> CBookmarksPane::Docs() const
{
    std::vector<AVDoc> out;
    for (const Entry& e : mEntries)
        out.push_back(e.doc);
    return out;
}

void CBookmarksPane::RemoveDocumentTree(AVDoc doc)
{
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (it->doc != doc)
            continue;
        // The view has to let go of the tree while it still exists; the erase below frees it.
        if (mView)
            mView->TreeGoes(it->tree.get());
        mEntries.erase(it);
        mCurrent = nullptr;
        if (mView)
            mView->ShowTree(nullptr);
        return;
    }
}

// Each round removes one entry, so the loop ends with the list empty.
void CBookmarksPane::RemoveAll()
{
    while (!mEntries.empty())
        RemoveDocumentTree(mEntries.back().doc);
}

void CBookmarksPane::RefillTree(AVDoc doc)
{
    CBookmarkTree* tree = FindTree(doc);
    if (!tree)
        return;
    // The old rows are gone after this, so the view is told right away to show the new ones. A
    // document without a tree is read when it is first shown.
    tree->Refill();
    if (mView)
        mView->TreeChanged(tree);
}

// Text typed but not committed is dropped; only CommitRename writes a title.
void CBookmarksPane::HideActiveEditor()
{
    if (!mCurrent)
        return;
    mCurrent->HideEditor();
    if (mView)
        mView->TreeChanged(mCurrent);
}

// Reaches the trees that exist now; a later one takes its height from the preference in
// ShowDocumentTree.
void CBookmarksPane::SetTextHeight(ASInt32 height)
{
    for (Entry& e : mEntries) {
        e.tree->SetTextHeight(height);
        if (mView)
            mView->TreeChanged(e.tree.get());
    }
}

}  // namespace bookmarks
