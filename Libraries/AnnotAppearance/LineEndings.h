#pragma once
// The shapes at the ends of lines and open polygons (the names of an
// annotation's "LE"), as content operators, and how far they reach.

#include <string>
#include <string_view>

#include "Libraries/AnnotAppearance/CurveGeometry.h"
#include "core/hft/VqFixedTypes.h"

namespace vq::appearance {

// The arrow at P of a segment coming from Q, s the border width: head[0]
// the tip (P), head[1] and head[2] the wings, 5 s to either side of the
// line at 10 s / tan(70) back from the tip (the base beyond the tip with
// reverse). False, with head unchanged, when P and Q coincide: the segment
// gives no direction.
bool ComputeArrowHead(DPoint p, DPoint q, int s, bool reverse, DPoint (&head)[3]);

// Grows rect to hold the square of half side s + 4 around (x, y); a point
// that is not finite leaves it unchanged.
void IncludePointInRect(double x, double y, int s, ASFixedRect& rect);

// Appends the operators of the ending called name ("Square", "Circle",
// "Diamond", "OpenArrow", "ClosedArrow", "ROpenArrow", "RClosedArrow",
// "Butt") at P, directed from Q, in the graphics state already set, filled
// as well as stroked when fill is set where the shape is closed; grows rect
// around it. Other names, and arrows and butts on a segment of length 0,
// add nothing. Returns true.
bool AppendLineEnding(std::string& text, std::string_view name, double px, double py, double qx, double qy,
                      bool fill, int s, ASFixedRect& rect);

}  // namespace vq::appearance
