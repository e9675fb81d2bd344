#include "plugins/V5Annots/CommentOps.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysPdfText.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// A copy of text in the core's heap; null when it cannot be allocated.
char* CoreCopy(const std::string& text)
{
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

}  // namespace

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
    static const char* const kNames[] = {"Note",    "Highlights", "StrikeOut", "Underline",  "Stamp", "Free Text",
                                         "Line",    "Square",     "Circle",    "Polygon",    "Cloud", "PolyLine",
                                         "Ink",     "Eraser",     "Attachment", "Sound",     "Reply"};
    if (code < 0 || code > kCommentReply)
        return "Unknown type";
    return kNames[code];
}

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

bool RemoveAnnotAsUndoStep(PDPage page, CosObj annot, bool joinGroup)
{
    const ASInt32 index = VqPDPageGetAnnotIndex(page, annot);
    if (index < 0)
        return false;
    constexpr int kAnnotRemovedStep = 30;
    bool grouped = false;
    if (Slot(kReservedHFT, kAnnotRemovedStep)) {
        if (joinGroup) {
            VqAVDocAddUndoAnnotRemovedStep(page, annot);
        } else if (VqAVDocBeginUndoGroup(AnnotsString(kStrDelete))) {
            grouped = VqAVDocAddUndoAnnotRemovedStep(page, annot) != 0;
            if (!grouped)
                VqAVDocCancelUndoGroup();
        }
    }
    try {
        VqPDPageRemoveAnnot(page, index);
    } catch (...) {
        // The group goes (its step finds the annotation still on the page
        // and has nothing to put back); a step of a joined group stays, as
        // harmless.
        if (grouped)
            VqAVDocCancelUndoGroup();
        throw;
    }
    return true;
}

ASFixedRect ReplyRect(const ASFixedRect& parent)
{
    const ASFixed left = std::min(parent.left, parent.right);
    const ASFixed top = std::max(parent.top, parent.bottom);
    return {left, top, FloatToFixed(FixedToDouble(left) + kNoteWidth), FloatToFixed(FixedToDouble(top) - kNoteHeight)};
}

char* CurrentUserName() { return CoreCopy(vq::sys::CurrentUserName()); }

void AnnotSetAuthor(CosObj annot, const char* text)
{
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
        const PDTextSelectShortRange range{0, static_cast<ASUns16>(count < 0 ? 0 : std::min(count, kMaxSelectedWords))};
        try {
            selection = VqPDTextSelectCreateWordRanges(page, &range, 1);
        } catch (...) {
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
    if (to.right - to.left != from.right - from.left || to.bottom - to.top != from.bottom - from.top)
        return target;
    ASFixedRect origin{};
    VqAVPageViewDeviceRectToPage(view, &from, &origin);
    // Both rectangles have one shape, so their lower left corners differ by
    // the offset alone, at any zoom and turn.
    const auto shift = [](ASFixed v, ASFixed by) {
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
    if (after.bottom > page.bottom || after.top < page.top || after.left < page.left || after.right > page.right)
        return false;
    const ASFixedRect moved = MovedAnnotRect(view, annot, before, after);
    VqPDAnnotSetRect(annot, &moved);
    VqAVPageViewInvalidateRect(view, &before);
    VqAVPageViewInvalidateRect(view, &after);
    VqAVPageViewFlushInvalidRects(view);
    return true;
}

}  // namespace v5annots
