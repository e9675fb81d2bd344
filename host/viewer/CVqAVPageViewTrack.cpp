// The page view's tracking and hit testing for tools and annotation
// handlers: the modal rectangle drags (free and with kept proportions), the
// rubber band and the drag frames, text tracking across words, the
// annotation under a point, a point in a text selection and a popup menu at
// a point. The loops run in the window's modal mouse loop; their feedback
// is shapes of the window's overlay list, never drawing outside a paint.

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/PageViewTracking.h"

using namespace vq::hft;

namespace {

constexpr ASInt32 kTrackAnnotHidden = 2;
constexpr ASInt32 kTrackAnnotNoView = 32;
// While the pointer is held above or below the window during a move, the
// view scrolls one wheel notch this often.
constexpr unsigned kAutoScrollMs = 50;
// Text tracking scrolls by this much when the pointer leaves the window.
constexpr ASInt32 kTextScrollStep = 16;
// The most words a text run can name (its index and count are 16 bits).
constexpr ASInt32 kMaxRunWords = 65535;

void RequireTracked(const void* pointer)
{
    if (!pointer)
        VqAVRaise(kVqErrViewerBadRecord);
}

bool SameRect(const AVDevRect& a, const AVDevRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A device rectangle (half-open, as pixels cover it) enlarged by a pixel
// on every side holds the point.
bool InSlack(const AVDevRect& rect, ASInt32 x, ASInt32 y)
{
    const AVDevRect r = NormaliseRect(rect);
    return static_cast<ASInt64>(x) >= static_cast<ASInt64>(r.left) - 1 && static_cast<ASInt64>(x) < static_cast<ASInt64>(r.right) + 1 &&
           static_cast<ASInt64>(y) >= static_cast<ASInt64>(r.top) - 1 && static_cast<ASInt64>(y) < static_cast<ASInt64>(r.bottom) + 1;
}

// The word list of a page from a Unicode word finder, released with it.
class PageWords {
public:
    PageWords(PDDoc doc, ASInt32 pageNum) : mPageNum(pageNum)
    {
        mFinder = VqPDDocCreateWordFinderUCS(doc, 0, 4, nullptr);
        VqPDWordFinderAcquireWordList(mFinder, pageNum, nullptr, &mWords, nullptr, &mCount);
        mAcquired = true;
    }
    ~PageWords()
    {
        if (mAcquired)
            VqAVGuardedCall([&] { VqPDWordFinderReleaseWordList(mFinder, mPageNum); });
        if (mFinder)
            VqAVGuardedCall([&] { VqPDWordFinderDestroy(mFinder); });
    }
    PageWords(const PageWords&) = delete;
    PageWords& operator=(const PageWords&) = delete;

    // The words' bounds in list order, at most kMaxRunWords; a word without
    // a quad gets bounds no drag ever meets.
    std::vector<AVWordBounds> Bounds() const
    {
        std::vector<AVWordBounds> bounds;
        const ASInt32 n = mWords ? std::clamp(mCount, 0, kMaxRunWords) : 0;
        bounds.reserve(static_cast<std::size_t>(n));
        for (ASInt32 i = 0; i < n; ++i) {
            ASFixedQuad quad{};
            bool read = false;
            VqAVGuardedCall([&] { read = VqPDWordGetNthQuad(mWords[i], 0, &quad) != 0; });
            if (read)
                bounds.push_back(WordBoundsOfQuad(quad));
            else
                bounds.push_back({0, -std::numeric_limits<double>::infinity(), 0, std::numeric_limits<double>::infinity()});
        }
        return bounds;
    }

private:
    PDWordFinder mFinder = nullptr;
    PDWord* mWords = nullptr;
    ASInt32 mCount = 0;
    ASInt32 mPageNum;
    bool mAcquired = false;
};

}  // namespace

AVDevPoint CVqAVPageView::WindowToDevice(AVDevPoint window, ASInt32 index) const
{
    const PageViewPage* r = Record(index);
    const AVDevPoint scroll = GetScrollPosition();
    return {window.x + scroll.x - (r ? r->x : 0), window.y + scroll.y - (r ? r->y : 0)};
}

AVDevRect CVqAVPageView::DeviceToWindowOf(const AVDevRect& rect, ASInt32 index) const
{
    const PageViewPage* r = Record(index);
    const AVDevPoint scroll = GetScrollPosition();
    const ASInt32 dx = (r ? r->x : 0) - scroll.x;
    const ASInt32 dy = (r ? r->y : 0) - scroll.y;
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

void CVqAVPageView::ToggleDragFrame(const AVDevRect& windowRect)
{
    if (mWindow)
        mWindow->ToggleOverlay(DragFrameShape(windowRect));
}

void CVqAVPageView::DragRectFeedback(const AVDevRect* draw, const AVDevRect* erase)
{
    if (!draw && !erase)
        VqAVRaise(kVqErrViewerBadRecord);
    if (!Record(m_activePage))
        return;
    // Each frame is inverted, so drawing a frame shown takes it away.
    if (erase)
        ToggleDragFrame(DeviceToWindow(*erase));
    if (draw)
        ToggleDragFrame(DeviceToWindow(*draw));
}

void CVqAVPageView::TrackRubberBand(ASInt32 x, ASInt32 y, AVDevRect* out)
{
    RequireTracked(out);
    *out = {x, y, x, y};
    const ASInt32 page = m_activePage;
    if (!Record(page) || !mWindow)
        return;
    const AVDevRect anchor = DeviceToWindow({x, y, x, y});
    std::optional<AVDevRect> shown;
    const AVTrackEnd end = mWindow->TrackMouse(
        [&](AVDevPoint p) {
            const AVDevRect band = NormaliseRect({anchor.left, anchor.top, p.x, p.y});
            if (shown && SameRect(*shown, band))
                return;
            if (shown)
                ToggleDragFrame(*shown);
            ToggleDragFrame(band);
            shown = band;
        },
        0);
    if (shown)
        ToggleDragFrame(*shown);
    if (end != AVTrackEnd::Released || !shown)
        return;
    const AVDevPoint tl = WindowToDevice({shown->left, shown->top}, page);
    const AVDevPoint br = WindowToDevice({shown->right, shown->bottom}, page);
    *out = {tl.x, tl.y, br.x, br.y};
}

AVTrackMouseEnd CVqAVPageView::TrackMouse(AVTrackMouseProc proc, void* data)
{
    if (!proc)
        VqAVRaise(kVqErrViewerBadRecord);
    const ASInt32 page = m_activePage;
    if (!Record(page) || !mWindow)
        return kAVTrackMouseQuit;
    const AVTrackEnd end = mWindow->TrackMouse(
        [&](AVDevPoint p) {
            if (!Record(page))
                return;
            m_activePage = page;
            const AVDevPoint d = WindowToDevice(p, page);
            proc(d.x, d.y, data);
        },
        0);
    if (Record(page))
        m_activePage = page;
    switch (end) {
    case AVTrackEnd::Released: return kAVTrackMouseReleased;
    case AVTrackEnd::Escape: return kAVTrackMouseCancelled;
    default: return kAVTrackMouseQuit;
    }
}

void CVqAVPageView::ToggleOutline(const ASInt32* points, ASInt32 count, bool closed)
{
    RequireTracked(points);
    if (count < 2)
        VqAVRaise(kVqErrViewerBadRecord);
    std::vector<ASInt32> key(points, points + 2 * count);
    if (closed) {
        key.push_back(points[0]);
        key.push_back(points[1]);
    }
    const auto shown = std::find_if(mOutlines.begin(), mOutlines.end(), [&](const auto& o) { return o.first == key; });
    if (shown != mOutlines.end()) {
        // Off the list before the window hears of it: a paint it runs may
        // let a plug-in toggle shapes of its own, which moves the list.
        const vq::ui::OverlayShape hidden = std::move(shown->second);
        mOutlines.erase(shown);
        if (mWindow)
            mWindow->ToggleOverlay(hidden);
        return;
    }
    if (!Record(m_activePage) || !mWindow)
        return;
    vq::ui::OverlayShape shape;
    shape.kind = vq::ui::OverlayKind::Polyline;
    for (std::size_t i = 0; i + 1 < key.size(); i += 2) {
        const AVDevRect w = DeviceToWindow({key[i], key[i + 1], key[i], key[i + 1]});
        shape.points.push_back({w.left, w.top});
    }
    mOutlines.emplace_back(std::move(key), shape);
    mWindow->ToggleOverlay(shape);
}

void CVqAVPageView::ToggleInvertedQuads(const ASInt32* points, ASInt32 count)
{
    RequireTracked(points);
    if (count < 1)
        VqAVRaise(kVqErrViewerBadRecord);
    std::vector<ASInt32> key(points, points + 8 * static_cast<std::size_t>(count));
    const auto shown =
        std::find_if(mInvertedQuads.begin(), mInvertedQuads.end(), [&](const auto& q) { return q.first == key; });
    if (shown != mInvertedQuads.end()) {
        // Off the list before the window hears of it: a paint it runs may
        // let a plug-in toggle shapes of its own, which moves the list.
        const vq::ui::OverlayShape hidden = std::move(shown->second);
        mInvertedQuads.erase(shown);
        if (mWindow)
            mWindow->ToggleOverlay(hidden);
        return;
    }
    if (!Record(m_activePage) || !mWindow)
        return;
    vq::ui::OverlayShape shape;
    shape.kind = vq::ui::OverlayKind::InvertedQuads;
    for (std::size_t i = 0; i + 1 < key.size(); i += 2) {
        const AVDevRect w = DeviceToWindow({key[i], key[i + 1], key[i], key[i + 1]});
        shape.points.push_back({w.left, w.top});
    }
    mInvertedQuads.emplace_back(std::move(key), shape);
    mWindow->ToggleOverlay(shape);
}

void CVqAVPageView::DrawPolyline(const ASInt32* points, ASInt32 count, ASInt32 width, ASUns32 rgb, ASInt32 style)
{
    RequireTracked(points);
    if (count < 1 || width < 1 || (style != kAVPolylineSolid && style != kAVPolylineStippled))
        VqAVRaise(kVqErrViewerBadRecord);
    if (!Record(m_activePage) || !mWindow)
        return;
    vq::ui::OverlayShape shape;
    shape.kind = style == kAVPolylineStippled ? vq::ui::OverlayKind::StippledPolyline : vq::ui::OverlayKind::Polyline;
    shape.rgb = rgb & 0xFFFFFFu;
    shape.penWidth = width;
    shape.untilRepaint = true;
    for (ASInt32 i = 0; i < count; ++i) {
        const AVDevRect w = DeviceToWindow({points[2 * i], points[2 * i + 1], points[2 * i], points[2 * i + 1]});
        shape.points.push_back({w.left, w.top});
    }
    // A single point is a dot of the pen's width.
    if (count == 1)
        shape.points.push_back(shape.points.front());
    mWindow->AddOverlay(shape);
}

void CVqAVPageView::GetResolution(ASInt32* dpiX, ASInt32* dpiY) const
{
    RequireTracked(dpiX);
    RequireTracked(dpiY);
    *dpiX = Dpi(true);
    *dpiY = Dpi(false);
}

bool CVqAVPageView::RunRectDrag(const AVDevRect& start, AVDevRect* out, ASInt32 kind, const AVDevRect* bounds,
                                bool snapped)
{
    const ASInt32 startPage = m_activePage;
    *out = start;
    if (!Record(startPage) || !mWindow)
        return false;
    // The bounds relative to their page; without any, the visible area
    // (or the page's box for the snapped drag).
    AVDevRect relBounds{};
    if (bounds)
        relBounds = *bounds;
    else if (snapped)
        GetPageBox(&relBounds);
    else
        GetAperture(&relBounds);
    const AVDevRect S = DeviceToWindowOf(start, startPage);
    AVDevRect B = DeviceToWindowOf(relBounds, startPage);
    ASInt32 page = startPage;
    const AVDevPoint p0 = mWindow->PointerPosition();
    const AVDevSize client = ClientSize();
    AVDevRect R = NormaliseRect(S);
    ToggleDragFrame(R);
    std::optional<AVDevRect> shown = R;
    m_tracking = true;
    const AVTrackEnd end = mWindow->TrackMouse(
        [&](AVDevPoint p) {
            if (kind == kAVDragMove && (p.y < 0 || p.y >= client.cy)) {
                // Past the top or the bottom the view scrolls a wheel notch,
                // turning the page at the end of its range, and the bounds
                // follow the page now current.
                if (shown) {
                    ToggleDragFrame(*shown);
                    shown.reset();
                }
                VqAVGuardedCall([&] { OnVScroll(p.y < 0 ? kWheelUp : kWheelDown); });
                if (Record(m_currentPage))
                    page = m_currentPage;
                m_activePage = page;
                if (!bounds && !snapped)
                    GetAperture(&relBounds);
                B = DeviceToWindowOf(relBounds, page);
                return;
            }
            const ASInt32 dx = p.x - p0.x, dy = p.y - p0.y;
            R = snapped ? SnappedRectStep(S, kind, dx, dy, p.y, B) : DragRectStep(S, kind, dx, dy, B);
            if (shown && SameRect(*shown, R))
                return;
            if (shown)
                ToggleDragFrame(*shown);
            ToggleDragFrame(R);
            shown = R;
        },
        kind == kAVDragMove ? kAutoScrollMs : 0);
    m_tracking = false;
    if (shown)
        ToggleDragFrame(*shown);
    if (end != AVTrackEnd::Released) {
        // Escape: the rectangle stays where it was, on its own page.
        if (Record(startPage))
            m_activePage = startPage;
        return false;
    }
    m_activePage = page;
    const AVDevPoint tl = WindowToDevice({R.left, R.top}, page);
    const AVDevPoint br = WindowToDevice({R.right, R.bottom}, page);
    *out = {tl.x, tl.y, br.x, br.y};
    return true;
}

AVDevRect* CVqAVPageView::DragRect(const AVDevRect* start, AVDevRect* out, ASInt32 kind, const AVDevRect* bounds)
{
    RequireTracked(start);
    RequireTracked(out);
    RunRectDrag(*start, out, kind, bounds, false);
    return out;
}

void CVqAVPageView::DragRectSnapped(const AVDevRect* start, AVDevRect* out, ASInt32 handle, const AVDevRect* bounds)
{
    RequireTracked(start);
    RequireTracked(out);
    if (!Record(m_activePage))
        return;
    RunRectDrag(*start, out, handle, bounds, true);
}

bool CVqAVPageView::GetAnnotRect(CosObj annot, AVDevRect* out)
{
    RequireTracked(out);
    AVAnnotHandler handler = mSite.ViewAnnotHandler(VqPDAnnotGetSubtype(annot));
    if (handler && handler->GetViewRect)
        return reinterpret_cast<AVAnnotHandlerGetViewRectProc>(handler->GetViewRect)(handler, Handle(), annot, out) != 0;
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    PageRectToDevice(&rect, out);
    return true;
}

bool CVqAVPageView::HitAnnot(CosObj annot, ASInt32 x, ASInt32 y, bool& byHandler)
{
    AVAnnotHandler handler = mSite.ViewAnnotHandler(VqPDAnnotGetSubtype(annot));
    byHandler = handler && handler->HitTest;
    if (byHandler)
        return reinterpret_cast<AVAnnotHandlerHitTestProc>(handler->HitTest)(handler, Handle(), annot, x, y) != 0;
    AVDevRect rect{};
    GetAnnotRect(annot, &rect);
    return InSlack(rect, x, y);
}

bool CVqAVPageView::IsAnnotAtPoint(ASInt32 x, ASInt32 y, CosObj* out)
{
    RequireTracked(out);
    const PageViewPage* r = Record(m_activePage);
    if (!r || !r->page)
        return false;
    auto hit = [&](CosObj annot) {
        if (!VqPDAnnotIsValid(annot) || (VqPDAnnotGetFlags(annot) & (kTrackAnnotHidden | kTrackAnnotNoView)))
            return false;
        bool byHandler = false;
        return HitAnnot(annot, x, y, byHandler);
    };
    // The focus annotation wins, when it lies on this page: another page's
    // would be tested against this page's geometry.
    const CosObj focus = m_focusAnnot;
    if (VqPDAnnotIsValid(focus) && VqPDPageGetAnnotIndex(r->page, focus) >= 0 && hit(focus)) {
        *out = focus;
        return true;
    }
    for (ASInt32 i = VqPDPageGetNumAnnots(r->page) - 1; i >= 0; --i) {
        const CosObj annot = VqPDPageGetAnnot(r->page, i);
        if (hit(annot)) {
            *out = annot;
            return true;
        }
    }
    return false;
}

bool CVqAVPageView::FindAnnotAtPoint(ASInt32 x, ASInt32 y, ASAtom subtype, bool deeper, CosObj* out)
{
    RequireTracked(out);
    const PageViewPage* r = Record(m_activePage);
    if (!r || !r->page)
        return false;
    enum class Verdict { Next, Found, Stop };
    auto test = [&](CosObj annot) {
        try {
            if (!VqPDAnnotIsValid(annot))
                return Verdict::Next;
            bool byHandler = false;
            if (!HitAnnot(annot, x, y, byHandler))
                return Verdict::Next;
            // A handler's own hit test is an answer whatever the subtype.
            if (byHandler || VqPDAnnotGetSubtype(annot) == subtype)
                return Verdict::Found;
            return deeper ? Verdict::Next : Verdict::Stop;
        } catch (...) {
            return Verdict::Next;  // an annotation that cannot be read is passed over
        }
    };
    std::vector<CosObj> candidates;
    VqAVGuardedCall([&] {
        if (VqPDAnnotIsValid(m_focusAnnot) && VqPDPageGetAnnotIndex(r->page, m_focusAnnot) >= 0)
            candidates.push_back(m_focusAnnot);
    });
    ASInt32 n = 0;
    VqAVGuardedCall([&] { n = VqPDPageGetNumAnnots(r->page); });
    for (ASInt32 i = n - 1; i >= 0; --i)
        VqAVGuardedCall([&] { candidates.push_back(VqPDPageGetAnnot(r->page, i)); });
    for (const CosObj& annot : candidates) {
        switch (test(annot)) {
        case Verdict::Found:
            *out = annot;
            return true;
        case Verdict::Stop:
            return false;
        case Verdict::Next:
            break;
        }
    }
    return false;
}

bool CVqAVPageView::PointInText(ASInt32 x, ASInt32 y, PDTextSelect selection)
{
    if (!selection || !Record(m_activePage))
        return false;
    struct Walk {
        CVqAVPageView* view;
        ASInt32 x, y;
        bool inside;
    } walk{this, x, y, false};
    auto proc = [](void* data, ASInt32, ASFixedQuad quad) -> ASBool {
        auto* w = static_cast<Walk*>(data);
        const ASFixedPoint corners[] = {quad.tl, quad.tr, quad.bl, quad.br};
        ASInt32 l = 0, t = 0, r = 0, b = 0;
        for (int i = 0; i < 4; ++i) {
            ASInt32 cx = 0, cy = 0;
            w->view->PagePointToDevice(&corners[i], &cx, &cy);
            l = i == 0 ? cx : std::min(l, cx);
            r = i == 0 ? cx : std::max(r, cx);
            t = i == 0 ? cy : std::min(t, cy);
            b = i == 0 ? cy : std::max(b, cy);
        }
        w->inside = w->x >= l && w->x <= r && w->y >= t && w->y <= b;
        return !w->inside;
    };
    VqPDTextSelectEnumQuads(selection, proc, &walk);
    return walk.inside;
}

AVMenuItem CVqAVPageView::DoPopupMenu(AVMenu menu, ASInt32 x, ASInt32 y)
{
    if (m_currentPage < 0 || !Record(m_activePage) || !mWindow)
        return nullptr;
    const AVDevRect at = DeviceToWindow({x, y, x, y});
    const AVDevPoint screen = mWindow->ClientToScreen({at.left, at.top});
    return mSite.ViewTrackMenu(menu, screen.x, screen.y);
}

PDTextSelect CVqAVPageView::TrackText()
{
    const ASInt32 page = m_activePage;
    const PageViewPage* record = Record(page);
    if (!record || !record->page || !mWindow)
        return nullptr;
    PDPage pdPage = record->page;
    ASInt32 mx = 0, my = 0;
    GetMousePosition(&mx, &my);
    ASFixedPoint anchor{};
    DevicePointToPage(mx, my, &anchor);
    const ASInt32 pageNum = VqPDPageGetNumber(pdPage);
    // Errors of the word finder reach the caller; the words go with it.
    PageWords words(mSite.ViewPDDoc(), pageNum);
    const std::vector<AVWordBounds> bounds = words.Bounds();

    AVTextRun run;
    ASFixedPoint last = anchor;
    std::optional<vq::ui::OverlayShape> shown;
    // The run's words shown inverted, moved with the page as it scrolls.
    auto show = [&] {
        std::optional<vq::ui::OverlayShape> shape;
        if (run.count > 0) {
            shape.emplace();
            shape->kind = vq::ui::OverlayKind::InvertedRegion;
            for (ASInt32 i = run.first; i < run.first + run.count; ++i) {
                const AVWordBounds& w = bounds[static_cast<std::size_t>(i)];
                if (!(w.top >= w.bottom))
                    continue;
                const ASFixedRect pageRect{static_cast<ASFixed>(w.left * 65536), static_cast<ASFixed>(w.top * 65536),
                                           static_cast<ASFixed>(w.right * 65536), static_cast<ASFixed>(w.bottom * 65536)};
                AVDevRect device{};
                PageRectToDevice(&pageRect, &device);
                const AVDevRect win = DeviceToWindowOf(device, page);
                shape->points.push_back({win.left, win.top});
                shape->points.push_back({win.right, win.bottom});
            }
        }
        if (shape == shown || !mWindow)
            return;
        if (shown)
            mWindow->ToggleOverlay(*shown);
        if (shape)
            mWindow->ToggleOverlay(*shape);
        shown = shape;
    };
    const AVDevSize client = ClientSize();
    const AVTrackEnd end = mWindow->TrackMouse(
        [&](AVDevPoint p) {
            // A pass that fails leaves the run as it was; the drag goes on.
            try {
                m_activePage = page;
                const AVDevPoint d = WindowToDevice(p, page);
                ASFixedPoint current{};
                DevicePointToPage(d.x, d.y, &current);
                if (current.h != last.h || current.v != last.v) {
                    last = current;
                    const AVTextRun next = TextRunForDrag(bounds, anchor, current);
                    if (!(next == run)) {
                        run = next;
                        show();
                    }
                }
                // Only a move outside the window scrolls: holding still there
                // does not keep scrolling.
                const ASInt32 sx = p.x < 0 ? -kTextScrollStep : p.x >= client.cx ? kTextScrollStep : 0;
                const ASInt32 sy = p.y < 0 ? -kTextScrollStep : p.y >= client.cy ? kTextScrollStep : 0;
                if (sx != 0 || sy != 0) {
                    const AVDevPoint scroll = GetScrollPosition();
                    ScrollToPoint({scroll.x + sx, scroll.y + sy});
                    m_activePage = page;
                    show();
                }
            } catch (...) {
            }
        },
        0);
    if (shown && mWindow)
        mWindow->ToggleOverlay(*shown);
    if (Record(page))
        m_activePage = page;
    if (end != AVTrackEnd::Released)
        return nullptr;
    const PDTextSelectShortRange range{static_cast<ASUns16>(run.first), static_cast<ASUns16>(run.count)};
    return VqPDTextSelectCreateWordRanges(pdPage, &range, 1);
}
