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

// libtiff, opened at its first use: few documents meet a TIFF, and the
// library with the codecs it brings costs a process that links this one
// several milliseconds at its start (the window toolkit brings its own, so
// the gain is for processes without windows).
struct BPTiffApi {
    decltype(&TIFFOpenOptionsAlloc) openOptionsAlloc = nullptr;
    decltype(&TIFFOpenOptionsFree) openOptionsFree = nullptr;
    decltype(&TIFFOpenOptionsSetErrorHandlerExtR) openOptionsSetErrorHandlerExtR = nullptr;
    decltype(&TIFFOpenOptionsSetWarningHandlerExtR) openOptionsSetWarningHandlerExtR = nullptr;
    decltype(&TIFFClientOpenExt) clientOpenExt = nullptr;
    decltype(&TIFFClose) close = nullptr;
    decltype(&TIFFCleanup) cleanup = nullptr;
    decltype(&TIFFFlush) flush = nullptr;
    decltype(&TIFFGetField) getField = nullptr;
    decltype(&TIFFGetFieldDefaulted) getFieldDefaulted = nullptr;
    decltype(&TIFFSetField) setField = nullptr;
    decltype(&TIFFIsTiled) isTiled = nullptr;
    decltype(&TIFFNumberOfStrips) numberOfStrips = nullptr;
    decltype(&TIFFStripSize) stripSize = nullptr;
    decltype(&TIFFVStripSize) vStripSize = nullptr;
    decltype(&TIFFRawStripSize) rawStripSize = nullptr;
    decltype(&TIFFDefaultStripSize) defaultStripSize = nullptr;
    decltype(&TIFFReadRawStrip) readRawStrip = nullptr;
    decltype(&TIFFReadEncodedStrip) readEncodedStrip = nullptr;
    decltype(&TIFFWriteEncodedStrip) writeEncodedStrip = nullptr;
    decltype(&TIFFWriteScanline) writeScanline = nullptr;
    decltype(&TIFFSwabArrayOfShort) swabArrayOfShort = nullptr;
};

// Null when libtiff or one of its functions is missing. Every handle comes
// from BPTiffOpen, so code holding one may take the functions as there.
const BPTiffApi* BPTiffLibrary();
inline const BPTiffApi& BPTiff() { return *BPTiffLibrary(); }

// Opens libtiff on an open file with a libtiff mode ("r", "rC", "wC", ...);
// name is what libtiff's messages call the file. Null when libtiff refuses
// the file or cannot be loaded (the error stored). Closed with BPTiff().close.
TIFF* BPTiffOpen(CBPFile& file, const char* name, const char* mode);

// text cut to at most maxBytes without splitting a UTF-8 character.
std::string BPCutText(const std::string& text, std::size_t maxBytes);

}  // namespace ZURID_NS

using ZURID_NS::BPTiff;
using ZURID_NS::BPTiffOpen;
