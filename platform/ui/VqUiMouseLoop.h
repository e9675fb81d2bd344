#pragma once
// The modal mouse loops of drags, rubber bands, text tracking and panning
// keep their synchronous form: the window captures the mouse and a nested
// loop polls the mouse until the left button is released or Escape is
// pressed, dispatching only paint and timer events meanwhile (so the view
// redraws its overlay, but no command or click starts anything else).

#include <functional>

class wxWindow;
class wxPoint;

namespace vq::ui {

enum class MouseLoopEnd {
    Released,  // the left button went up
    Escape,    // Escape was pressed; the caller undoes what it tracked
    Quit,      // the window went away or no event loop can run
};

// track gets the mouse position in window's client pixels at each poll.
// The mouse is captured for the loop's duration and released on every end.
MouseLoopEnd RunMouseLoop(wxWindow* window, const std::function<void(const wxPoint&)>& track);

}  // namespace vq::ui
