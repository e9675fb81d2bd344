// In-place text editing over the recording host: an edit begun on a line
// of a page the test writes, typing, deleting, selecting and copying, and
// the page as poppler and qpdf read it after the edit ended and the file
// was saved; failures of the core while the line is out of the page; the
// typing undo groups; the selection server's procedures as the host calls
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/ObjectToolMenus.h"
#include "plugins/V5ObjectTool/QuadRegion.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"
#include "tests/plugins/ObjectToolFixture.h"

using namespace plugintest;
using namespace v5objtool;
using namespace vq::hft;

namespace {

constexpr const char* kFirstLine = "BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\n";
constexpr const char* kSecondLine = "BT /F1 24 Tf 72 600 Td (Second line) Tj ET\n";
// One line of two runs: "Left" then "Right" 45 points further on, a gap
// under an em.
constexpr const char* kTwoRunLine = "BT /F1 24 Tf 72 500 Td (Left) Tj 45 0 Td (Right) Tj ET\n";

double TeFx(ASFixed v) { return v / 65536.0; }
ASFixed TeFixed(double v) { return static_cast<ASFixed>(std::lround(v * 65536.0)); }

// The line of the page object list whose text is text; null when none.
CVqPageObject* TeLineOf(ObjectToolDoc& doc, const std::string& text)
{
    for (auto& e : doc.Entries())
        if (e->kind == kTextLine && e->GetUtf8Text() == text)
            return e.get();
    return nullptr;
}

// The line of the list on a baseline; null when none.
CVqPageObject* TeLineAt(ObjectToolDoc& doc, double baseline)
{
    for (auto& e : doc.Entries())
        if (e->kind == kTextLine && std::abs(TeFx(e->baseline) - baseline) < 0.01)
            return e.get();
    return nullptr;
}

std::string TePageText(const std::string& pdf)
{
    return vqtest::CommandOutput("pdftotext -f 1 -l 1 -layout '" + pdf + "' - 2>&1");
}

// Begins an edit of the line showing text, made the document's selection
// with the caret at caret.
CVqTextSelection* TeEdit(ObjectToolDoc& doc, const std::string& text, ASInt32 caret = 0)
{
    if (!doc.Build())
        return nullptr;
    CVqPageObject* line = TeLineOf(doc, text);
    return line ? BeginTextEdit(State().activeDoc, 0, line, caret) : nullptr;
}

void TeEndEdit() { VqAVDocClearSelection(State().activeDoc, 1); }

std::string gCopied;
bool KeepCopied(const std::string& text)
{
    gCopied = text;
    return true;
}

class TextEditTest : public ObjectToolTest {
protected:
    void SetUp() override
    {
        ObjectToolTest::SetUp();
        ASSERT_EQ(v5objtool::Init(), 1);
        gCopied.clear();
        SetEditClipboardWriter(&KeepCopied);
    }
};

TEST_F(TextEditTest, EditedLinesGoBackIntoThePageAsTyped)
{
    struct Case {
        const char* name;
        const char* line;
        void (*edit)(CVqTextSelection&);
        const char* shown;  // the line as pdftotext reads it; empty: gone
    } const cases[] = {
        {"abc at the start", "Hello World", [](CVqTextSelection& e) { e.InsertText("abc"); }, "abcHello World"},
        {"abc in the middle", "Hello World",
         [](CVqTextSelection& e) {
             e.SetSelection(5, 5);
             e.InsertText("abc");
         },
         "Helloabc World"},
        {"abc at the end", "Hello World",
         [](CVqTextSelection& e) {
             e.SetSelection(11, 11);
             e.InsertText("abc");
         },
         "Hello Worldabc"},
        {"a range deleted", "Hello World", [](CVqTextSelection& e) { e.DeleteText(2, 6); }, "Herld"},
        {"typed after a deletion", "Hello World",
         [](CVqTextSelection& e) {
             e.DeleteText(0, 6);
             e.InsertText("Big ");
         },
         "Big World"},
        {"every character deleted", "Hello World", [](CVqTextSelection& e) { e.DeleteText(0, 11); }, ""},
        {"typed into the emptied line", "Hello World",
         [](CVqTextSelection& e) {
             e.DeleteText(0, 11);
             e.InsertText("New");
         },
         "New"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(std::string(kFirstLine) + kSecondLine));
        CVqTextSelection* edit = TeEdit(doc, c.line);
        ASSERT_NE(edit, nullptr);
        c.edit(*edit);
        TeEndEdit();
        EXPECT_EQ(State().selection, nullptr);
        const std::string saved = doc.Save("saved.pdf");
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
        const std::string text = TePageText(saved);
        if (*c.shown)
            EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("World"), std::string::npos) << text;
        EXPECT_NE(text.find("Second line"), std::string::npos) << text;
        // Read afresh: an emptied line is no line at all.
        ASSERT_TRUE(doc.Build());
        EXPECT_EQ(TeLineAt(doc, 700) != nullptr, *c.shown != 0);
    }
}

// A line in a font without a glyph for the space, as TeX's fonts are
// (code 32 is a letter there, and no code names the space), its words
// spaced by moves of 3.33 points.
std::string NoSpaceFontPdf()
{
    return OneFontPagePdf("BT /F1 10 Tf 72 700 Td [(loop)-333(header)-333(on)] TJ ET",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
                          "/BaseEncoding /WinAnsiEncoding /Differences [32 /lslash 160 /Lslash] >> >>");
}

// Where each word of the page begins and ends, as poppler reads it.
std::vector<std::pair<std::string, std::pair<double, double>>> TeWords(const std::string& pdf)
{
    const std::string xml = vqtest::CommandOutput("pdftotext -bbox '" + pdf + "' - 2>&1");
    std::vector<std::pair<std::string, std::pair<double, double>>> words;
    for (std::size_t at = xml.find("<word"); at != std::string::npos; at = xml.find("<word", at + 1)) {
        const double x0 = std::stod(xml.substr(xml.find("xMin=\"", at) + 6));
        const double x1 = std::stod(xml.substr(xml.find("xMax=\"", at) + 6));
        const std::size_t open = xml.find('>', at) + 1;
        words.push_back({xml.substr(open, xml.find("</word>", at) - open), {x0, x1}});
    }
    return words;
}

// A typed space in such a font is a move of the line's word gap in the
// line's own font, never a space glyph of another font.
TEST_F(TextEditTest, ASpaceInAFontWithoutOneIsAWordGapInTheLinesOwnFont)
{
    ObjectToolDoc doc(NoSpaceFontPdf());
    CVqTextSelection* edit = TeEdit(doc, "loopheaderon", 12);
    ASSERT_NE(edit, nullptr);
    edit->InsertText(" more");
    edit->SetSelection(8, 8);
    edit->InsertText(" x");
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "loopheadxeronmore");
    TeEndEdit();
    const std::string saved = doc.Save("spaced.pdf");
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + saved + "' 2>&1");
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 3) << "one font, as before:\n" << fonts;
    EXPECT_EQ(fonts.find("DejaVu"), std::string::npos) << fonts;
    const auto words = TeWords(saved);
    std::vector<std::string> texts;
    for (const auto& w : words)
        texts.push_back(w.first);
    ASSERT_EQ(texts, (std::vector<std::string>{"loop", "head", "xer", "on", "more"}));
    // Each typed space is as wide as the line's own: 3.33 points.
    EXPECT_NEAR(words[2].second.first - words[1].second.second, 3.33, 0.05);
    EXPECT_NEAR(words[4].second.first - words[3].second.second, 3.33, 0.05);
}

// A space typed at the end of such a line is kept: what is typed there
// after the caret went elsewhere and came back, or in a later edit, stands
// one word gap after the line's last word.
TEST_F(TextEditTest, ASpaceTypedAtTheEndOfALineInAFontWithoutOneIsKept)
{
    const struct {
        const char* name;
        CVqTextSelection* (*between)(ObjectToolDoc&, CVqTextSelection*);
    } cases[] = {
        {"the caret moved away and back",
         [](ObjectToolDoc&, CVqTextSelection* e) {
             e->SetSelection(4, 4);
             e->SetSelection(12, 12);
             return e;
         }},
        {"the edit ended and another began",
         [](ObjectToolDoc& doc, CVqTextSelection*) {
             TeEndEdit();
             const std::string saved = doc.Save("ended.pdf");
             std::string said;
             EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
             EXPECT_EQ(TeWords(saved).size(), 3u) << "the gap draws nothing";
             return TeEdit(doc, "loopheaderon", 12);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(NoSpaceFontPdf());
        CVqTextSelection* edit = TeEdit(doc, "loopheaderon", 12);
        ASSERT_NE(edit, nullptr);
        const double end = TeFx(edit->GetTextBBox(12).left);
        edit->InsertText(" ");
        ASSERT_EQ(edit->Quads().size(), 1u);
        EXPECT_NEAR(TeFx(edit->Quads().front().bl.h) - end, 3.33, 0.05) << "the caret stands after the gap";
        edit = c.between(doc, edit);
        ASSERT_NE(edit, nullptr);
        edit->InsertText("next");
        TeEndEdit();
        const auto words = TeWords(doc.Save("typed.pdf"));
        std::vector<std::string> texts;
        for (const auto& w : words)
            texts.push_back(w.first);
        ASSERT_EQ(texts, (std::vector<std::string>{"loop", "header", "on", "next"}));
        EXPECT_NEAR(words[3].second.first - words[2].second.second, 3.33, 0.05);
    }
    // Backspace takes typed gaps back one at a time, as it would spaces;
    // gaps typed one after another are each the line's word gap (a line of
    // one word has none of its own: a third of its size).
    const std::string oneWord = OneFontPagePdf("BT /F1 10 Tf 72 700 Td (loop) Tj ET",
                                               "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << "
                                               "/Type /Encoding /Differences [32 /lslash] >> >>");
    const struct {
        bool oneWord;
        int spaces, backspaces;
        double apart;
    } backs[] = {{false, 1, 1, 0}, {false, 2, 1, 3.33}, {false, 3, 2, 3.33}, {true, 3, 0, 10}};
    for (const auto& b : backs) {
        SCOPED_TRACE(testing::Message() << (b.oneWord ? "one word, " : "") << b.spaces << " spaces, "
                                        << b.backspaces << " backspaces");
        ObjectToolDoc doc(b.oneWord ? oneWord : NoSpaceFontPdf());
        const std::string line = b.oneWord ? "loop" : "loopheaderon";
        CVqTextSelection* edit = TeEdit(doc, line.c_str(), static_cast<ASInt32>(line.size()));
        ASSERT_NE(edit, nullptr);
        for (int i = 0; i < b.spaces; ++i)
            edit->InsertText(" ");
        for (int i = 0; i < b.backspaces; ++i)
            EXPECT_TRUE(edit->DeleteWordGapBeforeCaret());
        EXPECT_EQ(edit->NumBytes(), static_cast<ASInt32>(line.size())) << "the words stay";
        edit->InsertText("next");
        TeEndEdit();
        const auto words = TeWords(doc.Save("back.pdf"));
        ASSERT_FALSE(words.empty());
        if (b.apart == 0) {
            EXPECT_EQ(words.back().first, "onnext");
        } else {
            ASSERT_GE(words.size(), 2u);
            EXPECT_EQ(words.back().first, "next");
            const auto& before = words[words.size() - 2];
            EXPECT_NEAR(words.back().second.first - before.second.second, b.apart, 0.05);
        }
    }
    // A gap goes with the words when every one is deleted: what is typed
    // next begins the line.
    {
        ObjectToolDoc doc(NoSpaceFontPdf());
        CVqTextSelection* edit = TeEdit(doc, "loopheaderon", 12);
        ASSERT_NE(edit, nullptr);
        edit->InsertText(" ");
        edit->DeleteText(0, 12);
        edit->InsertText("next");
        TeEndEdit();
        const auto words = TeWords(doc.Save("emptied.pdf"));
        ASSERT_EQ(words.size(), 1u);
        EXPECT_NEAR(words[0].second.first, 72, 0.05);
    }
    // A line that took gaps and no word leaves nothing behind.
    ObjectToolDoc doc(NoSpaceFontPdf());
    CVqTextSelection* edit = TeEdit(doc, "loopheaderon", 12);
    ASSERT_NE(edit, nullptr);
    edit->DeleteText(0, 12);
    edit->InsertText(" ");
    TeEndEdit();
    ASSERT_TRUE(doc.Build());
    EXPECT_EQ(doc.First(kTextLine), nullptr);
}

// Backspace with the caret at a word that stands a gap after the one
// before it (a move between runs, as TeX writes its spaces, or a space
// typed there) takes one gap, as it takes a space: the letter before the
// gap stays. Inside a run, and after a space of the font, it takes the
// character as ever.
TEST_F(TextEditTest, BackspaceAfterAGapBetweenWordsTakesTheGap)
{
    const std::string spaced = ObjectPagePdf("BT /F1 24 Tf 72 500 Td (Left ) Tj 55 0 Td (Right) Tj ET\n");
    const struct {
        const char* name;
        std::string pdf;
        const char* line;
        ASInt32 caret;
        const char* typed;       // typed at the caret first
        int backspaces;
        ASInt32 bytes;                   // the line's after them
        std::vector<std::string> words;  // as poppler reads the saved page
        double apart;                    // between the last two words; 0: not checked
    } cases[] = {
        {"a gap of the file", NoSpaceFontPdf(), "loopheaderon", 4, "", 1, 12, {"loopheader", "on"}, 3.33},
        {"a gap typed inside a word", NoSpaceFontPdf(), "loopheaderon", 8, " ", 1, 12, {"loop", "header", "on"}, 3.33},
        {"one of two typed gaps", NoSpaceFontPdf(), "loopheaderon", 8, "  ", 1, 12, {"loop", "head", "er", "on"}, 3.33},
        {"the caret inside a word", NoSpaceFontPdf(), "loopheaderon", 2, "", 1, 11, {"lop", "header", "on"}, 3.33},
        {"runs apart in a font with spaces", ObjectPagePdf(kTwoRunLine), "LeftRight", 4, "", 1, 9, {"LeftRight"}, 0},
        {"a space of the font before the gap", spaced, "Left Right", 5, "", 1, 9, {"Left", "Right"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(c.pdf);
        CVqTextSelection* edit = TeEdit(doc, c.line, c.caret);
        ASSERT_NE(edit, nullptr);
        if (*c.typed)
            edit->InsertText(c.typed);
        for (int i = 0; i < c.backspaces; ++i)
            EXPECT_EQ(ObjectToolKey(ObjectSelectionTool(), 8, 0), 1);
        EXPECT_EQ(edit->NumBytes(), c.bytes);
        TeEndEdit();
        const std::string saved = doc.Save("back.pdf");
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
        const auto words = TeWords(saved);
        std::vector<std::string> texts;
        for (const auto& w : words)
            texts.push_back(w.first);
        EXPECT_EQ(texts, c.words);
        if (c.apart > 0 && words.size() >= 2) {
            EXPECT_NEAR(words.back().second.first - words[words.size() - 2].second.second, c.apart, 0.05);
        }
    }
    // The step is "Delete Text", and Undo gives the gap back.
    ObjectToolDoc doc(NoSpaceFontPdf());
    CVqTextSelection* edit = TeEdit(doc, "loopheaderon", 4);
    ASSERT_NE(edit, nullptr);
    const double header = TeFx(edit->GetTextBBox(4, 6).left);
    ASSERT_TRUE(edit->DeleteWordGapBeforeCaret());
    EXPECT_NEAR(header - TeFx(edit->GetTextBBox(4, 6).left), 3.33, 0.05);
    EXPECT_EQ(edit->NumBytes(), 12);
    TeEndEdit();
    ASSERT_FALSE(State().undoGroups.empty());
    EXPECT_EQ(State().undoGroups.back().title, "Delete Text");
    ASSERT_TRUE(UndoLastGroup());
    std::vector<std::string> texts;
    for (const auto& w : TeWords(doc.Save("undone.pdf")))
        texts.push_back(w.first);
    EXPECT_EQ(texts, (std::vector<std::string>{"loop", "header", "on"}));
}

TEST_F(TextEditTest, TypingMovesTheLaterRunsOnByTheAdvanceOfTheNewText)
{
    ObjectToolDoc doc(ObjectPagePdf(kTwoRunLine));
    ASSERT_TRUE(doc.Build());
    const double rightBefore = TeFx(TeLineAt(doc, 500)->box.right);
    CVqTextSelection* edit = TeEdit(doc, "LeftRight", 4);
    ASSERT_NE(edit, nullptr);
    const double leftEnd = TeFx(edit->GetTextBBox(0, 4).right);
    edit->InsertText("abc");
    EXPECT_NEAR(TeFx(edit->GetTextBBox(0, 4).right), leftEnd, 0.01);
    // Helvetica's a, b and c at 24 points.
    const double advance = (556 + 556 + 500) * 24 / 1000.0;
    EXPECT_NEAR(TeFx(edit->GetTextBBox(0).right) - rightBefore, advance, 0.01);
    TeEndEdit();
    const std::string saved = doc.Save("saved.pdf");
    ASSERT_TRUE(doc.Build());
    ASSERT_NE(TeLineAt(doc, 500), nullptr);
    EXPECT_EQ(TeLineAt(doc, 500)->GetUtf8Text(), "LeftabcRight");
    EXPECT_NEAR(TeFx(TeLineAt(doc, 500)->box.right) - rightBefore, advance, 0.01);
    // The caret between the runs stands at the left of "Right": the text
    // goes there, "Left" stays.
    const std::string shown = TePageText(saved);
    EXPECT_NE(shown.find("Left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("abcRight"), std::string::npos) << shown;
}

TEST_F(TextEditTest, TheEditedLineKeepsItsPlaceBetweenWhatIsBelowAndAboveIt)
{
    // A green box under the line's start, a blue one over its middle.
    const std::string content =
        std::string("0 1 0 rg 60 690 40 40 re f\n0 g\n") + kFirstLine + "0 0 1 rg 130 690 20 40 re f\n";
    ObjectToolDoc doc(ObjectPagePdf(content));
    const std::string original = doc.Save("original.pdf");
    CVqTextSelection* edit = TeEdit(doc, "Hello World", 11);
    ASSERT_NE(edit, nullptr);
    edit->InsertText("X");
    const ASFixedRect added = edit->GetTextBBox(11, 12);
    TeEndEdit();
    const std::string saved = doc.Save("saved.pdf");
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;

    // Outside the new glyph the page is drawn as it was.
    vqtest::RgbImage before, after;
    ASSERT_TRUE(vqtest::RenderPage(original, 1, 72, (doc.dir.path() / "a").string(), &before));
    ASSERT_TRUE(vqtest::RenderPage(saved, 1, 72, (doc.dir.path() / "b").string(), &after));
    ASSERT_EQ(before.width, after.width);
    int differing = 0;
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const double px = x + 0.5, py = 792 - (y + 0.5);
            if (px >= TeFx(added.left) - 2 && px <= TeFx(added.right) + 2 && py >= TeFx(added.bottom) - 2 &&
                py <= TeFx(added.top) + 2)
                continue;
            differing += !std::equal(before.At(x, y), before.At(x, y) + 3, after.At(x, y));
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(TextEditTest, UndoneAndRedoneTypingKeepsTheLineBetweenWhatIsBelowAndAboveIt)
{
    // A green box under the line's start, a blue one over its middle; the
    // line alone in its text object, or sharing it with a line below.
    const std::string under = "0 1 0 rg 60 690 40 40 re f\n0 g\n", over = "0 0 1 rg 130 690 20 40 re f\n";
    struct Case {
        const char* name;
        std::string content;
    } const cases[] = {
        {"a text object of its own", under + kFirstLine + over},
        {"a text object shared with another line",
         under + "BT /F1 24 Tf 72 700 Td (Hello World) Tj 0 -100 Td (Second line) Tj ET\n" + over},
        {"the first element of the page", std::string(kFirstLine) + over + under},
    };
    // A save reads the file afresh and the host empties its undo list
    // then: each play gets a document of its own and is saved last.
    for (const Case& c : cases) {
        for (const bool redo : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (redo ? ", redone" : ", undone"));
            ObjectToolDoc doc(ObjectPagePdf(c.content));
            const std::string original = doc.Save("original.pdf");
            CVqTextSelection* edit = TeEdit(doc, "Hello World", 11);
            ASSERT_NE(edit, nullptr);
            edit->InsertText("X");
            const ASFixedRect added = edit->GetTextBBox(11, 12);
            ASSERT_TRUE(UndoLastGroup());  // ends the edit first
            if (redo) {
                ASSERT_TRUE(RedoLastGroup());
            }
            ReleasePageObjectList();
            const std::string played = doc.Save("played.pdf");
            std::string said;
            EXPECT_TRUE(ObjectToolDoc::QpdfChecks(played, &said)) << said;
            if (!redo) {
                EXPECT_EQ(TePageText(played), TePageText(original));
                EXPECT_EQ(doc.DifferingPixels(played, original), 0);
                continue;
            }
            // Redone, only the new glyph differs.
            vqtest::RgbImage before, after;
            ASSERT_TRUE(vqtest::RenderPage(original, 1, 72, (doc.dir.path() / "a").string(), &before));
            ASSERT_TRUE(vqtest::RenderPage(played, 1, 72, (doc.dir.path() / "b").string(), &after));
            ASSERT_EQ(before.width, after.width);
            int differing = 0;
            for (int y = 0; y < before.height; ++y)
                for (int x = 0; x < before.width; ++x) {
                    const double px = x + 0.5, py = 792 - (y + 0.5);
                    if (px >= TeFx(added.left) - 2 && px <= TeFx(added.right) + 2 && py >= TeFx(added.bottom) - 2 &&
                        py <= TeFx(added.top) + 2)
                        continue;
                    differing += !std::equal(before.At(x, y), before.At(x, y) + 3, after.At(x, y));
                }
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST_F(TextEditTest, SavingDuringAnEditWritesTheLineAsTyped)
{
    struct Case {
        const char* name;
        bool full;  // into a new file, which the document then reads; or appended to its own
    } const cases[] = {{"saved as a new file", true}, {"saved into its own file", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(std::string(kFirstLine) + kSecondLine));
        CVqTextSelection* edit = TeEdit(doc, "Hello World", 5);
        ASSERT_NE(edit, nullptr);
        edit->InsertText("abc");
        std::string saved = doc.Path();
        if (c.full)
            saved = doc.Save("saved.pdf");
        else
            VqPDDocSaveWithFlags(doc.pd, 0, nullptr, nullptr, nullptr, nullptr);
        // The edit ended before the file was written.
        EXPECT_EQ(State().selection, nullptr);
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
        std::string text = TePageText(saved);
        EXPECT_NE(text.find("Helloabc World"), std::string::npos) << text;
        EXPECT_NE(text.find("Second line"), std::string::npos) << text;
        // The document goes on with the line in its page, and saves it again.
        ReleasePageObjectList();
        ASSERT_TRUE(doc.Build());
        CVqPageObject* line = TeLineAt(doc, 700);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetUtf8Text(), "Helloabc World");
        text = TePageText(doc.Save("again.pdf"));
        EXPECT_NE(text.find("Helloabc World"), std::string::npos) << text;
    }
}

// The core's page write, made to fail while set: at the first change the
// page's content is written without the line, at the end the edited text
// is written with the page's content into new streams.
HFTProc gCoreSetContent = nullptr;
ASBool RefuseSetContent(PDPage, ASUns32) { return 0; }
constexpr int kSetContentWithFlags = 10;
ASBool RefuseContentToCosObj(PDEContent, ASUns32, const void*, ASInt32, CosDoc, void*, CosObj*, CosObj*) { return 0; }
constexpr int kContentToCosObj = 2;

TEST_F(TextEditTest, ALineIsNeverLostWhenThePageCannotBeWritten)
{
    const std::string content = std::string(kFirstLine) + kSecondLine;
    struct Case {
        const char* name;
        bool failLift;
    } const cases[] = {{"the first change fails", true}, {"the end fails", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(content));
        const std::string original = doc.Save("original.pdf");
        if (c.failLift) {
            gCoreSetContent =
                RecordingHost::Get().ReplacePageContent(kSetContentWithFlags, reinterpret_cast<HFTProc>(&RefuseSetContent));
            CVqTextSelection* edit = TeEdit(doc, "Hello World");
            ASSERT_NE(edit, nullptr);
            edit->InsertText("abc");
            EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "Hello World");
            EXPECT_TRUE(State().undoGroups.empty());
            RecordingHost::Get().ReplacePageContent(kSetContentWithFlags, gCoreSetContent);
            TeEndEdit();
            // A later edit writes the list's content: the first line is in
            // it, once.
            ASSERT_NE(BeginTextEdit(State().activeDoc, 0, TeLineOf(doc, "Second line"), 0), nullptr);
            GetTextSelection(State().activeDoc)->InsertText("x");
            TeEndEdit();
            const std::string text = TePageText(doc.Save("saved.pdf"));
            EXPECT_EQ(text.find("Hello World"), text.rfind("Hello World")) << text;
            EXPECT_NE(text.find("Hello World"), std::string::npos) << text;
            EXPECT_NE(text.find("xSecond line"), std::string::npos) << text;
            continue;
        }
        CVqTextSelection* edit = TeEdit(doc, "Hello World");
        ASSERT_NE(edit, nullptr);
        edit->InsertText("abc");
        const HFTProc core =
            RecordingHost::Get().ReplacePDEWrite(kContentToCosObj, reinterpret_cast<HFTProc>(&RefuseContentToCosObj));
        TeEndEdit();
        RecordingHost::Get().ReplacePDEWrite(kContentToCosObj, core);
        const std::string saved = doc.Save("saved.pdf");
        EXPECT_EQ(TePageText(saved), TePageText(original));
        EXPECT_EQ(doc.DifferingPixels(saved, original), 0);
    }
}

// A click in the gap between two words of a line (runs apart, as TeX
// spaces its words) puts the caret between them, not at the line's end;
// beyond the line's ends it is the end, as before.
TEST_F(TextEditTest, AClickInTheGapBetweenWordsPutsTheCaretThere)
{
    ObjectToolDoc doc(NoSpaceFontPdf());
    CVqTextSelection* edit = TeEdit(doc, "loopheaderon");
    ASSERT_NE(edit, nullptr);
    const ASFixedRect loop = edit->GetTextBBox(0, 4), header = edit->GetTextBBox(4, 10);
    const double y = (TeFx(loop.top) + TeFx(loop.bottom)) / 2;
    const double gap = TeFx(header.left) - TeFx(loop.right);
    ASSERT_GT(gap, 3);
    const struct {
        const char* name;
        double x;
        ASInt32 at;
    } hits[] = {
        {"near the word before", TeFx(loop.right) + 0.5, 4},
        {"near the word after", TeFx(header.left) - 0.5, 4},
        {"in the gap's middle", TeFx(loop.right) + gap / 2, 4},
        {"right of the line", TeFx(edit->GetTextBBox(0, -1).right) + 20, 12},
        {"left of the line", TeFx(loop.left) - 20, 12},
    };
    for (const auto& hit : hits) {
        SCOPED_TRACE(hit.name);
        EXPECT_EQ(edit->HitTestChar(TeFixed(hit.x), TeFixed(y)), hit.at);
    }
    // Typed after such a click, text lands between the words.
    edit->SetSelection(edit->HitTestChar(TeFixed(TeFx(loop.right) + 1), TeFixed(y)),
                       edit->HitTestChar(TeFixed(TeFx(loop.right) + 1), TeFixed(y)));
    edit->InsertText("X");
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "loopXheaderon");
}

// A copy of a line whose words a move sets apart, with no space of the
// font between them (as TeX sets them), has a space wherever the word
// finder reads a word gap, whether the line is edited (Select All, then
// Copy or Cut) or copied as an object; a kerning move inside a word, and
// a space of the font, add none.
TEST_F(TextEditTest, CopiesOfALineSpacedByMovesHaveItsSpaces)
{
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
                             "/BaseEncoding /WinAnsiEncoding /Differences [32 /lslash 160 /Lslash] >> >>";
    const struct {
        const char* name;
        std::string pdf;
        const char* line;  // as the list reads it
        const char* copied;
    } lines[] = {
        {"words set apart by moves", NoSpaceFontPdf(), "loopheaderon", "loop header on"},
        {"kerned inside a word",
         OneFontPagePdf("BT /F1 10 Tf 72 700 Td [(Thus,)-333(on)-333(la)20(ter)-333(ex)-15(ecutions,)] TJ ET", font),
         "Thus,onlaterexecutions,", "Thus, on later executions,"},
        {"two runs a move apart", ObjectPagePdf(kTwoRunLine), "LeftRight", "Left Right"},
        {"spaces of the font", ObjectPagePdf(kFirstLine), "Hello World", "Hello World"},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name);
        for (const char* how : {"copy", "cut", "object copy"}) {
            SCOPED_TRACE(how);
            ObjectToolDoc doc(l.pdf);
            gCopied.clear();
            if (std::string(how) == "object copy") {
                ASSERT_TRUE(doc.Build());
                SetTextClipboardWriter(&KeepCopied);
                CVqPageObject* line = TeLineOf(doc, l.line);
                ASSERT_NE(line, nullptr);
                EXPECT_TRUE(line->CopyTo(nullptr));
                SetTextClipboardWriter(nullptr);
                EXPECT_EQ(gCopied, l.copied);
                continue;
            }
            CVqTextSelection* edit = TeEdit(doc, l.line);
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(TextSelSelectAll(State().activeDoc, edit));  // Ctrl+A
            if (std::string(how) == "copy") {
                TextSelCopy(State().activeDoc, edit);
                EXPECT_EQ(edit->NumBytes(), static_cast<ASInt32>(std::string(l.line).size()));
            } else {
                EXPECT_TRUE(TextSelCut(State().activeDoc, edit));
                EXPECT_EQ(edit->NumBytes(), 0);
            }
            EXPECT_EQ(gCopied, l.copied);
        }
    }
}

// Typing at the end of a word that a gap sets apart from the next (a
// double click there, as at the end of "header") goes on that word, and
// the gap stays after what is typed; at the start of the next word it goes
// on that one. The arrows stop on each side of a gap.
TEST_F(TextEditTest, TypingAtAWordGapKeepsTheGapAfterTheCaret)
{
    const struct {
        const char* name;
        bool endOfHeader;  // else at the start of "on"
        const char* typed;
        std::vector<std::string> words;
    } cases[] = {
        {"\" more\" at the end of a word", true, " more", {"loop", "header", "more", "on"}},
        {"letters at the end of a word", true, "s", {"loop", "headers", "on"}},
        {"a space typed there taken back by Backspace", true, " \b", {"loop", "header", "on"}},
        {"Backspace there taking the letter before", true, "\bd", {"loop", "headed", "on"}},
        {"letters at the start of the next", false, "up", {"loop", "header", "upon"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(NoSpaceFontPdf());
        ASSERT_TRUE(doc.Build());
        CVqPageObject* line = TeLineOf(doc, "loopheaderon");
        ASSERT_NE(line, nullptr);
        // A double click on the right half of "r", or the left half of "o".
        const ASFixedRect r = line->box;
        ASSERT_TRUE(doc.Build());
        CVqTextSelection* probe = TeEdit(doc, "loopheaderon");
        ASSERT_NE(probe, nullptr);
        const ASFixedRect ch = probe->GetTextBBox(c.endOfHeader ? 9 : 10, c.endOfHeader ? 10 : 11);
        const double x = c.endOfHeader ? TeFx(ch.right) - 0.5 : TeFx(ch.left) + 0.5;
        const double y = (TeFx(r.top) + TeFx(r.bottom)) / 2;
        TeEndEdit();
        ASSERT_TRUE(doc.Build());
        double dx = 0, dy = 0;
        PageToDevice(x, y, &dx, &dy);
        ASSERT_EQ(ObjectToolClick(ObjectSelectionTool(), FakeView(), static_cast<ASInt32>(std::lround(dx)),
                                  static_cast<ASInt32>(std::lround(dy)), 0, 2),
                  1);
        CVqTextSelection* edit = GetTextSelection(State().activeDoc);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->Caret(), 10);
        EXPECT_EQ(edit->CaretBeforeGap(), c.endOfHeader);
        for (const char k : std::string(c.typed))
            ObjectToolKey(ObjectSelectionTool(), static_cast<unsigned char>(k), 0);
        TeEndEdit();
        const auto words = TeWords(doc.Save("typed.pdf"));
        std::vector<std::string> texts;
        for (const auto& w : words)
            texts.push_back(w.first);
        ASSERT_EQ(texts, c.words);
        // Every gap the line's own 3.33 points.
        for (std::size_t i = 1; i < words.size(); ++i)
            EXPECT_NEAR(words[i].second.first - words[i - 1].second.second, 3.33, 0.05) << words[i].first;
    }

    // Right from "heade|r": the end of "header", the start of "on", then
    // into "on"; Left goes back over the same stops.
    ObjectToolDoc doc(NoSpaceFontPdf());
    CVqTextSelection* edit = TeEdit(doc, "loopheaderon", 9);
    ASSERT_NE(edit, nullptr);
    const struct {
        ASUns16 key;
        ASInt32 caret;
        bool beforeGap;
    } stops[] = {{kAVKeyRight, 10, true}, {kAVKeyRight, 10, false}, {kAVKeyRight, 11, false},
                 {kAVKeyLeft, 10, false}, {kAVKeyLeft, 10, true},   {kAVKeyLeft, 9, false}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(testing::Message() << (stop.key == kAVKeyRight ? "Right to " : "Left to ") << stop.caret
                                        << (stop.beforeGap ? " before the gap" : ""));
        ObjectToolKey(ObjectSelectionTool(), stop.key, 0);
        EXPECT_EQ(edit->Caret(), stop.caret);
        EXPECT_EQ(edit->CaretBeforeGap(), stop.beforeGap);
    }
}

TEST_F(TextEditTest, SelectionsAreClampedExtendedAndPlacedByHitTests)
{
    ObjectToolDoc doc(ObjectPagePdf(std::string(kFirstLine) + kSecondLine));
    CVqTextSelection* edit = TeEdit(doc, "Hello World");
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->NumBytes(), 11);

    // A start past the end collapses onto the end, not a swapped range.
    edit->SetSelection(5, 2);
    ASInt32 s = -1, e = -1;
    edit->GetRange(&s, &e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 2);
    EXPECT_EQ(edit->Caret(), 2);

    struct Case {
        const char* name;
        ASInt32 s, e, c;  // before
        ASInt32 direction;
        ASInt32 s2, e2, c2;  // after
        int beeps;
    } const cases[] = {
        {"Shift+Right from a caret", 3, 3, 3, 0, 3, 4, 4, 0},
        {"Shift+Left from a caret", 3, 3, 3, 1, 2, 3, 2, 0},
        {"Shift+Right grows a range at its end", 3, 5, 5, 0, 3, 6, 6, 0},
        {"Shift+Left shrinks it back", 3, 5, 5, 1, 3, 4, 4, 0},
        {"Shift+Left grows a range at its start", 3, 5, 3, 1, 2, 5, 2, 0},
        {"Shift+Right shrinks it from the start", 3, 5, 3, 0, 4, 5, 4, 0},
        {"over the start of the line", 0, 0, 0, 1, 0, 0, 0, 1},
        {"over the end of the line", 11, 11, 11, 0, 11, 11, 11, 1},
        {"a range over the end", 9, 11, 11, 0, 9, 11, 11, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetSelection(c.s, c.e, c.c, true);
        const auto beepsBefore = std::count(State().log.begin(), State().log.end(), "beep");
        edit->ExtendSelection(1, c.direction);
        edit->GetRange(&s, &e);
        EXPECT_EQ(s, c.s2);
        EXPECT_EQ(e, c.e2);
        EXPECT_EQ(edit->Caret(), c.c2);
        EXPECT_EQ(std::count(State().log.begin(), State().log.end(), "beep") - beepsBefore, c.beeps);
    }

    // Either side of a character's middle, and no character at all.
    const ASFixedRect h = edit->GetTextBBox(0, 1);
    const ASFixedRect d = edit->GetTextBBox(10, 11);
    const double y = (TeFx(h.top) + TeFx(h.bottom)) / 2;
    const struct {
        const char* name;
        double x, y;
        ASInt32 at;
    } hits[] = {
        {"left of the first character's middle", TeFx(h.left) + 1, y, 0},
        {"right of the first character's middle", TeFx(h.right) - 1, y, 1},
        {"left of the last character's middle", TeFx(d.left) + 0.5, y, 10},
        {"right of the last character's middle", TeFx(d.right) - 0.5, y, 11},
        {"between lines", 100, 650, 11},
    };
    for (const auto& hit : hits) {
        SCOPED_TRACE(hit.name);
        EXPECT_EQ(edit->HitTestChar(TeFixed(hit.x), TeFixed(hit.y)), hit.at);
    }
    edit->SelectAll();
    edit->GetRange(&s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 11);

    // A drag from the left half of "e" to the right half of the first "l"
    // and on to the left of "o": "ll"; Escape goes back to the caret.
    auto device = [&](ASInt32 i, bool rightHalf) {
        const ASFixedRect b = edit->GetTextBBox(i, i + 1);
        double dx = 0, dy = 0;
        PageToDevice(rightHalf ? TeFx(b.right) - 0.5 : TeFx(b.left) + 0.5, y, &dx, &dy);
        return std::make_pair(static_cast<ASInt32>(std::lround(dx)), static_cast<ASInt32>(std::lround(dy)));
    };
    const struct {
        const char* name;
        ASInt32 end;
        ASInt32 s, e;
    } drags[] = {{"released", kAVTrackMouseReleased, 2, 4}, {"Escape", kAVTrackMouseCancelled, 2, 2}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        const auto press = device(2, false);
        State().trackPoints = {device(2, true), device(4, false)};
        State().trackEnd = d.end;
        DragSelectText(*edit, VqAVDocGetPageView(State().activeDoc), press.first, press.second);
        edit->GetRange(&s, &e);
        EXPECT_EQ(s, d.s);
        EXPECT_EQ(e, d.e);
    }
}

TEST_F(TextEditTest, ARunOfKeystrokesIsOneTypingGroupAndUndoRestoresTheLine)
{
    ObjectToolDoc doc(ObjectPagePdf(std::string(kFirstLine) + kSecondLine));
    const std::string original = doc.Save("original.pdf");
    CVqTextSelection* edit = TeEdit(doc, "Hello World", 5);
    ASSERT_NE(edit, nullptr);
    edit->InsertText("a");
    // The first change took the line out of the page; the rest change only
    // the edit's form.
    const CosObj contentsWithout = doc.PageKey("Contents");
    edit->InsertText("b");
    edit->SetSelection(0, 0);  // a caret move starts a new group
    edit->InsertText("c");
    ASSERT_EQ(State().undoGroups.size(), 2u);
    EXPECT_EQ(State().undoGroups[0].title, "Typing");
    EXPECT_EQ(State().undoGroups[0].steps.size(), 2u);
    EXPECT_EQ(State().undoGroups[1].steps.size(), 1u);
    EXPECT_TRUE(VqCosObjEqual(doc.PageKey("Contents"), contentsWithout));

    auto lineText = [&] {
        ReleasePageObjectList();
        EXPECT_TRUE(doc.Build());
        CVqPageObject* line = TeLineAt(doc, 700);
        return line ? line->GetUtf8Text() : std::string("(none)");
    };
    ASSERT_TRUE(UndoLastGroup());  // ends the edit first
    EXPECT_EQ(State().selection, nullptr);
    EXPECT_EQ(lineText(), "Helloab World");
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_EQ(lineText(), "cHelloab World");
    // Both groups undone, the last first: the page as it was.
    ASSERT_TRUE(UndoLastGroup());
    const auto& first = State().undoGroups[0].steps;
    for (auto it = first.rbegin(); it != first.rend(); ++it)
        ASSERT_TRUE(it->undo(it->data));
    EXPECT_EQ(lineText(), "Hello World");
    ReleasePageObjectList();
    const std::string undone = doc.Save("undone.pdf");
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(undone, &said)) << said;
    EXPECT_EQ(TePageText(undone), TePageText(original));
    EXPECT_EQ(doc.DifferingPixels(undone, original), 0);
}

// Typing over selected characters is one change to the user: the deleted
// range and the characters typed in its place are one "Typing" group,
// undone at once to the line as it was.
TEST_F(TextEditTest, TypingOverARangeIsOneTypingGroup)
{
    struct Case {
        const char* name;
        ASInt32 from, to;
        std::u32string keys;
        const char* typed;  // the line after the keys
    } const cases[] = {
        {"a word typed over", 6, 11, U"there", "Hello there"},
        {"the line typed over", 0, 11, U"Hi", "Hi"},
        // Helvetica has no Greek alpha: a stand-in face shows it.
        {"a word typed over with a character the font lacks", 6, 11, U"\u03B1", "Hello \xCE\xB1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(std::string(kFirstLine) + kSecondLine));
        CVqTextSelection* edit = TeEdit(doc, "Hello World");
        ASSERT_NE(edit, nullptr);
        edit->SetSelection(c.from, c.to);
        for (const char32_t k : c.keys)
            ObjectToolKey(ObjectSelectionTool(), static_cast<ASUns16>(k), 0);
        EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), c.typed);
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, "Typing");
        auto lineText = [&] {
            ReleasePageObjectList();
            EXPECT_TRUE(doc.Build());
            CVqPageObject* line = TeLineAt(doc, 700);
            return line ? line->GetUtf8Text() : std::string();
        };
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(lineText(), "Hello World");
        ASSERT_TRUE(RedoLastGroup());
        EXPECT_EQ(lineText(), c.typed);
    }
}

AVSelectionServer TeServer()
{
    for (AVSelectionServer s : State().servers)
        if (s->GetType() == VqASAtomFromString(kTextSelectionType))
            return s;
    return nullptr;
}

TEST_F(TextEditTest, TheHostsCopyAndDeleteActOnTheSelectedCharacters)
{
    // WinAnsi: 0xE9 is "é", 0x80 "€".
    ObjectToolDoc doc(ObjectPagePdf("BT /F1 24 Tf 72 700 Td (caf\\351 \\200 5) Tj ET\n"));
    CVqTextSelection* edit = TeEdit(doc, "caf\xc3\xa9 \xe2\x82\xac 5", 0);
    ASSERT_NE(edit, nullptr);
    const AVSelectionServer server = TeServer();
    ASSERT_NE(server, nullptr);
    const AVDoc active = State().activeDoc;

    // A caret: nothing to copy or delete; the host sends the Delete key.
    EXPECT_EQ(server->CanCopy(active, edit), 0);
    EXPECT_EQ(server->CanDelete(active, edit), 0);
    edit->SetSelection(3, 6);
    ASSERT_EQ(server->CanCopy(active, edit), 1);
    server->Copy(active, edit);
    EXPECT_EQ(gCopied, "\xc3\xa9 \xe2\x82\xac");
    ASSERT_EQ(server->CanDelete(active, edit), 1);
    EXPECT_EQ(server->Delete(active, edit), 1);
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "caf 5");
    ASInt32 s = -1, e = -1;
    edit->GetRange(&s, &e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 3);
    TeEndEdit();
    EXPECT_NE(TePageText(doc.Save("saved.pdf")).find("caf 5"), std::string::npos);
}

TEST_F(TextEditTest, TheCaretBlinksWithTheTimerAndTheHighlightLeavesTheViewAsItWas)
{
    ObjectToolDoc doc(ObjectPagePdf(kFirstLine));
    CVqTextSelection* edit = TeEdit(doc, "Hello World", 2);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(State().timers.size(), 1u);
    ASSERT_EQ(State().drawProcs.size(), 1u);

    // The caret shows and hides on alternate ticks, along the left edge of
    // the character after it.
    const bool shownFirst = !State().outlines.empty();
    FireTimers();
    EXPECT_EQ(State().outlines.empty(), shownFirst);
    FireTimers();
    EXPECT_EQ(State().outlines.empty(), !shownFirst);
    if (State().outlines.empty())
        FireTimers();
    ASSERT_EQ(State().outlines.size(), 1u);
    ASFixedQuad c = edit->Quads().at(0);
    double x = 0, y = 0;
    PageToDevice(TeFx(c.tl.h), TeFx(c.tl.v), &x, &y);
    EXPECT_EQ(State().outlines[0].rfind(std::to_string(static_cast<int>(std::floor(x + 1e-6))) + ",", 0), 0u)
        << State().outlines[0];

    // A range: no caret, one inverted region however often the view paints.
    edit->SetSelection(1, 4);
    EXPECT_TRUE(State().outlines.empty());
    ASSERT_EQ(State().invertedQuads.size(), 1u);
    EXPECT_EQ(edit->ShownHighlight().QuadCount(), 3);
    FireTimers();
    EXPECT_TRUE(State().outlines.empty());
    for (int paint = 0; paint < 2; ++paint)
        State().drawProcs[0].first(VqAVDocGetPageView(State().activeDoc), nullptr, State().drawProcs[0].second);
    EXPECT_EQ(State().invertedQuads.size(), 1u);
    // Back to a caret, then the edit ends: nothing is left on the view.
    edit->SetSelection(2, 2);
    EXPECT_TRUE(State().invertedQuads.empty());
    edit->SetSelection(0, 11);
    TeEndEdit();
    EXPECT_TRUE(State().invertedQuads.empty());
    EXPECT_TRUE(State().outlines.empty());
    EXPECT_TRUE(State().timers.empty());
    EXPECT_TRUE(State().drawProcs.empty());
}

TEST(QuadRegion, TheUnionOfQuadsIsHitOnceWhereverQuadsOverlapOrTurn)
{
    // Page points straight to device points, y down from 100.
    const PagePointToDevice flat = [](AVPageView, const ASFixedPoint* p, ASInt32* x, ASInt32* y) {
        *x = p->h >> 16;
        *y = 100 - (p->v >> 16);
    };
    auto pt = [](int x, int y) { return ASFixedPoint{x << 16, y << 16}; };
    // Two glyph quads overlapping in x 20..30, and a quad turned by 45°.
    const std::vector<ASFixedQuad> quads = {
        {pt(10, 90), pt(30, 90), pt(10, 70), pt(30, 70)},
        {pt(20, 90), pt(40, 90), pt(20, 70), pt(40, 70)},
        {pt(70, 90), pt(80, 80), pt(60, 80), pt(70, 70)},
    };
    const QuadRegion region = RgnFromQuadList(nullptr, quads, flat);
    ASSERT_EQ(region.QuadCount(), 3);
    // Around each quad: top-left, top-right, bottom-right, bottom-left.
    EXPECT_EQ(std::vector<ASInt32>(region.Points().begin(), region.Points().begin() + 8),
              (std::vector<ASInt32>{10, 10, 30, 10, 30, 30, 10, 30}));
    const struct {
        const char* name;
        double x, y;
        bool in;
    } points[] = {
        {"first alone", 12, 20, true},   {"the overlap", 25, 20, true}, {"second alone", 38, 20, true},
        {"beyond both", 45, 20, false},  {"above", 25, 5, false},       {"turned quad's centre", 70, 20, true},
        {"turned quad's corner gap", 62, 12, false},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(region.Contains(p.x, p.y), p.in);
    }
}

// The program's view repaints inside every toggle of its overlays, and the
// paint draws the edit again: the highlight still follows a line whose
// characters grew, and goes with the edit however it ends.
TEST_F(TextEditTest, TheHighlightFollowsAResizedLineAndGoesWithTheEdit)
{
    State().repaintOnToggle = true;
    auto text = [](const QuadRegion& region) {
        std::string out;
        for (std::size_t i = 0; i + 1 < region.Points().size(); i += 2)
            out += (i ? " " : "") + std::to_string(region.Points()[i]) + "," + std::to_string(region.Points()[i + 1]);
        return out;
    };
    struct Case {
        const char* name;
        bool undo;
    } const cases[] = {{"the edit ended", false}, {"the change undone", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(std::string(kFirstLine) + kSecondLine));
        CVqTextSelection* edit = TeEdit(doc, "Hello World");
        ASSERT_NE(edit, nullptr);
        edit->SelectAll();
        edit->Attributes().size = 48;
        edit->Attributes().changes = kChangeSize;
        ASSERT_TRUE(ApplyAttributes(*edit, 0, edit->NumBytes()));
        // One region shown, over the characters as they stand now.
        ASSERT_EQ(State().invertedQuads.size(), 1u);
        EXPECT_EQ(State().invertedQuads[0], text(RgnFromQuadList(FakeView(), edit->Quads())));
        double right = 0, y = 0;
        PageToDevice(TeFx(edit->GetTextBBox(0).right), 700, &right, &y);
        int shownRight = 0;
        const auto& points = edit->ShownHighlight().Points();
        for (std::size_t i = 0; i < points.size(); i += 2)
            shownRight = std::max(shownRight, points[i]);
        EXPECT_NEAR(shownRight, right, 1.0);
        if (c.undo)
            ASSERT_TRUE(UndoLastGroup());
        else
            TeEndEdit();
        EXPECT_EQ(GetTextSelection(State().activeDoc), nullptr);
        EXPECT_TRUE(State().invertedQuads.empty());
        EXPECT_TRUE(State().outlines.empty());
    }
}

// A word selected by a double click and typed over: what is typed stands
// where the word stood, one word gap after the word before it and one
// before the word after it, in a line spaced by moves (as TeX sets words)
// and in one spaced by space glyphs, inside the line and at its end.
TEST_F(TextEditTest, TypingOverADoubleClickedWordKeepsTheGapAfterIt)
{
    const std::string moves = OneFontPagePdf(
        "BT /F1 10 Tf 72 700 Td [(native)-333(code)-333(trace)-333(the)-333(recorded)] TJ ET",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
        "/BaseEncoding /WinAnsiEncoding /Differences [32 /lslash 160 /Lslash] >> >>");
    const struct {
        const char* name;
        std::string pdf;
        const char* line;
        ASInt32 inWord;  // a character of the word
        const char* typed;
        std::vector<std::string> words;
    } cases[] = {
        {"a word inside a line spaced by moves", moves, "nativecodetracetherecorded", 11, "with",
         {"native", "code", "with", "the", "recorded"}},
        {"the last word of a line spaced by moves", moves, "nativecodetracetherecorded", 20, "object.",
         {"native", "code", "trace", "the", "object."}},
        {"a word of a line spaced by spaces", ObjectPagePdf("BT /F1 10 Tf 72 700 Td (arrays is a list) Tj ET\n"),
         "arrays is a list", 7, "are", {"arrays", "are", "a", "list"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(c.pdf);
        const std::string original = doc.Write("original.pdf", c.pdf);
        const auto before = TeWords(original);
        CVqTextSelection* edit = TeEdit(doc, c.line);
        ASSERT_NE(edit, nullptr);
        edit->SelectWordAt(c.inWord);
        for (const char k : std::string(c.typed))
            ObjectToolKey(ObjectSelectionTool(), static_cast<unsigned char>(k), 0);
        TeEndEdit();
        const auto after = TeWords(doc.Save("typed.pdf"));
        std::vector<std::string> texts;
        for (const auto& w : after)
            texts.push_back(w.first);
        ASSERT_EQ(texts, c.words);
        ASSERT_EQ(before.size(), after.size());
        // Every gap as wide as the line had it.
        for (std::size_t i = 1; i < after.size(); ++i) {
            SCOPED_TRACE(after[i].first);
            EXPECT_NEAR(after[i].second.first - after[i - 1].second.second,
                        before[i].second.first - before[i - 1].second.second, 0.05);
        }
    }
}

// Runs raised or lowered beside a line (a word processor's superscript and
// subscript, smaller and on baselines of their own; a TeX subscript) are
// the line's: text typed before them moves them on with the rest of it,
// by the same amount.
TEST_F(TextEditTest, RaisedAndLoweredRunsMoveWithTheRestOfTheLine)
{
    std::ifstream in(std::string(VQ_TEST_FIXTURES) + "/objecttool/raised-runs.pdf", std::ios::binary);
    const std::string office((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char* name;
        std::string pdf;
        const char* start;  // of the line
        const char* line;
        ASInt32 caret;
        std::vector<std::string> moved;  // words after the caret, as poppler reads them
    } cases[] = {
        {"a word processor's superscript and subscript", office, "Grand 240", "Grand 240th birthday of H2O and more.",
         6, {"240", "th", "birthday", "H", "2", "O", "more."}},
        {"a TeX subscript",
         ObjectPagePdf("BT /F1 10 Tf 72 700 Td (Let T) Tj ET\nBT /F1 7 Tf 95 697.5 Td (45) Tj ET\n"
                       "BT /F1 10 Tf 103 700 Td (, then) Tj ET\n"),
         "Let T", "Let T45, then", 4, {"T", "45", ",", "then"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(c.pdf);
        const auto before = TeWords(doc.Write("original.pdf", c.pdf));
        ASSERT_TRUE(doc.Build());
        CVqPageObject* line = nullptr;
        for (auto& e : doc.Entries())
            if (e->kind == kTextLine && e->GetUtf8Text().rfind(c.start, 0) == 0)
                line = e.get();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetUtf8Text(), c.line);
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, line, c.caret);
        ASSERT_NE(edit, nullptr);
        ObjectToolKey(ObjectSelectionTool(), 'K', 0);
        ObjectToolKey(ObjectSelectionTool(), 'Q', 0);
        TeEndEdit();
        const auto after = TeWords(doc.Save("typed.pdf"));
        auto at = [](const std::vector<std::pair<std::string, std::pair<double, double>>>& words, const std::string& w) {
            for (const auto& word : words)
                if (word.first == w || word.first == "KQ" + w)
                    return word.second;
            return std::pair<double, double>{-1, -1};
        };
        const double shift = at(after, c.moved.back()).second - at(before, c.moved.back()).second;
        EXPECT_GT(shift, 5);
        for (const std::string& w : c.moved) {
            SCOPED_TRACE(w);
            ASSERT_GE(at(before, w).second, 0);
            EXPECT_NEAR(at(after, w).second - at(before, w).second, shift, 0.05);
        }
    }
}

// A line cut whole and pasted back is as wide as it was: the gaps of a
// justified line (words a move apart, set tighter than a third of an em;
// space glyphs with widened gaps) come back as they were cut.
TEST_F(TextEditTest, ACutAndPastedLineKeepsTheWidthItWasCutWith)
{
    static std::string clipboard;
    SetEditClipboardWriter([](const std::string& text) {
        clipboard = text;
        return true;
    });
    SetToolClipboardReader([](std::string& text) {
        text = clipboard;
        return true;
    });
    std::ifstream in(std::string(VQ_TEST_FIXTURES) + "/objecttool/raised-runs.pdf", std::ios::binary);
    const std::string office((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char* name;
        std::string pdf;
        const char* line;
    } cases[] = {
        {"words a move apart",
         OneFontPagePdf("BT /F1 10 Tf 72 700 Td [(native)-290(code)-290(with)-290(the)-290(recorded)] TJ ET",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
                        "/BaseEncoding /WinAnsiEncoding /Differences [32 /lslash 160 /Lslash] >> >>"),
         "nativecodewiththerecorded"},
        {"a word processor's justified line", office, "This is a justified paragraph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(c.pdf);
        const auto before = TeWords(doc.Write("original.pdf", c.pdf));
        ASSERT_TRUE(doc.Build());
        CVqPageObject* line = nullptr;
        for (auto& e : doc.Entries())
            if (e->kind == kTextLine && e->GetUtf8Text().rfind(c.line, 0) == 0)
                line = e.get();
        ASSERT_NE(line, nullptr);
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, line, 0);
        ASSERT_NE(edit, nullptr);
        const ASFixedRect cut = edit->GetTextBBox(0);
        edit->SelectAll();
        CutTextExecute(nullptr);
        ASSERT_EQ(edit->NumBytes(), 0);
        PasteTextExecute(nullptr);
        const ASFixedRect pasted = edit->GetTextBBox(0);
        EXPECT_NEAR(TeFx(pasted.left), TeFx(cut.left), 0.01);
        EXPECT_NEAR(TeFx(pasted.right), TeFx(cut.right), 0.01);
        TeEndEdit();
        const auto after = TeWords(doc.Save("pasted.pdf"));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(after[i].first);
            EXPECT_EQ(after[i].first, before[i].first);
            EXPECT_NEAR(after[i].second.first, before[i].second.first, 0.05);
            EXPECT_NEAR(after[i].second.second, before[i].second.second, 0.05);
        }
    }
    SetEditClipboardWriter(&KeepCopied);
    SetToolClipboardReader(nullptr);
}

}  // namespace
