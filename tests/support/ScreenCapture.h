#pragma once
// Pictures of what a user sees on the display: the whole screen, or one
// window's part of it, as the tests and the preview tool keep them.

#include <cairo.h>

#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

namespace vqtest {

// The part of the screen in rect (the whole screen when it is empty).
inline wxImage CaptureScreen(wxRect rect = {})
{
    if (rect.IsEmpty()) {
        int width = 0, height = 0;
        wxDisplaySize(&width, &height);
        rect = wxRect(0, 0, width, height);
    }
    wxBitmap shot(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        // The toolkit reads the screen through a cairo surface that keeps
        // what it read the first time; the screen has changed since.
        if (auto* cr = static_cast<cairo_t*>(screen.GetHandle()))
            cairo_surface_mark_dirty(cairo_get_target(cr));
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return shot.ConvertToImage();
}

// Saves image as a PNG; false when it cannot be written.
inline bool SavePng(const wxImage& image, const std::string& path)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    return image.IsOk() && image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

// Whether the picture shows anything: not all one colour.
inline bool ShowsSomething(const wxImage& image)
{
    for (int y = 0; y < image.GetHeight(); y += 7)
        for (int x = 0; x < image.GetWidth(); x += 7)
            if (image.GetRed(x, y) != image.GetRed(0, 0) || image.GetBlue(x, y) != image.GetBlue(0, 0))
                return true;
    return false;
}

}  // namespace vqtest
