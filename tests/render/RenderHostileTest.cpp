// Hostile pages against the drawer's bounds. Each page is drawn in a child
// process under a bound on its processor time and its memory
// (tests/support/Bounded.h), and each input is sized so that the drawer
// without the bound it names runs past them, overflows its stack or draws a
// wrong picture; with the bound it draws quickly and the rest of the page
// still shows.

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <zlib.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/render/RenderCompare.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/Bounded.h"

namespace {

using namespace vqtest;
using namespace vq::hft;

using Objects = std::vector<std::tuple<int, std::string, std::string>>;

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Forms 5, 6, ... of which each draws the next `fanOut` times; the last draws nothing.
Objects FormChain(int length, int fanOut)
{
    Objects forms;
    for (int i = 0; i < length; ++i) {
        const int n = 5 + i;
        const bool last = i + 1 == length;
        forms.push_back(Stream(n,
                               "/Type /XObject /Subtype /Form /Resources << /XObject << /N " +
                                   std::to_string(n + 1) + " 0 R >> >>",
                               last ? "" : Repeat("/N Do ", fanOut)));
    }
    return forms;
}

enum class Target { Image, Pdf, PostScript };

cairo_status_t Discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// Draws page 0 into a vector surface that writes nowhere, or a PDF into
// file; cairo works out a vector page when the surface is finished.
std::string DrawOnVectorSurface(PDDoc doc, Target target, const char* file = nullptr)
{
    auto& r = RenderLibrary::Get();
    cairo_surface_t* s = file                  ? cairo_pdf_surface_create(file, 100, 100)
                         : target == Target::Pdf ? cairo_pdf_surface_create_for_stream(&Discard, nullptr, 100, 100)
                                                 : cairo_ps_surface_create_for_stream(&Discard, nullptr, 100, 100);
    cairo_t* cr = cairo_create(s);
    VFRDocument rd = r.loadDocument(VqPDDocGetCosDoc(doc));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    VFRPage rp = r.loadPageEx(rd, page);
    r.renderPage(cr, rp, 0, 0, 100, 100, 0, 0);
    r.closePage(rp);
    r.closeDocument(rd);
    VqPDPageRelease(page);
    cairo_destroy(cr);
    cairo_surface_finish(s);
    const cairo_status_t status = cairo_surface_status(s);
    cairo_surface_destroy(s);
    return status == CAIRO_STATUS_SUCCESS ? "" : std::string("the surface failed: ") + cairo_status_to_string(status);
}

struct Pixel {
    int x, y;
    std::uint32_t rgb;
};

struct HostileCase {
    const char* name;
    std::string content;  // followed by a blue square at (60, 60), unless `pixels` say otherwise
    std::string resources = "<< >>";
    Objects objects = {};
    Target target = Target::Image;
    Bounds bounds = {};
    std::vector<Pixel> pixels = {{80, 20, 0x0000FF}};  // on the 100 x 100 page at 72 dpi, y downwards
};

std::string DrawAndLook(PDDoc doc, const HostileCase& c)
{
    if (c.target != Target::Image)
        return DrawOnVectorSurface(doc, c.target);
    const RgbImage img = RenderOurs(doc, 0, 72);
    std::string wrong;
    for (const Pixel& p : c.pixels) {
        const std::uint8_t* px = &img.rgb[(static_cast<std::size_t>(p.y) * img.width + p.x) * 3];
        const std::uint32_t got = std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
        if (got != p.rgb) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, not %06X; ", p.x, p.y, got, p.rgb);
            wrong += text;
        }
    }
    return wrong;
}

class RenderHostile : public RenderTest {
protected:
    void Check(const std::vector<HostileCase>& cases)
    {
        for (const HostileCase& c : cases) {
            SCOPED_TRACE(c.name);
            PageFixture f{"hostile", c.content + "\n0 0 1 rg 60 60 40 40 re f\n", c.resources, c.objects,
                          "/MediaBox [0 0 100 100]"};
            PDDoc doc = OpenFile(dir_.write("hostile.pdf", PdfOf(f)).string());
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(RunBounded([&] { return DrawAndLook(doc, c); }, c.bounds), "");
            VqPDDocClose(doc);
        }
    }
};

TEST_F(RenderHostile, NestingAndRepetitionStayWithinTheirBounds)
{
    Check({
        // A million saved states of about 1 KB each, unless levels past
        // 1,024 are only counted.
        {"q levels past 1,024", Repeat("q ", 1000000) + "0 0 100 100 re W n", "<< >>", {}, Target::Image,
         {16000, 512}},
        // Without the depth bound the drawer recurses 20,000 times.
        {"a chain of 20,000 forms", "/N Do", "<< /XObject << /N 5 0 R >> >>", FormChain(20000, 1)},
        // 4^16 drawings within the depth bound, unless each call draws at
        // most 20,000 forms.
        {"24 forms each drawing the next four times", "/N Do", "<< /XObject << /N 5 0 R >> >>", FormChain(24, 4),
         Target::Image, {16000, 512}},
        // A million levels of operand nesting, unless nesting stops at 32.
        {"a million [", Repeat("[", 1000000) + Repeat("]", 1000000) + " n"},
        {"a million <<", Repeat("<< /A ", 1000000) + Repeat(">> ", 1000000) + " n", "<< >>", {}, Target::Image,
         {16000, 512}},
    });
}

// Twenty million operators must run before the bound ends the drawing, which
// takes seconds of processor time under the sanitizers; the rest of the page
// is not drawn.
TEST_F(RenderHostile, ADrawingEndsAfterTwentyMillionOperators)
{
    Check({
        // A thousand drawings of a form of a million operators.
        {"a form of a million operators drawn a thousand times", "0 0 1 rg 60 60 40 40 re f " + Repeat("/N Do ", 1000),
         "<< /XObject << /N 5 0 R >> >>",
         {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]", Repeat("x ", 1000000))},
         Target::Image, {40000, 512}},
    });
}

TEST_F(RenderHostile, DashesStayWithinTheirBounds)
{
    Check({
        // Each of 1,000 saved states would copy a million dash lengths.
        {"a dash of a million lengths",
         "[" + Repeat("1 ", 1000000) + "] 0 d " + Repeat("q ", 1000) + "0 0 m 100 100 l S", "<< >>", {}, Target::Image,
         {20000, 512}},
        {"an ExtGState dash of a million lengths", "/D gs " + Repeat("q ", 1000) + "0 0 m 100 100 l S",
         "<< /ExtGState << /D 5 0 R >> >>",
         {Plain(5, "<< /Type /ExtGState /D [[" + Repeat("1 ", 1000000) + "] 0] >>")}},
        // Dashes of 0.25 pixels, 64 million a line, unless a drawing strokes
        // at most 10 million dashes in all (a million on a vector surface,
        // which keeps the outline of each): image surfaces stroke them one
        // by one, vector surfaces make gigabytes of outlines.
        {"dashes of 0.25 pixels on ten long lines", "[0.125 0.125] 0 d " + Repeat("0 50 m 8000000 50 l S ", 10)},
        {"dashes of 0.25 points on a PDF surface", "[0.125 0.125] 0 d 0 50 m 8000000 50 l S", "<< >>", {}, Target::Pdf},
        {"dashes of 0.25 points on a PostScript surface", "[0.125 0.125] 0 d 0 50 m 8000000 50 l S", "<< >>", {},
         Target::PostScript},
        {"9.6 million dashes on a PDF surface", "[0.125 0.125] 0 d 0 50 m 1200000 50 l S", "<< >>", {}, Target::Pdf},
        {"a thousand lines of a million dashes each", "[0.125 0.125] 0 d " + Repeat("0 50 m 125000 50 l S ", 1000)},
        {"a form of ten such lines drawn a hundred times", Repeat("/N Do ", 100), "<< /XObject << /N 5 0 R >> >>",
         {Stream(5, "/Type /XObject /Subtype /Form", "[0.125 0.125] 0 d " + Repeat("0 50 m 125000 50 l S ", 10))}},
    });
}

TEST_F(RenderHostile, ContentThatDrawsItselfIsDrawnOnce)
{
    Check({
        // Each drawing of the form would place the square 10 points further right.
        {"a form drawing itself, moved", "/Me Do", "<< /XObject << /Me 5 0 R >> >>",
         {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Matrix [1 0 0 1 10 0] "
                    "/Resources << /XObject << /Me 5 0 R >> >>",
                 "0 0 1 rg 0 0 10 10 re f /Me Do")},
         Target::Image, {}, {{15, 95, 0x0000FF}, {25, 95, 0xFFFFFF}, {80, 20, 0x0000FF}}},
        {"two forms drawing each other", "/Me Do", "<< /XObject << /Me 5 0 R >> >>",
         {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Me 5 0 R /Tw 6 0 R >> >>",
                 "/Me Do /Tw Do /Me Do"),
          Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Me 5 0 R /Tw 6 0 R >> >>",
                 "/Tw Do /Me Do /Me Do")}},
        // A cell whose blue quarter the pattern would fill in again, 5 points
        // further on, where its own cell is empty.
        {"a pattern drawing itself", "/Pattern cs /P scn 0 0 100 100 re f", "<< /Pattern << /P 5 0 R >> >>",
         {Stream(5, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                    "/Matrix [1 0 0 1 5 5] /Resources << /Pattern << /P 5 0 R >> >>",
                 "0 0 1 rg 0 0 10 10 re f /Pattern cs /P scn 0 0 20 20 re f")},
         Target::Image, {}, {{10, 90, 0x0000FF}, {18, 82, 0xFFFFFF}, {80, 20, 0x0000FF}}},
        // A glyph whose procedure shows itself again, one glyph further on.
        {"a Type3 glyph drawing itself", "BT /F 20 Tf 10 10 Td (a) Tj ET", "<< /Font << /F 5 0 R >> >>",
         {Plain(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                   "/Widths [1000] /Resources << /Font << /F 5 0 R >> >> >>"),
          Stream(6, "", "1000 0 d0 0 0 1 rg 0 0 500 500 re f BT /F 1000 Tf 500 0 Td (a) Tj ET")},
         Target::Image, {}, {{15, 85, 0x0000FF}, {25, 85, 0xFFFFFF}, {80, 20, 0x0000FF}}},
    });
}

TEST_F(RenderHostile, SizesFromTheFileAreCheckedBeforeAllocating)
{
    Check({
        {"an image of 2,000,000,000 squared samples", "q 50 0 0 50 0 0 cm /Huge Do Q",
         "<< /XObject << /Huge 5 0 R >> >>",
         {Stream(5, "/Type /XObject /Subtype /Image /Width 2000000000 /Height 2000000000 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 16",
                 "x")}},
        // A composite font whose widths, horizontal and vertical, give one
        // value to two billion CIDs each.
        {"width ranges of two billion CIDs", "BT /F 12 Tf 10 10 Td <0001> Tj ET", "<< /Font << /F 5 0 R >> >>",
         {Plain(5, "<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H "
                   "/DescendantFonts [6 0 R] >>"),
          Plain(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile "
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                   "/W [0 2000000000 500] /W2 [0 2000000000 -1000 500 880] >>")}},
    });
}

std::string Deflated(const std::string& in)
{
    uLongf size = compressBound(in.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size(), 6);
    out.resize(size);
    return out;
}

// Heavy pages of real files, scaled to the test build: each drawn within a
// bound on its processor time, where the renderer that decoded a shared soft
// mask again for every image, or every sample of a huge image drawn small,
// took several times as much. How fast such pages draw beside poppler's is
// measured by scripts/bench-mixed.sh.
TEST_F(RenderHostile, HeavyPagesDrawWithinTheirBounds)
{
    // Twenty 2 x 2 images, each with the same 8,000 x 2,000 soft mask.
    std::string mask(8000u * 2000u, '\0');
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<char>((i % 8000 / 40) % 2 ? 255 : 90);
    Objects masked{Stream(5, "/Type /XObject /Subtype /Image /Width 8000 /Height 2000 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 /Filter /FlateDecode",
                          Deflated(mask))};
    std::string xobjects, draws;
    for (int i = 0; i < 20; ++i) {
        masked.push_back(Stream(10 + i, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                        "/BitsPerComponent 8 /SMask 5 0 R",
                                std::string(12, static_cast<char>(i * 12))));
        xobjects += "/I" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
        draws += "q 90 0 0 2 5 " + std::to_string(2 + i * 2.5) + " cm /I" + std::to_string(i) + " Do Q ";
    }
    // A letter page scanned at 600 dpi, one bit a sample, drawn on a tenth of it.
    std::string scan(5100u / 8 * 6600u, '\0');
    for (std::size_t i = 0; i < scan.size(); ++i)
        scan[i] = static_cast<char>(i / 638 % 40 < 30 && i % 638 % 9 < 7 ? 0x5A : 0xFF);
    // Text in a Type3 font of bitmap glyphs (inline image masks, as TeX's
    // packed fonts are written), 30,000 small ones and a large last one
    // whose left half paints. Each glyph's procedure read, its image decoded
    // and scaled again for every glyph shown, the drawing would be slow and
    // stop at its bound on nested drawings before the last glyph.
    std::string glyphBits;
    for (int i = 0; i < 16 * 160; ++i)
        glyphBits += static_cast<char>(i % 16 < 8 ? 0x00 : 0xFF);
    std::string glyphText = "BT /T 2 Tf";
    for (int row = 0; row < 25; ++row)
        glyphText += " 1 0 0 1 0 " + std::to_string(2 + row * 2) + " Tm (" + std::string(1200, 'a') + ") Tj";
    glyphText += " /T 40 Tf 1 0 0 1 4 40 Tm (a) Tj ET";
    Check({
        {"twenty images sharing one 8,000 x 2,000 soft mask", draws, "<< /XObject << " + xobjects + ">> >>", masked,
         Target::Image, {6000, 768}},
        {"a 5,100 x 6,600 page of one bit a sample drawn small", "q 46 0 0 60 0 0 cm /S Do Q",
         "<< /XObject << /S 5 0 R >> >>",
         {Stream(5, "/Type /XObject /Subtype /Image /Width 5100 /Height 6600 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 1 /Filter /FlateDecode",
                 Deflated(scan))},
         Target::Image, {6000, 768}},
        {"a Type3 font of bitmap glyphs drawn 30,000 times", glyphText, "<< /Font << /T 5 0 R >> >>",
         {Plain(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 32 40] /FontMatrix [0.025 0 0 0.025 0 0] "
                   "/CharProcs << /g 6 0 R >> /Encoding << /Differences [97 /g] >> /FirstChar 97 /LastChar 97 "
                   "/Widths [30] /Resources << >> >>"),
          Stream(6, "", "30 0 0 0 32 40 d1 q 32 0 0 40 0 0 cm BI /W 128 /H 160 /IM true /BPC 1 ID " + glyphBits + " EI Q")},
         Target::Image, {3500, 512}, {{80, 20, 0x0000FF}, {12, 40, 0x000000}, {30, 40, 0xFFFFFF}}},
    });
}

// 300,000 small paths on a page, or in an annotation's appearance: cairo's
// vector surfaces keep each painted path (about a kilobyte) until the page
// ends, so printed as vectors they take gigabytes and minutes. They print as
// an image instead, and the image shows them: the paths in the lower left,
// the square at the upper right.
TEST_F(RenderHostile, MillionsOfPathsPrintAsAnImage)
{
    std::string paths = "0 g\n";
    for (int i = 0; i < 300000; ++i)
        paths += std::to_string(i % 800 * 0.05) + " " + std::to_string(i / 800 * 0.08) + " 0.5 0.5 re f\n";
    paths += "0 0 1 rg 60 60 40 40 re f\n";
    // The page draws them through the form, counted at its use.
    PageFixture f{"paths", "/F Do", "<< /XObject << /F 5 0 R >> >>",
                  {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]", paths)},
                  "/MediaBox [0 0 100 100]"};
    PDDoc doc = OpenFile(dir_.write("paths.pdf", PdfOf(f)).string());
    ASSERT_NE(doc, nullptr);
    for (const bool asForm : {false, true}) {
        SCOPED_TRACE(asForm ? "appearance" : "page");
        const std::string printed = (dir_.path() / "printed.pdf").string();
        EXPECT_EQ(RunBounded(
                      [&] {
                          if (!asForm)
                              return DrawOnVectorSurface(doc, Target::Pdf, printed.c_str());
                          auto& r = RenderLibrary::Get();
                          cairo_surface_t* s = cairo_pdf_surface_create(printed.c_str(), 100, 100);
                          cairo_t* cr = cairo_create(s);
                          VFRDocument rd = r.loadDocument(VqPDDocGetCosDoc(doc));
                          const CosObj form = VqCosDocGetObjByID(VqPDDocGetCosDoc(doc), 5);
                          VFRForm rf = r.loadForm(rd, &form);
                          const float m[6] = {1, 0, 0, -1, 0, 100};
                          r.renderForm(cr, rf, m);
                          r.closeForm(rf);
                          r.closeDocument(rd);
                          cairo_destroy(cr);
                          cairo_surface_destroy(s);
                          return std::string();
                      },
                      {20000, 256}),
                  "");
        PDDoc out = OpenFile(printed);
        ASSERT_NE(out, nullptr);
        const RgbImage img = RenderOurs(out, 0, 72);
        VqPDDocClose(out);
        const auto at = [&](int x, int y) {
            const std::uint8_t* px = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
            return std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
        };
        EXPECT_EQ(at(20, 80), 0x000000u);
        EXPECT_EQ(at(80, 20), 0x0000FFu);
        EXPECT_EQ(at(80, 80), 0xFFFFFFu);
    }
    VqPDDocClose(doc);
}

// The glyph of a character, by its Unicode value, in an installed font file.
unsigned GlyphOf(const std::string& program, unsigned long unicode)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    unsigned gid = 0;
    if (FT_Init_FreeType(&lib) == 0 &&
        FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(program.data()), static_cast<FT_Long>(program.size()), 0,
                           &face) == 0) {
        gid = FT_Get_Char_Index(face, unicode);
        FT_Done_Face(face);
    }
    if (lib)
        FT_Done_FreeType(lib);
    return gid;
}

TEST_F(RenderHostile, CMapValuesOutOfRangeAreRefused)
{
    // CIDs past 16 bits, and negative ones, in a CMap's cidchar and cidrange
    // blocks: cast unchecked, 2^32 + n would come out as n, here the full
    // block's glyph, which would cover the white pixel checked at (20, 70).
    // Refused, they leave their codes on CID 0, the hollow .notdef box.
    const std::string ttf = ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const unsigned block = GlyphOf(ttf, 0x2588);
    ASSERT_NE(block, 0u);
    const std::string wrapped = std::to_string(4294967296ULL + block);
    Check({
        {"CIDs out of range in a CMap's cidchar and cidrange", "BT /F 40 Tf 10 10 Td <01> Tj ET "
                                                               "BT /F 40 Tf 10 10 Td <02030405> Tj ET",
         "<< /Font << /F 5 0 R >> >>",
         {Plain(5, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding 7 0 R /DescendantFonts [6 0 R] >>"),
          Plain(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity /DW 0 "
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R >>"),
          Stream(7, "/Type /CMap /CMapName /Hostile",
                 "begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
                 "2 begincidchar <01> " + wrapped + " <02> -7 endcidchar "
                 "2 begincidrange <03> <04> " + wrapped + " <05> <05> -100000 endcidrange endcmap"),
          Plain(8, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 R >>"),
          Stream(9, "/Length1 " + std::to_string(ttf.size()), ttf)},
         Target::Image, {}, {{20, 70, 0xFFFFFF}, {80, 20, 0x0000FF}}},
    });
}

// CMaps of hostile files: 200,000 ranges under 100,000 codes of text (the
// ranges searched for each code take minutes), and named
// CMaps that are no resource or would leave the resource folder. The text
// draws and the rest of the page shows.
TEST_F(RenderHostile, CMapsOfManyRangesOrBadNamesDrawQuickly)
{
    // The text's codes are in the first range only.
    std::string ranges = "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                         "200001 begincidrange <0000> <FFFE> 1\n";
    for (int i = 0; i < 200000; ++i)
        ranges += "<FFFF> <FFFF> " + std::to_string(i % 1000) + "\n";
    ranges += "endcidrange endcmap";
    const auto type0 = [](const std::string& encoding) {
        return Plain(5, "<< /Type /Font /Subtype /Type0 /BaseFont /CJK /Encoding " + encoding +
                            " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CJK /CIDSystemInfo "
                            "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000 >>] >>");
    };
    const std::string codes = "BT 3 Tr /F 1 Tf 0 0 Td <" + Repeat("8140", 100000) + "> Tj ET";
    Check({
        {"200,000 CMap ranges under 100,000 codes", codes, "<< /Font << /F 5 0 R >> >>",
         {type0("6 0 R"), Stream(6, "/Type /CMap /CMapName /Many", ranges)}},
        {"a CMap name leaving the resource folder", codes, "<< /Font << /F 5 0 R >> >>",
         {type0("/..#2F..#2F..#2Fetc#2Fpasswd")}},
        {"a CMap name no resource holds, and text cut within a code", "BT /F 10 Tf 0 0 Td <93FA81> Tj ET",
         "<< /Font << /F 5 0 R >> >>", {type0("/90ms-RKSJ-Nothing")}},
    });
}

}  // namespace
