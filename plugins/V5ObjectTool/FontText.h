#pragma once
// Text bytes of page content (one byte a character, in the font's own
// encoding) as UTF-8, for the clipboard and for developers' listings: the
// font's ToUnicode map first, then its encoding as the core reads it
// (built-in encodings and Differences), then the byte as Latin-1.

#include <array>
#include <map>
#include <string>
#include <utility>

#include "core/hft/VqTypes.h"

namespace v5objtool {

class FontTextDecoder {
public:
    // The UTF-8 text of bytes shown with font (null: Latin-1). Never
    // raises: a font whose maps cannot be read falls back a step.
    std::string Decode(PDEFont font, const ASUns8* bytes, ASInt32 count);

private:
    using Table = std::array<std::u16string, 256>;
    const Table& TableOf(PDEFont font);

    // By the font dictionary (object index and document).
    std::map<std::pair<ASUns32, CosDoc>, Table> mTables;
    Table mLatin1;
    bool mLatin1Made = false;
};

// A run of UTF-16 units as UTF-8; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& units);

}  // namespace v5objtool
