// The standard ribbon as start-up builds it: the application menu, the five
// categories and their panels where plug-ins look for them, Prepare that
// needs a document, the split buttons that show the tool in use, and the
// recent-file list behind the menu.

#include <filesystem>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/host/DocumentSupport.h"

namespace {

using namespace vq::hft;
using vq::ui::KitClass;
using vq::ui::KitElement;
namespace fs = std::filesystem;

// Builds the ribbon that start-up builds and reads it back by two routes: through the
// CVqAVRibbonBar object and its kit elements, and through the VqAVRibbon calls with atoms as keys,
// as a plug-in would. The fixture builds the panels before each test, so a test starts from a
// fresh standard ribbon. Later tests send commands, tool changes and opened files through the
// application, then check the button texts, the command table and the stored settings. Ids, titles
// and key tips are compared with literals, so a moved row or a renumbered command fails here.
ASAtom A(const std::string& text) { return VqASAtomFromString(text.c_str()); }

class StandardRibbon : public hosttest::DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The atoms come before the build and before any lookup, since the tests name the
        // categories by them.
        RibbonInitCategoryAtoms();
        // A failed build ends SetUp here, and GoogleTest then skips the test body, so no test runs
        // with a null bar.
        ASSERT_TRUE(ribbon.BuildStandardPanels());
        bar = VqAVAppGetRibbonBar();
    }

    // The Tools panel has the same name in the five categories, so the category picks the button
    // and the suffix only completes its name: "Hand" gives "AVRibbon:Panel:Tools:Hand".
    AVRibbonElement ToolsElement(ASAtom category, const char* suffix)
    {
        return VqAVRibbonGetPanelElement(bar, category, A("AVRibbon:Panel:Tools"),
                                         A(std::string("AVRibbon:Panel:Tools:") + suffix));
    }
    // The categories in tab order. gRibbonFormsAtom is left out because the standard build makes
    // no category for it.
    std::vector<ASAtom> Categories()
    {
        return {gRibbonHomeAtom, gRibbonInsertAtom, gRibbonReviewAtom, gRibbonSecureAtom, gRibbonViewAtom};
    }

    // Bound while the fixture is constructed, which works because app belongs to the base class
    // and exists by then.
    CVqAVRibbonBar& ribbon = app.AppFrame().Ribbon();
    AVRibbonBar bar = nullptr;
};

TEST_F(StandardRibbon, CategoriesAndPanelsStandWherePlugInsLookForThem)
{
    std::vector<std::string> titles, keyTips;
    for (const auto& c : ribbon.Categories()) {
        titles.push_back(c->Title());
        keyTips.push_back(c->KeyTip());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Home", "Insert and Edit", "Review", "Secure", "View"}));
    EXPECT_EQ(keyTips, (std::vector<std::string>{"H", "N", "R", "S", "W"}));
    EXPECT_EQ(VqAVRibbonGetCategory(bar, gRibbonFormsAtom), nullptr) << "Forms is there for plug-ins";

    EXPECT_EQ(VqAVRibbonPanelGetIndex(VqAVRibbonGetPanel(bar, gRibbonHomeAtom, A("AVRibbon:Panel:Tools"))), 0);
    EXPECT_EQ(VqAVRibbonPanelGetIndex(VqAVRibbonGetPanel(bar, gRibbonHomeAtom, A("AVRibbon:Panel:ShowHide"))), 1);
    // This name has no "Panel" part, unlike the two above; a lookup has to use it exactly so.
    EXPECT_EQ(VqAVRibbonPanelGetIndex(VqAVRibbonGetPanel(bar, gRibbonHomeAtom, A("AVRibbon:Home:Search"))), 2);
    std::vector<std::string> view;
    // Walks the kit's own list instead of asking by name, so an extra panel or a changed order
    // fails too.
    for (const auto& p : VqAVRibbonGetCategory(bar, gRibbonViewAtom)->kit->Panels())
        view.push_back(p->Title());
    EXPECT_EQ(view, (std::vector<std::string>{"Tools", "Page Display", "Rotate", "Make Page"}));

    // Every category has its Hand button; a search by id finds Home's.
    for (ASAtom category : Categories()) {
        AVRibbonElement hand = ToolsElement(category, "Hand");
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(hand->commandId, 33093u);
        EXPECT_GE(hand->kit->SmallImage(), 0);
        EXPECT_GE(hand->kit->LargeImage(), 0);
    }
    // The same id stands in five categories, so comparing pointers is what shows which button was
    // found.
    EXPECT_EQ(VqAVRibbonFindPanelElementByID(bar, 33093, false), ToolsElement(gRibbonHomeAtom, "Hand"));
    EXPECT_EQ(VqAVRibbonGetPanelElement(bar, gRibbonHomeAtom, A("AVRibbon:Home:Search"), A("AVRibbon:Home:Search:Find"))
                  ->commandId,
              33091u);

    // The split buttons and their drop-downs.
    AVRibbonElement zoom = ToolsElement(gRibbonViewAtom, "Zoom");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->kit->Text(), " Zoom In ");
    // Two spaces before the bracket: one belongs to the string itself, the other separates it from
    // the shortcut.
    EXPECT_EQ(zoom->kit->ToolTip(), "Zoom In  (Ctrl+J)") << "string 143 ends with a space";
    // Sixteen counts the label at index 0, so the last entry, "25%", is at index 15.
    EXPECT_EQ(zoom->kit->SubItems().size(), 16u);
    EXPECT_EQ(zoom->kit->SubItems()[0]->Class(), KitClass::Label);
    EXPECT_EQ(zoom->kit->SubItems()[15]->Text(), "25%");
    EXPECT_EQ(zoom->kit->SubItems()[15]->Id(), 33060);
    AVRibbonElement tools = ToolsElement(gRibbonInsertAtom, "Tools");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->kit->Text(), "Copy Text");
    EXPECT_EQ(tools->kit->ToolTip(), "Copy Text (Ctrl+T)");
    EXPECT_EQ(tools->kit->SubItems().size(), 5u);
    // Each item of this drop-down also has an element on the plug-in side, hence the same count as
    // in the kit; Prepare's drop-down differs there.
    EXPECT_EQ(tools->subElements.size(), 5u);

    // Undo and Redo exist for the quick access toolbar only.
    const auto& hidden = VqAVRibbonGetCategory(bar, gRibbonHomeAtom)->kit->Hidden();
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[1]->Id(), 57644);
    EXPECT_EQ(ribbon.QuickAccessCommands(), (std::vector<int>{57601, 57603, 57607, 57643, 57644}));
    // The list includes 57644, which is among the hidden elements, so FindById has to search those
    // as well as the visible panels.
    for (int id : ribbon.QuickAccessCommands())
        EXPECT_NE(ribbon.FindById(id), nullptr) << id;
    ASSERT_EQ(ribbon.TabElements().size(), 1u);
    EXPECT_EQ(ribbon.TabElements()[0]->Id(), 57664);
}

TEST_F(StandardRibbon, TheApplicationMenuHoldsItsRowsAndPrepareTakesTheFirstId)
{
    std::vector<std::string> rows;
    // Each row becomes its text, a space and its key tip, so "Save As..." with "A" reads "Save
    // As... A". One comparison then covers order, texts, key tips and the places of the
    // separators.
    for (const auto& e : ribbon.MainPanel()->Elements())
        rows.push_back(e->Class() == KitClass::Separator ? "-" : e->Text() + " " + e->KeyTip());
    EXPECT_EQ(rows, (std::vector<std::string>{"Open... O", "Save S", "Save As... A", "-", "Print... P", "Prepare F",
                                              "Document Properties... D", "-", "Close C"}));
    AVRibbonElement saveAs = VqAVRibbonFindAppMenuElementByName(bar, A("AVRibbon:Main:FileSaveAs"));
    ASSERT_NE(saveAs, nullptr);
    EXPECT_EQ(saveAs->commandId, 57604u);
    // An element keeps two key tips: the row list above shows KeyTip, "A", and this one is
    // separate from it.
    EXPECT_EQ(saveAs->kit->MenuKeyTip(), "W");

    AVRibbonElement prepare = VqAVRibbonFindAppMenuElementByName(bar, A("Prepare"));
    ASSERT_NE(prepare, nullptr);
    // Prepare has to come out at the first id of its range, since other code here addresses the
    // command as 21000. An element that drew an id earlier would move it on.
    EXPECT_EQ(prepare->commandId, 21000u) << "no element took an id from the range before it";
    EXPECT_FALSE(prepare->kit->DefaultCommand());
    ASSERT_EQ(prepare->kit->SubItems().size(), 2u);
    EXPECT_EQ(prepare->kit->SubItems()[0]->Text(), "Prepare the document for distribution");
    EXPECT_EQ(prepare->kit->SubItems()[1]->Id(), 319);
    EXPECT_EQ(prepare->subElements.size(), 1u) << "Add Form Fields went to the kit alone";
    // The lookup returns the very element that subElements owns, not a copy, so the pointer lives
    // no longer than prepare does.
    EXPECT_EQ(ribbon.FindSubItemByName(A("PrepareLabel"), prepare), prepare->subElements[0].get());

    std::vector<std::string> bottom;
    for (const auto& e : ribbon.BottomButtons())
        bottom.push_back(std::to_string(e->Id()) + " " + e->Text() + " " + e->KeyTip());
    EXPECT_EQ(bottom, (std::vector<std::string>{"137 Velto PDF Preferences I", "57665 Exit Velto PDF X"}));
    EXPECT_EQ(ribbon.RecentCaption(), "Recent Documents");
    EXPECT_EQ(ribbon.ApplicationButton().keyTip, "F");
    EXPECT_EQ(ribbon.ApplicationButton().toolTip, "Velto PDF Button");
}

TEST_F(StandardRibbon, PrepareNeedsADocument)
{
    // 21000 is Prepare's id, as the menu test checks. The state is asked for before and after a
    // document opens, so only the document can account for the change.
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    EXPECT_FALSE(commands.Update(21000).enabled);
    ASSERT_NE(Open(Write("one.pdf", hosttest::OnePagePdf())), nullptr);
    EXPECT_TRUE(commands.Update(21000).enabled);
    EXPECT_TRUE(commands.Execute(21000)) << "its procedure runs and does nothing";
}

TEST_F(StandardRibbon, TheBuildStopsWithoutASearchPanel)
{
    // A category that took the title "Home" first: Home, its Tools and its
    // Search panel cannot be made, and the build fails there.
    hosttest::FakeUi otherUi;
    // The fixture's ribbon is already built, so the failing build needs an application of its own.
    // Its UI is declared first and therefore outlives it.
    CVqAVApp other(otherUi);
    CVqAVRibbonBar& fresh = other.AppFrame().Ribbon();
    // The atom differs from Home's and only the title is the same, so the clash is over the title.
    ASSERT_NE(fresh.AddCategory(A("Test:Squatter"), "Home"), nullptr);
    EXPECT_FALSE(fresh.BuildStandardPanels());
    // The one category left is the squatter itself.
    EXPECT_EQ(fresh.Categories().size(), 1u) << "the later categories are not made";
}

TEST_F(StandardRibbon, SplitButtonsShowTheChosenTool)
{
    // Starts from another tool's id, so the check below shows that the call recorded 33095.
    gLastToolCommand = 33094;
    RibbonSelectToolButton(ribbon, 33095);
    EXPECT_EQ(gLastToolCommand, 33095);
    for (ASAtom category : Categories()) {
        AVRibbonElement tools = ToolsElement(category, "Tools");
        // 33095 belongs to the item at index 2. The button is compared with that item, so
        // description and images need no literals here.
        const KitElement& snapshot = *tools->kit->SubItems()[2];
        EXPECT_EQ(tools->kit->Text(), "Snapshot");
        EXPECT_EQ(tools->kit->ToolTip(), "Page Area Snapshot (Ctrl+G)");
        EXPECT_EQ(tools->kit->Description(), snapshot.Description());
        EXPECT_EQ(tools->kit->SmallImage(), snapshot.SmallImage());
        EXPECT_EQ(tools->kit->LargeImage(), snapshot.LargeImage());
    }
    // Ids without an item change nothing: Hand has none, Forms needs a
    // sixth item the standard drop-down lacks.
    for (ASInt32 id : {33093, 33098, 4711}) {
        // The standard drop-down has indices 0 to 4, and a sixth item would be index 5. An id
        // without an item must be dropped before it is recorded, or gLastToolCommand would no
        // longer be 33095.
        SCOPED_TRACE(id);
        RibbonSelectToolButton(ribbon, id);
        EXPECT_EQ(gLastToolCommand, 33095);
        EXPECT_EQ(ToolsElement(gRibbonViewAtom, "Tools")->kit->Text(), "Snapshot");
    }

    // 33015 and 33013 both show " Zoom In ", but the id recorded is the one passed in. Zoom Out
    // between them makes the last check a real change back.
    RibbonSelectZoomButton(ribbon, 33015);
    EXPECT_EQ(gLastZoomCommand, 33015);
    EXPECT_EQ(ToolsElement(gRibbonHomeAtom, "Zoom")->kit->Text(), " Zoom In ");
    RibbonSelectZoomButton(ribbon, 33014);
    EXPECT_EQ(gLastZoomCommand, 33014);
    EXPECT_EQ(ToolsElement(gRibbonSecureAtom, "Zoom")->kit->Text(), "Zoom Out");
    EXPECT_EQ(ToolsElement(gRibbonSecureAtom, "Zoom")->kit->ToolTip(), "Zoom Out (Ctrl+K)");
    RibbonSelectZoomButton(ribbon, 33013);
    EXPECT_EQ(ToolsElement(gRibbonSecureAtom, "Zoom")->kit->Text(), " Zoom In ");
}

ASAtom HandType(AVTool) { return VqASAtomFromString("Hand"); }
ASAtom SnapshotType(AVTool) { return VqASAtomFromString("Snapshot"); }

TEST_F(StandardRibbon, TheToolsButtonFollowsTheActiveDocumentsTool)
{
    AVToolRec hand{};
    hand.size = sizeof(AVToolRec);
    // The tool is recognised by the name its GetType returns; the other callbacks stay null.
    hand.GetType = HandType;
    AVToolRec snapshot = hand;
    snapshot.GetType = SnapshotType;
    CVqAVDoc* doc = Open(Write("one.pdf", hosttest::OnePagePdf()));
    ASSERT_NE(doc, nullptr);
    doc->SetActiveTool(&hand, 1);
    // Coming from Hand makes this a real change of tool. It reaches the ribbon through the
    // document, without a direct call to RibbonSelectToolButton.
    doc->SetActiveTool(&snapshot, 1);
    EXPECT_EQ(ToolsElement(gRibbonReviewAtom, "Tools")->kit->Text(), "Snapshot");
    EXPECT_EQ(gLastToolCommand, 33095);
    doc->SetActiveTool(&hand, 1);
    EXPECT_EQ(ToolsElement(gRibbonReviewAtom, "Tools")->kit->Text(), "Snapshot") << "Hand has no item";
}

TEST_F(StandardRibbon, RecentFilesKeepTheLastFourAndDropOneThatIsGone)
{
    std::vector<std::string> paths;
    // Five files for a list of four: opening doc5.pdf pushes doc1.pdf, paths[0], off the end.
    for (int i = 1; i <= 5; ++i) {
        const fs::path path = Write("doc" + std::to_string(i) + ".pdf", hosttest::OnePagePdf());
        paths.push_back(path.string());
        ASSERT_NE(Open(path), nullptr);
    }
    const std::vector<std::string> newest{paths[4], paths[3], paths[2], paths[1]};
    EXPECT_EQ(app.RecentFiles().Paths(), newest);
    EXPECT_EQ(ribbon.RecentFiles(), newest) << "the menu shows the list";
    // Stored names count from 1 and the list from 0: File1 holds newest[0], which is doc5.pdf.
    for (std::size_t i = 0; i < 4; ++i) {
        std::string stored;
        EXPECT_TRUE(vq::sys::ReadString(vq::sys::Hive::CurrentUser, CVqAVApp::kRecentFilesKey,
                                        "File" + std::to_string(i + 1), stored));
        EXPECT_EQ(stored, newest[i]);
    }

    // Reopening one moves it first; a file that is gone leaves the list.
    app.DocTemplate().CloseAllDocuments();
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    // 57619 is the fourth entry, here paths[1]. Moving it to the front gives the order 1, 4, 3, 2
    // in indices of paths.
    EXPECT_TRUE(commands.Execute(57619));
    EXPECT_EQ(app.RecentFiles().Paths().front(), paths[1]);
    fs::remove(paths[3]);
    // After that move paths[3] is the third entry, index 2; the assertion below guards this before
    // the command is sent.
    const std::size_t gone = 2;
    ASSERT_EQ(app.RecentFiles().Paths()[gone], paths[3]);
    ui.alerts.clear();
    // Execute still returns true, because the command was handled; the failure to open shows in
    // the alert and the shorter list.
    EXPECT_TRUE(commands.Execute(CVqAVAppFrame::kCmdRecentFileFirst + static_cast<ASInt32>(gone)));
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_NE(ui.alerts[0].find(paths[3]), std::string::npos) << "the message names the file: " << ui.alerts[0];
    EXPECT_EQ(app.RecentFiles().Paths(), (std::vector<std::string>{paths[1], paths[4], paths[2]}));
    EXPECT_EQ(ribbon.RecentFiles(), app.RecentFiles().Paths());
    EXPECT_FALSE(commands.Update(57619).enabled) << "no fourth entry now";
    std::string stored;
    // The stored list has to shrink as well. A File4 left behind would bring a fourth entry back
    // when the list is next read.
    EXPECT_FALSE(vq::sys::ReadString(vq::sys::Hive::CurrentUser, CVqAVApp::kRecentFilesKey, "File4", stored));
}

}  // namespace
