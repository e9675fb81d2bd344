#pragma once
// 16.16 fixed-point numbers and affine matrices, over ASFixed and over doubles.
// The table services (VqASFixedMul, VqASFixedMatrixConcat, ...) are declared
// in core/hft/VqServices.h; this header adds what the core calls directly.
// Every function writes its output only after reading all its inputs, so an
// output may be one of the inputs.

#include <algorithm>
#include <cmath>

#include "core/hft/VqTypes.h"

// Defined here, not out of line: every text run read or written calls these
// a few dozen times.

// The value as a double: the integer divided by 65536.
inline double ASFixedToDouble(const ASFixed* value) { return static_cast<double>(*value) / 65536.0; }

// The nearest ASFixed, halves away from zero. Values beyond the ASFixed range
// (infinities included) give ASFixedMax or ASFixedMin; NaN gives 0.
inline ASFixed ASDoubleToFixed(const double* value)
{
    // Every real number read from a file passes through here, so a value out
    // of range must not reach the integer conversion (undefined behaviour).
    const double scaled = *value * 65536.0;
    if (std::isnan(scaled))
        return 0;
    const double rounded = scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5;
    if (rounded >= 2147483648.0)
        return ASFixedMax;
    if (rounded <= -2147483649.0)
        return ASFixedMin;
    return static_cast<ASFixed>(rounded);
}

// a times b held to the range of a 32-bit integer (VqASDoubleMul).
inline double ASDoubleMulSaturated(double a, double b)
{
    // Written as min and max, which compile to one instruction each (a NaN
    // product stays NaN, as with comparisons); every matrix product of a
    // page's runs takes twelve.
    return std::min(std::max(a * b, -2147483648.0), 2147483647.0);
}

// first then second: the matrix that maps a point by `first`, then by `second`.
void ASFixedMatrixMultiply(ASFixedMatrix* result, const ASFixedMatrix* first, const ASFixedMatrix* second);
inline void ASDoubleMatrixMultiply(ASDoubleMatrix* result, const ASDoubleMatrix* first, const ASDoubleMatrix* second)
{
    const auto mul = ASDoubleMulSaturated;
    const ASDoubleMatrix m1 = *first;
    const ASDoubleMatrix m2 = *second;
    ASDoubleMatrix r;
    r.a = mul(m1.a, m2.a) + mul(m1.b, m2.c);
    r.b = mul(m1.a, m2.b) + mul(m1.b, m2.d);
    r.c = mul(m1.c, m2.a) + mul(m1.d, m2.c);
    r.d = mul(m1.c, m2.b) + mul(m1.d, m2.d);
    r.h = mul(m1.h, m2.a) + mul(m1.v, m2.c) + m2.h;
    r.v = mul(m1.h, m2.b) + mul(m1.v, m2.d) + m2.v;
    *result = r;
}
