// Edited text keeps the words typed, in a file that stays small, with undo
// and redo that do what they say: typing into text a LibreOffice file sets
// in a subset of Liberation Mono, the fonts embedded for new text as
// subsets, what a save leaves out after an undone edit, and every step of
// the object tool undone and redone to the same page content. Saved files
// are read by qpdf, poppler and pdffonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormat.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"
#include "tests/plugins/ObjectToolFixture.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ProcessEnd.h"

// A namespace of the file's own: the unity build puts other plug-ins'
// tests in the same unit.
namespace editedtext {

using namespace plugintest;
using namespace v5objtool;
using namespace vq::hft;

namespace {

namespace fs = std::filesystem;

// Text files set by LibreOffice, made once for the binary: "alpha
// seventeen", whose font is a subset of Liberation Mono without w and y,
// "alpha twenty", the text as it reads once typed, and the first with a
// second line, "beta eighteen", in the same font.
struct OfficeFiles {
    vqtest::TempDir dir{"vq-edited"};
    std::string subset;
    std::string typed;
    std::string lines;
    bool made = false;
};

const OfficeFiles& Office()
{
    static OfficeFiles files;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string folder = files.dir.str();
        files.dir.write("subset.txt", "alpha seventeen\n");
        files.dir.write("typed.txt", "alpha twenty\n");
        files.dir.write("lines.txt", "alpha seventeen\nbeta eighteen\n");
        files.made = vqtest::CommandSucceeds(vqtest::OfficeCommand(folder + "/office") +
                                             " --convert-to pdf --outdir '" + folder + "' '" + folder +
                                             "/subset.txt' '" + folder + "/typed.txt' '" + folder +
                                             "/lines.txt' >/dev/null 2>&1");
        files.subset = vqtest::ReadFile(files.dir.path() / "subset.pdf");
        files.typed = vqtest::ReadFile(files.dir.path() / "typed.pdf");
        files.lines = vqtest::ReadFile(files.dir.path() / "lines.pdf");
        files.made = files.made && !files.subset.empty() && !files.typed.empty() && !files.lines.empty();
    }
    return files;
}

std::string PageText(const std::string& pdf)
{
    return vqtest::CommandOutput("pdftotext -f 1 -l 1 '" + pdf + "' - 2>&1");
}

struct FontRow {
    std::string name, type;
    bool embedded = false, subset = false;
};

// The fonts pdffonts lists.
std::vector<FontRow> Fonts(const std::string& pdf)
{
    std::vector<FontRow> rows;
    std::istringstream in(vqtest::CommandOutput("pdffonts '" + pdf + "' 2>&1"));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (++n <= 2)
            continue;
        std::istringstream words(line);
        FontRow row;
        std::string encoding, emb, sub;
        words >> row.name >> row.type >> encoding >> emb >> sub;
        row.embedded = emb == "yes";
        row.subset = sub == "yes";
        rows.push_back(row);
    }
    return rows;
}

// The line of the list showing text; null when none.
CVqPageObject* LineOf(ObjectToolDoc& doc, const std::string& text)
{
    for (auto& e : doc.Entries())
        if (e->kind == kTextLine && e->GetUtf8Text() == text)
            return e.get();
    return nullptr;
}

void EndEdit() { VqAVDocClearSelection(State().activeDoc, 1); }

// The BaseFont of the font the character at is shown in.
std::string FontAt(CVqTextSelection* edit, ASInt32 at)
{
    CosObj dict{};
    if (!VqPDEFontGetCosObj(VqPDETextGetFont(edit->Text(), kPDETextChar, at), &dict))
        return {};
    ASInt32 length = 0;
    const char* name = VqCosNameGetBytes(VqCosDictGet(dict, Atom("BaseFont")), &length);
    return std::string(name, static_cast<std::size_t>(length));
}

// Types text as keys of the tool: one character at a time.
void TypeKeys(const std::string& text)
{
    for (char c : text)
        ObjectToolKey(ObjectSelectionTool(), static_cast<unsigned char>(c), 0);
}

// Saves the document into its own file as the program's Save does.
void SaveInPlace(ObjectToolDoc& doc) { VqPDDocSaveWithFlags(doc.pd, 0, nullptr, nullptr, nullptr, nullptr); }

// Saves it into a new file as Save As does (in full, what nothing refers
// to left out); the new file's path.
std::string SaveAsNew(ObjectToolDoc& doc, const std::string& file)
{
    const std::string path = (doc.dir.path() / file).string();
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
    VqPDDocSaveWithFlags(doc.pd, kPDSaveFull | kPDSaveCollectGarbage, name, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, name);
    return path;
}

// The page's content as its streams hold it, decoded.
std::string ContentOf(ObjectToolDoc& doc)
{
    std::string out;
    const CosObj contents = doc.PageKey("Contents");
    auto read = [&](CosObj stream) {
        VqASStm stm = VqCosStreamOpenStm(stream, 2);
        char chunk[8192];
        for (ASUns32 n; (n = VqASStmRead(chunk, 1, sizeof chunk, stm)) > 0;)
            out.append(chunk, n);
        VqASStmClose(stm);
        out += '\n';
    };
    if (VqCosObjGetType(contents) == CosStream)
        read(contents);
    else if (VqCosObjGetType(contents) == CosArray)
        for (ASInt32 i = 0; i < VqCosArrayLength(contents); ++i)
            read(VqCosArrayGet(contents, i));
    return out;
}

FontEntryRef InstalledFont(const std::string& name)
{
    for (const FontEntryRef& e : FontList())
        if (e->kind == kSystemFont && e->name == name)
            return e;
    return nullptr;
}

class EditedTextTest : public ObjectToolTest {
protected:
    void SetUp() override
    {
        ObjectToolTest::SetUp();
        ASSERT_EQ(v5objtool::Init(), 1);
    }
};

TEST_F(EditedTextTest, LettersASubsetLacksComeFromTheNearestInstalledFaceAndReadAsTyped)
{
    const OfficeFiles& office = Office();
    ASSERT_TRUE(office.made) << "LibreOffice made no files";
    ObjectToolDoc doc(office.subset);
    ASSERT_TRUE(doc.Build());
    CVqPageObject* line = LineOf(doc, "alpha seventeen");
    ASSERT_NE(line, nullptr);
    // As the tool does: the fonts are listed before the line leaves the page.
    ASSERT_TRUE(EnsureFontList(State().activeDoc));
    CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, line, 0);
    ASSERT_NE(edit, nullptr);
    const std::string original = edit->Attributes().font ? edit->Attributes().font->name : "";
    ASSERT_EQ(original.substr(6), "+LiberationMono");
    // "seventeen" selected and typed over: t, e and n are the subset's own,
    // w and y are not.
    edit->SetSelection(6, 15);
    TypeKeys("twenty");
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "alpha twenty");
    // The font box shows the font the typed letters are in now.
    ASSERT_TRUE(edit->Attributes().font);
    EXPECT_NE(edit->Attributes().font->name, original);
    EXPECT_NE(edit->Attributes().font->name.find("LiberationMono"), std::string::npos);
    EndEdit();
    SaveInPlace(doc);
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(doc.Path(), &said)) << said;
    EXPECT_NE(PageText(doc.Path()).find("alpha twenty"), std::string::npos) << PageText(doc.Path());

    // Both fonts embedded as subsets: LibreOffice's and the one typed in.
    const std::vector<FontRow> fonts = Fonts(doc.Path());
    ASSERT_EQ(fonts.size(), 2u) << vqtest::CommandOutput("pdffonts '" + doc.Path() + "'");
    for (const FontRow& f : fonts) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.name.substr(6), "+LiberationMono");
        EXPECT_EQ(f.type, "TrueType");
        EXPECT_TRUE(f.embedded);
        EXPECT_TRUE(f.subset);
    }
    EXPECT_NE(fonts[0].name, fonts[1].name);

    // Drawn as LibreOffice sets the same text: no box where a glyph is
    // missing (a glyph a pixel off is forgiven).
    const std::string theirs = doc.Write("typed.pdf", office.typed);
    vqtest::RgbImage ours, set;
    ASSERT_TRUE(vqtest::RenderPage(doc.Path(), 1, 100, (doc.dir.path() / "a").string(), &ours));
    ASSERT_TRUE(vqtest::RenderPage(theirs, 1, 100, (doc.dir.path() / "b").string(), &set));
    vqtest::EqualPartlyCovered(&ours, &set);
    EXPECT_EQ(vqtest::DifferingPixels(ours, set), 0);
}

TEST_F(EditedTextTest, ACharacterTheFontLacksIsWrittenInAStandInNeverAsAnotherOne)
{
    ObjectToolDoc doc(ObjectPagePdf("BT /F1 24 Tf 72 700 Td (Hello) Tj ET\n"));
    ASSERT_TRUE(doc.Build());
    CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello"), 5);
    ASSERT_NE(edit, nullptr);
    State().log.clear();
    // Greek alpha: Helvetica has none, an installed face shows it; e acute:
    // Helvetica does.
    edit->InsertText("\xce\xb1\xc3\xa9");
    EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "Hello\xce\xb1\xc3\xa9");
    EXPECT_EQ(std::count(State().log.begin(), State().log.end(), "beep"), 0);
    EXPECT_NE(FontAt(edit, 5), "Helvetica");
    EXPECT_EQ(FontAt(edit, 7), "Helvetica");
    EndEdit();
    const std::string saved = SaveAsNew(doc, "saved.pdf");
    EXPECT_NE(PageText(saved).find("Hello\xce\xb1\xc3\xa9"), std::string::npos) << PageText(saved);
}

TEST_F(EditedTextTest, AnInsertedLineAddsASubsetOfItsFontAndAnUndoneFontLeavesNothingBehind)
{
    const OfficeFiles& office = Office();
    ASSERT_TRUE(office.made) << "LibreOffice made no files";
    {
        SCOPED_TRACE("one line inserted");
        ObjectToolDoc doc(office.subset);
        const auto before = fs::file_size(doc.Path());
        ASSERT_TRUE(doc.Build());
        auto& entries = PageObjects().entries;
        entries.push_back(std::make_unique<CVqPageObject>(72 * 65536, 500 * 65536));
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, entries.back().get(), 0);
        ASSERT_NE(edit, nullptr);
        edit->InsertText("A new line of text, typed in at the click.");
        EXPECT_EQ(edit->GetSelectedUtf8(0, edit->NumBytes()), "A new line of text, typed in at the click.");
        EndEdit();
        SaveInPlace(doc);
        const auto after = fs::file_size(doc.Path());
        EXPECT_LE(after - before, 40u * 1024) << "from " << before << " to " << after;
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(doc.Path(), &said)) << said;
        EXPECT_NE(PageText(doc.Path()).find("A new line of text, typed in at the click."), std::string::npos)
            << PageText(doc.Path()) << vqtest::CommandOutput("qpdf --qdf --object-streams=disable '" + doc.Path() + "' - | grep -a -A30 'Contents for page'");
        for (const FontRow& f : Fonts(doc.Path())) {
            EXPECT_TRUE(f.embedded) << f.name;
            EXPECT_TRUE(f.subset) << f.name;
        }
    }
    for (const bool incremental : {true, false}) {
        SCOPED_TRACE(incremental ? "an undone font, saved into the file" : "an undone font, saved as a new file");
        ObjectToolDoc doc(office.subset);
        const auto before = fs::file_size(doc.Path());
        ASSERT_TRUE(doc.Build());
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "alpha seventeen"), 0);
        ASSERT_NE(edit, nullptr);
        edit->SelectAll();
        edit->Attributes().font = InstalledFont("LiberationSerif");
        ASSERT_TRUE(edit->Attributes().font);
        edit->Attributes().changes = kChangeFont;
        ASSERT_TRUE(ApplyAttributes(*edit, 0, edit->NumBytes()));
        EndEdit();
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, "Font");
        ASSERT_TRUE(UndoLastGroup());
        ReleasePageObjectList();
        const std::string saved = incremental ? (SaveInPlace(doc), doc.Path()) : SaveAsNew(doc, "saved.pdf");
        const std::string bytes = vqtest::ReadFile(saved);
        EXPECT_EQ(bytes.find("LiberationSerif"), std::string::npos);
        for (const FontRow& f : Fonts(saved))
            EXPECT_EQ(f.name.find("LiberationSerif"), std::string::npos) << f.name;
        // The page as it was, a new trailer and catalog at most.
        if (incremental) {
            EXPECT_LT(fs::file_size(saved) - before, 2048u);
        }
        EXPECT_NE(PageText(saved).find("alpha seventeen"), std::string::npos);
    }
}

// Every step of the tool undone gives the page content it had before, and
// redone the content it had after; each group is named after its change.
TEST_F(EditedTextTest, UndoAndRedoGiveThePageContentOfEachEndOfEveryStep)
{
    const std::string page = ObjectPagePdf(std::string(kRedImage) + kBluePath +
                                           "BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\n"
                                           "BT /F1 24 Tf 72 600 Td (Second line) Tj ET\n");
    auto editLine = [](ObjectToolDoc& doc, ASInt32 from, ASInt32 to) {
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello World"), 0);
        if (edit)
            edit->SetSelection(from, to);
        return edit;
    };
    auto format = [&](ObjectToolDoc& doc, std::uint32_t change, const std::function<void(TextAttributes&)>& set) {
        CVqTextSelection* edit = editLine(doc, 0, 5);
        ASSERT_NE(edit, nullptr);
        set(edit->Attributes());
        edit->Attributes().changes = change;
        ASSERT_TRUE(ApplyAttributes(*edit, 0, 5));
    };
    auto select = [](CVqPageObject* entry) {
        auto* selection = new CVqObjectSelection(State().activeDoc, 0);
        selection->Add(entry);
        SetObjectSelection(selection);
    };
    struct Case {
        const char* name;
        std::function<void(ObjectToolDoc&)> step;
        const char* title;
    };
    const Case cases[] = {
        {"a move",
         [&](ObjectToolDoc& doc) {
             select(doc.First(kImageObject));
             double x = 0, y = 0;
             PageToDevice(122, 550, &x, &y);
             const auto px = static_cast<ASInt32>(std::lround(x)), py = static_cast<ASInt32>(std::lround(y));
             State().trackPoints = {{px + 40, py + 10}};
             ASSERT_TRUE(DragSelectedObjects(FakeView(), px, py));
             State().trackPoints.clear();
         },
         "Drag Objects"},
        {"a deletion",
         [&](ObjectToolDoc& doc) {
             select(doc.First(kPathObject));
             DeleteSelectedObjects(State().activeDoc);
         },
         "Delete Objects"},
        {"a new order",
         [&](ObjectToolDoc& doc) {
             select(doc.First(kImageObject));
             ASSERT_TRUE(ChangeObjectOrder(State().activeDoc, kToFront));
         },
         "Change order"},
        {"typed text",
         [&](ObjectToolDoc& doc) {
             ASSERT_NE(editLine(doc, 5, 5), nullptr);
             TypeKeys(" big");
         },
         "Typing"},
        {"deleted text",
         [&](ObjectToolDoc& doc) {
             ASSERT_NE(editLine(doc, 5, 5), nullptr);
             ObjectToolKey(ObjectSelectionTool(), 8, 0);
             ObjectToolKey(ObjectSelectionTool(), 8, 0);
         },
         "Delete Text"},
        {"a font",
         [&](ObjectToolDoc& doc) {
             format(doc, kChangeFont, [](TextAttributes& a) { a.font = InstalledFont("LiberationSerif"); });
         },
         "Font"},
        {"a size", [&](ObjectToolDoc& doc) { format(doc, kChangeSize, [](TextAttributes& a) { a.size = 36; }); },
         "Font Size"},
        {"a colour",
         [&](ObjectToolDoc& doc) { format(doc, kChangeFill, [](TextAttributes& a) { a.fill = 0x0000FF; }); },
         "Text Color"},
        {"a spacing",
         [&](ObjectToolDoc& doc) {
             format(doc, kChangeCharSpacing, [](TextAttributes& a) { a.charSpacing = 3; });
         },
         "Character Spacing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(page);
        ASSERT_TRUE(doc.Build());
        const std::string before = ContentOf(doc);
        c.step(doc);
        EndEdit();
        const std::string after = ContentOf(doc);
        EXPECT_NE(after, before);
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, c.title);
        for (const bool redo : {false, true, false, true}) {
            SCOPED_TRACE(redo ? "redone" : "undone");
            ASSERT_TRUE(redo ? RedoLastGroup() : UndoLastGroup());
            ReleasePageObjectList();
            EXPECT_EQ(ContentOf(doc), redo ? after : before);
        }
        const std::string saved = SaveAsNew(doc, "saved.pdf");
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
    }
}

// The program undoes while the edit is still open: the undo ends it. Steps
// made in one edit, undone and redone that way, give the page content the
// same steps give when the edit ends before the undo.
TEST_F(EditedTextTest, UndoAndRedoWithTheEditOpenGiveTheContentOfAnEndedEdit)
{
    const std::string page = ObjectPagePdf("BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\n");
    auto format = [](std::uint32_t change, const std::function<void(TextAttributes&)>& set) {
        return [change, set](CVqTextSelection& edit) {
            edit.SetSelection(0, 9);
            set(edit.Attributes());
            edit.Attributes().changes = change;
            ASSERT_TRUE(ApplyAttributes(edit, 0, 9));
        };
    };
    struct Case {
        const char* name;
        std::function<void(CVqTextSelection&)> second;
        const char* title;
    };
    const Case cases[] = {
        {"typed, then a size", format(kChangeSize, [](TextAttributes& a) { a.size = 36; }), "Font Size"},
        // The size box sends its choice again as its list closes.
        {"typed, then the same size twice",
         [&](CVqTextSelection& edit) {
             format(kChangeSize, [](TextAttributes& a) { a.size = 36; })(edit);
             format(kChangeSize, [](TextAttributes& a) { a.size = 36; })(edit);
         },
         "Font Size"},
        {"typed, then a font",
         format(kChangeFont, [](TextAttributes& a) { a.font = InstalledFont("LiberationSerif"); }), "Font"},
        {"typed, then a colour", format(kChangeFill, [](TextAttributes& a) { a.fill = 0x0000FF; }), "Text Color"},
        {"typed, then deleted",
         [](CVqTextSelection&) {
             ObjectToolKey(ObjectSelectionTool(), 8, 0);
             ObjectToolKey(ObjectSelectionTool(), 8, 0);
         },
         "Delete Text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both steps, the edit ended, then undone one group at a time: the
        // content of each end.
        std::string ends[3];
        {
            ObjectToolDoc doc(page);
            ASSERT_TRUE(doc.Build());
            ends[0] = ContentOf(doc);
            CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello World"), 5);
            ASSERT_NE(edit, nullptr);
            TypeKeys(" big");
            c.second(*edit);
            EndEdit();
            ends[2] = ContentOf(doc);
            ASSERT_EQ(State().undoGroups.size(), 2u);
            ASSERT_TRUE(UndoLastGroup());
            ReleasePageObjectList();
            ends[1] = ContentOf(doc);
        }
        EXPECT_NE(ends[1], ends[0]);
        EXPECT_NE(ends[2], ends[1]);
        ObjectToolDoc doc(page);
        ASSERT_TRUE(doc.Build());
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello World"), 5);
        ASSERT_NE(edit, nullptr);
        TypeKeys(" big");
        c.second(*edit);
        ASSERT_EQ(State().undoGroups.size(), 2u);
        EXPECT_EQ(State().undoGroups[0].title, "Typing");
        EXPECT_EQ(State().undoGroups[1].title, c.title);
        // As the host undoes: the last group, then the one before; redone
        // first group first.
        const auto play = [](std::size_t group, bool redo) {
            const auto steps = State().undoGroups[group].steps;
            bool all = true;
            if (redo) {
                for (const auto& step : steps)
                    all = step.redo(step.data) && all;
            } else {
                for (auto it = steps.rbegin(); it != steps.rend(); ++it)
                    all = it->undo(it->data) && all;
            }
            ReleasePageObjectList();
            return all;
        };
        ASSERT_TRUE(play(1, false));
        EXPECT_EQ(GetTextSelection(State().activeDoc), nullptr);
        EXPECT_EQ(ContentOf(doc), ends[1]);
        ASSERT_TRUE(play(0, false));
        EXPECT_EQ(ContentOf(doc), ends[0]);
        ASSERT_TRUE(play(0, true));
        EXPECT_EQ(ContentOf(doc), ends[1]);
        ASSERT_TRUE(play(1, true));
        EXPECT_EQ(ContentOf(doc), ends[2]);
        ASSERT_TRUE(play(1, false));
        EXPECT_EQ(ContentOf(doc), ends[1]);
        const std::string saved = SaveAsNew(doc, "saved.pdf");
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
    }
}

// The page's fonts stay one resource each however often its text is
// edited: a line written back names the font the page has, not a copy of
// its dictionary, beside the lines that were not edited. Letters the
// page's subset lacks come from one installed face, whose subset grows at
// each edit: its old programs and maps go, so even a save that keeps what
// nothing refers to holds one program a font.
TEST_F(EditedTextTest, EditsInOneFaceLeaveOneFontResource)
{
    const OfficeFiles& office = Office();
    ASSERT_TRUE(office.made) << "LibreOffice made no files";
    enum class Save { InPlace, Full, FullCollected };
    struct Case {
        const char* name;
        std::vector<const char*> typed;  // one edit each, at the fifth character
        const char* line;                // the first line after them
        std::size_t fonts;
    } const cases[] = {
        {"letters the subset has", {"e", "t"}, "alphate seventeen", 1},
        {"letters it lacks, in four edits", {"w", "y", "q", "z"}, "alphazqyw seventeen", 2},
    };
    for (const Case& c : cases) {
        for (const Save save : {Save::InPlace, Save::Full, Save::FullCollected}) {
            SCOPED_TRACE(std::string(c.name) + (save == Save::InPlace ? ", saved into the file"
                                                : save == Save::Full  ? ", saved in full"
                                                                      : ", saved in full, collected"));
            ObjectToolDoc doc(office.lines);
            for (const char* typed : c.typed) {
                SCOPED_TRACE(typed);
                ASSERT_TRUE(doc.Build());
                CVqPageObject* line = nullptr;
                for (auto& e : doc.Entries())
                    if (e->kind == kTextLine && e->GetUtf8Text().rfind("alpha", 0) == 0)
                        line = e.get();
                ASSERT_NE(line, nullptr);
                ASSERT_TRUE(EnsureFontList(State().activeDoc));
                CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, line, 5);
                ASSERT_NE(edit, nullptr);
                TypeKeys(typed);
                edit->SelectAll();
                edit->Attributes().size = 20;
                edit->Attributes().changes = kChangeSize;
                ASSERT_TRUE(ApplyAttributes(*edit, 0, edit->NumBytes()));
                EndEdit();
                ReleasePageObjectList();
            }
            const CosObj fonts = VqCosDictGet(doc.PageKey("Resources"), Atom("Font"));
            ASSERT_EQ(VqCosObjGetType(fonts), CosDict);
            int named = 0;
            VqCosObjEnum(
                fonts,
                [](CosObj, CosObj, void* count) { return static_cast<ASBool>(++*static_cast<int*>(count) > 0); },
                &named);
            EXPECT_EQ(named, static_cast<int>(c.fonts));
            std::string saved = doc.Path();
            if (save == Save::InPlace) {
                SaveInPlace(doc);
            } else if (save == Save::FullCollected) {
                saved = SaveAsNew(doc, "saved.pdf");
            } else {
                saved = (doc.dir.path() / "full.pdf").string();
                const VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), saved.c_str(), nullptr);
                VqPDDocSaveWithFlags(doc.pd, kPDSaveFull, name, nullptr, nullptr, nullptr);
                VqASFileSysReleasePath(nullptr, name);
            }
            std::string said;
            EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
            const std::vector<FontRow> rows = Fonts(saved);
            ASSERT_EQ(rows.size(), c.fonts) << vqtest::CommandOutput("pdffonts '" + saved + "'");
            for (const FontRow& row : rows)
                EXPECT_EQ(row.name.substr(6), "+LiberationMono");
            // Every TrueType program the file holds, referred to or not: a
            // stream's dictionary is never packed into an object stream.
            const std::string bytes = vqtest::ReadFile(saved);
            std::size_t programs = 0;
            for (std::size_t at = 0; (at = bytes.find("/Length1", at)) != std::string::npos; ++at)
                ++programs;
            EXPECT_EQ(programs, c.fonts);
            const std::string text = PageText(saved);
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
            EXPECT_NE(text.find("beta eighteen"), std::string::npos) << text;
        }
    }
}

// A face an earlier edit embedded is the one a later edit of the reopened
// document types in: it grows, and no second copy of it, nor any program
// nothing uses, is saved.
TEST_F(EditedTextTest, AReopenedDocumentGrowsTheFaceAnEarlierEditEmbedded)
{
    const OfficeFiles& office = Office();
    ASSERT_TRUE(office.made) << "LibreOffice made no files";
    vqtest::TempDir dir{"vq-reopened"};
    const std::string path = dir.write("reopened.pdf", office.lines).string();
    // w, y and q: letters LibreOffice's subset lacks, one edit of its own
    // each, the document saved and opened again after each.
    for (const char* typed : {"w", "y", "q"}) {
        SCOPED_TRACE(typed);
        const PDDoc pd = ObjectToolDoc::Open(path);
        ASSERT_NE(pd, nullptr);
        State().activePDDoc = pd;
        State().viewPDDoc = pd;
        ASSERT_TRUE(BuildPageObjectList(State().activeDoc, 0));
        CVqPageObject* line = nullptr;
        for (auto& e : PageObjects().entries)
            if (e->kind == kTextLine && e->GetUtf8Text().rfind("alpha", 0) == 0)
                line = e.get();
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(EnsureFontList(State().activeDoc));
        ASSERT_NE(BeginTextEdit(State().activeDoc, 0, line, 5), nullptr);
        TypeKeys(typed);
        EndEdit();
        ReleasePageObjectList();
        VqPDDocSaveWithFlags(pd, 0, nullptr, nullptr, nullptr, nullptr);
        FreeUndoGroups();
        // The document goes, and the plug-in's lists of it with it, as
        // closing it in the program does.
        ClearFontList();
        State().activePDDoc = nullptr;
        State().viewPDDoc = nullptr;
        VqPDDocClose(pd);
    }
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(path, &said)) << said;
    EXPECT_NE(PageText(path).find("alphaqyw seventeen"), std::string::npos) << PageText(path);
    const std::vector<FontRow> rows = Fonts(path);
    ASSERT_EQ(rows.size(), 2u) << vqtest::CommandOutput("pdffonts '" + path + "'");
    // One TrueType program a face: among the objects the file's sections
    // give (earlier sections keep the bytes of programs the face outgrew,
    // which the last one lists free), and in a copy of it that leaves out
    // what nothing refers to.
    const auto programs = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find("/Length1", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    EXPECT_EQ(programs(vqtest::CommandOutput("qpdf --json --json-key=qpdf '" + path + "' 2>&1")), 2u);
    const std::string collected = (dir.path() / "collected.pdf").string();
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --qdf --object-streams=disable '" + path + "' '" + collected + "'"));
    EXPECT_EQ(programs(vqtest::ReadFile(collected)), 2u);
}

// A look is not a change: an edit begun and ended without a change leaves
// the document as it was, with nothing to save and nothing to undo.
TEST_F(EditedTextTest, AnEditEndedWithoutAChangeLeavesTheDocumentUnchanged)
{
    struct Case {
        const char* name;
        std::function<void(ObjectToolDoc&)> look;
    } const cases[] = {
        {"a double click, then a click away",
         [](ObjectToolDoc& doc) { ASSERT_NE(BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello World"), 3), nullptr); }},
        {"the caret moved and a range and a word selected",
         [](ObjectToolDoc& doc) {
             CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello World"), 3);
             ASSERT_NE(edit, nullptr);
             edit->SetSelection(1, 4);
             ObjectToolKey(ObjectSelectionTool(), kAVKeyHome, 0);
             edit->SelectWordAt(7);
             edit->SelectAll();
         }},
        {"a size chosen for the caret, nothing typed",
         [](ObjectToolDoc& doc) {
             CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello World"), 3);
             ASSERT_NE(edit, nullptr);
             edit->Attributes().size = 36;
             edit->Attributes().changes = kChangeSize;
             EXPECT_FALSE(ApplyAttributes(*edit, 3, 0));
         }},
        {"Delete at the end of the line, which deletes nothing",
         [](ObjectToolDoc& doc) {
             CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello World"), 11);
             ASSERT_NE(edit, nullptr);
             ObjectToolKey(ObjectSelectionTool(), kAVKeyDelete, 0);
             EXPECT_EQ(edit->NumBytes(), 11);
         }},
        {"a new line clicked in and left empty",
         [](ObjectToolDoc&) {
             auto& entries = PageObjects().entries;
             entries.push_back(std::make_unique<CVqPageObject>(72 * 65536, 500 * 65536));
             ASSERT_NE(BeginTextEdit(State().activeDoc, 0, entries.back().get(), 0), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf("BT /F1 24 Tf 72 700 Td (Hello World) Tj ET\n"));
        ASSERT_TRUE(doc.Build());
        ASSERT_EQ(VqPDDocGetFlags(doc.pd) & 1, 0);
        const CosObj contents = doc.PageKey("Contents");
        const CosObj resources = doc.PageKey("Resources");
        c.look(doc);
        EndEdit();
        EXPECT_EQ(VqPDDocGetFlags(doc.pd) & 1, 0) << "the document asks to be saved";
        EXPECT_TRUE(VqCosObjEqual(doc.PageKey("Contents"), contents));
        EXPECT_TRUE(VqCosObjEqual(doc.PageKey("Resources"), resources));
        EXPECT_TRUE(State().undoGroups.empty());
        // The list still knows the line: a later edit changes it once.
        CVqTextSelection* again = BeginTextEdit(State().activeDoc, 0, LineOf(doc, "Hello World"), 0);
        ASSERT_NE(again, nullptr);
        again->InsertText("A");
        EndEdit();
        EXPECT_NE(VqPDDocGetFlags(doc.pd) & 1, 0);
        const std::string saved = SaveAsNew(doc, "saved.pdf");
        const std::string text = PageText(saved);
        EXPECT_NE(text.find("AHello World"), std::string::npos) << text;
        EXPECT_EQ(text.find("Hello World"), text.rfind("Hello World")) << text;
    }
}

}  // namespace
}  // namespace editedtext
