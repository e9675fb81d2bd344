// Pictures in the .docx as the page shows them: every kind of image (masks
// of each sort, Decode arrays, deep samples, the colour spaces, JPEG 2000
// and JBIG2 data; turned, in a form, inline, at the opacity of the form
// around it) and a drawing of paths, its text left out, on a page made
// here, converted, its picture read back from word/media and held against
// poppler's drawing of the same area of the page.

#include <cairo.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "plugins/V5PDF2Word/DocxWriter.h"
#include "plugins/V5PDF2Word/PagePicture.h"
#include "tests/plugins/Pdf2WordFixture.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Jbig2Encoder.h"
#include "tests/support/JpxEncoder.h"
#include "tests/support/LongNamesPdf.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace plugintest {
namespace {

using v5pdf2word::CPdf2WordConverter;
using v5pdf2word::DocxWriter;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// width x height samples of one byte each from f(x, y).
template <class F>
std::string Samples(int width, int height, int components, F f)
{
    std::string s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                s += static_cast<char>(f(x, y, c));
    return s;
}

// 8 x 8 RGB quadrants: red, green above; blue, yellow below.
int Quadrant(int x, int y, int c)
{
    static const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    return colours[(y >= 4) * 2 + (x >= 4)][c];
}

// Rows of 1-bit samples, 8 to a byte, from bit(x, y).
template <class F>
std::string Bits(int width, int height, F bit)
{
    std::string s;
    for (int y = 0; y < height; ++y) {
        for (int x0 = 0; x0 < width; x0 += 8) {
            int byte = 0;
            for (int k = 0; k < 8; ++k)
                if (x0 + k < width && bit(x0 + k, y))
                    byte |= 0x80 >> k;
            s += static_cast<char>(byte);
        }
    }
    return s;
}

bool Checker(int x, int y) { return ((x / 2) + (y / 2)) % 2 == 1; }

std::string SrgbProfile()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// One stream object: number, dictionary entries, data.
struct Obj {
    int number;
    std::string dict;
    std::string data;
};

struct PictureCase {
    const char* name;
    std::string content;      // of the page, which is 200 points square
    std::vector<Obj> objects;  // 10 is the image /Im, 11 the form /Fm
    // Where the picture stands, points from the page's top-left corner.
    double left, top, width, height;
    // The share of pixels that may differ: edges cairo smooths and poppler
    // does not.
    double slack = 0.005;
    // Further entries of the page's resources.
    std::string resources = "";
    // The form's content as the picture shows it, its text left to the
    // document; empty when it is the form's own.
    std::string drawn = "";
};

const char* const kImage = "/Type /XObject /Subtype /Image ";
const char* const kPlace = "q 96 0 0 96 52 52 cm /Im Do Q";

std::vector<PictureCase> Cases()
{
    const std::string rgb8 = std::string(kImage) + "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
    const std::string quadrants = Samples(8, 8, 3, Quadrant);
    const std::string gray8 = std::string(kImage) + "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
    const std::string ramp = Samples(8, 8, 1, [](int x, int y, int) { return (x * 8 + y) * 4; });
    std::vector<PictureCase> cases = {
        {"a black image through a soft mask (a shadow)", kPlace,
         {{10, gray8 + "/SMask 12 0 R", std::string(64, '\0')}, {12, gray8, ramp}}, 52, 52, 96, 96},
        {"a stencil mask", kPlace,
         {{10, rgb8 + "/Mask 12 0 R", quadrants},
          {12, std::string(kImage) + "/Width 8 /Height 8 /ImageMask true", Bits(8, 8, Checker)}},
         52, 52, 96, 96},
        {"a colour-key mask", kPlace,
         {{10, gray8 + "/Mask [0 40]", Samples(8, 8, 1, [](int x, int y, int) { return Checker(x, y) ? 20 : 200; })}},
         52, 52, 96, 96},
        {"an image mask in the fill colour", std::string("0 0.5 1 rg ") + kPlace,
         {{10, std::string(kImage) + "/Width 8 /Height 8 /ImageMask true", Bits(8, 8, Checker)}}, 52, 52, 96, 96},
        {"a Decode array", kPlace, {{10, gray8 + "/Decode [1 0]", ramp}}, 52, 52, 96, 96},
        {"16-bit samples", kPlace,
         {{10, std::string(kImage) + "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 16",
           Samples(8, 8, 6, [](int x, int y, int c) { return Quadrant(x, y, c / 2); })}},
         52, 52, 96, 96},
        {"an Indexed colour space", kPlace,
         {{10,
           std::string(kImage) + "/Width 8 /Height 8 /BitsPerComponent 2 "
                                 "/ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFF00>]",
           Bits(16, 8, [](int x, int y) {
               const int index = (y >= 4) * 2 + (x / 2 >= 4);
               return (x % 2 == 0 ? index >> 1 : index) & 1;
           })}},
         52, 52, 96, 96},
        {"an ICC colour space", kPlace,
         {{10, std::string(kImage) + "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace [/ICCBased 12 0 R]",
           quadrants},
          {12, "/N 3", SrgbProfile()}},
         52, 52, 96, 96},
        {"a Lab colour space", kPlace,
         {{10,
           std::string(kImage) + "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint "
                                 "[0.9505 1 1.089] /Range [-128 127 -128 127] >>]",
           Samples(8, 8, 3, [](int x, int y, int c) {
               // L 50 and 90; a and b at +-60 (stored with 128 added).
               static const int lab[4][3] = {{128, 188, 188}, {230, 68, 188}, {128, 188, 68}, {230, 128, 128}};
               return lab[(y >= 4) * 2 + (x >= 4)][c];
           })}},
         52, 52, 96, 96},
        {"a CMYK colour space", kPlace,
         {{10, std::string(kImage) + "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
           Samples(8, 8, 4, [](int x, int y, int c) {
               static const int cmyk[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 0}};
               return cmyk[(y >= 4) * 2 + (x >= 4)][c];
           })}},
         52, 52, 96, 96},
        {"JPEG 2000 data", kPlace,
         {{10, rgb8 + "/Filter /JPXDecode",
           [&] {
               std::vector<int> samples;
               for (char c : quadrants)
                   samples.push_back(static_cast<unsigned char>(c));
               return vqtest::JpxCodestream(8, 8, 3, samples);
           }()}},
         52, 52, 96, 96},
        {"JBIG2 data", kPlace,
         {{10, std::string(kImage) + "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                     "/Filter /JBIG2Decode",
           [] {
               vqtest::jbig2::Bitmap page(16, 16);
               for (int y = 0; y < 16; ++y)
                   for (int x = 0; x < 16; ++x)
                       page.Set(x, y, Checker(x / 2, y / 2) || x == y);
               return vqtest::jbig2::GenericPage(page);
           }()}},
         52, 52, 96, 96},
        {"turned a quarter", "q 0 96 -96 0 148 52 cm /Im Do Q", {{10, rgb8, quadrants}}, 52, 52, 96, 96},
        {"turned by 30 degrees", "q 69.282 40 -40 69.282 85.359 45.359 cm /Im Do Q",
         {{10, rgb8 + "/SMask 12 0 R", quadrants}, {12, gray8, Samples(8, 8, 1, [](int, int, int) { return 255; })}},
         45.359, 45.359, 109.282, 109.282, 0.03},
        {"samples finer than the screen's", "q 24 0 0 24 88 88 cm /Im Do Q",
         {{10, std::string(kImage) + "/Width 96 /Height 96 /ColorSpace /DeviceGray /BitsPerComponent 1",
           Bits(96, 96, [](int x, int y) { return (x + y) % 2 == 1; })}},
         88, 88, 24, 24},
        {"in a form the page moves and halves", "q 1 0 0 1 20 10 cm /Fm Do Q",
         {{10, rgb8, quadrants},
          {11,
           "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [0.5 0 0 0.5 30 30] "
           "/Resources << /XObject << /Im 10 0 R >> >>",
           kPlace}},
         76, 86, 48, 48},
        {"an inline image", "q 96 0 0 96 52 52 cm BI /W 8 /H 8 /CS /RGB /BPC 8 ID\n" + quadrants + "\nEI Q", {},
         52, 52, 96, 96},
        {"at half opacity, set by the form it is drawn in", "q /Half gs /Fm Do Q",
         {{10, rgb8, quadrants},
          {11, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Im 10 0 R >> >>",
           kPlace}},
         52, 52, 96, 96, 0.005, "/ExtGState << /Half << /ca 0.5 >> >>"},
        {"under the fill opacity an earlier graphics state set, a later one setting the stroke's",
         "0 0 0 rg 40 40 120 120 re f /Fill gs /Stroke gs 0 0 1 rg 52 112 96 36 re f "
         "q 96 0 0 30 52 76 cm /Im Do Q q 52 52 96 20 re W n /Sh sh Q",
         {{10, rgb8, quadrants}}, 40, 40, 120, 120, 0.005,
         "/ExtGState << /Fill << /ca 0.5 >> /Stroke << /CA 0.5 >> >> /Shading << /Sh << /ShadingType 2 "
         "/ColorSpace /DeviceRGB /Coords [52 0 148 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
         "/C1 [0 1 0] /N 1 >> >> >>"},
        {"a drawing of paths in a form, its label left to the text", "/Fm Do",
         {{11,
           "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F << /Type /Font "
           "/Subtype /Type1 /BaseFont /Helvetica >> >> >>",
           "0 0 1 RG 4 w 52 52 96 96 re S 52 52 m 148 148 l S BT /F 20 Tf 70 90 Td (label) Tj ET"}},
         50, 50, 100, 100, 0.005, "", "0 0 1 RG 4 w 52 52 96 96 re S 52 52 m 148 148 l S"},
        {"a drawing of paths on the page, its label left to the text",
         "0 0 1 RG 4 w 52 52 96 96 re S 52 52 m 148 148 l S BT /F 20 Tf 70 90 Td (label) Tj ET", {}, 50, 50, 100, 100,
         0.005, "/Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>",
         "0 0 1 RG 4 w 52 52 96 96 re S 52 52 m 148 148 l S"},
    };
    return cases;
}

// The pixels of a PNG file's bytes over a white page.
bool ReadPicture(const std::string& png, vqtest::RgbImage* image)
{
    struct Reader {
        const std::string& bytes;
        std::size_t at = 0;
    } reader{png};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes.size() - r->at < length)
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes.data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    image->width = cairo_image_surface_get_width(s);
    image->height = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    image->pixels.clear();
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            const unsigned a = alpha ? p >> 24 : 255;
            // Premultiplied: white shows through what the picture leaves.
            for (int shift : {16, 8, 0})
                image->pixels.push_back(static_cast<unsigned char>(((p >> shift) & 0xFF) + 255 - a));
        }
    cairo_surface_destroy(s);
    return true;
}

// EMUs of a length in points.
long Emu(double points) { return std::lround(points * 12700); }

class Pdf2WordPictures : public Pdf2WordTest {
protected:
    void SetUp() override
    {
        Pdf2WordTest::SetUp();
        if (!vqtest::HavePdftoppm())
            GTEST_SKIP() << "pdftoppm is not installed";
        State().drawForms = true;
    }

    // The page of the case written and opened; with textless, the page as
    // its picture shows it, written only.
    PDDoc Open(const PictureCase& c, const std::string& file, bool textless = false)
    {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        std::string xobjects;
        for (const Obj& o : c.objects) {
            if (o.number == 10)
                xobjects += "/Im 10 0 R ";
            if (o.number == 11)
                xobjects += "/Fm 11 0 R ";
        }
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << " +
                        xobjects + ">> " + c.resources + " >> >>");
        // What the picture shows stands for the form's content, or for the
        // page's when there is no form.
        const bool inForm = std::any_of(c.objects.begin(), c.objects.end(), [](const Obj& o) { return o.number == 11; });
        b.Stream(4, "", textless && !inForm ? c.drawn : c.content);
        for (const Obj& o : c.objects)
            b.Stream(o.number, o.dict, textless && o.number == 11 ? c.drawn : o.data);
        b.Section("/Root 1 0 R");
        dir_.write(file, b.Bytes());
        if (textless)
            return nullptr;
        const std::string path = dir_.str() + "/" + file;
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        PDDoc pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        return pd;
    }

    bool Convert(PDDoc pd, const std::string& out)
    {
        CPdf2WordConverter c(std::make_unique<DocxWriter>([](const std::string&) { return true; }));
        c.SetPump([] {});
        // Text boxes: the picture stands where the page has it.
        c.SetOptions(true, true, true, false, false);
        return c.Run(pd, -1, out.c_str());
    }

    vqtest::TempDir dir_{"pdf2word-pictures"};
};

TEST_F(Pdf2WordPictures, EveryKindIsWrittenAsThePageShowsItWhereItStands)
{
    int n = 0;
    for (const PictureCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string stem = "case" + std::to_string(++n);
        PDDoc pd = Open(c, stem + ".pdf");
        ASSERT_NE(pd, nullptr);
        const std::string docx = dir_.str() + "/" + stem + ".docx";
        const bool converted = Convert(pd, docx);
        vq::hft::VqPDDocClose(pd);
        ASSERT_TRUE(converted);
        vqtest::RgbImage ours;
        ASSERT_TRUE(ReadPicture(vqtest::CommandOutput("unzip -p " + Quote(docx) + " word/media/image1.png"), &ours))
            << vqtest::CommandOutput("unzip -l " + Quote(docx));

        // Placed where the page has it, at its size, behind the text that
        // the page draws over it.
        const std::string xml = vqtest::CommandOutput("unzip -p " + Quote(docx) + " word/document.xml");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(xml, m,
                                      std::regex("behindDoc=\"1\".*?<wp:positionH relativeFrom=\"page\"><wp:posOffset>(-?[0-9]+)<"
                                                 ".*?<wp:posOffset>(-?[0-9]+)<.*?<wp:extent cx=\"([0-9]+)\" "
                                                 "cy=\"([0-9]+)\"")));
        EXPECT_NEAR(std::stol(m[1]), Emu(c.left), 300);
        EXPECT_NEAR(std::stol(m[2]), Emu(c.top), 300);
        EXPECT_NEAR(std::stol(m[3]), Emu(c.width), 300);
        EXPECT_NEAR(std::stol(m[4]), Emu(c.height), 300);

        // Drawn as poppler draws that area of the page, at the picture's own
        // resolution.
        const int dpi = static_cast<int>(std::lround(72.0 * ours.width / c.width));
        const auto px = [&](double points) { return static_cast<int>(std::lround(points * dpi / 72.0)); };
        vqtest::RgbImage theirs;
        const std::string shown = c.drawn.empty() ? stem + ".pdf" : stem + "-drawn.pdf";
        if (!c.drawn.empty())
            Open(c, shown, true);
        ASSERT_TRUE(vqtest::RenderPage(dir_.str() + "/" + shown, 1, dpi, dir_.str() + "/" + stem + "-poppler",
                                       &theirs,
                                       "-x " + std::to_string(px(c.left)) + " -y " + std::to_string(px(c.top)) +
                                           " -W " + std::to_string(ours.width) + " -H " +
                                           std::to_string(ours.height)));
        ASSERT_EQ(theirs.width, ours.width);
        ASSERT_EQ(theirs.height, ours.height);
        // The edges of paths each renderer smooths its own way.
        if (!c.drawn.empty())
            vqtest::EqualPartlyCovered(&ours, &theirs);
        EXPECT_LE(vqtest::DifferingPixels(ours, theirs), c.slack * ours.width * ours.height)
            << ours.width << " x " << ours.height << " at " << dpi << " dpi";
    }
}

// A form that draws itself, with text in it: the walk of the page and the
// rewriting of the form without its text both end, and the drawing shows.
TEST_F(Pdf2WordPictures, AFormThatDrawsItselfEndsAndItsDrawingShows)
{
    const PictureCase c{"a form drawing itself", "/Fm Do",
                        {{11,
                          "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Fm 11 0 R >> "
                          "/Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                          "0 0 1 RG 4 w 52 52 m 148 148 l S BT /F 20 Tf 70 90 Td (label) Tj ET /Fm Do"}},
                        50, 50, 100, 100};
    PDDoc pd = Open(c, "itself.pdf");
    ASSERT_NE(pd, nullptr);
    const std::string docx = dir_.str() + "/itself.docx";
    const bool converted = Convert(pd, docx);
    vq::hft::VqPDDocClose(pd);
    EXPECT_TRUE(converted);
    vqtest::RgbImage ours;
    EXPECT_TRUE(ReadPicture(vqtest::CommandOutput("unzip -p " + Quote(docx) + " word/media/image1.png"), &ours));
}

// A page whose fonts, images, forms and other resources are named beyond
// what an atom holds: its words reach the document, the form's too, and
// what it draws becomes pictures, as with short names.
TEST_F(Pdf2WordPictures, ResourcesNamedBeyondAnAtomGiveTheirWordsAndPictures)
{
    for (const std::size_t length : {20, 140, 300}) {
        SCOPED_TRACE(length);
        const std::string stem = "names" + std::to_string(length);
        dir_.write(stem + ".pdf", vqtest::LongNamesPdf(length));
        const VqASPathName name = vq::hft::VqASFileSysCreatePathName(
            nullptr, vq::hft::VqASAtomFromString("Cstring"), (dir_.str() + "/" + stem + ".pdf").c_str(), nullptr);
        PDDoc pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        ASSERT_NE(pd, nullptr);
        const std::string docx = dir_.str() + "/" + stem + ".docx";
        const bool converted = Convert(pd, docx);
        vq::hft::VqPDDocClose(pd);
        ASSERT_TRUE(converted);
        const std::string xml = vqtest::CommandOutput("unzip -p " + Quote(docx) + " word/document.xml");
        std::string text;
        const std::regex run("<w:t[^>]*>([^<]*)</w:t>");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), run); it != std::sregex_iterator(); ++it)
            text += (*it)[1].str() + " ";
        for (const char* word : {"Issue", "6151", "drawn", "names", "inside", "form"})
            EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
        EXPECT_NE(vqtest::CommandOutput("unzip -l " + Quote(docx)).find("word/media/image1.png"), std::string::npos);
    }
}

// A picture's pixels follow the image's own samples as placed, within the
// screen's and print's resolutions and a bound on the whole.
TEST(Pdf2WordPictureSize, FollowsTheImagesOwnSamplesWithinBounds)
{
    struct Row {
        const char* name;
        double boxW, boxH;
        int samplesW, samplesH;
        double sideU, sideV;
        int width, height;
    } rows[] = {
        {"coarse samples take the screen's 72 per inch", 96, 96, 8, 8, 96, 96, 96, 96},
        {"fine samples keep theirs", 24, 24, 72, 72, 24, 24, 72, 72},
        {"finer than print's 300 per inch are drawn at 300", 72, 72, 3000, 3000, 72, 72, 300, 300},
        {"a turned image counts along its own sides", 100, 50, 100, 400, 50, 100, 400, 200},
        {"a huge page stays within the bound", 7200, 7200, 30000, 30000, 7200, 7200, 4096, 4096},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int w = 0, h = 0;
        v5pdf2word::PictureSize(r.boxW, r.boxH, r.samplesW, r.samplesH, r.sideU, r.sideV, w, h);
        EXPECT_EQ(w, r.width);
        EXPECT_EQ(h, r.height);
    }
}

}  // namespace
}  // namespace plugintest
