#pragma once
// Cloudy borders of Square, Circle and Polygon annotations: circles (bumps)
// placed along the shape, each cut where it crosses the next, of which the
// outer arcs are drawn, each ending in a short curl.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/AnnotAppearance/CurveGeometry.h"
#include "core/hft/VqFixedTypes.h"

namespace vq::appearance {

// A walk that keeps meeting crossings it must reject goes round a circle at
// most this many times before it moves on to the next circle.
inline constexpr int kMaxCloudLaps = 2;

// The path operators of the cloud around a "Polygon" (points: its
// vertices), "Square" or "Circle" (points: the four corners of the inset
// rectangle from its lower left, clockwise), with bumps circles per edge
// less one (3 or 5); the caller closes it with "h" and paints it. A
// Polygon's rect grows by the bump radius; a Square's and a Circle's
// rectDiff all become it (either may be null). Empty for another subtype,
// for fewer than three distinct vertices, and for a rectangle or ellipse
// without area.
std::string BuildCloudPath(std::string_view subtype, std::span<const ASFixedPoint> points, int bumps,
                           int borderWidth, ASFixedRect* rect, ASFixedRect* rectDiff);

// The outline along the circles in order, from where the first crosses the
// second round to there again: each circle's arc from the crossing with
// the one before to a crossing with the next at which the outline turns
// outwards (by orientation), curling back past it by borderWidth / 100 +
// 0.2 of the segment's parameter. The circles are split at the crossings.
std::string CloudOutline(std::vector<CurvePath>& circles, int orientation, int borderWidth);

// Circles of diameter 1.2 times their spacing along the closed polygon,
// the first at the first vertex, each starting behind its centre and
// running first over the outer side. orientation is +1 when the outside
// lies to the left of the first edge, -1 otherwise. Vertices that repeat
// the one before are skipped; no circles for fewer than three distinct
// vertices.
std::vector<CurvePath> PolygonCloudCircles(std::span<const ASFixedPoint> points, int bumps, ASFixedRect* rect,
                                           ASFixedRect* rectDiff, int* orientation);

// 4 bumps - 4 circles along the ellipse inscribed in the rectangle of
// corners 1 and 3: one at the start of each quarter and bumps - 2 across
// each quarter's arc. No circles for a rectangle without area.
std::vector<CurvePath> EllipseCloudCircles(std::span<const ASFixedPoint> points, int bumps, ASFixedRect* rectDiff);

// Even-odd test of (x, y) against the polygon.
bool PointInPolygon(std::span<const ASFixedPoint> points, double x, double y);

}  // namespace vq::appearance
