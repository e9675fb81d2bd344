/*
 * Gives comments their type and name, makes changes to them undoable, writes their author and
 * date, caches text selections of whole pages and moves annotations on the view. An undoable
 * change is a pair of entry lists taken before and after it; the host's undo calls come back
 * through UndoCommentChange and RedoCommentChange to PutBackChange, which restores one list and
 * repaints. The selection cache lives in a list whose head the caller passes in, so nothing here
 * frees it unasked. A move is tested in device pixels and then applied as an offset in page units.
 */
#include "plugins/V5Annots/CommentOps.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysPdfText.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/Shared/AnnotUndo.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// A copy of text in the core's heap; null when it cannot be allocated.
char* CoreCopy(const std::string& text)
{
    // Two zero bytes follow the text, so "abc" takes 5 bytes.
    auto* block = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(text.size() + 2)));
    if (block) {
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = 0;
        block[text.size() + 1] = 0;
    }
    return block;
}

// A page's text selection never holds more words than a short range counts.
constexpr ASInt32 kMaxSelectedWords = 0xFFFF;

// The entries of a dictionary, and of its AP dictionary, which the
// appearance writers change in place.
struct AnnotEntries {
    // Values are held as object handles, one level deep. Apart from AP, a change must therefore
    // put a new object under its key: an array edited in place would look the same in the lists
    // before and after, and undo would not bring back its old contents.
    std::vector<std::pair<ASAtom, CosObj>> entries;
    CosObj ap{};
    std::vector<std::pair<ASAtom, CosObj>> apEntries;
};

std::vector<std::pair<ASAtom, CosObj>> EntriesOf(CosObj dict)
{
    std::vector<std::pair<ASAtom, CosObj>> out;
    VqCosObjEnum(
        dict,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            static_cast<std::vector<std::pair<ASAtom, CosObj>>*>(data)->emplace_back(VqCosNameValue(key), value);
            return 1;
        },
        &out);
    return out;
}

AnnotEntries TakeEntries(CosObj annot)
{
    AnnotEntries e;
    e.entries = EntriesOf(annot);
    const CosObj ap = VqCosDictGet(annot, Atom("AP"));
    if (VqCosObjGetType(ap) == CosDict) {
        e.ap = ap;
        e.apEntries = EntriesOf(ap);
    }
    return e;
}

void PutEntries(CosObj dict, const std::vector<std::pair<ASAtom, CosObj>>& entries)
{
    // Everything is removed first so that keys the change added disappear. With Rect and C before
    // and Rect, C and CA after, undo removes three entries and puts two back. EntriesOf returns a
    // list of its own, so removing does not disturb the enumeration.
    for (const auto& [key, value] : EntriesOf(dict))
        VqCosDictRemove(dict, key);
    for (const auto& [key, value] : entries)
        VqCosDictPut(dict, key, value);
}

void PutBackEntries(CosObj annot, const AnnotEntries& e)
{
    PutEntries(annot, e.entries);
    // The annotation has its old AP object back by now; this restores what was inside that object,
    // which may have been rewritten in place.
    if (VqCosObjGetType(e.ap) == CosDict)
        PutEntries(e.ap, e.apEntries);
}

// One undo step's data. It belongs to ChangeCommentAsUndoStep until the host accepts the step, and
// is deleted by FreeCommentChange after that.
struct CommentChange {
    CosObj annot;
    AnnotEntries before;
    AnnotEntries after;
};

// Puts the entries back with no change notice (a notice would have the
// handlers build the appearance and date anew), then shows the result: the
// view repaints both places and the comments list its row.
ASBool PutBackChange(CosObj annot, const AnnotEntries& to)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        AVDevRect old{};
        if (view)
            VqAVPageViewGetAnnotRect(view, annot, &old);
        // The old rectangle has to be read before this line and the new one after it, since Rect
        // is among the entries. Without a view the entries are still put back and just the
        // repainting is left out.
        PutBackEntries(annot, to);
        if (view) {
            AVDevRect now{};
            VqAVPageViewGetAnnotRect(view, annot, &now);
            VqAVPageViewInvalidateRect(view, &old);
            VqAVPageViewInvalidateRect(view, &now);
            VqAVPageViewFlushInvalidRects(view);
        }
        OnAnnotDidChange(annot, ASAtomNull, 0, nullptr);
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool UndoCommentChange(void* data)
{
    auto* c = static_cast<CommentChange*>(data);
    return PutBackChange(c->annot, c->before);
}

ASBool RedoCommentChange(void* data)
{
    auto* c = static_cast<CommentChange*>(data);
    return PutBackChange(c->annot, c->after);
}

void FreeCommentChange(void* data) { delete static_cast<CommentChange*>(data); }

}  // namespace

// Never gives kCommentCloud, kCommentEraser or kCommentSound: a Polygon annotation is
// kCommentPolygon whatever its border looks like.
ASInt16 GetCommentType(CosObj annot)
{
    struct Row {
        const char* subtype;
        ASInt16 code;
    };
    static const Row kRows[] = {
        {"Highlight", kCommentHighlight}, {"StrikeOut", kCommentStrikeOut}, {"Underline", kCommentUnderline},
        {"Stamp", kCommentStamp},         {"FreeText", kCommentFreeText},   {"Line", kCommentLine},
        {"Square", kCommentSquare},       {"Circle", kCommentCircle},       {"Polygon", kCommentPolygon},
        {"PolyLine", kCommentPolyLine},   {"Ink", kCommentInk},             {"FileAttachment", kCommentAttachment},
    };
    try {
        const ASAtom subtype = VqCosNameValue(VqCosDictGet(annot, Atom("Subtype")));
        if (subtype == Atom("Text")) {
            const ASAtom irt = Atom("IRT");
            const bool reply = VqCosDictKnown(annot, irt) && VqCosObjGetType(VqCosDictGet(annot, irt)) != CosNull;
            return reply ? kCommentReply : kCommentNote;
        }
        for (const Row& row : kRows)
            if (subtype == Atom(row.subtype))
                return row.code;
    } catch (const CVqException&) {
    }
    return kCommentUnknown;
}

const char* GetCommentTypeName(ASInt16 code)
{
    // Indexed by the CommentType code, so the order must follow the enum, and a code added after
    // kCommentReply needs a name here and a higher bound in the test below.
    static const char* const kNames[] = {"Note",    "Highlights", "StrikeOut", "Underline",  "Stamp", "Free Text",
                                         "Line",    "Square",     "Circle",    "Polygon",    "Cloud", "PolyLine",
                                         "Ink",     "Eraser",     "Attachment", "Sound",     "Reply"};
    if (code < 0 || code > kCommentReply)
        return "Unknown type";
    return kNames[code];
}

// Stricter than GetCommentType, which takes an IRT of another kind than null as a reply. When IRT
// points to an annotation that is no longer valid, the type is still kCommentReply but this is
// false.
bool AnnotIsReply(CosObj annot)
{
    try {
        const ASAtom irt = Atom("IRT");
        if (!VqCosDictKnown(annot, irt))
            return false;
        const CosObj target = VqCosDictGet(annot, irt);
        return VqCosObjGetType(target) == CosDict && VqPDAnnotIsValid(target);
    } catch (const CVqException&) {
        return false;
    }
}

bool RemoveAnnotAsUndoStep(PDPage page, CosObj annot, bool* group)
{
    return plugshell::RemoveAnnotAsUndoStep(page, annot, AnnotsString(kStrDelete), group);
}

// The title is read from annot at this call, so Subtype and, for a reply, IRT must already be set.
void AddCommentAsUndoStep(PDPage page, ASInt32 addAfter, CosObj annot)
{
    plugshell::AddAnnotAsUndoStep(page, addAfter, annot, GetCommentTypeName(GetCommentType(annot)));
}

void RecordCommentAdded(PDPage page, CosObj annot)
{
    plugshell::RecordAnnotAddedStep(page, annot, GetCommentTypeName(GetCommentType(annot)));
}

// With *group false a new undo group is begun under title, and *group becomes true once the step
// is in. A later call with the same flag adds its step to that group, and its own title is not
// used. A null group stands for a group of its own.
void ChangeCommentAsUndoStep(CosObj annot, const char* title, bool* group, const std::function<void()>& change)
{
    auto step = std::make_unique<CommentChange>();
    step->annot = annot;
    step->before = TakeEntries(annot);
    try {
        change();
    } catch (...) {
        PutBackEntries(annot, step->before);
        throw;
    }
    step->after = TakeEntries(annot);
    const bool join = group && *group;
    // When no group can be begun the change stays made but cannot be undone, and the lists are
    // freed on return.
    if (!join && !VqAVDocBeginUndoGroup(title))
        return;
    // The step is released only after the host has accepted it; otherwise it is still owned and
    // freed here. A refused step cancels a group begun by this call, but not a joined one, which
    // holds earlier steps.
    if (VqAVDocAddUndoClientStep(&UndoCommentChange, &RedoCommentChange, &FreeCommentChange, step.get())) {
        step.release();
        if (group)
            *group = true;
    } else if (!join) {
        VqAVDocCancelUndoGroup();
    }
}

ASFixedRect ReplyRect(const ASFixedRect& parent)
{
    const ASFixed left = std::min(parent.left, parent.right);
    const ASFixed top = std::max(parent.top, parent.bottom);
    // Page y grows upwards, so the height is taken off the top. A parent from (100, 650) to (300,
    // 700) gives left 100, top 700, right 120, bottom 682.
    return {left, top, FloatToFixed(FixedToDouble(left) + kNoteWidth), FloatToFixed(FixedToDouble(top) - kNoteHeight)};
}

char* CurrentUserName() { return CoreCopy(vq::sys::CurrentUserName()); }

void AnnotSetAuthor(CosObj annot, const char* text)
{
    // Null stands for the current user, while an empty text is kept and gives an empty author.
    const std::string name = text ? std::string(text) : vq::sys::CurrentUserName();
    const std::string bytes = vq::sys::Utf8ToPdfText(name);
    const CosObj string =
        VqCosNewString(VqCosObjGetDoc(annot), 0, bytes.data(), static_cast<ASInt32>(bytes.size()));
    VqCosDictPut(annot, Atom("T"), string);
}

void AnnotPutCurrentDate(CosObj annot, const char* key)
{
    const ASDate date = VqASDateNew();
    std::string text;
    try {
        VqASDateSetToCurrentLocalTime(date);
        const char* s = VqASDateGetTimeString(date, kASTimePDF);
        text = s ? s : "";
    } catch (...) {
        VqASDateDestroy(date);
        throw;
    }
    VqASDateDestroy(date);
    const CosObj string = VqCosNewString(VqCosObjGetDoc(annot), 0, text.data(), static_cast<ASInt32>(text.size()));
    VqCosDictPut(annot, Atom(key), string);
}

// An entry is found again by document and page number and is not refreshed, so the caller must
// free the list when pages are renumbered or their text changes. If building the selection raises,
// the list is left as it was.
PageTextSelection* GetPageTextSelection(PDDoc doc, PDPage page, PageTextSelection** listHead)
{
    const ASInt32 pageNum = VqPDPageGetNumber(page);
    for (PageTextSelection* e = *listHead; e; e = e->next)
        if (e->doc == doc && e->pageNum == pageNum)
            return e;

    const PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 4, nullptr);
    PDTextSelect selection = nullptr;
    try {
        PDWord* words = nullptr;
        ASInt32 count = 0;
        VqPDWordFinderAcquireWordList(finder, pageNum, nullptr, &words, nullptr, &count);
        // The count is held to what the 16-bit end of the range can take: -1 becomes 0 and 70000
        // becomes 65535.
        const PDTextSelectShortRange range{0, static_cast<ASUns16>(count < 0 ? 0 : std::min(count, kMaxSelectedWords))};
        try {
            selection = VqPDTextSelectCreateWordRanges(page, &range, 1);
        } catch (...) {
            // The word list goes back before the finder is destroyed, on this path as on the
            // normal one.
            VqPDWordFinderReleaseWordList(finder, pageNum);
            throw;
        }
        VqPDWordFinderReleaseWordList(finder, pageNum);
    } catch (...) {
        VqPDWordFinderDestroy(finder);
        throw;
    }
    VqPDWordFinderDestroy(finder);

    auto* entry = new PageTextSelection{doc, pageNum, selection, *listHead};
    *listHead = entry;
    return entry;
}

// Each entry is unlinked before it is destroyed, and an error from one selection does not keep the
// rest from being freed.
void FreePageTextSelections(PageTextSelection** listHead)
{
    while (PageTextSelection* e = *listHead) {
        *listHead = e->next;
        if (e->selection) {
            try {
                VqPDTextSelectDestroy(e->selection);
            } catch (const CVqException&) {
            }
        }
        delete e;
    }
}

ASFixedRect MovedAnnotRect(AVPageView view, CosObj annot, const AVDevRect& from, const AVDevRect& to)
{
    ASFixedRect target{};
    VqAVPageViewDeviceRectToPage(view, &to, &target);
    // Any difference in width or height counts as a resize and takes the converted rectangle as it
    // is, rounding included.
    if (to.right - to.left != from.right - from.left || to.bottom - to.top != from.bottom - from.top)
        return target;
    ASFixedRect origin{};
    VqAVPageViewDeviceRectToPage(view, &from, &origin);
    // Both rectangles have one shape, so their lower left corners differ by
    // the offset alone, at any zoom and turn.
    const auto shift = [](ASFixed v, ASFixed by) {
        // Added in 64 bits and clamped, because a sum beyond the 32-bit fixed range would
        // overflow.
        return static_cast<ASFixed>(std::clamp<std::int64_t>(static_cast<std::int64_t>(v) + by, INT32_MIN, INT32_MAX));
    };
    const ASFixed dx = target.left - origin.left;
    const ASFixed dy = target.bottom - origin.bottom;
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    return {shift(rect.left, dx), shift(rect.top, dy), shift(rect.right, dx), shift(rect.bottom, dy)};
}

bool MoveAnnotByDeviceOffset(CosObj annot, AVPageView view, ASInt32 dx, ASInt32 dy)
{
    ASFixedRect crop{};
    VqPDPageGetCropBox(VqAVPageViewGetPage(view), &crop);
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    AVDevRect page{};
    AVDevRect before{};
    VqAVPageViewRectToDevice(view, &crop, &page);
    VqAVPageViewRectToDevice(view, &rect, &before);
    const AVDevRect after{before.left + dx, before.top + dy, before.right + dx, before.bottom + dy};
    // Device y grows downwards, so bottom is the larger value. Touching the edge is allowed: with
    // the page's right edge at 600 and the annotation's at 590, dx 10 passes and dx 11 is refused.
    if (after.bottom > page.bottom || after.top < page.top || after.left < page.left || after.right > page.right)
        return false;
    // before and after have the same size, so this takes the shifting branch and the Rect keeps
    // its width and height.
    const ASFixedRect moved = MovedAnnotRect(view, annot, before, after);
    VqPDAnnotSetRect(annot, &moved);
    VqAVPageViewInvalidateRect(view, &before);
    VqAVPageViewInvalidateRect(view, &after);
    VqAVPageViewFlushInvalidRects(view);
    return true;
}

}  // namespace v5annots
