// TIFF files into image XObjects and back over the real core: the samples
// each photometric interpretation gives, files whose layout the reader
// cannot hand on as they are, resolutions, and written files as libtiff
// reads them back.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroTIFFImage.h"
#include "tests/util/ImageFixture.h"
#include "tests/util/ImageTestFiles.h"

namespace {

using namespace vq::hft;
using namespace ZURID_NS;
using imagetest::TiffSpec;

// Takes the values as ints, so that bytes above 127 can be written as 0xF0 without a cast at each
// one; only the low eight bits are kept.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Gives the bytes in the unsigned form that WriteTiff takes.
std::vector<unsigned char> V(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

class TiffImages : public imagetest::ImageFiles {
protected:
    // Writes through the TIFF helper into the fixture's folder and returns the full path. A name
    // used again replaces the earlier file, which the loops over cases rely on.
    std::string Write(const std::string& name, const TiffSpec& spec, const std::string& bytes)
    {
        const std::string path = (dir_.path() / name).string();
        imagetest::WriteTiff(path, spec, V(bytes));
        return path;
    }
};

TEST_F(TiffImages, EachPhotometricGivesItsSamplesAndColourSpace)
{
    TiffSpec gray1;
    gray1.bits = 1;
    gray1.photometric = PHOTOMETRIC_MINISWHITE;
    // Left at the defaults of TiffSpec, which the rows below take as 8 bits with black as zero.
    TiffSpec gray8;
    TiffSpec gray16;
    gray16.bits = 16;
    TiffSpec rgb;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    TiffSpec palette;
    palette.photometric = PHOTOMETRIC_PALETTE;
    // The map is kept by channel, not by entry: map[0] holds the reds of entries 0, 1 and 2,
    // map[1] the greens and map[2] the blues. Entry 2 is therefore 0x8080, 0x8080, 0xFFFF.
    palette.map[0] = {0xFFFF, 0x0000, 0x8080};
    palette.map[1] = {0x0000, 0xFFFF, 0x8080};
    palette.map[2] = {0x0000, 0x0000, 0xFFFF};
    TiffSpec cmyk;
    cmyk.samples = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;

    // 8 x 4 pixels each.
    const std::string oneBit = Bytes({0xF0, 0x0F, 0xAA, 0x55});
    // 32 pixels take 32 bytes at one sample, 96 at three, 128 at four, and 64 at one sample of two
    // bytes.
    std::string gray(32, '\0'), colour(96, '\0'), four(128, '\0'), indices(32, '\0'), wide(64, '\0');
    for (int i = 0; i < 32; ++i) {
        gray[i] = static_cast<char>(i * 8);
        indices[i] = static_cast<char>(i % 3);
        // 16-bit samples as libtiff takes them: in the machine's order.
        const std::uint16_t v = static_cast<std::uint16_t>(0x0102 * (i + 1));
        // The first value is 0x0102 and the last 0x2040, so the two bytes of a sample always
        // differ and a wrong byte order cannot go unnoticed.
        std::memcpy(&wide[i * 2], &v, 2);
    }
    for (int i = 0; i < 96; ++i)
        colour[i] = static_cast<char>(i * 2);
    for (int i = 0; i < 128; ++i)
        four[i] = static_cast<char>(255 - i);
    // PDF wants the high byte of a 16-bit sample first on every machine, so the expected bytes are
    // built by shifting and not by copying memory: 0x0102 gives 01 02.
    std::string wideBigEndian;
    for (int i = 0; i < 32; ++i) {
        const std::uint16_t v = static_cast<std::uint16_t>(0x0102 * (i + 1));
        wideBigEndian += Bytes({v >> 8, v & 0xFF});
    }
    // In DeviceGray 0 is black, while in this file 0 is white, so every bit has to be turned over:
    // 0xF0 becomes 0x0F.
    std::string complemented = oneBit;
    for (char& c : complemented)
        c = static_cast<char>(~c);

    // The stored bytes go into the file and the decoded ones are expected from the image stream;
    // they differ just for white-is-zero and, on little-endian machines, for 16 bits.
    struct Case {
        const char* name;
        TiffSpec spec;
        std::string stored;
        std::string decoded;
        ASInt32 code;
        const char* space;  // null: Indexed
        ASInt32 bits;
    };
    const Case cases[] = {
        {"1 bit, white is zero", gray1, oneBit, complemented, kBPImageGray, "DeviceGray", 1},
        {"8 bits, black is zero", gray8, gray, gray, kBPImageGray, "DeviceGray", 8},
        {"16 bits, black is zero", gray16, wide, wideBigEndian, kBPImageGray, "DeviceGray", 16},
        {"RGB", rgb, colour, colour, kBPImageRGB, "DeviceRGB", 8},
        {"8-bit palette", palette, indices, indices, kBPImagePalette, nullptr, 8},
        {"CMYK", cmyk, four, four, kBPImageCMYK, "DeviceCMYK", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("in.tif", c.spec, c.stored);
        CBPFileSpec fileSpec(path.c_str());
        CBPAcroTIFFImage image(&fileSpec);
        // The header is asked first and the image made afterwards from the same object, so reading
        // the header must not spoil the later reading of the samples.
        EXPECT_EQ(image.GetColorSpace(), c.code);
        EXPECT_EQ(image.GetBitsPerComponent(), c.bits);
        CBPDoc doc;
        ASSERT_TRUE(doc.CreateNew());
        const CosObj xobject = image.CreateImageXObject(doc.GetPDDoc(), kBPCompressFlate);
        ASSERT_EQ(VqCosObjGetType(xobject), CosStream);
        EXPECT_EQ(Decoded(xobject), c.decoded);
        const CosDoc cos = VqCosObjGetDoc(xobject);
        CBPCosDict dict(cos, VqCosStreamDict(xobject));
        EXPECT_EQ(dict.GetInteger(Atom("Width"), false), 8);
        EXPECT_EQ(dict.GetInteger(Atom("Height"), false), 4);
        EXPECT_EQ(dict.GetInteger(Atom("BitsPerComponent"), false), c.bits);
        // For the device colour spaces the check ends here; what follows is about the palette.
        if (c.space) {
            EXPECT_EQ(dict.GetName(Atom("ColorSpace"), false), Atom(c.space));
            continue;
        }
        // [/Indexed /DeviceRGB 255 lookup], the lookup from the colour map.
        const CosObj space = dict.Get(Atom("ColorSpace"), true);
        ASSERT_EQ(VqCosObjGetType(space), CosArray);
        EXPECT_EQ(VqCosNameValue(VqCosArrayGet(space, 0)), Atom("Indexed"));
        EXPECT_EQ(VqCosNameValue(VqCosArrayGet(space, 1)), Atom("DeviceRGB"));
        EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(space, 2)), 255);
        const std::string lookup = Decoded(VqCosArrayGet(space, 3));
        // 256 entries of three bytes each, as hival is the last index and not the count.
        ASSERT_EQ(lookup.size(), 768u);
        // Shows both steps of the conversion: the three channels are interleaved entry by entry,
        // and 16 bits shrink to 8. Entry 2 goes from 0x8080, 0x8080, 0xFFFF to 128, 128, 255.
        EXPECT_EQ(lookup.substr(0, 9), Bytes({255, 0, 0, 0, 255, 0, 128, 128, 255}));
        EXPECT_EQ(lookup.substr(9), std::string(759, '\0'));
    }
}

TEST_F(TiffImages, LayoutsThatWouldComeOutGarbledAreRefused)
{
    // Each layout differs in one respect from one that is accepted: depth, an extra sample,
    // separate planes, or the photometric. An image stream keeps the samples of a pixel together
    // and has no place for alpha among them, so handing such strips on unchanged would garble the
    // picture.
    TiffSpec palette4;
    palette4.photometric = PHOTOMETRIC_PALETTE;
    palette4.bits = 4;
    TiffSpec rgba;
    rgba.samples = 4;
    rgba.extraSamples = 1;
    rgba.photometric = PHOTOMETRIC_RGB;
    TiffSpec planar;
    planar.samples = 3;
    planar.photometric = PHOTOMETRIC_RGB;
    planar.planar = PLANARCONFIG_SEPARATE;
    TiffSpec grayAlpha;
    grayAlpha.samples = 2;
    grayAlpha.extraSamples = 1;
    TiffSpec mask;
    mask.bits = 1;
    mask.photometric = PHOTOMETRIC_MASK;
    TiffSpec lab;
    lab.samples = 3;
    lab.photometric = PHOTOMETRIC_CIELAB;
    TiffSpec twelve;
    twelve.bits = 12;

    struct Case {
        const char* name;
        TiffSpec spec;
        ASUns32 message;
    };
    const Case cases[] = {
        {"4-bit palette", palette4, kBPMsgPaletteNot8Bit},
        {"RGB with alpha", rgba, kBPMsgBadTiffColorSpace},
        {"RGB in separate planes", planar, kBPMsgBadTiffColorSpace},
        {"gray with alpha", grayAlpha, kBPMsgBadTiffColorSpace},
        {"transparency mask", mask, kBPMsgBadTiffColorSpace},
        {"CIE Lab", lab, kBPMsgBadTiffColorSpace},
        {"12 bits", twelve, kBPMsgBadTiffColorSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBPErrors.Clear();
        // More than the 128 bytes that the largest of these layouts needs for 8 by 4 pixels, so
        // the refusal is about the layout and not about short data.
        const std::string path = Write("refused.tif", c.spec, std::string(512, '\x11'));
        CBPFileSpec fileSpec(path.c_str());
        CBPDoc doc;
        ASSERT_TRUE(doc.CreateNew());
        CBPAcroTIFFImage image(&fileSpec);
        EXPECT_NE(utiltest::LibError([&] { image.CreateImageXObject(doc.GetPDDoc(), kBPCompressFlate); }),
                  utiltest::kNoLibError);
        ExpectLast(c.message, 0);
        // Asking for the width alone must refuse the file too. The store is cleared and a new
        // object used, so the message can only come from this second call.
        gBPErrors.Clear();
        CBPAcroTIFFImage header(&fileSpec);
        EXPECT_NE(utiltest::LibError([&] { header.GetWidth(); }), utiltest::kNoLibError);
        ExpectLast(c.message, 0);
    }
}

TEST_F(TiffImages, ResolutionsComeFromTheTagsInInchesOrCentimetres)
{
    // 100 dots per centimetre are 100 * 2.54 = 254 per inch. Without a unit the number has no
    // absolute meaning, and like a file without the tags it gives 0, while GetResolution still
    // returns true.
    struct Case {
        const char* name;
        std::uint16_t unit;
        float value;
        double dpi;
    };
    const Case cases[] = {
        {"inches", RESUNIT_INCH, 300, 300},
        {"centimetres", RESUNIT_CENTIMETER, 100, 254},
        {"no unit", RESUNIT_NONE, 100, 0},
        {"no tags", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffSpec spec;
        spec.resolutionUnit = c.unit;
        spec.resolution = c.value;
        const std::string path = Write("res.tif", spec, std::string(32, '\x40'));
        CBPFileSpec fileSpec(path.c_str());
        CBPAcroTIFFImage header(&fileSpec);
        double x = -1, y = -1;
        EXPECT_TRUE(header.GetResolution(x, y));
        EXPECT_NEAR(x, c.dpi, 1e-6);
        EXPECT_NEAR(y, c.dpi, 1e-6);
        // Making the image must not change the answer, so one expected value serves both objects;
        // for TIFF there is no second source as there is for JPEG.
        CBPDoc doc;
        ASSERT_TRUE(doc.CreateNew());
        CBPAcroTIFFImage created(&fileSpec);
        ASSERT_EQ(VqCosObjGetType(created.CreateImageXObject(doc.GetPDDoc(), kBPCompressNone)), CosStream);
        EXPECT_TRUE(created.GetResolution(x, y));
        EXPECT_NEAR(x, c.dpi, 1e-6);
    }
}

TEST_F(TiffImages, AnOpenFileObjectIsReadFromItsStart)
{
    const std::string path = Write("object.tif", TiffSpec(), std::string(32, '\x33'));
    CBPFileSpec fileSpec(path.c_str());
    auto* file = new CBPFile;
    ASSERT_TRUE(file->Open(fileSpec, kBPFileRead));
    CBPAcroTIFFImage image(file);
    // Finding the width already reads from the open file and moves its position. The image made
    // next from the same object has to go back to the start, or its samples would not come out
    // whole.
    EXPECT_EQ(image.GetWidth(), 8);
    CBPDoc doc;
    ASSERT_TRUE(doc.CreateNew());
    const CosObj xobject = image.CreateImageXObject(doc.GetPDDoc(), kBPCompressFlate);
    EXPECT_EQ(Decoded(xobject), std::string(32, '\x33'));
}

// A written file as libtiff reads it.
struct ReadBack {
    // The handle is null if libtiff cannot open the file, so a test has to check it before it
    // calls any method here. The destructor closes the handle; a copy of this struct would close
    // it a second time.
    explicit ReadBack(const std::string& path) : tiff(TIFFOpen(path.c_str(), "r")) {}
    ~ReadBack()
    {
        if (tiff)
            TIFFClose(tiff);
    }
    // TIFFGetField writes a value of the tag's own width through the pointer, so the caller must
    // choose between Get32 and Get16 by the tag. A tag that is absent leaves 0.
    std::uint32_t Get32(ttag_t tag) const
    {
        std::uint32_t v = 0;
        TIFFGetField(tiff, tag, &v);
        return v;
    }
    std::uint16_t Get16(ttag_t tag) const
    {
        std::uint16_t v = 0;
        TIFFGetField(tiff, tag, &v);
        return v;
    }
    std::string Samples() const
    {
        std::string out;
        // Sized for a full strip after decompression. The last strip may hold fewer rows, so only
        // the bytes reported as read are appended.
        std::vector<char> strip(static_cast<std::size_t>(TIFFStripSize(tiff)));
        for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
            const tmsize_t got = TIFFReadEncodedStrip(tiff, s, strip.data(), static_cast<tmsize_t>(strip.size()));
            // The word in place of the samples makes the caller's comparison fail and shows why.
            if (got < 0)
                return "unreadable";
            out.append(strip.data(), static_cast<std::size_t>(got));
        }
        return out;
    }
    TIFF* tiff;
};

// Adds no members; it gives the writing tests a suite of their own.
class TiffWriting : public TiffImages {};

TEST_F(TiffWriting, ImagesBecomePackBitsFilesLibtiffReadsBack)
{
    // Runs of seven equal bytes give PackBits something to pack, and as 7 is not a multiple of 3
    // the runs cross the borders between pixels.
    std::string rgb(100 * 120 * 3, '\0');
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<char>((i / 7) % 256);
    std::string wide;
    for (int i = 0; i < 16 * 4; ++i)
        wide += Bytes({i, 255 - i});  // high byte first, as PDF keeps them
    std::string wideNative = wide;
    // libtiff hands out 16-bit samples in the machine's order, so the expected bytes are swapped
    // in pairs on a little-endian one: 00 FF is read back as FF 00.
    if (std::endian::native == std::endian::little)
        for (std::size_t i = 0; i < wideNative.size(); i += 2)
            std::swap(wideNative[i], wideNative[i + 1]);

    // The rows per strip follow from strips of at most 16,384 bytes. A row of 100 RGB pixels has
    // 300 bytes, and 16384 / 300 gives 54 whole rows; 16 gray pixels of 16 bits have 32 bytes,
    // giving 512. The number is not cut to the height of the image. With 120 rows the RGB image is
    // the one that needs several strips, of 54, 54 and 12 rows.
    struct Case {
        const char* name;
        int width, height;
        std::string entries;
        std::string data;
        std::uint16_t photometric, samples, bits;
        std::uint32_t rowsPerStrip;
        std::string samplesRead;
    };
    const Case cases[] = {
        {"RGB of width 100", 100, 120, "/ColorSpace /DeviceRGB /BitsPerComponent 8", rgb, PHOTOMETRIC_RGB, 3, 8, 54,
         rgb},
        {"gray of 16 bits", 16, 4, "/ColorSpace /DeviceGray /BitsPerComponent 16", wide, PHOTOMETRIC_MINISBLACK, 1,
         16, 512, wideNative},
        {"CMYK", 4, 2, "/ColorSpace /DeviceCMYK /BitsPerComponent 8", std::string(32, '\x7f'), PHOTOMETRIC_SEPARATED,
         4, 8, 1024, std::string(32, '\x7f')},
        {"1-bit gray", 8, 2, "/ColorSpace /DeviceGray /BitsPerComponent 1", Bytes({0xF0, 0x0F}),
         PHOTOMETRIC_MINISBLACK, 1, 1, 16384, Bytes({0xF0, 0x0F})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CosObj image = MakeImage(c.width, c.height, c.entries, c.data);
        const std::string out = Out("out.tif");
        CBPFileSpec fileSpec(out.c_str());
        CBPAcroTIFFImage writer(&fileSpec);
        ASSERT_TRUE(writer.WriteImageFile(image, nullptr, 150));
        ReadBack back(out);
        // Has to stop the test, as the calls below would hand libtiff a null handle.
        ASSERT_NE(back.tiff, nullptr);
        EXPECT_EQ(back.Get32(TIFFTAG_IMAGEWIDTH), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(back.Get32(TIFFTAG_IMAGELENGTH), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(back.Get16(TIFFTAG_PHOTOMETRIC), c.photometric);
        EXPECT_EQ(back.Get16(TIFFTAG_SAMPLESPERPIXEL), c.samples);
        EXPECT_EQ(back.Get16(TIFFTAG_BITSPERSAMPLE), c.bits);
        EXPECT_EQ(back.Get16(TIFFTAG_COMPRESSION), COMPRESSION_PACKBITS);
        EXPECT_EQ(back.Get32(TIFFTAG_ROWSPERSTRIP), c.rowsPerStrip);
        EXPECT_EQ(back.Get16(TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
        // libtiff returns this rational tag as a float, so the variable must be one. 150 is exact
        // in a float, which allows the plain comparison.
        float x = 0;
        TIFFGetField(back.tiff, TIFFTAG_XRESOLUTION, &x);
        EXPECT_EQ(x, 150.0f);
        EXPECT_EQ(back.Samples(), c.samplesRead);
        EXPECT_EQ(FilesInFolder(), 1);
    }
}

TEST_F(TiffWriting, IndexedImagesGetAColourMapFromTheirLookup)
{
    // The colour map has 16 bits per value, so a lookup byte is doubled: 0x7F becomes 0x7F7F. CMYK
    // entries become RGB first: 00 FF FF 00 is pure red, and 00 00 00 80 is gray of 255 - 128 =
    // 127 in each channel. Where the lookup ends early, the missing entry counts as black.
    struct Case {
        const char* name;
        std::string space;
        std::vector<std::uint16_t> red, green, blue;  // entries 0 and 1
    };
    const Case cases[] = {
        {"an RGB lookup string", "[/Indexed /DeviceRGB 1 <FF00000000FF>]", {0xFFFF, 0}, {0, 0}, {0, 0xFFFF}},
        {"a CMYK lookup string", "[/Indexed /DeviceCMYK 1 <00FFFF00 00000080>]", {0xFFFF, 0x7F7F}, {0, 0x7F7F},
         {0, 0x7F7F}},
        {"a lookup shorter than hival asks", "[/Indexed /DeviceRGB 1 <FF0000>]", {0xFFFF, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The indices use both entries in a pattern that is not symmetrical, and they have to come
        // back unchanged: the colours are converted in the map, never in the samples.
        const CosObj image = MakeImage(4, 2, "/ColorSpace " + c.space + " /BitsPerComponent 8", Bytes({0, 1, 1, 0, 1, 0, 0, 1}));
        const std::string out = Out("palette.tif");
        CBPFileSpec fileSpec(out.c_str());
        CBPAcroTIFFImage writer(&fileSpec);
        ASSERT_TRUE(writer.WriteImageFile(image, nullptr, 0));
        ReadBack back(out);
        ASSERT_NE(back.tiff, nullptr);
        EXPECT_EQ(back.Get16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_PALETTE);
        // libtiff sets these to arrays of its own, which last only as long as the handle in back
        // is open and must not be freed here.
        std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        ASSERT_TRUE(TIFFGetField(back.tiff, TIFFTAG_COLORMAP, &r, &g, &b));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(r[i], c.red[i]) << i;
            EXPECT_EQ(g[i], c.green[i]) << i;
            EXPECT_EQ(b[i], c.blue[i]) << i;
        }
        // An 8-bit palette has 256 entries in the file whatever hival says; those past it have to
        // be zero. The assertion ends the test at the first wrong one instead of reporting up to
        // 254.
        for (int i = 2; i < 256; ++i)
            ASSERT_TRUE(r[i] == 0 && g[i] == 0 && b[i] == 0) << i;
        EXPECT_EQ(back.Samples(), Bytes({0, 1, 1, 0, 1, 0, 0, 1}));
    }
}

TEST_F(TiffWriting, FailedWritesKeepTheOldFileAndLeaveNoTemporaryOne)
{
    // One row is refused for its colour space, the other fails once the data runs out, when a
    // first strip could already have been written.
    struct Case {
        const char* name;
        std::string entries;
        std::string data;
        ASUns32 message;
    };
    const Case cases[] = {
        {"a Lab image", "/ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>] /BitsPerComponent 8", std::string(96, 'a'),
         kBPMsgBadTiffColorSpace},
        // Strips of 16,384 bytes: the data of the first strip only, out of
        // three (the last may come short, the others not).
        {"data for the first strip only", "/ColorSpace /DeviceGray /BitsPerComponent 8", std::string(16384, 'b'),
         kBPMsgImageDataShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBPErrors.Clear();
        // Written anew for each row, so each failure starts with an old file to preserve.
        const std::string out = dir_.write("out/kept.tif", "the old picture").string();
        // At 128 gray pixels a row, 128 rows fill a strip of 16,384 bytes, so 384 rows make the
        // three strips of which the stream holds just the first.
        const CosObj image = MakeImage(128, c.message == kBPMsgImageDataShort ? 384 : 4, c.entries, c.data);
        CBPFileSpec fileSpec(out.c_str());
        CBPAcroTIFFImage writer(&fileSpec);
        EXPECT_FALSE(writer.WriteImageFile(image, nullptr, 0));
        // Searches the whole store, so the entry need not be the last one.
        EXPECT_NE(FindEntry(c.message), nullptr);
        std::ifstream in(out, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old picture");
        EXPECT_EQ(FilesInFolder(), 1);
    }
}

}  // namespace
