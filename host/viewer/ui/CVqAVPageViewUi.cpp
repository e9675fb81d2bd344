#include "host/viewer/ui/CVqAVPageViewUi.h"

#include <algorithm>
#include <cstdint>

#include <wx/settings.h>
#include <wx/scrolbar.h>
#include <wx/weakref.h>

#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewTooltip.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiServices.h"

namespace {

constexpr int kBar = CVqAVPageView::kBarSize;

wxRect ToRect(const AVDevRect& r) { return wxRect(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top)); }

// The view's scroll code of a scroll bar event; -1 for none.
ASInt32 ScrollCode(wxEventType type)
{
    if (type == wxEVT_SCROLL_LINEUP)
        return CVqAVPageView::kLineUp;
    if (type == wxEVT_SCROLL_LINEDOWN)
        return CVqAVPageView::kLineDown;
    if (type == wxEVT_SCROLL_PAGEUP)
        return CVqAVPageView::kPageUp;
    if (type == wxEVT_SCROLL_PAGEDOWN)
        return CVqAVPageView::kPageDown;
    if (type == wxEVT_SCROLL_THUMBRELEASE)
        return CVqAVPageView::kThumbPosition;
    if (type == wxEVT_SCROLL_THUMBTRACK)
        return CVqAVPageView::kThumbTrack;
    if (type == wxEVT_SCROLL_TOP)
        return CVqAVPageView::kTop;
    if (type == wxEVT_SCROLL_BOTTOM)
        return CVqAVPageView::kBottom;
    return -1;
}

}  // namespace

CVqAVPageViewUi::CVqAVPageViewUi(wxWindow* parent, CVqAVPageView& view)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN), mView(&view)
{
    mCanvas = new vq::ui::OverlayView(this, wxID_ANY);
    mHorz = new wxScrollBar(this, wxID_ANY, wxPoint(0, 0), wxSize(10, 10), wxSB_HORIZONTAL);
    mVert = new wxScrollBar(this, wxID_ANY, wxPoint(0, 0), wxSize(10, 10), wxSB_VERTICAL);
    for (wxScrollBar* bar : {mHorz, mVert})
        PlaceBar(bar, wxRect(0, 0, 10, 10));
    mCorner = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    mCorner->SetBackgroundColour(GetBackgroundColour());
    mHorz->Hide();
    mCorner->Hide();
    mCanvas->SetPainter([this](cairo_t* cr) { return mView && mView->OnDraw(cr); });
    mCanvas->Bind(wxEVT_MOUSEWHEEL, &CVqAVPageViewUi::OnWheel, this);
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_MOTION,
                             wxEVT_LEAVE_WINDOW})
        mCanvas->Bind(wxEventTypeTag<wxMouseEvent>(type), &CVqAVPageViewUi::OnMouse, this);
    for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP, wxEVT_CHAR})
        mCanvas->Bind(wxEventTypeTag<wxKeyEvent>(type), &CVqAVPageViewUi::OnKey, this);
    // The tab passes the keyboard focus on to the page.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { mCanvas->SetFocus(); });
    Bind(wxEVT_SIZE, &CVqAVPageViewUi::OnSize, this);
    for (wxEventType type : {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
                             wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM}) {
        mHorz->Bind(wxEventTypeTag<wxScrollEvent>(type), [this](wxScrollEvent& e) { OnScroll(e, false); });
        mVert->Bind(wxEventTypeTag<wxScrollEvent>(type), [this](wxScrollEvent& e) { OnScroll(e, true); });
    }
    for (unsigned id : {CVqAVPageView::kRepaintTimer, CVqAVPageView::kHistoryTimer}) {
        wxTimer& timer = mTimers[id - 1];
        timer.SetOwner(this, static_cast<int>(id));
        Bind(wxEVT_TIMER, [this, id](wxTimerEvent&) {
            if (mView)
                mView->OnTimer(id);
        }, static_cast<int>(id));
    }
    view.AttachWindow(this);
}

CVqAVPageViewUi::~CVqAVPageViewUi()
{
    for (wxTimer& t : mTimers)
        t.Stop();
    if (mView)
        mView->AttachWindow(nullptr);
}

void CVqAVPageViewUi::OnSize(wxSizeEvent& event)
{
    // The bars keep to the edges until the view places them itself.
    const wxSize size = GetClientSize();
    const int bottom = mHorz->IsShown() ? kBar : 0;
    PlaceBar(mVert, wxRect(size.x - kBar, 0, kBar, std::max(0, size.y - bottom)));
    PlaceBar(mHorz, wxRect(0, size.y - kBar, std::max(0, size.x - kBar), kBar));
    mCorner->SetSize(size.x - kBar, size.y - kBar, kBar, kBar);
    PlaceCanvas();
    if (mView)
        VqAVGuardedCall([&] { mView->OnSize(size.x, size.y); });
    event.Skip();
}

void CVqAVPageViewUi::PlaceBar(wxScrollBar* bar, const wxRect& rect)
{
    // A window too small for a whole bar cuts it off at its edge rather than
    // squeezing it below what the toolkit can lay out.
    bar->SetSize(vq::ui::AtLeastToolkitMinimum(bar, rect));
}

void CVqAVPageViewUi::PlaceCanvas()
{
    const wxSize size = GetClientSize();
    const int bottom = mHorz->IsShown() ? kBar : 0;
    mCanvas->SetSize(0, 0, std::max(0, size.x - kBar), std::max(0, size.y - bottom));
}

void CVqAVPageViewUi::OnScroll(wxScrollEvent& event, bool vertical)
{
    const ASInt32 code = ScrollCode(event.GetEventType());
    if (code < 0 || !mView)
        return;
    VqAVGuardedCall([&] { vertical ? mView->OnVScroll(code) : mView->OnHScroll(code); });
}

void CVqAVPageViewUi::OnWheel(wxMouseEvent& event)
{
    if (!mView || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
        return;
    // Whole notches only: a smooth wheel sends parts of one.
    const int delta = std::max(1, event.GetWheelDelta());
    mWheel += event.GetWheelRotation();
    while (std::abs(mWheel) >= delta) {
        const int notch = mWheel > 0 ? delta : -delta;
        mWheel -= notch;
        VqAVGuardedCall([&] { mView->OnMouseWheel(notch); });
    }
}

AVDevSize CVqAVPageViewUi::ClientSize()
{
    const wxSize size = GetClientSize();
    return {size.x, size.y};
}

bool CVqAVPageViewUi::IsVisible() { return IsShown(); }

ASInt32 CVqAVPageViewUi::DpiX()
{
    const wxSize dpi = GetDPI();
    return dpi.x > 0 ? dpi.x : 96;
}

ASInt32 CVqAVPageViewUi::DpiY()
{
    const wxSize dpi = GetDPI();
    return dpi.y > 0 ? dpi.y : 96;
}

void* CVqAVPageViewUi::Handle() { return mCanvas; }

void CVqAVPageViewUi::PlaceScrollBar(bool vertical, const AVDevRect& rect, bool shown)
{
    wxScrollBar* bar = vertical ? mVert : mHorz;
    PlaceBar(bar, ToRect(rect));
    bar->Show(shown);
    PlaceCanvas();
}

void CVqAVPageViewUi::PlaceCornerBox(const AVDevRect& rect, bool shown)
{
    mCorner->SetSize(ToRect(rect));
    mCorner->Show(shown);
}

void CVqAVPageViewUi::SetScrollInfo(bool vertical, ASInt32 min, ASInt32 max, ASInt32 page, ASInt32 pos)
{
    wxScrollBar* bar = vertical ? mVert : mHorz;
    const int range = std::max(0, max - min);
    const int position = std::clamp(pos - min, 0, std::max(0, range - page));
    const bool moved = bar->GetThumbPosition() != position || bar->GetRange() != range;
    bar->SetScrollbar(position, std::max(0, page), range, std::max(1, page), true);
    // The toolkit places the thumb at its next layout, but the view paints at
    // once after a jump, and that paint draws the bar too: with the thumb
    // where it was, left so until the next move. The thumb is placed now.
    if (moved)
        vq::ui::LayOutNow(bar);
}

ASInt32 CVqAVPageViewUi::ThumbPosition(bool vertical) { return (vertical ? mVert : mHorz)->GetThumbPosition(); }

void CVqAVPageViewUi::ScrollContents(ASInt32, ASInt32)
{
    // The view paints the whole window from its page cache; what moved is
    // painted at the next paint.
    mCanvas->Invalidate();
}

void CVqAVPageViewUi::RedrawNow() { mCanvas->PaintNow(); }

void CVqAVPageViewUi::Invalidate(const std::vector<AVDevRect>& rects)
{
    std::vector<wxRect> list;
    for (const AVDevRect& r : rects)
        list.push_back(ToRect(r));
    if (!list.empty())
        mCanvas->Invalidate(list);
}

void CVqAVPageViewUi::SetTimer(unsigned id, unsigned ms)
{
    if (id == CVqAVPageView::kRepaintTimer || id == CVqAVPageView::kHistoryTimer)
        mTimers[id - 1].StartOnce(static_cast<int>(std::max(1u, ms)));
}

void CVqAVPageViewUi::KillTimer(unsigned id)
{
    if (id == CVqAVPageView::kRepaintTimer || id == CVqAVPageView::kHistoryTimer)
        mTimers[id - 1].Stop();
}

void CVqAVPageViewUi::RunLater(std::function<void()> work) { CallAfter(std::move(work)); }

cairo_t* CVqAVPageViewUi::AcquireDrawContext() { return mCanvas->AcquireContext(); }

void CVqAVPageViewUi::ReleaseDrawContext(cairo_t* cr) { mCanvas->ReleaseContext(cr); }

void CVqAVPageViewUi::ToggleOverlay(const vq::ui::OverlayShape& shape) { mCanvas->ToggleOverlay(shape); }

void CVqAVPageViewUi::AddOverlay(const vq::ui::OverlayShape& shape) { mCanvas->AddOverlay(shape); }

bool CVqAVPageViewUi::OpenTextBox(ASInt32 x, ASInt32 y, const std::string& title, const std::string& body)
{
    if (!mTextBox)
        mTextBox = new CVqAVPageViewTooltip(mCanvas);
    else
        mTextBox->Hide();
    mTextBox->Move(x, y);
    mTextBox->Raise();
    mTextBox->SetText(title, body);
    mTextBox->Show();
    return mTextBox->IsShown();
}

void CVqAVPageViewUi::HideTextBox()
{
    if (mTextBox)
        mTextBox->Hide();
}

void CVqAVPageViewUi::OnMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    // A left press is the view's own: it takes the focus itself before the
    // tool runs. Passed on, the toolkit would focus this window again after
    // the tool, taking the tab back from a document the click opened.
    if (type != wxEVT_LEFT_DOWN && type != wxEVT_LEFT_DCLICK)
        event.Skip();
    if (!mView)
        return;
    // A press inside a modal loop of the view (another window's message
    // reaching it) starts nothing.
    if (mView->IsTracking())
        return;
    const bool outer = !mInEvent;
    const wxPoint saved = mEventPoint;
    mInEvent = true;
    mEventPoint = event.GetPosition();
    // A tool may close the document, and this window with it.
    wxWeakRef<wxWindow> alive(this);
    VqAVGuardedCall([&] {
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
            const int slop = std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_X, this), 4);
            int interval = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, this);
            if (interval <= 0)
                interval = 400;
            const int count = mClicks.Press(type == wxEVT_LEFT_DCLICK, event.GetTimestamp(), mEventPoint.x,
                                            mEventPoint.y, interval, slop);
            if (count == 3)
                mView->OnLButtonTripleClk();
            else if (count == 2)
                mView->OnLButtonDblClk();
            else
                mView->OnLButtonDown();
        }
        else if (type == wxEVT_RIGHT_DOWN)
            mView->OnRButtonDown();
        else if (type == wxEVT_MIDDLE_DOWN)
            mView->OnMButtonDown();
        else if (type == wxEVT_MOTION) {
            // The cursor first, as the pointer's page becomes the active one.
            mView->OnSetCursor();
            mView->OnMouseMove(mEventPoint.x, mEventPoint.y);
        } else if (type == wxEVT_LEAVE_WINDOW)
            mView->OnMouseLeave();
    });
    if (!alive)
        return;
    mEventPoint = saved;
    mInEvent = !outer;
}

void CVqAVPageViewUi::OnKey(wxKeyEvent& event)
{
    if (!mView) {
        event.Skip();
        return;
    }
    bool used = false;
    const wxEventType type = event.GetEventType();
    const int outerModifiers = mKeyModifiers;
    mKeyModifiers = (event.ShiftDown() ? kAVModShift : 0) | (event.ControlDown() ? kAVModControl : 0);
    wxWeakRef<wxWindow> alive(this);
    VqAVGuardedCall([&] {
        if (type == wxEVT_KEY_DOWN) {
            if (const int key = vq::ui::VirtualKeyOf(event.GetKeyCode()))
                used = mView->OnKeyDown(key);
        } else if (type == wxEVT_KEY_UP) {
            mView->OnKeyUp();
        } else if (type == wxEVT_CHAR) {
            const wxChar c = event.GetUnicodeKey();
            if (c == WXK_NONE)
                return;
            // A character beyond 16 bits comes as its two UTF-16 halves.
            const auto code = static_cast<std::uint32_t>(c);
            if (code > 0xFFFF) {
                const std::uint32_t v = code - 0x10000;
                used = mView->OnChar(static_cast<ASUns16>(0xD800 + (v >> 10)));
                used = mView->OnChar(static_cast<ASUns16>(0xDC00 + (v & 0x3FF))) || used;
            } else {
                used = mView->OnChar(static_cast<ASUns16>(code));
            }
        }
    });
    if (alive)
        mKeyModifiers = outerModifiers;
    // Keys the view does not use go on to the frame (its key table).
    if (!used)
        event.Skip();
}

AVDevPoint CVqAVPageViewUi::PointerPosition()
{
    if (mInEvent)
        return {mEventPoint.x, mEventPoint.y};
    const wxPoint p = mCanvas->ScreenToClient(mLoopInput.screenPosition ? mLoopInput.screenPosition() : wxGetMousePosition());
    return {p.x, p.y};
}

AVDevPoint CVqAVPageViewUi::ClientToScreen(AVDevPoint client)
{
    const wxPoint p = mCanvas->ClientToScreen(wxPoint(client.x, client.y));
    return {p.x, p.y};
}

void CVqAVPageViewUi::TakeFocus() { mCanvas->SetFocus(); }

void CVqAVPageViewUi::PaintPending() { mCanvas->Update(); }

AVTrackEnd CVqAVPageViewUi::TrackMouse(const std::function<void(AVDevPoint client)>& track, unsigned repeatMs)
{
    vq::ui::MouseLoopInput input = mLoopInput;
    // The middle button drags as the left one does.
    if (!input.leftDown)
        input.leftDown = [] { return vq::ui::IsLeftButtonDown() || vq::ui::IsMiddleButtonDown(); };
    // Inside the loop the pointer is the loop's, not the message's that
    // started it.
    const bool inEvent = mInEvent;
    mInEvent = false;
    wxWeakRef<wxWindow> alive(this);
    const vq::ui::MouseLoopEnd end = vq::ui::RunMouseLoop(
        mCanvas, [&](const wxPoint& p) { track({p.x, p.y}); }, input, repeatMs);
    if (!alive)
        return AVTrackEnd::Quit;
    mInEvent = inEvent;
    switch (end) {
    case vq::ui::MouseLoopEnd::Released: return AVTrackEnd::Released;
    case vq::ui::MouseLoopEnd::Escape: return AVTrackEnd::Escape;
    default: return AVTrackEnd::Quit;
    }
}
