#pragma once
// The markup-subtype test that the comment tools, handlers and appearance
// builders share, and the appearance library they draw with: its
// fixed-point conversions, content formatter and geometry, which the
// viewer's drawing of annotations without appearances shares.

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "core/hft/VqTypes.h"

namespace v5annots {

using namespace vq::appearance;

// True for the subtypes that carry a pop-up note: Text, Line, Square,
// Circle, Polygon, PolyLine, Highlight, Underline, Squiggly, StrikeOut,
// Stamp, Caret and Ink.
bool IsMarkupAnnotSubtype(ASAtom subtype);

}  // namespace v5annots
