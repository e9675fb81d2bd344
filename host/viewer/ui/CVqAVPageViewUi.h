#pragma once
// The window of a page view: the document's tab, holding the drawing
// surface (an OverlayView whose picture the view paints), the two scroll
// bars and the corner box between them, the two one-shot timers and the
// text box. It hands sizes, paints, timers, scroll bar moves, the wheel,
// the mouse buttons, pointer moves and keys to the view, runs the view's
// modal mouse loops, and does what the view asks of its window.

#include <string>
#include <vector>

#include <wx/timer.h>
#include <wx/window.h>

#include "host/viewer/PageViewTracking.h"
#include "host/viewer/CVqAVPageViewWindow.h"
#include "platform/ui/VqUiMouseLoop.h"

class CVqAVPageView;
class CVqAVPageViewTooltip;
class wxScrollBar;
class wxScrollEvent;

namespace vq::ui {
class OverlayView;
}

class CVqAVPageViewUi : public wxWindow, public CVqAVPageViewWindow {
public:
    // Attaches itself to view; detaches when it goes.
    CVqAVPageViewUi(wxWindow* parent, CVqAVPageView& view);
    ~CVqAVPageViewUi() override;

    CVqAVPageView* View() const { return mView; }
    vq::ui::OverlayView* Canvas() const { return mCanvas; }
    wxScrollBar* Bar(bool vertical) const { return vertical ? mVert : mHorz; }
    wxWindow* CornerBox() const { return mCorner; }
    CVqAVPageViewTooltip* TextBox() const { return mTextBox; }

    AVDevSize ClientSize() override;
    bool IsVisible() override;
    ASInt32 DpiX() override;
    ASInt32 DpiY() override;
    void* Handle() override;
    void PlaceScrollBar(bool vertical, const AVDevRect& rect, bool shown) override;
    void PlaceCornerBox(const AVDevRect& rect, bool shown) override;
    void SetScrollInfo(bool vertical, ASInt32 min, ASInt32 max, ASInt32 page, ASInt32 pos) override;
    ASInt32 ThumbPosition(bool vertical) override;
    void ScrollContents(ASInt32 dx, ASInt32 dy) override;
    void RedrawNow() override;
    void Invalidate(const std::vector<AVDevRect>& rects) override;
    void SetTimer(unsigned id, unsigned ms) override;
    void KillTimer(unsigned id) override;
    void RunLater(std::function<void()> work) override;
    cairo_t* AcquireDrawContext() override;
    void ReleaseDrawContext(cairo_t* cr) override;
    void ToggleOverlay(const vq::ui::OverlayShape& shape) override;
    void AddOverlay(const vq::ui::OverlayShape& shape) override;
    bool OpenTextBox(ASInt32 x, ASInt32 y, const std::string& title, const std::string& body) override;
    void HideTextBox() override;
    AVDevPoint PointerPosition() override;
    int KeyMessageModifiers() override { return mKeyModifiers; }
    AVDevPoint ClientToScreen(AVDevPoint client) override;
    void TakeFocus() override;
    void PaintPending() override;
    AVTrackEnd TrackMouse(const std::function<void(AVDevPoint client)>& track, unsigned repeatMs) override;

    // Where the modal mouse loops read the buttons, Escape and the pointer;
    // empty members read the real ones (tests drive the loops through it).
    void SetMouseLoopInput(vq::ui::MouseLoopInput input) { mLoopInput = std::move(input); }

protected:
    // The modal loops' input, for windows that float over the page (the
    // main program's pop-up notes).
    vq::ui::MouseLoopInput* LoopInput() { return &mLoopInput; }

private:
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollEvent& event, bool vertical);
    void OnWheel(wxMouseEvent& event);
    // A mouse message: its point is where the pointer is while the view
    // handles it.
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    // The surface fills what the bars leave.
    void PlaceCanvas();
    // Sizes a scroll bar, never below the toolkit's minimum.
    void PlaceBar(wxScrollBar* bar, const wxRect& rect);

    CVqAVPageView* mView;
    vq::ui::OverlayView* mCanvas = nullptr;
    wxScrollBar* mHorz = nullptr;
    wxScrollBar* mVert = nullptr;
    wxWindow* mCorner = nullptr;
    CVqAVPageViewTooltip* mTextBox = nullptr;
    wxTimer mTimers[2];
    int mWheel = 0;  // wheel rotation not yet a whole notch
    bool mInEvent = false;
    wxPoint mEventPoint;
    int mKeyModifiers = -1;  // of the key message being handled
    vq::ui::MouseLoopInput mLoopInput;
    // Tells a third click from a single press.
    ClickCounter mClicks;
};
