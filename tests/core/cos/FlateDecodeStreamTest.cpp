// FlateDecode: decoding against zlib, truncated and corrupt data, every PNG
// row tag under Predictor 10 to 15, the TIFF predictor, and encoding.

#include "core/cos/filters/CVqFlateDecodeStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "tests/core/cos/FilterTestSupport.h"

namespace {

using vqtest::Decoded;
using vqtest::PieceSource;
using vqtest::ReadAll;

// Gives a zlib stream: a 2-byte header, the deflate data and a 4-byte checksum. The tests that cut
// or damage data count on this layout.
std::string Deflate(const std::string& plain)
{
    // On entry to compress, size is the room available, and on return the length used. The bound
    // is the worst case, so the string is trimmed afterwards.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                       static_cast<uLong>(plain.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// Stops at the first short read, so an error that would only show in a later read goes unseen.
// Tests that need it use ReadToEnd.
Decoded Inflate(const std::string& encoded, const VqFlateParams* params = nullptr, std::size_t piece = 1 << 20,
                std::size_t readSize = 4096)
{
    return ReadAll(new CVqFlateDecodeStream(PieceSource(encoded, piece), CVqFilterStream::kDecode, params),
                   readSize);
}

// Without row tags a row takes colors * bpc * columns bits, rounded up to bytes: Params(11, 2, 4,
// 3) means 24 bits, or 3 bytes.
VqFlateParams Params(ASInt32 predictor, ASInt32 colors, ASInt32 bpc, ASInt32 columns)
{
    VqFlateParams p;
    p.predictor = predictor;
    p.colors = colors;
    p.bitsPerComponent = bpc;
    p.columns = columns;
    return p;
}

TEST(FlateDecodeTest, InflatesWhateverTheInputPiecesAndReadSizes)
{
    // The first part is full of repeats and the second has next to none, so the inflater meets
    // both well and badly compressed data in one stream.
    const std::string plain = vqtest::CompressibleBytes(300000, 1) + vqtest::RandomBytes(70000, 2);
    const std::string encoded = Deflate(plain);
    for (std::size_t piece : {std::size_t{1}, std::size_t{511}, std::size_t{1 << 20}}) {
        // The largest read exceeds the 370000 plain bytes and has to collect them all from many
        // small input pieces in one call.
        for (std::size_t readSize : {std::size_t{1}, std::size_t{4096}, std::size_t{1 << 20}}) {
            if (piece == 1 && readSize == 1)
                continue;  // slow under the sanitizers and says nothing more
            SCOPED_TRACE(testing::Message() << "piece " << piece << " read " << readSize);
            const Decoded d = Inflate(encoded, nullptr, piece, readSize);
            EXPECT_EQ(d.raised, 0);
            EXPECT_TRUE(d.data == plain);
        }
    }
}

// Data cut before their end give the bytes inflated so far; a reader that
// stops at a short read keeps them without a word, one that reads on to
// the end is told the data are cut. Data that lack only the checksum after
// their last block, and no data at all, are whole.
TEST(FlateDecodeTest, CutDataGiveTheBytesInflatedSoFarAndSaySoAtTheirEnd)
{
    const std::string plain = vqtest::RandomBytes(20000, 3);
    const std::string encoded = Deflate(plain);
    // With a predictor the last row is short and still delivered.
    const VqFlateParams rowsParams = Params(12, 1, 8, 100);
    // Fifty rows of a zero tag and 100 data bytes: 5050 bytes before compression, 5000 after the
    // tags are removed. Tag 0 means no prediction, so the result is simply the start of plain.
    std::string rows;
    for (int r = 0; r < 50; ++r)
        rows += std::string(1, '\0') + plain.substr(static_cast<std::size_t>(r) * 100, 100);
    const std::string rowsEncoded = Deflate(rows);
    struct Case {
        const char* name;
        std::string encoded;
        const VqFlateParams* params;
        // True when compressed data are missing, so that reading to the end must raise
        // kVqErrCosStreamTooShort.
        bool cut;
    };
    // The last 4 bytes are the checksum. Dropping 5 therefore loses one byte of deflate data and
    // counts as cut, while dropping 4 or 2 leaves the data complete. The final check picks the
    // rows case by its index 3, so the order of the entries matters.
    const Case cases[] = {
        {"cut in the middle", encoded.substr(0, encoded.size() / 2), nullptr, true},
        {"cut in the last byte of the data", encoded.substr(0, encoded.size() - 5), nullptr, true},
        {"cut inside the header", encoded.substr(0, 1), nullptr, true},
        {"rows cut", rowsEncoded.substr(0, rowsEncoded.size() - 10), &rowsParams, true},
        {"only the checksum missing", encoded.substr(0, encoded.size() - 4), nullptr, false},
        {"half the checksum missing", encoded.substr(0, encoded.size() - 2), nullptr, false},
        {"no data at all", "", nullptr, false},
        {"whole", encoded, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = c.params ? plain.substr(0, 5000) : c.encoded.empty() ? std::string() : plain;
        // ReadAll appends each read before asking for the next, so toEnd.data holds everything
        // delivered before the read that raised.
        const Decoded toEnd = vqtest::ReadToEnd(
            new CVqFlateDecodeStream(vqtest::PieceSource(c.encoded), CVqFilterStream::kDecode, c.params));
        EXPECT_EQ(toEnd.raised, c.cut ? kVqErrCosStreamTooShort : ASErrorCode{0});
        EXPECT_FALSE(toEnd.failed);
        if (c.cut) {
            EXPECT_LT(toEnd.data.size(), expected.size());
            EXPECT_TRUE(toEnd.data == expected.substr(0, toEnd.data.size())) << "every byte inflated is delivered";
        } else {
            EXPECT_TRUE(toEnd.data == expected);
        }
        // Stopping at the short read: the same bytes, no word (unless the
        // first read already finds the cut: it has nothing to give).
        const Decoded tolerant = Inflate(c.encoded, c.params);
        // The condition groups as (cut and nothing delivered). Among these cases that is the one
        // cut inside the header, where even the first read has no byte to return.
        EXPECT_EQ(tolerant.raised, c.cut && toEnd.data.empty() ? kVqErrCosStreamTooShort : ASErrorCode{0});
        EXPECT_TRUE(tolerant.data == toEnd.data);
    }
    // The short last row stays delivered.
    EXPECT_NE(Inflate(cases[3].encoded, &rowsParams).data.size() % 100, 0u);
}

TEST(FlateDecodeTest, CorruptDataRaiseInTheReadThatMeetsThem)
{
    // A wrong checksum is found after the last byte: reads of 1000 bytes get
    // the data up to the last read, which raises.
    const std::string plain = vqtest::CompressibleBytes(100000, 4);
    std::string encoded = Deflate(plain);
    // Changes the last checksum byte and leaves the deflate data intact, so the inflated bytes are
    // right and only the final comparison fails.
    encoded.back() ^= 0x55;
    const Decoded pieces = Inflate(encoded, nullptr, 1 << 20, 1000);
    EXPECT_EQ(pieces.raised, 0x40000001);
    EXPECT_EQ(vqtest::LastReport(), "An unexpected error while reading a stream (Flatdecode).");
    // The data fill exactly 100 reads. The bound allows the error to come in the hundredth read,
    // losing its 1000 bytes, or in one after it.
    EXPECT_GE(pieces.data.size(), plain.size() - 1000);
    EXPECT_TRUE(pieces.data == plain.substr(0, pieces.data.size()));
    // One read for everything raises and hands out nothing.
    const Decoded whole = Inflate(encoded, nullptr, 1 << 20, 1 << 20);
    EXPECT_EQ(whole.raised, 0x40000001);
    EXPECT_TRUE(whole.data.empty());

    // This fails at the header: the low four bits of a zlib stream's first byte must be 8, and 't'
    // is 0x74.
    const Decoded garbage = Inflate("this is not zlib data");
    EXPECT_EQ(garbage.raised, 0x40000001);
    EXPECT_TRUE(garbage.data.empty());
}

// PNG filters, encoding side, for building fixtures.
unsigned char PaethOf(int a, int b, int c)
{
    // a is the byte to the left, b the one above, c the one above left; the nearest to a + b - c
    // wins. For 10, 20, 12 the estimate is 18 with distances 8, 2 and 6, so b is chosen. Ties go
    // to a, then b, and a decoder must break them the same way.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Needs at least one row, rows of equal length and a tag for each. bpp is the distance in bytes to
// the same component of the previous pixel, at least 1.
std::string PngEncode(const std::vector<std::string>& rows, const std::vector<int>& tags, std::size_t bpp)
{
    std::string out;
    // The row above the first one counts as zeros, so Up leaves the first row unchanged and
    // Average uses only half the left byte.
    std::string prev(rows[0].size(), '\0');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        out += static_cast<char>(tags[r]);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int x = static_cast<unsigned char>(row[i]);
            // Bytes before the start of the row count as 0, here and for c.
            const int a = i >= bpp ? static_cast<unsigned char>(row[i - bpp]) : 0;
            const int b = static_cast<unsigned char>(prev[i]);
            const int c = i >= bpp ? static_cast<unsigned char>(prev[i - bpp]) : 0;
            // Stays 0 for tag 0 and for tags outside 1 to 4, which copies the row.
            int pred = 0;
            switch (tags[r]) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            // The sum is taken in int, as the format needs: 200 and 100 average to 150, while a
            // sum cut to a byte would give 22.
            case 3: pred = (a + b) / 2; break;
            case 4: pred = PaethOf(a, b, c); break;
            default: break;
            }
            // Differences are kept modulo 256: 5 predicted as 10 is stored as 251, and 251 + 10 =
            // 261 comes back as 5.
            out += static_cast<char>((x - pred) & 0xFF);
        }
        // Prediction uses the plain row and not its encoded form, because a decoder has only
        // restored rows to look back on.
        prev = row;
    }
    return out;
}

TEST(FlatePredictorTest, EveryRowTagUnderEveryPngPredictor)
{
    // Rows of 7 RGB pixels; each row names its own filter, in every order.
    const std::size_t bpp = 3, width = 21;
    std::vector<std::string> rows;
    std::vector<int> tags;
    for (int r = 0; r < 25; ++r) {
        rows.push_back(vqtest::RandomBytes(width, 100 + static_cast<unsigned>(r)));
        // Each run of five rows uses every tag once, and r / 5 shifts the sequence from run to
        // run: 0 3 1 4 2, then 1 4 2 0 3.
        tags.push_back((r * 3 + r / 5) % 5);
    }
    std::string plain;
    for (const auto& row : rows)
        plain += row;
    const std::string encoded = Deflate(PngEncode(rows, tags, bpp));
    // The same encoded data must decode alike for all six values, since the tag in front of each
    // row decides the filter and the predictor only says that tags are present.
    for (ASInt32 predictor = 10; predictor <= 15; ++predictor) {
        SCOPED_TRACE(predictor);
        const VqFlateParams p = Params(predictor, 3, 8, 7);
        for (std::size_t readSize : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
            // Input pieces of 7 bytes and reads of 1 or 5 don't line up with the 22 encoded or 21
            // plain bytes of a row, so the decoder has to carry partial rows between calls.
            const Decoded d = Inflate(encoded, &p, 7, readSize);
            EXPECT_EQ(d.raised, 0);
            EXPECT_EQ(d.data, plain) << "read " << readSize;
        }
    }
}

TEST(FlatePredictorTest, SmallRowsOfTheCommonCases)
{
    // The strings are built with explicit lengths because many contain zero bytes. In the Up case
    // the second row's differences 00 00 05 00 01 are added to 01 00 10 00 00, giving 01 00 15 00
    // 01. In the Average case the second row starts with 1 + (0 + 3) / 2 = 2 and goes on with 0 +
    // (2 + 7) / 2 = 4.
    struct {
        const char* name;
        VqFlateParams params;
        // Under the TIFF predictor there are no tags, and each sample adds the same colour of the
        // pixel to its left, starting afresh in each row. 16-bit samples add as a whole, high byte
        // first: 0x00FF + 0x0001 = 0x0100. One-bit samples add modulo 2, so 0x40, bits 01000000,
        // becomes 01111111, or 0x7F.
        std::string predicted;
        std::string plain;
    } cases[] = {
        // A cross-reference stream: Up over 5 columns.
        {"Up over 5 columns", Params(12, 1, 8, 5), std::string("\x02\x01\x00\x10\x00\x00\x02\x00\x00\x05\x00\x01", 12),
         std::string("\x01\x00\x10\x00\x00\x01\x00\x15\x00\x01", 10)},
        {"Sub with 3 colours adds the byte 3 to the left", Params(11, 3, 8, 2),
         std::string("\x01\x0a\x14\x1e\x01\x02\x03", 7), std::string("\x0a\x14\x1e\x0b\x16\x21", 6)},
        {"Paeth of the first row is Sub", Params(14, 1, 8, 3), std::string("\x04\x05\x01\x01", 4),
         std::string("\x05\x06\x07", 3)},
        {"Average rounds down", Params(13, 1, 8, 2), std::string("\x01\x03\x04\x03\x01\x00", 6),
         std::string("\x03\x07\x02\x04", 4)},
        {"an unknown tag leaves its row as it is", Params(10, 1, 8, 2), std::string("\x07\x03\x04", 3),
         std::string("\x03\x04", 2)},
        {"two 4-bit colours per byte: bpp is 1", Params(11, 2, 4, 3), std::string("\x01\x12\x11\x11", 4),
         std::string("\x12\x23\x34", 3)},
        {"16-bit grey: bpp is 2", Params(11, 1, 16, 2), std::string("\x01\x01\x02\x01\x01", 5),
         std::string("\x01\x02\x02\x03", 4)},
        {"TIFF predictor on 8-bit RGB", Params(2, 3, 8, 3), std::string("\x0a\x14\x1e\x01\x01\x01\xff\x00\x02", 9),
         std::string("\x0a\x14\x1e\x0b\x15\x1f\x0a\x15\x21", 9)},
        {"TIFF predictor on 16-bit samples carries between bytes", Params(2, 1, 16, 3),
         std::string("\x00\xff\x00\x01\x01\x00", 6), std::string("\x00\xff\x01\x00\x02\x00", 6)},
        {"TIFF predictor on 1-bit samples", Params(2, 1, 1, 8), std::string("\x80\x40", 2),
         std::string("\xff\x7f", 2)},
        {"TIFF predictor on 4-bit pairs", Params(2, 2, 4, 2), std::string("\x12\x11\x12\x11", 4),
         std::string("\x12\x23\x12\x23", 4)},
        {"Predictor 1 changes nothing", Params(1, 1, 8, 2), std::string("\x02\x01\x00", 3),
         std::string("\x02\x01\x00", 3)},
        {"Predictor 3 is no prediction either", Params(3, 1, 8, 2), std::string("\x02\x01", 2),
         std::string("\x02\x01", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Inflate(Deflate(c.predicted), &c.params);
        EXPECT_EQ(d.raised, 0);
        EXPECT_EQ(d.data, c.plain);
    }
}

TEST(FlatePredictorTest, UnusableRowGeometryFailsTheRead)
{
    const std::string encoded = Deflate("abcdef");
    // The sizes range from zero columns or colours, through 32-bit samples, to products no 64-bit
    // integer holds: 0x7FFFFFFF * 16 * 0x7FFFFFFF is about 2 to the 66th.
    for (const VqFlateParams& p : {Params(12, 1, 8, 0), Params(12, 0, 8, 4), Params(2, 1, 32, 4),
                                   Params(12, 1, 8, 0x7FFFFFFF),
                                   // A row of pixels too large to multiply out.
                                   Params(15, 0x7FFFFFFF, 16, 0x7FFFFFFF), Params(2, 0x7FFFFFFF, 16, 0x7FFFFFFF)}) {
        const Decoded d = Inflate(encoded, &p);
        // Bad geometry makes Read return -1, where corrupt data make it throw.
        EXPECT_TRUE(d.failed);
        EXPECT_EQ(vqtest::LastReport(), "Cannot use filter to data in FlateDecode stream.");
    }
    // Without a predictor the geometry does not matter.
    const VqFlateParams none = Params(1, 0, 0, 0);
    EXPECT_EQ(Inflate(encoded, &none).data, "abcdef");
}

TEST(FlateEncodeTest, RoundTripsAndWritesWhatZlibReads)
{
    const auto make = [](VqASStm dest) { return new CVqFlateDecodeStream(dest, CVqFilterStream::kEncode, nullptr); };
    // With 0 bytes EncodeAll makes no Write at all, so Flush alone must produce a complete, empty
    // zlib stream.
    for (std::size_t n : {0, 1, 512, 100000}) {
        SCOPED_TRACE(n);
        const std::string plain = vqtest::CompressibleBytes(n, 5);
        const std::string encoded = vqtest::EncodeAll(make, plain);
        // The spare byte gives uncompress a real buffer when n is 0, and lets one byte too many
        // show up as a wrong length.
        uLongf size = static_cast<uLongf>(n + 1);
        std::string back(size, '\0');
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                             reinterpret_cast<const Bytef*>(encoded.data()), static_cast<uLong>(encoded.size())),
                  Z_OK);
        back.resize(size);
        EXPECT_EQ(back, plain);
    }
}

TEST(FlateEncodeTest, WriteAndFlushCountTheCompressedBytes)
{
    auto* dest = new CVqASStm(static_cast<const char*>(nullptr), 0);
    CVqFlateDecodeStream enc(dest, CVqFilterStream::kEncode, nullptr);
    const std::string plain = vqtest::RandomBytes(200000, 6);
    // Both calls return compressed bytes sent on, so Write may give less or more than its input,
    // and the total is only complete after Flush.
    ASInt64 total = enc.Write(plain.data(), static_cast<ASInt64>(plain.size()));
    total += enc.Flush();
    EXPECT_EQ(total, dest->GetLength());
    // The first Flush ends the zlib stream, so a second has nothing to add, and further data are
    // refused with an exception.
    EXPECT_EQ(enc.Flush(), 0);
    // After the end of the data nothing more can be written.
    EXPECT_THROW(enc.Write("x", 1), CVqException);
}

TEST(FlateEncodeTest, ShortDestinationWriteRaises)
{
    // A procedure stream takes no writes.
    CVqFlateDecodeStream enc(PieceSource(""), CVqFilterStream::kEncode, nullptr);
    // Deflate holds back output, so a small input might not reach the destination before Flush.
    // 100000 random bytes are too many to hold, and the failure comes inside Write.
    const std::string plain = vqtest::RandomBytes(100000, 7);
    EXPECT_THROW(enc.Write(plain.data(), static_cast<ASInt64>(plain.size())), CVqException);
    EXPECT_EQ(vqtest::LastReport(), "Error writing data to a stream (Flatdecode).");
    EXPECT_EQ(VqASGetLastErrorCode(), 0x40000001);
}

}  // namespace
