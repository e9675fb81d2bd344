#pragma once
// libtiff on the library's files. The handle reads, writes and seeks the
// CBPFile through procedures of its own, so closing it never closes the
// file, which stays its owner's. Its errors and warnings go to handlers of
// this handle only (no process-wide handler that another module compiling
// the library could replace): an error stores 18025 with libtiff's text,
// cut to 1,024 bytes on a character boundary; warnings are dropped.

#include <tiffio.h>

#include <string>

#include "Libraries/ZURid/Utilities/CBPFile.h"

namespace ZURID_NS {

// Longest libtiff text kept with 18025, in bytes.
inline constexpr std::size_t kBPTiffMessageBytes = 1024;

// Opens libtiff on an open file with a libtiff mode ("r", "rC", "wC", ...);
// name is what libtiff's messages call the file. Null when libtiff refuses
// the file (its error stored). Closed with TIFFClose.
TIFF* BPTiffOpen(CBPFile& file, const char* name, const char* mode);

// text cut to at most maxBytes without splitting a UTF-8 character.
std::string BPCutText(const std::string& text, std::size_t maxBytes);

}  // namespace ZURID_NS

using ZURID_NS::BPTiffOpen;
