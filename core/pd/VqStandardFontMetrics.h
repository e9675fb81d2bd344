#pragma once
// The metrics of the 14 standard fonts, which a PDF file may leave out:
// generated at build time from core/pd/data/afm. Widths are indexed by code in
// each font's built-in encoding (StandardEncoding for Courier, Helvetica and
// Times, their own for Symbol and ZapfDingbats); codes without a glyph are 0.

#include "core/hft/VqTypes.h"

// The width of one glyph, by its name.
struct VqStandardGlyphWidth {
    const char* name;
    ASInt16 width;
};

struct VqStandardFontRecord {
    const char* name;
    // FontBBox as {llx, ury, urx, lly}: left, top, right, bottom.
    ASInt16 bbox[4];
    ASInt16 widths[256];
    // Every glyph of the font, with those its built-in encoding has no
    // code for: what another encoding's codes are measured by.
    const VqStandardGlyphWidth* glyphs;
    ASInt32 glyphCount;
};

// The record of a standard font named exactly `name` (no subset prefix, no
// alias, case counts), or null.
const VqStandardFontRecord* VqFindStandardFont(const char* name);
