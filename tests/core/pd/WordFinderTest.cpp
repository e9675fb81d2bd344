// The word finder on small pages: how shown text is cut into words (breaks
// by characters, by positioning in text space, by TJ gaps), word quads,
// stopping an enumeration, form XObjects (including one that draws itself),
// long words, and the words of files made by outside tools against
// pdftotext -raw.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/pd/CVqPDWordFinder.h"
#include "tests/core/pd/TextFinderSupport.h"
#include "tests/support/LongNamesPdf.h"

namespace {

using vqtest::Fixed;
using vqtest::HostWords;
using vqtest::TextPageFile;
using vqtest::XObjectFixture;

// Adds nothing to its base, which supplies Open, OpenPath and dir_ to the tests below. They follow
// one path: content is put into a file, the file is opened, and a finder's words are compared with
// a fixed list or with pdftotext's output.
class WordFinderTest : public vqtest::PDPagesTest {};

// One row of a table: `what` labels a failure through SCOPED_TRACE, and `words` lists the expected
// words in content order, with the space that ends a word kept in it. `content` is a whole page
// content in the first test, but in the accent test it is just the part between BT and ET.
struct CutCase {
    const char* what;
    std::string content;
    std::vector<std::string> words;
};

// Word borders are judged by distance as well as by characters, so the rows come in pairs on
// either side of the break distance. That distance is two thirds of the font's space: Helvetica's
// space is 278 units, which gives about 185 units, or 2.22 points at size 12.
TEST_F(WordFinderTest, CutsShownTextIntoWordsInContentOrder)
{
    // Starts the body at (72, 700) in /F1 at size 12, so that the distances in the rows can be
    // worked out by hand. Rows that need another size, a Tm or a CTM write their whole content
    // themselves.
    const auto text = [](const std::string& body) { return "BT /F1 12 Tf 72 700 Td " + body + " ET"; };
    // A TJ number is in thousandths of the size and a negative one moves the text on. At size 12,
    // -300 opens 3.6 points, past 2.22, and parts "Hel" from "lo"; -100 opens 1.2 points and
    // leaves "Hello" whole. A Td counts from the start of the line, not from the end of the text:
    // "ab" is 13.344 wide. Spacing set by Tc follows the character before it, so 3 points after
    // "A" part it from "T", while "T" joins "wo" once its own gap is measured as too small to
    // stand alone.
    const std::vector<CutCase> cases = {
        {"a space ends the word it follows", text("(Hello world) Tj"), {"Hello ", "world"}},
        {"break characters at a string's start and end", text("(\\(hello\\)) Tj"), {"(", "hello)"}},
        {"strings shown one after another join", text("(foo) Tj (bar) Tj"), {"foobar"}},
        {"the apostrophe is no break", text("(don't) Tj"), {"don't"}},
        {"a TJ gap wider than 2/3 of a space", text("[(Hel) -300 (lo)] TJ"), {"Hel", "lo"}},
        {"a TJ gap narrower than 2/3 of a space", text("[(Hel) -100 (lo)] TJ"), {"Hello"}},
        {"a leading TJ number", text("[-900 (Hel) (lo)] TJ"), {"Hello"}},
        // A leading number moves the text as readers draw it: "Pro" (18.672
        // wide) stands 3 points on, where the Td continues it.
        {"a word kerned on after a leading TJ number", text("[-250 (Pro)] TJ 21.672 0 Td (vided) Tj"),
         {"Provided"}},
        {"a leading TJ number past the break distance", text("(ab) Tj [-300 (cd)] TJ"), {"ab", "cd"}},
        {"a new line", text("(One) Tj 0 -14 Td (Two) Tj"), {"One", "Two"}},
        {"a final break character leaves no empty word", text("(end.) Tj"), {"end."}},
        {"a column gap by Td", text("(Left) Tj 150 0 Td (Right) Tj"), {"Left", "Right"}},
        {"a move under the break distance (2.22 at size 12)", text("(ab) Tj 2 0 Td (cd) Tj"), {"abcd"}},
        // Size 1 under a text matrix of 12: a gap of 20 text space units is
        // 240 units on the page.
        {"a column gap at font size 1",
         "BT 12 0 0 12 72 700 Tm /F1 1 Tf (Column one) Tj 20.6667 0 Td (Column two) Tj ET",
         {"Column ", "one", "Column ", "two"}},
        {"a column gap by Tm", "BT /F1 12 Tf 1 0 0 1 72 700 Tm (Left) Tj 1 0 0 1 300 700 Tm (Right) Tj ET",
         {"Left", "Right"}},
        // Origins compare in user space: under a CTM that moves by 100, a Tm
        // that goes on where "ab" ends (13.344 further) continues the word.
        {"a Tm that continues the line under a CTM",
         "1 0 0 1 100 0 cm BT /F1 12 Tf 1 0 0 1 0 700 Tm (ab) Tj 1 0 0 1 13.344 700 Tm (cd) Tj ET", {"abcd"}},
        // "ab" ends at 85.344; the break distance is 2.22.
        {"a Tm a rounding past where the text ends",
         "BT /F1 12 Tf 1 0 0 1 72 700 Tm (ab) Tj 1 0 0 1 85.345 700 Tm (cd) Tj ET", {"abcd"}},
        {"a Tm a gap past where the text ends",
         "BT /F1 12 Tf 1 0 0 1 72 700 Tm (ab) Tj 1 0 0 1 88 700 Tm (cd) Tj ET", {"ab", "cd"}},
        {"a Tm that steps back", "BT /F1 12 Tf 1 0 0 1 72 700 Tm (ab) Tj 1 0 0 1 80 700 Tm (cd) Tj ET",
         {"ab", "cd"}},
        {"the quote operator begins a new line", "BT /F1 12 Tf 14 TL 72 700 Td (One) Tj (Two) ' ET",
         {"One", "Two"}},
        {"text before any font is passed over", "BT 72 700 Td (lost) Tj /F1 12 Tf (kept) Tj ET", {"kept"}},
        // Words parted by character spacing alone (Ghostscript writes
        // them so): 3 points at size 12 are 250 units, a space 278.
        {"a character spacing of most of a space", text("3 Tc (A T) Tj"), {"A ", "T"}},
        {"a character spacing as wide as a word gap", text("3 Tc (AT) Tj 0 Tc (wo) Tj"), {"A", "Two"}},
        {"a narrow character spacing", text("0.5 Tc (AT) Tj"), {"AT"}},
    };
    // Each row gets a document of its own, so no font, spacing or text position carries over from
    // the row before.
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The null check ends the test at once, because HostWords needs an open document to read.
        PDDoc doc = Open(TextPageFile(c.content));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(HostWords(doc), c.words);
    }

    // Ligature glyphs (by name or by their text) have no host code: their
    // letters keep the word whole.
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F3 20 0 R "
                             "/F4 21 0 R >> >>";
    // The form has its own fonts, objects 20 and 21, which are the two extra objects given last.
    // Code 0x8c is 140, named /fi by Differences, 0x8d is 141, /fl, and code 1 is /f_f_i. The
    // string literal is split after \x8c because C++ would otherwise read the letters "ce" as
    // further hex digits of the escape.
    PDDoc doc = Open(TextPageFile(
        "/X1 Do", {{"X1", form, "BT /F3 12 Tf 72 700 Td (of\x8c" "ce \x8dow) Tj /F4 12 Tf (\x01) Tj ET"}}, "", "", "",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
         "/BaseEncoding /WinAnsiEncoding /Differences [140 /fi /fl] >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding /Differences [1 /f_f_i] >> >>"}));
    ASSERT_NE(doc, nullptr);
    // "of", "fi" and "ce " make "office ". Then "fl" and "ow" are followed without a gap by "ffi"
    // from the other font, so a change of font alone must not end a word.
    EXPECT_EQ(HostWords(doc), (std::vector<std::string>{"office ", "flowffi"}));
}

// An accent glyph drawn back over its letter (as TeX places one over a
// dotless i, or a writer after the letter) is one character with it, in the
// host's encoding too, however the two are placed (kerned, moved by Td and
// raised, placed by Tm); an accent standing beside a letter stays, and one
// set before a narrow letter is that letter's, not the one before it.
TEST_F(WordFinderTest, AnAccentDrawnOverItsLetterIsOneCharacterWithIt)
{
    // In Times-Roman "na" is 11.328 points at size 12, the dieresis 3.996.
    const std::vector<CutCase> cases = {
        {"the accent first, the dotless i drawn back under it", "[(na) (\177) 333 (\020ve)] TJ", {"na\xEFve"}},
        {"the letter first, the accent drawn back over it", "[(caf) (e) 444 (\264)] TJ", {"caf\xE9"}},
        {"an accent beside its letter", "(a\177b) Tj", {"a\xA8" "b"}},
        {"an accent set a little behind the letter before its own", "[(na) 111 (\177) 389 (\020ve)] TJ",
         {"na\xEFve"}},
        {"the accent raised by Td, the letter moved back under it",
         "(na) Tj 11 1.5 Td (\177) Tj 0.328 -1.5 Td (\020ve) Tj", {"na\xEFve"}},
        {"the accent and the letter each placed by Tm",
         "1 0 0 1 72 700 Tm (na) Tj 1 0 0 1 83 701.5 Tm (\177) Tj 1 0 0 1 83.328 700 Tm (\020ve) Tj",
         {"na\xEFve"}},
    };
    // The numbers in the rows come from glyph widths in thousandths. The dieresis is 333 wide, so
    // 333 after it brings the dotless i back to the accent's own start; the letter e is 444 wide,
    // so 444 puts the acute exactly over it. In the Td row the steps 11 and 0.328 add up to
    // 11.328, where "na" ends, and the 1.5 of rise is taken back before the letter is shown.
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The font is named in the form's resources, so /F3 here is object 20, the one extra
        // object of the file.
        const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F3 "
                                 "20 0 R >> >>";
        // Differences puts the dotless i at code 16 and the dieresis at 127, which the rows write
        // in octal as \020 and \177. The acute, \264, needs no entry of its own, since
        // WinAnsiEncoding has it at that code.
        PDDoc doc = Open(TextPageFile("/X1 Do", {{"X1", form, "BT /F3 12 Tf 72 700 Td " + c.content + " ET"}}, "", "",
                                      "",
                                      {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type "
                                       "/Encoding /BaseEncoding /WinAnsiEncoding /Differences [16 /dotlessi 127 "
                                       "/dieresis] >> >>"}));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(HostWords(doc), c.words);
    }
}

// Damage in the middle of a page must cost no more than the text that depends on it. The words on
// both sides are the check: "before" shows that what was already read is kept, "after" that
// reading goes on.
TEST_F(WordFinderTest, WhatCannotBeReadLosesOnlyItsOwnText)
{
    // The text after the damage opens its own text object, sets its own font and gives its own
    // position, so it needs nothing from the middle part. It stands 100 points lower than
    // "before", which keeps the two from joining into one word.
    const auto page = [](const std::string& middle) {
        return "BT /F1 12 Tf 72 700 Td (before) Tj ET " + middle + " BT /F1 12 Tf 72 600 Td (after) Tj ET";
    };
    // The rows cover missing resources, a restore with nothing saved, an unknown operator, a stray
    // closing bracket, and operands of the wrong kind. Where a row shows text in a font that
    // cannot be found, that text is "lost" and must not turn up among the words.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a font missing from the resources", page("BT /F9 12 Tf 72 650 Td (lost) Tj ET")},
        {"an XObject missing from the resources", page("/Nope Do")},
        {"an unbalanced Q", page("Q")},
        {"an operator nobody knows", page("1 2 (y) jj")},
        {"a TJ without its array", page("BT /F1 12 Tf 72 650 Td 5 ] TJ ET")},
        {"an operator with operands of the wrong kind", page("BT (x) (y) Tf /F1 Td ET")},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        PDDoc doc = Open(TextPageFile(content));
        ASSERT_NE(doc, nullptr);
        // The whole list is compared, so an extra word from the damaged part fails the row just as
        // a missing one does.
        EXPECT_EQ(HostWords(doc), (std::vector<std::string>{"before", "after"}));
    }
}

// A font name is looked up in the form's own resources first and then in those of the page that
// draws it. The rows take the form's resources from present but lacking the font to absent
// altogether.
TEST_F(WordFinderTest, AFormFindsTheFontItsResourcesLackInThePageThatDrawsIt)
{
    // The page itself uses /F1 and the form /F2, so finding "Inside" shows that the name was
    // looked up for the form and not left over from the text before it.
    const std::string page = "BT /F1 12 Tf 72 700 Td (Before) Tj ET /X1 Do BT /F1 12 Tf 72 600 Td (After) Tj ET";
    // `dictEntries` is added to the form's dictionary, where the resources are varied, and `data`
    // is the form's content stream.
    struct FormCase {
        const char* what;
        std::string dictEntries;
        std::string data;
        std::vector<std::string> words;
    };
    // The last row asks for /F7, which neither the form nor the page has. Just the run shown in it
    // goes missing: "Inside", shown in /F2 earlier in the same text object, is still expected.
    const std::vector<FormCase> cases = {
        {"resources without the font", "/Resources << /ProcSet [/PDF /Text] >>",
         "BT /F2 12 Tf 72 650 Td (Inside) Tj ET", {"Before", "Inside", "After"}},
        {"no resources at all", "", "BT /F2 12 Tf 72 650 Td (Inside) Tj ET", {"Before", "Inside", "After"}},
        {"a font nobody has loses only its run", "/Resources << >>",
         "BT /F2 12 Tf 72 650 Td (Inside) Tj /F7 12 Tf (lost) Tj ET", {"Before", "Inside", "After"}},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The common part of the dictionary has a box as large as the page, so no text is cut away
        // by the form's box and the resources remain the sole difference between rows.
        PDDoc doc = Open(TextPageFile(page, {{"X1", "/Type /XObject /Subtype /Form /BBox [0 0 612 792] " +
                                                        c.dictEntries,
                                              c.data}}));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(HostWords(doc), c.words);
    }
}

// Corners of a word's quad, in user space.
ASFixedQuad QuadOf(PDDoc doc, int index)
{
    // `index` counts words in content order on page 0. Each call builds and destroys its own
    // finder, so calls do not depend on one another or on their order.
    PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
    PDWord* words = nullptr;
    ASInt32 count = 0;
    VqPDWordFinderAcquireWordList(finder, 0, nullptr, &words, nullptr, &count);
    // Starts at zero, so a missing word gives a defined quad. The failure is recorded with EXPECT
    // because gtest's ASSERT macros return without a value and cannot be used in a function that
    // returns one.
    ASFixedQuad quad{};
    EXPECT_GT(count, index);
    // Keeps the array from being read past its end when the word is missing, since EXPECT_GT above
    // does not stop the function.
    if (count > index) {
        EXPECT_TRUE(VqPDWordGetNthQuad(words[index], 0, &quad));
    }
    // The quad has been copied into a local by now, so it can be returned after the finder and its
    // word list are gone.
    VqPDWordFinderDestroy(finder);
    return quad;
}

// The word is shown in two strings, and its quad must run from the start of the first to the end
// of the second. An x of 0 is tried as well, because a position of zero must count as a real left
// edge and not as one still unset.
TEST_F(WordFinderTest, QuadCoversTheWordFromItsOriginAlsoAtTheLeftEdge)
{
    // Helvetica: A 667, b 556, c 500, d 556; box from -225 to 931.
    const double width = (667 + 556 + 500 + 556) * 0.01;
    // At size 10 a unit is 0.01 points, so the width is 2279 units or 22.79 points. The right edge
    // is thus expected at 22.79 for x 0 and at 72.79 for x 50.
    for (const double x : {0.0, 50.0}) {
        SCOPED_TRACE(x);
        const std::string content = "BT /F1 10 Tf " + std::to_string(x) + " 100 Td (Ab) Tj (cd) Tj ET";
        PDDoc doc = Open(TextPageFile(content));
        // Must hold before the quad is looked at: if the two strings were not joined, word 0 would
        // be "Ab" and its width would say nothing about the whole.
        ASSERT_EQ(HostWords(doc), std::vector<std::string>{"Abcd"});
        const ASFixedQuad q = QuadOf(doc, 0);
        EXPECT_NEAR(Fixed(q.tl.h), x, 0.01);
        EXPECT_NEAR(Fixed(q.bl.h), x, 0.01);
        EXPECT_NEAR(Fixed(q.tr.h), x + width, 0.01);
        // The height comes from the font's box and not from the letters shown: 931 units above the
        // baseline at 100 give 109.31, and 225 below it give 97.75.
        EXPECT_NEAR(Fixed(q.tl.v), 109.31, 0.01);
        EXPECT_NEAR(Fixed(q.bl.v), 97.75, 0.01);
    }
}

// Four text objects give words 0 to 3 in content order: "One", "Two", "Big" and "Origin". Each
// begins with a fresh text matrix, while the CTM set at the start holds for them all.
TEST_F(WordFinderTest, QuadFollowsTheCtmAndTheTextMatrix)
{
    // Under a CTM that moves by (72, 0), both text objects begin at 172.
    PDDoc doc = Open(TextPageFile("1 0 0 1 72 0 cm BT /F1 10 Tf 100 500 Td (One) Tj ET "
                                  "BT /F1 10 Tf 100 400 Td (Two) Tj ET "
                                  "BT /F1 10 Tf 2 0 0 2 50 50 Tm (Big) Tj ET "
                                  "BT /F1 10 Tf (Origin) Tj ET"));
    EXPECT_NEAR(Fixed(QuadOf(doc, 0).tl.h), 172, 0.01);
    // Text shown before any positioning stands at the CTM's origin.
    EXPECT_NEAR(Fixed(QuadOf(doc, 3).tl.h), 72, 0.01);
    // BT resets the text matrix, so this is 72 + 100 again. Had the first object's Td been carried
    // over, the word would stand at 272.
    EXPECT_NEAR(Fixed(QuadOf(doc, 1).tl.h), 172, 0.01);
    // The position in the Tm, 50, is not scaled by the matrix it belongs to, so the word begins at
    // 72 + 50 = 122.
    const ASFixedQuad big = QuadOf(doc, 2);
    EXPECT_NEAR(Fixed(big.tl.h), 122, 0.01);
    // The matrix doubles the size of 10, so the font's box of 1.156 becomes 23.12 points high on
    // the page.
    EXPECT_NEAR(Fixed(big.tl.v) - Fixed(big.bl.v), 2 * 10 * (0.931 + 0.225), 0.01);
}

// Passed through the enumeration as its client data. `calls` decides what the procedure returns
// and `seen` keeps the text of each word it was given.
struct Stops {
    int calls = 0;
    std::vector<std::string> seen;
};

// The first call returns 1 > 1, which is false and asks for a stop. A later call would return true
// and add its word to `seen`, so an enumeration that ignored the stop would show up as more than
// one entry.
ASBool StopAtFirst(PDWordFinder, PDWord word, ASInt32, void* data)
{
    auto* s = static_cast<Stops*>(data);
    char text[64] = {};
    // One byte less than the buffer is offered, so the zero last byte stays and the text can be
    // read as a C string.
    VqPDWordGetString(word, text, sizeof text - 1);
    s->seen.push_back(text);
    return ++s->calls > 1;
}

// A stop has to hold wherever the word was finished: inside one string, inside a string of a TJ
// array, or at a gap between two strings.
TEST_F(WordFinderTest, EnumerationStopsWhenTheProcedureSaysSo)
{
    // In each row more words would follow in the same operator, and "more" in the next one. In the
    // third row, -900 opens 10.8 points at size 12, so "Hello" ends at the gap and has no trailing
    // space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(Hello world again) Tj", "Hello "}, {"[(Hello world again)] TJ", "Hello "},
        {"[(Hello) -900 (world)] TJ", "Hello"}};
    for (const auto& [show, first] : cases) {
        SCOPED_TRACE(show);
        PDDoc doc = Open(TextPageFile("BT /F1 12 Tf 72 700 Td " + show + " (more) Tj ET"));
        PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
        Stops stops;
        // The result is false when the procedure ended the enumeration, in contrast to the true
        // expected after a full run in the next test.
        EXPECT_FALSE(VqPDWordFinderEnumWords(finder, 0, StopAtFirst, &stops));
        EXPECT_EQ(stops.seen, std::vector<std::string>{first});
        VqPDWordFinderDestroy(finder);
    }
}

// Returns 1 so that the enumeration goes on, and records the page number passed with each word;
// the words themselves are not looked at.
ASBool CountAll(PDWordFinder, PDWord, ASInt32 pageNum, void* data)
{
    static_cast<std::vector<ASInt32>*>(data)->push_back(pageNum);
    return 1;
}

// The counterpart of the stopping test: the number of entries shows how often the procedure was
// called, and their values show the page it was told.
TEST_F(WordFinderTest, EnumerationReportsEveryWordWithItsPage)
{
    PDDoc doc = Open(TextPageFile("BT /F1 12 Tf 72 700 Td (one two three.) Tj ET"));
    PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
    std::vector<ASInt32> pages;
    EXPECT_TRUE(VqPDWordFinderEnumWords(finder, 0, CountAll, &pages));
    // "one ", "two " and "three." give three calls for page 0. The full stop at the end must not
    // cause a fourth call with an empty word.
    EXPECT_EQ(pages, (std::vector<ASInt32>{0, 0, 0}));
    VqPDWordFinderDestroy(finder);
}

// A form's words belong at the place of its Do, between the page's own words. A form met again
// while it is still being drawn must be passed over, or the walk would never end.
TEST_F(WordFinderTest, FormTextStandsAtItsDoAndAFormThatDrawsItselfEnds)
{
    const std::string page = "BT /F1 12 Tf 72 700 Td (Before) Tj ET /X1 Do BT /F1 12 Tf 72 600 Td (After) Tj ET";
    // A complete image: one pixel of 8 bits in gray needs exactly one byte of data.
    const XObjectFixture image{"Im", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                     "/ColorSpace /DeviceGray",
                               "\x80"};
    struct FormCase {
        const char* what;
        std::vector<XObjectFixture> xobjects;
        std::vector<std::string> words;
    };
    // In the row of two forms, X1 draws X2, which asks for X1 again; that inner Do gives nothing,
    // so "One" and "Two" appear once each and "After" is still reached. This takes more than
    // comparing a form with the one directly around it, since X1 is two levels up.
    const std::vector<FormCase> cases = {
        {"a plain form",
         {{"X1", "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 7 0 R",
           "BT /F1 12 Tf 72 650 Td (Inside) Tj ET"}},
         {"Before", "Inside", "After"}},
        {"a form that draws itself",
         {{"X1", "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 7 0 R",
           "BT /F1 12 Tf 72 650 Td (Inside) Tj ET /X1 Do"}},
         {"Before", "Inside", "After"}},
        {"two forms that draw each other",
         {{"X1", "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 7 0 R",
           "BT /F1 12 Tf 72 650 Td (One) Tj ET /X2 Do"},
          {"X2", "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 7 0 R",
           "BT /F1 12 Tf 72 640 Td (Two) Tj ET /X1 Do"}},
         {"Before", "One", "Two", "After"}},
        {"an image only breaks the word", {{"X1", image.dictEntries, image.data}}, {"Before", "After"}},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDDoc doc = Open(TextPageFile(page, c.xobjects));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(HostWords(doc), c.words);
    }
}

// What the reader does not see gives no words: text outside the crop box
// (a word across its edge keeps the characters inside), outside the box of
// the form that draws it, and in optional content that is off.
TEST_F(WordFinderTest, TextTheReaderDoesNotSeeGivesNoWords)
{
    // Every piece is a text object of its own, so its x and y are absolute and do not add to those
    // of the piece before. The space at the end keeps joined pieces apart.
    const auto line = [](int x, int y, const std::string& text) {
        return "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET ";
    };
    // The box is 200 wide and 50 high in the form's own space, so whether text falls outside it is
    // decided before the matrix at the Do is applied.
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources 7 0 R";
    // Group 20 is off, 21 on.
    const std::string groups = "/OCProperties << /OCGs [20 0 R 21 0 R] /D << /OFF [20 0 R] >> >>";
    // These names are what the BDC operators in the rows refer to. /Offs is a dictionary written
    // in place, so it cannot be the object listed under /OFF and counts as visible.
    const std::string properties =
        "/Properties << /Off 20 0 R /On 21 0 R /AllOn 22 0 R /AnyOn 23 0 R /Offs << /Type /OCG >> >>";
    // The extra objects are numbered from 20, so these are 20 to 23 in this order, and a new one
    // belongs at the end. Object 22 needs both groups to be on; object 23 gives no /P, for which
    // the PDF standard takes AnyOn, so one group is enough.
    const std::vector<std::string> objects = {"<< /Type /OCG /Name (Off) >>", "<< /Type /OCG /Name (On) >>",
                                              "<< /Type /OCMD /OCGs [20 0 R 21 0 R] /P /AllOn >>",
                                              "<< /Type /OCMD /OCGs [20 0 R 21 0 R] >>"};
    // `pageEntries` goes into the page's dictionary and is how a row sets its crop box. The
    // property names, the groups and the extra objects are the same for every row.
    struct UnseenCase {
        const char* what;
        std::string content;
        std::vector<XObjectFixture> xobjects;
        std::string pageEntries;
        std::vector<std::string> words;
    };
    // In "straddle" the second d runs from about 346.7 to 353.3, across the edge at 350, and is
    // kept, while the l begins beyond it and is dropped. Under the scale of 2, "seen" at x 150
    // lands at 400 on the page yet is inside the form's box; "above" at y 60 is over the box's 50.
    // With nested marked content the first EMC closes just the span, so text stays hidden until
    // the second. Fm2 is drawn twice, once hidden, and gives its word once.
    const std::vector<UnseenCase> cases = {
        // Crop box 50..350 x 50..400: "straddle" from x 320 has "stradd"
        // inside (Helvetica at 12: s t r a d d end at 353.3).
        {"beyond the crop box",
         line(60, 300, "inside") + line(400, 300, "right") + line(60, 600, "above") + line(320, 200, "straddle"),
         {}, "/CropBox [50 50 350 400]", {"inside", "stradd"}},
        {"beyond the media box where no crop box is given",
         line(60, 300, "inside") + line(700, 300, "right") + line(-200, 300, "left") + line(60, 900, "above"), {},
         "", {"inside"}},
        {"a crop box that leaves nothing of the page reads the whole page", line(60, 300, "inside"), {},
         "/CropBox [0 0 0 0]", {"inside"}},
        {"beyond the box of a form",
         line(60, 700, "page") + "q 1 0 0 1 100 400 cm /Fm Do Q",
         {{"Fm", form, line(10, 20, "seen") + line(300, 20, "right") + line(10, 200, "above")}}, "",
         {"page", "seen"}},
        {"a form's box under a scaling matrix",
         "q 2 0 0 2 100 400 cm /Fm Do Q",
         {{"Fm", form, line(150, 20, "seen") + line(10, 60, "above")}}, "", {"seen"}},
        {"a form's box given in reverse order",
         "q 1 0 0 1 100 400 cm /Fm Do Q",
         {{"Fm", "/Type /XObject /Subtype /Form /BBox [200 50 0 0] /Resources 7 0 R",
           line(10, 20, "seen") + line(300, 20, "right")}}, "", {"seen"}},
        {"marked content of a group that is off",
         line(60, 700, "visible") + "/OC /Off BDC " + line(60, 680, "hidden") + "/Span BMC " + line(60, 670, "deep") +
             "EMC EMC /OC /On BDC " + line(60, 660, "shown") + "EMC " + line(60, 640, "after"),
         {}, "", {"visible", "shown", "after"}},
        {"membership dictionaries",
         "/OC /AllOn BDC " + line(60, 700, "allon") + "EMC /OC /AnyOn BDC " + line(60, 680, "anyon") + "EMC",
         {}, "", {"anyon"}},
        {"a group that is not among those turned off, and one not known",
         "/OC /Offs BDC " + line(60, 700, "direct") + "EMC /OC /Nope BDC " + line(60, 680, "unknown") + "EMC", {},
         "", {"direct", "unknown"}},
        {"a form of a group that is off, and a form drawn in hidden content",
         "/Fm Do /Fm2 Do /OC /Off BDC /Fm2 Do EMC",
         {{"Fm", form + " /OC 20 0 R", line(10, 20, "hiddenform")},
          {"Fm2", form + " /OC 21 0 R", line(10, 20, "shownform")}},
         "", {"shownform"}},
    };
    // The properties and groups are put into every file, also for rows about boxes, which shows
    // that their mere presence hides nothing.
    for (const UnseenCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDDoc doc = Open(TextPageFile(c.content, c.xobjects, c.pageEntries, properties, groups, objects));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(HostWords(doc), c.words);
    }
}

// Here the code is no help in finding word borders: the space is code 3, and one code can stand
// for two letters. The words have to be cut by the text that ToUnicode gives.
TEST_F(WordFinderTest, TwoByteCodesAreCutByTheirUnicodeText)
{
    // A Type0 font with two-byte codes: 1 H, 2 i, 3 space, 4 the ligature
    // "fi" (two units); widths 500, 400, 250, 600.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                             "4 beginbfchar\n<0001> <0048>\n<0002> <0069>\n<0003> <0020>\n<0004> <00660069>\n"
                             "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    // The file is built object by object. The numbers must agree with the references between them:
    // page 3 uses font 4 and content 5, and the font uses descendant 6 and map 7.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F3 4 0 R >> >> "
                "/Contents 5 0 R >>");
    b.Object(4, "<< /Type /Font /Subtype /Type0 /BaseFont /Two /Encoding /Identity-H /DescendantFonts [6 0 R] "
                "/ToUnicode 7 0 R >>");
    // Read two bytes at a time, the string is the codes 1, 2, 3, 4, 2: "H", "i", space, "fi", "i".
    // The space ends the first word, which leaves "fii" as the second.
    b.Stream(5, "", "BT /F3 10 Tf 100 700 Td <00010002000300040002> Tj ET");
    // Identity-H takes each code as the CID, and the W array gives widths from CID 1 on. All four
    // codes are covered, so the default of 1000 would show in the quads if a width were missed.
    b.Object(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Two /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /W [1 [500 400 250 600]] /DW 1000 >>");
    b.Stream(7, "", cmap);
    b.Section("/Root 1 0 R");
    PDDoc doc = Open(b.Bytes());
    PDWordFinder finder = VqPDDocCreateWordFinderUCS(doc, 0, 0, nullptr);
    PDWord* words = nullptr;
    ASInt32 count = 0;
    // An ASSERT, because both entries of the list are read below.
    ASSERT_EQ(VqPDWordFinderAcquireWordList(finder, 0, nullptr, &words, nullptr, &count), 2);
    // The text comes as 16-bit units with the low byte first. Taking every second byte up to the
    // first zero is enough here because all the expected letters are ASCII.
    const auto text = [](PDWord w) {
        std::string bytes(64, '\0');
        VqPDWordGetString(w, bytes.data(), static_cast<ASInt32>(bytes.size()));
        std::string ascii;
        for (size_t i = 0; i + 1 < bytes.size() && bytes[i]; i += 2)
            ascii += bytes[i];
        return ascii;
    };
    EXPECT_EQ(text(words[0]), "Hi ");
    EXPECT_EQ(text(words[1]), "fii");
    ASFixedQuad q{};
    VqPDWordGetNthQuad(words[1], 0, &q);
    // The first word is 500 + 400 + 250 units wide, its space included. At size 10 that is 11.5
    // points, so the second word begins at 111.5.
    EXPECT_NEAR(Fixed(q.tl.h), 100 + (500 + 400 + 250) * 0.01, 0.01);
    // The ligature counts once with its width of 600 although it gives two letters. With the 400
    // of the "i" the word is 10 points wide.
    EXPECT_NEAR(Fixed(q.tr.h) - Fixed(q.tl.h), (600 + 400) * 0.01, 0.01);
    VqPDWordFinderDestroy(finder);
}

// The length is reported in one byte, so it cannot be relied on for long words. The text itself
// must still come back complete, in both kinds of finder.
TEST_F(WordFinderTest, LongWordsKeepTheirWholeTextBehindTheOneByteLength)
{
    const std::string word(300, 'a');
    // At size 1 the 300 letters take 300 * 0.556 = 166.8 points and fit on the page from x 10. At
    // size 12 they would take about 2000 points, and the letters beyond the page's edge would be
    // cut from the word.
    PDDoc doc = Open(TextPageFile("BT /F1 1 Tf 10 700 Td (" + word + ") Tj ET"));
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode);
        PDWordFinder finder = unicode ? VqPDDocCreateWordFinderUCS(doc, 0, 0, nullptr)
                                      : VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
        PDWord* words = nullptr;
        ASInt32 count = 0;
        ASSERT_EQ(VqPDWordFinderAcquireWordList(finder, 0, nullptr, &words, nullptr, &count), 1);
        // One byte cannot say 300 (or 600): it says as much as it can.
        EXPECT_EQ(VqPDWordGetLength(words[0]), 255);
        // The Unicode finder writes two bytes for each letter, the host finder one.
        const size_t bytes = unicode ? 600 : 300;
        // The buffer has one byte more than is offered to the call, filled with 'x', so that a
        // write past the given size is noticed.
        std::string text(bytes + 1, 'x');
        VqPDWordGetString(words[0], text.data(), static_cast<ASInt32>(bytes));
        EXPECT_EQ(text[bytes], 'x') << "no terminator when the buffer is exactly as long";
        // For the Unicode finder the odd positions hold the high bytes, which are zero for 'a';
        // otherwise every byte is the letter itself.
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(text[i], unicode && i % 2 ? '\0' : 'a') << i;
        VqPDWordFinderDestroy(finder);
    }
}

// One word is made of two pieces that differ in font, size and color. It stays a single word with
// a single quad, while its styles are kept for each piece.
TEST_F(WordFinderTest, WordsAndStylesReadBackThroughTheirSlots)
{
    // The second string follows with no gap. The scale of 2 in the text matrix still holds for it,
    // since a new Tf changes font and size but not the matrix.
    PDDoc doc = Open(TextPageFile("BT /F1 12 Tf 0.2 0.4 0.6 rg 2 0 0 2 72 700 Tm (Hello) Tj /F2 10 Tf 0 g "
                                  "(World) Tj ET"));
    PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
    PDWord* words = nullptr;
    ASInt32 count = 0;
    ASSERT_EQ(VqPDWordFinderAcquireWordList(finder, 0, nullptr, &words, nullptr, &count), 1);
    PDWord w = words[0];
    EXPECT_EQ(VqPDWordGetNumQuads(w), 1);
    ASFixedQuad untouched{};
    // A marker value: if a refused call wrote to the quad, even with zeros, it would be gone.
    untouched.tl.h = 1234;
    // The word has one quad, so index 0 is the valid one and these are its nearest neighbours on
    // each side. The cast gives both the type that the call takes.
    for (const ASInt16 n : {ASInt16(-1), ASInt16(1)}) {
        EXPECT_FALSE(VqPDWordGetNthQuad(w, n, &untouched));
        EXPECT_EQ(untouched.tl.h, 1234);
    }
    // One style per piece: Helvetica at 12 then Times at 10, under a scale of 2.
    PDStyle first = VqPDWordGetNthCharStyle(finder, w, 0);
    PDStyle second = VqPDWordGetNthCharStyle(finder, w, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The index counts the word's styles and not its letters: "HelloWorld" has ten letters but two
    // styles, so index 2 is already past the end and gives null.
    EXPECT_EQ(VqPDWordGetNthCharStyle(finder, w, 2), nullptr);
    // The size is the one seen on the page, the Tf size times the scale of the text matrix: 12 * 2
    // = 24, and 10 * 2 = 20 for the second piece.
    EXPECT_EQ(VqPDStyleGetFontSize(first), 24 * ASFixedOne);
    EXPECT_EQ(VqPDStyleGetFontSize(second), 20 * ASFixedOne);
    EXPECT_NE(VqPDStyleGetFont(first), VqPDStyleGetFont(second));
    char name[64] = {};
    VqPDFontGetName(VqPDStyleGetFont(first), name, sizeof name);
    EXPECT_STREQ(name, "Helvetica");
    PDColorValue color{};
    VqPDStyleGetColor(first, &color);
    // A color set by rg is reported as space 1 with its three parts in `value`; the gray set by 0
    // g is reported below as space 0 with the first value used.
    EXPECT_EQ(color.space, 1);
    EXPECT_NEAR(Fixed(color.value[0]), 0.2, 0.001);
    EXPECT_NEAR(Fixed(color.value[2]), 0.6, 0.001);
    // The same variable is filled again, so the 0 expected in value[0] has to be written by this
    // call over the 0.2 of the first style.
    VqPDStyleGetColor(second, &color);
    EXPECT_EQ(color.space, 0);
    EXPECT_EQ(color.value[0], 0);
    // The plus sign turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not stand in one list.
    for (auto call : {+[] { VqPDWordGetLength(nullptr); }, +[] { VqPDStyleGetFontSize(nullptr); },
                      +[] { VqPDWordFinderEnumWords(nullptr, 0, nullptr, nullptr); }})
        EXPECT_EQ(vqtest::RaisedCode(call), kVqErrBadParameter);
    VqPDWordFinderDestroy(finder);
}

// A finder holds the words of one page at a time. Acquiring again replaces the list, and a page
// that cannot be read must not be mistaken for an empty one.
TEST_F(WordFinderTest, AFinderAcquiringAnotherPageDropsTheFirstPagesWords)
{
    PDDoc doc = Open(TextPageFile("BT /F1 12 Tf 72 700 Td (alpha beta) Tj ET"));
    PDWordFinder finder = VqPDDocCreateWordFinderUCS(doc, 0, 0, nullptr);
    PDWord* words = nullptr;
    ASInt32 count = 0;
    EXPECT_EQ(VqPDWordFinderAcquireWordList(finder, 0, nullptr, &words, nullptr, &count), 2);
    // The same page acquired again still gives 2 words; a list that was added to and not replaced
    // would give 4.
    EXPECT_EQ(VqPDWordFinderAcquireWordList(finder, 0, nullptr, &words, nullptr, &count), 2);
    // A page that cannot be walked at all is raised, never answered as a
    // page without words.
    EXPECT_NE(vqtest::RaisedCode([&] { VqPDWordFinderAcquireWordList(finder, 7, nullptr, &words, nullptr, &count); }),
              0);
    // Enumeration has to raise for such a page as well. No procedure is given, since no word is
    // expected to reach one.
    EXPECT_NE(vqtest::RaisedCode([&] { VqPDWordFinderEnumWords(finder, 7, nullptr, nullptr); }), 0);
    // The finder is still there to be destroyed after both raised calls.
    VqPDWordFinderDestroy(finder);
}

// The words of a file as pdftotext -raw gives them, and ours, cut the same
// way: at white space, and after break characters that an ordinary
// character follows (where our words end).
std::vector<std::string> Tokens(const std::string& text)
{
    // For "(nested) words" the result is "(", "nested)", "words": the bracket waits for the next
    // character, and the n, which is no break character, starts a new token.
    std::vector<std::string> out;
    std::string current;
    bool afterBreak = false;
    // Ends the current token and forgets the break seen in it. Empty tokens are not stored, so
    // several blanks in a row, or blanks at either end of the text, add nothing.
    auto flush = [&] {
        if (!current.empty())
            out.push_back(current);
        current.clear();
        afterBreak = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Takes in the control characters too, so line ends and the form feed that pdftotext puts
        // after a page part words like a space does.
        if (c <= ' ') {
            flush();
            continue;
        }
        // Only ASCII break characters matter in these files.
        const bool isBreak = c < 0x80 && CVqPDWordFinder::IsWordBreakChar(c);
        // A break character after another does not end the token, so a run such as "!)" stays
        // together until an ordinary character or white space comes.
        if (afterBreak && !isBreak)
            flush();
        current += static_cast<char>(c);
        afterBreak = afterBreak || isBreak;
    }
    // The last token has no white space or further character after it to end it.
    flush();
    return out;
}

// Our words of every page, as UTF-8, joined by line ends.
std::string OurText(PDDoc doc)
{
    // Both sides have to be in the same form before Tokens or Characters can compare them, so the
    // 16-bit text of the words is turned into the UTF-8 that pdftotext is asked for.
    std::string out;
    // One finder serves the pages in turn. Each word list is used up before the next page is
    // acquired, because that replaces it.
    PDWordFinder finder = VqPDDocCreateWordFinderUCS(doc, 0, 0, nullptr);
    for (ASInt32 p = 0; p < VqPDDocGetNumPages(doc); ++p) {
        PDWord* words = nullptr;
        ASInt32 count = 0;
        VqPDWordFinderAcquireWordList(finder, p, nullptr, &words, nullptr, &count);
        for (ASInt32 i = 0; i < count; ++i) {
            // Holds up to 1024 units. It is filled with zeros so that the loop below finds an end
            // after the last unit written.
            std::string bytes(2048, '\0');
            VqPDWordGetString(words[i], bytes.data(), static_cast<ASInt32>(bytes.size()));
            std::u16string units;
            // Stops at a unit whose two bytes are both zero; a zero in one byte is normal, as
            // ASCII has a zero high byte. The casts to unsigned keep bytes from 0x80 up from
            // turning negative and spoiling the joined value.
            for (size_t k = 0; k + 1 < bytes.size() && (bytes[k] || bytes[k + 1]); k += 2)
                units += static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                               static_cast<unsigned char>(bytes[k + 1]) << 8);
            for (char16_t u : units) {
                // The built-in encodings give the space code as U+00A0.
                if (u == 0xA0)
                    u = ' ';
                if (u < 0x80) {
                    out += static_cast<char>(u);
                } else if (u < 0x800) {
                    // For example U+00E9: shifted by 6 it is 3, giving 0xC3, and its low six bits
                    // are 0x29, giving 0xA9.
                    out += static_cast<char>(0xC0 | (u >> 6));
                    out += static_cast<char>(0x80 | (u & 0x3F));
                } else {
                    // For example U+65E5 gives 0xE6 from its top four bits, 0x97 from the middle
                    // six and 0xA5 from the last six.
                    out += static_cast<char>(0xE0 | (u >> 12));
                    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (u & 0x3F));
                }
            }
            // Keeps two words apart where no space was shown between them, as at a column gap;
            // Tokens treats the line end as white space.
            out += "\n";
        }
    }
    VqPDWordFinderDestroy(finder);
    return out;
}

TEST_F(WordFinderTest, WordsOfFilesFromOutsideToolsMatchPdftotext)
{
    // Without these two there is nothing to compare with, so the test is skipped and not failed.
    // The tools checked for further down just add files when they are present.
    if (!vqtest::Succeeds("command -v gs") || !vqtest::Succeeds("command -v pdftotext"))
        GTEST_SKIP() << "needs Ghostscript and poppler's tools";
    // The lines try column gaps made by moveto, brackets, an apostrophe, an e-mail address, a
    // change of font and a second page. Their order on the page is also the order in which they
    // are drawn, which is the order that both sides report.
    const std::string ps = dir_.write("sample.ps", R"(%!PS
/Helvetica findfont 12 scalefont setfont
72 720 moveto (The quick brown fox jumps over the lazy dog.) show
72 700 moveto (Pack my box with five dozen liquor jugs, please!) show
72 680 moveto (Column one) show 320 680 moveto (Column two) show
72 660 moveto (Don't stop: \(nested\) words; e-mail me@example.org) show
/Times-Roman findfont 10 scalefont setfont
72 640 moveto (Sphinx of black quartz, judge my vow.) show
72 620 moveto (Left) show 300 620 moveto (Middle) show 500 620 moveto (Right) show
showpage
/Helvetica-Bold findfont 14 scalefont setfont
100 500 moveto (Second page text here, 1234 5678.) show
showpage
)");
    const std::string gsPdf = (dir_.path() / "gs.pdf").string();
    ASSERT_TRUE(vqtest::Succeeds("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o '" + gsPdf + "' '" + ps + "'"));
    // The name is shown in the trace, so a failure tells which producer's file was being read.
    std::vector<std::pair<std::string, std::string>> files = {{"Ghostscript", gsPdf}};
    if (vqtest::Succeeds("command -v pdftocairo")) {
        const std::string cairoPdf = (dir_.path() / "cairo.pdf").string();
        // The second file is made from the first, so it has the same text but content written by
        // another producer.
        ASSERT_TRUE(vqtest::Succeeds("pdftocairo -pdf '" + gsPdf + "' '" + cairoPdf + "'"));
        files.emplace_back("cairo", cairoPdf);
    }
    if (vqtest::Succeeds("command -v qpdf")) {
        // The same words from a file qpdf rewrote (linearized).
        const std::string qpdfPdf = (dir_.path() / "qpdf.pdf").string();
        // Linearizing changes where the objects stand in the file, so this checks reading the
        // file's structure more than cutting words.
        ASSERT_TRUE(vqtest::Succeeds("qpdf --linearize --object-streams=disable '" + gsPdf + "' '" + qpdfPdf + "'"));
        files.emplace_back("qpdf", qpdfPdf);
    }
    for (const auto& [maker, path] : files) {
        SCOPED_TRACE(maker);
        PDDoc doc = OpenPath(path);
        ASSERT_NE(doc, nullptr);
        // With -raw, pdftotext keeps the order of the content stream and does not rebuild the
        // layout, which matches the content order of our words. The last dash sends the text to
        // standard output.
        const std::vector<std::string> theirs = Tokens(vqtest::Output("pdftotext -raw -enc UTF-8 '" + path + "' -"));
        // Two empty lists would be equal, so a failed pdftotext run would otherwise look like a
        // match for a file in which we find nothing.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(Tokens(OurText(doc)), theirs);
    }
}

// Fonts named in the page's resources and in a form's, the form named too,
// and the text inside marked content whose properties are named: at the
// lengths an atom holds and beyond, the words are pdftotext's.
TEST_F(WordFinderTest, ResourcesNamedBeyondAnAtomGiveTheirWords)
{
    if (!vqtest::Succeeds("command -v pdftotext"))
        GTEST_SKIP() << "needs poppler's pdftotext";
    // 127 and 128 are neighbours on purpose, to catch a limit that is off by one; 20 is an
    // ordinary length, and 140 and 300 lie well beyond.
    for (const std::size_t length : {20, 127, 128, 140, 300}) {
        SCOPED_TRACE(length);
        // The length is part of the file name, so each round writes a file of its own.
        const std::string path = dir_.write("names" + std::to_string(length) + ".pdf", vqtest::LongNamesPdf(length));
        PDDoc doc = OpenPath(path);
        ASSERT_NE(doc, nullptr);
        const std::vector<std::string> theirs = Tokens(vqtest::Output("pdftotext -raw -enc UTF-8 '" + path + "' -"));
        // Checks pdftotext against the words known to be in the file before it is used as the
        // measure. Otherwise both sides could lose the same text and still agree.
        EXPECT_EQ(theirs, Tokens(vqtest::LongNamesWords()));
        EXPECT_EQ(Tokens(OurText(doc)), theirs);
    }
}

// White space dropped: pdftotext and we cut CJK text and text in fonts
// without a space glyph into words differently, but show the same
// characters in the same order.
std::string Characters(const std::string& text)
{
    // The comparison is made unsigned: where char is signed, each byte of a multi-byte UTF-8
    // character is negative and would be dropped as if it were white space.
    std::string out;
    for (const char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            out += c;
    return out;
}

// Files of fonts that give text only through their glyph names or a
// predefined CMap: Ghostscript's Type 3 fonts with names of their own (one
// drawing its glyphs with text in the other, shown with word and letter
// spacing), cairo's rewrite of them (FontMatrix [1 0 0 -1 0 0], fractional
// widths), mutool's CJK fonts that are not embedded.
TEST_F(WordFinderTest, WordsOfType3AndCjkFilesFromOutsideToolsMatchPdftotext)
{
    if (!vqtest::Succeeds("command -v gs") || !vqtest::Succeeds("command -v pdftotext") ||
        !vqtest::Succeeds("command -v pdftocairo") || !vqtest::Succeeds("command -v mutool"))
        GTEST_SKIP() << "needs Ghostscript, poppler's tools and mutool";
    // Builds the PostScript that names the letters' glyphs: A to Z become /g10 to /g35, and a to z
    // become /g40 to /g65. The names do not spell the letters, so the text has to be found from
    // the codes.
    std::string encoding;
    for (int i = 0; i < 26; ++i)
        encoding += "Encoding " + std::to_string(65 + i) + " /g" + std::to_string(10 + i) + " put Encoding " +
                    std::to_string(97 + i) + " /g" + std::to_string(40 + i) + " put ";
    // The ashow line adds 2 points after each letter, which must not part the letters of a word.
    // Outer draws an x of Small for every code, so reading the drawn glyph in place of the shown
    // one would give nothing but x's.
    const std::string ps = dir_.write("type3.ps", R"(%!PS
/Small 10 dict dup begin
  /FontType 3 def /FontMatrix [0.01 0 0 0.01 0 0] def /FontBBox [0 0 100 100] def
  /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 32 /space put )" + encoding + R"(
  /BuildChar { 60 0 5 0 55 70 setcachedevice pop pop 5 0 moveto 55 0 lineto 55 70 lineto closepath fill } def
end definefont pop
/Outer 10 dict dup begin
  /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def
  /Encoding StandardEncoding def
  /BuildChar { 600 0 0 0 600 700 setcachedevice pop pop /Small findfont 600 scalefont setfont 0 0 moveto (x) show } def
end definefont pop
/Small findfont 12 scalefont setfont
50 700 moveto (Plain words in small boxes) show
50 680 moveto 0 0 32 (Spaced through width show here) widthshow
50 660 moveto 2 0 (Letter spaced words go here) ashow
50 640 moveto (Separate) show 200 640 moveto (placements) show
/Outer findfont 12 scalefont setfont
50 600 moveto (Outer glyphs draw text) show
showpage
)").string();
    const std::string gsPdf = (dir_.path() / "type3.pdf").string();
    ASSERT_TRUE(vqtest::Succeeds("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o '" + gsPdf + "' '" + ps + "'"));
    const std::string cairoPdf = (dir_.path() / "type3-cairo.pdf").string();
    ASSERT_TRUE(vqtest::Succeeds("pdftocairo -pdf '" + gsPdf + "' '" + cairoPdf + "'"));
    // The codes in the strings are read through each font's own CMap. The Korean line comes first
    // in the content but stands lowest on the page, so words sorted by position would come out in
    // another order than the one compared here.
    const std::string page = dir_.write("cjk.txt", "%%MediaBox 0 0 595 842\n%%CJKFont Ja ja H serif\n"
                                                   "%%CJKFont Zh zh-Hans H serif\n%%CJKFont Tw zh-Hant H serif\n"
                                                   "%%CJKFont Ko ko H sans\n"
                                                   "BT /Ko 14 Tf 50 710 Td <C774B807AC8C0020BCF4C785B2C8B2E4> Tj ET\n"
                                                   "BT /Ja 14 Tf 50 800 Td <65E5672C8A9E306E658766F8> Tj ET\n"
                                                   "BT /Zh 14 Tf 50 770 Td <4E2D658765876863> Tj ET\n"
                                                   "BT /Tw 14 Tf 50 740 Td <7E419AD44E2D6587> Tj ET\n")
                                 .string();
    const std::string cjkPdf = (dir_.path() / "cjk.pdf").string();
    ASSERT_TRUE(vqtest::Succeeds("mutool create -o '" + cjkPdf + "' '" + page + "'"));
    for (const std::string& path : {gsPdf, cairoPdf, cjkPdf}) {
        SCOPED_TRACE(path);
        PDDoc doc = OpenPath(path);
        ASSERT_NE(doc, nullptr);
        const std::string theirs = vqtest::Output("pdftotext -raw -enc UTF-8 '" + path + "' -");
        // Guards the comparison below against passing because both sides are empty.
        ASSERT_FALSE(Characters(theirs).empty());
        EXPECT_EQ(Characters(OurText(doc)), Characters(theirs));
        // The Type 3 files must also be cut into the same words. For the CJK file the same
        // characters in the same order are enough.
        if (path != cjkPdf) {
            EXPECT_EQ(Tokens(OurText(doc)), Tokens(theirs));
        }
    }
}

// The gap that parts words is measured against the font's space: the glyph
// whose text is a space, which a subset need not keep at code 32; without
// one, a tenth of the size, so that kerning never parts a word.
TEST_F(WordFinderTest, TheSpaceIsTheGlyphWhoseTextIsASpace)
{
    // One width for each code from 32 to 122, each written as exactly four characters. A row below
    // relies on this: substr(33 * 4) drops the codes 32 to 64 and leaves the widths from 65 on.
    std::string widths;
    for (int c = 32; c <= 122; ++c)
        widths += "600 ";
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F3 20 0 R >> >>";
    // Each row puts its own widths and encoding into `font`. With a space of 600 units the break
    // distance is 400, so -300 leaves "Treeone" whole. When code 32 draws a W, or the widths begin
    // at 65, a tenth of the size is used: -300 then parts the words, while the kern of -30 inside
    // "AVERAGE" does not.
    const struct {
        const char* what;
        std::string font;
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"code 32 draws a letter", "/FirstChar 32 /LastChar 122 /Widths [" + widths +
                                       "] /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /W] >>",
         "[(Tree) -300 (one)] TJ", {"Tree", "one"}},
        {"code 32 is the space", "/FirstChar 32 /LastChar 122 /Widths [" + widths + "] /Encoding /WinAnsiEncoding",
         "[(Tree) -300 (one)] TJ", {"Treeone"}},
        {"widths begin past code 32", "/FirstChar 65 /LastChar 122 /Widths [" + widths.substr(33 * 4) +
                                          "] /Encoding /WinAnsiEncoding",
         "[(A) -30 (VERAGE) -300 (word)] TJ", {"AVERAGE", "word"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The text is placed at size 10, where a TJ number of -300 is 3 points and -30 is 0.3,
        // against a tenth of the size, 1 point.
        PDDoc doc = Open(TextPageFile("/X1 Do", {{"X1", form, "BT /F3 10 Tf 72 700 Td " + c.text + " ET"}}, "", "", "",
                                      {"<< /Type /Font /Subtype /Type1 /BaseFont /ZxqSans " + c.font + " >>"}));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(HostWords(doc), c.words);
    }
}

// Pages of one cause each against pdftotext -raw: a composite TrueType font
// under Identity-H or Identity-V that is not embedded and has no ToUnicode
// (its CIDs read as Unicode), a content array drawing a word once in each
// stream, invisible text (which pdftotext gives), and an operand in exponent
// form, which is no number: its operator is refused, and the text it would
// have placed is not drawn; in a TJ array only that element is dropped.
TEST_F(WordFinderTest, WordsOfPagesOfEachCauseMatchPdftotext)
{
    if (!vqtest::Succeeds("command -v pdftotext"))
        GTEST_SKIP() << "needs poppler's pdftotext";
    // Writes each character as four hex digits in a PDF hex string, so "He" becomes <00480065>.
    // That suits the two-byte codes of the composite fonts below, and works for ASCII, where the
    // character is its own Unicode value.
    const auto utf16 = [](const std::string& text) {
        std::string hex;
        // Four digits and the terminating zero fit; the cast in the call keeps a character from
        // widening to more digits by its sign.
        char unit[8];
        for (const char c : text) {
            std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned char>(c));
            hex += unit;
        }
        return "<" + hex + ">";
    };
    // The rows differ just in the CMap named here. There is no ToUnicode and no font file, and
    // with no W array each glyph takes the default width of 600.
    const auto composite = [](const char* cmap) {
        return std::string("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /") + cmap +
               " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans"
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
               " /FontDescriptor << /Type /FontDescriptor /FontName /DejaVuSans /Flags 32"
               " /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729"
               " /StemV 80 >> /DW 600 >>] >>";
    };
    // In the ligature row the backslashes are doubled, so the PDF string itself holds the octal
    // escapes: 214, 215 and 216 are codes 140 to 142, named /fi, /fl and /f_f_i, which spells
    // "office flow efficient". In the row with -2e3 that element is dropped and "kept whole" reads
    // on, while the plain -400 still parts "array".
    const struct {
        const char* name;
        std::string font;
        std::vector<std::string> streams;
        bool tokens;  // cut into the same words too, not only the same characters
    } cases[] = {
        {"Identity-H without ToUnicode", composite("Identity-H"),
         {"BT /F1 14 Tf 20 700 Td " + utf16("Hello world") + " Tj ET"}, true},
        {"Identity-V without ToUnicode", composite("Identity-V"),
         {"BT /F1 14 Tf 300 700 Td " + utf16("Vertical") + " Tj ET"}, false},
        {"a word once in each stream of the content array", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         {"BT /F1 12 Tf 20 700 Td (twice) Tj ET", "BT /F1 12 Tf 20 700 Td (twice) Tj ET",
          "BT /F1 12 Tf 20 650 Td (third) Tj ET"},
         true},
        {"invisible text", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         {"BT /F1 12 Tf 20 700 Td (seen) Tj 3 Tr 0 -20 Td (invisible) Tj 0 Tr 0 -20 Td (again) Tj ET"}, true},
        {"a move in exponent form", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         {"BT /F1 12 Tf 20 700 Td (before) Tj 1e2 0 Td (moved) Tj ET"}, true},
        {"a text matrix in exponent form", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         {"BT /F1 12 Tf 20 700 Td (before) Tj ET BT 1e1 0 0 1e1 20 600 Tm /F1 1 Tf (matrix) Tj ET"}, true},
        {"a spacing in exponent form inside a TJ array", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         {"BT /F1 12 Tf 20 700 Td [(kept) -2e3 ( whole) -400 (array)] TJ 0 -20 Td (next) Tj ET"}, true},
        // Measured by the standard font that stands in for each.
        {"a font without widths that nothing installed matches",
         "<< /Type /Font /Subtype /TrueType /BaseFont /ZxqUnknownSans,Bold /Encoding /WinAnsiEncoding "
         "/FontDescriptor << /Type /FontDescriptor /FontName /ZxqUnknownSans,Bold /Flags 32 "
         "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>",
         {"BT /F1 18 Tf 20 700 Td (Quarterly figures show growth) Tj 0 -30 Td (page 500 of the report) Tj ET"},
         true},
        // pdftotext gives the letters of a ligature, so a copy or a search
        // finds "fi" where the page shows the glyph.
        {"ligature glyphs", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
                            "/BaseEncoding /WinAnsiEncoding /Differences [140 /fi /fl /f_f_i] >> >>",
         {"BT /F1 14 Tf 20 700 Td (of\\214ce \\215ow e\\216cient) Tj ET"}, true},
        {"a standard font by another name, without widths",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Arial-BoldMT /Encoding /WinAnsiEncoding >>",
         {"BT /F1 14 Tf 20 700 Td (Second font line here) Tj 0 -20 Td (caf\351 cr\350me) Tj ET"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b;
        // Builds the array of content streams, numbered from 10 to stay clear of the fixed objects
        // 1 to 4. The loop that writes the streams below must use the same numbers.
        std::string contents = "[";
        for (std::size_t i = 0; i < c.streams.size(); ++i)
            contents += std::to_string(10 + i) + " 0 R ";
        contents += "]";
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >>"
                    " /Contents " + contents + " >>");
        b.Object(4, c.font);
        for (std::size_t i = 0; i < c.streams.size(); ++i)
            b.Stream(static_cast<int>(10 + i), "", c.streams[i]);
        b.Section("/Root 1 0 R");
        // The row's index, taken from its address in the table, gives each file its own name. This
        // works because `c` is a reference to the row and not a copy.
        const std::string path =
            dir_.write(std::string("cause-") + std::to_string(&c - cases) + ".pdf", b.Bytes()).string();
        PDDoc doc = OpenPath(path);
        ASSERT_NE(doc, nullptr);
        // Messages on standard error are thrown away, since some rows contain operators that are
        // refused on purpose.
        const std::string theirs = vqtest::Output("pdftotext -raw -enc UTF-8 '" + path + "' - 2>/dev/null");
        ASSERT_FALSE(Characters(theirs).empty());
        // The characters are compared in every row, so a lost or doubled piece of text shows even
        // where the cutting into words may differ.
        EXPECT_EQ(Characters(OurText(doc)), Characters(theirs));
        // False for the vertical font alone, where the two sides need not cut the line into the
        // same words.
        if (c.tokens) {
            EXPECT_EQ(Tokens(OurText(doc)), Tokens(theirs));
        }
    }
}

}  // namespace
