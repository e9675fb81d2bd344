#pragma once
// Page-space geometry of annotation appearances drawn as cubic Bezier
// curves (cloud borders, ink strokes, line endings): points of doubles,
// segments with splitting, intersection and flattening, and paths of
// segments. Window-free and host-free: it needs libm and the content
// number formatter only.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/AnnotAppearance/ContentFormat.h"
#include "core/hft/VqFixedTypes.h"

namespace vq::appearance {

struct DPoint {
    double x = 0;
    double y = 0;

    constexpr DPoint() = default;
    constexpr DPoint(double px, double py) : x(px), y(py) {}

    constexpr DPoint operator-(DPoint b) const { return {x - b.x, y - b.y}; }
    constexpr DPoint operator+(DPoint b) const { return {x + b.x, y + b.y}; }
    constexpr DPoint operator*(double s) const { return {x * s, y * s}; }
    constexpr bool operator==(const DPoint&) const = default;
};

double Dot(DPoint a, DPoint b);
double SquaredDistance(DPoint a, DPoint b);
double Distance(DPoint a, DPoint b);
// The length of a vector.
double Length(DPoint v);
DPoint Midpoint(DPoint a, DPoint b);
DPoint Absolute(DPoint a);

// A fixed-point page coordinate pair as doubles.
DPoint ToDPoint(ASFixedPoint p);

// At most this many crossings of two segments are kept; later ones are
// dropped.
inline constexpr int kMaxCrossings = 9;

// Parameters of the crossings of two segments, on the first and on the
// second, in the order the subdivision finds them; after the last one both
// arrays hold -1.
struct CurveCrossings {
    double first[kMaxCrossings];
    double second[kMaxCrossings];
    int count = 0;

    CurveCrossings();
    bool Found() const { return count > 0; }
};

// A cubic Bezier segment: start, first control point, second control
// point, end. Ink strokes tag a segment with the first and last index of
// the source points it stands for; 0 and 0 otherwise.
struct CurveSegment {
    DPoint p[4];
    std::int32_t firstIndex = 0;
    std::int32_t lastIndex = 0;

    CurveSegment() = default;
    CurveSegment(DPoint p0, DPoint p1, DPoint p2, DPoint p3) : p{p0, p1, p2, p3} {}

    // The point at parameter t.
    DPoint PointAt(double t) const;
    // De Casteljau at one half.
    void SplitHalf(CurveSegment& left, CurveSegment& right) const;
    // left becomes the part [0, t] and this segment the part [t, 1].
    void SplitAt(double t, CurveSegment& left);
    // The part [from, to] (0 <= from <= to <= 1); a single point when the
    // range is empty.
    CurveSegment Part(double from, double to) const;

    // Whether the axis-aligned boxes of the control points overlap;
    // touching counts.
    static bool BoxesOverlap(const CurveSegment& a, const CurveSegment& b);
    // The crossings of a and b by recursive subdivision down to a depth
    // that each segment's flatness sets, chords intersected at the bottom.
    // Always true.
    static bool Intersect(const CurveSegment& a, const CurveSegment& b, CurveCrossings& result);
    // At the first crossing (t1, t2) of a and b: aHead = a[0, t1] and a
    // becomes a[t1, 1]; b becomes b[0, t2] and bRest = b[t2, 1]. False,
    // with nothing changed, when they do not cross.
    static bool TrimAtCrossing(CurveSegment& a, CurveSegment& b, CurveSegment& aHead, CurveSegment& bRest);

    // Appends P0, the points of a subdivision into halves whose control
    // polygons exceed their chords by less than half a unit and are no
    // longer than maxLength, then P3.
    void Flatten(double maxLength, std::vector<DPoint>& points) const;
    // The segment from p1 to p2 whose control points follow the
    // neighbours p0 and p3; smooth 0.5 in every caller.
    void SetSmooth(DPoint p0, DPoint p1, DPoint p2, DPoint p3, double smooth);
};

// Bounds of the subdivisions. Flatness sets the depth of an intersection
// (about 16 for the largest page coordinates); two segments that run
// together along a stretch overlap piece by piece down to that depth, and
// the pair budget ends their search well before it has looked at every
// piece (a crossing of two bumps takes fewer than a hundred pairs). Flattening stops
// at a depth that no page-sized segment needs, whatever maxLength it is
// given.
inline constexpr int kMaxSubdivisionDepth = 24;
inline constexpr int kMaxIntersectPairs = 4096;
inline constexpr int kMaxFlattenDepth = 16;

// Segments in order; each one's start is the previous one's end.
class CurvePath {
public:
    std::vector<CurveSegment> segments;

    CurvePath() = default;
    // Four segments: points 0-3, 3-6, 6-9 and 9-12.
    explicit CurvePath(const DPoint (&points)[13]);
    // A full circle of four segments from its leftmost point over the top,
    // the right and the bottom back to the start (clockwise on the page).
    static CurvePath Circle(DPoint center, double diameter);

    std::size_t Count() const { return segments.size(); }
    // Replaces segment index by its parts [0, t] and [t, 1]. False for an
    // index out of range.
    bool SplitSegment(std::size_t index, double t);
};

// The 13 control points of the ellipse inscribed in rect: the start at
// the left middle, then four Bezier curves over the top, the right, the
// bottom and back. The signs follow the rectangle as given, so a rectangle
// with top above bottom runs clockwise on the page.
void EllipsePoints(const ASFixedRect& rect, ASFixedPoint (&out)[13]);

// Appends the pattern filled from args (FormatContent) to text. Every
// number the geometry writes passes here: one that is not finite raises
// CVqException (bad parameter) before anything is appended, so no "nan" or
// "inf" reaches a content stream.
void AppendGeometryContent(std::string& text, std::string_view pattern, std::initializer_list<ContentArg> args);

}  // namespace vq::appearance
