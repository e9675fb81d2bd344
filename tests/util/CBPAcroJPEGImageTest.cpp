// JPEG files into image XObjects and back over the real core: pages that
// show what libjpeg decodes, resolutions from Exif and JFIF, truncated and
// broken files, and writes that either give a whole file or leave nothing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroJPEGImage.h"
#include "tests/util/ImageFixture.h"
#include "tests/util/ImageTestFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace vq::hft;
using namespace ZURID_NS;
using imagetest::JpegSpec;

// Reads in binary mode, so the bytes come back unchanged. A file that cannot be opened gives an
// empty string rather than an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the files of the reading tests in the fixture's folder and looks up stored errors by id;
// the writing tests build on it.
class JpegImages : public imagetest::ImageFiles {
protected:
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
    // The text of the first stored entry with the id; "" when none.
    static std::string Stored(ASUns32 id)
    {
        const CBPErrorData* e = FindEntry(id);
        return e ? e->mText : std::string();
    }
};

TEST_F(JpegImages, EachColourSpaceReadsIntoAPageThatShowsTheDecodedSamples)
{
    // Besides the pixel format each row names the PDF colour space and the reader's own code for
    // it. The two CMYK rows with Adobe's marker expect complemented samples, the one without it
    // expects them as decoded.
    struct Case {
        const char* name;
        int components;
        J_COLOR_SPACE input;
        J_COLOR_SPACE stored;
        const char* space;
        ASInt32 code;
        bool adobe = true;
        bool complemented = false;  // the page's samples are 255 less libjpeg's
    };
    const Case cases[] = {
        {"gray", 1, JCS_GRAYSCALE, JCS_UNKNOWN, "DeviceGray", kBPImageGray},
        {"RGB", 3, JCS_RGB, JCS_UNKNOWN, "DeviceRGB", kBPImageRGB},
        {"CMYK-Adobe", 4, JCS_CMYK, JCS_CMYK, "DeviceCMYK", kBPImageCMYK, true, true},
        {"YCCK", 4, JCS_CMYK, JCS_YCCK, "DeviceCMYK", kBPImageCMYK, true, true},
        {"CMYK-plain", 4, JCS_CMYK, JCS_CMYK, "DeviceCMYK", kBPImageCMYK, false, false},
    };
    constexpr int kWidth = 24, kHeight = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.components = c.components;
        spec.input = c.input;
        spec.stored = c.stored;
        spec.adobe = c.adobe;
        const std::string jpeg = Path(std::string(c.name) + ".jpg");
        imagetest::WriteJpeg(jpeg, spec);
        // The reference is decoded from the same file and not taken from the source pixels, so the
        // loss of JPEG compression cancels out and the samples can be compared exactly.
        const imagetest::Decoded reference = imagetest::DecodeJpeg(jpeg);
        std::string samples(reference.samples.begin(), reference.samples.end());
        // Turns ink levels round, so 240 becomes 15.
        if (c.complemented)
            for (char& sample : samples)
                sample = static_cast<char>(255 - static_cast<unsigned char>(sample));

        CBPDoc doc;
        ASSERT_TRUE(doc.OpenFile(PageFile(std::string(c.name) + "-page.pdf", kWidth, kHeight).c_str()));
        CBPFileSpec fileSpec(jpeg.c_str());
        CBPAcroJPEGImage image(&fileSpec);
        const CosObj xobject = image.CreateImageXObject(doc.GetPDDoc(), kBPCompressFlate);
        ASSERT_EQ(VqCosObjGetType(xobject), CosStream);
        EXPECT_EQ(image.GetColorSpace(), c.code);
        EXPECT_EQ(image.GetWidth(), kWidth);
        EXPECT_EQ(image.GetHeight(), kHeight);
        EXPECT_EQ(image.GetBitsPerComponent(), 8);
        CBPCosDict dict(VqCosObjGetDoc(xobject), VqCosStreamDict(xobject));
        EXPECT_EQ(dict.GetName(Atom("ColorSpace"), false), Atom(c.space));
        // The JPEG data is not passed through as DCTDecode: the reader decodes it, and the samples
        // are packed again with the compression asked for.
        EXPECT_EQ(dict.GetName(Atom("Filter"), false), Atom("FlateDecode"));
        EXPECT_EQ(Decoded(xobject), samples);

        // From here on the object is judged by other programs: the saved file has to pass qpdf,
        // and its page has to look like one whose samples were stored without the reader.
        ShowOnFirstPage(doc, xobject);
        const std::string saved = Path(std::string(c.name) + "-saved.pdf");
        ASSERT_TRUE(doc.Save(saved.c_str()));
        EXPECT_TRUE(QpdfAccepts(saved));
        // The same samples, stored plainly by hand, as poppler shows them.
        const std::string plain = PageFile(std::string(c.name) + "-plain.pdf", kWidth, kHeight,
                                           "/ColorSpace /" + std::string(c.space) + " /BitsPerComponent 8", samples);
        const vqtest::RgbImage ours = Render(saved);
        const vqtest::RgbImage expected = Render(plain);
        // Stops here if nothing was rendered at the expected size, since comparing the pixels
        // would then say little.
        ASSERT_EQ(ours.width, kWidth);
        EXPECT_EQ(vqtest::DifferingPixels(ours, expected, 1), 0);
    }
}

TEST_F(JpegImages, ResolutionsComeFromExifBeforeTheJfifDensity)
{
    imagetest::ExifBlock exif(false);
    // The two expected values differ where Exif and JFIF disagree: the header alone gives the JFIF
    // density, and Exif takes over once the image object has been created. 118 dots per centimetre
    // are 118 * 2.54 = 299.72 per inch. A density without a unit is only an aspect ratio and gives
    // 0.
    struct Case {
        const char* name;
        int unit;
        int density;
        std::string exif;
        double created;  // after CreateImageXObject
        double header;   // from the header alone
    };
    // Tags 282 and 283 are the Exif resolutions across and down, and 296 is their unit, 2 for
    // inches and 3 for centimetres. The centimetre row repeats the division with its exact
    // divisor, because the result is about 0.0000016 away from 28 * 2.54 and the tolerance of 1e-9
    // would notice.
    const Case cases[] = {
        {"dots per inch", 1, 300, "", 300, 300},
        {"dots per centimetre", 2, 118, "", 299.72, 299.72},
        {"no unit", 0, 1, "", 0, 0},
        {"Exif beside JFIF", 1, 300, exif.Build({exif.Rational(282, 72, 1), exif.Rational(283, 72, 1), exif.Short(296, 2)}),
         72, 300},
        {"Exif in centimetres", 1, 300,
         exif.Build({exif.Rational(282, 28, 1), exif.Rational(283, 28, 1), exif.Short(296, 3)}),
         28 / 0.3937007784843445, 300},
        {"Exif without a resolution", 1, 300, exif.Build({exif.Short(274, 1)}), 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSpec spec;
        spec.densityUnit = c.unit;
        spec.xDensity = spec.yDensity = c.density;
        spec.exif = c.exif;
        const std::string jpeg = Path("res.jpg");
        imagetest::WriteJpeg(jpeg, spec);
        CBPFileSpec fileSpec(jpeg.c_str());

        // One object is asked before any image is made and another one after, as creating the
        // image can change the answer.
        CBPAcroJPEGImage headerOnly(&fileSpec);
        // Neither -1 is a possible result, so an expected 0 proves that the call wrote it.
        double x = -1, y = -1;
        EXPECT_TRUE(headerOnly.GetResolution(x, y));
        EXPECT_NEAR(x, c.header, 1e-9);
        EXPECT_NEAR(y, c.header, 1e-9);

        CBPDoc doc;
        ASSERT_TRUE(doc.CreateNew());
        CBPAcroJPEGImage created(&fileSpec);
        ASSERT_EQ(VqCosObjGetType(created.CreateImageXObject(doc.GetPDDoc(), kBPCompressNone)), CosStream);
        EXPECT_TRUE(created.GetResolution(x, y));
        EXPECT_NEAR(x, c.created, 1e-9);
        EXPECT_NEAR(y, c.created, 1e-9);
    }
}

TEST_F(JpegImages, TruncatedEmptyAndForeignFilesEndAsLibjpegSays)
{
    JpegSpec spec;
    spec.width = 64;
    spec.height = 64;
    const std::string whole = Path("whole.jpg");
    imagetest::WriteJpeg(whole, spec);
    const std::string bytes = ReadAll(whole);
    // Two components of unknown colour space make a file libjpeg can write and decode, but none of
    // the device colour spaces has two components. The refusal therefore has to come from the
    // reader and not from libjpeg.
    JpegSpec twoComponents;
    twoComponents.components = 2;
    twoComponents.input = JCS_UNKNOWN;
    const std::string odd = Path("two.jpg");
    imagetest::WriteJpeg(odd, twoComponents);

    // The first row differs from the rest: libjpeg only warns about a premature end, so an image
    // is made and the message is stored all the same. The other rows raise an error and make
    // nothing.
    struct Case {
        const char* name;
        std::string bytes;
        bool made;
        ASUns32 message;
        const char* text;  // in the stored message
    };
    const Case cases[] = {
        {"cut after two thirds", bytes.substr(0, bytes.size() * 2 / 3), true, kBPMsgJpegError,
         "Premature end of JPEG file"},
        {"empty", "", false, kBPMsgJpegError, "Empty input file"},
        {"not a JPEG", "GIF89a and more", false, kBPMsgJpegError, "Not a JPEG file"},
        {"two components", ReadAll(odd), false, kBPMsgBadJpegColorSpace, "Invalid jpeg color space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored gives the first entry with an id, so a message left by the row before could
        // satisfy this one.
        gBPErrors.Clear();
        const std::string path = dir_.write("case.jpg", c.bytes).string();
        CBPFileSpec fileSpec(path.c_str());
        CBPDoc doc;
        ASSERT_TRUE(doc.CreateNew());
        CBPAcroJPEGImage image(&fileSpec);
        CosObj made{};
        // LibError runs the call and reports the error it raised, or kNoLibError. The result has
        // to leave through the captured variable.
        const int thrown = utiltest::LibError([&] { made = image.CreateImageXObject(doc.GetPDDoc(), kBPCompressFlate); });
        if (c.made) {
            EXPECT_EQ(thrown, utiltest::kNoLibError);
            // Asserted before decoding, since there is no stream to decode if the image was not
            // made.
            ASSERT_EQ(VqCosObjGetType(made), CosStream);
            // The end-of-image marker closes the image at its full size.
            EXPECT_EQ(Decoded(made).size(), 64u * 64u * 3u);
        } else {
            EXPECT_NE(thrown, utiltest::kNoLibError);
        }
        EXPECT_NE(Stored(c.message).find(c.text), std::string::npos) << Stored(c.message);
        // The file is closed again whatever happened.
        EXPECT_TRUE(std::filesystem::remove(path));
    }
}

// Writing tests: they make an image object in a document, write it to a file and look at what is
// left in the output folder.
class JpegWriting : public JpegImages {
protected:
    // An 8-bit image of a ramp in the given space.
    CosObj Ramp(int width, int height, int components, const std::string& space)
    {
        const std::vector<unsigned char> s = imagetest::Ramps(width, height, components);
        return MakeImage(width, height, "/ColorSpace " + space + " /BitsPerComponent 8",
                         std::string(s.begin(), s.end()));
    }
};

TEST_F(JpegWriting, GrayRgbAndCmykImagesBecomeFilesLibjpegReads)
{
    // Calibrated RGB is expected to come out as ordinary RGB, its samples taken over without
    // conversion.
    struct Case {
        const char* name;
        int components;
        const char* space;
        J_COLOR_SPACE decoded;
    };
    const Case cases[] = {
        {"gray", 1, "/DeviceGray", JCS_GRAYSCALE},
        {"RGB", 3, "/DeviceRGB", JCS_RGB},
        {"CMYK", 4, "/DeviceCMYK", JCS_CMYK},
        {"calibrated RGB", 3, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", JCS_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 40 by 24 is a multiple of 8 both ways, so whole JPEG blocks cover the image.
        const CosObj image = Ramp(40, 24, c.components, c.space);
        const std::string out = Out("out.jpg");
        CBPFileSpec fileSpec(out.c_str());
        CBPAcroJPEGImage writer(&fileSpec);
        ASSERT_TRUE(writer.WriteImageFile(image, nullptr, 300));
        const imagetest::Decoded d = imagetest::DecodeJpeg(out);
        EXPECT_EQ(d.width, 40);
        EXPECT_EQ(d.height, 24);
        EXPECT_EQ(d.space, c.decoded);
        const std::vector<unsigned char> source = imagetest::Ramps(40, 24, c.components);
        ASSERT_EQ(d.samples.size(), source.size());
        // JPEG loses detail, so the largest error of any sample is bounded instead of asking for
        // equality. For CMYK a source sample of 10 is looked for as 245.
        int worst = 0;
        // CMYK goes with Adobe's marker, so complemented as readers expect.
        const bool complemented = c.components == 4;
        for (std::size_t i = 0; i < source.size(); ++i)
            worst = std::max(worst, std::abs(d.samples[i] - (complemented ? 255 - source[i] : source[i])));
        EXPECT_LT(worst, 48);  // quality 50 on ramps with steps between rows
        // Every row writes the same name, so more than one file would mean a temporary one was
        // left behind.
        EXPECT_EQ(FilesInFolder(), 1);
    }
}

TEST_F(JpegWriting, ImagesItCannotWriteLeaveNoFile)
{
    // Each row brings all the data its layout needs for 4 by 8 pixels: 32 bytes at one per pixel,
    // 192 at three samples of two bytes, 96 at three of one byte. The refusal thus comes from the
    // colour space or the depth and not from missing data.
    struct Case {
        const char* name;
        std::string entries;
        std::string data;
    };
    const Case cases[] = {
        {"Indexed", "/ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /BitsPerComponent 8", std::string(32, '\1')},
        {"16 bits", "/ColorSpace /DeviceRGB /BitsPerComponent 16", std::string(4 * 8 * 6, '\x40')},
        {"Lab", "/ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>] /BitsPerComponent 8", std::string(4 * 8 * 3, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBPErrors.Clear();
        const CosObj image = MakeImage(4, 8, c.entries, c.data);
        const std::string out = Out("refused.jpg");
        CBPFileSpec fileSpec(out.c_str());
        CBPAcroJPEGImage writer(&fileSpec);
        EXPECT_FALSE(writer.WriteImageFile(image, nullptr, 0));
        ExpectLast(kBPMsgCannotWriteColorSpace, 0);
        // Neither the target nor a temporary file may appear, so both the name and the folder's
        // count are checked.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(FilesInFolder(), 0);
    }
}

TEST_F(JpegWriting, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryOne)
{
    // The old content is plain text, so even a partly written JPEG in its place would be noticed.
    const std::string out = dir_.write("out/kept.jpg", "the old picture").string();
    // Sixteen rows promised, eight given.
    const std::vector<unsigned char> half = imagetest::Ramps(16, 8, 3);
    // The dictionary asks for 16 * 16 * 3 = 768 bytes and the stream holds 384, so the data runs
    // out halfway through the rows, after writing may have begun.
    const CosObj image = MakeImage(16, 16, "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                                   std::string(half.begin(), half.end()));
    CBPFileSpec fileSpec(out.c_str());
    CBPAcroJPEGImage writer(&fileSpec);
    EXPECT_FALSE(writer.WriteImageFile(image, nullptr, 0));
    ExpectLast(kBPMsgImageDataShort, 0);
    EXPECT_EQ(ReadAll(out), "the old picture");
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(JpegWriting, AFullDeviceFailsTheWriteAndStaysADevice)
{
    struct stat before {};
    // Opening /dev/full works and each write to it fails for lack of space, which is what the test
    // needs. Where it is missing, not a character device or not writable, the test is skipped.
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode) || ::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/full";
    // Counts names in /dev that start with ".full.", the form a temporary file beside the target
    // would have. The count is compared before and after, so files that were there already do no
    // harm.
    auto temporaries = [] {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/dev"))
            n += e.path().filename().string().rfind(".full.", 0) == 0 ? 1 : 0;
        return n;
    };
    const int temporariesBefore = temporaries();
    // Large enough that libjpeg's 4,096-byte blocks fill more than once.
    const std::vector<unsigned char> s = imagetest::Ramps(256, 256, 3);
    const CosObj image = MakeImage(256, 256, "/ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(s.begin(), s.end()));
    CBPFileSpec fileSpec("/dev/full");
    CBPAcroJPEGImage writer(&fileSpec);
    EXPECT_FALSE(writer.WriteImageFile(image, nullptr, 0));
    EXPECT_NE(FindEntry(kBPMsgCannotWriteFile), nullptr);
    // Two entries are expected: the writer's own message about the file, and libjpeg's text about
    // the failed output.
    EXPECT_NE(Stored(kBPMsgJpegError).find("Output file write error"), std::string::npos) << Stored(kBPMsgJpegError);
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // The same device number shows that the path still leads to the same device. Replacing the
    // target by a renamed file, or removing it after the failure, would have changed that.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(temporaries(), temporariesBefore);
}

}  // namespace
