#pragma once
// The outline an image or path selection shows while a handle is dragged:
// a start quad and the mouse movement give the working quad (window
// pixels, y growing downwards). Corner 0 is the object's origin, corner 1
// its point (1, 0), corner 2 (1, 1) and corner 3 (0, 1).

#include <array>

#include "core/hft/VqBaseTypes.h"

namespace v5objtool {

struct QuadPoint {
    ASInt32 x = 0;
    ASInt32 y = 0;
    bool operator==(const QuadPoint&) const = default;
};
using DragQuad = std::array<QuadPoint, 4>;

// The handle numbers ResizeQuad takes: -1 moves the whole outline; even
// numbers are the corners 0 to 3 (handle 2 i is corner i), odd numbers the
// middles of the edges after them (1: edge 0-1, 3: 1-2, 5: 2-3, 7: 3-0).
inline constexpr ASInt32 kMoveHandle = -1;

// Writes the corners of work that handle h moves by (dx, dy) from start.
// A corner follows the mouse, or with keepRatio moves along its diagonal,
// which keeps the outline's proportions; its neighbours take the parts of
// the movement along their edges, so a rectangle stays a rectangle.
// Without movement, or with an edge of no length, work becomes start: the
// angles would be 0 / 0.
void ResizeQuad(const DragQuad& start, DragQuad& work, ASInt32 h, ASInt32 dx, ASInt32 dy, bool keepRatio);

// Turns start about centre by the angle from `from` to `to` (both seen from
// centre) into work and returns that angle in radians, positive clockwise
// on the screen. A point on the centre has no angle: work becomes start
// and the answer is 0.
double RotateQuad(const DragQuad& start, DragQuad& work, QuadPoint centre, QuadPoint from, QuadPoint to);

}  // namespace v5objtool
