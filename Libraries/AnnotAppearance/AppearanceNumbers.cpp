/*
 * Rounding and range limits are left to VqFixedFromDouble; the way back is a plain division.
 */
#include "Libraries/AnnotAppearance/AppearanceNumbers.h"

namespace vq::appearance {

ASFixed FloatToFixed(double value) { return VqFixedFromDouble(value); }

double FixedToDouble(ASFixed value) { return value / 65536.0; }

}  // namespace vq::appearance
