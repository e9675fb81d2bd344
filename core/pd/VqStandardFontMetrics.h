#pragma once
// The metrics of the 14 standard fonts, which a PDF file may leave out:
// generated at build time from core/pd/data/afm. Widths are indexed by code in
// each font's built-in encoding (StandardEncoding for Courier, Helvetica and
// Times, their own for Symbol and ZapfDingbats); codes without a glyph are 0.

#include "core/hft/VqTypes.h"

struct VqStandardFontRecord {
    const char* name;
    // FontBBox as {llx, ury, urx, lly}: left, top, right, bottom.
    ASInt16 bbox[4];
    ASInt16 widths[256];
};

// One glyph of a standard font by name, those outside its built-in encoding
// too; font is the font's place in the table.
struct VqStandardGlyphRecord {
    ASInt16 font;
    const char* name;
    ASInt16 width;
};

// The record of a standard font named exactly `name` (no subset prefix, no
// alias, case counts), or null.
const VqStandardFontRecord* VqFindStandardFont(const char* name);

// The standard font whose metrics stand in for a simple font that gives no
// widths: the standard font of that exact name, subset tag aside; for the
// names files give the standard fonts and their office namesakes (Arial,
// ArialMT, TimesNewRoman, CourierNew and their PS and PSMT forms), that
// family, bold and italic by the style words of the name (Bold, Black,
// Heavy, Semibold, Demi; Italic, Oblique); for any other family, the one
// the descriptor's flags point to (fixed pitch Courier, serif Times,
// otherwise Helvetica), bold with ForceBold and italic with Italic, as
// readers take it; an embedded font also by its name's style words, a
// FontWeight from 600 and an ItalicAngle. Never null.
const VqStandardFontRecord* VqStandInStandardFont(const char* name, ASInt32 flags, double weight, double italicAngle,
                                                  bool embedded);

// Calls visit(name, width) for every glyph of a standard font.
template <class Visit>
void VqForEachStandardGlyph(const VqStandardFontRecord* font, Visit&& visit);

// The glyphs of every standard font, and their count.
const VqStandardGlyphRecord* VqStandardGlyphs(int* count);
// The place of a standard font's record in the table.
int VqStandardFontIndex(const VqStandardFontRecord* font);

template <class Visit>
void VqForEachStandardGlyph(const VqStandardFontRecord* font, Visit&& visit)
{
    int count = 0;
    const VqStandardGlyphRecord* glyphs = VqStandardGlyphs(&count);
    const int index = VqStandardFontIndex(font);
    for (int i = 0; i < count; ++i)
        if (glyphs[i].font == index)
            visit(glyphs[i].name, glyphs[i].width);
}
