// The built-in one-byte encodings and the conversions of an encoding table.

#include "core/as/CVqEncodingTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"

namespace {

using Tables = CVqBuiltinEncodingTables;

// The built-in tables need the atom table for their names.
class EncodingTables : public testing::Test {
protected:
    void SetUp() override
    {
        auto& atoms = CVqAtomManagement::Instance();
        if (!atoms.IsCreated()) {
            ASSERT_TRUE(atoms.Create());
            atoms.InternPredefined();
            createdAtoms_ = true;
        }
        ASSERT_TRUE(Tables::Load());
    }
    void TearDown() override
    {
        if (createdAtoms_)
            CVqAtomManagement::Instance().Destroy();
    }

private:
    bool createdAtoms_ = false;
};

TEST_F(EncodingTables, CodesMapToTheUnicodeOfTheirGlyphs)
{
    struct Case {
        const char* name;
        Tables::Which table;
        int code;
        ASUns16 unicode;
    };
    const Case cases[] = {
        {"WinAnsi zero", Tables::kWinAnsi, 0, 0x0000},
        {"WinAnsi space", Tables::kWinAnsi, 32, 0x00A0},
        {"WinAnsi control code", Tables::kWinAnsi, 9, 0x00A0},
        {"WinAnsi Euro", Tables::kWinAnsi, 128, 0x20AC},
        {"WinAnsi undefined 129", Tables::kWinAnsi, 129, 0x00A0},
        {"WinAnsi bullet", Tables::kWinAnsi, 149, 0x2022},
        {"WinAnsi quotesingle", Tables::kWinAnsi, 39, 0x0027},
        {"WinAnsi second space", Tables::kWinAnsi, 160, 0x00A0},
        {"WinAnsi second hyphen", Tables::kWinAnsi, 173, 0x002D},
        {"WinAnsi ydieresis", Tables::kWinAnsi, 255, 0x00FF},
        {"MacRoman currency, not euro", Tables::kMacRoman, 219, 0x00A4},
        {"MacRoman Adieresis", Tables::kMacRoman, 128, 0x00C4},
        {"MacRoman notequal left out", Tables::kMacRoman, 173, 0x00A0},
        {"MacRoman apple left out", Tables::kMacRoman, 240, 0x00A0},
        {"MacRoman caron", Tables::kMacRoman, 255, 0x02C7},
        {"PDFDoc control code", Tables::kPDFDoc, 23, 0x00A0},
        {"PDFDoc breve", Tables::kPDFDoc, 24, 0x02D8},
        {"PDFDoc ogonek", Tables::kPDFDoc, 29, 0x02DB},
        {"PDFDoc tilde", Tables::kPDFDoc, 31, 0x02DC},
        {"PDFDoc bullet", Tables::kPDFDoc, 128, 0x2022},
        {"PDFDoc quotedblleft", Tables::kPDFDoc, 141, 0x201C},
        {"PDFDoc undefined 159", Tables::kPDFDoc, 159, 0x00A0},
        {"PDFDoc Euro", Tables::kPDFDoc, 160, 0x20AC},
        {"PDFDoc undefined 173", Tables::kPDFDoc, 173, 0x00A0},
        {"Standard quoteright", Tables::kStandard, 39, 0x2019},
        {"Standard quoteleft", Tables::kStandard, 96, 0x2018},
        {"Standard quotesingle", Tables::kStandard, 169, 0x0027},
        {"Standard AE", Tables::kStandard, 225, 0x00C6},
        {"Standard germandbls", Tables::kStandard, 251, 0x00DF},
        {"Standard undefined 128", Tables::kStandard, 128, 0x00A0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tables::Table(c.table).Unicode(static_cast<ASUns8>(c.code)), c.unicode);
    }
}

TEST_F(EncodingTables, TablesAreNamedByTheirAtoms)
{
    const char* names[] = {"WinAnsiEncoding", "MacRomanEncoding", "PDFDocEncoding", "StandardEncoding"};
    for (int i = 0; i < Tables::kCount; ++i) {
        SCOPED_TRACE(names[i]);
        const auto which = static_cast<Tables::Which>(i);
        EXPECT_STREQ(Tables::Record(which).name, names[i]);
        EXPECT_STREQ(CVqAtomManagement::Instance().GetString(Tables::Table(which).Encoding()), names[i]);
    }
}

TEST_F(EncodingTables, EveryDefinedCodeComesBackFromItsUnicode)
{
    for (int t = 0; t < Tables::kCount; ++t) {
        const CVqEncodingTable& table = Tables::Table(static_cast<Tables::Which>(t));
        SCOPED_TRACE(Tables::Record(static_cast<Tables::Which>(t)).name);
        for (int code = 1; code < 256; ++code) {
            const ASUns16 unit = table.Unicode(static_cast<ASUns8>(code));
            ASUns8 back = 0;
            ASSERT_EQ(table.FromUnicode(&unit, 1, &back, 1), 1);
            if (unit == 0x00A0) {
                EXPECT_EQ(back, 32) << code;
                continue;
            }
            // The lowest code with the unit; the later duplicate of hyphen
            // in WinAnsiEncoding goes to 45.
            EXPECT_EQ(table.Unicode(back), unit) << code;
            EXPECT_LE(back, code);
        }
    }
}

TEST_F(EncodingTables, ConversionsThroughTheHostTable)
{
    // PDFDocEncoding bullet and A to the host encoding: 0x95 0x41.
    const ASUns8 pdfDoc[] = {0x80, 0x41, 0x20, 0x8D};
    ASUns16 units[4] = {};
    ASSERT_EQ(Tables::PDFDoc().ToUnicode(pdfDoc, 4, units, 4), 4);
    ASUns8 host[4] = {};
    ASSERT_EQ(Tables::WinAnsi().FromUnicode(units, 4, host, 4), 4);
    const ASUns8 expected[] = {0x95, 0x41, 0x20, 0x93};
    EXPECT_EQ(std::memcmp(host, expected, 4), 0);

    // A unit no code has becomes a space.
    const ASUns16 han[] = {0x4E00, 0x0027, 0};
    ASUns8 out[2] = {};
    EXPECT_EQ(Tables::Standard().FromUnicode(han, -1, out, 2), 2);
    EXPECT_EQ(out[0], 32);
    EXPECT_EQ(out[1], 169);
}

TEST_F(EncodingTables, CountsBuffersAndBadParameters)
{
    const CVqEncodingTable& table = Tables::WinAnsi();
    const ASUns8 bytes[] = "abcdef";
    // No buffer: the count of the whole source; -1 counts up to the zero.
    EXPECT_EQ(table.ToUnicode(bytes, -1, nullptr, 0), 6);
    EXPECT_EQ(table.ToUnicode(bytes, 3, nullptr, -5), 3);
    // A short buffer stops the conversion.
    ASUns16 two[2] = {};
    EXPECT_EQ(table.ToUnicode(bytes, 6, two, 2), 2);
    EXPECT_EQ(two[1], u'b');

    EXPECT_EQ(table.ToUnicode(nullptr, 1, two, 2), -1);
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "Bad param in function CVqEncodingTable::ToUnicode.");
    EXPECT_EQ(table.FromUnicode(two, 1, nullptr, 1), -1);
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "Bad param in function CVqEncodingTable::FromUnicode.");
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40000003);

    // Converting in place: the units are wider than the bytes they replace.
    union {
        ASUns8 bytes[8];
        ASUns16 units[4];
    } buffer = {{'W', 'x', 'y', 'z'}};
    EXPECT_EQ(table.ToUnicode(buffer.bytes, 4, buffer.units, 4), 4);
    EXPECT_EQ(buffer.units[0], u'W');
    EXPECT_EQ(buffer.units[3], u'z');
}

TEST_F(EncodingTables, InitRefusesANullRecordAndANameThatCannotBeAnAtom)
{
    CVqEncodingTable table;
    EXPECT_EQ(table.Encoding(), ASAtomNull);
    EXPECT_FALSE(table.Init(nullptr));
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "Cannot init encoding table from unreferenced memory.");

    VqEncodingRecord record{};
    const std::string longName(200, 'n');
    record.name = longName.c_str();
    EXPECT_FALSE(table.Init(&record));
    EXPECT_EQ(table.Encoding(), ASAtomNull);
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(),
              "Cannot init encoding table, due cannot make VqASAtom from string.");

    record.name = "TestEncoding";
    record.unicode[65] = 0x0391;
    ASSERT_TRUE(table.Init(&record));
    EXPECT_STREQ(CVqAtomManagement::Instance().GetString(table.Encoding()), "TestEncoding");
    EXPECT_EQ(table.Unicode(65), 0x0391);
}

}  // namespace
