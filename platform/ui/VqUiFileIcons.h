#pragma once
// The picture the desktop shows for a kind of file: its MIME type guessed
// from the name, drawn from the icon theme.

#include <string>

#include <wx/bitmap.h>

namespace vq::ui {

// The theme's icon of the file's type, size pixels square; the theme's
// generic file icon when the type has none. Never reads the file.
wxBitmap FileTypeBitmap(const std::string& fileName, int size);

}  // namespace vq::ui
