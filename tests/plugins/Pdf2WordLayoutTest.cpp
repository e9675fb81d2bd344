// The PDF-to-Word engine's page layout and its Word document builder,
// against the recording Word backend: the calls made for words placed by the
// test, for generated documents, and for the builder's own rules.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/V5PDF2Word/DocxWriter.h"
#include "plugins/V5PDF2Word/Pdf2WordStrings.h"
#include "tests/plugins/Pdf2WordFixture.h"

namespace plugintest {
namespace {

using v5pdf2word::CConvWord;
using v5pdf2word::CPdf2WordConverter;
using v5pdf2word::CWordDocBuilder;
using v5pdf2word::DocxWriter;

ASFixed F(double points) { return static_cast<ASFixed>(std::lround(points * 65536)); }
double Pt(ASFixed v) { return v / 65536.0; }

// A word of Nimbus Sans, 10 points, its space 250 units wide, with its
// box's left and bottom edges, width and height.
std::unique_ptr<CConvWord> W(const std::string& text, double left, double bottom, double width = 20,
                             double height = 10, bool bold = false)
{
    auto w = std::make_unique<CConvWord>();
    w->text = text;
    w->box = ASFixedRect{F(left), F(bottom + height), F(left + width), F(bottom)};
    w->size = F(10);
    w->fontName = "Nimbus Sans";
    w->bold = bold;
    w->spaceWidth = 250;
    return w;
}

class Pdf2WordLayout : public Pdf2WordTest {
protected:
    // Lays out the words on a 612 x 792 page and returns the calls made.
    std::vector<std::string> Layout(std::vector<std::unique_ptr<CConvWord>> words, bool textBoxes = false)
    {
        auto c = Converter();
        c->SetOptions(textBoxes, false, true, false, false);
        c->SetCropBox(ASFixedRect{0, F(792), F(612), 0});
        c->SetPageWords(std::move(words));
        c->TypeLines();
        return word->lines;
    }

    template <class... Words>
    static std::vector<std::unique_ptr<CConvWord>> List(Words... words)
    {
        std::vector<std::unique_ptr<CConvWord>> out;
        (out.push_back(std::move(words)), ...);
        return out;
    }

    // The calls from the first equal to from (inclusive) up to the first
    // after it that begins with to (exclusive).
    static std::vector<std::string> Slice(const std::vector<std::string>& calls, const std::string& from,
                                          const std::string& to)
    {
        auto begin = std::find(calls.begin(), calls.end(), from);
        auto end = std::find_if(begin == calls.end() ? begin : begin + 1, calls.end(),
                                [&](const std::string& s) { return s.compare(0, to.size(), to) == 0; });
        return std::vector<std::string>(begin, end);
    }
};

const std::string kFont = "font \"Nimbus Sans\" 10 000000";

TEST_F(Pdf2WordLayout, TheFirstLineIsPushedDownByBlankParagraphs)
{
    // 250 points below the top with the top margin clamped to 70:
    // (250 - 70) / 12 = 15 blank paragraphs of exact spacing 13.
    const auto calls = Layout(List(W("Hello", 100, 532)));
    EXPECT_EQ(calls, (std::vector<std::string>{"font size 12", "spacing 13", "paragraphs 15", "spacing 10", "indent 30",
                                                kFont, "clear tabs", kFont, "text \"Hello\""}));
}

TEST_F(Pdf2WordLayout, TheGapBetweenParagraphsBecomesSpacingAndBlankParagraphs)
{
    struct Case {
        const char* name;
        double gap;
        double height;  // of the second line's word
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"one line apart", 14, 10, {"paragraphs 1", "spacing 14"}},
        {"just under three lines", 41, 10, {"paragraphs 1", "spacing 41"}},
        {"three lines", 42, 10, {"paragraphs 1", "font size 12", "spacing 14", "paragraphs 2", "spacing 14"}},
        {"three and a half lines", 50, 10, {"paragraphs 1", "font size 12", "spacing 14", "paragraphs 2", "spacing 22"}},
        {"closer than the font size", 5, 2, {"paragraphs 1", "spacing 10"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        word->lines.clear();
        // The second line stands in: a paragraph of its own.
        const auto calls = Layout(List(W("one", 100, 600), W("two", 130, 600 - k.gap, 20, k.height)));
        EXPECT_EQ(Slice(calls, "paragraphs 1", "indent"), k.calls);
    }
}

TEST_F(Pdf2WordLayout, WordGapsJoinSpaceOrTab)
{
    // The previous word ends at 100; the words are 10 points, their space
    // 2.5 points wide (two thirds of it: 1.67, more than a tenth of the
    // size); the page's left margin is 30 and the line's box starts at 50.
    struct Case {
        const char* name;
        std::string before;  // the previous word's text
        ASInt32 spaceWidth;
        double x;
        std::string text;
        std::vector<std::string> stopsFlowing;
        std::vector<std::string> stopsInBox;
    };
    const Case cases[] = {
        {"a tenth of the size or less joins", "ab", 250, 101, "abcd", {}, {}},
        {"past a tenth of the size is a space", "ab", 250, 101.2, "ab cd", {}, {}},
        {"a narrow space parts at two thirds of it", "ab", 120, 100.9, "ab cd", {}, {}},
        {"a font without a space parts at a tenth of the size", "ab", 0, 101.2, "ab cd", {}, {}},
        {"a space in the text is not doubled", "ab ", 250, 106, "ab cd", {}, {}},
        {"a gap of the font size is a space", "ab", 250, 110, "ab cd", {}, {}},
        {"a wider gap is a tab", "ab", 250, 110.5, "ab\tcd", {"tab stop 80.5"}, {"tab stop 60.5"}},
        {"words drawn over each other by a tenth of the size are two", "ab", 250, 98.9, "ab cd", {}, {}},
        {"words that touch but a hair are one", "ab", 250, 99.5, "abcd", {}, {}},
        {"an accent drawn over the letter after it is none", "na\xA8", 250, 96, "na\xC2\xA8" "cd", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (bool boxes : {false, true}) {
            word->lines.clear();
            auto ab = W(k.before, 50, 600, 50);
            ab->spaceWidth = k.spaceWidth;
            Layout(List(std::move(ab), W("cd", k.x, 600), W("zz", 30, 500)), boxes);
            EXPECT_EQ(Calls("text \""), (std::vector<std::string>{"text \"" + k.text + "\"", "text \"zz\""}));
            EXPECT_EQ(Calls("tab stop"), boxes ? k.stopsInBox : k.stopsFlowing);
        }
    }
}

// Words stand left to right on their line whatever order the page draws
// them in: "L'" drawn after "ASS", before it, and "URE(E)" after it are one
// word, "L'ASSURE(E)", never "ASSL' URE(E)".
TEST_F(Pdf2WordLayout, WordsStandInTheirLineLeftToRight)
{
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes ? "text boxes" : "flowing text");
        word->lines.clear();
        Layout(List(W("ASS", 110, 600, 15), W("L'", 100, 600, 10), W("URE(E)", 125, 600, 30)), boxes);
        EXPECT_EQ(Calls("text \""), (std::vector<std::string>{"text \"L'ASSURE(E)\""}));
    }
}

// Words in rows and columns, as a table without a grid sets them (names,
// numbers right-aligned under their heads, a tenth of an inch apart): one
// block whose rows keep their cells on one line, apart by tabs at the
// cells' places, in both layouts; never a column after the other with its
// lines joined ("25 5 27 8"). Columns of running text beside each other
// stay columns.
TEST_F(Pdf2WordLayout, ATablesRowsKeepTheirCellsOnTheirLine)
{
    const char* const names[] = {"Benchmark", "access-fannkuch", "access-nbody", "bitops-3bit", "crypto-aes"};
    const char* const values[][3] = {
        {"Interp", "Speed", "Trace"}, {"10.1", "27", "8.0"}, {"8.5", "31", "6.2"}, {"2.4", "5", "1.0"}, {"7.7", "19", "6.8"}};
    const auto table = [&] {
        std::vector<std::unique_ptr<CConvWord>> words;
        for (int r = 0; r < 5; ++r) {
            const double bottom = 700 - 12 * r;
            words.push_back(W(names[r], 72, bottom, 5.0 * std::strlen(names[r])));
            for (int k = 0; k < 3; ++k) {
                const double width = 5.0 * std::strlen(values[r][k]);
                words.push_back(W(values[r][k], 200 + 40 * k - width, bottom, width));
            }
        }
        return words;
    };
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes ? "text boxes" : "flowing text");
        word->lines.clear();
        Layout(table(), boxes);
        EXPECT_EQ(Calls("text \""),
                  (std::vector<std::string>{"text \"Benchmark\tInterp\tSpeed\tTrace\"",
                                            "text \"access-fannkuch\t10.1\t27\t8.0\"",
                                            "text \"access-nbody\t8.5\t31\t6.2\"", "text \"bitops-3bit\t2.4\t5\t1.0\"",
                                            "text \"crypto-aes\t7.7\t19\t6.8\""}));
        EXPECT_EQ(Calls("text box").size(), boxes ? 1u : 0u);
    }

    // Two columns of prose on shared baselines are two blocks, read one after
    // the other.
    std::vector<std::unique_ptr<CConvWord>> prose;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 5; ++k) {
            prose.push_back(W("left", 72 + 40 * k, 700 - 12 * r, 30));
            prose.push_back(W("right", 300 + 40 * k, 700 - 12 * r, 30));
        }
    word->lines.clear();
    Layout(std::move(prose), true);
    EXPECT_EQ(Calls("text box").size(), 2u);
    const std::vector<std::string> typed = Calls("text \"");
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.front().find("right"), std::string::npos);
}

// Two columns set two points apart, too close for a column gap: where the
// right one's lines begin, on line after line, a tab parts them, never a
// space or nothing ("maxWidth)void scale"); a listing's fields aligned after
// words of one length are no column.
TEST_F(Pdf2WordLayout, ColumnsSetCloseAreApartByATab)
{
    const char* const left[] = {"void fillText(string", "float x, float y,", "[Optional] float maxWidth)",
                                "void strokeRect(float"};
    std::vector<std::unique_ptr<CConvWord>> words;
    for (int r = 0; r < 4; ++r) {
        double x = 40;
        std::istringstream in(left[r]);
        for (std::string w; in >> w;) {
            words.push_back(W(w, x, 700 - 11 * r, 5.0 * w.size()));
            x += 5.0 * w.size() + 5;
        }
        words.push_back(W("right" + std::to_string(r), 172, 700 - 11 * r, 30));
    }
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes ? "text boxes" : "flowing text");
        word->lines.clear();
        std::vector<std::unique_ptr<CConvWord>> copy;
        for (const auto& w : words) {
            copy.push_back(W(w->text, Pt(w->box.left), Pt(w->box.bottom), Pt(w->box.right) - Pt(w->box.left)));
        }
        Layout(std::move(copy), boxes);
        EXPECT_EQ(Calls("text \""),
                  (std::vector<std::string>{"text \"void fillText(string\tright0\"", "text \"float x, float y,\tright1\"",
                                            "text \"[Optional] float maxWidth)\tright2\"",
                                            "text \"void strokeRect(float\tright3\""}));
    }

    // A listing: ":=" after names of one length on every line.
    std::vector<std::unique_ptr<CConvWord>> listing;
    for (int r = 0; r < 5; ++r) {
        listing.push_back(W("v" + std::to_string(r), 40, 700 - 11 * r, 10));
        listing.push_back(W(":=", 55, 700 - 11 * r, 10));
        listing.push_back(W("ld", 70, 700 - 11 * r, 10));
    }
    word->lines.clear();
    Layout(std::move(listing));
    for (const std::string& typed : Calls("text \""))
        EXPECT_EQ(typed.find('\t'), std::string::npos) << typed;
}

// A footnote's mark or a superscript, smaller and raised after its word, is
// a word of its own past a gap of three hundredths of the size, as
// pdftotext reads it; on the word's baseline and in its size it needs the
// gap of a word.
TEST_F(Pdf2WordLayout, ARaisedWordIsSetApartByTheSmallestGap)
{
    const struct {
        const char* name;
        double x, bottom, size;
        std::string text;
    } cases[] = {
        {"a mark close up joins", 100.2, 603, 6, "Tree1"},
        {"a mark a hair apart is set apart", 100.4, 603, 6, "Tree 1"},
        {"the same hair on the baseline joins", 100.4, 600, 10, "Tree1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        word->lines.clear();
        auto mark = W("1", k.x, k.bottom, 3, k.size);
        mark->size = F(k.size);
        Layout(List(W("Tree", 50, 600, 50), std::move(mark)));
        std::string typed;
        for (const std::string& call : Calls("text \""))
            typed += call.substr(6, call.size() - 7);
        EXPECT_EQ(typed, k.text);
    }
}

TEST_F(Pdf2WordLayout, AStyleChangeTypesTheTextSoFarBeforeTheNewFont)
{
    const auto calls = Layout(List(W("one", 100, 600), W("two", 125, 600), W("three", 150, 600, 20, 10, true)));
    EXPECT_EQ(Slice(calls, "clear tabs", "none"),
              (std::vector<std::string>{"clear tabs", kFont, "text \"one two\"", "font \"Nimbus Sans\" 10 bold 000000",
                                        "text \" three\""}));
}

TEST_F(Pdf2WordLayout, EachBlockIsOneTextBoxOfParagraphs)
{
    // Two columns 10 points apart, 12 points a line: the left one's lines
    // run to its edge at 250 and join into a paragraph (the word broken by
    // a hyphen made whole), up to the short line ending it; the next line
    // stands in and begins another. Far below it, a footnote in small type.
    const auto page = [] {
        return List(W("one", 72, 700, 178), W("gener-", 72, 688, 178), W("ated", 72, 676, 50), W("four", 82, 664, 168),
                    W("five", 72, 652, 60), W("right", 260, 700, 240), W("side", 260, 688, 100),
                    W("note", 72, 100, 30, 6));
    };
    auto calls = Layout(page(), true);
    // The left column's box widens up to 2 points short of the right one;
    // each box's top stands where its first line, 12 points high (11.5 for
    // the note alone), has its baseline on the page's, 0.8 of the line down.
    EXPECT_EQ(Calls("text box"),
              (std::vector<std::string>{"text box 72 80 186 60", "text box 72 681 40 11", "text box 260 80 270 24"}));
    EXPECT_EQ(Calls("text \""), (std::vector<std::string>{"text \"one generated\"", "text \"four five\"",
                                                        "text \"note\"", "text \"right side\""}));
    // The second paragraph: 12 points a line right under the first (the
    // first took the box's whole points' rest as space before), its first
    // line in by 10.
    EXPECT_EQ(Slice(calls, "paragraphs 1", "font"),
              (std::vector<std::string>{"paragraphs 1", "spacing 12", "before 0", "indent 0", "first line 10"}));

    // Flowing, the same paragraphs in the same order, each at its place
    // from the page's left margin (70 at most).
    word->lines.clear();
    Layout(page());
    EXPECT_EQ(Calls("text \""), (std::vector<std::string>{"text \"one generated\"", "text \"four five\"",
                                                        "text \"note\"", "text \"right side\""}));
    EXPECT_EQ(Calls("indent"), (std::vector<std::string>{"indent 2", "indent 2", "indent 2", "indent 190"}));
}

// Justified text keeps both its edges in both layouts: the lines that go
// on to another line of their paragraph end at the block's right edge.
// Ragged text reaches that edge with its longest line only. Read in the
// document written.
TEST_F(Pdf2WordLayout, JustifiedParagraphsStayJustifiedInBothLayouts)
{
    // Lines from 72 to each right edge, 12 points apart, of words 20 wide
    // set apart evenly as justified text is (4 to 7 points).
    const auto block = [](std::initializer_list<std::pair<int, double>> lines) {
        std::vector<std::unique_ptr<CConvWord>> words;
        double bottom = 700;
        for (const auto& [count, right] : lines) {
            const double gap = (right - 72 - 20.0 * count) / (count - 1);
            for (int i = 0; i < count; ++i)
                words.push_back(W("word", 72 + i * (20 + gap), bottom, 20));
            bottom -= 12;
        }
        return words;
    };
    // How many paragraphs of word/document.xml are set justified.
    const auto justified = [](std::vector<std::unique_ptr<CConvWord>> words, bool textBoxes) {
        auto writer = std::make_unique<DocxWriter>([](const std::string&) { return true; });
        DocxWriter* docx = writer.get();
        CPdf2WordConverter c(std::move(writer));
        c.SetOptions(textBoxes, false, true, false, false);
        c.Builder().NewDocument();
        c.SetCropBox(ASFixedRect{0, F(792), F(612), 0});
        c.SetPageWords(std::move(words));
        c.TypeLines();
        const std::string xml = docx->DocumentXml();
        std::size_t count = 0;
        for (std::size_t at = xml.find("<w:jc w:val=\"both\"/>"); at != std::string::npos;
             at = xml.find("<w:jc w:val=\"both\"/>", at + 1))
            ++count;
        return count;
    };
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes ? "text boxes" : "flowing text");
        EXPECT_EQ(justified(block({{9, 300}, {9, 300}, {9, 300}, {5, 200}}), boxes), 1u);
        EXPECT_EQ(justified(block({{9, 300}, {8, 275}, {9, 285}, {5, 200}}), boxes), 0u);
    }
}

// Lines of a listing stay lines: in a fixed-pitch font, or ragged at one
// indent, each is a paragraph, even where a line reaches the block's edge
// and the next one's first word would not have fitted after it; so do the
// lines of a narrow column of one number a line. A line well
// short of the edge ends its paragraph whatever follows; full lines of prose
// still join.
TEST_F(Pdf2WordLayout, ListingsAndLinesWellShortOfTheEdgeEndTheirParagraphs)
{
    // Lines from 72, 12 points apart, words 5 points a character and 5
    // apart.
    const auto lines = [](std::initializer_list<const char*> texts, bool fixedPitch) {
        std::vector<std::unique_ptr<CConvWord>> words;
        double bottom = 700;
        for (const char* text : texts) {
            double x = 72;
            std::istringstream in(text);
            for (std::string w; in >> w;) {
                auto word = W(w, x, bottom, 5.0 * w.size());
                word->fixedPitch = fixedPitch;
                words.push_back(std::move(word));
                x += 5.0 * w.size() + 5;
            }
            bottom -= 12;
        }
        return words;
    };
    const std::initializer_list<const char*> listing = {"st sp[0], v0", "v1 := ld state[764]", "v2 := i2f(v1)",
                                                        "st sp[8], v2", "v3 := ld sp[8]"};
    struct Case {
        const char* name;
        std::vector<std::unique_ptr<CConvWord>> words;
        std::vector<std::string> texts;
    };
    Case cases[] = {
        {"a listing in a fixed-pitch font, its lines as long as each other",
         lines({"v1 := ld sp[0]", "v2 := ld sp[8]", "v3 := i2f(v01)", "v4 := i2f(v02)", "st sp[16], v04"}, true),
         {"text \"v1 := ld sp[0]\"", "text \"v2 := ld sp[8]\"", "text \"v3 := i2f(v01)\"",
          "text \"v4 := i2f(v02)\"", "text \"st sp[16], v04\""}},
        {"ragged lines at one indent",
         lines(listing, false),
         {"text \"st sp[0], v0\"", "text \"v1 := ld state[764]\"", "text \"v2 := i2f(v1)\"",
          "text \"st sp[8], v2\"", "text \"v3 := ld sp[8]\""}},
        {"a line well short of the edge, before a long word",
         lines({"the first line of prose runs right to the edge", "then a line that is shorter",
                "internationalization and so on"},
               false),
         {"text \"the first line of prose runs right to the edge then a line that is shorter\"",
          "text \"internationalization and so on\""}},
        {"a narrow column of numbers, one a line", lines({"25", "27", "31", "14"}, false),
         {"text \"25\"", "text \"27\"", "text \"31\"", "text \"14\""}},
        {"full lines of prose",
         lines({"the first line of prose runs right to the edge", "and the second line of prose runs on to it",
                "till the last"},
               false),
         {"text \"the first line of prose runs right to the edge and the second line of prose runs on to it till "
          "the last\""}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        word->lines.clear();
        Layout(std::move(c.words));
        EXPECT_EQ(Calls("text \""), c.texts);
    }
}

// A line that ends in a word broken by a hyphen goes on to the next line's
// first word however short it stops of the block's edge, and the word is
// made whole: never "mixed-" and "mode" in paragraphs of their own.
TEST_F(Pdf2WordLayout, AWordBrokenByAHyphenGoesOnWhereverItsLineEnds)
{
    Layout(List(W("the", 72, 700, 178), W("mixed-", 72, 688, 100), W("mode", 72, 676, 30)));
    EXPECT_EQ(Calls("text \""), (std::vector<std::string>{"text \"the mixedmode\""}));
}

TEST_F(Pdf2WordLayout, ALongLineIsTypedWholeInOneCall)
{
    // 600 words of four letters, three points apart: 2,999 characters, far
    // more than a fixed buffer of pending text would hold.
    std::vector<std::unique_ptr<CConvWord>> words;
    std::string expected;
    for (int i = 0; i < 600; ++i) {
        const std::string text = std::string(1, static_cast<char>('a' + i % 26)) + "bcd";
        words.push_back(W(text, 10 + i * 7.0, 600, 4));
        expected += (i ? " " : "") + text;
    }
    Layout(std::move(words));
    ASSERT_EQ(expected.size(), 2999u);
    EXPECT_EQ(Calls("text \""), (std::vector<std::string>{"text \"" + expected + "\""}));
}

TEST_F(Pdf2WordLayout, TheBuilderKeepsItsRules)
{
    CWordDocBuilder b(std::make_unique<RecordingWordBackend>(word));
    CConvWord red;
    red.fontName = "Nimbus Roman";
    red.size = F(11.5);
    red.red = 65535;
    CConvWord gray;
    gray.size = F(9.4);
    gray.italic = true;
    gray.red = gray.green = gray.blue = 32767;
    const char16_t units[] = {0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0xD800};

    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a narrow page is raised to 300 points", [&] { b.SetPageSize(0, 0, 200, 250); }, {"page size 300 300"}},
        {"a tall page keeps its height", [&] { b.SetPageSize(10, 0, 210, 842); }, {"page size 300 842"}},
        {"negative margins are 0", [&] { b.SetMargins(-3, 20, 5, -0.5f); }, {"margins 0 20 5 0"}},
        {"a text box is widened", [&] { b.AddTextBox(40, 10, 100, 22); }, {"text box 40 10 70 12"}},
        {"the widened edge is truncated", [&] { b.AddTextBox(40, 10, 101, 22); }, {"text box 40 10 71 12"}},
        {"full red", [&] { b.SetFont(red); }, {"font \"Nimbus Roman\" 12 FF0000"}},
        {"half gray", [&] { b.SetFont(gray); }, {"font \"\" 9 italic 7F7F7F"}},
        {"host text is WinAnsi", [&] { b.TypeText("caf\xE9 \x80"); }, {"text \"caf\xC3\xA9 \xE2\x82\xAC\""}},
        {"Unicode is typed a character at a time",
         [&] { b.TypeUnicode(units, 5); },
         {"text \"\xC3\xA9\"", "text \"\xE4\xB8\xAD\"", "text \"\xF0\x9F\x98\x80\"", "text \"\xEF\xBF\xBD\""}},
        {"a page in text box mode leaves the box first",
         [&] { b.NewPage(true); },
         {"leave text box", "section break"}},
        {"a flowing page only breaks", [&] { b.NewPage(false); }, {"section break"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        word->lines.clear();
        k.call();
        EXPECT_EQ(word->lines, k.calls);
    }
}

// Whole conversions of generated documents.

class Pdf2WordRun : public Pdf2WordTest {
protected:
    std::vector<TextPage> ThreePages()
    {
        return {{Text(1, 10, 72, 700, "alpha")}, {Text(2, 10, 72, 700, "beta") + Text(2, 10, 72, 680, "more")},
                {Text(3, 10, 72, 700, "gamma")}};
    }

    bool Run(const TextDoc& doc, ASInt32 page = -1, bool textBoxes = false)
    {
        auto c = Converter();
        c->SetOptions(textBoxes, false, true, false, false);
        return c->Run(doc.pd, page, doc.Path("out.docx").c_str());
    }

    static std::size_t Count(const std::vector<std::string>& lines, const std::string& line)
    {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(Pdf2WordRun, EveryPageIsASectionOfItsOwn)
{
    TextDoc doc(ThreePages());
    ASSERT_TRUE(Run(doc));
    EXPECT_EQ(Count(word->lines, "section break"), 2u);
    EXPECT_EQ(Calls("text"), (std::vector<std::string>{"text \"alpha\"", "text \"beta\"", "text \"more\"",
                                                        "text \"gamma\""}));
    EXPECT_EQ(Calls("page size").size(), 3u);
    EXPECT_EQ(word->lines.front(), "start");
    EXPECT_EQ(word->lines[1], "new document");
    EXPECT_EQ(std::vector<std::string>(word->lines.end() - 2, word->lines.end()),
              (std::vector<std::string>{"save " + doc.Path("out.docx"), "quit"}));

    word->lines.clear();
    ASSERT_TRUE(Run(doc, 1));
    EXPECT_EQ(Count(word->lines, "section break"), 0u);
    EXPECT_EQ(Calls("text"), (std::vector<std::string>{"text \"beta\"", "text \"more\""}));

    word->lines.clear();
    ASSERT_TRUE(Run(doc, -1, true));
    EXPECT_EQ(Count(word->lines, "leave text box"), 2u);
    EXPECT_EQ(Count(word->lines, "section break"), 2u);
}

TEST_F(Pdf2WordRun, AWordWithoutAStyleDoesNotEndTheDocument)
{
    State().styleLessWords = {"beta"};
    TextDoc doc(ThreePages());
    ASSERT_TRUE(Run(doc));
    EXPECT_EQ(Calls("text"), (std::vector<std::string>{"text \"alpha\"", "text \"beta\"", "text \"more\"",
                                                        "text \"gamma\""}));
    // The default style: no face, 12 points, black.
    EXPECT_EQ(Count(word->lines, "font \"\" 12 000000"), 2u);
    EXPECT_EQ(Count(word->lines, "section break"), 2u);
}

TEST_F(Pdf2WordRun, ProgressEndsAndFailuresAreShown)
{
    TextDoc doc(ThreePages());
    struct Case {
        const char* name;
        std::string failing;
        bool result;
        std::vector<std::string> alerts;
        std::size_t saves;
    };
    const Case cases[] = {
        {"converted", "", true, {}, 1},
        {"no document", "new document", false, {"alert Unable to create a Word document."}, 0},
        {"not saved", "save", true, {"alert An error occurred while saving the Word document."}, 1},
        // Words found and none written: a failure, however much else went
        // in, every such page named.
        {"text not written", "text", false,
         {"alert Pages 1-3 could not be converted. The Word document was saved without them."}, 1},
        // Saved, but the desktop has no program for it: said, naming the file.
        {"not opened", "show", true,
         {"alert The Word document was saved as " + doc.Path("out.docx") + ", but no program could open it."}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        State().log.clear();
        State().progressBegun = State().progressEnded = 0;
        word->lines.clear();
        word->failing = {k.failing};
        auto c = Converter();
        c->SetOptions(false, false, true, false, true);
        EXPECT_EQ(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()), k.result);
        EXPECT_EQ(HostLines("alert"), k.alerts);
        EXPECT_GT(State().progressBegun, 0);
        EXPECT_EQ(State().progressBegun, State().progressEnded);
        EXPECT_EQ(Calls("save").size(), k.saves);
        // Only a saved document is shown; every document is closed.
        EXPECT_EQ(Calls("show").size(), k.failing.empty() || k.failing == "show" ? 1u : 0u);
        EXPECT_EQ(Calls("quit").size(), 1u);
        EXPECT_FALSE(CPdf2WordConverter::IsRunning());
    }
    // The pages' progress: three steps, then the pages done, from none to
    // all, then the finish.
    word->failing.clear();
    State().progressValues.clear();
    State().progressTexts.clear();
    ASSERT_TRUE(Run(doc));
    EXPECT_EQ(State().progressValues, (std::vector<ASInt32>{1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(State().progressTexts,
              (std::vector<std::string>{"Preparing the Word document...", "Converting page 1...",
                                        "Converting page 2...", "Converting page 3...", "Finalizing..."}));
}

// A copy of a document's file with objects blanked where they stand (the
// rest of the file, its cross-reference offsets included, as it was), as a
// file damaged on a disk reads; opened through the core.
class DamagedDoc {
public:
    DamagedDoc(const TextDoc& source, std::initializer_list<int> objects) : path_(source.Path("damaged.pdf"))
    {
        std::string bytes = TextDoc::ReadFile(source.path);
        for (int n : objects) {
            const std::size_t at = bytes.find("\n" + std::to_string(n) + " 0 obj");
            const std::size_t end = bytes.find("endobj", at);
            if (at != std::string::npos && end != std::string::npos)
                std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                          bytes.begin() + static_cast<std::ptrdiff_t>(end) + 6, ' ');
        }
        std::ofstream(path_, std::ios::binary) << bytes;
        const VqASPathName name = vq::hft::VqASFileSysCreatePathName(
            nullptr, vq::hft::VqASAtomFromString("Cstring"), path_.c_str(), nullptr);
        pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
    }
    ~DamagedDoc()
    {
        if (pd)
            vq::hft::VqPDDocClose(pd);
    }
    DamagedDoc(const DamagedDoc&) = delete;
    DamagedDoc& operator=(const DamagedDoc&) = delete;

    PDDoc pd = nullptr;

private:
    std::string path_;
};

// Pages a damaged file no longer holds are left out, and the pages after
// them are converted all the same; the message names every page left out
// and says the saved document lacks them (or only names them when the
// document could not be saved).
TEST_F(Pdf2WordRun, PagesADamagedFileLostAreNamedAndThePagesAfterThemConverted)
{
    TextDoc source({{Text(1, 10, 72, 700, "one")}, {Text(1, 10, 72, 700, "two")}, {Text(1, 10, 72, 700, "three")},
                    {Text(1, 10, 72, 700, "four")}, {Text(1, 10, 72, 700, "five")}});
    struct Case {
        const char* name;
        std::initializer_list<int> blanked;  // pages' contents, 101 + 2 (page - 1)
        std::string failing;
        std::vector<std::string> texts;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"one page", {103}, "", {"text \"one\"", "text \"three\"", "text \"four\"", "text \"five\""},
         {"alert Page 2 could not be converted. The Word document was saved without it."}},
        {"pages apart and together", {103, 107, 109}, "", {"text \"one\"", "text \"three\""},
         {"alert Pages 2, 4-5 could not be converted. The Word document was saved without them."}},
        {"not saved", {103, 105}, "save", {"text \"one\"", "text \"four\"", "text \"five\""},
         {"alert An error occurred while saving the Word document.", "alert Pages 2-3 could not be converted."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DamagedDoc doc(source, k.blanked);
        ASSERT_NE(doc.pd, nullptr);
        State().log.clear();
        word->lines.clear();
        word->failing = {k.failing};
        auto c = Converter();
        c->SetOptions(false, false, true, false, true);
        EXPECT_FALSE(c->Run(doc.pd, -1, source.Path("out.docx").c_str()));
        EXPECT_EQ(Calls("text"), k.texts);
        // A section a page: none for the pages left out.
        EXPECT_EQ(Count(word->lines, "section break") + 1, k.texts.size());
        EXPECT_EQ(HostLines("alert"), k.alerts);
        // A document that lacks pages is not shown as the result.
        EXPECT_TRUE(Calls("show").empty());
        EXPECT_EQ(Calls("save").size(), 1u);
    }
}

// What the conversion shows in its progress window, one line a call; Stop
// is pressed at the first look after the window showed the line stopAfter.
struct WindowLog {
    std::vector<std::string> lines;
    std::string stopAfter;
    bool shown = false;
    bool open = false;
};
class RecordingWindow : public plugshell::StopProgress {
public:
    explicit RecordingWindow(std::shared_ptr<WindowLog> log) : log_(std::move(log)) { log_->open = true; }
    ~RecordingWindow() override { log_->open = false; }
    void SetRange(int low, int high) override
    {
        log_->lines.push_back("range " + std::to_string(low) + " " + std::to_string(high));
    }
    int SetPos(int pos) override
    {
        Add("pos " + std::to_string(pos));
        return 0;
    }
    void SetText(const std::string& text) override { Add(text); }
    bool CheckStop() override
    {
        const bool stop = log_->shown;
        log_->shown = false;
        return stop;
    }

private:
    void Add(const std::string& line)
    {
        log_->lines.push_back(line);
        log_->shown = log_->shown || line == log_->stopAfter;
    }

    std::shared_ptr<WindowLog> log_;
};

// The progress window shows each page as it is converted and fills with the
// pages done; Stop, even while a page is read and drawn, ends the pages: the
// document holds those done before, whole, is saved and shown, and nothing
// is said of the rest.
TEST_F(Pdf2WordRun, TheProgressWindowFillsPageByPageAndStopEndsThePages)
{
    TextDoc doc(ThreePages(), true);
    const auto log = std::make_shared<WindowLog>();
    auto c = Converter();
    c->SetProgressWindow([log] { return std::make_unique<RecordingWindow>(log); });
    c->SetOptions(true, true, true, false, true);
    ASSERT_TRUE(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()));
    // The page's text comes back after its pictures' ("Converting images...").
    std::vector<std::string> steps;
    for (const std::string& line : log->lines)
        if ((line.rfind("range", 0) == 0 || line.rfind("pos", 0) == 0 || line.rfind("Converting page", 0) == 0) &&
            (steps.empty() || steps.back() != line))
            steps.push_back(line);
    EXPECT_EQ(steps, (std::vector<std::string>{"range 0 3", "pos 0", "Converting page 1...", "pos 1",
                                               "Converting page 2...", "pos 2", "Converting page 3...", "pos 3"}));
    EXPECT_EQ(log->lines.front(), "Preparing the Word document...");
    EXPECT_EQ(log->lines.back(), "Finalizing...");
    EXPECT_FALSE(log->open);

    // Between the pages, and while the second is read.
    for (const char* at : {"pos 1", "Converting page 2..."}) {
        SCOPED_TRACE(at);
        log->lines.clear();
        log->stopAfter = at;
        word->lines.clear();
        State().log.clear();
        c = Converter();
        c->SetProgressWindow([log] { return std::make_unique<RecordingWindow>(log); });
        c->SetOptions(true, true, true, false, true);
        ASSERT_TRUE(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()));
        EXPECT_EQ(Calls("text \""), (std::vector<std::string>{"text \"alpha\""}));
        EXPECT_EQ(Count(word->lines, "section break"), 0u);
        EXPECT_EQ(Calls("save").size(), 1u);
        EXPECT_EQ(Calls("show").size(), 1u);
        EXPECT_TRUE(HostLines("alert").empty());
        EXPECT_EQ(std::count(log->lines.begin(), log->lines.end(), "Converting page 3..."), 0);
        EXPECT_FALSE(log->open);
    }
}

TEST_F(Pdf2WordRun, ASecondRunWhileOneIsGoingIsRefused)
{
    TextDoc doc(ThreePages());
    auto c = Converter();
    c->SetOptions(false, false, true, false, false);
    std::vector<bool> nested;
    c->SetPump([&] {
        auto second = std::make_unique<CPdf2WordConverter>(std::make_unique<RecordingWordBackend>(word));
        second->SetPump([] {});
        nested.push_back(second->Run(doc.pd, -1, doc.Path("second.docx").c_str()));
    });
    ASSERT_TRUE(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()));
    ASSERT_FALSE(nested.empty());
    EXPECT_EQ(std::count(nested.begin(), nested.end(), true), 0);
    EXPECT_EQ(Calls("save").size(), 1u);
    EXPECT_EQ(Calls("text \"gamma\"").size(), 1u);
    EXPECT_FALSE(CPdf2WordConverter::IsRunning());
}

// The page's figures: a picture, a picture in a form drawn 100 points to
// the right of where its own space puts it, and a drawing of paths; a lone
// rule is none, but is drawn behind the text where the page has it, in both
// layouts. With text boxes each figure lies behind the text where the page
// shows it, from the crop box's top-left corner; flowing, each takes its
// own line where it stands in the reading order.
// White words on a dark band keep their ground: with text boxes the band is
// drawn behind them; flowing, or without pictures, where the band is not
// under the text the words take it as their own shading, so they never
// stand white on white, and the band is not drawn at the page's place,
// where other text would flow over it. Words on the page's white take none.
TEST_F(Pdf2WordRun, TextOnADarkGroundKeepsItsGround)
{
    TextDoc doc({TextPage{"0.2 0.2 0.2 rg 60 690 300 30 re f 1 g " + Text(1, 12, 72, 700, "Heading") + "0 g " +
                  Text(1, 12, 72, 600, "Plain")}});
    State().drawForms = true;
    const struct {
        const char* name;
        bool textBoxes;
        bool images;
        const char* heading;  // the font call before "Heading"
        std::size_t pictures;
    } cases[] = {
        {"text boxes over the band", true, true, "font \"Liberation Sans\" 12 FFFFFF", 1},
        {"flowing text", false, true, "font \"Liberation Sans\" 12 FFFFFF on 333333", 0},
        {"text boxes without pictures", true, false, "font \"Liberation Sans\" 12 FFFFFF on 333333", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        word->lines.clear();
        auto c = Converter();
        c->SetOptions(k.textBoxes, k.images, true, false, false);
        ASSERT_TRUE(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()));
        const auto at = std::find(word->lines.begin(), word->lines.end(), "text \"Heading\"");
        ASSERT_NE(at, word->lines.end());
        const auto font = std::find_if(std::make_reverse_iterator(at), word->lines.rend(),
                                       [](const std::string& l) { return l.rfind("font \"", 0) == 0; });
        ASSERT_NE(font, word->lines.rend());
        EXPECT_EQ(*font, k.heading);
        EXPECT_EQ(Calls("picture").size(), k.pictures);
        for (const std::string& f : Calls("font \"")) {
            if (f.find("000000") != std::string::npos) {
                EXPECT_EQ(f.find(" on "), std::string::npos) << f;
            }
        }
    }
}

// Words in a colour of a space other than device gray, RGB or CMYK take the
// colour the page shows them in, as the renderer paints it: never black
// for want of reading the space.
TEST_F(Pdf2WordRun, WordsInSpotAndIndexedColoursKeepTheColourThePageShows)
{
    const struct {
        const char* name;
        const char* space;  // the colour space resource CS
        const char* value;  // the operands of scn
        int rgb[3];
        int margin;
    } cases[] = {
        {"a separation through an RGB alternate", "[/Separation /Brown /DeviceRGB << /FunctionType 2 /Domain [0 1] "
                                                  "/C0 [1 1 1] /C1 [0.6 0.2 0.4] /N 1 >>]",
         "1", {0x99, 0x33, 0x66}, 3},
        {"a separation at half its tint", "[/Separation /Brown /DeviceRGB << /FunctionType 2 /Domain [0 1] "
                                          "/C0 [1 1 1] /C1 [0.6 0.2 0.4] /N 1 >>]",
         "0.5", {0xCC, 0x99, 0xB2}, 3},
        {"a one-colorant DeviceN", "[/DeviceN [/Teal] /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
                                   "/C1 [0 0.4 0.4] /N 1 >>]",
         "1", {0x00, 0x66, 0x66}, 3},
        {"an indexed colour", "[/Indexed /DeviceRGB 1 <000000 3399CC>]", "1", {0x33, 0x99, 0xCC}, 3},
        {"a separation through a CMYK alternate", "[/Separation /Red /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                                                  "/C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>]",
         "1", {0xFF, 0x00, 0x00}, 40},
        {"a Lab grey", "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", "50 0 0",
         {0x77, 0x77, 0x77}, 16},
    };
    // The colours are read from the renderer's drawing of the page.
    State().drawForms = true;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TextDoc doc({TextPage("/CS cs " + std::string(k.value) + " scn " + Text(1, 12, 72, 700, "Tinted"),
                              "0 0 612 792", "", std::string("/ColorSpace << /CS ") + k.space + " >>")});
        word->lines.clear();
        ASSERT_TRUE(Run(doc));
        const auto at = std::find(word->lines.begin(), word->lines.end(), "text \"Tinted\"");
        ASSERT_NE(at, word->lines.end());
        const auto font = std::find_if(std::make_reverse_iterator(at), word->lines.rend(),
                                       [](const std::string& l) { return l.rfind("font \"", 0) == 0; });
        ASSERT_NE(font, word->lines.rend());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(*font, m, std::regex(" ([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})$"))) << *font;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::stoi(m[i + 1].str(), nullptr, 16), k.rgb[i], k.margin) << *font;
    }
}

TEST_F(Pdf2WordRun, FiguresStandWhereThePageShowsThemAndALoneRuleLiesBehindTheText)
{
    TextDoc doc({TextPage{Text(1, 10, 72, 700, "above") + "q 100 0 0 50 50 600 cm /Im1 Do Q " +
                  Text(1, 10, 72, 500, "between") + "q 1 0 0 1 100 0 cm /Fm1 Do Q 72 200 m 540 200 l S " +
                  Text(1, 10, 72, 250, "below") + "300 100 m 350 150 l 400 100 l f"}},
                true);
    State().drawForms = true;
    auto c = Converter();
    c->SetOptions(true, true, true, false, false);
    ASSERT_TRUE(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()));
    EXPECT_EQ(Calls("picture"), (std::vector<std::string>{"picture 71.5 591.5 469 1", "picture 50 142 100 50",
                                                       "picture 400 452 40 40", "picture 300 642 100 50"}));

    word->lines.clear();
    c = Converter();
    c->SetOptions(false, true, true, false, false);
    ASSERT_TRUE(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()));
    std::vector<std::string> order;
    for (const std::string& line : word->lines)
        if (line.rfind("text", 0) == 0 || line.rfind("inline picture", 0) == 0 || line.rfind("picture", 0) == 0)
            order.push_back(line);
    EXPECT_EQ(order, (std::vector<std::string>{"picture 71.5 591.5 469 1", "text \"above\"", "inline picture 100 50",
                                               "text \"between\"", "inline picture 40 40", "text \"below\"",
                                               "inline picture 100 50"}));
}

// A page of many figures and rules is drawn once for its figures and once
// for its backdrop, whatever their number, each picture cut from those
// drawings: drawn one by one, each would draw again what reaches into it
// (a picture under the page, a soft mask over it). Neither drawing holds
// more pixels than the page at the drawings' 150 per inch, though a picture
// on it asks for 300.
TEST_F(Pdf2WordRun, APagesFiguresAndBackdropAreDrawnOnceWithinThePagesArea)
{
    std::string content = "q 4 0 0 2 20 770 cm /Im1 Do Q ";
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            const int x = 100 + 150 * col, y = 150 + 120 * row;
            content += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 30) + " " +
                       std::to_string(y + 40) + " l " + std::to_string(x + 60) + " " + std::to_string(y) + " l f ";
        }
    content += "72 60 m 540 60 l S 72 110 m 540 110 l S " + Text(1, 10, 72, 700, "words");
    TextDoc doc({TextPage{content}}, true);
    auto c = Converter();
    c->SetOptions(true, true, true, false, false);
    ASSERT_TRUE(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()));
    // The picture, twelve triangles and two rules.
    EXPECT_EQ(Calls("picture").size(), 15u);
    std::vector<double> drawings;
    for (const auto& r : State().drawnAppearances) {
        const double pixels = static_cast<double>(r[2] - r[0]) * (r[3] - r[1]);
        // A colour's one-pixel swatch is no drawing of the page.
        if (pixels > 1)
            drawings.push_back(pixels);
    }
    EXPECT_EQ(drawings.size(), 2u);
    const double page = 612 * 792 * (150.0 / 72) * (150.0 / 72);
    for (double pixels : drawings)
        EXPECT_LE(pixels, page * 1.01);
}

// The texts typed into each text box (text boxes) or in the document's
// order with its pictures (flowing text), one string each, words parted by
// spaces.
std::vector<std::string> Stories(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    bool open = false;
    for (const std::string& line : lines) {
        if (line.rfind("text box", 0) == 0 || line.rfind("inline picture", 0) == 0) {
            out.emplace_back(line.rfind("inline picture", 0) == 0 ? "[picture]" : "");
            open = line.rfind("text box", 0) == 0;
        } else if (line.rfind("text \"", 0) == 0) {
            if (out.empty() || !open)
                out.emplace_back();
            std::string& story = out.back();
            story += (story.empty() ? "" : " ") + line.substr(6, line.size() - 7);
            open = true;
        }
    }
    return out;
}

// The labels inside a figure stand on their own beside the text next to it,
// even on one line with a line of that text: as they are, not on that line;
// flowing, after the figure. Text over a picture as large as the page keeps
// its lines.
TEST_F(Pdf2WordRun, AFiguresLabelsStayApartFromTheTextBesideIt)
{
    std::string listing;
    const char* const lines[] = {"root:", "st sp[0], v0", "v1 := ld state[764], v0", "v2 := i2f(v1)", "st sp[8], v2"};
    for (int i = 0; i < 5; ++i)
        listing += Text(1, 9, 72, 700 - 11 * i, lines[i]);
    // Two framed boxes and an arrow between them, their labels 2 points above
    // the listing's third line.
    const std::string figure = "0.2 0.2 0.2 RG 1 w 330 670 80 30 re S 440 670 80 30 re S 410 685 m 433 685 l S "
                               "433 681.5 m 440 685 l 433 688.5 l h f " +
                               Text(1, 9, 345, 680, "trace") + Text(1, 9, 460, 680, "tree");
    TextDoc doc({TextPage{listing + figure},
                 TextPage{"q 612 0 0 792 0 0 cm /Im1 Do Q " + Text(1, 10, 72, 600, "Invoice number and date") +
                          Text(1, 10, 400, 600, "12345 paid in full") + Text(1, 10, 72, 586, "Customer and address") +
                          Text(1, 10, 72, 572, "Terms of payment in thirty days")}},
                true);
    State().drawForms = true;
    const std::string kListing = "root: st sp[0], v0 v1 := ld state[764], v0 v2 := i2f(v1) st sp[8], v2";
    struct Case {
        const char* name;
        bool textBoxes;
        ASInt32 page;
        std::vector<std::string> stories;
    };
    const Case cases[] = {
        {"text boxes", true, 0, {kListing, "trace\ttree"}},
        {"flowing", false, 0, {kListing, "[picture]", "trace\ttree"}},
        {"over a page's picture", true, 1,
         {"Invoice number and date\t12345 paid in full Customer and address Terms of payment in thirty days"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        word->lines.clear();
        auto c = Converter();
        c->SetOptions(k.textBoxes, true, true, false, false);
        ASSERT_TRUE(c->Run(doc.pd, k.page, doc.Path("out.docx").c_str()));
        EXPECT_EQ(Stories(word->lines), k.stories);
    }
    // The labels' box stands where they do, its top where their baseline (112
    // points down) lands on the page's in a line of 10.35 points, above the
    // top of the listing's line 2 points lower (106 points down).
    word->lines.clear();
    auto c = Converter();
    c->SetOptions(true, true, true, false, false);
    ASSERT_TRUE(c->Run(doc.pd, 0, doc.Path("out.docx").c_str()));
    const std::vector<std::string> boxes = Calls("text box");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].substr(0, 16), "text box 345 103");
}

// Past the bound on marks kept apart, the page's drawing is one figure as
// large as all it draws: squares a few points apart, more than the bound,
// and one past it far above them.
TEST_F(Pdf2WordRun, APageOfManyThousandsOfDrawingsIsOneFigure)
{
    std::string content;
    char square[48];
    for (std::size_t i = 0; i < v5pdf2word::kMaxMarks + 100; ++i) {
        std::snprintf(square, sizeof square, "%zu %zu 3 3 re f\n", 10 + (i % 150) * 4, 10 + (i / 150) * 4);
        content += square;
    }
    content += "500 700 3 3 re f\n";
    TextDoc doc({TextPage{content}});
    State().drawForms = true;
    auto c = Converter();
    c->SetOptions(true, true, true, false, false);
    ASSERT_TRUE(c->Run(doc.pd, -1, doc.Path("out.docx").c_str()));
    // From (10, 10) to (609, 703): 599 wide, 693 high, 89 points from the
    // top of the page.
    EXPECT_EQ(Calls("picture"), (std::vector<std::string>{"picture 10 89 599 693"}));
}

}  // namespace
}  // namespace plugintest

namespace plugintest {
namespace {

// The paragraphs of word/document.xml in document order (a text box's where
// it is anchored), each its runs' text with tabs as "\t", and the runs whose
// shading is their own colour.
struct DocxParagraphs {
    std::vector<std::string> texts;
    std::vector<std::string> unseen;

    explicit DocxParagraphs(const std::string& xml)
    {
        const std::regex paragraph("<w:p>(?:(?!</w:p>).)*</w:p>|<w:p>");
        // Runs without a text box inside; a box's paragraphs follow its
        // anchor's run.
        for (std::size_t at = 0;;) {
            const std::size_t open = xml.find("<w:p>", at);
            if (open == std::string::npos)
                break;
            std::size_t close = xml.find("</w:p>", open);
            const std::size_t inner = xml.find("<w:p>", open + 5);
            if (inner != std::string::npos && inner < close)
                close = inner;  // a box opens inside: this paragraph's text stops at it
            const std::string body = xml.substr(open, close - open);
            std::string text;
            const std::regex piece("<w:t[^>]*>([^<]*)</w:t>|<w:tab/>");
            for (auto it = std::sregex_iterator(body.begin(), body.end(), piece); it != std::sregex_iterator(); ++it)
                text += (*it)[0].str() == "<w:tab/>" ? std::string("\t") : (*it)[1].str();
            if (!text.empty())
                texts.push_back(text);
            const std::regex run("<w:color w:val=\"([0-9A-F]{6})\"/>(?:(?!</w:rPr>).)*<w:shd [^>]*w:fill=\"([0-9A-F]{6})\"");
            for (auto it = std::sregex_iterator(body.begin(), body.end(), run); it != std::sregex_iterator(); ++it)
                if ((*it)[1].str() == (*it)[2].str())
                    unseen.push_back((*it)[0].str());
            at = close;
        }
    }

    // Whether one paragraph holds the cells in this order.
    bool HasRow(const std::vector<std::string>& cells) const
    {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            std::size_t at = 0;
            for (const std::string& c : cells) {
                at = t.find(c, at);
                if (at == std::string::npos)
                    return false;
                at += c.size();
            }
            return true;
        });
    }
};

// A page's document.xml as the converter saves it at path, in one layout.
std::string ConvertedXml(PDDoc pd, const std::string& path, ASInt32 page, bool textBoxes)
{
    CPdf2WordConverter c(std::make_unique<DocxWriter>([](const std::string&) { return true; }));
    c.SetPump([] {});
    c.SetOptions(textBoxes, true, true, true, false);
    EXPECT_TRUE(c.Run(pd, page, path.c_str()));
    std::string xml;
    if (FILE* in = popen(("unzip -p '" + path + "' word/document.xml").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            xml.append(buffer, n);
        pclose(in);
    }
    return xml;
}

}  // namespace

// Pages of tables: ruled, unruled, labels beside values that run to two
// lines (an infobox), and a timetable whose times are set in the green of
// its slots' boxes. In both layouts each row's cells stand in one
// paragraph, in the page's order; no word is shaded in its own colour.
TEST_F(Pdf2WordRun, EachRowOfATableStandsOnOneLineInBothLayouts)
{
    const auto rows = [](const std::vector<std::vector<std::string>>& cells, double top, double step,
                         const std::vector<double>& xs) {
        std::string out;
        for (std::size_t r = 0; r < cells.size(); ++r)
            for (std::size_t k = 0; k < cells[r].size(); ++k)
                out += Text(1, 10, xs[k], top - step * static_cast<double>(r), cells[r][k]);
        return out;
    };
    const std::vector<std::vector<std::string>> goods = {
        {"Item", "Qty", "Price"}, {"apples", "12", "3.40"}, {"pears", "7", "2.10"}, {"plums", "30", "9.95"}};
    std::string grid = "0.5 w ";
    for (int r = 0; r <= 4; ++r)
        grid += "70 " + std::to_string(714 - 16 * r) + " m 330 " + std::to_string(714 - 16 * r) + " l S ";
    for (int x : {70, 170, 250, 330})
        grid += std::to_string(x) + " 650 m " + std::to_string(x) + " 714 l S ";
    // Labels one row each, their values at 170 running on to a second line
    // 11 points down.
    std::string infobox;
    const char* const labels[] = {"Developer", "Platform", "Size", "Type", "License"};
    const char* const values[][2] = {{"Mozilla Foundation and", "contributors"}, {"Cross-platform", ""},
                                     {"3.94 MB", ""}, {"PDF viewer", ""}, {"Apache License", "2.0"}};
    double y = 700;
    for (int r = 0; r < 5; ++r) {
        infobox += Text(3, 10, 72, y, labels[r]) + Text(1, 10, 170, y, values[r][0]);
        if (*values[r][1]) {
            y -= 11;
            infobox += Text(1, 10, 170, y, values[r][1]);
        }
        y -= 16;
    }
    // Times in green at 72; three days' slots, green boxes with white names.
    std::string timetable = "0 0.5 0 rg " + Text(3, 9, 150, 720, "Friday") + Text(3, 9, 260, 720, "Saturday") +
                            Text(3, 9, 370, 720, "Sunday");
    const char* const acts[][3] = {{"The Owls", "Red Kite", "Sea Wolf"}, {"Moss", "Lanterns", "Fen"},
                                   {"Blue Hour", "Quartz", "Hollow Oak"}};
    for (int r = 0; r < 3; ++r) {
        const double base = 700 - 14 * r;
        timetable += "0 0.5 0 rg " + Text(1, 9, 72, base, "11:" + std::to_string(r) + "0");
        for (int d = 0; d < 3; ++d)
            timetable += "0 0.5 0 rg " + std::to_string(145 + 110 * d) + " " + std::to_string(base - 3) +
                         " 100 12 re f 1 1 1 rg " + Text(1, 9, 150 + 110 * d, base, acts[r][d]);
    }
    TextDoc doc({TextPage{rows(goods, 700, 16, {72, 172, 252}) + grid}, TextPage{rows(goods, 700, 16, {72, 172, 252})},
                 TextPage{infobox}, TextPage{timetable}});
    State().drawForms = true;
    const std::vector<std::vector<std::vector<std::string>>> expected = {
        goods,
        goods,
        {{"Developer", "Mozilla"}, {"Platform", "Cross-platform"}, {"Size", "3.94 MB"}, {"Type", "PDF viewer"},
         {"License", "Apache"}},
        {{"Friday", "Saturday", "Sunday"}, {"11:00", "The Owls", "Red Kite", "Sea Wolf"},
         {"11:10", "Moss", "Lanterns", "Fen"}, {"11:20", "Blue Hour", "Quartz", "Hollow Oak"}},
    };
    for (bool boxes : {true, false})
        for (ASInt32 page = 0; page < 4; ++page) {
            SCOPED_TRACE(std::string(boxes ? "text boxes, page " : "flowing, page ") + std::to_string(page + 1));
            const DocxParagraphs read(ConvertedXml(doc.pd, doc.Path("table.docx"), page, boxes));
            for (const std::vector<std::string>& row : expected[static_cast<std::size_t>(page)]) {
                std::string cells;
                for (const std::string& c : row)
                    cells += "[" + c + "]";
                EXPECT_TRUE(read.HasRow(row)) << cells;
            }
            EXPECT_TRUE(read.unseen.empty()) << read.unseen.front();
        }
}

// In a text box every line stands on the page's baseline: rows 13.5 points
// apart, a line of exact height having its baseline 0.8 of it down, never
// drifting a fraction of a point a row (nor pushed down to their size).
TEST_F(Pdf2WordRun, TextBoxLinesKeepThePagesBaselines)
{
    std::string content;
    std::vector<double> baselines;
    for (int r = 0; r < 12; ++r) {
        const double y = 700 - 13.5 * r - (r >= 8 ? 2.25 : 0);
        content += Text(3, 10, 72, y, "Label" + std::to_string(r)) + Text(1, 10, 170, y, "value");
        baselines.push_back(792 - y);
    }
    TextDoc doc({TextPage{content}});
    ASSERT_TRUE(Run(doc, 0, true));
    // Where the lines written stand: each paragraph's first text at the end
    // of the one before (the box's top for the first), its space before and
    // 0.8 of its height down.
    std::vector<double> written;
    double end = 0, height = 0, before = 0;
    bool open = false;
    for (const std::string& line : word->lines) {
        std::istringstream in(line);
        std::string a, b;
        in >> a >> b;
        if (line.rfind("text box", 0) == 0) {
            double left = 0;
            in >> left >> end;
            open = false;
        } else if (a == "spacing") {
            height = std::stod(b);
        } else if (a == "before") {
            before = std::stod(b);
        } else if (a == "paragraphs" && open) {
            end = written.back() + 0.2 * height;
            open = false;
        } else if (a == "text" && !open) {
            written.push_back(end + before + 0.8 * height);
            open = true;
        }
    }
    ASSERT_EQ(written.size(), baselines.size());
    for (std::size_t r = 0; r < written.size(); ++r)
        EXPECT_NEAR(written[r], baselines[r], 0.3) << "row " << r;
}

// Text drawn see-through shows its colour over the page's white: black at
// half opacity is a middle grey, red a pink; opaque text keeps its colour.
TEST_F(Pdf2WordRun, SeeThroughTextTakesTheColourThePageShows)
{
    TextDoc doc({TextPage{"/Half gs 0 0 0 rg " + Text(1, 10, 72, 700, "caption") + "1 0 0 rg " +
                              Text(1, 10, 72, 680, "pinkish") + "/Whole gs 0 0 1 rg " + Text(1, 10, 72, 660, "blue"),
                          "0 0 612 792", "", "/ExtGState << /Half << /ca 0.5 >> /Whole << /ca 1 >> >>"}});
    ASSERT_TRUE(Run(doc, 0));
    const auto colour = [&](const std::string& text) {
        const auto at = std::find(word->lines.begin(), word->lines.end(), "text \"" + text + "\"");
        if (at == word->lines.end())
            return std::string("missing");
        const auto font = std::find_if(std::make_reverse_iterator(at), word->lines.rend(),
                                       [](const std::string& l) { return l.rfind("font \"", 0) == 0; });
        return font == word->lines.rend() ? std::string("no font") : font->substr(font->size() - 6);
    };
    EXPECT_EQ(colour("caption"), "808080");
    EXPECT_EQ(colour("pinkish"), "FF8080");
    EXPECT_EQ(colour("blue"), "0000FF");
}

// A line the page draws under words (a link's underline) or through them is
// the words' underline or strike-out, which goes with them; a line longer
// than the words on it (a form's field) stays a rule of the page. Flowing,
// a ground under words is their shading and no picture at the page's place,
// where other text would flow over it.
TEST_F(Pdf2WordRun, LinesUnderAndThroughWordsAreTheirUnderlineAndStrike)
{
    // Every character 5 points wide at size 10: "Mozilla Thunderbird" from
    // 167 to 262, "old price" from 92 to 137.
    TextDoc doc({TextPage{Text(1, 10, 72, 700, "Read the manual in Mozilla Thunderbird today") + "167 698 95 0.8 re f " +
                          Text(1, 10, 72, 670, "was old price now") + "0.5 w 92 673 m 137 673 l S " +
                          Text(1, 10, 72, 640, "Name:") + "72 638 m 300 638 l S " +
                          "0.9 0.8 0.7 rg 70 495 100 16 re f 0 g " + Text(1, 10, 72, 500, "shaded words")}});
    // The ground is read from the renderer's drawing of the page.
    State().drawForms = true;
    for (bool boxes : {true, false}) {
        SCOPED_TRACE(boxes ? "text boxes" : "flowing");
        word->lines.clear();
        auto c = Converter();
        c->SetOptions(boxes, true, true, false, false);
        ASSERT_TRUE(c->Run(doc.pd, 0, doc.Path("out.docx").c_str()));
        std::vector<std::string> runs;
        std::string style;
        for (const std::string& line : word->lines) {
            if (line.rfind("font \"", 0) == 0)
                style = line.find(" underline") != std::string::npos ? "_"
                        : line.find(" strike") != std::string::npos  ? "-"
                        : line.find(" on E6CC") != std::string::npos   ? "~"
                                                                       : "";
            else if (line.rfind("text \"", 0) == 0)
                runs.push_back(style + line.substr(6, line.size() - 7));
        }
        EXPECT_EQ(runs, (std::vector<std::string>{"Read the manual in ", "_Mozilla Thunderbird", " today", "was ",
                                                  "-old price", " now", "Name:",
                                                  boxes ? "shaded words" : "~shaded words"}));
        // The field's line is drawn, the underline and the strike-out are
        // not; the ground only where the words stay on it.
        EXPECT_EQ(Calls("picture").size(), boxes ? 2u : 1u);
    }
}
// Two columns justified in a composite font (Identity-H, its widths by
// glyph, none of them at codes 33 to 126), the words set apart by TJ: the
// lines of each paragraph join and the paragraphs are justified in both
// layouts, never taken for a listing in a fixed pitch.
TEST_F(Pdf2WordRun, ColumnsJustifiedInACompositeFontStayJustified)
{
    const char* const words[] = {"trace", "tree", "guard", "exit", "loop", "record", "compile", "machine", "code",
                                 "hot", "path", "interpreter", "type", "side"};
    const auto hex = [](const std::string& text) {
        std::string out;
        char code[8];
        for (unsigned char ch : text) {
            std::snprintf(code, sizeof code, "%04X", 0x100 + ch);
            out += code;
        }
        return out;
    };
    std::string content;
    int k = 0;
    for (double x : {72.0, 320.0})
        for (int p = 0; p < 2; ++p)
            for (int l = 0; l < 5; ++l) {
                std::vector<std::string> line;
                double width = 0;
                while (width < 190) {
                    const std::string w = words[k++ % 14];
                    width += (line.empty() ? 0 : 2.5) + 5.0 * static_cast<double>(w.size());
                    line.push_back(w);
                }
                // The last line of a paragraph stops short; the others
                // reach 292 past x, the spaces stretched.
                const double extra = l == 4 ? 0 : (220 - width) / static_cast<double>(line.size() - 1);
                std::string tj = "[";
                for (std::size_t i = 0; i < line.size(); ++i)
                    tj += "<" + hex((i ? " " : "") + line[i]) + "> " +
                          (i + 1 < line.size() ? std::to_string(-extra * 100) + " " : "");
                content += "BT /C1 10 Tf " + std::to_string(x) + " " + std::to_string(700 - 12 * (6 * p + l)) +
                           " Td " + tj + "] TJ ET\n";
            }
    std::string widths;
    for (int c = 0x20; c <= 0x7E; ++c)
        widths += c == ' ' ? "250 " : "500 ";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /C1 5 0 R "
                ">> >> >>");
    b.Stream(4, "", content);
    b.Object(5, "<< /Type /Font /Subtype /Type0 /BaseFont /ZxqSans /Encoding /Identity-H /DescendantFonts [6 0 R] "
                "/ToUnicode 7 0 R >>");
    b.Object(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ZxqSans /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /DW 1000 /W [288 [" + widths + "]] /FontDescriptor 8 0 R >>");
    b.Stream(7, "",
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Z def 1 begincodespacerange "
             "<0000> <FFFF> endcodespacerange 1 beginbfrange <0120> <017E> <0020> endbfrange endcmap CMapName "
             "currentdict /CMap defineresource pop end end");
    b.Object(8, "<< /Type /FontDescriptor /FontName /ZxqSans /Flags 32 /FontBBox [-200 -200 1000 900] /ItalicAngle 0 "
                "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    b.Section("/Root 1 0 R");
    vqtest::TempDir dir("pdf2word-justified");
    const std::string path = dir.write("justified.pdf", b.Bytes()).string();
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    PDDoc pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    ASSERT_NE(pd, nullptr);
    for (bool boxes : {true, false}) {
        SCOPED_TRACE(boxes ? "text boxes" : "flowing");
        const std::string xml = ConvertedXml(pd, dir.str() + "/out.docx", 0, boxes);
        std::size_t justified = 0;
        for (std::size_t at = xml.find("<w:jc w:val=\"both\"/>"); at != std::string::npos;
             at = xml.find("<w:jc w:val=\"both\"/>", at + 1))
            ++justified;
        // Four paragraphs of five lines, each one paragraph of the document.
        EXPECT_EQ(justified, 4u);
        EXPECT_EQ(DocxParagraphs(xml).texts.size(), 4u);
    }
    vq::hft::VqPDDocClose(pd);
}
}  // namespace plugintest
