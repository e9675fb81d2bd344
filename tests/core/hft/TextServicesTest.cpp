// Text objects through ASExtraHFT: conversions through UTF-16 for every
// character set and byte order, the cached copies, comparison and joining.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

using TextServices = vqtest::CoreTablesTest;

// Destroys a text at the end of a scope.
struct TextHolder {
    explicit TextHolder(ASText t) : text(t) {}
    ~TextHolder() { VqASTextDestroy(text); }
    TextHolder(const TextHolder&) = delete;
    TextHolder& operator=(const TextHolder&) = delete;
    operator ASText() const { return text; }
    ASText text;
};

TEST_F(TextServices, ANewTextIsEmptyInEveryForm)
{
    TextHolder t(VqASTextNew());
    EXPECT_TRUE(VqASTextIsEmpty(t));
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"");
    EXPECT_STREQ(VqASTextGetCharSetString(t, 0), "");
    EXPECT_STREQ(VqASTextGetCharSetString(t, 128), "");
}

// Each listed character set (and a few more with code pages of their own):
// multibyte text read into a text gives the UTF-16 string, and the UTF-16
// string gives back exactly those bytes, in a fresh text that has no copy of
// them to return.
TEST_F(TextServices, EveryCharacterSetConvertsBothWaysThroughUtf16)
{
    struct Case {
        const char* name;
        ASCharSet charSet;
        const char* bytes;
        const char16_t* units;
    };
    const Case cases[] = {
        {"Roman as UTF-8", 0, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", u"Gr\u00FC\u00DFe \u20AC"},
        {"Japanese", 128, "\x93\xFA\x96\x7B\x8C\xEA", u"\u65E5\u672C\u8A9E"},
        {"Traditional Chinese", 136, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
        {"Korean", 129, "\xC7\xD1\xB1\xB9", u"\uD55C\uAD6D"},
        {"Arabic", 178, "\xDA\xD1\xC8\xED", u"\u0639\u0631\u0628\u064A"},
        {"Hebrew", 177, "\xF2\xE1\xF8\xE9\xFA", u"\u05E2\u05D1\u05E8\u05D9\u05EA"},
        {"Greek", 161, "\xC5\xEB\xEB\xDC\xE4\xE1", u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1"},
        {"Cyrillic", 204, "\xCF\xF0\xE8\xE2\xE5\xF2", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"Simplified Chinese", 134, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
        {"East European", 238, "\xA3\xF3\x64\x9F", u"\u0141\u00F3d\u017A"},
        {"Turkish", 162, "\xDDstanbul", u"\u0130stanbul"},
        {"Baltic", 186, "\xF0" "alti", u"\u0161alti"},
        {"Thai", 222, "\xE4\xB7\xC2", u"\u0E44\u0E17\u0E22"},
        {"unlisted set, as UTF-8", 2, "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextHolder fromBytes(VqASTextFromCharSetString(c.bytes, c.charSet));
        EXPECT_EQ(std::u16string(VqASTextGetUnicode(fromBytes)), c.units);

        TextHolder fromUnits(VqASTextFromUnicode(c.units, kUTF16HostEndian));
        EXPECT_STREQ(VqASTextGetCharSetString(fromUnits, c.charSet), c.bytes);
        char* copy = VqASTextGetCharSetStringCopy(fromUnits, c.charSet);
        EXPECT_STREQ(copy, c.bytes);
        VqASMemFree(copy);

        // The script code of a listed set reaches the same code page.
        const ASScript script = VqASWinCharSetToScript(c.charSet);
        if (script >= 0) {
            TextHolder fromScript(VqASTextFromSizedScriptString(c.bytes, -1, script));
            EXPECT_EQ(std::u16string(VqASTextGetUnicode(fromScript)), c.units);
            EXPECT_STREQ(VqASTextGetScriptString(fromUnits, script), c.bytes);
        }
    }
}

TEST_F(TextServices, CharacterThatACodePageLacksBecomesAQuestionMark)
{
    TextHolder t(VqASTextFromUnicode(u"a\u4E00b", kUTF16HostEndian));
    EXPECT_STREQ(VqASTextGetCharSetString(t, 204), "a?b");
    // Bytes that the code page does not define read as U+FFFD.
    TextHolder u(VqASTextFromCharSetString("a\xFF" "b", 0));
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(u)), u"a\uFFFDb");
}

TEST_F(TextServices, SetFromMultibyteKeepsTheBytesGivenWithoutARoundTrip)
{
    // 0x85 0x40 is not a Shift-JIS character: converting back would not give
    // these bytes, so the text must hand out its copy of the input.
    const char bytes[] = "\x85\x40x";
    TextHolder t(VqASTextFromCharSetString(bytes, 128));
    EXPECT_STREQ(VqASTextGetCharSetString(t, 128), bytes);
    // A copy made with VqASTextCopy keeps it too.
    TextHolder copy(VqASTextNew());
    VqASTextCopy(copy, t);
    EXPECT_STREQ(VqASTextGetCharSetString(copy, 128), bytes);
    // A sized set takes exactly its length.
    VqASTextSetSizedCharSetString(t, "abcdef", 3, 0);
    EXPECT_STREQ(VqASTextGetCharSetString(t, 0), "abc");
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"abc");
}

TEST_F(TextServices, ByteOrdersOfUtf16)
{
    const unsigned char bigEndian[] = {0x00, 0x41, 0x00, 0x42, 0x00, 0x00};
    const auto* units = reinterpret_cast<const char16_t*>(bigEndian);

    TextHolder t(VqASTextFromUnicode(units, kUTF16BigEndian));
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"AB");
    char16_t* be = VqASTextGetUnicodeCopy(t, kUTF16BigEndian);
    EXPECT_EQ(std::memcmp(be, bigEndian, sizeof bigEndian), 0);
    VqASMemFree(be);
    // Any format but 1 is big-endian.
    VqASTextSetUnicode(t, units, 7);
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"AB");

    // The same bytes as host order are two other units; the big-endian
    // copy swaps them back.
    VqASTextSetUnicode(t, units, kUTF16HostEndian);
    const char16_t expectedHost[] = {static_cast<char16_t>(units[0]), static_cast<char16_t>(units[1]), 0};
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), expectedHost);
    be = VqASTextGetUnicodeCopy(t, kUTF16BigEndian);
    const char16_t swapped[] = {static_cast<char16_t>(((units[0] & 0xFF) << 8) | (units[0] >> 8)),
                                static_cast<char16_t>(((units[1] & 0xFF) << 8) | (units[1] >> 8))};
    EXPECT_EQ(be[0], swapped[0]);
    EXPECT_EQ(be[1], swapped[1]);
    EXPECT_EQ(be[2], 0);
    VqASMemFree(be);

    // A byte-order mark is an ordinary character.
    VqASTextSetUnicode(t, u"\uFEFFx", kUTF16HostEndian);
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"\uFEFFx");

    // Sized: half the byte length, never past the first zero.
    VqASTextSetSizedUnicode(t, u"xyz", kUTF16HostEndian, 3);
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"x");
    VqASTextSetSizedUnicode(t, u"xyz", kUTF16HostEndian, -1);
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"");
    VqASTextSetSizedUnicode(t, u"x\0yz", kUTF16HostEndian, 8);
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"x");
}

TEST_F(TextServices, EachCodePageHasItsOwnCachedCopy)
{
    // Turkish and Baltic are not listed sets; they still convert through
    // code pages of their own, so one must not get the other's bytes back.
    TextHolder t(VqASTextFromUnicode(u"\u0161", kUTF16HostEndian));
    EXPECT_STREQ(VqASTextGetCharSetString(t, 162), "\x9A");
    EXPECT_STREQ(VqASTextGetCharSetString(t, 186), "\xF0");
    EXPECT_STREQ(VqASTextGetCharSetString(t, 162), "\x9A");

    // Unlisted sets without a code page of their own convert as charset 0
    // and share its copy.
    const char* viaSymbol = VqASTextGetCharSetString(t, 2);
    EXPECT_EQ(VqASTextGetCharSetString(t, 0), viaSymbol);
    EXPECT_STREQ(viaSymbol, "\xC5\xA1");
}

TEST_F(TextServices, EveryChangeDropsTheCachedCopies)
{
    TextHolder t(VqASTextFromUnicode(u"one", kUTF16HostEndian));
    EXPECT_STREQ(VqASTextGetCharSetString(t, 0), "one");
    VqASTextSetCharSetString(t, "two", 0);
    EXPECT_STREQ(VqASTextGetCharSetString(t, 204), "two");
    TextHolder tail(VqASTextFromUnicode(u"!", kUTF16HostEndian));
    VqASTextCat(t, tail);
    EXPECT_STREQ(VqASTextGetCharSetString(t, 204), "two!");
    EXPECT_STREQ(VqASTextGetCharSetString(t, 0), "two!");
    VqASTextMakeEmpty(t);
    EXPECT_STREQ(VqASTextGetCharSetString(t, 0), "");
    EXPECT_TRUE(VqASTextIsEmpty(t));
}

TEST_F(TextServices, ComparisonOrdersMissingBeforeEmptyAndUnitsAsUnsigned)
{
    TextHolder never1(VqASTextNew());
    TextHolder never2(VqASTextNew());
    TextHolder empty(VqASTextFromUnicode(u"", kUTF16HostEndian));
    TextHolder abc(VqASTextFromUnicode(u"abc", kUTF16HostEndian));
    TextHolder ABC(VqASTextFromUnicode(u"ABC", kUTF16HostEndian));
    TextHolder abd(VqASTextFromUnicode(u"abd", kUTF16HostEndian));
    TextHolder high(VqASTextFromUnicode(u"\uFFFF", kUTF16HostEndian));
    TextHolder dup(VqASTextDup(abc));

    struct Case {
        const char* name;
        ASText a, b;
        ASInt32 cmp, cmpIgnoreCase;
    };
    const Case cases[] = {
        {"two texts never set", never1, never2, 0, 0},
        {"never set before set to empty", never1, empty, -1, -1},
        {"set to empty after never set", empty, never1, 1, 1},
        {"a text and its duplicate", abc, dup, 0, 0},
        {"last unit decides", abc, abd, -1, -1},
        {"case", ABC, abc, -1, 0},
        {"units are unsigned", high, abc, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ASInt32 cmp = VqASTextCmp(c.a, c.b);
        const ASInt32 icmp = VqASTextCmpIgnoreCase(c.a, c.b);
        EXPECT_EQ((cmp > 0) - (cmp < 0), c.cmp);
        EXPECT_EQ((icmp > 0) - (icmp < 0), c.cmpIgnoreCase);
    }
    EXPECT_TRUE(VqASTextIsEmpty(empty));
}

TEST_F(TextServices, CatManyJoinsInOrderAndGivesANeverSetTextAString)
{
    TextHolder t(VqASTextNew());
    VqASTextCatMany(t, static_cast<ASText>(nullptr));
    EXPECT_TRUE(VqASTextIsEmpty(t));
    TextHolder never(VqASTextNew());
    EXPECT_GT(VqASTextCmp(t, never), 0);

    TextHolder a(VqASTextFromUnicode(u"a", kUTF16HostEndian));
    TextHolder b(VqASTextFromCharSetString("\xCF", 204));
    VqASTextCatMany(t, a.text, never.text, b.text, a.text, static_cast<ASText>(nullptr));
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"a\u041Fa");
    // Joining a text to itself doubles it.
    VqASTextCat(t, t);
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(t)), u"a\u041Faa\u041Fa");
}

TEST_F(TextServices, NumbersPrintInDecimal)
{
    TextHolder minimum(VqASTextFromInt32(-2147483647 - 1));
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(minimum)), u"-2147483648");
    TextHolder maximum(VqASTextFromUns32(4294967295u));
    EXPECT_EQ(std::u16string(VqASTextGetUnicode(maximum)), u"4294967295");
}

TEST_F(TextServices, ScriptCodesAndCharacterSets)
{
    const struct {
        ASScript script;
        ASCharSet charSet;
    } pairs[] = {{0, 0}, {1, 128}, {2, 136}, {3, 129}, {4, 178}, {5, 177}, {6, 161}, {7, 204}, {25, 134}, {29, 238}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.script);
        EXPECT_EQ(VqASScriptToWinCharSet(p.script), p.charSet);
        EXPECT_EQ(VqASWinCharSetToScript(p.charSet), p.script);
    }
    EXPECT_EQ(VqASScriptToWinCharSet(8), 0);
    EXPECT_EQ(VqASWinCharSetToScript(2), -1);
    EXPECT_EQ(VqASWinCharSetToScript(162), -1);
}

TEST_F(TextServices, NullArgumentsRaiseBadParameter)
{
    vqtest::ReportCapture reports;
    EXPECT_EQ(RaisedCode([] { VqASTextGetUnicode(nullptr); }), 0x40000003);
    EXPECT_TRUE(reports.Saw("Bad input param in function VqASTextGetUnicode.", 0x40000003));
    EXPECT_EQ(RaisedCode([] { VqASTextFromCharSetString(nullptr, 0); }), 0x40000003);
    EXPECT_EQ(RaisedCode([] { VqASTextCmp(nullptr, nullptr); }), 0x40000003);
    // Destroying nothing is nothing.
    VqASTextDestroy(nullptr);
}

}  // namespace
