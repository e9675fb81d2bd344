// The faces of edited text: typed and pasted characters stay in the line's
// font where it shows them and take the nearest installed face only where
// it does not, wherever the caret stands; typing over a selected word takes
// that word's face and size; case and face changes give every letter what
// was asked for; a stand-in subset's name changes with the glyphs it
// holds. Pages as a word processor writes them (a composite subset of two-
// byte codes, LibreOffice's simple subsets) and as TeX sets them (words a
// move apart); saved files are read by qpdf, pdffonts and pdftotext.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/ObjectToolMenus.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormat.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"
#include "tests/plugins/ObjectToolFixture.h"
#include "tests/support/CommandOutput.h"

// A namespace of the file's own: the unity build puts other plug-ins'
// tests in the same unit.
namespace editfaces {

using namespace plugintest;
using namespace v5objtool;
using namespace vq::hft;

namespace {

constexpr const char* kSubsetLine = "This is a great deal of nothing.";

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(VQ_TEST_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

CVqPageObject* LineOf(ObjectToolDoc& doc, const std::string& text)
{
    for (auto& e : doc.Entries())
        if (e->kind == kTextLine && e->GetUtf8Text() == text)
            return e.get();
    return nullptr;
}

// An edit of the line showing text, begun as the tool begins one (the
// fonts listed first), the caret at caret.
CVqTextSelection* EditLine(ObjectToolDoc& doc, const std::string& text, ASInt32 caret = 0)
{
    if (!doc.Build() || !EnsureFontList(State().activeDoc))
        return nullptr;
    CVqPageObject* line = LineOf(doc, text);
    return line ? BeginTextEdit(State().activeDoc, 0, line, caret) : nullptr;
}

void EndEdit() { VqAVDocClearSelection(State().activeDoc, 1); }

void Key(ASUns16 key, ASInt16 modifiers = 0) { ObjectToolKey(ObjectSelectionTool(), key, modifiers); }
void Keys(const std::string& text)
{
    for (const char c : text)
        Key(static_cast<unsigned char>(c));
}

std::string NameOf(CosObj dict)
{
    const CosObj name = VqCosDictGet(dict, Atom("BaseFont"));
    if (VqCosObjGetType(name) != CosName)
        return {};
    ASInt32 length = 0;
    const char* bytes = VqCosNameGetBytes(name, &length);
    return std::string(bytes, static_cast<std::size_t>(length));
}

// The BaseFont of the font character at is shown in.
std::string FontAt(CVqTextSelection* edit, ASInt32 at)
{
    CosObj dict{};
    if (!VqPDEFontGetCosObj(VqPDETextGetFont(edit->Text(), kPDETextChar, at), &dict))
        return {};
    return NameOf(dict);
}

// Each character of the edit with the font it is shown in.
std::vector<std::pair<std::u32string, std::string>> FacesOf(CVqTextSelection* edit)
{
    std::vector<std::pair<std::u32string, std::string>> faces;
    for (const TextCode& code : edit->Codes())
        faces.push_back({code.text, FontAt(edit, code.at)});
    return faces;
}

struct FontRow {
    std::string name, type;
};

std::vector<FontRow> Fonts(const std::string& pdf)
{
    std::vector<FontRow> rows;
    std::istringstream in(vqtest::CommandOutput("pdffonts '" + pdf + "' 2>&1"));
    std::string line;
    for (int n = 0; std::getline(in, line);) {
        if (++n <= 2)
            continue;
        FontRow row;
        row.name = line.substr(0, line.find(' '));
        row.type = line.size() > 37 ? line.substr(37, 17) : std::string();
        row.type.erase(row.type.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

std::string PageText(const std::string& pdf)
{
    return vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + pdf + "' - 2>&1");
}

// Saves the document whole into a new file after qpdf's check; its path.
std::string SaveChecked(ObjectToolDoc& doc, const std::string& file)
{
    const std::string saved = doc.Save(file);
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
    return saved;
}

class EditFacesTest : public ObjectToolTest {
protected:
    void SetUp() override
    {
        ObjectToolTest::SetUp();
        ASSERT_EQ(v5objtool::Init(), 1);
    }
};

}  // namespace

// "Cool." typed at a line's start, inside it and at its end, in a composite
// subset that has every letter of it but the C: the C alone comes from an
// installed face, and the letters after it are the subset's again.
TEST_F(EditFacesTest, OnlyALetterTheLinesFaceLacksTakesAStandInWhereverTheCaretStands)
{
    const struct {
        const char* name;
        ASInt32 caret;  // a code's first byte
        const char* typed;
        const char* line;
    } cases[] = {
        {"at the line's start", 0, "Cool.", "Cool.This is a great deal of nothing."},
        {"inside the line", 20, "Cool.", "This is a Cool.great deal of nothing."},
        {"at the line's end", 64, "Cool.", "This is a great deal of nothing.Cool."},
        {"at the line's end, a space last", 64, "Coal ", "This is a great deal of nothing.Coal "},
    };
    const std::string pdf = Fixture("fonts/cid-subset-text.pdf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(pdf);
        CVqTextSelection* edit = EditLine(doc, kSubsetLine, c.caret);
        ASSERT_NE(edit, nullptr);
        const std::string own = FontAt(edit, 0);
        Keys(c.typed);
        ASSERT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), c.line);
        for (const auto& [text, font] : FacesOf(edit)) {
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            if (text == U"C")
                EXPECT_NE(font, own);
            else
                EXPECT_EQ(font, own);
        }
        EndEdit();
        const std::string saved = SaveChecked(doc, "typed.pdf");
        // A reader leaves out a space at the end of a line.
        std::string read = c.line;
        read.erase(read.find_last_not_of(' ') + 1);
        EXPECT_NE(PageText(saved).find(read), std::string::npos) << PageText(saved);
        EXPECT_EQ(Fonts(saved).size(), 2u) << vqtest::CommandOutput("pdffonts '" + saved + "'");
    }
}

// Pasted text keeps every character: what the line's font lacks comes from
// the nearest installed face that has it (a simple subset for what
// WinAnsiEncoding holds, a composite one for the rest), and a character no
// installed face has is drawn as the missing glyph, not left out.
TEST_F(EditFacesTest, PastedCharactersTheFaceLacksAreKeptInStandIns)
{
    static const std::string pasted = "na\xc3\xafve \xe2\x80\x93 \xc5\x91 \xe2\x82\xac \xe2\x9c\x93 \xe6\xbc\xa2";
    // An Egyptian hieroglyph: no installed face has it.
    static const std::string unknown = "\xf0\x93\x80\x80";
    ASSERT_EQ(vqtest::CommandOutput("fc-list ':charset=13000' family"), "") << "a face has the hieroglyph";
    SetToolClipboardReader([](std::string& text) {
        text = pasted + unknown;
        return true;
    });
    const struct {
        const char* name;
        std::string pdf;
        const char* line;
    } cases[] = {
        {"a composite subset's line", Fixture("fonts/cid-subset-text.pdf"), kSubsetLine},
        {"a standard font's line", ObjectPagePdf(kHelloLine), "Hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(c.pdf);
        CVqTextSelection* edit = EditLine(doc, c.line);
        ASSERT_NE(edit, nullptr);
        Key(kAVKeyEnd);
        State().log.clear();
        PasteTextExecute(nullptr);
        EXPECT_EQ(std::count(State().log.begin(), State().log.end(), "beep"), 0);
        // Every character but the hieroglyph reads as pasted; that one is
        // the missing glyph of a composite stand-in.
        EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), c.line + pasted);
        const std::vector<TextCode> codes = edit->Codes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(edit->GetSelectedText(codes.back().at, codes.back().length), std::string("\0\0", 2));
        EndEdit();
        const std::string saved = SaveChecked(doc, "pasted.pdf");
        EXPECT_NE(PageText(saved).find(c.line + pasted), std::string::npos) << PageText(saved);
        std::set<std::string> kinds;
        for (const FontRow& row : Fonts(saved))
            kinds.insert(row.type);
        EXPECT_EQ(kinds.count("CID TrueType"), 1u) << vqtest::CommandOutput("pdffonts '" + saved + "'");
        vqtest::RgbImage page;
        EXPECT_TRUE(vqtest::RenderPage(saved, 1, 72, (doc.dir.path() / "page").string(), &page));
    }
    SetToolClipboardReader(nullptr);
}

// A word typed over a word of another face, selected by a double click,
// comes out in that word's face and size: a typewriter word of 9 points in
// a line of 10-point roman text.
TEST_F(EditFacesTest, TypingOverASelectedWordTakesItsFaceAndSize)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>");
    b.Stream(4, "", "BT /F1 10 Tf 72 700 Td (counts the) Tj ET\n"
                    "BT /F2 9 Tf 116 700 Td (primes) Tj ET\n"
                    "BT /F1 10 Tf 154 700 Td (below) Tj ET\n");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    b.Section("/Root 1 0 R");
    ObjectToolDoc doc(b.Bytes());
    CVqTextSelection* edit = EditLine(doc, "counts theprimesbelow");
    ASSERT_NE(edit, nullptr);
    // The double click's word.
    edit->SelectWordAt(12);
    ASInt32 s = 0, e = 0;
    edit->GetRange(&s, &e);
    ASSERT_EQ(edit->GetSelectedUtf8(s, e - s), "primes");
    Keys("evens");
    ASSERT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "counts theevensbelow");
    for (ASInt32 i = 10; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FontAt(edit, i), "Courier");
        ASFixedMatrix m{};
        VqPDETextGetTextMatrix(edit->Text(), kPDETextChar, i, &m);
        EXPECT_NEAR(FixedMatrixYScale(m), 9.0, 0.01);
    }
    EndEdit();
}

// UPPERCASE gives every letter its capital, through an installed face where
// the subset has no capital (the ligature as its two capitals); a face
// change to a subset that lacks letters takes them from the installed face
// nearest to that one, not from the old face.
TEST_F(EditFacesTest, CaseAndFaceChangesGiveEveryLetterWhatWasAskedFor)
{
    const std::string office = Fixture("objecttool/edit-faces.pdf");
    const std::string line = "\xef\xac\x81rst when we went";
    {
        SCOPED_TRACE("UPPERCASE in a subset without capitals");
        ObjectToolDoc doc(office);
        CVqTextSelection* edit = EditLine(doc, line);
        ASSERT_NE(edit, nullptr);
        edit->SelectAll();
        edit->Attributes().caseMode = kCaseUpper;
        edit->Attributes().changes = kChangeCase;
        ASSERT_TRUE(ApplyAttributes(*edit, 0, edit->NumBytes()));
        EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "FIRST WHEN WE WENT");
        EndEdit();
        const std::string saved = SaveChecked(doc, "upper.pdf");
        EXPECT_NE(PageText(saved).find("FIRST WHEN WE WENT"), std::string::npos) << PageText(saved);
    }
    {
        SCOPED_TRACE("the face of the italic line's subset");
        ObjectToolDoc doc(office);
        CVqTextSelection* edit = EditLine(doc, line);
        ASSERT_NE(edit, nullptr);
        FontEntryRef italic;
        for (const FontEntryRef& f : FontList())
            if (f->kind != kSystemFont && f->name.find("Italic") != std::string::npos)
                italic = f;
        ASSERT_TRUE(italic);
        edit->SelectAll();
        edit->Attributes().font = italic;
        edit->Attributes().changes = kChangeFont;
        ASSERT_TRUE(ApplyAttributes(*edit, 0, edit->NumBytes()));
        // The italic subset has no ligature: its letters.
        EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "first when we went");
        // f, i, n, e and the space are the subset's; w, h, r, s and t an
        // installed italic face's.
        for (const auto& [text, font] : FacesOf(edit)) {
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            EXPECT_NE(font.find("Italic"), std::string::npos) << font;
        }
        EndEdit();
        const std::string saved = SaveChecked(doc, "italic.pdf");
        EXPECT_NE(PageText(saved).find("first when we went"), std::string::npos) << PageText(saved);
        for (const FontRow& row : Fonts(saved))
            if (row.name.find("LiberationSerif") != std::string::npos && row.name.find("Italic") == std::string::npos)
                ADD_FAILURE() << "an upright face stays: " << row.name;
    }
}

// A stand-in subset's tag is made from the glyphs it holds: grown by a
// later edit it takes a new one, a subset of other glyphs never has the
// same, and the same glyphs of the same face always have the same.
TEST_F(EditFacesTest, AStandInSubsetsTagFollowsItsGlyphs)
{
    const std::string pdf = Fixture("fonts/cid-subset-text.pdf");
    // The name of the stand-in after each edit that typed its letters at the
    // line's end, the document saved after each.
    auto standIns = [&](const std::vector<const char*>& edits) {
        ObjectToolDoc doc(pdf);
        std::vector<std::string> names;
        std::string text = kSubsetLine;
        for (const char* typed : edits) {
            CVqTextSelection* edit = EditLine(doc, text);
            if (!edit)
                return names;
            Key(kAVKeyEnd);
            Keys(typed);
            text = edit->GetSelectedUtf8(0, edit->NumBytes());
            EndEdit();
            ReleasePageObjectList();
            const std::string saved = SaveChecked(doc, "saved.pdf");
            std::string name;
            for (const FontRow& row : Fonts(saved))
                if (row.name.find("PSYZGD+") != 0)
                    name = row.name;
            EXPECT_EQ(Fonts(saved).size(), 2u) << "one stand-in, grown";
            names.push_back(name);
            ClearFontList();
        }
        return names;
    };
    const std::vector<std::string> grown = standIns({"C", "K"});
    ASSERT_EQ(grown.size(), 2u);
    EXPECT_EQ(grown[0].substr(6), grown[1].substr(6));
    EXPECT_NE(grown[0], grown[1]);
    const std::vector<std::string> other = standIns({"K"});
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(other[0], grown[0]);
    EXPECT_NE(other[0], grown[1]);
    const std::vector<std::string> again = standIns({"C"});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], grown[0]);
}

}  // namespace editfaces
