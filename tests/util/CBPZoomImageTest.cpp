// The resampler over the real core: the seven filters and their weights,
// every reduced image held sample for sample against a plain reference
// resampler written here from the method's description, the smallest
// sources under the sanitizers, sizes that are refused, decode parameters
// that do not follow the new data, and resampling to a resolution.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPZoomImage.h"
#include "tests/util/PageFixture.h"

namespace {

using namespace vq::hft;
using namespace ZURID_NS;

// 1.0 in 16.16 fixed point, the unit in which the matrices below are written.
constexpr ASFixed kOne = 0x10000;

struct NamedFilter {
    const char* name;
    ASUns32 code;
};
constexpr NamedFilter kFilters[] = {
    {"box", kBPFilterBox},           {"triangle", kBPFilterTriangle}, {"Hermite", kBPFilterHermite},
    {"bell", kBPFilterBell},         {"B-spline", kBPFilterBSpline},  {"Mitchell", kBPFilterMitchell},
    {"Lanczos", kBPFilterLanczos},
};

// The method as written: weights, supports, contributions mirrored at the
// borders (held inside small sources), rows then columns, each pass's sums
// clamped to 0..255 and cut to whole numbers.
double RefWeight(ASUns32 filter, double t)
{
    // Every filter but the box is symmetric and works on the distance alone; the box needs the
    // sign of t.
    const double a = std::fabs(t);
    auto sinc = [](double x) { return x == 0 ? 1.0 : std::sin(3.14159265359 * x) / (3.14159265359 * x); };
    switch (filter) {
    case kBPFilterBox:
        // Half open, so that a source pixel exactly on the edge between two output pixels is
        // counted once. When halving, pixel 2i - 1 gives t = 0.5 and counts, while pixel 2i + 1
        // gives t = -0.5 and does not.
        return t > -0.5 && t <= 0.5 ? 1 : 0;
    case kBPFilterTriangle:
        return a < 1 ? 1 - a : 0;
    case kBPFilterHermite:
        return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
    case kBPFilterBell:
        // The two pieces meet at 0.5, where both give 0.5: 0.75 - 0.25 and 0.5 * 1 * 1.
        return a < 0.5 ? 0.75 - a * a : a < 1.5 ? 0.5 * (a - 1.5) * (a - 1.5) : 0;
    case kBPFilterBSpline:
        return a < 1 ? 0.5 * a * a * a - a * a + 2.0 / 3.0 : a < 2 ? (2 - a) * (2 - a) * (2 - a) / 6 : 0;
    case kBPFilterMitchell:
        return a < 1 ? (7 * a * a * a - 12 * a * a + 16.0 / 3.0) / 6
               : a < 2 ? (-7.0 / 3.0 * a * a * a + 12 * a * a - 20 * a + 32.0 / 3.0) / 6
                       : 0;
    case kBPFilterLanczos:
        return a < 3 ? sinc(a) * sinc(a / 3) : 0;
    default:
        return 1;
    }
}

// The distance from the centre, in output pixels, beyond which the weight is 0. It must agree with
// the last branch of RefWeight: too small a value would drop pixels that still have weight.
// Triangle and Hermite both take the default of 1.
double RefSupport(ASUns32 filter)
{
    switch (filter) {
    case kBPFilterBox:
        return 0.5;
    case kBPFilterBell:
        return 1.5;
    case kBPFilterBSpline:
    case kBPFilterMitchell:
        return 2;
    case kBPFilterLanczos:
        return 3;
    default:
        return 1;
    }
}

// For each output pixel, the source pixels that feed it and their weights. For 40 to 4 with the
// triangle, scale is 0.1 and width is 10, so output pixel 1 has its centre at 10 and reads pixels
// 0 to 20; pixel 5 weighs (1 - 5 / 10) / 10 = 0.05.
std::vector<std::vector<std::pair<int, double>>> RefContributions(ASUns32 filter, int size, int newSize)
{
    std::vector<std::vector<std::pair<int, double>>> out(static_cast<std::size_t>(newSize));
    const double scale = static_cast<double>(newSize) / size;
    const double width = RefSupport(filter) / scale;
    const double fscale = 1 / scale;
    for (int i = 0; i < newSize; ++i) {
        const double center = i / scale;
        for (int j = static_cast<int>(std::ceil(center - width)); j <= static_cast<int>(std::floor(center + width));
             ++j) {
            // The two borders mirror differently. On the left the edge pixel is not repeated, so
            // -1 becomes 1; on the right it is, so with size 37 pixel 37 becomes 36 and 38 becomes
            // 35. Changing either side alters the samples near that border.
            int n = j < 0 ? -j : j >= size ? 2 * size - j - 1 : j;
            // One reflection is not enough when the filter is wider than the source. Lanczos from
            // 3 pixels to 1 reaches about 9 pixels each way: -9 mirrors to 9 and is held at 2,
            // while 9 mirrors to -4 and is held at 0.
            n = std::clamp(n, 0, size - 1);
            // Dividing the weight by fscale makes up for the widened filter, so that the weights
            // add up to about 1 and brightness is kept. When halving with the triangle, a pixel
            // one step from the centre gets 0.5 / 2 = 0.25. An index may occur more than once
            // after mirroring; its weights then simply add up in the sum.
            out[static_cast<std::size_t>(i)].push_back({n, RefWeight(filter, (center - j) / fscale) / fscale});
        }
    }
    return out;
}

// Cuts instead of rounding, so 127.9 becomes 127. The bounds come before the cast because Mitchell
// and Lanczos have negative weights and can overshoot on both sides; without them a sum of 256
// would wrap to 0.
unsigned char RefSample(double sum)
{
    return sum <= 0 ? 0 : sum >= 255 ? 255 : static_cast<unsigned char>(static_cast<int>(sum));
}

// Resamples in two passes. The first shortens each row and the second each column of that result,
// so 37 x 23 to 17 x 9 goes through a picture of 17 x 23. The passes can't be swapped freely,
// because the samples are cut to bytes between them.
std::string RefResample(const std::string& source, int width, int height, int components, int newWidth,
                        int newHeight, ASUns32 filter)
{
    const auto across = RefContributions(filter, width, newWidth);
    std::string rows(static_cast<std::size_t>(newWidth) * height * components, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < newWidth; ++x)
            for (int c = 0; c < components; ++c) {
                double sum = 0;
                // The cast matters where char is signed: a sample of 230 would otherwise enter the
                // sum as -26.
                for (const auto& [j, w] : across[static_cast<std::size_t>(x)])
                    sum += static_cast<unsigned char>(source[(static_cast<std::size_t>(y) * width + j) * components + c]) * w;
                // The second pass reads these whole bytes, not the exact sums. Keeping doubles
                // here would give other samples at the end.
                rows[(static_cast<std::size_t>(y) * newWidth + x) * components + c] = static_cast<char>(RefSample(sum));
            }
    // The column pass has its own contributions, since height and width may shrink by different
    // factors.
    const auto down = RefContributions(filter, height, newHeight);
    std::string out(static_cast<std::size_t>(newWidth) * newHeight * components, '\0');
    for (int x = 0; x < newWidth; ++x)
        for (int y = 0; y < newHeight; ++y)
            for (int c = 0; c < components; ++c) {
                double sum = 0;
                for (const auto& [j, w] : down[static_cast<std::size_t>(y)])
                    sum += static_cast<unsigned char>(rows[(static_cast<std::size_t>(j) * newWidth + x) * components + c]) * w;
                out[(static_cast<std::size_t>(y) * newWidth + x) * components + c] = static_cast<char>(RefSample(sum));
            }
    return out;
}

// Samples with edges and ramps, different in every component.
std::string Picture(int width, int height, int components)
{
    // Blocks of 3 x 2 pixels alternate between a dark range, 20 to 44, and a bright one, 230 to
    // 254. The ramp adds at most 24, so no value leaves 0..255, while the hard edges make filters
    // with negative weights overshoot and reach the clamp.
    std::string out(static_cast<std::size_t>(width) * height * components, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                out[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<char>(((x / 3 + y / 2) % 2 ? 230 : 20) + ((x * 7 + y * 13 + c * 50) % 25));
    return out;
}

// Holds the images a test makes and gives short ways to build, resample and inspect them. Whatever
// image a test obtains has to pass through Keep exactly once, because TearDown releases each entry
// of made_ once.
class Resampling : public pagetest::Pages {
protected:
    void TearDown() override
    {
        // The images were made through the base fixture, so they are released before it is torn
        // down.
        for (PDEImage i : made_)
            VqPDERelease(reinterpret_cast<PDEObject>(i));
        Pages::TearDown();
    }
    // A content image over a new XObject, drawn over 100 x 50 points at (10, 20).
    PDEImage Image(int width, int height, const std::string& entries, const std::string& data)
    {
        const CosObj x = MakeImage(width, height, "/BitsPerComponent 8 " + entries, data);
        // The size on the page is fixed whatever the pixel count, so the resolution follows from
        // the pixels: 200 across 100 points are 200 / 100 * 72 = 144 dpi.
        const ASFixedMatrix m{100 * kOne, 0, 0, 50 * kOne, 10 * kOne, 20 * kOne};
        return Keep(VqPDEImageCreateFromCosObj(&x, &m, nullptr, nullptr));
    }
    PDEImage Keep(PDEImage image)
    {
        // A null image is passed through without being recorded, so refused calls can be wrapped
        // in the same way and compared with nullptr.
        if (image)
            made_.push_back(image);
        return image;
    }
    static CosObj XObject(PDEImage image)
    {
        CosObj x{};
        VqPDEImageGetCosObj(image, &x);
        return x;
    }
    // Reads an integer from the stream's dictionary, so the tests see what was really written and
    // not what the wrapper remembers.
    static ASInt32 Entry(PDEImage image, const char* key)
    {
        return VqCosIntegerValue(VqCosDictGet(VqCosStreamDict(XObject(image)), Atom(key)));
    }
    PDEImage Resample(PDEImage image, ASUns32 filter, int width, int height)
    {
        // The zoom object ends with this call while the result is read later, so the result must
        // stand without it.
        CBPZoomImage zoom(image);
        return Keep(zoom.ResampleImage(nullptr, filter, width, height, nullptr));
    }

private:
    std::vector<PDEImage> made_;
};

TEST_F(Resampling, FilterWeightsAndSupports)
{
    struct Case {
        ASUns32 filter;
        double support;
        double at0, at05, at1, at15;
    };
    // The values at 1.5 show the negative lobes of Mitchell and Lanczos. The B-spline is 2/3 at 0,
    // which is why it softens a picture even at an unchanged size. The last case is a code that
    // names no filter: support 0 and weight 1 everywhere.
    const Case cases[] = {
        {kBPFilterBox, 0.5, 1, 1, 0, 0},
        {kBPFilterTriangle, 1, 1, 0.5, 0, 0},
        {kBPFilterHermite, 1, 1, 0.5, 0, 0},
        {kBPFilterBell, 1.5, 0.75, 0.5, 0.125, 0},
        {kBPFilterBSpline, 2, 2.0 / 3, 23.0 / 48, 1.0 / 6, 1.0 / 48},
        {kBPFilterMitchell, 2, 16.0 / 18, 0.5347222222222222, 1.0 / 18, -0.03472222222222222},
        {kBPFilterLanczos, 3, 1, 0.6079271018539828, 0, -0.13509491152309921},
        {BPFourCharCode("what"), 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // Weights and contributions depend on the filter and the sizes alone, so no image is
        // needed.
        CBPZoomImage zoom(nullptr);
        zoom.SetFilter(c.filter);
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(zoom.GetFilterSupport(), c.support);
        EXPECT_NEAR(zoom.FilterWeight(0), c.at0, 1e-12);
        EXPECT_NEAR(zoom.FilterWeight(0.5), c.at05, 1e-12);
        // The box is the one filter that differs between 0.5 and -0.5, since its interval is open
        // on the left.
        EXPECT_NEAR(zoom.FilterWeight(-0.5), c.filter == kBPFilterBox ? 0 : c.at05, 1e-12);
        EXPECT_NEAR(zoom.FilterWeight(1), c.at1, 1e-12);
        EXPECT_NEAR(zoom.FilterWeight(1.5), c.at15, 1e-12);
        // 3.5 lies past the widest support, the 3 of Lanczos, so every known filter has to be 0
        // there.
        EXPECT_EQ(zoom.FilterWeight(3.5), c.support ? 0 : 1);
    }
    EXPECT_EQ(CBPZoomImage(nullptr).GetFilter(), kBPFilterTriangle);
}

TEST_F(Resampling, HalvingWeighsFiveOrTwoSourcePixels)
{
    CBPZoomImage zoom(nullptr);
    // The triangle: five pixels around 2i, weighted 0, 1/4, 1/2, 1/4, 0.
    const auto triangle = zoom.BuildContributions(1000, 500);
    ASSERT_EQ(triangle.size(), 500u);
    // Output pixel 10 has its centre at 20 and the triangle reaches 1 / 0.5 = 2 pixels each way,
    // hence the indexes 18 to 22. The outer two lie on the edge of the filter and are listed with
    // weight 0.
    const std::vector<BPContribution>& at10 = triangle[10];
    ASSERT_EQ(at10.size(), 5u);
    const double weights[] = {0, 0.25, 0.5, 0.25, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(at10[static_cast<std::size_t>(k)].index, 18 + k);
        EXPECT_DOUBLE_EQ(at10[static_cast<std::size_t>(k)].weight, weights[k]);
    }
    // The box: pixels 2i - 1 and 2i, half each; at the left border pixel 1
    // stands for pixel -1.
    zoom.SetFilter(kBPFilterBox);
    const auto box = zoom.BuildContributions(1000, 500);
    // Pixel 0 shows the mirroring at the border and pixel 7 the plain case, where the list is 13,
    // 14, 15.
    for (std::size_t i : {std::size_t{0}, std::size_t{7}}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(box[i].size(), 3u);
        EXPECT_EQ(box[i][0].index, i ? static_cast<int>(2 * i - 1) : 1);
        EXPECT_EQ(box[i][1].index, static_cast<int>(2 * i));
        EXPECT_DOUBLE_EQ(box[i][0].weight, 0.5);
        EXPECT_DOUBLE_EQ(box[i][1].weight, 0.5);
        // Pixel 2i + 1 is within reach but falls on t = -0.5, which the box leaves out.
        EXPECT_DOUBLE_EQ(box[i][2].weight, 0);
    }
    // The right border mirrors too, and a filter wider than the source stays
    // inside it.
    zoom.SetFilter(kBPFilterLanczos);
    // From 3 pixels to 1 Lanczos reaches about three times the source's width, far past what one
    // reflection can bring back.
    for (const auto& list : zoom.BuildContributions(3, 1))
        for (const BPContribution& c : list) {
            EXPECT_GE(c.index, 0);
            EXPECT_LE(c.index, 2);
        }
}

TEST_F(Resampling, EveryFilterGivesWhatTheMethodGives)
{
    struct Layout {
        const char* name;
        int components;
        std::string space;
    };
    const Layout layouts[] = {
        {"RGB", 3, "/ColorSpace /DeviceRGB"},
        {"gray", 1, "/ColorSpace /DeviceGray"},
        {"CMYK", 4, "/ColorSpace /DeviceCMYK"},
        {"two inks", 2, "/ColorSpace [/DeviceN [/Cyan /Magenta] /DeviceCMYK 9 0 R]"},
    };
    struct Size {
        int width, height, newWidth, newHeight;
    };
    // In turn: both directions reduced by uneven factors, the size unchanged, the width cut hard
    // while the height hardly moves, and the height brought down to a single row. Uneven factors
    // make centres fall between pixels.
    const Size sizes[] = {{37, 23, 17, 9}, {37, 23, 37, 23}, {40, 30, 4, 29}, {40, 30, 39, 1}};
    for (const Layout& l : layouts) {
        for (const Size& s : sizes) {
            const std::string source = Picture(s.width, s.height, l.components);
            const PDEImage image = Image(s.width, s.height, l.space, source);
            // All filters run on the same image, while the expected samples come from the original
            // string. A call that changed its source would therefore show up in the filters after
            // it.
            for (const NamedFilter& f : kFilters) {
                SCOPED_TRACE(std::string(l.name) + " " + f.name + " " + std::to_string(s.width) + "x" +
                             std::to_string(s.height) + " to " + std::to_string(s.newWidth) + "x" +
                             std::to_string(s.newHeight));
                const PDEImage result = Resample(image, f.code, s.newWidth, s.newHeight);
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(Entry(result, "Width"), s.newWidth);
                EXPECT_EQ(Entry(result, "Height"), s.newHeight);
                // Exact equality of every byte. As sums are cut and not rounded, a sum a hair
                // under 100 becomes 99, so even a reordered floating-point expression in the
                // reference can make this fail.
                EXPECT_EQ(Decoded(XObject(result)),
                          RefResample(source, s.width, s.height, l.components, s.newWidth, s.newHeight, f.code));
            }
        }
    }
}

TEST_F(Resampling, TheSmallestSourcesStayInsideTheirSamples)
{
    struct Size {
        int width, height, newWidth, newHeight;
    };
    // With so few pixels nearly every contribution is mirrored or held at a border, which is where
    // an index could leave the buffer.
    const Size sizes[] = {{1, 1, 1, 1}, {2, 2, 1, 1}, {2, 2, 2, 1}, {2, 2, 1, 2}, {3, 3, 1, 1}, {2, 2, 0, 0}};
    for (const Size& s : sizes) {
        const std::string source = Picture(s.width, s.height, 3);
        const PDEImage image = Image(s.width, s.height, "/ColorSpace /DeviceRGB", source);
        for (const NamedFilter& f : kFilters) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                         " to " + std::to_string(s.newWidth) + "x" + std::to_string(s.newHeight));
            // A size of 0 is taken as 1.
            const int w = std::max(s.newWidth, 1), h = std::max(s.newHeight, 1);
            // The raw size goes in, 0 included, while the checks below use the raised one.
            const PDEImage result = Resample(image, f.code, s.newWidth, s.newHeight);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(Entry(result, "Width"), w);
            EXPECT_EQ(Decoded(XObject(result)), RefResample(source, s.width, s.height, 3, w, h, f.code));
        }
    }
}

TEST_F(Resampling, RefusedSizesAndSamples)
{
    const PDEImage image = Image(8, 6, "/ColorSpace /DeviceRGB", Picture(8, 6, 3));
    // Never enlarged, in either direction.
    EXPECT_EQ(Resample(image, kBPFilterTriangle, 9, 6), nullptr);
    // One direction that grows is enough for a refusal, even if the other stays the same.
    EXPECT_EQ(Resample(image, kBPFilterTriangle, 8, 7), nullptr);
    CBPZoomImage zoom(image);
    // The same enlargement that gives a null image above raises an error when Setup is called
    // directly.
    EXPECT_EQ(utiltest::LibError([&] { zoom.Setup(8, 7, 8, 6, 3, 8); }), kBPErrImageData);

    // Other depths, and images without a colour space.
    const CosObj fourBits = MakeImage(8, 6, "/BitsPerComponent 4 /ColorSpace /DeviceRGB", std::string(72, '\x55'));
    const ASFixedMatrix unit{kOne, 0, 0, kOne, 0, 0};
    // The 72 bytes are a full picture, 8 * 3 * 4 bits = 12 bytes a row for 6 rows, so only the
    // depth can be the cause of the error.
    const PDEImage shallow = Keep(VqPDEImageCreateFromCosObj(&fourBits, &unit, nullptr, nullptr));
    CBPZoomImage shallowZoom(shallow);
    EXPECT_EQ(utiltest::LibError([&] { shallowZoom.ResampleImage(nullptr, kBPFilterBox, 4, 3, nullptr); }),
              kBPErrImageData);
    const CosObj mask = MakeImage(8, 6, "/ImageMask true /BitsPerComponent 1", std::string(6, '\xF0'));
    const PDEImage stencil = Keep(VqPDEImageCreateFromCosObj(&mask, &unit, nullptr, nullptr));
    CBPZoomImage stencilZoom(stencil);
    EXPECT_EQ(utiltest::LibError([&] { stencilZoom.ResampleImage(nullptr, kBPFilterBox, 4, 3, nullptr); }),
              kBPErrImageData);

    // Data that end early read as zero samples.
    const std::string half = Picture(8, 3, 3);
    const PDEImage cut = Image(8, 6, "/ColorSpace /DeviceRGB", half);
    // At an unchanged size the box gives each pixel weight 1 and reads no neighbour, so the result
    // shows exactly what was read: three rows of the picture, then 72 zero bytes.
    const PDEImage result = Resample(cut, kBPFilterBox, 8, 6);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Decoded(XObject(result)), RefResample(half + std::string(72, '\0'), 8, 6, 3, 8, 6, kBPFilterBox));
}

TEST_F(Resampling, TheSourcesDecodeParametersDoNotFollowTheNewData)
{
    // Rows behind PNG predictor tags, compressed.
    const int width = 12, height = 8;
    const std::string samples = Picture(width, height, 3);
    std::string tagged;
    // Each row becomes 37 bytes: tag 0, which means no prediction for that row, and 12 * 3
    // samples.
    for (int y = 0; y < height; ++y)
        tagged += '\0' + samples.substr(static_cast<std::size_t>(y) * width * 3, static_cast<std::size_t>(width) * 3);
    // Holds the room available on the way in and the bytes used on the way out, so packed is cut
    // to it afterwards.
    uLongf size = compressBound(static_cast<uLong>(tagged.size()));
    std::string packed(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(tagged.data()),
                       static_cast<uLong>(tagged.size())),
              Z_OK);
    packed.resize(size);
    const PDEImage image = Image(width, height,
                                 "/ColorSpace /DeviceRGB /Filter /FlateDecode "
                                 "/DecodeParms << /Predictor 12 /Colors 3 /Columns 12 >>",
                                 packed);
    // Makes sure the source itself decodes through the predictor; otherwise the comparison at the
    // end would prove nothing.
    ASSERT_EQ(Decoded(XObject(image)), samples);
    const PDEImage result = Resample(image, kBPFilterMitchell, 5, 3);
    ASSERT_NE(result, nullptr);
    const CosObj dict = VqCosStreamDict(XObject(result));
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("Filter"))), Atom("FlateDecode"));
    // A missing key reads as the null object. The new rows are 15 bytes without tags, so a
    // predictor entry left behind would make a reader take samples for tag bytes.
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(dict, Atom("DecodeParms"))), CosNull);
    EXPECT_EQ(Decoded(XObject(result)), RefResample(samples, width, height, 3, 5, 3, kBPFilterMitchell));
    // The new image keeps the old one's matrix.
    ASFixedMatrix m{};
    VqPDEElementGetMatrix(reinterpret_cast<PDEElement>(result), &m);
    // The matrix maps the unit square to the page, so fewer pixels still cover the same 100 x 50
    // points.
    EXPECT_EQ(m.a, 100 * kOne);
    EXPECT_EQ(m.h, 10 * kOne);
}

TEST_F(Resampling, AnImageIsBroughtDownToAResolutionButNeverUp)
{
    // 200 x 100 pixels over 100 x 50 points: 144 dpi both ways.
    const std::string source = Picture(200, 100, 3);
    const PDEImage image = Image(200, 100, "/ColorSpace /DeviceRGB", source);
    CBPImage wrapped(image);
    double x = 0, y = 0;
    ASSERT_TRUE(wrapped.GetResolution(x, y));
    EXPECT_DOUBLE_EQ(x, 144);

    const PDEImage at72 = Keep(wrapped.Resample(72, 72, kBPFilterBSpline));
    // 72 of 144 dpi is half, so 200 x 100 becomes 100 x 50.
    ASSERT_NE(at72, nullptr);
    EXPECT_EQ(Entry(at72, "Width"), 100);
    EXPECT_EQ(Entry(at72, "Height"), 50);
    EXPECT_EQ(Decoded(XObject(at72)), RefResample(source, 200, 100, 3, 100, 50, kBPFilterBSpline));

    // Only the width is short: it keeps its pixels, the height comes down.
    const PDEImage wide = Keep(wrapped.Resample(300, 36, kBPFilterTriangle));
    // The width would need more than its 144 dpi and stays at 200; the height goes to 36 / 144 of
    // 100 = 25. Each direction is decided on its own.
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(Entry(wide, "Width"), 200);
    EXPECT_EQ(Entry(wide, "Height"), 25);
    // Both short: nothing to do.
    EXPECT_EQ(wrapped.Resample(300, 300, kBPFilterTriangle), nullptr);

    // Subsampling takes every size, enlarging included.
    const PDEImage sampled = Keep(wrapped.Subsample(36, 36, 0));
    ASSERT_NE(sampled, nullptr);
    EXPECT_EQ(Entry(sampled, "Width"), 50);
    EXPECT_EQ(Entry(sampled, "Height"), 25);
    // 288 dpi is twice the present resolution, so the width doubles to 400, where Resample would
    // have returned null.
    const PDEImage up = Keep(wrapped.Subsample(288, 288, 0));
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(Entry(up, "Width"), 400);

    // An image drawn with no width has no resolution.
    const CosObj stream = XObject(image);
    // With a = 0 the image covers no width, and pixels per point would be a division by zero.
    const ASFixedMatrix flat{0, 0, 0, 50 * kOne, 0, 0};
    CBPImage unseen(Keep(VqPDEImageCreateFromCosObj(&stream, &flat, nullptr, nullptr)));
    EXPECT_FALSE(unseen.GetResolution(x, y));
}

}  // namespace
