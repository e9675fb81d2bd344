#pragma once
// What the create and combine flow tells its progress window, and the
// window's sums without a window: the percentage shown for a position and
// the Stop latch.

#include <string>

namespace v5createpdf {

class CreateProgress {
public:
    virtual ~CreateProgress() = default;
    virtual void SetRange(int low, int high) = 0;
    // Answers the previous position.
    virtual int SetPos(int pos) = 0;
    virtual void SetText(const std::string& text) = 0;
    // True once after Stop was pressed.
    virtual bool CheckStop() = 0;
    // The button's text ("Stop" unless set).
    virtual void SetButtonText(const std::string& text) { (void)text; }
    // Asked again and again while a program outside converts: the window
    // stays alive; false once Stop was pressed, which ends the conversion
    // (CheckStop still reports it).
    virtual bool Waiting() { return true; }
};

class ProgressCounter {
public:
    void SetRange(int low, int high)
    {
        mLow = low;
        mHigh = high;
    }
    int Low() const { return mLow; }
    int High() const { return mHigh; }
    // "40%" for 2 of 0..5; "100%" at the end; "0%" for an empty range.
    std::string PercentText(int pos) const;
    // Stop pressed: once or twice before the next Take, one stop.
    void RequestStop() { mStop = true; }
    // Whether Stop waits for the next Take: a conversion under way ends.
    bool StopPending() const { return mStop; }
    // A range of no width: how far the work is, is not known.
    bool Known() const { return mHigh > mLow; }
    bool TakeStop()
    {
        const bool stop = mStop;
        mStop = false;
        return stop;
    }

private:
    int mLow = 0;
    int mHigh = 100;
    bool mStop = false;
};

}  // namespace v5createpdf
