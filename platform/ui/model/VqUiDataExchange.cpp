/*
 * Turns dialog text into numbers and back, and checks ranges and lengths. The two integer parsers
 * share one template that trims blanks, drops a leading plus and demands that the whole text is
 * used; the real parser takes the same steps itself. A failed parse leaves the caller's value as
 * it was and returns a message, so look at ok before passing the value on to a range check.
 */
#include "platform/ui/model/VqUiDataExchange.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vq::ui {
namespace {

constexpr const char* kNotInteger = "Please enter an integer.";
constexpr const char* kNotNumber = "Please enter a number.";

std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// from_chars takes no leading '+'; a sign followed by another sign is refused.
std::string_view SkipPlus(std::string_view text)
{
    // "+5" becomes "5", and a lone "+" becomes empty, which the parsers refuse. "+-5" keeps its
    // plus so that from_chars fails on it; stripped, it would read as -5.
    if (!text.empty() && text.front() == '+' && (text.size() == 1 || (text[1] != '-' && text[1] != '+')))
        text.remove_prefix(1);
    return text;
}

template <typename T>
bool ParseWhole(std::string_view text, T& value)
{
    text = SkipPlus(Trim(text));
    if (text.empty())
        return false;
    T parsed{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
    // from_chars stops at the first character it cannot use: "12a" gives 12 with end before the a,
    // so end must be tested as well as ec.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

ExchangeCheck Reject(std::string message) { return ExchangeCheck{false, std::move(message)}; }

std::string FormatInt(int value)
{
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

// "%1" and "%2" in pattern replaced by a and b.
std::string Fill(std::string pattern, const std::string& a, const std::string& b)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A single pass over pattern, so a marker inside the inserted text is not replaced in
        // turn.
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? a : b;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace

ExchangeCheck ParseInteger(std::string_view text, int& value)
{
    return ParseWhole(text, value) ? ExchangeCheck{} : Reject(kNotInteger);
}

ExchangeCheck ParseUnsigned(std::string_view text, unsigned& value)
{
    const std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '-')
        return Reject(kNotInteger);
    return ParseWhole(t, value) ? ExchangeCheck{} : Reject(kNotInteger);
}

ExchangeCheck ParseReal(std::string_view text, double& value)
{
    text = SkipPlus(Trim(text));
    if (text.empty())
        return Reject(kNotNumber);
    double parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed,
                                           std::chars_format::general);
    // from_chars accepts "inf" and "nan" without an error, hence the isfinite test.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
        return Reject(kNotNumber);
    value = parsed;
    return {};
}

ExchangeCheck CheckIntegerRange(int value, int minimum, int maximum)
{
    if (value >= minimum && value <= maximum)
        return {};
    return Reject(Fill("Please enter an integer between %1 and %2.", FormatInt(minimum), FormatInt(maximum)));
}

ExchangeCheck CheckRealRange(double value, double minimum, double maximum)
{
    // A NaN fails both comparisons and is therefore rejected.
    if (value >= minimum && value <= maximum)
        return {};
    return Reject(Fill("Please enter a number between %1 and %2.", FormatReal(minimum), FormatReal(maximum)));
}

ExchangeCheck CheckMaxChars(std::string_view text, std::size_t maximum)
{
    std::size_t chars = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: 0xC3 0xA9 is two
        // bytes but one character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++chars;
    }
    if (chars <= maximum)
        return {};
    return Reject(Fill("Please enter no more than %1 characters.", std::to_string(maximum), {}));
}

std::string FormatReal(double value)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

}  // namespace vq::ui
