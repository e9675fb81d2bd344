/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions, on text that must survive the
 * trip and on malformed text that must be refused. The cases are table rows whose names
 * SCOPED_TRACE puts into a failure report. The refusal tests put stale text in the output and
 * clear the last error before the call, so an empty output and the error code read afterwards come
 * from the call itself.
 */
#include "platform/sys/VqSysText.h"

#include <gtest/gtest.h>

#include "platform/sys/VqSysError.h"

namespace {

using namespace std::string_literals;

struct PairCase {
    const char* name;
    // Both texts are string objects that carry their length, so the embedded NUL row can hold
    // three characters; its s suffix keeps the literal from ending at the NUL.
    std::string utf8;
    std::u16string utf16;
};

TEST(SysText, ConvertsBothWays)
{
    const PairCase cases[] = {
        {"ascii", "a/b.pdf", u"a/b.pdf"},
        {"two-byte form", "caf\xC3\xA9", u"caf\u00E9"},
        {"three-byte form", "\xE2\x82\xAC 5", u"\u20AC 5"},
        {"surrogate pair", "x\xF0\x9F\x98\x80y", u"x\xD83D\xDE00y"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"embedded NUL", "a\0b"s, u"a\0b"s},
        {"empty", "", u""},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string wide;
        ASSERT_TRUE(vq::sys::Utf8ToUtf16(c.utf8, wide));
        EXPECT_EQ(wide, c.utf16);
        std::string narrow;
        ASSERT_TRUE(vq::sys::Utf16ToUtf8(c.utf16, narrow));
        EXPECT_EQ(narrow, c.utf8);
    }
}

TEST(SysText, InvalidUtf8FailsWithNoMappingAndLeavesNothing)
{
    // C0 AF would spell U+002F in two bytes, ED A0 80 would decode to the surrogate U+D800, and F4
    // 90 80 80 to U+110000, one past the last code point.
    const std::pair<const char*, std::string> cases[] = {
        {"lone continuation byte", "a\x80"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"truncated sequence", "\xE2\x82"},
        {"continuation missing mid-text", "\xE2(\xAC"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::u16string out = u"stale";
        vq::sys::SetLastError(0);
        EXPECT_FALSE(vq::sys::Utf8ToUtf16(bytes, out));
        EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrNoUnicodeTranslation);
        EXPECT_TRUE(out.empty());
    }
}

TEST(SysText, LoneSurrogatesFailWithNoMapping)
{
    const std::pair<const char*, std::u16string> cases[] = {
        {"high surrogate at the end", u"ab\xD83D"},
        {"high surrogate before a letter", u"\xD83Dx"},
        {"low surrogate alone", u"\xDE00"},
        {"two high surrogates", u"\xD83D\xD83D"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        std::string out = "stale";
        vq::sys::SetLastError(0);
        EXPECT_FALSE(vq::sys::Utf16ToUtf8(text, out));
        EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrNoUnicodeTranslation);
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
