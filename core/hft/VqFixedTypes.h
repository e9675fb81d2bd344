#pragma once
// Fixed-point (16.16) and double geometry records that cross the tables.
// A matrix {a, b, c, d, h, v} maps (x, y) to (a*x + c*y + h, b*x + d*y + v).

#include "core/hft/VqBaseTypes.h"

struct ASFixedPoint {
    ASFixed h;
    ASFixed v;
};

struct ASFixedRect {
    ASFixed left;
    ASFixed top;
    ASFixed right;
    ASFixed bottom;
};

struct ASFixedMatrix {
    ASFixed a;
    ASFixed b;
    ASFixed c;
    ASFixed d;
    ASFixed h;
    ASFixed v;
};

// Four corners of a box that may be turned: top left, top right, bottom
// left, bottom right, as the box's own space names them.
struct ASFixedQuad {
    ASFixedPoint tl;
    ASFixedPoint tr;
    ASFixedPoint bl;
    ASFixedPoint br;
};

struct ASDoublePoint {
    double h;
    double v;
};

struct ASDoubleRect {
    double left;
    double top;
    double right;
    double bottom;
};

struct ASDoubleMatrix {
    double a;
    double b;
    double c;
    double d;
    double h;
    double v;
};

inline constexpr ASFixed ASFixedOne = 0x10000;
inline constexpr ASFixed ASFixedMax = 0x7FFFFFFF;
inline constexpr ASFixed ASFixedMin = static_cast<ASFixed>(0x80000000u);

// A double as a 16.16 number: value × 65536 rounded half away from zero,
// the ends of the range beyond them, 0 for NaN.
inline ASFixed VqFixedFromDouble(double value)
{
    if (value != value)
        return 0;
    const double scaled = value * 65536.0 + (value >= 0 ? 0.5 : -0.5);
    if (scaled >= 2147483647.0)
        return ASFixedMax;
    if (scaled <= -2147483648.0)
        return ASFixedMin;
    return static_cast<ASFixed>(scaled);
}

// A sum or difference of fixed values, taken in 64 bits, brought back into
// the 16.16 range: the edges of a box across the whole range (a page box or a
// rectangle read from a file) are further apart than a fixed holds.
inline constexpr ASFixed VqFixedSaturate(long long value)
{
    return value > ASFixedMax ? ASFixedMax : value < ASFixedMin ? ASFixedMin : static_cast<ASFixed>(value);
}
// to - from, saturated: the width or height of a box.
inline constexpr ASFixed VqFixedSpan(ASFixed from, ASFixed to) { return VqFixedSaturate(static_cast<long long>(to) - from); }

static_assert(sizeof(ASFixedPoint) == 8);
static_assert(sizeof(ASFixedRect) == 16);
static_assert(sizeof(ASFixedMatrix) == 24);
static_assert(sizeof(ASFixedQuad) == 32);
static_assert(sizeof(ASDoublePoint) == 16);
static_assert(sizeof(ASDoubleRect) == 32);
static_assert(sizeof(ASDoubleMatrix) == 48);
