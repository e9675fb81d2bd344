/*
 * Finds the handle under a point and runs the mouse drag of a set of page rectangles.
 * TrackDragRects draws the outlines and hands DragRectsMoved to the view's tracking loop; both
 * work on one RectDragLoop, which lives on the stack of TrackDragRects. As drawing toggles,
 * outlines have to be drawn again at the very offset they were shown at before that offset
 * changes.
 */
#include "plugins/Shared/DragRects.h"

#include <cstdlib>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"

namespace plugshell {

namespace {

using namespace vq::hft;

struct RectDragLoop {
    AVPageView view = nullptr;
    ASFixedPoint start{};
    ASFixed dx = 0;
    ASFixed dy = 0;
    const std::vector<ASFixedRect>* rects = nullptr;
    bool shown = false;
};

// Outlines toggle: drawing the same ones again takes them away.
void ToggleDragOutlines(RectDragLoop& d)
{
    for (const ASFixedRect& r : *d.rects) {
        const ASFixedRect moved{r.left + d.dx, r.top + d.dy, r.right + d.dx, r.bottom + d.dy};
        AVDevRect dev{};
        VqAVPageViewRectToDevice(d.view, &moved, &dev);
        const ASInt32 points[] = {dev.left, dev.top, dev.right, dev.top, dev.right, dev.bottom, dev.left, dev.bottom};
        VqAVPageViewToggleOutline(d.view, points, 4, 1);
    }
    d.shown = !d.shown;
}

void DragRectsMoved(ASInt32 x, ASInt32 y, void* data)
{
    auto& d = *static_cast<RectDragLoop*>(data);
    ASFixedPoint p{};
    VqAVPageViewDevicePointToPage(d.view, x, y, &p);
    // An unchanged offset would only erase the outlines and draw them again in the same place.
    if (p.h - d.start.h == d.dx && p.v - d.start.v == d.dy)
        return;
    ToggleDragOutlines(d);
    d.dx = p.h - d.start.h;
    d.dy = p.v - d.start.v;
    ToggleDragOutlines(d);
}

}  // namespace

ASInt32 HitTestRectHandles(const AVDevRect& r, ASInt32 x, ASInt32 y, ASInt32 tolerance)
{
    const ASInt32 mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    const struct {
        ASInt32 handle, hx, hy;
    } handles[] = {{1, r.left, r.top},    {2, r.right, r.top},   {4, r.left, r.bottom}, {3, r.right, r.bottom},
                   {8, r.left, my},       {6, r.right, my},      {5, mx, r.top},        {7, mx, r.bottom}};
    // The first match wins, so corners beat middles on a small rectangle: for 0, 0, 10, 10 and
    // tolerance 5 the point (5, 0) gives 1, not 5. The differences are taken in 64 bits so that
    // they cannot overflow.
    for (const auto& h : handles)
        if (std::llabs(static_cast<long long>(x) - h.hx) <= tolerance &&
            std::llabs(static_cast<long long>(y) - h.hy) <= tolerance)
            return h.handle;
    return 0;
}

RectDrag TrackDragRects(AVPageView view, ASInt32 x, ASInt32 y, const std::vector<ASFixedRect>& rects)
{
    RectDrag result;
    if (!view || rects.empty())
        return result;
    RectDragLoop d;
    d.view = view;
    d.rects = &rects;
    try {
        VqAVPageViewDevicePointToPage(view, x, y, &d.start);
        ToggleDragOutlines(d);
        result.end = VqAVPageViewTrackMouse(view, &DragRectsMoved, &d);
    } catch (...) {
        result.end = kAVTrackMouseQuit;
    }
    // This runs after a failed loop too, since outlines may still be up then.
    Quietly([&] {
        if (d.shown)
            ToggleDragOutlines(d);
    });
    // After any other end the offset stays 0, 0, whatever distance the pointer had covered.
    if (result.end == kAVTrackMouseReleased) {
        result.dx = d.dx;
        result.dy = d.dy;
    }
    return result;
}

}  // namespace plugshell
