// The page view's navigation services for plug-ins: going to a page, view
// definitions and destinations of every fit type, the rotation matrix, the
// conversions between device and window coordinates, and the invalidation
// of a rectangle's frame and grab handles.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"

using namespace vq::hft;

namespace {

void RequireNavigable(const void* pointer)
{
    if (!pointer)
        VqAVRaise(kVqErrViewerBadRecord);
}

// The zoom of a FitR destination stays within what the zoom controls offer.
constexpr double kMinFitRZoom = 0.125;
constexpr double kMaxFitRZoom = 16.0;
// An unset corner of an XYZ view shows the page's edge this far inside the window.
constexpr ASInt32 kXYZMargin = 5;

bool Is(ASAtom atom, const char* name) { return atom == VqASAtomFromString(name); }

// Whether element i of an XYZ destination leaves its coordinate as the
// view has it: null or missing, or -32768, which the Initial View tab writes
// for "unchanged". The core reads both as numbers, which would scroll to the
// page's foot or far past it.
bool KeepsCoordinate(CosObj dest, ASInt32 i)
{
    if (i >= VqCosArrayLength(dest))
        return true;
    const CosObj value = VqCosArrayGet(dest, i);
    const CosType type = VqCosObjGetType(value);
    return type == CosNull || (type == CosInteger && VqCosIntegerValue(value) == -32768);
}

// The view definitions AcquireViewDef has handed out and not yet taken back.
std::set<const PageViewDef*>& HandedOutViewDefs()
{
    static std::set<const PageViewDef*> defs;
    return defs;
}

}  // namespace

void CVqAVPageView::GoTo(ASInt32 page)
{
    const ASInt32 before = m_activePage;
    if (page != before)
        NoteViewLeaving();
    GoToPage(page);
    if (page != before)
        RecordViewHistory(2);
}

bool CVqAVPageView::GetRotationMatrix(const ASFixedRect* rect, ASFixedMatrix* out)
{
    RequireNavigable(rect);
    RequireNavigable(out);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return false;
    ASFixedRect box = *rect;
    return VqPDPageGetRotationMatrix(r->page, &box, out, static_cast<ASInt16>(GetRotationDegrees())) != 0;
}

PageViewDef* CVqAVPageView::AcquireViewDef(ASAtom fitType)
{
    if (!Record(m_currentPage))
        return nullptr;
    auto def = std::make_unique<PageViewDef>();
    std::memset(def.get(), 0, sizeof(PageViewDef));
    def->size = sizeof(PageViewDef);
    def->pageNum = m_currentPage;
    def->fitType = fitType;
    def->zoom = GetZoomFixed();
    def->left = def->top = def->right = def->bottom = kPageViewDefUnset;
    // The corner is measured on the page the record names: the active page
    // may be another one (the last clicked), whose coordinates would put
    // the view elsewhere when the record is used.
    const ASInt32 active = std::exchange(m_activePage, m_currentPage);
    AVDevRect aperture{};
    ASFixedPoint corner{};
    try {
        GetAperture(&aperture);
        DevicePointToPage(aperture.left, aperture.top, &corner);
    } catch (...) {
        m_activePage = active;
        throw;
    }
    m_activePage = active;
    // A corner at or before the page's edge is left unset, so using the
    // record later shows the edge with its margin.
    if (aperture.left > 0)
        def->left = corner.h;
    if (aperture.top > 0)
        def->top = corner.v;
    HandedOutViewDefs().insert(def.get());
    return def.release();
}

void CVqAVPageView::ReleaseViewDef(PageViewDef* def)
{
    if (!def || def->size != static_cast<ASInt32>(sizeof(PageViewDef)))
        VqAVRaise(kVqErrViewerBadRecord);
    // Only what AcquireViewDef handed out is freed: a record the caller
    // built itself (as it may for UseViewDef) is refused, not deleted.
    if (!HandedOutViewDefs().erase(def))
        VqAVRaise(kVqErrViewerBadRecord);
    delete def;
}

void CVqAVPageView::UseViewDef(const PageViewDef* def)
{
    if (!def || def->size != static_cast<ASInt32>(sizeof(PageViewDef)))
        VqAVRaise(kVqErrViewerBadRecord);
    NoteViewLeaving();
    UseViewDefFit(*def);
    RecordViewHistory(4);
}

void CVqAVPageView::UseViewDefFit(const PageViewDef& def)
{
    const ASInt32 p = def.pageNum;
    const ASAtom fit = def.fitType;
    if (Is(fit, "Fit") || Is(fit, "FitB")) {
        m_fitMode = kAVFitPage;
        GoToPage(p);
    } else if (Is(fit, "FitH") || Is(fit, "FitBH")) {
        m_fitMode = kAVFitWidth;
        // A bad page here ends the step quietly: the fit mode stays set.
        VqAVGuardedCall([&] {
            GoToPage(p);
            SetPageNum(p);
            if (def.top == kPageViewDefUnset)
                return;
            // Only the vertical coordinate is used; an unset left is read as 0.
            const ASFixedPoint point{def.left == kPageViewDefUnset ? 0 : def.left, def.top};
            ASInt32 x = 0, y = 0;
            PagePointToDevice(&point, &x, &y);
            ScrollToPagePoint(0, y);
            SetPageNum(p);
        });
    } else if (Is(fit, "FitV") || Is(fit, "FitBV")) {
        m_fitMode = kAVFitHeight;
        GoToPage(p);
        SetPageNum(p);
        const ASFixedRect rect{def.left, def.top, def.right, def.bottom};
        AVDevRect device{};
        PageRectToDevice(&rect, &device);
        ScrollToPagePoint(device.left, 0);
    } else if (Is(fit, "FitR")) {
        const ASFixedRect rect{def.left, def.top, def.right, def.bottom};
        AVDevRect aperture{}, device{};
        GetAperture(&aperture);
        // Measured on page p when there is one: its size is what the zoom fits.
        const ASInt32 active = m_activePage;
        if (Record(p))
            m_activePage = p;
        PageRectToDevice(&rect, &device);
        m_activePage = active;
        const double ratioX = static_cast<double>(aperture.right - aperture.left) / (device.right - device.left);
        const double ratioY = static_cast<double>(aperture.bottom - aperture.top) / (device.bottom - device.top);
        const double zoom = m_zoom * std::min(ratioX, ratioY);
        // A rectangle of no size fills the window as far as the zoom goes.
        if (!std::isnan(zoom))
            m_zoom = std::clamp(zoom, kMinFitRZoom, kMaxFitRZoom);
        m_fitMode = kAVFitNone;
        GoToPage(p);
        SetPageNum(p);
        PageRectToDevice(&rect, &device);
        ScrollToPagePoint(device.left, device.top);
        SetPageNum(p);
    } else if (Is(fit, "XYZ")) {
        GoToPage(p);
        if (def.zoom != 0)
            ZoomSteps(kAVFitNone, def.zoom / 65536.0);
        SetPageNum(p);
        const ASFixedPoint point{def.left == kPageViewDefUnset ? 0 : def.left,
                                 def.top == kPageViewDefUnset ? 0 : def.top};
        ASInt32 x = 0, y = 0;
        PagePointToDevice(&point, &x, &y);
        if (def.left == kPageViewDefUnset)
            x = -kXYZMargin;
        if (def.top == kPageViewDefUnset)
            y = -kXYZMargin;
        ScrollToPagePoint(x, y);
        SetPageNum(p);
    }
}

void CVqAVPageView::UseDest(CosObj dest, ASFixed zoom)
{
    NoteViewLeaving();
    const PDViewDest resolved = VqPDViewDestResolve(dest, mSite.ViewPDDoc());
    if (VqPDViewDestIsValid(resolved)) {
        PageViewDef def{};
        def.size = sizeof def;
        ASFixed ignoredZoom = 0;
        ASFixedRect rect{};
        VqPDViewDestGetAttr(resolved, &def.pageNum, &def.fitType, &rect, &ignoredZoom);
        def.left = rect.left;
        def.top = rect.top;
        def.right = rect.right;
        def.bottom = rect.bottom;
        def.zoom = zoom;
        if (Is(def.fitType, "XYZ") && VqCosObjGetType(resolved) == CosArray) {
            if (KeepsCoordinate(resolved, 2))
                def.left = kPageViewDefUnset;
            if (KeepsCoordinate(resolved, 3))
                def.top = kPageViewDefUnset;
        }
        UseViewDefFit(def);
    }
    RecordViewHistory(4);
}

CosObj CVqAVPageView::ToViewDest(ASAtom fitType)
{
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return VqCosNewNull();
    AVDevRect aperture{};
    GetAperture(&aperture);
    // The part of the page in sight: the window's corner often lies in the
    // grey beside or above a page, and a target there shows the gap, or
    // nothing at all to a reader whose window is narrower.
    const AVDevRect shown{std::clamp(aperture.left, 0, r->cx), std::clamp(aperture.top, 0, r->cy),
                          std::clamp(aperture.right, 0, r->cx), std::clamp(aperture.bottom, 0, r->cy)};
    ASFixedRect rect{};
    DeviceRectToPage(&shown, &rect);
    const PDViewDest dest = VqPDViewDestCreate(mSite.ViewPDDoc(), GetPage(), fitType, rect, GetZoomFixed());
    // A place to go to keeps the reader's zoom (null), not the one of the
    // window it was made in.
    if (Is(fitType, "XYZ") && VqCosObjGetType(dest) == CosArray && VqCosArrayLength(dest) > 4)
        VqCosArrayPut(dest, 4, VqCosNewNull());
    return VqPDViewDestGetCosObj(dest);
}

void CVqAVPageView::DevicePointToWindow(ASInt32 x, ASInt32 y, ASInt32* wx, ASInt32* wy)
{
    RequireNavigable(wx);
    RequireNavigable(wy);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    const AVDevPoint scroll = GetScrollPosition();
    *wx = x + r->x - scroll.x;
    *wy = y + r->y - scroll.y;
}

void CVqAVPageView::WindowPointToDevice(ASInt32 x, ASInt32 y, ASInt32* dx, ASInt32* dy)
{
    RequireNavigable(dx);
    RequireNavigable(dy);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    const AVDevPoint scroll = GetScrollPosition();
    *dx = x + scroll.x - r->x;
    *dy = y + scroll.y - r->y;
}

void CVqAVPageView::DeviceRectToWindow(const AVDevRect* rect, AVDevRect* out)
{
    RequireNavigable(rect);
    RequireNavigable(out);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    const AVDevPoint scroll = GetScrollPosition();
    const ASInt32 dx = r->x - scroll.x, dy = r->y - scroll.y;
    const AVDevRect in = *rect;  // out may be rect
    *out = {in.left + dx, in.top + dy, in.right + dx, in.bottom + dy};
}

void CVqAVPageView::WindowRectToDevice(const AVDevRect* rect, AVDevRect* out)
{
    RequireNavigable(rect);
    RequireNavigable(out);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    const AVDevPoint scroll = GetScrollPosition();
    const ASInt32 dx = scroll.x - r->x, dy = scroll.y - r->y;
    const AVDevRect in = *rect;
    *out = {in.left + dx, in.top + dy, in.right + dx, in.bottom + dy};
}

void CVqAVPageView::InvalidateRectEdges(const AVDevRect* rect, ASInt32 w)
{
    RequireNavigable(rect);
    const AVDevRect r = *rect;
    const AVDevRect strips[] = {
        {r.left, r.top, r.left + w, r.bottom},
        {r.left, r.top, r.right, r.top + w},
        {r.right - w, r.top, r.right, r.bottom},
        {r.left, r.bottom - w, r.right, r.bottom},
    };
    for (const AVDevRect& s : strips)
        InvalidateRect(&s);
}

void CVqAVPageView::InvalidateRectHandles(const AVDevRect* rect, ASInt32 w, bool midpoints)
{
    RequireNavigable(rect);
    const AVDevRect r = *rect;
    // Handles are 6 pixels, a pixel inside the rectangle's edge.
    const AVDevRect corners[] = {
        {r.left + 1, r.top + 1, r.left + 6, r.top + 6},
        {r.right - 6, r.top + 1, r.right - 1, r.top + 6},
        {r.left + 1, r.bottom - 6, r.left + 6, r.bottom - 1},
        {r.right - 6, r.bottom - 6, r.right - 1, r.bottom - 1},
    };
    for (const AVDevRect& c : corners)
        InvalidateRect(&c);
    if (midpoints) {
        const ASInt32 cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const AVDevRect middles[] = {
            {r.left + 1, cy - 3, r.left + 6, cy + 3},
            {r.right - 6, cy - 3, r.right - 1, cy + 3},
            {cx - 3, r.top + 1, cx + 3, r.top + 6},
            {cx - 3, r.bottom - 6, cx + 3, r.bottom - 1},
        };
        for (const AVDevRect& m : middles)
            InvalidateRect(&m);
    }
    InvalidateRectEdges(&r, w);
}
