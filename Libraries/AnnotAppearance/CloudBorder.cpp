#include "Libraries/AnnotAppearance/CloudBorder.h"

#include <algorithm>
#include <cmath>

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "core/hft/CVqException.h"

namespace vq::appearance {

namespace {

// The vertices as doubles without those that repeat the one before (the
// last one included, against the first): they make edges of length 0.
std::vector<DPoint> DistinctVertices(std::span<const ASFixedPoint> points)
{
    std::vector<DPoint> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ASFixedPoint& p = points[i];
        const ASFixedPoint& before = points[i == 0 ? points.size() - 1 : i - 1];
        if (points.size() > 1 && p.h == before.h && p.v == before.v)
            continue;
        out.push_back(ToDPoint(p));
    }
    return out;
}

// Twice the signed area: positive when the vertices run counter-clockwise.
double SignedArea(const std::vector<DPoint>& v)
{
    double sum = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const DPoint& a = v[i];
        const DPoint& b = v[(i + 1) % v.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

bool Inside(const std::vector<DPoint>& v, double x, double y)
{
    bool inside = false;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const DPoint& pi = v[i];
        const DPoint& pj = v[j];
        if ((pi.y <= y && y < pj.y) || (pj.y <= y && y < pi.y)) {
            if (x < pi.x + (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y))
                inside = !inside;
        }
    }
    return inside;
}

// The bump at c on an edge running along u, v its left normal: it starts
// behind the centre and runs first over the side o * v.
CurvePath Bump(DPoint c, DPoint u, DPoint v, int o, double w)
{
    const double r = w / 2;
    const double k = w * 0.2761423749154;
    const DPoint ov = v * o;
    const DPoint points[13] = {
        c - u * r,
        c - u * r + ov * k,
        c - u * k + ov * r,
        c + ov * r,
        c + u * k + ov * r,
        c + u * r + ov * k,
        c + u * r,
        c + u * r - ov * k,
        c + u * k - ov * r,
        c - ov * r,
        c - u * k - ov * r,
        c - u * r - ov * k,
        c - u * r,
    };
    return CurvePath(points);
}

void SetAll(ASFixedRect* rect, ASFixed value)
{
    if (rect)
        *rect = {value, value, value, value};
}

class CloudWriter {
public:
    explicit CloudWriter(std::string& text) : text_(text) {}

    void Move(DPoint p)
    {
        if (!moved_)
            AppendGeometryContent(text_, "%f %f m\n", {p.x, p.y});
        moved_ = true;
    }
    void Forward(const CurveSegment& s) { Curve(s.p[1], s.p[2], s.p[3]); }
    void Backward(const CurveSegment& s) { Curve(s.p[2], s.p[1], s.p[0]); }

private:
    void Curve(DPoint a, DPoint b, DPoint c)
    {
        AppendGeometryContent(text_, "%f %f %f %f %f %f c\n", {a.x, a.y, b.x, b.y, c.x, c.y});
    }

    std::string& text_;
    bool moved_ = false;
};

// The first crossing of seg with a segment of next at which the outline
// turns outwards: seg's backward tangent and next's forward tangent there
// make a turn of the orientation's sign. hadCrossings tells whether seg
// crossed next at all.
bool AcceptedCrossing(const CurveSegment& seg, const CurvePath& next, int o, double& t1, std::size_t& t,
                      double& t2, bool& hadCrossings)
{
    for (std::size_t i = 0; i < next.Count(); ++i) {
        CurveCrossings x;
        CurveSegment::Intersect(seg, next.segments[i], x);
        for (int c = 0; c < x.count; ++c) {
            hadCrossings = true;
            const CurveSegment head = seg.Part(0, x.first[c]);
            const CurveSegment tail = next.segments[i].Part(x.second[c], 1);
            const DPoint a = head.p[2] - head.p[3];
            const DPoint b = tail.p[1] - tail.p[0];
            if (o * (a.y * b.x - a.x * b.y) >= 0) {
                t1 = x.first[c];
                t2 = x.second[c];
                t = i;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool PointInPolygon(std::span<const ASFixedPoint> points, double x, double y)
{
    if (points.empty())
        return false;
    std::vector<DPoint> v;
    v.reserve(points.size());
    for (const ASFixedPoint& p : points)
        v.push_back(ToDPoint(p));
    return Inside(v, x, y);
}

std::vector<CurvePath> PolygonCloudCircles(std::span<const ASFixedPoint> points, int bumps, ASFixedRect* rect,
                                           ASFixedRect* rectDiff, int* orientation)
{
    const std::vector<DPoint> v = DistinctVertices(points);
    if (v.size() < 3 || bumps < 2)
        return {};
    double perimeter = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        perimeter += Distance(v[i], v[(i + 1) % v.size()]);
    const std::size_t n = static_cast<std::size_t>(bumps - 1) * v.size();
    const double spacing = perimeter / static_cast<double>(n);
    const double w = spacing + spacing * 2 / 10;
    if (!std::isfinite(w) || !(w > 0))
        return {};
    const ASFixed margin = FloatToFixed(w / 2);
    if (rect) {
        rect->left -= margin;
        rect->bottom -= margin;
        rect->right += margin;
        rect->top += margin;
    }
    SetAll(rectDiff, margin);

    // The outside is left of the edges of a clockwise polygon. A test point
    // beside the first edge would land beyond a polygon thinner than its
    // offset, so the turning sense decides; only a polygon without area
    // falls back to the point.
    int o = 1;
    const double area = SignedArea(v);
    if (area > 0) {
        o = -1;
    } else if (area == 0) {
        const DPoint d = v[1] - v[0];
        const DPoint test = Midpoint(v[0], v[1]) + DPoint(-d.y, d.x) * 0.1;
        if (Inside(v, test.x, test.y))
            o = -1;
    }
    if (orientation)
        *orientation = o;

    std::vector<CurvePath> circles;
    circles.reserve(n);
    double along = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const DPoint start = v[i];
        const DPoint d = v[(i + 1) % v.size()] - start;
        const double l = Length(d);
        const DPoint u = d * (1 / l);
        const DPoint normal = DPoint(-d.y, d.x) * (1 / l);
        while (along <= l && circles.size() < n) {
            circles.push_back(Bump(start + d * (along / l), u, normal, o, w));
            along += spacing;
        }
        along -= l;
    }
    return circles;
}

std::vector<CurvePath> EllipseCloudCircles(std::span<const ASFixedPoint> points, int bumps, ASFixedRect* rectDiff)
{
    if (points.size() < 4 || bumps < 2)
        return {};
    const double width = std::fabs(FixedToDouble(points[2].h) - FixedToDouble(points[1].h));
    const double height = std::fabs(FixedToDouble(points[1].v) - FixedToDouble(points[0].v));
    // The ellipse runs clockwise whatever order the corners come in, so
    // that its bumps bulge outwards.
    const ASFixedRect box{std::min(points[1].h, points[3].h), std::max(points[1].v, points[3].v),
                          std::max(points[1].h, points[3].h), std::min(points[1].v, points[3].v)};
    if (!(width > 0 && height > 0) || box.right == box.left || box.top == box.bottom)
        return {};
    const int n = 4 * bumps - 4;
    const double w = (2 * height + 2 * width) / n;
    SetAll(rectDiff, FloatToFixed(w / 2));

    ASFixedPoint fixed[13];
    EllipsePoints(box, fixed);
    DPoint control[13];
    for (int i = 0; i < 13; ++i)
        control[i] = ToDPoint(fixed[i]);
    const CurvePath ellipse(control);

    std::vector<CurvePath> circles;
    circles.reserve(static_cast<std::size_t>(n));
    for (const CurveSegment& quarter : ellipse.segments) {
        circles.push_back(CurvePath::Circle(quarter.p[0], w));
        const DPoint d = quarter.p[3] - quarter.p[0];
        const DPoint e(-d.y, d.x);
        for (int j = 1; j <= bumps - 2; ++j) {
            const DPoint m = quarter.p[0] + d * (static_cast<double>(j) / (bumps - 1));
            const CurveSegment across(m + e, m + e * 0.5, m - e * 0.5, m - e);
            CurveCrossings x;
            CurveSegment::Intersect(quarter, across, x);
            if (x.Found())
                circles.push_back(CurvePath::Circle(quarter.PointAt(x.first[0]), w));
        }
    }
    return circles;
}

std::string BuildCloudPath(std::string_view subtype, std::span<const ASFixedPoint> points, int bumps,
                           int borderWidth, ASFixedRect* rect, ASFixedRect* rectDiff)
{
    std::vector<CurvePath> circles;
    int o = 1;
    if (subtype == "Polygon")
        circles = PolygonCloudCircles(points, bumps, rect, nullptr, &o);
    else if (subtype == "Square")
        circles = PolygonCloudCircles(points, bumps, nullptr, rectDiff, &o);
    else if (subtype == "Circle")
        circles = EllipseCloudCircles(points, bumps, rectDiff);
    return CloudOutline(circles, o, borderWidth);
}

std::string CloudOutline(std::vector<CurvePath>& circles, int o, int borderWidth)
{
    const std::size_t n = circles.size();
    if (n < 2)
        return {};
    // How far each arc reaches past its crossing before it curls back, in
    // curve parameter.
    const double curl = std::max(0.0, borderWidth / 100.0 + 0.2);

    std::string text;
    CloudWriter out(text);
    try {
        std::size_t current = 0;
        std::size_t position = 0;
        for (std::size_t k = 1; k <= n + 1; ++k) {
            const std::size_t nextIndex = k == n ? 0 : k == n + 1 ? 1 : k;
            if (nextIndex == current)
                continue;
            // The first pass only finds where the outline starts.
            const bool emit = k != 1;
            CurvePath& circle = circles[current];
            CurvePath& next = circles[nextIndex];
            int tries = 0;
            int total = 0;
            const int segmentCount = static_cast<int>(circle.Count());
            while (tries < segmentCount && total < kMaxCloudLaps * segmentCount) {
                ++tries;
                ++total;
                const CurveSegment seg = circle.segments[position];
                double t1 = 0, t2 = 0;
                std::size_t t = 0;
                bool hadCrossings = false;
                if (AcceptedCrossing(seg, next, o, t1, t, t2, hadCrossings)) {
                    if (emit) {
                        out.Move(seg.p[0]);
                        const double end = std::min(1.0, t1 + curl);
                        out.Forward(seg.Part(0, end));
                        if (t1 + curl > 1) {
                            const CurveSegment beyond =
                                circle.segments[(position + 1) % circle.Count()].Part(0, t1 + curl - 1);
                            out.Forward(beyond);
                            out.Backward(beyond);
                        }
                        out.Backward(seg.Part(t1, end));
                    }
                    circle.SplitSegment(position, t1);
                    next.SplitSegment(t, t2);
                    current = nextIndex;
                    position = t + 1;
                    break;
                }
                if (emit) {
                    out.Move(seg.p[0]);
                    out.Forward(seg);
                }
                position = (position + 1) % circle.Count();
                // Crossings that were all refused start the count again, so
                // the arc is followed round to a crossing it can take; the
                // lap bound ends a search that never finds one.
                if (hadCrossings)
                    tries = 0;
            }
        }
    } catch (const CVqException&) {
        // A number that is not finite ends the outline where it got to.
    }
    return text;
}

}  // namespace vq::appearance
