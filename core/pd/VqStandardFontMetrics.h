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

// The record of a standard font named exactly `name` (no subset prefix, no
// alias, case counts), or null.
const VqStandardFontRecord* VqFindStandardFont(const char* name);
