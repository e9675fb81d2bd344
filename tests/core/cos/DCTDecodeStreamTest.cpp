// DCTDecode: encoding and decoding against libjpeg used directly, broken and
// truncated data, and failures of the stream underneath, which must leave
// libjpeg's frames without unwinding through them.

#include "core/cos/filters/CVqDCTDecodeStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "core/cos/filters/CVqASCIIHexDecodeStream.h"
#include "tests/core/cos/FilterTestSupport.h"

namespace {

using vqtest::Decoded;
using vqtest::PieceSource;
using vqtest::ReadAll;

// A smooth image with some detail, rows of width x components bytes.
std::string MakeImage(int width, int height, int components)
{
    // Each 8 x 8 square that is odd in x / 8 + y / 8 is 30 brighter: x = 8, y = 0, c = 0 gives 24
    // + 30 = 54. Values wrap at 256, so larger images also hold sharp edges.
    std::string out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                out += static_cast<char>((x * 3 + y * 2 + c * 40 + ((x / 8 + y / 8) % 2) * 30) & 0xFF);
    return out;
}

// EncodeAll closes the filter before it returns, so the local p, passed by address, outlives it.
// The default of 777 bytes cuts rows: at 61 RGB pixels a row has 183 bytes, and a write covers
// four rows and 45 bytes of the fifth.
std::string Encode(const std::string& pixels, int width, int height, int components, std::size_t writeSize = 777)
{
    VqDCTEncodeParams p{width, height, components};
    return vqtest::EncodeAll([&](VqASStm dest) { return new CVqDCTDecodeStream(dest, CVqFilterStream::kEncode, &p); },
                             pixels, writeSize);
}

// What libjpeg itself makes of the data, with its defaults.
std::string LibjpegDecode(const std::string& jpeg)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_decompress, which can already report
    // errors. The standard one ends the process on a fatal error, so this function is only for
    // data known to be good.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output dimensions are set by jpeg_start_decompress, so the buffer can't be sized
    // earlier.
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    std::string out(stride * cinfo.output_height, '\0');
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row address is worked out afresh
        // before each call.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out.data() + stride * cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// ReadAll closes the filter, so nothing is left to free here. The piece size limits what the
// source gives per read, independently of readSize, which is what the caller asks of the decoder.
Decoded Decode(const std::string& jpeg, std::size_t readSize = 4096, std::size_t piece = 1 << 20)
{
    return ReadAll(new CVqDCTDecodeStream(PieceSource(jpeg, piece), CVqFilterStream::kDecode, nullptr), readSize);
}

// Needs a non-empty a, as the sum is divided by its size, and a b at least as long. The bytes are
// widened from unsigned char, so 0xFF against 0x00 counts as 255 and not as 1.
double MeanError(const std::string& a, const std::string& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
    return sum / static_cast<double>(a.size());
}

TEST(DCTFilterTest, RoundTripsGreyRgbAndCmykAsLibjpegDecodes)
{
    // The sizes cover whole 8 x 8 blocks (16 x 32) as well as images whose last blocks are only
    // partly filled (1 x 1, 61 x 47, 40 x 9).
    struct {
        const char* name;
        int width, height, components;
    } cases[] = {
        {"one grey pixel", 1, 1, 1},
        {"grey 16 x 32", 16, 32, 1},
        {"RGB 61 x 47", 61, 47, 3},
        {"CMYK 40 x 9", 40, 9, 4},
        {"grey 200 x 500", 200, 500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pixels = MakeImage(c.width, c.height, c.components);
        const std::string jpeg = Encode(pixels, c.width, c.height, c.components);
        ASSERT_GT(jpeg.size(), 100u);
        const std::string reference = LibjpegDecode(jpeg);
        // This has to stop the test on a mismatch, because MeanError indexes both strings by the
        // length of the first.
        ASSERT_EQ(reference.size(), pixels.size());
        // Lossy, but the same picture.
        EXPECT_LT(MeanError(reference, pixels), 16.0);
        // One byte is less than most rows, 100 bytes end in the middle of a 183-byte RGB row, and
        // 1 << 20 is more than the largest image (100000 bytes), so a single short read gets it
        // all.
        for (std::size_t readSize : {std::size_t{1}, std::size_t{100}, std::size_t{1 << 20}}) {
            const Decoded d = Decode(jpeg, readSize, 1000);
            EXPECT_EQ(d.raised, 0);
            EXPECT_TRUE(d.data == reference) << "read " << readSize;
        }
    }
}

TEST(DCTFilterTest, EncoderCountsTheBytesItWrites)
{
    const std::string pixels = MakeImage(64, 64, 3);
    auto* dest = new CVqASStm(static_cast<const char*>(nullptr), 0);
    VqDCTEncodeParams p{64, 64, 3};
    CVqDCTDecodeStream enc(dest, CVqFilterStream::kEncode, &p);
    ASSERT_TRUE(enc.Ok());
    // Write and Flush return the bytes that went to the destination, not the pixels taken in, so
    // only their sum can match its length.
    ASInt64 total = 0;
    // The 12288 bytes go in as twelve writes of 1000 and one of 288. A row has 192 bytes, so the
    // first write ends 40 bytes into the sixth row.
    for (std::size_t i = 0; i < pixels.size(); i += 1000)
        total += enc.Write(pixels.data() + i, static_cast<ASInt64>(std::min<std::size_t>(1000, pixels.size() - i)));
    total += enc.Flush();
    EXPECT_EQ(total, dest->GetLength());
    EXPECT_EQ(enc.Flush(), 0);
}

TEST(DCTFilterTest, EncoderRefusesWhatLibjpegCannotWrite)
{
    struct {
        const char* name;
        VqDCTEncodeParams params;
    } cases[] = {
        {"no rows", {8, 0, 1}},
        {"no columns", {0, 8, 1}},
        {"two colours", {8, 8, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVqDCTDecodeStream enc(new CVqASStm(static_cast<const char*>(nullptr), 0), CVqFilterStream::kEncode,
                               &c.params);
        // Bad parameters show up in the constructor, which reports but doesn't throw. Later calls
        // on such an encoder give -1, unlike the incomplete image below, where Flush throws.
        EXPECT_FALSE(enc.Ok());
        EXPECT_EQ(vqtest::LastReport().rfind("DCTDecode error: ", 0), 0u) << vqtest::LastReport();
        EXPECT_EQ(enc.Write("abc", 3), -1);
        EXPECT_EQ(enc.Flush(), -1);
    }
    // Too few rows: finishing the image fails.
    VqDCTEncodeParams p{8, 8, 1};
    CVqDCTDecodeStream enc(new CVqASStm(static_cast<const char*>(nullptr), 0), CVqFilterStream::kEncode, &p);
    // 24 bytes are three of the eight rows. The writes themselves are valid, and the shortage can
    // only be noticed when Flush ends the image.
    EXPECT_GE(enc.Write(std::string(8 * 3, 'x').data(), 24), 0);
    EXPECT_THROW(enc.Flush(), CVqException);
    EXPECT_EQ(VqASGetLastErrorCode(), 0x40000001);
}

TEST(DCTFilterTest, EmptyOrBrokenHeaderFailsAtSetUp)
{
    struct {
        const char* name;
        std::string data;
        const char* report;
    } cases[] = {
        {"empty source", "", "DCTDecode error: Empty input file"},
        {"not a JPEG file", "GIF89a....", "DCTDecode error: Not a JPEG file: starts with 0x47 0x49"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVqDCTDecodeStream dec(PieceSource(c.data), CVqFilterStream::kDecode, nullptr);
        EXPECT_FALSE(dec.Ok());
        EXPECT_EQ(vqtest::LastReport(), c.report);
        char buf[8];
        // Read takes the buffer's capacity in n and puts the number of bytes delivered there.
        ASInt64 n = sizeof buf;
        EXPECT_THROW(dec.Read(buf, &n), CVqException);
        EXPECT_EQ(VqASGetLastErrorCode(), 0x40000001);
    }
}

TEST(DCTFilterTest, TruncatedDataWarnAndDeliverWholeImage)
{
    const std::string pixels = MakeImage(64, 64, 1);
    const std::string jpeg = Encode(pixels, 64, 64, 1);
    Decoded d;
    // Exactly one report is expected, though ReadAll goes back for more: the image is 4096 bytes,
    // the same as the read size, so the first read isn't short and a second one follows.
    const int warnings = vqtest::CountReports("DCTDecode error: Premature end of JPEG file",
                                              [&] { d = Decode(jpeg.substr(0, jpeg.size() / 2)); });
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(d.raised, 0);
    EXPECT_EQ(d.data.size(), pixels.size());
}

TEST(DCTFilterTest, FailingSourceInsideLibjpegRaisesItsCodeOutside)
{
    // The JPEG data in hexadecimal with a bad character three quarters in:
    // the hex filter raises inside libjpeg's read callback.
    const std::string jpeg = Encode(vqtest::RandomBytes(256 * 256 * 3, 9), 256, 256, 3);
    std::string hex;
    for (unsigned char b : jpeg) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    // The mask applies to the whole product, since & binds more loosely than * and /. It rounds
    // down to an even offset, so the G stands between two digit pairs: 1006 digits give 251 * 3 =
    // 753, then 752.
    hex.insert(hex.size() / 4 * 3 & ~std::size_t{1}, "G");
    auto* source = new CVqASCIIHexDecodeStream(PieceSource(hex, 512), CVqFilterStream::kDecode);
    auto* dct = new CVqDCTDecodeStream(source, CVqFilterStream::kDecode, nullptr);
    // Set-up reads only as far as it needs for the header, so the bad character isn't met yet.
    EXPECT_TRUE(dct->Ok());
    const Decoded d = ReadAll(dct, 4096);
    // The code is the one raised by the hex filter, while the last report, checked below, is the
    // decoder's own. ReadAll keeps what earlier reads delivered, hence the non-empty data.
    EXPECT_EQ(d.raised, 0x40000001);
    EXPECT_GT(d.data.size(), 0u);
    EXPECT_EQ(vqtest::LastReport(), "DCTDecode error: Input file read error");
}

}  // namespace
