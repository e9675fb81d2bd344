/*
 * Records bookmark edits as steps in the host's undo list and plays them back. A caller reads the
 * old state with PlacementOf, ReadCounts, ReadColour, ReadStyle or TitleBytes, makes its edit,
 * then hands the old and new state to an UndoGroup. The group opens on its first step and gives
 * the host a heap record with an undo, a redo and a free function. Undo and redo write through the
 * core's bookmark calls, then put back by hand the details a snapshot holds, such as Count entries
 * and absent keys.
 */
#include "plugins/V5Bookmarks/BookmarkUndo.h"

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"
#include "plugins/Shared/PlugInShell.h"

namespace bookmarks {

using namespace vq::hft;

namespace {

using plugshell::Atom;
bool IsDict(CosObj obj) { return VqCosObjGetType(obj) == CosDict; }

// A step answers 0 when the core raised; the host then stops there.
template <class F>
ASBool Guard(F&& f)
{
    // Stops a CVqException here, so that it becomes the step's 0 answer; other exception types
    // pass through.
    try {
        f();
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

// One record serves add, delete and move; the pair of functions registered with it decides which
// placement is read.
struct PlaceStep {
    CosObj bookmark;
    Placement to;    // add and move: where it went; delete: unused
    Placement from;  // delete and move: where it was
    Counts before, after;
};

ASBool UndoAdd(void* data)
{
    auto* s = static_cast<PlaceStep*>(data);
    return Guard([&] {
        VqPDBookmarkUnlink(s->bookmark);
        // Counts go last, after the tree change, so the snapshot stands whatever the unlinking did
        // to them. The other place steps keep this order.
        WriteCounts(s->before);
        // A title still being typed for it goes with it.
        Pane().HideActiveEditor();
    });
}
ASBool RedoAdd(void* data)
{
    auto* s = static_cast<PlaceStep*>(data);
    return Guard([&] {
        LinkAt(s->bookmark, s->to);
        WriteCounts(s->after);
    });
}
ASBool UndoDelete(void* data)
{
    auto* s = static_cast<PlaceStep*>(data);
    return Guard([&] {
        LinkAt(s->bookmark, s->from);
        WriteCounts(s->before);
    });
}
ASBool RedoDelete(void* data)
{
    auto* s = static_cast<PlaceStep*>(data);
    return Guard([&] {
        // Only unlinks, so the same dictionary can be linked back by UndoDelete.
        VqPDBookmarkUnlink(s->bookmark);
        WriteCounts(s->after);
    });
}
ASBool UndoMove(void* data)
{
    auto* s = static_cast<PlaceStep*>(data);
    return Guard([&] {
        // Out of its present place first, so that the bookmark is linked in one place only.
        VqPDBookmarkUnlink(s->bookmark);
        LinkAt(s->bookmark, s->from);
        WriteCounts(s->before);
    });
}
ASBool RedoMove(void* data)
{
    auto* s = static_cast<PlaceStep*>(data);
    return Guard([&] {
        VqPDBookmarkUnlink(s->bookmark);
        LinkAt(s->bookmark, s->to);
        WriteCounts(s->after);
    });
}
// The cast back matters: deleting a void pointer would not run the destructors of the Counts
// inside.
void FreePlace(void* data) { delete static_cast<PlaceStep*>(data); }

struct ColourStep {
    CosObj bookmark;
    UndoGroup::Colour to, from;
};
void WriteColour(CosObj bookmark, const UndoGroup::Colour& c)
{
    if (c.present) {
        VqPDBookmarkSetColor(bookmark, &c.value);
        if (!c.integer[0] && !c.integer[1] && !c.integer[2])
            return;
        // Components that were integers in the file are written so again.
        const CosDoc doc = VqCosObjGetDoc(bookmark);
        // Replaces the C entry just set through the core, so it must come after that call. Values
        // are 16.16 fixed: 65536 marked as integer is written as 1, while an unmarked 32768 stays
        // the fixed number 0.5.
        const CosObj array = VqCosNewArray(doc, 0, 3);
        for (ASInt32 i = 0; i < 3; ++i)
            VqCosArrayPut(array, i,
                          c.integer[i] ? VqCosNewInteger(doc, 0, c.value.value[i] / 65536)
                                       : VqCosNewFixed(doc, 0, c.value.value[i]));
        VqCosDictPut(bookmark, Atom("C"), array);
        return;
    }
    // A bookmark that had no C gets none back: black through the core
    // (the tree follows its notice), then the key goes.
    PDColorValue black{};
    black.space = 1;
    VqPDBookmarkSetColor(bookmark, &black);
    VqCosDictRemove(bookmark, Atom("C"));
}
ASBool UndoColour(void* data)
{
    auto* s = static_cast<ColourStep*>(data);
    return Guard([&] { WriteColour(s->bookmark, s->from); });
}
ASBool RedoColour(void* data)
{
    auto* s = static_cast<ColourStep*>(data);
    return Guard([&] { WriteColour(s->bookmark, s->to); });
}
void FreeColour(void* data) { delete static_cast<ColourStep*>(data); }

struct StyleStep {
    CosObj bookmark;
    UndoGroup::Style to, from;
};
// An absent F is first set to 0 through the core, then the key is removed. The removal comes
// second so that a key written by the flags call does not remain.
void WriteStyle(CosObj bookmark, const UndoGroup::Style& s)
{
    VqPDBookmarkSetFlags(bookmark, s.present ? s.value : 0);
    if (!s.present)
        VqCosDictRemove(bookmark, Atom("F"));
}
ASBool UndoStyle(void* data)
{
    auto* s = static_cast<StyleStep*>(data);
    return Guard([&] { WriteStyle(s->bookmark, s->from); });
}
ASBool RedoStyle(void* data)
{
    auto* s = static_cast<StyleStep*>(data);
    return Guard([&] { WriteStyle(s->bookmark, s->to); });
}
void FreeStyle(void* data) { delete static_cast<StyleStep*>(data); }

// Titles are kept as raw bytes and written with an explicit length, so zero bytes inside a
// two-byte encoding survive.
struct TitleStep {
    CosObj bookmark;
    std::string to, from;
};
ASBool UndoTitle(void* data)
{
    auto* s = static_cast<TitleStep*>(data);
    return Guard(
        [&] { VqPDBookmarkSetTitle(s->bookmark, s->from.data(), static_cast<ASInt32>(s->from.size())); });
}
ASBool RedoTitle(void* data)
{
    auto* s = static_cast<TitleStep*>(data);
    return Guard([&] { VqPDBookmarkSetTitle(s->bookmark, s->to.data(), static_cast<ASInt32>(s->to.size())); });
}
void FreeTitle(void* data) { delete static_cast<TitleStep*>(data); }

// Once the host accepts the step, the host owns it and releases it through free. If it refuses,
// the record is deleted here and the caller gets false.
template <class Step>
bool Add(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, Step* step)
{
    if (VqAVDocAddUndoClientStep(undo, redo, free, step))
        return true;
    delete step;
    return false;
}

}  // namespace

// Must be read while the bookmark is still linked. A sibling is preferred because a parent alone
// does not say where among its children the bookmark stood. In A, B, C, B gives After A and A
// gives Before B; an only child gives Child of its parent.
Placement PlacementOf(CosObj bookmark)
{
    const CosObj prev = VqCosDictGet(bookmark, Atom("Prev"));
    if (IsDict(prev))
        return {prev, Placement::After};
    const CosObj next = VqCosDictGet(bookmark, Atom("Next"));
    if (IsDict(next))
        return {next, Placement::Before};
    const CosObj parent = VqCosDictGet(bookmark, Atom("Parent"));
    if (IsDict(parent))
        return {parent, Placement::Child};
    return {};
}

void LinkAt(CosObj bookmark, const Placement& place)
{
    switch (place.kind) {
    case Placement::After:
        VqPDBookmarkAddNext(place.reference, bookmark);
        break;
    case Placement::Before:
        VqPDBookmarkAddPrev(place.reference, bookmark);
        break;
    case Placement::Child:
        VqPDBookmarkAddChild(place.reference, bookmark);
        break;
    default:
        break;
    }
}

// Keeps the colour as the core reports it, plus which components the file stored as integers, so
// WriteColour can restore that form. An array shorter than three marks only the components it has.
UndoGroup::Colour ReadColour(CosObj bookmark)
{
    UndoGroup::Colour c;
    c.present = VqPDBookmarkGetColor(bookmark, &c.value) != 0;
    c.value.space = 1;
    const CosObj array = VqCosDictGet(bookmark, Atom("C"));
    if (c.present && VqCosObjGetType(array) == CosArray)
        for (ASInt32 i = 0; i < 3 && i < VqCosArrayLength(array); ++i)
            c.integer[i] = VqCosObjGetType(VqCosArrayGet(array, i)) == CosInteger;
    return c;
}

// The explicit vector selects the overload below; passing the list as it is would call this one
// again.
Counts ReadCounts(std::initializer_list<CosObj> parents) { return ReadCounts(std::vector<CosObj>(parents)); }

Counts ReadCounts(const std::vector<CosObj>& parents)
{
    Counts counts;
    // A copy, because the loop below walks parents while adding to dicts.
    std::vector<CosObj> dicts(parents);
    for (CosObj p : parents)
        if (IsDict(p)) {
            // The outline root is added once, from the document of the first real dictionary, so
            // the parents are taken to share one document.
            const CosObj catalog = VqCosDocGetRoot(VqCosObjGetDoc(p));
            dicts.push_back(VqCosDictGet(catalog, Atom("Outlines")));
            break;
        }
    for (CosObj d : dicts) {
        if (!IsDict(d))
            continue;
        // The same dictionary can come twice, as when a move stays under one parent: P, P and the
        // root give two entries, P and the root.
        bool seen = false;
        for (const Counts::Entry& e : counts.entries)
            seen = seen || VqCosObjEqual(e.dict, d);
        if (seen)
            continue;
        const CosObj count = VqCosDictGet(d, Atom("Count"));
        const bool present = VqCosObjGetType(count) == CosInteger;
        counts.entries.push_back({d, present, present ? VqCosIntegerValue(count) : 0});
    }
    return counts;
}

// An entry that had no Count loses the key again instead of getting a 0.
void WriteCounts(const Counts& counts)
{
    for (const Counts::Entry& e : counts.entries) {
        if (e.present)
            VqCosDictPut(e.dict, Atom("Count"), VqCosNewInteger(VqCosObjGetDoc(e.dict), 0, e.value));
        else if (VqCosDictKnown(e.dict, Atom("Count")))
            VqCosDictRemove(e.dict, Atom("Count"));
    }
}

// For a sibling placement the parent is read from the reference as it is linked now. No placement
// gives null, which ReadCounts skips.
CosObj ParentOf(const Placement& place)
{
    if (place.kind == Placement::Child)
        return place.reference;
    if (place.kind == Placement::None)
        return VqCosNewNull();
    return VqCosDictGet(place.reference, Atom("Parent"));
}

// Reads the key itself, so a missing F stays distinct from an F of 0.
UndoGroup::Style ReadStyle(CosObj bookmark)
{
    UndoGroup::Style s;
    const CosObj f = VqCosDictGet(bookmark, Atom("F"));
    s.present = VqCosObjGetType(f) == CosInteger;
    s.value = s.present ? VqCosIntegerValue(f) : 0;
    return s;
}

// A missing Title, one that is not a string and an empty one all give an empty string.
std::string TitleBytes(CosObj bookmark)
{
    const CosObj title = VqCosDictGet(bookmark, Atom("Title"));
    if (VqCosObjGetType(title) != CosString)
        return {};
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(title, &length);
    return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

// A failed begin leaves mOpen false, so the next step tries again.
bool UndoGroup::Open()
{
    if (!mOpen)
        mOpen = VqAVDocBeginUndoGroup(mTitle) != 0;
    return mOpen;
}

bool UndoGroup::AddAdd(CosObj bookmark, const Placement& where, const Counts& before, const Counts& after)
{
    // The record is allocated only if the group is open, since && stops at a failed Open.
    return Open() && Add(&UndoAdd, &RedoAdd, &FreePlace, new PlaceStep{bookmark, where, {}, before, after});
}

bool UndoGroup::AddDelete(CosObj bookmark, const Placement& where, const Counts& before, const Counts& after)
{
    // The old place goes into from; to stays empty.
    return Open() && Add(&UndoDelete, &RedoDelete, &FreePlace, new PlaceStep{bookmark, {}, where, before, after});
}

bool UndoGroup::AddMove(CosObj bookmark, const Placement& to, const Placement& from, const Counts& before,
                        const Counts& after)
{
    return Open() && Add(&UndoMove, &RedoMove, &FreePlace, new PlaceStep{bookmark, to, from, before, after});
}

bool UndoGroup::AddColour(CosObj bookmark, const Colour& to, const Colour& from)
{
    return Open() && Add(&UndoColour, &RedoColour, &FreeColour, new ColourStep{bookmark, to, from});
}

bool UndoGroup::AddStyle(CosObj bookmark, const Style& to, const Style& from)
{
    return Open() && Add(&UndoStyle, &RedoStyle, &FreeStyle, new StyleStep{bookmark, to, from});
}

bool UndoGroup::AddTitle(CosObj bookmark, const std::string& to, const std::string& from)
{
    return Open() && Add(&UndoTitle, &RedoTitle, &FreeTitle, new TitleStep{bookmark, to, from});
}

// Takes over data whatever the result: on failure it is freed here, so the caller must not use it
// after false.
bool UndoGroup::AddClient(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* data)
{
    if (Open() && VqAVDocAddUndoClientStep(undo, redo, free, data))
        return true;
    if (free)
        free(data);
    return false;
}

}  // namespace bookmarks
