#pragma once
// Keys of modeless dialogs that the program routes itself, as the main loop
// would not give a dialog made in another module its navigation keys. A
// filter of every event sees each key press first; while no popup menu is
// open it tries the registered windows in order, and the first that is the
// top-level window of the key's target and takes the key (ProcessDialogKey)
// gets it; the event then goes no further. A dialog opened over a
// registered one keeps its own keys. A handle that is not the target's
// top-level window is passed over without being read, so a destroyed dialog
// does no harm.

#include <functional>
#include <vector>

class wxKeyEvent;
class wxWindow;

namespace vq::ui {

using DialogWindowList = std::function<std::vector<void*>()>;
// False when there is no application to filter the events of.
bool InstallDialogKeyHook(DialogWindowList windows);
// False when no hook was installed.
bool RemoveDialogKeyHook();

// A dialog's own key processing, for a key pressed in dialog: Tab and
// Shift+Tab move the focus, Enter presses the focused or the default
// button, Escape the Cancel button or else closes the dialog. True when the
// key was one of these and was used; other keys, and keys with Control or
// Alt, are left to the window.
bool ProcessDialogKey(wxWindow* dialog, wxKeyEvent& event);

}  // namespace vq::ui
