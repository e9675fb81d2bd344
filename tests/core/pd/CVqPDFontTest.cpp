// PD fonts: names, subtypes, boxes, widths (simple, CID and the standard
// 14), embedding, translation to Unicode and the host encoding, setting
// widths, and the registry of a document's fonts. Files made by Ghostscript
// are checked against the font program they embed.

#include "core/pd/CVqPDFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/hft/VqServices.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/FontTestSupport.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::Fixture;
using vqtest::LastReport;
using vqtest::PdfBuilder;
using vqtest::RaisedCode;

// Each name serves both as the BaseFont of a test dictionary and as the name of its metrics file,
// so the spelling must match the file's.
const char* const kStandardFonts[] = {
    "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica", "Helvetica-Bold",
    "Helvetica-Oblique", "Helvetica-BoldOblique", "Symbol", "Times-Roman", "Times-Bold", "Times-Italic",
    "Times-BoldItalic", "ZapfDingbats"};

// The widths (by code of the built-in encoding) and FontBBox of a metrics file.
struct Metrics {
    // A code the metrics file gives no glyph keeps width 0, which is also what the library is
    // expected to answer for it.
    std::vector<int> widths = std::vector<int>(256, 0);
    int bbox[4] = {};
};

// Reads an AFM file line by line. A glyph line such as "C 65 ; WX 667 ; N A ; ..." is split at its
// spaces into the key C, the code 65, a semicolon, WX and the width 667. If the file cannot be
// opened, the expectation fails and the metrics stay zero.
Metrics ReadMetrics(const std::string& font)
{
    Metrics m;
    std::ifstream in(Fixture("../../core/pd/data/afm/" + font + ".afm"));
    EXPECT_TRUE(in) << font;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "FontBBox") {
            s >> m.bbox[0] >> m.bbox[1] >> m.bbox[2] >> m.bbox[3];
        } else if (key == "C") {
            int code = -1;
            std::string semicolon, wx;
            int width = 0;
            s >> code >> semicolon >> wx >> width;
            // AFM gives glyphs outside the built-in encoding the code -1. They must be skipped
            // here, as the code is used as an index.
            if (code >= 0 && code < 256 && wx == "WX")
                m.widths[static_cast<std::size_t>(code)] = width;
        }
    }
    return m;
}

// Advance widths of the font program itself, in 1000 units per em.
class FontProgram {
public:
    explicit FontProgram(const std::string& path)
    {
        // ok() relies on face_ being null after either failure: the member starts out null if the
        // library does not start, and is set back to null if the file cannot be opened.
        if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path.c_str(), 0, &face_) != 0)
            face_ = nullptr;
    }
    ~FontProgram()
    {
        // The face has to go first, because FT_Done_FreeType also destroys the faces that belong
        // to the library.
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    // Must be true before either width method is called, since both use face_ without a check.
    bool ok() const { return face_ != nullptr; }
    int GlyphWidth(FT_UInt glyph) const
    {
        // FT_LOAD_NO_SCALE leaves the advance in font units, so no character size has to be set
        // beforehand. A glyph that fails to load gives -1, which no real advance would match
        // within the tests' tolerance of 1.
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE) != 0)
            return -1;
        // Scales to the 1000 units per em of PDF widths: an advance of 1024 in a font of 2048
        // units per em becomes 500.
        return static_cast<int>(std::lround(face_->glyph->metrics.horiAdvance * 1000.0 / face_->units_per_EM));
    }
    // FreeType answers glyph 0 for a character the font lacks, so the result is then the width of
    // that glyph and not an error.
    int CharWidth(FT_ULong unicode) const { return GlyphWidth(FT_Get_Char_Index(face_, unicode)); }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class PDFonts : public vqtest::FontDocTest {
protected:
    // A document whose objects from 10 on are the given bodies.
    PDDoc DocWith(const std::vector<std::string>& bodies)
    {
        // The bodies become objects 10, 11, 12 and so on, and may refer to each other by those
        // numbers.
        PdfBuilder b = vqtest::SmallFile();
        for (std::size_t i = 0; i < bodies.size(); ++i)
            b.Object(static_cast<int>(10 + i), bodies[i]);
        b.Section("/Root 1 0 R");
        return OpenPD(b.Bytes());
    }
    static CosObj Obj(PDDoc doc, ASUns32 number) { return VqCosDocGetObjByID(doc->GetCosDoc(), number); }
    static PDFont FontOf(PDDoc doc, ASUns32 number) { return PDFontFromCosObj(Obj(doc, number)); }
    // A font over a dictionary body of its own document.
    PDFont Font(const std::string& body)
    {
        // Each call opens another document and the font is always its object 10, so fonts made
        // here share neither a registry nor cached widths.
        PDDoc doc = DocWith({body});
        return doc ? FontOf(doc, 10) : nullptr;
    }
    static std::vector<ASInt16> Widths(PDFont font)
    {
        // Filled with -1 so that a code the library leaves unwritten cannot pass for a width of 0.
        // The call takes no length, so the vector must have room for all 256 codes.
        std::vector<ASInt16> w(256, -1);
        VqPDFontGetWidths(font, w.data());
        return w;
    }
    static std::string Name(PDFont font)
    {
        char buffer[64] = {};
        VqPDFontGetName(font, buffer, sizeof buffer);
        return buffer;
    }
    static std::u16string Unicode(PDFont font, const std::string& bytes)
    {
        // One UTF-16 unit per input byte is enough for simple fonts. The library counts its output
        // in bytes, which is why the size is doubled going in and the result halved coming out.
        std::u16string out(bytes.size(), u'\0');
        const ASInt32 n = VqPDFontXlateToUCS(font, reinterpret_cast<const ASUns8*>(bytes.data()),
                                             static_cast<ASInt32>(bytes.size()), out.data(),
                                             static_cast<ASInt32>(2 * out.size()));
        out.resize(static_cast<std::size_t>(n / 2));
        return out;
    }

    // The fonts a page of an opened file names in its resources, by name.
    static std::map<std::string, CosObj> PageFonts(CosDoc doc, int page)
    {
        // Indexes the root's Kids directly, so it finds the right page only where the page tree
        // has a single level. It reads the leaf's own Resources and not inherited ones.
        const CosObj pages = VqCosDictGet(VqCosDocGetRoot(doc), Atom("Pages"));
        const CosObj leaf = VqCosArrayGet(VqCosDictGet(pages, Atom("Kids")), page);
        const CosObj fonts = VqCosDictGet(VqCosDictGet(leaf, Atom("Resources")), Atom("Font"));
        std::map<std::string, CosObj> out;
        // The lambda may not capture, as it is passed as a plain callback, so the map travels
        // through data. Returning true keeps the enumeration going to the last entry.
        VqCosObjEnum(
            fonts,
            [](CosObj key, CosObj value, void* data) -> ASBool {
                (*static_cast<std::map<std::string, CosObj>*>(data))[VqASAtomGetString(VqCosNameValue(key))] = value;
                return true;
            },
            &out);
        return out;
    }
};

TEST_F(PDFonts, StandardFontsWithoutWidthsTakeThePublishedMetrics)
{
    for (const char* name : kStandardFonts) {
        SCOPED_TRACE(name);
        PDFont font = Font(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " >>");
        ASSERT_NE(font, nullptr);
        const Metrics m = ReadMetrics(name);
        const std::vector<ASInt16> widths = Widths(font);
        // ASSERT stops at the first wrong code; one wrong table would otherwise print up to 256
        // failures for each font.
        for (int code = 0; code < 256; ++code)
            ASSERT_EQ(widths[static_cast<std::size_t>(code)], m.widths[static_cast<std::size_t>(code)]) << code;
        ASFixedRect box{};
        VqPDFontGetBBox(font, &box);
        // Fixed numbers have 16 fraction bits, hence the factor 65536. AFM lists the box as left,
        // bottom, right, top, so the top is element 3 and the bottom element 1.
        EXPECT_EQ(box.left, m.bbox[0] * 65536);
        EXPECT_EQ(box.top, m.bbox[3] * 65536);
        EXPECT_EQ(box.right, m.bbox[2] * 65536);
        EXPECT_EQ(box.bottom, m.bbox[1] * 65536);
        EXPECT_FALSE(VqPDFontIsEmbedded(font));
    }

    // Spot values: each code takes the width of the glyph the font's
    // encoding names, not that of StandardEncoding's glyph at the code
    // (quoteright at 39, Oslash at 233), which put text in the wrong place.
    PDFont helvetica = Font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::vector<ASInt16> w = Widths(helvetica);
    EXPECT_EQ(w[32], 278);
    EXPECT_EQ(w[39], 191) << "quotesingle";
    EXPECT_EQ(w[65], 667);
    EXPECT_EQ(w[128], 556) << "the Euro";
    EXPECT_EQ(w[233], 556) << "eacute";
    // A number in Differences sets the code and each name after it takes the next one, so fi is at
    // 140 and fl at 141.
    PDFont ligatures = Font("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding "
                            "/WinAnsiEncoding /Differences [140 /fi /fl] >> >>");
    EXPECT_EQ(Widths(ligatures)[140], 556) << "fi";
    EXPECT_EQ(Widths(ligatures)[141], 556) << "fl";
    // Spot values: without an Encoding the codes are StandardEncoding's;
    // with one, each code is as wide as the glyph that encoding names there
    // (an accented letter the built-in encoding has no code for included).
    struct Spot {
        const char* name;
        const char* encoding;
        int code, width;
    } const spots[] = {
        {"the space", "", 32, 278},
        {"StandardEncoding's quoteright", "", 39, 222},
        {"no Eacute in StandardEncoding", "", 201, 0},
        {"WinAnsi's space", "/Encoding /WinAnsiEncoding", 32, 278},
        {"WinAnsi's quotesingle", "/Encoding /WinAnsiEncoding", 39, 191},
        {"A", "/Encoding /WinAnsiEncoding", 65, 667},
        {"WinAnsi's Euro", "/Encoding /WinAnsiEncoding", 128, 556},
        {"WinAnsi's Eacute", "/Encoding /WinAnsiEncoding", 201, 667},
        {"a Differences name", "/Encoding << /Differences [65 /Eacute] >>", 65, 667},
        {"a Differences name the font lacks", "/Encoding << /Differences [66 /uni0416] >>", 66, 0},
    };
    // The rows share one Helvetica dictionary and vary only its Encoding. Code 39 is 222 wide
    // without one and 191 with WinAnsi, and code 201 goes from 0 to 667.
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.name);
        PDFont helvetica =
            Font(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ") + spot.encoding + " >>");
        EXPECT_EQ(Widths(helvetica)[static_cast<std::size_t>(spot.code)], spot.width);
    }
    EXPECT_EQ(Widths(Font("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"))[65], 722);
    ASFixedRect courier{};
    // These figures are written out and not read through ReadMetrics, so a mistake in reading the
    // metrics file cannot hide here.
    VqPDFontGetBBox(Font("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"), &courier);
    EXPECT_EQ(courier.left, -23 * 65536);
    EXPECT_EQ(courier.top, 805 * 65536);
    EXPECT_EQ(courier.right, 715 * 65536);
    EXPECT_EQ(courier.bottom, -250 * 65536);

}

// A font that gives no widths and brings no program is measured as readers
// draw it, by the standard font that stands in for it; its text was lost
// when the widths were refused.
TEST_F(PDFonts, OtherFontsWithoutWidthsTakeTheirStandInsMetrics)
{
    struct Case {
        const char* name;
        const char* font;     // the dictionary's entries after /BaseFont
        const char* standIn;  // the metrics file
        int code;
        const char* glyph;    // the glyph of code in the stand-in
    };
    // The serif row's Flags are 262144 + 32 + 2, which in PDF are ForceBold, Nonsymbolic and
    // Serif; they lead to Times-Bold. The ZqSans-Bold row has only 32 and gets plain Helvetica,
    // although its name and its FontWeight of 700 both say bold.
    const Case cases[] = {
        {"a subset of a standard font", "/ABCDEF+Helvetica", "Helvetica", 'A', "A"},
        {"a standard name in other case", "/helvetica-bold", "Helvetica-Bold", 'A', "A"},
        {"Arial by its style", "/Arial,BoldItalic", "Helvetica-BoldOblique", 'g', "g"},
        {"Arial's PostScript name", "/Arial-BoldMT", "Helvetica-Bold", 'W', "W"},
        {"Times New Roman", "/TimesNewRoman,Italic", "Times-Italic", 'f', "f"},
        {"Courier New", "/CourierNewPSMT", "Courier", 'i', "i"},
        {"an unknown serif font by its flags",
         "/Zq-Book /FontDescriptor << /Type /FontDescriptor /FontName /Zq-Book /Flags 262178 /FontWeight 700 >>",
         "Times-Bold", 'm', "m"},
        // As readers take it: only the flags make another family bold.
        {"an unknown family's style words", "/ZqSans-Bold /FontDescriptor << /Type /FontDescriptor /Flags 32 "
                                            "/FontWeight 700 >>",
         "Helvetica", 'm', "m"},
        {"an unknown font without a descriptor", "/ZqSans", "Helvetica", 'm', "m"},
        {"a code its encoding moves", "/Arial /Encoding /WinAnsiEncoding", "Helvetica", 0xE9, "eacute"},
        {"a code its differences name", "/Arial /Encoding << /Differences [65 /quoteright] >>", "Helvetica", 'A',
         "quoteright"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFont font = Font(std::string("<< /Type /Font /Subtype /TrueType /BaseFont ") + c.font + " >>");
        ASSERT_NE(font, nullptr);
        std::vector<ASInt16> widths;
        // RaisedCode answers 0 when nothing was raised. Going on after a failure would index the
        // empty vector below.
        ASSERT_EQ(RaisedCode([&] { widths = Widths(font); }), 0);
        // Stays -1 if the file has no such glyph, so a misspelt row fails instead of passing.
        int expected = -1;
        std::ifstream in(Fixture(std::string("../../core/pd/data/afm/") + c.standIn + ".afm"));
        // Searches by glyph name and not by code, because a glyph such as eacute has no code in
        // the built-in encoding and ReadMetrics would skip it. The semicolons in the pattern keep
        // A from matching Aacute.
        for (std::string line; std::getline(in, line);)
            if (line.find(std::string("; N ") + c.glyph + " ;") != std::string::npos)
                expected = std::stoi(line.substr(line.find("WX ") + 3));
        EXPECT_EQ(widths[static_cast<std::size_t>(c.code)], expected);
        ASFixedRect box{};
        EXPECT_EQ(RaisedCode([&] { VqPDFontGetBBox(font, &box); }), 0) << "the stand-in's box";
        EXPECT_GT(box.top, box.bottom);
    }
    // A code whose character the stand-in lacks is MissingWidth wide.
    PDFont missing = Font("<< /Type /Font /Subtype /Type1 /BaseFont /Zq /Encoding << /Differences [200 /uni4E00] >> "
                          "/FontDescriptor << /Type /FontDescriptor /MissingWidth 777 >> >>");
    EXPECT_EQ(Widths(missing)[200], 777);
    EXPECT_EQ(Widths(missing)[' '], 278);
}

TEST_F(PDFonts, SimpleFontWidthsComeFromFirstCharAndWidths)
{
    std::string widths;
    // The range 32 to 300 needs 300 - 32 + 1 = 269 entries. They run from 100 to 368, so each
    // width tells which entry it came from.
    for (int i = 0; i < 269; ++i)
        widths += std::to_string(100 + i) + " ";
    PDFont font = Font("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 300 /Widths [" +
                       widths + "] /FontDescriptor << /Type /FontDescriptor /FontBBox [-10 -20 1000 900.5] >> >>");
    const std::vector<ASInt16> w = Widths(font);
    // Codes before FirstChar are 0. Code 255 takes entry 223, which is 323, and the entries for
    // 256 to 300 fall outside the table of 256 codes.
    EXPECT_EQ(w[31], 0);
    EXPECT_EQ(w[32], 100);
    EXPECT_EQ(w[255], 100 + 255 - 32);
    ASFixedRect box{};
    VqPDFontGetBBox(font, &box);
    EXPECT_EQ(box.left, -10 * 65536);
    // 900.5 shows that the fraction is kept: half of 65536 is 32768.
    EXPECT_EQ(box.top, 900 * 65536 + 32768);
    EXPECT_EQ(box.right, 1000 * 65536);
    EXPECT_EQ(box.bottom, -20 * 65536);

    // A Widths array shorter than its range fails, and is read again later.
    PDDoc doc = DocWith({"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 67 /Widths [1 2] >>"});
    PDFont shortFont = FontOf(doc, 10);
    ASInt16 out[256];
    EXPECT_EQ(RaisedCode([&] { VqPDFontGetWidths(shortFont, out); }), kVqErrPDBadFont);
    EXPECT_EQ(LastReport(), "Cannot get Widths of PDFont, due the preview error");
    const CosObj array = VqCosDictGet(Obj(doc, 10), Atom("Widths"));
    // Codes 65 to 67 need three widths and the array had two. Adding the third through the Cos
    // layer is enough for the same font handle to succeed, so the failed attempt must leave no
    // half-built table behind.
    VqCosArrayInsert(array, 2, VqCosNewInteger(doc->GetCosDoc(), false, 3));
    const std::vector<ASInt16> fixed = Widths(shortFont);
    EXPECT_EQ(fixed[65], 1);
    EXPECT_EQ(fixed[67], 3);

    // Hostile ranges end quickly: a FirstChar far below 0 fails on the array.
    PDFont far = Font("<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar -2147483647 /LastChar 255 "
                      "/Widths [1 2 3] >>");
    EXPECT_EQ(RaisedCode([&] { VqPDFontGetWidths(far, out); }), kVqErrPDBadFont);
}

TEST_F(PDFonts, ACompositeFontAnswersFromItsDescendant)
{
    // W has two forms. "1 [500 600]" lists the widths of CIDs 1 and 2, while "10 20 700" gives the
    // whole run from 10 to 20 one width. The last list starts at 65534 with three entries, so the
    // third would belong to CID 65536.
    PDDoc doc = DocWith({
        "<< /Type /Font /Subtype /Type0 /BaseFont /Outer-Identity-H /Encoding /Identity-H /DescendantFonts [11 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Inner /W [1 [500 600] 10 20 700 65534 [1 2 3]] "
        "/FontDescriptor 12 0 R >>",
        "<< /Type /FontDescriptor /FontBBox [-100 -200 900 800] /FontFile2 13 0 R >>",
        "<< /Length 0 >>",
    });
    PDFont font = FontOf(doc, 10);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(VqPDFontGetSubtype(font), Atom("Type0"));
    PDFont descendant = VqPDFontGetDescendant(font);
    EXPECT_EQ(descendant, FontOf(doc, 11));
    EXPECT_EQ(VqPDFontGetSubtype(descendant), Atom("CIDFontType2"));
    // The Type0 dictionary has a BaseFont of its own, Outer-Identity-H, but the descendant's is
    // the answer. The embedding and the box below also come from object 11 and its descriptor.
    EXPECT_EQ(Name(font), "ABCDEF+Inner");
    EXPECT_TRUE(VqPDFontIsEmbedded(font));
    ASFixedRect box{};
    VqPDFontGetBBox(font, &box);
    EXPECT_EQ(box.top, 800 * 65536);

    const ASInt16* cids = nullptr;
    // The table is asked of the composite font and is indexed by CID, from 0 to 65535, unlike the
    // 256 codes of a simple font.
    ASSERT_TRUE(font->GetWidths(&cids));
    // CIDs that W leaves out are DW wide (1000 without DW).
    EXPECT_EQ(cids[0], 1000);
    EXPECT_EQ(cids[1], 500);
    EXPECT_EQ(cids[2], 600);
    EXPECT_EQ(cids[3], 1000);
    EXPECT_EQ(cids[9], 1000);
    EXPECT_EQ(cids[10], 700);
    EXPECT_EQ(cids[20], 700);
    EXPECT_EQ(cids[21], 1000);
    // A run that would pass CID 65535 stops there.
    EXPECT_EQ(cids[65534], 1);
    EXPECT_EQ(cids[65535], 2);

    // The code-to-Unicode table comes from the Type0 font's own Encoding.
    const ASUns8 bytes[] = {0, 65};
    // Identity-H is not one of the encodings a table can be built from, so this fails even though
    // no output buffer is given and only the size is asked for.
    EXPECT_EQ(RaisedCode([&] { VqPDFontXlateToUCS(font, bytes, 2, nullptr, 0); }), kVqErrEncBadFontEncoding);
    EXPECT_EQ(LastReport(), "Cannot acquire translation table.");
    EXPECT_EQ(RaisedCode([&] { VqPDFontGetDescendant(descendant); }), kVqErrBadParameter);
    EXPECT_EQ(LastReport(), "Cannot get descendant font, due font is not Type0 font.");

    // A Type0 font that names itself as its descendant reads its own entries.
    PDDoc loop = DocWith({"<< /Type /Font /Subtype /Type0 /BaseFont /Self /DescendantFonts [10 0 R] >>"});
    // Following the descendant without a check would never end here, as object 10 leads back to
    // itself.
    EXPECT_EQ(Name(FontOf(loop, 10)), "Self");
}

TEST_F(PDFonts, CIDWidthsHostileRangesStayInTheTable)
{
    // The first list starts at CID -5, so its sixth and seventh values land on CIDs 0 and 1. The
    // run ending at -1 and the one starting at 70000 miss the table altogether, and the run from
    // 65530 to 99999 is cut at 65535.
    PDFont font = Font("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X "
                       "/W [-5 [1 2 3 4 5 6 7] -2147483647 -1 9 70000 70001 1 65530 99999 4] >>");
    const ASInt16* cids = nullptr;
    ASSERT_TRUE(font->GetWidths(&cids));
    EXPECT_EQ(cids[0], 6);
    EXPECT_EQ(cids[1], 7);
    // What W leaves out is DW wide, 1000 without DW.
    EXPECT_EQ(cids[2], 1000);
    EXPECT_EQ(cids[65530], 4);
    EXPECT_EQ(cids[65535], 4);

    PDFont bare = Font("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 500 >>");
    ASSERT_TRUE(bare->GetWidths(&cids));
    EXPECT_EQ(cids[0], 500);
    EXPECT_EQ(cids[40000], 500);
}

TEST_F(PDFonts, NamesAndTheirBuffers)
{
    PDFont font = Font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    char five[5] = {'x', 'x', 'x', 'x', 'x'};
    // The result is the length of the full name, 9 for Helvetica, even when less fits: four
    // characters and the closing zero fill the five bytes. A caller can thus detect a cut name.
    EXPECT_EQ(VqPDFontGetName(font, five, 5), 9);
    EXPECT_STREQ(five, "Helv");
    // A null buffer of size 0 just asks for the length, but a real buffer of size 0 is an error,
    // as the next call shows.
    EXPECT_EQ(VqPDFontGetName(font, nullptr, 0), 9);
    EXPECT_EQ(RaisedCode([&] { VqPDFontGetName(font, five, 0); }), kVqErrBadParameter);
    EXPECT_EQ(LastReport(), "font or buffer in function VqPDFontGetName is invalid.");

    // Type3 fonts have a Name instead of a BaseFont.
    EXPECT_EQ(Name(Font("<< /Type /Font /Subtype /Type3 /Name /F7 >>")), "F7");

    PDFont subset = Font("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial >>");
    ASText text = VqASTextNew();
    // With true the subset tag, six letters and a plus sign, is left out of the name; with false
    // the name comes as it stands in BaseFont. The second call replaces the text and does not
    // append to it.
    VqPDFontGetASTextName(subset, true, text);
    EXPECT_STREQ(VqASTextGetScriptString(text, 0), "Arial");
    VqPDFontGetASTextName(subset, false, text);
    EXPECT_STREQ(VqASTextGetScriptString(text, 0), "ABCDEF+Arial");
    VqASTextDestroy(text);

    PDFont nameless = Font("<< /Type /Font /Subtype /Type1 >>");
    EXPECT_EQ(RaisedCode([&] { Name(nameless); }), kVqErrPDBadFont);
    EXPECT_EQ(LastReport(), "Cannot get Name of PDFont, due the preview error.");
}

TEST_F(PDFonts, EncodingsAndDifferencesGiveTheCodeToUnicodeTable)
{
    struct Case {
        const char* name;
        std::string encoding;  // the Encoding entry, or "" for none
        std::string bytes;
        std::u16string text;
    };
    // In the long Differences row, 39 and 128 set the code and names continue from there: Euro
    // 128, bullet 129, then f_f 200, uni0416 201, a1 202 and rehyehaleflamarabic 203. The name f_f
    // has no single character and gives U+00A0, like a space; the last name stands for several
    // characters, and the first is kept.
    const Case cases[] = {
        {"no Encoding: StandardEncoding", "", "'`A", u"\u2019\u2018A"},
        {"WinAnsiEncoding", "/Encoding /WinAnsiEncoding", "'\x80\x95", u"'\u20AC\u2022"},
        {"MacRomanEncoding", "/Encoding /MacRomanEncoding", "\xDB\x80", u"\u00A4\u00C4"},
        {"MacExpertEncoding reads as MacRoman", "/Encoding /MacExpertEncoding", "\xDB\x80", u"\u00A4\u00C4"},
        {"PDFDocEncoding", "/Encoding /PDFDocEncoding", "\x80\xA0", u"\u2022\u20AC"},
        {"space and undefined codes", "/Encoding /WinAnsiEncoding", " \x81", u"\u00A0\u00A0"},
        {"Differences over WinAnsi", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [39 /quotesingle 128 "
                                      "/Euro /bullet 200 /f_f /uni0416 /a1 /rehyehaleflamarabic] >>",
         "'\x80\x81\xC8\xC9\xCA\xCB", u"'\u20AC\u2022\u00A0\u0416\u2701\u0631"},
        {"Differences over StandardEncoding", "/Encoding << /Differences [96 /grave] >>", "`'", u"`\u2019"},
        {"codes outside a byte are skipped", "/Encoding << /Differences [-1 /A /B 255 /C /D] >>", std::string("\x00\xFF", 2),
         std::u16string(u"B") + u"C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The BaseFont is Symbol on purpose: without an Encoding the codes are still read as
        // StandardEncoding, not as the font's built-in one. Concatenation works on the strings'
        // lengths, and Unicode passes a size, so the row with a zero byte is translated in full.
        PDFont font = Font("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol " + c.encoding + " >>");
        EXPECT_EQ(Unicode(font, c.bytes), c.text);
    }

    // A fresh table per acquisition, given back through its slot.
    PDFont font = Font("<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding /WinAnsiEncoding >>");
    // The caller owns the table until it hands it back with VqPDFontXlateTableRelease. It is
    // indexed by code, and WinAnsi has the Euro at 128.
    ASUns16* table = VqPDFontAcquireXlateTable(font);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[128], 0x20AC);
    EXPECT_TRUE(VqPDFontXlateTableRelease(table));
    EXPECT_EQ(RaisedCode([] { VqPDFontXlateTableRelease(nullptr); }), kVqErrBadParameter);

    struct Refusal {
        const char* encoding;
        const char* report;
    };
    // The four rows raise the same code, so only the report tells which check refused them. In the
    // last row Differences begins with a name, before any number has set a code for it.
    const Refusal refusals[] = {
        {"/Encoding /Identity-H",
         "Cannot acquire encoding table for this PDFont, due Encoding not contains standart encoding."},
        {"/Encoding << /BaseEncoding /Foo >>",
         "Cannot acquire encoding table for this PDFont, due BaseEncoding not contains standart encoding."},
        {"/Encoding 5", "Cannot acquire encoding table for this PDFont, due Encoding is not name or dictionary."},
        {"/Encoding << /Differences [/A 5 /B] >>",
         "Cannot acquire encoding table for this PDFont, due the preview error."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.encoding);
        PDFont bad = Font(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Foo ") + r.encoding + " >>");
        EXPECT_EQ(RaisedCode([&] { VqPDFontAcquireXlateTable(bad); }), kVqErrEncBadFontEncoding);
        EXPECT_EQ(LastReport(), r.report);
    }
}

TEST_F(PDFonts, TranslationCountsAndTheHostEncoding)
{
    // Of the text "AB C", A becomes Alpha, B the bullet that follows it in Differences, and the
    // space and C come from WinAnsi.
    PDFont font = Font("<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /WinAnsiEncoding "
                       "/Differences [65 /Alpha /bullet] >> >>");
    const auto* bytes = reinterpret_cast<const ASUns8*>("AB C");
    // No buffer: twice the byte count; a negative count runs to the zero.
    EXPECT_EQ(VqPDFontXlateToUCS(font, bytes, 4, nullptr, 0), 8);
    EXPECT_EQ(VqPDFontXlateToUCS(font, bytes, -1, nullptr, 100), 8);
    char16_t two[3] = {u'x', u'x', u'x'};
    // Five bytes hold two whole UTF-16 units, so 4 bytes are written and the third unit keeps its
    // x; no closing zero is added.
    EXPECT_EQ(VqPDFontXlateToUCS(font, bytes, 4, two, 5), 4);
    EXPECT_EQ(two[0], u'\u0391');
    EXPECT_EQ(two[1], u'\u2022');
    EXPECT_EQ(two[2], u'x');

    // To the host: Alpha has no host code and becomes a space.
    char host[8] = {};
    EXPECT_EQ(VqPDFontXlateToHost(font, bytes, 4, host, 8), 4);
    // The bullet is 0x95 in the host encoding. The space after the escape also ends it; without
    // one, the C would be read as a further hex digit.
    EXPECT_EQ(std::string(host, 4), std::string(" \x95 C"));
    // Here the result is the number of bytes written, not the number needed, unlike
    // VqPDFontGetName.
    EXPECT_EQ(VqPDFontXlateToHost(font, bytes, 4, host, 2), 2);
    EXPECT_EQ(RaisedCode([&] { VqPDFontXlateToHost(font, nullptr, 4, host, 8); }), kVqErrBadParameter);
    EXPECT_EQ(LastReport(), "One of parameters in function VqPDFontXlateToHost is invalid.");
    EXPECT_EQ(RaisedCode([&] { VqPDFontXlateToUCS(font, nullptr, 4, two, 6); }), kVqErrBadParameter);
}

TEST_F(PDFonts, SettingWidths)
{
    // Each width is 1000 plus its code, so a test can tell from the value alone which element was
    // used.
    std::vector<ASInt16> values(256);
    for (int i = 0; i < 256; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<ASInt16>(1000 + i);

    PDDoc doc = DocWith({"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 0 /LastChar 0 /Widths [9] >>"});
    PDFont times = FontOf(doc, 10);
    // A standard font without Widths accepts the call but its dictionary is left as it was, so
    // success does not mean that anything was stored.
    EXPECT_TRUE(VqPDFontSetWidths(times, 65, 67, values.data()));
    EXPECT_FALSE(VqCosDictKnown(Obj(doc, 10), Atom("Widths")));

    PDFont custom = FontOf(doc, 11);
    // Reading first makes the font build its width table from the old entry. The check after the
    // change then shows that the table was renewed: code 0 goes from 9 to 0.
    EXPECT_EQ(Widths(custom)[0], 9);
    EXPECT_TRUE(VqPDFontSetWidths(custom, 65, 67, values.data()));
    const CosObj dict = Obj(doc, 11);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("FirstChar"))), 65);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("LastChar"))), 67);
    const CosObj array = VqCosDictGet(dict, Atom("Widths"));
    ASSERT_EQ(VqCosArrayLength(array), 3);
    // The values are indexed by code and not by position in the range: element 2 of the new array
    // belongs to code 67 and holds 1067.
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(array, 2)), 1067);
    const std::vector<ASInt16> w = Widths(custom);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(w[static_cast<std::size_t>(code)], code >= 65 && code <= 67 ? 1000 + code : 0) << code;

    // Codes outside a byte are refused and nothing changes.
    for (auto range : {std::pair{-1, 10}, std::pair{0, 256}, std::pair{300, 400}, std::pair{70, -5}}) {
        SCOPED_TRACE(range.first);
        EXPECT_EQ(RaisedCode([&] { VqPDFontSetWidths(custom, range.first, range.second, values.data()); }),
                  kVqErrBadParameter);
    }
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("FirstChar"))), 65);
    EXPECT_EQ(VqCosArrayLength(VqCosDictGet(dict, Atom("Widths"))), 3);

    // Last below first, or no widths: nothing changes, and it succeeds.
    EXPECT_TRUE(VqPDFontSetWidths(custom, 70, 69, values.data()));
    EXPECT_TRUE(VqPDFontSetWidths(custom, 1, 2, nullptr));
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("LastChar"))), 67);
}

TEST_F(PDFonts, EmbeddingState)
{
    struct Case {
        const char* descriptor;
        bool embedded;
    };
    const Case cases[] = {
        {"", false},
        {"/FontDescriptor << /FontFile 12 0 R >>", true},
        {"/FontDescriptor << /FontFile2 12 0 R >>", true},
        {"/FontDescriptor << /FontFile3 12 0 R >>", true},
        {"/FontDescriptor << /FontName /X >>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        // The result is an ASBool, so it is compared with 0 to get a bool that matches the
        // expected one. The presence of a FontFile key decides; object 12 is not among the bodies
        // given here.
        EXPECT_EQ(VqPDFontIsEmbedded(Font(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /X ") +
                                          c.descriptor + " >>")) != 0,
                  c.embedded);
    }
    // A font without a descriptor is simply not embedded, but a descriptor that is not a
    // dictionary raises an error.
    PDFont odd = Font("<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 5 >>");
    EXPECT_EQ(RaisedCode([&] { VqPDFontIsEmbedded(odd); }), kVqErrPDBadFont);
    EXPECT_EQ(LastReport(), "Font not containts FontDescriptor.");
}

TEST_F(PDFonts, OneFontPerDictionaryAndOnlyFontDictionaries)
{
    // Object 11 has no Type, object 12 has the Type of something else and object 13 has a Type
    // that is not a name. Only object 10 may become a font.
    PDDoc doc = DocWith({"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", "<< /Subtype /Type1 >>",
                         "<< /Type /FontDescriptor >>", "<< /Type 5 >>"});
    PDFont first = FontOf(doc, 10);
    EXPECT_EQ(FontOf(doc, 10), first);
    // Two lookups left one entry in the registry, so the second returned the existing font and
    // created nothing.
    EXPECT_EQ(doc->Fonts().GetCount(), 1);
    EXPECT_EQ(PDFontGetCosObj(first).id, Obj(doc, 10).id);

    EXPECT_EQ(RaisedCode([&] { FontOf(doc, 11); }), kVqErrBadParameter);
    EXPECT_EQ(LastReport(), "fontObj in function PDFontFromCosObj is invalid, due cannot determine Type of CosObj.");
    EXPECT_EQ(RaisedCode([&] { FontOf(doc, 12); }), kVqErrBadParameter);
    EXPECT_EQ(LastReport(), "fontObj in function PDFontFromCosObj is invalid.");
    EXPECT_EQ(RaisedCode([&] { FontOf(doc, 13); }), kVqErrBadParameter);

    // A Cos document without a PD document has no PD fonts.
    PdfBuilder b = vqtest::SmallFile();
    b.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.Section("/Root 1 0 R");
    CosDoc bare = Open(b.Bytes());
    // This case is reported but not raised: the caller gets null and has to check for it, unlike
    // with the bad dictionaries above.
    EXPECT_EQ(PDFontFromCosObj(VqCosDocGetObjByID(bare, 10)), nullptr);
    EXPECT_EQ(LastReport(), "Not exist PDDoc for this CosDoc.");
}

TEST_F(PDFonts, HandlesAreCheckedBeforeTheyAreRead)
{
    PDDoc doc = DocWith({"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
    PDFont font = FontOf(doc, 10);
    EXPECT_EQ(RaisedCode([] { VqPDFontGetSubtype(nullptr); }), kVqErrBadParameter);
    EXPECT_EQ(LastReport(), "font in function VqPDFontGetSubtype is invalid.");
    int notAFont = 0;
    // The address is valid memory but no font, so the handle has to be recognised without trusting
    // what it points to.
    EXPECT_EQ(RaisedCode([&] { VqPDFontIsEmbedded(reinterpret_cast<PDFont>(&notAFont)); }), kVqErrBadParameter);

    // Once its document is gone, a font handle is refused, never read.
    CVqPDDocManagement::Instance().RemoveDoc(doc);
    pdDocs_.clear();
    EXPECT_EQ(RaisedCode([&] { VqPDFontGetSubtype(font); }), kVqErrBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqPDFontGetDescendant(font); }), kVqErrBadParameter);
}

TEST_F(PDFonts, AFullSaveDropsTheFontsOfTheObjectsItReplaced)
{
    PdfBuilder b = vqtest::SmallFile();
    b.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.Section("/Root 1 0 R");
    PDDoc doc = OpenPDPath(WriteFile(b.Bytes()));
    ASSERT_NE(doc, nullptr);
    docs_.clear();  // the save closes the Cos document it replaces
    PDFont before = FontOf(doc, 10);
    EXPECT_EQ(Name(before), "Courier");

    // In place, the Cos layer reads its file again: the fonts go, and a
    // handle kept across the save is refused.
    PDDocSaveParamsRec params{};
    params.size = sizeof params;
    params.saveFlags = kPDSaveFull;
    // No newPath is set, so the save goes to the document's own file.
    VqPDDocSave(doc, &params);
    EXPECT_EQ(doc->Fonts().GetCount(), 0);
    EXPECT_EQ(RaisedCode([&] { VqPDFontGetSubtype(before); }), kVqErrBadParameter);
    // Asking again registers a font once more. That matters for the second save: its count of 0
    // would prove nothing if the registry were still empty.
    EXPECT_EQ(Name(FontOf(doc, 10)), "Courier");

    // To another file, the document reopens on a new Cos document, without
    // the fonts of the old one.
    vqtest::PathNameHolder other(PathName((dir_.path() / "other.pdf").string()));
    params.newPath = other.get();
    VqPDDocSave(doc, &params);
    EXPECT_EQ(doc->Fonts().GetCount(), 0);
    // The save has given the document another Cos document, which takes the place in the fixture's
    // list of the one cleared above.
    docs_.push_back(doc->GetCosDoc());
    EXPECT_EQ(Name(FontOf(doc, 10)), "Courier");
}

TEST_F(PDFonts, AnEmbeddedTrueTypeFontMadeByGhostscript)
{
    PDDoc doc = OpenPDPath(Fixture("fonts/simple-fonts.pdf"));
    ASSERT_NE(doc, nullptr);
    std::map<std::string, PDFont> byName;
    for (int page = 0; page < 2; ++page)
        for (const auto& [key, dict] : PageFonts(doc->GetCosDoc(), page)) {
            PDFont font = PDFontFromCosObj(dict);
            if (VqPDFontGetSubtype(font) != Atom("Type3")) {
                // A font used on both pages has one entry here, since the name is the key and the
                // second find overwrites the first.
                byName[Name(font)] = font;
                continue;
            }
            // Ghostscript names its Type 3 fonts neither way; they have no
            // descriptor, so no embedded program either.
            EXPECT_EQ(RaisedCode([&] { Name(font); }), kVqErrPDBadFont);
            EXPECT_FALSE(VqPDFontIsEmbedded(font));
        }
    ASSERT_EQ(byName.size(), 3u);
    PDFont dejaVu = nullptr;
    for (const auto& [name, font] : byName)
        if (name.size() == 17 && name.compare(6, 11, "+DejaVuSans") == 0)
            dejaVu = font;
    ASSERT_NE(dejaVu, nullptr);
    EXPECT_EQ(VqPDFontGetSubtype(dejaVu), Atom("TrueType"));
    EXPECT_TRUE(VqPDFontIsEmbedded(dejaVu));
    EXPECT_FALSE(VqPDFontIsEmbedded(byName.at("Helvetica")));
    EXPECT_FALSE(VqPDFontIsEmbedded(byName.at("Courier")));
    EXPECT_EQ(VqPDFontGetSubtype(byName.at("Courier")), Atom("Type1"));
    EXPECT_EQ(Widths(byName.at("Courier"))['F'], 600);
    EXPECT_EQ(Unicode(dejaVu, "Hello"), u"Hello");

    // Measured against the system font the fixture was made from. The checks above do not need it
    // and come first, so they still run where it is not installed.
    FontProgram program(kDejaVuSans);
    if (!program.ok())
        GTEST_SKIP() << "the font the fixture was made from is not installed";
    const std::vector<ASInt16> w = Widths(dejaVu);
    for (char c : std::string("Hello TrueTypeAgain")) {
        SCOPED_TRACE(c);
        // A difference of 1 is allowed because the two sides may be rounded differently. The cast
        // to unsigned char keeps the index from going negative where char is signed.
        EXPECT_NEAR(w[static_cast<unsigned char>(c)], program.CharWidth(static_cast<unsigned char>(c)), 1);
    }
}

TEST_F(PDFonts, AnEmbeddedCIDFontMadeByGhostscript)
{
    PDDoc doc = OpenPDPath(Fixture("fonts/cid-truetype.pdf"));
    ASSERT_NE(doc, nullptr);
    const auto fonts = PageFonts(doc->GetCosDoc(), 0);
    ASSERT_EQ(fonts.size(), 1u);
    // The page has just one font, so its resource name, the key of the map, does not matter.
    PDFont font = PDFontFromCosObj(fonts.begin()->second);
    EXPECT_EQ(VqPDFontGetSubtype(font), Atom("Type0"));
    EXPECT_EQ(VqPDFontGetSubtype(VqPDFontGetDescendant(font)), Atom("CIDFontType2"));
    EXPECT_TRUE(VqPDFontIsEmbedded(font));
    ASText text = VqASTextNew();
    VqPDFontGetASTextName(font, true, text);
    EXPECT_STREQ(VqASTextGetScriptString(text, 0), "DejaVuSans");
    VqASTextDestroy(text);

    // As in the test before, what follows needs the installed font and is skipped without it,
    // after the checks that use the file alone.
    FontProgram program(kDejaVuSans);
    if (!program.ok())
        GTEST_SKIP() << "the font the fixture was made from is not installed";
    const ASInt16* cids = nullptr;
    ASSERT_TRUE(font->GetWidths(&cids));
    // The glyphs shown: the CIDs are the glyph numbers (Identity). Ghostscript
    // leaves out of W the glyph whose width is the default (DW).
    for (FT_UInt cid : {36u, 37u, 38u, 68u}) {
        SCOPED_TRACE(cid);
        EXPECT_NEAR(cids[cid], program.GlyphWidth(cid), 1);
    }
    // The loop lets each width be off by 1; CID 37 must match exactly.
    EXPECT_EQ(cids[37], program.GlyphWidth(37));
}

}  // namespace
