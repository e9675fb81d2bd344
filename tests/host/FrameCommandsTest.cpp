// The main frame without windows: where each command id is routed and
// whether it may run, the window title, the application look, the form
// program's start, the information bar's hide command, the bookmark at the
// current view, dropped files and the workspace kept between runs.

#include <filesystem>
#include <string>
#include <vector>

#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVCommandTable.h"
#include "host/app/CVqAVSpecialFolders.h"
#include "host/viewer/CVqAVPageView.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/host/DocumentSupport.h"

namespace {

using namespace vq::hft;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(CommandRouting, RoutesTheRibbonRangeBeforeTheMenuRange)
{
    struct Case {
        const char* name;
        ASInt32 id;
        AVCommandRoute route;
    };
    // The rows stand on both sides of each range's edges: menu items run from 20000 to 20999 and
    // ribbon elements from 21000 to 22000, with 22000 still included. An id outside both is Fixed
    // when the table lists it and None otherwise.
    const Case cases[] = {
        {"below the menu items", 19999, AVCommandRoute::None},
        {"first menu item", 20000, AVCommandRoute::MenuItem},
        {"last menu item", 20999, AVCommandRoute::MenuItem},
        {"21000 is the ribbon's", 21000, AVCommandRoute::RibbonElement},
        {"inside the ribbon range", 21999, AVCommandRoute::RibbonElement},
        {"22000 ends the ribbon range", 22000, AVCommandRoute::RibbonElement},
        {"past the ribbon range", 22001, AVCommandRoute::None},
        {"print", 57607, AVCommandRoute::Fixed},
        {"an update-only find option", 33075, AVCommandRoute::Fixed},
        {"toggle the status bar", 59393, AVCommandRoute::Fixed},
        {"a toolkit id", -31000, AVCommandRoute::None},
        {"no id", 0, AVCommandRoute::None},
    };
    // Nothing is bound to this table, so the routes come from the ids alone. Whether a command can
    // run is a separate question, which the next test asks.
    CVqAVCommandTable table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.RouteOf(c.id), c.route);
    }
}

TEST(CommandRouting, OnlyCommandsWithARecordOrAHandlerRun)
{
    CVqAVCommandTable table;
    std::vector<ASInt32> ran;
    auto record = [&ran](ASInt32 id) { ran.push_back(id); };

    // Plug-in ranges: an id that no element or item carries is disabled and
    // ignored, and so is every id before the range has its procedures.
    EXPECT_FALSE(table.Update(21000).enabled);
    EXPECT_FALSE(table.Execute(21000));
    // The three procedures say whether an id exists, run it and update its state. With no update
    // procedure an id that exists is enabled, as 20005 is; for the ribbon the update can still
    // disable one that exists, as it does with 22000.
    table.SetMenuCommands({[](ASInt32 id) { return id == 20005; }, record, {}});
    table.SetRibbonCommands({[](ASInt32 id) { return id == 21999 || id == 22000; }, record,
                             [](AVCommandUI& ui) { ui.Enable(ui.id != 22000); }});
    EXPECT_TRUE(table.Update(20005).enabled);
    EXPECT_FALSE(table.Update(20006).enabled);
    EXPECT_TRUE(table.Execute(20005));
    EXPECT_FALSE(table.Execute(20006));
    EXPECT_TRUE(table.Execute(21999));
    EXPECT_FALSE(table.Execute(22000)) << "disabled by its element";
    // The ids that were refused must not have reached the handler, so the list holds just the two
    // commands that returned true.
    EXPECT_EQ(ran, (std::vector<ASInt32>{20005, 21999}));
    // The range asked for takes the last menu id and the first ribbon id, and the refusal covers
    // both of them.
    EXPECT_FALSE(table.Bind(20999, 21000, record)) << "plug-in ids are not fixed commands";

    // Fixed commands: disabled until a handler is bound.
    ran.clear();
    EXPECT_FALSE(table.Update(57607).enabled);
    EXPECT_FALSE(table.Execute(57607));
    ASSERT_TRUE(table.Bind(57607, 57607, record));
    EXPECT_TRUE(table.Update(57607).enabled);
    EXPECT_TRUE(table.Execute(57607));
    bool allowed = false;
    // One handler serves both ids and is told which one was sent. The update reads the flag by
    // reference each time it is asked, and Execute asks it before running, so the same binding
    // refuses 33013 first and runs 33014 once the flag is set.
    ASSERT_TRUE(table.Bind(33013, 33014, record, [&](AVCommandUI& ui) { ui.Enable(allowed); }));
    EXPECT_FALSE(table.Execute(33013)) << "a disabled command does not run when sent";
    allowed = true;
    EXPECT_TRUE(table.Execute(33014));
    // An update alone shows a state and runs nothing.
    ASSERT_TRUE(table.Bind(32848, 32848, {}, [](AVCommandUI& ui) { ui.SetCheck(true); }));
    // The update sets the check mark, but without a handler there is nothing to run, so the
    // command stays disabled while its mark still shows.
    EXPECT_FALSE(table.Update(32848).enabled);
    EXPECT_TRUE(table.Update(32848).checked);
    EXPECT_EQ(ran, (std::vector<ASInt32>{57607, 33014}));

    // A handler that throws ends only its command; an update that throws
    // disables it.
    ASSERT_TRUE(table.Bind(57666, 57666, [](ASInt32) { throw 1; }));
    // The answer is true although the handler threw: the command did run, and the exception stays
    // inside the table instead of leaving through Execute.
    EXPECT_TRUE(table.Execute(57666));
    ASSERT_TRUE(table.Bind(57643, 57643, record, [](AVCommandUI&) { throw 2; }));
    EXPECT_FALSE(table.Update(57643).enabled);
    EXPECT_FALSE(table.Execute(57643));

    // Commands a later part adds outside the listed ones become fixed ones.
    EXPECT_EQ(table.RouteOf(40000), AVCommandRoute::None);
    ASSERT_TRUE(table.Bind(40000, 40000, record));
    EXPECT_EQ(table.RouteOf(40000), AVCommandRoute::Fixed);
}

// The workspace and install settings are kept under fixed keys, not in the test's folder. They are
// deleted before and after each test, so no test starts from values another one stored.
class FrameCommands : public hosttest::DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        ClearSettings();
    }
    void TearDown() override
    {
        ClearSettings();
        DocumentTest::TearDown();
    }
    static void ClearSettings()
    {
        vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kWorkspaceKey);
        vq::sys::DeleteKey(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey);
    }
    CVqAVCommandTable& Commands() { return app.AppFrame().Commands(); }
};

TEST_F(FrameCommands, TitleShowsTheDocumentTitleOnlyWhenAskedAndThereIsOne)
{
    struct Case {
        const char* name;
        std::string catalog;
        std::string info;
        std::string caption;
    };
    const std::string show = "/ViewerPreferences << /DisplayDocTitle true >>";
    const Case cases[] = {
        {"asked, with a title", show, "<< /Title (Annual report) >>", "Velto PDF Professional - Annual report"},
        {"asked, a UTF-16 title", show, "<< /Title <FEFF0043006100660065030100200C6F> >>",
         "Velto PDF Professional - Cafe\xCC\x81 \xE0\xB1\xAF"},
        // The file name stands in for a title that is not there: a bare
        // product name and dash would not tell the documents apart.
        {"asked, no Title", show, "<< /Author (me) >>", "Velto PDF Professional - doc3.pdf"},
        {"asked, an empty Title", show, "<< /Title () >>", "Velto PDF Professional - doc4.pdf"},
        {"not asked", "/ViewerPreferences << /DisplayDocTitle false >>", "<< /Title (Annual report) >>",
         "Velto PDF Professional - doc5.pdf"},
        {"asked with a name, not a boolean", "/ViewerPreferences << /DisplayDocTitle /true >>",
         "<< /Title (Annual report) >>", "Velto PDF Professional - doc6.pdf"},
    };
    // The files are numbered in the order of the table, so the third row opens doc3.pdf and
    // expects that name. A row put in the middle shifts the names expected by the rows after it.
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "doc" + std::to_string(n++) + ".pdf";
        CVqAVDoc* doc = Open(Write(name, hosttest::OnePagePdf(c.catalog, {{4, c.info}}, "/Info 4 0 R")));
        ASSERT_NE(doc, nullptr);
        // The caption is checked twice: as computed for the document, and as the last one the
        // window was given when the document opened.
        EXPECT_EQ(CVqAVApp::FrameCaption(doc), c.caption);
        EXPECT_EQ(ui.captions.back(), c.caption);
    }
    EXPECT_EQ(CVqAVApp::FrameCaption(nullptr), "Velto PDF Professional");
}

TEST_F(FrameCommands, LookCommandsApplyAndStoreTheColourStyle)
{
    // Nothing stored: luna, style 0.
    app.AppFrame().OnCreate();
    EXPECT_EQ(app.AppFrame().ApplicationLook(), 32876);
    EXPECT_EQ(ui.colorStyle, 0);

    struct Case {
        ASInt32 command;
        ASInt32 style;
    };
    // The style is the command's distance from 32876, so 32879 gives 3. The order is deliberate in
    // one respect: 32878 comes last, so aqua is the stored look that the next creation has to
    // bring back.
    for (const Case c : {Case{32877, 1}, Case{32879, 3}, Case{32878, 2}}) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(Commands().Execute(c.command));
        EXPECT_EQ(ui.colorStyle, c.style);
        ASUns32 stored = 0;
        ASSERT_TRUE(vq::sys::ReadDword(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kWorkspaceKey, "ApplicationLook",
                                       stored));
        EXPECT_EQ(stored, static_cast<ASUns32>(c.command));
    }
    // The stored aqua look comes back at the next creation, with its radio
    // mark.
    ui.colorStyle = -1;
    // The style was set to -1 just above, so the 2 left by the last command cannot pass for one
    // that was read back from the settings.
    app.AppFrame().OnCreate();
    EXPECT_EQ(ui.colorStyle, 2);
    // The four looks act as one radio group: all can be chosen, and the mark is on the stored one
    // alone.
    for (ASInt32 id = 32876; id <= 32879; ++id) {
        const AVCommandUI state = Commands().Update(id);
        EXPECT_TRUE(state.enabled && state.radio && state.setChecked) << id;
        EXPECT_EQ(state.checked, id == 32878) << id;
    }

    // A stored value that is no look falls back to luna.
    vq::sys::Value v;
    v.type = vq::sys::ValueType::Dword;
    v.number = 5;
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kWorkspaceKey, "ApplicationLook", v);
    app.AppFrame().OnCreate();
    EXPECT_EQ(app.AppFrame().ApplicationLook(), 32876);
    EXPECT_EQ(ui.colorStyle, 0);
}

TEST_F(FrameCommands, FormProgramGetsThePathAsOneArgumentAndThePasswordOnItsInput)
{
    struct Case {
        const char* name;
        std::string path;
        std::string password;
        Args args;
        std::string input;
    };
    using namespace std::string_literals;
    // The password goes to the program's input with a zero byte at its end, and the argument "-"
    // says that it is there. The s suffix keeps that zero byte in the expected string, where a
    // plain literal would end before it. Without a password there is neither argument nor input.
    const Case cases[] = {
        {"no password", "/forms/a.pdf", "", {"/forms/a.pdf"}, ""},
        {"a password", "/forms/a.pdf", "user", {"/forms/a.pdf", "-"}, "user\0"s},
        {"a password with quotes", "/forms/a.pdf", "pa\"ss\" /x", {"/forms/a.pdf", "-"}, "pa\"ss\" /x\0"s},
        {"a path with spaces and quotes", "/my forms/\"tax\" 2024.pdf", "", {"/my forms/\"tax\" 2024.pdf"}, ""},
        {"a password that starts like an option", "/f.pdf", "-/x", {"/f.pdf", "-"}, "-/x\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CVqAVAppFrame::FormProgramStart start = CVqAVAppFrame::FormProgramHandOver(c.path, c.password);
        EXPECT_EQ(start.args, c.args);
        EXPECT_EQ(start.input, c.input);
    }

    // The install location: the machine's "formexepath", else beside us.
    EXPECT_EQ(CVqAVAppFrame::FormProgramPath("/opt/velto/"), "/opt/velto/Formwise");
    RegistryKey key;
    ASSERT_EQ(key.Create(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey), 1);
    ASSERT_EQ(key.SetString("formexepath", "/usr/lib/velto/forms/Formwise"), 1);
    EXPECT_EQ(CVqAVAppFrame::FormProgramPath("/opt/velto/"), "/usr/lib/velto/forms/Formwise");
    // An empty value counts as no value, so the path beside the program is used again.
    ASSERT_EQ(key.SetString("formexepath", ""), 1);
    EXPECT_EQ(CVqAVAppFrame::FormProgramPath("/opt/velto/"), "/opt/velto/Formwise");
}

TEST_F(FrameCommands, FillOutFormHandsTheFileAndPasswordToTheFormProgram)
{
    EXPECT_FALSE(Commands().Update(319).enabled) << "no document";

    // An installed form program, named by the machine's setting.
    const fs::path formProgram = Write("install/Formwise", "#!/bin/sh\n");
    fs::permissions(formProgram, fs::perms::owner_all);
    RegistryKey key;
    ASSERT_EQ(key.Create(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey), 1);
    ASSERT_EQ(key.SetString("formexepath", formProgram.string()), 1);

    // Opened with its user password, from a folder with a space.
    fs::create_directories(dir.path() / "my forms");
    const fs::path secured = Copy("security/r2-rc4-40.pdf", "my forms/tax form.pdf");
    ui.passwords = {std::string("user")};
    ASSERT_NE(Open(secured), nullptr);
    // Set by hand, so that the 0 checked further down shows that the command took the bar away.
    ui.infoBar = 1;
    ASSERT_TRUE(Commands().Update(319).enabled);
    ASSERT_TRUE(Commands().Execute(319));
    ASSERT_EQ(ui.started.size(), 1u);
    EXPECT_EQ(ui.started[0].first, formProgram.string());
    EXPECT_EQ(ui.started[0].second, (Args{secured.string(), "-"}));
    // A length of 5 takes in the literal's closing zero byte, which is part of what the form
    // program is sent.
    EXPECT_EQ(ui.startedInput[0], std::string("user", 5));
    EXPECT_EQ(app.DocTemplate().Count(), 0u) << "the document closed here first";
    EXPECT_EQ(ui.infoBar, 0);
    EXPECT_TRUE(ui.alerts.empty());

    // Without a password only the path; a start that fails is reported.
    const fs::path plain = Copy("security/plain.pdf", "plain.pdf");
    ASSERT_NE(Open(plain), nullptr);
    // The start is still tried and counted as the second one, but it fails, and the user gets one
    // message about it.
    ui.startSucceeds = false;
    ASSERT_TRUE(Commands().Execute(319));
    ASSERT_EQ(ui.started.size(), 2u);
    EXPECT_EQ(ui.started[1].second, (Args{plain.string()}));
    EXPECT_EQ(ui.startedInput[1], "");
    EXPECT_EQ(ui.alerts, (Args{"Failed to open the FormFiller..."}));
    ui.startSucceeds = true;
    ui.alerts.clear();

    // A form program that is not installed is reported while the document
    // is still open.
    ASSERT_EQ(key.SetString("formexepath", (dir.path() / "nowhere/Formwise").string()), 1);
    CVqAVDoc* doc = Open(plain);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Commands().Execute(319));
    EXPECT_EQ(ui.alerts, (Args{"Failed to open the FormFiller..."}));
    // The program is looked for before the document is closed, so the document stays open and the
    // number of starts stays at 2.
    EXPECT_EQ(app.DocTemplate().Count(), 1u);
    EXPECT_EQ(ui.started.size(), 2u);

    // A user who cancels the save question keeps the document, and nothing
    // starts.
    ASSERT_EQ(key.SetString("formexepath", formProgram.string()), 1);
    // The document left open above is changed here, which makes closing it ask about saving.
    // Cancelling that question has to stop the whole command before the program starts.
    const CosObj info = VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc->GetPDDoc()));
    VqCosDictPut(info, VqASAtomFromString("Title"), VqCosNewString(VqPDDocGetCosDoc(doc->GetPDDoc()), 0, "Edited", 6));
    ui.saveAnswer = AVSaveAnswer::Cancel;
    ASSERT_TRUE(Commands().Execute(319));
    EXPECT_EQ(ui.asked, (Args{"plain.pdf"}));
    EXPECT_EQ(app.DocTemplate().Count(), 1u);
    EXPECT_EQ(ui.started.size(), 2u);
    // From here on a changed document may be closed without its changes, so the answer Cancel does
    // not keep this one open.
    ui.saveAnswer = AVSaveAnswer::Discard;

    // Permissions without change or comment rights (form filling only).
    ui.passwords = {std::string("user")};
    ASSERT_NE(Open(Copy("security/r3-rc4-128.pdf", "limited.pdf")), nullptr);
    EXPECT_FALSE(Commands().Update(319).enabled);
}

TEST_F(FrameCommands, HideInformationBarRemembersItForTheDocument)
{
    CVqAVDoc* form = Open(Write("form.pdf", hosttest::OnePagePdf("/AcroForm << /Fields [4 0 R] >>",
                                                                 {{4, "<< /FT /Tx /T (name) >>"}})));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ui.infoBar, 1);
    ASSERT_TRUE(Commands().Execute(321));
    EXPECT_EQ(ui.infoBar, 0);
    EXPECT_TRUE(form->FormsNoticeDismissed());
    CVqAVDoc* other = Open(Write("other.pdf", hosttest::OnePagePdf()));
    ASSERT_NE(other, nullptr);
    // Opening the other document put it in front. Coming back to the form would show the bar again
    // if the dismissal were not kept with the document.
    ui.ActivateDocumentFrame(*form);
    EXPECT_EQ(ui.infoBar, 0) << "dismissed for this document";
}

TEST_F(FrameCommands, FrameCommandsReachTheWindowsAndFollowWhatTheyAllow)
{
    ASSERT_TRUE(Commands().Execute(59393));
    EXPECT_FALSE(app.AppFrame().StatusBar().ShownFlag());
    ASSERT_TRUE(Commands().Execute(59393));
    EXPECT_TRUE(app.AppFrame().StatusBar().ShownFlag());

    // New groups need a second tab in the group; moves need a group there.
    ui.allowedGroups = 1 | 2;
    EXPECT_TRUE(Commands().Update(32838).enabled);
    EXPECT_TRUE(Commands().Update(32839).enabled);
    EXPECT_FALSE(Commands().Update(32840).enabled);
    EXPECT_FALSE(Commands().Update(32842).enabled);
    EXPECT_TRUE(Commands().Update(32841).enabled) << "Cancel is always offered";
    EXPECT_TRUE(Commands().Execute(32838));
    EXPECT_FALSE(Commands().Execute(32842));
    EXPECT_TRUE(Commands().Execute(32841));
    // 32842 was refused, and 32841 ran without passing anything on to the windows, so a single
    // group command arrived.
    EXPECT_EQ(ui.groupCommands, (std::vector<ASInt32>{32838}));

    // File commands follow the active document.
    EXPECT_TRUE(Commands().Update(57601).enabled);
    // Opening works with no document, while these two need an active one. 57602 then closes the
    // document that was opened, and the count goes back to 0.
    EXPECT_FALSE(Commands().Update(57602).enabled);
    EXPECT_FALSE(Commands().Update(57604).enabled);
    ASSERT_NE(Open(Write("one.pdf", hosttest::OnePagePdf())), nullptr);
    EXPECT_TRUE(Commands().Update(57604).enabled);
    ASSERT_TRUE(Commands().Execute(57602));
    EXPECT_EQ(app.DocTemplate().Count(), 0u);

    // Commands whose handlers belong to parts not built yet stay disabled.
    for (ASInt32 id : {33013, 57607, 325, 32891})
        EXPECT_FALSE(Commands().Update(id).enabled) << id;
}

// A bookmarks plug-in's table and a page view's destination service, as the
// plug-in and the viewer would give them.
PDBookmark NewBookmark(AVDoc doc, const char*, ASInt32)
{
    // Takes the place of the plug-in's procedure: it finds the document by its handle and adds an
    // untitled bookmark under the root, leaving the other two arguments unused.
    PDDoc pd = CVqAVApp::Current()->DocTemplate().Find(doc)->GetPDDoc();
    return VqPDBookmarkAddNewChild(VqPDDocGetBookmarkRoot(pd), "");
}
PDViewDest ViewDest(AVPageView view, ASAtom fitType)
{
    PDDoc pd = reinterpret_cast<CVqAVPageView*>(view)->Document().GetPDDoc();
    PDPage page = VqPDDocAcquirePage(pd, 0);
    // A fixed place is used instead of the view's own: the top at 100 points and a zoom of 1, both
    // shifted by 16 bits because they are ASFixed values.
    const ASFixedRect rect{0, 100 << 16, 0, 0};
    const PDViewDest dest = VqPDViewDestCreate(pd, page, fitType, rect, 1 << 16);
    // The page was acquired above and has to be released again; the destination is created by
    // then.
    VqPDPageRelease(page);
    return dest;
}

TEST_F(FrameCommands, AddBookmarkPutsAGoToTheCurrentViewOnANewBookmark)
{
    CVqAVDoc* doc = Open(Write("marks.pdf", hosttest::OnePagePdf()));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(Commands().Update(115).enabled) << "no bookmarks plug-in";

    HFTProc bookmarkTable[4] = {nullptr, nullptr, reinterpret_cast<HFTProc>(&NewBookmark), nullptr};
    CVqAVCoreBinding& binding = hosttest::BoundCore::Get().binding;
    HFT* base = binding.BaseTable();
    HFT av = base[kAVHFT];
    // The tables belong to a binding shared with other tests, so both entries are saved before
    // they are replaced and put back at the end.
    const HFT savedEntry = base[12];
    const HFTProc savedSlot = av[126];
    base[12] = bookmarkTable;
    av[126] = reinterpret_cast<HFTProc>(&ViewDest);
    // The program works with entries copied from the tables, so a changed table takes effect after
    // this call. It is made again once the old entries are back.
    binding.CopyPlugInEntries();

    EXPECT_TRUE(Commands().Update(115).enabled);
    EXPECT_TRUE(Commands().Execute(115));
    const PDBookmark mark = VqPDBookmarkGetFirstChild(VqPDDocGetBookmarkRoot(doc->GetPDDoc()));
    const PDAction action = VqPDBookmarkGetAction(mark);
    EXPECT_EQ(std::string(VqASAtomGetString(VqPDActionGetSubtype(action))), "GoTo");
    // Page and fit type start from values that a real destination would not have, so a call that
    // filled in nothing would fail the checks below.
    ASInt32 page = -1;
    ASAtom fit = ASAtomNull;
    ASFixedRect rect{};
    ASFixed zoom = 0;
    VqPDViewDestGetAttr(VqPDActionGetDest(action), &page, &fit, &rect, &zoom);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(std::string(VqASAtomGetString(fit)), "XYZ");

    // bookmarkTable lives on this function's stack, so its address must not stay in the shared
    // table after the test returns.
    base[12] = savedEntry;
    av[126] = savedSlot;
    binding.CopyPlugInEntries();
}

TEST_F(FrameCommands, DroppedFilesOpenWholeEvenPastTwoHundredFiftyFiveBytes)
{
    fs::path folder = dir.path();
    // Four folder names of 70 letters with their separators add 284 bytes to the path, which takes
    // it past 255. A single name stays well below the usual limit for one name, so the folders can
    // still be created.
    for (int i = 0; i < 4; ++i)
        folder /= std::string(70, static_cast<char>('a' + i));
    fs::create_directories(folder);
    const fs::path deep = folder / "dropped file.pdf";
    Write(fs::relative(deep, dir.path()).string(), hosttest::OnePagePdf());
    ASSERT_GT(deep.string().size(), 255u);

    app.ProcessDroppedFiles({deep.string(), (dir.path() / "missing.pdf").string()});
    ASSERT_EQ(app.DocTemplate().Count(), 1u);
    EXPECT_EQ(app.ActiveDocument()->GetPathName(), deep.string());
    EXPECT_EQ(ui.alerts.size(), 1u) << "the missing file is reported, the other still opens";
}

TEST_F(FrameCommands, WorkspaceKeepsTheLayoutAndTabGroupsForTheNextRun)
{
    // Nothing stored: nothing is applied.
    app.AppFrame().LoadDockState();
    app.AppFrame().RestoreTabGroups();
    EXPECT_EQ(ui.loadedLayout, "");
    EXPECT_EQ(ui.loadedGroups, "");

    // Both strings are opaque to the frame and have to come back unchanged, the line breaks in the
    // tab groups included. The loading calls at the start of the test left the loaded values
    // empty, so a match here comes from the stored ones.
    ui.layout = "layout2|name=ribbon;...";
    ui.groups = "vqtabs1\n/a.pdf\n/b.pdf\nlayout:x\n";
    app.AppFrame().SaveWorkspace();
    app.AppFrame().LoadDockState();
    app.AppFrame().RestoreTabGroups();
    EXPECT_EQ(ui.loadedLayout, ui.layout);
    EXPECT_EQ(ui.loadedGroups, ui.groups);
}

}  // namespace
