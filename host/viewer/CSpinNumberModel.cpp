/*
 * Writes a double as the text of an edit box, reads it back, maps it to an integer spin position
 * and works out where an arrow click takes it. The model keeps the range and the way of writing
 * but not the current value, which callers pass in each time. Text uses the custom format that
 * SetFormat has accepted, or else FormatValue. SetRange derives the position count that PositionOf
 * scales to, while Stepped works from the range and step directly. StaticTextLayout is separate
 * and only turns label style bits into layout flags.
 */
#include "host/viewer/CSpinNumberModel.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The format must take exactly one double; TakesOneDouble checks this for formats from callers,
// and FormatValue builds its own.
std::string FormatNumber(const char* format, double value)
{
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0)
        return {};
    // The returned length leaves out the terminating null, so a text of exactly 512 characters
    // does not fit. Longer ones, such as a value with 600 decimals, are written again into a
    // string of the right size.
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Removes trailing zeros, then a trailing decimal point, when the text has
// a decimal point at all.
void TrimZeros(std::string& text, char point)
{
    // Without this test "100" would be cut to "1".
    if (text.find(point) == std::string::npos)
        return;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == point)
        text.pop_back();
}

// A format that printf reads with exactly one double: text, "%%", and one
// conversion among f, e, g and a (either case) with flags, width and
// precision written out (two digits at most, so the text stays short).
bool TakesOneDouble(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminating null, so *p is tested first; otherwise a format that
        // ends in a lone "%" would be read past its end.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        // Width and precision of two digits at most: a text of a number.
        auto digits = [&p] {
            int n = 0;
            while (*p >= '0' && *p <= '9') {
                ++p;
                ++n;
            }
            return n;
        };
        // A "*" is not taken as a digit and fails the conversion test below, since it would make
        // printf read an int that is not passed.
        if (digits() > 2)
            return false;
        if (*p == '.') {
            ++p;
            if (digits() > 2)
                return false;
        }
        // "%lf" means the same as "%f" to printf. A capital L is refused because it asks for a
        // long double.
        if (*p == 'l')
            ++p;
        if (!*p || !std::strchr("fFeEgGaA", *p))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace

CSpinNumberModel::CSpinNumberModel()
{
    // The decimal point is read once, here; after a later change of locale it has to be given
    // through SetDecimalPoint, or trimming looks for the wrong character.
    const std::lconv* conventions = std::localeconv();
    if (conventions && conventions->decimal_point && conventions->decimal_point[0])
        mPoint = conventions->decimal_point[0];
}

std::string CSpinNumberModel::FormatValue(double value) const
{
    const std::string general = FormatNumber("%g", value);
    if (mDecimals < 0)
        return general;
    // With two decimals 1.5 gives "1.50", trimmed to "1.5", while 1234567, which "%g" writes with
    // an exponent, gives "1.23e+06".
    const bool exponent = general.find('e') != std::string::npos;
    const std::string format = std::string("%.") + std::to_string(mDecimals) + (exponent ? "e" : "f");
    std::string text = FormatNumber(format.c_str(), value);
    if (!mTrim)
        return text;
    // Only the mantissa is trimmed. Trimming the whole of "1.00e+10" would take the last zero of
    // the exponent and change the value.
    if (exponent) {
        const std::size_t e = text.find('e');
        std::string mantissa = text.substr(0, e);
        TrimZeros(mantissa, mPoint);
        return mantissa + text.substr(e);
    }
    TrimZeros(text, mPoint);
    return text;
}

std::string CSpinNumberModel::Text(double value) const
{
    return mFormat.empty() ? FormatValue(value) : FormatNumber(mFormat.c_str(), value);
}

double CSpinNumberModel::ParseValue(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

bool CSpinNumberModel::SetFormat(const char* format)
{
    if (!format || !*format) {
        mFormat.clear();
        return true;
    }
    // The format comes from callers, but printf would read whatever it
    // names: only one double is passed.
    if (!TakesOneDouble(format))
        return false;
    mFormat = format;
    return true;
}

bool CSpinNumberModel::SetRange(double minimum, double maximum, double step)
{
    mMinimum = minimum;
    mMaximum = maximum;
    mStep = step;
    // The new limits and step are kept even so, but the position count stays that of the earlier
    // range.
    if (step == 0)
        return false;
    // The negated comparison also catches NaN, whose conversion to int would be undefined. From 0
    // to 100 in steps of 0.5 there are 200 positions; from 0 to 1000000 in steps of 1 the count is
    // held at 32767.
    const double count = std::fabs((maximum - minimum) / step);
    mPositions = !(count < kMaxPositions) ? kMaxPositions : static_cast<int>(count);
    return true;
}

void CSpinNumberModel::GetRange(double& minimum, double& maximum, double& step) const
{
    minimum = mMinimum;
    maximum = mMaximum;
    step = mStep;
}

std::optional<int> CSpinNumberModel::PositionOf(double value) const
{
    if (mMaximum == mMinimum)
        return std::nullopt;
    if (value < mMinimum)
        return 0;
    if (value > mMaximum)
        return mPositions;
    // Adding 0.5 rounds to the nearest position: with 200 positions over 0 to 100, the value 25.2
    // gives 50.4 and so position 50.
    return static_cast<int>(mPositions * (value - mMinimum) / (mMaximum - mMinimum) + 0.5);
}

double CSpinNumberModel::Stepped(double value, int delta, bool wrap) const
{
    double next = value + delta * mStep;
    // Rounding goes back towards the starting value: with a step of 1, an arrow click takes 2.5 up
    // to 3 or down to 2.
    if (delta < 0) {
        next = std::ceil(next);
        const double tolerance = std::max(std::fabs(1e-9 * std::max(mMinimum, next)), 1e-9);
        if (mMinimum - next > tolerance)
            next = wrap ? mMaximum : mMinimum;
    } else {
        next = std::floor(next);
        // The tolerance grows with the size of the numbers and is at least 1e-9, so a result that
        // passes the end by a rounding error is kept. From 100 in a range of 0 to 100, a step of 1
        // gives 101, which is past it and becomes 100, or 0 with wrap.
        const double tolerance = std::max(std::fabs(1e-9 * std::max(mMaximum, next)), 1e-9);
        if (next - mMaximum > tolerance)
            next = wrap ? mMinimum : mMaximum;
    }
    return next;
}

AVStaticTextLayout StaticTextLayout(unsigned style)
{
    AVStaticTextLayout layout;
    // Right wins when both alignment bits are set.
    if (style & kAVStaticRight)
        layout.align = AVStaticTextLayout::Align::Right;
    else if (style & kAVStaticCenter)
        layout.align = AVStaticTextLayout::Align::Center;
    layout.verticalCenter = (style & kAVStaticCenterImage) != 0;
    layout.noPrefix = (style & kAVStaticNoPrefix) != 0;
    layout.wordEllipsis = (style & kAVStaticWordEllipsis) != 0;
    layout.endEllipsis = (style & kAVStaticEndEllipsis) != 0;
    layout.pathEllipsis = (style & kAVStaticPathEllipsis) != 0;
    // The mask covers the ellipsis bits and kAVStaticCenterImage, and also 0x4 and 0x8, which the
    // enum does not name; one of them is enough to turn wrapping off.
    layout.wrap = (style & 0xC20Cu) == 0;
    return layout;
}
