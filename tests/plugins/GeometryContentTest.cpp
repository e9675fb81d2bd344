// What the appearance geometry writes is content the core reads whole, and
// a page drawing a cloud and every line ending looks the same in our
// renderer and in poppler's pdftoppm.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Libraries/AnnotAppearance/CloudBorder.h"
#include "Libraries/AnnotAppearance/InkPath.h"
#include "Libraries/AnnotAppearance/LineEndings.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/render/RenderLibrary.h"
#include "tests/support/RenderCompare.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// The host is one shared object reached through Get(), so it is reset before a test builds its
// documents and released once the test has ended.
class GeometryOnPages : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::Get().Reset(); }
    void TearDown() override { RecordingHost::Get().Release(); }
};

// Both tests walk this list. In the second one the position is also the row on the page and
// decides whether an interior colour is asked for, so reordering it changes which shapes are drawn
// filled.
const char* const kEndings[] = {"Square",     "Circle",       "Diamond", "OpenArrow",
                                "ClosedArrow", "ROpenArrow", "RClosedArrow", "Butt"};

std::vector<ASFixedPoint> FixedPoints(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<ASFixedPoint> out;
    for (const auto& [x, y] : points)
        out.push_back({FloatToFixed(x), FloatToFixed(y)});
    return out;
}

// Path operators in content text: each one makes one segment of the core's
// path data.
int PathOperators(const std::string& text)
{
    // Tokens end at a single blank or newline. Two separators in a row give an empty token, which
    // matches no operator, and a last token without a separator runs to the end of the text.
    int count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of(" \n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string token = text.substr(at, end - at);
        // The painting operators s and b close the path first, so they add a closing segment just
        // as h does; S and B only paint and are not counted. "0 0 m 9 0 l s" counts 3.
        count += token == "m" || token == "l" || token == "c" || token == "re" || token == "h" || token == "s" ||
                 token == "b";
        at = end + 1;
    }
    return count;
}

// Segments of the core's path data: an operator word, then its operands.
int PathDataSegments(PDEPath path)
{
    // Called twice: with no buffer it returns the size in bytes, and then it fills a buffer of
    // that size.
    const ASInt32 bytes = VqPDEPathGetData(path, nullptr, 0);
    std::vector<ASInt32> words(static_cast<std::size_t>(bytes) / sizeof(ASInt32));
    VqPDEPathGetData(path, words.data(), static_cast<ASUns32>(bytes));
    static const int kOperands[] = {2, 2, 6, 4, 4, 4, 0};  // m l c v y re h
    int segments = 0;
    for (std::size_t i = 0; i < words.size(); ++segments) {
        const ASInt32 op = words[i];
        // The operator indexes kOperands, so a value outside 0 to 6 must stop the walk here. No
        // count from PathOperators is negative, so the -1 fails the comparison in the test.
        if (op < 0 || op > 6)
            return -1;
        // Steps over the operator word and its operands: 3 words for a move or a line, 7 for a
        // curve, 1 for a close.
        i += 1 + kOperands[op];
    }
    return segments;
}

std::string CloudOf(const char* subtype, const std::vector<ASFixedPoint>& points)
{
    // The h adds one closing segment, which the core must keep too, and B fills and strokes, which
    // is why the cloud cases expect paint 3.
    return BuildCloudPath(subtype, points, 3, 2, nullptr, nullptr) + "h\nB\n";
}

}  // namespace

// Each text becomes the content of a page of its own and is read back through the core. A text
// that paints twice gives more than one element, and an operator that is dropped or misread
// changes the number of segments.
TEST_F(GeometryOnPages, EveryTextParsesIntoOnePathWithAllItsSegments)
{
    struct Case {
        std::string name;
        std::string text;
        ASInt32 paint;  // 1 stroke, 3 fill and stroke
    };
    std::vector<Case> cases;
    for (const char* name : kEndings) {
        for (bool fill : {false, true}) {
            std::string text;
            ASFixedRect rect{};
            // The ending sits at (100, 50) on a line coming from (0, 50). The rectangle is a
            // required argument whose result this test does not look at.
            AppendLineEnding(text, name, 100, 50, 0, 50, fill, 2, rect);
            // Open arrows and Butt have no interior, so asking for a fill must still leave them
            // stroked only: paint 1, not 3.
            const bool filled = fill && std::string(name) != "OpenArrow" && std::string(name) != "ROpenArrow" &&
                                std::string(name) != "Butt";
            cases.push_back({std::string(name) + (fill ? " filled" : ""), text, filled ? 3 : 1});
        }
    }
    const std::vector<ASFixedPoint> square = FixedPoints({{50, 50}, {50, 150}, {150, 150}, {150, 50}});
    cases.push_back({"polygon cloud", CloudOf("Polygon", FixedPoints({{50, 50}, {200, 60}, {120, 180}})), 3});
    cases.push_back({"square cloud", CloudOf("Square", square), 3});
    cases.push_back({"ellipse cloud", CloudOf("Circle", square), 3});
    std::vector<ASFixedPoint> stroke;
    // A zig-zag with a period of 20 points: y climbs by 4 a point from 100 to 140 at i = 10, then
    // falls to 104 at i = 19, three times over while x runs from 20 to 197.
    for (int i = 0; i < 60; ++i)
        stroke.push_back({FloatToFixed(20 + i * 3), FloatToFixed(100 + (i % 20 < 10 ? i % 20 : 20 - i % 20) * 4)});
    cases.push_back({"ink stroke", BuildInkPath(stroke, 1, nullptr) + "S\n", 1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(PathOperators(c.text), 0) << c.text;
        // The operators in front only set colours and the line width. They add no page element and
        // no path segment, so the counts below depend on c.text alone.
        AnnotDoc doc({}, "", "0 0 1 RG 1 0.9 0.6 rg 2 w\n" + c.text);
        const PDEContent content = VqPDPageAcquirePDEContent(doc.page, nullptr);
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(VqPDEContentGetNumElems(content), 1);
        const PDEElement element = VqPDEContentGetElem(content, 0);
        // Type 2 is a path; the cast to PDEPath below relies on this check.
        ASSERT_EQ(VqPDEGetType(reinterpret_cast<PDEObject>(element)), 2);
        const PDEPath path = reinterpret_cast<PDEPath>(element);
        EXPECT_EQ(VqPDEPathGetPaintOp(path), c.paint);
        EXPECT_EQ(PathDataSegments(path), PathOperators(c.text)) << c.text;
        // Pairs with the acquire above and has to come before doc goes out of scope at the end of
        // the round.
        VqPDPageReleasePDEContent(doc.page, nullptr);
    }
}

// One page is drawn twice at the same size, from the saved file by pdftoppm and from the open
// document by our renderer, and the two images are compared pixel by pixel.
TEST_F(GeometryOnPages, CloudAndEndingsLookTheSameInPopplerAndOurs)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "poppler's pdftoppm is a test dependency";
    auto& r = vqtest::RenderLibrary::Get();
    ASSERT_NE(r.handle, nullptr) << dlerror();
    ASSERT_EQ(r.init(), 1);

    // A cloudy pentagon on the left, a line with each ending on the right,
    // two of every three with an interior colour.
    std::string content = "0 0 0.7 RG 1 0.85 0.6 rg 2 w\n";
    content += CloudOf("Polygon", FixedPoints({{40, 60}, {170, 50}, {200, 150}, {110, 250}, {30, 170}}));
    int row = 0;
    for (const char* name : kEndings) {
        // Rows lie 28 units apart, from y = 270 for Square down to y = 74 for Butt, which keeps
        // all eight on the page of 300 units.
        const double y = 270 - 28 * row;
        // The line is painted with its own S, so the ending appended after it starts a new path.
        content += "250 " + std::to_string(y) + " m 360 " + std::to_string(y) + " l S\n";
        ASFixedRect rect{};
        // Rows 0, 3 and 6 (Square, OpenArrow, RClosedArrow) ask for no fill.
        AppendLineEnding(content, name, 360, y, 250, y, row % 3 != 0, 3, rect);
        ++row;
    }
    AnnotDoc doc({}, "", content, "0 0 420 300");
    const std::string file = doc.Path("annots.pdf");

    constexpr int kScale = 2;
    vqtest::RgbImage poppler;
    // 72 dots an inch times the scale gives two pixels a unit, so poppler's image is 840 by 600
    // like our canvas.
    ASSERT_TRUE(vqtest::RenderPage(file, 1, 72 * kScale, doc.Path("poppler"), &poppler));

    const int width = 420 * kScale, height = 300 * kScale;
    vqtest::Canvas canvas(width, height);
    const VFRDocument rdoc = r.loadDocument(VqPDDocGetCosDoc(doc.pd));
    const VFRPage rpage = r.loadPageEx(rdoc, doc.page);
    r.renderPage(canvas.cr(), rpage, 0, 0, width, height, 0, 0);
    r.closePage(rpage);
    r.closeDocument(rdoc);
    vqtest::RgbImage ours;
    ours.width = width;
    ours.height = height;
    int stroked = 0, filled = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest eight.
            const std::uint32_t p = canvas.Pixel(x, y);
            const int red = static_cast<int>(p >> 16 & 0xFF), green = static_cast<int>(p >> 8 & 0xFF),
                      blue = static_cast<int>(p & 0xFF);
            ours.pixels.insert(ours.pixels.end(), {static_cast<unsigned char>(red),
                                                   static_cast<unsigned char>(green),
                                                   static_cast<unsigned char>(blue)});
            // The stroke colour 0 0 0.7 comes out near (0, 0, 178) and the fill 1 0.85 0.6 near
            // (255, 217, 153). White fails both tests, and so do the paler pixels at smoothed
            // edges.
            stroked += red < 40 && green < 40 && blue > 140;
            filled += red > 230 && green > 200 && green < 235 && blue < 180;
        }
    }
    r.exit();
    // Two blank images would agree perfectly, so these counts first show that outlines and fills
    // were drawn at all.
    EXPECT_GT(stroked, 4000) << "the outlines";
    EXPECT_GT(filled, 20000) << "the cloud's and the endings' fill";
    ASSERT_EQ(ours.width, poppler.width);
    ASSERT_EQ(ours.height, poppler.height);
    const int differing = vqtest::DifferingPixels(ours, poppler);
    // Smoothing at edges differs between renderers; up to one pixel in a hundred may differ, which
    // is fewer than 5040 of 504000.
    EXPECT_LT(differing, width * height / 100) << differing << " pixels differ";
}
