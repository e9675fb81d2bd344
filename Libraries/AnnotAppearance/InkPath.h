#pragma once
// A freehand stroke (a pencil stroke, or one path of an Ink annotation's
// "InkList") as a smooth path: the points where the stroke turns are kept,
// points within 10 units of their kept neighbours are dropped, and the rest
// are joined by Bezier segments whose control points follow the neighbours.

#include <span>
#include <string>
#include <vector>

#include "Libraries/AnnotAppearance/CurveGeometry.h"
#include "core/hft/VqFixedTypes.h"

namespace vq::appearance {

// "m" at the first point and one "c" per segment; the caller strokes it.
// Empty for no points; a single point gives a "c" that stays at it. With
// segmentsOut, the segments are appended to it, each tagged with the
// indexes of the first and the last source point it covers. The border
// width does not change the path.
std::string BuildInkPath(std::span<const ASFixedPoint> points, int borderWidth,
                         std::vector<CurveSegment>* segmentsOut);

}  // namespace vq::appearance
