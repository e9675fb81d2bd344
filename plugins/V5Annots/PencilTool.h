#pragma once
// The pencil: each press-drag-release of the left button is a freehand
// stroke. The first stroke makes an Ink annotation; the strokes that follow
// on the same page of the same document, while the tool stays active, are
// added to it as further paths of its InkList and its Rect grows to cover
// them. While the button is held the stroke shows in the annotation's pen;
// the appearance follows from the change notice. A click on an annotation
// goes to the Ink handler's click (focus, pop-up, move or resize).

#include "core/hft/VqTypes.h"

namespace v5annots {

void PencilToolActivate(AVTool tool, ASBool persistent);
void PencilToolDeactivate(AVTool tool);
ASBool PencilToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool PencilToolRightClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                            ASInt16 clickCount);
// The pencil's and the eraser's right click: an annotation's own menu over
// an annotation, else the tool's menu.
ASBool RightClickWithToolMenu(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                              ASInt16 clickCount, AVMenu menu);
ASBool PencilToolAdjustCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
ASBool PencilToolKeyDown(AVTool tool, ASUns16 key, ASInt16 modifiers);
// Notification 23: an annotation is about to be removed from a page.
void PencilAnnotWillBeRemoved(PDPage page, ASInt32 index, void* clientData);

// A copy of an InkList's strokes (numbers as fixed numbers), so a change
// leaves the old list whole for an undo step.
CosObj CopyInkList(CosObj list);
// The width in pixels of a pen thickness (page units) on the view: the
// screen's pixels per inch across and down, averaged, over 72, times the
// zoom, rounded up.
ASInt32 ViewPenWidth(AVPageView view, double thickness);

// The annotation later strokes are added to; the null object when none.
CosObj CurrentPencilAnnot();
// Forgets it and the registration without calling the host (tests).
void ResetPencilTool();

}  // namespace v5annots
