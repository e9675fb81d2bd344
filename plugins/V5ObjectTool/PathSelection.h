#pragma once
// The selection of one path ("PathSelectionServer"): the axis-aligned box
// of the path on screen with eight sizing handles, a rotation handle above
// it and a mark on every point of the path. Sizing scales the path about
// the corner or edge opposite the handle, a rotation turns it about the
// centre of its box, a press inside moves it; each writes the page and
// records one "Transform Path" undo group.

#include <array>
#include <cstddef>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/QuadDrag.h"

namespace v5objtool {

// The points a path's segment words keep (ends of segments and the
// corners of rectangles, never the control points of curves), in the
// path's own space, as many as there are; reading stops at a code it does
// not know or at operands that run past the words.
std::vector<ASFixedPoint> ReadPathPoints(const ASInt32* words, std::size_t count);

class CVqPathSelection {
public:
    CVqPathSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry) : doc(doc), pageNum(pageNum), entry(entry) {}

    // Outline, handles, centre and point marks from the path's box and
    // data; false when the path cannot be read. The drag's quads stay as
    // they are: the view paints, and computes these again, while it runs.
    bool ComputeShapes(AVPageView view);
    ASInt32 HandleHitTest(ASInt32 x, ASInt32 y) const;
    void Draw(bool on);
    ASInt32 DragHandle(AVPageView view, ASInt32 code);
    ASInt32 DragRotation(AVPageView view);
    // Raises when the page cannot be written.
    void ApplyTransform(AVPageView view, ASInt32 code);

    AVDoc doc;
    ASInt32 pageNum;
    CVqPageObject* entry;  // kind path; not owned
    double angle = 0;      // of the last rotation drag, radians clockwise on screen
    DragQuad outline{};    // O0..O3: (left, bottom), (right, bottom), (right, top), (left, top)
    DragQuad saved{};      // the outline when the drag began
    DragQuad work{};       // W0..W3, the outline the drag shows
    std::array<DragQuad, 9> handles{};
    std::vector<QuadPoint> points;
    QuadPoint centre{};
};

inline constexpr const char* kPathSelectionType = "PathSelectionServer";
ASAtom PathSelectionType();
CVqPathSelection* NewPathSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry);
CVqPathSelection* GetPathSelection(AVDoc doc);
CVqPathSelection* SelectPath(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry);

AVSelectionServer PathSelectionServer();
void RegisterPathSelectionServer();

}  // namespace v5objtool
