// Line endings: the arrow head's numbers, each ending's operators with and
// without fill, how far the rectangle grows, and segments of length 0.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Libraries/AnnotAppearance/AppearanceNumbers.h"
#include "Libraries/AnnotAppearance/LineEndings.h"

using namespace vq::appearance;

namespace {

// Takes the edges in the order ASFixedRect stores them, with y growing upward, so top is the
// larger y: Rect(10, 30, 20, 10) spans y 10 to 30.
ASFixedRect Rect(double left, double top, double right, double bottom)
{
    return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
}

// The tolerance is needed because a 16.16 fixed number moves in steps of 1/65536, about 0.000015,
// so an edge such as 122.367149 has no exact form.
void ExpectRect(const ASFixedRect& r, double left, double top, double right, double bottom)
{
    EXPECT_NEAR(FixedToDouble(r.left), left, 1e-4);
    EXPECT_NEAR(FixedToDouble(r.top), top, 1e-4);
    EXPECT_NEAR(FixedToDouble(r.right), right, 1e-4);
    EXPECT_NEAR(FixedToDouble(r.bottom), bottom, 1e-4);
}

}  // namespace

TEST(LineEnding, ArrowHeadReachesTenOverTanSeventyAlongTheLine)
{
    DPoint head[3];
    ASSERT_TRUE(ComputeArrowHead({100, 0}, {0, 0}, 1, false, head));
    EXPECT_EQ(head[0], DPoint(100, 0));
    // At size 1 the wings lie 5 to either side of the line and 10 / tan(70) = 8.1836 back from the
    // tip, the 70 being in radians: 100 - 8.1836 = 91.8164.
    EXPECT_NEAR(head[1].x, 91.8164, 5e-5);
    EXPECT_NEAR(head[1].y, 5, 1e-12);
    EXPECT_NEAR(head[2].x, 91.8164, 5e-5);
    EXPECT_NEAR(head[2].y, -5, 1e-12);

    // The flag turns the head round: the same 8.1836 is now added beyond the tip, away from Q.
    ASSERT_TRUE(ComputeArrowHead({100, 0}, {0, 0}, 1, true, head));
    EXPECT_NEAR(head[1].x, 108.1836, 5e-5);
    EXPECT_NEAR(head[2].x, 108.1836, 5e-5);

    // The size scales the head; the direction comes from Q.
    ASSERT_TRUE(ComputeArrowHead({0, 0}, {0, 50}, 2, false, head));
    // Twice the size doubles both measures: 2 * 8.1835745 = 16.367149 along the line, towards Q,
    // and 2 * 10 = 20 from wing to wing.
    EXPECT_NEAR(head[1].y, 16.367149, 1e-6);
    EXPECT_NEAR(std::fabs(head[1].x - head[2].x), 20, 1e-9);

    // No direction: no head, and nothing divided by 0.
    head[1] = {7, 7};
    EXPECT_FALSE(ComputeArrowHead({5, 5}, {5, 5}, 1, false, head));
    EXPECT_EQ(head[1], DPoint(7, 7));
}

TEST(LineEnding, EachEndingWritesItsOperatorsAndGrowsTheRectangle)
{
    // The end of a line from (0, 50) to (100, 50) with a border of 2; the
    // rectangle starts as the line's own box.
    struct Case {
        const char* name;
        bool fill;
        // S strokes and B fills and strokes; s and b close the path first. The square needs no
        // closing because re makes a closed path, the circle closes with h, and OpenArrow keeps S
        // even with fill set.
        const char* text;
        // These edges are the ending's outermost points plus a margin of 6 at this width: a square
        // reaching 102 gives 108, wings at y 60 and 40 give 66 and 34. The left edge stays 0
        // because the line reaches farther than the ending.
        double left, top, right, bottom;
    };
    // With width 2 the square, diamond and circle reach 2 from the end point and the butt reaches
    // 6. The circle's control points lie 2 * 0.5522847 = 1.104569 from its axes, the usual
    // four-curve approximation.
    const Case cases[] = {
        {"Square", false, "98.000000 48.000000 4 4 re\nS\n", 0, 58, 108, 42},
        {"Square", true, "98.000000 48.000000 4 4 re\nB\n", 0, 58, 108, 42},
        {"Diamond", false,
         "98.000000 50.000000 m\n100.000000 52.000000 l\n102.000000 50.000000 l\n100.000000 48.000000 l\ns\n", 0, 58,
         108, 42},
        {"Diamond", true,
         "98.000000 50.000000 m\n100.000000 52.000000 l\n102.000000 50.000000 l\n100.000000 48.000000 l\nb\n", 0, 58,
         108, 42},
        {"Circle", false,
         "100.000000 52.000000 m\n"
         "101.104569 52.000000 102.000000 51.104569 102.000000 50.000000 c\n"
         "102.000000 48.895431 101.104569 48.000000 100.000000 48.000000 c\n"
         "98.895431 48.000000 98.000000 48.895431 98.000000 50.000000 c\n"
         "98.000000 51.104569 98.895431 52.000000 100.000000 52.000000 c\nh\nS\n",
         0, 58, 108, 42},
        {"Circle", true,
         "100.000000 52.000000 m\n"
         "101.104569 52.000000 102.000000 51.104569 102.000000 50.000000 c\n"
         "102.000000 48.895431 101.104569 48.000000 100.000000 48.000000 c\n"
         "98.895431 48.000000 98.000000 48.895431 98.000000 50.000000 c\n"
         "98.000000 51.104569 98.895431 52.000000 100.000000 52.000000 c\nh\nB\n",
         0, 58, 108, 42},
        // The tip is the line's own end: only the wings grow the rectangle.
        {"OpenArrow", false, "83.632851 60.000000 m\n100.000000 50.000000 l\n83.632851 40.000000 l\nS\n", 0, 66, 100,
         34},
        {"OpenArrow", true, "83.632851 60.000000 m\n100.000000 50.000000 l\n83.632851 40.000000 l\nS\n", 0, 66, 100,
         34},
        {"ClosedArrow", false, "83.632851 60.000000 m\n100.000000 50.000000 l\n83.632851 40.000000 l\ns\n", 0, 66,
         100, 34},
        {"ClosedArrow", true, "83.632851 60.000000 m\n100.000000 50.000000 l\n83.632851 40.000000 l\nb\n", 0, 66,
         100, 34},
        {"ROpenArrow", true, "116.367149 60.000000 m\n100.000000 50.000000 l\n116.367149 40.000000 l\nS\n", 0, 66,
         122.367149, 34},
        {"RClosedArrow", false, "116.367149 60.000000 m\n100.000000 50.000000 l\n116.367149 40.000000 l\ns\n", 0,
         66, 122.367149, 34},
        {"Butt", true, "100.000000 56.000000 m\n100.000000 44.000000 l\nS\n", 0, 62, 106, 38},
        {"None", true, "", 0, 50, 100, 50},
        {"Arrow", false, "", 0, 50, 100, 50},
        {"", false, "", 0, 50, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fill ? " filled" : ""));
        std::string text = "0 0 m 100 0 l S\n";
        ASFixedRect rect = Rect(0, 50, 100, 50);
        // The result is true for None and for unknown names too, so it does not tell whether
        // anything was drawn.
        EXPECT_TRUE(AppendLineEnding(text, c.name, 100, 50, 0, 50, c.fill, 2, rect));
        EXPECT_EQ(text, std::string("0 0 m 100 0 l S\n") + c.text);
        ExpectRect(rect, c.left, c.top, c.right, c.bottom);
    }
}

TEST(LineEnding, SquareOfWidthThreeAndTheRectangleSevenBeyondIt)
{
    std::string text;
    // Starting from a bare point shows the growth on all four sides: half side 3 plus margin 7
    // gives 100 - 10 and 100 + 10. The margin follows the width, being 6 at width 2.
    ASFixedRect rect = Rect(100, 100, 100, 100);
    AppendLineEnding(text, "Square", 100, 100, 40, 70, false, 3, rect);
    EXPECT_EQ(text, "97.000000 97.000000 6 6 re\nS\n");
    ExpectRect(rect, 90, 110, 110, 90);
}

TEST(LineEnding, SegmentOfLengthZeroDrawsNoArrowOrButt)
{
    for (const char* name : {"OpenArrow", "ClosedArrow", "ROpenArrow", "RClosedArrow", "Butt"}) {
        SCOPED_TRACE(name);
        std::string text;
        ASFixedRect rect = Rect(10, 30, 20, 10);
        EXPECT_TRUE(AppendLineEnding(text, name, 15, 15, 15, 15, true, 2, rect));
        EXPECT_EQ(text, "");
        ExpectRect(rect, 10, 30, 20, 10);
    }
    // Endings centred on the point need no direction.
    std::string text;
    ASFixedRect rect = Rect(10, 30, 20, 10);
    AppendLineEnding(text, "Diamond", 15, 15, 15, 15, false, 2, rect);
    EXPECT_EQ(text, "13.000000 15.000000 m\n15.000000 17.000000 l\n17.000000 15.000000 l\n15.000000 13.000000 l\ns\n");
}

TEST(LineEnding, EndingsThatCannotBeWrittenAddNothing)
{
    {
        // A square whose side does not fit the integer it is written as.
        std::string text;
        ASFixedRect rect = Rect(10, 30, 20, 10);
        // The side would be 2 * 0x7FFFFFFF = 4294967294, too large for a 32-bit signed integer.
        AppendLineEnding(text, "Square", 15, 15, 0, 0, false, 0x7FFFFFFF, rect);
        EXPECT_EQ(text, "");
        ExpectRect(rect, 10, 30, 20, 10);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The loop tells endings apart by first letter, so ClosedArrow in this list would pass for a
    // Circle and miss the check with an infinite Q.
    for (const char* name : {"Square", "Circle", "Diamond", "OpenArrow", "RClosedArrow", "Butt"}) {
        SCOPED_TRACE(name);
        std::string text;
        ASFixedRect rect = Rect(10, 30, 20, 10);
        AppendLineEnding(text, name, nan, 15, 0, 0, true, 2, rect);
        // Only arrows and butts take a direction from Q.
        if (name[0] != 'S' && name[0] != 'C' && name[0] != 'D')
            AppendLineEnding(text, name, 15, 15, inf, 0, true, 2, rect);
        EXPECT_EQ(text, "");
        ExpectRect(rect, 10, 30, 20, 10);
    }
    ASFixedRect rect = Rect(10, 30, 20, 10);
    // The y of 0 is finite and below the bottom edge of 10, so this also shows that one bad
    // coordinate rejects the whole point.
    IncludePointInRect(nan, 0, 1, rect);
    ExpectRect(rect, 10, 30, 20, 10);
}
