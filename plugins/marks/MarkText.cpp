/*
 * Converts the text of marks between UTF-8 and the single-byte forms used in page content, and
 * reads PDF text strings back into UTF-8. On the way out, EncodeMarkText walks the input with
 * NextCodePoint and turns each code point into one byte, through WinAnsiByte unless the font is
 * symbolic. EscapeLiteral is a separate step that works on bytes, so it belongs after the
 * encoding. On the way in, TextStringToUtf8 picks the decoding from the first two bytes and builds
 * its result with AppendUtf8. Nothing here keeps state between calls.
 */
#include "plugins/marks/MarkText.h"

#include <cstdint>

#include "syntax/VqEncodingRecords.h"

namespace marks {

namespace {

// Next code point of s from i (advanced); -1 for a byte that does not start
// a valid sequence (one byte consumed).
long NextCodePoint(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80)
        return b0;
    int extra = 0;
    long cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return -1;
    }
    // Continuation bytes are read through j, and i follows only once the whole sequence has
    // passed.
    std::size_t j = i;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    // Smallest code point allowed for each count of extra bytes. This rejects overlong forms: C1
    // 81 decodes to 0x41, which is below 0x80. Surrogates and values above 0x10FFFF are refused
    // too.
    static const long kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    i = j;
    return cp;
}

char WinAnsiByte(long cp)
{
    if (cp == 0x20 || cp == 0xA0)
        return ' ';
    if (cp > 0 && cp < 0x20)
        return static_cast<char>(cp);
    // Searches the table backwards, from code point to code; the lowest matching code wins. Code
    // 0x20 is left out because the space was answered above.
    for (int code = 1; code < 256; ++code)
        if (code != 0x20 && vq::syntax::kWinAnsiEncoding.unicode[code] == cp && cp != 0xA0)
            return static_cast<char>(code);
    return '?';
}

// PDFDocEncoding from 0x80 to 0xA0, where it differs from Latin-1.
const std::uint16_t kPdfDocHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC,
};

}  // namespace

// Does no range check: cp has to be at most 0x10FFFF and no surrogate. 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string EncodeMarkText(std::string_view utf8, bool symbolic)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const long cp = NextCodePoint(utf8, i);
        if (cp < 0)
            out += '?';
        else if (symbolic)
            out += cp < 256 ? static_cast<char>(cp) : '?';
        else
            out += WinAnsiByte(cp);
    }
    return out;
}

std::size_t EscapeTextChar(std::string& text, char c)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c) {
            text.insert(i, 1, '\\');
            // Steps onto the character just escaped, so that the loop moves past it instead of
            // finding it again without end.
            ++i;
        }
    }
    return text.size();
}

std::string EscapeLiteral(std::string_view bytes)
{
    std::string out(bytes);
    // The backslash must come first; done later, it would double the backslashes put before the
    // parentheses.
    EscapeTextChar(out, '\\');
    EscapeTextChar(out, '(');
    EscapeTextChar(out, ')');
    return out;
}

std::string TextStringToUtf8(std::string_view bytes)
{
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // A last odd byte is dropped, since a unit needs two.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            std::uint32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                const std::uint32_t low =
                    (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    // Joins a surrogate pair: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600. The extra step of i skips the low half.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // A surrogate left without its partner becomes the replacement character.
            if (unit >= 0xD800 && unit < 0xE000)
                unit = 0xFFFD;
            AppendUtf8(out, unit);
        }
        return out;
    }
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        AppendUtf8(out, b >= 0x80 && b <= 0xA0 ? kPdfDocHigh[b - 0x80] : b);
    }
    return out;
}

}  // namespace marks
