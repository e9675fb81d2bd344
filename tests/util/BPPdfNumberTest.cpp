// The one number writer of page content and objects: the shortest text that
// reads back as the value, numbers the program computes rounded to a bounded
// count of decimals, and fixed numbers; never an exponent, a comma or "-0".

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace zurid;

// Parses with from_chars, which ignores the C locale, so a test can trust it whatever LC_NUMERIC
// says. The fixed format takes no exponent: "1e5" would come back as 1 and fail the comparison.
// Text that does not start with a number leaves the result at 0.
double ReadBack(const std::string& text)
{
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::fixed);
    return d;
}

TEST(BPPdfNumberTest, TheShortestTextReadsBackAsTheValueWithoutAnExponent)
{
    // A null text means the exact digits are not pinned down, only that they read back as the same
    // double and hold no exponent or comma.
    struct Row {
        const char* name;
        double value;
        const char* text;
    } const rows[] = {
        {"tiny", 0.000008, "0.000008"},
        {"one fixed step", 1 / 65536.0, "0.0000152587890625"},
        {"huge", 40000.5, "40000.5"},
        {"whole", 123456789, "123456789"},
        {"beyond 64 bits", 1e20, "100000000000000000000"},
        {"negative", -0.25, "-0.25"},
        {"a tenth", 0.1, "0.1"},
        {"negative zero", -0.0, "0"},
        {"not a number", std::nan(""), "0"},
        {"infinity", std::numeric_limits<double>::infinity(), "0"},
        {"smallest double", std::numeric_limits<double>::denorm_min(), nullptr},
        {"largest double", std::numeric_limits<double>::max(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = BPPdfNumber(row.value);
        if (row.text) {
            EXPECT_EQ(text, row.text);
        }
        EXPECT_EQ(text.find_first_of("eE,"), std::string::npos) << text;
        // NaN and infinity are written as "0" and so cannot read back as themselves. Negative zero
        // can stay in the check, because -0.0 == 0 holds.
        if (std::isfinite(row.value)) {
            EXPECT_EQ(ReadBack(text), row.value) << text;
        }
    }
}

TEST(BPPdfNumberTest, ComputedNumbersKeepTheirDecimalsWhateverTheLocale)
{
    // A locale with a decimal comma, as the toolkit may set one.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Null when the machine lacks this locale; the rows then run in the current one. The old name
    // had to be copied into a string before this call, since setlocale may reuse the buffer it
    // returned.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // With trim, trailing zeros go and then a bare point: 1.500000 becomes 1.5, and 200.000000
    // becomes 200. The sign is judged after rounding, so -0.0000001 at six decimals is a plain
    // zero.
    struct Row {
        const char* name;
        double value;
        int decimals;
        bool trim;
        const char* text;
    } const rows[] = {
        {"six decimals as %f", 1.5, 6, false, "1.500000"},
        {"trimmed", 1.5, 6, true, "1.5"},
        {"trimmed to a whole number", 200, 6, true, "200"},
        {"a colour from a byte keeps 1/100,000", 128 / 255.0, 6, false, "0.501961"},
        {"rounded away from a negative zero", -0.0000001, 6, false, "0.000000"},
        {"trimmed negative zero", -0.0000001, 6, true, "0"},
        {"huge with decimals", 1e15, 2, false, "1000000000000000.00"},
        {"not finite", std::nan(""), 6, true, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BPPdfNumber(row.value, row.decimals, row.trim), row.text);
    }
    // The locale belongs to the whole process, so later tests would otherwise inherit the decimal
    // comma.
    if (comma)
        std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(BPPdfNumberTest, FixedNumbersAreWrittenAsTheShortestDecimalOfTheSameFixedNumber)
{
    // An ASFixed counts steps of 1/65536. 0.1 is 6553.6 steps and rounds to 6554, so 6554 is
    // written "0.1" although it is really 0.100006. One step is 0.0000153; of the one-digit texts
    // that round to it, 0.00002 is the nearest.
    struct Row {
        const char* name;
        ASFixed value;
        const char* text;
    } const rows[] = {
        {"a tenth", 6554, "0.1"},
        {"whole", 3 << 16, "3"},
        {"negative half", -0x8000, "-0.5"},
        {"one step", 1, "0.00002"},
        {"largest", ASFixedMax, "32767.99998"},
        {"smallest", ASFixedMin, "-32768"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char text[kBPPdfNumberChars];
        double written = 0;
        // The returned end bounds the string, so no terminating zero is relied on.
        const std::string s(text, BPPdfFixedNumber(row.value, text, &written));
        EXPECT_EQ(s, row.text);
        EXPECT_EQ(written, ReadBack(s));
    }
}

TEST(BPPdfNumberTest, AFixedNumberKeepsOnlyWhatItsTextStandsFor)
{
    // A value is kept when the text of its nearest fixed number still stands for it. 0.1 * 3 is
    // 0.30000000000000004 as a double, yet counts as kept, so the comparison is not bit for bit.
    // 0.000008 is about half a step and is lost.
    struct Row {
        const char* name;
        double value;
        bool kept;
    } const rows[] = {
        {"a tenth", 0.1, true},
        {"four decimals", 12.3456, true},
        {"a product's last bits", 0.1 * 3, true},
        {"tiny", 0.000008, false},
        {"beyond the range", 50000, false},
        {"eight significant digits below one", 0.0012345, false},
        {"not finite", std::nan(""), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BPFixedKeeps(row.value), row.kept);
    }
}

}  // namespace
