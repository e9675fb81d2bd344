// Painting the page view: the grey ground around the pages, each visible
// page from the page cache or through the renderer, then the annotations
// (through their handlers, else from their normal appearance, else drawn
// from their entries) and the plug-ins' drawing procedures on top.

#include <cairo.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Libraries/AnnotAppearance/AnnotAppearance.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRenderer.h"
#include "platform/sys/VqSysStartTrace.h"

using namespace vq::hft;

namespace {

constexpr double kPaperGround = 100.0 / 255.0;

using AnnotDrawProc = void (*)(AVAnnotHandler handler, CosObj annot, AVPageView view, void* updateRect);

// The text of the error being handled, at most 254 bytes; empty when none.
std::string LastErrorText()
{
    try {
        char buffer[255] = {};
        if (VqASGetErrorString(VqASGetLastErrorCode(), buffer, sizeof buffer))
            return buffer;
    } catch (...) {
    }
    return {};
}

}  // namespace

bool CVqAVPageView::OnDraw(cairo_t* dc)
{
    // The repaint timer holds drawing back while sizes and scrolling settle;
    // a view that shows nothing yet has nothing to keep, so its first pages
    // are drawn at once.
    if ((m_repaintTimer && m_drawnOnce) || !dc || PageCount() == 0)
        return false;
    mSite.ViewBroadcast(1027, {Handle()});
    const ASInt32 active = m_activePage;
    try {
        m_drawDC = dc;
        const AVDevSize client = ClientSize();
        const AVDevPoint scroll = GetScrollPosition();
        // The ground is the client area less the pages: filled once, with
        // the pages cut out by the even-odd rule.
        cairo_save(dc);
        cairo_new_path(dc);
        cairo_rectangle(dc, 0, 0, client.cx, client.cy);
        for (ASInt32 i = m_firstVisible; i >= 0 && i <= m_lastVisible; ++i)
            if (const PageViewPage* r = Record(i))
                cairo_rectangle(dc, r->x - scroll.x, r->y - scroll.y, r->cx, r->cy);
        cairo_set_fill_rule(dc, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgb(dc, kPaperGround, kPaperGround, kPaperGround);
        cairo_fill(dc);
        cairo_restore(dc);
        for (ASInt32 i = m_firstVisible; i >= 0 && i <= m_lastVisible; ++i)
            VqAVGuardedCall([&] { DrawPage(dc, i); });
    } catch (...) {
    }
    m_activePage = active;
    m_drawDC = nullptr;
    // Pages off screen give way once the cache is over its budgets.
    std::set<const PageViewPage*> onScreen;
    for (ASInt32 i = m_firstVisible; i >= 0 && i <= m_lastVisible; ++i)
        if (const PageViewPage* r = Record(i))
            onScreen.insert(r);
    mCache.Trim(onScreen, [this](PageViewPage& r) { DropRenderPage(r); });
    if (!onScreen.empty()) {
        m_drawnOnce = true;
        static bool traced = false;
        if (!std::exchange(traced, true))
            vq::sys::StartStep("first page painted");
        mSite.ViewFirstPagePainted();
    }
    mSite.ViewBroadcast(1014, {Handle()});
    return true;
}

bool CVqAVPageView::DrawPage(cairo_t* dc, ASInt32 index)
{
    PageViewPage* r = Record(index);
    if (!r)
        return false;
    m_activePage = index;
    CVqAVRenderer& renderer = Renderer();
    if (!r->renderPage && r->page && renderer.loadPageEx) {
        // A page that cannot be loaded stays white under its annotations.
        try {
            r->renderPage = renderer.loadPageEx(m_renderDoc, r->page);
        } catch (...) {
            r->renderPage = nullptr;
        }
    }
    cairo_t* previous = m_drawDC;
    m_drawDC = dc;
    const AVDevPoint scroll = GetScrollPosition();
    const AVDevRect rect{r->x - scroll.x, r->y - scroll.y, r->x - scroll.x + r->cx, r->y - scroll.y + r->cy};
    cairo_save(dc);
    cairo_rectangle(dc, rect.left, rect.top, r->cx, r->cy);
    cairo_set_source_rgb(dc, 1, 1, 1);
    cairo_fill(dc);
    cairo_restore(dc);
    if (r->renderPage)
        PaintPageImage(dc, *r, index, rect);
    VqAVGuardedCall([&] { DrawPageAnnots(index); });
    VqAVGuardedCall([&] { CallDrawingProcs(); });
    m_drawDC = previous;
    return true;
}

void CVqAVPageView::PaintPageImage(cairo_t* dc, PageViewPage& r, ASInt32 index, const AVDevRect& rect)
{
    mCache.Touch(r);
    if (r.renderFailed || r.cx <= 0 || r.cy <= 0)
        return;
    CVqAVRenderer& renderer = Renderer();
    if (!renderer.renderPage)
        return;
    if (CVqAVPageCache::Cacheable(r.cx, r.cy)) {
        if (!r.image.Matches(r.cx, r.cy, m_rotation)) {
            r.image.Reset();
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.cx, r.cy);
            if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(surface);
                return;
            }
            cairo_t* cr = cairo_create(surface);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            bool drawn = true;
            try {
                renderer.renderPage(cr, r.renderPage, 0, 0, r.cx, r.cy, m_rotation, 0);
            } catch (...) {
                drawn = false;
            }
            cairo_destroy(cr);
            if (!drawn) {
                cairo_surface_destroy(surface);
                ReportRenderFailure(index);
                return;
            }
            cairo_surface_flush(surface);
            r.image.Set(surface, r.cx, r.cy, m_rotation);
        }
        cairo_save(dc);
        cairo_set_source_surface(dc, r.image.Surface(), rect.left, rect.top);
        cairo_rectangle(dc, rect.left, rect.top, r.cx, r.cy);
        cairo_fill(dc);
        cairo_restore(dc);
        return;
    }
    // Too large to keep: drawn straight into the window, clipped to what
    // shows, on a context of its own so nothing the renderer leaves behind
    // reaches the paint's.
    cairo_t* cr = cairo_create(cairo_get_target(dc));
    cairo_rectangle(cr, rect.left, rect.top, r.cx, r.cy);
    cairo_clip(cr);
    bool drawn = true;
    try {
        renderer.renderPage(cr, r.renderPage, rect.left, rect.top, r.cx, r.cy, m_rotation, 0);
    } catch (...) {
        drawn = false;
    }
    cairo_destroy(cr);
    if (!drawn)
        ReportRenderFailure(index);
}

void CVqAVPageView::ReportRenderFailure(ASInt32 index)
{
    PageViewPage* r = Record(index);
    if (!r || r->renderFailed)
        return;
    // Shown once, after the paint: an alert inside the paint would paint
    // again when dismissed, fail again and alert again.
    r->renderFailed = true;
    const std::string text = LastErrorText();
    if (text.empty() || !mWindow)
        return;
    mSite.ViewReportLater(*this, text);
}

bool CVqAVPageView::DrawPageAnnots(ASInt32 index)
{
    const PageViewPage* r = Record(index);
    if (!r)
        return false;
    if (!r->page)
        return true;
    const ASInt32 n = VqPDPageGetNumAnnots(r->page);
    const AVDevSize client = ClientSize();
    AVDevRect update{0, 0, client.cx, client.cy};
    for (ASInt32 i = 0; i < n; ++i) {
        // A failing annotation, or its handler, skips only that annotation.
        VqAVGuardedCall([&] {
            const CosObj annot = VqPDPageGetAnnot(r->page, i);
            if (!VqPDAnnotIsValid(annot))
                return;
            if (!vq::appearance::AnnotFlagsShow(VqPDAnnotGetFlags(annot), vq::appearance::AnnotShownOn::Screen))
                return;
            AVAnnotHandler handler = mSite.ViewAnnotHandler(VqPDAnnotGetSubtype(annot));
            if (handler && handler->Draw)
                reinterpret_cast<AnnotDrawProc>(handler->Draw)(handler, annot, Handle(), &update);
            else if (!handler)
                DrawAnnotAppearance(annot);
        });
    }
    return true;
}

void CVqAVPageView::DrawAnnotAppearance(CosObj annot)
{
    if (VqPDAnnotGetSubtype(annot) == VqASAtomFromString("Popup"))
        return;
    const CosObj normal = vq::appearance::NormalAppearance(annot);
    if (VqCosObjGetType(normal) == CosStream) {
        AVDevRect rect{};
        if (!GetAnnotRect(annot, &rect))
            return;
        ASFixedMatrix matrix{};
        GetAppearanceMatrix(VqPDAnnotGetFlags(annot), normal, &matrix);
        DrawCosObjEx(normal, &rect, &matrix);
        return;
    }
    const std::unique_ptr<vq::appearance::ScratchForm> scratch = vq::appearance::MakeScratchAppearance(annot);
    if (!scratch)
        return;
    AVDevRect rect{};
    PageRectToDevice(&scratch->Box(), &rect);
    const ASFixedMatrix identity{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
    DrawCosObjEx(scratch->Form(), &rect, &identity);
}

void CVqAVPageView::CallDrawingProcs()
{
    const AVDevSize client = ClientSize();
    AVDevRect update{0, 0, client.cx, client.cy};
    // A copy: a procedure may unregister itself.
    const std::vector<PageViewProc> procs = mSite.ViewProcs(PageViewProcKind::Drawing);
    for (const PageViewProc& p : procs) {
        if (!p.proc)
            continue;
        VqAVGuardedCall([&] { reinterpret_cast<AVPageViewDrawProc>(p.proc)(Handle(), &update, p.clientData); });
    }
}
