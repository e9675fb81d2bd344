// Bookmarks: the items of a document's outline, each nothing but its outline
// item dictionary. Links keep the Count of an item's direct parent (one per
// child, negative when closed); the outline root's Count is the number of
// visible items, kept by the outline count helpers. Walks through the tree
// remember what they have visited, so an outline whose links loop ends.

#include <cstring>
#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqCoreNotifications.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjInteger.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/VqPDBookmarkCount.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// Numbers 31 and 32 bracket a change of one key, 33 and 34 a destruction, and 72 and 73 a change
// of the open state. The closing 32 and 34 carry an error code, 0 on success.
constexpr ASInt32 kNotifyCreated = 29;
constexpr ASInt32 kNotifyLinked = 30;
constexpr ASInt32 kNotifyWillChange = 31;
constexpr ASInt32 kNotifyDidChange = 32;
constexpr ASInt32 kNotifyWillDestroy = 33;
constexpr ASInt32 kNotifyDidDestroy = 34;
constexpr ASInt32 kNotifyUnlinked = 60;
constexpr ASInt32 kNotifyWillSetOpen = 72;
constexpr ASInt32 kNotifyDidSetOpen = 73;

// The one colour space used for items: reading a colour reports it, and setting a colour refuses a
// value in another space.
constexpr ASUns16 kBookmarkSpaceRGB = 1;

using vq::core::Atom;
using vq::core::Key;
ASAtom CountKey() { return Key(VqPredefinedAtom::Count); }
ASAtom ParentKey() { return Atom("Parent"); }
ASAtom FirstKey() { return Atom("First"); }
ASAtom LastKey() { return Atom("Last"); }
ASAtom NextKey() { return Atom("Next"); }
ASAtom PrevKey() { return Atom("Prev"); }

bool IsBookmarkDict(CosObj obj) { return !CosObjIsNull(obj) && VqCosObjGetType(obj) == CosDict; }

using ItemKey = std::pair<CosDoc, ASUns32>;
// Identity for the visited sets: the object is resolved first, so a reference and its target give
// one key. Objects that do not resolve share the key {nullptr, 0}, so a walk stops at the second
// of them at the latest.
ItemKey KeyOf(CosObj obj)
{
    CosObj direct;
    if (!CosObjResolve(obj, &direct))
        return {nullptr, 0};
    return {direct.doc, direct.id};
}

// Reads a link without a prior check: anything but a dictionary gives the null object, so walks
// can chain calls and simply end there.
CosObj Entry(CosObj dict, ASAtom key) { return IsBookmarkDict(dict) ? VqCosDictGet(dict, key) : CosObj{}; }

// The catalog's Outlines entry, without creating one.
CosObj CatalogOutlines(CosObj item)
{
    const CosObj catalog = VqCosDocGetRoot(VqCosObjGetDoc(item));
    return IsBookmarkDict(catalog) ? VqCosDictGet(catalog, Key(VqPredefinedAtom::Outlines)) : CosObj{};
}

// The root is set apart by identity with the catalog's Outlines entry, not by its keys. Callers
// need this because the root's Count must not be stepped per child.
bool IsOutlineRoot(CosObj item)
{
    const CosObj outlines = CatalogOutlines(item);
    return IsBookmarkDict(outlines) && VqCosObjEqual(outlines, item);
}

// Whether the item's Cos document belongs to an open PD document: only then
// is there an outline root whose Count to keep.
bool InOpenDoc(CosObj item)
{
    // Compares Cos documents over the registry of open documents; empty slots and documents
    // without a Cos document are passed over.
    const CosDoc cosDoc = VqCosObjGetDoc(item);
    const CVqPDDocManagement& registry = CVqPDDocManagement::Instance();
    for (ASInt32 i = 0; i < registry.GetCount(); ++i) {
        const PDDoc doc = registry.GetDocAt(i);
        if (doc && doc->GetCosDoc() && CVqCosDoc::IsSame(doc->GetCosDoc(), cosDoc))
            return true;
    }
    return false;
}

// A Count's size; a file's -2147483648 has none in 32 bits and counts as
// the largest.
ASInt32 CountSize(ASInt32 n) { return n >= 0 ? n : n == INT_MIN ? INT_MAX : -n; }

// Callers set descendantsOnly when an item opens or closes, since the item itself stays in view,
// and clear it when an item is linked or unlinked. The item has to be linked at the time of the
// call.
void AdjustRootCount(CosObj item, bool add, bool descendantsOnly)
{
    if (InOpenDoc(item))
        PDBookmarkAdjustRootCount(item, add ? 1 : 0, descendantsOnly ? 1 : 0);
}

// Moves a parent's Count one step away from zero for a new child. The root's
// Count is the outline's visible total, kept by the root count adjustment
// instead. A Count that is absent or not an integer starts from 0 (open).
void CountChildAdded(CosObj parent)
{
    if (IsOutlineRoot(parent))
        return;
    const CosObj count = VqCosDictGet(parent, CountKey());
    const ASInt32 n = VqCosObjGetType(count) == CosInteger ? VqCosIntegerValue(count) : 0;
    // The sign is kept, so a closed parent stays closed: 2 becomes 3, -2 becomes -3, and 0 becomes
    // 1. At INT_MAX and INT_MIN the value stays put instead of overflowing.
    const ASInt32 moved = n >= 0 ? (n < INT_MAX ? n + 1 : n) : (n > INT_MIN ? n - 1 : n);
    // A new integer is put rather than the old one changed, because the entry may be absent or of
    // another type.
    VqCosDictPut(parent, CountKey(), VqCosNewInteger(VqCosObjGetDoc(parent), 0, moved));
}

// Runs one change of a key between notifications 31 and 32; a failure is
// announced with its code and raised again.
template <class Change>
void ChangeKey(PDBookmark bookmark, ASAtom key, Change&& change)
{
    CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
    notify.Raise(kNotifyWillChange, bookmark, key);
    try {
        change();
    } catch (const CVqException& e) {
        // Raised before the exception goes on, so a listener that saw 31 also gets its 32 when the
        // change fails with a CVqException.
        notify.Raise(kNotifyDidChange, bookmark, key, e.Code());
        throw;
    }
    notify.Raise(kNotifyDidChange, bookmark, key, 0);
}

// Builds an item that holds only a Title and lets the link services add the rest. The anchor is
// the parent when asChild is set, otherwise the sibling the item follows. A null title gives an
// empty string, whatever length says.
PDBookmark AddNew(PDBookmark anchor, const char* title, ASInt32 length, bool asChild)
{
    const CosDoc cosDoc = VqCosObjGetDoc(anchor);
    const CosObj text = VqCosNewString(cosDoc, 0, title ? title : "", title ? length : 0);
    const CosObj item = VqCosNewDict(cosDoc, 1, 4);
    VqCosDictPut(item, Key(VqPredefinedAtom::Title), text);
    if (asChild)
        VqPDBookmarkAddChild(anchor, item);
    else
        VqPDBookmarkAddNext(anchor, item);
    // The link service has raised 30 itself on a successful link, so listeners then see 30, 29, 30
    // for one new item.
    CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
    notify.Raise(kNotifyCreated, item);
    notify.Raise(kNotifyLinked, item);
    return item;
}

// Compares raw bytes, with no change of encoding or case. An item whose Title is missing or not a
// string never matches, not even an empty title.
bool TitleMatches(CosObj item, const char* title, ASInt32 length)
{
    const CosObj stored = VqCosDictGet(item, Key(VqPredefinedAtom::Title));
    if (VqCosObjGetType(stored) != CosString)
        return false;
    ASInt32 storedLength = 0;
    const char* bytes = VqCosStringValue(stored, &storedLength);
    if (storedLength != length)
        return false;
    // The length test comes first, so an empty title matches an empty stored one even through a
    // null pointer, and memcmp never gets a null.
    return length == 0 || (bytes && title && std::memcmp(bytes, title, static_cast<std::size_t>(length)) == 0);
}

// Depth first with an explicit stack: each level holds the next child to
// look at and how many levels below it may still be searched (negative: all).
PDBookmark FindByTitle(PDBookmark start, const char* title, ASInt32 length, ASInt32 maxDepth)
{
    // One entry per open level of the search. The stack lives on the heap, so a deeply nested
    // outline does not use up the call stack.
    struct Level {
        CosObj child;
        ASInt32 depth;
    };
    // The start counts as visited but is not compared with the title; a link leading back to it
    // ends that level.
    std::set<ItemKey> seen{KeyOf(start)};
    // With maxDepth 0 only the direct children of start are compared; 1 adds the grandchildren,
    // and a negative value sets no limit.
    std::vector<Level> levels{{Entry(start, FirstKey()), maxDepth}};
    while (!levels.empty()) {
        const CosObj child = levels.back().child;
        // The end of a sibling chain, a damaged link and an item met before are handled alike: the
        // level is dropped and the search resumes one level up.
        if (!IsBookmarkDict(child) || !seen.insert(KeyOf(child)).second) {
            levels.pop_back();
            continue;
        }
        // The level is moved on to the next sibling before a deeper one is pushed, so popping back
        // resumes there and does not meet this child again.
        levels.back().child = VqCosDictGet(child, NextKey());
        if (TitleMatches(child, title, length))
            return child;
        // Copied out because push_back may move the vector's storage, which would leave a
        // reference into the level dangling.
        const ASInt32 depth = levels.back().depth;
        if (depth != 0)
            levels.push_back({VqCosDictGet(child, FirstKey()), depth < 0 ? depth : depth - 1});
    }
    return CosObj{};
}

}  // namespace

// Table services: the links of the tree.

ASBool VqPDBookmarkIsValid(PDBookmark bookmark)
{
    // Tests only that the object is a dictionary; a missing Title or Parent does not make an item
    // invalid.
    return VQ_SERVICE("VqPDBookmarkIsValid", [&]() -> ASBool { return IsBookmarkDict(bookmark) ? 1 : 0; });
}

ASBool VqPDBookmarkEqual(PDBookmark a, PDBookmark b)
{
    return VQ_SERVICE("VqPDBookmarkEqual", [&]() -> ASBool { return VqCosObjEqual(a, b); });
}

CosObj VqPDBookmarkGetCosObj(PDBookmark bookmark) { return bookmark; }

// No check is made here, so the result may be something other than an item until
// VqPDBookmarkIsValid confirms it.
PDBookmark VqPDBookmarkFromCosObj(CosObj obj) { return obj; }

PDBookmark VqPDBookmarkGetParent(PDBookmark bookmark)
{
    // For a top-level item this gives the outline root. Like the other link getters, it gives the
    // null object when the bookmark is not a dictionary.
    return VQ_SERVICE("VqPDBookmarkGetParent", [&]() -> PDBookmark { return Entry(bookmark, ParentKey()); });
}

PDBookmark VqPDBookmarkGetFirstChild(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkGetFirstChild", [&]() -> PDBookmark { return Entry(bookmark, FirstKey()); });
}

PDBookmark VqPDBookmarkGetLastChild(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkGetLastChild", [&]() -> PDBookmark { return Entry(bookmark, LastKey()); });
}

PDBookmark VqPDBookmarkGetNext(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkGetNext", [&]() -> PDBookmark { return Entry(bookmark, NextKey()); });
}

PDBookmark VqPDBookmarkGetPrev(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkGetPrev", [&]() -> PDBookmark { return Entry(bookmark, PrevKey()); });
}

ASBool VqPDBookmarkHasChildren(PDBookmark bookmark)
{
    // The presence of First decides; what it points to is not looked at, and Count is not
    // consulted.
    return VQ_SERVICE("VqPDBookmarkHasChildren",
                      [&]() -> ASBool { return IsBookmarkDict(bookmark) && VqCosDictKnown(bookmark, FirstKey()); });
}

ASInt32 VqPDBookmarkGetDepth(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkGetDepth", [&]() -> ASInt32 {
        // The visited set starts with the item itself, so a Parent chain that loops ends at the
        // first repeat.
        std::set<ItemKey> seen{KeyOf(bookmark)};
        ASInt32 ancestors = 0;
        for (CosObj parent = Entry(bookmark, ParentKey()); IsBookmarkDict(parent) && seen.insert(KeyOf(parent)).second;
             parent = Entry(parent, ParentKey()))
            ++ancestors;
        // The outline root is not counted as a level: a top-level item has one ancestor and depth
        // 0, its child has depth 1. The root itself, like an unlinked item, gives -1.
        return ancestors - 1;
    });
}

ASInt32 VqPDBookmarkGetCount(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkGetCount", [&]() -> ASInt32 {
        // The sign only marks the closed state and is dropped: -3 gives 3. A missing or
        // non-integer Count gives 0.
        const CosObj count = Entry(bookmark, CountKey());
        if (VqCosObjGetType(count) != CosInteger)
            return 0;
        return CountSize(VqCosIntegerValue(count));
    });
}

ASBool VqPDBookmarkIsOpen(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkIsOpen", [&]() -> ASBool {
        const CosObj count = Entry(bookmark, CountKey());
        // Only a negative integer means closed, so an item with no Count, or with 0, is open.
        return VqCosObjGetType(count) != CosInteger || VqCosIntegerValue(count) >= 0;
    });
}

void VqPDBookmarkSetOpen(PDBookmark bookmark, ASBool open)
{
    // Opening and closing change only the sign of Count. An item without a Count has no state to
    // store, yet listeners still get the notifications.
    VQ_SERVICE("VqPDBookmarkSetOpen", [&]() {
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        const ASAtom key = CountKey();
        notify.Raise(kNotifyWillChange, bookmark, key);
        notify.Raise(kNotifyWillSetOpen, bookmark, static_cast<ASUns16>(open));
        try {
            const CosObj count = VqCosDictGet(bookmark, key);
            if (!CosObjIsNull(count)) {
                if (VqCosObjGetType(count) != CosInteger) {
                    VQ_REPORT("The bookmark count object is not integer.", kVqErrPDBadBookmarks, 0);
                    return;
                }
                const ASInt32 n = VqCosIntegerValue(count);
                const ASInt32 size = CountSize(n);
                // With a size of 3, opening stores 3 and closing stores -3. A size of 0 has no
                // negative form, so a childless item stays open.
                const ASInt32 value = open ? size : -size;
                // The root's visible total follows only a real change of state,
                // counted while the item's descendants are shown.
                if (!open && n >= 0 && value < 0)
                    AdjustRootCount(bookmark, false, true);
                // This write stands between the two root adjustments on purpose. Closing 3 to -3
                // adjusts the root before it, opening -3 to 3 after it, so in both cases the item
                // reads as open while its descendants are counted.
                VqCosIntegerSetValue(count, value);
                if (open && n < 0)
                    AdjustRootCount(bookmark, true, true);
            }
        } catch (const CVqException& e) {
            // Both opening notifications get their counterpart before the exception goes on; only
            // 32 carries the code.
            notify.Raise(kNotifyDidChange, bookmark, key, e.Code());
            notify.Raise(kNotifyDidSetOpen, bookmark, static_cast<ASUns16>(open));
            throw;
        }
        notify.Raise(kNotifyDidChange, bookmark, key, 0);
        notify.Raise(kNotifyDidSetOpen, bookmark, static_cast<ASUns16>(open));
    });
}

namespace {

// Whether `item` is `of` or one of its ancestors: linking it under or beside
// `of` would make the outline a loop.
bool IsSelfOrAncestor(CosObj item, CosObj of)
{
    std::set<ItemKey> seen;
    // The walk begins at `of` itself, so linking an item to itself is caught in the first step.
    // The failure is reported in here, and callers only have to return.
    for (CosObj at = of; IsBookmarkDict(at) && seen.insert(KeyOf(at)).second; at = Entry(at, ParentKey())) {
        if (VqCosObjEqual(at, item)) {
            VQ_REPORT("A bookmark cannot be placed inside itself.", kVqErrPDBadBookmarks, 0);
            return true;
        }
    }
    return false;
}

}  // namespace

void VqPDBookmarkAddChild(PDBookmark parent, PDBookmark bookmark)
{
    // Appends the item as the last child. It must be out of its former place first, through
    // VqPDBookmarkUnlink, because only links at the new place are written here.
    VQ_SERVICE("VqPDBookmarkAddChild", [&]() {
        if (!IsBookmarkDict(parent)) {
            VQ_REPORT("The parent bookmark cos object is not a dictionary.", kVqErrPDBadBookmarks, 0);
            return;
        }
        if (!IsBookmarkDict(bookmark)) {
            VQ_REPORT("The bookmark cos object is not a dictionary.", kVqErrPDBadBookmarks, 0);
            return;
        }
        if (IsSelfOrAncestor(bookmark, parent))
            return;
        // Last, not First, decides whether the parent has children; if it is not a dictionary,
        // both ends are set to the new item.
        const CosObj last = VqCosDictGet(parent, LastKey());
        if (IsBookmarkDict(last)) {
            VqCosDictPut(bookmark, ParentKey(), parent);
            VqCosDictPut(last, NextKey(), bookmark);
            VqCosDictPut(bookmark, PrevKey(), last);
            // Must not run for the first child as well, whose Count is set directly to 1 in the
            // other branch.
            CountChildAdded(parent);
        } else {
            VqCosDictPut(parent, FirstKey(), bookmark);
            VqCosDictPut(parent, LastKey(), bookmark);
            // A first child sets Count to 1 whatever stood there, so the parent becomes open. The
            // root is left out because its Count holds the visible total.
            if (!IsOutlineRoot(parent))
                VqCosDictPut(parent, CountKey(), VqCosNewInteger(VqCosObjGetDoc(parent), 0, 1));
            VqCosDictPut(bookmark, ParentKey(), parent);
        }
        VqCosDictPut(parent, LastKey(), bookmark);
        // Runs once Parent is in place, the mirror of VqPDBookmarkUnlink, which counts before it
        // cuts the links.
        AdjustRootCount(bookmark, true, false);
        CVqCoreNotifications::Instance().Raise(kNotifyLinked, bookmark);
    });
}

namespace {

// Links `bookmark` beside `target`: after it (`forward`), or before it.
void AddSibling(PDBookmark target, PDBookmark bookmark, bool forward)
{
    // One body serves both directions: outward points away from the target, inward back to it, and
    // endKey is the parent's end on that side. Going forward these are Next, Prev and Last.
    const ASAtom outward = forward ? NextKey() : PrevKey();
    const ASAtom inward = forward ? PrevKey() : NextKey();
    const ASAtom endKey = forward ? LastKey() : FirstKey();
    // Read before the target's outward link is overwritten; afterwards the old neighbour could not
    // be reached from the target.
    const CosObj neighbour = VqCosDictGet(target, outward);
    const CosObj parent = VqCosDictGet(target, ParentKey());
    if (!IsBookmarkDict(parent)) {
        // The outline root has no siblings.
        VQ_REPORT("The parent bookmark cos object is not a dictionary.", kVqErrPDBadBookmarks, 0);
        return;
    }
    if (IsSelfOrAncestor(bookmark, target))
        return;
    const CosObj end = VqCosDictGet(parent, endKey);
    if (IsBookmarkDict(neighbour))
        VqCosDictPut(bookmark, outward, neighbour);
    // Inserting between target and neighbour changes four links: the new item's two, the target's
    // outward and the neighbour's inward. Without a neighbour the item gets no outward key, so
    // none may be left over from an earlier place.
    VqCosDictPut(target, outward, bookmark);
    VqCosDictPut(bookmark, inward, target);
    if (IsBookmarkDict(neighbour))
        VqCosDictPut(neighbour, inward, bookmark);
    VqCosDictPut(bookmark, ParentKey(), parent);
    // A target that stood at the parent's end hands that place to the new item; otherwise First
    // and Last stay as they are.
    if (VqCosObjEqual(end, target))
        VqCosDictPut(parent, endKey, bookmark);
    CountChildAdded(parent);
    AdjustRootCount(bookmark, true, false);
    CVqCoreNotifications::Instance().Raise(kNotifyLinked, bookmark);
}

}  // namespace

void VqPDBookmarkAddNext(PDBookmark target, PDBookmark bookmark)
{
    VQ_SERVICE("VqPDBookmarkAddNext", [&]() { AddSibling(target, bookmark, true); });
}

void VqPDBookmarkAddPrev(PDBookmark target, PDBookmark bookmark)
{
    VQ_SERVICE("VqPDBookmarkAddPrev", [&]() { AddSibling(target, bookmark, false); });
}

void VqPDBookmarkUnlink(PDBookmark bookmark)
{
    // Takes the item out together with its subtree: its own First, Last and Count are kept, so it
    // can be linked again elsewhere.
    VQ_SERVICE("VqPDBookmarkUnlink", [&]() {
        const CosObj parent = Entry(bookmark, ParentKey());
        if (!IsBookmarkDict(parent)) {
            // Only the outline root itself takes the outline with it; an item
            // that is already out of the tree stays as it is.
            if (IsOutlineRoot(bookmark))
                VqCosDictRemove(VqCosDocGetRoot(VqCosObjGetDoc(bookmark)), Key(VqPredefinedAtom::Outlines));
            return;
        }
        // Counted out while it is still linked, and still shown.
        AdjustRootCount(bookmark, false, false);
        // Both neighbours are read before any link changes, as the item's own keys are removed at
        // the end.
        const CosObj prev = VqCosDictGet(bookmark, PrevKey());
        const CosObj next = VqCosDictGet(bookmark, NextKey());
        const bool hasPrev = IsBookmarkDict(prev);
        const bool hasNext = IsBookmarkDict(next);
        if (VqCosObjEqual(VqCosDictGet(parent, FirstKey()), bookmark)) {
            if (hasNext) {
                VqCosDictPut(parent, FirstKey(), next);
            } else {
                // An only child empties the parent, so both ends go. The check of Last below then
                // finds no entry and does nothing.
                VqCosDictRemove(parent, FirstKey());
                VqCosDictRemove(parent, LastKey());
            }
        }
        if (VqCosObjEqual(VqCosDictGet(parent, LastKey()), bookmark)) {
            if (hasPrev) {
                VqCosDictPut(parent, LastKey(), prev);
            } else {
                VqCosDictRemove(parent, FirstKey());
                VqCosDictRemove(parent, LastKey());
            }
        }
        // A middle item has its neighbours joined to each other. At an end, the one neighbour
        // loses its key altogether, since a missing Next or Prev marks the end of the chain.
        if (hasPrev && hasNext) {
            VqCosDictPut(prev, NextKey(), next);
            VqCosDictPut(next, PrevKey(), prev);
        } else {
            if (hasNext)
                VqCosDictRemove(next, PrevKey());
            if (hasPrev)
                VqCosDictRemove(prev, NextKey());
        }
        const CosObj count = VqCosDictGet(parent, CountKey());
        // The root was already dealt with by the adjustment above; stepping its Count here too
        // would count the item out twice.
        if (!IsOutlineRoot(parent) && VqCosObjGetType(count) == CosInteger) {
            const ASInt32 n = VqCosIntegerValue(count);
            // One step towards zero keeps the state while children remain: 3 becomes 2, -3 becomes
            // -2. From -1 the result is 0, which reads as open.
            VqCosIntegerSetValue(count, n > 0 ? n - 1 : n + 1);
        }
        // With Parent gone the item counts as unlinked, and a second call stops at the parent
        // check above.
        VqCosDictRemove(bookmark, NextKey());
        VqCosDictRemove(bookmark, ParentKey());
        VqCosDictRemove(bookmark, PrevKey());
        CVqCoreNotifications::Instance().Raise(kNotifyUnlinked, bookmark);
    });
}

void VqPDBookmarkDestroy(PDBookmark bookmark)
{
    VQ_SERVICE("VqPDBookmarkDestroy", [&]() {
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        // Raised while the item is still linked, so listeners can read its place in the tree.
        notify.Raise(kNotifyWillDestroy, bookmark);
        try {
            // Unlinking comes first, so that siblings and parent do not keep links to a destroyed
            // dictionary. For the outline root this step removes the catalog's Outlines entry.
            VqPDBookmarkUnlink(bookmark);
            VqCosObjDestroy(bookmark);
        } catch (const CVqException& e) {
            notify.Raise(kNotifyDidDestroy, bookmark, e.Code());
            throw;
        }
        notify.Raise(kNotifyDidDestroy, bookmark, 0);
    });
}

PDBookmark VqPDBookmarkAddNewChildEx(PDBookmark parent, const char* title, ASInt32 length)
{
    // Takes the length from the caller, so a title may contain zero bytes, as UTF-16 text does.
    return VQ_SERVICE("VqPDBookmarkAddNewChildEx",
                      [&]() -> PDBookmark { return AddNew(parent, title, length, true); });
}

PDBookmark VqPDBookmarkAddNewSiblingEx(PDBookmark bookmark, const char* title, ASInt32 length)
{
    return VQ_SERVICE("VqPDBookmarkAddNewSiblingEx",
                      [&]() -> PDBookmark { return AddNew(bookmark, title, length, false); });
}

PDBookmark VqPDBookmarkAddNewChild(PDBookmark parent, const char* title)
{
    return VQ_SERVICE("VqPDBookmarkAddNewChild", [&]() -> PDBookmark {
        // strlen stops at the first zero byte, so a UTF-16 title has to go through the Ex form
        // with its length.
        return AddNew(parent, title, title ? static_cast<ASInt32>(std::strlen(title)) : 0, true);
    });
}

PDBookmark VqPDBookmarkAddNewSibling(PDBookmark bookmark, const char* title)
{
    return VQ_SERVICE("VqPDBookmarkAddNewSibling", [&]() -> PDBookmark {
        return AddNew(bookmark, title, title ? static_cast<ASInt32>(std::strlen(title)) : 0, false);
    });
}

PDBookmark VqPDBookmarkGetByTitle(PDBookmark start, const char* title, ASInt32 length, ASInt32 maxDepth)
{
    return VQ_SERVICE("VqPDBookmarkGetByTitle",
                      [&]() -> PDBookmark { return FindByTitle(start, title, length, maxDepth); });
}

// Table services: the keys of an item.

ASInt32 VqPDBookmarkGetTitle(PDBookmark bookmark, char* buffer, ASInt32 size)
{
    // A null buffer asks for the full length. Otherwise the return value is the number of bytes
    // copied, and no terminating zero is added.
    return VQ_SERVICE("VqPDBookmarkGetTitle", [&]() -> ASInt32 {
        const CosObj title = VqCosDictGet(bookmark, Key(VqPredefinedAtom::Title));
        if (CosObjIsNull(title))
            return 0;
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(title, &length);
        if (!buffer)
            return length;
        // A 10-byte title with size 4 copies 4 bytes, with size 20 it copies 10, and a negative
        // size counts as 0.
        const ASInt32 copied = size < length ? (size < 0 ? 0 : size) : length;
        if (copied > 0)
            std::memcpy(buffer, bytes, static_cast<std::size_t>(copied));
        return copied;
    });
}

void VqPDBookmarkSetTitle(PDBookmark bookmark, const char* bytes, ASInt32 length)
{
    VQ_SERVICE("VqPDBookmarkSetTitle", [&]() {
        const ASAtom key = Key(VqPredefinedAtom::Title);
        // The string is built inside the change, so a failure to create it is announced through 32
        // as well.
        ChangeKey(bookmark, key, [&]() {
            VqCosDictPut(bookmark, key,
                         VqCosNewString(VqCosObjGetDoc(bookmark), 0, bytes ? bytes : "", bytes ? length : 0));
        });
    });
}

ASBool VqPDBookmarkGetColor(PDBookmark bookmark, PDColorValue* color)
{
    return VQ_SERVICE("VqPDBookmarkGetColor", [&]() -> ASBool {
        if (!color)
            VQ_BAD_PARAM("VqPDBookmarkGetColor");
        *color = PDColorValue{};
        // Filled in before C is looked up: an item without a colour returns 0 but still leaves the
        // caller zero components in a known space.
        color->space = kBookmarkSpaceRGB;
        const CosObj c = VqCosDictGet(bookmark, Atom("C"));
        if (CosObjIsNull(c))
            return 0;
        for (ASInt32 i = 0; i < 3; ++i)
            color->value[i] = VqCosFixedValue(VqCosArrayGet(c, i));
        return 1;
    });
}

void VqPDBookmarkSetColor(PDBookmark bookmark, const PDColorValue* color)
{
    VQ_SERVICE("VqPDBookmarkSetColor", [&]() {
        // Checked before ChangeKey, so a refused colour raises no notification.
        if (!color || color->space != kBookmarkSpaceRGB)
            VQ_BAD_PARAM("VqPDBookmarkSetColor");
        const ASAtom key = Atom("C");
        ChangeKey(bookmark, key, [&]() {
            const CosDoc cosDoc = VqCosObjGetDoc(bookmark);
            const CosObj array = VqCosNewArray(cosDoc, 0, 3);
            for (ASInt32 i = 0; i < 3; ++i)
                VqCosArrayPut(array, i, VqCosNewFixed(cosDoc, 0, color->value[i]));
            VqCosDictPut(bookmark, key, array);
        });
    });
}

ASInt32 VqPDBookmarkGetFlags(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkGetFlags", [&]() -> ASInt32 {
        const CosObj flags = VqCosDictGet(bookmark, Atom("F"));
        // A missing entry means that no flag is set.
        return CosObjIsNull(flags) ? 0 : VqCosIntegerValue(flags);
    });
}

void VqPDBookmarkSetFlags(PDBookmark bookmark, ASInt32 flags)
{
    VQ_SERVICE("VqPDBookmarkSetFlags", [&]() {
        const ASAtom key = Atom("F");
        ChangeKey(bookmark, key,
                  [&]() { VqCosDictPut(bookmark, key, VqCosNewInteger(VqCosObjGetDoc(bookmark), 0, flags)); });
    });
}

PDAction VqPDBookmarkGetAction(PDBookmark bookmark)
{
    return VQ_SERVICE("VqPDBookmarkGetAction", [&]() -> PDAction {
        // An action under A takes precedence over Dest. The result may therefore be a destination
        // instead of an action dictionary, and the null object when neither is present.
        const CosObj action = VqCosDictGet(bookmark, Atom("A"));
        if (!CosObjIsNull(action))
            return action;
        return VqCosDictGet(bookmark, Key(VqPredefinedAtom::Dest));
    });
}

void VqPDBookmarkSetAction(PDBookmark bookmark, PDAction action)
{
    VQ_SERVICE("VqPDBookmarkSetAction", [&]() {
        const ASAtom key = Atom("A");
        // Dest is not touched; VqPDBookmarkGetAction reads A first, so the new action is the one
        // found.
        ChangeKey(bookmark, key, [&]() { VqCosDictPut(bookmark, key, action); });
    });
}

void VqPDBookmarkRemoveAction(PDBookmark bookmark)
{
    VQ_SERVICE("VqPDBookmarkRemoveAction", [&]() {
        const ASAtom key = Atom("A");
        ChangeKey(bookmark, key, [&]() {
            // Both keys must go, or VqPDBookmarkGetAction would fall back to Dest. Listeners get a
            // single pair of notifications, naming A even if only Dest was present.
            for (const ASAtom k : {key, Key(VqPredefinedAtom::Dest)})
                if (VqCosDictKnown(bookmark, k))
                    VqCosDictRemove(bookmark, k);
        });
    });
}
