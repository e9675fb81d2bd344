/*
 * Converts between doubles and fixed values without overflow, and prints numbers without using the
 * locale.
 */
#include "plugins/marks/MarkNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"

namespace marks {

ASFixed SaturatedFixed(ASInt64 value)
{
    return static_cast<ASFixed>(std::clamp<ASInt64>(value, std::numeric_limits<ASFixed>::min(),
                                                        std::numeric_limits<ASFixed>::max()));
}

ASFixed FloatToFixed(double value)
{
    if (std::isnan(value))
        return 0;
    // Rounds to the nearest unit, halves away from zero. The range is checked before the cast,
    // because casting a double that does not fit is undefined.
    const double scaled = value * 65536.0 + (value < 0 ? -0.5 : 0.5);
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<ASFixed>(scaled);
}

double FixedToDouble(ASFixed value) { return value / 65536.0; }

std::string Num(double value) { return ZURID_NS::BPPdfNumber(value, ZURID_NS::kBPPdfDecimals); }

std::string Int(long long value)
{
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the length comes from its end pointer.
    return std::string(buffer, r.ptr);
}

}  // namespace marks
