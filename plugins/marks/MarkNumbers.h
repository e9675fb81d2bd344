#pragma once
// Numbers of the mark writers: 16.16 fixed conversions and the text of the
// numbers written into mark content ("%f" with six decimals), always with a
// dot whatever the process's locale.

#include <string>

#include "core/hft/VqTypes.h"

namespace marks {

// value × 65536 plus 0.5 (minus 0.5 below zero), truncated toward zero;
// values beyond the 16.16 range give its ends, NaN gives 0.
ASFixed FloatToFixed(double value);
// value / 65536.
double FixedToDouble(ASFixed value);
// A sum or difference of fixed values, taken in 64 bits, brought back into
// the 16.16 range: the edges of a box across the whole range are further
// apart than a fixed holds.
ASFixed SaturatedFixed(ASInt64 value);

// "%f" of the C locale (six decimals, within 1/100,000 of the value),
// colour components included; a number that is not finite prints as 0,
// since a content stream cannot hold it.
std::string Num(double value);
// "%d".
std::string Int(long long value);

}  // namespace marks
