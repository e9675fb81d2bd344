#pragma once
// One scroll bar of the page view. It only shows the scroller's state: its
// range, the allowed part of it and the position; the view itself reacts to
// the user's scrolling. The control is the window's (CVqAVPageViewWindow).

#include "core/hft/VqTypes.h"

class CVqAVPageView;

class CVqAVPageViewScrollBar {
public:
    explicit CVqAVPageViewScrollBar(bool vertical) : mVertical(vertical) {}

    // Null until the view's first update; nothing is shown without it.
    void SetOwner(CVqAVPageView* owner) { mOwner = owner; }
    CVqAVPageView* Owner() const { return mOwner; }
    bool IsVertical() const { return mVertical; }

    // low -1 means the minimum and high -1 the maximum; a negative minimum
    // becomes 0 and low and high are kept within the range. Updates.
    void SetRange(ASInt32 min, ASInt32 max, ASInt32 low, ASInt32 high);
    void SetPos(ASInt32 pos);
    // Hands range, page (the owner's client width or height) and position
    // to the control, when the owner is there and visible.
    void Update();

    ASInt32 Min() const { return mMin; }
    ASInt32 Max() const { return mMax; }
    // The allowed scroll range within [Min, Max].
    ASInt32 Low() const { return mLow; }
    ASInt32 High() const { return mHigh; }
    ASInt32 Pos() const { return mPos; }

private:
    CVqAVPageView* mOwner = nullptr;
    bool mVertical;
    ASInt32 mMin = 0;
    ASInt32 mMax = 0;
    ASInt32 mLow = 0;
    ASInt32 mHigh = 0;
    ASInt32 mPos = 0;
};
