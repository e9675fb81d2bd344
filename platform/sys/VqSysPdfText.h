#pragma once
// Text strings of PDF files (an annotation's author, subject and contents,
// file names): UTF-16BE behind the byte-order mark FE FF, UTF-8 behind
// EF BB BF, PDFDocEncoding otherwise. Reading is lenient, since the bytes
// come from files: an odd last byte of UTF-16 is dropped, and a lone
// surrogate, an invalid UTF-8 sequence or an undefined PDFDocEncoding code
// becomes U+FFFD. The suite's own text is UTF-8.

#include <string>
#include <string_view>

namespace vq::sys {

// The UTF-8 text of a PDF text string's bytes.
std::string PdfTextToUtf8(std::string_view bytes);

// The bytes of a PDF text string holding utf8: PDFDocEncoding when every
// character has a code there (and the bytes cannot be mistaken for a
// byte-order mark), else UTF-16BE behind its byte-order mark. Invalid UTF-8
// sequences are written as U+FFFD.
std::string Utf8ToPdfText(std::string_view utf8);

// The character of a PDFDocEncoding code; U+FFFD for an undefined code.
char32_t PdfDocToUnicode(unsigned char code);

}  // namespace vq::sys
