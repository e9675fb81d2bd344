#pragma once
// A real window manager (openbox) on the test's display, and what it tells
// about the windows it manages: their stacking, which one is active and
// which window a dialog belongs to. Window tests under it see what a user's
// desktop does with the program's windows.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vqtest {

class WindowManager {
public:
    // Starts the manager on $DISPLAY and waits until it manages the screen;
    // Running() tells whether it came up.
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Running() const { return mRunning; }

    // Stops the manager, as a busy machine keeps it from answering, until
    // Resume or for at most longest; it then handles what came meanwhile
    // in order. False when it does not answer, so cannot be stopped at a
    // known point.
    bool Pause(std::chrono::milliseconds longest);
    void Resume();

    // The managed top-level windows, bottom first, as the manager stacks them.
    static std::vector<unsigned long> Stacking();
    // The window the manager gave the focus to; 0 when none.
    static unsigned long Active();
    // The window a dialog declared itself transient for; 0 when none.
    static unsigned long TransientFor(unsigned long window);
    // The first managed window whose title is title, of the dialog type or
    // not (a dialog may carry its main window's title); 0 when none.
    static unsigned long Titled(const std::string& title, bool dialog);
    static std::string Title(unsigned long window);
    // Where window stands on the screen, without the manager's border;
    // false when the display does not know it.
    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static bool PlaceOf(unsigned long window, Place& place);
    // The first managed window of the process pid; 0 when none.
    static unsigned long OfProcess(pid_t pid);
    // Asks the manager to close window, as its close button does.
    static void Close(unsigned long window);
    // True when the display's pointer stands over window or one of its
    // children, as the server stacks them now.
    static bool PointerIn(unsigned long window);

private:
    pid_t mPid = -1;
    bool mRunning = false;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mPaused = false;
    std::thread mResumer;
};

}  // namespace vqtest
