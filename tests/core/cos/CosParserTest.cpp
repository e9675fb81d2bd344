// The object parser: what each piece of syntax becomes, the limits it
// enforces, the chain of reasons a failure leaves, and the unchanged flag of
// what it reads.

#include "core/cos/CVqCosParser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/as/CVqPDFStream.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjDict.h"
#include "core/cos/CVqCosObjName.h"
#include "tests/support/Bounded.h"
#include "tests/core/cos/CosReaderSupport.h"

namespace {

using vqtest::Describe;

// Feeds short pieces of PDF syntax from memory to the object store of an empty document and checks
// what comes back. Parse takes one object from the bytes and returns a Result holding the outcome,
// the text Describe makes of the object, and the reports added to the global error list meanwhile.
// Tests that need the object itself, not its text, call ParseObject directly on a stream of their
// own. SetUp creates a document for each test and TearDown closes it, so objects must not be used
// beyond the test that read them.
class CosParserTest : public vqtest::CoreFilesTest {
protected:
    void SetUp() override { doc = VqCosDocCreate(0); }
    void TearDown() override { VqCosDocClose(doc); }

    struct Result {
        bool ok = false;
        // Which of the two it holds depends on ok, so a failed expectation that prints text shows
        // why the parse failed.
        std::string text;       // the object, or the reasons recorded
        // Stays 0 unless the parse was nested and met a closing mark.
        ASUns16 mark = 0;
        ASInt64 position = 0;   // of the source afterwards
        std::vector<vqtest::SeenReport> reports;
    };

    // Parses one object from `input`; with `nested`, as an element would be.
    Result Parse(const std::string& input, bool nested = false)
    {
        // The size is passed explicitly so that a zero byte in the input counts as data and does
        // not end it. The stream is built on the bytes of input, which outlives it here.
        CVqPDFStream source(input.data(), static_cast<ASInt64>(input.size()));
        // The error list is global and keeps growing, so its length is noted first; ReportsSince
        // then returns just what this parse added, not the reports of earlier rows or tests.
        const ASInt32 before = CVqLibError::EntryCount();
        Result r;
        CosObj obj;
        // A null mark pointer is what tells the parser it is at the top level; a non-null one
        // makes it behave as if reading an element of a container.
        r.ok = doc->GetStore()->ParseObject(&obj, &source, nested ? &r.mark : nullptr);
        r.position = source.Tell();
        // Collected before Describe runs, so that the list holds reports of the parse alone.
        r.reports = vqtest::ReportsSince(before);
        if (r.ok)
            r.text = Describe(obj);
        for (const auto& rep : r.reports)
            if (!r.ok)
                r.text += rep.description + ";";
        return r;
    }

    CosDoc doc = nullptr;
};

// Expected values are in the notation of Describe: reals with four decimals, string bytes outside
// printable ASCII as a backslash and two hex digits. So a CR LF kept in a string shows as \0d\0a,
// and the octal row reads \005 as one byte, shown as \05, followed by a plain 3.
TEST_F(CosParserTest, SyntaxBecomesTheseObjects)
{
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Some values worked out: 4294967292 is 2^32 - 4 and would turn into -4 if it were squeezed
    // into 32 bits. The odd hex digit 4 is completed with a zero to 0x40, which is @. In /A#7 B
    // the space is taken as the second hex digit with value zero, giving 0x70, the letter p, so
    // the name does not end there.
    const Row rows[] = {
        {"null", "null", "null"},
        {"keywords before a delimiter", "[true false null]", "[true false null]"},
        {"keyword leaves what follows", "truex", "true"},
        {"integer", "5\n", "5"},
        {"negative real", "-.5 ", "-0.5000"},
        {"real", ".5 ", "0.5000"},
        {"beyond 31 bits becomes a real of its value", "4294967292\n", "4294967292.0000"},
        {"beyond 32 bits becomes a real of its value", "[99999999999 -3000000000]",
         "[99999999999.0000 -3000000000.0000]"},
        {"real beyond the fixed range", "40000.5 ", "40000.5000"},
        {"name with escape", "/A#20B", "/A B"},
        {"name escape takes the next two bytes", "/A#7 B", "/ApB"},
        {"empty name", "/ ", "/"},
        {"name ends before a delimiter", "[/Ab/Cd]", "[/Ab /Cd]"},
        {"balanced parentheses", "(a(b)c)", "(a(b)c)"},
        {"octal escape", "(\\101)", "(A)"},
        {"octal escape of three digits at most", "(\\0053)", "(\\053)"},
        {"escaped line end continues", "(ab\\\ncd)", "(abcd)"},
        {"escaped CR LF continues", "(ab\\\r\ncd)", "(abcd)"},
        {"unknown escape drops the backslash", "(\\q)", "(q)"},
        {"escaped delimiters", "(\\(\\)\\\\)", "(()\\)"},
        {"line ends kept as they stand", "(a\r\nb)", "(a\\0d\\0ab)"},
        {"hex string over lines with odd digits", "<41 42\n4>", "<AB@>"},
        {"empty hex string", "<>", "<>"},
        {"reference", "12 0 R", "12 0 R"},
        {"reference above 65535", "[70000 3 R]", "[70000 3 R]"},
        {"two integers when R is on the next line", "[12 0]", "[12 0]"},
        {"dictionary", "<< /A 1 /B [2 (x)] >>", "<</A 1 /B [2 (x)]>>"},
        {"comment between key and value", "<< /A %c\n 1 >>", "<</A 1>>"},
        {"later duplicate key replaces in place", "<< /A 1 /B 2 /A 3 >>", "<</A 3 /B 2>>"},
        {"null value removes the key", "<< /A 1 /B 2 /A null >>", "<</B 2>>"},
        {"key without a value", "<< /A 1 /B >>", "<</A 1>>"},
        {"dictionary followed by stream outside a file", "<< /Length 3 >>\nstream\nabc", "<</Length 3>>"},
        {"nested containers", "[[<< /K [1 [2]] >>]]", "[[<</K [1 [2]]>>]]"},
        // As every reader reads them: signs, NUL and form feed as white
        // space, names in a code page of their own, tokens on lines and
        // comments of their own.
        {"plus signs", "[+5 +.5]", "[5 0.5000]"},
        {"form feed between tokens", "[1\f2]", "[1 2]"},
        {"zero byte between tokens", std::string("[1\0 2]", 6), "[1 2]"},
        {"bytes above 127 in names", "[/Caf\xE9 /\xCB\xCE\xCC\xE5]", "[/Caf\xE9 /\xCB\xCE\xCC\xE5]"},
        {"bytes above 127 escaped in a name", "/#CB#CE#CC#E5 ", "/\xCB\xCE\xCC\xE5"},
        {"R on the next line", "[12 0\nR]", "[12 0 R]"},
        {"a reference's tokens on lines of their own", "[12\r\n0\r\nR\r\n]", "[12 0 R]"},
        {"a reference's tokens apart by CR alone", "[12\r0\rR]", "[12 0 R]"},
        {"comments between a reference's tokens", "[12 % one\n0%two\rR]", "[12 0 R]"},
        {"two integers and a name on lines of their own", "[12\n0\n/R]", "[12 0 /R]"},
        {"every token of a dictionary on a line of its own", "<<\n/A\n12\n0\nR\n/B\n[\n1\n]\n>>",
         "<</A 12 0 R /B [1]>>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result r = Parse(row.input);
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, row.expected);
    }
}

// Reasons are matched as substrings anywhere in the chain, so a row may name the innermost failure
// or one added further out. The two range rows sit exactly one past the limit: 4294967296 is 2^32
// and 65536 is 2^16.
TEST_F(CosParserTest, BadSyntaxFailsWithAReasonAndACodeOfTheObjectLayer)
{
    struct Row {
        const char* name;
        std::string input;
        std::string reason;
    };
    const Row rows[] = {
        {"truncated keyword", "nul", "'null' expected"},
        {"object header", "12 0 obj", "number expected"},
        {"end of dictionary at the top", ">>", "'>' required"},
        {"single closing angle", "> ", "'>' required"},
        {"dictionary key not a name", "<< 1 2 >>", "cos: VqCosDictPut error"},
        {"end of data", "  ", "cannot read character"},
        {"unterminated string", "(abc", "string:cannot read character"},
        {"backslash at the end", "(abc\\", "string:cannot read character"},
        {"unterminated hex string", "<414", "skipping white spaces"},
        {"name escape cut short", "/A#4", "cannot read 2nd hex character"},
        {"reference beyond 32 bits", "4294967296 0 R", "object number out of range"},
        {"generation beyond 16 bits", "1 65536 R", "object number out of range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result r = Parse(row.input);
        EXPECT_FALSE(r.ok);
        // Without a report the loop over codes below would check nothing. Being an ASSERT, it also
        // ends the test for the remaining rows.
        ASSERT_FALSE(r.reports.empty());
        EXPECT_TRUE(vqtest::SawReason(r.reports, "parser(position:")) << r.text;
        EXPECT_TRUE(vqtest::SawReason(r.reports, row.reason)) << r.text;
        for (const auto& rep : r.reports) {
            // "No error." was never the answer: every reason has a code of
            // the object layer (system 1 or 2).
            const ASErrorCode system = (rep.code >> 16) & 0xFF;
            // The system is in bits 16 to 23 of the code: 0x4002000E shifted right by 16 is
            // 0x4002, and masked with 0xFF it is 2.
            EXPECT_TRUE(system == 1 || system == 2) << rep.description << std::hex << " " << rep.code;
        }
    }
}

// For a nested read a closing mark is a success without an object, and the mark says which
// container it ends. The same >> at the top level fails, as the rows of bad syntax show.
TEST_F(CosParserTest, EndMarksAreReportedToNestedReadsOnly)
{
    Result r = Parse(">>", true);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.mark, CVqCosParser::kDictEnd);
    r = Parse("]", true);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.mark, CVqCosParser::kArrayEnd);
    // At the top level "]" succeeds and leaves the output alone.
    r = Parse("]");
    EXPECT_TRUE(r.ok);
    // Describe prints the untouched, default-constructed CosObj as null.
    EXPECT_EQ(r.text, "null");
}

TEST_F(CosParserTest, LimitsOfStringsNamesAndNesting)
{
    const std::string longest(CVqCosParser::kMaxLiteralBytes, 'a');
    Result r = Parse("(" + longest + ")");
    EXPECT_TRUE(r.ok);
    // The two extra characters are the parentheses; the letter a is printable, so Describe gives
    // one character per byte.
    EXPECT_EQ(r.text.size(), longest.size() + 2);
    // One byte over the limit fails the whole parse, unlike the hex string below, which is cut
    // short and still succeeds.
    r = Parse("(" + longest + "a)");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(vqtest::SawReason(r.reports, "string:String is larger than implementation limit"));

    // 70,000 pairs keep 65,535 bytes, without a message.
    std::string hex = "<";
    for (int i = 0; i < 70000; ++i)
        hex += "41";
    r = Parse(hex + ">");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.reports.empty());
    // Each pair 41 is the printable letter A, so the text is as long as the kept bytes plus the
    // two angle brackets.
    EXPECT_EQ(r.text.size(), CVqCosParser::kMaxNameBytes + 2);

    // A name too long for an atom has none, and keeps its bytes, up to the
    // limit of a name.
    for (const std::size_t length : {std::size_t{128}, std::size_t{70000}}) {
        SCOPED_TRACE(length);
        const std::string bytes(length, 'n');
        const std::string text = "/" + bytes;
        CVqPDFStream from(text.data(), static_cast<ASInt64>(text.size()));
        CosObj name;
        ASSERT_TRUE(doc->GetStore()->ParseObject(&name, &from, nullptr));
        EXPECT_EQ(VqCosNameValue(name), ASAtomNull);
        // The substr covers both lengths: 128 bytes are below the limit and come back whole, while
        // 70000 are cut to kMaxNameBytes.
        EXPECT_EQ(CosNameKeptBytes(*doc->GetStore(), *CosObjGetElement(name)),
                  bytes.substr(0, CVqCosParser::kMaxNameBytes));
    }

    // Nesting: the deepest allowed parses, one more level is refused.
    const int deepest = CVqCosParser::kMaxNesting;
    // Only success is checked, because Describe stops at depth 64 and its text could not show the
    // full nesting.
    r = Parse(std::string(deepest, '[') + std::string(deepest, ']'));
    EXPECT_TRUE(r.ok);
    r = Parse(std::string(deepest + 1, '[') + std::string(deepest + 1, ']'));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(vqtest::SawReason(r.reports, "objects nested too deeply"));
    // Far deeper input ends in the same refusal, not in a stack overflow.
    r = Parse(std::string(1000000, '['));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(vqtest::SawReason(r.reports, "objects nested too deeply"));
    // Nested dictionary openings get the same treatment as arrays. The reason is left unchecked;
    // what matters is that the parser returns with a failure.
    r = Parse(std::string(200000, '<') + "<");
    EXPECT_FALSE(r.ok);
}

TEST_F(CosParserTest, ADictionaryOfManyKeysTooLongForAnAtomIsReadInBoundedTime)
{
    // Keys alike but for their last bytes, each compared with every other
    // one would take minutes.
    std::string dict = "<<";
    // 128 bytes are already too many for an atom, so keys of 140 bytes and more must be told apart
    // by their bytes, and they differ only after the shared stem.
    const std::string stem(140, 'k');
    // Comparing all pairs would take about 800 million comparisons, each running through the 140
    // equal bytes first.
    constexpr int kKeys = 40000;
    for (int i = 0; i < kKeys; ++i)
        dict += "/" + stem + std::to_string(i) + " " + std::to_string(i) + "\n";
    // Repeats the key ending in 7 with a string value. It must replace the integer 7 without
    // adding an entry, so the count stays at kKeys.
    dict += "/" + stem + "7 (again) >>";
    const std::string found = vqtest::RunBounded(
        [&]() -> std::string {
            CVqPDFStream source(dict.data(), static_cast<ASInt64>(dict.size()));
            CosObj obj;
            if (!doc->GetStore()->ParseObject(&obj, &source, nullptr))
                return "does not parse";
            int count = 0;
            VqCosObjEnum(
                obj, [](CosObj, CosObj, void* n) -> ASBool { return ++*static_cast<int*>(n) > 0; }, &count);
            CosObj again;
            // A string under the repeated key proves that the later value won; an integer would
            // mean the first one was kept.
            if (count != kKeys || !CosDictGetByName(obj, stem + "7", &again) || VqCosObjGetType(again) != CosString)
                return "the keys do not stay apart: " + std::to_string(count);
            return "";
        },
        {.cpuMilliseconds = 20000});
    EXPECT_EQ(found, "");
}

// The string is never closed, so it swallows the >> and ] and runs to the end of the data. The
// string, the dictionary value and the array value then each add a reason on the way out.
TEST_F(CosParserTest, AFailureDeepInsideLeavesAChainOfReasonsInnermostFirst)
{
    const Result r = Parse("[ << /A (abc >> ]");
    ASSERT_FALSE(r.ok);
    std::vector<std::string> reasons;
    // Cuts off the position prefix up to and including "):", so the comparison does not depend on
    // byte offsets.
    for (const auto& rep : r.reports)
        reasons.push_back(rep.description.substr(rep.description.find("):") + 2));
    const std::vector<std::string> expected = {"string:cannot read character",
                                               "cannot load required Cos object (value)",
                                               "cannot read required Cos object (array value)"};
    EXPECT_EQ(reasons, expected);
    // The code of the innermost failure travels outwards.
    for (const auto& rep : r.reports)
        EXPECT_EQ(rep.code, 0x4002000Eu) << rep.description;
}

TEST_F(CosParserTest, WhatIsReadIsUnchangedAndItsContainersOwnIt)
{
    CVqPDFStream source("<< /K [1 (s) /N << /D 2.5 >>] /R 3 0 R >>", -1);
    CosObj dict;
    ASSERT_TRUE(doc->GetStore()->ParseObject(&dict, &source, nullptr));
    // Every object, nested ones included, reads as unchanged.
    std::vector<CosObj> all = {dict};
    // The list doubles as a work queue: containers append their contents while it is being walked.
    // It must be walked by index with the size read again each time, since push_back may move the
    // elements and invalidate iterators.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(CosObjIsChanged(all[i]), 0) << Describe(all[i]);
        CosType type = CosNull;
        // The own type of a reference is the reference itself, so 3 0 R is counted as one object
        // and not followed.
        CosObjGetOwnType(all[i], &type);
        if (type == CosDict || type == CosArray)
            VqCosObjEnum(
                all[i],
                [](CosObj a, CosObj b, void* v) -> ASBool {
                    auto* list = static_cast<std::vector<CosObj>*>(v);
                    list->push_back(a);
                    // For a dictionary the callback gets key and value; for an array the element
                    // comes first and the second argument is null, which must not be counted.
                    if (!CosObjIsNull(b))
                        list->push_back(b);
                    return 1;
                },
                &all);
    }
    // The outer dictionary is 1, its two keys and two values make 5, the four array elements 9,
    // and the key and value of the inner dictionary 11. A wrong total would mean the flag check
    // above missed some objects.
    EXPECT_EQ(all.size(), 11u);
    const CosObj k = VqCosDictGet(dict, VqASAtomFromString("K"));
    EXPECT_EQ(VqCosObjEqual(VqCosObjGetOwner(k), dict), 1);
    // A change marks the containers up the chain, as for any object.
    VqCosArrayInsert(k, 0, VqCosNewInteger(doc, 0, 7));
    EXPECT_EQ(CosObjIsChanged(dict), 1);
}

}  // namespace
