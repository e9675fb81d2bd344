#pragma once
// Text strings of a document (Info values, the base URL) as the document
// properties show and write them: read whole, as UTF-8, from PDFDocEncoding
// or from UTF-16BE with its byte-order mark; written in PDFDocEncoding when
// every character survives that, else as UTF-16BE with the mark. Nothing is
// cut and nothing is dropped on the way. The conversions go through the
// core's PDFDocEncoding services.

#include <string>
#include <string_view>

#include "core/hft/VqTypes.h"

// UTF-8 of the bytes of a PDF text string; empty when they cannot be read.
std::string PdfTextToUtf8(std::string_view bytes);
// The bytes a PDF text string of utf8 is written as.
std::string Utf8ToPdfText(const std::string& utf8);

// The text at key of dict as UTF-8; empty for a missing key, a value that
// is no string, or any error of the core.
std::string ReadInfoText(CosObj dict, const char* key);
// A non-empty value becomes a direct string at key (replacing what was
// there); an empty value removes the key. False when the core refused.
bool WriteInfoText(CosObj dict, const std::string& value, const char* key);
