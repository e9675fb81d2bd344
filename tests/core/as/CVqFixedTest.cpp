// The conversions between doubles and ASFixed that the core uses directly,
// and the matrix product.

#include "core/as/CVqFixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr ASFixed kMax = 0x7FFFFFFF;
constexpr ASFixed kMin = static_cast<ASFixed>(0x80000000u);

TEST(CVqFixed, DoubleToFixedRoundsHalvesAwayFromZeroAndSaturates)
{
    const double step = 1.0 / 65536.0;
    struct Case {
        const char* name;
        double value;
        ASFixed expected;
    } cases[] = {
        {"zero", 0.0, 0},
        {"negative zero", -0.0, 0},
        {"one", 1.0, 0x10000},
        {"half a step", step / 2, 1},
        {"minus half a step", -step / 2, -1},
        {"just under half a step", step * 0.4999, 0},
        {"largest", 32767.0 + 65535 * step, kMax},
        {"smallest", -32768.0, kMin},
        // Out of range: saturated instead of an undefined conversion.
        {"just above the range", 32768.0, kMax},
        {"just below the range", -32768.0 - step, kMin},
        {"huge", 1e300, kMax},
        {"minus huge", -1e300, kMin},
        {"infinity", std::numeric_limits<double>::infinity(), kMax},
        {"minus infinity", -std::numeric_limits<double>::infinity(), kMin},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ASDoubleToFixed(&c.value), c.expected);
    }
}

TEST(CVqFixed, FixedToDoubleIsExact)
{
    const ASFixed values[] = {0, 1, -1, 0x18000, kMax, kMin};
    for (ASFixed f : values) {
        SCOPED_TRACE(f);
        const double d = ASFixedToDouble(&f);
        EXPECT_EQ(d, f / 65536.0);
        EXPECT_EQ(ASDoubleToFixed(&d), f);
    }
}

TEST(CVqFixed, MultiplyAppliesFirstThenSecondAndAllowsAliasing)
{
    const ASFixedMatrix shift{0x10000, 0, 0, 0x10000, 0xA0000, 0};
    const ASFixedMatrix scale{0x20000, 0, 0, 0x20000, 0, 0};
    ASFixedMatrix r;
    ASFixedMatrixMultiply(&r, &shift, &scale);
    EXPECT_EQ(r.h, 0x140000);  // shift by 10, then double
    ASFixedMatrixMultiply(&r, &scale, &shift);
    EXPECT_EQ(r.h, 0xA0000);  // double, then shift by 10

    ASFixedMatrix m = shift;
    ASFixedMatrixMultiply(&m, &m, &scale);
    EXPECT_EQ(m.a, 0x20000);
    EXPECT_EQ(m.h, 0x140000);

    const ASDoubleMatrix dshift{1, 0, 0, 1, 10, 0};
    const ASDoubleMatrix dscale{2, 0, 0, 2, 0, 0};
    ASDoubleMatrix d = dshift;
    ASDoubleMatrixMultiply(&d, &d, &dscale);
    EXPECT_EQ(d.a, 2);
    EXPECT_EQ(d.h, 20);
}

}  // namespace
