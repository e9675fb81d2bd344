// CCITTFaxDecode: small hand-made fixtures for the parameters and the damage
// handling, and data written by libtiff (T.4 one- and two-dimensional, with
// and without fill, T.6, modified Huffman) read back over images whose runs
// reach every code of the tables.

#include "core/cos/filters/CVqCCITTFaxDecodeStream.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <vector>

#include "tests/core/cos/FilterTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using vqtest::Decoded;
using vqtest::PieceSource;
using vqtest::ReadAll;

// Bytes from a text of 0 and 1 (other characters are spacing), padded with 0.
std::string Bits(const std::string& text)
{
    std::string out;
    int n = 0;
    unsigned acc = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        acc = (acc << 1) | (c == '1' ? 1u : 0u);
        if (++n == 8) {
            // A full byte is flushed and both counters restart, so groups in the text may straddle
            // bytes; only the order of the digits counts, not the spaces between them.
            out += static_cast<char>(acc);
            n = 0;
            acc = 0;
        }
    }
    // Left-over bits move to the top of a last byte: "1 1 1" leaves n = 3 and acc = 7, and 7 << 5
    // gives 0xE0. A decoder therefore meets up to seven zero bits after the last code of a
    // fixture.
    if (n > 0)
        out += static_cast<char>(acc << (8 - n));
    return out;
}

// Twelve bits, so a code that follows a row usually starts inside a byte; the closing space only
// separates it from the next group and is dropped by Bits.
const std::string kEOL = "000000000001 ";

VqCCITTFaxParams Params(ASInt32 k, ASInt32 columns)
{
    // Fields not set here keep the defaults of the struct. The fixtures rely on that: "EndOfBlock
    // true reads past Rows" sets only rows and expects the end-of-block flag to be on already.
    VqCCITTFaxParams p;
    p.k = k;
    p.columns = columns;
    return p;
}

Decoded Decode(const std::string& encoded, const VqCCITTFaxParams& p, std::size_t piece = 1 << 20,
               std::size_t readSize = 4096)
{
    return ReadAll(new CVqCCITTFaxDecodeStream(PieceSource(encoded, piece), CVqFilterStream::kDecode, &p), readSize);
}

TEST(CCITTFaxDecodeTest, SmallFixtures)
{
    // Codes used: white 3 = 1000, white 2 = 0111, white 0 = 00110101,
    // black 2 = 11, black 6 = 0010, black 8 = 000101; V0 = 1, H = 001.
    // Row "3 white, 2 black, 3 white" is 11100111 (0xE7) with white as 1.
    struct Case {
        const char* name;
        VqCCITTFaxParams params;
        std::string bits;
        // Expected rows with zero bytes are built as std::string(n, '\0'), because a string made
        // from a literal would end at its first zero byte.
        std::string out;
    };
    // Takes the parameters by value, so the change touches a copy and the result can stand
    // directly in the table.
    auto with = [](VqCCITTFaxParams p, auto change) {
        change(p);
        return p;
    };
    // Two-dimensional rows are coded against the row above, and the first against an all-white
    // one. In "001 1000 11 1  1 1 1", H gives white 3 and black 2, then one V0 runs to the row's
    // end at 8; the second row needs three V0, for its changes at 3 and 5 and for its end. In the
    // aligned K < 0 fixture the first row takes 3 + 8 + 6 = 17 bits, so seven fill bits bring the
    // next row to bit 24.
    const Case cases[] = {
        {"K < 0: an all-white row", Params(-1, 8), "1", "\xff"},
        {"BlackIs1 inverts the bits", with(Params(-1, 8), [](auto& p) { p.blackIs1 = 1; }), "1", std::string(1, '\0')},
        {"K < 0: horizontal mode then a row copied with V0", Params(-1, 8),
         "001 1000 11 1  1 1 1", "\xe7\xe7"},
        {"K < 0: an all-black row", Params(-1, 8), "001 00110101 000101", std::string(1, '\0')},
        {"K = 0: rows after end-of-line codes and RTC", with(Params(0, 8), [](auto& p) { p.endOfLine = 1; }),
         kEOL + "1000 11 1000" + kEOL + "0111 0010" + kEOL + kEOL + kEOL + kEOL + kEOL + kEOL,
         "\xe7\xc0"},
        {"K = 0 without end-of-line codes", Params(0, 8), "1000 11 1000 0111 0010", "\xe7\xc0"},
        {"K > 0: tag bits choose one- or two-dimensional rows", Params(2, 8),
         kEOL + "1 1000 11 1000" + kEOL + "0 111" + kEOL + "1 0111 0010", "\xe7\xe7\xc0"},
        {"Columns not a multiple of 8: padding bits are 0", Params(-1, 10), "1 1", "\xff\xc0\xff\xc0"},
        {"EndOfBlock false stops after Rows rows", with(Params(-1, 8), [](auto& p) { p.endOfBlock = 0; p.rows = 2; }),
         "1 1 1 1", "\xff\xff"},
        {"EndOfBlock true reads past Rows", with(Params(-1, 8), [](auto& p) { p.rows = 2; }), "1 1 1", "\xff\xff\xff"},
        {"K < 0: end of block after two end-of-line codes", Params(-1, 8), "1" + kEOL + kEOL + "1 1 1", "\xff"},
        {"EncodedByteAlign, K < 0: each row starts a byte",
         with(Params(-1, 8), [](auto& p) { p.encodedByteAlign = 1; }),
         "001 00110101 000101 0000000  11 000000", std::string(2, '\0')},
        {"EncodedByteAlign, K = 0 with end-of-line codes: fill before the code",
         with(Params(0, 8), [](auto& p) { p.encodedByteAlign = 1; p.endOfLine = 1; }),
         "0000 " + kEOL + "1000 11 1000 00 " + kEOL + "0111 0010", "\xe7\xc0"},
        {"EncodedByteAlign, K = 0 without end-of-line codes",
         with(Params(0, 8), [](auto& p) { p.encodedByteAlign = 1; }), "1000 11 1000 000000  0111 0010",
         "\xe7\xc0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte at a time, codes are split across input pieces; with the large piece the
        // fixture arrives whole. The output must not depend on it, nor on reading a single byte
        // per call.
        for (std::size_t piece : {std::size_t{1}, std::size_t{1 << 20}}) {
            const Decoded d = Decode(Bits(c.bits), c.params, piece, 1);
            EXPECT_EQ(d.raised, 0);
            EXPECT_EQ(d.data, c.out) << "piece " << piece;
        }
    }
}

TEST(CCITTFaxDecodeTest, MisreadAlignmentShowsInTheOutput)
{
    // The aligned fixture of the table above, read without EncodedByteAlign:
    // the second row starts inside the fill and cannot be decoded.
    const Decoded d = Decode(Bits("001 00110101 000101 0000000  11 000000"), Params(-1, 8));
    // The first row comes before any fill, so it decodes the same with or without the parameter;
    // only what follows may differ.
    EXPECT_EQ(d.data.substr(0, 1), std::string(1, '\0'));
    EXPECT_NE(d.data, std::string(2, '\0'));
}

TEST(CCITTFaxDecodeTest, DamagedRowsAreRepairedAndReported)
{
    VqCCITTFaxParams eol = Params(0, 8);
    eol.endOfLine = 1;
    struct {
        const char* name;
        VqCCITTFaxParams params;
        std::string bits;
        std::string out;
        const char* report;
    } cases[] = {
        {"a short row is padded with white", eol, kEOL + "1000" + kEOL + "1000 11 1000", "\xff\xe7",
         "CCITTFaxDecode: the row has wrong length"},
        {"a long row is cut and the decoder finds the next end-of-line code", eol,
         kEOL + "0111 00001101000 1011" + kEOL + "1000 11 1000", "\xc0\xe7", "CCITTFaxDecode: the row has wrong length"},
        {"an extension code damages its row", Params(-1, 8), "0000001 111 1", "\xff\xff", "CCITTFaxDecode: wrong 2D code"},
        {"seven zeros that are not an end-of-line code end the data", Params(-1, 8), "1 0000000 11111",
         "\xff\xff", "Error while decompressing CCITTFaxDecode stream"},
        {"RTC with too few end-of-line codes", eol, kEOL + "1000 11 1000" + kEOL + kEOL + kEOL, "\xe7",
         "CCITTFaxDecode: wrong RTC code"},
    };
    // Traces of the table: "1000" alone gives 3 of 8 pixels and the rest turn white, 0xFF. In the
    // long row, white 2 and a black run past column 8 leave 0xC0, and the bits 1011 are skipped up
    // to the next end-of-line code. After the seven zeros one white row comes out and the five 1
    // bits produce none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int reports = 0;
        Decoded d;
        // CountReports returns the number of matching reports, so the decoded data leave the
        // lambda through the captured d.
        reports = vqtest::CountReports(c.report, [&] { d = Decode(Bits(c.bits), c.params); });
        // Damage is reported but not raised: the reader still gets the repaired rows.
        EXPECT_EQ(d.raised, 0);
        EXPECT_EQ(d.data, c.out);
        EXPECT_GE(reports, 1);
    }
    // A correct end of block of T.6 data reports nothing.
    EXPECT_EQ(vqtest::CountReports("CCITTFaxDecode: wrong RTC code",
                                   [] { Decode(Bits("1" + kEOL + kEOL), Params(-1, 8)); }),
              0);
}

TEST(CCITTFaxDecodeTest, ZerosThatAreNoCodeNeverStallTheDecoder)
{
    // Eight zeros and a 1 are neither a run code nor an end-of-line code; a
    // decoder that stops the row there without taking them makes empty rows
    // for ever.
    std::string bits;
    for (int i = 0; i < 50; ++i)
        bits += "00000000 1 ";
    // One value for each coding scheme: one-dimensional, mixed and purely two-dimensional, since
    // each looks up its codes in a different way.
    for (ASInt32 k : {0, 2, -1}) {
        SCOPED_TRACE(k);
        const Decoded d = Decode(Bits(bits), Params(k, 8));
        EXPECT_EQ(d.raised, 0);
        // The input is 50 * 9 = 450 bits, padded to 456, and a row of 8 columns is one byte. Even
        // a decoder that made a row from every single bit would stay below 500, so more output
        // means rows made without taking input.
        EXPECT_LT(d.data.size(), 500u);
    }
}

TEST(CCITTFaxDecodeTest, DefaultsAndHostileColumns)
{
    // Without parameters: K 0 and 1728 columns; a white row of 1728 is the
    // make-up code 010011011 and white 0.
    const Decoded d = ReadAll(new CVqCCITTFaxDecodeStream(PieceSource(Bits("010011011 00110101")),
                                                          CVqFilterStream::kDecode, nullptr));
    // 1728 white pixels are 1728 / 8 = 216 bytes of 1 bits.
    EXPECT_EQ(d.data, std::string(216, '\xff'));

    VqCCITTFaxParams huge = Params(-1, 0x7FFFFFFF);
    CVqCCITTFaxDecodeStream refused(PieceSource("\x80"), CVqFilterStream::kDecode, &huge);
    // A width that is refused shows up in Ok() right after construction, and a read then throws
    // instead of returning an empty result.
    EXPECT_FALSE(refused.Ok());
    ASInt64 n = 1;
    char c;
    EXPECT_THROW(refused.Read(&c, &n), CVqException);

    VqCCITTFaxParams zero = Params(-1, 0);
    // Zero columns are read as one: the row is a single white pixel in the top bit, followed by
    // seven padding bits of 0.
    EXPECT_EQ(Decode(Bits("1"), zero).data, "\x80");
}

// ---------------------------------------------------------------------------
// Against libtiff

struct Image {
    int width;
    int height;
    std::vector<std::string> rows;  // packed, 1 = black, padding 0
};

// Rows whose changes wander from row to row (so the two-dimensional modes all
// occur), with very short and very long runs, all-white and all-black rows.
Image MakeImage(int width, int height, unsigned seed)
{
    // The generator's sequence is fixed by the C++ standard and is reduced with % rather than a
    // distribution, so a seed gives the same image on every platform.
    std::mt19937 gen(seed);
    Image img{width, height, {}};
    // Columns where the colour flips, counted from white at the left edge. The list is carried
    // from row to row, so a new row can be a shifted form of the one above; {3, 5} at width 8
    // draws 00011000.
    std::vector<int> changes;
    for (int r = 0; r < height; ++r) {
        const unsigned kind = gen() % 10;
        // An empty list has nothing to shift, so the row after an all-white one is drawn afresh
        // whatever its kind.
        if (kind == 0 || changes.empty()) {
            changes.clear();
            for (int x = 0; x < width;) {
                const int run = gen() % 3 == 0 ? static_cast<int>(gen() % 3000) : static_cast<int>(gen() % 12);
                x += run;
                if (x < width)
                    changes.push_back(x);
                // The extra step keeps the changes distinct and makes the loop advance even when
                // run is 0. A run of 0 at the start puts a change at column 0, so the row begins
                // black.
                ++x;
            }
        } else if (kind == 1) {
            changes = {};
        } else if (kind == 2) {
            changes = {0};
        } else {
            // Shifts run from -4 to 4. Vertical modes reach only 3 columns either way, so both
            // they and horizontal mode are needed.
            for (int& c : changes)
                c += static_cast<int>(gen() % 9) - 4;
        }
        // Shifted changes may cross, meet or leave the row. Sorting and filtering make the list
        // strictly increasing and inside the width again, which the drawing loop below relies on;
        // dropping one of two equal changes swaps the colours to its right.
        std::sort(changes.begin(), changes.end());
        std::vector<int> clean;
        for (int c : changes)
            if (c >= 0 && c < width && (clean.empty() || c > clean.back()))
                clean.push_back(c);
        changes = clean;
        std::string row(static_cast<std::size_t>((width + 7) / 8), '\0');
        bool black = false;
        std::size_t next = 0;
        for (int x = 0; x < width; ++x) {
            while (next < changes.size() && changes[next] == x) {
                black = !black;
                ++next;
            }
            // Only columns below width are visited, so the padding bits of the last byte stay 0.
            if (black)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
        img.rows.push_back(row);
    }
    return img;
}

std::string WriteWithLibtiff(const Image& img, int compression, uint32_t group3Options)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    vqtest::TempDir dir;
    const std::string path = (dir.path() / "fax.tif").string();
    TIFF* t = TIFFOpen(path.c_str(), "w");
    // ASSERT_NE cannot be used in a function that returns a value; the empty string returned
    // instead is caught by the caller's ASSERT_FALSE.
    EXPECT_NE(t, nullptr);
    if (!t)
        return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // With this setting 0 is white and 1 black, the same sense as the rows of Image.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // The whole image goes into strip 0, so a single raw read returns all its coded data.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(img.height));
    // libtiff derives K for two-dimensional T.4 from the vertical resolution: above 150 lines per
    // inch it uses 4, the k given in those test cases.
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0f);
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, group3Options);
    for (int r = 0; r < img.height; ++r) {
        // TIFFWriteScanline takes a non-const buffer, so it gets a copy.
        std::string row = img.rows[static_cast<std::size_t>(r)];
        EXPECT_EQ(TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(r), 0), 1);
    }
    // Closing writes out the last coded data and the directory; the file can be opened for reading
    // only after that.
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr);
    if (!t)
        return {};
    const tmsize_t size = TIFFRawStripSize(t, 0);
    std::string raw(static_cast<std::size_t>(size), '\0');
    // Reads the strip as coded, without decompressing it.
    EXPECT_EQ(TIFFReadRawStrip(t, 0, raw.data(), size), size);
    TIFFClose(t);
    return raw;
}

TEST(CCITTFaxDecodeTest, ReadsWhatLibtiffWrites)
{
    // At 3000 columns runs go beyond 2560, the longest make-up code: an all-white row in one
    // dimension is 2560 + 384 + 56.
    const Image img = MakeImage(3000, 60, 7);
    std::string black1, white1;
    for (const std::string& row : img.rows) {
        black1 += row;
        std::string inv = row;
        for (char& b : inv)
            b = static_cast<char>(~b);
        // Inverting also sets the padding, which the decoder leaves 0. For 3 used bits, 0xFF00 >>
        // 3 is 0x1FE0, whose low byte 0xE0 keeps the top three; a full last byte uses a shift of 8
        // and keeps all.
        inv.back() = static_cast<char>(inv.back() & static_cast<char>(0xFF00 >> (img.width % 8 ? img.width % 8 : 8)));
        white1 += inv;
    }
    struct {
        const char* name;
        int compression;
        uint32_t options;
        ASInt32 k;
        bool endOfLine;
        bool byteAlign;
    } cases[] = {
        {"T.4 one-dimensional", COMPRESSION_CCITTFAX3, 0, 0, true, false},
        {"T.4 one-dimensional with fill", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 0, true, true},
        {"T.4 two-dimensional", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 4, true, false},
        {"T.4 two-dimensional with fill", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, 4, true,
         true},
        {"T.6", COMPRESSION_CCITTFAX4, 0, -1, false, false},
        {"modified Huffman, rows byte-aligned", COMPRESSION_CCITTRLE, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = WriteWithLibtiff(img, c.compression, c.options);
        ASSERT_FALSE(raw.empty());
        // With false the decoder must stop by Rows; with true it must find the end-of-block code
        // that libtiff wrote.
        for (bool endOfBlock : {false, true}) {
            if (endOfBlock && c.compression == COMPRESSION_CCITTRLE)
                continue;  // no end-of-block code; the rows would run on into the padding
            VqCCITTFaxParams p = Params(c.k, img.width);
            p.endOfLine = c.endOfLine;
            p.encodedByteAlign = c.byteAlign;
            p.rows = img.height;
            p.endOfBlock = endOfBlock;
            // Intact data must decode without a single new report, so the count is compared across
            // the call.
            const int before = CVqLibError::EntryCount();
            // A row is 375 bytes, so reads of 1000 end in the middle of rows.
            const Decoded d = Decode(raw, p, 1 << 20, 1000);
            EXPECT_EQ(d.raised, 0);
            // Comparing inside EXPECT_TRUE makes a failure print the size instead of 22500 bytes
            // of image.
            EXPECT_TRUE(d.data == white1) << "EndOfBlock " << endOfBlock << ": " << d.data.size() << " bytes";
            EXPECT_EQ(CVqLibError::EntryCount(), before) << vqtest::LastReport();
            p.blackIs1 = 1;
            EXPECT_TRUE(Decode(raw, p).data == black1);
        }
    }
}

}  // namespace
