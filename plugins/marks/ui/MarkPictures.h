#pragma once
// Pictures the marks take beyond JPEG, TIFF and PNG: BMP and GIF files,
// read through the toolkit's image handlers, the one reader the stamps and
// the watermarks share, and handed to the mark writers as PNG files.

#include <string>

namespace marks {

// Whether the mark writers read a file of this type (BPFileType) only
// through PictureAsPng.
bool NeedsPictureConversion(int fileType);

// The picture as a PNG file in the private temporary folder, with its
// transparency (a GIF's clear colour, a BMP's alpha); empty when it cannot
// be read or written. The caller removes the file once it has read it.
std::string PictureAsPng(const std::string& path);

}  // namespace marks
