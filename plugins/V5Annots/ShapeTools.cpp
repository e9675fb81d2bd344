#include "plugins/V5Annots/ShapeTools.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/VertexEditor.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The vertex editor of no annotation drags the new end; the drag's end
// tells a cancelled drag from one that came back where it began.
LineDrag TrackWithVertexEditor(AVPageView view, ASInt32 x, ASInt32 y)
{
    VertexEditor editor(view, VqCosNewNull());
    const ASBool changed = editor.TrackNewEnd(x, y, false);
    if (editor.LastDragEnd() != kAVTrackMouseReleased)
        return LineDrag{LineDragEnd::Cancelled, x, y};
    if (!changed || editor.Points().size() < 2)
        return LineDrag{LineDragEnd::Unmoved, x, y};
    const VertexPoint end = editor.Points().back();
    return LineDrag{LineDragEnd::Moved, end.x, end.y};
}

LineEndTracker gTracker = &TrackWithVertexEditor;

// The last step of every click, whatever happened before.
void EndClick()
{
    try {
        ReturnToDefaultTool();
    } catch (const CVqException&) {
    }
}

}  // namespace

void SetLineEndTracker(LineEndTracker tracker) { gTracker = tracker ? tracker : &TrackWithVertexEditor; }

ASBool RectangleToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    const bool oval = IsCommentTool(tool, "Circle");
    try {
        // No minimum size: a click without a drag gives an empty Rect.
        AVDevRect band{x, y, x, y};
        VqAVPageViewTrackRubberBand(view, x, y, &band);
        ASFixedRect rect{};
        VqAVPageViewDeviceRectToPage(view, &band, &rect);
        const PDPage page = VqAVPageViewGetPage(view);
        const CosObj annot = VqPDPageAddNewAnnot(page, -2, Atom(oval ? "Circle" : "Square"), &rect);
        RecordCommentAdded(page, annot);
        WriteNewCommentEntries(annot, oval ? "Oval" : "Rectangle");
        const ASCab section = PreferenceSection(oval ? kCircleSection : kSquareSection);
        AnnotWriteColor(annot, section);
        AnnotWriteFillColor(annot, section, false);
        AnnotWriteBorderProps(annot, section, false);
        AnnotSetRectDiff(annot, section, false, ASFixedOne);
        AnnotWriteBorderEffect(annot, section, false);
        // The last writer's change notice builds the appearance.
        AnnotWriteOpacity(annot, section, true);
    } catch (const CVqException&) {
        // What was written stays; the user sees it as far as it got.
    }
    EndClick();
    return 1;
}

ASBool LineToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    const bool arrow = IsCommentTool(tool, "Arrow");
    try {
        const LineDrag drag = gTracker(view, x, y);
        // A cancelled drag makes nothing; an unmoved click the default line.
        if (drag.end != LineDragEnd::Cancelled) {
            const bool moved = drag.end == LineDragEnd::Moved;
            const ASInt32 ex = moved ? drag.x : x + kDefaultLineLength;
            const ASInt32 ey = moved ? drag.y : y;
            ASFixedPoint p1{};
            ASFixedPoint p2{};
            VqAVPageViewDevicePointToPage(view, x, y, &p1);
            VqAVPageViewDevicePointToPage(view, ex, ey, &p2);
            // Spanned by the end points, with no margin for width or endings.
            ASFixedRect rect{std::min(p1.h, p2.h), std::max(p1.v, p2.v), std::max(p1.h, p2.h),
                             std::min(p1.v, p2.v)};
            const PDPage page = VqAVPageViewGetPage(view);
            const CosObj annot = VqPDPageCreateAnnot(page, Atom("Line"), &rect);
            WriteNewCommentEntries(annot, "Line", true, arrow ? "LineArrow" : nullptr);
            // L keeps the drag's order: start first.
            const CosDoc cos = VqCosObjGetDoc(annot);
            const CosObj line = VqCosNewArray(cos, 0, 4);
            const ASFixed values[] = {p1.h, p1.v, p2.h, p2.v};
            for (ASInt32 i = 0; i < 4; ++i)
                VqCosArrayPut(line, i, VqCosNewFixed(cos, 0, values[i]));
            VqCosDictPut(annot, Atom("L"), line);
            const ASCab section = PreferenceSection(arrow ? kArrowSection : kLineSection);
            AnnotWriteColor(annot, section);
            AnnotWriteFillColor(annot, section, false);
            AnnotWriteBorderProps(annot, section, false);
            AnnotWriteOpacity(annot, section, false);
            AnnotWriteLineEndings(annot, section, true);
            AddCommentAsUndoStep(page, -2, annot);
        }
    } catch (const CVqException&) {
        // A line that failed before it was added is never on the page.
    }
    EndClick();
    return 1;
}

}  // namespace v5annots
