#pragma once
// The tools that place a shape vertex by vertex: the polygon and cloud tools
// make a closed Polygon annotation (the cloud's with the intent
// PolygonCloud), the polygon line tool an open PolyLine. Each click adds a
// vertex; a double click, a click near the first vertex (polygon and cloud)
// or "Complete" in the tools' menu "AVToolPolygonMenu" finishes the shape,
// and "Cancel", a page change, the document window losing the activation or
// another tool abandons it. While the shape is in progress its vertices are
// drawn on the page and a rubber band runs from the last one to the pointer.
// The shape in progress is one for the whole process.

#include <vector>

#include "core/hft/VqTypes.h"

namespace v5annots {

// The record procedures of the three tools (the tool's type tells them
// apart where they differ).
void PolygonToolActivate(AVTool tool, ASBool persistent);
void PolygonToolDeactivate(AVTool tool);
ASBool PolygonToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool PolygonToolRightClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                             ASInt16 clickCount);
ASBool PolygonToolAdjustCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);

// The host's notifications the tools watch while active: 1015 (a page view
// changed; bit 2 of flags: its current page) and 1007 (a document window
// lost the activation).
void PolygonToolViewChanged(AVPageView view, ASUns32 flags, void* clientData);
void PolygonToolDocDeactivated(AVDoc doc, void* clientData);
// Called by the host after it paints a view: the placed vertices of a shape
// on the view's page.
void PolygonToolDrawing(AVPageView view, void* updateRect, void* clientData);

// The screen operations: the vertices as an open polyline; the rubber band
// taken away and, with move, drawn again from the last vertex to the mouse.
void DrawPolygonInProgress(AVPageView view);
void XorDrawPolygonRubberBand(AVPageView view, bool move);
// Abandons the shape in progress (the "Cancel" item): with an active
// document that has an active tool, the band goes, the vertices' area of
// its view repaints when the view shows the shape's page, and the shape is
// emptied. The client data is not read.
void RefreshPolygonToolArea(void* clientData);

// The menu "AVToolPolygonMenu" with "Complete" and "Cancel", built once at
// start-up; its items' enable rule and action.
void CreatePolygonToolMenu();
ASBool PolygonMenuCompleteEnabled(void* clientData);
void PolygonMenuComplete(void* clientData);

// The shape in progress, for tests: the vertices (page space) in placing
// order and the zero-based page they lie on (-1 without a shape).
struct PolygonShapeView {
    std::vector<ASFixedPoint> vertices;
    ASInt32 page = -1;
};
PolygonShapeView PolygonShapeInProgress();
// Forgets the shape and the registrations without calling the host (tests).
void ResetPolygonTools();

}  // namespace v5annots
