/*
 * Runs a drag to its end inside one function call, polling the mouse and keys roughly every 5 ms.
 * RunMouseLoop takes the capture through CaptureGuard; a pass tests the end conditions, then
 * reports the position, then dispatches events. The callback and the dispatched events may both
 * destroy the window, so a weak reference is tested after each of them.
 */
#include "platform/ui/VqUiMouseLoop.h"

#include <chrono>
#include <memory>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace vq::ui {
namespace {

class CaptureGuard {
public:
    explicit CaptureGuard(wxWindow* w) : mWindow(w)
    {
        if (!mWindow->HasCapture())
            mWindow->CaptureMouse();
    }
    ~CaptureGuard()
    {
        if (mWindow && mWindow->HasCapture())
            mWindow->ReleaseMouse();
    }

private:
    // Weak, because the window may be destroyed during the loop; the destructor then finds null
    // and releases nothing.
    wxWeakRef<wxWindow> mWindow;
};

}  // namespace

MouseLoopEnd RunMouseLoop(wxWindow* window, const std::function<void(const wxPoint&)>& track,
                          const MouseLoopInput& input, unsigned repeatMs)
{
    if (!window || !wxTheApp)
        return MouseLoopEnd::Quit;
    // Outside a running loop (start-up, tests) a loop of our own dispatches.
    std::unique_ptr<wxEventLoopBase> own;
    // Declared after own so that it is destroyed first, while the loop it made active still
    // exists.
    std::unique_ptr<wxEventLoopActivator> activate;
    if (!wxEventLoopBase::GetActive()) {
        own.reset(wxTheApp->GetTraits()->CreateEventLoop());
        activate = std::make_unique<wxEventLoopActivator>(own.get());
    }
    wxWeakRef<wxWindow> alive(window);
    CaptureGuard capture(window);
    // Another window that takes the capture ends the loop; a window that
    // never got it (not shown yet) runs the loop without.
    const bool captured = window->HasCapture();
    wxPoint last(wxDefaultCoord, wxDefaultCoord);
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastCall{};
    while (true) {
        // Cancelling is tested before the left button, so Escape pressed and the button released
        // within the same pass end as Escape.
        if (input.escapeDown ? input.escapeDown() : wxGetKeyState(WXK_ESCAPE))
            return MouseLoopEnd::Escape;
        if (input.rightDown ? input.rightDown() : wxGetMouseState().RightIsDown())
            return MouseLoopEnd::Escape;
        if (captured && !window->HasCapture())
            return MouseLoopEnd::Quit;
        if (!(input.leftDown ? input.leftDown() : wxGetMouseState().LeftIsDown()))
            return MouseLoopEnd::Released;
        const wxPoint p =
            window->ScreenToClient(input.screenPosition ? input.screenPosition() : wxGetMouseState().GetPosition());
        const Clock::time_point now = Clock::now();
        // With repeatMs 50 a resting pointer is reported again on the first pass at least 50 ms
        // after the last call; with 0 only a changed position counts.
        if (track && (p != last || (repeatMs > 0 && now - lastCall >= std::chrono::milliseconds(repeatMs)))) {
            last = p;
            lastCall = now;
            track(p);
            if (!alive)
                return MouseLoopEnd::Quit;
        }
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (!loop)
            return MouseLoopEnd::Quit;
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_TIMER);
        if (!alive)
            return MouseLoopEnd::Quit;
        wxMilliSleep(5);
    }
}

}  // namespace vq::ui
