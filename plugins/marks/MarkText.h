#pragma once
// Text of marks: UTF-8 inside, one byte a character in the content. The
// standard fonts other than Symbol and ZapfDingbats, and the system fonts,
// are written in WinAnsiEncoding; a character that encoding lacks becomes
// "?". Symbol and ZapfDingbats keep their built-in encoding: characters
// below 256 are written as that byte, others become "?".

#include <cstdint>
#include <string>
#include <string_view>

namespace marks {

// Appends code point cp as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t cp);

// The bytes of utf8 in the font's encoding. Control characters (CR, LF, tab)
// stay as they are; bytes that are not UTF-8 become "?".
std::string EncodeMarkText(std::string_view utf8, bool symbolic);

// Inserts a backslash before every occurrence of c; returns the new length.
std::size_t EscapeTextChar(std::string& text, char c);
// The text as a literal string's bytes: backslash, "(" and ")" escaped.
std::string EscapeLiteral(std::string_view bytes);

// A PDF text string (UTF-16BE with its byte order mark, or PDFDocEncoding)
// as UTF-8.
std::string TextStringToUtf8(std::string_view bytes);

}  // namespace marks
