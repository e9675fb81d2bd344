#pragma once
// Message boxes with the button sets and results the dialogs compare, and
// the dialog fonts. Tests replace the box with a hook, so code that asks the
// user runs without a person at the screen.

#include <functional>
#include <string>

#include "platform/ui/model/VqUiSaveChanges.h"

class wxWindow;

namespace vq::ui {

// Button sets, icons and default button, combined by or.
enum MessageBoxType : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbButtonMask = 0xF,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbIconMask = 0xF0,
    kMbDefaultButton2 = 0x100,
    kMbDefaultButton3 = 0x200,
};

// Shows text with the buttons of type, modal to parent (null: the active
// window); the result is one of kIdOk ... kIdNo of the pressed button. An
// empty caption is the program's name (ProgramName), for the hook too.
int MessageBox(wxWindow* parent, const std::string& text, const std::string& caption, unsigned type);

// "Save changes to NAME?" with Yes, No and Cancel, as a box of MessageBox;
// closing the box is Cancel.
SaveAnswer AskSaveChanges(wxWindow* parent, const std::string& name, const std::string& caption);

// The window a modal dialog or message box belongs to: parent when one is
// given, else the active top-level window when it has a title bar (not a
// ribbon panel shown over the bar, nor a pop-up), else the newest modal
// dialog that is shown, else the shown main frame; null when there is none.
// A dialog without an owner may be stacked below the main window by the
// window manager, where the user cannot reach it.
wxWindow* ModalParent(wxWindow* parent);
// Whether window, shown, may own a dialog: a top-level window with a title
// bar, a dialog or the main frame.
bool CanOwnDialogs(wxWindow* window);

// While set, MessageBox calls the hook instead of showing a box; an empty
// hook restores the box.
using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, unsigned type)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Ends the newest message box that is shown, as its Cancel would; false
// when none is.
bool EndNewestMessageBox();
// True while a hook is set: other modal messages (the program's alerts) ask
// it too.
bool MessageBoxHookSet();

}  // namespace vq::ui
