#pragma once
// The glyph-name list as the core's fonts use it: the Adobe Glyph List and
// the ITC Zapf Dingbats list, shared with the renderer. A font's Differences
// names its glyphs; this turns a name into the Unicode text it stands for.

#include "syntax/VqGlyphNames.h"
#include "core/hft/VqTypes.h"

// One name and its UTF-16 text: one to four units, zero-terminated.
using VqGlyphListEntry = vq::syntax::GlyphListEntry;

class CVqGlyphList {
public:
    CVqGlyphList() = delete;

    static ASInt32 Count();
    // The entry at index (0 to Count() - 1).
    static const VqGlyphListEntry& Entry(ASInt32 index);
    // The entry named exactly `name` (case counts), or null.
    static const VqGlyphListEntry* Find(const char* name);
};

// Copies the text of a glyph name into `buffer` (at most `length` units,
// zero-filled after a shorter text, unterminated when the text fills it) and
// gives the text's length in units plus 1. A name the list lacks stands for
// U+00A0 and gives 2, except a name that spells its code point ("uniXXXX",
// "uXXXX" to "uXXXXXX"), which stands for that code point. -1, with the
// failure recorded, for a null name or a negative length with a buffer.
ASInt32 FindUnicodeByGlyphName(const char* name, ASUns16* buffer, ASInt32 length);
