/*
 * Converts PDF text strings to UTF-8 and back, with single code points as the common form between
 * the two sides. Reading looks at the leading bytes once and then decodes the whole string by one
 * of three rules. Writing first tries one byte per character and starts again in UTF-16BE if that
 * cannot hold the text. Neither direction reports an error: what cannot be decoded turns into
 * U+FFFD in the result.
 */
#include "platform/sys/VqSysPdfText.h"

#include "platform/sys/VqSysText.h"

#include <vector>

namespace vq::sys {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// PDFDocEncoding differs from Latin-1 only in these ranges.
constexpr char32_t kAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};  // 0x18
// Indexed by code - 0x80, so the order is fixed. The 33 entries run from 0x80 to 0xA0 inclusive,
// and the 0xFFFD at 0x9F marks a code without a character.
constexpr char32_t kPunctuation[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 0x80
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 0x88
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 0x90
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,  // 0x98
    0x20AC,                                                          // 0xA0
};

void AppendCheckedUtf8(std::string& out, char32_t c)
{
    // Surrogate halves and values past U+10FFFF have no UTF-8 form, so they are swapped before
    // encoding.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    vq::sys::AppendUtf8(out, c);
}

// The characters of UTF-8 bytes; a byte that does not start a valid,
// shortest-form sequence becomes one U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view in)
{
    std::vector<char32_t> out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        int length = 0;
        char32_t c = 0;
        // The smallest code point that needs this many bytes. C0 AF decodes to 0x2F, which is
        // below 0x80, so the check after the loop refuses it.
        char32_t least = 0;
        if (b < 0x80) {
            length = 1;
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            c = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            c = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            c = b & 0x07;
            least = 0x10000;
        }
        // length stays 0 for a continuation byte or F8 to FF as the first byte. The size test
        // keeps the loop below from reading past a sequence cut off at the end.
        bool valid = length > 0 && i + length <= in.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(in[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (valid && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        out.push_back(valid ? c : kReplacement);
        // After a bad sequence only its first byte is skipped, so a good character behind it
        // survives: E2 82 41 gives U+FFFD, U+FFFD, 'A'.
        i += valid ? length : 1;
    }
    return out;
}

// The PDFDocEncoding code of c; -1 when it has none.
int PdfDocCode(char32_t c)
{
    // These characters have a code equal to their code point. U+00AD is left out, so a soft hyphen
    // sends the whole string to UTF-16, although reading accepts the byte 0xAD.
    if (c < 0x18 || (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD))
        return static_cast<int>(c);
    for (int i = 0; i < 8; ++i)
        if (kAccents[i] == c)
            return 0x18 + i;
    // Without the kReplacement test U+FFFD would match the filler entry and be written as the
    // undefined code 0x9F.
    for (int i = 0; i < 33; ++i)
        if (kPunctuation[i] == c && c != kReplacement)
            return 0x80 + i;
    return -1;
}

}  // namespace

char32_t PdfDocToUnicode(unsigned char code)
{
    if (code >= 0x18 && code < 0x20)
        return kAccents[code - 0x18];
    if (code >= 0x80 && code <= 0xA0)
        return kPunctuation[code - 0x80];
    if (code == 0x7F)
        return kReplacement;
    // 0xAD is undefined too, but files written as Latin-1 mean a soft hyphen.
    return code;
}

std::string PdfTextToUtf8(std::string_view bytes)
{
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // The division drops an odd last byte, so unit() never reads beyond the end.
        const std::size_t units = (bytes.size() - 2) / 2;
        auto unit = [&](std::size_t k) {
            return static_cast<char16_t>((static_cast<unsigned char>(bytes[2 + 2 * k]) << 8) |
                                         static_cast<unsigned char>(bytes[3 + 2 * k]));
        };
        for (std::size_t k = 0; k < units; ++k) {
            const char16_t u = unit(k);
            // A high surrogate counts only with a low one right behind it. D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = U+1F600.
            if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
                AppendCheckedUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
                ++k;
            } else {
                AppendCheckedUtf8(out, u);  // a lone surrogate becomes U+FFFD
            }
        }
        return out;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        for (const char32_t c : DecodeUtf8(bytes.substr(3)))
            AppendCheckedUtf8(out, c);
        return out;
    }
    out.reserve(bytes.size());
    for (const char b : bytes)
        AppendCheckedUtf8(out, PdfDocToUnicode(static_cast<unsigned char>(b)));
    return out;
}

std::string Utf8ToPdfText(std::string_view utf8)
{
    const std::vector<char32_t> chars = DecodeUtf8(utf8);
    std::string doc;
    doc.reserve(chars.size());
    bool fits = true;
    for (const char32_t c : chars) {
        const int code = PdfDocCode(c);
        // One character without a code makes doc useless as a whole, since a string cannot switch
        // encoding midway.
        if (code < 0) {
            fits = false;
            break;
        }
        doc += static_cast<char>(code);
    }
    // "þÿ" or "ï»¿" at the start would be read back as a byte-order mark.
    if (fits && !(doc.size() >= 2 && doc.compare(0, 2, "\xFE\xFF") == 0) &&
        !(doc.size() >= 3 && doc.compare(0, 3, "\xEF\xBB\xBF") == 0))
        return doc;
    // Empty text never gets here: it fits, and comes back as zero bytes without a mark.
    std::string out = "\xFE\xFF";
    auto put = [&](char16_t u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    for (const char32_t c : chars) {
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00. DecodeUtf8 lets no surrogate through, so the other branch cannot
            // write half a pair.
            put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace vq::sys
