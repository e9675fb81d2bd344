#pragma once
// The handler procedures of the drawn shapes: squares and circles are
// moved and resized with their RD margins kept, ink drawings are moved,
// scaled and mirrored, and lines, polygons and polylines have a vertex
// dragged or move whole through the vertex editor. Each procedure catches
// what the services raise; the clicks still answer 1.

#include "core/hft/VqTypes.h"

namespace v5annots {

// Square and Circle.
ASBool ShapeClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
// Square: filled anywhere inside, unfilled only on a band along its border.
ASBool SquareHitTest(AVAnnotHandler handler, AVPageView view, CosObj annot, ASInt32 x, ASInt32 y);

ASBool InkClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
ASBool InkHitTest(AVAnnotHandler handler, AVPageView view, CosObj annot, ASInt32 x, ASInt32 y);

void LineGetFocus(AVAnnotHandler handler, CosObj annot, AVPageView view);
void PolygonGetFocus(AVAnnotHandler handler, CosObj annot, AVPageView view);
void PolyLineGetFocus(AVAnnotHandler handler, CosObj annot, AVPageView view);
// Line, Polygon and PolyLine.
ASBool VertexClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
ASBool LineHitTest(AVAnnotHandler handler, AVPageView view, CosObj annot, ASInt32 x, ASInt32 y);

// How an ink drawing's points follow its rectangle R (device) dragged to N:
// a move when the size stays (or R has no size), else a scale about the
// corner of P (page space) whose edges stay or flip, mirroring past a flip.
struct InkMapping {
    bool move = true;
    bool keep = false;  // no corner of R matches N: the points stay
    double dx = 0, dy = 0;  // the move, page units
    double ax = 0, ay = 0;  // the anchor corner of P
    double ex = 1, ey = 1;  // +1 where the edge stays, -1 where it flips
    double sx = 1, sy = 1;
};
InkMapping ComputeInkMapping(const AVDevRect& r, const AVDevRect& n, const ASFixedRect& p, const ASFixedRect& q);
ASFixedPoint MapInkPoint(const InkMapping& mapping, ASFixedPoint point);

}  // namespace v5annots
