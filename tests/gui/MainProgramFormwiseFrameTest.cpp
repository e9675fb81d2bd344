// Formwise's frame and application object in the test's process under a
// real window manager, used with the display's own keys and mouse: two forms
// in two tabs, a page typed into the status bar's page box, the zoom slider
// dragged to its end, a dropped file, a file chosen again in the Open dialog,
// the recent files after a restart, and a field filled in and saved from
// the ribbon (kept as build-asan/screenshots/Formwise-frame.png and
// Formwise-about.png).


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/ui/CFormStatusBar.h"
#include "formfiller/ui/CFormwiseDialogs.h"
#include "platform/ui/VqUiStatusPanes.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;
using guitest::FormwiseRun;
using guitest::Settle;
using guitest::WaitWhile;

constexpr unsigned kFrameScriptTimer = 81;

// The middle of the slider's thumb on the screen; (-1, -1) when the
// toolkit does not tell.
wxPoint FwfThumbOnScreen(wxSlider* slider)
{
    int start = -1, end = -1;
    if (!guitest::SliderThumb(slider, start, end))
        return {-1, -1};
    return slider->ClientToScreen(wxPoint((start + end) / 2, slider->GetClientSize().y / 2));
}

// What a person would see when a step did nothing: where the pointer is,
// which window lies under it and which has the keys.
std::string FwfWhere()
{
    const wxPoint pointer = wxGetMousePosition();
    wxWindow* under = wxFindWindowAtPoint(pointer);
    wxWindow* focus = wxWindow::FindFocus();
    return " (pointer at " + std::to_string(pointer.x) + "," + std::to_string(pointer.y) + " over " +
           wxString(under ? under->GetClassInfo()->GetClassName() : L"nothing").utf8_string() + ", keys with " +
           wxString(focus ? focus->GetClassInfo()->GetClassName() : L"nothing").utf8_string() + ")";
}

class MainProgramFormwiseFrame : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        env.Set("XDG_STATE_HOME", (dir.path() / "state").string());
        env.Set("VELTOPDF_CONFIG_DIR", (dir.path() / "config").string());
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
    }
    void TearDown() override
    {
        vq::ui::KillTimer(kFrameScriptTimer);
        ProgramFixture::TearDown();
    }

    // A click on tab index's tab, once the tab strip has laid it out.
    static ::testing::AssertionResult ClickTab(FormwiseRun& run, std::size_t index)
    {
        if (!WaitWhile([&] { return run.TabRect(index).IsEmpty(); }))
            return ::testing::AssertionFailure() << "tab " << index << " never showed";
        const wxRect tab = run.TabRect(index);
        run.ClickAt(tab.GetPosition() + wxPoint(tab.width / 2, tab.height / 2));
        if (!WaitWhile([&] { return run.Tabs()->GetSelection() != static_cast<int>(index); }))
            return ::testing::AssertionFailure() << "a click on tab " << index << " did nothing" << FwfWhere();
        return ::testing::AssertionSuccess();
    }

    guitest::ScopedEnvironment env;
    vqtest::WindowManager wm;
};

TEST_F(MainProgramFormwiseFrame, TabsPageBoxSliderDropOpenDialogRecentFilesAndASavedField)
{
    const fs::path two = dir.path() / "two pages.pdf";
    std::ofstream(two, std::ios::binary) << guitest::FormwiseTwoPageForm();
    const fs::path writer = Copy("forms/writer-form.pdf", dir.path() / "writer.pdf");
    const fs::path third = Copy("forms/form.pdf", dir.path() / "dropped.pdf");
    wxUIActionSimulator person;
    {
        FormwiseRun run({two, writer});
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(WaitWhile([&] { return run.TabCount() < 2 || !run.AllOpen(); }))
            << run.TabCount() << " tabs, not both forms open";
        ASSERT_EQ(run.TabCount(), 2u);
        EXPECT_EQ(run.TabText(0), "two pages.pdf");
        EXPECT_EQ(run.TabText(1), "writer.pdf");
        CFormStatusBar& status = *run.ui.StatusBar();
        EXPECT_TRUE(run.ui.Frame()->GetStatusBar()->IsShown());
        ASSERT_TRUE(WaitWhile([] { return !FormwiseRun::FrameActive(); })) << "the frame never became the active window";

        // The first tab, clicked, comes to the front with its page count.
        ASSERT_TRUE(ClickTab(run, 0));
        CChildView* view = run.ViewOf(0);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitWhile([&] { return status.PageBoxWindow()->GetPageText() != "1 of 2"; }))
            << status.PageBoxWindow()->GetPageText();
        Settle();
        guitest::KeepScreenshot("Formwise-frame");

        // A click into the page box, "2" typed, and Enter: the typed page
        // replaces the "1 of 2" shown.
        wxTextCtrl* box = status.PageBoxWindow()->Entry();
        run.ClickAt(FormwiseRun::CentreOf(box));
        ASSERT_TRUE(WaitWhile([&] { return wxWindow::FindFocus() != box; }))
            << "a click on the page box did not give it the keys" << FwfWhere();
        person.Text("2");
        ASSERT_TRUE(WaitWhile([&] { return box->GetValue() != "2"; }))
            << "typed \"2\", the page box shows \"" << box->GetValue().utf8_string() << "\"" << FwfWhere();
        person.Char(WXK_RETURN);
        ASSERT_TRUE(WaitWhile([&] { return view->CurrentPage() != 1; })) << "page " << view->CurrentPage() + 1;
        EXPECT_EQ(view->Control().GetCurrentPage(), 1);
        EXPECT_EQ(status.PageBoxWindow()->GetPageText(), "2 of 2");

        // The slider's thumb dragged past the slider's right end.
        wxSlider* slider = status.Slider()->Slider();
        ASSERT_TRUE(WaitWhile([&] { return FwfThumbOnScreen(slider).x < 0; }))
            << "the toolkit does not tell where the thumb is";
        const wxPoint thumb = FwfThumbOnScreen(slider);
        const wxRect track = slider->GetScreenRect();
        person.MouseMove(thumb);
        Settle();
        person.MouseDown();
        Settle();
        for (int x = thumb.x + 10; x < track.GetRight() + 30; x += 10) {
            person.MouseMove(wxPoint(x, thumb.y));
            Settle();
        }
        person.MouseUp();
        ASSERT_TRUE(WaitWhile([&] { return view->ZoomPercent() != 1600; })) << view->ZoomPercent() << " %" << FwfWhere();
        EXPECT_EQ(slider->GetValue(), vq::ui::ZoomSlider::kRange);
        EXPECT_EQ(status.ZoomButton()->GetLabel().utf8_string(), "1600%");
        // The status bar's own refresh writes the zoom as the ribbon's update does.
        status.UpdateStatusBarForView();
        EXPECT_EQ(status.ZoomButton()->GetLabel().utf8_string(), "1600%");

        // A third form dropped on the frame opens in a third tab.
        auto* dropped = new wxString[1]{wxString::FromUTF8(third.string())};
        wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, dropped);
        drop.SetEventObject(run.ui.Frame());
        run.ui.Frame()->ProcessWindowEvent(drop);
        ASSERT_TRUE(WaitWhile([&] { return run.TabCount() < 3 || !run.AllOpen(); })) << run.TabCount() << " tabs";
        EXPECT_EQ(run.TabText(2), "dropped.pdf");
        EXPECT_EQ(run.Tabs()->GetSelection(), 2);

        // The first chosen again in the Open dialog: its tab comes forward.
        std::vector<std::string> filters;
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& options, std::vector<std::string>& paths) {
            filters.push_back(options.filter);
            paths = {(dir.path() / "." / "two pages.pdf").string()};
            return true;
        });
        ASSERT_EQ(run.ChooseFromApplicationMenu("Open..."), "");
        ASSERT_EQ(filters.size(), 1u) << "the Open dialog did not show";
        EXPECT_NE(filters[0].find("*.fdf"), std::string::npos) << filters[0];
        ASSERT_TRUE(WaitWhile([&] { return run.Tabs()->GetSelection() != 0; })) << "tab " << run.Tabs()->GetSelection() << " in front";
        Settle();
        EXPECT_EQ(run.TabCount(), 3u);

        // A field of the second form filled in and saved from the ribbon.
        ASSERT_TRUE(ClickTab(run, 1));
        person.Char('r', wxMOD_CONTROL);  // the field tool
        Settle();
        const wxPoint field = run.FieldOnScreen(1, "name");
        ASSERT_GE(field.x, 0);
        run.ClickAt(field);
        ASSERT_TRUE(WaitWhile([&] { return !run.ViewOf(1)->Control().FocusField(); }))
            << "the field did not take the click" << FwfWhere();
        person.Text("Jane Frame");
        ASSERT_TRUE(WaitWhile([&] { return run.FieldValue(1, "name") != "Jane Frame"; })) << run.FieldValue(1, "name");
        person.Char(WXK_TAB);
        Settle();
        ASSERT_EQ(run.ChooseFromApplicationMenu("Save"), "");
        const std::string text = "pdftotext '" + writer.string() + "' -";
        ASSERT_TRUE(WaitWhile([&] { return vqtest::CommandOutput(text).find("Jane Frame") == std::string::npos; }))
            << vqtest::CommandOutput(text);
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + writer.string() + "'"))
            << vqtest::CommandOutput("qpdf --check '" + writer.string() + "' 2>&1");

        // The About box.
        bool aboutShown = false;
        guitest::Script script(kFrameScriptTimer);
        script.Then([] { return guitest::Shown<CAboutDlg>(); },
                    [&](wxWindow* w) {
                        aboutShown = true;
                        const std::string version = "Version: " + CFormFillerApp::GetProgramVersion();
                        bool found = false;
                        for (wxWindow* c : w->GetChildren())
                            found = found || c->GetLabel().utf8_string() == version;
                        EXPECT_TRUE(found) << version;
                        guitest::KeepScreenshot("Formwise-about");
                        static_cast<wxDialog*>(w)->EndModal(wxID_OK);
                    });
        run.Send(kFwCmdAbout);
        EXPECT_TRUE(aboutShown);
        EXPECT_TRUE(messages.empty()) << messages.front();
    }

    // Started again: the recent files are the three, and one of them
    // chosen in the application menu opens.
    {
        FormwiseRun run({});
        ASSERT_TRUE(run.started);
        std::vector<std::string> recent = run.app.RecentFiles().Paths();
        std::sort(recent.begin(), recent.end());
        std::vector<std::string> opened = {two.string(), writer.string(), third.string()};
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(recent, opened);
        EXPECT_FALSE(run.ui.Frame()->GetStatusBar()->IsShown()) << "the status bar shows with no form open";
        ASSERT_TRUE(WaitWhile([] { return !FormwiseRun::FrameActive(); }));
        ASSERT_EQ(run.ChooseFromApplicationMenu(writer.string()), "");
        ASSERT_TRUE(WaitWhile([&] { return run.TabCount() < 1 || !run.AllOpen(); })) << "the recent file did not open";
        EXPECT_EQ(run.TabText(0), "writer.pdf");
        EXPECT_EQ(run.FieldValue(0, "name"), "Jane Frame");
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

}  // namespace
