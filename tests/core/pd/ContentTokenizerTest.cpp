// The content tokenizer: token boundaries, string and name decoding,
// numbers, streams read as one sequence, and hostile content refused
// without overruns.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqContentParser.h"

// Runs a content parser over small in-memory content and compares a text log of its operator calls
// with the expected one. Recorder's handlers turn the operand stack into that text, and the
// fixture restarts the application around each test and wraps bytes as Cos streams, single or in
// an array. Run opens, parses and closes, then returns the log or a text that marks the failure.
// Error codes are read through LastCode straight after the run that set them, before another run
// can replace them.
extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

// Writes every operator call as its operands and its name, "|" between
// calls, so a case reads as the content it came from.
class Recorder : public CVqContentParser {
public:
    // Grows over the whole life of a Recorder and survives Close, so a caller that passes its own
    // can read it after Run. Give each parse a new one, or the logs run together.
    std::string log;

// Operators without an override here leave no entry of their own: BX EX logs just EX.
#define VQ_RECORD(handler, text) \
    ASBool handler() override { return Record(text); }
    VQ_RECORD(OpSaveGState, "q")
    VQ_RECORD(OpRestoreGState, "Q")
    VQ_RECORD(OpConcatMatrix, "cm")
    VQ_RECORD(OpSetLineWidth, "w")
    VQ_RECORD(OpSetDash, "d")
    VQ_RECORD(OpSetExtGState, "gs")
    VQ_RECORD(OpBeginText, "BT")
    VQ_RECORD(OpEndText, "ET")
    VQ_RECORD(OpSetFont, "Tf")
    VQ_RECORD(OpNextLine, "T*")
    VQ_RECORD(OpShowText, "Tj")
    VQ_RECORD(OpShowTextArray, "TJ")
    VQ_RECORD(OpSetFillColorN, "scn")
    VQ_RECORD(OpSetStrokeColor, "SC")
    VQ_RECORD(OpSetFillRGB, "rg")
    VQ_RECORD(OpMoveTo, "m")
    VQ_RECORD(OpLineTo, "l")
    VQ_RECORD(OpClosePath, "h")
    VQ_RECORD(OpAppendRect, "re")
    VQ_RECORD(OpStroke, "S")
    VQ_RECORD(OpFill, "f")
    VQ_RECORD(OpFillEvenOdd, "f*")
    VQ_RECORD(OpMarkPoint, "MP")
    VQ_RECORD(OpBeginMarkedProps, "BDC")
    VQ_RECORD(OpEndMarked, "EMC")
    VQ_RECORD(OpDoXObject, "Do")
    VQ_RECORD(OpEndCompat, "EX")
#undef VQ_RECORD
    // These take one operand each, as " hands them over.
    ASBool OpSetCharSpacing() override { return RecordTop("Tc"); }
    // Pops what Tc left below its own operand: for 1 2 (x) " the 2 goes to Tc first, then the 1
    // comes here.
    ASBool OpSetWordSpacing() override { return RecordTop("Tw"); }

private:
    // ASFixed holds 16 fraction bits, so -32768 prints as -0.5. Six significant digits round the
    // largest value, 0x7FFFFFFF or about 32767.99998, to 32768, which is why the saturated row
    // expects that number.
    static std::string Number(ASFixed f)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", f / 65536.0);
        return text;
    }
    // Prints the decoded bytes, with the brackets showing which form the string was written in.
    // <4142 5> decodes to 41 42 50 and prints as <ABP>. Backslashes and parentheses in the data
    // are not escaped again.
    static std::string Bytes(const ContentStringToken* s)
    {
        std::string out = s->isHex ? "<" : "(";
        for (ASInt32 i = 0; i < s->length; ++i) {
            const ASUns8 c = s->Bytes()[i];
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        return out + (s->isHex ? ">" : ")");
    }
    // A # or / within the name is itself printed as hex, so a decoded character can't pass for
    // syntax. In /A#4 the # starts no valid escape and stays a plain character, giving #23
    // followed by 4: /A#234.
    static std::string Name(const char* name)
    {
        std::string out = "/";
        for (const char* p = name; *p; ++p) {
            // Where char is signed, a byte above 7F would otherwise widen to a negative int, and
            // %02X would print FFFFFF in front of its digits.
            const auto c = static_cast<ASUns8>(*p);
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%02X", c);
            out += c > 32 && c < 127 && c != '/' && c != '#' ? std::string(1, *p) : std::string(hex);
        }
        return out;
    }
    // A finished dictionary prints as <<>> whatever it holds, so these logs show that it takes one
    // stack entry but not its contents. An unexpected type prints ? and makes the comparison fail.
    static std::string Text(const ContentToken& t)
    {
        switch (t.type) {
        case kTokenNull: return "null";
        case kTokenName: return Name(t.name);
        case kTokenNumber: return Number(t.number);
        case kTokenString: return Bytes(t.string);
        case kTokenArrayBegin: return "[";
        case kTokenArrayEnd: return "]";
        case kTokenDictBegin: return "<<";
        case kTokenDict: return "<<>>";
        case kTokenBoolean: return t.boolean ? "true" : "false";
        case kTokenInlineImageBegin: return "BI";
        default: return "?";
        }
    }
    void Append(const std::string& call)
    {
        log += (log.empty() ? "" : " | ") + call;
    }
    // Index 0 is the bottom of the stack, so operands print in the order they were written. The
    // stack is cleared last, since otherwise they would show up again in front of the next
    // operator.
    ASBool Record(const char* op)
    {
        std::string call;
        for (ASInt32 i = 0; i < GetStackTop(); ++i)
            call += Text(GetToken(i)) + " ";
        Append(call + op);
        return ClearStack();
    }
    // Takes one operand and leaves the rest, because clearing the stack in Tc would lose the
    // operand that Tw still needs. With an empty stack it logs nothing and reports failure.
    ASBool RecordTop(const char* op)
    {
        ContentToken t;
        if (!Pop(&t))
            return false;
        Append(Text(t) + " " + op);
        return true;
    }
};

// Gives 0 when no error is on record.
ASErrorCode LastCode()
{
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    return last ? last->Code() : 0;
}

class ContentTokenizer : public testing::Test {
protected:
    void SetUp() override
    {
        // Ends an application that an earlier test may have left running. The result is ignored,
        // as there may be none to end.
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
        // Fetched anew for each test, because TearDown ends the application that hands the
        // document out.
        doc_ = CVqCoreApp::Instance().GetScratchCosDoc();
    }
    void TearDown() override { TerminateApp(); }

    CosObj Stream(const std::string& bytes)
    {
        VqASStm stm = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
        const CosObj s =
            VqCosInitializeStream(doc_, true, stm, 0, false, VqCosNewDict(doc_, false, 1), VqCosNewNull(), -1);
        // Closed before the parser reads the object, so the tests count on the Cos stream not
        // needing its source any longer.
        VqASStmClose(stm);
        return s;
    }
    CosObj Array(const std::vector<std::string>& parts)
    {
        const CosObj array = VqCosNewArray(doc_, false, 0);
        // Inserting at the current length appends, which keeps the streams in the order of parts.
        for (const std::string& p : parts)
            VqCosArrayInsert(array, VqCosArrayLength(array), Stream(p));
        return array;
    }
    // The log of a parse, or "FAIL" (with what was logged before) when it failed.
    std::string Run(CosObj content, Recorder* recorder = nullptr)
    {
        Recorder local;
        Recorder& r = recorder ? *recorder : local;
        const CosObj none{};
        if (!r.Open(&content, &none))
            return "OPEN FAILED";
        // Kept until after Close, so the parser is closed whether or not the parse succeeded.
        const bool ok = r.Parse();
        r.Close();
        return ok ? r.log : "FAIL after: " + r.log;
    }
    std::string Run(const std::string& bytes) { return Run(Stream(bytes)); }

    CosDoc doc_ = nullptr;
};

TEST_F(ContentTokenizer, TokensOperatorsAndTheirBoundaries)
{
    struct Case {
        const char* name;
        std::string content;
        std::string log;
    };
    // A failing row still lists the calls made before the failure. Octal escapes take up to three
    // digits: \0053 is byte 05 and then the character 3. The inline image has the letters EI
    // inside its data, right after byte 01, ahead of the EI on its own line. The last row passes a
    // length of 7 because its content holds a zero byte.
    const Case cases[] = {
        {"rectangle under cm", "q 1 0 0 1 100 200 cm 0 0 10 10 re f Q",
         "q | 1 0 0 1 100 200 cm | 0 0 10 10 re | f | Q"},
        {"one-letter operator needs white after", "q/GS0 gs", "FAIL after: "},
        {"two-letter operator does not", "ET/F1 12 Tf", "ET | /F1 12 Tf"},
        {"l followed by S", "0 0 m 5 5 lS", "FAIL after: 0 0 m"},
        {"h never reads on", "0 0 m 5 5 l hS ", "0 0 m | 5 5 l | h | S"},
        {"final operator without line end", "0 0 m 1 1 l S", "0 0 m | 1 1 l | S"},
        {"f* and SC", "f* 1 SC", "f* | 1 SC"},
        {"literal strings nest", "(a(b)c) Tj", "(a(b)c) Tj"},
        {"octal escapes", "(\\101\\102C) Tj (\\1a) Tj (\\0053) Tj", "(ABC) Tj | (\\x01a) Tj | (\\x053) Tj"},
        {"other escapes", "(\\q\\n\\(\\)\\\\) Tj", "(q\\x0A()\\) Tj"},
        // A backslash joins one end of line; an end of line without one is LF.
        {"line continuation", "(a\\\nb\\\r\nc\\\n\nd\re\r\nf) Tj", "(abc\\x0Ad\\x0Ae\\x0Af) Tj"},
        {"hex strings, odd digit and blanks", "<4142 5> Tj <> Tj", "<ABP> Tj | <> Tj"},
        {"bad hex digit", "<4G> Tj", "FAIL after: "},
        {"unterminated string", "(abc", "FAIL after: "},
        {"#xx in names", "/A#20B /A#2FB /A#4 MP", "/A#20B /A#2FB /A#234 MP"},
        {"delimiters end a name", "/a%c\n/b MP /c{d} MP", "FAIL after: /a /b MP"},
        {"an empty name", "/ /b MP", "/ /b MP"},
        {"signed and bare numbers", "-.5 -- . 3. -007 0.25 w", "-0.5 0 0 3 -7 0.25 w"},
        {"large numbers saturate", "40000 -40000 32767.5 w", "32768 -32768 32767.5 w"},
        {"keywords", "true false TRUE FALSE null MP", "true false true false null MP"},
        {"comment at the end", "0 0 m % the end", "0 0 m"},
        {"comment between tokens", "0 0 m %x\n5 5 l", "0 0 m | 5 5 l"},
        {"dictionary kept as one entry", "/Span << /MCID 3 /A [1 2] >> BDC EMC", "/Span <<>> BDC | EMC"},
        {"lone >> ignored", ">> 1 w", "1 w"},
        {"lone >", "> 1 w", "FAIL after: "},
        {"arrays stay as their elements", "[(A) -500 (B)] TJ [3] 0 d", "[ (A) -500 (B) ] TJ | [ 3 ] 0 d"},
        {"' shows on the next line", "(x) '", "T* | (x) Tj"},
        {"\" sets spacing first", "1 2 (x) \"", "2 Tc | 1 Tw | T* | (x) Tj"},
        {"unknown operator fails", "/Foo xx 1 w", "FAIL after: "},
        {"unknown operator inside BX EX is skipped", "BX /Foo xx 1 w {} zz 2 w EX 3 w",
         "1 w | 2 w | EX | 3 w"},
        {"unknown operator after EX fails", "BX EX xx", "FAIL after: EX"},
        {"spellings read and ignored", "rx 1 w", "1 w"},
        {"inline image skipped by default", "BI /W 2 /H 1 /CS /G ID \x01\x45I\nEI Q",
         "Q"},
        {"inline image without EI", "BI /W 1 ID abc", "FAIL after: "},
        {"character out of range", "1 w ~ 2 w", "FAIL after: 1 w"},
        {"a leading + is a sign", "1 w +2 w", "1 w | 2 w"},
        {"zero bytes and form feeds are white space", std::string("1\0w\f2\fw", 7), "1 w | 2 w"},
    };
    for (const Case& c : cases) {
        // All rows share one expectation, so the row's name is what identifies a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.content), c.log);
    }
}

TEST_F(ContentTokenizer, StreamsOfAnArrayAreReadAsOne)
{
    // The streams join with nothing between them: the 1 that ends the first and the 0 that starts
    // the second make the number 10.
    EXPECT_EQ(Run(Array({"0 0 m 1", "0 10 l S"})), "0 0 m | 10 10 l | S");
    EXPECT_EQ(Run(Array({"", "", "1 w", ""})), "1 w");
    EXPECT_EQ(Run(Array({})), "");
    // A zero-initialised object counts as null content, which parses to an empty log and not to a
    // failure.
    EXPECT_EQ(Run(CosObj{}), "");
    EXPECT_EQ(Run(""), "");
    // Content longer than one read buffer, split across streams.
    std::string many;
    // 5000 times 4 bytes makes 20000 bytes for each stream.
    for (int i = 0; i < 5000; ++i)
        many += "1 w ";
    Recorder r;
    EXPECT_NE(Run(Array({many, many}), &r), "FAIL");
    std::size_t calls = 0;
    for (std::size_t at = 0; (at = r.log.find("1 w", at)) != std::string::npos; at += 3)
        ++calls;
    // Two streams of 5000 calls each; a call lost or split at a buffer edge or at the join would
    // change the count.
    EXPECT_EQ(calls, 10000u);
}

TEST_F(ContentTokenizer, StringOffsetsPointAtTheOpeningDelimiter)
{
    struct OffsetRecorder : Recorder {
        std::vector<ASInt64> offsets;
        // Replaces the logging handler to read the offset from the string token itself. PopString
        // already takes the operand off, so the stack needs no clearing here.
        ASBool OpShowText() override
        {
            const ContentStringToken* s = nullptr;
            if (!PopString(&s))
                return false;
            offsets.push_back(s->offset);
            return true;
        }
    } r;
    std::string filler(20000, ' ');
    Run(Array({"  (abc) Tj (A) Tj", filler + "(z) Tj"}), &r);
    // Offsets run on across streams. The first stream is 17 bytes long, with its strings at 2 and
    // 11, and the 20000 blanks of the second come before its string.
    EXPECT_EQ(r.offsets, (std::vector<ASInt64>{2, 11, 17 + 20000}));
}

TEST_F(ContentTokenizer, HostileTokensAreRefusedWithoutOverrun)
{
    // A number far longer than the work buffer.
    EXPECT_EQ(Run(std::string(5000, '7') + " w"), "FAIL after: ");
    // Length is what fails here: 40000 is too large for ASFixed as well, but it saturates.
    EXPECT_EQ(LastCode(), kVqErrInternalError);
    // A name is read whole up to the length the object parser keeps of one,
    // and cut there.
    EXPECT_EQ(Run("/" + std::string(600, 'a') + " MP"), "/" + std::string(600, 'a') + " MP");
    EXPECT_EQ(Run("/" + std::string(0xFFFF, 'a') + " MP"), "/" + std::string(0xFFFF, 'a') + " MP");
    // 0x10040 is 65600 letters, 65 more than the 65535 of the name above, which comes back whole.
    EXPECT_EQ(Run("/" + std::string(0x10040, 'a') + " MP").substr(0, 4), "FAIL");
    // 8001 operands without an operator.
    std::string operands;
    for (int i = 0; i < 8001; ++i)
        operands += "1 ";
    EXPECT_EQ(Run(operands + "w"), "FAIL after: ");
    EXPECT_EQ(LastCode(), kVqErrExceptionStackOverflow);
    // Each operand is two characters, so this keeps exactly 8000 of them, the most the stack
    // takes. A log that starts with operands and not with FAIL shows that they fit.
    EXPECT_EQ(Run(operands.substr(0, 2 * 8000) + "w").substr(0, 4), "1 1 ");
    // A string over the limit.
    EXPECT_EQ(Run("(" + std::string(0x40000, 'x') + ") Tj"), "FAIL after: ");
    // Content that is neither stream, array nor null.
    Recorder r;
    const CosObj number = VqCosNewInteger(doc_, false, 3);
    const CosObj none{};
    EXPECT_FALSE(r.Open(&number, &none));
    // Close succeeds even after Open has refused the content.
    EXPECT_TRUE(r.Close());
}

}  // namespace
