/*
 * Runs openbox as a child process on the current X display and answers questions about windows
 * from the properties kept on the root window and on the windows themselves. Each query opens a
 * connection of its own and gives 0, false or an empty value when the display cannot be opened.
 * Pausing stops the whole manager process with a signal, and a helper thread continues it on
 * Resume() or after a time limit, whichever comes first. The thread and the callers share mPaused
 * under mMutex, and the thread is joined before another pause or the end of the object.
 */
#include "tests/support/WindowManager.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace vqtest {

namespace {

// Closes the connection at the end of the scope. d is null when the display cannot be opened, so
// users test it first.
struct DisplayConnection {
    Display* d = XOpenDisplay(nullptr);
    ~DisplayConnection()
    {
        if (d)
            XCloseDisplay(d);
    }
};

// The window list of a property of window (type WINDOW or CARDINAL).
std::vector<unsigned long> Windows(Display* d, Window window, const char* property, Atom type)
{
    std::vector<unsigned long> out;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 entries are read. A property that is absent
    // or of another type yields an empty list.
    if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading them
        // as 32-bit integers would split every value.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return out;
}

// Waits until the manager handles requests: it sets the border sizes a
// window of ours asks for. While it starts it drops such requests, so the
// question is asked again until answered.
bool Answers(Display* d)
{
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = probe;
    ask.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    ask.xclient.format = 32;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    bool answered = false;
    for (int tick = 0; !answered && std::chrono::steady_clock::now() < end; ++tick) {
        // One tick is 20 ms, so the request goes out at ticks 0, 25, 50 and so on, about twice a
        // second, while the answer is looked for on every tick.
        if (tick % 25 == 0) {
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
            XFlush(d);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answered = !Windows(d, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
    }
    XDestroyWindow(d, probe);
    XFlush(d);
    return answered;
}

}  // namespace

WindowManager::WindowManager()
{
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    if (posix_spawnp(&mPid, "openbox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        mPid = -1;
        return;
    }
    // The manager says it runs by naming its check window on the root.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < end) {
        {
            // Opened anew each round, so a display that is not reachable yet is simply tried
            // again.
            DisplayConnection c;
            if (c.d && !Windows(c.d, DefaultRootWindow(c.d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) {
                mRunning = true;
                return;
            }
        }
        // The manager has exited and is now reaped. Its number may be reused, so it is forgotten
        // and the destructor signals nothing.
        if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
            mPid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

WindowManager::~WindowManager()
{
    // Must come first: the helper thread uses this object's members, and a stopped process would
    // not act on SIGTERM until continued.
    Resume();
    if (mPid <= 0)
        return;
    kill(mPid, SIGTERM);
    // Allows 100 waits of 20 ms, about two seconds, for an orderly exit before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(mPid, nullptr, WNOHANG) == mPid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
}

bool WindowManager::Pause(std::chrono::milliseconds longest)
{
    // Ends an earlier pause and joins its thread; assigning to a thread that is still joinable
    // would terminate the program.
    Resume();
    if (mPid <= 0)
        return false;
    {
        DisplayConnection c;
        if (!c.d || !Answers(c.d))
            return false;
    }
    kill(mPid, SIGSTOP);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPaused = true;
    }
    mResumer = std::thread([this, longest] {
        std::unique_lock<std::mutex> lock(mMutex);
        // The condition is tested before waiting, so a Resume() that comes before this thread gets
        // here is not missed. On a timeout mPaused stays true until the next Resume().
        mWake.wait_for(lock, longest, [this] { return !mPaused; });
        kill(mPid, SIGCONT);
    });
    return true;
}

void WindowManager::Resume()
{
    {
        // The lock is released before the join, since the thread needs the mutex to leave its
        // wait. Once joined, SIGCONT has been sent. Without a pause this does nothing harmful.
        std::lock_guard<std::mutex> lock(mMutex);
        mPaused = false;
    }
    mWake.notify_all();
    if (mResumer.joinable())
        mResumer.join();
}

std::vector<unsigned long> WindowManager::Stacking()
{
    // The manager lists its windows from the bottom of the stack to the top.
    DisplayConnection c;
    return c.d ? Windows(c.d, DefaultRootWindow(c.d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)
               : std::vector<unsigned long>();
}

unsigned long WindowManager::Active()
{
    DisplayConnection c;
    if (!c.d)
        return 0;
    const std::vector<unsigned long> w = Windows(c.d, DefaultRootWindow(c.d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return w.empty() ? 0 : w[0];
}

unsigned long WindowManager::TransientFor(unsigned long window)
{
    DisplayConnection c;
    Window parent = 0;
    if (!c.d || !XGetTransientForHint(c.d, window, &parent))
        return 0;
    return parent;
}

std::string WindowManager::Title(unsigned long window)
{
    DisplayConnection c;
    if (!c.d)
        return {};
    std::string title;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // 1024 units of 32 bits are 4096 bytes, so a longer title is cut there. With format 8, count
    // is in bytes.
    if (XGetWindowProperty(c.d, window, XInternAtom(c.d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(c.d, "UTF8_STRING", False), &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return title;
}

bool WindowManager::PlaceOf(unsigned long window, Place& place)
{
    DisplayConnection c;
    XWindowAttributes attributes{};
    Window child = 0;
    // The manager may put the window inside a frame, which makes its own x and y relative to that
    // frame; translating its origin to the root gives the place on the screen. The size is that of
    // the window without the frame.
    if (!c.d || !window || !XGetWindowAttributes(c.d, window, &attributes) ||
        !XTranslateCoordinates(c.d, window, DefaultRootWindow(c.d), 0, 0, &place.x, &place.y, &child))
        return false;
    place.width = attributes.width;
    place.height = attributes.height;
    return true;
}

unsigned long WindowManager::Titled(const std::string& title, bool dialog)
{
    DisplayConnection c;
    if (!c.d)
        return 0;
    const Atom dialogType = XInternAtom(c.d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Goes from the bottom up, so of several matches the lowest is returned. A window that states
    // no type counts as not a dialog.
    for (unsigned long w : Stacking()) {
        if (Title(w) != title)
            continue;
        const std::vector<unsigned long> types = Windows(c.d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        const bool isDialog = std::find(types.begin(), types.end(), dialogType) != types.end();
        if (isDialog == dialog)
            return w;
    }
    return 0;
}

unsigned long WindowManager::OfProcess(pid_t pid)
{
    DisplayConnection c;
    if (!c.d)
        return 0;
    for (unsigned long w : Stacking()) {
        const std::vector<unsigned long> owner = Windows(c.d, w, "_NET_WM_PID", XA_CARDINAL);
        if (!owner.empty() && owner[0] == static_cast<unsigned long>(pid))
            return w;
    }
    return 0;
}

bool WindowManager::PointerIn(unsigned long window)
{
    DisplayConnection c;
    if (!c.d)
        return false;
    Window at = DefaultRootWindow(c.d);
    // Follows the pointer down from the root, for instance root, frame, then client window. It
    // also succeeds when the pointer is over a child of window, since window is passed on the way.
    // A child of 0 ends the walk.
    for (int depth = 0; at && depth < 64; ++depth) {
        if (at == window)
            return true;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (!XQueryPointer(c.d, at, &root, &child, &rx, &ry, &x, &y, &mask))
            return false;
        at = child;
    }
    return false;
}

void WindowManager::Close(unsigned long window)
{
    DisplayConnection c;
    if (!c.d)
        return;
    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = window;
    ask.xclient.message_type = XInternAtom(c.d, "_NET_CLOSE_WINDOW", False);
    ask.xclient.format = 32;
    ask.xclient.data.l[0] = CurrentTime;
    ask.xclient.data.l[1] = 2;  // from a pager or the like: the user's direct wish
    // This only asks the manager to close the window and returns at once, so the window may still
    // be there afterwards.
    XSendEvent(c.d, DefaultRootWindow(c.d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
    XFlush(c.d);
}

}  // namespace vqtest

