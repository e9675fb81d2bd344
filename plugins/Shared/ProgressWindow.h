#pragma once
// The "Please Wait..." window of a long run on the user-interface thread: a
// bar, a line of text and Stop, with every other window of the program
// disabled while it lives, so that the only input is Stop (or Escape). The
// run tells it how far it is and asks it between steps whether Stop was
// pressed; the window never ends the run on its own. Here the interface and
// the window's sums without a window (the percentage shown for a position
// and the Stop latch).

#include <memory>
#include <string>

namespace plugshell {

class StopProgress {
public:
    virtual ~StopProgress() = default;
    virtual void SetRange(int low, int high) = 0;
    // Answers the previous position.
    virtual int SetPos(int pos) = 0;
    virtual void SetText(const std::string& text) = 0;
    // True once after Stop was pressed.
    virtual bool CheckStop() = 0;
    // The button's text ("Stop" unless set).
    virtual void SetButtonText(const std::string& text) { (void)text; }
    // Asked again and again while a long step goes on: the window stays
    // alive; false once Stop was pressed (CheckStop still reports it).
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
    // Whether Stop waits for the next Take: a step under way ends.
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

// The window over the main frame, shown at once; null when no window can be
// made (no main frame, no toolkit).
std::unique_ptr<StopProgress> MakeProgressWindow();

}  // namespace plugshell
