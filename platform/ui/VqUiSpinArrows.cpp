/*
 * Turns clicks, held presses and the arrow keys of a neighbouring text box into single steps of
 * one position, and draws the two halves as native push buttons. Each of these routes ends in
 * Press, which moves the position, sends the events and undoes a vetoed step. OnLeftDown starts a
 * held press by setting mHeld, capturing the mouse and starting a one-shot timer. The timer then
 * repeats the step until EndPress clears all three. OnPaint reads mHeld and mHot, so a change to
 * either is followed by Refresh.
 */
#include "platform/ui/VqUiSpinArrows.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

namespace vq::ui {

namespace {

// A press held down repeats after this, then at the shorter pace.
constexpr int kFirstRepeatMs = 400;
// The timer is set again only after a step's handlers have run, so slow handlers stretch the pace
// instead of letting ticks pile up.
constexpr int kRepeatMs = 60;

}  // namespace

SpinArrows::SpinArrows(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxControl(parent, id, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE), mRepeat(this)
{
    // wxAutoBufferedPaintDC requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Asked here because the base constructor, run earlier, cannot reach this class's
    // DoGetBestSize.
    if (size == wxDefaultSize)
        SetInitialSize(size);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnLeftDown(e); });
    // The second press of a fast pair arrives as a double click; without this, every other fast
    // click would be lost.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { OnLeftDown(e); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { EndPress(); });
    // The toolkit expects a window that captures the mouse to handle losing it.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndPress(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        const int hot = ArrowAt(e.GetPosition());
        if (hot != mHot) {
            mHot = hot;
            Refresh();
        }
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        if (mHot) {
            mHot = 0;
            Refresh();
        }
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // The release may have gone elsewhere, so the real button state is asked as well.
        if (!mHeld || !wxGetMouseState().LeftIsDown()) {
            EndPress();
            return;
        }
        // The press goes on while the pointer stays on its arrow.
        if (ArrowAt(ScreenToClient(wxGetMousePosition())) == mHeld)
            Press(mHeld);
        // Set again even with the pointer off the arrow, so that coming back resumes the steps. If
        // a handler has ended the press meanwhile, the next tick finds mHeld 0 and stops.
        mRepeat.StartOnce(kRepeatMs);
    });
    // The box the arrows serve is the one made just before them, as the
    // templates lay them out.
    if (style & wxSP_ARROW_KEYS) {
        // A multi-line box needs Up and Down for its own caret, so it is left alone.
        if (auto* box = dynamic_cast<wxTextCtrl*>(GetPrevSibling()); box && !box->IsMultiLine()) {
            mKeyBox = box;
            // Bound to this window: the binding goes with it.
            box->Bind(wxEVT_KEY_DOWN, &SpinArrows::OnBoxKey, this);
        }
    }
}

SpinArrows::~SpinArrows()
{
    // A window must not be destroyed while it still holds the mouse capture.
    mRepeat.Stop();
    if (HasCapture())
        ReleaseMouse();
}

void SpinArrows::OnBoxKey(wxKeyEvent& event)
{
    const bool vertical = !HasFlag(wxSP_HORIZONTAL);
    const int key = event.GetKeyCode();
    // With Shift, Ctrl or Alt held, or with the arrows disabled, the key goes on to the box. A
    // plain arrow key is consumed even when Press refuses the step at an end.
    if (event.GetModifiers() == wxMOD_NONE && IsEnabled()) {
        if (key == (vertical ? WXK_UP : WXK_RIGHT)) {
            Press(1);
            return;
        }
        if (key == (vertical ? WXK_DOWN : WXK_LEFT)) {
            Press(-1);
            return;
        }
    }
    event.Skip();
}

void SpinArrows::SetValue(int value)
{
    // The ends may be given in either order, while std::clamp needs low before high: after
    // SetRange(10, 1), a value of 12 becomes 10. No event is sent.
    const int kept = std::clamp(value, std::min(mMin, mMax), std::max(mMin, mMax));
    if (kept == mPos)
        return;
    mPos = kept;
}

void SpinArrows::SetRange(int minimum, int maximum)
{
    mMin = minimum;
    mMax = maximum;
    mPos = std::clamp(mPos, std::min(mMin, mMax), std::max(mMin, mMax));
}

bool SpinArrows::Press(int delta)
{
    if (!IsEnabled() || delta == 0)
        return false;
    const int low = std::min(mMin, mMax), high = std::max(mMin, mMax);
    // Only the sign of delta counts. Up always adds one, even when the range was given reversed.
    int next = mPos + (delta > 0 ? 1 : -1);
    if (next > high || next < low) {
        if (!HasFlag(wxSP_WRAP) || low == high)
            return false;
        // In a range 1 to 5 with wxSP_WRAP, a step up from 5 gives 6, which becomes 1.
        next = next > high ? low : high;
    }
    const int old = mPos;
    // Set before the event, so a handler that calls GetValue already sees the new position.
    mPos = next;
    wxSpinEvent step(delta > 0 ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, GetId());
    step.SetPosition(next);
    step.SetEventObject(this);
    // A veto counts only when a handler took the event without skipping it.
    if (HandleWindowEvent(step) && !step.IsAllowed()) {
        mPos = old;
        return false;
    }
    wxSpinEvent moved(wxEVT_SPIN, GetId());
    // Takes mPos rather than next, since a handler of the first event may have called SetValue.
    moved.SetPosition(mPos);
    moved.SetEventObject(this);
    HandleWindowEvent(moved);
    return true;
}

bool SpinArrows::Enable(bool enable)
{
    if (!wxControl::Enable(enable))
        return false;
    // Disabling in the middle of a press must also give back the mouse and stop the repeat.
    if (!enable)
        EndPress();
    Refresh();
    return true;
}

wxSize SpinArrows::DoGetBestSize() const
{
    return HasFlag(wxSP_HORIZONTAL) ? FromDIP(wxSize(30, 16)) : FromDIP(wxSize(15, 22));
}

wxRect SpinArrows::ArrowRect(int delta) const
{
    const wxSize size = GetClientSize();
    if (HasFlag(wxSP_HORIZONTAL)) {
        // The odd pixel goes to the second half, so the halves neither overlap nor leave a gap: a
        // width of 31 gives 15 and 16.
        const int half = size.x / 2;
        return delta > 0 ? wxRect(half, 0, size.x - half, size.y) : wxRect(0, 0, half, size.y);
    }
    const int half = size.y / 2;
    return delta > 0 ? wxRect(0, 0, size.x, half) : wxRect(0, half, size.x, size.y - half);
}

int SpinArrows::ArrowAt(const wxPoint& point) const
{
    if (ArrowRect(1).Contains(point))
        return 1;
    if (ArrowRect(-1).Contains(point))
        return -1;
    return 0;
}

void SpinArrows::OnLeftDown(const wxMouseEvent& event)
{
    const int arrow = ArrowAt(event.GetPosition());
    if (!arrow || !IsEnabled())
        return;
    // Set before Press, so a handler that disables the arrows can clear it through EndPress and
    // the repeat below is not started.
    mHeld = arrow;
    if (!HasCapture())
        CaptureMouse();
    Refresh();
    Press(arrow);
    // The handlers may have disabled or closed what holds the arrows.
    if (mHeld)
        mRepeat.StartOnce(kFirstRepeatMs);
}

void SpinArrows::EndPress()
{
    // May run with nothing held, as each step checks its own state first.
    mRepeat.Stop();
    if (HasCapture())
        ReleaseMouse();
    if (mHeld) {
        mHeld = 0;
        Refresh();
    }
}

void SpinArrows::OnPaint()
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour()
                                          : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    wxRendererNative& renderer = wxRendererNative::Get();
    const bool enabled = IsEnabled();
    const wxColour ink = enabled ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)
                                 : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    for (const int delta : {1, -1}) {
        const wxRect r = ArrowRect(delta);
        if (r.IsEmpty())
            continue;
        int flags = enabled ? 0 : static_cast<int>(wxCONTROL_DISABLED);
        // The held arrow stays drawn as pressed when the pointer slides off it, because mHeld
        // lasts until the press ends.
        if (enabled && mHeld == delta)
            flags |= wxCONTROL_PRESSED;
        else if (enabled && mHot == delta)
            flags |= wxCONTROL_CURRENT;
        renderer.DrawPushButton(this, dc, r, flags);
        // A triangle a third of the smaller side, pointing its way.
        const int side = std::max(3, std::min(r.width, r.height) / 3);
        const wxPoint c(r.x + r.width / 2, r.y + r.height / 2);
        wxPoint tip[3];
        if (HasFlag(wxSP_HORIZONTAL)) {
            const int dx = delta > 0 ? side / 2 : -side / 2;
            tip[0] = wxPoint(c.x + dx, c.y);
            tip[1] = wxPoint(c.x - dx, c.y - side);
            tip[2] = wxPoint(c.x - dx, c.y + side);
        } else {
            const int dy = delta > 0 ? -side / 2 : side / 2;
            tip[0] = wxPoint(c.x, c.y + dy);
            tip[1] = wxPoint(c.x - side, c.y - dy);
            tip[2] = wxPoint(c.x + side, c.y - dy);
        }
        dc.SetPen(wxPen(ink));
        dc.SetBrush(wxBrush(ink));
        dc.DrawPolygon(3, tip);
    }
}

}  // namespace vq::ui
