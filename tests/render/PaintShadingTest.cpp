// Shadings as cairo patterns, painted on a small surface and sampled at
// points; mesh data past the bounds stop early and fast.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/paint/VqPaintShading.h"
#include "tests/render/PaintTestSupport.h"
#include "tests/support/Bounded.h"

namespace {

using vqtest::PaintTest;
using vqtest::PdfBuilder;

// Builds small PDF documents around one shading, makes a cairo pattern of it and checks the pixels
// it paints, or that it is refused. A document has to be opened before Make, which looks the
// shading up by object number and leaves its result in the fixture's paint and error; At then
// samples the pattern. Mesh data are written as lists of integers and packed into stream bytes by
// Bytes. The costly shadings go through the same steps inside a bounded child, which reports back
// as text.
std::string Bytes(const std::vector<int>& v)
{
    std::string s;
    for (int b : v)
        s += static_cast<char>(b);
    return s;
}

class PaintShading : public PaintTest {
protected:
    // The scale is the whole matrix handed to MakeShading: at 10, one shading unit covers ten
    // pixels. Clearing the error first means that any text found afterwards comes from this call.
    bool Make(int number, double scale = 1)
    {
        // One test makes many shadings on the same fixture, so the pattern of the case before is
        // released here and the last one in TearDown.
        if (paint.pattern)
            cairo_pattern_destroy(paint.pattern);
        error.clear();
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, scale, scale);
        return vr::MakeShading(*cache_, Obj(number), CosObj{}, m, &paint, &error);
    }
    // The pattern painted on a transparent 100 x 100 surface: (gray 0..255,
    // alpha 0..255) at the pixel's centre.
    std::pair<int, int> At(int x, int y)
    {
        const std::uint32_t v = PaintedPixel(paint.pattern, x, y);
        const int a = static_cast<int>(v >> 24);
        // Colour is stored premultiplied, so it is divided by alpha again: green 64 at alpha 128
        // gives 64 * 255 / 128 = 127. Green alone will do because the sampled shadings are gray.
        // Alpha 0 is kept out of the division.
        const int g = a ? static_cast<int>((v >> 8) & 0xFF) * 255 / a : 0;
        return {g, a};
    }
    void TearDown() override
    {
        if (paint.pattern)
            cairo_pattern_destroy(paint.pattern);
        PaintTest::TearDown();
    }
    vr::ShadingPaint paint;
    std::string error;
};

struct Probe {
    int x, y;
    int gray;   // -1: not painted
};

// An empty data string makes dict a complete object with its own << >>; otherwise dict holds only
// the entries of a stream's dictionary, without the brackets.
struct ShadingCase {
    const char* what;
    std::string dict;
    std::string data;  // a stream when not empty
    std::vector<Probe> probes;
};

const std::string kRamp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
// With N 2 the function squares its input, so 0.5 gives 0.25, or gray 64, where kRamp gives 128.
const std::string kSquare = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>";

// Coons boundary of the square (0,0)-(100,100) as 8-bit coordinates in
// [0 255] -> [0 100]: the left edge first, gray 0 on the left, 255 on the right.
std::vector<int> CoonsSquare()
{
    // The values 85 and 170 are a third and two thirds of 255. Control points spaced evenly along
    // straight edges keep the gray linear across the square. The list opens with the edge flag 0,
    // followed by twelve points.
    const int t = 85, u = 170, f = 255;
    return {0, 0, 0, 0, t, 0, u, 0, f, t, f, u, f, f, f, f, u, f, t, f, 0, u, 0, t, 0};
}

TEST_F(PaintShading, PaintsEachTypeWhereExpected)
{
    std::vector<int> coons = CoonsSquare();
    // The four corner colours follow the order of the boundary: the two left corners are 0, the
    // two right ones 255.
    coons.insert(coons.end(), {0, 0, 255, 255});
    std::vector<int> tensor = CoonsSquare();
    // A tensor patch takes its four inner control points after the twelve of the boundary and
    // before the colours.
    tensor.insert(tensor.end(), {85, 85, 85, 170, 170, 170, 170, 85, 0, 0, 255, 255});
    // Gray is sampled at pixel centres: on the axis from 10 to 90, x = 30 gives (30.5 - 10) / 80 *
    // 255, about 65. In the padded mesh the bytes 3C 3C hold flag 0, x 15, y 0 and colour 15 in 14
    // bits, and the last two bits are skipped. The mesh with a function expects 64 at the middle,
    // since the parameter is interpolated first and squared afterwards; interpolating finished
    // colours would give about 128.
    const std::vector<ShadingCase> cases = {
        {"axial, no extend", "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [10 0 90 0] " + kRamp + " >>", "",
         {{50, 50, 128}, {5, 50, -1}, {95, 50, -1}}},
        {"axial, extend at the start only",
         "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [10 0 90 0] /Extend [true false] " + kRamp + " >>", "",
         {{5, 50, 0}, {95, 50, -1}, {30, 50, 65}}},
        {"axial, extend at the end only",
         "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [10 0 90 0] /Extend [false true] " + kRamp + " >>", "",
         {{5, 50, -1}, {95, 50, 255}}},
        {"axial, Domain maps the function",
         "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Domain [0.5 1] /Extend [true true] " + kRamp +
             " >>",
         "", {{0, 50, 128}, {99, 50, 254}}},
        {"radial", "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 40] " + kRamp + " >>", "",
         {{50, 50, 3}, {70, 50, 128}, {95, 95, -1}}},
        {"function based over a Matrix",
         "<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [50 0 0 50 0 0] /Domain [0 2 0 1] /Function 4 0 R >>", "",
         {{25, 25, 64}, {75, 25, 191}, {50, 75, -1}}},
        {"free-form triangles",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 100 0 100 0 1]",
         Bytes({0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0, 1, 255, 255, 255}),
         {{60, 10, 154}, {90, 80, 231}, {10, 10, 27}}},
        {"free-form triangles of 14 bits a vertex, each padded to whole bytes",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 4 /BitsPerComponent 4 /BitsPerFlag 2 "
         "/Decode [0 100 0 100 0 1]",
         Bytes({0x00, 0x00, 0x3C, 0x3C, 0x03, 0xC0}), {{60, 10, 154}, {10, 10, 27}}},
        {"free-form triangles through a function",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 100 0 100 0 1] " + kSquare,
         Bytes({0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0}), {{50, 10, 64}}},
        {"lattice", "/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 2 "
                    "/Decode [0 100 0 100 0 1]",
         Bytes({0, 0, 0, 255, 0, 255, 0, 255, 0, 255, 255, 255}), {{75, 50, 191}, {25, 50, 64}}},
        {"coons patch", "/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                        "/BitsPerFlag 8 /Decode [0 100 0 100 0 1]",
         Bytes(coons), {{75, 50, 191}, {25, 20, 64}}},
        {"tensor patch", "/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                         "/BitsPerFlag 8 /Decode [0 100 0 100 0 1]",
         Bytes(tensor), {{75, 50, 191}, {25, 80, 64}}},
    };
    for (const ShadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        PdfBuilder b = Builder();
        if (c.data.empty())
            b.Object(3, c.dict);
        else
            b.Stream(3, c.dict, c.data);
        // Only the function based case refers to this object. The program drops y and halves x, so
        // x from 0 to 2 becomes gray 0 to 1.
        b.Stream(4, "/FunctionType 4 /Domain [0 2 0 1] /Range [0 1]", "{ pop 2 div }");
        Open(b);
        ASSERT_TRUE(Make(3)) << error;
        for (const Probe& p : c.probes) {
            const auto [gray, alpha] = At(p.x, p.y);
            // Only alpha is checked here, because At returns gray 0 for an unpainted pixel and for
            // a black one alike.
            if (p.gray < 0) {
                EXPECT_EQ(alpha, 0) << p.x << "," << p.y;
            } else {
                EXPECT_EQ(alpha, 255) << p.x << "," << p.y;
                // The margin of 8 takes in the half pixel between a probe's whole coordinate and
                // the centre sampled.
                EXPECT_NEAR(gray, p.gray, 8) << p.x << "," << p.y;
            }
        }
    }
}

TEST_F(PaintShading, ReportsBackgroundAndBBox)
{
    PdfBuilder b = Builder();
    b.Object(3, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Background [0 0 1] /BBox [10 20 0 5] "
                "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>");
    Open(b);
    ASSERT_TRUE(Make(3)) << error;
    EXPECT_TRUE(paint.hasBackground);
    EXPECT_EQ(paint.background.b, 1);
    // The BBox is written with its corners reversed, [10 20 0 5], and has to come back as least x,
    // least y, greatest x, greatest y.
    ASSERT_TRUE(paint.hasBBox);
    EXPECT_EQ(paint.bbox[0], 0);
    EXPECT_EQ(paint.bbox[1], 5);
    EXPECT_EQ(paint.bbox[2], 10);
    EXPECT_EQ(paint.bbox[3], 20);
}

// Both ends extend, so nothing but the BBox can limit the paint. A painted Background would show
// as alpha outside the box.
TEST_F(PaintShading, ShPaintsWithinTheBBoxWithoutBackground)
{
    PdfBuilder b = Builder();
    b.Object(3, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] /Extend [true true] "
                "/Background [0.5] /BBox [2 2 8 8] " + kRamp + " >>");
    Open(b);
    ASSERT_TRUE(Make(3, 10)) << error;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(s);
    // The context has the same scale as the matrix given to Make, so the box from 2 to 8 covers
    // pixels 20 to 80.
    cairo_scale(cr, 10, 10);
    vr::PaintShading(cr, paint);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    // Byte 3 of an ARGB32 pixel is its alpha on a little-endian machine.
    const auto alpha = [&](int x, int y) {
        return cairo_image_surface_get_data(s)[y * cairo_image_surface_get_stride(s) + 4 * x + 3];
    };
    EXPECT_EQ(alpha(50, 50), 255);
    EXPECT_EQ(alpha(10, 50), 0);
    EXPECT_EQ(alpha(50, 90), 0);
    cairo_surface_destroy(s);
}

// A refusal has to do three things: return false, leave a reason in error and leave no pattern
// behind. Among the cases, kRamp has one output where DeviceRGB needs three, and four bytes make
// one vertex where a triangle needs three.
TEST_F(PaintShading, RefusesUnusableShadings)
{
    const std::vector<ShadingCase> cases = {
        {"unknown type", "<< /ShadingType 9 /ColorSpace /DeviceGray >>", "", {}},
        {"axial without Function", "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] >>", "", {}},
        {"axial without Coords", "<< /ShadingType 2 /ColorSpace /DeviceGray " + kRamp + " >>", "", {}},
        {"radial with a negative radius",
         "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 -1 0 0 5] " + kRamp + " >>", "", {}},
        {"function of the wrong size", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] " + kRamp + " >>",
         "", {}},
        {"mesh with bad bit counts", "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 3 /BitsPerComponent 8 "
                                     "/BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
         "abcdefgh", {}},
        {"mesh without enough data", "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                     "/BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
         "abcd", {}},
        {"mesh in a Pattern space", "/ShadingType 5 /ColorSpace /Pattern /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                    "/VerticesPerRow 2 /Decode [0 1 0 1 0 1]",
         "abcdefgh", {}},
    };
    for (const ShadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWith(3, c.dict, c.data, !c.data.empty());
        EXPECT_FALSE(Make(3));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(paint.pattern, nullptr);
    }
}

// Each shading is made and painted in a child under a bound on its
// processor time and memory, which the shading without the bound its case
// names runs past.
TEST_F(PaintShading, ShadingsPastTheBoundsStopEarly)
{
    // 300,000 large triangles (each vertex continuing the strip), 140,000
    // page-sized Coons patches, and two million triangles a hundredth of a
    // unit wide: the first two past the area bound, the third past the
    // patch bound. A lattice of rows of ten million vertices (2.7 GB a
    // row), and a function shading 30,000 pixels a side, sampled at most
    // 1,024 a side.
    std::string strip = Bytes({0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0});
    for (int i = 0; i < 300000; ++i)
        strip += Bytes({1, i % 2 ? 0 : 255, i % 2 ? 255 : 0, i % 256});
    std::string patches;
    std::vector<int> one = CoonsSquare();
    one.insert(one.begin(), 0);
    one.insert(one.end(), {0, 0, 255, 255});
    for (int i = 0; i < 140000; ++i)
        patches += Bytes(one);
    // The first twelve bytes are the three vertices, of four bytes each, that start the strip;
    // every later vertex has flag 1 and reuses the two before it.
    std::string tiny = strip.substr(0, 12);
    tiny.reserve(12 + 4 * 2000000);
    for (int i = 0; i < 2000000; ++i) {
        const char vertex[] = {1, static_cast<char>(i % 2 ? 0 : 255), static_cast<char>(i % 2 ? 255 : 0),
                               static_cast<char>(i % 256)};
        tiny.append(vertex, 4);
    }
    const std::string mesh = "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 ";
    PdfBuilder b = Builder();
    b.Stream(3, "/ShadingType 4 " + mesh + "/Decode [0 100 0 100 0 1]", strip);
    b.Stream(4, "/ShadingType 6 " + mesh + "/Decode [0 100 0 100 0 1]", patches.substr(1));
    b.Stream(5, "/ShadingType 4 " + mesh + "/Decode [0 0.01 0 0.01 0 1]", tiny);
    // A row needs 10,000,000 vertices of 3 bytes, or 30 MB, and the data hold about 1.2 MB. The
    // shading therefore has to be refused, and before memory for a row is taken.
    b.Stream(6, "/ShadingType 5 " + mesh + "/VerticesPerRow 10000000 /Decode [0 100 0 100 0 1]", strip.substr(1));
    // The unit square grows by 3000 here and by 10 in Make, which gives the 30,000 pixels.
    b.Object(7, "<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [3000 0 0 3000 0 0] /Function 8 0 R >>");
    b.Stream(8, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }");
    Open(b);
    for (int n : {3, 4, 5}) {
        SCOPED_TRACE(n);
        // The two million tiny triangles take seconds to read.
        const vqtest::Bounds bounds{n == 5 ? 12000 : 5000};
        // The work happens in a child, so the outcome travels back as a string, and an empty one
        // means success.
        EXPECT_EQ(vqtest::RunBounded([&]() -> std::string {
                      if (!Make(n, 10))
                          return "refused: " + error;
                      unsigned count = 0;
                      cairo_mesh_pattern_get_patch_count(paint.pattern, &count);
                      if (count > static_cast<unsigned>(vr::kMaxShadingPatches))
                          return std::to_string(count) + " patches";
                      // The pixel's value does not matter; the call is there so that painting
                      // counts against the bound as well as making.
                      At(50, 50);
                      return "";
                  }, bounds),
                  "");
    }
    EXPECT_EQ(vqtest::RunBounded([&] { return Make(6, 10) ? "made" : ""; }), "");
    EXPECT_EQ(vqtest::RunBounded([&]() -> std::string {
                  if (!Make(7, 10))
                      return "refused: " + error;
                  cairo_surface_t* raster = nullptr;
                  // The surface still belongs to the pattern and is not destroyed here. For a
                  // pattern without a surface, raster stays null and the side counts as 0.
                  cairo_pattern_get_surface(paint.pattern, &raster);
                  const int side = raster ? cairo_image_surface_get_width(raster) : 0;
                  return side > vr::kMaxShadingRaster ? "a raster of " + std::to_string(side) + " pixels" : "";
              }),
              "");
}

}  // namespace
