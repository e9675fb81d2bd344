#pragma once
// Pictures of what a user sees on the display: the whole screen, or one
// window's part of it, as the tests and the preview tool keep them.

#include <cairo.h>

#include <initializer_list>
#include <string>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

namespace vqtest {

// The part of the screen in rect (the whole screen when it is empty), read
// from the display server at the moment of the call. (The toolkit's screen
// device context hands out its first picture again on every later call.)
wxImage CaptureScreen(wxRect rect = {});

// Whether a window of any program on the display is mapped whose window
// type (as the toolkit marks dialogs, alerts, menus and drop-down lists) is
// one of kinds: "DIALOG", "POPUP_MENU", ...
bool WindowOfTypeShown(std::initializer_list<const char*> kinds);
inline bool DialogShown() { return WindowOfTypeShown({"DIALOG"}); }
// A menu or a drop-down list.
inline bool PopupMenuShown() { return WindowOfTypeShown({"POPUP_MENU", "DROPDOWN_MENU", "COMBO", "MENU"}); }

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
