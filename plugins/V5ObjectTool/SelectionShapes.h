#pragma once
// Pure geometry of the selections' outlines and handles: whether a point
// lies in a polygon (by the winding or the even-odd rule, edges inside),
// the sizing cursor a corner or edge handle shows for an outline turned by
// some angle, a clamped conversion to fixed point, and matrices in doubles.

#include <vector>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqFixedTypes.h"
#include "plugins/V5ObjectTool/QuadDrag.h"

namespace v5objtool {

enum class FillRule { Winding, EvenOdd };

// Points on an edge or a vertex count as inside; fewer than three points
// hold only their edges.
bool PointInPolygon(const QuadPoint* points, int count, ASInt32 x, ASInt32 y, FillRule rule);
inline bool PointInQuad(const DragQuad& q, ASInt32 x, ASInt32 y)
{
    return PointInPolygon(q.data(), 4, x, y, FillRule::Winding);
}

// Standard cursors the handles show.
enum : ASInt32 {
    kArrowCursor = 213,
    kSizeAllCursor = 244,
    kSizeNeSwCursor = 228,
    kSizeWeCursor = 229,
    kSizeNsCursor = 230,
    kSizeNwSeCursor = 231,
};

// The sizing cursor of handle code 2..9 of an outline whose x edge runs
// from c0 to c1 (device or window points, y growing downwards): the
// handle's place turned by the edge's angle, in 45-degree sectors.
ASInt32 HandleSizingCursor(QuadPoint c0, QuadPoint c1, ASInt32 code);

// A double as 16.16 fixed point, clamped to the range; NaN gives 0.
ASFixed ToFixed(double v);
inline double ToDouble(ASFixed f) { return f / 65536.0; }

// [a b c d h v] in doubles: x' = a x + c y + h, y' = b x + d y + v.
struct DMatrix {
    double a = 1, b = 0, c = 0, d = 1, h = 0, v = 0;
    static DMatrix Of(const ASFixedMatrix& m);
    ASFixedMatrix Fixed() const;
    void Apply(double x, double y, double* ox, double* oy) const;
    // This matrix, then next.
    DMatrix Then(const DMatrix& next) const;
    double Determinant() const { return a * d - b * c; }
    // False, out untouched, for a matrix that flattens the plane.
    bool Inverse(DMatrix* out) const;
    bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && h == 0 && v == 0; }
};

}  // namespace v5objtool
