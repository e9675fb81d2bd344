#pragma once
// Pictures the marks take beyond JPEG and TIFF: BMP, GIF and PNG files of
// every kind (palette, grey, with alpha, 16 bits a sample), read through the
// toolkit's image handlers, the one reader the stamps and the watermarks
// share.

#include <string>

namespace marks {

// Whether the mark writers read a file of this type (BPFileType) only
// through PictureAsJpeg.
bool NeedsPictureConversion(int fileType);

// The picture as a JPEG file in the private temporary folder, any
// transparency laid over white; empty when it cannot be read or written.
// The caller removes the file once it has read it.
std::string PictureAsJpeg(const std::string& path);

}  // namespace marks
