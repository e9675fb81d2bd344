#include "tests/support/ScreenCapture.h"

#include <wx/utils.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the toolkit's
// headers.
#include <X11/Xlib.h>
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

}  // namespace vqtest
