#pragma once
// The pencil eraser: while the left button is held, every stroke point of
// the page's Ink annotations that comes within 10 units of the pointer is
// marked with the piece of smoothed curve through it, and the marked pieces
// are painted over with a checkered pen. When the button goes up the marked
// points are cut out of the strokes: a stroke loses its marked start or
// end, or is split in two around a marked run in its middle; strokes left
// with at most one point go, and an Ink annotation the sweep left without
// strokes is removed from the page. Locked annotations, and those of a
// document that may not be annotated, are left alone.

#include <vector>

#include "Libraries/AnnotAppearance/CurveGeometry.h"
#include "core/hft/VqTypes.h"
#include "plugins/V5Annots/AnnotsNumbers.h"

namespace v5annots {

ASBool EraserToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool EraserToolRightClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                            ASInt16 clickCount);

// One Ink annotation during a sweep: its strokes as smoothed segments and
// as points, each point with the segment it belongs to (a point two
// segments share belongs to the later one) and whether it is marked.
struct EraserPoint {
    DPoint at;
    std::size_t segment = 0;
    bool erased = false;
};
struct EraserStroke {
    std::vector<CurveSegment> segments;
    std::vector<EraserPoint> points;
};
struct EraserRecord {
    AVPageView view = nullptr;
    CosObj annot{};
    ASInt32 width = 2;  // page units
    std::vector<EraserStroke> strokes;
};

// Reads the annotation's strokes; false when they cannot be read (the
// annotation then takes no part in the sweep).
bool PrepareEraserRecord(EraserRecord& record);
// Marks the nearest unmarked point within 10 units of the page point, with
// the inner points of its segment (and of the neighbouring one when it is a
// segment's end), and answers the control points of the marked curve (one
// start and three points per segment); empty when no point is near.
std::vector<DPoint> EraseNear(EraserRecord& record, DPoint at);
// Cuts the marked points out of the annotation's InkList between its
// change notices, as an undo step that keeps the strokes as they were;
// when no stroke would be left, takes the annotation off the view's page
// untouched instead. A drawing with no point marked is not touched. The
// steps of one sweep share one group through the flag (see
// plugshell::RemoveAnnotAsUndoStep). True when it took the annotation off.
// Raises what the core raises.
bool ApplyEraserMarks(const EraserRecord& record, bool* group = nullptr);

}  // namespace v5annots
