// Smoothed ink strokes: which points are kept, the segments with their
// source indexes, and strokes of one and two points.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "Libraries/AnnotAppearance/InkPath.h"

using namespace vq::appearance;

namespace {

std::vector<ASFixedPoint> Stroke(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<ASFixedPoint> out;
    for (const auto& [x, y] : points)
        out.push_back({FloatToFixed(x), FloatToFixed(y)});
    return out;
}

int Count(const std::string& text, const std::string& op)
{
    int n = 0;
    for (std::size_t at = text.find(op); at != std::string::npos; at = text.find(op, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(InkPath, KeepsTurnsAndDropsPointsNearTheKeptOnes)
{
    struct Case {
        const char* name;
        std::vector<ASFixedPoint> points;
        // The segments' end points (after the first point) and their source
        // index ranges.
        std::vector<std::pair<double, double>> ends;
        std::vector<std::pair<int, int>> indexes;
    };
    std::vector<ASFixedPoint> straight;
    for (int i = 0; i < 50; ++i)
        straight.push_back({FloatToFixed(i), 0});
    const Case cases[] = {
        // p44 to p48 lie within 10 units of p49.
        {"a straight stroke of 50 points",
         straight,
         {{11, 0}, {22, 0}, {33, 0}, {49, 0}},
         {{0, 11}, {11, 22}, {22, 33}, {33, 49}}},
        {"a zig-zag keeps every turn",
         Stroke({{0, 0}, {20, 20}, {40, 0}, {60, 20}, {80, 0}}),
         {{20, 20}, {40, 0}, {60, 20}, {80, 0}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"a point near the start is dropped",
         Stroke({{0, 0}, {5, 3}, {30, 30}, {60, 0}}),
         {{30, 30}, {60, 0}},
         {{0, 2}, {2, 3}}},
        {"a point near a turn is dropped",
         Stroke({{0, 0}, {40, 40}, {114, 44}, {120, 40}, {160, 80}}),
         {{40, 40}, {120, 40}, {160, 80}},
         {{0, 1}, {1, 3}, {3, 4}}},
        {"two points", Stroke({{10, 10}, {50, 40}}), {{50, 40}}, {{0, 1}}},
        {"a tap", Stroke({{7, 8}}), {{7, 8}}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CurveSegment> segments{CurveSegment()};
        const std::string text = BuildInkPath(c.points, 3, &segments);
        // Appended after what the list held.
        ASSERT_EQ(segments.size(), c.ends.size() + 1);
        segments.erase(segments.begin());
        const DPoint first = ToDPoint(c.points[0]);
        EXPECT_EQ(segments[0].p[0], first);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(segments[i].p[3], DPoint(c.ends[i].first, c.ends[i].second));
            if (i > 0) {
                EXPECT_EQ(segments[i].p[0], segments[i - 1].p[3]);
            }
            EXPECT_EQ(segments[i].firstIndex, c.indexes[i].first);
            EXPECT_EQ(segments[i].lastIndex, c.indexes[i].second);
        }
        EXPECT_EQ(text.find(FormatContent("%f %f m\n", {first.x, first.y})), 0u) << text;
        EXPECT_EQ(Count(text, " m\n"), 1);
        EXPECT_EQ(Count(text, " c\n"), static_cast<int>(segments.size()));
        // The width does not change the path.
        EXPECT_EQ(BuildInkPath(c.points, 12, nullptr), text);
    }
}

TEST(InkPath, TheShapesOfShortStrokes)
{
    EXPECT_EQ(BuildInkPath({}, 1, nullptr), "");

    // A tap: a curve that stays at the point.
    EXPECT_EQ(BuildInkPath(Stroke({{7, 8}}), 1, nullptr),
              "7.000000 8.000000 m\n7.000000 8.000000 7.000000 8.000000 7.000000 8.000000 c\n");

    // Two points: straight, the control points at a quarter and three
    // quarters of the way.
    EXPECT_EQ(BuildInkPath(Stroke({{10, 10}, {50, 40}}), 1, nullptr),
              "10.000000 10.000000 m\n20.000000 17.500000 40.000000 32.500000 50.000000 40.000000 c\n");

    // Three points in a row, two of them the same: no division by 0.
    const std::string text = BuildInkPath(Stroke({{10, 10}, {10, 10}, {10, 10}}), 1, nullptr);
    EXPECT_EQ(text.find_first_of("ni"), std::string::npos) << text;
    EXPECT_EQ(Count(text, " c\n"), 1);
}
