// Formatting of edited text over the recording host: attributes read back
// at the selection, applied to a range run by run (font, size, colours,
// case, spacing, outline), the Text Properties dialog's model applying only
// what its controls changed, and the font list. Saved files are read by
// qpdf, poppler and pdffonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormat.h"
#include "plugins/V5ObjectTool/TextFormatLink.h"
#include "plugins/V5ObjectTool/TextPropertiesModel.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"
#include "tests/plugins/ObjectToolFixture.h"

using namespace plugintest;
using namespace v5objtool;
using namespace vq::hft;

namespace {

// The edited line of each test, with "Second line" below it.
constexpr const char* kTfSecondLine = "BT /F1 24 Tf 72 600 Td (Second line) Tj ET\n";

// The page content of a saved file, uncompressed.
std::string TfContent(const std::string& pdf)
{
    return vqtest::CommandOutput("qpdf --qdf --object-streams=disable --stream-data=uncompress '" + pdf + "' - 2>&1");
}

struct TfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The words of page 1 as pdftotext -bbox places them (y down from the top).
std::vector<TfWord> TfWords(const std::string& pdf)
{
    const std::string html = vqtest::CommandOutput("pdftotext -f 1 -l 1 -bbox '" + pdf + "' - 2>&1");
    std::vector<TfWord> words;
    std::istringstream in(html);
    std::string line;
    while (std::getline(in, line)) {
        TfWord w;
        const auto at = line.find("<word ");
        if (at == std::string::npos)
            continue;
        if (std::sscanf(line.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.xMin,
                        &w.yMin, &w.xMax, &w.yMax) != 4)
            continue;
        const auto open = line.find('>', at), close = line.find("</word>");
        if (open == std::string::npos || close == std::string::npos)
            continue;
        w.text = line.substr(open + 1, close - open - 1);
        words.push_back(w);
    }
    return words;
}

const TfWord* TfFind(const std::vector<TfWord>& words, const std::string& text)
{
    for (const auto& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// The line of the list whose text is text; null when none.
CVqPageObject* TfLineOf(ObjectToolDoc& doc, const std::string& text)
{
    for (auto& e : doc.Entries())
        if (e->kind == kTextLine && e->GetUtf8Text() == text)
            return e.get();
    return nullptr;
}

// An edit of the line showing text with from..to selected.
CVqTextSelection* TfEdit(ObjectToolDoc& doc, const std::string& text, ASInt32 from, ASInt32 to)
{
    if (!doc.Build())
        return nullptr;
    CVqPageObject* line = TfLineOf(doc, text);
    CVqTextSelection* edit = line ? BeginTextEdit(State().activeDoc, 0, line, 0) : nullptr;
    if (edit)
        edit->SetSelection(from, to, -1, false);
    return edit;
}

void TfEndEdit() { VqAVDocClearSelection(State().activeDoc, 1); }

std::string TfPage(const std::string& line) { return ObjectPagePdf(line + kTfSecondLine); }

// What the dialog's window does in a test: the controls the case changes.
std::function<void(TextPropertiesModel&)> gDialogSteps;
bool gDialogOk = true;
bool TfDialog(TextPropertiesModel& model)
{
    if (gDialogSteps)
        gDialogSteps(model);
    return gDialogOk;
}

ShownAttributes gShown;
int gShownCount = 0;
void TfShow(AVDoc, const ShownAttributes& shown)
{
    gShown = shown;
    ++gShownCount;
}

class TextFormatTest : public ObjectToolTest {
protected:
    void SetUp() override
    {
        ObjectToolTest::SetUp();
        ASSERT_EQ(v5objtool::Init(), 1);
        gDialogSteps = nullptr;
        gDialogOk = true;
        SetTextPropertiesWindow(&TfDialog);
        SetAttributeDisplay(&TfShow);
    }
    void TearDown() override
    {
        SetTextPropertiesWindow(nullptr);
        SetAttributeDisplay(nullptr);
        ObjectToolTest::TearDown();
    }

    // Saves, checks the file with qpdf and gives its path.
    static std::string SaveChecked(ObjectToolDoc& doc, const std::string& name)
    {
        const std::string saved = doc.Save(name);
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
        return saved;
    }
};

// The dialog run on the edit's range with steps on its controls, then the
// edit ended and the file saved.
std::string RunDialogAndSave(ObjectToolDoc& doc, const std::function<void(TextPropertiesModel&)>& steps)
{
    gDialogSteps = steps;
    EXPECT_TRUE(TextPropertiesExecute(State().activeDoc));
    TfEndEdit();
    const std::string saved = doc.Save("saved.pdf");
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
    return saved;
}

TEST_F(TextFormatTest, ColoursAreWrittenGreyAsGrayOthersAsRgbAndAutomaticKeepsTheRunsOwn)
{
    struct Case {
        const char* name;
        const char* line;
        ColorRef chosen;
        const char* written;  // in the saved content
        const char* gone;     // no longer in it; null: nothing checked
    } const cases[] = {
        {"grey", "BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\n", 0x808080, "0.50197 g", nullptr},
        {"red", "BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\n", 0x0000FF, "1 0 0 rg", nullptr},
        {"blue on a green run", "q BT 0 1 0 rg /F1 24 Tf 72 700 Td (Hello World) Tj ET Q\n", 0xFF0000, "0 0 1 rg",
         "0 1 0 rg"},
        {"Automatic keeps a CMYK run's colour", "q BT 0.1 0.2 0.3 0.4 k /F1 24 Tf 72 700 Td (Hello World) Tj ET Q\n",
         kAutomaticColour, "0.1 0.2 0.3 0.4 k", "rg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(TfPage(c.line));
        CVqTextSelection* edit = TfEdit(doc, "Hello World", 0, 11);
        ASSERT_NE(edit, nullptr);
        edit->Attributes().fill = c.chosen;
        edit->Attributes().changes = kChangeFill;
        EXPECT_TRUE(ApplyAttributes(*edit, 0, 11));
        TfEndEdit();
        const std::string content = TfContent(SaveChecked(doc, "saved.pdf"));
        EXPECT_NE(content.find(c.written), std::string::npos) << content;
        if (c.gone) {
            EXPECT_EQ(content.find(c.gone), std::string::npos) << content;
        }
    }
}

TEST_F(TextFormatTest, ColourSpecificationsReadBackAsColorRefs)
{
    struct Case {
        const char* name;
        const char* colour;
        ColorRef expected;
    } const cases[] = {
        {"gray", "0.502 g", 0x808080},
        {"rgb", "1 0.5 0 rg", 0x0080FF},
        // R = 255 - min(255, C + K) and so on, each component times 255.
        {"cmyk", "0.2 0.4 0 0.2 k", 0xCC6699},
        {"cmyk saturated", "0.9 0 0 0.5 k", 0x7F7F00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(TfPage(std::string("BT ") + c.colour + " /F1 24 Tf 72 700 Td (Hello World) Tj ET\n"));
        CVqTextSelection* edit = TfEdit(doc, "Hello World", 0, 3);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->Attributes().fill, c.expected);
        EXPECT_EQ(gShown.fill, c.expected);
        TfEndEdit();
    }
}

TEST_F(TextFormatTest, SizesReadBackAsTheyAreAndShowWithinEightToSeventyTwo)
{
    struct Case {
        const char* name;
        const char* line;
        double size;
        int shown;
    } const cases[] = {
        {"6 points", "BT /F1 6 Tf 72 700 Td (Hello World) Tj ET\n", 6, 8},
        {"100 points", "BT /F1 100 Tf 20 700 Td (Hello World) Tj ET\n", 100, 72},
        {"10.5 points", "BT /F1 10.5 Tf 72 700 Td (Hello World) Tj ET\n", 10.5, 11},
        {"size 1 under a matrix of 24", "BT /F1 1 Tf 24 0 0 24 72 700 Tm (Hello World) Tj ET\n", 24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(TfPage(c.line));
        gShownCount = 0;
        CVqTextSelection* edit = TfEdit(doc, "Hello World", 2, 5);
        ASSERT_NE(edit, nullptr);
        EXPECT_NEAR(edit->Attributes().size, c.size, 0.01);
        EXPECT_GT(gShownCount, 0);
        EXPECT_EQ(gShown.size, c.shown);
        EXPECT_EQ(gShown.font, "Helvetica");
        TfEndEdit();
    }
}

// A size change on the middle run: the run grows, the rest of the line moves
// on by the growth, the baseline stays; the other line stays where it was.
TEST_F(TextFormatTest, ASizeChangeMovesTheRestOfTheLineByTheGrowth)
{
    struct Case {
        const char* name;
        const char* scaling;  // before the line's text
    } const cases[] = {
        {"plain", ""},
        // The scaling is applied once, not again through the size.
        {"horizontal scaling 80", "80 Tz "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line =
            std::string("BT ") + c.scaling + "/F1 24 Tf 72 700 Td (Aaa ) Tj (Bbb ) Tj (Ccc) Tj ET\n";
        ObjectToolDoc doc(TfPage(line));
        const std::string original = doc.Write("original.pdf", TfPage(line));
        const auto before = TfWords(original);
        CVqTextSelection* edit = TfEdit(doc, "Aaa Bbb Ccc", 4, 8);
        ASSERT_NE(edit, nullptr);
        edit->Attributes().size = 36;
        edit->Attributes().changes = kChangeSize;
        EXPECT_TRUE(ApplyAttributes(*edit, 4, 4));
        ASInt32 s = 0, e = 0;
        edit->GetRange(&s, &e);
        EXPECT_EQ(s, 4);
        EXPECT_EQ(e, 8);
        TfEndEdit();
        const auto after = TfWords(SaveChecked(doc, "saved.pdf"));
        const TfWord *a0 = TfFind(before, "Aaa"), *b0 = TfFind(before, "Bbb"), *c0 = TfFind(before, "Ccc");
        const TfWord *a1 = TfFind(after, "Aaa"), *b1 = TfFind(after, "Bbb"), *c1 = TfFind(after, "Ccc");
        ASSERT_TRUE(a0 && b0 && c0 && a1 && b1 && c1);
        EXPECT_NEAR(a1->xMin, a0->xMin, 0.1);
        EXPECT_NEAR(b1->xMin, b0->xMin, 0.1);
        // "Bbb " grew by half its advance: the space is the run's too.
        const double growth = (c0->xMin - b0->xMin) * 0.5;
        EXPECT_NEAR(b1->xMax - b1->xMin, (b0->xMax - b0->xMin) * 1.5, 0.2);
        EXPECT_NEAR(c1->xMin, c0->xMin + growth, 0.2);
        EXPECT_NEAR(b1->yMax - b1->yMin, (b0->yMax - b0->yMin) * 1.5, 0.2);
        // The baseline stays: the box's bottom moves down by the descent's growth only.
        EXPECT_NEAR(c1->yMax - c1->yMin, c0->yMax - c0->yMin, 0.1);
        EXPECT_NEAR(c1->yMax, c0->yMax, 0.1);
        const TfWord *s0 = TfFind(before, "Second"), *s1 = TfFind(after, "Second");
        ASSERT_TRUE(s0 && s1);
        EXPECT_NEAR(s1->xMin, s0->xMin, 0.01);
        EXPECT_NEAR(s1->yMin, s0->yMin, 0.01);
    }
}

// In a line whose words and kerning are moves (as TeX sets text, no space
// glyph), a size change scales the moves as it scales the glyphs: words
// stay apart by the gap of their new size, and a kerned word keeps its
// shape.
TEST_F(TextFormatTest, ASizeChangeScalesTheWordGapsAndKerningOfALineSetByMoves)
{
    const std::string line = "BT /F1 10 Tf 72 700 Td [(Thus,)-333(on)-333(la)80(ter)-333(ex)-15(ecutions,)] TJ ET";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
                             "/BaseEncoding /WinAnsiEncoding /Differences [32 /lslash 160 /Lslash] >> >>";
    ObjectToolDoc doc(OneFontPagePdf(line, font));
    const auto before = TfWords(doc.Write("original.pdf", OneFontPagePdf(line, font)));
    CVqTextSelection* edit = TfEdit(doc, "Thus,onlaterexecutions,", 0, 23);
    ASSERT_NE(edit, nullptr);
    edit->Attributes().size = 20;
    edit->Attributes().changes = kChangeSize;
    EXPECT_TRUE(ApplyAttributes(*edit, 0, 23));
    TfEndEdit();
    const auto after = TfWords(SaveChecked(doc, "saved.pdf"));
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(after.size(), 4u) << "the words stay apart";
    EXPECT_NEAR(after[0].xMin, before[0].xMin, 0.05);
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].text);
        EXPECT_EQ(after[i].text, before[i].text);
        EXPECT_NEAR(after[i].xMax - after[i].xMin, 2 * (before[i].xMax - before[i].xMin), 0.05);
        if (i > 0) {
            EXPECT_NEAR(after[i].xMin - after[i - 1].xMax, 2 * (before[i].xMin - before[i - 1].xMax), 0.05);
        }
    }
}

// A face change takes every glyph of the line, its ligatures too: as the
// new face's ligature where it has one, else as their letters.
TEST_F(TextFormatTest, AFaceChangeTakesTheLigaturesWithIt)
{
    ObjectToolDoc doc(OneFontPagePdf("BT /F1 24 Tf 72 700 Td [(\200nal)-333(o\201ces)] TJ ET "
                                     "BT /F1 24 Tf 72 600 Td (Second) Tj ET",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type "
                                     "/Encoding /BaseEncoding /WinAnsiEncoding /Differences [128 /fi /ffi] >> >>"));
    CVqTextSelection* edit = TfEdit(doc, "\xef\xac\x81nal" "o\xef\xac\x83" "ces", 0, 9);
    ASSERT_NE(edit, nullptr);
    EnsureFontList(State().activeDoc);
    FontEntryRef italic;
    for (const FontEntryRef& e : FontList())
        if (e->kind == kSystemFont && e->name == "LiberationSerif-Italic")
            italic = e;
    ASSERT_TRUE(italic);
    edit->Attributes().font = italic;
    edit->Attributes().changes = kChangeFont;
    EXPECT_TRUE(ApplyAttributes(*edit, 0, 9));
    // Its WinAnsiEncoding holds no ligature: the letters, every one in the
    // new face.
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "finaloffices");
    const PDEText text = edit->Text();
    const PDEFont first = VqPDETextGetFont(text, kPDETextChar, 0);
    for (ASInt32 i = 1; i < edit->NumBytes(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VqPDETextGetFont(text, kPDETextChar, i), first);
    }
    TfEndEdit();
    const std::string saved = SaveChecked(doc, "saved.pdf");
    const std::string words = vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + saved + "' - 2>&1");
    EXPECT_NE(words.find("final offices"), std::string::npos) << words;
    // Times-Roman draws "Second" alone now.
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + saved + "' 2>&1");
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 4) << fonts;
}

TEST_F(TextFormatTest, CaseChangesWinAnsiLettersUpToAZeroByte)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t mode;
        std::string expected;
    } const cases[] = {
        {"upper", "caf\xe9 \xe0 stra\xdf" "e \x9a\x9c\x9e\xff", kCaseUpper, "CAF\xc9 \xc0 STRA\xdf" "E \x8a\x8c\x8e\x9f"},
        {"lower", "CAF\xc9 \xc0 STRA\xdf" "E \x8a\x8c\x8e\x9f \xd7", kCaseLower,
         "caf\xe9 \xe0 stra\xdf" "e \x9a\x9c\x9e\xff \xd7"},
        {"stops at a zero byte", std::string("ab\0cd", 5), kCaseUpper, std::string("AB\0cd", 5)},
        {"as is", "Mixed", kCaseAsIs, "Mixed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.bytes;
        ConvertCase(bytes, c.mode);
        EXPECT_EQ(bytes, c.expected);
    }
}

TEST_F(TextFormatTest, TheDialogsCaseAndSpacingReachTheSavedPage)
{
    struct Case {
        const char* name;
        std::function<void(TextPropertiesModel&)> steps;
        const char* text;     // pdftotext's reading of the line
        const char* written;  // in the content; null: nothing checked
    } const cases[] = {
        {"UPPERCASE", [](TextPropertiesModel& m) { m.caseSelection = kCaseUpper; }, "CAFÉ À STRAßE", nullptr},
        {"lowercase", [](TextPropertiesModel& m) { m.caseSelection = kCaseLower; }, "café à straße", nullptr},
        {"character spacing 50",
         [](TextPropertiesModel& m) {
             m.charSpacing.selection = 10;  // "50"
         },
         nullptr, "0.05 Tc"},
        {"word spacing 100",
         [](TextPropertiesModel& m) {
             m.wordSpacing.selection = 12;  // "100"
         },
         nullptr, "0.1 Tw"},
        {"scaling and rise",
         [](TextPropertiesModel& m) {
             m.scaling.selection = 4;  // "120%"
             m.rise.selection = 5;     // "4"
         },
         nullptr, "120 Tz"},
        {"outline", [](TextPropertiesModel& m) { m.outline = 1; }, nullptr, "2 Tr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(TfPage("BT /F1 24 Tf 72 700 Td (Caf\\351 \\340 Stra\\337e) Tj ET\n"));
        ASSERT_NE(TfEdit(doc, "Café à Straße", 0, 13), nullptr);
        const std::string saved = RunDialogAndSave(doc, c.steps);
        const std::string text = vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + saved + "' - 2>&1");
        EXPECT_NE(text.find(c.text ? c.text : "Café à Straße"), std::string::npos) << text;
        EXPECT_NE(text.find("Second line"), std::string::npos) << text;
        if (c.written) {
            const std::string content = TfContent(saved);
            EXPECT_NE(content.find(c.written), std::string::npos) << content;
        }
    }
}

// Text Properties tells what is true of the line: a font the file does not
// carry is the system's (only a tagged font is called a subset), the size
// shows as the line has it, and OK without a change of it keeps it.
TEST_F(TextFormatTest, TextPropertiesShowsTheFontsKindAndTheSizeAsTheLineHasThem)
{
    constexpr const char* kSystem = "The font selected is a system font and you can edit its properties.";
    constexpr const char* kSubset =
        "The properties above are not editable or may cause problems because the font selected is subset.";
    std::string subsetPdf;
    {
        std::ifstream in(std::string(VQ_TEST_FIXTURES) + "/fonts/simple-fonts.pdf", std::ios::binary);
        subsetPdf.assign(std::istreambuf_iterator<char>(in), {});
    }
    const struct {
        const char* name;
        std::string pdf;
        const char* line;
        const char* info;
        const char* size;
    } cases[] = {
        {"an unembedded standard font at 8.97 points", TfPage("BT /F1 8.97 Tf 72 700 Td (Hello World) Tj ET\n"),
         "Hello World", kSystem, "8.97"},
        {"an embedded subset (Ghostscript's)", subsetPdf, "Hello TrueType", kSubset, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(c.pdf);
        CVqTextSelection* edit = TfEdit(doc, c.line, 0, 5);
        ASSERT_NE(edit, nullptr);
        std::string info, size;
        gDialogSteps = [&](TextPropertiesModel& m) {
            info = m.info;
            size = FormatSize(m.size);
        };
        EXPECT_TRUE(TextPropertiesExecute(State().activeDoc));
        EXPECT_EQ(info, c.info);
        EXPECT_EQ(size, c.size);
        // Nothing the dialog shows was changed: the size stays to the hundredth.
        EXPECT_NEAR(edit->Attributes().size, std::atof(c.size), 0.005);
        TfEndEdit();
    }
}

// UPPERCASE spells a ligature out in the capitals of its letters, as the
// font can show them: "\xef\xac\x81rst" (the fi ligature) reads "FIRST".
TEST_F(TextFormatTest, UppercaseSpellsALigatureOutInCapitals)
{
    ObjectToolDoc doc(OneFontPagePdf("BT /F1 24 Tf 72 700 Td (\\200rst line) Tj ET "
                                     "BT /F1 24 Tf 72 600 Td (Second) Tj ET",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type "
                                     "/Encoding /BaseEncoding /WinAnsiEncoding /Differences [128 /fi] >> >>"));
    CVqTextSelection* edit = TfEdit(doc, "\xef\xac\x81rst line", 0, 9);
    ASSERT_NE(edit, nullptr);
    const std::string saved = RunDialogAndSave(doc, [](TextPropertiesModel& m) { m.caseSelection = kCaseUpper; });
    const std::string text = vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + saved + "' - 2>&1");
    EXPECT_NE(text.find("FIRST LINE"), std::string::npos) << text;
    EXPECT_NE(text.find("Second"), std::string::npos) << text;
}

// OK applies only what the user changed: a size, render mode or colour the
// controls cannot show stays as the text had it.
TEST_F(TextFormatTest, OkLeavesTheAttributesWhoseControlsWereNotChanged)
{
    struct Case {
        const char* name;
        const char* line;
        std::function<void(TextPropertiesModel&)> steps;
        std::vector<const char*> kept;     // still in the content
        std::vector<const char*> written;  // now in it
    } const cases[] = {
        {"size 10.5, the case changed", "BT /F1 10.5 Tf 72 700 Td (Hello World) Tj ET\n",
         [](TextPropertiesModel& m) { m.caseSelection = kCaseUpper; }, {"10.5 Tf"}, {"(HELLO WORLD)"}},
        {"size 10.5, the font chosen again", "BT /F1 10.5 Tf 72 700 Td (Hello World) Tj ET\n",
         [](TextPropertiesModel& m) {
             m.fontText = "Helvetica";
             m.FindFontByPrefix();
             m.UpdateFontInfo();
         },
         {"10.5 Tf"}, {}},
        {"render mode 1, the colour changed", "BT 1 Tr /F1 24 Tf 72 700 Td (Hello World) Tj ET\n",
         [](TextPropertiesModel& m) { m.fill = 0x0000FF; }, {"1 Tr"}, {"1 0 0 rg"}},
        {"render mode 1, the size changed", "BT 1 Tr /F1 24 Tf 72 700 Td (Hello World) Tj ET\n",
         [](TextPropertiesModel& m) { m.size = 30; }, {"1 Tr"}, {"30 Tf"}},
        {"a CMYK fill, the spacing changed", "BT 0.1 0.2 0.3 0.4 k /F1 24 Tf 72 700 Td (Hello World) Tj ET\n",
         [](TextPropertiesModel& m) { m.charSpacing.selection = 8; }, {"0.1 0.2 0.3 0.4 k"}, {"0.01 Tc"}},
        {"a size of 100 the dialog shows as 72, the rise changed", "BT /F1 100 Tf 20 700 Td (Hello World) Tj ET\n",
         [](TextPropertiesModel& m) { m.rise.selection = 0; }, {"100 Tf"}, {"-4 Ts"}},
        {"a stroke colour kept when Outline is turned off", "BT 1 0 0 RG 2 Tr /F1 24 Tf 72 700 Td (Hello World) Tj ET\n",
         [](TextPropertiesModel& m) { m.outline = 0; }, {"1 0 0 RG"}, {"0 Tr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(TfPage(c.line));
        ASSERT_NE(TfEdit(doc, "Hello World", 0, 11), nullptr);
        const std::string content = TfContent(RunDialogAndSave(doc, c.steps));
        for (const char* k : c.kept)
            EXPECT_NE(content.find(k), std::string::npos) << k << "\n" << content;
        for (const char* w : c.written)
            EXPECT_NE(content.find(w), std::string::npos) << w << "\n" << content;
    }
}

// Invisible text as OCR programs write it under a scanned picture: a size
// change keeps it invisible, and its words stay findable.
TEST_F(TextFormatTest, InvisibleOcrTextStaysInvisibleWhenOnlyItsSizeChanges)
{
    const std::string page = ObjectPagePdf("BT 3 Tr /F1 24 Tf 72 700 Td (Scanned words) Tj ET\n");
    ObjectToolDoc doc(page);
    const std::string original = doc.Write("original.pdf", page);
    ASSERT_NE(TfEdit(doc, "Scanned words", 0, 14), nullptr);
    const std::string saved = RunDialogAndSave(doc, [](TextPropertiesModel& m) {
        m.sizeSelection = 7;  // "18"
        m.SizeChosen();
    });
    const std::string content = TfContent(saved);
    EXPECT_NE(content.find("3 Tr"), std::string::npos) << content;
    EXPECT_NE(content.find("18 Tf"), std::string::npos) << content;
    EXPECT_EQ(doc.DifferingPixels(original, saved), 0);
    const std::string text = vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + saved + "' - 2>&1");
    EXPECT_NE(text.find("Scanned words"), std::string::npos) << text;
}

TEST_F(TextFormatTest, CancelAndAnEmptyRangeChangeNoCharacters)
{
    const std::string page = TfPage("BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\n");
    for (bool caretOnly : {false, true}) {
        SCOPED_TRACE(caretOnly ? "OK with a caret" : "Cancel");
        ObjectToolDoc doc(page);
        CVqTextSelection* edit = TfEdit(doc, "Hello World", caretOnly ? 3 : 0, caretOnly ? 3 : 11);
        ASSERT_NE(edit, nullptr);
        gDialogOk = caretOnly;
        gDialogSteps = [](TextPropertiesModel& m) { m.size = 40; };
        EXPECT_EQ(TextPropertiesExecute(State().activeDoc), caretOnly);
        // OK with a caret keeps the values for what is typed next.
        EXPECT_EQ(edit->Attributes().size, caretOnly ? 40.0 : 24.0);
        TfEndEdit();
        const std::string content = TfContent(doc.Save("saved.pdf"));
        EXPECT_EQ(content.find("40 Tf"), std::string::npos) << content;
    }
}

TEST_F(TextFormatTest, TheDialogShowsTheAttributesItsListsCannotHoldAsTheirFirstItems)
{
    TextAttributes at;
    auto font = std::make_shared<FontEntry>();
    font->name = "Helvetica";
    font->kind = kDocumentFontWithSystemFont;
    font->embedded = true;
    at.font = font;
    at.size = 13;
    at.rise = 3;
    at.lineWidth = 0.4;
    at.hScale = 95;
    at.charSpacing = 0.0305;
    at.renderMode = 7;
    TextPropertiesModel m(at, {font});
    m.FillControls();
    EXPECT_EQ(m.rise.Selected(), "3");
    EXPECT_EQ(m.rise.selection, 0);
    EXPECT_EQ(m.width.Selected(), "0 pt");
    EXPECT_EQ(m.scaling.Selected(), "95%");
    EXPECT_EQ(m.charSpacing.Selected(), "30");
    EXPECT_EQ(m.size, 13);
    EXPECT_EQ(m.sizeSelection, -1);
    EXPECT_EQ(m.outline, 0);
    EXPECT_FALSE(m.OutlineControlsEnabled());
    EXPECT_EQ(m.info, "The font selected is embedded and you can edit its properties.");
    // Nothing changed: nothing is applied, and every value stays.
    const TextAttributes back = m.ReadControls();
    EXPECT_EQ(back.changes, 0u);
    EXPECT_EQ(back.renderMode, 7);
    EXPECT_EQ(back.size, 13);
    // Outline on: mode 2 with the chosen width.
    m.outline = 1;
    m.UpdateFontInfo();
    EXPECT_TRUE(m.OutlineControlsEnabled());
    m.width.selection = 3;  // "3 pt" after the inserted "0 pt"
    const TextAttributes outlined = m.ReadControls();
    EXPECT_EQ(outlined.changes, static_cast<std::uint32_t>(kChangeOutline));
    EXPECT_EQ(outlined.renderMode, 2);
    EXPECT_EQ(outlined.lineWidth, 3.0);
}

TEST_F(TextFormatTest, TheFontTextFindsTheNextNameItBeginsInAnyCase)
{
    std::vector<FontEntryRef> fonts;
    for (const char* n : {"Helvetica", "Arial", "Courier", "ArialMT", "arimo", "Times"}) {
        fonts.push_back(std::make_shared<FontEntry>());
        fonts.back()->name = n;
    }
    TextAttributes at;
    at.font = fonts[0];
    TextPropertiesModel m(at, fonts);
    m.FillControls();
    ASSERT_EQ(m.fontSelection, 0);
    struct Step {
        const char* typed;
        int selected;
    } const steps[] = {
        {"a", 1}, {"ar", 3}, {"AR", 4}, {"aR", 1}, {"ariaL", 3}, {"x", -1}, {"t", 5}, {"H", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        m.fontText = s.typed;
        m.FindFontByPrefix();
        EXPECT_EQ(m.fontSelection, s.selected);
    }
    // With no font selected OK keeps the font.
    m.fontText = "zz";
    m.FindFontByPrefix();
    const TextAttributes back = m.ReadControls();
    EXPECT_EQ(back.font, fonts[0]);
    EXPECT_EQ(back.changes & kChangeFont, 0u);
}

// A font name typed into Text Properties that no font of the list begins
// with is taken as the nearest installed font, and the information says
// which before OK; a name no installed font stands in for is refused.
TEST_F(TextFormatTest, AnUnknownFontNameIsTakenAsTheNearestInstalledFontAndTheDialogSaysWhich)
{
    ObjectToolDoc doc(ObjectPagePdf(std::string("BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\n") + kTfSecondLine));
    CVqTextSelection* edit = TfEdit(doc, "Hello World", 0, 11);
    ASSERT_NE(edit, nullptr);
    std::string said;
    int chosen = -1;
    const std::string saved = RunDialogAndSave(doc, [&](TextPropertiesModel& m) {
        m.fontText = "Times-Italic";
        m.FindFontByPrefix();
        chosen = m.fontSelection;
        said = m.info;
        EXPECT_EQ(m.FontRefusal(), "");
    });
    ASSERT_GE(chosen, 0);
    const FontEntryRef& nearest = FontList()[static_cast<std::size_t>(chosen)];
    EXPECT_EQ(nearest->kind, kSystemFont);
    EXPECT_NE(nearest->name.find("Italic"), std::string::npos) << nearest->name;
    EXPECT_NE(said.find("Times-Italic"), std::string::npos) << said;
    EXPECT_NE(said.find(nearest->name), std::string::npos) << said;
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + saved + "' 2>&1");
    EXPECT_NE(fonts.find("+" + nearest->name), std::string::npos) << fonts;

    // A list without installed fonts has nothing to take: OK is refused.
    std::vector<FontEntryRef> named;
    for (const char* n : {"Helvetica", "Courier"}) {
        named.push_back(std::make_shared<FontEntry>());
        named.back()->name = n;
        named.back()->kind = kSubsetOrUnmatchedFont;
    }
    TextAttributes at;
    at.font = named[0];
    TextPropertiesModel m(at, named);
    m.FillControls();
    m.fontText = "Times-Italic";
    m.FindFontByPrefix();
    EXPECT_EQ(m.fontSelection, -1);
    EXPECT_NE(m.info.find("Times-Italic"), std::string::npos) << m.info;
    EXPECT_NE(m.FontRefusal(), "");
    m.fontText = "Cour";
    m.FindFontByPrefix();
    EXPECT_EQ(m.fontSelection, 1);
    EXPECT_EQ(m.FontRefusal(), "");
}

std::string TfWidths()
{
    std::string w;
    for (int i = 32; i <= 126; ++i)
        w += "500 ";
    return w;
}

// Two pages sharing Helvetica, and a page of its own with a subset font.
std::string TfTwoPagePdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> >>");
    b.Stream(4, "", "BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\nBT /F2 24 Tf 72 600 Td (Second line) Tj ET\n");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Stream(7, "", "BT /F1 24 Tf 72 700 Td (Page two) Tj ET\n");
    b.Object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Arial /Encoding /WinAnsiEncoding /FirstChar 32 "
                "/LastChar 126 /Widths [" + TfWidths() + "] /FontDescriptor << /Type /FontDescriptor /FontName "
                "/ABCDEF+Arial /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                "/CapHeight 700 /StemV 80 >> >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

TEST_F(TextFormatTest, DocumentFontsComeFirstAndAnInstalledFontIsCopiedInOnce)
{
    ObjectToolDoc doc(TfTwoPagePdf());
    CVqTextSelection* edit = TfEdit(doc, "Hello World", 0, 5);
    ASSERT_NE(edit, nullptr);
    const auto& list = FontList();
    ASSERT_GE(list.size(), 3u);
    // The document's two fonts once each (Helvetica is on both pages), then
    // the installed ones (the test machine's: Liberation and DejaVu among
    // them).
    const FontEntryRef helvetica = list[0]->name == "Helvetica" ? list[0] : list[1];
    const FontEntryRef subset = list[0]->name == "Helvetica" ? list[1] : list[0];
    EXPECT_EQ(helvetica->name, "Helvetica");
    EXPECT_EQ(subset->name, "ABCDEF+Arial");
    EXPECT_EQ(subset->kind, kSubsetOrUnmatchedFont);
    EXPECT_NE(VqCosObjGetType(helvetica->fontObj), CosNull);
    for (std::size_t i = 2; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->kind, kSystemFont) << list[i]->name;
        EXPECT_EQ(VqCosObjGetType(list[i]->fontObj), CosNull);
    }
    // The edited characters' font is found by its dictionary.
    EXPECT_EQ(edit->Attributes().font, helvetica);
    FontEntryRef mono;
    for (const auto& e : list)
        if (e->name == "LiberationMono")
            mono = e;
    ASSERT_TRUE(mono);
    // Twice on the line, once more after the edit ended and began again.
    for (auto [from, count] : {std::pair{0, 5}, std::pair{6, 5}}) {
        edit->Attributes().font = mono;
        edit->Attributes().changes = kChangeFont;
        EXPECT_TRUE(ApplyAttributes(*edit, from, count));
    }
    EXPECT_EQ(edit->Attributes().font, mono);
    TfEndEdit();
    const std::string saved = SaveChecked(doc, "saved.pdf");
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + saved + "' 2>&1");
    std::size_t count = 0;
    for (std::size_t at = fonts.find("LiberationMono"); at != std::string::npos;
         at = fonts.find("LiberationMono", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << fonts;
    const std::string text = vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + saved + "' - 2>&1");
    EXPECT_NE(text.find("Hello World"), std::string::npos) << text;
}

TEST_F(TextFormatTest, AnEmptyTextTakesArialOrItsTwinElseCourierOrItsTwinElseTheFirstFont)
{
    auto font = [](const char* name, ASInt32 kind) {
        auto e = std::make_shared<FontEntry>();
        e->name = name;
        e->kind = kind;
        return e;
    };
    const FontEntryRef doc = font("Helvetica", kDocumentFontWithSystemFont);
    const FontEntryRef docArial = font("Arial", kDocumentFontWithSystemFont);
    const FontEntryRef dejavu = font("DejaVuSans", kSystemFont);
    const FontEntryRef sans = font("LiberationSans", kSystemFont);
    const FontEntryRef sansBold = font("LiberationSans-Bold", kSystemFont);
    const FontEntryRef mono = font("LiberationMono", kSystemFont);
    const FontEntryRef arial = font("ArialMT", kSystemFont);
    const FontEntryRef courier = font("CourierNew", kSystemFont);
    struct Case {
        const char* name;
        std::vector<FontEntryRef> list;
        FontEntryRef chosen;
    } const cases[] = {
        {"an installed Arial", {doc, sans, arial, courier}, arial},
        {"Liberation Sans for Arial", {doc, dejavu, sansBold, mono, sans}, sans},
        {"a document's Arial is no installed font", {docArial, dejavu, mono}, mono},
        {"Courier before Liberation Mono", {doc, mono, courier}, courier},
        {"without Liberation: the first font", {doc, dejavu}, doc},
        {"nothing", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultFontOf(c.list), c.chosen);
    }
    // An emptied line takes it on the machine's fonts.
    ObjectToolDoc page(TfPage("BT /F1 24 Tf 72 700 Td (Hello) Tj ET\n"));
    CVqTextSelection* edit = TfEdit(page, "Hello", 0, 0);
    ASSERT_NE(edit, nullptr);
    edit->DeleteText(0, 5);
    EXPECT_EQ(edit->Attributes().font, DefaultFontOf(FontList()));
    ASSERT_TRUE(edit->Attributes().font);
    EXPECT_EQ(edit->Attributes().font->name, "LiberationSans");
    TfEndEdit();
}

// Typing into a new line (Insert, then a click on the page) has no
// character to take a style from: it takes what was chosen before typing,
// else the default font at 8 points, with its baseline at the click.
TEST_F(TextFormatTest, TypingIntoANewLineTakesWhatWasChosenElseTheDefaultFontAtEightPoints)
{
    const TextFormatLink& link = TextFormat();
    struct Case {
        const char* name;
        std::function<void(CVqTextSelection*)> choose;
        const char* word;
        const char* font;
        double size;
        const char* colour;  // in the saved content; null: nothing checked
    } const cases[] = {
        {"nothing chosen", [](CVqTextSelection*) {}, "Hi", "LiberationSans", 8, nullptr},
        {"font, size and colour chosen on the ribbon",
         [&](CVqTextSelection* edit) {
             for (const FontBoxItem& f : link.fontList(State().activeDoc))
                 if (f.name == "LiberationMono") {
                     EXPECT_TRUE(link.applyFont(edit, f.entry));
                 }
             EXPECT_TRUE(link.applySize(edit, 18));
             EXPECT_TRUE(link.applyColor(edit, 0x000000FF));
         },
         "Hi", "LiberationMono", 18, "1 0 0 rg"},
        {"upper case and grey", [&](CVqTextSelection* edit) {
             EXPECT_TRUE(link.applyCase(edit, kCaseUpper));
             EXPECT_TRUE(link.applyColor(edit, 0x00808080));
         },
         "HI", "LiberationSans", 8, "0.50197 g"},
    };
    constexpr double kX = 100, kY = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(TfPage(kHelloLine));
        ASSERT_TRUE(doc.Build());
        double dx = 0, dy = 0;
        PageToDevice(kX, kY, &dx, &dy);
        SetInsertTextArmed(true);
        ASSERT_EQ(ObjectToolClick(ObjectSelectionTool(), FakeView(), static_cast<ASInt32>(std::lround(dx)),
                                  static_cast<ASInt32>(std::lround(dy)), 0, 1),
                  1);
        CVqTextSelection* edit = GetTextSelection(State().activeDoc);
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(edit->NumBytes(), 0);
        c.choose(edit);
        State().log.clear();
        EXPECT_EQ(ObjectToolKey(ObjectSelectionTool(), 'H', 0), 1);
        EXPECT_EQ(ObjectToolKey(ObjectSelectionTool(), 'i', 0), 1);
        EXPECT_EQ(edit->GetSelectedText(0, edit->NumBytes()), c.word);
        for (const std::string& entry : State().log)
            EXPECT_EQ(entry.find("not possible"), std::string::npos) << entry;
        TfEndEdit();

        const std::string saved = SaveChecked(doc, "saved.pdf");
        const std::string fonts = vqtest::CommandOutput("pdffonts '" + saved + "' 2>&1");
        EXPECT_NE(fonts.find(c.font), std::string::npos) << fonts;
        const std::string content = TfContent(saved);
        char tf[32];
        std::snprintf(tf, sizeof tf, " %g Tf", c.size);
        EXPECT_NE(content.find(tf), std::string::npos) << content;
        if (c.colour) {
            EXPECT_NE(content.find(c.colour), std::string::npos) << content;
        }
        const auto words = TfWords(saved);
        const TfWord* w = TfFind(words, c.word);
        ASSERT_NE(w, nullptr) << vqtest::CommandOutput("pdftotext -bbox '" + saved + "' - 2>&1");
        EXPECT_NEAR(w->xMin, kX, 0.5);
        // The baseline at the click: the word's box stands on it with its
        // descent below (y counts down from the top of the page).
        const double baseline = 792 - kY;
        EXPECT_GT(w->yMax, baseline + 0.1 * c.size);
        EXPECT_LT(w->yMax, baseline + 0.36 * c.size);
        EXPECT_NEAR(w->yMax - w->yMin, 1.15 * c.size, 0.2 * c.size);
        // The line that was there stays as it was.
        const TfWord* hello = TfFind(words, "Hello");
        ASSERT_NE(hello, nullptr);
        EXPECT_NEAR(hello->xMin, 72, 0.5);
    }
}

// On a line with characters, what is chosen with nothing selected goes to
// the next typed characters only until the caret moves.
TEST_F(TextFormatTest, ASizeChosenAtTheCaretReachesTheNextTypedCharactersUntilTheCaretMoves)
{
    const TextFormatLink& link = TextFormat();
    ObjectToolDoc doc(TfPage(kHelloLine));
    CVqTextSelection* edit = TfEdit(doc, "Hello", 5, 5);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(link.applySize(edit, 36));
    EXPECT_TRUE(link.applyColor(edit, 0x000000FF));
    EXPECT_TRUE(edit->InsertText("X"));
    EXPECT_TRUE(edit->InsertText("Y"));
    edit->SetSelection(0, 0, -1, false);
    EXPECT_TRUE(edit->InsertText("Z"));
    EXPECT_EQ(edit->GetSelectedText(0, edit->NumBytes()), "ZHelloXY");
    auto height = [&](ASInt32 i) {
        const ASFixedRect box = edit->GetTextBBox(i, i + 1);
        return (box.top - box.bottom) / 65536.0;
    };
    const double hello = height(1);
    EXPECT_NEAR(height(0), hello, 0.5) << "Z, typed after the caret moved, takes H's 24 points";
    EXPECT_NEAR(height(6), hello * 1.5, 1.0) << "X";
    EXPECT_NEAR(height(7), hello * 1.5, 1.0) << "Y";
    TfEndEdit();
    const std::string content = TfContent(SaveChecked(doc, "saved.pdf"));
    EXPECT_NE(content.find(" 36 Tf"), std::string::npos) << content;
    EXPECT_NE(content.find(" 24 Tf"), std::string::npos) << content;
    EXPECT_NE(content.find("1 0 0 rg"), std::string::npos) << content;
}

}  // namespace

// The ribbon's controls reach the formatting code through the link the
// plug-in fills at start: each changes only its own attribute, and a font
// box entry from a list since rebuilt is refused.
TEST_F(TextFormatTest, TheRibbonsControlsChangeTheSelectedCharactersThroughTheLink)
{
    const TextFormatLink& link = TextFormat();
    ASSERT_TRUE(link.fontList && link.readCaret && link.applyFont && link.applySize && link.applyCase &&
                link.applyColor && link.properties);
    const std::string line = "BT /F1 24 Tf 72 700 Td (Aaa Bbb) Tj ET\n";
    ObjectToolDoc doc(TfPage(line));
    CVqTextSelection* edit = TfEdit(doc, "Aaa Bbb", 4, 7);
    ASSERT_NE(edit, nullptr);
    const std::vector<FontBoxItem> fonts = link.fontList(State().activeDoc);
    const FontBoxItem* mono = nullptr;
    for (const auto& f : fonts)
        if (f.name == "LiberationMono")
            mono = &f;
    ASSERT_NE(mono, nullptr);
    EXPECT_TRUE(link.applySize(edit, 36));
    EXPECT_TRUE(link.applyCase(edit, kCaseUpper));
    EXPECT_TRUE(link.applyColor(edit, 0x000000FF));
    EXPECT_TRUE(link.applyFont(edit, mono->entry));
    CaretAttributes caret;
    ASSERT_TRUE(link.readCaret(edit, &caret));
    EXPECT_EQ(caret.fontName, "LiberationMono");
    EXPECT_DOUBLE_EQ(caret.size, 36);
    EXPECT_EQ(caret.color, 0x000000FFu);
    int stale = 0;
    EXPECT_FALSE(link.applyFont(edit, &stale));
    TfEndEdit();
    const std::string saved = SaveChecked(doc, "saved.pdf");
    const auto words = TfWords(saved);
    const TfWord *a = TfFind(words, "Aaa"), *b = TfFind(words, "BBB");
    ASSERT_TRUE(a && b) << vqtest::CommandOutput("pdftotext '" + saved + "' - 2>&1");
    EXPECT_GT(b->xMin, a->xMax);
    const std::string content =
        vqtest::CommandOutput("qpdf --qdf --object-streams=disable '" + saved + "' - 2>/dev/null");
    EXPECT_NE(content.find(" 36 Tf"), std::string::npos) << saved;
    EXPECT_NE(content.find("1 0 0 rg"), std::string::npos) << saved;
    EXPECT_NE(content.find("LiberationMono"), std::string::npos) << saved;
}
