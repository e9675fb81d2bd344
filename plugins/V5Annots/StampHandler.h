#pragma once
// Stamps: drawn from their ready-made appearance, never rewritten; the
// handler selects them, moves them (also onto another page), resizes them
// from a corner with their proportions kept and nudges them with the arrow
// keys.

#include "core/hft/VqTypes.h"

namespace v5annots {

// The grab handle of a device rectangle under (x, y), 6 pixels either
// side: 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left, 5 top, 6
// right, 7 bottom, 8 left (edge midpoints), else 0 (the body). Corners win
// over edges.
ASInt32 StampHandleAt(const AVDevRect& rect, ASInt32 x, ASInt32 y);
// The sizing cursor of a handle; the plain pointer for 0.
ASInt32 StampHandleCursor(ASInt32 handle);

ASBool StampDraw(AVAnnotHandler handler, CosObj annot, AVPageView view, AVDevRect* rect);
ASBool StampAdjustCursor(AVAnnotHandler handler, CosObj annot, AVPageView view, ASInt32 x, ASInt32 y);
ASBool StampClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
// The arrows nudge the stamp 2 pixels while it stays inside the crop box;
// Delete removes it as the other comments' handlers do. 1 for those five
// keys (also when nothing changes), 0 for other keys.
ASBool StampKeyDown(AVAnnotHandler handler, CosObj annot, AVPageView view, ASUns16 key, ASInt16 modifiers);

}  // namespace v5annots
