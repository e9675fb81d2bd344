#pragma once
// Text bytes of page content (codes of the font's own encoding) as UTF-8,
// for the clipboard and for developers' listings. A simple font's one-byte
// codes read through its ToUnicode map first, then its encoding as the core
// reads it (built-in encodings and Differences), then the byte as Latin-1;
// a composite font's codes as the core extracts them.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/hft/VqTypes.h"

namespace v5objtool {

class FontTextDecoder {
public:
    // The UTF-8 text of bytes shown with font (null: Latin-1). Never
    // raises: a font whose maps cannot be read falls back a step.
    std::string Decode(PDEFont font, const ASUns8* bytes, ASInt32 count);
    // The same as characters.
    std::u32string DecodeChars(PDEFont font, const ASUns8* bytes, ASInt32 count);

private:
    using Table = std::array<std::u16string, 256>;
    // Null for a composite font, whose codes the core reads.
    const Table* TableOf(PDEFont font);

    // By the font dictionary (object index and document); null for a
    // composite font.
    std::map<std::pair<ASUns32, CosDoc>, std::unique_ptr<Table>> mTables;
    Table mLatin1;
    bool mLatin1Made = false;
};

// One code of a text: where it begins (a byte offset over the runs), its
// bytes, and the characters it reads as (none, one, or several, as a
// ligature reads).
struct TextCode {
    ASInt32 at = 0;
    ASInt32 length = 1;
    std::u32string text;
};

// Whether two pieces of text of one line stand a word apart as the word
// finder reads them: the gap along the baseline from the end of the first
// to the start of the second is wider than two thirds of the first one's
// space at the size shown, or than a tenth of that size in a font without
// a space (as TeX's are). Quads are in one space, size the em there.
class WordGapReader {
public:
    bool Parts(PDEFont font, double size, const ASFixedQuad& before, const ASFixedQuad& after);
    // Two codes of a text element.
    bool Parts(PDEText text, const TextCode& before, const TextCode& after);

private:
    // The space's width in thousandths of the em.
    double SpaceOf(PDEFont font);
    std::map<PDEFont, double> mSpaces;
};

// The characters a copy takes for a space already there.
inline bool IsSpaceChar(char32_t c) { return c == U' ' || c == 0xA0 || c == U'\t'; }

// A run of UTF-16 units as UTF-8; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& units);
// UTF-8 as characters; a byte that begins no character becomes U+FFFD.
std::u32string Utf8ToChars(const std::string& utf8);

}  // namespace v5objtool
