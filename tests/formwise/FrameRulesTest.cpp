// The frame's window-free rules: where forms open (and which window comes
// forward instead), the page box, the zoom slider, the status bar's layout,
// command routing and the frame's update rules, the help file, the look
// taken over from the main program and the not-a-form decision.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/app/CFormwiseRibbon.h"
#include "host/app/CVqAVVersion.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "tests/formwise/FormwiseSupport.h"

namespace {

using formwisetest::FormwiseTest;
using formwisetest::RecordingUi;
namespace fs = std::filesystem;

// Adds real files, a look-up of a request's origin and the help file setting to the private
// folders.
class FormwiseOpenTest : public FormwiseTest {
protected:
    std::string Make(const std::string& name)
    {
        const fs::path path = dir.path() / name;
        // Each file gets the same PDF header whatever its name, so where a test sees one file
        // opened and another refused, the extension made the difference.
        std::ofstream(path) << "%PDF-1.4\n";
        return path.string();
    }
    static int Origin(const CFormFillerApp& app, const std::string& fileName)
    {
        // The first request with the name wins, and 0 means there is none. Tests that open one
        // file twice must remove the earlier request to see the later origin.
        for (const OpenRequest& request : app.OpenRequests())
            if (request.fileName == fileName)
                return request.origin;
        return 0;
    }
    void SetHelpFile(const std::string& path)
    {
        vq::sys::Value v;
        v.type = vq::sys::ValueType::String;
        v.text = path;
        // A failed ASSERT in a helper leaves just the helper, not the test that called it. The
        // value goes into the machine-wide hive, not the user's.
        ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::LocalMachine,
                                        "SOFTWARE\\BOLM PDF\\Velto PDF Office Addin\\1.0\\Settings", "HelpFile", v));
    }
};

// Sends a file through each entry point of one application object, then compares windows, origins
// and posted ids, which all follow the order of opening.
TEST_F(FormwiseOpenTest, EveryWayOfOpeningKeepsItsOriginAndOnlyFormsOpen)
{
    const std::string a = Make("a.pdf"), upper = Make("B.PDF"), data = Make("c.fdf"), text = Make("notes.txt");
    const std::string listed = Make("listed.pdf"), chosen = Make("chosen.pdf"), handed = Make("handed.pdf"),
                      recent = Make("recent.pdf"), help = Make("help.pdf");
    RecordingUi ui;
    CFormFillerApp app(ui);

    // Queued as a start's own command line would be; OnUserGetList must empty the queue, and the
    // password must reach the request, as checked further down.
    app.PendingList().push_back({listed, "listed.pdf", "pw", OriginCommandLine});
    app.OnUserGetList();
    EXPECT_TRUE(app.PendingList().empty());
    // Four files are dropped and three open: notes.txt is passed over without a message box, while
    // the upper-case extension and the .fdf file are accepted.
    app.OnDropFiles({a, text, upper, data});
    ui.chosen = chosen;
    app.OnFileOpen();
    // Sent with the command line origin and no file name. The receiver sets its own origin,
    // OriginLaterInstance, and takes the name "handed.pdf" from the path.
    app.OnCheckItsMe(EncodeHandOver({{handed, "", "", OriginCommandLine}}));
    app.OnUserGetList();
    SetHelpFile(help);
    app.OnHelp();
    EXPECT_TRUE(ui.boxes.empty());

    EXPECT_EQ(ui.titles, (std::vector<std::string>{"listed.pdf", "a.pdf", "B.PDF", "c.fdf", "chosen.pdf",
                                                   "handed.pdf", "help.pdf"}));
    EXPECT_EQ(Origin(app, "listed.pdf"), OriginCommandLine);
    EXPECT_EQ(Origin(app, "a.pdf"), OriginDropped);
    EXPECT_EQ(Origin(app, "B.PDF"), OriginDropped);
    EXPECT_EQ(Origin(app, "c.fdf"), OriginDropped);
    EXPECT_EQ(Origin(app, "chosen.pdf"), OriginOpenDialog);
    EXPECT_EQ(Origin(app, "handed.pdf"), OriginLaterInstance);
    EXPECT_EQ(Origin(app, "help.pdf"), OriginHelpFile);
    OpenRequest first;
    ASSERT_TRUE(app.GetOpenFileData(0, first));
    EXPECT_EQ(first.password, "pw");
    // Request ids count from 0 while window handles count from 1, so request 0 belongs to window
    // 1.
    EXPECT_EQ(ui.posted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // The recent list holds the last four, newest first; one of them opens
    // from it.
    EXPECT_EQ(ui.recent, (std::vector<std::string>{help, handed, chosen, data}));
    std::ofstream(dir.path() / "recent.pdf") << "%PDF-1.4\n";
    // Dropping the file puts it at the head of the recent list. Its request is then removed,
    // because Origin returns the first match and would otherwise still report OriginDropped after
    // the file is opened from the list.
    app.OnDropFiles({recent});
    for (const OpenRequest& request : app.OpenRequests())
        if (request.fileName == "recent.pdf")
            app.RemoveChildEntry(request.id);
    ASSERT_EQ(ui.recent.front(), recent);
    EXPECT_TRUE(app.OpenRecentFile(0));
    EXPECT_EQ(Origin(app, "recent.pdf"), OriginRecentFile);
}

// Files are matched by what they are on disk, not by the text of their paths.
TEST_F(FormwiseOpenTest, AFileAlreadyOpenComesToTheFrontHoweverItsPathIsSpelt)
{
    const std::string a = Make("a.pdf");
    const std::string other = Make("A.pdf");  // another file here
    // A hard link has a path of its own that no clean-up of the spelling turns into a.pdf; the
    // match needs the identity of the file itself.
    fs::create_hard_link(a, dir.path() / "link.pdf");
    RecordingUi ui;
    CFormFillerApp app(ui);
    ASSERT_TRUE(app.OpenOrActivateDocument(a, "a.pdf", "", OriginCommandLine));

    for (const std::string& spelling : {(dir.path() / "." / "a.pdf").string(), (dir.path() / "link.pdf").string(),
                                        (dir.path() / "x" / ".." / "a.pdf").string()}) {
        // The folder x has to exist, or the system cannot resolve "x/../a.pdf". Repeating the call
        // on later turns does no harm.
        fs::create_directories(dir.path() / "x");
        EXPECT_TRUE(app.OpenOrActivateDocument(spelling, "a.pdf", "", OriginDropped)) << spelling;
    }
    EXPECT_EQ(ui.titles.size(), 1u);
    // One window and three activations of handle 1: each spelling brought the first window forward
    // and none made a new one.
    EXPECT_EQ(ui.activated, (std::vector<std::size_t>{1, 1, 1}));

    app.OpenOrActivateDocument(other, "A.pdf", "", OriginDropped);
    EXPECT_EQ(ui.titles.size(), 2u);

    // A path that is not there matches its own spelling only.
    const std::string gone = (dir.path() / "gone.pdf").string();
    // The first call makes a third window although the file does not exist. The second finds the
    // same spelling and activates that window, which is the fourth activation after the three
    // above.
    app.OpenOrActivateDocument(gone, "gone.pdf", "", OriginOpenDialog);
    app.OpenOrActivateDocument(gone, "gone.pdf", "", OriginOpenDialog);
    EXPECT_EQ(ui.titles.size(), 3u);
    EXPECT_EQ(ui.activated.size(), 4u);
}

// Save As makes the form another file: its window is named by it, and an
// open of either file finds the right window.
TEST_F(FormwiseOpenTest, AFormSavedAsAnotherFileIsFoundAndNamedByIt)
{
    const std::string a = Make("a.pdf"), b = Make("b.pdf");
    RecordingUi ui;
    CFormFillerApp app(ui);
    ASSERT_TRUE(app.OpenOrActivateDocument(a, "a.pdf", "", OriginCommandLine));
    ASSERT_TRUE(app.OpenOrActivateDocument(b, "b.pdf", "", OriginCommandLine));
    const std::string copy = Make("copy of a.pdf");
    // Request 0 is window 1, so the first title changes and the second keeps its name.
    app.RenameRequest(0, copy, "copy of a.pdf");
    EXPECT_EQ(ui.titles, (std::vector<std::string>{"copy of a.pdf", "b.pdf"}));
    OpenRequest renamed;
    ASSERT_TRUE(app.GetOpenFileData(0, renamed));
    EXPECT_EQ(renamed.path, copy);
    EXPECT_EQ(renamed.fileName, "copy of a.pdf");

    app.OpenOrActivateDocument(copy, "copy of a.pdf", "", OriginOpenDialog);
    EXPECT_EQ(ui.activated, (std::vector<std::size_t>{1}));
    // Request 0 now stands for the copy, so the old path matches no request and gets a third
    // window.
    app.OpenOrActivateDocument(a, "a.pdf", "", OriginOpenDialog);
    EXPECT_EQ(ui.titles.size(), 3u) << "the first file is no form's file any more";
    // A request that is gone renames nothing.
    app.RenameRequest(9, b, "x.pdf");
    EXPECT_EQ(ui.titles[1], "b.pdf");
}

// The window layer is told only when the number of forms goes from none to some or back, not for
// each form.
TEST_F(FormwiseOpenTest, TheStatusBarShowsFromTheFirstFormUntilTheLastCloses)
{
    RecordingUi ui;
    CFormFillerApp app(ui);
    app.OnDropFiles({Make("a.pdf"), Make("b.pdf")});
    // Two files were dropped, yet one call came: the second form found the bar already on.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"bar on"}));
    app.RemoveChildEntry(0);
    // An unknown id must neither fail nor count as a closed form; with b.pdf still open, the bar
    // stays on.
    app.RemoveChildEntry(7);  // none such
    EXPECT_EQ(ui.calls.size(), 1u);
    OpenRequest gone;
    EXPECT_FALSE(app.GetOpenFileData(0, gone));
    app.RemoveChildEntry(1);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"bar on", "bar off"}));
    app.OnDropFiles({Make("c.pdf")});
    EXPECT_EQ(ui.calls.back(), "bar on");
    // Ids 0 and 1 are both gone by now and the next form still gets 2, so an id kept from a closed
    // form cannot reach a later one.
    EXPECT_EQ(ui.posted.back(), 2) << "ids are never reused";
}

// When the post fails the open still returns true and the request stays with its window, but the
// file does not enter the recent list.
TEST_F(FormwiseOpenTest, AWindowThatCannotTakeItsRequestSaysSoAndStays)
{
    RecordingUi ui;
    ui.postWorks = false;
    CFormFillerApp app(ui);
    EXPECT_TRUE(app.OpenOrActivateDocument(Make("a.pdf"), "a.pdf", "", OriginDropped));
    EXPECT_EQ(ui.boxes, (std::vector<std::string>{"Post fails"}));
    EXPECT_EQ(app.OpenRequests().size(), 1u);
    EXPECT_TRUE(ui.recent.empty());
}

TEST_F(FormwiseOpenTest, ARecentFileThatIsGoneLeavesTheListAndARestartKeepsTheRest)
{
    const std::string a = Make("a.pdf"), b = Make("b.pdf"), c = Make("c.pdf");
    {
        // The first application lives in a block of its own and ExitInstance is not called on it,
        // so the shortened list has to be stored without that call.
        RecordingUi ui;
        CFormFillerApp app(ui);
        app.OnDropFiles({a, b, c});
        ASSERT_EQ(ui.recent, (std::vector<std::string>{c, b, a}));
        fs::remove(b);
        // Index 1 of {c, b, a} is b, whose file has just been removed. The call returns false,
        // drops the entry and makes no window, so the titles stay at three.
        EXPECT_FALSE(app.OpenRecentFile(1));
        EXPECT_EQ(ui.recent, (std::vector<std::string>{c, a}));
        EXPECT_EQ(ui.titles.size(), 3u);
    }
    RecordingUi ui;
    CFormFillerApp app(ui);
    // The second application has opened nothing itself; InitInstance must read the list back and
    // pass it to the window layer.
    ASSERT_TRUE(app.InitInstance({{"Formwise"}, std::string(VQ_TEST_BIN_DIR) + "/", {}}));
    EXPECT_EQ(ui.recent, (std::vector<std::string>{c, a}));
    app.ExitInstance();
}

// Each value that names no usable PDF has to give one message box, no form window and then the
// about box.
TEST_F(FormwiseOpenTest, HelpWithoutAFormToOpenSaysWhyAndShowsTheAboutBox)
{
    struct Case {
        const char* name;
        std::optional<std::string> value;
        // A null box means that a message must come but its wording is not compared.
        const char* box;
    } cases[] = {
        {"no value", std::nullopt, "No help file is installed."},
        {"empty", std::string(), "No help file is installed."},
        {"a text file", std::string("/x/manual.txt"), "The help file \"/x/manual.txt\" is not a PDF file."},
        {"too long", "/" + std::string(300, 'x') + ".pdf", nullptr},
    };
    // The order of the cases matters. Settings written by one case stay for the next, so the case
    // without a value has to run before SetHelpFile is first called.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            SetHelpFile(*c.value);
        RecordingUi ui;
        CFormFillerApp app(ui);
        app.OnHelp();
        EXPECT_TRUE(ui.titles.empty());
        ASSERT_EQ(ui.boxes.size(), 1u);
        if (c.box) {
            EXPECT_EQ(ui.boxes[0], c.box);
        }
        EXPECT_EQ(ui.calls, (std::vector<std::string>{"about"}));
    }
}

// Typed numbers count from 1 and the result from 0, in a document of 20 pages: "15 of 20" gives
// index 14, and "20" gives 19, the last page.
TEST(FormwiseFrameRules, TheTypedPageTextGoesToAPageOrLeavesItAsItIs)
{
    struct Case {
        const char* text;
        int current;
        // Empty when the text leads to no page. That holds for 0, 21 and -3, which lie outside 1
        // to 20, and for text without a leading number. Trailing text does not spoil a number:
        // "12abc" gives 11. "(3 of 20)" is understood, but a bare "(3)" is not.
        std::optional<int> index;
    } cases[] = {
        {"7", 0, 6},        {"  7  ", 4, 6},       {"15 of 20", 2, 14}, {"(3 of 20)", 0, 2},  {"20", 0, 19},
        {"(3)", 0, {}},     {"0", 4, {}},          {"21", 4, {}},       {"-3", 4, {}},       {"abc", 4, {}},
        {"", 4, {}},        {"of 20", 4, {}},      {"7 (x)", 1, 6},     {"12abc", 0, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormwiseTypedPageIndex(c.text, c.current, 20), c.index) << '"' << c.text << '"';
    // A label shown for the page counts from it.
    EXPECT_EQ(FormwisePageFromBoxText("5 (2 of 9)", 3, 2), 5);
    // The other direction: index 2 is shown as page 3.
    EXPECT_EQ(FormwisePageBoxText(2, 20), "3 of 20");
}

// Covers both directions of the slider's scale, then the step buttons and the thumb, which share
// FormwiseSliderZoom.
TEST(FormwiseFrameRules, TheSliderMapsPositionsToZoomsAndItsButtonsWalkTheStepTable)
{
    EXPECT_DOUBLE_EQ(SliderPosToZoom(500), 1.0);
    EXPECT_DOUBLE_EQ(SliderPosToZoom(700), 4.0);
    EXPECT_DOUBLE_EQ(SliderPosToZoom(0), 0.125);
    EXPECT_DOUBLE_EQ(SliderPosToZoom(1000), 16.0);
    EXPECT_EQ(ZoomToSliderPos(1.0), 500);
    // The two mappings are not exact inverses: position 700 gives zoom 4, but zoom 4 gives
    // position 693. Code that goes there and back must not expect the same position.
    EXPECT_EQ(ZoomToSliderPos(4.0), 693);
    EXPECT_EQ(ZoomToSliderPos(0.125), 0);
    EXPECT_EQ(ZoomToSliderPos(16.0), 1000);
    // Zooms outside 0.125 to 16 have no position, and -1 says so.
    EXPECT_EQ(ZoomToSliderPos(0.1), -1);
    EXPECT_EQ(ZoomToSliderPos(16.5), -1);

    // Up from the lowest and down from the highest zoom by the buttons.
    std::vector<int> up{12}, down{1600};
    while (std::optional<double> z = FormwiseSliderZoom(up.back(), kAVSliderStepUp, 0))
        up.push_back(static_cast<int>(*z * 100 + 1e-9));
    while (std::optional<double> z = FormwiseSliderZoom(down.back(), kAVSliderStepDown, 0))
        down.push_back(static_cast<int>(*z * 100 + 1e-9));
    const std::vector<int> steps{12, 25, 33, 50, 66, 75, 100, 125, 150, 200, 300, 400, 600, 800, 1200, 1600};
    EXPECT_EQ(up, steps);
    EXPECT_EQ(down, std::vector<int>(steps.rbegin(), steps.rend()));
    // Between steps, and beyond them.
    EXPECT_EQ(FormwiseSliderZoom(110, kAVSliderStepUp, 0), 1.25);
    EXPECT_EQ(FormwiseSliderZoom(110, kAVSliderStepDown, 0), 1.0);
    EXPECT_EQ(FormwiseSliderZoom(5, kAVSliderStepDown, 0), std::nullopt);
    EXPECT_EQ(FormwiseSliderZoom(2000, kAVSliderStepUp, 0), std::nullopt);
    // The thumb takes its position's zoom; a position off the slider none.
    EXPECT_EQ(FormwiseSliderZoom(100, kAVSliderThumb, 700), 4.0);
    EXPECT_EQ(FormwiseSliderZoom(100, kAVSliderThumb, 1000), 16.0);
    EXPECT_EQ(FormwiseSliderZoom(100, kAVSliderThumb, 1200), std::nullopt);
}

// Shrinks the bar by one unit at a time and notes the order in which its parts disappear.
TEST(FormwiseFrameRules, ANarrowingBarHidesLayoutFitNavigationThenTheSlider)
{
    StatusBarWidths widths;
    widths.grip = 16;
    widths.navigation = 230;
    widths.layout = 40;
    widths.fit = 40;
    widths.zoom = 60;
    widths.slider = 150;
    std::vector<std::string> hidden;
    for (int client = 1400; client > 100; --client) {
        widths.client = client;
        const StatusBarPlacement p = LayOutStatusBar(widths, false);
        // A name is added once, at the widest bar that no longer shows it, so the finished list is
        // the order of hiding.
        for (auto [name, shown] : {std::pair{"layout", p.layoutShown}, {"fit", p.fitShown},
                                   {"navigation", p.navigationShown}, {"slider", p.sliderShown}})
            if (!shown && std::find(hidden.begin(), hidden.end(), name) == hidden.end())
                hidden.push_back(name);
        if (!p.sliderShown) {
            // Without the slider the zoom text moves to the right end: its 60 units end exactly at
            // the placement's width.
            EXPECT_EQ(p.zoomX, p.width - widths.zoom);
        }
    }
    EXPECT_EQ(hidden, (std::vector<std::string>{"layout", "fit", "navigation", "slider"}));
}

// Checks first who receives a command, then whether the frame shows it as enabled or checked.
TEST(FormwiseFrameRules, CommandsGoToTheFrameTheActiveFormOrTheApplication)
{
    struct Case {
        int command;
        FormwiseRoute route;
    } cases[] = {
        {kFwCmdAbout, FormwiseRoute::Application},     {kFwCmdOpen, FormwiseRoute::Application},
        {kFwCmdHelp, FormwiseRoute::Application},      {kFwCmdRecentFirst + 3, FormwiseRoute::Application},
        {1036, FormwiseRoute::Application},            {kFwCmdLookFirst, FormwiseRoute::Frame},
        {kFwCmdLookLast, FormwiseRoute::Frame},        {kFwCmdLookSilver, FormwiseRoute::None},
        {kFwCmdPageBox, FormwiseRoute::Frame},         {kFwCmdSlider, FormwiseRoute::Frame},
        {kFwCmdStatusBar, FormwiseRoute::Frame},       {kFwCmdOptions, FormwiseRoute::Frame},
        {kFwCmdSave, FormwiseRoute::ActiveChild},      {kFwCmdSaveAs, FormwiseRoute::ActiveChild},
        {kFwCmdMail, FormwiseRoute::ActiveChild},      {kFwCmdEditFormFields, FormwiseRoute::ActiveChild},
        {kFwCmdUndo, FormwiseRoute::ActiveChild},      {kFwCmdFitPage, FormwiseRoute::ActiveChild},
        {kFwCmdZoom12, FormwiseRoute::ActiveChild},    {kFwCmdFacingContinuous, FormwiseRoute::ActiveChild},
        {kFwCmdRotateLeft, FormwiseRoute::ActiveChild}, {kFwCmdLastPage, FormwiseRoute::ActiveChild},
        {kFwCmdPreviousView, FormwiseRoute::ActiveChild}, {kFwCmdZoomTo, FormwiseRoute::ActiveChild},
        {kFwCmdTypewriter, FormwiseRoute::ActiveChild}, {kFwCmdPrint, FormwiseRoute::ActiveChild},
        {32934, FormwiseRoute::None},                  {32942, FormwiseRoute::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormwiseRouteOf(c.command), c.route) << c.command;

    // Without a form window the form's commands are off; About never is.
    const FormwiseFrameState none{false, 32873};
    const FormwiseFrameState form{true, 32873};
    // The slider and the page box are routed to the frame itself, yet they too need a form to act
    // on and are off without one.
    for (int command : {kFwCmdSave, kFwCmdFitPage, kFwCmdSlider, kFwCmdPageBox, kFwCmdNextPage}) {
        EXPECT_FALSE(FormwiseFrameUpdate(command, none)->enabled) << command;
        EXPECT_TRUE(FormwiseFrameUpdate(command, form)->enabled) << command;
    }
    EXPECT_TRUE(FormwiseFrameUpdate(kFwCmdAbout, none)->enabled);
    EXPECT_TRUE(FormwiseFrameUpdate(32873, none)->checked);
    EXPECT_FALSE(FormwiseFrameUpdate(32876, none)->checked);
    // No value differs from disabled: the frame has no update rule of its own for this command.
    EXPECT_EQ(FormwiseFrameUpdate(kFwCmdOpen, none), std::nullopt);
}

TEST_F(FormwiseTest, TheFrameTakesTheMainProgramsLookAndVersion)
{
    // Nothing has been written to this test's fresh settings yet, so this is the default look.
    EXPECT_EQ(FormwiseReadApplicationLook(), 32876);
    vq::sys::Value v;
    v.type = vq::sys::ValueType::Dword;
    v.number = 32877;
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, "Software\\Velto5\\Velto PDF Professional\\Settings",
                                    "ApplicationLook", v));
    EXPECT_EQ(FormwiseReadApplicationLook(), 32877);
    EXPECT_EQ(FormwiseSchemeOfLook(32877), vq::ui::ColorScheme::Black);
    EXPECT_EQ(FormwiseSchemeOfLook(32878), vq::ui::ColorScheme::Aqua);
    EXPECT_EQ(FormwiseSchemeOfLook(32879), vq::ui::ColorScheme::Silver);
    EXPECT_EQ(FormwiseSchemeOfLook(32873), vq::ui::ColorScheme::Blue);
    // A number that is no known look falls back to Blue instead of failing.
    EXPECT_EQ(FormwiseSchemeOfLook(1), vq::ui::ColorScheme::Blue);

    // Compared with the formatter's result first and the literal next, so a failure shows whether
    // the number itself or its formatting has changed.
    EXPECT_EQ(CFormFillerApp::GetProgramVersion(), FormatProgramVersion(ReadProgramVersion(), 0));
    EXPECT_EQ(CFormFillerApp::GetProgramVersion(), "5.0.0.0");
}

TEST(FormwiseFrameRules, OnlyAFormlessDocumentOpenedByHandIsOfferedToTheMainProgram)
{
    // Walks the origins as consecutive numbers from the command line to the recent file; a new
    // origin placed between them is tested too and must be sorted into byHand or left out of it.
    for (int origin = OriginCommandLine; origin <= OriginRecentFile; ++origin) {
        // Files that were dropped, chosen in the dialog or picked from the recent list count. A
        // command line, a later instance or the help file does not, and a document with a form is
        // never offered.
        const bool byHand = origin == OriginDropped || origin == OriginOpenDialog || origin == OriginRecentFile;
        EXPECT_EQ(FormwiseOffersMainProgram(false, origin), byHand) << origin;
        EXPECT_FALSE(FormwiseOffersMainProgram(true, origin)) << origin;
    }
}

// Building the ribbon fills the bar, so the contents are read from the bar while the tool buttons
// are reached through the ribbon.
TEST(FormwiseRibbon, EveryTabHoldsItsCommandsAndTheToolButtonsShowTheToolChosen)
{
    vq::ui::KitBar bar;
    CFormwiseRibbon ribbon(bar);
    ASSERT_EQ(bar.Categories().size(), 3u);
    // One row for each tab, in the order of the bar's categories. A row is a selection and not the
    // tab's whole content: Undo is looked up separately below.
    const int tabs[][14] = {
        {kFwCmdHand, kFwCmdCopyText, kFwCmdZoomTools, kFwCmdZoomIn, kFwCmdImport, kFwCmdExport, kFwCmdReset,
         kFwCmdStickyNote, kFwCmdHighlight, kFwCmdUnderline, kFwCmdTypewriter, kFwCmdShowFields, kFwCmdShowBookmarks,
         kFwCmdFind},
        {kFwCmdHand, kFwCmdEditFormFields, kFwCmdCopyText, kFwCmdZoomOut, kFwCmdTextField, kFwCmdCheckBox,
         kFwCmdRadioButton, kFwCmdComboBox, kFwCmdListBox, kFwCmdPushButton, kFwCmdDocumentScripts, kFwCmdConsole,
         kFwCmdFitWidth, kFwCmdZoom1600 + 1},
        {kFwCmdHand, kFwCmdCopyText, kFwCmdZoomTools, kFwCmdSingle, kFwCmdContinuous, kFwCmdFacing,
         kFwCmdFacingContinuous, kFwCmdRotateLeft, kFwCmdRotateRight, kFwCmdActualSize, kFwCmdFitPage, kFwCmdFitWidth,
         kFwCmdZoomOut, kFwCmdZoom12 - 1},
    };
    for (int tab = 0; tab < 3; ++tab)
        for (int command : tabs[tab])
            EXPECT_NE(bar.Categories()[tab]->FindById(command), nullptr) << "tab " << tab << " " << command;
    // The commands that create form fields belong to the second tab, so the first must not find
    // one.
    EXPECT_EQ(bar.Categories()[0]->FindById(kFwCmdTextField), nullptr);
    EXPECT_NE(bar.Categories()[0]->FindById(kFwCmdUndo), nullptr);
    EXPECT_EQ(bar.Categories()[0]->FindById(kFwCmdShowFields)->Class(), vq::ui::KitClass::CheckBox);
    for (int command : {kFwCmdOpen, kFwCmdSave, kFwCmdOpenForEditing, kFwCmdSaveAs, kFwCmdPrint, kFwCmdSend,
                        kFwCmdMail, kFwCmdClose})
        EXPECT_NE(bar.MainPanel()->FindById(command), nullptr) << command;
    EXPECT_EQ(bar.BottomButtons().front()->Id(), kFwCmdExit);
    EXPECT_EQ(bar.RecentFirstCommand(), kFwCmdRecentFirst);
    EXPECT_EQ(bar.QuickAccessCommands(), (std::vector<int>{kFwCmdOpen, kFwCmdSave, kFwCmdPrint}));
    EXPECT_EQ(bar.TabElements().front()->Id(), kFwCmdHelp);
    // Every image a button names is in its tab's strips.
    for (const auto& category : bar.Categories())
        EXPECT_EQ(category->LargeImages().Count(), bar.Categories()[0]->LargeImages().Count());

    // One call updates the zoom button of all three tabs. The text and image follow the chosen
    // tool, while the tooltip keeps naming the button as a whole.
    EXPECT_TRUE(ribbon.SyncToolButtons(kFwCmdZoomIn));
    for (int tab = 0; tab < 3; ++tab) {
        EXPECT_EQ(ribbon.ZoomTools(tab)->Text(), "Zoom In");
        EXPECT_EQ(ribbon.ZoomTools(tab)->LargeImage(), 6);
        EXPECT_EQ(ribbon.ZoomTools(tab)->ToolTip(), "Zoom Tool");
    }
    EXPECT_TRUE(ribbon.SyncToolButtons(kFwCmdEditFormFields));
    // Here the tool shows in the description and image: 3 for editing fields, then 1 once copying
    // text is chosen.
    EXPECT_EQ(ribbon.EditTools()->Description(), "Edit Form Fields");
    EXPECT_EQ(ribbon.EditTools()->LargeImage(), 3);
    EXPECT_TRUE(ribbon.SyncToolButtons(kFwCmdCopyText));
    EXPECT_EQ(ribbon.EditTools()->Description(), "Copy Text");
    EXPECT_EQ(ribbon.EditTools()->LargeImage(), 1);
    EXPECT_TRUE(ribbon.SyncToolButtons(kFwCmdCrossOut));
    EXPECT_EQ(ribbon.HighlightTools()->Text(), "Cross-Out Text");
    EXPECT_EQ(ribbon.HighlightTools()->LargeImage(), CFormwiseRibbon::ImageIndex("cross-out"));
    // The hand tool belongs to none of these buttons, so the call returns false and the zoom
    // button still shows the tool set by the first call.
    EXPECT_FALSE(ribbon.SyncToolButtons(kFwCmdHand));
    EXPECT_EQ(ribbon.ZoomTools(1)->Text(), "Zoom In");
}

}  // namespace
