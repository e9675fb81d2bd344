#pragma once
// The procedures that most annotation handlers share: drawing the appearance
// and the focus frame, the cursor over an annotation, the context menu, the
// keys that move or delete, the hover text box and the reactions to losing
// and getting the focus; and three operations the comment tools use as
// well: moving an annotation by a device offset, the device rectangle less
// the RD margins and the comment tools' right-click menu. Every procedure
// catches what the services it calls raise; the user sees the state as far
// as it got.

#include "core/hft/VqTypes.h"

namespace v5annots {

// Cursor ids of the host's standard cursors.
inline constexpr ASInt32 kCursorPointer = 250;
inline constexpr ASInt32 kCursorResizeNWSE = 231;
inline constexpr ASInt32 kCursorResizeNS = 230;
inline constexpr ASInt32 kCursorResizeWE = 229;
inline constexpr ASInt32 kCursorResizeNESW = 228;

// The record slots. Draw fills rect with the annotation's device rectangle
// and answers 1; AdjustCursor and RightClick answer 1; KeyDown answers 1 for
// the arrows and Delete (also when they change nothing), else 0.
ASBool AnnotCommonDraw(AVAnnotHandler handler, CosObj annot, AVPageView view, AVDevRect* rect);
ASBool AnnotCommonAdjustCursor(AVAnnotHandler handler, CosObj annot, AVPageView view, ASInt32 x, ASInt32 y);
ASBool AnnotCommonRightClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
ASBool AnnotCommonKeyDown(AVAnnotHandler handler, CosObj annot, AVPageView view, ASUns16 key, ASInt16 modifiers);
void AnnotCommonMouseEnter(AVAnnotHandler handler, CosObj annot, AVPageView view);
void AnnotCommonMouseLeave(AVAnnotHandler handler, CosObj annot, AVPageView view);
void AnnotCommonLoseFocus(AVAnnotHandler handler, CosObj annot, AVPageView view);
void AnnotCommonGetFocus(AVAnnotHandler handler, CosObj annot, AVPageView view);

// The comment tools' right click: the markup or attachment menu of the
// comment annotation under (x, y); 0 (the host shows its own menu) over
// empty space, an invalid annotation, or a subtype that is not a comment
// (FreeText and FileAttachment included).
ASBool AnnotShowContextMenu(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 count);

// Moves the annotation by (dx, dy) device pixels: Rect for most subtypes,
// the points of L, Vertices or InkList for lines, polygons and ink, each
// through the view's matrix, so the shape moves on screen the way the
// offset points at any zoom and rotation. Repaints the old and new places.
// Raises what the services raise.
void AnnotMoveBy(CosObj annot, AVPageView view, ASInt32 dx, ASInt32 dy);

// An annotation without a normal appearance, drawn from its entries as
// viewers draw it (the appearance library's drawing); nothing is written
// into the document; into box when given (an icon's box on the view), else
// where the drawing's own box lies. Raises what the services raise.
void AnnotDrawFromEntries(AVPageView view, CosObj annot, const AVDevRect* box = nullptr);

// With RD: the device rectangle of Rect less RD ([left top right bottom]).
// Without RD the rectangle is left as the caller passed it.
void AnnotGetInnerDeviceRect(AVPageView view, CosObj annot, AVDevRect* rect);

// Gives the annotation the focus (always, or only when it lacks it), shows
// the menu at the device point and runs the chosen item. False when there
// is no menu to show.
bool AnnotRunMenu(AVMenu menu, CosObj annot, AVPageView view, ASInt32 x, ASInt32 y, bool alwaysFocus);

}  // namespace v5annots
