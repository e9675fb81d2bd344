#pragma once
// The up-down arrows beside a number box. This toolkit's own spin button is
// a text box with buttons on this desktop: beside the number box it showed
// a second, empty box that took the Tab key, and squeezed to the arrows'
// width it made the toolkit complain at every layout. These arrows hold no
// text and take no focus; with wxSP_ARROW_KEYS the Up and Down keys of the
// text box just before them (the box they serve) press them.
//
// The position steps by one within its range (to the other end with
// wxSP_WRAP; at an end without it nothing happens). A press sends
// wxEVT_SPIN_UP or wxEVT_SPIN_DOWN, the position already the new one (a
// veto puts the old one back), then wxEVT_SPIN; held down, it repeats.

#include <wx/control.h>
#include <wx/spinbutt.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace vq::ui {

class SpinArrows : public wxControl {
public:
    SpinArrows(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxSP_VERTICAL | wxSP_ARROW_KEYS);
    ~SpinArrows() override;

    int GetValue() const { return mPos; }
    // Kept inside the range.
    void SetValue(int value);
    void SetRange(int minimum, int maximum);
    int GetMin() const { return mMin; }
    int GetMax() const { return mMax; }

    // What a press of an arrow does: +1 the up (or right) arrow, -1 the
    // other. False when the position stayed (an end, a veto, disabled).
    bool Press(int delta);

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
    bool Enable(bool enable = true) override;

protected:
    wxSize DoGetBestSize() const override;

private:
    // The arrow under a point: +1, -1, or 0 outside both.
    int ArrowAt(const wxPoint& point) const;
    void OnBoxKey(wxKeyEvent& event);
    wxRect ArrowRect(int delta) const;
    void OnPaint();
    void OnLeftDown(const wxMouseEvent& event);
    void EndPress();

    int mMin = 0;
    int mMax = 100;
    int mPos = 0;
    // The arrow held down and the one under the pointer (0: none).
    int mHeld = 0;
    int mHot = 0;
    wxTimer mRepeat;
    wxWeakRef<wxWindow> mKeyBox;
};

}  // namespace vq::ui
