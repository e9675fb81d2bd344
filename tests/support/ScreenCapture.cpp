#include "tests/support/ScreenCapture.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <wx/utils.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the toolkit's
// headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace vqtest {

namespace {

int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A colour channel of a pixel scaled to 0..255.
unsigned char Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    const unsigned long max = mask >> Shift(mask);
    return static_cast<unsigned char>(((pixel & mask) >> Shift(mask)) * 255 / max);
}

// The screen's pixels in an image of rect's size, read from shot's rows.
wxImage FromXImage(XImage* shot, const wxRect& rect)
{
    wxImage image(rect.width, rect.height, false);
    unsigned char* rgb = image.GetData();
    if (shot->bits_per_pixel == 32 && shot->red_mask == 0xFF0000 && shot->green_mask == 0xFF00 &&
        shot->blue_mask == 0xFF) {
        // The usual depth-24 screen, read straight from the rows: tests
        // that wait for the screen capture it often.
        const bool msbFirst = shot->byte_order == MSBFirst;
        for (int y = 0; y < rect.height; ++y) {
            const auto* row = reinterpret_cast<const unsigned char*>(shot->data) +
                              static_cast<std::ptrdiff_t>(y) * shot->bytes_per_line;
            for (int x = 0; x < rect.width; ++x, row += 4, rgb += 3) {
                rgb[0] = msbFirst ? row[1] : row[2];
                rgb[1] = msbFirst ? row[2] : row[1];
                rgb[2] = msbFirst ? row[3] : row[0];
            }
        }
        return image;
    }
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            image.SetRGB(x, y, Channel(pixel, shot->red_mask), Channel(pixel, shot->green_mask),
                         Channel(pixel, shot->blue_mask));
        }
    }
    return image;
}

// An X error of the calls in its lifetime is noted instead of ending the
// process (Xlib's default) or failing the toolkit's handler: a server that
// cannot share memory with the test refuses the segment that way.
class ErrorTrap {
public:
    ErrorTrap() : previous_(XSetErrorHandler(&ErrorTrap::Note)) { failed_ = false; }
    ~ErrorTrap() { XSetErrorHandler(previous_); }
    bool Failed(Display* display) const
    {
        XSync(display, False);
        return failed_;
    }

private:
    static int Note(Display*, XErrorEvent*)
    {
        failed_ = true;
        return 0;
    }
    static inline bool failed_ = false;
    int (*previous_)(Display*, XErrorEvent*);
};

// One connection to the display for every picture of a test, and a block
// of memory shared with the server that holds a whole screen: the server
// writes each picture there instead of sending megabytes through the
// socket, which tests that wait for the screen did many times a second.
// Where the server shares no memory, pictures come through the socket.
// The connection and the segment go with the process.
class ScreenReader {
public:
    wxImage Capture(wxRect rect)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!Connect())
            return {};
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, root, &attributes);
        if (rect.IsEmpty())
            rect = wxRect(0, 0, attributes.width, attributes.height);
        rect.Intersect(wxRect(0, 0, attributes.width, attributes.height));
        if (rect.IsEmpty())
            return {};
        const auto width = static_cast<unsigned>(rect.width), height = static_cast<unsigned>(rect.height);
        if (shared_ && rect.width <= sharedWidth_ && rect.height <= sharedHeight_) {
            const int screen = DefaultScreen(display_);
            if (XImage* shot = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                               static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap,
                                               segment_.shmaddr, &segment_, width, height)) {
                wxImage image;
                const ErrorTrap trap;
                if (XShmGetImage(display_, root, shot, rect.x, rect.y, AllPlanes) && !trap.Failed(display_))
                    image = FromXImage(shot, rect);
                // The memory is the segment's, not the picture's.
                shot->data = nullptr;
                XDestroyImage(shot);
                if (image.IsOk())
                    return image;
            }
        }
        wxImage image;
        if (XImage* shot = XGetImage(display_, root, rect.x, rect.y, width, height, AllPlanes, ZPixmap)) {
            image = FromXImage(shot, rect);
            XDestroyImage(shot);
        }
        return image;
    }

private:
    bool Connect()
    {
        if (display_)
            return true;
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return false;
        const int screen = DefaultScreen(display_);
        sharedWidth_ = DisplayWidth(display_, screen);
        sharedHeight_ = DisplayHeight(display_, screen);
        if (!XShmQueryExtension(display_))
            return true;
        const std::size_t bytes = static_cast<std::size_t>(sharedWidth_) * static_cast<std::size_t>(sharedHeight_) * 4;
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0)
            return true;
        void* at = shmat(segment_.shmid, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            return true;
        }
        segment_.shmaddr = static_cast<char*>(at);
        segment_.readOnly = False;
        bool attached = false;
        {
            const ErrorTrap trap;
            attached = XShmAttach(display_, &segment_) && !trap.Failed(display_);
        }
        // Marked for removal once both sides hold it: it goes when they
        // let go of it, however the test ends.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (attached)
            shared_ = true;
        else
            shmdt(segment_.shmaddr);
        return true;
    }

    std::mutex mutex_;
    Display* display_ = nullptr;
    XShmSegmentInfo segment_{};
    bool shared_ = false;
    int sharedWidth_ = 0;
    int sharedHeight_ = 0;
};

}  // namespace

wxImage CaptureScreen(wxRect rect)
{
    // Never destroyed: the display may be gone by the time statics end.
    static ScreenReader* const reader = new ScreenReader;
    return reader->Capture(rect);
}

namespace {

// Whether window, or a window it holds (a window manager's frame holds the
// program's), is mapped and of the type dialog names.
bool HoldsWindowOf(Display* display, Window window, Atom type, const std::vector<Atom>& kinds, int depth)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after, &data) ==
            Success &&
        data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && format == 32; ++i)
            found = found || std::find(kinds.begin(), kinds.end(), atoms[i]) != kinds.end();
        XFree(data);
    }
    if (found || depth == 0)
        return found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i)
            found = HoldsWindowOf(display, children[i], type, kinds, depth - 1);
        if (children)
            XFree(children);
    }
    return found;
}

}  // namespace

bool WindowOfTypeShown(std::initializer_list<const char*> kinds)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    std::vector<Atom> atoms;
    for (const char* kind : kinds)
        atoms.push_back(XInternAtom(display, (std::string("_NET_WM_WINDOW_TYPE_") + kind).c_str(), False));
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    bool found = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i)
            found = HoldsWindowOf(display, children[i], type, atoms, 1);
        if (children)
            XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace vqtest
