// The Create PDF Files dialog without its window, and the plug-in's ribbon
// entries on the recording host's Home tab.

#include <filesystem>

#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5CreatePDF/CreateDialog.h"
#include "plugins/V5CreatePDF/CreatePDFPlugIn.h"
#include "plugins/V5CreatePDF/SingleConversions.h"
#include "tests/plugins/CreatePdfFixture.h"

namespace plugintest {
namespace {

namespace fs = std::filesystem;
using namespace vq::hft;
using v5createpdf::CreateDialogModel;

// The tests call CreateDialogModel's methods directly where a window would. Its settings come from
// the cabinet that Section() fills, and the file and folder pickers are answered by hooks, so no
// dialog has to open.
class CreatePdfDialog : public CreatePdfTest {
protected:
    void TearDown() override
    {
        // The hooks are set through free functions and outlive a test, while the lambdas given to
        // them capture that test's locals by reference. Left in place, a later picker would write
        // through dead references.
        vq::ui::SetFileDialogHook(nullptr);
        vq::ui::SetFolderDialogHook(nullptr);
        CreatePdfTest::TearDown();
    }
    // Writes the mode and the output place into the host's stored section. A second call in the
    // same test reuses the cabinet, so both values are overwritten while other keys put there
    // stay.
    ASCab Section(bool combine, int place = 0)
    {
        // The reference matters: a missing key gives a null entry, and the new cabinet has to be
        // assigned into the host's own map for the plug-in to see the same one.
        ASCab& cab = State().sections["kCreatePDF"];
        if (!cab)
            cab = VqASCabNew();
        VqASCabPutBool(cab, "kCreatePDFCombineFiles", combine ? 1 : 0);
        VqASCabPutInt(cab, "kCreatePDFOutputDirType", place);
        return cab;
    }
    // The files are really written, in the order named, because the dialog refuses a path it
    // cannot open.
    std::vector<std::string> Files(std::initializer_list<const char*> names)
    {
        std::vector<std::string> paths;
        for (const char* n : names)
            paths.push_back(dir.write(n, "data").string());
        return paths;
    }
    static std::vector<std::string> Names(const CreateDialogModel& m)
    {
        std::vector<std::string> names;
        for (const auto& row : m.Rows())
            names.push_back(row.name);
        return names;
    }
    // A comparable copy of four of the model's flags, so that one EXPECT_EQ checks them together.
    // The browse flag is left out; it depends on the output place, not on the rows.
    struct Buttons {
        bool create, remove, up, down;
        bool operator==(const Buttons&) const = default;
    };
    static Buttons ButtonsOf(const CreateDialogModel& m)
    {
        const auto& b = m.Buttons();
        return {b.create, b.remove, b.moveUp, b.moveDown};
    }
};

TEST_F(CreatePdfDialog, ButtonsFollowTheRowsAndTheirSelection)
{
    CreateDialogModel m(Section(false), {});
    m.Init();
    EXPECT_EQ(ButtonsOf(m), (Buttons{false, false, false, false}));
    const std::vector<std::string> paths = Files({"a.txt", "b.txt", "c.txt"});
    ASSERT_TRUE(m.AddFileRow(paths[0]));
    // A row just added is not selected: Create comes on, while Remove and both moves stay off.
    EXPECT_EQ(ButtonsOf(m), (Buttons{true, false, false, false}));
    m.AddFileRow(paths[1]);
    m.AddFileRow(paths[2]);
    // Move Up needs the first row unselected and Move Down the last. Of three rows, {0, 2} touches
    // both ends, so neither move is allowed though Remove is. An empty selection leaves only
    // Create.
    const struct {
        std::vector<int> selected;
        Buttons buttons;
    } cases[] = {
        {{0}, {true, true, false, true}},
        {{1}, {true, true, true, true}},
        {{2}, {true, true, true, false}},
        {{0, 2}, {true, true, false, false}},
        {{}, {true, false, false, false}},
    };
    for (const auto& c : cases) {
        // SelectRows replaces the selection. If it added to it, the case {1} after {0} would still
        // hold row 0 and Move Up would be off.
        m.SelectRows(c.selected);
        EXPECT_EQ(ButtonsOf(m), c.buttons) << c.selected.size();
    }
}

TEST_F(CreatePdfDialog, MovingAndRemovingRowsKeepTheirOrderAndSelection)
{
    CreateDialogModel m(Section(true), Files({"r0.txt", "r1.txt", "r2.txt", "r3.txt", "r4.txt"}));
    m.Init();
    // Rows 2 and 3 move as a block. The first Move Up gives r0 r2 r3 r1 r4, the second r2 r3 r0 r1
    // r4, and the selection travels with them to 0 and 1.
    m.SelectRows({2, 3});
    m.OnMoveUp();
    m.OnMoveUp();
    EXPECT_EQ(Names(m), (std::vector<std::string>{"r2.txt", "r3.txt", "r0.txt", "r1.txt", "r4.txt"}));
    EXPECT_EQ(m.SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(m.Buttons().moveUp);
    m.OnMoveDown();
    EXPECT_EQ(Names(m), (std::vector<std::string>{"r0.txt", "r2.txt", "r3.txt", "r1.txt", "r4.txt"}));
    EXPECT_EQ(m.SelectedRows(), (std::vector<int>{1, 2}));

    // Removes r1 and r4, now the last two rows. Index 3 no longer exists, so the selection falls
    // back to the new last row, 2.
    m.SelectRows({3, 4});
    m.OnRemove();
    EXPECT_EQ(Names(m), (std::vector<std::string>{"r0.txt", "r2.txt", "r3.txt"}));
    EXPECT_EQ(m.SelectedRows(), (std::vector<int>{2}));
    // Here the removed index still exists afterwards, so the selection stays at 0, which is now
    // r2.
    m.SelectRows({0});
    m.OnRemove();
    EXPECT_EQ(Names(m), (std::vector<std::string>{"r2.txt", "r3.txt"}));
    EXPECT_EQ(m.SelectedRows(), (std::vector<int>{0}));
}

TEST_F(CreatePdfDialog, OutputPlacesFollowTheMode)
{
    // "stored" is the place kept in the section and "shown" the index the dialog selects. The
    // third place is offered only when not combining, so a stored 2 falls back to 0 in Combine
    // Files, as the out-of-range 9 does in Create PDF Files.
    const struct {
        bool combine;
        int stored;
        std::vector<std::string> items;
        int shown;
    } cases[] = {
        {true, 2, {"Ask when creating PDFs", "Specific folder"}, 0},
        {true, 1, {"Ask when creating PDFs", "Specific folder"}, 1},
        {false, 2, {"Ask when creating PDFs", "Specific folder", "Same folder as original"}, 2},
        {false, 9, {"Ask when creating PDFs", "Specific folder", "Same folder as original"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.combine) + " " + std::to_string(c.stored));
        CreateDialogModel m(Section(c.combine, c.stored), {});
        m.Init();
        EXPECT_EQ(m.Caption(), c.combine ? "Combine Files" : "Create PDF Files");
        EXPECT_EQ(m.PlaceItems(), c.items);
        EXPECT_EQ(m.PlaceSelection(), c.shown);
        // Browse is on only while "Specific folder", index 1, is selected.
        EXPECT_EQ(m.Buttons().browse, c.shown == 1);
    }
}

TEST_F(CreatePdfDialog, SpecificFolderNeedsBrowseBeforeCreate)
{
    // The section starts with place 0 and preset 1, both different from what is chosen below, so a
    // value stored too early would show.
    const ASCab section = Section(false, 0);
    VqASCabPutInt(section, "kCreatePDFConversionPreset", 1);
    CreateDialogModel m(section, Files({"a.txt", "b.txt"}));
    m.Init();
    EXPECT_EQ(m.Preset(), 1);
    m.SelectPlace(1);
    m.SelectPreset(2);
    m.SetOpenAfter(true);
    // A refused Create must leave everything as it was: the rows stay, Files() is still empty and
    // the section keeps place 0, although the model already has place 1 selected.
    EXPECT_FALSE(m.OnCreate());
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"!!! Destination folder was not selected. !!!"}));
    EXPECT_EQ(Names(m), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(m.Files().empty());
    EXPECT_EQ(VqASCabGetInt(section, "kCreatePDFOutputDirType", -1), 0);

    // Not an empty string, so that the check after the first browse proves the hook was called and
    // was given an empty start folder.
    std::string started = "unset";
    vq::ui::SetFolderDialogHook([&](const std::string& start, std::string& chosen) {
        started = start;
        // The trailing slash is deliberate: the model is expected to keep the folder without it.
        chosen = dir.str() + "/Out/";
        return true;
    });
    EXPECT_EQ(m.FolderShown(), "");
    m.OnBrowse();
    EXPECT_EQ(started, "");
    EXPECT_EQ(m.Folder(), dir.str() + "/Out");
    // The dialog shows the folder chosen while "Specific folder" is chosen.
    EXPECT_EQ(m.FolderShown(), dir.str() + "/Out");
    // Another place only hides the folder. The model still holds it, which is why the next browse
    // starts there.
    m.SelectPlace(0);
    EXPECT_EQ(m.FolderShown(), "");
    m.SelectPlace(1);
    m.OnBrowse();
    EXPECT_EQ(started, dir.str() + "/Out");
    ASSERT_TRUE(m.OnCreate());
    EXPECT_EQ(m.Files(), (std::vector<std::string>{dir.str() + "/a.txt", dir.str() + "/b.txt"}));
    // The choices reach the section only with a successful Create. The default of -1 tells a
    // missing key from a stored 0.
    EXPECT_EQ(VqASCabGetInt(section, "kCreatePDFOutputDirType", -1), 1);
    EXPECT_EQ(VqASCabGetInt(section, "kCreatePDFConversionPreset", -1), 2);
    EXPECT_EQ(VqASCabGetBool(section, "kCreatePDFOpenAfterCreation", 0), 1);
}

TEST_F(CreatePdfDialog, AddFilesListsEveryChosenFileWithItsSize)
{
    // 1023 bytes is one short of a kilobyte, so plain division would show 0 KB; 1 << 20 bytes
    // divides evenly to 1024 KB.
    const std::string small = dir.write("small.jpeg", std::string(1023, 'x')).string();
    const std::string big = dir.write("big.jpe", std::string(1 << 20, 'x')).string();
    const std::string missing = dir.str() + "/gone.txt";
    std::vector<vq::ui::FileDialogOptions> asked;
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        asked.push_back(o);
        // The missing path stands between two good ones, to show that a file that cannot be opened
        // is reported and skipped without ending the loop over the rest.
        paths = {small, missing, big};
        return true;
    });
    for (bool combine : {false, true}) {
        SCOPED_TRACE(combine);
        // The host's log lasts through both passes; without clearing it the second pass would also
        // count the first one's alert.
        State().log.clear();
        CreateDialogModel m(Section(combine), {});
        m.Init();
        m.OnAddFiles();
        ASSERT_EQ(m.Rows().size(), 2u);
        EXPECT_EQ(m.Rows()[0].name, "small.jpeg");
        EXPECT_EQ(m.Rows()[0].size, "1 KB") << "a file with bytes in it never shows 0";
        EXPECT_EQ(m.Rows()[0].path, small);
        EXPECT_EQ(m.Rows()[1].size, "1024 KB");
        EXPECT_EQ(Alerts(), (std::vector<std::string>{"Cannot open the file " + missing + "."}));
        ASSERT_FALSE(asked.empty());
        const vq::ui::FileDialogOptions& o = asked.back();
        EXPECT_TRUE(o.multiple);
        EXPECT_FALSE(o.save);
        // The bars on both sides make this match the whole pattern list of one filter entry, not a
        // part of a longer one.
        EXPECT_NE(o.filter.find("|*.jpg;*.jpeg;*.jpe|"), std::string::npos);
        // PDF files are offered as input only when combining.
        EXPECT_EQ(o.filter.find("PDF Files (*.pdf)|*.pdf|") != std::string::npos, combine);
    }
}

// Whole kilobytes, and only an empty file shows none.
TEST(CreatePdfSizeText, AFileWithBytesNeverShowsZero)
{
    // The size is cut down to whole kilobytes, not rounded up: 1025 gives 1 KB. Only 1 to 1023
    // bytes are raised, from 0 to 1.
    const std::pair<unsigned long long, const char*> sizes[] = {
        {0, "0 KB"}, {1, "1 KB"}, {979, "1 KB"}, {1024, "1 KB"}, {1025, "1 KB"}, {2048, "2 KB"}, {1 << 20, "1024 KB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(v5createpdf::SizeText(bytes), text) << bytes << " bytes";
}

// ---- The ribbon entries ---------------------------------------------------

class CreatePdfShell : public CreatePdfTest {
protected:
    void SetUp() override
    {
        CreatePdfTest::SetUp();
        // Panels are keyed as "category|panel". Init looks for Tools on the Home tab and places
        // Convert right after it, so index 4 here leads to the 5 checked in the log.
        State().panels.insert("AVRibbon:Categories:Home|AVRibbon:Panel:Tools");
        State().panelIndexes["AVRibbon:Categories:Home|AVRibbon:Panel:Tools"] = 4;
        State().modelledPanels.insert("AVRibbon:Panel:Convert");
    }
    void TearDown() override
    {
        // The reader is set through a free function and would otherwise carry one test's picture
        // answer into the next.
        v5createpdf::SetClipboardReader(nullptr);
        CreatePdfTest::TearDown();
    }
    // What an element shows: "button Create PDF [Ctrl+N] small list 1 large
    // list 1 in AVRibbon:Panel:Convert under ..." style, for comparing.
    static std::string Shows(const FakeRibbonElement& e)
    {
        std::string text = e.kind + " " + e.name + " \"" + e.caption + "\"";
        if (!e.parent.empty())
            text += " under " + e.parent;
        if (!e.accelerator.empty())
            text += " " + e.accelerator;
        // A negative index means no image. Zero is a real one, used by Combine Files, so the test
        // has to be >= 0.
        if (e.smallImage >= 0)
            text += " small " + State().smallImages[static_cast<std::size_t>(e.smallImage)];
        if (e.largeImage >= 0)
            text += " large " + State().largeImages[static_cast<std::size_t>(e.largeImage)];
        if (!e.tooltip.empty())
            text += " tip \"" + e.tooltip + "\"";
        return text;
    }
    // Lists the panel's live elements in the order the host recorded them. Items nested under a
    // button carry the panel's name too, so they appear beside it; destroyed ones are left out.
    std::vector<std::string> Convert() const
    {
        std::vector<std::string> shown;
        for (const FakeRibbonElement& e : State().ribbon)
            if (e.panel == "AVRibbon:Panel:Convert" && !e.destroyed)
                shown.push_back(Shows(e));
        return shown;
    }
};

TEST_F(CreatePdfShell, ConvertPanelEntriesFollowTheToolsPanel)
{
    ASSERT_EQ(v5createpdf::Init(), 1);
    bool inserted = false;
    for (const std::string& line : State().log)
        inserted = inserted || line == "insert panel AVRibbon:Panel:Convert at 5 \"Convert\" with icon";
    EXPECT_TRUE(inserted);
    EXPECT_EQ(Convert(),
              (std::vector<std::string>{
                  "button AVRibbon:Panel:Convert:Create \"Create PDF\" Ctrl+N small list 1 large list 1 tip \"Create PDF\"",
                  "label AVRibbon:Convert:CreateLabel \"Create PDF\" under AVRibbon:Panel:Convert:Create",
                  "button AVRibbon:Convert:Create:PDFFromFile \"From File\" under AVRibbon:Panel:Convert:Create small "
                  "list 1 large list 1 tip \"From File\"",
                  "button AVRibbon:Convert:Create:PDFFromClipboard \"From Clipboard\" under "
                  "AVRibbon:Panel:Convert:Create small list 3 large list 3 tip \"From Clipboard\"",
                  "button AVRibbon:Panel:Convert:Combine \"Combine Files\" Ctrl+Shift+N small list 0 large list 0 tip "
                  "\"Combine Files\"",
              }));
    const FakeRibbonElement* create = RibbonElement("AVRibbon:Panel:Convert:Create");
    const FakeRibbonElement* fromFile = RibbonElement("AVRibbon:Convert:Create:PDFFromFile");
    const FakeRibbonElement* combine = RibbonElement("AVRibbon:Panel:Convert:Combine");
    // Stops here if an element is missing, as the lines below dereference all three.
    ASSERT_TRUE(create && fromFile && combine);
    // The Create button and its From File item run the same command.
    EXPECT_EQ(create->execute, &v5createpdf::OpenCreateDialog);
    EXPECT_EQ(fromFile->execute, &v5createpdf::OpenCreateDialog);
    EXPECT_EQ(combine->execute, &v5createpdf::OpenCombineDialog);
    // Shows() leaves the description out, so it is checked by itself.
    EXPECT_EQ(combine->description,
              "Convert and combine a collection of different types of files into the one PDF document.");
}

TEST_F(CreatePdfShell, ACreateButtonMadeFirstIsUsedNotDoubled)
{
    const ASAtom home = VqASAtomFromString("AVRibbon:Categories:Home");
    const ASAtom convert = VqASAtomFromString("AVRibbon:Panel:Convert");
    // Builds the Convert panel and a bare Create button before Init runs, as if something else had
    // made them first.
    ASSERT_NE(VqAVRibbonInsertPanel(5, VqAVAppGetRibbonBar(), home, convert, "Convert", nullptr), nullptr);
    const AVRibbonKitElement kit = VqAVRibbonButtonNew("Create PDF", 0, -1);
    ASSERT_NE(VqAVRibbonAddPanelElement(VqAVAppGetRibbonBar(), home, convert,
                                        VqASAtomFromString("AVRibbon:Panel:Convert:Create"), kit),
              nullptr);

    ASSERT_EQ(v5createpdf::Init(), 1);
    const std::vector<std::string> shown = Convert();
    // Four entries, not five: the existing button is kept and no label is added. It gains the
    // shortcut and the command but no images or tooltip.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "button AVRibbon:Panel:Convert:Create \"Create PDF\" Ctrl+N");
    // rfind with position 0 tests for a prefix, so only the kind and name are compared here.
    EXPECT_EQ(shown[1].rfind("button AVRibbon:Convert:Create:PDFFromFile", 0), 0u);
    EXPECT_EQ(shown[2].rfind("button AVRibbon:Convert:Create:PDFFromClipboard", 0), 0u);
    EXPECT_EQ(shown[3].rfind("button AVRibbon:Panel:Convert:Combine", 0), 0u);
    EXPECT_EQ(RibbonElement("AVRibbon:Panel:Convert:Create")->execute, &v5createpdf::OpenCreateDialog);
}

TEST_F(CreatePdfShell, WithoutTheHomeTabsToolsPanelNothingIsAdded)
{
    // Without Tools there is no position to insert Convert after, so Init answers 0 and adds
    // nothing.
    State().panels.clear();
    EXPECT_EQ(v5createpdf::Init(), 0);
    EXPECT_TRUE(Convert().empty());
}

bool Picture(int& w, int& h, std::vector<std::uint32_t>& pixels)
{
    w = h = 2;
    pixels.assign(4, 0);
    return true;
}
bool NoPicture(int&, int&, std::vector<std::uint32_t>&) { return false; }

TEST_F(CreatePdfShell, FromClipboardIsEnabledOnlyWithAPicture)
{
    ASSERT_EQ(v5createpdf::Init(), 1);
    const FakeRibbonElement* item = RibbonElement("AVRibbon:Convert:Create:PDFFromClipboard");
    ASSERT_TRUE(item && item->enabled);
    // The item asks the reader each time it is queried, so swapping the reader changes the answer
    // without another Init.
    v5createpdf::SetClipboardReader(&NoPicture);
    EXPECT_EQ(item->enabled(item->data), 0);
    v5createpdf::SetClipboardReader(&Picture);
    EXPECT_EQ(item->enabled(item->data), 1);
    EXPECT_EQ(RibbonElement("AVRibbon:Panel:Convert:Combine")->enabled(nullptr), 1);
}

}  // namespace
}  // namespace plugintest
