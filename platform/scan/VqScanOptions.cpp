/*
 * Keeps a scanner's options as text and decides which new values are acceptable. Set finds the
 * entry by name, then either matches a list value exactly or parses, bounds and rounds a number,
 * storing it through FormatOptionNumber so that equal numbers have equal text.
 */
#include "platform/scan/VqScanOptions.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vq::scan {

OptionEntry* OptionsModel::Find(const std::string& name)
{
    for (auto& e : mEntries)
        if (e.name == name)
            return &e;
    return nullptr;
}

const OptionEntry* OptionsModel::Find(const std::string& name) const
{
    return const_cast<OptionsModel*>(this)->Find(name);
}

bool OptionsModel::Set(const std::string& name, const std::string& value)
{
    OptionEntry* e = Find(name);
    if (!e)
        return false;
    if (e->kind == OptionEntry::Kind::kList) {
        for (const auto& v : e->values) {
            if (v == value) {
                e->value = value;
                return true;
            }
        }
        return false;
    }
    double number = 0;
    if (!ParseOptionNumber(value, number) || number < e->minimum || number > e->maximum)
        return false;
    if (e->step > 0) {
        // Steps count from the minimum: with minimum 50 and step 25, 130 becomes 125. Rounding up
        // may pass the maximum, hence the fmin.
        number = e->minimum + std::round((number - e->minimum) / e->step) * e->step;
        number = std::fmin(number, e->maximum);
    }
    e->value = FormatOptionNumber(number);
    return true;
}

std::string FormatOptionNumber(double value)
{
    // Four decimals are finer than any scanner's step; the rest is noise of
    // the fixed-point values sources use.
    const double rounded = std::round(value * 10000.0) / 10000.0;
    char text[64];
    // Comparing with 0 also catches negative zero, which would print as "-0".
    const auto [end, ec] = std::to_chars(text, text + sizeof text, rounded == 0 ? 0.0 : rounded,
                                         std::chars_format::fixed, 4);
    if (ec != std::errc())
        return "0";
    std::string s(text, end);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// from_chars takes no leading plus, so it is skipped here. "12 dpi" and "1e3" fail because text is
// left over; value may have been written even then.
bool ParseOptionNumber(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    return ec == std::errc() && end == last && first != last && std::isfinite(value);
}

}  // namespace vq::scan
