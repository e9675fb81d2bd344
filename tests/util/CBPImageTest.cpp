// Images placed on pages over the real core: JPEG, TIFF and PNG files loaded
// at their size in points (a PNG's transparency kept as its mask), placed
// with the exact drawing string and resource, shown by poppler where they
// were placed, written back, measured, classified and copied into another
// document; files the readers refuse and elements of the wrong kind
// answered without a throw.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "Libraries/ZURid/Utilities/CBPFile.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"
#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPZoomImage.h"
#include "tests/util/ImageTestFiles.h"
#include "tests/util/PageFixture.h"

namespace {

using namespace vq::hft;
using namespace ZURID_NS;
using imagetest::JpegSpec;

// Loads image files into documents through CBPImage and checks the result from several sides: the
// element's matrix, the XObject's dictionary and decoded samples, the page's drawing string, and
// the rendered page. The fixture helpers write the input files and dig the XObject, matrix and
// filter out of an element, while later tests start from a ready-made page whose elements are
// wrapped without being owned. Refusals are mostly told by a false result plus a stored message,
// but wrapping an element of the wrong kind throws. Matrices hold 16.16 fixed-point numbers, in
// which kOne is 1.0.
constexpr ASFixed kOne = 0x10000;

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps every byte as it is. A file that does not open gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The box of pixels darker than white inside a region of a page image, as
// {left, top, right, bottom} with right and bottom one past; all -1 when
// the region is white.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
};
Box Drawn(const vqtest::RgbImage& image, int x0, int y0, int x1, int y1)
{
    Box b;
    // The region is cut to the image, so a caller may pass bounds that reach outside it.
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
            const unsigned char* p = image.At(x, y);
            // A pixel counts as white while all three channels are above 245, which lets faint
            // rounding and smoothing pass. One darker channel is enough to count as drawn.
            if (p[0] > 245 && p[1] > 245 && p[2] > 245)
                continue;
            // The first drawn pixel sets all four sides. Coordinates are never negative here, so a
            // negative left can only mean that nothing was found yet.
            if (b.left < 0) {
                b = {x, y, x + 1, y + 1};
            } else {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
        }
    }
    return b;
}

class PlacedImages : public pagetest::Pages {
protected:
    // Writes a JPEG and returns its path. With a dpi of 0 the density fields keep the defaults of
    // JpegSpec.
    std::string Jpeg(const std::string& name, int dpi, int width = 300, int height = 150)
    {
        JpegSpec spec;
        spec.width = width;
        spec.height = height;
        if (dpi) {
            // Unit 1 means dots per inch in a JFIF header.
            spec.densityUnit = 1;
            spec.xDensity = spec.yDensity = dpi;
        }
        const std::string path = (dir_.path() / name).string();
        imagetest::WriteJpeg(path, spec);
        return path;
    }
    static std::string Save(CBPDoc& doc, const std::string& path)
    {
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(doc.Save(path.c_str()));
        return path;
    }
    static CosObj XObjectOf(CBPImage& image)
    {
        CosObj x{};
        VqPDEImageGetCosObj(image.GetImage(), &x);
        return x;
    }
    static ASFixedMatrix MatrixOf(PDEElement e)
    {
        ASFixedMatrix m{};
        VqPDEElementGetMatrix(e, &m);
        return m;
    }
    static ASAtom FilterOf(CosObj xobject)
    {
        const CosObj f = VqCosDictGet(VqCosStreamDict(xobject), Atom("Filter"));
        // A missing filter gives atom 0, and so does one that is not a single name, such as an
        // array.
        return VqCosObjGetType(f) == CosName ? VqCosNameValue(f) : ASAtom{0};
    }
};

TEST_F(PlacedImages, AJpegIsPlacedAtItsSizeInPointsAndShowsWhereItWasPlaced)
{
    CBPDoc doc;
    ASSERT_TRUE(doc.CreateNew());  // 595 x 841 points

    // 300 x 150 pixels at 150 dpi are 144 x 72 points.
    CBPFileSpec at150(Jpeg("at150.jpg", 150).c_str());
    CBPImage first(doc.GetPDDoc());
    ASSERT_TRUE(first.LoadFromFile(at150, 0));
    ASFixedMatrix m = MatrixOf(first.GetElement());
    // The matrix carries the size in points: 300 pixels * 72 / 150 dpi = 144, and 150 * 72 / 150 =
    // 72.
    EXPECT_EQ(m.a, 144 * kOne);
    EXPECT_EQ(m.d, 72 * kOne);
    ASInt32 pw = 0, ph = 0;
    ASSERT_TRUE(first.GetPixelSize(pw, ph));
    EXPECT_EQ(pw, 300);
    EXPECT_EQ(ph, 150);
    double w = 0, h = 0;
    // A point is 1/72 inch, so 144 x 72 points are 2 x 1 inches.
    ASSERT_TRUE(first.GetDisplaySize(w, h, kBPUnitInch));
    EXPECT_DOUBLE_EQ(w, 2);
    EXPECT_DOUBLE_EQ(h, 1);
    // Resolution is pixels over displayed size, here 300 / 2 and 150 / 1. The call reuses w and h,
    // so the inches above must be checked first.
    ASSERT_TRUE(first.GetResolution(w, h));
    EXPECT_DOUBLE_EQ(w, 150);
    EXPECT_DOUBLE_EQ(h, 150);

    // Without a resolution a pixel is a point.
    CBPFileSpec plain(Jpeg("plain.jpg", 0).c_str());
    CBPImage second(doc.GetPDDoc());
    ASSERT_TRUE(second.LoadFromFile(plain, 0));
    m = MatrixOf(second.GetElement());
    EXPECT_EQ(m.a, 300 * kOne);
    EXPECT_EQ(m.d, 150 * kOne);

    CBPMatrix place;
    // An image is drawn in a square of one unit, so the scale is its size in points. SetScale
    // takes plain numbers while Translate takes fixed-point ones.
    place.SetScale(144, 72);
    place.Translate(50 * kOne, 60 * kOne);
    ASSERT_TRUE(first.SetMatrix(place));
    // A fresh matrix, so that nothing of the first image's scale and shift reaches the second.
    place = CBPMatrix();
    place.SetScale(300, 150);
    place.Translate(250 * kOne, 400 * kOne);
    ASSERT_TRUE(second.SetMatrix(place));

    ASSERT_TRUE(first.AddToPage(doc.GetPDDoc(), 0, kBPContentAbove));
    // The last argument decides the drawing order. The second image, added with 0, comes out ahead
    // of the first one in the page's text and so is painted under it, although its name VqI1 has
    // the later number.
    ASSERT_TRUE(second.AddToPage(doc.GetPDDoc(), 0, 0));
    EXPECT_EQ(ContentsText(doc.GetPDDoc()),
              " q 300.000000 0.000000 0.000000 150.000000 250.000000 400.000000 cm /VqI1 Do Q \n"
              " q 144.000000 0.000000 0.000000 72.000000 50.000000 60.000000 cm /VqI0 Do Q ");
    CosObj resources{};
    ASSERT_TRUE(doc.GetPageResources(0, resources));
    const CosObj xobjects = VqCosDictGet(resources, Atom("XObject"));
    // The names in the drawing string must lead to the XObjects of the images that were added, or
    // the page would show the wrong picture.
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(xobjects, Atom("VqI0")), XObjectOf(first)));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(xobjects, Atom("VqI1")), XObjectOf(second)));

    const std::string saved = Save(doc, Out("placed.pdf"));
    EXPECT_TRUE(QpdfAccepts(saved));
    // One pixel a point; rows counted from the top of the 841-point page.
    const vqtest::RgbImage page = Render(saved);
    ASSERT_EQ(page.height, 841);
    // The regions keep the images apart: the first ends at x 194 and 132 points up, the second
    // starts at x 250 and 400 points up. PDF counts upwards and the rows downwards, so the first
    // image covers rows 841 - 132 = 709 to 841 - 60 = 781. One pixel of leeway allows for smoothed
    // edges.
    const Box a = Drawn(page, 0, 841 - 200, 240, 841);
    EXPECT_NEAR(a.left, 50, 1);
    EXPECT_NEAR(a.right, 194, 1);
    EXPECT_NEAR(a.top, 841 - 60 - 72, 1);
    EXPECT_NEAR(a.bottom, 841 - 60, 1);
    const Box b = Drawn(page, 240, 0, 595, 841 - 200);
    EXPECT_NEAR(b.left, 250, 1);
    EXPECT_NEAR(b.right, 550, 1);
    EXPECT_NEAR(b.top, 841 - 400 - 150, 1);
    EXPECT_NEAR(b.bottom, 841 - 400, 1);
}

TEST_F(PlacedImages, TheCompressionCodeChoosesTheFilter)
{
    CBPDoc doc;
    ASSERT_TRUE(doc.CreateNew());
    CBPFileSpec file(Jpeg("small.jpg", 72, 16, 8).c_str());
    struct Case {
        ASInt32 code;
        const char* filter;  // "" none
    };
    const Case cases[] = {{0, "FlateDecode"}, {1, "FlateDecode"}, {2, "DCTDecode"}, {5, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CBPImage image(doc.GetPDDoc());
        ASSERT_TRUE(image.LoadFromFile(file, c.code));
        // An empty filter name stands for atom 0, which is what FilterOf gives for a stream
        // without a filter, as expected of code 5.
        EXPECT_EQ(FilterOf(XObjectOf(image)), *c.filter ? Atom(c.filter) : ASAtom{0});
    }
    // Loading again replaces the image; the first one is given back.
    CBPImage image(doc.GetPDDoc());
    ASSERT_TRUE(image.LoadFromFile(file, 0));
    ASSERT_TRUE(image.LoadFromFile(file, 2));
    // The filter tells which load is kept: the first, with code 0, would show FlateDecode.
    EXPECT_EQ(FilterOf(XObjectOf(image)), Atom("DCTDecode"));
}

TEST_F(PlacedImages, FilesTheReadersDoNotTakeAreAnsweredWithFalse)
{
    CBPDoc doc;
    ASSERT_TRUE(doc.CreateNew());
    // Written before the table, because one row is made from its first 40 bytes, which end before
    // any pixel data.
    const std::string good = Jpeg("good.jpg", 72, 16, 8);
    struct Case {
        const char* name;
        std::string path;
        // In these rows 18012 goes with a .jpg or .tif name whose content cannot be read, and
        // 18011 with a .bmp or a name without an extension.
        ASUns32 message;
    };
    const Case cases[] = {
        {"a BMP", dir_.write("picture.bmp", "BM not read here").string(), 18011},
        {"not an image at all", dir_.write("broken.jpg", "this is no JPEG").string(), 18012},
        {"cut short", dir_.write("short.jpg", ReadFile(good).substr(0, 40)).string(), 18012},
        {"a TIFF that is text", dir_.write("broken.tif", "II*\0 nothing").string(), 18012},
        {"no file there", (dir_.path() / "missing").string(), 18011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, or an entry left by an earlier file would satisfy the search
        // below.
        gBPErrors.Clear();
        CBPFileSpec spec(c.path.c_str());
        CBPImage image(doc.GetPDDoc());
        EXPECT_FALSE(image.LoadFromFile(spec, 0));
        EXPECT_EQ(image.GetElement(), nullptr);
        // Looks through the stored entries for the number instead of taking the last one, so the
        // message need not be the final one stored.
        EXPECT_NE(FindEntry(c.message), nullptr);
    }
    // No document to load into.
    CBPFileSpec spec(good.c_str());
    // The cast picks the constructor that takes a document; a bare nullptr would fit the one for
    // an element as well.
    CBPImage orphan(static_cast<PDDoc>(nullptr));
    EXPECT_FALSE(orphan.LoadFromFile(spec, 0));
    // Nothing to save.
    gBPErrors.Clear();
    EXPECT_FALSE(orphan.SaveToFile(CBPFileSpec(Out("none.jpg").c_str()), 0));
    ExpectLast(18013, 0);
}

// A PNG file written by libpng: pixels (rows from the top) in format, with
// a pHYs chunk of dpi when dpi is above 0.
std::string PngFile(const std::string& path, int width, int height, png_uint_32 format, const std::string& pixels,
                    const std::string& colormap = "", int dpi = 0)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    // A palette entry is four bytes, RGBA, so 8 bytes are 2 entries. An empty string gives 0
    // entries for the formats without a palette.
    image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
    png_alloc_size_t size = 0;
    // The first pass only works out the size, so that the buffer can be made before the second
    // pass fills it. A row stride of 0 lets libpng take rows packed without gaps.
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0,
                                                colormap.empty() ? nullptr : colormap.data()));
    std::string bytes(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0,
                                          colormap.empty() ? nullptr : colormap.data()));
    // The write puts the number of bytes really used into size, and the rest of the buffer is
    // dropped.
    bytes.resize(size);
    if (dpi > 0) {
        // After IHDR (8 bytes of signature, 25 of the chunk).
        const auto be = [](std::uint32_t v) {
            // PNG stores its numbers with the highest byte first, whatever the machine's own
            // order.
            return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)};
        };
        // pHYs counts pixels per metre in whole numbers: 150 / 0.0254 = 5905.5 becomes 5906,
        // slightly more than 150 dpi. The exact 144 points expected below therefore hold only if
        // the loader rounds.
        const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
        // The type, both densities and the unit, 1 for metre. The checksum covers all of this,
        // while the length counts only the 4 + 4 + 1 = 9 data bytes after the type.
        const std::string body = "pHYs" + be(perMetre) + be(perMetre) + std::string(1, '\1');
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        // The chunk goes in at 8 + 25 = 33, ahead of the pixel data, where PNG requires pHYs to
        // stand.
        bytes.insert(33, be(9) + body + be(crc));
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// PNG files of each kind become images of 8-bit samples at the file's
// resolution, grey where every pixel is grey; one with transparency (an
// alpha channel, grey or colour, or a palette's tRNS) gets its alpha as the
// image's soft mask, sample for sample, and one without gets none. A file
// cut short, or whose header claims more pixels than its data can hold, is
// refused without a throw.
TEST_F(PlacedImages, PngFilesKeepTheirTransparencyAsASoftMask)
{
    CBPDoc doc;
    ASSERT_TRUE(doc.CreateNew());
    const int w = 300, h = 150;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // Left half clear, right half opaque; colour red, or grey 0x40.
    std::string rgba, ga, rgbGrey, indexes, alpha;
    for (std::size_t i = 0; i < n; ++i) {
        // i % w is the column, so columns 0 to 149 are clear and 150 to 299 opaque in every row.
        const bool opaque = static_cast<int>(i % w) >= w / 2;
        rgba += std::string{'\xc0', '\0', '\0', opaque ? '\xff' : '\0'};
        ga += std::string{'\x40', opaque ? '\xff' : '\0'};
        rgbGrey += std::string(3, '\x40');
        indexes += opaque ? '\1' : '\0';
        // The alpha channel alone, one byte a pixel: what the soft mask must decode to.
        alpha += opaque ? '\xff' : '\0';
    }
    // Entry 0 is clear black and entry 1 opaque red. The length is given because the zero bytes
    // would otherwise end the string at once.
    const std::string palette = std::string("\0\0\0\0", 4) + std::string{'\xc0', '\0', '\0', '\xff'};
    const auto name = [](CosObj dict, const char* key) {
        const CosObj value = VqCosDictGet(dict, Atom(key));
        // A value that is not a name, such as a colour space array, gives an empty string, which
        // matches no expected name.
        return VqCosObjGetType(value) == CosName ? std::string("/") + VqASAtomGetString(VqCosNameValue(value))
                                                 : std::string();
    };
    const struct {
        const char* name;
        std::string path;
        const char* space;
        // The first pixel lies in the clear half and the last in the opaque one. RGBA keeps its
        // red under the clear pixels, while the palette's clear entry is black, so the expected
        // first pixels differ.
        std::string samples;  // the first pixel's and the last's
        bool masked;
    } cases[] = {
        {"RGBA at 150 dpi", PngFile(Out("rgba.png"), w, h, PNG_FORMAT_RGBA, rgba, "", 150), "/DeviceRGB",
         std::string("\xc0\0\0\xc0\0\0", 6), true},
        {"grey with alpha", PngFile(Out("ga.png"), w, h, PNG_FORMAT_GA, ga), "/DeviceGray", "\x40\x40", true},
        {"a palette with tRNS", PngFile(Out("palette.png"), w, h, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP, indexes,
                                        palette),
         "/DeviceRGB", std::string("\0\0\0\xc0\0\0", 6), true},
        {"opaque RGB, every pixel grey", PngFile(Out("grey.png"), w, h, PNG_FORMAT_RGB, rgbGrey), "/DeviceGray",
         "\x40\x40", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBPFileSpec spec(c.path.c_str());
        CBPImage image(doc.GetPDDoc());
        ASSERT_TRUE(image.LoadFromFile(spec, 0));
        ASInt32 pw = 0, ph = 0;
        ASSERT_TRUE(image.GetPixelSize(pw, ph));
        EXPECT_EQ(pw, w);
        EXPECT_EQ(ph, h);
        double width = 0, height = 0;
        ASSERT_TRUE(image.GetDisplaySize(width, height, kBPUnitPoint));
        // The case's name decides the expected width: one containing "150" must be 300 * 72 / 150
        // = 144 points wide, the others a point a pixel. Renaming a case can change what is
        // checked.
        const bool at150 = std::string(c.name).find("150") != std::string::npos;
        EXPECT_DOUBLE_EQ(width, at150 ? 144 : w);
        const CosObj x = XObjectOf(image);
        const CosObj dict = VqCosStreamDict(x);
        EXPECT_EQ(name(dict, "ColorSpace"), c.space);
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("BitsPerComponent"))), 8);
        const std::string samples = Decoded(x);
        // samples holds two pixels, so half its length is the bytes per pixel: 3 for RGB, 1 for
        // grey.
        const std::size_t per = c.samples.size() / 2;
        // Fatal on a mismatch, because the substr calls below count on whole pixels at both ends.
        // RGB gives 45000 * 3 = 135000 bytes.
        ASSERT_EQ(samples.size(), n * per);
        EXPECT_EQ(samples.substr(0, per) + samples.substr(samples.size() - per), c.samples);
        const CosObj mask = VqCosDictGet(dict, Atom("SMask"));
        // Fatal as well, so that the mask is decoded only once it is known to be a stream.
        ASSERT_EQ(VqCosObjGetType(mask) == CosStream, c.masked);
        if (c.masked) {
            EXPECT_EQ(name(VqCosStreamDict(mask), "ColorSpace"), "/DeviceGray");
            EXPECT_EQ(Decoded(mask), alpha);
        }
    }

    const std::string whole = ReadFile(cases[0].path);
    // A header of 60000 x 60000 pixels over a few bytes of data.
    std::string huge = whole.substr(0, 33);
    // Width and height follow the signature (8), the chunk length (4) and the type (4), hence
    // offset 16. 0xEA60 is 60000.
    huge.replace(16, 8, std::string("\0\0\xea\x60\0\0\xea\x60", 8));
    // The checksum covers the type and 13 bytes of data, 17 from offset 12, and is stored right
    // after them at 29. With a stale checksum the file would be refused for that and not for its
    // size.
    const auto ihdr = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17));
    huge.replace(29, 4, std::string{static_cast<char>(ihdr >> 24), static_cast<char>(ihdr >> 16),
                                    static_cast<char>(ihdr >> 8), static_cast<char>(ihdr)});
    // Steps over the pHYs chunk, 4 + 4 + 9 + 4 = 21 bytes, which only the 150 dpi case has. Taking
    // another case as the source would make this offset wrong.
    huge += whole.substr(33 + 21, 200);
    for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"cut short", whole.substr(0, whole.size() / 3)},
                                      {"claiming 60000 x 60000 pixels", huge}}) {
        SCOPED_TRACE(what);
        gBPErrors.Clear();
        const std::string path = dir_.write("bad.png", bytes).string();
        CBPFileSpec spec(path.c_str());
        CBPImage image(doc.GetPDDoc());
        EXPECT_FALSE(image.LoadFromFile(spec, 0));
        EXPECT_EQ(image.GetElement(), nullptr);
        EXPECT_NE(FindEntry(18012), nullptr);
    }
}

TEST_F(PlacedImages, TiffFilesLoadAndImagesAreWrittenBack)
{
    CBPDoc doc;
    ASSERT_TRUE(doc.CreateNew());
    imagetest::TiffSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.resolutionUnit = RESUNIT_INCH;
    spec.resolution = 144;
    // 8 x 4 pixels of one byte each. The values climb in steps of 8 from 0 to 248, so no two
    // samples are alike and a moved or flipped row would show.
    std::vector<unsigned char> samples(32);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned char>(i * 8);
    const std::string tif = (dir_.path() / "gray.tif").string();
    imagetest::WriteTiff(tif, spec, samples);

    CBPFileSpec file(tif.c_str());
    CBPImage image(doc.GetPDDoc());
    ASSERT_TRUE(image.LoadFromFile(file, 0));
    ASFixedMatrix m = MatrixOf(image.GetElement());
    EXPECT_EQ(m.a, 4 * kOne);  // 8 pixels at 144 dpi are 4 points
    EXPECT_EQ(m.d, 2 * kOne);

    // An open file: one point a pixel.
    auto* open = new CBPFile;
    ASSERT_TRUE(open->Open(file, kBPFileRead));
    CBPImage fromFile(doc.GetPDDoc());
    ASSERT_TRUE(fromFile.LoadFromTIFFFile(open, 0));
    m = MatrixOf(fromFile.GetElement());
    // The same file gave 4 points when loaded by its specifier. Here its 144 dpi are not applied.
    EXPECT_EQ(m.a, 8 * kOne);
    EXPECT_EQ(m.d, 4 * kOne);
    EXPECT_EQ(Decoded(XObjectOf(fromFile)), std::string(samples.begin(), samples.end()));

    // Written back as TIFF with the resolution, and as JPEG.
    const std::string back = Out("back.tif");
    // The second argument is the resolution to write; the 300 is found in the new file in place of
    // the 144 the image came with.
    ASSERT_TRUE(image.SaveToFile(CBPFileSpec(back.c_str()), 300));
    TIFF* t = TIFFOpen(back.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // TIFFGetField takes its outputs as variable arguments, so these types must be exactly the
    // ones libtiff stores for each tag: 32 bits for the width, float for the resolution.
    std::uint32_t width = 0;
    float xres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
    TIFFClose(t);
    EXPECT_EQ(width, 8u);
    EXPECT_FLOAT_EQ(xres, 300);
    // The name's ending is all that differs between these saves: .tif and .jpg are written and
    // .bmp is refused.
    EXPECT_TRUE(image.SaveToFile(CBPFileSpec(Out("back.jpg").c_str()), 0));
    EXPECT_EQ(imagetest::DecodeJpeg(Out("back.jpg")).width, 8);
    gBPErrors.Clear();
    EXPECT_FALSE(image.SaveToFile(CBPFileSpec(Out("back.bmp").c_str()), 0));
    ExpectLast(18011, 0);
}

TEST_F(PlacedImages, CopiedIntoANewDocumentTheImageMakesASoundFile)
{
    CBPDoc source;
    ASSERT_TRUE(source.CreateNew());
    CBPFileSpec file(Jpeg("copy.jpg", 72, 40, 20).c_str());
    CBPImage image(source.GetPDDoc());
    ASSERT_TRUE(image.LoadFromFile(file, 0));

    CBPDoc target;
    ASSERT_TRUE(target.CreateNew());
    // The copy must belong to the target, because a PDF object can only be referred to from within
    // its own document.
    const CosObj copy = image.CopyToDocument(VqPDDocGetCosDoc(target.GetPDDoc()));
    ASSERT_EQ(VqCosObjGetType(copy), CosStream);
    EXPECT_EQ(VqCosObjGetDoc(copy), VqPDDocGetCosDoc(target.GetPDDoc()));
    // Compared after decoding, so the samples have to agree however each stream is stored.
    EXPECT_EQ(Decoded(copy), Decoded(XObjectOf(image)));
    CBPContent content(target.GetPDDoc(), 0);
    // The name must be the one used by Do in the string below; the resource entry is what ties it
    // to the copy.
    ASSERT_TRUE(content.AddResource("XObject", "Im0", copy));
    ASSERT_TRUE(content.AddContentString("q 40 0 0 20 10 10 cm /Im0 Do Q", kBPContentAbove));
    EXPECT_TRUE(QpdfAccepts(Save(target, Out("copy.pdf"))));

    // An image without an XObject gives the null object.
    CBPImage empty(source.GetPDDoc());
    EXPECT_EQ(VqCosObjGetType(empty.CopyToDocument(VqPDDocGetCosDoc(target.GetPDDoc()))), CosNull);
}

TEST_F(PlacedImages, ImagesAreClassifiedByColourAndDepth)
{
    struct Case {
        const char* name;
        int bits;
        int components;
        std::string entries;
        // In these rows color8 holds for 8-bit device RGB and CMYK but not for grey or Lab. Only
        // RGB at 4 bits is not convertible.
        bool color8;
        bool convertible;
    };
    const Case cases[] = {
        {"RGB, 8 bits", 8, 3, "/ColorSpace /DeviceRGB", true, true},
        {"CMYK, 8 bits", 8, 4, "/ColorSpace /DeviceCMYK", true, true},
        {"gray, 8 bits", 8, 1, "/ColorSpace /DeviceGray", false, true},
        {"gray, 1 bit", 1, 1, "/ColorSpace /DeviceGray", false, true},
        {"RGB, 4 bits", 4, 3, "/ColorSpace /DeviceRGB", false, false},
        {"indexed, 4 bits", 4, 1, "/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>]", false, true},
        {"Lab, 8 bits", 8, 3, "/ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>]", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows are padded to whole bytes, so the bits are rounded up: 4 pixels of RGB at 4 bits
        // give (48 + 7) / 8 = 6 bytes, and of 1-bit grey (4 + 7) / 8 = 1.
        const int rowBytes = (4 * c.components * c.bits + 7) / 8;
        const CosObj x =
            MakeImage(4, 2, "/BitsPerComponent " + std::to_string(c.bits) + " " + c.entries, std::string(rowBytes * 2, '\0'));
        const ASFixedMatrix unit{kOne, 0, 0, kOne, 0, 0};
        const PDEImage made = VqPDEImageCreateFromCosObj(&x, &unit, nullptr, nullptr);
        {
            // The block ends the wrapper's life before the element is looked at again.
            CBPImage image(made);
            EXPECT_EQ(image.IsColor8Bit(), c.color8);
            EXPECT_EQ(image.IsConvertible(), c.convertible);
            EXPECT_FALSE(image.IsClipped());
        }
        // The wrapper never owned the element.
        EXPECT_EQ(VqPDEGetType(reinterpret_cast<PDEObject>(made)), 3);
        // The test made the element, so the test releases it, after the wrapper is gone.
        VqPDERelease(reinterpret_cast<PDEObject>(made));
    }
    // Without an element each question is answered with false and nothing is dereferenced.
    CBPImage empty(static_cast<PDDoc>(nullptr));
    EXPECT_FALSE(empty.IsColor8Bit());
    EXPECT_FALSE(empty.IsConvertible());
    EXPECT_FALSE(empty.IsClipped());
}

// Adds a small page with elements of several kinds, so that a call can be tried on one that
// accepts it and on one that refuses it.
class PageElements : public PlacedImages {
protected:
    // A page with a clipped image, a text, a path and an inline image.
    PDDoc Page()
    {
        // The bodies are numbered from 4 in the order given: the contents, the font, the image.
        // Changing their order breaks the references in this line.
        return OpenPage("/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im0 6 0 R >> >>",
                        {StreamBody("q 0 0 20 20 re W n 20 0 0 10 5 5 cm /Im0 Do Q\n"
                                    "BT /F1 12 Tf 10 50 Td (Hi) Tj ET\n"
                                    "0 0 m 30 30 l S\n"
                                    "q 8 0 0 8 60 60 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x20\x30\x40 EI Q\n"),
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                         StreamBody("\x80\x80", "/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                                "/ColorSpace /DeviceGray /BitsPerComponent 8")});
    }
    static PDEElement Kind(CBPContent& c, ASInt32 type, int skip = 0)
    {
        for (ASInt32 i = 0; i < VqPDEContentGetNumElems(c.GetContent()); ++i) {
            // The element is borrowed from the content, which must outlive its use.
            const PDEElement e = VqPDEContentGetElem(c.GetContent(), i);
            // skip counts down only on elements of the wanted type, because && stops before it on
            // the others. With 0 the first match is returned and with 1 the second; too few
            // matches give null.
            if (VqPDEGetType(reinterpret_cast<PDEObject>(e)) == type && skip-- == 0)
                return e;
        }
        return nullptr;
    }
};

TEST_F(PageElements, MatricesAndStatesAreSetOnlyWhereTheyMeanSomething)
{
    // The page as the content writer writes it when nothing changed.
    const PDDoc untouched = Page();
    {
        CBPContent content(untouched, 0);
        ASSERT_TRUE(content.Commit());
    }
    const PDDoc d = Page();
    CBPContent content(d, 0);
    const PDEElement text = Kind(content, kBPElementText);
    const PDEElement path = Kind(content, kBPElementPath);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(path, nullptr);

    CBPMatrix shift;
    shift.Translate(7 * kOne, 0);
    CBPElement textElement(text);
    // A text refuses the matrix with false and an alert that names the call. The matrix itself
    // stays as it was and is used again further down.
    EXPECT_FALSE(textElement.SetMatrix(shift));
    EXPECT_EQ(alerts(), (std::vector<std::string>{"Incorrect Object type - CBPElement::SetMatrix"}));
    PDEGState gstate{};
    // The state is read from the path, so it is a valid one: the text refuses it for its kind and
    // the path later accepts the same state.
    VqPDEElementGetGState(path, &gstate, static_cast<ASInt32>(sizeof gstate));
    EXPECT_FALSE(textElement.SetGState(gstate));
    EXPECT_EQ(alerts().back(), "Incorrect Object type - CBPElement::SetGState");
    ASSERT_TRUE(content.Commit());
    // Both pages went through Commit, so any difference in the text could only come from the two
    // refused calls.
    EXPECT_EQ(ContentsText(d), ContentsText(untouched));

    // A path takes both; GetMatrix puts the matrix after the element's own.
    CBPElement pathElement(path);
    CBPMatrix scale;
    scale.SetScale(2, 2);
    ASSERT_TRUE(pathElement.SetMatrix(scale));
    // The call changes the element, as the matrix read next shows. Scaling by 2 and then shifting
    // by 7 leaves h at 7; in the other order the shift would be doubled to 14.
    EXPECT_TRUE(pathElement.GetMatrix(shift));
    const ASFixedMatrix m = MatrixOf(path);
    EXPECT_EQ(m.a, 2 * kOne);
    EXPECT_EQ(m.h, 7 * kOne);
    EXPECT_TRUE(pathElement.SetGState(gstate));
    // Still the two alerts from the text element: the calls on the path raised none.
    EXPECT_EQ(alerts().size(), 2u);

    CBPElement none;
    // A wrapper without an element refuses both calls by returning false.
    EXPECT_FALSE(none.SetMatrix(shift));
    EXPECT_FALSE(none.GetMatrix(shift));
}

TEST_F(PageElements, OnlyImagesMakeImageWrappers)
{
    const PDDoc d = Page();
    CBPContent content(d, 0);
    const PDEElement text = Kind(content, kBPElementText);
    try {
        // The cast hides the real type from the compiler, so the kind can only be checked at run
        // time. A constructor has no result to return, and the refusal comes as a CBPError.
        CBPImage wrong(reinterpret_cast<PDEImage>(text));
        ADD_FAILURE() << "a text made an image wrapper";
    } catch (const CBPError& e) {
        // Checked first, because the next line reads through the pointer.
        ASSERT_NE(e.GetLast(), nullptr);
        EXPECT_EQ(e.GetLast()->mMessageId, 18010u);
    }

    // The clipped image of the page, borrowed: the page's content keeps it.
    ASInt32 count = VqPDEContentGetNumElems(content.GetContent());
    // The page has two images, and the first is the clipped one; the inline image comes last.
    PDEElement clipped = Kind(content, kBPElementImage);
    ASSERT_NE(clipped, nullptr);
    {
        CBPImage image(reinterpret_cast<PDEImage>(clipped));
        EXPECT_TRUE(image.IsClipped());
        EXPECT_TRUE(image.IsColor8Bit() == false);
        double w = 0, h = 0;
        ASSERT_TRUE(image.GetDisplaySize(w, h, kBPUnitPoint));
        // The size comes from the 20 x 10 matrix set by cm, not from the 2 x 1 pixels of the
        // image.
        EXPECT_DOUBLE_EQ(w, 20);
        EXPECT_DOUBLE_EQ(h, 10);
    }
    // The wrapper is gone by now, and the content must still hold the same number of elements.
    EXPECT_EQ(VqPDEContentGetNumElems(content.GetContent()), count);
    EXPECT_EQ(VqPDEGetType(reinterpret_cast<PDEObject>(clipped)), kBPElementImage);
}

}  // namespace
