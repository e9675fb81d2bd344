// Images decoded into cairo surfaces: sample depths, Decode arrays, filters
// (the core's, RunLength, JPX, JBIG2), inline abbreviations, every kind of
// mask, and hostile sizes refused or reduced fast.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/paint/VqPaintCodecs.h"
#include "render/paint/VqPaintFunction.h"
#include "render/paint/VqPaintImage.h"
#include "tests/render/PaintTestSupport.h"
#include "tests/support/Bounded.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Jbig2Encoder.h"
#include "tests/support/JpxEncoder.h"
#include "tests/support/TempDir.h"

namespace {

using vqtest::PaintTest;
using vqtest::PdfBuilder;

// Encodes bytes for ASCIIHexDecode, two digits each, and ends with the > that marks the end of the
// data.
std::string Hex(const std::string& bytes)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    // The loop variable is unsigned so that bytes from 0x80 up give indexes 8 to 15 after the
    // shift. A signed char would give a negative index.
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s + ">";
}

// Makes raw sample data from numbers, zeros included, which a plain string literal would cut
// short.
std::string B(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += static_cast<char>(b);
    return s;
}

// RunLength: one literal run, one repeated run, the end marker.
std::string RunLength(const std::string& literal, int repeat, char value)
{
    std::string s;
    // A length byte n announces n + 1 literal bytes, so two bytes are written as 1. The literal
    // must hold 1 to 128 bytes; an empty one would turn into the code of a repeated run.
    s += static_cast<char>(literal.size() - 1);
    s += literal;
    // A length byte above 128 means 257 minus that many copies of the next byte: three copies are
    // written as 254. The repeat count must therefore be 2 to 128.
    s += static_cast<char>(257 - repeat);
    s += value;
    s += static_cast<char>(128);
    return s;
}

// Pixel (x, y) as 0xAARRGGBB (premultiplied), or the A8 value.
std::uint32_t Pixel(cairo_surface_t* s, int x, int y)
{
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    // Rows can be padded, so addresses are counted in strides and not in widths.
    const int stride = cairo_image_surface_get_stride(s);
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8)
        return d[y * stride + x];
    std::uint32_t v;
    // Cairo stores an ARGB32 pixel as one 32-bit number in native byte order. Copying it whole
    // lets the expected values be written as 0xAARRGGBB on any machine, without an unaligned read.
    std::memcpy(&v, d + y * stride + 4 * x, 4);
    return v;
}

// Holds the latest decoded image and its error text for the tests. The fixture owns the surface:
// it is released before the next decode and at the end of the test, so a test may decode many
// images in turn and must not keep the pointer.
class PaintImage : public PaintTest {
protected:
    void TearDown() override
    {
        if (img.surface)
            cairo_surface_destroy(img.surface);
        // The base class still has its own cleaning up to do, and it runs after the surface is
        // gone.
        PaintTest::TearDown();
    }
    // Clears the previous image and error first, so that a failed decode cannot pass a check with
    // leftovers from an earlier one.
    bool Decode(const vr::ImageInput& in)
    {
        if (img.surface)
            cairo_surface_destroy(img.surface);
        img = {};
        error.clear();
        return vr::DecodeImage(*cache_, in, &img, &error);
    }
    // Decodes an image object of the open document. The inline fields and the resources keep their
    // defaults, so this path suits images whose colour space needs no lookup by name.
    bool DecodeObject(int number)
    {
        vr::ImageInput in;
        in.stream = Obj(number);
        return Decode(in);
    }
    vr::DecodedImage img;
    std::string error;
};

// One image and its expected result. The pixels must number w times h, because the test indexes
// them by that product.
struct ImageCase {
    const char* what;
    std::string dict;
    std::string data;
    int w, h;
    std::vector<std::uint32_t> pixels;  // row by row
};

TEST_F(PaintImage, DecodesEachDepthDecodeAndFilter)
{
    const std::string common = "/Type /XObject /Subtype /Image ";
    // Worked samples: 0x1B is 00 01 10 11 in pairs of bits, which gives grays 0, 0x55, 0xAA and
    // 0xFF. In the 1-bit row, 0xA0 supplies 1, 0, 1 and five bits of padding, and the second row
    // starts afresh at 0x40. Indexed 0x12 0x00 picks entries 1, 2 and 0: green, blue, red. With
    // Decode [1 0], index 0 becomes entry 1. The colour key [100 200] takes out 150 and keeps 50
    // and 250.
    const std::vector<ImageCase> cases = {
        {"gray 8", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", B({0, 255, 128, 64}), 2, 2,
         {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF404040}},
        {"gray 1, rows padded", "/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", B({0xA0, 0x40}), 3,
         2, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}},
        {"gray 2", "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2", B({0x1B}), 4, 1,
         {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
        {"gray 4 with Decode inverted", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 /Decode [1 0]",
         B({0x0F}), 2, 1, {0xFFFFFFFF, 0xFF000000}},
        {"gray 16", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", B({0xFF, 0xFF, 0x80, 0x00}), 2,
         1, {0xFFFFFFFF, 0xFF808080}},
        {"rgb 8", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", B({255, 0, 0, 0, 0, 255}), 2, 1,
         {0xFFFF0000, 0xFF0000FF}},
        {"rgb 16", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16", B({0, 0, 0xFF, 0xFF, 0, 0}), 1,
         1, {0xFF00FF00}},
        {"cmyk 8", "/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8", B({0, 0, 0, 0}), 1, 1,
         {0xFFFFFFFF}},
        {"indexed 4", "/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] /BitsPerComponent 4",
         B({0x12, 0x00}), 3, 1, {0xFF00FF00, 0xFF0000FF, 0xFFFF0000}},
        {"indexed 8 with Decode", "/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
                                  "/BitsPerComponent 8 /Decode [1 0]",
         B({0}), 1, 1, {0xFF00FF00}},
        {"short data reads as zeros", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", B({255}), 2,
         2, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000}},
        {"ASCIIHex through the core", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                      "/Filter /ASCIIHexDecode",
         "FF00>", 2, 1, {0xFFFFFFFF, 0xFF000000}},
        {"RunLength of ours", "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode",
         RunLength(B({0, 255}), 2, static_cast<char>(128)), 4, 1, {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF808080}},
        {"core filter then RunLength", "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                       "/Filter [/ASCIIHexDecode /RunLengthDecode]",
         Hex(RunLength(B({255}), 3, 0)), 4, 1, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000}},
        {"colour-key mask", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [100 200]",
         B({50, 150, 250}), 3, 1, {0xFF323232, 0x00000000, 0xFFFAFAFA}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.what);
        PdfBuilder b = Builder();
        b.Stream(3, common + c.dict, c.data);
        Open(b);
        ASSERT_TRUE(DecodeObject(3)) << error;
        EXPECT_FALSE(img.stencil);
        // The size is asserted before the pixels are read, since Pixel does no range check of its
        // own.
        ASSERT_EQ(img.width, c.w);
        ASSERT_EQ(img.height, c.h);
        for (int i = 0; i < c.w * c.h; ++i)
            EXPECT_EQ(Pixel(img.surface, i % c.w, i / c.w), c.pixels[i]) << "pixel " << i;
    }
}

TEST_F(PaintImage, InlineImagesTakeAbbreviationsAndNamedSpaces)
{
    PdfBuilder b = Builder();
    // Filters run in the order listed, hex first and run lengths second, so the data below is
    // built the other way round. The key /I here asks for interpolation, while /I inside the
    // colour space array of object 5 means Indexed.
    b.Object(3, "<< /W 2 /H 1 /BPC 8 /CS /RGB /F [/AHx /RL] /I true >>");
    b.Object(4, "<< /W 2 /H 1 /BPC 1 /IM true /D [1 0] >>");
    // A palette of two gray entries, 0x00 and 0xFF. The name /Pal has a meaning only through these
    // resources.
    b.Object(5, "<< /ColorSpace << /Pal [/I /G 1 <00FF>] >> >>");
    b.Object(6, "<< /W 2 /H 1 /BPC 8 /CS /Pal >>");
    Open(b);
    // The literal run is one red pixel and the repeated run of three zeros is one black pixel.
    const std::string rgb = Hex(RunLength(B({255, 0, 0}), 3, 0));
    vr::ImageInput in;
    in.inlineDict = Obj(3);
    // The input refers to the bytes of the string, which has to stay alive and unchanged until
    // Decode returns.
    in.inlineData = reinterpret_cast<const std::uint8_t*>(rgb.data());
    in.inlineSize = rgb.size();
    ASSERT_TRUE(Decode(in)) << error;
    EXPECT_TRUE(img.interpolate);
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0xFF000000u);

    const std::string mask = B({0x80});
    // The same input is reused, so the dictionary, the pointer and the size must be replaced
    // together; a leftover size would belong to the previous data.
    in.inlineDict = Obj(4);
    in.inlineData = reinterpret_cast<const std::uint8_t*>(mask.data());
    in.inlineSize = mask.size();
    ASSERT_TRUE(Decode(in)) << error;
    EXPECT_TRUE(img.stencil);
    EXPECT_EQ(Pixel(img.surface, 0, 0), 255u);  // Decode [1 0]: 1 paints
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0u);

    const std::string indexed = B({1, 0});
    in.inlineDict = Obj(6);
    // Resources are supplied just for this image, the one whose colour space is a name to be
    // looked up.
    in.resources = Obj(5);
    in.inlineData = reinterpret_cast<const std::uint8_t*>(indexed.data());
    in.inlineSize = indexed.size();
    ASSERT_TRUE(Decode(in)) << error;
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0xFF000000u);
}

TEST_F(PaintImage, InlineFiltersKeepWorkingAcrossManyImages)
{
    // Every inline image with a filter makes a temporary stream; the
    // scratch document they live in is renewed along the way.
    PdfBuilder b = Builder();
    b.Object(3, "<< /W 1 /H 1 /BPC 8 /CS /G /F /AHx >>");
    Open(b);
    // The gray value changes from one image to the next, so data left over from the previous
    // stream would show up as a wrong pixel.
    for (int i = 0; i < 1100; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X>", i % 256);
        vr::ImageInput in;
        in.inlineDict = Obj(3);
        in.inlineData = reinterpret_cast<const std::uint8_t*>(hex);
        // The length leaves out the terminating zero, so the data ends at the > marker.
        in.inlineSize = std::strlen(hex);
        ASSERT_TRUE(Decode(in)) << i << ": " << error;
        const std::uint32_t g = static_cast<std::uint32_t>(i % 256);
        // One gray sample fills red, green and blue alike under full alpha: 0x12 becomes
        // 0xFF121212.
        ASSERT_EQ(Pixel(img.surface, 0, 0), 0xFF000000u | g << 16 | g << 8 | g) << i;
    }
}

TEST_F(PaintImage, MasksGiveTheImageItsAlpha)
{
    const std::string img2 = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 ";
    PdfBuilder b = Builder();
    // Without Decode a 0 sample paints. 0x40 starts with the bits 0, 1 and 0x80 with 1, 0, so the
    // painted pixels are the top left and the bottom right.
    b.Stream(3, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true", B({0x40, 0x80}));
    // A 1x1 image with a 2x2 stencil Mask: the result takes the mask's size.
    b.Stream(4, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Mask 5 0 R",
             B({0, 0, 255}));
    // The bits are the opposite of object 3's and so is Decode, which means the same diagonal is
    // painted.
    b.Stream(5, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /Decode [1 0]", B({0x80, 0x40}));
    b.Stream(6, img2 + "/SMask 7 0 R", B({255, 255}));
    // Alpha 51 of 255 is 0.2, so white under it is stored premultiplied as 0x33 in all four
    // channels.
    b.Stream(7, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             B({255, 51}));
    // Matte: colours were blended with black by the alpha; 102 at alpha 0.4 was 255.
    b.Stream(8, img2 + "/SMask 9 0 R", B({102, 102}));
    b.Stream(9, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                "/Matte [0]",
             B({102, 255}));
    // A broken soft mask leaves the image opaque.
    b.Stream(10, img2 + "/SMask 11 0 R", B({0, 0}));
    // Three bits per component is not a valid depth. Its data is zero, so a mask that was used
    // after all would make the image transparent, not merely different in shade.
    b.Stream(11, "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3", B({0}));
    Open(b);

    ASSERT_TRUE(DecodeObject(3)) << error;
    EXPECT_TRUE(img.stencil);
    EXPECT_EQ(Pixel(img.surface, 0, 0), 255u);
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0u);
    EXPECT_EQ(Pixel(img.surface, 0, 1), 0u);
    EXPECT_EQ(Pixel(img.surface, 1, 1), 255u);

    ASSERT_TRUE(DecodeObject(4)) << error;
    // The single blue pixel is repeated over the mask's grid, so the finer shape of the mask is
    // kept.
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0u);
    EXPECT_EQ(Pixel(img.surface, 0, 1), 0u);
    EXPECT_EQ(Pixel(img.surface, 1, 1), 0xFF0000FFu);

    ASSERT_TRUE(DecodeObject(6)) << error;
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0x33333333u);

    ASSERT_TRUE(DecodeObject(8)) << error;
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0x66666666u);  // 255 at alpha 0.4, premultiplied
    // At full alpha removing the matte changes nothing, so 102 stays 0x66.
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0xFF666666u);

    ASSERT_TRUE(DecodeObject(10)) << error;
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFF000000u);
}

// A 2x1 JPX codestream written by OpenJPEG.
std::string JpxFixture(int components, const std::vector<int>& samples)
{
    // Samples are interleaved by pixel: for three components the first three numbers are the left
    // pixel and the next three the right one. The list must therefore hold twice the number of
    // components.
    return vqtest::JpxCodestream(2, 1, components, samples);
}

// A JBIG2 page of `w` x `h` holding only its page information segment,
// all pixels of the default value.
std::string Jbig2Page(int w, int h, bool black)
{
    std::string s = B({0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19});
    // Appends a number with its high byte first. The four calls below write 16 bytes, which with
    // the flag byte and the last two make 19, the length that ends the header above. Adding or
    // removing a field means changing that length too.
    const auto u32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s += static_cast<char>((v >> shift) & 0xFF);
    };
    u32(static_cast<std::uint32_t>(w));
    u32(static_cast<std::uint32_t>(h));
    u32(0);
    u32(0);
    s += static_cast<char>(black ? 0x04 : 0x00);
    s += B({0, 0});
    return s;
}

TEST_F(PaintImage, JpxAndJbig2DecodeInsideTheRenderer)
{
    const std::string rgb = JpxFixture(3, {255, 0, 0, 0, 0, 255});
    const std::string gray = JpxFixture(1, {0, 200});
    const std::string rgba = JpxFixture(4, {0, 255, 0, 255, 0, 255, 0, 0});
    // An empty codestream means the encoder failed. Stopping here keeps that apart from a fault of
    // the decoder under test.
    ASSERT_FALSE(rgb.empty());
    ASSERT_FALSE(gray.empty());
    ASSERT_FALSE(rgba.empty());
    PdfBuilder b = Builder();
    const std::string common = "/Type /XObject /Subtype /Image /Width 2 /Height 1 ";
    // No colour space is given, so the colours have to come from the codestream. Object 4 names
    // its colour space instead.
    b.Stream(3, common + "/Filter /JPXDecode", rgb);
    b.Stream(4, common + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode", gray);
    // SMaskInData 1 makes the fourth component the alpha: the left pixel is opaque green, and the
    // right one is blue at alpha 0, which premultiplies to zero.
    b.Stream(5, common + "/Filter /JPXDecode /SMaskInData 1", rgba);
    b.Stream(6, common + "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", Jbig2Page(2, 1, true));
    b.Stream(7, common + "/ImageMask true /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 8 0 R >>",
             Jbig2Page(2, 1, true));
    // An empty stream of globals is legal input and must not stop object 7 from decoding.
    b.Stream(8, "", "");
    b.Stream(9, common + "/Filter /JPXDecode", "not a JPX codestream at all");
    b.Stream(10, common + "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", "\xff\xff\xff\xff garbage");
    Open(b);

    ASSERT_TRUE(DecodeObject(3)) << error;
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0xFF0000FFu);
    ASSERT_TRUE(DecodeObject(4)) << error;
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0xFFC8C8C8u);
    ASSERT_TRUE(DecodeObject(5)) << error;
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(img.surface, 1, 0), 0x00000000u);
    // JBIG2's black reads as black: sample 0 of a gray image, painted by a stencil.
    ASSERT_TRUE(DecodeObject(6)) << error;
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFF000000u);
    ASSERT_TRUE(DecodeObject(7)) << error;
    EXPECT_TRUE(img.stencil);
    // The page is all black, and black reads as sample 0, which a stencil without Decode paints.
    EXPECT_EQ(Pixel(img.surface, 1, 0), 255u);
    EXPECT_FALSE(DecodeObject(9));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DecodeObject(10));
}

// JBIG2 pages whose regions are refined or drawn from patterns decode to
// the bitmaps they were written from. The reference decoder reads each
// fixture first, so a fault of the fixture writer shows as such.
TEST(Jbig2Pages, RefinedAndHalftonePagesDecodeToWhatWasWritten)
{
    namespace jb = vqtest::jbig2;
    jb::Bitmap first(64, 48), whole(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            first.Set(x, y, (x / 6 + y / 6) % 2);
            // Inside a disc around (30, 20) the refined page is black; elsewhere it equals the
            // checkerboard. Refinement thus has both changed and unchanged areas to code.
            whole.Set(x, y, (x - 30) * (x - 30) + (y - 20) * (y - 20) < 200 ? 1 : first.At(x, y));
        }
    std::vector<jb::Bitmap> symbols;
    for (int k = 0; k < 3; ++k) {
        // The three symbols are 10, 11 and 12 pixels wide, and their diagonals are shifted by k,
        // so taking the wrong symbol or width shows in the result.
        jb::Bitmap sym(10 + k, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < sym.width; ++x)
                sym.Set(x, y, x < 2 || y < 2 || (x + y + k) % 4 == 0);
        symbols.push_back(sym);
    }
    // Symbol 1 with a block of 5 by 6 pixels filled in. Its size stays the same, and only the two
    // instances of symbol 1 are refined to it.
    jb::Bitmap changed = symbols[1];
    for (int y = 4; y < 10; ++y)
        for (int x = 4; x < 9; ++x)
            changed.Set(x, y, 1);
    std::vector<jb::Placement> placements;
    jb::Bitmap text(80, 40);
    for (int i = 0; i < 6; ++i) {
        // Six instances use the symbols 0, 1, 2 twice. They step 13 pixels to the right, and the
        // last three sit 18 pixels lower. The last one starts at x 67 and is 12 wide, so it ends
        // at 78, inside the region of 80.
        jb::Placement p{i % 3, 2 + i * 13, 4 + (i / 3) * 18};
        // The placement holds a pointer to this local bitmap, which must outlive the call that
        // writes the page.
        if (i % 3 == 1)
            p.refined = &changed;
        placements.push_back(p);
        // The expected text is drawn from the same bitmaps that are given to the encoder, the
        // refined one where there is one.
        const jb::Bitmap& drawn = p.refined ? *p.refined : symbols[static_cast<std::size_t>(p.symbol)];
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x)
                if (drawn.At(x, y))
                    text.Set(p.x + x, p.y + y, 1);
    }
    // A turned grid reaching past the region on every side: the cells
    // wholly outside are skipped when asked.
    std::vector<jb::Bitmap> patterns;
    // Pattern k has 2k black pixels out of 16, filled row by row, so pattern 0 is blank and
    // pattern 7 has 14.
    for (int k = 0; k < 8; ++k) {
        jb::Bitmap dot(4, 4);
        for (int j = 0; j < 2 * k; ++j)
            dot.Set(j % 4, j / 4, 1);
        patterns.push_back(dot);
    }
    // Positions and steps are in 1/256 of a pixel: -12 * 256 is 12 pixels before the edge, and 3 *
    // 256 + 128 is a step of 3.5 pixels.
    const jb::HalftoneGrid grid{14, 14, -12 * 256, 4 * 256, 3 * 256 + 128, 2 * 256};
    std::vector<int> gray(14 * 14);
    jb::Bitmap halftone(40, 36);
    for (int m = 0; m < 14; ++m)
        for (int n = 0; n < 14; ++n) {
            // Moving along a row or a column changes both coordinates, which is what turns the
            // grid. The shift by 8 goes back to whole pixels.
            const int x = (grid.x + m * grid.ry + n * grid.rx) >> 8, y = (grid.y + m * grid.rx - n * grid.ry) >> 8;
            // A cell is 4 by 4, so it is outside when it ends at or before 0 or starts at or past
            // 40 across or 36 down. A cell that overlaps the edge still counts as inside.
            const bool outside = x + 4 <= 0 || x >= 40 || y + 4 <= 0 || y >= 36;
            // Cells outside get the blank pattern, so one array of values and one expected bitmap
            // serve both the page that skips them and the page that codes them. Inside,
            // neighbouring cells differ: m 1 and n 2 give 13 % 8 = 5.
            const int v = outside ? 0 : (m * 3 + n * 5) % 8;
            gray[static_cast<std::size_t>(m) * 14 + n] = v;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    if (patterns[static_cast<std::size_t>(v)].At(i, j))
                        halftone.Set(x + i, y + j, 1);
        }
    const auto coded = jb::SymbolPage(symbols, placements, 80, 40);
    const auto skipped = jb::HalftonePage(patterns, grid, gray, 40, 36, true);
    const auto dense = jb::HalftonePage(patterns, grid, gray, 40, 36, false);
    struct Case {
        const char* what;
        std::string page, globals;
        // A reference to a bitmap declared above, which therefore has to outlive the table.
        const jb::Bitmap& want;
    };
    const Case cases[] = {
        {"a page refined from its generic region", jb::RefinedPage(first, whole, 0, 0), "", whole},
        {"a text region with refined instances", coded.page, coded.globals, text},
        {"a halftone region with skipped cells", skipped.page, skipped.globals, halftone},
        {"a halftone region coding every cell", dense.page, dense.globals, halftone},
    };
    vqtest::TempDir dir("vq-jbig2");
    // Where the jbig2dec command cannot be run, the check of the fixtures is left out and the
    // decoder is still tested against the expected bitmaps.
    const bool reference = vqtest::CommandSucceeds("jbig2dec --version");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Returns 1 for black whichever way the bits are meant. Rows are packed with the leftmost
        // pixel in the high bit: x 10 is bit 5 of the row's second byte. The PBM file writes black
        // as 1 and the decoder under test writes it as 0.
        const auto black = [&](const std::uint8_t* bits, int stride, int x, int y, bool oneIsBlack) {
            const int bit = (bits[static_cast<std::size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
            return oneIsBlack ? bit : 1 - bit;
        };
        // Counts the wrong pixels, so a bad page gives one failure with a number instead of
        // thousands of separate ones.
        const auto differing = [&](const std::uint8_t* bits, int stride, bool oneIsBlack) {
            int n = 0;
            for (int y = 0; y < c.want.height; ++y)
                for (int x = 0; x < c.want.width; ++x)
                    n += black(bits, stride, x, y, oneIsBlack) != c.want.At(x, y);
            return n;
        };
        if (reference) {
            const std::string page = dir.write("page.jb2", c.page).string();
            // Pages without globals leave this empty, and the command then names the page file
            // alone.
            const std::string globals = c.globals.empty() ? "" : dir.write("globals.jb2", c.globals).string();
            const std::string pbm = dir.str() + "/out.pbm";
            ASSERT_TRUE(vqtest::CommandSucceeds("jbig2dec -q -e -t pbm -o " + pbm + " " + globals + " " + page));
            std::ifstream in(pbm, std::ios::binary);
            const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A binary PBM file starts with this text and the packed bits follow at once. The
            // header is asserted because the pixel pointer below is placed by its length.
            const std::string head = "P4\n" + std::to_string(c.want.width) + " " + std::to_string(c.want.height) + "\n";
            ASSERT_EQ(out.compare(0, head.size(), head), 0);
            EXPECT_EQ(differing(reinterpret_cast<const std::uint8_t*>(out.data() + head.size()), (c.want.width + 7) / 8,
                                true),
                      0)
                << "the fixture writer's output";
        }
        vr::Jbig2Page decoded;
        std::string error;
        const std::vector<std::uint8_t> globals(c.globals.begin(), c.globals.end());
        ASSERT_TRUE(vr::DecodeJbig2(reinterpret_cast<const std::uint8_t*>(c.page.data()), c.page.size(), globals,
                                    64u << 20, &decoded, &error))
            << error;
        // The comparison walks the expected size, so the decoded page must be that large before
        // its bits are read.
        ASSERT_EQ(decoded.width, c.want.width);
        ASSERT_EQ(decoded.height, c.want.height);
        EXPECT_EQ(differing(decoded.bits.data(), decoded.stride, false), 0);
    }
}

TEST_F(PaintImage, BrokenImagesReportFailure)
{
    // Each dictionary breaks one thing: a zero width, no colour space, a depth of 3, a Pattern
    // space, an unknown filter, JPX followed by another filter, or a mask of 8 bits. The last
    // dictionary is valid, but its data is not a Flate stream.
    const std::vector<std::string> dicts = {
        "/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
        "/Width 1 /Height 1 /BitsPerComponent 8",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3",
        "/Width 1 /Height 1 /ColorSpace /Pattern /BitsPerComponent 8",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /Frobnicate",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/JPXDecode /FlateDecode]",
        "/Width 1 /Height 1 /ImageMask true /BitsPerComponent 8",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
    };
    for (const std::string& d : dicts) {
        SCOPED_TRACE(d);
        PdfBuilder b = Builder();
        // Three bytes are more than a 1 x 1 gray image needs, so a row does not fail merely for
        // lack of data.
        b.Stream(3, "/Type /XObject /Subtype /Image " + d, "xyz");
        Open(b);
        EXPECT_FALSE(DecodeObject(3));
        EXPECT_FALSE(error.empty());
        // A failure must leave no surface behind, so that the caller has nothing to release.
        EXPECT_EQ(img.surface, nullptr);
    }
}

// Each image is decoded in a child under a bound on its processor time and memory,
// sized so that the decoder without the check the row names runs past them.
TEST_F(PaintImage, HugeImagesAreRefusedOrReducedWithinTheirBounds)
{
    struct Case {
        const char* what;
        std::string dict;
        std::string data;
        int w, h;  // the surface made, or 0 when the image is refused
    };
    // For the reduced images, 70000 samples taken every third make 23334, while every second would
    // make 35000, still above cairo's limit of 32767. A mask of 8200 x 8200 is 67,240,000 pixels,
    // and half of each side leaves 4100 x 4100. In the last row image and mask are small alone,
    // but a common grid of 32767 x 32767 would pass a billion pixels, so the image keeps its own
    // size.
    const Case cases[] = {
        // Three million bytes a row, a million rows read one after another.
        {"rows past the source bound", "/Width 1000000 /Height 1000000 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         "abc", 0, 0},
        {"a mask row past the source bound", "/Width 2147483647 /Height 2 /ImageMask true", "abc", 0, 0},
        // The rows of the page are repacked at the image's size: 1.25 GB.
        {"a JBIG2 image past the source bound",
         "/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
         Jbig2Page(2, 1, true), 0, 0},
        // A page of 450 MB, which jbig2dec clears before decoding into it.
        {"a JBIG2 page past the decoder's budget",
         "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
         Jbig2Page(60000, 60000, false), 0, 0},
        // Data shorter than the image reads as zeros past its end.
        {"past cairo's side limit: every third sample",
         "/Width 70000 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", "x", 23334, 2},
        {"past the pixel bound: every second sample", "/Width 8200 /Height 8200 /ImageMask true", "x", 4100, 4100},
        {"a soft mask of another shape, together past the pixel bound",
         "/Width 32767 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 4 0 R", "x", 32767, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfBuilder b = Builder();
        b.Stream(3, "/Type /XObject /Subtype /Image " + c.dict, c.data);
        // Written for every row, though only the last one refers to it. It is one pixel wide and
        // 32767 high, the image's shape turned on its side.
        b.Stream(4, "/Type /XObject /Subtype /Image /Width 1 /Height 32767 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 "x");
        Open(b);
        // An empty string means the expected outcome. The other strings say what happened instead,
        // so the failure message shows the size reached or the reason given.
        const std::string outcome = vqtest::RunBounded([&]() -> std::string {
            const bool made = DecodeObject(3);
            if (!made && c.w == 0)
                return error.empty() ? "refused without a reason" : "";
            if (!made)
                return "refused: " + error;
            if (c.w == 0)
                return "decoded to " + std::to_string(img.width) + " x " + std::to_string(img.height);
            if (img.width != c.w || img.height != c.h)
                return "decoded to " + std::to_string(img.width) + " x " + std::to_string(img.height);
            return "";
        });
        EXPECT_EQ(outcome, "");
    }
}

TEST_F(PaintImage, CostlyTintTransformsSampleTheImageMoreCoarsely)
{
    std::string program = "{ ";
    // The 60,000 operators leave the stack unchanged, so the program costs much but still returns
    // the average of its three inputs.
    for (int i = 0; i < 30000; ++i)
        program += "dup pop ";
    program += "add add 3 div }";
    PdfBuilder b = Builder();
    b.Stream(3, "/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1]", program);
    // A row is 1000 pixels of three 1-bit components, 3000 bits or 375 bytes, and a thousand rows
    // make 375,000. All bits are set, so the average is 1, which is white.
    b.Stream(4, "/Width 1000 /Height 1000 /ColorSpace [/DeviceN [/A /B /C] /DeviceGray 3 0 R] /BitsPerComponent 1",
             std::string(375000, '\xff'));
    Open(b);
    const long long cpu0 = vqtest::ThreadCpuMilliseconds();
    ASSERT_TRUE(DecodeObject(4)) << error;
    // The pixels made times the operators run for each must stay under twice the allowed work. The
    // product is taken in double because the full image would need 60 billion, more than an int
    // can hold.
    EXPECT_LT(static_cast<double>(img.width) * img.height * 60000, 2.0 * vr::kMaxColourWork);
    EXPECT_EQ(Pixel(img.surface, 0, 0), 0xFFFFFFFFu);
    // Processor time: 0.2 s here, minutes when every sample runs the program.
    EXPECT_LT(vqtest::ThreadCpuMilliseconds() - cpu0, 5000);
}

TEST_F(PaintImage, PaintsIntoTheUnitSquareFirstRowOnTop)
{
    PdfBuilder b = Builder();
    b.Stream(3, "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             B({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    // The first sample is 0 and paints; the second is 1 and leaves what is beneath.
    b.Stream(4, "/Width 2 /Height 1 /ImageMask true", B({0x40}));
    Open(b);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(s);
    // Device space with y up, as a page is drawn; the image on the square (10,10)-(30,30).
    cairo_matrix_t page;
    // Maps y to 40 - y. The square from 10 to 30 therefore lands on device rows 10 to 30 as well,
    // but with its top edge at device row 10.
    cairo_matrix_init(&page, 1, 0, 0, -1, 0, 40);
    cairo_set_matrix(cr, &page);
    cairo_translate(cr, 10, 10);
    // After this the unit square covers 20 by 20 pixels, so each sample of the first image covers
    // 10 by 10.
    cairo_scale(cr, 20, 20);
    ASSERT_TRUE(DecodeObject(3)) << error;
    vr::PaintImage(cr, img);
    // A stencil painted in green over the lower half of the square: its
    // first sample paints, over the blue one; the second leaves the white.
    ASSERT_TRUE(DecodeObject(4)) << error;
    // A stencil has no colour of its own and takes the current source, so this must come before it
    // is painted.
    cairo_set_source_rgb(cr, 0, 1, 0);
    // Halves the height from the bottom edge, which is device rows 20 to 30. It builds on the
    // matrix set above, so the expected result also relies on the first PaintImage leaving that
    // matrix as it was.
    cairo_scale(cr, 1, 0.5);
    vr::PaintImage(cr, img);
    cairo_destroy(cr);
    // The first four points lie one in each quarter of the square, two pixels in from the edges so
    // that smoothing there does not matter. The last two lie outside and must still be
    // transparent.
    const struct {
        int x, y;
        std::uint32_t want;
    } probes[] = {{12, 12, 0xFFFF0000u}, {28, 12, 0xFF00FF00u}, {12, 22, 0xFF00FF00u},
                  {28, 22, 0xFFFFFFFFu}, {5, 5, 0u}, {35, 20, 0u}};
    for (const auto& p : probes)
        EXPECT_EQ(Pixel(s, p.x, p.y), p.want) << p.x << "," << p.y;
    cairo_surface_destroy(s);
}

}  // namespace
