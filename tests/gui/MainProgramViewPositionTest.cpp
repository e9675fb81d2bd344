// Where the page view stands, as the user sees it: an open action whose
// coordinates are left unset opens its page at the top (kept as
// build-asan/screenshots/VeltoPDF-open-action.png), and after a Find jump
// the scroll bars show the view's new position, the thumb drawn there too
// (VeltoPDF-find-scroll-bars.png).

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVFindText.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "host/viewer/ui/CVqAVStatusBarUi.h"
#include <wx/scrolbar.h>
#include <wx/textctrl.h>
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "platform/ui/VqUiStatusPanes.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/gui/NumberFields.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;
using MainProgramViewPosition = guitest::ProgramFixture;

// Pages 612 by 792 with a line at the top of each; "needle" only on the
// seventh, near its foot; the catalog's extra entries (an open action).
std::string PagesPdf(int count, const std::string& catalogExtra = "")
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < count; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < count; ++i) {
        const std::string extra = i == 6 ? " BT /F1 14 Tf 72 80 Td (A needle near the foot.) Tj ET" : "";
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                             ">> >> /Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
        b.Stream(11 + 2 * i, "", "BT /F1 24 Tf 72 740 Td (Top of page " + std::to_string(i + 1) + ") Tj ET" + extra);
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

TEST_F(MainProgramViewPosition, AnOpenActionWithUnsetCoordinatesOpensAtThePageTop)
{
    struct Case {
        const char* name;
        const char* dest;
        bool shot;
    } const cases[] = {
        {"null left, top and zoom", "[12 0 R /XYZ null null 0]", true},
        {"the -32768 the Initial View tab writes for unchanged", "[12 0 R /XYZ -32768 -32768 0]", false},
        {"a top given as the page's top", "[12 0 R /XYZ 0 792 0]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = dir.path() / (std::string("open-") + std::to_string(&c - cases) + ".pdf");
        std::ofstream(pdf, std::ios::binary) << PagesPdf(3, std::string("/OpenAction << /S /GoTo /D ") + c.dest + " >>");
        ProgramRun run(dir.path(), {pdf});
        ASSERT_TRUE(run.started);
        CVqAVDoc* doc = run.app.ActiveDocument();
        ASSERT_NE(doc, nullptr);
        CVqAVPageView& view = *doc->GetPageView();
        guitest::Settle();
        EXPECT_EQ(view.CurrentPage(), 1);
        const PageViewPage& r = *view.Record(1);
        EXPECT_LE(view.GetScrollPosition().y - r.y, 0) << "the second page's top is in sight";
        if (c.shot)
            guitest::KeepScreenshot("VeltoPDF-open-action");
    }
}

// Where the picture shows the vertical bar's thumb, as the part of its way
// down the bar it has gone (0 at the top, 1 at the foot): the dark run down
// the bar's middle. -1 when there is none.
double DrawnThumbPlace(const wxImage& shot, wxScrollBar* bar)
{
    const wxRect r = bar->GetScreenRect();
    const int x = r.x + r.width / 2;
    int top = -1;
    int bottom = r.GetBottom();
    for (int y = r.y; y <= r.GetBottom() && y < shot.GetHeight(); ++y) {
        const bool dark = shot.GetRed(x, y) < 0x98 && shot.GetGreen(x, y) < 0x98 && shot.GetBlue(x, y) < 0x98;
        if (dark && top < 0)
            top = y;
        if (!dark && top >= 0) {
            bottom = y;
            break;
        }
    }
    if (top < 0)
        return -1;
    const int travel = r.height - (bottom - top);
    return travel > 0 ? static_cast<double>(top - r.y) / travel : 0;
}

// The program on a file of count pages written as name: its one document,
// that document's view and its window.
struct PagesRun {
    PagesRun(const fs::path& folder, const std::string& name, int count)
        : pdf(Written(folder / name, count)), run(folder, {pdf})
    {
        doc = run.app.ActiveDocument();
        window = doc ? dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc)) : nullptr;
    }
    bool Ready() const { return run.started && doc && window; }
    CVqAVPageView& View() { return *doc->GetPageView(); }
    static fs::path Written(const fs::path& path, int count)
    {
        std::ofstream(path, std::ios::binary) << PagesPdf(count);
        return path;
    }

    fs::path pdf;
    ProgramRun run;
    CVqAVDoc* doc = nullptr;
    CVqAVPageViewUi* window = nullptr;
};

TEST_F(MainProgramViewPosition, TheScrollBarsFollowAFindJump)
{
    PagesRun pages(dir.path(), "needle.pdf", 20);
    ASSERT_TRUE(pages.Ready());
    ProgramRun& run = pages.run;
    CVqAVPageView& view = pages.View();
    CVqAVPageViewUi* window = pages.window;
    CVqAVStatusBarUi& status = *run.ui.StatusBarUi();
    for (const ASInt32 layout : {kAVLayoutSinglePage, kAVLayoutOneColumn}) {
        SCOPED_TRACE(layout == kAVLayoutSinglePage ? "single page" : "continuous");
        view.SetLayoutMode(layout);
        view.GoToPage(0);
        guitest::Settle();
        EXPECT_EQ(window->ThumbPosition(true), view.GetScrollPosition().y);
        run.app.AppFrame().Find().Reset();
        status.FindBox()->ChangeValue("needle");
        run.Send(kCmdFindBox);
        guitest::Settle();
        ASSERT_EQ(run.app.AppFrame().Find().LastHit().page, 6);
        EXPECT_GT(view.GetScrollPosition().y, 0);
        EXPECT_EQ(window->ThumbPosition(true), view.GetScrollPosition().y) << "the vertical bar";
        EXPECT_EQ(window->ThumbPosition(false), view.GetScrollPosition().x) << "the horizontal bar";
        // What the user sees: the thumb drawn where the position puts it.
        wxScrollBar* bar = window->Bar(true);
        const double wanted =
            static_cast<double>(bar->GetThumbPosition()) / std::max(1, bar->GetRange() - bar->GetThumbSize());
        const double drawn = DrawnThumbPlace(guitest::KeepScreenshot("VeltoPDF-find-scroll-bars"), bar);
        EXPECT_GT(wanted, 0.1);
        EXPECT_NEAR(drawn, wanted, 0.05) << "the vertical bar's thumb as drawn";
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The view paints at once after a jump, before the toolkit's next frame:
// that paint draws the bar too, and must draw the thumb where the jump put
// it, not where it stood before.
TEST_F(MainProgramViewPosition, APaintRightAfterAJumpDrawsTheThumbWhereItNowIs)
{
    PagesRun pages(dir.path(), "jumps.pdf", 12);
    ASSERT_TRUE(pages.Ready());
    CVqAVPageView& view = pages.View();
    CVqAVPageViewUi* window = pages.window;
    view.SetLayoutMode(kAVLayoutSinglePage);
    guitest::Settle();
    wxScrollBar* bar = window->Bar(true);
    for (const ASInt32 page : {8, 0, 11, 4}) {
        SCOPED_TRACE(page);
        view.GoToPage(page);
        window->RedrawNow();
        // The display server has drawn what the paint sent before the
        // screen is read; no event is handled, so no later paint helps.
        guitest::SyncWithDisplay();
        const double drawn = DrawnThumbPlace(vqtest::CaptureScreen(), bar);
        const double wanted =
            static_cast<double>(bar->GetThumbPosition()) / std::max(1, bar->GetRange() - bar->GetThumbSize());
        EXPECT_NEAR(drawn, wanted, 0.03) << "the thumb as the forced paint drew it";
        guitest::Settle();
    }
}

// Every way of moving through the document leaves the vertical thumb drawn
// where the view stands, at once: not where the move before left it.
TEST_F(MainProgramViewPosition, TheThumbIsDrawnWhereEachNavigationCommandLeavesTheView)
{
    PagesRun pages(dir.path(), "moves.pdf", 20);
    ASSERT_TRUE(pages.Ready());
    ProgramRun& run = pages.run;
    CVqAVPageView& view = pages.View();
    CVqAVPageViewUi* window = pages.window;
    CVqAVStatusBarUi& status = *run.ui.StatusBarUi();
    const auto pageBox = [&](const char* text) {
        status.PageBoxWindow()->Entry()->ChangeValue(text);
        run.Send(kCmdPageBox);
    };
    struct Move {
        const char* name;
        std::function<void()> go;
        ASInt32 page;  // the page shown at the top; -1: the view's last place
    } const moves[] = {
        {"the page box", [&] { pageBox("9"); }, 8},
        {"First Page", [&] { run.Send(kCmdFirstPage); }, 0},
        {"Next Page", [&] { run.Send(kCmdNextPage); }, 1},
        {"Last Page", [&] { run.Send(kCmdLastPage); }, -1},
        {"Previous Page", [&] { run.Send(kCmdPreviousPage); }, -1},
        {"the page box again", [&] { pageBox("4"); }, 3},
        {"a destination, as links and bookmarks go",
         [&] {
             PageViewDef def{};
             def.size = sizeof def;
             def.pageNum = 11;
             def.fitType = vq::hft::VqASAtomFromString("XYZ");
             def.left = def.top = def.right = def.bottom = kPageViewDefUnset;
             vq::hft::VqAVPageViewUseViewDef(view.Handle(), &def);
         },
         11},
        {"Find",
         [&] {
             run.app.AppFrame().Find().Reset();
             status.FindBox()->ChangeValue("needle");
             run.Send(kCmdFindBox);
         },
         -1},
        {"Previous View", [&] { run.Send(CVqAVAppFrame::kCmdPreviousView); }, 11},
    };
    for (const ASInt32 layout : {kAVLayoutSinglePage, kAVLayoutOneColumn}) {
        SCOPED_TRACE(layout == kAVLayoutSinglePage ? "single page" : "continuous");
        view.SetLayoutMode(layout);
        view.GoToPage(0);
        guitest::Settle();
        for (const Move& m : moves) {
            SCOPED_TRACE(m.name);
            m.go();
            guitest::Settle();
            if (m.page >= 0) {
                EXPECT_EQ(view.CurrentPage(), m.page);
            }
            EXPECT_EQ(window->ThumbPosition(true), view.GetScrollPosition().y) << "the vertical bar";
            wxScrollBar* bar = window->Bar(true);
            const double wanted =
                static_cast<double>(bar->GetThumbPosition()) / std::max(1, bar->GetRange() - bar->GetThumbSize());
            const double drawn = DrawnThumbPlace(guitest::SteadyScreen(), bar);
            EXPECT_NEAR(drawn, wanted, 0.03) << "the thumb as drawn";
        }
    }
    guitest::KeepScreenshot("VeltoPDF-navigation-scroll-bar");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A wider window refits the page without a step of the view history: a
// jump made then, and Previous View, give back the page at the zoom it had
// at the jump, not the zoom of the opening.
TEST_F(MainProgramViewPosition, PreviousViewAfterAResizeGivesBackTheZoomOfTheJump)
{
    PagesRun pages(dir.path(), "resized.pdf", 12);
    ASSERT_TRUE(pages.Ready());
    ProgramRun& run = pages.run;
    CVqAVPageView& view = pages.View();
    wxWindow* frame = run.ui.Frame();
    frame->SetSize(wxSize(700, 600));
    ASSERT_TRUE(guitest::WaitUntilPlaced({pages.window}, "the page view"));
    run.Send(CVqAVAppFrame::kCmdFitWidth);
    ASSERT_TRUE(guitest::WaitUntil([&] { return view.CurrentPage() == 0; }, "the first page"));
    const double opened = view.GetZoom();

    frame->SetSize(wxSize(1100, 800));
    ASSERT_TRUE(guitest::WaitUntil([&] { return view.GetZoom() > opened; }, "the page refitted to the width"));
    guitest::Settle();
    const double widened = view.GetZoom();

    CVqAVStatusBarUi& status = *run.ui.StatusBarUi();
    status.PageBoxWindow()->Entry()->ChangeValue("7");
    run.Send(kCmdPageBox);
    ASSERT_EQ(view.CurrentPage(), 6);
    run.Send(CVqAVAppFrame::kCmdPreviousView);
    EXPECT_EQ(view.CurrentPage(), 0);
    EXPECT_EQ(view.GetZoom(), widened) << "the zoom at the jump, not the opening's " << opened;
    guitest::KeepScreenshot("VeltoPDF-back-after-resize");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// Opening a file, zooming to 380 % and resizing the frame change the view's
// scroll bars; a bar given less than the toolkit's minimum is laid out wrong
// and GTK complains ("gtk_box_gadget_distribute: assertion 'size >= 0'
// failed"). Both programs show their pages in that view: neither step may
// draw a complaint.
TEST_F(MainProgramViewPosition, TheViewsScrollBarsChangeWithoutComplaintsFromTheToolkit)
{
    guitest::ScopedEnvironment env;
    env.Set("XDG_STATE_HOME", (dir.path() / "state").string());
    const fs::path pdf = PagesRun::Written(dir.path() / "bars.pdf", 6);
    const fs::path form = Copy("forms/form.pdf", dir.path() / "form.pdf");
    // The steps after the opening, on the program's frame and view.
    const auto zoomAndResize = [](wxWindow* frame, CVqAVPageView& view, guitest::ToolkitComplaints& complaints) {
        view.ZoomTo(kAVFitNone, 3.8);
        guitest::Settle();
        EXPECT_EQ(complaints.Take(), std::vector<std::string>{}) << "zoomed to 380 %";
        ASSERT_NE(view.Window(), nullptr);
        const auto client = [&] {
            const AVDevSize c = view.Window()->ClientSize();
            return wxSize(c.cx, c.cy);
        };
        for (const wxSize size : {wxSize(900, 650), wxSize(400, 300), wxSize(340, 250), wxSize(1100, 850)}) {
            SCOPED_TRACE(std::to_string(size.x) + " by " + std::to_string(size.y));
            const wxSize before = client();
            frame->SetSize(size);
            EXPECT_TRUE(guitest::WaitUntil([&] { return client() != before; }, "the view resized"));
            guitest::Settle();
            EXPECT_EQ(complaints.Take(), std::vector<std::string>{}) << "resized";
        }
    };
    {
        SCOPED_TRACE("VeltoPDF");
        guitest::ToolkitComplaints complaints;
        ProgramRun run(dir.path(), {pdf});
        ASSERT_TRUE(run.started);
        CVqAVDoc* doc = run.app.ActiveDocument();
        ASSERT_NE(doc, nullptr);
        guitest::Settle();
        EXPECT_EQ(complaints.Take(), std::vector<std::string>{}) << "opened";
        zoomAndResize(run.ui.Frame(), *doc->GetPageView(), complaints);
    }
    {
        SCOPED_TRACE("Formwise");
        guitest::ToolkitComplaints complaints;
        guitest::FormwiseRun run({form});
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(guitest::WaitUntil([&] { return run.AllOpen() && run.TabCount() == 1; }, "the form open"));
        CVqAVPageView* view = run.ViewOf(0)->Control().View();
        ASSERT_NE(view, nullptr);
        guitest::Settle();
        EXPECT_EQ(complaints.Take(), std::vector<std::string>{}) << "opened";
        zoomAndResize(run.ui.Frame(), *view, complaints);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
