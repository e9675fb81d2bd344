// Text strings of PDF files read as UTF-8 and written back: PDFDocEncoding
// where it can hold the text, UTF-16BE behind its mark otherwise.

#include "platform/sys/VqSysPdfText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The first bytes choose the decoder: FE FF means UTF-16BE, EF BB BF means UTF-8, and without
// either mark each byte is one PDFDocEncoding code. Malformed units turn into U+FFFD and must not
// swallow what follows them: D8 3D 00 41 gives U+FFFD and then A.
TEST(SysPdfText, ReadsEveryFormLeniently)
{
    struct Case {
        const char* name;
        // Literals that hold zero bytes need the s suffix, because a conversion from const char*
        // would stop at the first zero.
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"UTF-16BE", "\xFE\xFF\x00\x41\x00\x42"s, "AB"},
        {"an odd last byte is dropped", "\xFE\xFF\x00\x41\x00"s, "A"},
        {"a surrogate pair", "\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
        {"a lone high surrogate", "\xFE\xFF\xD8\x3D\x00\x41"s, "\xEF\xBF\xBD" "A"},
        {"a lone low surrogate", "\xFE\xFF\xDE\x00"s, "\xEF\xBF\xBD"},
        {"UTF-8 behind its mark", "\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},
        {"invalid UTF-8 behind the mark", "\xEF\xBB\xBF\xC3(\xE0\x80\xAF", "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"PDFDocEncoding accents", "\x18\x1F", "\xCB\x98\xCB\x9C"},
        {"PDFDocEncoding punctuation", "\x80\x84\x8A\x92\x9E", "\xE2\x80\xA2\xE2\x80\x94\xE2\x88\x92\xE2\x84\xA2\xC5\xBE"},
        {"the euro and Latin-1 above it", "\xA0\xA9\xE9\xFF", "\xE2\x82\xAC\xC2\xA9\xC3\xA9\xC3\xBF"},
        {"undefined codes", "\x7F\x9F", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"control codes pass", "a\tb\nc", "a\tb\nc"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vq::sys::PdfTextToUtf8(c.bytes), c.utf8) << c.name;
}

TEST(SysPdfText, WritesPdfDocEncodingWhenTheTextFitsElseUtf16)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string bytes;
    };
    // The text of C3 BE C3 BF 21 would fit PDFDocEncoding as FE FF 21, but those bytes would read
    // back as UTF-16BE, so it has to go out as UTF-16. For U+1F600, taking off 10000 hex leaves
    // F600, whose upper ten bits 3D and lower ten bits 200 give D83D DE00.
    const Case cases[] = {
        {"ASCII", "Sticky Note", "Sticky Note"},
        {"Latin-1 and PDFDocEncoding's own", "Ren\xC3\xA9" "e \xE2\x80\x94 \xE2\x82\xAC", "Ren\xE9" "e \x84 \xA0"},
        {"Greek", "\xCE\xA9", "\xFE\xFF\x03\xA9"s},
        {"beyond the BMP", "\xF0\x9F\x98\x80", "\xFE\xFF\xD8\x3D\xDE\x00"s},
        {"a soft hyphen has no code", "a\xC2\xAD", "\xFE\xFF\x00\x61\x00\xAD"s},
        {"text that would read as a mark", "\xC3\xBE\xC3\xBF!", "\xFE\xFF\x00\xFE\x00\xFF\x00\x21"s},
        {"invalid UTF-8", "a\xFF", "\xFE\xFF\x00\x61\xFF\xFD"s},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = vq::sys::Utf8ToPdfText(c.utf8);
        EXPECT_EQ(bytes, c.bytes);
        // Invalid input cannot round-trip: the byte FF went out as U+FFFD and would come back as
        // EF BF BD.
        if (c.utf8 != "a\xFF") {
            EXPECT_EQ(vq::sys::PdfTextToUtf8(bytes), c.utf8) << "read back";
        }
    }
}

}  // namespace
