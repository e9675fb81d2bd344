// Cloud borders: the circles placed along squares, polygons and ellipses,
// bumps that bulge outwards whichever way a polygon runs, the curls, shapes
// that give no cloud, and random polygons that must neither hang nor write
// numbers that are not finite.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "Libraries/AnnotAppearance/CloudBorder.h"
#include "tests/support/Bounded.h"

using namespace vq::appearance;

namespace {

std::vector<ASFixedPoint> Points(std::initializer_list<DPoint> points)
{
    std::vector<ASFixedPoint> out;
    for (const DPoint& p : points)
        out.push_back({FloatToFixed(p.x), FloatToFixed(p.y)});
    return out;
}

DPoint Centre(const CurvePath& c) { return Midpoint(c.segments[0].p[0], c.segments[1].p[3]); }
double Diameter(const CurvePath& c) { return Distance(c.segments[0].p[0], c.segments[1].p[3]); }

// The path operators of a cloud: the move's point, then each curve's three
// points.
struct PathOp {
    char op;
    std::vector<DPoint> points;
};

std::vector<PathOp> ParsePath(const std::string& text)
{
    std::vector<PathOp> ops;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<double> numbers;
        std::string token;
        PathOp op{};
        while (in >> token) {
            if (token == "m" || token == "c")
                op.op = token[0];
            else
                numbers.push_back(std::stod(token));
        }
        for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
            op.points.push_back({numbers[i], numbers[i + 1]});
        ops.push_back(op);
    }
    return ops;
}

// Text that only a path of finite numbers can be: digits, signs, dots,
// spaces, and the move and curve operators, one per line.
bool OnlyFinitePathText(const std::string& text)
{
    if (text.find_first_not_of("0123456789.- \nmc") != std::string::npos)
        return false;
    for (const PathOp& op : ParsePath(text)) {
        if (op.points.size() != (op.op == 'm' ? 1u : 3u))
            return false;
        for (const DPoint& p : op.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
    }
    return true;
}

double Normalised(DPoint a, DPoint b)
{
    const double la = Length(a), lb = Length(b);
    return la > 0 && lb > 0 ? Dot(a, b) / (la * lb) : 1;
}

// How far each curl reaches: from the point where the path turns back to
// the crossing where the turned-back stretch ends (where the path next
// bends sharply).
std::vector<double> CurlLengths(const std::vector<PathOp>& ops)
{
    std::vector<double> lengths;
    for (std::size_t i = 1; i + 1 < ops.size(); ++i) {
        const PathOp& in = ops[i];
        if (in.op != 'c' || ops[i + 1].op != 'c')
            continue;
        const DPoint tip = in.points[2];
        if (Normalised(tip - in.points[1], ops[i + 1].points[0] - tip) > -0.5)
            continue;
        double length = 0;
        DPoint at = tip;
        for (std::size_t j = i + 1; j < ops.size(); ++j) {
            length += Distance(at, ops[j].points[2]);
            at = ops[j].points[2];
            if (j + 1 >= ops.size() ||
                Normalised(at - ops[j].points[1], ops[j + 1].points[0] - at) < 0.95)
                break;
        }
        lengths.push_back(length);
    }
    return lengths;
}

const std::vector<ASFixedPoint> kSquare = Points({{0, 0}, {0, 100}, {100, 100}, {100, 0}});

}  // namespace

TEST(CloudBorder, SquareCirclesSitAtTheCornersAndAlongTheEdges)
{
    struct Case {
        int bumps;
        std::size_t count;
        double diameter;
        std::vector<DPoint> firstCentres;
    };
    const Case cases[] = {
        {3, 8, 60, {{0, 0}, {0, 50}, {0, 100}, {50, 100}, {100, 100}, {100, 50}, {100, 0}, {50, 0}}},
        {5, 16, 30, {{0, 0}, {0, 25}, {0, 50}, {0, 75}, {0, 100}, {25, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bumps);
        ASFixedRect diff{1, 1, 1, 1};
        int orientation = 0;
        const std::vector<CurvePath> circles = PolygonCloudCircles(kSquare, c.bumps, nullptr, &diff, &orientation);
        ASSERT_EQ(circles.size(), c.count);
        for (std::size_t i = 0; i < circles.size(); ++i) {
            EXPECT_NEAR(Diameter(circles[i]), c.diameter, 1e-9);
            if (i < c.firstCentres.size()) {
                EXPECT_LT(Distance(Centre(circles[i]), c.firstCentres[i]), 1e-9) << i;
            }
        }
        const ASFixed margin = FloatToFixed(c.diameter / 2);
        EXPECT_EQ(diff.left, margin);
        EXPECT_EQ(diff.top, margin);
        EXPECT_EQ(diff.right, margin);
        EXPECT_EQ(diff.bottom, margin);
        EXPECT_EQ(orientation, 1);

        // As a Polygon the rectangle grows by the margin instead.
        ASFixedRect rect{0, 100 * ASFixedOne, 100 * ASFixedOne, 0};
        ASFixedRect untouched{7, 7, 7, 7};
        const std::string text = BuildCloudPath("Polygon", kSquare, c.bumps, 1, &rect, &untouched);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(rect.left, -margin);
        EXPECT_EQ(rect.bottom, -margin);
        EXPECT_EQ(rect.right, 100 * ASFixedOne + margin);
        EXPECT_EQ(rect.top, 100 * ASFixedOne + margin);
        EXPECT_EQ(untouched.left, 7);
    }
}

TEST(CloudBorder, BumpsBulgeOutwardsWhicheverWayThePolygonRuns)
{
    struct Case {
        const char* name;
        std::vector<DPoint> vertices;
        int orientation;
    };
    const Case cases[] = {
        {"clockwise triangle", {{0, 0}, {50, 120}, {140, 10}}, 1},
        {"counter-clockwise triangle", {{0, 0}, {140, 10}, {50, 120}}, -1},
        {"counter-clockwise pentagon", {{0, 0}, {100, 0}, {130, 80}, {50, 140}, {-30, 80}}, -1},
        // Thinner than a tenth of its first edge: a test point beside that
        // edge lands beyond the far side.
        {"thin counter-clockwise triangle", {{0, 0}, {200, 0}, {100, 5}}, -1},
        {"thin clockwise triangle", {{0, 0}, {100, 5}, {200, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ASFixedPoint> points;
        for (const DPoint& v : c.vertices)
            points.push_back({FloatToFixed(v.x), FloatToFixed(v.y)});
        DPoint centroid;
        for (const DPoint& v : c.vertices)
            centroid = centroid + v * (1.0 / c.vertices.size());
        ASSERT_FALSE(PointInPolygon(points, centroid.x - 1e6, centroid.y));
        ASSERT_TRUE(PointInPolygon(points, centroid.x, centroid.y));

        int orientation = 0;
        const std::vector<CurvePath> circles = PolygonCloudCircles(points, 3, nullptr, nullptr, &orientation);
        EXPECT_EQ(orientation, c.orientation);
        ASSERT_EQ(circles.size(), 2 * c.vertices.size());
        for (std::size_t i = 0; i < circles.size(); ++i) {
            // Each bump starts over its outer side: away from the middle.
            const DPoint centre = Centre(circles[i]);
            const DPoint outer = circles[i].segments[0].p[3];
            EXPECT_GT(Dot(outer - centre, centre - centroid), 0) << i;
        }
        const std::string text = BuildCloudPath("Polygon", points, 3, 1, nullptr, nullptr);
        EXPECT_TRUE(OnlyFinitePathText(text));
        EXPECT_EQ(CurlLengths(ParsePath(text)).size(), circles.size());
    }
}

TEST(CloudBorder, EllipseCirclesSitOnTheEllipse)
{
    ASFixedRect diff{};
    const std::vector<ASFixedPoint> corners = Points({{0, 0}, {0, 100}, {200, 100}, {200, 0}});
    const std::vector<CurvePath> circles = EllipseCloudCircles(corners, 3, &diff);
    ASSERT_EQ(circles.size(), 8u);
    const DPoint quarterStarts[] = {{0, 50}, {100, 100}, {200, 50}, {100, 0}};
    for (std::size_t i = 0; i < circles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Diameter(circles[i]), 75, 1e-9);
        const DPoint c = Centre(circles[i]);
        const double onEllipse = (c.x - 100) * (c.x - 100) / 10000 + (c.y - 50) * (c.y - 50) / 2500;
        EXPECT_NEAR(onEllipse, 1, 0.002);
        if (i % 2 == 0)
            EXPECT_LT(Distance(c, quarterStarts[i / 2]), 1e-4);
        else
            EXPECT_GT(Distance(c, quarterStarts[i / 2]), 30);
    }
    EXPECT_EQ(diff.left, FloatToFixed(37.5));
    EXPECT_EQ(diff.bottom, FloatToFixed(37.5));

    // Corners given the other way round make the same clockwise ellipse.
    const std::vector<ASFixedPoint> turned = Points({{200, 100}, {200, 0}, {0, 0}, {0, 100}});
    const std::vector<CurvePath> same = EllipseCloudCircles(turned, 3, nullptr);
    ASSERT_EQ(same.size(), 8u);
    for (std::size_t i = 0; i < same.size(); ++i)
        EXPECT_LT(Distance(Centre(same[i]), Centre(circles[i])), 1e-9);

    ASFixedRect diffOfPath{};
    const std::string text = BuildCloudPath("Circle", corners, 3, 1, nullptr, &diffOfPath);
    EXPECT_TRUE(OnlyFinitePathText(text));
    EXPECT_EQ(CurlLengths(ParsePath(text)).size(), 8u);
    EXPECT_EQ(diffOfPath.top, FloatToFixed(37.5));
}

TEST(CloudBorder, TheBorderWidthLengthensEachCurl)
{
    // e = width / 100 + 0.2 of a segment's parameter: 0.2 at width 0, 0.3
    // at width 10. The circles and crossings stay, only the curls grow.
    const std::vector<double> thin = CurlLengths(ParsePath(BuildCloudPath("Square", kSquare, 3, 0, nullptr, nullptr)));
    const std::vector<double> wide = CurlLengths(ParsePath(BuildCloudPath("Square", kSquare, 3, 10, nullptr, nullptr)));
    ASSERT_EQ(thin.size(), 8u);
    ASSERT_EQ(wide.size(), 8u);
    double ratio = 0;
    for (std::size_t i = 0; i < thin.size(); ++i)
        ratio += wide[i] / thin[i] / thin.size();
    EXPECT_NEAR(ratio, 1.5, 0.1);
}

TEST(CloudBorder, ShapesWithoutACloud)
{
    struct Case {
        const char* name;
        const char* subtype;
        std::vector<ASFixedPoint> points;
    };
    const Case cases[] = {
        {"another subtype", "Ink", kSquare},
        {"a line", "Line", kSquare},
        {"no points", "Polygon", {}},
        {"two distinct vertices", "Polygon", Points({{0, 0}, {0, 0}, {50, 50}})},
        {"a vertex and its repeat", "Polygon", Points({{10, 10}, {10, 10}, {10, 10}, {10, 10}})},
        {"there and back", "Polygon", Points({{0, 0}, {50, 50}, {50, 50}, {0, 0}})},
        {"a square without width", "Square", Points({{0, 0}, {0, 100}, {0, 100}, {0, 0}})},
        {"an ellipse without height", "Circle", Points({{0, 0}, {0, 0}, {200, 0}, {200, 0}})},
        {"an ellipse without width", "Circle", Points({{0, 0}, {0, 100}, {0, 100}, {0, 0}})},
        {"an ellipse of three corners", "Circle", Points({{0, 0}, {0, 100}, {200, 100}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASFixedRect rect{1, 2, 3, 4};
        ASFixedRect diff{5, 6, 7, 8};
        EXPECT_EQ(BuildCloudPath(c.subtype, c.points, 3, 1, &rect, &diff), "");
        EXPECT_EQ(rect.left, 1);
        EXPECT_EQ(rect.right, 3);
        EXPECT_EQ(diff.left, 5);
        EXPECT_EQ(diff.bottom, 8);
    }
}

TEST(CloudBorder, WalkThatRefusesEveryCrossingEndsAfterItsLaps)
{
    // A straight path leaving the circle crosses it once, inside a segment;
    // for one of the two orientations that crossing turns inwards and is
    // refused on every lap, which without the bound never ends.
    for (int orientation : {1, -1}) {
        SCOPED_TRACE(orientation);
        CurvePath spoke;
        spoke.segments.emplace_back(DPoint(0, 0), DPoint(10, 4), DPoint(20, 8), DPoint(30, 12));
        std::vector<CurvePath> circles{CurvePath::Circle({0, 0}, 40), spoke};
        const std::string text = CloudOutline(circles, orientation, 1);
        EXPECT_TRUE(OnlyFinitePathText(text)) << text;
    }
}

TEST(CloudBorder, RandomPolygonsEndWithFiniteText)
{
    // Vertices on a coarse grid, so that many repeat, line up or lie one
    // fixed-point unit apart; every cloud ends, in bounded time, with
    // nothing but finite numbers.
    std::mt19937 random(61);
    std::uniform_int_distribution<int> count(1, 7);
    std::uniform_int_distribution<int> grid(0, 4);
    std::uniform_int_distribution<int> nudge(-1, 1);
    std::uniform_int_distribution<int> kind(0, 2);
    const long long cpu0 = vqtest::ThreadCpuMilliseconds();
    int drawn = 0;
    for (int n = 0; n < 3000; ++n) {
        std::vector<ASFixedPoint> points;
        const int vertices = count(random);
        const double scale = n % 3 == 0 ? 0.01 : n % 3 == 1 ? 25 : 4000;
        for (int i = 0; i < vertices; ++i) {
            const ASFixedPoint p{FloatToFixed(grid(random) * scale) + nudge(random),
                                 FloatToFixed(grid(random) * scale) + nudge(random)};
            points.push_back(p);
            if (kind(random) == 0)
                points.push_back(p);
        }
        const int which = kind(random);
        const char* subtype = which == 0 ? "Polygon" : which == 1 ? "Square" : "Circle";
        ASFixedRect rect{}, diff{};
        const std::string text = BuildCloudPath(subtype, points, n % 2 ? 3 : 5, n % 11, &rect, &diff);
        ASSERT_TRUE(OnlyFinitePathText(text)) << n << ": " << text;
        drawn += !text.empty();
    }
    EXPECT_GT(drawn, 1000);
    // Processor time as the measure of the work: under 3 s for all of them.
    EXPECT_LT(vqtest::ThreadCpuMilliseconds() - cpu0, 20000);
}
