#pragma once
// The drawing of one quadrilateral of a Highlight, StrikeOut or Underline
// annotation. A quadrilateral is eight numbers (x1 y1 x2 y2 x3 y3 x4 y4):
// upper left, upper right, lower left, lower right, as the text selection
// gives a word's quad.

#include <string>

namespace vq::appearance {

enum class MarkupKind { Highlight, StrikeOut, Underline };

// The share of a quadrilateral's height by which a highlight's ends bulge
// out, and the room a bounding box keeps beside each quadrilateral.
inline constexpr double kHighlightBulge = 0.24;

// The content text one quadrilateral adds to the appearance: a band with
// bulged ends for Highlight (filled), a line at 45 % of the right side's
// height for StrikeOut and at 10 % for Underline (stroked), in rgb, with a
// width of a sixteenth of the left side's height.
std::string MarkupQuadContent(MarkupKind kind, const double rgb[3], const double quad[8]);

}  // namespace vq::appearance
