#pragma once
// Glyph names and the Unicode text they stand for: the Adobe Glyph List and
// the ITC Zapf Dingbats list (generated at build time from data/glyphlist),
// and the names that spell their code point (uniXXXX, uXXXX to uXXXXXX).

#include <cstdint>
#include <string_view>

namespace vq::syntax {

// One name of the lists and its UTF-16 text: one to four units,
// zero-terminated. The name is kept as an offset into the lists' text, so
// the table needs no relocation when a process loads it.
struct GlyphListEntry {
    std::uint32_t nameAt;
    std::uint16_t text[6];
    const char* Name() const;
};

int GlyphListCount();
// The entry at index (0 to GlyphListCount() - 1).
const GlyphListEntry& GlyphListAt(int index);
// The entry named exactly `name` (case counts), or null.
const GlyphListEntry* FindGlyphListEntry(std::string_view name);

// The text of a glyph name in UTF-16 units: the lists' entry; for a name
// the lists lack, "uni" and four upper-case hexadecimal digits, or "u" and
// four to six, spelling a code point outside the surrogates. No units for
// any other name.
struct GlyphText {
    std::uint16_t units[4] = {};
    int count = 0;
};
GlyphText GlyphNameText(std::string_view name);
// The same, and for a name that gives nothing so: its part before a period
// ("a.sc"), read as components joined by underscores ("f_f_i"), each one a
// name of the lists, "uni" and groups of four digits, or "u" and four to
// six. At most four units: the text of a page's glyphs, where a ligature
// stands for all its letters.
GlyphText ComposedGlyphNameText(std::string_view name);

}  // namespace vq::syntax
