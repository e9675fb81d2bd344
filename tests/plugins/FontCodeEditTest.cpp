// Editing text in fonts whose codes take more than a byte: every key and
// selection takes whole codes of the font's encoding (one byte, two of
// Identity-H, or one or two of a CMap that mixes both), so the saved text
// reads as typed; typed characters stay in a composite subset that holds
// their glyphs; a double click in a line of one glyph a text object
// selects the word. Saved files are read by qpdf, poppler and pdffonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "tests/plugins/ObjectToolFixture.h"
#include "tests/support/CommandOutput.h"

// A namespace of the file's own: the unity build puts other plug-ins'
// tests in the same unit.
namespace fontcodes {

using namespace plugintest;
using namespace v5objtool;
using namespace vq::hft;

namespace {

// Codes of the two-byte font: 0x0100 above each character, so that both
// bytes of every code are not zero and half a code reads as nothing.
std::string TwoByte(const std::string& text)
{
    std::string hex = "<";
    char part[8];
    for (const char c : text) {
        std::snprintf(part, sizeof part, "%04X", 0x100 + static_cast<unsigned char>(c));
        hex += part;
    }
    return hex + ">";
}

// A page of lines in three fonts: F1 Helvetica (one-byte codes); F2 a
// Type0 font with Identity-H (two-byte codes, CIDs as TwoByte makes them);
// F3 a Type0 font whose embedded CMap has one-byte codes 00 to 7F (ASCII)
// and two-byte codes 8000 to FFFF (8141 alpha, 8142 beta, ...). Neither
// Type0 font is embedded: their ToUnicode maps say what codes read as.
std::string CodesPagePdf(const std::string& content)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R >> >> >>");
    b.Stream(4, "", content);
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(6, "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H "
                "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>");
    b.Object(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry "
                "(Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 1000 "
                "/W [288 382 500] >>");
    b.Stream(8, "",
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /A def /CMapType 2 def\n"
             "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
             "1 beginbfrange <0120> <017E> <0020> endbfrange\n"
             "endcmap CMapName currentdict /CMap defineresource pop end end");
    b.Object(9, "<< /Type /Font /Subtype /Type0 /BaseFont /Mixed /Encoding 10 0 R /DescendantFonts [11 0 R] "
                "/ToUnicode 12 0 R >>");
    b.Stream(10, "/Type /CMap /CMapName /Mixed /CIDSystemInfo << /Registry (Adobe) /Ordering (Mixed) /Supplement 0 >>",
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Mixed def\n"
             "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
             "2 begincidrange <20> <7E> 32 <8140> <817F> 1000 endcidrange\n"
             "endcmap CMapName currentdict /CMap defineresource pop end end");
    b.Object(11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mixed /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Mixed) /Supplement 0 >> /DW 600 /W [32 126 500] >>");
    b.Stream(12, "",
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /B def /CMapType 2 def\n"
             "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
             "2 beginbfrange <20> <7E> <0020> <8141> <8150> <03B1> endbfrange\n"
             "endcmap CMapName currentdict /CMap defineresource pop end end");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

CVqPageObject* LineOf(ObjectToolDoc& doc, const std::string& text)
{
    for (auto& e : doc.Entries())
        if (e->kind == kTextLine && e->GetUtf8Text() == text)
            return e.get();
    return nullptr;
}

void Key(ASUns16 key, ASInt16 modifiers = 0) { ObjectToolKey(ObjectSelectionTool(), key, modifiers); }
void Keys(ASUns16 key, int times)
{
    for (int i = 0; i < times; ++i)
        Key(key);
}

std::string PageText(const std::string& pdf)
{
    return vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + pdf + "' - 2>&1");
}

std::string gCopied;
bool KeepCopied(const std::string& text)
{
    gCopied = text;
    return true;
}

class FontCodeEditTest : public ObjectToolTest {
protected:
    void SetUp() override
    {
        ObjectToolTest::SetUp();
        ASSERT_EQ(v5objtool::Init(), 1);
        gCopied.clear();
        SetEditClipboardWriter(&KeepCopied);
    }
    void TearDown() override
    {
        SetEditClipboardWriter(nullptr);
        ObjectToolTest::TearDown();
    }
};

}  // namespace

TEST_F(FontCodeEditTest, KeysTakeWholeCodesInOneTwoAndMixedByteFonts)
{
    constexpr const char* kAlphaBeta = "\xce\xb1\xce\xb2";  // as the mixed font reads <8141 8142>
    struct Case {
        const char* name;
        std::string content;  // the one line
        std::string line;     // as it reads
        void (*keys)();
        std::string after;
        std::string copied;  // what Ctrl+C put on the clipboard, when it ran
    } const cases[] = {
        {"one byte: Home, Delete", "BT /F1 24 Tf 72 700 Td (Hello World) Tj ET", "Hello World",
         [] { Key(kAVKeyHome); Key(kAVKeyDelete); }, "ello World", ""},
        {"two bytes: Home, Delete", "BT /F2 24 Tf 72 700 Td " + TwoByte("This is a great deal") + " Tj ET",
         "This is a great deal", [] { Key(kAVKeyHome); Key(kAVKeyDelete); }, "his is a great deal", ""},
        {"two bytes: End, four Backspaces", "BT /F2 24 Tf 72 700 Td " + TwoByte("all the bugs.") + " Tj ET",
         "all the bugs.", [] { Key(kAVKeyEnd); Keys(8, 4); }, "all the b", ""},
        {"two bytes: Right twice, Delete, a letter typed", "BT /F2 24 Tf 72 700 Td " + TwoByte("potential") + " Tj ET",
         "potential", [] { Key(kAVKeyHome); Keys(kAVKeyRight, 2); Key(kAVKeyDelete); Key('X'); }, "poXential",
         ""},
        {"two bytes: Shift+Left twice copied, then deleted",
         "BT /F2 24 Tf 72 700 Td " + TwoByte("nothing.") + " Tj ET", "nothing.",
         [] {
             Key(kAVKeyEnd);
             Key(kAVKeyLeft, 1);
             Key(kAVKeyLeft, 1);
             TextSelCopy(State().activeDoc, GetTextSelection(State().activeDoc));
             Key(8);
         },
         "nothin", "g."},
        {"mixed: End, Backspace over two-byte then one-byte codes",
         "BT /F3 24 Tf 72 700 Td <6162814181426364> Tj ET", std::string("ab") + kAlphaBeta + "cd",
         [] { Key(kAVKeyEnd); Keys(8, 3); }, std::string("ab") + "\xce\xb1", ""},
        {"mixed: Delete from the start over one-byte then two-byte codes",
         "BT /F3 24 Tf 72 700 Td <6162814181426364> Tj ET", std::string("ab") + kAlphaBeta + "cd",
         [] { Key(kAVKeyHome); Keys(kAVKeyDelete, 3); }, "\xce\xb2" "cd", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCopied.clear();
        ObjectToolDoc doc(CodesPagePdf(c.content + "\nBT /F1 12 Tf 72 600 Td (Below) Tj ET\n"));
        ASSERT_TRUE(doc.Build());
        CVqPageObject* line = LineOf(doc, c.line);
        ASSERT_NE(line, nullptr);
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, line, 0);
        ASSERT_NE(edit, nullptr);
        c.keys();
        EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), c.after);
        EXPECT_EQ(gCopied, c.copied);
        VqAVDocClearSelection(State().activeDoc, 1);
        const std::string saved = doc.Save("saved.pdf");
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
        // The saved line reads as the edit left it, code for code: half a
        // code would read as something else or as nothing.
        EXPECT_NE(PageText(saved).find(c.after + "\n"), std::string::npos) << PageText(saved);
        ObjectToolDoc again(vqtest::ReadFile(saved));
        ASSERT_TRUE(again.Build());
        EXPECT_NE(LineOf(again, c.after), nullptr);
    }
}

// As browsers print a page: every glyph a text object of its own, placed
// by its matrix, in a two-byte font. A double click selects the word as
// the word finder reads it, across the text objects, whether a space
// glyph or a move sets the words apart.
TEST_F(FontCodeEditTest, ADoubleClickInALineOfOneGlyphATextObjectSelectsTheWord)
{
    const struct {
        const char* name;
        bool spaceGlyphs;
    } cases[] = {{"words a space glyph apart", true}, {"words a move apart", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 24 points, every glyph half an em wide: 12 points a glyph.
        std::string content;
        double x = 72;
        for (const char ch : std::string("Every potential user")) {
            if (ch != ' ' || c.spaceGlyphs) {
                char shown[96];
                std::snprintf(shown, sizeof shown, "BT /F2 24 Tf 1 0 0 1 %.2f 700 Tm %s Tj ET\n", x,
                              TwoByte(std::string(1, ch)).c_str());
                content += shown;
            }
            x += 12;
        }
        ObjectToolDoc doc(CodesPagePdf(content));
        ASSERT_TRUE(doc.Build());
        CVqPageObject* line = LineOf(doc, c.spaceGlyphs ? "Every potential user" : "Everypotentialuser");
        ASSERT_NE(line, nullptr);
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, line, 0);
        ASSERT_NE(edit, nullptr);
        // A point in the "t" of "potential", as the tool's double click
        // finds it.
        const ASInt32 t = edit->HitTestCharUnder(ASFixedPoint{static_cast<ASFixed>((72 + 12 * 8 + 6) * 65536),
                                                              static_cast<ASFixed>(705 * 65536)});
        edit->SelectWordAt(t);
        ASInt32 s = 0, e = 0;
        edit->GetRange(&s, &e);
        EXPECT_EQ(edit->GetSelectedUtf8(s, e - s), "potential");
        VqAVDocClearSelection(State().activeDoc, 1);
    }
}

TEST_F(FontCodeEditTest, LettersACompositeSubsetHoldsStayInItAndOneItLacksTakesOneOtherFace)
{
    std::ifstream in(std::string(VQ_TEST_FIXTURES) + "/fonts/cid-subset-text.pdf", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ObjectToolDoc doc(bytes.str());
    ASSERT_TRUE(doc.Build());
    ASSERT_TRUE(EnsureFontList(State().activeDoc));
    CVqPageObject* line = LineOf(doc, "This is a great deal of nothing.");
    ASSERT_NE(line, nullptr);
    CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, line, 0);
    ASSERT_NE(edit, nullptr);
    const PDEFont own = VqPDETextGetFont(edit->Text(), kPDETextChar, 0);
    Key(kAVKeyEnd);
    // Every letter of " is free." is one of the subset's glyphs.
    for (const char c : std::string(" is free."))
        Key(static_cast<unsigned char>(c));
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "This is a great deal of nothing. is free.");
    const PDEText text = edit->Text();
    for (ASInt32 i = 0; i < edit->NumBytes(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VqPDETextGetFont(text, kPDETextChar, i), own);
    }
    VqAVDocClearSelection(State().activeDoc, 1);
    std::string said;
    const std::string kept = doc.Save("kept.pdf");
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(kept, &said)) << said;
    EXPECT_NE(PageText(kept).find("This is a great deal of nothing. is free."), std::string::npos) << PageText(kept);
    const std::string fontsBefore = vqtest::CommandOutput("pdffonts '" + kept + "' 2>&1");
    EXPECT_EQ(std::count(fontsBefore.begin(), fontsBefore.end(), '\n'), 3) << fontsBefore;

    // A w the subset has no glyph for comes from one installed face; the e
    // typed after it, which the subset has, is the subset's again.
    ASSERT_TRUE(doc.Build());
    line = LineOf(doc, "This is a great deal of nothing. is free.");
    ASSERT_NE(line, nullptr);
    edit = BeginTextEdit(State().activeDoc, 0, line, 0);
    ASSERT_NE(edit, nullptr);
    Key(kAVKeyEnd);
    Key('w');
    Key('e');
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "This is a great deal of nothing. is free.we");
    const std::vector<TextCode> codes = edit->Codes();
    ASSERT_GE(codes.size(), 2u);
    CosObj subset{}, w{}, e{};
    ASSERT_TRUE(VqPDEFontGetCosObj(VqPDETextGetFont(edit->Text(), kPDETextChar, 0), &subset));
    ASSERT_TRUE(VqPDEFontGetCosObj(VqPDETextGetFont(edit->Text(), kPDETextChar, codes[codes.size() - 2].at), &w));
    ASSERT_TRUE(VqPDEFontGetCosObj(VqPDETextGetFont(edit->Text(), kPDETextChar, codes.back().at), &e));
    EXPECT_FALSE(VqCosObjEqual(w, subset));
    EXPECT_TRUE(VqCosObjEqual(e, subset));
    VqAVDocClearSelection(State().activeDoc, 1);
    const std::string grown = doc.Save("grown.pdf");
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(grown, &said)) << said;
    EXPECT_NE(PageText(grown).find("nothing. is free.we"), std::string::npos) << PageText(grown);
    const std::string fontsAfter = vqtest::CommandOutput("pdffonts '" + grown + "' 2>&1");
    EXPECT_EQ(std::count(fontsAfter.begin(), fontsAfter.end(), '\n'), 4) << fontsAfter;
}

}  // namespace fontcodes
