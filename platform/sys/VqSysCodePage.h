#pragma once
// Conversions between UTF-16 and the Windows code pages that text objects
// name by character set. They are lenient, as the Windows conversions with no
// flags are: a byte sequence that the code page does not define becomes
// U+FFFD, and a character that the code page lacks becomes '?' (U+FFFD in
// UTF-8). Only a code page the layer does not know fails, with
// kErrInvalidParameter (87).

#include <cstdint>
#include <string>
#include <string_view>

namespace vq::sys {

// UTF-8 stands for the host's "ANSI" code page.
inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// True for 874, 932, 936, 949, 950, 1250 to 1258, 1361 and 65001.
bool IsCodePageSupported(std::uint32_t codePage);

bool CodePageToUtf16(std::uint32_t codePage, std::string_view in, std::u16string& out);
bool Utf16ToCodePage(std::uint32_t codePage, std::u16string_view in, std::string& out);

}  // namespace vq::sys
