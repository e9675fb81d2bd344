/*
 * Converts text between UTF-8 and UTF-16 and folds case for comparison. The two strict converters
 * walk their input one code point at a time and leave through NoMapping at the first bad sequence,
 * so a caller gets the whole text or an empty string, never a part. AppendUtf8 is the encoder that
 * Utf16ToUtf8 and FoldCase share. FoldCase decodes for itself, since it copies a broken sequence
 * on instead of failing.
 */
#include "platform/sys/VqSysText.h"

#include "platform/sys/VqSysError.h"

namespace vq::sys {

namespace {

// Drops what was converted so far and sets the error; the converters return its result as their
// own.
bool NoMapping(std::string& out)
{
    out.clear();
    return Fail(kErrNoUnicodeTranslation);
}

bool NoMapping(std::u16string& out)
{
    out.clear();
    return Fail(kErrNoUnicodeTranslation);
}

}  // namespace

bool Utf8ToUtf16(std::string_view in, std::u16string& out)
{
    out.clear();
    // Enough for the whole result: one to three bytes give one unit, and four bytes give two.
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // min is the smallest value that needs len bytes. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        std::size_t len;
        char32_t cp;
        char32_t min;
        if ((lead & 0xE0) == 0xC0) {
            len = 2, cp = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3, cp = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4, cp = lead & 0x07, min = 0x10000;
        } else {
            return NoMapping(out);  // a continuation byte or 0xF8..0xFF as lead
        }
        // Keeps in[i + k] below inside the input when the text ends in mid-character.
        if (in.size() - i < len)
            return NoMapping(out);
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80)
                return NoMapping(out);
            // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, encoded surrogates and values past U+10FFFF.
        if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return NoMapping(out);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

bool Utf16ToUtf8(std::u16string_view in, std::string& out)
{
    out.clear();
    // Only a first guess: a unit can take up to three bytes, and the string then grows.
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return NoMapping(out);  // a low surrogate without its high half
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                return NoMapping(out);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            // Steps over the low half; the loop's own step passes the high one.
            ++i;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

char32_t FoldChar(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    // Capitals are even here, so setting the low bit folds 0x100 to 0x101 and leaves 0x101 alone.
    if (c >= 0x100 && c <= 0x137)
        return c | 1;
    // From here the parity is reversed: the odd 0x139 goes to 0x13A.
    if (c >= 0x139 && c <= 0x148)
        return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177)
        return c | 1;
    // The small form of this letter lies back in Latin-1, outside the pairs around it.
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x179 && c <= 0x17E)
        return (c & 1) ? c + 1 : c;
    // Greek: capitals, capitals with tonos, and final sigma.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 0x20;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if (c == 0x3C2)
        return 0x3C3;
    // Cyrillic.
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

}  // namespace

std::string FoldCase(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
            ++i;
            continue;
        }
        // ASCII is dealt with above, so 1 here means a continuation byte without a lead.
        const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (n == 1 || i + static_cast<std::size_t>(n) > utf8.size()) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t c = b & (0x7F >> n);
        bool valid = true;
        for (int k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = valid && (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        // Only the lead is copied, and reading resumes at the next byte: in C3 41 the C3 stays and
        // the 41 still folds to 'a'.
        if (!valid) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        AppendUtf8(out, FoldChar(c));
        i += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace vq::sys
