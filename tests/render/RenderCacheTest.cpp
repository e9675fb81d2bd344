// What a renderer document keeps between drawings is bounded: decoded images
// up to 64 MB, whatever the size of each, and 64 fonts. Once pushed out, an
// image or a font is read from the file again when next drawn, which these
// tests see by changing its dictionary in between.

#include <gtest/gtest.h>

#include <string>

#include "tests/render/RenderCompare.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/FontFolder.h"
#include "tests/support/HeapInUse.h"

namespace {

using namespace vqtest;
using namespace vq::hft;

std::uint32_t PixelOf(const RgbImage& img, int x, int y)
{
    const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

using RenderCache = RenderTest;

TEST_F(RenderCache, ImagesAndFontsPastTheBoundsAreReadAgain)
{
    // Page 1 draws five gray images of 1,900 x 1,900 samples at their full
    // size (14.4 MB each when decoded: the fifth pushes the first out), one
    // of 2,300 x 2,300 (21 MB: kept, pushing two more out), then text in 65
    // Type3 fonts (the last pushes the first out). The images are clipped
    // to the page's lower half. Page 2 draws the first
    // image, the large one and the first font's "ab" again. Short image data
    // reads as black.
    std::string resources = "<< /XObject << ";
    std::string draw;
    PdfBuilder b("%PDF-1.7");
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) {
        resources += std::string("/") + names[i] + " " + std::to_string(10 + i) + " 0 R ";
        draw += "q 0 0 100 50 re W n 1900 0 0 1900 " + std::to_string(i * 20) + " 0 cm /" + names[i] + " Do Q ";
        b.Stream(10 + i, "/Type /XObject /Subtype /Image /Width 1900 /Height 1900 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                 "x");
    }
    resources += "/L 15 0 R >> /Font << ";
    draw += "q 0 0 100 50 re W n 2300 0 0 2300 0 20 cm /L Do Q BT ";
    b.Stream(15, "/Type /XObject /Subtype /Image /Width 2300 /Height 2300 /ColorSpace /DeviceGray /BitsPerComponent 8",
             "x");
    // Type3 fonts whose glyphs a and b are squares a glyph wide.
    b.Stream(16, "", "1000 0 d0 0 0 1000 1000 re f");
    for (int i = 0; i < 65; ++i) {
        resources += "/F" + std::to_string(i) + " " + std::to_string(20 + i) + " 0 R ";
        draw += "/F" + std::to_string(i) + " 1 Tf (a) Tj ";
        b.Object(20 + i, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                         "/CharProcs << /a 16 0 R /b 16 0 R >> /Encoding << /Differences [97 /a /b] >> "
                         "/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>");
    }
    resources += ">> >>";
    draw = "q 0 0 1 rg BT /F0 10 Tf 10 60 Td (ab) Tj ET Q " + draw + "ET";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources + " /Contents 4 0 R >>");
    b.Stream(4, "", draw);
    b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources + " /Contents 6 0 R >>");
    b.Stream(6, "", "q 0 0 100 50 re W n 1900 0 0 1900 0 0 cm /A Do Q q 0 0 100 50 re W n 2300 0 0 2300 0 20 cm /L Do Q 0 0 1 rg BT /F0 10 Tf 10 60 Td (ab) Tj ET");
    b.Section("/Root 1 0 R /Size 85");
    PDDoc doc = Open(b.Bytes());
    ASSERT_NE(doc, nullptr);
    const CosDoc cos = VqPDDocGetCosDoc(doc);

    // The renderer's document stays open across both pages, with its caches.
    auto& r = R();
    VFRDocument held = r.loadDocument(cos);
    const RgbImage first = RenderOurs(doc, 0, 72);
    EXPECT_EQ(PixelOf(first, 5, 95), 0x000000u);   // A
    EXPECT_EQ(PixelOf(first, 5, 75), 0x000000u);   // L
    EXPECT_EQ(PixelOf(first, 25, 35), 0x0000FFu);  // F0's b
    EXPECT_EQ(PixelOf(first, 45, 35), 0xFFFFFFu);

    // Inverted images, a wider a.
    const auto pair = [&](int a, int b) {
        const CosObj array = VqCosNewArray(cos, 0, 2);
        VqCosArrayPut(array, 0, VqCosNewInteger(cos, 0, a));
        VqCosArrayPut(array, 1, VqCosNewInteger(cos, 0, b));
        return array;
    };
    for (int n : {10, 15})
        VqCosDictPut(VqCosDocGetObjByID(cos, n), VqASAtomFromString("Decode"), pair(1, 0));
    VqCosDictPut(VqCosDocGetObjByID(cos, 20), VqASAtomFromString("Widths"), pair(3000, 1000));

    const RgbImage second = RenderOurs(doc, 1, 72);
    r.closeDocument(held);
    EXPECT_EQ(PixelOf(second, 5, 95), 0xFFFFFFu) << "the first image was kept past the budget";
    EXPECT_EQ(PixelOf(second, 5, 75), 0x000000u) << "an image drawn again within the budget was not kept";
    EXPECT_EQ(PixelOf(second, 45, 35), 0x0000FFu) << "the first font was kept past 64 fonts";
    VqPDDocClose(doc);
}

// A closed document's fonts go with it, whatever cairo keeps for reuse of
// the fonts it drew with: ten documents, each with the whole DejaVu Sans
// program embedded (700 KB, read and opened for each), drawn at three sizes
// and closed, leave the heap where one such document left it.
TEST_F(RenderCache, ClosedDocumentsLeaveNoFontsBehind)
{
    const std::string ttf = ReadFileBytes((kDejaVuFolder / "DejaVuSans.ttf").string());
    ASSERT_GT(ttf.size(), 500000u);
    PageFixture f;
    f.name = "embedded";
    f.content = "BT /F1 9 Tf 10 150 Td (Kept fonts) Tj /F1 14 Tf 0 -30 Td (go with) Tj /F1 30 Tf 0 -50 Td (the file) Tj ET";
    f.resources = "<< /Font << /F1 5 0 R >> >>";
    f.objects = {Plain(5, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
                          "/Widths " + WidthsOf(ttf, 32, 126) + " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>"),
                 Plain(6, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                          "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>"),
                 Stream(7, "/Length1 " + std::to_string(ttf.size()), ttf)};
    const std::string bytes = PdfOf(f);
    auto drawAndClose = [&] {
        PDDoc doc = Open(bytes);
        ASSERT_NE(doc, nullptr);
        const RgbImage img = RenderOurs(doc, 0, 96);
        VqPDDocClose(doc);
        // The text was drawn from the embedded program.
        long dark = 0;
        for (std::size_t i = 0; i < img.rgb.size(); i += 3)
            dark += img.rgb[i] < 128;
        EXPECT_GT(dark, 200);
    };
    drawAndClose();
    const std::size_t before = HeapInUse();
    for (int i = 0; i < 10; ++i)
        drawAndClose();
    const std::size_t after = HeapInUse();
    ProfileHeap();
    EXPECT_LT(after, before + (1u << 20)) << "ten closed documents kept " << (after - before) << " bytes";
}

}  // namespace
