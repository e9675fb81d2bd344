// ToUnicode maps: reading bfchar and bfrange sections of a CMap, and cutting
// shown strings into codes and text.

#include "core/pd/CVqToUnicodeTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/as/CVqASStm.h"
#include "tests/core/as/ReportSupport.h"

namespace {

using vqtest::LastReport;

std::unique_ptr<CVqASStm> MemoryStream(const std::string& text)
{
    auto stm = std::make_unique<CVqASStm>(text.data(), static_cast<ASInt64>(text.size()));
    stm->Seek(0, true);
    return stm;
}

// A table loaded from CMap text.
struct Loaded {
    explicit Loaded(const std::string& cmap)
    {
        auto stm = MemoryStream(cmap);
        ok = table.Load(stm.get());
    }
    // The text of a byte string through the table.
    std::u16string Text(const std::string& bytes)
    {
        const auto* b = reinterpret_cast<const ASUns8*>(bytes.data());
        const ASInt32 n = table.ToUnicode(b, static_cast<ASInt32>(bytes.size()), nullptr, 0);
        std::vector<ASUns16> buffer(static_cast<std::size_t>(n) + 1, 0xEEEE);
        EXPECT_EQ(table.ToUnicode(b, static_cast<ASInt32>(bytes.size()), buffer.data(), n + 1), n);
        return std::u16string(buffer.begin(), buffer.begin() + n);
    }
    ASInt32 CodeLength(const std::string& bytes)
    {
        return table.GetCIDLength(reinterpret_cast<const ASUns8*>(bytes.data()), static_cast<ASInt32>(bytes.size()));
    }
    CVqToUnicodeTable table;
    bool ok = false;
};

std::string Section(const char* kind, const std::string& entries)
{
    return std::string("/CIDInit /ProcSet findresource begin\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n") +
           "2 begin" + kind + "\n" + entries + "end" + kind + "\nendcmap\n";
}

TEST(ToUnicodeTable, BfcharMapsCodesToOneOrMoreUnits)
{
    Loaded t(Section("bfchar", "<01> <0041>\n<02> <00420043>\n<0102> <0044>\n<03> <D835DC00>\n"));
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.Text("\x03"), u"\U0001D400");
    // 01 leads on to 0102, so 01 02 is one code; 01 alone keeps its own text.
    EXPECT_EQ(t.Text("\x02\x01\x02\x03"), u"BCD\U0001D400");
    EXPECT_EQ(t.Text("\x01"), u"A");
    EXPECT_EQ(t.CodeLength("\x01\x02"), 2);
    EXPECT_EQ(t.CodeLength("\x05"), 1);
    EXPECT_EQ(t.CodeLength("\x02\x02"), 1);
}

TEST(ToUnicodeTable, BfrangeCountsTheLastUnitUpOrTakesItsArray)
{
    Loaded t(Section("bfrange",
                     "<20> <22> <0041>\n"
                     "<30> <32> [<0041> <0058> <0059>]\n"
                     "<0140> <0141> <00660066>\n"
                     "<50> <4F> <0041>\n"));
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.Text(" !\""), u"ABC");
    // An array destination gives each code its own string.
    EXPECT_EQ(t.Text("012"), u"AXY");
    // Two-byte codes: the last byte ranges; the last unit counts.
    EXPECT_EQ(t.Text("\x01\x40\x01\x41"), u"fffg");
    // A range whose high code is below its low one maps nothing.
    EXPECT_EQ(t.Text("P"), u"");
}

TEST(ToUnicodeTable, EveryEntryOfALineIsReadAndCommentsAreSkipped)
{
    Loaded t(Section("bfchar",
                     "<01> <0041> <02> <0042>\n"
                     "% <03> <0043>\n"
                     "<04> <0044> % comment\n"
                     "<05> <00410042004300440045004600470048004900500051005200530054005500560057>\n"
                     "<0> <0058>\n"
                     "no entry here\n"));
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.Text("\x01"), u"A");
    EXPECT_EQ(t.Text("\x02"), u"B");
    EXPECT_EQ(t.Text("\x03"), u"");
    EXPECT_EQ(t.Text("\x04"), u"D");
    // At most 15 units of a destination are kept.
    EXPECT_EQ(t.Text("\x05"), u"ABCDEFGHIPQRSTU");
}

TEST(ToUnicodeTable, LinesAndStreamEnds)
{
    // CR LF line ends, lines of any length, and a last line without a line
    // end: entries are read wherever they stand.
    const std::string longLine = "<06> <0046>" + std::string(289, ' ');
    Loaded t("1 beginbfchar\r\n<01> <0041>\r\n" + longLine + "\n" + std::string(250, ' ') + "<07> <0047>\n" +
             "<08> <0048>\nendbfchar");
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.Text("\x01\x06\x07\x08"), u"AFGH");

    char line[CVqToUnicodeTable::kLineSize];
    auto stm = MemoryStream("ab\r\ncd");
    EXPECT_TRUE(CVqToUnicodeTable::ReadLine(line, stm.get()));
    EXPECT_STREQ(line, "ab");
    EXPECT_TRUE(CVqToUnicodeTable::ReadLine(line, stm.get()));
    EXPECT_STREQ(line, "");
    EXPECT_FALSE(CVqToUnicodeTable::ReadLine(line, stm.get()));
    EXPECT_STREQ(line, "cd");
}

TEST(ToUnicodeTable, ShortBuffersAndCounts)
{
    Loaded t(Section("bfchar", "<01> <0041>\n<02> <00420043>\n"));
    const auto* bytes = reinterpret_cast<const ASUns8*>("\x01\x02");
    ASUns16 two[3] = {0xEEEE, 0xEEEE, 0xEEEE};
    EXPECT_EQ(t.table.ToUnicode(bytes, 2, two, 2), 3);
    EXPECT_EQ(two[0], u'A');
    EXPECT_EQ(two[1], 0);
    EXPECT_EQ(two[2], 0xEEEE);
    // -1 counts up to the first zero byte.
    EXPECT_EQ(t.table.ToUnicode(bytes, -1, nullptr, 0), 3);
    EXPECT_EQ(t.table.GetCIDLength(bytes, 0), 0);
}

TEST(ToUnicodeTable, ATableThatMapsNothingStillStepsThroughTheBytes)
{
    // Every code takes at least one byte, so cutting a string ends.
    Loaded t("no sections at all\n");
    ASSERT_TRUE(t.ok);
    EXPECT_FALSE(t.table.HasChildren());
    EXPECT_EQ(t.Text("abc"), u"");
    EXPECT_EQ(t.CodeLength("abc"), 1);
    EXPECT_EQ(t.CodeLength(""), 0);
}

TEST(ToUnicodeTable, CodesLongerThanACMapAllowsAreSkipped)
{
    Loaded t(Section("bfchar", "<0102030405> <0041>\n<01020304> <0042>\n"));
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.Text("\x01\x02\x03\x04"), u"B");
    EXPECT_EQ(t.CodeLength("\x01\x02\x03\x04\x05"), 4);
}

TEST(ToUnicodeTable, AStreamNamingEverNewCodesStopsAtTheMapLimit)
{
    // Each entry opens two new maps; the limit ends the load with what was
    // read, well before memory runs out.
    std::string entries;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 16; ++b) {
            char code[32];
            std::snprintf(code, sizeof code, "<%02X%02X0000> <0041>\n", a, b);
            entries += code;
        }
    Loaded t(Section("bfchar", entries));
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(LastReport(), "Cannot load ToUnicode table, due not eught memory to allocate VqOneByteMap");
    EXPECT_EQ(t.Text(std::string("\x00\x00\x00\x00", 4)), u"A");
}

TEST(ToUnicodeTable, NullArgumentsAreRecorded)
{
    CVqToUnicodeTable table;
    EXPECT_FALSE(table.Load(nullptr));
    EXPECT_EQ(LastReport(), "Cannot load unicode table, because stm is NULL.");
    ASUns16 out[2];
    EXPECT_EQ(table.ToUnicode(nullptr, 1, out, 2), -1);
    EXPECT_EQ(LastReport(), "Cannot convert string to unicode, because srcText or dstText is NULL.");
    EXPECT_EQ(table.ToUnicode(reinterpret_cast<const ASUns8*>("a"), 1, nullptr, 2), -1);
    EXPECT_EQ(table.GetCIDLength(nullptr, 1), -1);
    EXPECT_EQ(LastReport(), "Cannot get length of CID, because srcText is NULL.");
}

}  // namespace
