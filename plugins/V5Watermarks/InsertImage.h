#pragma once
// Insert > Graphics > Image: a JPEG or TIFF file put on the current page,
// turned with the page, shrunk to 80 % of the crop box when larger than it,
// and centred on it. Not undoable.

#include <string>

#include "core/hft/VqTypes.h"

namespace watermarks {

// The file the user chose ("All supported Images" of JPEG and TIFF);
// false when cancelled. The program asks the desktop's dialog.
using ImageFileChooser = bool (*)(std::string& path);
void SetImageFileChooser(ImageFileChooser chooser);

// The image file on page pageIndex of doc, in front of its content; false
// when the file cannot be read or the page cannot take it.
bool InsertImageOnPage(PDDoc doc, ASInt32 pageIndex, const std::string& path);

// The ribbon button's command: the chosen file on the active document's
// current page, then the object selection tool. Every failure ends it
// silently.
ASBool InsertImageOnCurrentPage(void* data = nullptr);

}  // namespace watermarks
