// Plane vectors: directions by the fixed constants, angles that stay in the
// domain of acos, and the zero vector, which has no direction.

#include <gtest/gtest.h>

#include <cmath>

#include "Libraries/ZURid/Utilities/pdf/CBPVector.h"

namespace {

// The comparisons are exact, so the 12-digit constants are part of the result: atan2(-1, 0) gives
// -1.5707963267948966 and would fail the first case. Left of the axis the expected value is atan(y
// / x) with the constant for pi added for y >= 0 and subtracted for y < 0.
TEST(PlaneVector, DirectionUsesTheTwelveDigitConstants)
{
    struct Case {
        const char* name;
        double x;
        double y;
        double direction;
    } cases[] = {
        {"straight down", 0, -1, -1.570796326795},
        {"straight up", 0, 1, 1.570796326795},
        {"the zero vector points up", 0, 0, 1.570796326795},
        {"lower left", -1, -1, std::atan(1.0) - 3.14159265359},
        {"upper left", -1, 1, std::atan(-1.0) + 3.14159265359},
        {"left on the axis", -2, 0, 3.14159265359},
        {"upper right", 1, 1, std::atan(1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CBPVector(c.x, c.y).Direction(), c.direction);
    }
    // The vector runs from the first point to the second: (1, 0) - (1, 1) = (0, -1), straight
    // down.
    EXPECT_EQ(CBPVector(BPPoint{1, 1}, BPPoint{1, 0}).Direction(), -1.570796326795);
}

TEST(PlaneVector, AnglesStayInTheDomainOfAcos)
{
    // (0.1, 0.7) with itself: the quotient rounds to 1.0000000000000002,
    // outside the domain of acos unless clamped.
    const CBPVector v(0.1, 0.7);
    ASSERT_GT(v.Dot(v) / (v.Length() * v.Length()), 1.0);
    EXPECT_EQ(v.AngleTo(CBPVector(0.1, 0.7)), 0.0);
    // The opposite vector pushes the quotient just below -1, so the clamp is needed at both ends.
    EXPECT_EQ(v.AngleTo(CBPVector(-0.1, -0.7)), std::acos(-1.0));
    EXPECT_NEAR(CBPVector(1, 0).AngleTo(CBPVector(0, 5)), std::acos(0.0), 1e-15);
}

TEST(PlaneVector, NormalisingKeepsUnitsAndTheZeroVectorStaysZero)
{
    CBPVector v(3, 4);
    EXPECT_EQ(v.Length(), 5.0);
    EXPECT_DOUBLE_EQ(v.GetUnitX(), 0.6);
    EXPECT_DOUBLE_EQ(v.GetUnitY(), 0.8);
    v.Normalize();
    EXPECT_DOUBLE_EQ(v.GetX(), 0.6);
    EXPECT_EQ(v.Length(), 1.0);
    // Set takes two points here and has to replace the length of 1 left by Normalize.
    v.Set(0, 0, 6, 8);
    EXPECT_EQ(v.Length(), 10.0);
    EXPECT_DOUBLE_EQ(v.GetUnitY(), 0.8);

    CBPVector zero;
    EXPECT_EQ(zero.GetUnitX(), 0.0);
    EXPECT_EQ(zero.GetUnitY(), 0.0);
    zero.Normalize();
    EXPECT_EQ(zero.GetX(), 0.0);
    EXPECT_EQ(zero.GetY(), 0.0);
    EXPECT_EQ(zero.Length(), 0.0);
    // Two equal points also give the zero vector, where dividing by the length would be 0 / 0, a
    // NaN.
    CBPVector fromPoints(BPPoint{2, 2}, BPPoint{2, 2});
    fromPoints.Normalize();
    EXPECT_FALSE(std::isnan(fromPoints.GetX()));
}

}  // namespace
