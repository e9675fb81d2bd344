// Placement matrices through the core's fixed-point arithmetic: exact
// quarter turns, whole turns taken off, the order of concatenation, and
// lengths converted between the library's units.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Libraries/ZURid/Utilities/pdf/CBPMatrix.h"
#include "tests/util/PdfUtilSupport.h"

namespace {

using namespace ZURID_NS;

using Matrices = utiltest::CoreUtil;

constexpr ASFixed kFixedOne = 0x10000;

::testing::AssertionResult Same(const ASFixedMatrix& got, const ASFixedMatrix& want)
{
    if (got.a == want.a && got.b == want.b && got.c == want.c && got.d == want.d && got.h == want.h &&
        got.v == want.v)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "{" << got.a << ", " << got.b << ", " << got.c << ", " << got.d << ", "
                                         << got.h << ", " << got.v << "}";
}

TEST_F(Matrices, TurnsAreExactAndWholeTurnsAreTakenOff)
{
    struct Case {
        double degrees;
        ASFixedMatrix expected;
    };
    const Case cases[] = {
        {90, {0, kFixedOne, -kFixedOne, 0, 0, 0}},
        {-90, {0, -kFixedOne, kFixedOne, 0, 0, 0}},
        {270, {0, -kFixedOne, kFixedOne, 0, 0, 0}},
        {180, {-kFixedOne, 0, 0, -kFixedOne, 0, 0}},
        {720, {kFixedOne, 0, 0, kFixedOne, 0, 0}},
        {-450, {0, -kFixedOne, kFixedOne, 0, 0, 0}},
        {30, {56756, 32768, -32768, 56756, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        CBPMatrix m;
        m.Rotate(c.degrees);
        EXPECT_TRUE(Same(m.Values(), c.expected));
    }
    // A turn that is no number leaves the matrix as it was.
    CBPMatrix m;
    m.Rotate(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(Same(m.Values(), {kFixedOne, 0, 0, kFixedOne, 0, 0}));
}

TEST_F(Matrices, TheOtherMatrixIsAppliedFirst)
{
    // A scaling by 2 after a translation by (10, 0) moves the origin to (20, 0).
    CBPMatrix scale;
    scale.SetScale(2, 2);
    CBPMatrix move;
    move.Translate(10 * kFixedOne, 0);
    scale.Concat(move);
    ASFixedPoint p{0, 0};
    scale.TransformPoint(p);
    EXPECT_EQ(p.h, 20 * kFixedOne);
    EXPECT_EQ(p.v, 0);

    // The turn goes first: a quarter turn then the shift keeps the shift.
    CBPMatrix placed;
    placed.Translate(50 * kFixedOne, 60 * kFixedOne);
    placed.Rotate(90);
    EXPECT_TRUE(Same(placed.Values(), {0, kFixedOne, -kFixedOne, 0, 50 * kFixedOne, 60 * kFixedOne}));

    CBPMatrix m;
    EXPECT_EQ(m.Offset(1.5, -2.25), -147456);
    EXPECT_EQ(m.Values().h, 98304);
    FixedMatrixScale(m, 2, 3);
    // The scaling goes first: the shift stays as it was.
    EXPECT_TRUE(Same(m.Values(), {2 * kFixedOne, 0, 0, 3 * kFixedOne, 98304, -147456}));
    // Shifts past the fixed range stop at its end.
    m.Translate(0x7FFFFFFF, 0);
    EXPECT_EQ(m.Values().h, 0x7FFFFFFF);
}

TEST_F(Matrices, LengthsConvertBetweenUnits)
{
    struct Case {
        ASInt32 from;
        double value;
        ASInt32 to;
        double expected;
    };
    const Case cases[] = {
        {kBPUnitPoint, 72, kBPUnitInch, 1},
        {kBPUnitInch, 2, kBPUnitPoint, 144},
        {kBPUnitMillimetre, 25.4, kBPUnitInch, 1},
        {kBPUnitMillimetre, 30, kBPUnitCentimetre, 3},
        {kBPUnitCentimetre, 2.54, kBPUnitPoint, 72},
        {kBPUnitPoint, 72, kBPUnitMillimetre, 25.4},
        {kBPUnitInch, 1, kBPUnitCentimetre, 2.54},
        {5, 3, kBPUnitMillimetre, 3},
        {kBPUnitPoint, 3, -1, 3},
        {kBPUnitCentimetre, 7, kBPUnitCentimetre, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        EXPECT_DOUBLE_EQ(ConvertLength(c.from, c.value, c.to), c.expected);
    }
    EXPECT_EQ(LengthUnitName(kBPUnitMillimetre), "mm");
    EXPECT_EQ(LengthUnitName(kBPUnitCentimetre), "cm");
    EXPECT_EQ(LengthUnitName(kBPUnitPoint), "pt");
    EXPECT_EQ(LengthUnitName(kBPUnitInch), "In");
    EXPECT_EQ(LengthUnitName(4), "");
}

}  // namespace
