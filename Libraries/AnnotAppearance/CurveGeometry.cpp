/*
 * Splits, crosses, flattens and builds cubic Bézier segments and the closed paths made of them.
 * Splitting is repeated interpolation between control points, and the rest builds on it: crossings
 * are found by halving two segments until their chords can stand for them, and flattening halves
 * until a piece is nearly straight. Crossings come back as parameters of the original segments,
 * ready for SplitAt, Part or SplitSegment. The cloud borders use these paths as their circles and
 * write them out through AppendGeometryContent.
 */
#include "Libraries/AnnotAppearance/CurveGeometry.h"

#include <algorithm>
#include <cmath>

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqErrorCodes.h"

namespace vq::appearance {

double Dot(DPoint a, DPoint b) { return a.x * b.x + a.y * b.y; }

double SquaredDistance(DPoint a, DPoint b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

double Distance(DPoint a, DPoint b) { return std::sqrt(SquaredDistance(a, b)); }

double Length(DPoint v) { return std::sqrt(v.x * v.x + v.y * v.y); }

DPoint Midpoint(DPoint a, DPoint b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

DPoint Absolute(DPoint a) { return {std::fabs(a.x), std::fabs(a.y)}; }

DPoint ToDPoint(ASFixedPoint p) { return {FixedToDouble(p.h), FixedToDouble(p.v)}; }

CurveCrossings::CurveCrossings()
{
    // Parameters run from 0 to 1, so -1 marks a slot that holds no crossing.
    std::fill(std::begin(first), std::end(first), -1.0);
    std::fill(std::begin(second), std::end(second), -1.0);
}

namespace {

DPoint Lerp(DPoint a, DPoint b, double t) { return a + (b - a) * t; }

// The depth at which the chords of a segment's pieces stand for the curve:
// from the largest second difference of its control points.
int SubdivisionDepth(const CurveSegment& s)
{
    // Both differences are zero when the control points are evenly spaced on a line; such a
    // segment is its own chord and needs no halving.
    const DPoint d1 = s.p[0] - s.p[1] * 2 + s.p[2];
    const DPoint d2 = s.p[1] - s.p[2] * 2 + s.p[3];
    const double l = std::max({std::fabs(d1.x), std::fabs(d1.y), std::fabs(d2.x), std::fabs(d2.y)});
    if (!(l * 0.75 * std::sqrt(2.0) + 1 != 1))
        return 0;
    // Halving a segment divides its second differences by four, hence the factor 0.5 on the base-2
    // logarithm. For l = 1 this is ceil(7.04) = 8, for l = 4 it is 9, before the cap.
    const double depth = std::ceil(std::log(l * 17377.856254440594) / std::log(2.0) * 0.5);
    // NaN and flat-enough segments both give 0.
    if (!(depth > 0))
        return 0;
    // The cap is compared while depth is still a double, so an infinite depth never reaches the
    // cast.
    return depth < kMaxSubdivisionDepth ? static_cast<int>(depth) : kMaxSubdivisionDepth;
}

// The stretch of the original segment's parameter that a piece covers, halved along with the
// piece.
struct Range {
    double from;
    double to;
    Range First() const { return {from, (from + to) * 0.5}; }
    Range Second() const { return {(from + to) * 0.5, to}; }
};

// Serves one search: budget_ only counts down, and crossings are appended to the result it was
// given.
class Intersector {
public:
    explicit Intersector(CurveCrossings& out) : out_(out) {}

    void Run(const CurveSegment& a, Range ra, int da, const CurveSegment& b, Range rb, int db)
    {
        // Crossings beyond the ninth are dropped anyway, so the search can
        // stop there.
        if (out_.count >= kMaxCrossings || budget_ <= 0)
            return;
        // Every visited pair costs one unit, which bounds the work when two curves run along each
        // other; crossings found before it runs out are kept.
        --budget_;
        if (da > 0) {
            CurveSegment a1, a2;
            a.SplitHalf(a1, a2);
            if (db > 0) {
                CurveSegment b1, b2;
                b.SplitHalf(b1, b2);
                // All pairs of the first half of a come before those of its second half, so
                // crossings are listed piece by piece along a. Callers that take the first entry
                // depend on this order.
                Pair(a1, ra.First(), da - 1, b1, rb.First(), db - 1);
                Pair(a1, ra.First(), da - 1, b2, rb.Second(), db - 1);
                Pair(a2, ra.Second(), da - 1, b1, rb.First(), db - 1);
                Pair(a2, ra.Second(), da - 1, b2, rb.Second(), db - 1);
            } else {
                Pair(a1, ra.First(), da - 1, b, rb, db);
                Pair(a2, ra.Second(), da - 1, b, rb, db);
            }
        } else if (db > 0) {
            CurveSegment b1, b2;
            b.SplitHalf(b1, b2);
            Pair(a, ra, da, b1, rb.First(), db - 1);
            Pair(a, ra, da, b2, rb.Second(), db - 1);
        } else {
            Chords(a, ra, b, rb);
        }
    }

private:
    void Pair(const CurveSegment& a, Range ra, int da, const CurveSegment& b, Range rb, int db)
    {
        if (CurveSegment::BoxesOverlap(a, b))
            Run(a, ra, da, b, rb, db);
    }

    void Chords(const CurveSegment& a, Range ra, const CurveSegment& b, Range rb)
    {
        // Solves a.p[0] + s * d1 = b.p[0] + u * d2. With a from (0,0) to (2,0) and b from (1,-1)
        // to (1,1), d is -4 and both s and u are 0.5.
        const DPoint d1 = a.p[3] - a.p[0];
        const DPoint d2 = b.p[3] - b.p[0];
        const DPoint e = b.p[0] - a.p[0];
        const double d = d2.x * d1.y - d2.y * d1.x;
        if (d + 1 == 1)
            return;  // parallel
        const double s = (d2.x * e.y - d2.y * e.x) / d;
        const double u = (d1.x * e.y - d1.y * e.x) / d;
        // Both ends count, so a crossing right where two pieces join can be recorded once for
        // each.
        if (!(s >= 0 && s <= 1 && u >= 0 && u <= 1))
            return;
        // Maps the chord position back to the whole segment: s = 0.5 on a piece covering 0.25 to
        // 0.5 gives 0.375. The index stays in bounds because Run checks the count first and each
        // call adds at most one.
        out_.first[out_.count] = ra.from + s * (ra.to - ra.from);
        out_.second[out_.count] = rb.from + u * (rb.to - rb.from);
        ++out_.count;
    }

    CurveCrossings& out_;
    int budget_ = kMaxIntersectPairs;
};

// Adds only the points between the ends; Flatten supplies the ends, so no joint appears twice.
void Subdivide(const CurveSegment& s, double maxLength, int depth, std::vector<DPoint>& points)
{
    const double polygon = Distance(s.p[0], s.p[1]) + Distance(s.p[1], s.p[2]) + Distance(s.p[2], s.p[3]);
    const double chord = Distance(s.p[0], s.p[3]);
    // The curve is no shorter than its chord and no longer than its control polygon, so a small
    // difference means it is nearly straight. The depth limit ends the recursion when maxLength
    // can never be met.
    if ((polygon - chord < 0.5 && polygon <= maxLength) || depth >= kMaxFlattenDepth)
        return;
    CurveSegment left, right;
    s.SplitHalf(left, right);
    Subdivide(left, maxLength, depth + 1, points);
    points.push_back(left.p[3]);
    Subdivide(right, maxLength, depth + 1, points);
}

}  // namespace

DPoint CurveSegment::PointAt(double t) const
{
    const DPoint a = Lerp(p[0], p[1], t), b = Lerp(p[1], p[2], t), c = Lerp(p[2], p[3], t);
    return Lerp(Lerp(a, b, t), Lerp(b, c, t), t);
}

void CurveSegment::SplitHalf(CurveSegment& left, CurveSegment& right) const
{
    const DPoint m01 = Midpoint(p[0], p[1]), m12 = Midpoint(p[1], p[2]), m23 = Midpoint(p[2], p[3]);
    const DPoint m012 = Midpoint(m01, m12), m123 = Midpoint(m12, m23);
    const DPoint m0123 = Midpoint(m012, m123);
    left = CurveSegment(p[0], m01, m012, m0123);
    right = CurveSegment(m0123, m123, m23, p[3]);
    left.firstIndex = right.firstIndex = firstIndex;
    left.lastIndex = right.lastIndex = lastIndex;
}

// Keeps the part after t in this segment and hands the part before it to left, which must be
// another object. p[3] stays, being the end of the remainder.
void CurveSegment::SplitAt(double t, CurveSegment& left)
{
    const DPoint a = Lerp(p[0], p[1], t), b = Lerp(p[1], p[2], t), c = Lerp(p[2], p[3], t);
    const DPoint ab = Lerp(a, b, t), bc = Lerp(b, c, t);
    const DPoint m = Lerp(ab, bc, t);
    left = CurveSegment(p[0], a, ab, m);
    left.firstIndex = firstIndex;
    left.lastIndex = lastIndex;
    p[0] = m;
    p[1] = bc;
    p[2] = c;
}

CurveSegment CurveSegment::Part(double from, double to) const
{
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    // An empty or reversed range gives a segment of four equal points; past this test to is above
    // 0, so it can divide below.
    if (!(to > from)) {
        const DPoint at = PointAt(from);
        return CurveSegment(at, at, at, at);
    }
    CurveSegment rest = *this;
    CurveSegment head;
    rest.SplitAt(to, head);
    // The head has its own parameter, so the start is rescaled: for 0.2 to 0.8 the second cut is
    // at 0.2 / 0.8 = 0.25.
    head.SplitAt(from / to, rest);
    return head;
}

// The box of the control points contains the curve, so boxes apart rule a crossing out, while
// overlapping ones only make it possible. Touching counts, which keeps level and upright lines,
// whose boxes have no area, in the search.
bool CurveSegment::BoxesOverlap(const CurveSegment& a, const CurveSegment& b)
{
    const auto box = [](const CurveSegment& s, double& x0, double& y0, double& x1, double& y1) {
        x0 = x1 = s.p[0].x;
        y0 = y1 = s.p[0].y;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min(x0, s.p[i].x);
            x1 = std::max(x1, s.p[i].x);
            y0 = std::min(y0, s.p[i].y);
            y1 = std::max(y1, s.p[i].y);
        }
    };
    double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    box(a, ax0, ay0, ax1, ay1);
    box(b, bx0, by0, bx1, by1);
    return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}

// Returns true with or without a crossing; callers ask result.Found().
bool CurveSegment::Intersect(const CurveSegment& a, const CurveSegment& b, CurveCrossings& result)
{
    result = CurveCrossings();
    if (!BoxesOverlap(a, b))
        return true;
    Intersector(result).Run(a, {0, 1}, SubdivisionDepth(a), b, {0, 1}, SubdivisionDepth(b));
    return true;
}

bool CurveSegment::TrimAtCrossing(CurveSegment& a, CurveSegment& b, CurveSegment& aHead, CurveSegment& bRest)
{
    CurveCrossings crossings;
    Intersect(a, b, crossings);
    if (!crossings.Found())
        return false;
    // Afterwards aHead and b end at the crossing, while a and bRest start there. Without a
    // crossing all four are left untouched.
    a.SplitAt(crossings.first[0], aHead);
    CurveSegment bHead;
    b.SplitAt(crossings.second[0], bHead);
    bRest = b;
    b = bHead;
    return true;
}

void CurveSegment::Flatten(double maxLength, std::vector<DPoint>& points) const
{
    points.push_back(p[0]);
    Subdivide(*this, maxLength, 0, points);
    points.push_back(p[3]);
}

// Makes the segment from p1 to p2, with p0 and p3 as the neighbours that set its tangents. Each
// control point is its end moved by smooth times the way from m1 or m2 to c2, so 0 gives a
// straight line. For (0,0), (2,0), (2,2), (0,2) and smooth 1, m1 is (1.5,0.5) and p[1] becomes
// (2.5,0.5).
void CurveSegment::SetSmooth(DPoint p0, DPoint p1, DPoint p2, DPoint p3, double smooth)
{
    const DPoint c1 = Midpoint(p0, p1), c2 = Midpoint(p1, p2), c3 = Midpoint(p2, p3);
    const double l1 = Distance(p0, p1), l2 = Distance(p1, p2), l3 = Distance(p2, p3);
    // Coinciding points would make this 0 / 0.
    const double k1 = l1 + l2 > 0 ? l1 / (l1 + l2) : 0;
    const double k2 = l2 + l3 > 0 ? l2 / (l2 + l3) : 0;
    const DPoint m1 = c1 + (c2 - c1) * k1;
    const DPoint m2 = c2 + (c3 - c2) * k2;
    p[0] = p1;
    p[1] = m1 + (c2 - m1) * smooth + p1 - m1;
    p[2] = m2 + (c2 - m2) * smooth + p2 - m2;
    p[3] = p2;
}

CurvePath::CurvePath(const DPoint (&points)[13])
{
    // Four segments are made; the spare room is for those SplitSegment inserts.
    segments.reserve(8);
    for (int i = 0; i < 12; i += 3)
        segments.emplace_back(points[i], points[i + 1], points[i + 2], points[i + 3]);
}

CurvePath CurvePath::Circle(DPoint c, double diameter)
{
    const double r = diameter / 2;
    // This is about 0.5523 of the radius, the usual control point offset for a quarter circle.
    const double k = diameter * 0.2761423749154;
    const DPoint points[13] = {
        {c.x - r, c.y},     {c.x - r, c.y + k}, {c.x - k, c.y + r}, {c.x, c.y + r}, {c.x + k, c.y + r},
        {c.x + r, c.y + k}, {c.x + r, c.y},     {c.x + r, c.y - k}, {c.x + k, c.y - r}, {c.x, c.y - r},
        {c.x - k, c.y - r}, {c.x - r, c.y - k}, {c.x - r, c.y},
    };
    return CurvePath(points);
}

bool CurvePath::SplitSegment(std::size_t index, double t)
{
    if (index >= segments.size())
        return false;
    CurveSegment left;
    segments[index].SplitAt(t, left);
    // The part before t takes index, the remainder moves to index + 1 and later segments shift by
    // one, so CloudOutline goes on at t + 1. References into segments may no longer hold after the
    // insertion.
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(index), left);
    return true;
}

void EllipsePoints(const ASFixedRect& rect, ASFixedPoint (&out)[13])
{
    const double left = FixedToDouble(rect.left), right = FixedToDouble(rect.right);
    const double top = FixedToDouble(rect.top), bottom = FixedToDouble(rect.bottom);
    const double kx = (right - left) * 0.2761423749154;
    // Negative when top is above bottom, so cy - ky still leans towards top: for top 10 and bottom
    // 0, ky is -2.76 and cy - ky is 7.76.
    const double ky = (bottom - top) * 0.2761423749154;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double xy[13][2] = {
        {left, cy},        {left, cy - ky},   {cx - kx, top},    {cx, top},      {cx + kx, top},
        {right, cy - ky},  {right, cy},       {right, cy + ky},  {cx + kx, bottom}, {cx, bottom},
        {cx - kx, bottom}, {left, cy + ky},   {left, cy},
    };
    for (int i = 0; i < 13; ++i)
        out[i] = {FloatToFixed(xy[i][0]), FloatToFixed(xy[i][1])};
}

void AppendGeometryContent(std::string& text, std::string_view pattern, std::initializer_list<ContentArg> args)
{
    // Checked before formatting, which would print such a number as 0; text is unchanged when this
    // raises, so CloudOutline can keep what it has.
    for (const ContentArg& arg : args)
        if (const double* number = std::get_if<double>(&arg); number && !std::isfinite(*number))
            throw CVqException::FromCode(kVqErrBadParameter);
    text += FormatContent(pattern, args);
}

}  // namespace vq::appearance
