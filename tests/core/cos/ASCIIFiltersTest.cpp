// ASCIIHexDecode and ASCII85Decode: decoding tables with white space, end
// marks and bad characters, and round trips through the encoders.

#include "core/cos/filters/CVqASCII85DecodeStream.h"
#include "core/cos/filters/CVqASCIIHexDecodeStream.h"

#include <gtest/gtest.h>

#include "tests/core/cos/FilterTestSupport.h"

namespace {

using vqtest::Decoded;
using vqtest::PieceSource;
using vqtest::ReadAll;

// Decodes and encodes ASCIIHex and ASCII85 text through the filter streams and compares the bytes.
// The two helpers put a decoder over a source that delivers the text in pieces, then read it to
// the end in reads of a chosen size. Varying both sizes shows that a digit group, an end mark or a
// decoded group split between two calls does not change the result. The failure tests check which
// bytes come out before a bad character and how a failure below a filter reaches its reader.
Decoded DecodeHex(const std::string& text, std::size_t piece = 1 << 20, std::size_t readSize = 4096)
{
    return ReadAll(new CVqASCIIHexDecodeStream(PieceSource(text, piece), CVqFilterStream::kDecode), readSize);
}

Decoded Decode85(const std::string& text, std::size_t piece = 1 << 20, std::size_t readSize = 4096)
{
    return ReadAll(new CVqASCII85DecodeStream(PieceSource(text, piece), CVqFilterStream::kDecode), readSize);
}

TEST(ASCIIHexDecodeTest, DecodesDigitPairsAndStopsAtTheEndMark)
{
    struct {
        const char* name;
        // Texts and results that contain a zero byte need an explicit length, since a string built
        // from a plain literal ends at the first one.
        std::string text;
        std::string bytes;
    } cases[] = {
        {"pairs of either case with a space between", "4a 4B>", "\x4a\x4b"},
        {"a single digit before the end mark counts as followed by 0", "4>", "\x40"},
        {"a single digit at the end of the source", "414", "\x41\x40"},
        {"every PDF white-space character is skipped", std::string("4\r\n1\t4\f2", 8) + std::string("\0", 1) + ">",
         "AB"},
        {"bytes after the end mark are not read", "41>zz", "A"},
        {"empty data", "", ""},
        {"only the end mark", ">", ""},
        {"all digits", "0123456789abcdefABCDEF>", "\x01\x23\x45\x67\x89\xab\xcd\xef\xab\xcd\xef"},
    };
    // An odd last digit is completed with 0, so "414" gives 0x41 and 0x40. A piece of 1 separates
    // the two digits of each pair, so the first must be kept until the next piece arrives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1 << 20}}) {
            const Decoded d = DecodeHex(c.text, piece, 1);
            EXPECT_EQ(d.raised, 0);
            EXPECT_EQ(d.data, c.bytes) << "piece " << piece;
        }
    }
}

TEST(ASCIIHexDecodeTest, BadCharacterRaisesInTheReadThatMeetsIt)
{
    struct {
        const char* name;
        std::string text;
        // Bytes handed out before the raise. In "4a4G" the 4 before the G is half a pair and gives
        // nothing.
        std::string before;
    } cases[] = {
        {"G among the digits", "4a4G", "\x4a"},
        {"at the very start", "x41>", ""},
        {"a PDF delimiter", "41(42)>", "A"},
        {"a byte above 127", "41\xff>", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Byte by byte, the bytes before the bad character are read first.
        const Decoded d = DecodeHex(c.text, 1 << 20, 1);
        EXPECT_EQ(d.raised, 0x40000001);
        EXPECT_EQ(d.data, c.before);
        const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Description(), "Stream contains bad characters (ASCIIHexDecode.");
        // The raised code is not stored in the report, whose own code is 0.
        EXPECT_EQ(last->Code(), 0);
        // A read that asks for more raises without handing out a short read,
        // which would look like the end of good data.
        const Decoded whole = DecodeHex(c.text);
        EXPECT_EQ(whole.raised, 0x40000001);
        EXPECT_EQ(whole.data, "");
    }
}

TEST(ASCIIHexEncodeTest, WritesLowercasePairsAndOneEndMark)
{
    // Starts as an empty memory stream; the pointer is kept to look at the encoded text while enc
    // still exists.
    auto* dest = new CVqASStm(static_cast<const char*>(nullptr), 0);
    CVqASCIIHexDecodeStream enc(dest, CVqFilterStream::kEncode);
    // The length is passed separately, so the leading zero byte is written like any other.
    EXPECT_EQ(enc.Write("\x00\xff", 2), 2);
    EXPECT_EQ(enc.Write("\x4a", 1), 1);
    EXPECT_EQ(enc.Flush(), 1);
    // The end mark is written by the first Flush only; a second one has nothing to add.
    EXPECT_EQ(enc.Flush(), 0);
    EXPECT_EQ(std::string(dest->GetData(), static_cast<std::size_t>(dest->GetLength())), "00ff4a>");
}

TEST(ASCII85DecodeTest, DecodesGroupsZerosAndShortGroups)
{
    struct {
        const char* name;
        // Five digits are a base-85 number: 9jqo^ has the digits 24, 73, 80, 78 and 61, which make
        // 0x4D616E20, "Man ". A short group of n digits gives n - 1 bytes, so a single digit gives
        // none. The highest group, s8W-!, is exactly 0xFFFFFFFF.
        std::string text;
        std::string bytes;
    } cases[] = {
        {"one full group", "9jqo^~>", "Man "},
        {"z between groups is four zero bytes", "9jqo^z9jqo^~>", std::string("Man \0\0\0\0Man ", 12)},
        {"two digits before the end mark give one byte", "9j~>", "M"},
        {"three digits give two bytes", "9jq~>", "Ma"},
        {"four digits give three bytes", "9jqo~>", "Man"},
        {"white space and other characters are skipped", "9j\n q\to ^~>", "Man "},
        {"a lone ~ is skipped", "9j~qo^~>", "Man "},
        {"bytes after the end mark are not read", "9jqo^~>9jqo^", "Man "},
        {"the end of the source ends a short group too", "9jq", "Ma"},
        {"a single digit at the end gives nothing", "9jqo^9", "Man "},
        {"highest group", "s8W-!~>", "\xff\xff\xff\xff"},
        {"empty data", "~>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A piece of 1 splits the end mark, so the decoder must see the next piece before it can
        // tell a lone ~ from ~>.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1 << 20}}) {
            // Reads of 1 and 3 bytes are smaller than a decoded group, so the rest of the group
            // must be kept for the next read.
            for (std::size_t readSize : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
                const Decoded d = Decode85(c.text, piece, readSize);
                EXPECT_EQ(d.raised, 0);
                EXPECT_FALSE(d.failed);
                EXPECT_EQ(d.data, c.bytes) << "piece " << piece << " read " << readSize;
            }
        }
    }
}

TEST(ASCII85DecodeTest, FailingSourceReadFailsWithTheSourcesCode)
{
    // A filter under the ASCII85 filter that fails: its raise reaches the reader.
    const Decoded raised = ReadAll(new CVqASCII85DecodeStream(
        new CVqASCIIHexDecodeStream(PieceSource("39 6a G"), CVqFilterStream::kDecode), CVqFilterStream::kDecode));
    // The hex layer decodes 39 and 6a to the digits 9 and j, then raises at G. The ASCII85 layer
    // must pass that code on, not treat the two digits as a short group at the end of the data.
    EXPECT_EQ(raised.raised, 0x40000001);

    // A source whose read gives -1: the read gives -1 with the message.
    class FailingSource : public CVqFilterStream {
    public:
        // The base class is given a source, but its text is never used because Decode fails at
        // once.
        FailingSource() : CVqFilterStream(PieceSource("x"), kDecode) {}

    protected:
        ASInt64 Decode(char*, ASInt64) override { return -1; }
    };
    const Decoded failed = ReadAll(new CVqASCII85DecodeStream(new FailingSource, CVqFilterStream::kDecode));
    // A result of -1 is reported as a failed read, separate from a raised code.
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(vqtest::LastReport(), "Cannot read data from input stream (ASCII85Decode).");
}

TEST(ASCII85EncodeTest, RoundTripsAndUsesZForZeroGroups)
{
    const auto make = [](VqASStm dest) { return new CVqASCII85DecodeStream(dest, CVqFilterStream::kEncode); };
    EXPECT_EQ(vqtest::EncodeAll(make, "Man "), "9jqo^~>");
    // The zero group becomes z, and the single byte M becomes the two digits 9 and `.
    EXPECT_EQ(vqtest::EncodeAll(make, std::string("\0\0\0\0M", 5)), "z9`~>");
    // z stands only for a full group of four zero bytes; three zeros are a short group written as
    // four digits.
    EXPECT_EQ(vqtest::EncodeAll(make, std::string("\0\0\0", 3)), "!!!!~>");
    EXPECT_EQ(vqtest::EncodeAll(make, ""), "~>");
    // The lengths 1 to 5 cover each possible size of the last group.
    for (std::size_t n : {1, 2, 3, 4, 5, 511, 512, 100000}) {
        SCOPED_TRACE(n);
        std::string plain = vqtest::RandomBytes(n, static_cast<unsigned>(n));
        // Bytes 8 to 15 are two whole groups, so the long inputs are certain to contain z.
        if (n > 20)
            plain.replace(8, 8, 8, '\0');
        // Writes of 1 and 7 bytes end inside groups, so the encoder must carry the remainder over
        // to the next write.
        for (std::size_t writeSize : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            const std::string text = vqtest::EncodeAll(make, plain, writeSize);
            EXPECT_EQ(Decode85(text).data, plain);
        }
    }
}

}  // namespace
