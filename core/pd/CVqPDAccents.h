#pragma once
// A letter and the accent a page draws over it as one character: some
// writers (TeX among them) place a spacing accent glyph (dieresis, acute,
// grave, ...) over a letter (or over a dotless i) instead of showing the
// accented letter, and a reader of the page's words sees "naïve", not
// "na¨ıve".

#include "core/hft/VqBaseTypes.h"

// The combining mark a spacing accent stands for, or 0 when the unit is no
// spacing accent.
ASUns16 VqAccentMark(ASUns16 unit);

// The precomposed letter of base (an ASCII letter, or a dotless i or j,
// which carry accents) with the accent (a spacing accent or its combining
// mark), or 0 when Unicode has none.
ASUns16 VqComposeAccent(ASUns16 base, ASUns16 accent);
