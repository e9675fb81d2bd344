// LZWDecode: EarlyChange 0 and 1, long data with clear-table codes, damaged
// code sequences, and predictors undone after decoding.

#include "core/cos/filters/CVqLZWDecodeStream.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/core/cos/FilterTestSupport.h"

namespace {

using vqtest::Decoded;
using vqtest::PieceSource;
using vqtest::ReadAll;

constexpr int kClear = 256;
constexpr int kEnd = 257;

// Packs codes most significant bit first, each as wide as a decoder that
// follows the codes expects it: a table full without a clear-table code
// starts afresh.
std::string PackCodes(const std::vector<int>& codes, int early)
{
    auto width = [early](int next) {
        const int t = next + early;
        return t >= 2048 ? 12 : t >= 1024 ? 11 : t >= 512 ? 10 : 9;
    };
    std::string out;
    unsigned long bits = 0;
    int count = 0;
    auto put = [&](int code, int w) {
        bits = (bits << w) | static_cast<unsigned long>(code);
        count += w;
        while (count >= 8) {
            out += static_cast<char>((bits >> (count - 8)) & 0xFF);
            count -= 8;
        }
    };
    int next = 258;
    bool fresh = true;
    for (int code : codes) {
        if (code == kClear) {
            put(code, width(next));
            next = 258;
            fresh = true;
        } else if (next >= 4096 && code != kEnd) {
            put(code, 12);
            next = 258;
            fresh = false;
        } else {
            put(code, width(next));
            if (!fresh)
                ++next;
            fresh = false;
        }
    }
    if (count > 0)
        out += static_cast<char>((bits << (8 - count)) & 0xFF);
    return out;
}

// The codes of an LZW encoding, with a clear-table code before the table fills.
std::vector<int> EncodeCodes(const std::string& data)
{
    std::map<std::string, int> dict;
    auto reset = [&] {
        dict.clear();
        for (int i = 0; i < 256; ++i)
            dict[std::string(1, static_cast<char>(i))] = i;
    };
    reset();
    std::vector<int> codes{kClear};
    int next = 258;
    std::string w;
    for (char ch : data) {
        const std::string wc = w + ch;
        if (dict.count(wc)) {
            w = wc;
            continue;
        }
        codes.push_back(dict[w]);
        dict[wc] = next++;
        w = std::string(1, ch);
        if (next == 4095) {
            codes.push_back(kClear);
            reset();
            next = 258;
        }
    }
    if (!w.empty())
        codes.push_back(dict[w]);
    codes.push_back(kEnd);
    return codes;
}

Decoded Decode(const std::string& encoded, const VqLZWParams& params, std::size_t piece = 1 << 20,
               std::size_t readSize = 4096)
{
    return ReadAll(new CVqLZWDecodeStream(PieceSource(encoded, piece), CVqFilterStream::kDecode, &params),
                   readSize);
}

VqLZWParams Early(int early)
{
    VqLZWParams p;
    p.earlyChange = early;
    return p;
}

TEST(LZWDecodeTest, DecodesTheClassicExample)
{
    const std::string encoded("\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01", 9);
    const std::string plain("\x2d\x2d\x2d\x2d\x2d\x41\x2d\x2d\x2d\x42", 10);
    EXPECT_EQ(Decode(encoded, VqLZWParams()).data, plain);
    // The helpers of this test make the same bytes.
    EXPECT_EQ(PackCodes(EncodeCodes(plain), 1), encoded);
}

TEST(LZWDecodeTest, EarlyChangeDecidesWhenCodesWiden)
{
    // Long enough to pass the 9-, 10- and 11-bit boundaries and several
    // clear-table codes.
    const std::string plain = vqtest::CompressibleBytes(60000, 11) + vqtest::RandomBytes(20000, 12);
    const std::vector<int> codes = EncodeCodes(plain);
    ASSERT_GT(codes.size(), 4096u);
    for (int early : {0, 1}) {
        SCOPED_TRACE(early);
        const std::string encoded = PackCodes(codes, early);
        for (std::size_t piece : {std::size_t{1}, std::size_t{1 << 20}}) {
            const Decoded d = Decode(encoded, Early(early), piece, 1000);
            EXPECT_EQ(d.raised, 0);
            EXPECT_TRUE(d.data == plain) << "piece " << piece;
        }
        // Read with the other setting, the widths change a code too early or
        // too late and the data come out wrong.
        EXPECT_FALSE(Decode(encoded, Early(1 - early)).data == plain);
    }
}

TEST(LZWDecodeTest, FullTableWithoutClearCodeReportsOnceAndStartsAfresh)
{
    // Literal codes only: each adds an entry, so the table is full after 3839.
    std::vector<int> codes{kClear};
    std::string plain;
    for (int i = 0; i < 5000; ++i) {
        codes.push_back('a' + i % 26);
        plain += static_cast<char>('a' + i % 26);
    }
    codes.push_back(kEnd);
    Decoded d;
    const int reports = vqtest::CountReports("LZWDecode: error, missing clear-table code",
                                             [&] { d = Decode(PackCodes(codes, 1), VqLZWParams()); });
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(d.raised, 0);
    EXPECT_EQ(d.data, plain);
}

TEST(LZWDecodeTest, CodeBeyondTheTableEndsTheData)
{
    // "ab", then code 300 while the next code is 259.
    const std::string encoded = PackCodes({kClear, 'a', 'b', 300, 'c', kEnd}, 1);
    const Decoded d = Decode(encoded, VqLZWParams());
    EXPECT_EQ(d.raised, 0);
    EXPECT_EQ(d.data, "ab");
    EXPECT_EQ(vqtest::LastReport(), "LZWDecode: error, unexpected code");

    // The code being defined right after a clear has nothing to refer to.
    const Decoded fresh = Decode(PackCodes({kClear, 258, kEnd}, 1), VqLZWParams());
    EXPECT_EQ(fresh.data, "");
    EXPECT_EQ(vqtest::LastReport(), "LZWDecode: error, unexpected code");
}

TEST(LZWDecodeTest, DataEndWithoutEndCode)
{
    const std::vector<int> codes = EncodeCodes("hello hello hello");
    const std::string encoded = PackCodes(std::vector<int>(codes.begin(), codes.end() - 1), 1);
    EXPECT_EQ(Decode(encoded, VqLZWParams()).data, "hello hello hello");
}

TEST(LZWDecodeTest, PredictorsAreUndoneAfterDecoding)
{
    struct {
        const char* name;
        ASInt32 predictor;
        ASInt32 colors;
        std::string predicted;
        std::string plain;
    } cases[] = {
        {"TIFF predictor, RGB", 2, 3, std::string("\x0a\x14\x1e\x01\x01\x01", 6),
         std::string("\x0a\x14\x1e\x0b\x15\x1f", 6)},
        {"PNG rows with Sub then Up", 15, 3, std::string("\x01\x0a\x14\x1e\x01\x01\x01\x02\x01\x01\x01\x01\x01\x01", 14),
         std::string("\x0a\x14\x1e\x0b\x15\x1f\x0b\x15\x1f\x0c\x16\x20", 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VqLZWParams p;
        p.predictor = c.predictor;
        p.colors = c.colors;
        p.columns = 2;
        const Decoded d = Decode(PackCodes(EncodeCodes(c.predicted), 1), p);
        EXPECT_EQ(d.raised, 0);
        EXPECT_EQ(d.data, c.plain);
    }
}

}  // namespace
