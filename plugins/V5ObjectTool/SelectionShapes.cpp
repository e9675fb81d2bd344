/*
 * Answers where a point lies relative to an outline, which cursor suits a turned handle, and how
 * page matrices combine. The polygon test is exact integer arithmetic with edges checked first,
 * while the matrices work in doubles and are rounded to fixed point only on conversion back.
 */
#include "plugins/V5ObjectTool/SelectionShapes.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Libraries/ZURid/Utilities/pdf/CBPVector.h"

namespace v5objtool {

namespace {

// Twice the signed area of (a, b, p): > 0 when p is left of a->b.
long long EdgeCross(QuadPoint a, QuadPoint b, ASInt32 x, ASInt32 y)
{
    // Each operand is widened before the subtraction, so the difference of two far apart
    // coordinates does not wrap at 32 bits.
    return (static_cast<long long>(b.x) - a.x) * (static_cast<long long>(y) - a.y) -
           (static_cast<long long>(x) - a.x) * (static_cast<long long>(b.y) - a.y);
}

bool OnSegment(QuadPoint a, QuadPoint b, ASInt32 x, ASInt32 y)
{
    if (EdgeCross(a, b, x, y) != 0)
        return false;
    // The box limits the infinite line to the segment. For a == b the cross product is 0
    // everywhere, and the box leaves just that one point.
    return std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y && y <= std::max(a.y, b.y);
}

}  // namespace

bool PointInPolygon(const QuadPoint* points, int count, ASInt32 x, ASInt32 y, FillRule rule)
{
    if (!points || count <= 0)
        return false;
    if (count == 1)
        return points[0].x == x && points[0].y == y;
    // Edges are settled before the counting, because the strict comparisons below would treat
    // points on them unevenly.
    for (int i = 0; i < count; ++i)
        if (OnSegment(points[i], points[(i + 1) % count], x, y))
            return true;
    if (count < 3)
        return false;
    int winding = 0;
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
        const QuadPoint a = points[i];
        const QuadPoint b = points[(i + 1) % count];
        // Half-open in y, so a vertex on the ray counts once.
        if (a.y <= y) {
            if (b.y > y && EdgeCross(a, b, x, y) > 0) {
                ++winding;
                ++crossings;
            }
        } else if (b.y <= y && EdgeCross(a, b, x, y) < 0) {
            --winding;
            ++crossings;
        }
    }
    // The rules differ where an outline overlaps itself: a point circled twice the same way has
    // winding 2 and 2 crossings, inside by Winding but outside by EvenOdd.
    return rule == FillRule::Winding ? winding != 0 : (crossings % 2) == 1;
}

ASInt32 HandleSizingCursor(QuadPoint c0, QuadPoint c1, ASInt32 code)
{
    if (code < 2 || code > 9)
        return kArrowCursor;
    // The x edge with the screen's y turned upwards.
    const ZURID_NS::CBPVector edge(static_cast<double>(c1.x) - c0.x, static_cast<double>(c0.y) - c1.y);
    // The divisor is slightly below pi, which lifts an exact angle just past its whole degree, so
    // truncation keeps 90 as 90.
    double degrees = std::trunc(edge.Direction() * 180.0 / 3.141592);
    if (degrees < 0)
        degrees += 180;
    const long long k = std::llabs(static_cast<long long>(degrees) % 180);
    // Sectors are centred on multiples of 45: 0 to 22 degrees give 0, 23 to 67 give 1. From 158 on
    // j is 4, which picks the same cursor as 0 because of s % 4. Code 2 on a level edge shows
    // NE-SW; turned by 45 degrees it shows NS.
    const long long j = std::llabs(static_cast<long long>(std::trunc(static_cast<double>(k) + 22.5)) / 45);
    long long s = (code - 2 + j) % 8;
    if (s < 0)
        s += 8;
    switch (s % 4) {
    case 0: return kSizeNeSwCursor;
    case 1: return kSizeNsCursor;
    case 2: return kSizeNwSeCursor;
    default: return kSizeWeCursor;
    }
}

ASFixed ToFixed(double v)
{
    if (std::isnan(v))
        return 0;
    const double scaled = std::round(v * 65536.0);
    // Clamping comes before the cast, which is undefined for values outside the integer's range;
    // infinities end up here too.
    if (scaled >= static_cast<double>(std::numeric_limits<ASFixed>::max()))
        return std::numeric_limits<ASFixed>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<ASFixed>::min()))
        return std::numeric_limits<ASFixed>::min();
    return static_cast<ASFixed>(scaled);
}

DMatrix DMatrix::Of(const ASFixedMatrix& m)
{
    return DMatrix{ToDouble(m.a), ToDouble(m.b), ToDouble(m.c), ToDouble(m.d), ToDouble(m.h), ToDouble(m.v)};
}

ASFixedMatrix DMatrix::Fixed() const { return ASFixedMatrix{ToFixed(a), ToFixed(b), ToFixed(c), ToFixed(d), ToFixed(h), ToFixed(v)}; }

void DMatrix::Apply(double x, double y, double* ox, double* oy) const
{
    *ox = a * x + c * y + h;
    *oy = b * x + d * y + v;
}

// The order matters: doubling and then shifting by 10 takes x = 3 to 16, shifting first takes it
// to 26.
DMatrix DMatrix::Then(const DMatrix& n) const
{
    return DMatrix{a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c,
                   c * n.b + d * n.d, h * n.a + v * n.c + n.h, h * n.b + v * n.d + n.v};
}

bool DMatrix::Inverse(DMatrix* out) const
{
    const double det = Determinant();
    // The limit is absolute, so a uniform scale of 0.0000001, with determinant 1e-14, is refused
    // as flat as well.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    *out = DMatrix{ia, ib, ic, id, -(h * ia + v * ic), -(h * ib + v * id)};
    return true;
}

}  // namespace v5objtool
