// The annotations plug-in's handshake, its four procedures and what start-up
// registers, in order, with a recording host over the real core.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "tests/plugins/RecordingHost.h"

using namespace plugintest;
using vq::hft::VqASCabGetCab;
using vq::hft::VqASCabNew;
using vq::hft::VqASCabPutInt;

namespace {

// Makes MakeWindow return null for the case where the pane cannot be made. SetUp puts it back to
// false, so a case that sets it does not affect the next one.
bool gRefuseWindow = false;
// Only the address matters: it is the non-null handle MakeWindow gives out.
int gWindow = 0;

// Stands in for the real window maker. A null frame adds " no frame" to the line, so an expected
// "pane window 0 0 400 200" also proves that the plug-in passed a frame.
void* MakeWindow(void* frame, const char* caption, const AVDevRect& r)
{
    // Logged before the refusal is looked at, so a refused window still leaves its line; the
    // failed start-up case relies on finding it last.
    State().log.push_back("pane window " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                          std::to_string(r.right) + " " + std::to_string(r.bottom) + (frame ? "" : " no frame"));
    return gRefuseWindow ? nullptr : &gWindow;
}
void DestroyWindow(void*) { State().log.push_back("pane window destroyed"); }

// Placeholders for the handshake's pointers; the tests use their addresses and never their values.
int gMainWindow, gModule, gIdentity;

// Gives each test a freshly reset host and plug-in with the handshake already done, but with
// neither pass nor Init run. Tests that loop over cases call TearDown and SetUp themselves to get
// the same clean start for each case.
class V5AnnotsStartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        v5annots::ResetPlugIn();
        gRefuseWindow = false;
        // Has to be in place before Start, because Init makes the comments pane through these two
        // functions.
        v5annots::SetCommentsPaneWindowMaker(&MakeWindow, &DestroyWindow);
        handshake = VqPIHandshakeRec{&gMainWindow, &gModule, RecordingHost::Get().Base(), nullptr, &gIdentity};
        // A failure here returns from SetUp alone. The framework then skips the test body, but a
        // case loop that calls SetUp by hand would carry on with its next statement.
        ASSERT_TRUE(v5annots::SetupSDK(kVqPISDKVersion, &handshake));
    }
    void TearDown() override
    {
        // The plug-in is reset while the recording window functions and the host are still there;
        // they are withdrawn only afterwards.
        v5annots::ResetPlugIn();
        v5annots::SetCommentsPaneWindowMaker(nullptr, nullptr);
        RecordingHost::Get().Release();
    }

    // Runs the procedures in the host's order: first pass, second pass, Init. The passes must
    // return 1 even where Init is meant to fail, so they are checked here, while Init's result
    // goes back to the caller.
    static ASInt32 Start()
    {
        EXPECT_EQ(v5annots::FirstPass(), 1);
        EXPECT_EQ(v5annots::SecondPass(), 1);
        return v5annots::Init();
    }

    // A member and not a local of SetUp, so the address given to SetupSDK stays valid throughout
    // the test.
    VqPIHandshakeRec handshake{};
};

// The fourteen types in the order Init registers them, kept as text because Prefixed turns them
// into both "notify" and "unnotify" lines. Types 27, 23 and 24 also occur among the handlers'
// lines, but 1005 does not, so "notify 1005" marks where this block starts.
const std::vector<std::string> kShellNotifications = {"1005", "1008", "1003", "27", "1028", "22", "23",
                                                      "24",   "1007", "1006", "7",    "2",  "19",   "18"};

// The context menus of the last step: each made, filled (10, 9 and 6 items)
// and added to the host's menus; their items are CommentMenusFdfTest's.
const std::vector<std::string> kContextMenuHeads = {
    "new menu AVAnnotHandlerMarkupMenu \"AVAnnotHandlerMarkupMenu\"",     "add menu AVAnnotHandlerMarkupMenu at 0",
    "new menu AVAnnotHandlerAttachMenu \"AVAnnotHandlerAttachMenu\"",     "add menu AVAnnotHandlerAttachMenu at 0",
    "new menu AVAnnotHandlerFreeTextMenu \"AVAnnotHandlerFreeTextMenu\"", "add menu AVAnnotHandlerFreeTextMenu at 0"};
// Two lines for each of the three menus, one for making and one for adding it, plus their 10, 9
// and 6 items: 31 lines.
constexpr std::size_t kContextMenuLines = 6 + 10 + 9 + 6;

// The log from `from` on without the menus' item lines.
std::vector<std::string> WithoutItems(const std::vector<std::string>& log, std::size_t from)
{
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start of the line, so it is a prefix test. A
    // start index at or past the end of the log gives an empty list.
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].rfind("add item ", 0) != 0)
            out.push_back(log[i]);
    return out;
}

// What registering the thirteen annotation handlers and the caret's drawing
// record logs.
// Each text markup handler and the free-text handler first register their
// appearance writer (27) and the shut-down notice that takes it down (1002);
// the note handler the icon writer of notes and attachments (27), the reply
// removal (23, 24) and its shut-down notice.
const std::vector<std::string> kHandlerLines = {
    "section CircleAnnots",  "annotation handler Circle",    "annotation handler FileAttachment",
    "notify 27", "notify 1002", "annotation handler FreeText", "notify 27", "notify 1002", "annotation handler Highlight", "section InkAnnots",
    "annotation handler Ink", "section LineAnnots",          "section ArrowAnnots",
    "annotation handler Line", "section PolygonAnnots",      "section CloudAnnots",
    "annotation handler Polygon", "section PolylineAnnots",  "annotation handler PolyLine",
    "section SquareAnnots",  "annotation handler Square",    "notify 27", "notify 1002", "annotation handler StrikeOut",
    "notify 27", "notify 1002", "annotation handler Underline", "notify 27", "notify 23", "notify 24",
    "notify 1002", "annotation handler Text", "section MarkupAnnots",
    "annotation handler Stamp", "annotation handler Caret"};
// The registrations start-up leaves to the host's shut-down notice.
const std::vector<ASInt32> kUntilShutdown = {26, 27, 1002, 1015, 27, 1002, 27, 1002, 27, 1002, 27, 1002, 27, 23, 24, 1002};

// What registering the fifteen comment tools logs: the markup, note,
// attachment and text box tools open their sub-sections first.
const std::vector<std::string> kToolLines = {
    "section MarkupAnnots", "tool Highlight", "section MarkupAnnots", "tool Text",
    "section MarkupAnnots", "tool Underline", "section MarkupAnnots", "tool StrikeOut",
    "section MarkupAnnots", "tool FileAttachment", "tool Square", "tool Circle", "tool Line", "tool Arrow",
    "tool Polygon", "tool Cloud", "tool PolyLine", "tool Ink", "tool Eraser", "section MarkupAnnots",
    "tool FreeText"};

// The Migrate button's menu, made while the Review panel fills.
const std::vector<std::string> kMigrateMenuLines = {
    "new menu AVRibbon:Review:Review:Migrate:Menu \"Migrate Button Menu\"",
    "add item AVRibbon:Review:Review:Migrate:Menu:Export \"Export Comments\" to "
    "AVRibbon:Review:Review:Migrate:Menu at 0 flags 2 runs enabled",
    "add item AVRibbon:Review:Review:Migrate:Menu:Import \"Import Comments\" to "
    "AVRibbon:Review:Review:Migrate:Menu at 1 flags 2 runs enabled",
    "add menu AVRibbon:Review:Review:Migrate:Menu at 9999"};

// The early lines of start-up: the first section, the notifications of
// step 3, the handlers and the tools.
std::vector<std::string> EarlyLines()
{
    // The four notifications here are the first four entries of kUntilShutdown; the remaining
    // twelve come from kHandlerLines. A registration added to either block has to be added to that
    // list at the same position.
    std::vector<std::string> lines = {"section MarkupAnnots", "notify 26",   "notify 27",
                                      "notify 1002",          "notify 1015", "selection server FreeTextAnnot_TextEdit"};
    lines.insert(lines.end(), kHandlerLines.begin(), kHandlerLines.end());
    lines.insert(lines.end(), kToolLines.begin(), kToolLines.end());
    return lines;
}

// The polygon tools' menu, built after the shell notifications.
const std::vector<std::string> kPolygonMenuLines = {
    "new menu AVToolPolygonMenu \"AVToolPolygonMenu\"",
    "add item Complete \"Complete\" to AVToolPolygonMenu at 0 flags 2",
    "add item Cancel \"Cancel\" to AVToolPolygonMenu at 1 flags 2",
    "add menu AVToolPolygonMenu at 9999"};

// Turns the types into log lines, for example "notify " and "1005" into "notify 1005", keeping
// their order.
std::vector<std::string> Prefixed(const std::string& prefix, const std::vector<std::string>& items)
{
    std::vector<std::string> out;
    for (const std::string& i : items)
        out.push_back(prefix + i);
    return out;
}

}  // namespace

// Builds the expected log block by block in the order Init works, so a step that moves, repeats or
// drops out shows as a difference. The context menus are checked by count and by their first and
// last lines only.
TEST_F(V5AnnotsStartUp, InitRegistersInOrderAndUnloadTakesDownTheShellNotifications)
{
    ASSERT_EQ(Start(), 1);
    // The expected line holds the description's length and not its text. Taking the length from
    // the plug-in's own string 1045 keeps the test valid when the wording changes.
    const std::string description = std::to_string(std::string(v5annots::AnnotsString(1045)).size());
    std::vector<std::string> expected = EarlyLines();
    const std::vector<std::string> rest = {
        "insert panel AVRibbon:Review:Comment at 3 \"Comment\" with icon",
        "insert panel AVRibbon:Review:Review at 4 \"Review\" with icon",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    expected.insert(expected.end(), kMigrateMenuLines.begin(), kMigrateMenuLines.end());
    const std::vector<std::string> menus = {
        "copy menu AVToolHand",
        "add item AVToolHandInk \"Pencil\" to AVToolHand at 0 flags 2 with icon runs enabled",
        "add item Sep \"-\" to AVToolHand at 1 flags 0",
        "add menu AVToolHand at 9999",
        "copy menu AVToolHand",
        "add item AVToolHandEraser \"Pencil Eraser\" to AVToolHand at 0 flags 2 with icon runs enabled",
        "add item Sep \"-\" to AVToolHand at 1 flags 0",
        "add menu AVToolHand at 9999",
        "section kCommentsPlugin",
        "pane window 0 0 400 200",
        "add pane VqComments \"Comments\" window with icon",
        "show pane 0",
        "check box \"Comments\" -1",
        "check box tooltip \"Comments\"",
        "check box description " + description,
        "add panel AVRibbon:Categories:Home|AVRibbon:Panel:ShowHide \"Show&Hide\"",
        "add element VqComments to AVRibbon:Panel:ShowHide",
        "element execute",
        "element enabled",
        "element marked",
        "add item AVReviewBar:Comments:Menu \"Comments\" to AVReviewBar:Menu at 0 flags 0 runs enabled marked",
    };
    expected.insert(expected.end(), menus.begin(), menus.end());
    for (const std::string& n : Prefixed("notify ", kShellNotifications))
        expected.push_back(n);
    // Checked first and fatally, since the next comparison forms an iterator expected.size() lines
    // into the log. The total is the listed lines plus 31 for the context menus and 4 for the
    // polygon menu.
    ASSERT_EQ(State().log.size(), expected.size() + kContextMenuLines + kPolygonMenuLines.size());
    EXPECT_EQ(std::vector<std::string>(State().log.begin(), State().log.begin() + static_cast<long>(expected.size())),
              expected);
    // The polygon tool's menu is made between the attachment's and the
    // free text's.
    std::vector<std::string> heads(kContextMenuHeads.begin(), kContextMenuHeads.begin() + 4);
    // The first four heads cover the markup and attachment menus, two lines each. Of the polygon
    // menu only the first and last lines are wanted, as WithoutItems drops the two item lines
    // between them.
    heads.push_back(kPolygonMenuLines.front());
    heads.push_back(kPolygonMenuLines.back());
    heads.insert(heads.end(), kContextMenuHeads.begin() + 4, kContextMenuHeads.end());
    EXPECT_EQ(WithoutItems(State().log, expected.size()), heads);

    // Unload takes the fourteen down in the same order, and the pane; the
    // three of the first step and the text markup writers stay until the
    // host's shut-down notice removes the appearance writers and itself.
    State().log.clear();
    // The log was emptied just before, so the comparison below covers the whole of what Unload
    // does and any extra line fails it.
    v5annots::Unload();
    std::vector<std::string> down = Prefixed("unnotify ", kShellNotifications);
    down.push_back("pane window destroyed");
    EXPECT_EQ(State().log, down);
    // All sixteen early registrations outlive Unload: four from step 3, a 27 and 1002 pair for
    // each of the four markup and free-text handlers, and four for the note handler.
    EXPECT_EQ(RecordingHost::Get().LiveTypes(), kUntilShutdown);
    RecordingHost::Get().Broadcast(1002);
    // The shut-down broadcast takes down fifteen of the sixteen, the 1002 registrations themselves
    // included. Only 1015 remains.
    EXPECT_EQ(RecordingHost::Get().LiveTypes(), (std::vector<ASInt32>{1015}));
}

// Each case breaks one thing Init depends on and checks the result, the point where it stopped and
// what is still registered.
TEST_F(V5AnnotsStartUp, InitStopsAtEachFailureExitKeepingWhatItRegistered)
{
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing; what they change is global.
        void (*arrange)();
        const char* lastLine;  // the log's last line after the failed init
    };
    // The last line tells how far Init came. The first three cases stop after the tools and before
    // any panel is inserted. A missing review bar stops it after the pane's section is opened but
    // before the window is asked for.
    const Case cases[] = {
        {"the ribbon is not built yet", [] { RecordingHost::Get().Unbuild(545); }, "tool FreeText"},
        {"no Review tab", [] { State().hasReviewTab = false; }, "tool FreeText"},
        {"no Tools panel on the Review tab", [] { State().hasToolsPanel = false; }, "tool FreeText"},
        {"the pane window cannot be made", [] { gRefuseWindow = true; }, "pane window 0 0 400 200"},
        {"the review bar is not built yet", [] { RecordingHost::Get().Unbuild(548); }, "section kCommentsPlugin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This first TearDown answers the framework's SetUp, and the last SetUp of the loop is
        // answered by the framework's TearDown, so the calls stay paired.
        TearDown();
        SetUp();
        // Must follow SetUp, which resets the host and gRefuseWindow and would undo the
        // arrangement.
        c.arrange();
        EXPECT_EQ(Start(), 0);
        // Guards the back() call below, which is undefined on an empty log.
        ASSERT_FALSE(State().log.empty());
        EXPECT_EQ(State().log.back(), c.lastLine);
        // The same list that remains after a successful start and Unload: a failed Init does not
        // roll back its early registrations.
        EXPECT_EQ(RecordingHost::Get().LiveTypes(), kUntilShutdown);

        // Nothing of the shell was registered, so unload takes nothing down.
        State().log.clear();
        v5annots::Unload();
        // Also holds where the window was refused: no pane was made, so none is destroyed.
        EXPECT_EQ(State().log, std::vector<std::string>{});
    }
}

// Init must succeed when the ribbon already has its panels and element and the host has no menus,
// leaving out the lines that would add them again.
TEST_F(V5AnnotsStartUp, ExistingPanelsElementsAndMissingMenusAreTakenAsTheyAre)
{
    // The keys are paths joined by a bar, category then panel; the element's key below adds its
    // own name as a third part.
    State().panels = {"AVRibbon:Categories:Review|AVRibbon:Review:Comment",
                      "AVRibbon:Categories:Review|AVRibbon:Review:Review",
                      "AVRibbon:Categories:Home|AVRibbon:Panel:ShowHide"};
    State().elements = {"AVRibbon:Categories:Home|AVRibbon:Panel:ShowHide|VqComments"};
    // Without host menus there is no AVToolHand to copy and no review bar menu to add to, so both
    // groups of lines are absent from the expected log.
    State().hostMenus.clear();
    ASSERT_EQ(Start(), 1);
    std::vector<std::string> expected = EarlyLines();
    // The Migrate button's menu is made even though the Review panel already exists.
    expected.insert(expected.end(), kMigrateMenuLines.begin(), kMigrateMenuLines.end());
    const std::vector<std::string> rest = {
        "section kCommentsPlugin",
        "pane window 0 0 400 200",
        "add pane VqComments \"Comments\" window with icon",
        "show pane 0",
        "check box \"Comments\" -1",
        "check box tooltip \"Comments\"",
        "check box description " + std::to_string(std::string(v5annots::AnnotsString(1045)).size()),
        "check box destroyed",
        "element execute",
        "element enabled",
        "element marked",
    };
    // Compared with a first start, the panel and element lines are gone and "check box destroyed"
    // is new: the box is still made and set up, then discarded because the element is already
    // there.
    expected.insert(expected.end(), rest.begin(), rest.end());
    const std::vector<std::string> head(State().log.begin(), State().log.begin() + expected.size());
    EXPECT_EQ(head, expected);
    // From the first shell notification to the end there are 14 + 31 + 4 = 49 lines, so the
    // missing host menus do not change the later steps.
    EXPECT_EQ(LogFrom("notify 1005").size(),
              kShellNotifications.size() + kContextMenuLines + kPolygonMenuLines.size());
}

// The stored value replaces only the height. The width stays 400, and any height not above zero
// falls back to 200.
TEST_F(V5AnnotsStartUp, CommentsPaneStartsAtTheStoredHeightWhenItIsAboveZero)
{
    struct Case {
        const char* name;
        // Tells a section that was never stored from one that holds zero; both must give the
        // default.
        bool stored;
        ASInt32 height;
        const char* window;
    };
    const Case cases[] = {
        {"absent", false, 0, "pane window 0 0 400 200"},
        {"zero", true, 0, "pane window 0 0 400 200"},
        {"negative", true, -5, "pane window 0 0 400 200"},
        {"stored", true, 350, "pane window 0 0 400 350"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.stored) {
            // The section is placed in the host after SetUp, which resets the host, and before
            // Start, because Init reads the height when it makes the pane.
            const ASCab section = VqASCabNew();
            VqASCabPutInt(section, v5annots::kCommentsHeightKey, c.height);
            State().sections[v5annots::kCommentsSection] = section;
        }
        ASSERT_EQ(Start(), 1);
        const auto from = LogFrom("pane window");
        ASSERT_FALSE(from.empty());
        // The first matching line is the window's creation, with the height as its last number:
        // 350 for the stored case.
        EXPECT_EQ(from.front(), c.window);
    }
}

// Checks which cab a section name leads to, first with the host's sections and then without them.
// Cabs are compared by pointer, since both halves are about getting the same cab again and not an
// equal one.
TEST_F(V5AnnotsStartUp, PreferenceSectionsKeepTheirStoredNamesAndStandInsWhenTheHostHasNone)
{
    ASSERT_EQ(Start(), 1);
    const ASCab markup = State().sections.at("MarkupAnnots");
    EXPECT_EQ(v5annots::Globals().markupSection, markup);
    const ASCab highlight = v5annots::MarkupSubSection(v5annots::kHighlightSection);
    // The literal is spelled as the key is stored. Changing the spelling on either side would
    // leave settings saved under this key unread.
    EXPECT_EQ(VqASCabGetCab(markup, "HihglightAnnots"), highlight) << "the stored name keeps its spelling";
    EXPECT_EQ(v5annots::MarkupSubSection("HihglightAnnots"), highlight) << "made once";

    // Without the host's sections, an unsaved cab stands in, the same one
    // for every use of a name.
    TearDown();
    SetUp();
    // Set after SetUp, because the reset there clears it.
    State().sectionsMissing = true;
    ASSERT_EQ(Start(), 1);
    const ASCab standIn = v5annots::Globals().markupSection;
    ASSERT_NE(standIn, nullptr);
    // Asking by name again must return the cab Init kept; a fresh one each time would lose values
    // put in earlier.
    EXPECT_EQ(v5annots::PreferenceSection(v5annots::kMarkupSection), standIn);
    EXPECT_NE(v5annots::MarkupSubSection(v5annots::kTextSection), nullptr);
    // With no stored section to read, the pane opens at its default height.
    EXPECT_EQ(LogFrom("pane window").front(), "pane window 0 0 400 200");
}

// Runs the first pass alone, without Start, to show that the services are published before the
// second pass and Init.
TEST_F(V5AnnotsStartUp, FirstPassPublishesTheCommentServicesBeforeInit)
{
    HFT* base = RecordingHost::Get().Base();
    // Shows that the entry starts out empty, so the table found below was put there by the first
    // pass.
    ASSERT_EQ(base[kCommentServicesEntry], nullptr);
    ASSERT_EQ(v5annots::FirstPass(), 1);
    const HFT table = base[kCommentServicesEntry];
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(vq::hft::gTables[kCommentServicesEntry].table, table) << "the plug-in's own copy too";
    // Slot 0 stays null and selectors count from 1, so the loop starts at 1 and ends at
    // kCommentServicesSize - 1.
    EXPECT_EQ(table[0], nullptr);
    for (int s = 1; s < kCommentServicesSize; ++s)
        EXPECT_NE(table[s], nullptr) << "slot " << s;

    // A subtype the services make nothing of: the null object, false.
    const CosObj markup = reinterpret_cast<CommentMarkupSelectionProc>(table[kCommentMarkupSelectionSel])(
        FakeView(), nullptr, 0);
    EXPECT_EQ(markup.doc, nullptr);
    PDColorValue color{};
    // Called through the table with the cast a client would use; subtype 0 has no default colour,
    // which is reported as false.
    EXPECT_FALSE(reinterpret_cast<CommentGetDefaultColorProc>(table[kCommentGetDefaultColorSel])(0, &color));
    // Nothing is checked afterwards: the call only has to return when no comment is there to reply
    // to.
    reinterpret_cast<CommentReplyProc>(table[kCommentReplySel])();
}

// The module as the host loads it: only the two entry points are exported,
// and the handshake takes version 0x10000 alone, storing nothing otherwise.
TEST(V5AnnotsModule, HandshakeTakesOnlyVersion10000)
{
    const std::string path = std::string(VQ_TEST_BIN_DIR) + "/plug_ins/V5Annots.vpp";
    // RTLD_NOW resolves the module's symbols at load, so a missing one fails here with dlerror's
    // text and not later in the middle of a call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto setup = reinterpret_cast<PISetupSDKProc>(dlsym(module, "PISetupSDK"));
    const auto main = reinterpret_cast<VeltoPlugInMainProc>(dlsym(module, "VeltoPlugInMain"));
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(main, nullptr);
    // The mangled name of v5annots::Init(). A null result means the function is hidden from dlsym,
    // as everything but the two entry points should be.
    EXPECT_EQ(dlsym(module, "_ZN8v5annots4InitEv"), nullptr) << "nothing else is exported";

    // Two tables, one for each record, so that the entry filled by the first pass shows which
    // handshake the module kept. Each must be long enough to hold kCommentServicesEntry.
    HFT refusedBase[40] = {};
    HFT acceptedBase[40] = {};
    VqPIHandshakeRec refused{&gMainWindow, &gModule, refusedBase, nullptr, &gIdentity};
    VqPIHandshakeRec accepted{&gMainWindow, &gModule, acceptedBase, nullptr, &gIdentity};
    struct Case {
        const char* name;
        ASInt32 version;
    };
    // 0xFFFF and 0x10001 lie directly on either side of the accepted 0x10000, so a check that
    // accepted a range of versions would fail.
    const Case cases[] = {{"zero", 0}, {"one below", 0xFFFF}, {"one above", 0x10001},
                          {"the next major version", 0x20000}, {"negative", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setup(c.version, &refused), 0);
    }
    EXPECT_EQ(setup(kVqPISDKVersion, nullptr), 0) << "no handshake record";

    // A refused handshake stored no base table: the first pass publishes
    // into none.
    VqPIProcsRec procs{};
    // The procedures are handed out even though no handshake has been accepted yet.
    ASSERT_EQ(main(&procs), 1);
    ASSERT_NE(procs.init, nullptr);
    ASSERT_NE(procs.unload, nullptr);
    ASSERT_NE(procs.firstPass, nullptr);
    ASSERT_NE(procs.secondPass, nullptr);
    // Without a base table the first pass still reports success and simply has nowhere to publish.
    EXPECT_EQ(procs.firstPass(), 1);
    EXPECT_EQ(refusedBase[kCommentServicesEntry], nullptr);

    // Earlier refusals do not block a later valid handshake; the same module now publishes into
    // the accepted table.
    EXPECT_EQ(setup(kVqPISDKVersion, &accepted), 1);
    EXPECT_EQ(procs.firstPass(), 1);
    EXPECT_NE(acceptedBase[kCommentServicesEntry], nullptr);
    EXPECT_EQ(refusedBase[kCommentServicesEntry], nullptr);
    EXPECT_EQ(procs.secondPass(), 1);
}
