#pragma once
// The page view's scroll state: the extent of the whole layout, the allowed
// scroll range per axis and the scroll position, the layout point shown at
// the window's top-left corner. Scrolling clamps the target, moves the
// window's contents and sets the bars.

#include "core/hft/VqTypes.h"
#include "host/viewer/CVqAVPageViewWindow.h"

class CVqAVPageView;
class CVqAVPageViewScrollBar;

class PageViewScroller {
public:
    // The view and its bars; every operation does nothing before.
    void SetOwner(CVqAVPageView* owner, CVqAVPageViewScrollBar* horz, CVqAVPageViewScrollBar* vert);

    AVDevPoint GetPosition() const { return mPosition; }
    // Clamps target, each axis on its own and later rules winning: to 0,
    // to the extent, to the minimum, to the maximum. Nothing when that is
    // the position already.
    void ScrollTo(AVDevPoint target);
    // A minimum of (-1, -1) is (0, 0), a maximum of (-1, -1) the extent; a
    // negative minimum becomes 0 and a maximum beyond the extent the extent.
    // The position stays where it was.
    void SetRanges(AVDevSize extent, AVDevPoint min, AVDevPoint max);

    AVDevSize Extent() const { return mExtent; }
    AVDevPoint Min() const { return mMin; }
    AVDevPoint Max() const { return mMax; }

private:
    CVqAVPageView* mOwner = nullptr;
    CVqAVPageViewScrollBar* mHorz = nullptr;
    CVqAVPageViewScrollBar* mVert = nullptr;
    AVDevSize mExtent;
    AVDevPoint mMin;
    AVDevPoint mMax;
    AVDevPoint mPosition;
};
