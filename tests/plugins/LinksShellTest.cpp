// The links plug-in's start-up over the recording host: the links table in
// base entry 15, the Link button in the shared Navigation panel, the link
// menu, the preference section and its default look, and the enable rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqLinksServices.h"
#include "plugins/V5Links/LinkAnnotHandler.h"
#include "plugins/V5Links/LinkTools.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "tests/plugins/LinksFixture.h"

namespace plugintest {
// Named, so that its using-directives stay out of the other tests of a
// unity build.
namespace linksshelltest {

using namespace vq::hft;

// The recording host keys a panel as its category and its own name joined by "|", so these two
// strings together form both the "add panel" log line and the State().panels entry used further
// down.
constexpr const char* kInsert = "AVRibbon:Categories:Insert";
constexpr const char* kNavigation = "AVRibbon:Panel:BookmarkLink";

class LinksShell : public LinksTest {
protected:
    // The base set-up runs before the panel name goes into the host's state. InitEdgeCases has to
    // insert the name again after it resets the host by hand.
    void SetUp() override
    {
        LinksTest::SetUp();
        State().modelledPanels.insert(kNavigation);
    }
    // Init fills this entry, so the tests that use it call Init first.
    ASCab Section() { return State().sections["kLinksPlugin"]; }
};

// Drives the plug-in through the procs it hands the host and runs firstPass without init, so the
// table has to be published by the first pass alone.
TEST_F(LinksShell, FirstPassPublishesTheLinksTableInEntry15)
{
    // Starts zeroed, so the check for non-null procs shows that PlugInMain itself filled them in.
    VqPIProcsRec procs{};
    ASSERT_EQ(v5links::PlugInMain(&procs), 1);
    ASSERT_TRUE(procs.init && procs.unload && procs.firstPass && procs.secondPass);
    ASSERT_EQ(procs.firstPass(), 1);
    HFT table = RecordingHost::Get().Base()[kLinksServicesEntry];
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], nullptr);
    // The inner static_cast makes the compiler check CreateLinkFromRect against the proc type
    // callers will use. With reinterpret_cast alone, a changed signature would still compile and
    // then be called wrongly through the table.
    EXPECT_EQ(table[kLinksCreateLinkFromRectSel],
              reinterpret_cast<HFTProc>(static_cast<CreateLinkFromRectProc>(&v5links::CreateLinkFromRect)));
    EXPECT_EQ(Slot(kLinksServicesEntry, kLinksCreateLinkFromRectSel), table[kLinksCreateLinkFromRectSel])
        << "the plug-in's own copy of the entry";
    // Until the link tools exist the slot makes nothing.
    const AVDevRect r{10, 10, 50, 30};
    // The slot is stored as a bare HFTProc and must be cast back to its real type before the call.
    reinterpret_cast<CreateLinkFromRectProc>(table[1])(FakeView(), &r);
    EXPECT_TRUE(State().undoGroups.empty());

    procs.unload();
    // Read afresh from the base, because the local table variable still holds the pointer from
    // before the unload.
    EXPECT_EQ(RecordingHost::Get().Base()[kLinksServicesEntry], nullptr) << "the table goes with the module";
}

// State().panels is left without the Navigation panel here, so Init has to add it; InitEdgeCases
// covers the panel that exists already. The first half compares what was registered, the second
// calls the registered callbacks.
TEST_F(LinksShell, InitPutsTheLinkButtonInTheNavigationPanelItMakes)
{
    ASSERT_EQ(v5links::Init(), 1);
    EXPECT_EQ(LogFrom("add panel").front(), std::string("add panel ") + kInsert + "|" + kNavigation +
                                                 " \"Navigation\" with icon");
    const FakeRibbonElement* link = RibbonElement("AVRibbon:Insert:BookmarkLink:Link");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->caption, "Link");
    EXPECT_EQ(link->tooltip, "Link");
    EXPECT_EQ(link->accelerator, "Ctrl+L");
    EXPECT_FALSE(link->showDescription);
    EXPECT_EQ(link->description,
              "Add a new link to an action that will be performed when the user clicks on the link.");
    // Image number 0 counts as an image; only a negative number fails.
    EXPECT_GE(link->smallImage, 0);
    EXPECT_GE(link->largeImage, 0);

    // For a button the caption is also the expected tooltip. The label skips the tooltip,
    // description and image checks.
    struct Sub {
        const char* name;
        const char* caption;
        const char* kind;
    } subs[] = {{"AVRibbon:Navigation:BookmarkLabel", "Link", "label"},
                {"AVRibbon:Insert:Bookmark:NewLink", "New Link", "button"},
                {"AVRibbon:Insert:Link:WebLink", "Create Weblinks...", "button"},
                {"AVRibbon:Insert:Link:PageLink", "Auto Page Links...", "button"},
                {"AVRibbon:Insert:Link:KeywordLink", "Auto Keyword Links...", "button"}};
    for (const Sub& s : subs) {
        SCOPED_TRACE(s.name);
        const FakeRibbonElement* e = RibbonElement(s.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->parent, "AVRibbon:Insert:BookmarkLink:Link");
        EXPECT_EQ(e->caption, s.caption);
        EXPECT_EQ(e->kind, s.kind);
        if (e->kind == std::string("button")) {
            EXPECT_TRUE(e->showDescription);
            EXPECT_EQ(e->tooltip, s.caption);
            EXPECT_FALSE(e->description.empty());
            EXPECT_GE(e->smallImage, 0);
        }
    }

    // Every item runs a command while the document allows changes; Link
    // and New Link make "EditLink" the active tool for a new link.
    int pd = 0;
    // The address of a local int serves as a non-null document handle. There is no document behind
    // it, so nothing called in this loop may read through it.
    State().activePDDoc = reinterpret_cast<PDDoc>(&pd);
    for (const FakeRibbonElement& e : State().ribbon) {
        if (e.kind != "button" || e.panel != kNavigation)
            continue;
        SCOPED_TRACE(e.name);
        const bool linkTool = e.name == "AVRibbon:Insert:BookmarkLink:Link" || e.name == "AVRibbon:Insert:Bookmark:NewLink";
        // -1 sets every permission bit and 0 clears them all. An item with no enabled callback
        // would pass the second check, since the && gives false, but it fails the first.
        State().permissions = -1;
        EXPECT_TRUE(e.enabled && e.enabled(e.data));
        State().permissions = 0;
        EXPECT_FALSE(e.enabled && e.enabled(e.data));
        EXPECT_NE(e.execute, nullptr);
        if (!linkTool)
            continue;
        // Both are cleared for each button, so the second link button cannot pass on what the
        // first one left behind.
        State().activeTool = nullptr;
        v5links::SetNewLinkPending(false);
        e.execute(e.data);
        EXPECT_EQ(State().activeTool, v5links::EditLinkTool());
        EXPECT_TRUE(v5links::NewLinkPending());
        EXPECT_FALSE(e.marked(e.data)) << "checked only for the Link and page-link tools";
    }
}

// Two start-ups in one test. The fixture's set-up runs once per test, so the second block relies
// on the manual restart between them.
TEST_F(LinksShell, InitEdgeCases)
{
    {
        SCOPED_TRACE("no Insert category: init answers 0 and registers nothing");
        State().missingCategories.insert(kInsert);
        EXPECT_EQ(v5links::Init(), 0);
        EXPECT_TRUE(LogFrom("section").empty());
        EXPECT_TRUE(LogFrom("annotation handler").empty());
        EXPECT_TRUE(LogFrom("new menu").empty());
        EXPECT_EQ(RibbonElement("AVRibbon:Insert:BookmarkLink:Link"), nullptr);
    }
    RecordingHost::Get().Reset();
    v5links::ResetPlugIn();
    // The handshake is built again from the host's Base() after the reset, and SetupSDK has to
    // accept it before Init is called a second time.
    handshake = VqPIHandshakeRec{nullptr, nullptr, RecordingHost::Get().Base(), nullptr, nullptr};
    ASSERT_TRUE(v5links::SetupSDK(kVqPISDKVersion, &handshake));
    State().modelledPanels.insert(kNavigation);
    {
        SCOPED_TRACE("the bookmarks plug-in's panel and sub-cabs there already");
        State().panels.insert(std::string(kInsert) + "|" + kNavigation);
        // The prepared section holds three situations at once: KW exists with a foreign key,
        // kDefaultProperties exists with only W, and PL is absent. Init must keep the first,
        // complete the second and create the third.
        const ASCab section = VqASCabNew();
        State().sections["kLinksPlugin"] = section;
        const ASCab kw = VqASCabNew();
        VqASCabPutInt(kw, "kKeep", 7);
        VqASCabPutCab(section, "KW", kw);
        const ASCab defaults = VqASCabNew();
        VqASCabPutInt(defaults, "W", 3);
        VqASCabPutCab(section, "kDefaultProperties", defaults);

        ASSERT_EQ(v5links::Init(), 1);
        EXPECT_TRUE(LogFrom("add panel").empty()) << "no second panel";
        ASSERT_NE(RibbonElement("AVRibbon:Insert:BookmarkLink:Link"), nullptr);
        // The fallback is 0, so a KW cab replaced by an empty one would read 0 instead of 7.
        EXPECT_EQ(VqASCabGetInt(VqASCabGetCab(section, "KW"), "kKeep", 0), 7);
        ASSERT_NE(VqASCabGetCab(section, "PL"), nullptr);
        const ASCab kept = VqASCabGetCab(section, "kDefaultProperties");
        // 3 differs from the built-in width of 1 that FreshSectionGetsTheDefaultLook expects, so
        // an overwritten value would show.
        EXPECT_EQ(VqASCabGetInt(kept, "W", 0), 3) << "a default present stays";
        EXPECT_STREQ(VqASCabGetString(kept, "H"), "N") << "a missing default is filled";
        EXPECT_EQ(LogFrom("annotation handler").front(), "annotation handler Link");
    }
}

TEST_F(LinksShell, FreshSectionGetsTheDefaultLook)
{
    ASSERT_EQ(v5links::Init(), 1);
    const ASCab defaults = VqASCabGetCab(Section(), "kDefaultProperties");
    ASSERT_NE(defaults, nullptr);
    EXPECT_STREQ(VqASCabGetString(defaults, "H"), "N");
    EXPECT_STREQ(VqASCabGetString(defaults, "S"), "S");
    EXPECT_EQ(VqASCabGetInt(defaults, "W", 0), 1);
    // The expected red and green are 0, so the fallback is -1: a missing key then fails instead of
    // passing as a stored 0. With blue at 1, the default colour is pure blue.
    EXPECT_EQ(VqASCabGetDouble(defaults, "RedValue", -1), 0.0);
    EXPECT_EQ(VqASCabGetDouble(defaults, "GreenValue", -1), 0.0);
    EXPECT_EQ(VqASCabGetDouble(defaults, "BlueValue", -1), 1.0);
    ASSERT_NE(VqASCabGetCab(Section(), "KW"), nullptr);
    ASSERT_NE(VqASCabGetCab(Section(), "PL"), nullptr);
}

// Every item but Delete is a host command: deleting a link is the
// plug-in's own change, one step of its undo.
TEST_F(LinksShell, LinkMenuHoldsTheHostCommandsInOrderAndItsOwnDelete)
{
    ASSERT_EQ(v5links::Init(), 1);
    std::vector<std::string> items;
    // Keeps the text before " to " and, if there is one, the part from " command " on, dropping
    // what lies between. The ZoomIn line thus becomes: add item ZoomIn "Zoom In" command 33013.
    // The log is in call order, so the comparison checks the order in which items were added.
    for (const std::string& line : State().log)
        if (line.find(" to AVAnnotHandlerLinkMenu ") != std::string::npos)
            items.push_back(line.substr(0, line.find(" to ")) +
                            (line.find(" command ") != std::string::npos ? line.substr(line.find(" command ")) : ""));
    EXPECT_EQ(items, (std::vector<std::string>{
                         "add item AddNote \"Add Note\" command 32891", "add item AddBookmark \"Add Bookmark\" command 115",
                         "add item  \"-\"", "add item ZoomIn \"Zoom In\" command 33013",
                         "add item ZoomOut \"Zoom Out\" command 33014", "add item  \"-\"",
                         "add item Delete \"Delete\"", "add item Properties \"Properties\" command 109",
                         "add item  \"-\"", "add item Print \"Print\" command 57607",
                         "add item Search \"Find\" command 33091"}));
    EXPECT_EQ(LogFrom("add menu AVAnnotHandlerLinkMenu").size() > 0, true);
}

TEST_F(LinksShell, LinkCommandsNeedADocumentThatAllowsChanges)
{
    int pd = 0;
    // The first two cases grant every permission, so only the missing handle can cause the
    // refusal. 0x8 and ~0x8 are complements: together they show that this one bit is both enough
    // and required.
    struct Case {
        const char* name;
        bool doc;
        bool core;
        ASInt32 permissions;
        bool enabled;
    } cases[] = {{"no document", false, false, -1, false},
                 {"a document without a core document", true, false, -1, false},
                 {"no security: every bit", true, true, -1, true},
                 {"changes allowed", true, true, 0x8, true},
                 {"everything but changes", true, true, ~0x8, false},
                 {"nothing allowed", true, true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three inputs are set on each round, so no case depends on the one before it.
        State().activeDoc = c.doc ? SecondDoc() : nullptr;
        State().activePDDoc = c.core ? reinterpret_cast<PDDoc>(&pd) : nullptr;
        State().permissions = c.permissions;
        EXPECT_EQ(v5links::CanEditLinks() != 0, c.enabled);
    }
}

// GetType for the fake tools. The tool's name travels in reserved4, a field typed as a procedure
// pointer, so one plain function can answer for every case.
ASAtom ToolType(AVTool tool) { return VqASAtomFromString(reinterpret_cast<const char*>(tool->reserved4)); }

TEST_F(LinksShell, LinkButtonIsCheckedWhileTheLinkOrPageLinkToolIsActive)
{
    // EditLink is expected unchecked even though the Link button activates that very tool.
    struct Case {
        const char* tool;  // null: none
        bool checked;
    } cases[] = {{nullptr, false}, {"Hand", false}, {"EditLink", false}, {"Link", true}, {"CreatePageLink", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool ? c.tool : "no tool");
        AVToolRec tool{};
        tool.size = sizeof tool;
        tool.reserved4 = reinterpret_cast<AVRecordProc>(const_cast<char*>(c.tool));
        tool.GetType = &ToolType;
        // A null name means no active tool at all, so ToolType is not asked to make an atom from a
        // null string.
        State().activeTool = c.tool ? &tool : nullptr;
        EXPECT_EQ(v5links::IsLinkToolChecked() != 0, c.checked);
    }
    // The last tool record lived inside the loop body, so the host's pointer to it must be cleared
    // before the next call could follow it.
    State().activeTool = nullptr;
    State().activeDoc = nullptr;
    EXPECT_EQ(v5links::IsLinkToolChecked(), 0) << "without a document";
}

}  // namespace linksshelltest
}  // namespace plugintest
