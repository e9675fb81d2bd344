/*
 * Keeps a 16.16 fixed-point matrix and converts lengths between units. Translate, Offset and
 * SetScale change single fields, while Rotate and FixedMatrixScale build a matrix and pass it to
 * Concat, so their effect comes before what the matrix already does. The order of calls therefore
 * matters.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosObj.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

ASFixed SaturatingAdd(ASFixed a, ASFixed b)
{
    // Added in 64 bits so the sum cannot wrap: 0x7FFF0000 + 0x20000 is held at 0x7FFFFFFF instead
    // of turning negative.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<ASFixed>(std::clamp<std::int64_t>(sum, std::numeric_limits<ASFixed>::min(),
                                                          std::numeric_limits<ASFixed>::max()));
}

}  // namespace

CBPMatrix::CBPMatrix() : mValues{0x10000, 0, 0, 0x10000, 0, 0} {}

CBPMatrix::CBPMatrix(const ASFixedMatrix& values) : mValues(values) {}

void CBPMatrix::Translate(ASFixed dx, ASFixed dy)
{
    // The shift applies after the matrix, so dx and dy are not scaled or turned by it.
    mValues.h = SaturatingAdd(mValues.h, dx);
    mValues.v = SaturatingAdd(mValues.v, dy);
}

ASFixed CBPMatrix::Offset(double dx, double dy)
{
    Translate(BPDoubleToFixed(dx), BPDoubleToFixed(dy));
    return mValues.v;
}

void CBPMatrix::SetScale(double sx, double sy)
{
    // Replaces the factors: SetScale(2, 2) twice still leaves 2, where FixedMatrixScale twice on
    // the identity gives 4.
    mValues.a = BPDoubleToFixed(sx);
    mValues.d = BPDoubleToFixed(sy);
}

void CBPMatrix::Concat(const CBPMatrix& other)
{
    // The core writes to a separate result because mValues is also an input.
    ASFixedMatrix result{};
    hft::VqASFixedMatrixConcat(&result, &mValues, &other.mValues);
    mValues = result;
}

void CBPMatrix::Rotate(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    // 450 becomes 90; -450 becomes -90 and then 270 below.
    if (degrees >= 360 || degrees <= -360)
        degrees -= 360 * std::trunc(degrees / 360);
    if (degrees < 0)
        degrees += 360;
    const double r = std::numbers::pi * degrees / 180;
    const double cosine = std::cos(r);
    const double sine = std::sin(r);
    // For 90 degrees this is {0, 1, -1, 0}, which takes (1, 0) to (0, 1).
    const ASFixedMatrix turn{BPDoubleToFixed(cosine), BPDoubleToFixed(sine), BPDoubleToFixed(-sine),
                             BPDoubleToFixed(cosine), 0, 0};
    Concat(CBPMatrix(turn));
}

void CBPMatrix::TransformPoint(ASFixedPoint& point) const
{
    const ASFixedPoint in = point;
    hft::VqASFixedMatrixTransform(&point, &mValues, &in);
}

void FixedMatrixScale(CBPMatrix& matrix, double sx, double sy)
{
    // Scaling comes first, so h and v stay: with h = 100 and sx = 2, x = 1 lands at 102.
    const ASFixedMatrix scale{BPDoubleToFixed(sx), 0, 0, BPDoubleToFixed(sy), 0, 0};
    matrix.Concat(CBPMatrix(scale));
}

double ConvertLength(ASInt32 from, double value, ASInt32 to)
{
    if (from == to || from < kBPUnitMillimetre || from > kBPUnitInch || to < kBPUnitMillimetre || to > kBPUnitInch)
        return value;
    // The factors in this form (2.54 and 10 apart), so converted lengths
    // agree to the last bit with those the other modules compute.
    switch (from) {
    // Targets not tested by name are inches: 25.4 mm give 72 points or 1 inch.
    case kBPUnitMillimetre:
        if (to == kBPUnitCentimetre)
            return value / 10;
        if (to == kBPUnitPoint)
            return value * 72 / (2.54 * 10);
        return value / (2.54 * 10);
    case kBPUnitCentimetre:
        if (to == kBPUnitMillimetre)
            return value * 10;
        if (to == kBPUnitPoint)
            return value * 72 / 2.54;
        return value / 2.54;
    case kBPUnitPoint:
        if (to == kBPUnitMillimetre)
            return value * 2.54 * 10 / 72;
        if (to == kBPUnitCentimetre)
            return value * 2.54 / 72;
        return value / 72;
    // Only inches get here, since the check above returns for unknown codes.
    default:
        if (to == kBPUnitMillimetre)
            return value * 2.54 * 10;
        if (to == kBPUnitCentimetre)
            return value * 2.54;
        return value * 72;
    }
}

std::string LengthUnitName(ASInt32 unit)
{
    if (unit < kBPUnitMillimetre || unit > kBPUnitInch)
        return {};
    // The string ids must follow each other in the order of the unit codes.
    const char* text = BPLoadString(kBPMsgUnitMillimetre + static_cast<ASUns32>(unit));
    return text ? text : "";
}

}  // namespace ZURID_NS
