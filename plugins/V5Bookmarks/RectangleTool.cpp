/*
 * Supplies a tool whose click tracks a rubber band and hands a receiver the first listed word that
 * the band overlaps. The click turns the band into page coordinates, compares it with each word's
 * box until one meets it, then converts the band by the page's default matrix and passes on its
 * left edge. The tool record, the cursor and the receiver are file-wide state, so a receiver has
 * to be set before a click can deliver anything.
 */
#include "plugins/V5Bookmarks/RectangleTool.h"

#include <algorithm>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"

namespace bookmarks {

using namespace vq::hft;

namespace {

AVToolRec gTool{};
bool gRegistered = false;
ExampleReceiver gReceiver;
AVCursor gCursor = nullptr;
constexpr ASInt32 kCursor = 239;

ASAtom ToolType(AVTool) { return VqASAtomFromString(kRectangleToolType); }
ASBool ToolCursor(AVTool, AVPageView, ASInt32, ASInt32)
{
    try {
        if (!gCursor)
            gCursor = VqAVSysGetStandardCursor(kCursor);
        VqAVSysSetCursor(gCursor);
    } catch (const CVqException&) {
    }
    return 1;
}
ASBool Yes() { return 1; }

// A box as window rectangles hold it: lower bounds in, upper bounds out.
struct Box {
    ASFixed left, bottom, right, top;
    bool Meets(const Box& o) const
    {
        // Strict comparisons: boxes that only share an edge do not meet, and a band of no width or
        // height meets nothing.
        return std::max(left, o.left) < std::min(right, o.right) && std::max(bottom, o.bottom) < std::min(top, o.top);
    }
};

}  // namespace

void RegisterRectangleTool()
{
    // The flag is set only by a successful registration, so a later call tries again after a
    // failure.
    if (gRegistered)
        return;
    gTool = AVToolRec{};
    gTool.size = sizeof(AVToolRec);
    gTool.GetType = &ToolType;
    gTool.DoClick = reinterpret_cast<AVRecordProc>(&RectangleToolClick);
    gTool.AdjustCursor = reinterpret_cast<AVRecordProc>(&ToolCursor);
    gTool.reserved40 = reinterpret_cast<AVRecordProc>(&Yes);
    try {
        gRegistered = VqAVAppRegisterTool(&gTool) != 0;
    } catch (const CVqException&) {
    }
}

AVTool RectangleTool() { return &gTool; }

void SetExampleReceiver(ExampleReceiver receiver) { gReceiver = std::move(receiver); }

ASBool RectangleToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    ASFixedRect example{};
    ASInt32 pageNum = 0;
    PDDoc doc = nullptr;
    try {
        AVDevRect band{};
        VqAVPageViewTrackRubberBand(view, x, y, &band);
        VqAVPageViewDeviceRectToPage(view, &band, &example);
        pageNum = VqAVPageViewGetPageNum(view);
        const AVDoc active = VqAVAppGetActiveDoc();
        if (!active)
            return 0;
        doc = VqAVDocGetPDDoc(active);
    } catch (const CVqException&) {
        return 0;
    }
    if (!doc)
        return 0;
    PDWordFinder finder = nullptr;
    PDPage page = nullptr;
    // Set only once the acquire call has returned, so the cleanup never releases a list that was
    // not acquired.
    bool listed = false;
    try {
        finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 4, nullptr);
        PDWord* words = nullptr;
        ASInt32 count = 0;
        VqPDWordFinderAcquireWordList(finder, pageNum, nullptr, &words, nullptr, &count);
        listed = true;
        // A drag may run in any direction, so the edges are sorted before Meets compares them.
        const Box selection{std::min(example.left, example.right), std::min(example.top, example.bottom),
                            std::max(example.left, example.right), std::max(example.top, example.bottom)};
        for (ASInt32 i = 0; i < count; ++i) {
            ASFixedQuad q{};
            // Only the word's first quad is tested; a word without one is skipped.
            if (!words[i] || !VqPDWordGetNthQuad(words[i], 0, &q))
                continue;
            const ASFixed xs[4] = {q.tl.h, q.tr.h, q.bl.h, q.br.h};
            const ASFixed ys[4] = {q.tl.v, q.tr.v, q.bl.v, q.br.v};
            // One unit more on top, so that a word of no height counts.
            const Box box{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                          *std::max_element(ys, ys + 4) + 1};
            if (!box.Meets(selection))
                continue;
            page = VqPDDocAcquirePage(doc, pageNum);
            ASFixedMatrix matrix{};
            VqPDPageGetDefaultMatrix(page, &matrix);
            // Converted only after the hit test, which needs the band in the same coordinates as
            // the quads.
            VqASFixedMatrixTransformRect(&example, &matrix, &example);
            VqPDPageRelease(page);
            page = nullptr;
            // The list and the finder are released below, so the receiver must finish with both
            // arguments during the call.
            if (gReceiver)
                gReceiver(finder, words[i], example.left);
            break;
        }
    } catch (const CVqException&) {
        // The click ends here; what it holds is given back below.
    }
    try {
        if (listed)
            VqPDWordFinderReleaseWordList(finder, pageNum);
        if (finder)
            VqPDWordFinderDestroy(finder);
        if (page)
            VqPDPageRelease(page);
    } catch (const CVqException&) {
    }
    // Also returned when no word was hit or the search raised.
    return 1;
}

}  // namespace bookmarks
