// The content syntax the core and the renderer share: one table of content
// run through both users (the core's content parser, and the operand reader
// with the renderer's options), so that every difference between them is
// deliberate and named in the table; tokens that come out the same however
// the content is cut into blocks; and the one CMap reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/CVqCMapReader.h"
#include "syntax/CVqContentLexer.h"
#include "syntax/CVqOperandReader.h"
#include "core/app/CVqCoreApp.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqContentParser.h"
#include "core/pd/CVqPDContentLink.h"
#include "render/VqRenderSyntax.h"
#include "tests/core/as/ReportSupport.h"

// Turns what each reader makes of a piece of content or a CMap into plain text, and compares that
// text with an expected string. For content, a parser subclass logs the core's operators and a
// loop over the operand reader logs the renderer's; both go through the same formatting helpers,
// so equal logs mean equal reading. The core needs a started application and a scratch document,
// which the fixture provides, while the lexer, CMap and content link tests run without it. The
// lexer is checked against itself, whole against cut content, and the CMap reader through handlers
// that record or count its callbacks.
extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vq::syntax::Operand;

// The log of both users: each operator with its operands, " | " between
// them. Strings are written (...) whether literal or hexadecimal, bytes
// outside printable ASCII as \xNN; a dictionary operand as <<>>; inline
// image data as ID <hex>.
std::string Number(double value)
{
    // Six significant digits hide the rounding of fixed-point numbers, so both logs can agree. The
    // largest signed 32-bit value, 2147483647 / 65536 = 32767.99998, prints as 32768, which is
    // what the saturation row expects.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string Escaped(std::string_view bytes, bool name)
{
    std::string out;
    for (const char ch : bytes) {
        // The cast keeps bytes from 0x80 up positive where char is signed; otherwise the range
        // tests and the two-digit hex would see a negative number.
        const auto c = static_cast<unsigned char>(ch);
        char hex[8];
        // In a name the space, / and # are escaped too, so a # left in the name differs from a
        // decoded one: /A#00B kept as written logs as /A#2300B, while /C#41 logs as /CA.
        if (name) {
            std::snprintf(hex, sizeof hex, "#%02X", c);
            out += c > 32 && c < 127 && c != '/' && c != '#' ? std::string(1, ch) : std::string(hex);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            // Parentheses and backslashes inside a string stay bare, so the log is for comparison
            // only and cannot be read back as content.
            out += c >= 32 && c < 127 ? std::string(1, ch) : std::string(hex);
        }
    }
    return out;
}

std::string HexText(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}

// The separator goes in only between calls, so a log in which nothing was recorded stays empty, as
// the rows that expect a bare "FAIL after: " need.
void Append(std::string& log, const std::string& call) { log += (log.empty() ? "" : " | ") + call; }

// The core: every operator the table uses is logged with the stack it finds.
class CoreLog : public CVqContentParser {
public:
    std::string log;

// Each use defines one handler that logs the operator's name. The override keyword makes a handler
// whose name or signature no longer matches the parser's a compile error rather than one that is
// silently not called.
#define VQ_LOG(handler, text) \
    ASBool handler() override { return Record(text); }
    VQ_LOG(OpSaveGState, "q")
    VQ_LOG(OpRestoreGState, "Q")
    VQ_LOG(OpSetLineWidth, "w")
    VQ_LOG(OpSetDash, "d")
    VQ_LOG(OpShowText, "Tj")
    VQ_LOG(OpShowTextArray, "TJ")
    VQ_LOG(OpSetStrokeRGB, "RG")
    VQ_LOG(OpMoveTo, "m")
    VQ_LOG(OpLineTo, "l")
    VQ_LOG(OpClosePath, "h")
    VQ_LOG(OpStroke, "S")
    VQ_LOG(OpEndPath, "n")
    VQ_LOG(OpMarkPoint, "MP")
    VQ_LOG(OpBeginMarkedProps, "BDC")
    VQ_LOG(OpEndMarked, "EMC")
#undef VQ_LOG

    ASBool OpImageData() override
    {
        std::string call = "BI ";
        // Starts at 1 because the bottom entry of the stack is not one of the image's keys or
        // values; the expected logs go straight from BI to the first key.
        for (ASInt32 i = 1; i < GetStackTop(); ++i)
            call += Text(GetToken(i)) + " ";
        std::string data;
        // Leaving before Append keeps an image without its EI out of the log altogether, so that
        // row expects nothing after "FAIL after: ".
        if (!ReadInlineImageData(&data))
            return false;
        Append(log, call + "ID " + HexText(data));
        // Without this the image's keys and values would still be on the stack and show up as
        // operands of the next operator.
        return ClearStack();
    }

private:
    // The core holds an array flat on its stack, as a begin mark, the items and an end mark. With
    // the space that the callers add after each token this gives "[ (a) -1 (b) ]", the same form
    // that DrawingText builds from a nested operand.
    static std::string Text(const ContentToken& t)
    {
        switch (t.type) {
        case kTokenNull: return "null";
        case kTokenName: return "/" + Escaped(t.name, true);
        // The core's numbers are fixed-point with 65536 for 1.0, so -0.5 is held as -32768.
        case kTokenNumber: return Number(t.number / 65536.0);
        case kTokenString:
            // The length is passed along with the bytes because a string may hold NUL: <00FF> has
            // to log as (\x00\xFF).
            return "(" + Escaped({reinterpret_cast<const char*>(t.string->Bytes()), std::size_t(t.string->length)},
                                 false) + ")";
        case kTokenArrayBegin: return "[";
        case kTokenArrayEnd: return "]";
        case kTokenDict: return "<<>>";
        case kTokenBoolean: return t.boolean ? "true" : "false";
        default: return "?";
        }
    }
    ASBool Record(const char* op)
    {
        std::string call;
        for (ASInt32 i = 0; i < GetStackTop(); ++i)
            call += Text(GetToken(i)) + " ";
        Append(log, call + op);
        return ClearStack();
    }
};

// Calls itself for the items of an array. The spacing has to match what CoreLog makes of its flat
// tokens, or rows that read alike would fail on layout alone.
std::string DrawingText(const Operand& o)
{
    switch (o.kind) {
    case Operand::Null: return "null";
    case Operand::Number: return Number(o.num);
    // The reader hands a boolean over in the numeric field, nonzero for true.
    case Operand::Bool: return o.num ? "true" : "false";
    case Operand::Name: return "/" + Escaped(o.text, true);
    case Operand::String: return "(" + Escaped(o.text, false) + ")";
    case Operand::Array: {
        std::string out = "[ ";
        for (const Operand& item : o.items)
            out += DrawingText(item) + " ";
        return out + "]";
    }
    case Operand::Dict: return "<<>>";
    }
    return "?";
}

// The renderer: every operator, known or not, with its operands.
std::string DrawingLog(std::string_view content)
{
    vq::syntax::CVqOperandReader reader(content, vq::render::kDrawingSyntax);
    std::string log;
    std::string call;
    Operand operand;
    std::string op;
    // Each step yields either an operand, with op empty, or an operator. Operands gather in call
    // until an operator comes, so any left at the end of the content never reach the log.
    while (reader.Next(operand, op)) {
        if (op.empty()) {
            call += DrawingText(operand) + " ";
            continue;
        }
        if (op == "BI") {
            // Assigning rather than appending drops operands that stood before BI.
            call = "BI ";
            // Reads keys and values up to the next operator, which is taken to be ID without a
            // check. The data is then fetched at once, while the reader stands right behind that
            // operator.
            while (reader.Next(operand, op) && op.empty())
                call += DrawingText(operand) + " ";
            call += "ID " + HexText(reader.InlineImageData());
        } else {
            call += op;
        }
        Append(log, call);
        call.clear();
    }
    return log;
}

// Arrays nested `depth` deep around `inner`, as content and as logged.
std::string Nested(int depth, const std::string& inner)
{
    // Round parentheses choose the constructor that repeats a character; with braces the depth and
    // the bracket would become a string of two characters.
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}
// The inner text must bring its own trailing space: Logged(2, "1 ") gives "[ [ 1 ] ] ", ready for
// the operator's name to follow.
std::string Logged(int depth, const std::string& inner)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += "[ ";
    out += inner;
    for (int i = 0; i < depth; ++i)
        out += "] ";
    return out;
}

class ContentSyntax : public testing::Test {
protected:
    void SetUp() override
    {
        // Ends an application that may still be running from earlier in the process, so each test
        // gets a newly started one.
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
    }
    void TearDown() override { TerminateApp(); }

    // The core's log, or "FAIL after: " and what was logged before.
    std::string CoreLogOf(const std::string& bytes)
    {
        const CosDoc doc = CVqCoreApp::Instance().GetScratchCosDoc();
        // The memory stream is given a pointer into bytes, which belongs to the caller and
        // outlives the whole parse.
        VqASStm stm = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
        const CosObj stream =
            VqCosInitializeStream(doc, true, stm, 0, false, VqCosNewDict(doc, false, 1), VqCosNewNull(), -1);
        // Closed before the parser opens the stream object, so the parse relies on that object
        // alone and not on this handle.
        VqASStmClose(stm);
        CoreLog parser;
        const CosObj none{};
        // No row expects this text, so a stream that cannot be opened shows up as a mismatch
        // rather than as an empty log.
        if (!parser.Open(&stream, &none))
            return "OPEN FAILED";
        const bool ok = parser.Parse();
        parser.Close();
        // What was logged before a failure is kept, so a row also pins how far the core came: "1 w
        // (abc" still gives its 1 w.
        return ok ? parser.log : "FAIL after: " + parser.log;
    }
};

TEST_F(ContentSyntax, OneTableOfContentThroughTheCoreAndTheRenderer)
{
    struct Case {
        const char* name;
        // Rows with NUL inside give their length, since the literal alone would end at the first
        // one; the 13 of the form feed row takes in the closing NUL. Literals are split where the
        // next character would join the escape: "\0" "0" would become \00, and "\x01" "EI" would
        // take the E as a hex digit.
        std::string content;
        // Also the renderer's expected log, unless the row gives one of its own.
        std::string core;
        // What the renderer reads where it differs on purpose, and why.
        std::optional<std::string> drawing = std::nullopt;
    };
    // Image lengths follow from the dictionaries, each row of pixels rounded up to whole bytes.
    // The mask of 9 by 2 at one bit takes 2 bytes a row, 4 in all, so "A EI" is data. The indexed
    // image of 3 pixels at 4 bits takes 12 bits, so 2 bytes. The gray image of 5 by 1 takes 5
    // bytes, 01 20 45 49 20, and only the second EI ends it.
    const Case cases[] = {
        // Read alike.
        {"form feed and NUL separate tokens", std::string("1\f0\0" "0 RG\f1\0w", 13), "1 0 0 RG | 1 w"},
        {"+1 is a number", "+1 w", "1 w"},
        {".5 and -.5", ".5 -.5 m", "0.5 -0.5 m"},
        {"--5 is -5, as readers take it", "--5 w", "-5 w"},
        {"a number ends where its characters do", "1 2m 3.5.5 4-4 l", "1 2 m | 3.5 4 l"},
        {"a name with #00 keeps it as written", "/A#00B /C#41 MP", "/A#2300B /CA MP"},
        {"a string with a lone CR or CR LF reads LF", "(a\rb\r\nc) Tj", "(a\\x0Ab\\x0Ac) Tj"},
        {"escapes", "(\\101\\q\\\nz\\(\\)) Tj <41 4> Tj", "(Aqz()) Tj | (A@) Tj"},
        {"an inline image whose data holds EI", "BI /W 6 /H 1 ID \x01" "EI\x02\x03\x04 EI Q",
         "BI /W 6 /H 1 ID 014549020304 | Q"},
        // Where the dictionary gives the data's length, the data is that many
        // bytes if EI follows them, as other readers take it.
        {"an inline image whose samples run into EI", "BI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x20\x30\x40" "EI Q",
         "BI /W 2 /H 2 /BPC 8 /CS /G ID 10203040 | Q"},
        {"an inline image whose samples hold EI between white space", "BI /W 5 /H 1 /BPC 8 /CS /G ID \x01 EI EI Q",
         "BI /W 5 /H 1 /BPC 8 /CS /G ID 0120454920 | Q"},
        {"a mask and an indexed image sized by their dictionaries",
         "BI /IM true /W 9 /H 2 ID A EI EI BI /W 3 /H 1 /BPC 4 /CS [/I /RGB 1 <00FF>] ID \x01\x45" "EI Q",
         "BI /IM true /W 9 /H 2 ID 41204549 | BI /W 3 /H 1 /BPC 4 /CS [ /I /RGB 1 (\\x00\\xFF) ] ID 0145 | Q"},
        {"a filtered inline image with its length", "BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx /L 3 ID 7F>EI Q",
         "BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx /L 3 ID 37463E | Q"},
        {"more bytes than the dictionary asks for, up to EI", "BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\x30 EI Q",
         "BI /W 2 /H 1 /BPC 8 /CS /G ID 102030 | Q"},
        {"fewer bytes than the dictionary asks for, up to EI", "BI /W 4 /H 1 /BPC 8 /CS /G ID \x10\x20 EI Q",
         "BI /W 4 /H 1 /BPC 8 /CS /G ID 1020 | Q"},
        {"comments end at the line end", "1 w%2 w\r3 w", "1 w | 3 w"},
        {"keywords and nested operands", "/P << /A [1 true null] >> BDC EMC [(a) -1 (b)] TJ",
         "/P <<>> BDC | EMC | [ (a) -1 (b) ] TJ"},
        // Read differently, on purpose.
        {"editing keeps what is nested deeper than drawing reads", Nested(33, "1") + " n",
         Logged(33, "1 ") + "n", Logged(32, "") + "n"},
        {"the core saturates to its fixed-point numbers", "40000 w", "32768 w", "40000 w"},
        {"the core takes operators letter by letter", "0 0 m 5 5 l hS ", "0 0 m | 5 5 l | h | S",
         "0 0 m | 5 5 l | hS"},
        {"editing stops at a string without its end", "1 w (abc", "FAIL after: 1 w", "1 w"},
        {"editing stops at a bad hexadecimal digit", "<4G> Tj 1 w", "FAIL after: ", "(@) Tj | 1 w"},
        {"editing stops at a lone >", "> 1 w", "FAIL after: ", "1 w"},
        {"editing stops at an operator inside an array", "[1 x 2] 0 d", "FAIL after: ", "[ 1 2 ] 0 d"},
        {"editing stops at an inline image without EI", "BI /W 1 ID abc", "FAIL after: ", "BI /W 1 ID 616263"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoreLogOf(c.content), c.core);
        // A row that names a difference pins both sides, so a change that makes the two readers
        // agree there fails as well.
        EXPECT_EQ(DrawingLog(c.content), c.drawing ? *c.drawing : c.core);
    }
}

// Content handed over in blocks of the given size.
class Blocks final : public vq::syntax::ByteSource {
public:
    // Keeps a view and not a copy, so the content must outlive this object. The size must be above
    // zero, or the first block would already be empty.
    Blocks(std::string_view bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::string_view NextBlock() override
    {
        // substr cuts the last block to what is left: ten bytes in sevens come as 7 and 3. After
        // that each block is empty, the only sign of the end that this source gives.
        const std::string_view block = bytes_.substr(0, size_);
        bytes_.remove_prefix(block.size());
        return block;
    }

private:
    std::string_view bytes_;
    std::size_t size_;
};

// Writes each token as kind:fault:text@offset, so a cut that changes only a fault or a position is
// noticed too.
template <class Lexer>
std::string Tokens(Lexer& lexer)
{
    std::string out;
    vq::syntax::Token token;
    while (lexer.Next(token)) {
        out += std::to_string(static_cast<int>(token.kind)) + ":" + std::to_string(static_cast<int>(token.fault)) +
               ":" + std::string(token.text) + "@" + std::to_string(token.offset) + " ";
        // Hands back the tail of a keyword, as a parser does that takes h and S as two operators;
        // the next token should then be S, one byte further on.
        if (token.text == "hS")
            lexer.Unread("S");
        if (token.text == "ID") {
            std::string data;
            // The result is not checked; the data and the offset after it go into the text
            // instead, so the place where reading resumes is compared as well.
            lexer.InlineImageData(&data);
            out += "[" + data + "]@" + std::to_string(lexer.Offset()) + " ";
        }
    }
    return out;
}

TEST(ContentLexer, TokensAreTheSameHoweverTheContentIsCut)
{
    // Holds the sequences that a cut could break: a #41 in a name, an escaped parenthesis, a
    // backslash before CR LF, a lone CR, <<, >> and EI. Blocks of one byte cut between every two
    // characters of them.
    const std::string content = "q 1 0 0 1 -2.5 +3 cm /Na#41me (lit\\)er\\\r\nal\r(x)) <4 1 > [1 [2]] <</K /V>> "
                                "hS % a comment\n BI /W 2 ID ab\nEI\r\nQ BI /W 3 /H 1 /CS /G /BPC 8 ID xyzEI "
                                "BI /W 4 /H 1 /CS /G /BPC 8 ID xy EI Q";
    vq::syntax::CVqContentLexer whole(content);
    // The uncut reading is only a reference for sameness; the searches at the end check that it is
    // also right in the places that matter.
    const std::string expected = Tokens(whole);
    for (std::size_t size : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(size);
        // A source is used up by one reading, so each size gets a new one.
        Blocks blocks(content, size);
        vq::syntax::CVqContentLexer cut(blocks);
        EXPECT_EQ(Tokens(cut), expected);
    }
    // The keyword handed back is read again from where it stood.
    const std::string keyword = std::to_string(static_cast<int>(vq::syntax::TokenKind::kKeyword)) + ":0:";
    // The offset is looked up rather than written as a number, so it stays right when text before
    // the keyword changes.
    const std::size_t at = content.find("hS");
    EXPECT_NE(expected.find(keyword + "hS@" + std::to_string(at) + " " + keyword + "S@" + std::to_string(at + 1)),
              std::string::npos);
    // This image gives no height, so its data runs up to EI, and the line feed before EI is not
    // part of it.
    EXPECT_NE(expected.find("[ab]"), std::string::npos);
    // Exactly as many bytes as the dictionary asks for; fewer, and the
    // bytes read are handed back for the search for EI.
    EXPECT_NE(expected.find("[xyz]"), std::string::npos);
    // Four bytes are asked for, but after "xy E" there is no EI, so the search from the start of
    // the data finds it after xy.
    EXPECT_NE(expected.find("[xy]"), std::string::npos);
}

// A CMap handler that writes down what it is handed.
struct Entries final : vq::syntax::CMapHandler {
    std::vector<std::string> log;
    bool CodeSpace(std::uint32_t low, std::uint32_t high, int bytes) override
    {
        log.push_back("space " + Code(low, bytes) + "-" + Code(high, bytes));
        return true;
    }
    // A CID range arrives as one call with the CID of its first code, so <0000> to <00FF> makes a
    // single entry.
    bool Cids(std::uint32_t low, std::uint32_t high, int bytes, std::uint32_t cid) override
    {
        log.push_back("cid " + Code(low, bytes) + "-" + Code(high, bytes) + " " + std::to_string(cid));
        return true;
    }
    // Text arrives code by code, even from a range: <0140> to <0142> makes three calls.
    bool Text(std::uint32_t code, int bytes, const std::u16string& text) override
    {
        std::string units;
        // Works on UTF-16 units, so a character outside the basic plane shows as its surrogate
        // pair, such as D835DC00.
        for (char16_t u : text) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(u));
            units += hex;
        }
        log.push_back("text " + Code(code, bytes) + " " + units);
        return true;
    }
    static std::string Code(std::uint32_t code, int bytes)
    {
        char hex[16];
        // Two digits for each byte keep codes of different lengths apart: 1 logs as 01 in one byte
        // and as 0001 in two.
        std::snprintf(hex, sizeof hex, "%0*X", bytes * 2, code);
        return hex;
    }
};

std::vector<std::string> Read(const std::string& cmap, vq::syntax::CMapOptions options = {})
{
    Entries entries;
    vq::syntax::ReadCMap(cmap, entries, options);
    return entries.log;
}

TEST(CMapReader, SectionsOfEveryKind)
{
    struct Case {
        const char* name;
        std::string cmap;
        std::vector<std::string> entries;
    };
    // Entries must match in order and number, and an empty list means that no callback came. In
    // the array row the range spans four codes but only two strings come before the name, so just
    // 30 and 31 get a text.
    const Case cases[] = {
        {"code spaces of one to four bytes",
         "/CIDInit /ProcSet findresource begin 4 begincodespacerange <00> <80> <8140> <9FFC> <A1A1A1> <FEFEFE> "
         "<00000000> <0000FFFF> endcodespacerange",
         {"space 00-80", "space 8140-9FFC", "space A1A1A1-FEFEFE", "space 00000000-0000FFFF"}},
        {"a code of five bytes is none", "1 begincodespacerange <0000000000> <00FFFFFFFF> endcodespacerange", {}},
        {"bfchar, entries on one line", "2 beginbfchar <01> <0041> <02> <D835DC00> endbfchar",
         {"text 01 0041", "text 02 D835DC00"}},
        {"bfrange counts the last unit up", "1 beginbfrange <0140> <0142> <00660066> endbfrange",
         {"text 0140 00660066", "text 0141 00660067", "text 0142 00660068"}},
        {"bfrange with an array, one string per code",
         "1 beginbfrange <30> <33> [<0041> <0058> /notastring] endbfrange", {"text 30 0041", "text 31 0058"}},
        {"bfrange across the last byte", "1 beginbfrange <00FF> <0101> <0041> endbfrange",
         {"text 00FF 0041", "text 0100 0042", "text 0101 0043"}},
        {"a range whose high code is below its low one maps nothing",
         "1 beginbfrange <50> <4F> <0041> endbfrange 1 begincidrange <50> <4F> 3 endcidrange", {}},
        {"overlapping ranges are handed over in order, the later to win",
         "2 begincidrange <0000> <00FF> 1 <0010> <0020> 500 endcidrange",
         {"cid 0000-00FF 1", "cid 0010-0020 500"}},
        {"cidchar and CIDs out of range",
         "5 begincidchar <01> 65535 <02> 65536 <03> -1 <04> 1.5 <05> 99999999999999999999 endcidchar",
         {"cid 01-01 65535"}},
        {"whatever the lines", "1 beginbfchar\n<01>\n<0041>\r\n<02> <0042> endbfchar", {"text 01 0041", "text 02 0042"}},
        {"an odd last byte of a text is a unit", "1 beginbfchar <01> <41> endbfchar", {"text 01 0041"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.cmap), c.entries);
    }
}

TEST(CMapReader, ManyWideRangesStopAtTheEntryBound)
{
    // Ten thousand ranges of 65,536 codes each would hand over 655 million
    // entries; the bound stops the reading at a million.
    std::string cmap = "10000 beginbfrange\n";
    for (int i = 0; i < 10000; ++i)
        cmap += "<0000> <FFFF> <0041>\n";
    cmap += "endbfrange";
    struct Counting final : vq::syntax::CMapHandler {
        std::size_t texts = 0;
        // Returns true each time, so the stop comes from the reader's own bound and not from the
        // handler.
        bool Text(std::uint32_t, int, const std::u16string&) override { return ++texts, true; }
    } counting;
    // The result is the number of entries handed over. 1 << 20 is 1,048,576, exactly 16 of the
    // ranges of 65,536 codes.
    EXPECT_EQ(vq::syntax::ReadCMap(cmap, counting), std::size_t{1} << 20);
    EXPECT_EQ(counting.texts, std::size_t{1} << 20);
}

TEST(PDContentLink, WithoutTheContentLayerEverythingIsRefused)
{
    // A library that never started has no content layer plugged in: its
    // pages and finders are refused, never read through a null link.
    CVqPDContentLink standIn;
    // Acquire succeeds even here; the refusal comes from the calls that need the layer.
    EXPECT_TRUE(standIn.Acquire(nullptr));
    EXPECT_EQ(standIn.GetCodeLength(nullptr, reinterpret_cast<const ASUns8*>("a"), 1), -1);
    // Looks at the last report only, so it has to come before the further refused calls.
    EXPECT_EQ(vqtest::LastReport(), "The page content layer is not available.");
    std::vector<char> bytes;
    EXPECT_FALSE(standIn.WriteContent(nullptr, nullptr, &bytes, nullptr));
    // This refusal is an exception, where the calls above answer with -1 or false.
    EXPECT_THROW(standIn.CreateFont(nullptr), CVqException);
}

}  // namespace
