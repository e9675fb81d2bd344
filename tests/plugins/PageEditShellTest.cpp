// The page-editing plug-in's start-up over the recording host: the Insert
// tab's Pages panel and its buttons, the pages pane with its check box and
// notifications, the enable rules over permission words, and the pane
// procedures that follow each document.

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "tests/plugins/PageEditFixture.h"

// A named namespace: its using-directives stay out of the files the unity
// build compiles after this one.
namespace pageedittest {

using namespace plugintest;
using namespace pageedit;

// Start-up needs a panel to place its own by, so each test begins with the Tools panel in the
// Insert tab. An entry in panels is the category's name, a bar and the panel's name.
class PageEditShell : public PageEditTest {
protected:
    void SetUp() override
    {
        PageEditTest::SetUp();
        State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
    }
};

TEST_F(PageEditShell, StartUpPutsThePagesPanelAfterTheToolsPanelWithSevenButtons)
{
    ASSERT_EQ(pageedit::Init(), 1);
    EXPECT_EQ(LogLines("insert panel "),
              (std::vector<std::string>{"insert panel AVRibbon:Panel:PageEdit at 3 \"Pages\" with icon"}));
    EXPECT_EQ(LogLines("add navigation pane "),
              (std::vector<std::string>{"add navigation pane VqThumbnails \"Pages\" window with icon"}));

    // name is the end of the element's full name, and the rows stand in the order the buttons must
    // have in the panel. The tooltip is expected to repeat the caption. An empty accelerator means
    // none, as for Replace. built says whether the button has an execute procedure and is enabled
    // once a document with full permissions is active.
    struct Row {
        const char* name;
        const char* caption;
        const char* accelerator;
        bool built;
    } rows[] = {
        {"Insert", "Insert", "Ctrl+Shift+I", true},   {"Delete", "Delete", "Ctrl+Shift+D", true},
        {"Extract", "Extract", "Ctrl+Shift+E", true}, {"Replace", "Replace", "", true},
        {"Rotate", "Rotate", "Ctrl+Shift+R", true},  {"Split", "Split", "Ctrl+Shift+P", true},
        {"CropTool", "Crop", "Ctrl+Shift+T", true},
    };
    // -1 sets every permission bit. Permissions and document are set only after Init, so the
    // enable procedures have to read them when they are called, not at start-up.
    State().permissions = -1;
    MarkedDoc doc(2);
    State().activePDDoc = doc.pd;
    std::vector<std::string> order;
    for (const FakeRibbonElement& e : State().ribbon)
        if (e.panel == "AVRibbon:Panel:PageEdit")
            order.push_back(e.name);
    // An ASSERT because the loop reads order[0] to order[6] and pairs each with its row.
    ASSERT_EQ(order.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(order[i], std::string("AVRibbon:Panel:PageEdit:") + r.name);
        const FakeRibbonElement* e = RibbonElement(order[i]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->category, "AVRibbon:Categories:Insert");
        EXPECT_EQ(e->caption, r.caption);
        EXPECT_EQ(e->tooltip, r.caption);
        EXPECT_FALSE(e->description.empty());
        EXPECT_EQ(e->accelerator, r.accelerator);
        EXPECT_GE(e->smallImage, 0);
        // Buttons whose commands are not built stay disabled.
        EXPECT_EQ(e->execute != nullptr, r.built);
        // Has to stop the test on null, since the next line calls the procedure with the data
        // registered for the button.
        ASSERT_NE(e->enabled, nullptr);
        EXPECT_EQ(e->enabled(e->data) != 0, r.built);
    }
    EXPECT_GE(RibbonElement("AVRibbon:Panel:PageEdit:Insert")->largeImage, 0);
}

TEST_F(PageEditShell, StartUpRegistersFourNotificationsAndUnloadTakesThemBack)
{
    ASSERT_EQ(pageedit::Init(), 1);
    // The crop tool's two, then the shell's four.
    EXPECT_EQ(RecordingHost::Get().LiveTypes(), (std::vector<ASInt32>{1008, 1002, 1005, 1008, 1003, 10}));
    EXPECT_EQ(LogLines("add menu "),
              (std::vector<std::string>{"add menu Thumb:ShortMenu at 0", "add menu Thumb:LongMenu at 1"}));
    EXPECT_EQ(LogLines("check box \"Pages\"").size(), 1u);
    EXPECT_EQ(LogLines("add element VqThumbnails to AVRibbon:Panel:ShowHide").size(), 1u);
    State().permissions = -1;
    MarkedDoc doc(2);
    State().activePDDoc = doc.pd;
    EXPECT_TRUE(MenuItemEnabled("Thumb:Large:Delete"));
    EXPECT_TRUE(MenuItemEnabled("Thumb:Large:Rotate"));
    EXPECT_TRUE(MenuItemEnabled("Thumb:Large:Crop"));
    for (const char* item : {"Thumb:Large:Insert", "Thumb:Large:Replace", "Thumb:Large:Extract"})
        EXPECT_TRUE(MenuItemEnabled(item)) << item;
    // Disabled in both menus although a document is active and every permission bit is set, so the
    // cause is not a missing permission.
    EXPECT_FALSE(MenuItemEnabled("Thumb:Large:Embed"));
    EXPECT_FALSE(MenuItemEnabled("Thumb:Short:Embed"));
    pageedit::Unload();
    // An empty list means that the crop tool's two are released along with the shell's four.
    EXPECT_TRUE(RecordingHost::Get().LiveTypes().empty());
}

TEST_F(PageEditShell, PanelFollowsTheFirstAnchorThereIs)
{
    // Graphics is preferred to Text and Text to Tools, and the panel goes one place after the
    // anchor: Graphics at 4 gives 5 although Text is at 1, and Text at 1 gives 2 although Tools is
    // at 0. With no anchor or no Insert tab, Init returns 0 and inserts nothing.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, ASInt32>> anchors;
        bool insertTab;
        ASInt32 started;
        std::string inserted;
    } cases[] = {
        {"graphics first", {{"AVRibbon:Insert:Graphics", 4}, {"AVRibbon:Insert:Text", 1}}, true, 1,
         "insert panel AVRibbon:Panel:PageEdit at 5 \"Pages\" with icon"},
        {"text without graphics", {{"AVRibbon:Insert:Text", 1}, {"AVRibbon:Panel:Tools", 0}}, true, 1,
         "insert panel AVRibbon:Panel:PageEdit at 2 \"Pages\" with icon"},
        {"no anchor", {}, true, 0, ""},
        {"no Insert tab", {{"AVRibbon:Panel:Tools", 0}}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host and the plug-in keep separate state, and both have to start afresh for each
        // row. This also drops the Tools panel from SetUp, which would otherwise serve as an
        // anchor in the row that must have none.
        RecordingHost::Get().Reset();
        pageedit::ResetPlugIn();
        for (const auto& [panel, index] : c.anchors) {
            State().panels.insert("AVRibbon:Categories:Insert|" + panel);
            State().panelIndexes["AVRibbon:Categories:Insert|" + panel] = index;
        }
        // This row still has its Tools anchor in panels, so the missing category alone has to stop
        // start-up.
        if (!c.insertTab)
            State().missingCategories.insert("AVRibbon:Categories:Insert");
        EXPECT_EQ(pageedit::Init(), c.started);
        const auto inserted = LogLines("insert panel ");
        EXPECT_EQ(inserted.empty() ? "" : inserted.front(), c.inserted);
        // Runs after a failed Init as well, so Unload has to cope with a start-up that stopped
        // early.
        pageedit::Unload();
    }
}

TEST_F(PageEditShell, ExistingPanelIsReusedAndAPaneWithoutWindowFailsStartUp)
{
    // Tools from SetUp is there too, so a new panel could be inserted. The plug-in must find its
    // own panel instead and add the buttons to that.
    State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:PageEdit");
    ASSERT_EQ(pageedit::Init(), 1);
    EXPECT_TRUE(LogLines("insert panel ").empty());
    EXPECT_NE(RibbonElement("AVRibbon:Panel:PageEdit:Delete"), nullptr);
    pageedit::Unload();

    // A second start-up within one test needs both resets, and then the anchor again, so that the
    // null window is the only reason left for Init to fail.
    RecordingHost::Get().Reset();
    pageedit::ResetPlugIn();
    State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
    SetPaneWindowMaker([](void*, const char*) -> void* { return nullptr; }, nullptr);
    EXPECT_EQ(pageedit::Init(), 0);
}

TEST_F(PageEditShell, EnableRulesOverPermissionWords)
{
    MarkedDoc doc(1);
    // Editing passes with the assemble word or the modify word; extracting passes with assemble
    // but not with modify alone. The two combined make 0xFFFFF528, which is still short of every
    // bit. The row without a document keeps all bits set, so only the absent document can turn its
    // answers to false.
    struct Case {
        const char* name;
        bool document;
        ASUns32 p;
        bool edit, extract;
    } cases[] = {
        {"no security", true, 0xFFFFFFFFu, true, true},
        {"assemble only", true, 0xFFFFF400u, true, true},
        {"assemble and modify, not everything", true, 0xFFFFF400u | 0xFFFFF128u, true, true},
        {"modify only", true, 0xFFFFF128u, true, false},
        {"read only", true, 0xFFFFF0C4u, false, false},
        {"no document", false, 0xFFFFFFFFu, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().activePDDoc = c.document ? doc.pd : nullptr;
        // p is unsigned so that the words can be written in hex. 0xFFFFFFFF becomes the -1 that
        // the other tests use for full permissions.
        State().permissions = static_cast<ASInt32>(c.p);
        EXPECT_EQ(CanEditPages() != 0, c.edit);
        EXPECT_EQ(CanExtractPages() != 0, c.extract);
    }
}

TEST_F(PageEditShell, PaneFollowsPageModeAndEachDocumentsChoice)
{
    ASSERT_EQ(pageedit::Init(), 1);
    navpane::CNavigationPane& pane = PagesPane();
    const AVDoc first = State().activeDoc;
    const AVDoc second = SecondDoc();
    // count comes first because indexing a map adds an entry for an absent key, and a mere
    // question must not create one.
    const auto known = [](AVDoc d) {
        return State().docCabs.count(d) && vq::hft::VqASCabKnown(State().docCabs[d], "kUseThumbs");
    };

    {
        MarkedDoc thumbs(1, {}, "/PageMode /UseThumbs");
        State().activePDDoc = thumbs.pd;
        pane.SyncOnOpen(first);
        EXPECT_TRUE(NavigationPaneShown("VqThumbnails"));
    }
    {
        // The block before left the pane shown, so this proves that opening a document with
        // another PageMode hides it again.
        MarkedDoc outlines(1, {}, "/PageMode /UseOutlines");
        State().activePDDoc = outlines.pd;
        pane.SyncOnOpen(first);
        EXPECT_FALSE(NavigationPaneShown("VqThumbnails"));
    }
    {
        MarkedDoc plain(1);
        State().activeDoc = second;
        State().activePDDoc = plain.pd;
        pane.SyncOnOpen(second);
        EXPECT_FALSE(known(second)) << "no PageMode leaves the key unset";
    }

    // The user switches the pane on for the second document only.
    pane.Toggle();
    EXPECT_TRUE(NavigationPaneShown("VqThumbnails"));
    EXPECT_TRUE(pane.IsShown());
    pane.SyncOnActivate(first);
    EXPECT_FALSE(NavigationPaneShown("VqThumbnails"));
    pane.SyncOnActivate(second);
    EXPECT_TRUE(NavigationPaneShown("VqThumbnails"));
    pane.Toggle();
    EXPECT_FALSE(NavigationPaneShown("VqThumbnails"));

    // Switched on again so that DropOnClose has a shown pane to hide.
    pane.Toggle();
    pane.DropOnClose(second);
    EXPECT_FALSE(NavigationPaneShown("VqThumbnails"));

    // Without a document the check box only hides the pane.
    pane.SyncOnActivate(second);
    State().activeDoc = nullptr;
    pane.Toggle();
    EXPECT_FALSE(NavigationPaneShown("VqThumbnails"));
    // Puts back the active document that the fixture started with.
    State().activeDoc = first;
}

}  // namespace pageedittest
