// Text marks written into pages: the content they make, byte for byte where
// it matters, and what outside readers see in the saved files.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <regex>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CTextMarkWriter.h"
#include "plugins/marks/CTextState.h"
#include "tests/plugins/MarkFixture.h"
#include "tests/support/RenderCompare.h"

namespace plugintest {
namespace {

using namespace vq::hft;
using marks::CMarkWriter;
using marks::CTextMarkWriter;
using marks::CTextState;

// A writer bound to doc with a text state of its own.
struct TextMark {
    // The writer works from pointers to doc.wrapper and to this object's own state, so doc must
    // outlive the mark and a TextMark must not be copied: the copy's writer would still point at
    // the first one's state. Tests may go on changing state until WriteToPage, and the writer sees
    // those changes.
    explicit TextMark(MarkDoc& doc, double size = 12)
    {
        writer.SetDocument(&doc.wrapper);
        writer.SetTextState(&state);
        state.SetFontSize(size, size);
        state.SetAlignment(0, 1);  // left, bottom
    }
    // Declared before writer so that it is destroyed after it, since writer holds its address.
    CTextState state;
    CTextMarkWriter writer;
};

// The Td moves of a mark's main stream, in order.
std::vector<std::pair<double, double>> TextMoves(const std::string& main)
{
    // The first entry is the move that lifts the first baseline, so the step to a second line is
    // moves[1]. The small mark's "0.000000 0.218002 Td " gives the pair (0, 0.218002).
    std::vector<std::pair<double, double>> moves;
    static const std::regex td("(-?[0-9.]+) (-?[0-9.]+) Td ");
    for (auto it = std::sregex_iterator(main.begin(), main.end(), td); it != std::sregex_iterator(); ++it)
        moves.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return moves;
}

int Count(const std::string& text, const std::string& what)
{
    // The search resumes one character after each hit, so overlapping matches count too.
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The one-line mark "A(1)" in Times-Roman 12, black, in front of the page;
// the page's resources into `resources` when asked.
std::string WriteSmallMark(std::string* fonts = nullptr, std::string* states = nullptr)
{
    // A new document for each call, so two calls differ only by what has changed around them, such
    // as the locale.
    MarkDoc doc(MarkPages{{"page"}});
    TextMark mark(doc);
    mark.writer.SetText("A(1)");
    EXPECT_TRUE(mark.writer.WriteToPage(0)) << mark.writer.GetErrorText();
    const auto streams = doc.Streams(0);
    // One stream for the page's own content and one for the mark. EXPECT does not stop the
    // function, so the return below checks the size again before it indexes.
    EXPECT_EQ(streams.size(), 2u);
    const CosObj resources = VqCosDictGet(doc.PageDict(0), Atom("Resources"));
    if (fonts)
        *fonts = Text(VqCosDictGet(resources, Atom("Font")));
    if (states)
        *states = Text(VqCosDictGet(resources, Atom("ExtGState")));
    return streams.size() == 2 ? streams[1] : std::string();
}

class TextMarks : public MarkTest {};

TEST_F(TextMarks, SmallMarkIsWrittenByteForByte)
{
    std::string fonts, states;
    // The move lifts the baseline by the font's depth below it (Times-Roman
    // reaches 0.218 of its size below the baseline).
    EXPECT_EQ(WriteSmallMark(&fonts, &states),
              " q 0.000000 g 1 i /RelativeColorimetric ri /VqGS0 gs BT /VqF0 1 Tf 12.000000 0.000000 0.000000 "
              "12.000000 0.000000 0.000000 Tm 0 Tw 0 Tc 100 Tz 0 TL 0 Ts 0.000000 0.218002 Td (A\\(1\\)) Tj  ET Q ");
    // The keys must be the names the content uses: /VqF0 in its Tf operator here, /VqGS0 in its gs
    // operator below.
    EXPECT_EQ(fonts, "<< /VqF0 << /BaseFont /Times-Roman /Encoding /WinAnsiEncoding /Subtype /Type1 /Type /Font >> >>");
    EXPECT_EQ(states, "<< /VqGS0 << /CA 1 /TR2 /Default /Type /ExtGState /ca 1 >> >>");
}

TEST_F(TextMarks, NumbersKeepTheirDotInACommaLocale)
{
    // Taken before the locale changes, as the reference for the second write.
    const std::string before = WriteSmallMark();
    vqtest::TempDir dir("vq-locale");
    const std::string source = (dir.path() / "comma").string();
    std::FILE* f = std::fopen(source.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A minimal locale whose only purpose is a decimal comma, so the test does not depend on which
    // locales the machine has installed.
    std::fputs("LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\nLC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
               "grouping 3;3\nEND LC_NUMERIC\n",
               f);
    std::fclose(f);
    // The exit status is ignored on purpose of the flow below: whether setlocale can load the
    // result decides between running and skipping.
    std::system(("localedef -f ANSI_X3.4-1968 -i '" + source + "' '" + (dir.path() / "xx_COMMA").string() +
                 "' >/dev/null 2>&1")
                    .c_str());
    // Makes the C library look for locales in the temporary directory. It is needed just while
    // setlocale loads the new one, and is unset right after.
    setenv("LOCPATH", dir.path().c_str(), 1);
    // Puts the C locale back on every way out, including the skip and a failed ASSERT, which
    // return early. Without it, later tests in the same process would print and parse numbers with
    // a comma.
    struct Restore {
        ~Restore() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    const char* set = std::setlocale(LC_NUMERIC, "xx_COMMA");
    unsetenv("LOCPATH");
    if (!set)
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // Shows that printf really writes a comma now; otherwise the comparison below would pass
    // without testing anything.
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    ASSERT_STREQ(printed, "1,5") << "the locale is in force";
    EXPECT_EQ(WriteSmallMark(), before);
}

TEST_F(TextMarks, LinesSplitAtLineEndsAndLoseTrailingSpacesButTheLast)
{
    // A line end closes a line and does not open another, so "one\r\n" gives one line and not a
    // second empty one, while two line ends in a row do leave an empty line between. In the first
    // case "one  " loses its spaces and the final "two  " keeps them.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"two lines with trailing spaces", "one  \r\ntwo  ", {"one", "two  "}},
        {"a line end at the end", "one\r\n", {"one"}},
        {"an empty line between", "one\r\n\r\ntwo", {"one", "", "two"}},
        {"a lone line feed", "one\ntwo", {"one", "two"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CTextMarkWriter::SplitLines(c.text), c.lines);
    }
}

TEST_F(TextMarks, TextIsEscapedAndEncodedAndLinesAlignRight)
{
    MarkDoc doc(MarkPages{{"page"}});
    TextMark mark(doc, 10);
    mark.state.SetAlignment(1, 0);  // right, top
    // Spacing counts in font sizes: 1.5 at size 10 is 15 points down the page, and shows up as
    // -1.5 in the Td moves because the matrix does the scaling.
    mark.writer.SetLineSpacing(1.5);
    // The text is UTF-8: the three bytes from E2 are the euro sign, the three from E4 a Chinese
    // character that WinAnsiEncoding cannot express.
    mark.writer.SetText("WWW\\(x)\r\nW \xE2\x82\xAC \xE4\xB8\x80\r\nWWW");
    ASSERT_TRUE(mark.writer.WriteToPage(0)) << mark.writer.GetErrorText();
    const std::string main = doc.Streams(0).at(1);
    // Unescaped, the expected bytes are (WWW\\\(x\)): the backslash is doubled and each
    // parenthesis gets a backslash of its own.
    EXPECT_NE(main.find("(WWW\\\\\\(x\\)) Tj"), std::string::npos) << main;
    EXPECT_NE(main.find("(W \x80 ?) Tj"), std::string::npos) << "the euro in WinAnsiEncoding, the rest ?: " << main;
    const auto moves = TextMoves(main);
    ASSERT_EQ(moves.size(), 3u) << main;
    // moves[0] is the baseline lift, so the two line steps start at index 1.
    EXPECT_DOUBLE_EQ(moves[1].second, -1.5);
    EXPECT_DOUBLE_EQ(moves[2].second, -1.5);
    // Each later line moves by the previous line's width less its own.
    EXPECT_GT(moves[1].first, 0);
    // In Times-Roman the middle line "W € ?" is about 2.39 font sizes wide and "WWW" about 2.83,
    // so the last line starts further left. The first line is the widest of the three, hence the
    // positive move before.
    EXPECT_LT(moves[2].first, 0);
    // Replacing a character by ? is not reported as an error.
    EXPECT_EQ(mark.writer.GetErrorText(), "");
}

TEST_F(TextMarks, BehindThePageTheStreamsKeepTheirStackingOrder)
{
    for (const bool behind : {true, false}) {
        SCOPED_TRACE(behind ? "behind" : "in front");
        MarkDoc doc(MarkPages{{"page"}});
        TextMark mark(doc);
        mark.writer.SetUnderlay(behind);
        mark.writer.SetText("Framed");
        mark.writer.SetFillColor(1, 1, 0);
        mark.writer.SetUnderline(2);
        mark.writer.SetBorderWidth(1.5);
        mark.writer.SetBorderDash(1);
        mark.writer.SetBorderColor(0, 0, 1);
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        auto streams = doc.Streams(0);
        // The page's content plus four for the mark: background, text, underline and frame. Later
        // streams paint over earlier ones, so this order is also the stacking order.
        ASSERT_EQ(streams.size(), 5u);
        if (behind) {
            EXPECT_EQ(streams.back(), "page");
            // With the page's own stream taken off, the mark's four have the same indexes in both
            // cases, and the checks below serve for both.
            streams.pop_back();
        } else {
            EXPECT_EQ(streams.front(), "page");
            streams.erase(streams.begin());
        }
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(streams[0].rfind(" q 1.000000 1.000000 0.000000 rg ", 0), 0u) << "background: " << streams[0];
        EXPECT_NE(streams[0].find(" f Q "), std::string::npos);
        EXPECT_NE(streams[1].find("(Framed) Tj"), std::string::npos) << "main: " << streams[1];
        // Each underline starts with one m operator, so two of them mean two lines.
        EXPECT_EQ(Count(streams[2], " m "), 2) << "a double underline: " << streams[2];
        // Border dash 1 comes out as the pattern [3]; the outline test below gets [2] from dash 2.
        EXPECT_EQ(streams[3].rfind(" q 0.000000 0.000000 1.000000 RG 1.500000 w [3]0 d ", 0), 0u)
            << "frame: " << streams[3];
    }
}

TEST_F(TextMarks, BackgroundIsDrawnWithoutABorderAndOutlinesDrawNoBoxes)
{
    {
        SCOPED_TRACE("a fill colour and no border");
        MarkDoc doc(MarkPages{{"page"}});
        TextMark mark(doc);
        mark.writer.SetText("Filled");
        mark.writer.SetFillColor(0.5, 0.5, 0.5);
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        const auto streams = doc.Streams(0);
        ASSERT_EQ(streams.size(), 3u) << "page, background, text";
        // Three equal colour components are written as one grey level with g, where the yellow of
        // the test above needs rg.
        EXPECT_EQ(streams[1].rfind(" q 0.500000 g ", 0), 0u) << streams[1];
    }
    // In PDF, text render mode 0 fills, 1 strokes and 2 does both. A line width matters to
    // stroking alone, so it is expected for modes 1 and 2 and must be absent for 0.
    struct Case {
        ASInt32 mode;
        bool width;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MarkDoc doc(MarkPages{{"page"}});
        TextMark mark(doc);
        mark.writer.SetText("Outlined");
        mark.writer.SetOutline(true);
        mark.writer.SetRenderMode(c.mode);
        mark.writer.SetBorderWidth(2);
        mark.writer.SetBorderDash(2);
        mark.writer.SetBorderColor(1, 0, 0);
        mark.writer.SetFillColor(0, 1, 0);
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        const auto streams = doc.Streams(0);
        // The border width, dash and both colours are set, yet the mark stays a single stream: in
        // outline mode the border settings go to the glyphs themselves.
        ASSERT_EQ(streams.size(), 2u) << "no frame, no background";
        EXPECT_NE(streams[1].find("1.000000 0.000000 0.000000 RG [2]0 d 1 i "), std::string::npos) << streams[1];
        EXPECT_NE(streams[1].find(" 1 Tf " + std::to_string(c.mode) + " Tr "), std::string::npos);
        EXPECT_EQ(streams[1].find("2.000000 w"), c.width ? streams[1].find("2.000000 w") : std::string::npos);
        EXPECT_EQ(streams[1].find("2.000000 w") != std::string::npos, c.width);
    }
}

TEST_F(TextMarks, WordWrapBreaksAtSpacesThenBetweenCharacters)
{
    {
        SCOPED_TRACE("rotation 0 breaks at spaces");
        // The third string is the page's box. At 30 points "alpha beta" takes about 122 of its 200
        // points and "alpha beta gamma" about 218, so the break falls after "beta". The space at
        // the break is in neither line.
        MarkDoc doc(MarkPages{{"", "", "0 0 200 200"}});
        TextMark mark(doc, 30);
        mark.writer.SetWordWrap(true);
        mark.writer.SetText("alpha beta gamma delta");
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        const std::string main = doc.Streams(0).at(1);
        EXPECT_NE(main.find("(alpha beta) Tj"), std::string::npos) << main;
        EXPECT_NE(main.find("(gamma delta) Tj"), std::string::npos) << main;
    }
    {
        SCOPED_TRACE("a word longer than the crop box");
        // The long word needs about 150 points and the box has 100, so it takes at least two
        // lines, and "mn" makes the third.
        MarkDoc doc(MarkPages{{"", "", "0 0 100 200"}});
        TextMark mark(doc, 30);
        mark.writer.SetWordWrap(true);
        mark.writer.SetText("abcdefghijkl mn");
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        const std::string main = doc.Streams(0).at(1);
        EXPECT_GE(Count(main, ") Tj"), 3) << main;
        EXPECT_NE(main.find("(mn) Tj"), std::string::npos) << main;
        EXPECT_EQ(main.find("abcdefghijkl"), std::string::npos) << main;
    }
    {
        SCOPED_TRACE("not one character fits: the line and those after it go");
        MarkDoc doc(MarkPages{{"", "", "0 0 100 100"}});
        TextMark mark(doc, 10);
        mark.writer.SetWordWrap(true);
        // Leaves 5 points to the right edge, less than the 9.4 that a W takes at size 10.
        mark.state.SetOffset(95, 0);
        mark.writer.SetText("W\r\nnext");
        // Success even though no text was drawn; the absence of a second stream is the sole sign
        // that all lines were dropped.
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        EXPECT_EQ(doc.Streams(0).size(), 1u) << "nothing but the page";
    }
    {
        SCOPED_TRACE("rotated: every wrapped line has its own matrix; unwrapped, one matrix and moves");
        for (const bool wrap : {true, false}) {
            MarkDoc doc(MarkPages{{"", "", "0 0 300 300"}});
            TextMark mark(doc, 30);
            mark.state.SetAlignment(0, 0);  // left, top: later lines go down the page
            mark.state.SetRotation(30);
            mark.state.SetOffset(20, 40);
            mark.writer.SetWordWrap(wrap);
            mark.writer.SetText("one two three four five six seven eight");
            ASSERT_TRUE(mark.writer.WriteToPage(0));
            const std::string main = doc.Streams(0).at(1);
            if (wrap) {
                EXPECT_GT(Count(main, "Tm "), 1) << main;
                EXPECT_EQ(Count(main, "Td "), 0) << main;
            } else {
                // Unwrapped, the text is one line however long it is, so the single Td is the
                // baseline lift.
                EXPECT_EQ(Count(main, "Tm "), 1) << main;
                EXPECT_EQ(Count(main, "Td "), 1) << main;
            }
        }
    }
}

// A three-page file with marks in several fonts, rotations and alignments,
// read back by qpdf, pdftotext and pdftoppm.
TEST_F(TextMarks, OutsideReadersSeeTheMarks)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "poppler's tools are missing";
    const std::string block = "0 0 0 rg 100 300 400 200 re f";
    MarkDoc doc(MarkPages{{block}, {"BT /F1 12 Tf 72 700 Td (Second page) Tj ET", "/Resources << /Font << /F1 20 0 R >> >>"},
                 {"", "/Rotate 90"}},
                "", {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    struct Mark {
        ASInt32 page;
        const char* font;
        const char* text;
        double rotation;
        // As the tests use them, horizontal 0 is left, 1 right and 2 centre; vertical 0 is top, 1
        // bottom and 2 centre.
        ASInt32 h, v;  // the caller's alignment codes
        double offset;
        bool behind;
    } marksToWrite[] = {
        {0, "Helvetica", "FrontMark", 0, 2, 2, 0, false},
        {0, "Helvetica-Bold", "BehindMark", 0, 2, 2, 0, true},
        {0, "Helvetica", "Corner", 0, 1, 1, 36, false},
        {1, "Times-Roman", "Tilted thirty", 30, 2, 2, 0, false},
        {2, "Courier", "Upright ninety", 90, 0, 0, 50, false},
    };
    // All marks go into the same document, so page 0 gathers several and each write must leave the
    // earlier ones working.
    for (const Mark& m : marksToWrite) {
        SCOPED_TRACE(m.text);
        TextMark mark(doc, 24);
        ASSERT_TRUE(mark.writer.SetStandardFont(m.font));
        mark.state.SetAlignment(m.h, m.v);
        mark.state.SetRotation(m.rotation);
        mark.state.SetOffset(m.offset, m.offset);
        mark.writer.SetUnderlay(m.behind);
        mark.writer.SetText(m.text);
        mark.writer.SetTextColor(1, 0, 0);
        // Replaces the offset set above. The page's centre is at y 396, so the two marks sit near
        // 436 and 356, both over the block. Text and box are both red, so a sampled pixel is red
        // whether it hits a letter or not.
        if (std::string(m.text) == "FrontMark" || std::string(m.text) == "BehindMark") {
            mark.writer.SetFillColor(1, 0, 0);
            mark.state.SetOffset(0, std::string(m.text) == "FrontMark" ? 40 : -40);
        }
        ASSERT_TRUE(mark.writer.WriteToPage(m.page)) << mark.writer.GetErrorText();
    }
    {
        SCOPED_TRACE("half opaque");
        TextMark mark(doc, 30);
        mark.state.SetAlignment(0, 0);
        mark.state.SetOffset(20, 20);
        mark.writer.SetOpacity(0.5);
        mark.writer.SetFillColor(1, 0, 0);
        mark.writer.SetText("Half");
        ASSERT_TRUE(mark.writer.WriteToPage(0));
    }
    const std::string path = doc.Save();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfProblems(path), "");

    // In content order, white space dropped: a tilted line comes out a few
    // letters at a time.
    const std::string expected[] = {"FrontMark", "Tiltedthirty", "Uprightninety"};
    // Page k must show its own mark and neither of the other two, which also catches a mark
    // written to the wrong page.
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const std::string n = std::to_string(k);
        std::string text = vqtest::CommandOutput("pdftotext -q -raw -f " + n + " -l " + n + " '" + path + "' - 2>/dev/null");
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   text.end());
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(text.find(expected[j]) != std::string::npos, j == k - 1) << text;
    }
    EXPECT_NE(PageText(path, 2).find("Second page"), std::string::npos);

    // The corner mark: its right edge 36 points from the right, its box's
    // bottom 36 points from the bottom.
    const std::string bbox = vqtest::CommandOutput("pdftotext -q -f 1 -l 1 -bbox '" + path + "' - 2>/dev/null");
    // These boxes measure y from the top of the page, so yMax is the bottom edge of the word and
    // 36 points above the page's bottom reads as 792 - 36 = 756.
    static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">Corner<)re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(bbox, found, word)) << bbox;
    EXPECT_NEAR(std::stod(found[3]), 612 - 36, 1.0);
    EXPECT_NEAR(std::stod(found[4]), 792 - 36, 1.0);

    vqtest::RgbImage image;
    // At 72 dots per inch a pixel is a point, so page coordinates serve as pixel coordinates once
    // y is flipped.
    ASSERT_TRUE(vqtest::RenderPage(path, 1, 72, (doc.dir.path() / "p1").string(), &image));
    // The block covers x 100..500 and y 300..500 (from the bottom). The
    // front mark's red box lies over its upper half, the behind mark's
    // under its lower half.
    auto red = [&](int x, int yFromBottom) {
        const unsigned char* p = image.At(x, image.height - 1 - yFromBottom);
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    auto black = [&](int x, int yFromBottom) {
        const unsigned char* p = image.At(x, image.height - 1 - yFromBottom);
        return p[0] < 40 && p[1] < 40 && p[2] < 40;
    };
    EXPECT_TRUE(red(306, 438)) << "the front mark shows over the block";
    EXPECT_TRUE(black(306, 358)) << "the behind mark is hidden under it";
    // Just inside the upper left corner of the box, which starts 20 points from both edges. Half
    // red over white keeps red at 255 and brings green and blue to about 128.
    const unsigned char* half = image.At(24, image.height - 1 - (792 - 22));
    EXPECT_NEAR(half[0], 255, 30);
    EXPECT_NEAR(half[1], 128, 30) << "half blended with the white page";
    EXPECT_NEAR(half[2], 128, 30);
}

TEST_F(TextMarks, InheritedResourcesStayInUseBesideTheMark)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "poppler's tools are missing";
    // The page draws with a font and an image it inherits from its Pages
    // node; the mark adds its own font and graphics state.
    MarkDoc doc(MarkPages{{"q 200 0 0 100 100 300 cm /Im1 Do Q BT /F1 30 Tf 100 600 Td (Inherited text) Tj ET"}},
                "/Resources << /Font << /F1 20 0 R >> /XObject << /Im1 21 0 R >> >>",
                {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
                {{21, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                  std::string("\xFF\x00\x00", 3)}});
    vqtest::RgbImage before, after;
    // Rendered from the input file, at 36 dots per inch, so one pixel is two points.
    ASSERT_TRUE(vqtest::RenderPage(doc.dir.str() + "/in.pdf", 1, 36, (doc.dir.path() / "before").string(), &before));
    TextMark mark(doc, 20);
    mark.state.SetAlignment(1, 1);  // right, bottom
    mark.state.SetOffset(10, 10);
    mark.writer.SetText("Mark");
    // In PDF a page with its own Resources no longer inherits any from its parent, so the font and
    // the image must remain reachable once the mark's entries are added.
    ASSERT_TRUE(mark.writer.WriteToPage(0)) << mark.writer.GetErrorText();
    const std::string path = doc.Save();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(vqtest::RenderPage(path, 1, 36, (doc.dir.path() / "after").string(), &after));
    ASSERT_EQ(before.width, after.width);
    // The mark's corner (the lower right 80 by 50 points) is left out.
    int changed = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            // 40 by 25 pixels here are the 80 by 50 points; rows count from the top, so large y is
            // the bottom of the page.
            if (x > before.width - 40 && y > before.height - 25)
                continue;
            const unsigned char* p = before.At(x, y);
            const unsigned char* q = after.At(x, y);
            changed += (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ? 1 : 0;
        }
    EXPECT_EQ(changed, 0) << "the page's own image and text draw as before";
    // The image spans x 100..300 and y 300..400 in points, which is columns 50..150 and rows
    // 196..246 of the 396. This is its middle, and proves the image was drawn at all, which two
    // equally blank renderings would not.
    const unsigned char* image = after.At(100, 221);  // in the red image
    EXPECT_GT(image[0], 200);
    EXPECT_LT(image[2], 60);
}

TEST_F(TextMarks, MarksGoOntoFilesOtherProgramsWrote)
{
    // Ghostscript's pages: compressed content, resources shared by the
    // pages.
    vqtest::TempDir dir("vq-made");
    const std::string made = (dir.path() / "gs.pdf").string();
    if (!vqtest::CommandSucceeds("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile='" + made +
                                 "' -c '/Helvetica findfont 24 scalefont setfont 72 700 moveto (First page) show "
                                 "showpage 72 700 moveto (Second page) show showpage'"))
        GTEST_SKIP() << "Ghostscript is missing";
    marks::CBPDoc doc;
    ASSERT_TRUE(doc.OpenFile(made.c_str()));
    CTextState state;
    state.SetFontSize(14, 14);
    state.SetAlignment(1, 1);
    state.SetOffset(36, 36);
    CTextMarkWriter writer;
    // Set up by hand, as TextMark takes a MarkDoc and this document is opened from a file.
    writer.SetDocument(&doc);
    writer.SetTextState(&state);
    writer.SetUnderlay(true);
    // One writer and one state serve all pages; just the text changes between writes. Pages count
    // from 0 here and from 1 in the text and in pdftotext.
    for (ASInt32 i = 0; i < doc.GetPageCount(); ++i) {
        writer.SetText(("Marked " + std::to_string(i + 1)).c_str());
        ASSERT_TRUE(writer.WriteToPage(i)) << writer.GetErrorText();
    }
    const std::string out = (dir.path() / "out.pdf").string();
    ASSERT_TRUE(doc.Save(out.c_str()));
    EXPECT_EQ(QpdfProblems(out), "");
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const std::string text = PageText(out, k);
        EXPECT_NE(text.find(k == 1 ? "First page" : "Second page"), std::string::npos) << text;
        EXPECT_NE(text.find("Marked " + std::to_string(k)), std::string::npos) << text;
    }
}

TEST_F(TextMarks, SystemFontsAreFoundByNameAndEmbedded)
{
    MarkDoc doc(MarkPages{{"page"}});
    TextMark mark(doc, 18);
    const ASInt32 count = mark.writer.CountSystemFonts();
    if (count == 0)
        GTEST_SKIP() << "no installed fonts";
    std::string name;
    // Prefers a common sans font and stops at the first hit; the first installed font is the
    // fallback.
    for (ASInt32 i = 0; i < count && name.empty(); ++i) {
        const std::string candidate = mark.writer.GetSystemFontName(i);
        if (candidate.find("DejaVuSans") != std::string::npos || candidate.find("LiberationSans") != std::string::npos)
            name = candidate;
    }
    if (name.empty())
        name = mark.writer.GetSystemFontName(0);
    ASSERT_TRUE(mark.writer.SetSystemFont(name.c_str(), true));
    EXPECT_FALSE(mark.writer.FontWriter().IsStandardFont());
    // An unknown name still returns true and changes nothing, which the BaseFont check below
    // confirms.
    ASSERT_TRUE(mark.writer.SetSystemFont("No Such Font At All", false)) << "a missing font keeps the one before";
    mark.writer.SetText("System text");
    ASSERT_TRUE(mark.writer.WriteToPage(0)) << mark.writer.GetErrorText();
    const CosObj font = VqCosDictGet(VqCosDictGet(VqCosDictGet(doc.PageDict(0), Atom("Resources")), Atom("Font")),
                                     Atom("VqF0"));
    // A subset of the installed font, tagged.
    const std::string baseFont = Entry(font, "BaseFont");
    // The entry reads like "/ABCDEF+Name": the slash at 0, six tag letters at 1 to 6, the plus at
    // 7 and the name from 8. Six characters of the name are enough to recognise the font.
    EXPECT_EQ(baseFont.find(name.substr(0, 6)), 8u) << baseFont;
    EXPECT_EQ(baseFont.substr(7, 1), "+") << baseFont;
    const std::string path = doc.Save();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfProblems(path), "");
    EXPECT_NE(PageText(path, 1).find("System text"), std::string::npos);
    // Embedding is not taken for granted, so pdffonts is asked for a "yes" just when the writer
    // reports it.
    if (mark.writer.FontWriter().IsEmbedded()) {
        const std::string fonts = vqtest::CommandOutput("pdffonts '" + path + "' 2>/dev/null");
        EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
    }
}

}  // namespace
}  // namespace plugintest
