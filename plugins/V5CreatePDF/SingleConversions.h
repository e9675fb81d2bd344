#pragma once
// The conversions without the Create PDF Files dialog: one file named on
// the program's command line (slot 1 of the create service table) and the
// picture on the clipboard. Both work in the process's private temporary
// folder, use the Print ready preset and embed the source file.

#include <cstdint>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5createpdf {

// Converts the file into "<name>.pdf" (else "<name>1.pdf", "<name>2.pdf"...)
// of the temporary folder and answers it opened with its Creator set (in
// memory); null when it failed (the user was told). The caller owns it.
PDDoc ConvertFileToTempDoc(const char* input);

// The clipboard's picture as a BMP file, converted into "Untitled<n>.pdf"
// of the temporary folder and opened in a viewer window.
void CreatePDFFromClipboard();

// The clipboard as the command reads it; tests put a fake in its place
// (null restores the toolkit's). False when it holds no picture.
using ClipboardReader = bool (*)(int& width, int& height, std::vector<std::uint32_t>& pixels);
void SetClipboardReader(ClipboardReader reader);
// Whether the clipboard holds a picture (text or files do not count).
bool ClipboardHoldsPicture();

// The first free name of the temporary folder "<stem><n>.pdf" for n = first,
// first + 1, ... ("<stem>.pdf" when first is 0), taken by creating it empty
// and exclusively; empty when the folder cannot be used.
std::string TakeTempPdfName(const std::string& stem, int first);
// "Untitled<n>.pdf" from 1 on.
std::string MakeTempUntitledPath();

// A 24-bit BMP file of 32-bit pixels 0x00RRGGBB, rows top down.
bool WriteBmpFile(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace v5createpdf
