/*
 * Lets a stamp be dragged, resized and nudged with the mouse and keyboard, and shows the matching
 * cursor. StampHandleAt is the common base: the cursor and the click both ask it which handle lies
 * under a point, so what the pointer promises is what the drag does. Positions are compared in
 * device pixels, against Rect converted by RectOnView. The changes themselves are made by
 * DragAnnot and MoveAnnotByDeviceOffset.
 */
#include "plugins/V5Annots/StampHandler.h"

#include <cstdlib>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/NoteHandlers.h"

namespace v5annots {

namespace {

using namespace vq::hft;

// Inclusive on both sides, so a handle takes 13 pixels in each direction.
constexpr ASInt32 kHandleSlack = 6;
constexpr ASInt32 kNudge = 2;
constexpr ASInt32 kCursorIBeam = 239;

bool NearCoord(ASInt32 a, ASInt32 b) { return std::abs(a - b) <= kHandleSlack; }

AVDevRect RectOnView(AVPageView view, CosObj annot)
{
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    AVDevRect device{};
    VqAVPageViewRectToDevice(view, &rect, &device);
    return device;
}

}  // namespace

// For a rectangle from (100, 100) to (200, 150), the point (203, 104) gives 2 and (150, 148) gives
// 7. The order of the tests settles overlaps on small stamps: left wins over right and top over
// bottom.
ASInt32 StampHandleAt(const AVDevRect& r, ASInt32 x, ASInt32 y)
{
    const ASInt32 midY = (r.top + r.bottom) / 2;
    const ASInt32 midX = (r.left + r.right) / 2;
    if (NearCoord(x, r.left) && NearCoord(y, r.top))
        return 1;
    if (NearCoord(x, r.right) && NearCoord(y, r.top))
        return 2;
    if (NearCoord(x, r.left) && NearCoord(y, r.bottom))
        return 4;
    if (NearCoord(x, r.right) && NearCoord(y, r.bottom))
        return 3;
    if (NearCoord(x, r.left) && NearCoord(y, midY))
        return 8;
    if (NearCoord(x, r.right) && NearCoord(y, midY))
        return 6;
    if (NearCoord(x, midX) && NearCoord(y, r.top))
        return 5;
    if (NearCoord(x, midX) && NearCoord(y, r.bottom))
        return 7;
    return 0;
}

ASInt32 StampHandleCursor(ASInt32 handle)
{
    switch (handle) {
    case 1: case 3: return kCursorResizeNWSE;
    case 2: case 4: return kCursorResizeNESW;
    case 5: case 7: return kCursorResizeNS;
    case 6: case 8: return kCursorResizeWE;
    default: return kCursorPointer;
    }
}

ASBool StampDraw(AVAnnotHandler handler, CosObj annot, AVPageView view, AVDevRect* rect)
{
    // A reply is answered as drawn without drawing anything; a failure while finding out is
    // treated the same way.
    try {
        if (AnnotIsReply(annot))
            return 1;
    } catch (const CVqException&) {
        return 1;
    }
    // The appearance, and the frame with its handles while focused.
    return AnnotCommonDraw(handler, annot, view, rect);
}

ASBool StampAdjustCursor(AVAnnotHandler, CosObj, AVPageView view, ASInt32 x, ASInt32 y)
{
    try {
        CosObj under{};
        if (!VqAVPageViewIsAnnotAtPoint(view, x, y, &under)) {
            VqAVSysSetCursor(VqAVSysGetStandardCursor(kCursorIBeam));
            return 1;
        }
        // Judged by the annotation found under the pointer, not the one passed in. Sizing cursors
        // need the focus, because the handles are shown only then.
        ASInt32 cursor = kCursorPointer;
        if (VqAVPageViewIsFocusAnnot(view, under))
            cursor = StampHandleCursor(StampHandleAt(RectOnView(view, under), x, y));
        VqAVSysSetCursor(VqAVSysGetStandardCursor(cursor));
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool StampClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    if (!VqPDAnnotIsValid(annot))
        return 0;
    if (!event)
        return 1;
    // Only counts of 1 and 2 act; a third click in a row is taken but does nothing.
    if (event->clickCount == 1) {
        if (AnnotIsEditable(annot)) {
            const ASInt32 handle = StampHandleAt(RectOnView(view, annot), event->x, event->y);
            // Edge handles resize nothing: the snapped drag keeps the
            // rectangle as it is.
            DragAnnot(annot, view, event->x, event->y, handle, true, false);
        }
    } else if (event->clickCount == 2) {
        try {
            VqPDAnnotSetOpen(annot, VqPDAnnotIsOpen(annot) ? 0 : 1);
        } catch (const CVqException&) {
        }
    }
    return 1;
}

ASBool StampKeyDown(AVAnnotHandler, CosObj annot, AVPageView view, ASUns16 key, ASInt16)
{
    // Device y grows downwards, so the up arrow is negative.
    ASInt32 dx = 0, dy = 0;
    switch (key) {
    case kAVKeyLeft: dx = -kNudge; break;
    case kAVKeyRight: dx = kNudge; break;
    case kAVKeyUp: dy = -kNudge; break;
    case kAVKeyDown: dy = kNudge; break;
    default:
        // Delete removes the stamp as it removes any comment.
        return key == kAVKeyDelete ? AnnotCommonKeyDown(nullptr, annot, view, key, 0) : 0;
    }
    try {
        // A stamp that may not be edited stays put, yet the key still counts as handled.
        if (AnnotIsEditable(annot))
            MoveAnnotByDeviceOffset(annot, view, dx, dy);
    } catch (const CVqException&) {
    }
    return 1;
}

}  // namespace v5annots
