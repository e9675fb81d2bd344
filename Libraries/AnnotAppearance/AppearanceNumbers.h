#pragma once
// Fixed-point conversions of the appearance geometry and of its callers.

#include "core/hft/VqFixedTypes.h"

namespace vq::appearance {

// value × 65536 plus 0.5 (minus 0.5 below zero), truncated toward zero;
// values beyond the 16.16 range give its ends, and NaN gives 0.
ASFixed FloatToFixed(double value);
// value / 65536.
double FixedToDouble(ASFixed value);

}  // namespace vq::appearance
