#pragma once
// The modal mouse loops of drags, rubber bands, text tracking and panning
// keep their synchronous form: the window captures the mouse and a nested
// loop polls the mouse until the left button is released, Escape or the
// right button is pressed, or the capture is lost, dispatching only paint and timer events meanwhile (so the view
// redraws its overlay, but no command or click starts anything else).

#include <functional>

#include <wx/gdicmn.h>

class wxWindow;

namespace vq::ui {

enum class MouseLoopEnd {
    Released,  // the left button went up
    Escape,    // Escape or the right button was pressed; the caller undoes what it tracked
    Quit,      // the window went away, lost the capture, or no event loop can run
};

// Where the loop reads the mouse and the keyboard; empty members read the
// real state (tests drive the loop through their own).
struct MouseLoopInput {
    std::function<bool()> leftDown;
    std::function<bool()> escapeDown;
    std::function<wxPoint()> screenPosition;
    std::function<bool()> rightDown;
};

// track gets the mouse position in window's client pixels whenever it
// changes, and, with repeatMs, again each time that long has passed while it
// stays (a drag that scrolls while the pointer is held outside the window).
// The mouse is captured for the loop's duration and released on every end.
MouseLoopEnd RunMouseLoop(wxWindow* window, const std::function<void(const wxPoint&)>& track,
                          const MouseLoopInput& input = {}, unsigned repeatMs = 0);

}  // namespace vq::ui
