#pragma once
// Handles of a device rectangle and the drag of page rectangles with the
// mouse, shared by the tools that move what they select (links, page
// objects). The drag runs in the view's modal mouse loop: the rectangles
// are outlines of the view's overlay that move with the pointer and go
// when the loop ends.

#include <vector>

#include "core/hft/VqTypes.h"

namespace plugshell {

// Which handle of a device rectangle holds the point: 1 top-left,
// 2 top-right, 4 bottom-left, 3 bottom-right, 8 left middle, 6 right middle,
// 5 top middle, 7 bottom middle (tested in that order, tolerance inclusive
// on both axes), 0 none.
ASInt32 HitTestRectHandles(const AVDevRect& r, ASInt32 x, ASInt32 y, ASInt32 tolerance);

struct RectDrag {
    ASInt32 end = kAVTrackMouseQuit;  // how the loop ended (AVTrackMouseEnd)
    ASFixed dx = 0;                   // page offset from the press to the release;
    ASFixed dy = 0;                   // 0, 0 unless the button was released
};

// Shows the page rectangles as outlines from the press at device (x, y)
// and moves them by the page offset of each pointer move while the button
// is held; the outlines go when the loop ends.
RectDrag TrackDragRects(AVPageView view, ASInt32 x, ASInt32 y, const std::vector<ASFixedRect>& rects);

}  // namespace plugshell
