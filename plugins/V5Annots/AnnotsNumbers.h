#pragma once
// Fixed-point conversions and the markup-subtype test that the comment
// tools, handlers and appearance builders share.

#include "core/hft/VqTypes.h"

namespace v5annots {

// value × 65536 plus 0.5 (minus 0.5 below zero), truncated toward zero;
// values beyond the 16.16 range give its ends, and NaN gives 0.
ASFixed FloatToFixed(double value);
// value / 65536.
double FixedToDouble(ASFixed value);

// True for the subtypes that carry a pop-up note: Text, Line, Square,
// Circle, Polygon, PolyLine, Highlight, Underline, Squiggly, StrikeOut,
// Stamp, Caret and Ink.
bool IsMarkupAnnotSubtype(ASAtom subtype);

}  // namespace v5annots
