/*
 * Turns a page's label into the text of the page box and reads an edited text back into a page
 * number. PageBoxText combines the label's prefix and its number in the label's style with the
 * plain "7 of 20" form, and hands out the label number. ParsePageBoxText needs that same number to
 * tell a newly typed label from an unchanged one. Pages passed in count from 0, while the number
 * shown and the one parsed from it count from 1.
 */
#include "host/viewer/CVqAVPageLabels.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPdfText.h"

using namespace vq::hft;

namespace {

// A label's text is shown in the page box on every page change: a start
// value from a hostile file (St 2147483647) would otherwise make millions
// of letters. A number whose text runs longer has no text, as one below 0.
constexpr ASInt32 kMaxLabelText = 1000;

}  // namespace

void PageNumberText::ToRoman()
{
    static const char* const kUnits[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
    mText.clear();
    ASInt32 n = mNumber;
    if (n <= 0 || n / 1000 > kMaxLabelText)
        return;
    // Thousands are written as repeated m, then hundreds, tens and units follow from the
    // remainder. 1994 gives m, then cm for 900, xc for 90 and iv for 4: "mcmxciv".
    mText.append(static_cast<std::size_t>(n / 1000), 'm');
    n %= 1000;
    // Each call cuts n down to the remainder for the next, so the calls must run from hundreds to
    // tens; what is left then, 0 to 9, indexes kUnits.
    const auto digit = [&](ASInt32 unit, char one, char five, char ten) {
        const ASInt32 d = n / unit;
        n %= unit;
        if (d == 9) {
            mText += one;
            mText += ten;
        } else if (d == 4) {
            mText += one;
            mText += five;
        } else {
            if (d >= 5)
                mText += five;
            mText.append(static_cast<std::size_t>(d % 5), one);
        }
    };
    digit(100, 'c', 'd', 'm');
    digit(10, 'x', 'l', 'c');
    mText += kUnits[n];
}

void PageNumberText::ToLetters()
{
    mText.clear();
    if (mNumber < 0)
        return;
    if (mNumber == 0) {
        mText = " ";
        return;
    }
    ASInt32 q = mNumber / 26;
    ASInt32 r = mNumber % 26;
    // Letters repeat instead of counting in base 26: 28 gives "bb". A multiple of 26 must end on
    // z, so 52, with q 2 and r 0, becomes q 1 and r 26: "zz".
    if (r == 0) {
        r = 26;
        --q;
    }
    if (q >= kMaxLabelText)
        return;
    mText.assign(static_cast<std::size_t>(q) + 1, static_cast<char>('a' + r - 1));
}

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The leading decimal value of text after spaces (0 when it starts with no
// digit), kept within 32 bits.
ASInt32 LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    // The value is capped after every digit, so a long run of digits stays at INT_MAX instead of
    // overflowing.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    return static_cast<ASInt32>(negative ? -value : value);
}

std::string WithoutSpaces(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

}  // namespace

std::string PageBoxText(PDDoc doc, ASInt32 page, ASInt32 pageCount, ASInt32* labelNumber)
{
    std::string base = std::to_string(page + 1) + " of " + std::to_string(pageCount);
    if (labelNumber)
        *labelNumber = -1;
    std::string prefix;
    bool hasPrefix = false;
    std::string number;
    bool bracket = false;
    try {
        ASInt32 first = -1;
        ASInt32 last = -1;
        const CosObj label = VqPDDocGetPageLabel(doc, page, &first, &last);
        if (VqCosObjGetType(label) != CosDict)
            return base;
        const CosObj p = VqCosDictGet(label, VqASAtomFromString("P"));
        if (VqCosObjGetType(p) == CosString) {
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(p, &length);
            prefix = vq::sys::PdfTextToUtf8(std::string_view(bytes ? bytes : "", bytes ? std::max(length, 0) : 0));
            hasPrefix = true;
        }
        const CosObj s = VqCosDictGet(label, VqASAtomFromString("S"));
        if (VqCosObjGetType(s) == CosName) {
            const CosObj st = VqCosDictGet(label, VqASAtomFromString("St"));
            const ASInt32 start = VqCosObjGetType(st) == CosInteger ? VqCosIntegerValue(st) : 1;
            // A label range that begins at page 4 with start 1 gives page 6 the number 6 - 4 + 1 =
            // 3. The sum is made in 64 bits and then clamped, as a start value near the limit
            // would overflow.
            const long long n = static_cast<long long>(page) - first + start;
            const ASInt32 value = static_cast<ASInt32>(std::clamp<long long>(n, INT_MIN, INT_MAX));
            if (labelNumber)
                *labelNumber = value;
            const std::string style = VqASAtomGetString(VqCosNameValue(s));
            PageNumberText text(value);
            // Decimal labels starting at page 0 add no number to the text, though labelNumber is
            // still set for them.
            if (style == "D" && first > 0) {
                number = std::to_string(value);
                bracket = true;
            } else if (style == "r" || style == "R") {
                text.ToRoman();
                number = style == "R" ? Upper(text.GetText()) : text.GetText();
                bracket = true;
            } else if (style == "a" || style == "A") {
                text.ToLetters();
                number = style == "A" ? Upper(text.GetText()) : text.GetText();
                bracket = true;
            }
        }
    } catch (...) {
        // The label part is left out; what was read of it still shows.
    }
    if (!bracket && !hasPrefix)
        return base;
    // Page 6 of 20 with roman number 3 and no prefix reads "iii (7 of 20)".
    return prefix + number + " (" + base + ")";
}

PageBoxEntry ParsePageBoxText(const std::string& text, ASInt32 labelNumber, ASInt32 currentPage, bool hasDoc)
{
    PageBoxEntry entry;
    const std::size_t open = text.find('(');
    if (open == std::string::npos) {
        const std::size_t of = text.find("of");
        // Without an "of" the position is npos and the whole text is read. Spaces are dropped
        // first, so "1 2 of 20" means page 12.
        entry.page = LeadingNumber(WithoutSpaces(std::string_view(text).substr(0, of)));
        return entry;
    }
    const std::size_t close = text.find(')', open);
    if (close == std::string::npos) {
        entry.error = true;
        entry.page = LeadingNumber(text);
        return entry;
    }
    std::string before = text.substr(0, open);
    while (!before.empty() && before.back() == ' ')
        before.pop_back();
    // Only the last word before the parenthesis is read as a number. A roman or letter label
    // yields 0 and so falls through to the page number in the parentheses.
    const std::size_t space = before.rfind(' ');
    const ASInt32 typed = LeadingNumber(space == std::string::npos ? before : before.substr(space + 1));
    if (typed > 0 && typed != labelNumber) {
        // A typed label moves relative to the page shown.
        if (!hasDoc) {
            entry.page = -1;
            return entry;
        }
        // With page 6 shown under label 3, typing 5 gives 6 + 5 - 3 + 1 = 9, two pages on from the
        // 7 shown; the 1 turns the count from 0 into one from 1.
        const long long page = static_cast<long long>(currentPage) + typed - labelNumber + 1;
        entry.page = static_cast<ASInt32>(std::clamp<long long>(page, INT_MIN, INT_MAX));
        return entry;
    }
    const std::string inside = text.substr(open + 1, close - open - 1);
    const std::size_t of = inside.find("of");
    if (of != std::string::npos) {
        entry.page = LeadingNumber(WithoutSpaces(std::string_view(inside).substr(0, of)));
        return entry;
    }
    // Parentheses without "of" are reported as an error, yet the number they start with is still
    // handed back.
    entry.error = true;
    entry.page = LeadingNumber(inside);
    return entry;
}
