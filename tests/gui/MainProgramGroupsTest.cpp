// The program's main frame in this process, over the real core and
// renderer: documents in tab groups kept across a restart with the look
// (the picture is kept as build-asan/screenshots/VeltoPDF-groups.png), and
// the frame's own commands, Escape and dropped files.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/ui/CVqAVFrameUi.h"
#include "platform/sys/VqSysSettings.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

using MainProgramGroups = ProgramFixture;

TEST_F(MainProgramGroups, TwoDocumentsInTwoGroupsAndTheLookComeBackAfterARestart)
{
    const fs::path a = Copy("security/plain.pdf", dir.path() / "a.pdf");
    const fs::path b = Copy("security/plain.pdf", dir.path() / "b.pdf");
    {
        ProgramRun run(dir.path(), {a, b});
        ASSERT_TRUE(run.started);
        ASSERT_EQ(run.Tabs()->GetPageCount(), 2u);
        EXPECT_EQ(run.ui.Frame()->GetTitle().utf8_string(), "Velto PDF Professional - b.pdf");

        // b.pdf's tab menu offers a new group, and choosing it moves b.pdf.
        wxWindow* tabB = run.TabOf("b.pdf");
        const unsigned allowed = run.Tabs()->AllowedGroupCommands(tabB);
        wxMenu menu;
        run.ui.BuildTabMenu(menu, allowed);
        ASSERT_NE(menu.FindItem(vq::ui::WxId(vq::ui::kCmdNewVerticalTabGroup)), nullptr);
        EXPECT_NE(menu.FindItem(vq::ui::WxId(CVqAVAppFrame::kCmdFileClose)), nullptr);
        run.Send(vq::ui::kCmdNewVerticalTabGroup, run.Tabs());
        EXPECT_EQ(run.Tabs()->GroupCount(), 2);
        EXPECT_EQ(run.Tabs()->GroupOf(tabB), 1);
        EXPECT_EQ(run.Tabs()->GroupOf(run.TabOf("a.pdf")), 0);
        ASSERT_NE(run.app.ActiveDocument(), nullptr);
        EXPECT_EQ(run.app.ActiveDocument()->GetTitle(), "b.pdf");

        // The aqua look recolours the frame.
        run.Send(CVqAVAppFrame::kCmdLookAqua);
        EXPECT_EQ(run.ui.Frame()->GetColorScheme(), vq::ui::ColorScheme::Aqua);
        guitest::Settle();
        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-groups"));
    }
    {
        ProgramRun run(dir.path(), {a, b});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.Tabs()->GroupCount(), 2);
        EXPECT_EQ(run.Tabs()->GroupOf(run.TabOf("b.pdf")), 1);
        EXPECT_EQ(run.Tabs()->GroupOf(run.TabOf("a.pdf")), 0);
        EXPECT_EQ(run.ui.Frame()->GetColorScheme(), vq::ui::ColorScheme::Aqua);
        const AVCommandUI aqua = run.app.AppFrame().Commands().Update(CVqAVAppFrame::kCmdLookAqua);
        EXPECT_TRUE(aqua.radio && aqua.checked);

        // Moving it back leaves one group, and the next run has one.
        run.Tabs()->SetSelection(static_cast<size_t>(run.Tabs()->GetPageIndex(run.TabOf("b.pdf"))));
        run.Send(vq::ui::kCmdMoveToPreviousTabGroup);
        EXPECT_EQ(run.Tabs()->GroupCount(), 1);
    }
    ProgramRun run(dir.path(), {a, b});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.Tabs()->GroupCount(), 1);
}

using ProgramFrame = ProgramFixture;

TEST_F(ProgramFrame, EscapeDropsStatusBarAndInformationBar)
{
    const fs::path form = Copy("forms/form.pdf", dir.path() / "form.pdf");
    ProgramRun run(dir.path(), {form});
    ASSERT_TRUE(run.started);
    vq::ui::MainFrame* frame = run.ui.Frame();
    // The start is over once the first page has painted: the steps that
    // wait for it then run.
    CVqAVPageView* view = run.app.ActiveDocument() ? run.app.ActiveDocument()->GetPageView() : nullptr;
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(guitest::WaitUntil([&] { return view->Record(0) && view->Record(0)->renderPage; }, "the first page"));

    // Escape, through the frame's key filter, sets the flag long operations
    // poll; the pump reads it and leaves it set.
    const ASInt16 zero = 0;
    BPSetEscapeFlag(&zero);
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 0);
    auto* escape = new wxKeyEvent(wxEVT_CHAR_HOOK);
    escape->m_keyCode = WXK_ESCAPE;
    frame->GetEventHandler()->QueueEvent(escape);
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 1);
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 1);
    BPSetEscapeFlag(&zero);

    // A dropped file whose path is longer than 255 bytes opens whole.
    fs::path folder = dir.path();
    for (char c : {'p', 'q', 'r', 's'})
        folder /= std::string(70, c);
    const fs::path deep = Copy("security/plain.pdf", folder / "dropped file.pdf");
    ASSERT_GT(deep.string().size(), 255u);
    auto* names = new wxString[1]{wxString::FromUTF8(deep.string())};
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, names);
    frame->ProcessWindowEvent(drop);
    guitest::Settle();
    ASSERT_NE(run.app.ActiveDocument(), nullptr);
    EXPECT_EQ(run.app.ActiveDocument()->GetPathName(), deep.string());
    EXPECT_EQ(run.Tabs()->GetPageCount(), 2u);

    // "Toggle StatusBar" hides the bar and shows it again.
    ASSERT_TRUE(frame->GetStatusBar()->IsShown());
    const int documentsHeight = run.Tabs()->GetSize().y;
    run.Send(CVqAVAppFrame::kCmdToggleStatusBar);
    EXPECT_FALSE(frame->GetStatusBar()->IsShown());
    EXPECT_GT(run.Tabs()->GetSize().y, documentsHeight) << "the documents take the bar's room";
    run.Send(CVqAVAppFrame::kCmdToggleStatusBar);
    EXPECT_TRUE(frame->GetStatusBar()->IsShown());

    // The form's notice: its Options menu hides it for that document.
    run.ui.ActivateDocumentFrame(*run.app.DocTemplate().Find(run.app.Documents()[0]));
    guitest::Settle();
    ASSERT_TRUE(frame->Docking().GetPane(run.ui.InfoBar()).IsShown());
    wxMenu options;
    run.ui.BuildInfoOptionsMenu(options);
    // The form program is installed where there is none (the build's own
    // stands beside the test's program): Fill In Form says so and the form
    // stays open.
    ASSERT_NE(options.FindItem(vq::ui::WxId(CVqAVAppFrame::kCmdFillOutForm)), nullptr);
    const std::string missing = (dir.path() / "no/Formwise").string();
    EXPECT_FALSE(vq::ui::StartProgram(missing, {"x.pdf"}));
    vq::sys::Value installed;
    installed.text = missing;
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey, "formexepath", installed));
    run.Send(CVqAVAppFrame::kCmdFillOutForm, run.ui.InfoOptionsButton());
    vq::sys::DeleteValue(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey, "formexepath");
    EXPECT_EQ(messages, (std::vector<std::string>{"Failed to open the FormFiller..."}));
    EXPECT_EQ(run.app.DocTemplate().Count(), 2u);
    ASSERT_NE(run.app.ActiveDocument(), nullptr);
    EXPECT_EQ(run.app.ActiveDocument()->GetTitle(), "form.pdf");
    ASSERT_NE(options.FindItem(vq::ui::WxId(CVqAVAppFrame::kCmdHideInfoBar)), nullptr);
    // Fill In Form hid the notice already; it comes back with the document
    // until the user hides it.
    run.ui.ShowFormsInfoBar(1);
    run.Send(CVqAVAppFrame::kCmdHideInfoBar, run.ui.InfoOptionsButton());
    EXPECT_FALSE(frame->Docking().GetPane(run.ui.InfoBar()).IsShown());
    EXPECT_TRUE(run.app.ActiveDocument()->FormsNoticeDismissed());

    // A command that cannot run (the Object Selection tool, which no
    // plug-in registered) is disabled on the ribbon too.
    wxUpdateUIEvent hand(vq::ui::WxId(33096));
    frame->ProcessWindowEvent(hand);
    EXPECT_TRUE(hand.GetSetEnabled());
    EXPECT_FALSE(hand.GetEnabled());
}

}  // namespace
