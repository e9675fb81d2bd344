#pragma once
// Our own icons, drawn as SVG files in platform/ui/icons and compiled into
// the program, so no icon is looked for on disk at run time. An icon is
// known by its file name without ".svg".

#include <string>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/cursor.h>

class wxMenuItem;

namespace vq::ui {

bool HasIcon(const std::string& name);
// The icon at any size; an empty bundle when there is no such icon.
wxBitmapBundle IconBundle(const std::string& name);
// The icon drawn at size by size pixels, and shown at that size; an invalid
// bitmap when unknown.
wxBitmap IconBitmap(const std::string& name, int size);
// A picture of any shape, drawn to fit size with its proportions kept.
wxBitmap IconPicture(const std::string& name, const wxSize& size);
// An image strip: the icons of names in order, each size by size, so an
// image is addressed by its index. An unknown name takes a blank
// (transparent) image, so the indexes of the rest hold.
std::vector<wxBitmap> ImageStrip(const std::vector<std::string>& names, int size);
// A cursor drawn from an icon at 32 by 32 pixels with its hot spot at
// (hotX, hotY); the arrow when there is no such icon.
wxCursor IconCursor(const std::string& name, int hotX, int hotY);
// GTK hides the images of menu entries unless an entry asks otherwise: makes
// an appended entry that has an image show it.
void ShowMenuImage(wxMenuItem* item);

}  // namespace vq::ui
