// Pages and forms as the page view and printing draw them: rotation, forms
// with a matrix, pages that are partly broken, and pages that cannot be
// drawn at all. Hostile pages are in RenderHostileTest.cpp.

#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>

#include "tests/render/RenderCompare.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

namespace {

using namespace vqtest;
using namespace vq::hft;

std::uint32_t PixelOf(const RgbImage& img, int x, int y)
{
    const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

class RenderPage : public RenderTest {
protected:
    PDDoc OpenFixture(const PageFixture& f)
    {
        file_ = dir_.write(f.name + ".pdf", PdfOf(f)).string();
        return OpenFile(file_);
    }
    std::string file_;
};

TEST_F(RenderPage, RotateAndViewTurnsAddUp)
{
    // A 200 x 100 page with a red square at its lower left corner.
    for (int rotate : {0, 90, 180, 270}) {
        PageFixture f{"rot" + std::to_string(rotate), "1 0 0 rg 0 0 20 20 re f 0 0 1 rg 180 80 20 20 re f", "<< >>", {},
                      "/MediaBox [0 0 200 100] /Rotate " + std::to_string(rotate)};
        PDDoc doc = OpenFixture(f);
        ASSERT_NE(doc, nullptr);
        for (int turns = 0; turns < 4; ++turns) {
            SCOPED_TRACE("Rotate " + std::to_string(rotate) + " turns " + std::to_string(turns));
            const RgbImage img = RenderOurs(doc, 0, 72, turns);
            const int t = (rotate / 90 + turns) % 4;
            ASSERT_EQ(img.width, t % 2 ? 100 : 200);
            ASSERT_EQ(img.height, t % 2 ? 200 : 100);
            // Turning clockwise carries the lower left corner to the upper
            // left, then the upper right, then the lower right.
            const int w = img.width - 1, h = img.height - 1;
            const int corners[4][2] = {{5, h - 5}, {5, 5}, {w - 5, 5}, {w - 5, h - 5}};
            EXPECT_EQ(PixelOf(img, corners[t][0], corners[t][1]), 0xFF0000u);
            EXPECT_EQ(PixelOf(img, corners[(t + 2) % 4][0], corners[(t + 2) % 4][1]), 0x0000FFu);
        }
        if (rotate == 90 || rotate == 270) {
            const RgbImage ours = RenderOurs(doc, 0, 72);
            EXPECT_LE(MismatchShare(ours, RenderPoppler(file_, 1, 72, dir_.str())), 0.02);
        }
        VqPDDocClose(doc);
    }
}

// A crop box that leaves nothing draws the whole media box, as MuPDF shows
// it (pdftoppm's crop box output is then empty).
TEST_F(RenderPage, ACropBoxOfNoAreaDrawsTheMediaBox)
{
    for (const char* crop : {"[0 0 0 0]", "[30 30 30 90]", "[50 40 150 40]"}) {
        SCOPED_TRACE(crop);
        PageFixture f{"nocrop", "1 0 0 rg 0 0 20 20 re f 0 0 1 rg 180 80 20 20 re f", "<< >>", {},
                      std::string("/MediaBox [0 0 200 100] /CropBox ") + crop};
        PDDoc doc = OpenFixture(f);
        ASSERT_NE(doc, nullptr);
        const RgbImage img = RenderOurs(doc, 0, 72);
        ASSERT_EQ(img.width, 200);
        ASSERT_EQ(img.height, 100);
        EXPECT_EQ(PixelOf(img, 5, 94), 0xFF0000u);
        EXPECT_EQ(PixelOf(img, 194, 5), 0x0000FFu);
        VqPDDocClose(doc);
    }
}

TEST_F(RenderPage, FormDrawnWithTheCallersMatrix)
{
    PageFixture f{"form", "", "<< >>",
                  {Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 0 0]",
                          "0 0 1 rg 0 0 10 10 re f 1 0 0 rg 0 0 5 5 re f"),
                   Plain(6, "<< /Not /AForm >>")}};
    PDDoc doc = OpenFixture(f);
    ASSERT_NE(doc, nullptr);
    auto& r = R();
    VFRDocument rd = r.loadDocument(VqPDDocGetCosDoc(doc));
    CosObj form = VqCosDocGetObjByID(VqPDDocGetCosDoc(doc), 5);
    VFRForm rf = r.loadForm(rd, &form);
    // Form space to pixels: four times larger, flipped, its origin at (10, 50).
    const float m[6] = {4, 0, 0, -4, 10, 50};
    Canvas canvas(60, 60);
    r.renderForm(canvas.cr(), rf, m);
    EXPECT_EQ(canvas.Pixel(12, 48), 0xFF0000u);  // the red quarter at the form's origin
    EXPECT_EQ(canvas.Pixel(45, 15), 0x0000FFu);
    EXPECT_EQ(canvas.Pixel(55, 55), 0xFFFFFFu);  // outside the BBox
    EXPECT_EQ(canvas.Pixel(5, 5), 0xFFFFFFu);
    r.closeForm(rf);

    CosObj notForm = VqCosDocGetObjByID(VqPDDocGetCosDoc(doc), 6);
    EXPECT_NE(RaisedCode([&] { r.loadForm(rd, &notForm); }), 0);
    EXPECT_EQ(LastErrorText(), "The object is not a form XObject.");
    r.closeDocument(rd);
    VqPDDocClose(doc);
}

TEST_F(RenderPage, BrokenPartsArePassedOverAndTheRestDraws)
{
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"broken image", "q 50 0 0 50 0 0 cm /Bad Do Q"},
        {"missing resources", "/Nothing Do /F9 12 Tf BT (x) Tj ET /Sh sh /Nope gs /NoSpace cs 1 sc"},
        {"unknown operators and bad operands", "xyz 1 2 3 frob (a) 1 re /n w [1 2] cm"},
        {"unbalanced state", "Q Q q q q 1 0 0 rg"},
        {"singular matrix", "q 0 0 0 0 0 0 cm 0 0 100 100 re f /Bad Do Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageFixture f{"broken", std::string(c.content) + "\n0 0 1 rg 60 60 40 40 re f\n",
                      "<< /XObject << /Bad 5 0 R >> >>",
                      {Stream(5, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8 /Filter /FlateDecode",
                              "not deflate data")},
                      "/MediaBox [0 0 100 100]"};
        PDDoc doc = OpenFixture(f);
        ASSERT_NE(doc, nullptr);
        RgbImage img;
        EXPECT_EQ(RaisedCode([&] { img = RenderOurs(doc, 0, 72); }), 0);
        if (!img.rgb.empty()) {
            EXPECT_EQ(PixelOf(img, 80, 20), 0x0000FFu);
        }
        VqPDDocClose(doc);
    }
}

// A font given as a direct dictionary, named again by every text object (as
// some producers write plain text), is read once per drawing, not once per
// line: the page costs a fraction of a second of processor time, where
// reading the font program and its widths anew for each of the lines took
// tens of seconds. The text still shows.
TEST_F(RenderPage, DirectFontNamedLineAfterLineIsReadOnce)
{
    std::string content;
    for (int line = 0; line < 2000; ++line)
        content += "BT /F 6 Tf 10 " + std::to_string(790 - (line % 120) * 6.5) + " Td (plain text line) Tj ET\n";
    const PageFixture f{"direct-font", content,
                        "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>",
                        {}, "/MediaBox [0 0 200 800]"};
    PDDoc doc = OpenFixture(f);
    ASSERT_NE(doc, nullptr);
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    const RgbImage ours = RenderOurs(doc, 0, 72);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    VqPDDocClose(doc);
    const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    EXPECT_LT(seconds, 5.0);
    int dark = 0;
    for (std::size_t i = 0; i < ours.rgb.size(); i += 3)
        dark += ours.rgb[i] < 128;
    EXPECT_GT(dark, 1000);
}

// Seconds of processor time this process has used: a measure of work.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// A poster's drawing under a soft mask: many small shapes under one mask of
// a gradient over the whole page cost what their own areas cost, not the
// page's each (as grouping and masking every shape over the whole clip
// did), and show as poppler shows them. The measure is the processor time
// of the same page with one shape as large as the page under the mask.
TEST_F(RenderPage, ManyShapesUnderASoftMaskEachCostTheirOwnArea)
{
    const auto page = [](int shapes) {
        std::string content = "q /Sm gs\n";
        char op[96];
        for (int i = 0; i < shapes; ++i) {
            const int x = 20 + (i * 37) % 1100, y = 20 + (i * 53) % 1800;
            std::snprintf(op, sizeof op, "%.2f %.2f %.2f rg %d %d 24 24 re f\n", (i % 7) / 7.0, (i % 5) / 5.0,
                          (i % 3) / 3.0, x, y);
            content += shapes == 1 ? "0.2 0.4 0.6 rg 0 0 1200 1900 re f\n" : op;
        }
        return PageFixture{"masked-" + std::to_string(shapes), content + "Q",
                           "<< /ExtGState << /Sm << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                           {{5,
                             "/Type /XObject /Subtype /Form /BBox [0 0 1200 1900] /Group << /S /Transparency "
                             "/CS /DeviceGray >> /Resources << /Shading << /Sh << /ShadingType 2 /ColorSpace "
                             "/DeviceGray /Coords [0 0 1200 1900] /Function << /FunctionType 2 /Domain [0 1] /C0 "
                             "[0.2] /C1 [1] /N 1 >> /Extend [true true] >> >> >>",
                             "/Sh sh"}},
                           "/MediaBox [0 0 1200 1900]"};
    };
    double seconds[2] = {};
    RgbImage many;
    for (int k = 0; k < 2; ++k) {
        PDDoc doc = OpenFixture(page(k == 0 ? 1 : 800));
        ASSERT_NE(doc, nullptr);
        const double start = ProcessSeconds();
        RgbImage drawn = RenderOurs(doc, 0, 72);
        seconds[k] = ProcessSeconds() - start;
        VqPDDocClose(doc);
        if (k == 1)
            many = std::move(drawn);
    }
    EXPECT_LT(seconds[1], 8 * seconds[0] + 0.5) << "one shape " << seconds[0] << " s, 800 shapes " << seconds[1] << " s";
    const RgbImage poppler = RenderPoppler(file_, 1, 72, dir_.path().string());
    ASSERT_EQ(many.width, poppler.width);
    EXPECT_LT(MismatchShare(many, poppler), 0.01);
}

// Whether fontconfig has read the font folders' caches in this process: a
// configuration keeps each cache it read mapped.
bool FontconfigCachesMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("fontconfig") != std::string::npos && line.find(".cache-") != std::string::npos)
            return true;
    return false;
}

// A page in the standard fonts takes their stand-ins from the folder the
// font package installs them in, without fontconfig's configuration and
// caches, which cost a one-page drawing more than its text; a font without
// such a stand-in is still looked up through fontconfig. Each case runs in
// a fresh process, where no font was looked up before.
TEST_F(RenderPage, StandardFontsAreFoundWithoutReadingFontconfig)
{
    // Its children end with _exit.
    const vqtest::ChildrenTempFolder children;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto font = [](const char* key, const char* subtype, const char* base) {
        return std::string("/") + key + " << /Type /Font /Subtype /" + subtype + " /BaseFont /" + base +
               " /Encoding /WinAnsiEncoding >> ";
    };
    const struct {
        const char* name;
        std::string fonts;
        bool readsFontconfig;
        bool withoutSystemConfiguration = false;  // FONTCONFIG_FILE names one that knows no font
    } cases[] = {
        {"standard fonts",
         font("F1", "Type1", "Helvetica") + font("F2", "Type1", "Times-BoldItalic") + font("F3", "Type1", "Courier-Oblique") +
             font("F4", "Type1", "Symbol"),
         false},
        {"fonts by their own family",
         font("F1", "TrueType", "DejaVuSans") + font("F2", "TrueType", "DejaVuSerif,Bold") +
             font("F3", "TrueType", "DejaVuSansMono") + font("F4", "TrueType", "DejaVuSans"),
         true},
        // Found by their metric-compatible families from the font folders,
        // without the system's whole configuration.
        {"office fonts",
         font("F1", "TrueType", "Arial") + font("F2", "TrueType", "TimesNewRomanPS-BoldMT") +
             font("F3", "TrueType", "CourierNewPSMT") + font("F4", "TrueType", "Arial,Italic"),
         true, true},
    };
    const std::string noFonts = (dir_.path() / "no-fonts").string();
    std::filesystem::create_directories(noFonts);
    const std::string emptyConfiguration =
        dir_.write("empty-fonts.conf", "<?xml version=\"1.0\"?><fontconfig><dir>" + noFonts + "</dir><cachedir>" +
                                           noFonts + "</cachedir></fontconfig>")
            .string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageFixture f{"fonts", "BT /F1 20 Tf 10 70 Td (Plain) Tj /F2 20 Tf (text) Tj ET "
                                     "BT /F3 20 Tf 10 30 Td (in four) Tj /F4 20 Tf (abc) Tj ET",
                            "<< /Font << " + c.fonts + ">> >>", {}, "/MediaBox [0 0 300 100]"};
        const std::string file = dir_.write("fonts.pdf", PdfOf(f)).string();
        const auto drawAndLook = [&] {
            if (c.withoutSystemConfiguration)
                setenv("FONTCONFIG_FILE", emptyConfiguration.c_str(), 1);
            PDDoc doc = OpenFile(file);
            if (!doc)
                _exit(3);
            const RgbImage img = RenderOurs(doc, 0, 72);
            VqPDDocClose(doc);
            int dark = 0;
            for (std::size_t i = 0; i < img.rgb.size(); i += 3)
                dark += img.rgb[i] < 128;
            if (dark < 300)
                _exit(2);
            _exit(FontconfigCachesMapped() == c.readsFontconfig ? 0 : 1);
        };
        EXPECT_EXIT(drawAndLook(), testing::ExitedWithCode(0), "");
    }
}

TEST_F(RenderPage, PageThatCannotBeReadRaisesWithText)
{
    PdfBuilder b("%PDF-1.7");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>");
    b.Stream(4, "/Filter /NoSuchFilter", "0 0 1 rg 0 0 100 100 re f");
    b.Section("/Root 1 0 R /Size 5");
    PDDoc doc = Open(b.Bytes());
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(RaisedCode([&] { RenderOurs(doc, 0, 72); }), 0);
    EXPECT_EQ(LastErrorText(), "The page's contents cannot be read.");
    VqPDDocClose(doc);
}

}  // namespace

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

using RenderPrint = RenderPage;

// Printing hands the renderer the context of a PDF surface: the page comes
// out as vector graphics with its text still text, and looks as on screen.
TEST_F(RenderPrint, PdfSurfaceKeepsTextAndLooksTheSame)
{
    PageFixture f{"print",
                  "0 0 1 rg 20 20 60 60 re f BT /F1 18 Tf 10 170 Td (Printed words) Tj ET "
                  "q 40 0 0 40 120 20 cm /Im Do Q",
                  "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                  "/XObject << /Im 5 0 R >> >>",
                  {Stream(5, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                          std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\0", 12))}};
    PDDoc doc = OpenFixture(f);
    ASSERT_NE(doc, nullptr);
    auto& r = R();
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&AppendBytes, &pdf, 200, 200);
    cairo_t* cr = cairo_create(surface);
    VFRDocument rd = r.loadDocument(VqPDDocGetCosDoc(doc));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    VFRPage rp = r.loadPageEx(rd, page);
    r.renderPage(cr, rp, 0, 0, 200, 200, 0, 0);
    r.closePage(rp);
    r.closeDocument(rd);
    VqPDPageRelease(page);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    const RgbImage screen = RenderOurs(doc, 0, 72);
    VqPDDocClose(doc);

    const std::string printed = dir_.write("printed.pdf", pdf).string();
    const std::string text = (dir_.path() / "printed.txt").string();
    ASSERT_EQ(std::system(("pdftotext '" + printed + "' '" + text + "'").c_str()), 0);
    EXPECT_NE(ReadFileBytes(text).find("Printed words"), std::string::npos);
    EXPECT_LE(MismatchShare(screen, RenderPoppler(printed, 1, 72, dir_.str())), 0.02);
}

}  // namespace
