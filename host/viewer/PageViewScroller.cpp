/*
 * Keeps the scroll position and its limits per axis, and passes each change on to the window and
 * the two bars. SetRanges stores limits already cut to the extent, and ScrollTo relies on them
 * when it turns a target into a distance.
 */
#include "host/viewer/PageViewScroller.h"

#include <algorithm>

#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVPageViewScrollBar.h"

void PageViewScroller::SetOwner(CVqAVPageView* owner, CVqAVPageViewScrollBar* horz, CVqAVPageViewScrollBar* vert)
{
    mOwner = owner;
    mHorz = horz;
    mVert = vert;
}

namespace {

// One axis of ScrollTo: the distance to move.
ASInt32 Clamped(ASInt32 target, ASInt32 position, ASInt32 extent, ASInt32 min, ASInt32 max)
{
    ASInt32 d = target - position;
    if (target < 0)
        d = -position;
    if (target > extent)
        d = extent - position;
    if (target < min)
        d = min - position;
    if (target > max)
        d = max - position;
    return d;
}

}  // namespace

void PageViewScroller::ScrollTo(AVDevPoint target)
{
    if (!mOwner)
        return;
    const ASInt32 dx = Clamped(target.x, mPosition.x, mExtent.cx, mMin.x, mMax.x);
    const ASInt32 dy = Clamped(target.y, mPosition.y, mExtent.cy, mMin.y, mMax.y);
    if (dx == 0 && dy == 0)
        return;
    mPosition.x += dx;
    mPosition.y += dy;
    // Contents move against the scroll: going 200 down shifts them 200 up. The position and bars
    // are updated even without a window.
    if (CVqAVPageViewWindow* window = mOwner->Window())
        window->ScrollContents(-dx, -dy);
    mHorz->SetPos(mPosition.x);
    mVert->SetPos(mPosition.y);
}

void PageViewScroller::SetRanges(AVDevSize extent, AVDevPoint min, AVDevPoint max)
{
    if (!mOwner)
        return;
    mExtent = extent;
    // Only the pair (-1, -1) means unset; (-1, 50) is a real minimum, whose x is raised to 0
    // below.
    mMin = (min == AVDevPoint{-1, -1}) ? AVDevPoint{} : min;
    mMax = (max == AVDevPoint{-1, -1}) ? AVDevPoint{extent.cx, extent.cy} : max;
    mMin.x = std::max(mMin.x, 0);
    mMin.y = std::max(mMin.y, 0);
    mMax.x = std::min(mMax.x, extent.cx);
    mMax.y = std::min(mMax.y, extent.cy);
    mHorz->SetRange(0, extent.cx, mMin.x, mMax.x);
    mHorz->SetPos(mPosition.x);
    mVert->SetRange(0, extent.cy, mMin.y, mMax.y);
    mVert->SetPos(mPosition.y);
}
