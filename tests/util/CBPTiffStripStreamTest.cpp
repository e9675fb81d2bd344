// TIFF strips served as a core stream, over files that libtiff writes in the
// test: the bytes of every strip in order, complemented on request; a strip
// that does not decode fails the image stream made from it; libtiff's
// messages go to gBPErrors through handlers of the one handle.

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdarg>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/CBPFile.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPTiff.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "Libraries/ZURid/Utilities/pdf/CBPTiffStripStream.h"
#include "tests/util/PdfUtilSupport.h"

namespace {

using namespace vq::hft;
using utiltest::U;

// 20 x 13 samples of one byte make 260 bytes: three strips of 80 and a last one of 20.
constexpr int kWidth = 20;
constexpr int kHeight = 13;
constexpr int kRowsPerStrip = 4;  // four strips, the last of one row

// Each byte follows from its position, cut to 8 bits, so strips served twice or out of order show
// up: the four strips begin with 0, 52, 104 and 156. Byte 80, for example, is 560 + 4 = 564, which
// leaves 52.
std::string Samples()
{
    std::string data(kWidth * kHeight, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / kWidth);
    return data;
}

// An 8-bit gray TIFF of Samples() in Deflate strips; the file offset of
// strip 2 comes back through corruptAt.
void WriteTiff(const std::string& path, std::uint64_t* strip2At = nullptr)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // A failed ASSERT leaves this helper alone, not the test that called it. The macro also needs
    // a function returning void, which is why the offset comes back through a pointer.
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    // TIFFWriteScanline takes a buffer that is not const, hence the local copy.
    std::string data = Samples();
    for (int row = 0; row < kHeight; ++row)
        ASSERT_EQ(TIFFWriteScanline(tiff, data.data() + row * kWidth, row, 0), 1);
    TIFFClose(tiff);
    // The offset is read from a reopened file, since TIFFClose is what completes the last strip
    // and the directory.
    if (strip2At) {
        tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        *strip2At = TIFFGetStrileOffset(tiff, 2);
        TIFFClose(tiff);
    }
}

// Opens the TIFF through the library's own file class, so the CBPFile passed in must outlive the
// handle that reads through it.
class TiffStrips : public utiltest::CoreUtil {
protected:
    // file opened for reading on path, libtiff on it.
    TIFF* OpenTiff(CBPFile& file, const std::string& path, const char* name = "image.tif")
    {
        CBPFileSpec spec(U(path).c_str());
        EXPECT_TRUE(file.Open(spec, 1));
        return BPTiffOpen(file, name, "r");
    }
    static std::string ReadInPieces(VqASStm stm, ASUns32 piece)
    {
        std::string out;
        std::vector<char> block(piece);
        // With an item size of 1 the count returned is in bytes. A short read is appended as it
        // is, and 0 ends the loop.
        for (ASUns32 got; (got = VqASStmRead(block.data(), 1, piece, stm)) > 0;)
            out.append(block.data(), got);
        return out;
    }
};

TEST_F(TiffStrips, EveryStripIsServedInOrder)
{
    const std::string path = (dir_.path() / "gray.tif").string();
    WriteTiff(path);
    // Piece sizes around the strip of 80 bytes: single bytes, 7 that does not divide 80, one strip
    // exactly, one byte across the boundary, and more than all 260 bytes at once.
    for (ASUns32 piece : {1u, 7u, 80u, 81u, 4096u}) {
        SCOPED_TRACE(piece);
        CBPBinaryFile file;
        TIFF* tiff = OpenTiff(file, path);
        ASSERT_NE(tiff, nullptr);
        CBPProgress progress;
        {
            CBPTiffStripStream strips(tiff, &progress);
            EXPECT_EQ(ReadInPieces(strips.GetStm(), piece), Samples());
            char rest[4];
            // A read past the end gives 0 again and does not start over at the first strip.
            EXPECT_EQ(VqASStmRead(rest, 1, 4, strips.GetStm()), 0u);
        }
        EXPECT_FALSE(progress.IsStopped());
        TIFFClose(tiff);
        // libtiff let go of the file without closing it: its owner does.
        char first[2] = {};
        ASUns32 count = 2;
        EXPECT_TRUE(file.SetPosition(0, 0, 2));
        EXPECT_TRUE(file.Read(first, count));
        // "II" marks a little-endian TIFF. Mode "w" writes in the machine's own byte order, so
        // this expects a little-endian host.
        EXPECT_EQ(std::string(first, 2), "II");
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(gBPErrors.GetCount(), 0);

    // Complemented, and made into an image stream through the core.
    CBPBinaryFile file;
    TIFF* tiff = OpenTiff(file, path);
    ASSERT_NE(tiff, nullptr);
    CBPTiffStripStream strips(tiff, nullptr);
    strips.SetInvert();
    CBPCosDict attributes(doc, false, 2);
    attributes.PutName(Atom("Filter"), Atom("FlateDecode"), false);
    CBPCosStream image(doc, strips.GetStm(), -1, true, attributes.GetObj(), CosObj{}, -1);
    ASSERT_EQ(VqCosObjGetType(image.GetObj()), CosStream);
    std::string expected = Samples();
    // ~ works on int, so the cast brings the result back to one byte: 0 becomes 0xFF.
    for (char& c : expected)
        c = static_cast<char>(~c);
    EXPECT_EQ(ReadInPieces(image.Open(2), 33), expected);
    TIFFClose(tiff);
}

TEST_F(TiffStrips, AStripThatDoesNotDecodeFailsTheImageStream)
{
    const std::string path = (dir_.path() / "broken.tif").string();
    std::uint64_t strip2 = 0;
    WriteTiff(path, &strip2);
    // Offset 0 would mean that no strip was found, and the write below would then hit the file
    // header.
    ASSERT_GT(strip2, 0u);
    {
        // The zlib header of strip 2 made invalid.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // Opening with in and out together keeps the existing content, so just four bytes change.
        // Strips 0 and 1 still decode, and the failure comes in the middle of the stream.
        f.seekp(static_cast<std::streamoff>(strip2));
        f.write("\xFF\xFF\xFF\xFF", 4);
    }
    // Static because a lambda without captures, as libtiff's handler type requires, can still
    // reach it. It is reset by hand since it keeps its value if the test runs again in the same
    // process.
    static int globalCalls = 0;
    globalCalls = 0;
    // This handler is global to libtiff, so the previous one is put back at the end.
    const TIFFErrorHandler previous = TIFFSetErrorHandler([](const char*, const char*, va_list) { ++globalCalls; });

    CBPBinaryFile file;
    TIFF* tiff = OpenTiff(file, path);
    ASSERT_NE(tiff, nullptr);
    CBPTiffStripStream strips(tiff, nullptr);
    CBPCosStream image;
    image.SetDoc(doc);
    // Create reports the failure by its result and leaves the object null, as the next check
    // shows.
    EXPECT_FALSE(image.Create(strips.GetStm(), -1, true, CosObj{}, CosObj{}, -1));
    EXPECT_EQ(VqCosObjGetType(image.GetObj()), CosNull);
    const CBPErrorData* tiffError = FindEntry(18025);
    ASSERT_NE(tiffError, nullptr);
    // rfind from position 0 tests for a prefix. What follows is libtiff's own wording, which the
    // test does not pin down.
    EXPECT_EQ(tiffError->mText.rfind("TIFF error: \"", 0), 0u) << tiffError->mText;
    EXPECT_NE(FindEntry(18017), nullptr);
    // Only the handle's own handler heard of it.
    EXPECT_EQ(globalCalls, 0);
    TIFFClose(tiff);
    TIFFSetErrorHandler(previous);
}

TEST_F(TiffStrips, AStripLargerThanTheLimitIsRefusedBeforeAnythingIsAllocated)
{
    // 70,000 x 70,000 pixels in one compressed strip (libtiff cuts only
    // uncompressed ones) of 4.9 GB, of which 10 bytes are there.
    const std::string path = (dir_.path() / "huge.tif").string();
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 70000);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 70000);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 70000);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    char bytes[10] = {};
    // The raw call stores the bytes without compressing them, so the directory describes a huge
    // strip while the file stays tiny.
    ASSERT_EQ(TIFFWriteRawStrip(out, 0, bytes, sizeof bytes), 10);
    TIFFClose(out);

    CBPBinaryFile file;
    TIFF* tiff = OpenTiff(file, path);
    ASSERT_NE(tiff, nullptr) << (gBPErrors.GetLast() ? gBPErrors.GetLast()->mText : "");
    // The 64-bit size is needed: 70,000 x 70,000 is 4,900,000,000, more than 32 bits hold. The
    // check makes sure that the strip really exceeds the limit.
    ASSERT_GT(TIFFStripSize64(tiff), static_cast<std::uint64_t>(ZURID_NS::kBPMaxStripBytes));
    // The lambda does nothing but construct the object, so the error has to come from the
    // constructor, before any read.
    EXPECT_EQ(utiltest::LibError([&] { CBPTiffStripStream strips(tiff, nullptr); }), -1);
    TIFFClose(tiff);
}

TEST_F(TiffStrips, MessagesAreStoredCutOnACharacterBoundary)
{
    struct Case {
        const char* name;
        std::string text;
        // Counted in bytes, not characters.
        std::size_t kept;
    } cases[] = {
        {"short text whole", "abc", 3},
        {"exactly the limit", std::string(1024, 'a'), 1024},
        {"a two-byte character across the limit", std::string(1023, 'a') + "\xC3\xA9" + "z", 1023},
        {"a three-byte character across the limit", std::string(1022, 'a') + "\xE2\x82\xAC", 1022},
        {"a character ending at the limit", std::string(1022, 'a') + "\xC3\xA9" + "z", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 1,022 letters and a three-byte character, a cut at 1,024 would keep two of its
        // three bytes, so the whole character goes and 1,022 remain. A two-byte character in the
        // same place ends exactly at 1,024 and stays.
        EXPECT_EQ(ZURID_NS::BPCutText(c.text, 1024), c.text.substr(0, c.kept));
    }

    // A message of libtiff itself, when it refuses a file.
    const std::string path = (dir_.path() / "not-a.tif").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened.
    std::ofstream(path) << "this is no TIFF file at all";
    CBPBinaryFile file;
    EXPECT_EQ(OpenTiff(file, path), nullptr);
    const CBPErrorData* error = FindEntry(18025);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->mText.rfind("TIFF error: \"Not a TIFF", 0), 0u) << error->mText;
    // The refused open leaves the file open, and closing it is still up to its owner.
    EXPECT_TRUE(file.Close());
}

TEST_F(TiffStrips, SixteenBitColourMapsComeDownToEightBits)
{
    std::vector<std::uint16_t> red(256), green(256), blue(256);
    for (int i = 0; i < 256; ++i) {
        // 257 spreads 0 to 255 over the full 16 bits: 255 x 257 = 65535, and 257 x 255 / 65535
        // comes back as 1.
        red[i] = static_cast<std::uint16_t>(i * 257);
        green[i] = static_cast<std::uint16_t>(65535 - i * 257);
        blue[i] = static_cast<std::uint16_t>(i);
    }
    CBPTiffStripStream strips;
    // The tables are converted in place and together. Blue alone stays within 255 and could pass
    // for 8 bits, yet it is scaled down because red and green hold larger values.
    strips.SetColormap(red.data(), green.data(), blue.data());
    EXPECT_EQ(red[255], 255);
    EXPECT_EQ(red[1], 1);
    EXPECT_EQ(green[0], 255);
    EXPECT_EQ(blue[255], 0);  // 255 x 255 / 65535

    // Tables already of 8 bits stay as they are.
    std::vector<std::uint16_t> small(256, 200);
    // Scaling would have turned 200 into 0, since 200 x 255 / 65535 is below 1.
    strips.SetColormap(small.data(), small.data(), small.data());
    EXPECT_EQ(small[17], 200);
}

}  // namespace
