// Fixed-point and double arithmetic and matrices through ASHFT.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/core/hft/CoreLibrary.h"

// Found by argument-dependent lookup, so beside the record's own namespace.
static bool operator==(const ASFixedMatrix& x, const ASFixedMatrix& y)
{
    // All six members must match to the last bit. The results are integers, so no tolerance is
    // needed.
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.h == y.h && x.v == y.v;
}
// GoogleTest prints both matrices with this when a comparison fails. Hex shows the raw fixed
// values, 1.0 as 10000 and -1.0 as ffff0000, and the stream goes back to decimal because std::hex
// would stay in force.
static std::ostream& operator<<(std::ostream& os, const ASFixedMatrix& m)
{
    return os << std::hex << "{" << m.a << ", " << m.b << ", " << m.c << ", " << m.d << ", " << m.h << ", " << m.v
              << "}" << std::dec;
}

namespace {

using FixedServices = vqtest::CoreTablesTest;

// A fixed has 16 bits of fraction, so 0x10000 is 1.0, 0x18000 is 1.5 and the smallest step is
// 1/65536.
constexpr ASFixed kOne = 0x10000;
constexpr ASFixed kMax = 0x7FFFFFFF;
// Exactly -32768. The positive end is one step short of 32768, so negating this value does not fit
// and has to saturate.
constexpr ASFixed kMin = static_cast<ASFixed>(0x80000000u);
// Holds for n from -32768 to 32767. Beyond that the product overflows.
constexpr ASFixed Fx(int n) { return n * kOne; }

// The members are a, b, c, d, h, v: the linear part first, then the translation.
constexpr ASFixedMatrix kIdentity{kOne, 0, 0, kOne, 0, 0};

// The width and height of boxes read from files: a box across the whole
// range is wider than a fixed holds, and the span stops at the range's end
// rather than wrapping to a negative width.
TEST(FixedSpan, BoxesAcrossTheWholeRangeSaturate)
{
    const struct {
        const char* name;
        // The span is to minus from: 622 - 10 gives 612, and a reversed box keeps its negative
        // sign. From -1 to kMax is 0x80000000, one step too many, which would wrap to kMin in 32
        // bits.
        ASFixed from, to, expected;
    } cases[] = {
        {"an ordinary width", Fx(10), Fx(622), Fx(612)},
        {"a reversed box", Fx(612), Fx(0), Fx(-612)},
        {"the whole range", kMin, kMax, kMax},
        {"the whole range reversed", kMax, kMin, kMin},
        {"one past the end", -1, kMax, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VqFixedSpan(c.from, c.to), c.expected);
    }
    // The cast comes before the addition, so that the sum is made in 64 bits and reaches the
    // function without having overflowed.
    EXPECT_EQ(VqFixedSaturate(static_cast<long long>(kMax) + kMax), kMax);
    EXPECT_EQ(VqFixedSaturate(static_cast<long long>(kMin) - 1), kMin);
}

TEST_F(FixedServices, MulAndDivRoundHalvesAwayFromZeroAndSaturate)
{
    enum Op { kMul, kDiv };
    struct Case {
        const char* name;
        Op op;
        // A product is a * b / 65536: 1 * 0x8000 is exactly half a step and becomes 1. A quotient
        // is a * 65536 / b: for 2 / 3 that is 43690.67, which rounds to 0xAAAB. A zero divisor
        // gives the end of the range on the dividend's side, with 0 / 0 counted as positive.
        ASFixed a, b, expected;
    } cases[] = {
        {"1.5 * 1.5", kMul, 0x18000, 0x18000, 0x24000},
        {"-1.5 * 1.5", kMul, -0x18000, 0x18000, -0x24000},
        {"half a step rounds up", kMul, 1, 0x8000, 1},
        {"minus half a step rounds down", kMul, -1, 0x8000, -1},
        {"max * 2 saturates", kMul, kMax, Fx(2), kMax},
        {"min * 2 saturates", kMul, kMin, Fx(2), kMin},
        {"min * -1 saturates", kMul, kMin, -kOne, kMax},
        {"1 / 3", kDiv, kOne, Fx(3), 0x5555},
        {"2 / 3 rounds up", kDiv, Fx(2), Fx(3), 0xAAAB},
        {"-2 / 3 rounds down", kDiv, Fx(-2), Fx(3), -0xAAAB},
        {"0 / 0", kDiv, 0, 0, kMax},
        {"5 / 0", kDiv, Fx(5), 0, kMax},
        {"-5 / 0", kDiv, Fx(-5), 0, kMin},
        {"quotient above the range saturates", kDiv, Fx(2), 1, kMax},
        {"quotient below the range saturates", kDiv, Fx(-2), 1, kMin},
        {"min / -1 saturates", kDiv, kMin, -kOne, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ASFixed got = c.op == kMul ? vq::hft::VqASFixedMul(c.a, c.b) : vq::hft::VqASFixedDiv(c.a, c.b);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(FixedServices, DoubleMulAndDivClampToThe32BitRange)
{
    // The product 1e12 is cut to the largest 32-bit integer, although a double could hold it.
    EXPECT_EQ(vq::hft::VqASDoubleMul(1e6, 1e6), 2147483647.0);
    EXPECT_EQ(vq::hft::VqASDoubleMul(-1e6, 1e6), -2147483648.0);
    EXPECT_EQ(vq::hft::VqASDoubleMul(3.0, -4.5), -13.5);
    EXPECT_EQ(vq::hft::VqASDoubleDiv(-1.0, 0.0), -2147483648.0);
    // The same rule as for fixed numbers: 0 / 0 gives the upper end and not a NaN.
    EXPECT_EQ(vq::hft::VqASDoubleDiv(0.0, 0.0), 2147483647.0);
    EXPECT_EQ(vq::hft::VqASDoubleDiv(1.0, 4.0), 0.25);
    // Only a zero divisor is clamped.
    EXPECT_EQ(vq::hft::VqASDoubleDiv(1e12, 1.0), 1e12);
    EXPECT_EQ(vq::hft::VqASGetHFTVersion(), 0x60000u);
}

TEST_F(FixedServices, CStringToFixedReadsLikeAtofAndSaturates)
{
    struct Case {
        const char* text;
        // The value is the number times 65536, rounded: -0.00001 gives -0.655 and so -1, where
        // cutting off the fraction would give 0. The text 32767.99999 gives 2147483647.3, which
        // still rounds to kMax.
        ASFixed expected;
    } cases[] = {
        {"1.5", 0x18000},
        {"-0.00001", -1},
        {"  +2.25 and more", 0x24000},
        {".5", 0x8000},
        {"1e1", Fx(10)},
        {"0x10", Fx(16)},
        {"-32768", kMin},
        {"32767.99999", kMax},
        {"not a number", 0},
        {"", 0},
        {"--5", 0},
        {"+-5", 0},
        // Beyond the range: saturated, never wrapped.
        {"40000", kMax},
        {"1e10", kMax},
        {"-1e10", kMin},
        {"1e400", kMax},
        {"-1e400", kMin},
        {"1e-400", 0},
        {"inf", kMax},
        {"-Infinity", kMin},
        {"nan", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vq::hft::VqASCStringToFixed(c.text), c.expected);
    }
}

TEST_F(FixedServices, FixedToCStringPrintsThePrecisionAndAlwaysTerminates)
{
    struct Case {
        const char* name;
        ASFixed value;
        // The number of digits after the point. One step is 0.0000152587890625, 16 digits, so 20
        // places add four zeros. A negative precision counts as not given, which for printf means
        // six digits.
        ASInt16 precision;
        const char* expected;
    } cases[] = {
        {"1.5 to 3 places", 0x18000, 3, "1.500"},
        {"-0.5 to 2 places", -0x8000, 2, "-0.50"},
        {"precision 0 has no point", Fx(7), 0, "7"},
        {"largest", kMax, 5, "32767.99998"},
        {"smallest", kMin, 1, "-32768.0"},
        {"one step exactly", 1, 20, "0.00001525878906250000"},
        {"negative precision as printf", 0x18000, -1, "1.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        // Without the marks, a missing terminator could be hidden by a zero byte that was already
        // in the array.
        std::memset(buffer, '#', sizeof(buffer));
        vq::hft::VqASFixedToCString(c.value, buffer, sizeof(buffer), c.precision);
        EXPECT_STREQ(buffer, c.expected);
    }

    // A buffer too small for the text gets as much as fits, terminated, and
    // nothing beyond its size.
    char small[8];
    std::memset(small, '#', sizeof(small));
    // The whole text would be "1.500". Four bytes take three characters and the terminator, and
    // the mark in small[4] must survive.
    vq::hft::VqASFixedToCString(0x18000, small, 4, 3);
    EXPECT_STREQ(small, "1.5");
    EXPECT_EQ(small[4], '#');
    // With size 0 there is no room even for a terminator, so the text of the call before must
    // still be there.
    vq::hft::VqASFixedToCString(0x18000, small, 0, 3);
    EXPECT_STREQ(small, "1.5");

    std::string wide(40, '#');
    // Twelve bytes hold 11 characters of a text that is 37 long. The string has 40 bytes, so even
    // a call that ignored the size would stay inside it.
    vq::hft::VqASFixedToCString(kMin, wide.data(), 12, 30);
    EXPECT_STREQ(wide.c_str(), "-32768.0000");
}

TEST_F(FixedServices, FixedMatrices)
{
    const ASFixedMatrix scale2{Fx(2), 0, 0, Fx(2), 0, 0};
    const ASFixedMatrix shift10{kOne, 0, 0, kOne, Fx(10), 0};
    // Shared by all rows and not reset between them, so each function has to write all six
    // members.
    ASFixedMatrix r;

    struct Case {
        const char* name;
        // Lambdas without captures convert to this pointer type, so each row builds its own input
        // matrix inside its function.
        void (*run)(ASFixedMatrix*);
        ASFixedMatrix expected;
    } cases[] = {
        {"identity", [](ASFixedMatrix* out) { vq::hft::VqASFixedMatrixSetIdentity(out); }, kIdentity},
        {"invert a scaling",
         [](ASFixedMatrix* out) {
             const ASFixedMatrix m{Fx(2), 0, 0, Fx(2), 0, 0};
             vq::hft::VqASFixedMatrixInvert(out, &m);
         },
         {0x8000, 0, 0, 0x8000, 0, 0}},
        {"invert a translation",
         [](ASFixedMatrix* out) {
             const ASFixedMatrix m{kOne, 0, 0, kOne, Fx(10), Fx(-20)};
             vq::hft::VqASFixedMatrixInvert(out, &m);
         },
         {kOne, 0, 0, kOne, Fx(-10), Fx(20)}},
        {"invert a singular matrix gives the identity",
         [](ASFixedMatrix* out) {
             // The determinant a * d - b * c is 0 * 4 - 0 * 3 = 0, so there is no inverse. The
             // result is the identity and nothing is raised.
             const ASFixedMatrix m{0, 0, Fx(3), Fx(4), Fx(5), Fx(6)};
             vq::hft::VqASFixedMatrixInvert(out, &m);
         },
         kIdentity},
        {"invert a nearly singular matrix saturates",
         [](ASFixedMatrix* out) {
             // The entries are 1/65536 and -1/65536, so their inverses 65536 and -65536 lie
             // outside the range. The determinant is far smaller than one step, and rounding it to
             // a fixed would make it 0 and give the identity instead.
             const ASFixedMatrix m{1, 0, 0, -1, 0, 0};
             vq::hft::VqASFixedMatrixInvert(out, &m);
         },
         {kMax, 0, 0, kMin, 0, 0}},
        {"rotate by 90 degrees",
         [](ASFixedMatrix* out) {
             // The angle is in degrees, while the skew below takes radians.
             vq::hft::VqASFixedMatrixRotate(out, &kIdentity, 90.0);
         },
         {0, kOne, static_cast<ASFixed>(0xFFFF0000u), 0, 0, 0}},
        {"translate, then scale",
         [](ASFixedMatrix* out) {
             ASFixedMatrix t;
             vq::hft::VqASFixedMatrixTranslate(&t, &kIdentity, Fx(10), Fx(20));
             // The scale acts after the translation and so multiplies it too: 10 * 2 is 20 and 20
             // * 3 is 60.
             vq::hft::VqASFixedMatrixScale(out, &t, Fx(2), Fx(3));
         },
         {Fx(2), 0, 0, Fx(3), Fx(20), Fx(60)}},
        {"skew by a quarter turn saturates its tangent",
         [](ASFixedMatrix* out) {
             // The tangent of the nearest double to a quarter turn is finite but huge, so b stops
             // at kMax.
             vq::hft::VqASFixedMatrixSkew(out, &kIdentity, std::acos(-1.0) / 2, 0.0);
         },
         {kOne, kMax, 0, kOne, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run(&r);
        EXPECT_EQ(r, c.expected);
    }

    // Concatenation applies m2 first: scaling after a shift by 10 moves the
    // origin to 20.
    ASFixedPoint origin{0, 0}, p;
    // The origin goes to 10 and then to 20. In the other order it would be scaled first and end at
    // 10.
    vq::hft::VqASFixedMatrixConcat(&r, &scale2, &shift10);
    vq::hft::VqASFixedMatrixTransform(&p, &r, &origin);
    EXPECT_EQ(p.h, Fx(20));
    EXPECT_EQ(p.v, 0);

    // The output may be an input.
    ASFixedMatrix aliased = scale2;
    // The function must finish reading its inputs before it writes the output, or later members
    // would be computed from new values.
    vq::hft::VqASFixedMatrixConcat(&aliased, &aliased, &shift10);
    EXPECT_EQ(aliased, r);
    vq::hft::VqASFixedMatrixInvert(&aliased, &aliased);
    // The point is input and output as well. It enters as (20, 0) and the inverse takes it back to
    // 0.
    vq::hft::VqASFixedMatrixTransform(&p, &aliased, &p);
    EXPECT_EQ(p.h, 0);

    // Sums saturate too: a point past the edge of the range does not wrap to
    // the other side.
    const ASFixedMatrix nearEdge{kOne, 0, 0, kOne, Fx(32760), Fx(-32760)};
    // 32760 + 100 is 32860, past the upper end near 32768, and the vertical sum passes the lower
    // end in the same way.
    const ASFixedPoint far{Fx(100), Fx(-100)};
    vq::hft::VqASFixedMatrixTransform(&p, &nearEdge, &far);
    EXPECT_EQ(p.h, kMax);
    EXPECT_EQ(p.v, kMin);
}

TEST_F(FixedServices, TransformRectNormalisesInFixedAndKeepsCornersInDouble)
{
    ASFixedMatrix rotation;
    vq::hft::VqASFixedMatrixRotate(&rotation, &kIdentity, 90.0);
    // The order is left, top, right, bottom. A turn by 90 degrees takes (x, y) to (-y, x), so the
    // corner (0, 10) goes to (-10, 0) and (20, 0) goes to (0, 20).
    const ASFixedRect rect{0, Fx(10), Fx(20), 0};
    ASFixedRect r;
    vq::hft::VqASFixedMatrixTransformRect(&r, &rotation, &rect);
    EXPECT_EQ(r.left, Fx(-10));
    // The fixed version sorts the result so that top is not below bottom: 20 and 0.
    EXPECT_EQ(r.top, Fx(20));
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);

    const ASDoubleMatrix identity{1, 0, 0, 1, 0, 0};
    ASDoubleMatrix drotation;
    vq::hft::VqASDoubleMatrixRotate(&drotation, &identity, 90.0);
    const ASDoubleRect drect{0, 10, 20, 0};
    ASDoubleRect d;
    vq::hft::VqASDoubleMatrixTransformRect(&d, &drotation, &drect);
    EXPECT_NEAR(d.left, -10, 1e-9);
    // The double version turns the two corners and leaves them in their places, so top is 0 and
    // bottom is 20. The tolerance allows for the rounding of sine and cosine.
    EXPECT_NEAR(d.top, 0, 1e-9);
    EXPECT_NEAR(d.right, 0, 1e-9);
    EXPECT_NEAR(d.bottom, 20, 1e-9);
}

TEST_F(FixedServices, DoubleMatrices)
{
    const ASDoubleMatrix identity{1, 0, 0, 1, 0, 0};
    const ASDoubleMatrix scale2{2, 0, 0, 2, 0, 0};
    const ASDoubleMatrix shift10{1, 0, 0, 1, 10, 0};
    ASDoubleMatrix r;
    ASDoublePoint p;
    const ASDoublePoint origin{0, 0};

    vq::hft::VqASDoubleMatrixConcat(&r, &scale2, &shift10);
    vq::hft::VqASDoubleMatrixTransform(&p, &r, &origin);
    EXPECT_EQ(p.h, 20);
    EXPECT_EQ(p.v, 0);

    vq::hft::VqASDoubleMatrixInvert(&r, &r);
    vq::hft::VqASDoubleMatrixTransform(&p, &r, &p);
    EXPECT_EQ(p.h, 0);

    // The determinant is 1 * 4 - 2 * 2 = 0, so the identity is expected, as in the fixed version.
    const ASDoubleMatrix singular{1, 2, 2, 4, 5, 6};
    vq::hft::VqASDoubleMatrixInvert(&r, &singular);
    // Compares bytes, which is stricter than ==: a negative zero in the result would fail here.
    EXPECT_EQ(std::memcmp(&r, &identity, sizeof(r)), 0);

    // Each product is clamped to the 32-bit range; the sum is not.
    const ASDoubleMatrix big{1e6, 0, 0, 1, 100, 0};
    const ASDoublePoint x{1e6, 0};
    vq::hft::VqASDoubleMatrixTransform(&p, &big, &x);
    EXPECT_EQ(p.h, 2147483647.0 + 100);

    vq::hft::VqASDoubleMatrixTranslate(&r, &identity, 10, 20);
    // Output and input are the same matrix, so the function must cope with that too.
    vq::hft::VqASDoubleMatrixScale(&r, &r, 2, 3);
    EXPECT_EQ(r.h, 20);
    EXPECT_EQ(r.v, 60);
    // The first angle ends up in b and the second in c, each as its tangent. Taking the arc
    // tangent first makes the expected values plain numbers.
    vq::hft::VqASDoubleMatrixSkew(&r, &identity, std::atan(0.5), std::atan(0.25));
    EXPECT_DOUBLE_EQ(r.b, 0.5);
    EXPECT_DOUBLE_EQ(r.c, 0.25);
    vq::hft::VqASDoubleMatrixSetIdentity(&r);
    EXPECT_EQ(std::memcmp(&r, &identity, sizeof(r)), 0);
}

}  // namespace
