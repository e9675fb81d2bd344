// The page view on a generated 1,000-page file of text, paths and images:
// the time from opening the file to its first page painted, and the paint
// time of each page as it comes into view while the view scrolls from the
// first page to the last at 100 % (median and worst), beside pdftoppm
// drawing the same pages at the same resolution; our peak memory and the
// page cache at the end (scripts/bench-view.sh builds and runs it).
//
//   bench_view [pages] [file]

#include <cairo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/BenchTimer.h"
#include "bench/HostBenchSupport.h"
#include "bench/SamplePdfGenerator.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"

namespace {

using vqbench::PeakMegabytes;
using vqbench::Since;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A window in memory the size of a typical document window, at 96 dpi.
class BenchWindow : public CVqAVPageViewWindow {
public:
    BenchWindow() : mPicture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768)) {}
    ~BenchWindow() override { cairo_surface_destroy(mPicture); }

    CVqAVPageView* view = nullptr;
    bool Paint()
    {
        cairo_t* cr = cairo_create(mPicture);
        const bool painted = view->OnDraw(cr);
        cairo_destroy(cr);
        return painted;
    }
    void FireRepaint()
    {
        if (mRepaint) {
            mRepaint = false;
            view->OnTimer(CVqAVPageView::kRepaintTimer);
        }
    }

    AVDevSize ClientSize() override { return {1024, 768}; }
    bool IsVisible() override { return true; }
    ASInt32 DpiX() override { return 96; }
    ASInt32 DpiY() override { return 96; }
    void* Handle() override { return this; }
    void PlaceScrollBar(bool, const AVDevRect&, bool) override {}
    void PlaceCornerBox(const AVDevRect&, bool) override {}
    void SetScrollInfo(bool, ASInt32, ASInt32, ASInt32, ASInt32) override {}
    ASInt32 ThumbPosition(bool) override { return 0; }
    void ScrollContents(ASInt32, ASInt32) override {}
    void RedrawNow() override { Paint(); }
    void Invalidate(const std::vector<AVDevRect>&) override {}
    void SetTimer(unsigned id, unsigned) override { mRepaint = mRepaint || id == CVqAVPageView::kRepaintTimer; }
    void KillTimer(unsigned id) override
    {
        if (id == CVqAVPageView::kRepaintTimer)
            mRepaint = false;
    }
    void RunLater(std::function<void()> work) override { work(); }
    cairo_t* AcquireDrawContext() override { return cairo_create(mPicture); }
    void ReleaseDrawContext(cairo_t* cr) override { cairo_destroy(cr); }
    void ToggleOverlay(const vq::ui::OverlayShape&) override {}
    void AddOverlay(const vq::ui::OverlayShape&) override {}
    bool OpenTextBox(ASInt32, ASInt32, const std::string&, const std::string&) override { return false; }
    void HideTextBox() override {}
    // No input: the benchmark only scrolls.
    AVDevPoint PointerPosition() override { return {}; }
    AVDevPoint ClientToScreen(AVDevPoint p) override { return p; }
    void TakeFocus() override {}
    void PaintPending() override {}
    AVTrackEnd TrackMouse(const std::function<void(AVDevPoint)>&, unsigned) override { return AVTrackEnd::Quit; }

private:
    cairo_surface_t* mPicture;
    bool mRepaint = false;
};

// Opening a document attaches its view to the window in memory.
class BenchUi : public vqbench::BenchUi {
public:
    BenchWindow window;

    bool CreateDocumentFrame(CVqAVDoc& doc) override
    {
        window.view = doc.GetPageView();
        window.view->AttachWindow(&window);
        CVqAVApp::Current()->OnFrameActivation(&doc, nullptr);
        return true;
    }
    void DestroyDocumentFrame(CVqAVDoc& doc) override
    {
        if (doc.GetPageView())
            doc.GetPageView()->AttachWindow(nullptr);
    }
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double RunPdftoppm(const std::string& args, const fs::path& dir)
{
    const auto t0 = Clock::now();
    const std::string cmd = "pdftoppm " + args + " '" + (dir / "poppler").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "pdftoppm failed: %s\n", cmd.c_str());
    const double t = Since(t0);
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("poppler", 0) == 0)
            fs::remove(e.path());
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path dir = vqbench::ScratchFolder("view");
    const std::string file = argc > 2 ? argv[2] : (dir / "view.pdf").string();
    if (argc <= 2)
        std::ofstream(file, std::ios::binary) << GenerateSamplePdf(pages);

    BenchUi ui;
    CVqAVApp app(ui);
    if (!vqbench::BindApp(app))
        return 1;
    CVqAVPageView::RegisterNotifications(app, true);

    std::printf("page view on %s (%d pages), 1024 x 768 at 96 dpi\n", file.c_str(), pages);
    // Open to the first page on the screen.
    const auto t0 = Clock::now();
    CVqAVDoc* doc = app.DocTemplate().Find(app.OpenDocumentFile(file));
    if (!doc) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    ui.window.FireRepaint();
    const double open = Since(t0);
    const double popplerFirst = RunPdftoppm("-r 96 -f 1 -l 1 '" + file + "'", dir);

    // Scrolling from the first page to the last at 100 %, a window at a
    // time; each paint's time is shared by the pages it brought into view.
    CVqAVPageView& view = *doc->GetPageView();
    view.SetLayoutMode(kAVLayoutOneColumn);
    view.ZoomTo(kAVFitNone, 1.0);
    view.ScrollToPoint({0, 0});
    ui.window.FireRepaint();
    std::set<int> seen;
    for (int i = view.FirstVisible(); i >= 0 && i <= view.LastVisible(); ++i)
        seen.insert(i);
    std::vector<double> perPage;
    const auto scrollStart = Clock::now();
    while (view.LastVisible() < view.PageCount() - 1) {
        view.OnVScroll(CVqAVPageView::kPageDown);
        int fresh = 0;
        for (int i = view.FirstVisible(); i >= 0 && i <= view.LastVisible(); ++i)
            fresh += seen.insert(i).second ? 1 : 0;
        const auto p0 = Clock::now();
        ui.window.Paint();
        const double t = Since(p0);
        if (fresh > 0)
            perPage.insert(perPage.end(), fresh, t / fresh);
    }
    const double scrolling = Since(scrollStart);
    const double popplerAll = RunPdftoppm("-r 96 '" + file + "'", dir);
    const double popplerPage = popplerAll / pages;

    const double median = Median(perPage);
    const double worst = perPage.empty() ? 0 : *std::max_element(perPage.begin(), perPage.end());
    std::printf("open to first page shown: %.3f s, pdftoppm first page %.3f s, ratio %.2f\n", open, popplerFirst,
                open / popplerFirst);
    std::printf("paint per newly visible page: median %.1f ms, worst %.1f ms; pdftoppm %.1f ms a page; "
                "ratio median %.2f, worst %.2f\n",
                median * 1000, worst * 1000, popplerPage * 1000, median / popplerPage, worst / popplerPage);
    std::printf("scrolled %zu pages end to end in %.2f s, pdftoppm all pages %.2f s, ratio %.2f\n", seen.size(),
                scrolling, popplerAll, scrolling / popplerAll);
    std::printf("peak memory %ld MB; page cache at the end: %zu pictures, %zu MB, %zu renderer pages\n",
                PeakMegabytes(), view.PageCache().Entries(), view.PageCache().ImageBytes() >> 20,
                view.PageCache().RenderPages());

    app.DocTemplate().CloseAllDocuments();
    CVqAVPageView::RegisterNotifications(app, false);
    vqbench::UnbindApp(app);
    if (!std::getenv("VQ_BENCH_KEEP"))
        fs::remove_all(dir);
    return 0;
}
