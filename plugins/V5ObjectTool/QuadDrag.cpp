/*
 * Turns a mouse movement into the four corners of a dragged outline, in whole window pixels.
 * Sizing and turning both compute from the fixed start quad, not from the last working quad, so as
 * long as the caller keeps start unchanged, truncation to pixels does not pile up over a drag.
 * Vectors and sums are taken in doubles and come back to integers through one clamped conversion.
 */
#include "plugins/V5ObjectTool/QuadDrag.h"

#include <cmath>
#include <limits>

#include "Libraries/ZURid/Utilities/pdf/CBPVector.h"

namespace v5objtool {

namespace {

using ZURID_NS::CBPVector;

// Toward zero, as a conversion to a 32-bit integer; values beyond the
// integers (a drag far off the window) stop at their ends.
ASInt32 TruncToPixel(double v)
{
    // NaN and both infinities give 0, not an end of the range; casting them to an integer would be
    // undefined.
    if (!std::isfinite(v))
        return 0;
    constexpr double kMax = std::numeric_limits<ASInt32>::max();
    constexpr double kMin = std::numeric_limits<ASInt32>::min();
    if (v >= kMax)
        return std::numeric_limits<ASInt32>::max();
    if (v <= kMin)
        return std::numeric_limits<ASInt32>::min();
    return static_cast<ASInt32>(v);
}

QuadPoint Shifted(QuadPoint p, ASInt32 dx, ASInt32 dy)
{
    // The sum is formed as a double, so a corner near the end of the integers stops there instead
    // of overflowing.
    return QuadPoint{TruncToPixel(static_cast<double>(p.x) + dx), TruncToPixel(static_cast<double>(p.y) + dy)};
}

CBPVector Between(QuadPoint from, QuadPoint to)
{
    return CBPVector(static_cast<double>(to.x) - from.x, static_cast<double>(to.y) - from.y);
}

}  // namespace

void ResizeQuad(const DragQuad& start, DragQuad& work, ASInt32 h, ASInt32 dx, ASInt32 dy, bool keepRatio)
{
    if (h == kMoveHandle) {
        for (int i = 0; i < 4; ++i)
            work[i] = Shifted(start[i], dx, dy);
        return;
    }
    // An unknown handle leaves work exactly as it was.
    if (h < 0 || h > 7)
        return;
    if (keepRatio && h % 2 == 0) {
        // The dragged corner moves along its diagonal; an axis-parallel
        // diagonal (an outline turned by 45 degrees) leaves dy free.
        const CBPVector g = (h == 0 || h == 4) ? Between(start[0], start[2]) : Between(start[3], start[1]);
        // Only the slope of the diagonal counts, so opposite corners share one: for g = (100, 50)
        // and dx = 20, dy becomes 10 whatever the mouse did vertically.
        if (g.GetX() != 0 && g.GetY() != 0)
            dy = TruncToPixel(g.GetY() / g.GetX() * dx);
    }
    const CBPVector d(dx, dy);
    const CBPVector e1 = Between(start[1], start[0]);
    const CBPVector e2 = Between(start[1], start[2]);
    const double moved = d.Length();
    const double len1 = e1.Length();
    const double len2 = e2.Length();
    if (moved == 0 || len1 == 0 || len2 == 0 || !std::isfinite(moved)) {
        work = start;
        return;
    }
    const double theta = d.AngleTo(e1);
    double c = std::cos(theta);
    if (c > -0.00001 && c < 0.00001)
        c = 0;
    // The signed length of the movement along edge 1-0. With e1 = (-100, 0) and d = (10, 20), t is
    // -10 and the along part is (10, 0).
    const double t = moved * c;
    const ASInt32 alongX = TruncToPixel(e1.GetX() * (t / len1));
    const ASInt32 alongY = TruncToPixel(e1.GetY() * (t / len1));
    // The absolute value in r drops the direction across the edge, and side puts it back. In the
    // same example with e2 = (0, -100) the cross product is 2000, side is -1, r is 20 and the
    // across part is (0, 20). The sign fits corners that run counter-clockwise on the screen.
    const double side = d.GetX() * e1.GetY() - d.GetY() * e1.GetX() < 0 ? 1.0 : -1.0;
    double s = std::sin(theta);
    if (s > -0.0001 && s < 0.0001)
        s = 0;
    const double r = std::fabs(moved * s);
    const ASInt32 acrossX = TruncToPixel(e2.GetX() * (r / len2 * side));
    const ASInt32 acrossY = TruncToPixel(e2.GetY() * (r / len2 * side));

    // The corner or edge opposite the handle is not written, so work must already hold start's
    // corners there: handle 0 leaves corner 2 alone.
    switch (h) {
    case 0:
        work[0] = Shifted(start[0], dx, dy);
        work[3] = Shifted(start[3], alongX, alongY);
        work[1] = Shifted(start[1], acrossX, acrossY);
        break;
    case 1:
        work[0] = Shifted(start[0], acrossX, acrossY);
        work[1] = Shifted(start[1], acrossX, acrossY);
        break;
    case 2:
        work[1] = Shifted(start[1], dx, dy);
        work[2] = Shifted(start[2], alongX, alongY);
        work[0] = Shifted(start[0], acrossX, acrossY);
        break;
    case 3:
        work[1] = Shifted(start[1], alongX, alongY);
        work[2] = Shifted(start[2], alongX, alongY);
        break;
    case 4:
        work[2] = Shifted(start[2], dx, dy);
        work[1] = Shifted(start[1], alongX, alongY);
        work[3] = Shifted(start[3], acrossX, acrossY);
        break;
    case 5:
        work[2] = Shifted(start[2], acrossX, acrossY);
        work[3] = Shifted(start[3], acrossX, acrossY);
        break;
    case 6:
        work[3] = Shifted(start[3], dx, dy);
        work[0] = Shifted(start[0], alongX, alongY);
        work[2] = Shifted(start[2], acrossX, acrossY);
        break;
    default:  // 7
        work[3] = Shifted(start[3], alongX, alongY);
        work[0] = Shifted(start[0], alongX, alongY);
        break;
    }
}

double RotateQuad(const DragQuad& start, DragQuad& work, QuadPoint centre, QuadPoint from, QuadPoint to)
{
    const CBPVector u = Between(centre, from);
    const CBPVector w = Between(centre, to);
    if (u.Length() == 0 || w.Length() == 0) {
        work = start;
        return 0;
    }
    double theta = u.AngleTo(w);
    // The cross product supplies the direction: from u = (1, 0) to w = (0, 1), downwards on the
    // screen, it is -1 and theta stays positive, which is clockwise.
    if (w.GetX() * u.GetY() - w.GetY() * u.GetX() > 0)
        theta = -theta;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    for (int i = 0; i < 4; ++i) {
        const double ex = static_cast<double>(start[i].x) - centre.x;
        const double ey = static_cast<double>(start[i].y) - centre.y;
        work[i] = Shifted(centre, TruncToPixel(ex * c - ey * s), TruncToPixel(ex * s + ey * c));
    }
    return theta;
}

}  // namespace v5objtool
