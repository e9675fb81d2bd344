/*
 * Writes doubles and 16.16 fixed numbers as plain decimal text for PDF output. The buffer forms
 * for doubles turn a non-finite value into 0, let std::to_chars do the digits and finish in
 * DropNegativeZero; the string and append forms wrap them. Fixed numbers first go through
 * FixedDecimal, which picks a short decimal, and BPFixedKeeps measures a double against that same
 * decimal.
 */
#include "Libraries/ZURid/Utilities/BPPdfNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ZURID_NS {

namespace {

// "-0", "-0.000" and the like: a minus sign before nothing but zeros.
std::size_t DropNegativeZero(char* text, std::size_t length)
{
    if (length < 2 || text[0] != '-')
        return length;
    // Any character but 0 or the point makes it a real negative: -0.05 stops at the 5 and stays,
    // while -0.000 becomes 0.000.
    for (std::size_t i = 1; i < length; ++i)
        if (text[i] != '0' && text[i] != '.')
            return length;
    std::copy(text + 1, text + length, text);
    return length - 1;
}

std::size_t TrimZeros(const char* text, std::size_t length)
{
    // Without a point the zeros belong to the whole part; trimming them would turn 100 into 1.
    if (std::find(text, text + length, '.') == text + length)
        return length;
    while (length > 0 && text[length - 1] == '0')
        --length;
    if (length > 0 && text[length - 1] == '.')
        --length;
    return length;
}

// The decimal the fixed number is written as, and its count of decimals.
double FixedDecimal(ASFixed value, int* digits)
{
    const double exact = value / 65536.0;
    // The low 16 bits are the fraction, so 131072 is exactly 2 and needs no decimals.
    if ((value & 0xFFFF) == 0) {
        *digits = 0;
        return exact;
    }
    // Five decimals always read back as the value; fewer often do.
    int d = 1;
    double scale = 10;
    // The value 1 is about 0.0000153: one to four decimals round to 0, which does not read back as
    // 1, so five are used and give 0.00002. The magnitude test rejects 32768.0, which 32767.99998
    // rounds to at one decimal and 16.16 cannot hold.
    for (; d < 5; ++d, scale *= 10) {
        const double candidate = std::round(exact * scale) / scale;
        if (VqFixedFromDouble(candidate) == value && std::fabs(candidate) < 32768)
            break;
    }
    *digits = d;
    return std::round(exact * scale) / scale;
}

}  // namespace

std::size_t BPPdfNumber(double value, char (&text)[kBPPdfNumberChars])
{
    if (!std::isfinite(value))
        value = 0;
    const auto r = std::to_chars(text, text + kBPPdfNumberChars, value, std::chars_format::fixed);
    return DropNegativeZero(text, static_cast<std::size_t>(r.ptr - text));
}

std::string BPPdfNumber(double value)
{
    char text[kBPPdfNumberChars];
    return std::string(text, BPPdfNumber(value, text));
}

void BPAppendPdfNumber(std::string& out, double value)
{
    char text[kBPPdfNumberChars];
    out.append(text, BPPdfNumber(value, text));
}

std::size_t BPPdfNumber(double value, int decimals, bool trim, char (&text)[kBPPdfNumberChars])
{
    if (!std::isfinite(value))
        value = 0;
    // The longest result is then a sign, 309 digits, a point and 17 decimals, 328 characters,
    // which fits the buffer.
    decimals = std::clamp(decimals, 0, 17);
    const auto r = std::to_chars(text, text + kBPPdfNumberChars, value, std::chars_format::fixed, decimals);
    auto length = static_cast<std::size_t>(r.ptr - text);
    if (trim)
        length = TrimZeros(text, length);
    return DropNegativeZero(text, length);
}

std::string BPPdfNumber(double value, int decimals, bool trim)
{
    char text[kBPPdfNumberChars];
    return std::string(text, BPPdfNumber(value, decimals, trim, text));
}

void BPAppendPdfNumber(std::string& out, double value, int decimals, bool trim)
{
    char text[kBPPdfNumberChars];
    out.append(text, BPPdfNumber(value, decimals, trim, text));
}

std::size_t BPPdfFixedNumber(ASFixed value, char (&text)[kBPPdfNumberChars], double* written)
{
    int digits = 0;
    const double decimal = FixedDecimal(value, &digits);
    if (written)
        *written = decimal;
    return BPPdfNumber(decimal, digits, false, text);
}

bool BPFixedKeeps(double value)
{
    if (!std::isfinite(value))
        return false;
    const ASFixed fixed = VqFixedFromDouble(value);
    // Either extreme counts as out of range, so even a value that truly converts to one gets
    // false.
    if (fixed == ASFixedMax || fixed == ASFixedMin)
        return false;
    int digits = 0;
    // The last bits of a product taken in doubles (0.30000000000000004) are
    // no digits of the content.
    return std::fabs(FixedDecimal(fixed, &digits) - value) <= std::max(1e-6 * std::fabs(value), 1e-12);
}

std::size_t BPPdfNumberSignificant(double value, int digits, char (&text)[kBPPdfNumberChars])
{
    if (!std::isfinite(value))
        value = 0;
    digits = std::clamp(digits, 1, 17);
    char scientific[40];
    // One digit stands before the point, hence digits - 1: 1234.5 to 2 digits is 1.2e+03, which
    // reads back as 1200.
    const auto r = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific,
                                 digits - 1);
    double rounded = 0;
    std::from_chars(scientific, r.ptr, rounded, std::chars_format::scientific);
    return BPPdfNumber(rounded, text);
}

}  // namespace ZURID_NS
