#pragma once
// Conversions between UTF-8 (the suite's narrow text and file names) and
// UTF-16. Strict: an invalid sequence, an overlong form or a lone surrogate
// fails with kErrNoUnicodeTranslation (1113) and leaves out empty.

#include <string>
#include <string_view>

namespace vq::sys {

bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view in, std::string& out);
// Appends one code point, encoded without checks (callers hold valid ones).
void AppendUtf8(std::string& out, char32_t cp);
// Lower case for comparing without regard to case, character by character:
// ASCII, Latin-1, Latin Extended-A, Greek (final sigma as sigma) and
// Cyrillic; every character keeps its length in bytes. Invalid bytes pass
// unchanged.
std::string FoldCase(std::string_view utf8);

}  // namespace vq::sys
