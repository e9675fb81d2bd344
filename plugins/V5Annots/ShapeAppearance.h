#pragma once
// The normal appearance of Line, Polygon, PolyLine, Ink, Square and Circle
// annotations, rebuilt from their entries whenever the document layer
// reports a change of one (notification 27). The rebuild writes through the
// Cos layer only, so it raises no notification of its own, and it corrects
// "Rect", "RD" (squares and circles) and "M" to what it drew.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5annots {

// Whether the subtype is one whose appearance the rebuild writes.
bool IsShapeAnnotSubtype(ASAtom subtype);

// 26: remembers the Rect an annotation has before its Rect changes.
void AnnotRectWillChange(PDAnnot annot, ASAtom key, void* clientData);
// Whether the change of key just reported (27) for annot moved its Rect and
// kept its size. A comment that was only moved keeps its appearance, which
// every reader fits to the new Rect, however another program drew it; a
// rebuild from its entries is for changes of size and properties.
bool AnnotRectOnlyMoved(CosObj annot, ASAtom key);

// Rebuilds the annotation's AP N, Rect, M and (Square, Circle) RD. Each
// step is guarded on its own: an entry that cannot be read falls back to
// its default (a "C" that is not three numbers draws yellow, an "RD" that is
// not four numbers counts as none), and a step the core refuses ends that
// step only. Nothing raises out. The view of the annotation's own document,
// when it has one, repaints the old and the new rectangle.
void AnnotRefreshShapeAppearance(CosObj annot);

// What one rebuild draws, apart from the document: the content text, the
// rectangle (page space) it fills and the new rectangle differences. Used by
// the rebuild; tests read it directly.
struct ShapeAppearance {
    std::string content;
    ASFixedRect rect{};   // left, top, right, bottom; top above bottom
    ASFixedRect diffs{};  // left, top, right, bottom margins
    bool opacity = false; // the content applies R0
};
ShapeAppearance ComposeShapeAppearance(CosObj annot);

// The path writers, each appending to text and the point list. The first
// three answer false, appending nothing and leaving rect alone, when the
// annotation lacks "L", "Vertices" or "InkList".
bool AppendLinePath(CosObj annot, std::string& text, std::vector<ASFixedPoint>& points, int w, ASFixedRect& rect);
bool AppendPolygonPath(CosObj annot, std::string& text, std::vector<ASFixedPoint>& points, bool fill, int w,
                       ASFixedRect& rect, bool closed, bool draw);
bool AppendInkPath(CosObj annot, std::string& text, std::vector<ASFixedPoint>& points, int w, ASFixedRect& rect);
void AppendRectPath(std::string& text, bool fill, int w, const ASFixedRect& rect, ASFixedRect& diffs);
void AppendEllipsePath(std::string& text, bool fill, int w, const ASFixedRect& rect, ASFixedRect& diffs);
void AppendCloudPath(std::string& text, const std::vector<ASFixedPoint>& points, bool fill, int w, ASFixedRect& rect,
                     ASFixedRect& diffs, int intensity, ASAtom subtype);

}  // namespace v5annots
