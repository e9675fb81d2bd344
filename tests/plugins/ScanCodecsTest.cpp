// The scanned-image codecs: BMP files written and read back (also by an
// outside reader), run-length BMP files, 1-bit TIFF files in the colours the
// bitmap's table says, grey pages as RGB TIFF files, and JPEG files of the
// chosen quality, each read back by libtiff or libjpeg.

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plugins/V5Scan2PDF/ScanCodecs.h"
#include "tests/support/Bounded.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempDir.h"

namespace {

using namespace v5scan2pdf;

// Held in r, g, b order, while bitmap rows hold blue first, so the helpers below swap the bytes
// when they write or read a pixel. The defaulted comparison lets gtest compare whole pixels.
struct ScanRgb {
    std::uint8_t r, g, b;
    bool operator==(const ScanRgb&) const = default;
};

// Lets gtest print a pixel that differs. Without the casts to int the bytes would come out as
// characters.
std::ostream& operator<<(std::ostream& os, const ScanRgb& c)
{
    return os << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

// A packed bitmap: palette entries as colours, pixel(x, y) the index (or,
// for 24 bits, the colour packed 0xRRGGBB), y counted from the top.
std::vector<std::uint8_t> MakeScanDib(int width, int height, int bits, const std::vector<ScanRgb>& palette,
                                  const std::function<std::uint32_t(int, int)>& pixel)
{
    // Rows are padded to a multiple of 4 bytes: 9 pixels at 4 bits need 5 bytes and take 8.
    const std::size_t stride = static_cast<std::size_t>(vq::scan::DibStride(width, bits));
    const std::size_t entries = static_cast<std::size_t>(vq::scan::DibPaletteEntries(bits));
    // The layout is a 40-byte header, 4 bytes for each table entry, then the rows. 13 x 5 pixels
    // at 8 bits take 40 + 1024 + 16 * 5 = 1144 bytes. The zero fill matters: entries the caller
    // does not give stay black, padding is 0, and the depths below 8 bits OR their pixels into the
    // bytes.
    std::vector<std::uint8_t> dib(40 + 4 * entries + stride * static_cast<std::size_t>(height), 0);
    vq::scan::DibHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = static_cast<std::uint16_t>(bits);
    vq::scan::WriteDibHeader(h, dib.data());
    // Stops at the shorter of the two, so a palette may be shorter than the table, and a 24-bit
    // bitmap, which has no table, ignores it.
    for (std::size_t i = 0; i < palette.size() && i < entries; ++i) {
        dib[40 + 4 * i] = palette[i].b;
        dib[40 + 4 * i + 1] = palette[i].g;
        dib[40 + 4 * i + 2] = palette[i].r;
    }
    std::uint8_t* pixels = dib.data() + 40 + 4 * entries;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom up: with a height of 5, y = 0 lands in the fifth stored row.
        std::uint8_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pixel(x, y);
            if (bits == 24) {
                // 0xRRGGBB is written low byte first, which gives the blue, green, red order of a
                // 24-bit bitmap.
                row[3 * x] = static_cast<std::uint8_t>(v);
                row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
            } else if (bits == 8) {
                row[x] = static_cast<std::uint8_t>(v);
            } else if (bits == 4) {
                // The even pixel takes the high half of the byte: x = 3 goes to the low half of
                // byte 1.
                row[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 ? 0 : 4));
            } else {
                // The leftmost pixel takes the top bit: x = 10 is bit 5 of byte 1. Depths other
                // than 24, 8 and 4 also come here, which does no harm as long as their pixel
                // function returns 0.
                row[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
            }
        }
    }
    return dib;
}

// Reads a pixel with y counted from the top. MemoryRow counts from the bottom, hence the flip.
// Handles 8-bit buffers, whose byte is given to all three colours, and 24-bit ones; a 1-bit buffer
// must not be passed.
ScanRgb ScanBufferPixel(const CScanImageBuffer& b, int x, int y)
{
    const std::uint8_t* row = b.MemoryRow(b.Height() - 1 - y);
    if (b.BitsPerPixel() == 8)
        return {row[x], row[x], row[x]};
    return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so callers check the size or the content.
std::string ReadScanFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sixteen colours all differ, so a wrong index or swapped halves of a byte show up as a wrong
// colour.
const std::vector<ScanRgb> kScanPalette16 = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                     {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255},
                                     {128, 0, 0},   {0, 128, 0},   {0, 0, 128},   {128, 128, 0},
                                     {0, 128, 128}, {128, 0, 128}, {64, 64, 64},  {192, 192, 192}};

// BMP files of every depth a source hands over, written from the bitmap and
// read back into buffers of 24 and 8 bits; ImageMagick reads the same file.
TEST(ScanCodecs, BmpFilesOfEachDepthRoundTrip)
{
    vqtest::TempDir dir("vq-scan-bmp");
    // `pixel` gives the value stored in the bitmap and `colour` the colour a reader must return
    // for it. They are written separately, so the expectation does not pass through the code under
    // test.
    struct Case {
        const char* name;
        int bits;
        int width;
        std::vector<ScanRgb> palette;
        std::function<std::uint32_t(int, int)> pixel;
        std::function<ScanRgb(int, int)> colour;
    };
    std::vector<ScanRgb> grey(256);
    // Index i stands for the grey of value i, so the stored index and the expected sample are the
    // same number.
    for (int i = 0; i < 256; ++i)
        grey[static_cast<std::size_t>(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    // The widths are chosen so that every depth needs row padding: 37 pixels at 1 bit fill 5 of 8
    // bytes, 9 at 4 bits 5 of 8, 13 at 8 bits 13 of 16, and 7 at 24 bits 21 of 24. A reader that
    // ignored the padding would slip from one row to the next.
    const std::vector<Case> cases = {
        {"1 bit, 0 white, width 37", 1, 37, {{255, 255, 255}, {0, 0, 0}},
         [](int x, int y) { return std::uint32_t((x * 3 + y) % 5 == 0); },
         [](int x, int y) { return (x * 3 + y) % 5 == 0 ? ScanRgb{0, 0, 0} : ScanRgb{255, 255, 255}; }},
        {"4 bits, width 9", 4, 9, kScanPalette16, [](int x, int y) { return std::uint32_t((x + 2 * y) % 16); },
         [](int x, int y) { return kScanPalette16[static_cast<std::size_t>((x + 2 * y) % 16)]; }},
        {"8 bits grey, width 13", 8, 13, grey, [](int x, int y) { return std::uint32_t((x * 19 + y * 7) % 256); },
         [](int x, int y) {
             const auto v = std::uint8_t((x * 19 + y * 7) % 256);
             return ScanRgb{v, v, v};
         }},
        {"24 bits, width 7", 24, 7, {},
         [](int x, int y) { return std::uint32_t(x * 30) << 16 | std::uint32_t(y * 40) << 8 | std::uint32_t(x * y); },
         [](int x, int y) { return ScanRgb{std::uint8_t(x * 30), std::uint8_t(y * 40), std::uint8_t(x * y)}; }},
    };
    // The outside reader is optional: without it the test still checks the round trip.
    const bool magick = vqtest::CommandSucceeds("command -v convert");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int height = 5;
        const auto dib = MakeScanDib(c.width, height, c.bits, c.palette, c.pixel);
        CScanBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadFromTransferHandle(dib));
        const auto path = (dir.path() / (std::to_string(c.bits) + ".bmp")).string();
        ASSERT_TRUE(bitmap.WriteBmpFile(path));
        const std::string file = ReadScanFile(path);
        const std::size_t stride = static_cast<std::size_t>(vq::scan::DibStride(c.width, c.bits));
        const std::size_t table = 4 * static_cast<std::size_t>(vq::scan::DibPaletteEntries(c.bits));
        // The 14-byte file header, the 40-byte bitmap header, the colour table and the padded
        // rows, with nothing after them: 14 + 40 + 1024 + 80 = 1158 bytes for the grey case.
        EXPECT_EQ(file.size(), 14 + 40 + table + stride * height);
        for (int bits : {24, 8}) {
            CScanImageBuffer buffer;
            ASSERT_TRUE(ReadBmpFile(path, buffer, bits));
            EXPECT_EQ(buffer.Width(), c.width);
            EXPECT_EQ(buffer.Stride() % 4, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    // An 8-bit buffer takes the blue byte of the colour and not a weighted grey,
                    // so pure red from the 16-colour table reads back as 0 and pure blue as 255.
                    ScanRgb want = c.colour(x, y);
                    if (bits == 8)
                        want = {want.b, want.b, want.b};  // the first byte of each colour
                    // ASSERT stops at the first wrong pixel, so a shifted row does not flood the
                    // output.
                    ASSERT_EQ(ScanBufferPixel(buffer, x, y), want) << bits << "-bit buffer, pixel " << x << "," << y;
                }
        }
        if (magick) {
            // Raw RGB bytes, top row first and without padding. Error text is dropped, so a failed
            // command shows as a wrong size in the next check.
            const std::string raw = vqtest::CommandOutput("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
            ASSERT_EQ(raw.size(), 3u * c.width * height) << "ImageMagick reads the file";
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    // Three bytes for each pixel: for x = 2, y = 1 in the case 9 pixels wide this
                    // is 3 * (9 + 2) = 33.
                    const std::size_t at = 3 * (static_cast<std::size_t>(y) * c.width + x);
                    ASSERT_EQ((ScanRgb{std::uint8_t(raw[at]), std::uint8_t(raw[at + 1]), std::uint8_t(raw[at + 2])}),
                              c.colour(x, y));
                }
        }
    }
    // A page of the common size: 2550 pixels make rows of 7652 bytes.
    const auto wide = MakeScanDib(2550, 3, 24, {}, [](int x, int) { return std::uint32_t(x); });
    CScanBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromTransferHandle(wide));
    ASSERT_TRUE(bitmap.WriteBmpFile((dir.path() / "wide.bmp").string()));
    // 7650 bytes of pixels a row are padded to 7652, so the three rows and the headers make 23010
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "wide.bmp"), 14u + 40u + 7652u * 3u);
}

// Run-length files of 8 and 4 bits: runs, literal runs with their padding,
// moves, ends of lines and the end of the bitmap.
TEST(ScanCodecs, RunLengthBmpFilesDecode)
{
    // Builds a file by hand around the given run-length data. Beyond the "BM" mark the file header
    // is left at 0, its pixel offset included, so the decoder has to find the data right after the
    // colour table.
    auto file = [](int width, int height, int bits, const std::vector<ScanRgb>& palette, const std::vector<std::uint8_t>& data) {
        const std::size_t colours = palette.size();
        std::vector<std::uint8_t> f(14 + 40 + 4 * colours);
        f[0] = 'B';
        f[1] = 'M';
        vq::scan::DibHeader h;
        h.width = width;
        h.height = height;
        h.bitCount = static_cast<std::uint16_t>(bits);
        // In a BMP header 1 means run-length data of 8 bits and 2 of 4 bits.
        h.compression = bits == 8 ? 1 : 2;
        // The table holds just the colours given, not the full 256 or 16, so the data starts right
        // after that many entries: at byte 54 + 16 for four colours.
        h.colorsUsed = static_cast<std::uint32_t>(colours);
        vq::scan::WriteDibHeader(h, f.data() + 14);
        for (std::size_t i = 0; i < colours; ++i) {
            f[54 + 4 * i] = palette[i].b;
            f[54 + 4 * i + 1] = palette[i].g;
            f[54 + 4 * i + 2] = palette[i].r;
        }
        f.insert(f.end(), data.begin(), data.end());
        return f;
    };
    const ScanRgb k{0, 0, 0}, r{255, 0, 0}, g{0, 255, 0}, b{0, 0, 255}, w{255, 255, 255};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width;
        std::vector<std::vector<ScanRgb>> rows;  // top row first
    };
    // Rows come bottom up in the data. In the first case 3,1 draws three red pixels, 0,3,2,3,2,0
    // the literal green, white, green with a pad byte, and 2,3 two white ones. In the next row the
    // move skips four pixels, which stay at index 0, black. In the 4-bit case 0x12 alternates red
    // and green, and the literal of three halves already fills two bytes, so it has no pad. The
    // literal cut off in the last case draws nothing, yet the file is still accepted.
    const std::vector<Case> cases = {
        {"8 bits", file(8, 4, 8, {k, r, g, w},
                        {3, 1, 0, 3, 2, 3, 2, 0, 2, 3, 0, 0,   // bottom row: run, literal of 3 + pad, run
                         0, 2, 4, 0, 4, 2, 0, 0,               // move 4 right, run of 4
                         8, 3, 0, 0,                           // a full run
                         1, 2, 0, 1}),                         // one pixel, then the end of the bitmap
         8,
         {{g, k, k, k, k, k, k, k}, {w, w, w, w, w, w, w, w}, {k, k, k, k, g, g, g, g}, {r, r, r, g, w, g, w, w}}},
        {"4 bits", file(8, 2, 4, {k, r, g, b},
                        {5, 0x12, 0, 3, 0x30, 0x10, 0, 0,   // alternating run, literal of 3 nibbles
                         8, 0x33, 0, 1}),
         8,
         {{b, b, b, b, b, b, b, b}, {r, g, r, g, r, b, k, r}}},
        {"runs past the row and the page are cut", file(2, 1, 8, {k, r}, {9, 1, 0, 2, 0, 9, 9, 1}), 2, {{r, r}}},
        {"data that stops early", file(3, 1, 8, {k, r, g}, {0, 5, 1}), 3, {{k, k, k}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScanImageBuffer buffer;
        ASSERT_TRUE(DecodeBmp(c.bytes.size(), c.bytes.data(), buffer, 24));
        // Checked first, so a decoder that gives another height fails here and is not asked for
        // rows it does not hold.
        ASSERT_EQ(buffer.Height(), static_cast<int>(c.rows.size()));
        for (std::size_t y = 0; y < c.rows.size(); ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(ScanBufferPixel(buffer, x, static_cast<int>(y)), c.rows[y][static_cast<std::size_t>(x)])
                    << "pixel " << x << "," << y;
    }

    // ImageMagick's own run-length file, when it is installed.
    if (!vqtest::CommandSucceeds("command -v convert"))
        return;
    // Reached only with ImageMagick installed. Its file tests the decoder on runs that were not
    // written by hand for this test.
    vqtest::TempDir dir("vq-scan-rle");
    const auto rle = (dir.path() / "rle.bmp").string();
    ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 40x10 gradient:red-blue -colors 32 -type Palette -compress RLE bmp3:'" +
                                        rle + "'"));
    const std::string f = ReadScanFile(rle);
    ASSERT_GT(f.size(), 54u);
    // Byte 30 is the low byte of the compression field, 16 bytes into the header that follows the
    // 14-byte file header. Without this check an uncompressed file would pass and prove nothing
    // about run-length data.
    ASSERT_EQ(f[30], 1) << "ImageMagick wrote another compression";
    CScanImageBuffer buffer;
    ASSERT_TRUE(ReadBmpFile(rle, buffer, 24));
    // ImageMagick decodes its own file here, so the two readers are compared pixel by pixel.
    const std::string raw = vqtest::CommandOutput("convert '" + rle + "' -depth 8 rgb:-");
    ASSERT_EQ(raw.size(), 3u * 40u * 10u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::size_t at = 3 * (static_cast<std::size_t>(y) * 40 + x);
            ASSERT_EQ(ScanBufferPixel(buffer, x, y), (ScanRgb{std::uint8_t(raw[at]), std::uint8_t(raw[at + 1]), std::uint8_t(raw[at + 2])}))
                << x << "," << y;
        }
}

// Files and bitmaps that cannot be read are refused, never read past.
TEST(ScanCodecs, BadBitmapsAndFilesAreRefused)
{
    // The bad bitmaps with a damaged field or length start from this one, which is itself accepted
    // further down, so a refusal comes from the one thing changed.
    const auto good = MakeScanDib(9, 3, 8, {}, [](int x, int) { return std::uint32_t(x); });
    struct DibCase {
        const char* name;
        std::vector<std::uint8_t> dib;
    };
    // Depths that are not read. The rows have their full size for the depth, so it is not a lack
    // of data that gets them refused.
    auto withBits = [&](int bits) { return MakeScanDib(4, 2, bits, {}, [](int, int) { return 0u; }); };
    auto truncated = good;
    // One byte less than the 40 + 1024 + 36 that the header calls for.
    truncated.pop_back();
    auto compressed = good;
    // Byte 16 starts the compression field; 1 claims run-length data, which is not taken from a
    // transferred bitmap.
    compressed[16] = 1;
    auto negative = good;
    // Writes -2 into the height field, little-endian. The data holds three rows, enough for two,
    // so the refusal is for the sign.
    negative[8] = 0xFE, negative[9] = negative[10] = negative[11] = 0xFF;
    const std::vector<DibCase> dibs = {
        {"16 bits", withBits(16)}, {"32 bits", withBits(32)}, {"48 bits", withBits(48)},
        {"rows cut short", truncated}, {"run-length", compressed}, {"top-down", negative},
        {"no header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)},
    };
    for (const auto& c : dibs) {
        SCOPED_TRACE(c.name);
        CScanBitmap bitmap;
        EXPECT_FALSE(bitmap.LoadFromTransferHandle(c.dib));
        // A failed load leaves the object empty, so a caller cannot go on with half a bitmap.
        EXPECT_TRUE(bitmap.Empty());
    }

    CScanBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromTransferHandle(good));
    vqtest::TempDir dir("vq-scan-bad");
    const auto path = (dir.path() / "good.bmp").string();
    ASSERT_TRUE(bitmap.WriteBmpFile(path));
    const std::string file = ReadScanFile(path);
    // Returns a copy of the good file with a single byte replaced, so the cases do not build on
    // each other.
    auto patched = [&](std::size_t at, std::uint8_t v) {
        std::string f = file;
        f[at] = static_cast<char>(v);
        return f;
    };
    struct FileCase {
        const char* name;
        std::string bytes;
    };
    // The offsets are those of a BMP file. 18 is the low byte of the width, turning 9 into 0, and
    // 21 its high byte, giving a width of 0x7F000009. 28 is the bit depth. 48 is the third byte of
    // the colour count, so a 1 there claims at least 65536 colours. The first 54 bytes alone stop
    // before the colour table.
    const std::vector<FileCase> files = {
        {"empty", ""},
        {"headers only", file.substr(0, 54)},
        {"rows cut short", file.substr(0, file.size() - 5)},
        {"no BM", patched(0, 'X')},
        {"more than 256 colours", patched(48, 1)},
        {"width 0", patched(18, 0)},
        {"16 bits", patched(28, 16)},
        {"huge", patched(21, 0x7F)},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.name);
        const auto bad = dir.write("bad.bmp", c.bytes).string();
        CScanImageBuffer buffer;
        EXPECT_FALSE(ReadBmpFile(bad, buffer, 24));
    }
    CScanImageBuffer buffer;
    EXPECT_FALSE(ReadBmpFile((dir.path() / "missing.bmp").string(), buffer, 24));

    // The bytes are 10100101 00001111, read from the top bit. Three bits give 101, which is 5; the
    // next nine, 001010000, cross into the second byte and give 0x50; the last four ones are
    // followed by twelve zeros, giving 0xF000.
    CBitReader reader(reinterpret_cast<const std::uint8_t*>("\xA5\x0F"), 2);
    EXPECT_EQ(reader.Read(3), 5u);
    EXPECT_EQ(reader.Read(9), 0x50u);
    EXPECT_EQ(reader.Read(16), 0xF000u) << "bits past the end read as 0";
}

// A header that claims far more pixels than its data holds (or, run-length,
// can draw) is refused before the pixel buffer is made: a few bytes never
// ask for a gigabyte. Sized so that the buffer alone (20000 x 20000 at 24
// bits, 1.2 GB) is far past the child's memory bound.
TEST(ScanCodecs, BmpHeadersClaimingMoreThanTheirDataAreRefusedBeforeTheBuffer)
{
    // Makes a file whose header claims any size at all, with a full table of 256 entries and
    // `dataBytes` bytes of data that do not depend on the claim.
    auto header = [](int width, int height, int bits, std::uint32_t compression, std::size_t dataBytes) {
        std::vector<std::uint8_t> f(14 + 40 + 4 * 256, 0);
        f[0] = 'B';
        f[1] = 'M';
        vq::scan::DibHeader h;
        h.width = width;
        h.height = height;
        h.bitCount = static_cast<std::uint16_t>(bits);
        h.compression = compression;
        h.colorsUsed = 256;
        vq::scan::WriteDibHeader(h, f.data() + 14);
        // Runs of 255 white pixels, then the end of the bitmap.
        for (std::size_t i = 0; i + 2 <= dataBytes; i += 2) {
            // A count of 255 is the longest run there is, so these pairs claim the most pixels
            // that so many bytes can draw.
            f.push_back(255);
            f.push_back(255);
        }
        f.push_back(0);
        f.push_back(1);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Whether the file must be accepted. The last case needs it, so that refusing everything
        // would not pass.
        bool read;
    };
    // 64 bytes are 32 runs of at most 255 pixels, or 8160 pixels against 400,000,000 claimed. For
    // 300 x 200 the count is 60000 / 255 + 1 = 236 runs, which can draw 60180 pixels, just over
    // the 60000 needed.
    const std::vector<Case> cases = {
        {"100,000 x 100,000 claimed", header(100000, 100000, 8, 0, 64), false},
        {"plain rows missing", header(20000, 20000, 8, 0, 64), false},
        {"run-length data far too short", header(20000, 20000, 8, 1, 64), false},
        {"run-length data that can draw the page", header(300, 200, 8, 1, 2 * (300 * 200 / 255 + 1)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda returns an empty string when the case went as expected and says what happened
        // otherwise, so the text compared below doubles as the failure message.
        const std::string outcome = vqtest::RunBounded(
            [&]() -> std::string {
                CScanImageBuffer buffer;
                const bool read = DecodeBmp(c.bytes.size(), c.bytes.data(), buffer, 24);
                if (read != c.read)
                    return read ? "read" : "refused";
                // An accepted file must also give the claimed size; the pixels themselves are not
                // compared here.
                return read && (buffer.Width() != 300 || buffer.Height() != 200) ? "wrong size" : "";
            },
            {5000, 256});
        EXPECT_EQ(outcome, "");
    }
}

// The tags and raw rows of a TIFF, top row first. The zeros matter: libtiff leaves a variable
// alone when its tag is absent, so 0 in a field such as xResolution means the file does not carry
// it.
struct ScanTiffRead {
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    std::uint16_t bits = 0, samples = 0, compression = 0, photometric = 0;
    float xResolution = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};

bool ReadScanTiff(const std::string& path, ScanTiffRead& out)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return false;
    // TIFFGetField takes its targets as untyped arguments, so the width of each field in the
    // struct must be the one libtiff writes for that tag: 32 bits for sizes, 16 for depth and
    // compression, a float for the resolution.
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &out.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &out.height);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &out.rowsPerStrip);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &out.samples);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &out.compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &out.photometric);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &out.xResolution);
    bool ok = true;
    for (std::uint32_t y = 0; y < out.height && ok; ++y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(t)));
        // Returns 1 on success. The loop ends at the first row that fails, and the file is still
        // closed below.
        ok = TIFFReadScanline(t, row.data(), y, 0) == 1;
        out.rows.push_back(std::move(row));
    }
    TIFFClose(t);
    return ok;
}

// A 1-bit page whose width is not a multiple of 8, written with each
// compression and from either colour table, shows black where the bitmap
// shows black: the file's photometric value follows the table.
TEST(ScanCodecs, BilevelTiffKeepsTheBitmapsBlack)
{
    vqtest::TempDir dir("vq-scan-bilevel");
    // 2465 is 8 * 308 + 1, so the last byte of a row holds a single pixel.
    const int width = 2465;
    const int height = 21;
    // A pattern of short runs that shifts from row to row. The last column is forced black, so
    // losing the lone pixel in the final byte is noticed.
    const auto ink = [](int x, int y) { return (x / 7 + y) % 3 == 0 || x == width - 1; };
    const ScanRgb white{255, 255, 255}, black{0, 0, 0};
    struct Case {
        const char* name;
        int compression;
        bool zeroIsWhite;
        std::uint16_t tiffCompression;
    };
    // Pairs the compressions with both orders of the colour table. The last row passes a number
    // that is none of the named choices and expects Group 4.
    const Case cases[] = {
        {"G4, 0 white (SANE's line art)", kBilevelGroup4, true, COMPRESSION_CCITTFAX4},
        {"G4, 0 black", kBilevelGroup4, false, COMPRESSION_CCITTFAX4},
        {"PackBits, 0 white", kBilevelPackBits, true, COMPRESSION_PACKBITS},
        {"PackBits, 0 black", kBilevelPackBits, false, COMPRESSION_PACKBITS},
        {"none, 0 white", kBilevelNone, true, COMPRESSION_NONE},
        {"G4 for any other choice", 3, false, COMPRESSION_CCITTFAX4},
    };
    const bool tools = vqtest::CommandSucceeds("command -v tiffcp") && vqtest::CommandSucceeds("command -v tiffcmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table decides what a bit means: index 0 is white in one order and black in the
        // other.
        const std::vector<ScanRgb> palette = c.zeroIsWhite ? std::vector<ScanRgb>{white, black} : std::vector<ScanRgb>{black, white};
        const auto dib = MakeScanDib(width, height, 1, palette, [&](int x, int y) {
            // With 0 white, ink gives 1 and index 1 is black. With 0 black, ink gives 0 and index
            // 0 is black. The page looks the same either way, though the stored bits are inverted.
            return std::uint32_t(ink(x, y) == c.zeroIsWhite);  // the bit whose colour is black
        });
        const auto path = (dir.path() / "page.tiff").string();
        ASSERT_TRUE(WriteTiffBilevel(dib, path, c.compression, 300));
        ScanTiffRead t;
        ASSERT_TRUE(ReadScanTiff(path, t));
        EXPECT_EQ(t.width, std::uint32_t(width));
        EXPECT_EQ(t.height, std::uint32_t(height));
        // A strip of 8 rows for the other compressions makes three strips of these 21 rows, the
        // last one of 5.
        EXPECT_EQ(t.bits, 1);
        // Group 4 pages are one strip, which a PDF takes as it stands.
        EXPECT_EQ(t.rowsPerStrip, c.tiffCompression == COMPRESSION_CCITTFAX4 ? std::uint32_t(height) : 8u);
        EXPECT_EQ(t.compression, c.tiffCompression);
        EXPECT_EQ(t.xResolution, 300.0f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int bit = (t.rows[std::size_t(y)][std::size_t(x / 8)] >> (7 - x % 8)) & 1;
                // MINISWHITE means a 1 bit is black, and otherwise a 0 bit is. Judging the colour
                // through the tag, and not the bit alone, catches a file whose bits and tag
                // disagree.
                const bool isBlack = t.photometric == PHOTOMETRIC_MINISWHITE ? bit == 1 : bit == 0;
                ASSERT_EQ(isBlack, ink(x, y)) << "pixel " << x << "," << y;
            }
        if (tools) {
            const auto copy = (dir.path() / "copy.tiff").string();
            // Copying makes tiffcp read the whole file, and tiffcmp then has to find the copy
            // equal to it.
            ASSERT_TRUE(vqtest::CommandSucceeds("tiffcp '" + path + "' '" + copy + "'"));
            EXPECT_TRUE(vqtest::CommandSucceeds("tiffcmp '" + path + "' '" + copy + "'"));
        }
    }
}

// A grey page written as an RGB TIFF takes one byte a pixel and gives it to
// all three samples; a colour page keeps its colours in RGB order.
TEST(ScanCodecs, RgbTiffFromGreyAndColourBuffers)
{
    vqtest::TempDir dir("vq-scan-rgb");
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        const int width = 13;  // the rows hold padding pixels
        const int height = 17;
        CScanImageBuffer buffer;
        buffer.Allocate(width, height, bits);
        ASSERT_TRUE(buffer.HasPixels());
        // The same 16 for both depths shows that Stride counts pixels and not bytes: 13 are used
        // and 3 are padding, which must not reach the file.
        ASSERT_EQ(buffer.Stride(), 16);
        // The products stay below 256 (at most 12 * 17 + 16 = 220 for grey), so no value wraps.
        // The three colour channels follow different rules, so swapped channels would show.
        auto colour = [&](int x, int y) {
            return bits == 8 ? ScanRgb{std::uint8_t(x * 17 + y), std::uint8_t(x * 17 + y), std::uint8_t(x * 17 + y)}
                             : ScanRgb{std::uint8_t(x * 19), std::uint8_t(y * 13), std::uint8_t(x + y)};
        };
        for (int y = 0; y < height; ++y) {
            // The buffer is filled bottom up, blue byte first, as the writers expect it.
            std::uint8_t* row = buffer.MemoryRow(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const ScanRgb c = colour(x, y);
                if (bits == 8) {
                    row[x] = c.r;
                } else {
                    row[3 * x] = c.b;
                    row[3 * x + 1] = c.g;
                    row[3 * x + 2] = c.r;
                }
            }
        }
        const auto path = (dir.path() / "page.tiff").string();
        // The writer returns the number of pixels written, 13 * 17 = 221, and not a count of bytes
        // or padded pixels.
        ASSERT_EQ(WriteTiffRgb(path, buffer), std::uint64_t(width * height));
        ScanTiffRead t;
        ASSERT_TRUE(ReadScanTiff(path, t));
        EXPECT_EQ(t.samples, 3);
        EXPECT_EQ(t.bits, 8);
        EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
        EXPECT_EQ(t.compression, COMPRESSION_PACKBITS);
        // 17 rows make strips of 8, 8 and 1, so a short last strip is covered too.
        EXPECT_EQ(t.rowsPerStrip, 8u);
        EXPECT_EQ(t.xResolution, 0.0f) << "no resolution unless asked";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Three samples for each pixel even from the grey buffer, where all three must
                // hold the same byte.
                const auto* p = &t.rows[std::size_t(y)][3 * std::size_t(x)];
                ASSERT_EQ((ScanRgb{p[0], p[1], p[2]}), colour(x, y)) << x << "," << y;
            }
    }
    // A 1-bit buffer is refused with a count of 0, and before a file is made, as the check for its
    // absence shows.
    CScanImageBuffer oneBit;
    oneBit.Allocate(8, 8, 1);
    EXPECT_EQ(WriteTiffRgb((dir.path() / "no.tiff").string(), oneBit), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no.tiff"));
}

double ScanPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Decoded samples, rows top first; empty when libjpeg refuses the file.
std::vector<std::uint8_t> DecodeScanJpeg(const std::string& path, int& components, bool& progressive)
{
    std::vector<std::uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    // Known once the header is read, so it is asked before decoding starts.
    progressive = jpeg_has_multiple_scans(&info);
    jpeg_start_decompress(&info);
    components = info.output_components;
    // The output size and component count are set by jpeg_start_decompress, so the buffer cannot
    // be sized any earlier.
    out.resize(std::size_t(info.output_width) * info.output_height * std::size_t(components));
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out anew for
        // each call.
        JSAMPROW row = out.data() + std::size_t(info.output_scanline) * info.output_width * std::size_t(components);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return out;
}

TEST(ScanCodecs, JpegFilesOfTheChosenQuality)
{
    vqtest::TempDir dir("vq-scan-jpeg");
    const int width = 64;
    const int height = 48;
    // Runs the same checks through both writers: 24-bit buffers go to WriteJpegRgb and 8-bit ones
    // to WriteJpegGray.
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "grey");
        CScanImageBuffer buffer;
        buffer.Allocate(width, height, colour ? 24 : 8);
        std::vector<std::uint8_t> source;  // top row first, RGB or grey
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = buffer.MemoryRow(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                // Smooth slopes that stay in range: red reaches 252, green 235, and blue runs from
                // 81 to 191. A wrap would add a hard edge and lower the ratios checked below.
                const auto r = std::uint8_t(x * 4), g = std::uint8_t(y * 5), b = std::uint8_t(128 + (x - y));
                if (colour) {
                    // The buffer takes blue first while `source` takes red first, the order
                    // libjpeg decodes to.
                    row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
                    source.insert(source.end(), {r, g, b});
                } else {
                    row[x] = r;
                    source.push_back(r);
                }
            }
        }
        // Keeps a copy of the bottom row, to show after both writes that the writer did not change
        // it, for example by swapping red and blue in place.
        const auto before = std::vector<std::uint8_t>(buffer.MemoryRow(0), buffer.MemoryRow(0) + buffer.RowBytes());
        double psnr[2] = {0, 0};
        std::uintmax_t sizes[2] = {0, 0};
        const int qualities[2] = {10, 90};
        for (int i = 0; i < 2; ++i) {
            const auto path = (dir.path() / ("q" + std::to_string(qualities[i]) + ".jpg")).string();
            ASSERT_TRUE(colour ? WriteJpegRgb(path, buffer, qualities[i]) : WriteJpegGray(path, buffer, qualities[i]));
            int components = 0;
            // Starts as true, so the check below passes only if the decoder has really set it to
            // false.
            bool progressive = true;
            const auto decoded = DecodeScanJpeg(path, components, progressive);
            // Must hold before ScanPsnr, which runs over both vectors with one index.
            ASSERT_EQ(decoded.size(), source.size());
            EXPECT_EQ(components, colour ? 3 : 1);
            EXPECT_FALSE(progressive);
            const std::string bytes = ReadScanFile(path);
            // FF C0 is the marker of a baseline frame. Inside the compressed data an FF byte is
            // followed by a 00 or a restart marker, so the pair cannot turn up there by chance.
            EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos) << "a baseline frame";
            psnr[i] = ScanPsnr(decoded, source);
            sizes[i] = std::filesystem::file_size(path);
        }
        EXPECT_GT(psnr[0], 24.0);
        EXPECT_GT(psnr[1], 36.0);
        // The gap of 4 dB, with the sizes in the next check, shows that the quality argument
        // reaches the encoder. A fixed quality could satisfy both lower bounds but not this.
        EXPECT_GT(psnr[1], psnr[0] + 4);
        EXPECT_LT(sizes[0], sizes[1]);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.MemoryRow(0), buffer.MemoryRow(0) + buffer.RowBytes()), before)
            << "the buffer stays as it was";
        // The wrong depth for the writer is refused.
        EXPECT_FALSE(colour ? WriteJpegGray((dir.path() / "x.jpg").string(), buffer, 50)
                            : WriteJpegRgb((dir.path() / "x.jpg").string(), buffer, 50));
    }
}

// Every writer fails, leaving nothing, where the file cannot be made.
TEST(ScanCodecs, WritersFailWhereNoFileCanBeMade)
{
    vqtest::TempDir dir("vq-scan-nowrite");
    const auto blocker = dir.write("file", "x").string();
    const std::string path = blocker + "/page.out";  // below a file: no folder
    // Valid input for each writer, so that the path is the only reason left for a failure.
    const auto dib = MakeScanDib(10, 4, 1, {{255, 255, 255}, {0, 0, 0}}, [](int x, int) { return std::uint32_t(x % 2); });
    CScanBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromTransferHandle(dib));
    CScanImageBuffer colour, grey;
    colour.Allocate(10, 4, 24);
    grey.Allocate(10, 4, 8);
    EXPECT_FALSE(bitmap.WriteBmpFile(path));
    EXPECT_FALSE(WriteJpegRgb(path, colour, 75));
    EXPECT_FALSE(WriteJpegGray(path, grey, 75));
    EXPECT_EQ(WriteTiffRgb(path, colour), 0u);
    EXPECT_FALSE(WriteTiffBilevel(dib, path, kBilevelGroup4));
    // The one entry is the blocking file itself, so no partial or temporary file was left beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace

// libtiff and the codecs it brings are opened when a TIFF is first read or
// written: none of our modules names it, so a process without the window
// toolkit (which brings a libtiff of its own) does not load it at its start.
TEST(ScanCodecs, NoModuleOfOursNeedsLibtiffAtItsStart)
{
    const std::filesystem::path bin = VQ_TEST_BIN_DIR;
    std::vector<std::filesystem::path> modules = {bin / "VeltoPDF", bin / "Formwise", bin / "vq_formwise_probe",
                                                  bin / "libvpdf.so", bin / "libvprender.so"};
    // Plug-ins are found by their extension, so a new one is covered without a change here.
    for (const auto& entry : std::filesystem::directory_iterator(bin / "plug_ins"))
        if (entry.path().extension() == ".vpp")
            modules.push_back(entry.path());
    // Five names are fixed above, so this asks for at least six plug-ins. An empty folder would
    // otherwise let the test pass with little checked.
    ASSERT_GT(modules.size(), 10u);
    for (const auto& module : modules) {
        SCOPED_TRACE(module.string());
        const std::string needed = vqtest::CommandOutput("readelf -d '" + module.string() + "'");
        // Proves that readelf ran and read the module. A missing file would give no text, and the
        // search for libtiff below would then find nothing and pass.
        ASSERT_NE(needed.find("(NEEDED)"), std::string::npos);
        // readelf -d lists the libraries a module names itself, not those its dependencies bring
        // in, which is why each module is looked at on its own.
        EXPECT_EQ(needed.find("libtiff"), std::string::npos);
    }
}
