#pragma once
// Window services that callers reach without naming toolkit types: starting
// the toolkit, pumping events, timers by id, the idle hook, key and mouse
// state, the beep, clipboard text, opening an address and starting a program.
// Everything runs on the user-interface thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vq::ui {

// Starts the toolkit for a process that has no application object of its own
// (tests, tools); false when there is no display. Stop once at the end.
bool StartToolkit(int& argc, char** argv);
void StopToolkit();

// The program's name, the title of message boxes and dialogs that name none
// (as a desktop program's boxes carry its name); kept by the toolkit, so the
// plug-ins' copies of this layer read the same name.
void SetProgramName(const std::string& name);
std::string ProgramName();

// A failed toolkit assertion is written to the diagnostic output with its
// place, instead of the toolkit's dialog, which a user can do nothing with.
void LogToolkitAssertions();

// Ends the newest modal dialog that is shown, as its Cancel would, without
// asking it; false when none is left. Its caller's loop returns at the
// next turn, so windows can then be destroyed without destroying a dialog
// that a caller still holds.
bool EndNewestModalDialog();

// Closes the newest menu that is shown, as Escape would, with nothing
// chosen; false when none is. A popup menu's loop returns at the next turn,
// so the windows under it can then be destroyed.
bool EndNewestPopupMenu();

// Handles every event that is waiting, without waiting for more; true when
// the application is quitting (the caller should stop its work).
bool PumpPendingEvents();

// While it lives, the program's windows take no keyboard or mouse input, so
// that events pumped during a long operation cannot close or change what it
// works on; painting goes on. Does nothing without the toolkit.
class InputBlock {
public:
    InputBlock();
    ~InputBlock();
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

private:
    void* mDisabler = nullptr;
};

// A timer by caller's id: proc runs on the user-interface thread every
// interval; intervals below 10 ms (0 included) are 10 ms, the shortest.
// Setting an id again replaces its timer.
using TimerProc = std::function<void(unsigned id)>;
void SetTimer(unsigned id, unsigned intervalMs, TimerProc proc);
// A timer that only watches for something (a signal, a message from another
// process): a tick alone brings no idle-time work (the windows' states asked
// again). What its proc does through the windows brings it as usual.
void SetWatchTimer(unsigned id, unsigned intervalMs, TimerProc proc);
// False when no timer has id.
bool KillTimer(unsigned id);

// Runs at idle time, after the waiting events; an empty hook removes it.
void SetIdleHook(std::function<void()> hook);

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool space = false;  // the space bar, held as a modifier by the tools
};
Modifiers GetModifiers();
bool IsLeftButtonDown();
bool IsMiddleButtonDown();
// The mouse position in screen pixels.
void GetMousePosition(int& x, int& y);

// The Windows virtual-key number of a toolkit key code, which the program's
// key handling is written in (letters and digits are their upper-case
// character); 0 for keys without one.
int VirtualKeyOf(int toolkitKeyCode);

void Beep();

// UTF-8 text on the clipboard; false when the clipboard cannot be opened (or
// holds no text, for the read).
bool SetClipboardText(const std::string& text);
bool GetClipboardText(std::string& text);
// The primary selection's text (what was last selected in any program, which
// a middle click pastes); false when it holds none.
bool GetPrimarySelectionText(std::string& text);
// An image on the clipboard: rows of 32-bit pixels 0xXXRRGGBB (the high
// byte unused), stride bytes apart. False when the clipboard cannot be
// opened or the image is empty.
bool SetClipboardImage(int width, int height, const unsigned char* pixels, int stride);
// The size of the image the clipboard holds; false when it holds none.
bool GetClipboardImageSize(int& width, int& height);
// The image the clipboard holds as rows of 32-bit pixels 0x00RRGGBB, width * 4
// bytes apart (the layout SetClipboardImage takes); the clipboard keeps it.
// False when it holds none.
bool GetClipboardImage(int& width, int& height, std::vector<std::uint32_t>& pixels);
// A Delete key press to the window that has the keyboard focus; false when
// no window has it.
bool SendDeleteKeyToFocus();

// Opens an address or a file with the desktop's handler (xdg-open), started
// without a shell so no character of the address is interpreted; false when
// the handler cannot be started. The handler started, failed runs later, from
// the event loop, if it ends with an error (it found no program to open the
// target).
bool OpenWithDesktop(const std::string& target, std::function<void()> failed = {});
// While set, OpenWithDesktop calls the hook instead (tests); an empty hook
// restores the desktop's handler.
using OpenWithDesktopHook = std::function<bool(const std::string& target)>;
void SetOpenWithDesktopHook(OpenWithDesktopHook hook);
// Shows a file selected in the desktop's file manager (its D-Bus ShowItems
// call, answered later); when the file manager cannot be asked, or answers
// with an error, the file's folder opens with OpenWithDesktop. False when
// neither could be started.
bool RevealInFileManager(const std::string& path);
// While set, RevealInFileManager calls the hook instead (tests).
void SetRevealHook(std::function<bool(const std::string& path)> hook);
// Starts program with the arguments (argv[1]...), without a shell, and does
// not wait; false when it cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace vq::ui
