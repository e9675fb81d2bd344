#pragma once
// The page view's tests: a window of the tests' own (a picture in memory,
// timers that fire when the test says, a log of what the view asked), a
// renderer that logs its calls and paints each page a flat colour, and a
// fixture that opens documents with that window and renderer over the real
// core, the view's notifications registered as start-up registers them.

#include <cairo.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/dialogs/CVqPopupView.h"
#include "host/viewer/CVqAVPageView.h"
#include "tests/host/DocumentSupport.h"

namespace hosttest {

class FakePageWindow : public CVqAVPageViewWindow {
public:
    explicit FakePageWindow(AVDevSize size = {600, 400}, ASInt32 dpi = 72) : size(size), dpi(dpi) { Resize(size); }
    ~FakePageWindow() override
    {
        if (picture)
            cairo_surface_destroy(picture);
    }

    void Resize(AVDevSize to)
    {
        size = to;
        if (picture)
            cairo_surface_destroy(picture);
        picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, to.cx), std::max(1, to.cy));
    }
    // Paints the picture as the window's paint does; what OnDraw answered.
    bool Paint()
    {
        cairo_t* cr = cairo_create(picture);
        const bool painted = view && view->OnDraw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(picture);
        return painted;
    }
    // Fires a pending timer (the repaint timer paints).
    bool Fire(unsigned id)
    {
        if (!timers.count(id))
            return false;
        timers.erase(id);
        view->OnTimer(id);
        return true;
    }
    // The picture's pixel as 0xRRGGBB.
    std::uint32_t Pixel(int x, int y) const
    {
        cairo_surface_flush(picture);
        const unsigned char* data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
    void Fill(std::uint32_t rgb)
    {
        cairo_t* cr = cairo_create(picture);
        cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }

    AVDevSize ClientSize() override { return size; }
    bool IsVisible() override { return true; }
    ASInt32 DpiX() override { return dpi; }
    ASInt32 DpiY() override { return dpi; }
    void* Handle() override { return this; }
    void PlaceScrollBar(bool vertical, const AVDevRect& rect, bool shown) override
    {
        (vertical ? vertBar : horzBar) = {rect, shown};
    }
    void PlaceCornerBox(const AVDevRect& rect, bool shown) override { corner = {rect, shown}; }
    void SetScrollInfo(bool vertical, ASInt32, ASInt32 max, ASInt32 page, ASInt32 pos) override
    {
        ++scrollInfos;
        (vertical ? vertInfo : horzInfo) = {max, page, pos};
    }
    ASInt32 ThumbPosition(bool vertical) override { return vertical ? thumbY : thumbX; }
    void ScrollContents(ASInt32 dx, ASInt32 dy) override { scrolls.emplace_back(dx, dy); }
    void RedrawNow() override
    {
        ++redraws;
        Paint();
    }
    void Invalidate(const std::vector<AVDevRect>& rects) override
    {
        invalidated.insert(invalidated.end(), rects.begin(), rects.end());
    }
    void SetTimer(unsigned id, unsigned) override { timers[id] = true; }
    void KillTimer(unsigned id) override { timers.erase(id); }
    void RunLater(std::function<void()> work) override { later.push_back(std::move(work)); }
    cairo_t* AcquireDrawContext() override
    {
        ++acquired;
        return cairo_create(picture);
    }
    void ReleaseDrawContext(cairo_t* cr) override
    {
        ++released;
        cairo_destroy(cr);
    }
    void ToggleOverlay(const vq::ui::OverlayShape& shape) override
    {
        overlays.Toggle(shape);
        // What a paint the toggle runs does, once: a plug-in's drawing may
        // toggle shapes of its own.
        if (auto then = std::exchange(onToggle, nullptr))
            then();
    }
    void AddOverlay(const vq::ui::OverlayShape& shape) override { overlays.Add(shape); }
    std::function<void()> onToggle;
    bool OpenTextBox(ASInt32 x, ASInt32 y, const std::string& title, const std::string& body) override
    {
        textBox = {x, y, title, body};
        return true;
    }
    void HideTextBox() override { textBox.title = "hidden"; }
    std::unique_ptr<CVqPopupViewWindow> CreatePopupWindow(CVqPopupView& note) override
    {
        return makePopup ? makePopup(note) : nullptr;
    }
    AVDevPoint PointerPosition() override { return pointer; }
    AVDevPoint ClientToScreen(AVDevPoint p) override { return {p.x + kScreenX, p.y + kScreenY}; }
    void TakeFocus() override { ++focused; }
    void PaintPending() override { ++paintsPending; }
    // The loop follows path (the pointer moves there step by step, and is
    // left at the last point), then ends as trackEnd says. After each step
    // the overlays shown are kept in steps.
    AVTrackEnd TrackMouse(const std::function<void(AVDevPoint)>& track, unsigned repeatMs) override
    {
        ++loops;
        lastRepeatMs = repeatMs;
        trackingSeen = view && view->IsTracking();
        steps.clear();
        for (const AVDevPoint& p : path) {
            pointer = p;
            track(p);
            steps.push_back(overlays.Shapes());
        }
        overlaysAtEnd = overlays.Shapes().size();
        return trackEnd;
    }
    void RunLaterWork()
    {
        auto work = std::move(later);
        later.clear();
        for (auto& w : work)
            w();
    }

    struct Placed {
        AVDevRect rect{};
        bool shown = false;
    };
    struct Info {
        ASInt32 max = 0, page = 0, pos = 0;
    };
    struct TextBox {
        ASInt32 x = 0, y = 0;
        std::string title, body;
    };

    CVqAVPageView* view = nullptr;
    AVDevSize size;
    ASInt32 dpi;
    cairo_surface_t* picture = nullptr;
    std::map<unsigned, bool> timers;
    Placed horzBar, vertBar, corner;
    Info horzInfo, vertInfo;
    int scrollInfos = 0;
    ASInt32 thumbX = 0, thumbY = 0;
    std::vector<std::pair<ASInt32, ASInt32>> scrolls;
    int redraws = 0;
    std::vector<AVDevRect> invalidated;
    std::vector<std::function<void()>> later;
    int acquired = 0, released = 0;
    vq::ui::OverlayList overlays;
    TextBox textBox;
    // Input.
    static constexpr ASInt32 kScreenX = 1000, kScreenY = 2000;
    AVDevPoint pointer;
    int focused = 0;
    int paintsPending = 0;
    std::vector<AVDevPoint> path;
    AVTrackEnd trackEnd = AVTrackEnd::Released;
    int loops = 0;
    unsigned lastRepeatMs = 0;
    bool trackingSeen = false;  // the view said it was tracking when the loop began
    std::size_t overlaysAtEnd = 0;  // overlays shown when the loop ended
    // Pop-up notes' windows (none without).
    std::function<std::unique_ptr<CVqPopupViewWindow>(CVqPopupView&)> makePopup;
    std::vector<std::vector<vq::ui::OverlayShape>> steps;
};

// A renderer whose calls are logged; each page paints a flat colour that
// tells its page number, and pages listed in failing raise when drawn.
struct FakeRenderer {
    static FakeRenderer& Get()
    {
        static FakeRenderer r;
        return r;
    }
    std::vector<std::string> log;
    int openDocs = 0;
    int openPages = 0;
    std::set<int> failing;
    std::vector<std::vector<float>> formMatrices;
    std::vector<CosDoc> formDocs;

    static void Install(CVqAVRenderer& r)
    {
        Get() = FakeRenderer{};
        r.loadDocument = &LoadDocument;
        r.closeDocument = &CloseDocument;
        r.loadPageEx = &LoadPage;
        r.closePage = &ClosePage;
        r.renderPage = &RenderPage;
        r.loadForm = &LoadForm;
        r.renderForm = &RenderForm;
        r.closeForm = &CloseForm;
    }
    int Count(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.rfind(prefix, 0) == 0;
        }));
    }

private:
    struct Page {
        int number;
    };
    static VFRDocument LoadDocument(CosDoc doc)
    {
        Get().log.push_back("loadDoc");
        ++Get().openDocs;
        return reinterpret_cast<VFRDocument>(doc);
    }
    static void CloseDocument(VFRDocument doc)
    {
        if (!doc)
            return;
        Get().log.push_back("closeDoc");
        --Get().openDocs;
    }
    static VFRPage LoadPage(VFRDocument, PDPage page)
    {
        const int n = vq::hft::VqPDPageGetNumber(page);
        Get().log.push_back("load " + std::to_string(n));
        ++Get().openPages;
        return reinterpret_cast<VFRPage>(new Page{n});
    }
    static void ClosePage(VFRPage page)
    {
        if (!page)
            return;
        auto* p = reinterpret_cast<Page*>(page);
        Get().log.push_back("close " + std::to_string(p->number));
        --Get().openPages;
        delete p;
    }
    static void RenderPage(cairo_t* cr, VFRPage page, ASInt32 left, ASInt32 top, ASInt32 width, ASInt32 height,
                           ASInt32 turns, ASInt32)
    {
        auto* p = reinterpret_cast<Page*>(page);
        Get().log.push_back("render " + std::to_string(p->number) + " " + std::to_string(width) + "x" +
                            std::to_string(height) + " " + std::to_string(turns));
        if (Get().failing.count(p->number))
            vq::hft::VqASRaiseError(kVqErrInternalError);
        cairo_set_source_rgb(cr, 0, (p->number % 200) / 255.0, 1);
        cairo_rectangle(cr, left, top, width, height);
        cairo_fill(cr);
    }
    static VFRForm LoadForm(VFRDocument, const CosObj* form)
    {
        Get().log.push_back("loadForm");
        Get().formDocs.push_back(form->doc);
        return reinterpret_cast<VFRForm>(new int(1));
    }
    static void RenderForm(cairo_t*, VFRForm, const float m[6])
    {
        Get().formMatrices.emplace_back(m, m + 6);
    }
    static void CloseForm(VFRForm form)
    {
        Get().log.push_back("closeForm");
        delete reinterpret_cast<int*>(form);
    }
};

// A file of pages, each with a media box of w by h points (none when both
// are 0) and extra entries of its dictionary.
struct PageSpec {
    double w = 200;
    double h = 300;
    std::string extra;
};

inline std::string PagesPdf(const std::vector<PageSpec>& pages)
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::ostringstream box;
        if (pages[i].w > 0 || pages[i].h > 0)
            box << "/MediaBox [0 0 " << pages[i].w << " " << pages[i].h << "] ";
        b.Object(static_cast<int>(3 + i), "<< /Type /Page /Parent 2 0 R " + box.str() + pages[i].extra + " >>");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

inline std::string UniformPdf(int count, double w = 200, double h = 300, const std::string& extra = "")
{
    return PagesPdf(std::vector<PageSpec>(static_cast<std::size_t>(count), PageSpec{w, h, extra}));
}

class PageViewTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        FakeRenderer::Install(app.Renderer());
        CVqAVPageView::RegisterNotifications(app, true);
        ui.onFrame = [this](CVqAVDoc& doc) {
            window.view = doc.GetPageView();
            doc.GetPageView()->AttachWindow(&window);
        };
    }
    void TearDown() override
    {
        DocumentTest::TearDown();
        CVqAVPageView::RegisterNotifications(app, false);
        app.Renderer() = CVqAVRenderer{};
    }

    // Opens bytes as name; its view, laid out in the window and painted.
    CVqAVPageView& OpenView(const std::string& bytes, const std::string& name = "view.pdf")
    {
        doc = Open(Write(name, bytes));
        EXPECT_NE(doc, nullptr);
        CVqAVPageView& v = *doc->GetPageView();
        window.Fire(CVqAVPageView::kRepaintTimer);
        return v;
    }
    // Fit none at the zoom, in the layout mode.
    void Arrange(CVqAVPageView& v, ASInt32 layout, double zoom = 1.0)
    {
        v.SetLayoutMode(layout);
        v.ZoomTo(kAVFitNone, zoom);
        window.Fire(CVqAVPageView::kRepaintTimer);
    }

    FakePageWindow window;
    CVqAVDoc* doc = nullptr;
};

}  // namespace hosttest
