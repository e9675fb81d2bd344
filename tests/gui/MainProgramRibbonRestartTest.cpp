// The ribbon and the docking layout across restarts under a real window
// manager: a first start on a fresh settings folder opens a file and ends
// through the application menu's Exit; three later starts with the same
// folder each click every category's tab and show the same panels as the
// first start did (each category kept as
// build-asan/screenshots/VeltoPDF-restart-<n>-<category>.png), and the page
// view takes the size of the maximised window. Files named at a start show
// in tabs whatever tab groups the last run left.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVDoc.h"
#include "platform/ui/VqUiIds.h"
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
        guitest::Settle();
        person.MouseClick();
        guitest::Settle();
        person.MouseMove(away);
        guitest::Settle();
        EXPECT_EQ(static_cast<int>(ribbon->GetActivePage()), i) << "the click on tab " << i;
        wxRibbonPage* page = ribbon->GetPage(static_cast<size_t>(i));
        const wxImage picture = guitest::SteadyScreen(page->GetScreenRect());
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
        guitest::Settle();
        first = VisitCategories(run, "VeltoPDF-restart-0");
        run.ui.Frame()->Ribbon()->SetActivePage(static_cast<size_t>(0));
        run.Send(CVqAVAppFrame::kCmdAppExit);
        guitest::Settle();
    }
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ProgramRun run(dir.path(), {file});
        ASSERT_TRUE(run.started);
        guitest::Settle();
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
        ASSERT_TRUE(guitest::WaitUntil([&] { return run.ui.Frame()->GetClientSize() != frameBefore; },
                                       "the window manager to change the window's size"));
        guitest::Settle();
        const wxSize frameAfter = run.ui.Frame()->GetClientSize();
        const wxSize after = view->Canvas()->GetSize();
        EXPECT_NEAR(after.x - before.x, frameAfter.x - frameBefore.x, 4) << "the view's width follows";
        EXPECT_NEAR(after.y - before.y, frameAfter.y - frameBefore.y, 4) << "the view's height follows";
        // And it ends above the status bar, where the user sees all of it.
        EXPECT_LE(view->Canvas()->GetScreenRect().GetBottom(),
                  run.ui.Frame()->GetStatusBar()->GetScreenRect().GetTop() + 1);
        run.ui.Frame()->Maximize(false);
        guitest::Settle();
        run.Send(CVqAVAppFrame::kCmdAppExit);
        guitest::Settle();
    }
}

// Whether the document's tab, brought to the front, shows its page: the
// view on the screen, of a fair size, and not one colour.
void ExpectPageShown(ProgramRun& run, const fs::path& file)
{
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    auto* view = dynamic_cast<CVqAVPageViewUi*>(run.TabOf(name));
    ASSERT_NE(view, nullptr) << "no tab";
    run.Tabs()->SetSelection(static_cast<size_t>(run.Tabs()->GetPageIndex(view)));
    guitest::Settle();
    ASSERT_TRUE(view->Canvas()->IsShownOnScreen()) << "the page area is empty";
    const wxRect area = view->Canvas()->GetScreenRect();
    EXPECT_GT(area.width, 200);
    EXPECT_GT(area.height, 200);
    EXPECT_TRUE(guitest::WaitForScreen(vqtest::ShowsSomething, "a page in the view", area));
}

TEST_F(MainProgramRibbonRestart, FilesNamedAtAStartShowWhateverTabGroupsTheLastRunLeft)
{
    const auto copy = [&](const char* name) {
        const fs::path to = dir.path() / "docs" / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(VQ_SAMPLE_PDF, to, fs::copy_options::overwrite_existing);
        return to;
    };
    const fs::path a = copy("a.pdf"), b = copy("b.pdf"), c = copy("c.pdf");
    const struct End {
        const char* name;
        std::vector<fs::path> open;  // b goes into a group of its own
    } ends[] = {{"ended with no document", {}}, {"ended with one", {a}}, {"ended with two in two groups", {a, b}}};
    const struct Start {
        const char* name;
        std::vector<fs::path> files;
        bool last;  // the files the last run ended with
    } starts[] = {{"no file, then Open", {}, false},
                  {"one file", {c}, false},
                  {"two files", {b, c}, false},
                  {"the files open at the end", {}, true}};
    // Each case starts from settings of its own.
    struct ConfigBack {
        std::string saved = std::getenv("VELTOPDF_CONFIG_DIR") ? std::getenv("VELTOPDF_CONFIG_DIR") : "";
        ~ConfigBack() { saved.empty() ? unsetenv("VELTOPDF_CONFIG_DIR") : setenv("VELTOPDF_CONFIG_DIR", saved.c_str(), 1); }
    } const configBack;
    int n = 0;
    for (const End& end : ends) {
        // The run that ends so, once from empty settings; each start below
        // begins from a copy of what it left.
        const fs::path ended = dir.path() / ("ended-" + std::to_string(&end - ends));
        {
            SCOPED_TRACE(end.name);
            fs::create_directories(ended);
            setenv("VELTOPDF_CONFIG_DIR", ended.c_str(), 1);
            ProgramRun run(dir.path(), end.open);
            ASSERT_TRUE(run.started);
            if (end.open.size() == 2) {
                run.Tabs()->SetSelection(static_cast<size_t>(run.Tabs()->GetPageIndex(run.TabOf("b.pdf"))));
                run.Send(vq::ui::kCmdNewVerticalTabGroup, run.Tabs());
                ASSERT_EQ(run.Tabs()->GroupCount(), 2);
            }
            run.Send(CVqAVAppFrame::kCmdAppExit);
            guitest::Settle();
        }
        for (const Start& start : starts) {
            SCOPED_TRACE(std::string(end.name) + ", started with " + start.name);
            const fs::path config = dir.path() / ("config-" + std::to_string(n++));
            fs::copy(ended, config, fs::copy_options::recursive);
            setenv("VELTOPDF_CONFIG_DIR", config.c_str(), 1);
            const std::vector<fs::path> files = start.last ? end.open : start.files;
            ProgramRun run(dir.path(), files);
            ASSERT_TRUE(run.started);
            guitest::Settle();
            std::vector<fs::path> shown = files;
            if (files.empty() && !start.last) {
                ASSERT_NE(run.app.OpenDocumentFile(c.string()), nullptr);
                shown = {c};
            }
            for (const fs::path& f : shown)
                ExpectPageShown(run, f);
            if (shown.empty())
                continue;
            // Maximised, the first group's view grows with the window (a
            // group beside it keeps its saved width).
            auto* view = dynamic_cast<CVqAVPageViewUi*>(run.TabOf(shown.front().filename().string()));
            ASSERT_NE(view, nullptr);
            const wxSize before = view->Canvas()->GetSize();
            run.ui.Frame()->Maximize(true);
            ASSERT_TRUE(guitest::WaitUntil(
                [&] {
                    const wxSize now = view->Canvas()->GetSize();
                    return run.ui.Frame()->IsMaximized() && now.x > before.x && now.y > before.y;
                },
                "the maximised window's view to grow"));
            const wxSize after = view->Canvas()->GetSize();
            EXPECT_GT(after.x, before.x);
            EXPECT_GT(after.y, before.y);
            EXPECT_TRUE(guitest::WaitForScreen(vqtest::ShowsSomething, "a page in the grown view",
                                               view->Canvas()->GetScreenRect()));
            run.ui.Frame()->Maximize(false);
            guitest::Settle();
        }
    }
}

}  // namespace
