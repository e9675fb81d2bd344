#include "core/as/CVqFixed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/hft/VqHFT.h"
#include "core/hft/VqServices.h"
#include "core/as/VqCoreHelpers.h"

namespace {

constexpr double kDoubleProductMax = 2147483647.0;
constexpr double kDoubleProductMin = -2147483648.0;
// The value used for pi in rotations, kept so rotated coordinates match the
// rest of the suite to the last bit.
constexpr double kRotationPi = 3.1415926535898;
// ASFixed has 16 binary fraction digits, so 16 decimals print it exactly;
// further decimals are zeros.
constexpr int kExactDecimals = 16;
// The C library's rule for a negative precision: as if none were given.
constexpr int kDefaultPrecision = 6;

// Sums of saturated products are formed in 64 bits and saturated once, so an
// intermediate sum beyond the range does not wrap into a wrong sign.
ASFixed Saturate(std::int64_t sum)
{
    return static_cast<ASFixed>(std::clamp<std::int64_t>(sum, ASFixedMin, ASFixedMax));
}

ASFixed Mul(ASFixed a, ASFixed b) { return VqASFixedMul(a, b); }

ASFixed Sum(ASFixed x, ASFixed y) { return Saturate(std::int64_t{x} + y); }
ASFixed Sum(ASFixed x, ASFixed y, ASFixed z) { return Saturate(std::int64_t{x} + y + z); }

using vq::core::ToDouble;
using vq::core::ToFixed;

double DMul(double a, double b) { return VqASDoubleMul(a, b); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// For a number text that does not fit a double: true when it is too large,
// false when it is too small. The magnitude is the position of the first
// significant digit (in digits) plus the exponent (a power of 10, or of 2 for
// hexadecimal text, where each digit counts 4).
bool TextOverflows(const char* first, const char* last, bool hex)
{
    std::int64_t integerDigits = 0;
    std::int64_t fractionZeros = 0;
    bool point = false;
    bool significant = false;
    const char* p = first;
    for (; p < last; ++p) {
        const char c = *p;
        if (c == '.') {
            point = true;
            continue;
        }
        if (!(hex ? IsHexDigit(c) : IsDigit(c)))
            break;
        if (!significant && c == '0') {
            if (point)
                ++fractionZeros;
            continue;
        }
        significant = true;
        if (!point)
            ++integerDigits;
    }
    if (!significant)
        return false;
    std::int64_t exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p < last && IsDigit(*p); ++p)
            exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), std::int64_t{1} << 40);
        if (negative)
            exponent = -exponent;
    }
    const std::int64_t position = integerDigits > 0 ? integerDigits : -fractionZeros;
    return (hex ? position * 4 : position) + exponent > 0;
}

// The number at the start of `text` as the C library's atof reads it (leading
// white space, sign, decimal or "0x" hexadecimal digits, point, exponent,
// "inf", "nan"), independently of the process locale; 0 for no number.
double ParseNumber(const char* text)
{
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p == '+' || *p == '-')
        return 0.0;
    const char* last = p + std::strlen(p);
    bool hex = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])))) {
        hex = true;
        p += 2;
    }
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(p, last, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        value = TextOverflows(p, end, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

}  // namespace

void ASFixedMatrixMultiply(ASFixedMatrix* result, const ASFixedMatrix* first, const ASFixedMatrix* second)
{
    const ASFixedMatrix m1 = *first;
    const ASFixedMatrix m2 = *second;
    ASFixedMatrix r;
    r.a = Sum(Mul(m1.a, m2.a), Mul(m1.b, m2.c));
    r.b = Sum(Mul(m1.a, m2.b), Mul(m1.b, m2.d));
    r.c = Sum(Mul(m1.c, m2.a), Mul(m1.d, m2.c));
    r.d = Sum(Mul(m1.c, m2.b), Mul(m1.d, m2.d));
    r.h = Sum(Mul(m1.h, m2.a), Mul(m1.v, m2.c), m2.h);
    r.v = Sum(Mul(m1.h, m2.b), Mul(m1.v, m2.d), m2.v);
    *result = r;
}

// Scalar services.

ASFixed VqASFixedMul(ASFixed a, ASFixed b)
{
    // The product of two ASFixed values is exact in a double.
    return ToFixed(ToDouble(a) * ToDouble(b));
}

ASFixed VqASFixedDiv(ASFixed a, ASFixed b)
{
    if (b == 0)
        return a >= 0 ? ASFixedMax : ASFixedMin;
    return ToFixed(ToDouble(a) / ToDouble(b));
}

void VqASFixedToCString(ASFixed value, char* buffer, ASSize_t bufferSize, ASInt16 precision)
{
    if (!buffer || bufferSize == 0)
        return;
    const int decimals = precision < 0 ? kDefaultPrecision : precision;
    const int printed = std::min(decimals, kExactDecimals);
    // Sign, five integer digits, point, the exact decimals.
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof(text), ToDouble(value), std::chars_format::fixed, printed);
    if (error != std::errc())
        return;
    // The text is cut to the buffer and always terminated.
    const std::size_t room = bufferSize - 1;
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - text), room);
    std::memcpy(buffer, text, length);
    for (int zeros = decimals - printed; zeros > 0 && length < room; --zeros)
        buffer[length++] = '0';
    buffer[length] = '\0';
}

ASFixed VqASCStringToFixed(const char* text)
{
    if (!text)
        return 0;
    return ToFixed(ParseNumber(text));
}

double VqASDoubleMul(double a, double b) { return ASDoubleMulSaturated(a, b); }

double VqASDoubleDiv(double a, double b)
{
    if (b == 0.0)
        return a >= 0.0 ? kDoubleProductMax : kDoubleProductMin;
    return a / b;
}

ASUns32 VqASGetHFTVersion() { return vq::hft::kHFTVersion; }

// Fixed-point matrices.

void VqASFixedMatrixConcat(ASFixedMatrix* result, const ASFixedMatrix* m1, const ASFixedMatrix* m2)
{
    ASFixedMatrixMultiply(result, m2, m1);
}

void VqASFixedMatrixInvert(ASFixedMatrix* result, const ASFixedMatrix* m)
{
    const double a = ToDouble(m->a), b = ToDouble(m->b), c = ToDouble(m->c), d = ToDouble(m->d);
    const double h = ToDouble(m->h), v = ToDouble(m->v);
    const double det = a * d - b * c;
    if (det == 0.0) {
        VqASFixedMatrixSetIdentity(result);
        return;
    }
    // A nearly singular matrix has an inverse beyond the ASFixed range; the
    // conversion saturates those elements.
    ASFixedMatrix r;
    r.a = ToFixed(d / det);
    r.b = ToFixed(-b / det);
    r.c = ToFixed(-c / det);
    r.d = ToFixed(a / det);
    r.h = ToFixed((c * v - d * h) / det);
    r.v = ToFixed((b * h - a * v) / det);
    *result = r;
}

void VqASFixedMatrixTransform(ASFixedPoint* result, const ASFixedMatrix* m, const ASFixedPoint* point)
{
    const ASFixedPoint p = *point;
    ASFixedPoint r;
    r.h = Sum(Mul(m->a, p.h), Mul(m->c, p.v), m->h);
    r.v = Sum(Mul(m->b, p.h), Mul(m->d, p.v), m->v);
    *result = r;
}

void VqASFixedMatrixTransformRect(ASFixedRect* result, const ASFixedMatrix* m, const ASFixedRect* rect)
{
    const ASFixedRect in = *rect;
    const ASFixedPoint corners[4] = {
        {in.left, in.bottom}, {in.right, in.bottom}, {in.right, in.top}, {in.left, in.top}};
    ASFixedPoint p[4];
    for (int i = 0; i < 4; ++i)
        VqASFixedMatrixTransform(&p[i], m, &corners[i]);
    ASFixedRect r{p[0].h, p[0].v, p[0].h, p[0].v};
    for (const ASFixedPoint& q : p) {
        r.left = std::min(r.left, q.h);
        r.right = std::max(r.right, q.h);
        r.bottom = std::min(r.bottom, q.v);
        r.top = std::max(r.top, q.v);
    }
    *result = r;
}

void VqASFixedMatrixSetIdentity(ASFixedMatrix* result) { *result = ASFixedMatrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0}; }

void VqASFixedMatrixTranslate(ASFixedMatrix* result, const ASFixedMatrix* m, ASFixed h, ASFixed v)
{
    const ASFixedMatrix translation{ASFixedOne, 0, 0, ASFixedOne, h, v};
    ASFixedMatrixMultiply(result, &translation, m);
}

void VqASFixedMatrixScale(ASFixedMatrix* result, const ASFixedMatrix* m, ASFixed sx, ASFixed sy)
{
    const ASFixedMatrix scaling{sx, 0, 0, sy, 0, 0};
    ASFixedMatrixMultiply(result, m, &scaling);
}

void VqASFixedMatrixRotate(ASFixedMatrix* result, const ASFixedMatrix* m, double degrees)
{
    const double radians = degrees / 180.0 * kRotationPi;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    const ASFixedMatrix rotation{ToFixed(cosine), ToFixed(sine), ToFixed(-sine), ToFixed(cosine), 0, 0};
    ASFixedMatrixMultiply(result, &rotation, m);
}

void VqASFixedMatrixSkew(ASFixedMatrix* result, const ASFixedMatrix* m, double a, double b)
{
    const ASFixedMatrix skew{ASFixedOne, ToFixed(std::tan(a)), ToFixed(std::tan(b)), ASFixedOne, 0, 0};
    ASFixedMatrixMultiply(result, &skew, m);
}

// Double matrices.

void VqASDoubleMatrixConcat(ASDoubleMatrix* result, const ASDoubleMatrix* m1, const ASDoubleMatrix* m2)
{
    ASDoubleMatrixMultiply(result, m2, m1);
}

void VqASDoubleMatrixInvert(ASDoubleMatrix* result, const ASDoubleMatrix* m)
{
    const ASDoubleMatrix in = *m;
    const double det = in.a * in.d - in.b * in.c;
    if (det == 0.0) {
        VqASDoubleMatrixSetIdentity(result);
        return;
    }
    ASDoubleMatrix r;
    r.a = in.d / det;
    r.b = -in.b / det;
    r.c = -in.c / det;
    r.d = in.a / det;
    r.h = (in.c * in.v - in.d * in.h) / det;
    r.v = (in.b * in.h - in.a * in.v) / det;
    *result = r;
}

void VqASDoubleMatrixTransform(ASDoublePoint* result, const ASDoubleMatrix* m, const ASDoublePoint* point)
{
    const ASDoublePoint p = *point;
    ASDoublePoint r;
    r.h = DMul(m->a, p.h) + DMul(m->c, p.v) + m->h;
    r.v = DMul(m->b, p.h) + DMul(m->d, p.v) + m->v;
    *result = r;
}

void VqASDoubleMatrixTransformRect(ASDoubleRect* result, const ASDoubleMatrix* m, const ASDoubleRect* rect)
{
    // Two corners, not normalised: callers of the double family rely on the
    // corners keeping their roles.
    const ASDoubleRect in = *rect;
    const ASDoublePoint topLeft{in.left, in.top};
    const ASDoublePoint bottomRight{in.right, in.bottom};
    ASDoublePoint p1, p2;
    VqASDoubleMatrixTransform(&p1, m, &topLeft);
    VqASDoubleMatrixTransform(&p2, m, &bottomRight);
    *result = ASDoubleRect{p1.h, p1.v, p2.h, p2.v};
}

void VqASDoubleMatrixSetIdentity(ASDoubleMatrix* result) { *result = ASDoubleMatrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0}; }

void VqASDoubleMatrixTranslate(ASDoubleMatrix* result, const ASDoubleMatrix* m, double h, double v)
{
    const ASDoubleMatrix translation{1.0, 0.0, 0.0, 1.0, h, v};
    ASDoubleMatrixMultiply(result, &translation, m);
}

void VqASDoubleMatrixScale(ASDoubleMatrix* result, const ASDoubleMatrix* m, double sx, double sy)
{
    const ASDoubleMatrix scaling{sx, 0.0, 0.0, sy, 0.0, 0.0};
    ASDoubleMatrixMultiply(result, m, &scaling);
}

void VqASDoubleMatrixRotate(ASDoubleMatrix* result, const ASDoubleMatrix* m, double degrees)
{
    const double radians = degrees / 180.0 * kRotationPi;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    const ASDoubleMatrix rotation{cosine, sine, -sine, cosine, 0.0, 0.0};
    ASDoubleMatrixMultiply(result, &rotation, m);
}

void VqASDoubleMatrixSkew(ASDoubleMatrix* result, const ASDoubleMatrix* m, double a, double b)
{
    const ASDoubleMatrix skew{1.0, std::tan(a), std::tan(b), 1.0, 0.0, 0.0};
    ASDoubleMatrixMultiply(result, &skew, m);
}
