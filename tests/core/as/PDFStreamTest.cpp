// The PDF lexer's stream: numbers with their look-ahead, lines, the backward
// search, and the read-ahead window, whose positions must be exactly those of
// a byte-at-a-time reader. Each table runs over a memory stream and over a
// file stream.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/as/CVqASFile.h"
#include "core/as/CVqPDFStream.h"
#include "core/as/VqPDFLexChars.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Checks the PDF lexer's stream by running tables of short inputs over a memory stream and a real
// file, and by lexing a long generated document both ways. The table tests take the kind of source
// as their parameter and build a new stream for each case. Apart from the text or value read, they
// check the absolute position that each call returns and where the stream then stands. The last
// test compares the token lists of both sources, then seeks and reads across window boundaries of
// the file stream, each step starting where the one before it stopped.
enum class Source { Memory, File };

const char* SourceName(Source s) { return s == Source::Memory ? "memory" : "file"; }

// A lexer stream over data, held in memory or in a real file.
class LexSource {
public:
    LexSource(Source kind, const std::string& data, const vqtest::TempDir& dir)
    {
        // The memory kind returns early, so mFile stays null and the destructor has no file to
        // close.
        if (kind == Source::Memory) {
            mStream = std::make_unique<CVqPDFStream>(data.data(), static_cast<ASInt64>(data.size()));
            return;
        }
        // The file name is fixed, so a test may hold only one file source per directory at a time.
        const std::string path = dir.write("lex.pdf", data).string();
        vqtest::PathNameHolder name(VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring),
                                                              path.c_str(), nullptr));
        // ASSERT_EQ cannot be used in a constructor, so the open is checked with EXPECT_EQ.
        EXPECT_EQ(VqASFileSysOpenFile(nullptr, name.get(), kVqASFileModeRead, &mFile), 0);
        mStream = std::make_unique<CVqPDFStream>(mFile);
    }
    ~LexSource()
    {
        // The stream works on mFile and so must go before the file is closed. Left to member
        // destruction it would outlive the close, since members are destroyed after this body has
        // run.
        mStream.reset();
        if (mFile)
            VqASFileClose(mFile);
    }
    CVqPDFStream& operator*() { return *mStream; }
    CVqPDFStream* operator->() { return mStream.get(); }
    VqASFile file() const { return mFile; }

private:
    VqASFile mFile = nullptr;
    std::unique_ptr<CVqPDFStream> mStream;
};

// GoogleTest makes a new fixture object for each test and source, so no two of them share mDir.
class PDFStreamTest : public vqtest::CoreFilesTest, public testing::WithParamInterface<Source> {
protected:
    vqtest::TempDir mDir{"vqlex"};
};

// The lambda turns the parameter into the end of the test's name, such as /memory or /file.
INSTANTIATE_TEST_SUITE_P(Sources, PDFStreamTest, testing::Values(Source::Memory, Source::File),
                         [](const testing::TestParamInfo<Source>& info) { return SourceName(info.param); });

// Held as an int beside the expected characters; none of the characters in the table has this
// value.
constexpr int kAtEnd = -1;

struct NumberCase {
    const char* name;
    std::string input;
    ASInt64 result;  // position returned, or -1
    // Integers are plain values. Reals are fixed point with 16 fraction bits: 3.5 is 3.5 * 65536 =
    // 0x38000, and -.5 is -0x8000.
    ASInt64 value;
    // Compared only for kinds 4 and 8, the two forms that have a second number.
    ASInt64 second;
    // 1 is an integer, 2 a real, 4 a reference ending in R, 8 an object header ending in obj.
    ASUns16 kind;
    int next;  // the character read after the call, kAtEnd at the end of the data
};

TEST_P(PDFStreamTest, ReadNumberRecognisesReferencesAndObjectHeaders)
{
    // A result counts all bytes consumed, including the first character and one white character
    // after a plain number. In "12 0 xyz" the look-ahead meets x instead of R or obj, so the
    // stream goes back to 3, just after the first blank, and the 0 is read again. A delimiter is
    // not consumed: "42/Name" gives 2 and leaves the slash.
    const NumberCase cases[] = {
        {"indirect reference", "12 0 R", 6, 12, 0, 4, kAtEnd},
        {"object header", "12 0 obj", 8, 12, 0, 8, kAtEnd},
        {"nothing is checked after R", "12 0 Rx", 6, 12, 0, 4, 'x'},
        {"failed look-ahead stops after the blank", "12 0 xyz", 3, 12, 0, 1, '0'},
        {"real leaves the delimiter unread", "3.5]", 3, 0x38000, 0, 2, ']'},
        {"a reference over lines", "12\n0\nR", 6, 12, 0, 4, kAtEnd},
        {"a reference apart by CR", "12\r0\rR", 6, 12, 0, 4, kAtEnd},
        {"a reference apart by form feed and NUL", std::string("12\f0\0R", 6), 6, 12, 0, 4, kAtEnd},
        {"comments inside a reference", "12 %a\n0%b\rR", 11, 12, 0, 4, kAtEnd},
        {"an object header over lines", "12\r\n0\r\nobj", 10, 12, 0, 8, kAtEnd},
        {"number last in the data", "12", -1, 0, 0, 0, kAtEnd},
        {"blank last in the data", "12 ", 3, 12, 0, 1, kAtEnd},
        {"second number last in the data", "5 0", 2, 5, 0, 1, '0'},
        {"negative real", "-.5 ", 4, -0x8000, 0, 2, kAtEnd},
        {"comment right after an integer", "7%c", 1, 7, 0, 1, '%'},
        {"delimiter right after an integer", "42/Name", 2, 42, 0, 1, '/'},
        {"tabs and blanks inside a reference", "5\t 3  R", 7, 5, 3, 4, kAtEnd},
        {"misspelt obj", "5 0 obx", 2, 5, 0, 1, '0'},
        {"white before the number is skipped", " \r\n 9 0 obj", 11, 9, 0, 8, kAtEnd},
        {"negative numbers in a reference", "-3 -1 R", 7, -3, -1, 4, kAtEnd},
        {"object header before a dictionary", "1 0 obj<<", 7, 1, 0, 8, '<'},
        {"overlong integer saturates", "1" + std::string(120, '0') + " x", 122, INT64_MAX, 0, 1, 'x'},
        {"large object numbers stay whole", "4294967296 65535 R", 18, 4294967296LL, 65535, 4, kAtEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LexSource s(GetParam(), c.input, mDir);
        char first = 0;
        // ReadNumber takes the number's first character as an argument, so it must already have
        // been read from the stream.
        ASSERT_NE(s->GetChar(first), -1);
        ASInt64 value = 0;
        ASInt64 second = 0;
        ASUns16 kind = 0;
        EXPECT_EQ(s->ReadNumber(first, value, second, kind), c.result);
        // After -1 neither the output values nor the position are checked.
        if (c.result == -1)
            continue;
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(value, c.value);
        if (c.kind == 4 || c.kind == 8) {
            EXPECT_EQ(second, c.second);
        }
        EXPECT_EQ(s->Tell(), c.result);
        char next = 0;
        const ASInt64 r = s->GetChar(next);
        if (c.next == kAtEnd) {
            EXPECT_EQ(r, -1);
        } else {
            // GetChar returns the position after the character it read, hence one more than the
            // number's end.
            EXPECT_EQ(r, c.result + 1);
            EXPECT_EQ(next, static_cast<char>(c.next));
        }
    }
}

struct LineCase {
    const char* name;
    std::string input;
    // Buffer size with the terminator included: 5 leaves room for "abcd".
    ASInt32 length;
    std::vector<std::pair<std::string, ASInt64>> lines;  // text and position; -1 at the end
};

TEST_P(PDFStreamTest, ReadLineSkipsEmptyLinesAndComments)
{
    // A line ends at the CR alone: "a\r\nb" gives "a" at 2, and the next call skips the LF as an
    // empty line and gives "b" at 4. A percent sign that starts a line is kept and a later one
    // starts a comment, so "%%EOF" gives "%". A line too long for the buffer is still consumed
    // whole, so "abcdefgh" cut to "abcd" returns 9.
    const LineCase cases[] = {
        {"comment and leading white", "\r\n  abc % note\r\ndef", 64, {{"abc ", 15}, {"def", 19}, {"", -1}}},
        {"header and end marker", "%PDF-1.4\n%%EOF\n", 64, {{"%PDF-1.4", 9}, {"%", 15}, {"", -1}}},
        {"long line is cut to the buffer", "abcdefgh\nxy", 5, {{"abcd", 9}, {"xy", 11}}},
        {"one-byte buffer holds only the terminator", "abc\nd", 1, {{"", 4}, {"", 5}}},
        {"CR LF pair", "a\r\nb", 64, {{"a", 2}, {"b", 4}}},
        {"blank lines and trailing blanks", "\n\n\n  x  \n", 64, {{"x  ", 9}, {"", -1}}},
        {"empty data", "", 64, {{"", -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LexSource s(GetParam(), c.input, mDir);
        for (const auto& [text, position] : c.lines) {
            // The fill holds no terminator, so the empty text expected at the end of the data
            // shows that ReadLine writes one even when it returns -1.
            std::vector<char> buffer(static_cast<std::size_t>(c.length) + 8, '#');
            EXPECT_EQ(s->ReadLine(buffer.data(), c.length), position);
            EXPECT_EQ(std::string(buffer.data()), text);
            // Nothing is written past the buffer's length.
            EXPECT_EQ(buffer[static_cast<std::size_t>(c.length)], '#');
        }
    }
    LexSource s(GetParam(), "abc\ndef", mDir);
    // Without a buffer the line is still consumed: 4 is the position after the newline.
    EXPECT_EQ(s->ReadLine(nullptr, 0), 4);
}

struct FindCase {
    const char* name;
    std::string data;
    std::string text;
    ASInt64 from;   // search start, -1 for the end of the data
    ASInt64 found;  // -1 when not found
};

TEST_P(PDFStreamTest, FindBackwardFindsTheLastOccurrenceBeforeThePosition)
{
    // The long inputs are sized from the stream's own window, so they still cross windows if that
    // constant changes.
    const ASInt64 w = CVqPDFStream::kFindBackwardWindow;
    // An occurrence that crosses the boundary between the last window and the
    // one before it.
    std::string straddle(static_cast<std::size_t>(3 * w), '.');
    // This is 2w - 4, so four bytes of the nine-byte word lie before the boundary at 2w and five
    // lie in the last window.
    const ASInt64 straddleAt = static_cast<ASInt64>(straddle.size()) - w - 4;
    straddle.replace(static_cast<std::size_t>(straddleAt), 9, "startxref");
    std::string early(static_cast<std::size_t>(5 * w), ' ');
    early.replace(10, 9, "startxref");

    const std::string tail = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\nstartxref\n1234\n%%EOF\n";
    // An occurrence counts only if it ends at or before the start position. From 20, the second
    // startxref of "startxref 1 startxref 2" covers 12 to 20 and would end at 21, so the one at 0
    // is found. In "xabb" the last b fits but the b before it is not an a; that b must then be
    // tried as the end of a new match, which gives 1.
    const FindCase cases[] = {
        {"startxref near the end", tail, "startxref", -1, static_cast<ASInt64>(tail.find("startxref"))},
        {"last of two occurrences", "startxref 1 startxref 2 %%EOF", "startxref", -1, 12},
        {"absent", tail, "trailer", -1, -1},
        {"data shorter than a window", "xref startxref 9", "startxref", -1, 5},
        {"only what lies before the position counts", "startxref 1 startxref 2", "startxref", 20, 0},
        {"occurrence ending exactly at the position", "abc startxref", "startxref", 13, 4},
        {"straddles two windows", straddle, "startxref", -1, straddleAt},
        {"far back, many windows", early, "startxref", -1, 10},
        {"restarts after a mismatch", "xabb", "ab", -1, 1},
        {"text longer than the data", "ab", "abc", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LexSource s(GetParam(), c.data, mDir);
        const ASInt64 start = c.from == -1 ? static_cast<ASInt64>(c.data.size()) : c.from;
        // With 1 as second argument Seek takes an absolute position.
        ASSERT_EQ(s->Seek(start, 1), start);
        EXPECT_EQ(s->FindBackward(c.text.c_str(), -1), c.found);
        if (c.found == -1) {
            // A failed search must put the stream back where it started.
            EXPECT_EQ(s->Tell(), start);
        } else {
            EXPECT_EQ(s->Tell(), c.found);
            // Matching the text forward from the found position proves that the stream stands on
            // its first byte.
            EXPECT_EQ(s->MatchString(c.text.c_str()), c.found + static_cast<ASInt64>(c.text.size()));
        }
    }
}

// Lexes data the way the parser does and records every token with the
// position the stream reported.
std::vector<std::string> Lex(CVqPDFStream& s)
{
    // Numbers are recorded as kind:value:second@end, comments as %text@end, and other characters
    // as the character and its position. "1 0 obj" becomes "8:1:0@7"; a plain integer leaves the
    // second field empty.
    std::vector<std::string> tokens;
    char c = 0;
    for (;;) {
        const ASInt64 r = s.GetChar(c);
        if (r == -1)
            break;
        if (IsWhiteChar(static_cast<unsigned char>(c)))
            continue;
        if (IsNumberChar(static_cast<unsigned char>(c))) {
            ASInt64 value = 0, second = 0;
            ASUns16 kind = 0;
            const ASInt64 end = s.ReadNumber(c, value, second, kind);
            // A number that is last in the data gives -1, so lexing ends without a token for it.
            if (end == -1)
                break;
            tokens.push_back(std::to_string(kind) + ":" + std::to_string(value) + ":" +
                             (kind >= 4 ? std::to_string(second) : "") + "@" + std::to_string(end));
            continue;
        }
        if (c == '%') {
            char line[256];
            // The percent sign is already consumed, so ReadLine gets the rest of the line. It
            // skips empty lines, so an empty comment would yield the following line instead; the
            // generated comments all have text.
            const ASInt64 end = s.ReadLine(line, sizeof line);
            tokens.push_back(std::string("%") + line + "@" + std::to_string(end));
            continue;
        }
        tokens.push_back(std::string(1, c) + "@" + std::to_string(r));
    }
    return tokens;
}

using PDFStreamWindowTest = vqtest::CoreFilesTest;

TEST_F(PDFStreamWindowTest, LexerPositionsMatchTheBytesAcrossReadWindows)
{
    // Several read-ahead windows of objects; every object header's position is
    // known from the generator.
    std::string data;
    std::vector<std::pair<ASInt64, ASInt64>> headers;  // object number, position after "obj"
    // Three windows and 777 bytes are the least size, so lexing needs a fourth window and the
    // reads further down, which reach 3 * kWindowSize - 13, stay inside the data.
    for (int i = 1; static_cast<ASInt64>(data.size()) < 3 * CVqPDFStream::kWindowSize + 777; ++i) {
        data += std::to_string(i) + " 0 obj";
        headers.emplace_back(i, static_cast<ASInt64>(data.size()));
        // Plain integers before names, a reference and reals make the look-ahead succeed, fail and
        // go back at many offsets relative to the windows.
        data += "\n<< /Length " + std::to_string(i * 7) + " /Next " + std::to_string(i + 1) +
                " 0 R /W [-1.5 .25 3.] >>\nendobj\n% comment " + std::to_string(i) + "\n";
    }
    vqtest::TempDir dir("vqlex");
    LexSource onFile(Source::File, data, dir);
    LexSource inMemory(Source::Memory, data, dir);
    const auto fileTokens = Lex(*onFile);
    EXPECT_EQ(fileTokens, Lex(*inMemory));

    std::size_t next = 0;
    for (const auto& token : fileTokens) {
        // Only object headers have kind 8. The obj in endobj follows no number and is recorded
        // letter by letter.
        if (token.rfind("8:", 0) != 0)
            continue;
        ASSERT_LT(next, headers.size());
        EXPECT_EQ(token, "8:" + std::to_string(headers[next].first) + ":0@" + std::to_string(headers[next].second));
        ++next;
    }
    // The loop catches wrong or surplus headers; this count catches missing ones.
    EXPECT_EQ(next, headers.size());

    // Seeks and reads that cross a window boundary see the file's bytes, and
    // after Sync the file's own position is the stream's.
    CVqPDFStream& s = *onFile;
    const ASInt64 boundary = CVqPDFStream::kWindowSize;
    // Twenty bytes from here take five before the boundary and fifteen after it.
    ASSERT_EQ(s.Seek(boundary - 5, 1), boundary - 5);
    char buf[20];
    ASInt64 n = sizeof buf;
    EXPECT_EQ(s.Read(buf, &n), boundary + 15);
    EXPECT_EQ(std::string(buf, 20), data.substr(static_cast<std::size_t>(boundary - 5), 20));
    // With 0 as second argument the offset is relative: boundary + 15 - 30 = boundary - 15.
    EXPECT_EQ(s.Seek(-30, 0), boundary - 15);
    char c = 0;
    EXPECT_EQ(s.GetChar(c), boundary - 14);
    EXPECT_EQ(c, data[static_cast<std::size_t>(boundary - 15)]);
    // Twice the window size, so a single read from boundary - 14 crosses two window boundaries.
    std::vector<char> big(static_cast<std::size_t>(2 * boundary));
    n = static_cast<ASInt64>(big.size());
    EXPECT_EQ(s.Read(big.data(), &n), boundary - 14 + n);
    EXPECT_EQ(std::string(big.data(), static_cast<std::size_t>(n)),
              data.substr(static_cast<std::size_t>(boundary - 14), static_cast<std::size_t>(n)));
    EXPECT_EQ(s.GetChar(c), boundary - 13 + n);
    EXPECT_EQ(c, data[static_cast<std::size_t>(boundary - 14 + n)]);
    s.Sync();
    EXPECT_EQ(VqASFileGetPos64(onFile.file()), s.Tell());
}

}  // namespace
