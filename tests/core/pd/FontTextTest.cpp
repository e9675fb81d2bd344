// The words of text shown in fonts of every kind producers write: simple
// TrueType fonts with and without ToUnicode maps and encodings, a Type 1
// program with its own encoding, composite TrueType fonts without a map,
// a ToUnicode map named Identity-H, Type 3 fonts naming standard glyphs,
// encodings no reader knows and a predefined CJK CMap (read from
// poppler-data).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/core/pd/TextFinderSupport.h"

namespace {

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// UTF-8 of every word of page 1 (a UTF-16 finder), joined by "|".
std::string Words(PDDoc doc)
{
    std::string out;
    PDWordFinder finder = VqPDDocCreateWordFinderUCS(doc, 0, 0, nullptr);
    PDWord* words = nullptr;
    ASInt32 count = 0;
    VqPDWordFinderAcquireWordList(finder, 0, nullptr, &words, nullptr, &count);
    for (ASInt32 i = 0; i < count; ++i) {
        std::string bytes(512, '\0');
        VqPDWordGetString(words[i], bytes.data(), static_cast<ASInt32>(bytes.size()));
        if (!out.empty())
            out += "|";
        for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
            const unsigned u = static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1]) << 8;
            if (u == 0)
                break;
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | u >> 6);
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | u >> 12);
                out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
    }
    VqPDWordFinderDestroy(finder);
    return out;
}

// One page showing `content` in /F1, the font object 4 with `font`; further
// objects from 10 on.
std::string FontPage(const std::string& font, const std::string& content,
                     const std::vector<std::pair<std::string, std::string>>& streams = {},
                     const std::vector<std::string>& objects = {})
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents 5 0 R >>");
    b.Object(4, font);
    b.Stream(5, "", content);
    int n = 10;
    for (const auto& [dict, data] : streams)
        b.Stream(n++, dict, data);
    for (const std::string& body : objects)
        b.Object(n++, body);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

class FontTextTest : public vqtest::PDPagesTest {};

TEST_F(FontTextTest, WordsOfEveryKindOfFont)
{
    const std::string dejavu = FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string symbol = FileBytes("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");
    if (dejavu.empty() || symbol.empty())
        GTEST_SKIP() << "needs fonts-dejavu-core and fonts-urw-base35";
    if (!std::filesystem::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H"))
        GTEST_SKIP() << "needs poppler-data";
    const std::string trueType = "/Length1 " + std::to_string(dejavu.size());
    const std::string descriptor = "/FontDescriptor 11 0 R";
    const std::string descriptorObject =
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 10 0 R >>";
    const std::string simpleTrueType = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 "
                                       "/LastChar 255 /Widths [] " + descriptor;
    const std::string show = "BT /F1 12 Tf 72 700 Td ";
    // The ToUnicode map of a simple font that maps only what its encoding
    // lacks, spelling codes with two bytes as some writers do.
    const std::string partialMap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "1 beginbfrange <008b> <008c> [<00660069> <0066006C>] endbfrange\nendcmap end end";
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /H 10 0 R /i 10 0 R /space 10 0 R >> /FirstChar 32 /LastChar 105 "
        "/Widths [600 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 600 0 0 0 0 0 "
        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 600] "
        "/Encoding << /Type /Encoding /Differences [32 /space 72 /H 105 /i] >> /Resources << >> >>";
    const std::string glyph = "600 0 0 0 500 700 d1 0 0 500 700 re f";
    struct FontCase {
        const char* what;
        std::string file;
        std::string words;
    };
    const std::vector<FontCase> cases = {
        {"simple TrueType with an encoding and no ToUnicode",
         FontPage(simpleTrueType + " /Encoding /WinAnsiEncoding >>", show + "(Hello world) Tj ET",
                  {{trueType, dejavu}}, {descriptorObject}),
         "Hello |world"},
        {"simple TrueType with neither: the program's own encoding",
         FontPage(simpleTrueType + " >>", show + "(Hello) Tj ET", {{trueType, dejavu}}, {descriptorObject}),
         "Hello"},
        {"simple TrueType whose ToUnicode maps only ligatures",
         FontPage("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255 /Widths [] "
                  "/FontDescriptor 12 0 R /Encoding /WinAnsiEncoding /ToUnicode 11 0 R >>",
                  show + "(\\213nd \\214ow) Tj ET", {{trueType, dejavu}, {"", partialMap}}, {descriptorObject}),
         "find |flow"},
        {"Type 1 program with its own encoding",
         FontPage("<< /Type /Font /Subtype /Type1 /BaseFont /StandardSymbolsPS /FontDescriptor 11 0 R >>",
                  show + "(abg) Tj ET", {{"/Length1 0 /Length2 0 /Length3 0", symbol}},
                  {"<< /Type /FontDescriptor /FontName /StandardSymbolsPS /Flags 4 /FontBBox [-180 -293 1090 1010] "
                   "/ItalicAngle 0 /Ascent 1010 /Descent -293 /CapHeight 700 /StemV 85 /FontFile 10 0 R >>"}),
         "\xCE\xB1\xCE\xB2\xCE\xB3"},
        {"composite TrueType under Identity-H without ToUnicode",
         FileBytes(std::string(VQ_TEST_FIXTURES) + "/fonts/cid-truetype.pdf"), "ABCa"},
        {"a ToUnicode map named Identity-H",
         FontPage("<< /Type /Font /Subtype /Type0 /BaseFont /Uni /Encoding /Identity-H /ToUnicode /Identity-H "
                  "/DescendantFonts [10 0 R] >>",
                  show + "<004800690020004A006F> Tj ET", {},
                  {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Uni /CIDSystemInfo << /Registry (Adobe) "
                   "/Ordering (Identity) /Supplement 0 >> /DW 500 >>"}),
         "Hi |Jo"},
        {"a simple font under an encoding no reader knows",
         FontPage("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /Identity-H >>",
                  show + "(Hello) Tj ET"),
         "Hello"},
        {"Differences over a base encoding of another name",
         FontPage("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /Nope "
                  "/Differences [72 /Eacute] >> >>",
                  show + "(Hi) Tj ET"),
         "\xC3\x89i"},
        {"Differences with a name before any code",
         FontPage("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [/a 72 /Eacute] "
                  ">> >>",
                  show + "(Hi) Tj ET"),
         "\xC3\x89i"},
        {"Type 3 naming standard glyphs", FontPage(type3, show + "(Hi Hi) Tj ET", {{"", glyph}}), "Hi |Hi"},
        // Ghostscript names a Type 3 font's glyphs after itself and maps
        // only the space in ToUnicode: the codes read as the standard
        // encoding has them.
        {"Type 3 with glyph names of its own",
         FontPage("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                  "/CharProcs << /g00 10 0 R /g01 10 0 R /space 10 0 R >> /FirstChar 32 /LastChar 105 /Widths [60] "
                  "/Encoding << /Differences [32 /space 72 /g00 105 /g01] >> /ToUnicode 11 0 R >>",
                  show + "(Hi Hi) Tj ET",
                  {{"", glyph},
                   {"", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                        "1 begincodespacerange <00> <ff> endcodespacerange\n"
                        "1 beginbfrange <20> <20> <0020> endbfrange\nendcmap end end"}}),
         "Hi |Hi"},
        // A ligature's name spells its letters, a variant's the letter.
        {"ligatures and variants named in Differences",
         FontPage("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences "
                  "[1 /f_f /f_f_i /a.sc /uni00660066 /f_f.liga /uni0066006] >> >>",
                  show + "(stu\\001 o\\002ce \\003 \\004 \\005 \\006) Tj ET"),
         // A name "uni" cannot be read by stands for nothing known.
         "stuff |office |a |ff |ff \xC2\xA0"},
        {"a predefined CJK CMap (90ms-RKSJ-H)",
         FontPage("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Gothic /Encoding /90ms-RKSJ-H "
                  "/DescendantFonts [10 0 R] >>",
                  show + "<93fa967b8cea> Tj (ABC) Tj ET", {},
                  {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Gothic /CIDSystemInfo << /Registry (Adobe) "
                   "/Ordering (Japan1) /Supplement 2 >> /DW 1000 >>"}),
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "ABC"},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDDoc doc = Open(c.file);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(Words(doc), c.words);
    }
}

// `font` (a TrueType program) with every cmap subtable renamed to
// (platform, encoding) and without glyph names (post table version 3): a
// program whose only cmap is not Unicode's, as subsets often are.
std::string WithCmapsNamed(std::string font, int platform, int encoding)
{
    auto u16 = [&](size_t at) { return static_cast<unsigned char>(font[at]) << 8 | static_cast<unsigned char>(font[at + 1]); };
    auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at)) << 16 | u16(at + 2); };
    const int tables = u16(4);
    for (int t = 0; t < tables; ++t) {
        const size_t record = 12 + 16 * static_cast<size_t>(t);
        if (font.compare(record, 4, "post") == 0) {
            const size_t post = u32(record + 8);
            font[post] = 0, font[post + 1] = 3, font[post + 2] = 0, font[post + 3] = 0;
        }
        if (font.compare(record, 4, "cmap") != 0)
            continue;
        const size_t cmap = u32(record + 8);
        for (int i = 0, n = u16(cmap + 2); i < n; ++i) {
            const size_t at = cmap + 4 + 8 * static_cast<size_t>(i);
            font[at] = 0, font[at + 1] = static_cast<char>(platform);
            font[at + 2] = 0, font[at + 3] = static_cast<char>(encoding);
        }
    }
    return font;
}

// Composite TrueType fonts without ToUnicode under the Identity ordering:
// the program's own cmap gives the text also when it is a symbol or a Mac
// cmap, and CIDs that a CIDToGIDMap of their own turns into glyphs read as
// Unicode when the program says nothing (DejaVu Sans: A B C a are glyphs
// 36 37 38 68).
TEST_F(FontTextTest, CompositeTrueTypeTakesItsTextFromTheProgramOrItsCids)
{
    const std::string dejavu = FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (dejavu.empty())
        GTEST_SKIP() << "needs fonts-dejavu-core";
    const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                              "/DescendantFonts [12 0 R] >>";
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
        "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 10 0 R >>";
    const auto cidFont = [](const std::string& map) {
        return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 13 0 R /CIDToGIDMap " + map + " /DW 600 >>";
    };
    // CIDs 0x41 0x42 0x43 0x61 to glyphs 36 37 38 68.
    std::string map(2 * 0x62, '\0');
    for (const auto& [cid, gid] : {std::pair{0x41, 36}, {0x42, 37}, {0x43, 38}, {0x61, 68}})
        map[2 * cid + 1] = static_cast<char>(gid);
    const std::string program = "/Length1 " + std::to_string(dejavu.size());
    struct ProgramCase {
        const char* what;
        std::string font;
        std::string cidToGid;
        std::string codes;
    };
    const std::vector<ProgramCase> cases = {
        {"a symbol cmap (3, 0)", WithCmapsNamed(dejavu, 3, 0), "/Identity", "0024002500260044"},
        {"a Mac cmap (1, 0)", WithCmapsNamed(dejavu, 1, 0), "/Identity", "0024002500260044"},
        {"no cmap a reader knows, CIDs mapped by a stream", WithCmapsNamed(dejavu, 7, 7), "11 0 R",
         "0041004200430061"},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDDoc doc = Open(FontPage(type0, "BT /F1 12 Tf 72 700 Td <" + c.codes + "> Tj ET",
                                  {{program, c.font}, {"", map}}, {cidFont(c.cidToGid), descriptor}));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(Words(doc), "ABCa");
    }
}

// A Type 3 font's widths are in its own glyph space: words break where the
// glyphs, placed by the widths through the FontMatrix, leave a gap. "ab"
// at size 12 is 14.4 wide in both fonts below.
TEST_F(FontTextTest, Type3WordsBreakWhereTheirGlyphsLeaveAGap)
{
    std::string widths;
    for (int code = 97; code <= 100; ++code)
        widths += " 60";
    std::string fractions;
    for (int code = 97; code <= 100; ++code)
        fractions += " 0.6";
    const std::string hundredths = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] "
                                   "/FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 10 0 R >> /FirstChar 97 "
                                   "/LastChar 100 /Widths [" + widths + "] /Encoding << /Differences [97 /a /b /c /d] >> >>";
    // cairo's kind: units of text space, the y axis turned over.
    const std::string units = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 -1 0 0] "
                              "/CharProcs << /a 10 0 R >> /FirstChar 97 /LastChar 100 /Widths [" + fractions +
                              "] /Encoding << /Differences [97 /a /b /c /d] >> >>";
    const std::string glyph = "0 0 d0 0 0 50 50 re f";
    struct GapCase {
        const char* what;
        std::string content;
        std::string words;
    };
    const std::vector<GapCase> cases = {
        {"a string placed where the last one ends", "(ab) Tj 14.4 0 Td (cd) Tj", "abcd"},
        {"a gap of a third of the size", "(ab) Tj 18.4 0 Td (cd) Tj", "ab|cd"},
        {"a gap of a twentieth of the size", "(ab) Tj 15 0 Td (cd) Tj", "abcd"},
        {"a TJ gap of a third of the size", "[(ab) -333 (cd)] TJ", "ab|cd"},
        {"letters spaced by Tc", "2 Tc (ab) Tj 18.4 0 Td (cd) Tj", "abcd"},
    };
    for (const std::string& font : {hundredths, units}) {
        for (const GapCase& c : cases) {
            SCOPED_TRACE(font + ": " + c.what);
            PDDoc doc = Open(FontPage(font, "BT /F1 12 Tf 72 700 Td " + c.content + " ET", {{"", glyph}}));
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(Words(doc), c.words);
        }
    }
}

}  // namespace
