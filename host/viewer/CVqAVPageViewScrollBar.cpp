/*
 * Stores a scroll bar's range and position and passes them on together after each change.
 */
#include "host/viewer/CVqAVPageViewScrollBar.h"

#include <algorithm>

#include "host/viewer/CVqAVPageView.h"

void CVqAVPageViewScrollBar::SetRange(ASInt32 min, ASInt32 max, ASInt32 low, ASInt32 high)
{
    mMin = std::max(min, 0);
    mMax = max;
    mLow = low == -1 ? mMin : std::max(low, mMin);
    mHigh = high == -1 ? mMax : std::min(high, mMax);
    Update();
}

void CVqAVPageViewScrollBar::SetPos(ASInt32 pos)
{
    mPos = pos;
    Update();
}

void CVqAVPageViewScrollBar::Update()
{
    CVqAVPageViewWindow* window = mOwner ? mOwner->Window() : nullptr;
    // Values set while hidden stay in the fields for a later Update.
    if (!window || !window->IsVisible())
        return;
    const AVDevSize client = window->ClientSize();
    const ASInt32 page = mVertical ? client.cy : client.cx;
    // With mMax 500 and page 200 the end is 700, so a page-long thumb starts at 500 at most.
    window->SetScrollInfo(mVertical, mMin, mMax + page, page, mPos);
}
