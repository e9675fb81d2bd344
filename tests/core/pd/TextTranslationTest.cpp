// Glyph names to Unicode, and text between PDFDocEncoding (or marked UTF-16)
// and the host encoding.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/hft/VqServices.h"
#include "core/pd/CVqGlyphList.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/FontTestSupport.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::LastReport;
using vqtest::RaisedCode;
using Translation = vqtest::FontDocTest;

TEST_F(Translation, GlyphNamesGiveTheirUnicodeText)
{
    struct Case {
        const char* name;
        std::vector<ASUns16> text;  // what a buffer of 4 units receives
        ASInt32 result;
    };
    const Case cases[] = {
        {"A", {0x0041, 0, 0, 0}, 2},
        {"Euro", {0x20AC, 0, 0, 0}, 2},
        {"space", {0x0020, 0, 0, 0}, 2},
        {"dalethatafpatah", {0x05D3, 0x05B2, 0, 0}, 3},
        // Four code points fill the buffer, unterminated.
        {"rehyehaleflamarabic", {0x0631, 0xFEF3, 0xFE8E, 0x0644}, 5},
        // The Zapf Dingbats names.
        {"a1", {0x2701, 0, 0, 0}, 2},
        {"a9", {0x2720, 0, 0, 0}, 2},
        {"a191", {0x27BE, 0, 0, 0}, 2},
        // uniXXXX with four upper-case digits outside the surrogates.
        {"uni20AC", {0x20AC, 0, 0, 0}, 2},
        {"uni0041", {0x0041, 0, 0, 0}, 2},
        // uXXXX to uXXXXXX, also beyond the first plane.
        {"u20AC", {0x20AC, 0, 0, 0}, 2},
        {"u1D400", {0xD835, 0xDC00, 0, 0}, 3},
        {"u01D400", {0xD835, 0xDC00, 0, 0}, 3},
        {"uD835", {0x00A0, 0, 0, 0}, 2},
        {"u110000", {0x00A0, 0, 0, 0}, 2},
        {"u20ac", {0x00A0, 0, 0, 0}, 2},
        // Names the list lacks stand for U+00A0.
        {"f_f", {0x00A0, 0, 0, 0}, 2},
        {"uni20ac", {0x00A0, 0, 0, 0}, 2},
        {"uniD835", {0x00A0, 0, 0, 0}, 2},
        {"uni20AC0", {0x00A0, 0, 0, 0}, 2},
        {"a", {0x0061, 0, 0, 0}, 2},
        {"a0", {0x00A0, 0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ASUns16> buffer(4, 0xEEEE);
        EXPECT_EQ(FindUnicodeByGlyphName(c.name, buffer.data(), 4), c.result);
        EXPECT_EQ(buffer, c.text);
    }

    // Room for one unit: the first one; no buffer: only the length.
    ASUns16 one[2] = {0, 0xEEEE};
    EXPECT_EQ(FindUnicodeByGlyphName("rehyehaleflamarabic", one, 1), 5);
    EXPECT_EQ(one[0], 0x0631);
    EXPECT_EQ(one[1], 0xEEEE);
    EXPECT_EQ(FindUnicodeByGlyphName("dalethatafpatah", nullptr, 0), 3);
    EXPECT_EQ(FindUnicodeByGlyphName("A", nullptr, -1), 2);

    EXPECT_EQ(FindUnicodeByGlyphName(nullptr, one, 1), -1);
    EXPECT_EQ(LastReport(), "Bad input param in function FindUnicodeByGlyphName.");
    EXPECT_EQ(FindUnicodeByGlyphName("A", one, -1), -1);
}

TEST_F(Translation, TheGlyphListHoldsBothPublishedListsOnce)
{
    // 4281 names of the glyph list and 201 Zapf Dingbats names (its space is
    // the glyph list's).
    ASSERT_EQ(CVqGlyphList::Count(), 4482);
    for (ASInt32 i = 0; i < CVqGlyphList::Count(); ++i) {
        const VqGlyphListEntry& entry = CVqGlyphList::Entry(i);
        ASSERT_EQ(CVqGlyphList::Find(entry.Name()), &entry) << entry.Name();
        ASSERT_NE(entry.text[0], 0) << entry.Name();
    }
}

struct XlateCase {
    const char* name;
    std::string source;
    ASInt32 size;
    std::string expected;  // the bytes written
    ASInt32 result;
};

TEST_F(Translation, PDFDocEncodingAndMarkedUnicodeToTheHost)
{
    const XlateCase cases[] = {
        {"bullet and A", "\x80\x41", 8, "\x95\x41", 2},
        {"marked UTF-16", std::string("\xFE\xFF\x00\x41\x00\xE9", 6), 8, "A\xE9", 2},
        {"odd byte dropped", std::string("\xFE\xFF\x00\x41\x00", 5), 8, "A", 1},
        {"space survives", " ", 8, " ", 1},
        {"lacking character is a space", std::string("\xFE\xFF\x4E\x00", 4), 8, " ", 1},
        {"left double quote", "\x8D", 8, "\x93", 1},
        {"unmapped control codes are spaces", "\x01\x09", 8, "  ", 2},
        {"size 0 counts", "abc", 0, "", 3},
        {"short buffer", "abcdef", 2, "ab", 2},
        {"empty source", "", 8, "", 0},
        {"mark alone", "\xFE\xFF", 8, "", 0},
    };
    for (const XlateCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out(8, '\x7F');
        const ASInt32 n = VqPDXlateToHostEx(c.source.data(), static_cast<ASInt32>(c.source.size()), out.data(), c.size);
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(out.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(out[c.expected.size()], '\x7F') << "wrote past the result";
    }
    // The short form takes one length for the source and the buffer.
    char out[2] = {};
    EXPECT_EQ(VqPDXlateToHost("\x80\x41", out, 2), 2);
    EXPECT_EQ(std::string(out, 2), "\x95\x41");
}

TEST_F(Translation, HostTextToPDFDocEncoding)
{
    const XlateCase cases[] = {
        {"euro", "\x80", 8, "\xA0", 1},
        {"bullet", "\x95", 8, "\x80", 1},
        {"plain", "Az", 8, "Az", 2},
        // Marked UTF-16 passes as little-endian units without the mark.
        {"marked", std::string("\xFE\xFF\x00\x41\x20\xAC", 6), 8, std::string("\x41\x00\xAC\x20", 4), 4},
        {"marked, odd size", std::string("\xFE\xFF\x00\x41\x20\xAC", 6), 3, std::string("\x41\x00\xAC", 3), 3},
        {"marked, size 0", std::string("\xFE\xFF\x00\x41", 4), 0, "", 0},
        {"size 0 counts", "abc", 0, "", 3},
    };
    for (const XlateCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out(8, '\x7F');
        const ASInt32 n =
            VqPDXlateToPDFDocEncEx(0, c.source.data(), static_cast<ASInt32>(c.source.size()), out.data(), c.size);
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(out.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(out[c.expected.size()], '\x7F') << "wrote past the result";
    }
    char out[1] = {};
    EXPECT_EQ(VqPDXlateToPDFDocEnc("\x80", out, 1), 1);
    EXPECT_EQ(out[0], '\xA0');
}

TEST_F(Translation, RoundTripsThroughUnicodeTurnUnmappedCodesIntoSpaces)
{
    // Every host byte to PDFDocEncoding and back: the characters both
    // encodings hold come back; the rest become spaces.
    std::string host(255, 0);
    for (int i = 1; i < 256; ++i)
        host[static_cast<std::size_t>(i - 1)] = static_cast<char>(i);
    std::string pdfDoc(255, 0);
    ASSERT_EQ(VqPDXlateToPDFDocEncEx(0, host.data(), 255, pdfDoc.data(), 255), 255);
    std::string back(255, 0);
    ASSERT_EQ(VqPDXlateToHostEx(pdfDoc.data(), 255, back.data(), 255), 255);
    for (int i = 1; i < 256; ++i) {
        SCOPED_TRACE(i);
        const char b = back[static_cast<std::size_t>(i - 1)];
        if (i < 32 || i == 127 || i == 129 || i == 141 || i == 143 || i == 144 || i == 157 || i == 160)
            EXPECT_EQ(b, ' ');  // undefined in the host encoding, or its second space
        else if (i == 173)
            EXPECT_EQ(b, '-');  // the second hyphen comes back as the first
        else
            EXPECT_EQ(static_cast<unsigned char>(b), i);
    }
}

TEST_F(Translation, BadArgumentsAreRaised)
{
    char out[4] = {};
    EXPECT_EQ(RaisedCode([&] { VqPDXlateToHost(nullptr, out, 4); }), 0x40000001);
    EXPECT_EQ(LastReport(), "Bad param in function VqPDXlateToHost.");
    EXPECT_EQ(RaisedCode([&] { VqPDXlateToPDFDocEnc("a", out, -1); }), 0x40000001);
    EXPECT_EQ(LastReport(), "Bad param in function VqPDXlateToPDFDocEnc.");
    EXPECT_EQ(RaisedCode([&] { VqPDXlateToHostEx("a", -1, out, 4); }), 0x40000001);
    EXPECT_EQ(LastReport(), "Bad param in function VqPDXlateToHostEx.");
    EXPECT_EQ(RaisedCode([&] { VqPDXlateToPDFDocEncEx(0, nullptr, 1, out, 4); }), 0x40000001);
    // A null buffer with room claimed is the conversion's bad parameter.
    EXPECT_EQ(RaisedCode([&] { VqPDXlateToHostEx("a", 1, nullptr, 4); }), 0x40000003);
}

}  // namespace
