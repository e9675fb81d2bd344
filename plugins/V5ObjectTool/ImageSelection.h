#pragma once
// The selection of one image ("ImageSelectionServer"): the image's outline
// along its own axes with eight sizing handles and a rotation handle
// beyond its (0, 1)-(1, 1) edge. Dragging a handle shows the working
// outline as a rubber band of the view's overlay; on release the image
// gets the matrix of the new outline, the page is written and a
// "Transform Image" undo group recorded. Shapes are device points of the
// view (y growing downwards), computed again at every draw.

#include <array>

#include "core/hft/VqTypes.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/QuadDrag.h"

namespace v5objtool {

// Hit codes of the image and path selections.
enum : ASInt32 {
    kHitNothing = 0,
    kHitInside = 1,       // moves
    kHitFirstHandle = 2,  // 2 to 9: sizing handles H1 to H8 (handle h = code - 2)
    kHitRotation = 10,
};

class CVqImageSelection {
public:
    CVqImageSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry)
        : doc(doc), pageNum(pageNum), entry(entry)
    {
    }

    // Outline, handles and centre from the image's matrix on the view;
    // false when the image cannot be read. An outline with an edge under
    // a pixel long gets no handles.
    bool ComputeShapes(AVPageView view);
    ASInt32 HandleHitTest(ASInt32 x, ASInt32 y) const;
    // Shows the cursor of what lies at device (x, y).
    void SetCursor(ASInt32 x, ASInt32 y) const;
    void Draw(bool on);
    // The drags from the mouse's position: handle codes 1 to 9 and the
    // rotation handle. They answer how the mouse loop ended; Escape leaves
    // the outline as it was.
    ASInt32 DragHandle(AVPageView view, ASInt32 code);
    ASInt32 DragRotation(AVPageView view);
    // Gives the image the working outline's matrix (code 1: the move only),
    // writes the page and records "Transform Image". Raises when the page
    // cannot be written.
    void ApplyTransform(AVPageView view, ASInt32 code);

    AVDoc doc;
    ASInt32 pageNum;
    CVqPageObject* entry;  // kind image; not owned
    DragQuad outline{};    // C0..C3: the images of (0, 0), (1, 0), (1, 1), (0, 1)
    std::array<DragQuad, 9> handles{};
    bool hasHandles = false;
    // The drag's own quads: the outline when it began and the one it shows.
    // The view paints while the mouse moves, and every paint computes the
    // shapes again from the image, so the drag keeps its quads apart.
    DragQuad saved{};
    DragQuad work{};
    QuadPoint centre{};
};

inline constexpr const char* kImageSelectionType = "ImageSelectionServer";
ASAtom ImageSelectionType();
CVqImageSelection* NewImageSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry);
// The document's image selection, or null.
CVqImageSelection* GetImageSelection(AVDoc doc);
// Makes a new image selection of the entry the document's (highlighted).
CVqImageSelection* SelectImage(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry);

AVSelectionServer ImageSelectionServer();
void RegisterImageSelectionServer();

// The cursor of the rotation handles: a picture of the plug-in's own,
// made once; the arrow when the host cannot make it.
AVCursor RotateCursor();
// Shared by the image and path selections: a standard cursor shown; the
// view's mouse loop over a quad drag from the mouse's position (a resize
// by handle h, or a rotation about centre whose angle it gives; a corner
// keeps the proportions while Shift is held), the working quad back at the
// start unless the button was released; a quad
// filled red or outlined; a quad's bounding rectangle; the red pen.
bool ShowStandardCursor(ASInt32 id);
ASInt32 RunQuadDrag(AVPageView view, const DragQuad& start, DragQuad& work, ASInt32 handle, bool rotate,
                    QuadPoint centre, double* angle);
void DrawQuadShape(AVPageView view, const DragQuad& q, bool filled);
AVDevRect QuadBounds(const DragQuad& q);
void UseRed(AVPageView view);

}  // namespace v5objtool
