#include "plugins/marks/MarkNumbers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>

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
    const double scaled = value * 65536.0 + (value < 0 ? -0.5 : 0.5);
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<ASFixed>(scaled);
}

double FixedToDouble(ASFixed value) { return value / 65536.0; }

namespace {

std::string Fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    // Six decimals of the largest double take 316 characters.
    char buffer[330];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

}  // namespace

std::string Num(double value) { return Fixed(value, 6); }
std::string Num2(double value) { return Fixed(value, 2); }

std::string Int(long long value)
{
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

}  // namespace marks
