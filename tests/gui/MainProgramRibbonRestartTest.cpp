// The ribbon and the docking layout across restarts under a real window
// manager: a first start on a fresh settings folder opens a file and ends
// through the application menu's Exit; three later starts with the same
// folder each click every category's tab and show the same panels as the
// first start did (each category kept as
// build-asan/screenshots/VeltoPDF-restart-<n>-<category>.png), and the page
// view takes the size of the maximised window.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiRibbon.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;

class MainProgramRibbonRestart : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
    }
    vqtest::WindowManager wm;
};

// Clicks each category's tab with the display's mouse and returns a picture
// of its panels, taken with the pointer over the document.
std::vector<wxImage> VisitCategories(ProgramRun& run, const std::string& shots)
{
    vq::ui::RibbonBar* ribbon = run.ui.Frame()->Ribbon();
    std::vector<wxImage> pictures;
    wxUIActionSimulator person;
    const wxPoint away = run.ui.Frame()->GetScreenRect().GetBottomRight() - wxPoint(200, 200);
    for (int i = 0; i < static_cast<int>(ribbon->GetPageCount()); ++i) {
        const wxRect tab = ribbon->TabRect(i);
        person.MouseMove(ribbon->ClientToScreen(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2)));
        guitest::Settle(100);
        person.MouseClick();
        guitest::Settle(200);
        person.MouseMove(away);
        guitest::Settle(300);
        EXPECT_EQ(static_cast<int>(ribbon->GetActivePage()), i) << "the click on tab " << i;
        wxRibbonPage* page = ribbon->GetPage(static_cast<size_t>(i));
        const wxImage picture = vqtest::CaptureScreen(page->GetScreenRect());
        vqtest::SavePng(picture, std::string(VQ_SCREENSHOT_DIR) + "/" + shots + "-" +
                                     page->GetLabel().Lower().BeforeFirst(' ').utf8_string() + ".png");
        pictures.push_back(picture);
    }
    return pictures;
}

// The share of pixels that differ between two pictures of the same size.
double Differing(const wxImage& a, const wxImage& b)
{
    if (a.GetSize() != b.GetSize() || !a.IsOk())
        return 1;
    long differ = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (std::abs(a.GetRed(x, y) - b.GetRed(x, y)) + std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) +
                    std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) > 30)
                ++differ;
    return static_cast<double>(differ) / (static_cast<double>(a.GetWidth()) * a.GetHeight());
}

TEST_F(MainProgramRibbonRestart, EveryCategoryShowsItsPanelsAndTheViewFollowsTheWindow)
{
    const fs::path file = dir.path() / "docs" / "sample.pdf";
    fs::create_directories(file.parent_path());
    fs::copy_file(VQ_SAMPLE_PDF, file);

    std::vector<wxImage> first;
    {
        ProgramRun run(dir.path(), {file});
        ASSERT_TRUE(run.started);
        guitest::Settle(300);
        first = VisitCategories(run, "VeltoPDF-restart-0");
        run.ui.Frame()->Ribbon()->SetActivePage(static_cast<size_t>(0));
        run.Send(CVqAVAppFrame::kCmdAppExit);
        guitest::Settle(300);
    }
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ProgramRun run(dir.path(), {file});
        ASSERT_TRUE(run.started);
        guitest::Settle(300);
        const std::vector<wxImage> again = VisitCategories(run, "VeltoPDF-restart-" + std::to_string(start));
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_LT(Differing(again[i], first[i]), 0.02) << "category " << i << " differs from the first start's";

        // Maximised, the page view takes the window's new size.
        CVqAVDoc* doc = run.app.ActiveDocument();
        ASSERT_NE(doc, nullptr);
        auto* view = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
        ASSERT_NE(view, nullptr);
        const wxSize before = view->Canvas()->GetSize();
        const wxSize frameBefore = run.ui.Frame()->GetClientSize();
        run.ui.Frame()->Maximize(!run.ui.Frame()->IsMaximized());
        guitest::Settle(800);
        const wxSize frameAfter = run.ui.Frame()->GetClientSize();
        const wxSize after = view->Canvas()->GetSize();
        ASSERT_NE(frameAfter, frameBefore) << "the window manager changed the window's size";
        EXPECT_NEAR(after.x - before.x, frameAfter.x - frameBefore.x, 4) << "the view's width follows";
        EXPECT_NEAR(after.y - before.y, frameAfter.y - frameBefore.y, 4) << "the view's height follows";
        // And it ends above the status bar, where the user sees all of it.
        EXPECT_LE(view->Canvas()->GetScreenRect().GetBottom(),
                  run.ui.Frame()->GetStatusBar()->GetScreenRect().GetTop() + 1);
        run.ui.Frame()->Maximize(false);
        guitest::Settle(300);
        run.Send(CVqAVAppFrame::kCmdAppExit);
        guitest::Settle(300);
    }
}

}  // namespace
