#include "tests/support/ScreenCapture.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <wx/utils.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the toolkit's
// headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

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

}  // namespace

wxImage CaptureScreen(wxRect rect)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (rect.IsEmpty())
        rect = wxRect(0, 0, attributes.width, attributes.height);
    rect.Intersect(wxRect(0, 0, attributes.width, attributes.height));
    wxImage image;
    if (XImage* shot = rect.IsEmpty() ? nullptr
                                      : XGetImage(display, root, rect.x, rect.y, static_cast<unsigned>(rect.width),
                                                  static_cast<unsigned>(rect.height), AllPlanes, ZPixmap)) {
        image.Create(rect.width, rect.height, false);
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
            XDestroyImage(shot);
            XCloseDisplay(display);
            return image;
        }
        for (int y = 0; y < rect.height; ++y) {
            for (int x = 0; x < rect.width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, Channel(pixel, shot->red_mask), Channel(pixel, shot->green_mask),
                             Channel(pixel, shot->blue_mask));
            }
        }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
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
