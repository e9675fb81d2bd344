/*
 * Expands a pattern in one scan from left to right, taking the next argument at each placeholder
 * and raising as soon as the two disagree. Numbers go through BPPdfNumber and integers through
 * std::to_chars. The placeholder count steps over patterns in the same way but checks nothing.
 */
#include "Libraries/AnnotAppearance/ContentFormat.h"

#include <charconv>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqErrorCodes.h"

namespace vq::appearance {

namespace {

[[noreturn]] void BadPattern() { throw CVqException::FromCode(kVqErrBadParameter); }

}  // namespace

std::string FormatNumber(double value) { return ZURID_NS::BPPdfNumber(value, ZURID_NS::kBPPdfDecimals); }

std::string FormatContent(std::string_view pattern, std::initializer_list<ContentArg> args)
{
    std::string out;
    out.reserve(pattern.size() + args.size() * 10);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A percent sign that ends the pattern has no kind letter after it, so "50%" raises while
        // "50%%" prints 50%.
        if (++i >= pattern.size())
            BadPattern();
        const char kind = pattern[i];
        if (kind == '%') {
            out += '%';
            continue;
        }
        if (next == args.end())
            BadPattern();
        // The letter and the type held must agree exactly: an ASInt32 under "%f" raises and is not
        // converted.
        const ContentArg& arg = *next++;
        if (kind == 'f' && std::holds_alternative<double>(arg)) {
            out += FormatNumber(std::get<double>(arg));
        } else if (kind == 'd' && std::holds_alternative<ASInt32>(arg)) {
            // The longest 32-bit value, -2147483648, takes 11 characters, so to_chars cannot run
            // out of room.
            char digits[16];
            const auto r = std::to_chars(digits, digits + sizeof digits, std::get<ASInt32>(arg));
            out.append(digits, r.ptr);
        } else if (kind == 's' && std::holds_alternative<std::string_view>(arg)) {
            out += std::get<std::string_view>(arg);
        } else {
            BadPattern();
        }
    }
    if (next != args.end())
        BadPattern();
    return out;
}

int CountNumberPlaceholders(std::string_view pattern)
{
    int count = 0;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (pattern[i + 1] == 'f')
            ++count;
        // Skips the letter too, so the second percent of "%%f" starts no placeholder and the count
        // is 0.
        ++i;
    }
    return count;
}

}  // namespace vq::appearance
