// Curve geometry of the appearances: intersection by subdivision, splitting,
// flattening, smoothing, circles and ellipse points, and the one check that
// keeps numbers that are not finite out of content text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "Libraries/AnnotAppearance/CurveGeometry.h"
#include "core/hft/CVqException.h"

using namespace vq::appearance;

namespace {

// A straight segment whose control points lie on its chord at the given
// fractions.
CurveSegment Straight(DPoint a, DPoint b, double f1 = 1.0 / 3, double f2 = 2.0 / 3)
{
    return CurveSegment(a, a + (b - a) * f1, a + (b - a) * f2, b);
}

// The parameter at which a segment that moves monotonically in x reaches x.
double ParameterAtX(const CurveSegment& s, double x)
{
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (s.PointAt(mid).x < x ? lo : hi) = mid;
    }
    return lo;
}

double Cross(DPoint a, DPoint b) { return a.x * b.y - a.y * b.x; }

}  // namespace

TEST(CurveSegment, IntersectFindsCrossingsBySubdivision)
{
    // Straight with its control points off the thirds: the curve runs at an
    // uneven speed, so its parameter at the crossing is not the chord's.
    const CurveSegment uneven = Straight({0, 0}, {100, 0}, 0.1, 0.2);
    const CurveSegment vertical = Straight({30, -50}, {30, 50});
    CurveCrossings x;
    ASSERT_TRUE(CurveSegment::Intersect(uneven, vertical, x));
    ASSERT_EQ(x.count, 1);
    EXPECT_NEAR(x.first[0], ParameterAtX(uneven, 30), 1e-4);
    EXPECT_NEAR(x.second[0], 0.5, 1e-4);
    EXPECT_NEAR(uneven.PointAt(x.first[0]).x, 30, 1e-3);
    EXPECT_EQ(x.first[1], -1);
    EXPECT_EQ(x.second[1], -1);

    struct Case {
        const char* name;
        CurveSegment a, b;
        std::vector<std::pair<double, double>> crossings;
    };
    const Case cases[] = {
        // Control points on the thirds: no subdivision, the chords cross
        // exactly.
        {"flat segments at depth 0", Straight({0, 0}, {90, 90}), Straight({0, 90}, {90, 0}), {{0.5, 0.5}}},
        {"boxes that only touch are examined", Straight({0, 0}, {10, 0}), Straight({10, 0}, {10, 10}), {{1, 0}}},
        {"disjoint boxes", Straight({0, 0}, {10, 0}), Straight({0, 1}, {10, 1.5}), {}},
        {"parallel chords", Straight({0, 0}, {10, 10}), Straight({0, 1}, {10, 11}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurveCrossings r;
        CurveSegment::Intersect(c.a, c.b, r);
        ASSERT_EQ(r.count, static_cast<int>(c.crossings.size()));
        for (std::size_t i = 0; i < c.crossings.size(); ++i) {
            EXPECT_DOUBLE_EQ(r.first[i], c.crossings[i].first);
            EXPECT_DOUBLE_EQ(r.second[i], c.crossings[i].second);
        }
        EXPECT_EQ(r.first[r.count], -1);
        EXPECT_EQ(r.Found(), !c.crossings.empty());
    }
}

TEST(CurveSegment, TwoArcsCrossTwiceInTheOrderOfTheFirst)
{
    const CurveSegment up({0, 0}, {0, 60}, {100, 60}, {100, 0});
    const CurveSegment down({0, 40}, {0, -20}, {100, -20}, {100, 40});
    CurveCrossings x;
    CurveSegment::Intersect(up, down, x);
    ASSERT_EQ(x.count, 2);
    EXPECT_LT(x.first[0], 0.5);
    EXPECT_GT(x.first[1], 0.5);
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(Distance(up.PointAt(x.first[i]), down.PointAt(x.second[i])), 1e-3);
    // The arcs are mirror images, so the crossings are too.
    EXPECT_NEAR(x.first[0] + x.first[1], 1, 1e-4);
}

TEST(CurveSegment, IntersectOfCoincidingSegmentsStaysBounded)
{
    // Two identical arcs overlap at every depth of the subdivision; the
    // search ends with at most nine crossings, each on both arcs.
    const CurveSegment arc({0, 0}, {0, 5000}, {10000, 5000}, {10000, 0});
    CurveCrossings x;
    CurveSegment::Intersect(arc, arc, x);
    EXPECT_LE(x.count, kMaxCrossings);
    for (int i = 0; i < x.count; ++i)
        EXPECT_LT(Distance(arc.PointAt(x.first[i]), arc.PointAt(x.second[i])), 1e-2);

    // A copy moved by a hair never crosses, though the boxes of the pieces
    // overlap down to the last depth: the pair budget ends the search.
    CurveSegment moved = arc;
    for (DPoint& p : moved.p)
        p.y += 1e-7;
    CurveSegment::Intersect(arc, moved, x);
    EXPECT_LE(x.count, kMaxCrossings);
}

TEST(CurveSegment, SplitsKeepTheCurve)
{
    const CurveSegment s({0, 0}, {10, 40}, {60, -20}, {80, 10});
    CurveSegment left, right;
    s.SplitHalf(left, right);
    EXPECT_EQ(left.p[0], s.p[0]);
    EXPECT_EQ(right.p[3], s.p[3]);
    EXPECT_EQ(left.p[3], right.p[0]);
    EXPECT_LT(Distance(left.p[3], s.PointAt(0.5)), 1e-12);

    CurveSegment rest = s, head;
    rest.SplitAt(0.3, head);
    EXPECT_LT(Distance(head.p[3], s.PointAt(0.3)), 1e-12);
    EXPECT_EQ(head.p[3], rest.p[0]);
    EXPECT_LT(Distance(rest.PointAt(0.5), s.PointAt(0.65)), 1e-9);
    const CurveSegment part = s.Part(0.2, 0.6);
    EXPECT_LT(Distance(part.p[0], s.PointAt(0.2)), 1e-9);
    EXPECT_LT(Distance(part.p[3], s.PointAt(0.6)), 1e-9);

    // Trimming two crossing lines at their crossing.
    CurveSegment a = Straight({0, 0}, {90, 90}), b = Straight({0, 90}, {90, 0});
    CurveSegment aHead, bRest;
    ASSERT_TRUE(CurveSegment::TrimAtCrossing(a, b, aHead, bRest));
    EXPECT_EQ(aHead.p[0], DPoint(0, 0));
    EXPECT_LT(Distance(aHead.p[3], {45, 45}), 1e-9);
    EXPECT_EQ(a.p[0], aHead.p[3]);
    EXPECT_EQ(b.p[0], DPoint(0, 90));
    EXPECT_LT(Distance(b.p[3], {45, 45}), 1e-9);
    EXPECT_EQ(bRest.p[3], DPoint(90, 0));
    CurveSegment far = Straight({200, 0}, {300, 0});
    const CurveSegment farBefore = far;
    EXPECT_FALSE(CurveSegment::TrimAtCrossing(far, b, aHead, bRest));
    EXPECT_EQ(far.p[3], farBefore.p[3]);
}

TEST(CurveSegment, FlattenStopsWhenFlatAndShort)
{
    std::vector<DPoint> points;
    Straight({0, 0}, {30, 40}).Flatten(50, points);
    EXPECT_EQ(points, (std::vector<DPoint>{{0, 0}, {30, 40}}));

    // A longer line is cut into pieces no longer than the limit.
    points.clear();
    Straight({0, 0}, {30, 40}).Flatten(20, points);
    ASSERT_EQ(points.size(), 5u);
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_LE(Distance(points[i - 1], points[i]), 20);

    // A quarter circle about (100, 0): the points lie on it, and pieces
    // are no longer than asked.
    const CurveSegment arc({0, 0}, {0, 55.22847498}, {44.77152502, 100}, {100, 100});
    for (double maxLength : {1000.0, 10.0}) {
        points.clear();
        arc.Flatten(maxLength, points);
        EXPECT_GT(points.size(), maxLength < 100 ? 16u : 3u);
        EXPECT_EQ(points.front(), arc.p[0]);
        EXPECT_EQ(points.back(), arc.p[3]);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(Distance(points[i], {100, 0}), 100, 0.03);
            if (i > 0) {
                EXPECT_LE(Distance(points[i - 1], points[i]), maxLength);
            }
        }
    }

    // A limit that no piece can meet ends at the depth bound.
    points.clear();
    arc.Flatten(-1, points);
    EXPECT_EQ(points.size(), (1u << kMaxFlattenDepth) + 1);
}

TEST(CurveSegment, SetSmoothFollowsTheNeighbours)
{
    // Without neighbours of its own the segment is straight, its control
    // points at a quarter and three quarters.
    CurveSegment s;
    s.SetSmooth({10, 10}, {10, 10}, {50, 40}, {50, 40}, 0.5);
    EXPECT_EQ(s.p[0], DPoint(10, 10));
    EXPECT_EQ(s.p[3], DPoint(50, 40));
    EXPECT_LT(Distance(s.p[1], {20, 17.5}), 1e-12);
    EXPECT_LT(Distance(s.p[2], {40, 32.5}), 1e-12);

    // Neighbours pull the tangents: at p1 the curve runs parallel to p0p2.
    s.SetSmooth({0, 0}, {10, 10}, {20, 0}, {30, 10}, 0.5);
    EXPECT_NEAR(Cross(s.p[1] - s.p[0], DPoint(20, 0) - DPoint(0, 0)), 0, 1e-9);
    EXPECT_NEAR(Cross(s.p[3] - s.p[2], DPoint(30, 10) - DPoint(10, 10)), 0, 1e-9);

    // All four points the same: a point, no division by 0.
    s.SetSmooth({5, 5}, {5, 5}, {5, 5}, {5, 5}, 0.5);
    for (const DPoint& p : s.p)
        EXPECT_EQ(p, DPoint(5, 5));
}

TEST(CurvePath, CircleAndSplitSegment)
{
    CurvePath c = CurvePath::Circle({10, 20}, 8);
    ASSERT_EQ(c.Count(), 4u);
    // From the leftmost point over the top, the right and the bottom.
    EXPECT_EQ(c.segments[0].p[0], DPoint(6, 20));
    EXPECT_EQ(c.segments[0].p[3], DPoint(10, 24));
    EXPECT_EQ(c.segments[1].p[3], DPoint(14, 20));
    EXPECT_EQ(c.segments[2].p[3], DPoint(10, 16));
    EXPECT_EQ(c.segments[3].p[3], DPoint(6, 20));
    for (const CurveSegment& s : c.segments)
        EXPECT_NEAR(Distance(s.PointAt(0.5), {10, 20}), 4, 0.002);

    // Splitting grows the path as far as callers need.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(c.SplitSegment(0, 0.5));
    EXPECT_EQ(c.Count(), 16u);
    for (std::size_t i = 1; i < c.Count(); ++i)
        EXPECT_EQ(c.segments[i - 1].p[3], c.segments[i].p[0]);
    EXPECT_FALSE(c.SplitSegment(16, 0.5));
}

TEST(CurvePath, EllipsePointsFollowTheRectangle)
{
    const ASFixedRect rect{0, 100 * ASFixedOne, 200 * ASFixedOne, 0};
    ASFixedPoint p[13];
    EllipsePoints(rect, p);
    const auto at = [&](int i) { return DPoint(FixedToDouble(p[i].h), FixedToDouble(p[i].v)); };
    EXPECT_EQ(at(0), DPoint(0, 50));
    EXPECT_EQ(at(3), DPoint(100, 100));
    EXPECT_EQ(at(6), DPoint(200, 50));
    EXPECT_EQ(at(9), DPoint(100, 0));
    EXPECT_EQ(at(12), DPoint(0, 50));
    EXPECT_NEAR(at(1).y, 50 + 100 * 0.2761423749154, 1e-4);
    EXPECT_NEAR(at(2).x, 100 - 200 * 0.2761423749154, 1e-4);
    EXPECT_NEAR(at(8).x, 100 + 200 * 0.2761423749154, 1e-4);
}

TEST(GeometryContent, NumbersThatAreNotFiniteAreRefused)
{
    std::string text = "kept ";
    AppendGeometryContent(text, "%f %f m\n", {1.5, -2.0});
    EXPECT_EQ(text, "kept 1.500000 -2.000000 m\n");
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(AppendGeometryContent(text, "%f %f l\n", {1.0, bad}), CVqException);
        EXPECT_EQ(text, "kept 1.500000 -2.000000 m\n");
    }
}
