// The page view's layout: page sizes, positions, cells and matrices in the
// layout plane for each layout mode, the zoom of the fit modes, the scroll
// extents and allowed ranges, the current page and visible range, and the
// scroll bars' places.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPageDrawnBox.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"

using namespace vq::hft;

namespace {

// Drops the fraction towards zero: 841.9 gives 841 and -2.7 gives -2. The clamp keeps the cast
// defined for values beyond 32 bits, so 3e9 gives 2147483647, and a value that is not finite, as
// from a division by zero, gives 0.
ASInt32 Trunc(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<ASInt32>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Converts to 16.16 fixed point, rounding halves away from zero: 96 / 72 is 87381.33 units and
// becomes 87381. Values past the fixed range, about 32768 either way, stop at its ends instead of
// wrapping.
ASFixed FixedOf(double value)
{
    const double f = value * 65536.0;
    return static_cast<ASFixed>(std::clamp(f < 0 ? f - 0.5 : f + 0.5, -2147483648.0, 2147483647.0));
}

// -v, the lowest value (an edge at the end of the fixed range) giving the
// highest.
ASFixed NegatedEdge(ASFixed v) { return v == std::numeric_limits<ASFixed>::min() ? std::numeric_limits<ASFixed>::max() : -v; }

// Right and bottom edges are exclusive: a page from y 100 with height 50 does not meet a view
// whose top is 150.
bool Meets(const PageViewPage& r, const AVDevRect& v)
{
    return r.x < v.right && v.left < r.x + r.cx && r.y < v.bottom && v.top < r.y + r.cy;
}

long long Area(const PageViewPage& r, const AVDevRect& v)
{
    const long long w = std::min<long long>(r.x + r.cx, v.right) - std::max<long long>(r.x, v.left);
    const long long h = std::min<long long>(r.y + r.cy, v.bottom) - std::max<long long>(r.y, v.top);
    // Both sides must be positive, since two negative overlaps would multiply to a positive area.
    // The product needs 64 bits: 50000 by 50000 is already too large for 32.
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

// The view's rotation counts quarter turns, so an odd one swaps the sides. The page's own rotation
// is not applied here; ComputePageMatrix adds it.
void CVqAVPageView::PageSizeTurned(const PageViewPage& record, double& w, double& h) const
{
    w = record.widthPts;
    h = record.heightPts;
    if (m_rotation % 2)
        std::swap(w, h);
}

// Uses m_zoom as it stands, so in a fit mode ApplyFitZoom has to run first. A width of 612 points
// at 96 dpi and zoom 1.5 gives 1224 pixels.
void CVqAVPageView::ComputePageSize(PageViewPage& record)
{
    double w = 0, h = 0;
    PageSizeTurned(record, w, h);
    record.cx = Trunc(Dpi(true) * w / 72.0 * m_zoom);
    record.cy = Trunc(Dpi(false) * h / 72.0 * m_zoom);
}

// Takes the size of the content in pixels at zoom 1 and returns it zoomed, replacing m_zoom on the
// way. The layouts call it before they size a page that must match the new zoom.
void CVqAVPageView::ApplyFitZoom(double& width, double& height)
{
    const AVDevSize client = ClientSize();
    // The vertical bar's width comes off at once, because that bar is shown whether or not there
    // is anything to scroll.
    const double W = client.cx - kBarSize;
    const double H = client.cy;
    double zoom = m_zoom;
    switch (m_fitMode) {
    // The 10 leaves 5 pixels on each side. With W 810 and H 610, a page of 816 by 1056 gives 0.980
    // and 0.568; the smaller one lets both sides fit.
    case kAVFitPage: zoom = std::min((W - 10) / width, (H - 10) / height); break;
    case kAVFitWidth: zoom = (W - 10) / width; break;
    case kAVFitHeight: zoom = (H - 10) / height; break;
    default: break;
    }
    // A window too small for any page, or a page of no size, keeps the zoom.
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = m_zoom;
    // Rounded to thousandths, so 0.56818 becomes 0.568. This applies to a zoom that no fit mode
    // changed as well.
    zoom = std::trunc(zoom * 1000 + 0.5) / 1000;
    // A zoom below 0.0005 rounds to 0, which would leave pages without size, so the old one is
    // kept.
    if (zoom <= 0)
        zoom = m_zoom;
    m_zoom = zoom;
    width *= zoom;
    height *= zoom;
}

// Maps page space to pixels from the page's own top left corner. The page's place in the layout
// plane is not part of it, so a page can be moved without computing this again. A record without
// an acquired page keeps its matrices.
void CVqAVPageView::ComputePageMatrix(PageViewPage& record)
{
    if (!record.page)
        return;
    ASFixedRect box{};
    vq::PageDrawnBox(record.page, &box);
    // Brings negative angles into 0 to 359: -90 becomes 270. One quarter turn of the view then
    // makes 360, which wraps to 0 and takes the default case.
    const ASInt32 pageRotate = ((VqPDPageGetRotate(record.page) % 360) + 360) % 360;
    const ASInt32 turn = (pageRotate + 90 * m_rotation) % 360;
    const ASFixed sx = VqASFixedMul(FixedOf(Dpi(true) / 72.0), FixedOf(m_zoom));
    const ASFixed sy = VqASFixedMul(FixedOf(Dpi(false) / 72.0), FixedOf(m_zoom));
    const ASFixed l = box.left, t = box.top, r = box.right, b = box.bottom;
    // The order is a, b, c, d, h, v, with x' = a x + c y + h and y' = b x + d y + v. Unturned, y
    // flips: for a box from 0 to 792 at 96 dpi and zoom 1, the top edge 792 maps to 0 and the
    // bottom edge to about 1056.
    ASFixedMatrix m{};
    switch (turn) {
    case 90:  // x' = sx (y - b), y' = sy (x - l)
        m = {0, sy, sx, 0, VqASFixedMul(sx, NegatedEdge(b)), VqASFixedMul(sy, NegatedEdge(l))};
        break;
    case 180:  // x' = sx (r - x), y' = sy (y - b)
        m = {-sx, 0, 0, sy, VqASFixedMul(sx, r), VqASFixedMul(sy, NegatedEdge(b))};
        break;
    case 270:  // x' = sx (t - y), y' = sy (r - x)
        m = {0, -sy, -sx, 0, VqASFixedMul(sx, t), VqASFixedMul(sy, r)};
        break;
    default:  // x' = sx (x - l), y' = sy (t - y)
        m = {sx, 0, 0, -sy, VqASFixedMul(sx, NegatedEdge(l)), VqASFixedMul(sy, t)};
        break;
    }
    record.pageToDevice = m;
    // The inverse is renewed together with the matrix, so that the two directions stay in step.
    VqASFixedMatrixInvert(&record.deviceToPage, &record.pageToDevice);
}

// Shared end of the two column layouts. The bottom is where a further row would start and the
// width is the zoomed content's. The extents are distances that can be scrolled, not sizes, so
// content that fits gives 0.
void CVqAVPageView::FinishColumns(LayoutResult& res, double bottom, double width)
{
    const AVDevSize client = ClientSize();
    const ASInt32 W = client.cx - kBarSize;
    const ASInt32 H = client.cy;
    const ASInt32 S = Trunc(bottom);
    // A stack shorter than the window is centred: 400 in a window of 600 moves each page down by
    // 100. The matrices need no update, being relative to the page corner.
    if (S < H) {
        const ASInt32 shift = (H - S) / 2;
        for (ASInt32 i = 0; i < PageCount(); ++i)
            Record(i)->y += shift;
    }
    const double T = std::max(width + 10, static_cast<double>(W - kBarSize));
    res.extentX = std::max(0, Trunc(T) - W);
    res.extentY = std::max(0, S - H);
}

bool CVqAVPageView::LayoutSinglePage(LayoutResult& res)
{
    PageViewPage* P = Record(m_activePage);
    if (!P)
        return false;
    const AVDevSize client = ClientSize();
    const ASInt32 W = client.cx - kBarSize;
    const ASInt32 H = client.cy;
    double w = 0, h = 0;
    PageSizeTurned(*P, w, h);
    double v = Dpi(true) * w / 72.0;
    double u = Dpi(false) * h / 72.0;
    ApplyFitZoom(v, u);
    ComputePageSize(*P);
    const double T = std::max(v + 10, static_cast<double>(W - kBarSize));
    const double U = std::max(u + 10, static_cast<double>(H));
    P->x = Trunc(T / 2 - v / 2);
    // Centres the page in slot number m_activePage. With U 910, u 900 and page 2 that is 455 +
    // 1820 - 450 = 1825, 5 pixels below the slot's top at 1820.
    P->y = Trunc(U / 2 + U * m_activePage - u / 2);
    const ASInt32 mx = std::max(P->x, 5);
    ASInt32 my = Trunc((std::max(static_cast<double>(P->cy + 10), static_cast<double>(H)) - u) / 2);
    if (my < 5)
        my = 5;
    // Cells are relative to their page's corner, so the left and top margins are negative.
    P->cell = {-mx, -my, Trunc(mx + T), Trunc(my + U)};
    ComputePageMatrix(*P);
    double y = 0;
    for (ASInt32 i = 0; i < PageCount(); ++i, y += U) {
        PageViewPage* r = Record(i);
        if (r == P)
            continue;
        r->x = 0;
        r->y = Trunc(y);
        r->cx = Trunc(T);
        r->cy = Trunc(U);
        r->cell = {0, 0, Trunc(T), Trunc(U)};
    }
    res.v = v;
    res.u = u;
    res.extentX = std::max(0, Trunc(T) - W);
    // The whole stack, as the cells above were placed: a whole number of
    // pixels a cell times the count would fall short of the last cells by
    // the fractions left out, more than a page in a long document.
    res.extentY = std::max(0, Trunc(U * PageCount()) - H);
    res.hasYRange = true;
    // Limits scrolling to the active page's slot. In the example above with H 600, ymin is 450 +
    // 1825 - 455 = 1820 and ymax is 910 + 1820 - 600 = 2130. A page that fits, with U equal to H,
    // gets two equal limits and cannot scroll within its slot.
    res.ymin = std::max(0, Trunc(u / 2 + P->y - U / 2));
    res.ymax = std::max(0, Trunc(U) + res.ymin - H);
    return true;
}

void CVqAVPageView::LayoutOneColumn(LayoutResult& res)
{
    const AVDevSize client = ClientSize();
    const ASInt32 W = client.cx - kBarSize;
    const ASInt32 H = client.cy;
    // The zoom is fitted to the largest width and height in the document, so one zoom serves all
    // pages and does not change from page to page.
    double maxW = m_maxPageWidth, maxH = m_maxPageHeight;
    if (m_rotation % 2)
        std::swap(maxW, maxH);
    double v = Dpi(true) * maxW / 72.0;
    double u = Dpi(false) * maxH / 72.0;
    ApplyFitZoom(v, u);
    double Y = 5;
    for (ASInt32 i = 0; i < PageCount(); ++i) {
        PageViewPage* r = Record(i);
        ComputePageSize(*r);
        const double Tp = std::max(static_cast<double>(r->cx + 10), static_cast<double>(W - kBarSize));
        const double Up = std::max(static_cast<double>(r->cy + 10), static_cast<double>(H));
        // The v terms cancel, leaving (Tp - cx) / 2: a page of 816 in a width of 1000 starts at
        // 92, centred on its own rather than aligned with the widest page.
        r->x = Trunc((v - r->cx) / 2 + (Tp / 2 - v / 2));
        r->y = Trunc(Y);
        r->cell = {-r->x, -5, Trunc(r->x + Tp), Trunc(5 + Up)};
        ComputePageMatrix(*r);
        // Ten pixels separate the pages: one of height 1056 at y 5 puts the next at 1071.
        Y += r->cy + 10;
    }
    res.v = v;
    res.u = u;
    FinishColumns(res, Y, v);
}

void CVqAVPageView::LayoutTwoColumn(LayoutResult& res, bool firstLeft)
{
    const AVDevSize client = ClientSize();
    const ASInt32 W = client.cx - kBarSize;
    double maxW = m_maxPageWidth, maxH = m_maxPageHeight;
    if (m_rotation % 2)
        std::swap(maxW, maxH);
    // The 5 between the columns is added before the zoom, so it counts towards a fitted width and
    // is scaled with the pages.
    double v = Dpi(true) * 2 * maxW / 72.0 + 5;
    double u = Dpi(false) * maxH / 72.0;
    ApplyFitZoom(v, u);
    const double T = std::max(v + 10, static_cast<double>(W - kBarSize));
    double Y = 5;
    const ASInt32 n = PageCount();
    for (ASInt32 i = 0; i < n; ++i) {
        PageViewPage* r = Record(i);
        ComputePageSize(*r);
        r->y = Trunc(Y);
        // With firstLeft even pages go left and pages 0 and 1 share a row. Without it page 0
        // stands alone on the right, followed by 1 and 2, then 3 and 4.
        const bool left = (i % 2 == 0) == firstLeft;
        if (left) {
            r->x = Trunc((T / 2 - 2) - v / 2);
            r->cell = {-r->x, -2, r->cx + 2, r->cy + 2};
        } else {
            r->x = Trunc(T / 2 + 2);
            // The right page's cell reaches to the edge of the window area, or 5 pixels past the
            // page when there is less room than that.
            ASInt32 rm = W - (r->x + r->cx);
            if (rm <= 5)
                rm = 5;
            r->cell = {-2, -2, r->cx + rm, r->cy + 2};
        }
        ComputePageMatrix(*r);
        // A row ends after its right page, or after a last page on the left, which would otherwise
        // not count in the height. Rows are as high as the tallest page, so both columns stay
        // level.
        if (!left || i == n - 1)
            Y += u + 5;
    }
    res.v = v;
    res.u = u;
    FinishColumns(res, Y, v);
}

bool CVqAVPageView::LayoutTwoPage(LayoutResult& res, bool firstLeft)
{
    const AVDevSize client = ClientSize();
    const ASInt32 W = client.cx - kBarSize;
    const ASInt32 H = client.cy;
    const ASInt32 a = m_activePage;
    // Pairs an odd page with the even one after it: active page 4 or 3 gives 3 and 4. Page 0 gives
    // -1 and 0, where only the second record exists.
    const ASInt32 f = (a % 2 != 0) ? a : a - 1;
    PageViewPage* B = Record(f);
    PageViewPage* C = Record(f + 1);
    if (!B && !C)
        return false;
    // A missing half borrows the other's size, so a lone page is zoomed as if it were in a full
    // spread.
    const PageViewPage& b = B ? *B : *C;
    const PageViewPage& c = C ? *C : *B;
    double wB = 0, hB = 0, wC = 0, hC = 0;
    PageSizeTurned(b, wB, hB);
    PageSizeTurned(c, wC, hC);
    double v = Dpi(true) * wB / 72.0 + 5 + Dpi(true) * wC / 72.0;
    double u = std::max(Dpi(false) * hB / 72.0, Dpi(false) * hC / 72.0);
    ApplyFitZoom(v, u);
    if (B)
        ComputePageSize(*B);
    if (C)
        ComputePageSize(*C);
    const double T = std::max(v + 10, static_cast<double>(W - kBarSize));
    const double U = std::max(u + 10, static_cast<double>(H));
    double A = 0;
    bool haveMin = false, haveMax = false;
    ASInt32 ymin = 0, ymax = 0;
    const ASInt32 n = PageCount();
    for (ASInt32 i = 0; i < n; ++i) {
        PageViewPage* r = Record(i);
        ComputePageSize(*r);
        r->y = Trunc((U - u) / 2 + A);
        const bool left = (i % 2 == 0) == firstLeft;
        const ASInt32 my = (std::max(r->cy + 10, H) - r->cy) / 2;
        if (left) {
            r->x = Trunc((T / 2 - 2) - v / 2);
            r->cell = {-r->x, -my, r->cx + 2, r->cy + my};
        } else {
            r->x = Trunc(T / 2 + 2);
            ASInt32 rm = W - (r->x + r->cx);
            if (rm <= 5)
                rm = 5;
            r->cell = {-5, -my, r->cx + rm, r->cy + my};
        }
        ComputePageMatrix(*r);
        const bool pair = r == B || r == C;
        if (pair) {
            // Read before A moves on, so this is the top of the row that holds the pair.
            ymin = haveMin ? std::max(ymin, Trunc(A)) : Trunc(A);
            haveMin = true;
        }
        if (!left || i == n - 1)
            A += U;
        if (pair) {
            // Read after A may have moved on. The left page still sees its row's top and the right
            // one sees the bottom, so the larger value is kept: with U 610, H 600 and the second
            // row, 10 and then 620.
            ymax = haveMax ? std::max(ymax, Trunc(A) - H) : Trunc(A) - H;
            haveMax = true;
        }
    }
    res.v = v;
    res.u = u;
    res.extentX = std::max(0, Trunc(T) - W);
    res.extentY = std::max(0, Trunc(A) - H);
    res.hasYRange = true;
    res.ymin = ymin;
    res.ymax = ymax;
    return true;
}

// Places all pages for the present window, zoom and mode, then sets the scroll ranges, the bars
// and the notice to listeners, in that order. With no pages or an empty window it does nothing,
// and when a layout finds no page to work on the old ranges stay.
void CVqAVPageView::Relayout()
{
    const AVDevSize client = ClientSize();
    const ASInt32 n = PageCount();
    if (n == 0 || (client.cx == 0 && client.cy == 0))
        return;
    if (m_currentPage == -1)
        m_currentPage = 0;
    if (m_activePage == -1)
        m_activePage = 0;
    const double oldZoom = m_zoom;
    try {
        // The substitute mode is local, so m_layoutMode keeps what was chosen. One page falls back
        // to single page, two pages sit side by side, and longer documents start on the right,
        // whether the left or the right variant was set. The tests rely on the order of the mode
        // values.
        ASInt32 mode = m_layoutMode;
        if (mode >= kAVLayoutTwoColumnLeft) {
            if (n == 1)
                mode = kAVLayoutSinglePage;
            else if (mode <= kAVLayoutTwoColumnRight)
                mode = n == 2 ? kAVLayoutTwoColumnLeft : kAVLayoutTwoColumnRight;
            else
                mode = n == 2 ? kAVLayoutTwoPageLeft : kAVLayoutTwoPageRight;
        }
        LayoutResult res;
        switch (mode) {
        case kAVLayoutSinglePage:
            if (!LayoutSinglePage(res))
                return;
            break;
        case kAVLayoutOneColumn:
            LayoutOneColumn(res);
            break;
        case kAVLayoutTwoColumnLeft:
        case kAVLayoutTwoColumnRight:
            LayoutTwoColumn(res, mode == kAVLayoutTwoColumnLeft);
            break;
        default:
            if (!LayoutTwoPage(res, mode == kAVLayoutTwoPageLeft))
                return;
            break;
        }
        const ASInt32 W = client.cx - kBarSize;
        const ASInt32 L = Trunc(res.v) + 10;
        // PositionScrollBars reads this flag, so it is settled first.
        mHorzBarShown = L > W;
        if (mHorzBarShown) {
            // The horizontal bar covers the lowest kBarSize pixels, so scrolling must go that much
            // further to show the end of the content.
            res.extentY += kBarSize;
            if (res.hasYRange)
                res.ymax += kBarSize;
        }
        // Layouts without a range of their own may be scrolled over the whole extent.
        const AVDevPoint min{0, res.hasYRange ? res.ymin : 0};
        const AVDevPoint max{res.extentX, res.hasYRange ? res.ymax : res.extentY};
        m_scroller.SetRanges({res.extentX, res.extentY}, min, max);
        PositionScrollBars();
        BroadcastViewChange(m_zoom != oldZoom ? kAVViewZoomChanged : kAVViewRelayoutSameZoom);
    } catch (...) {
        // What was placed before the failure stays.
    }
}

// Works from the scroll position and the page rectangles, so it belongs after a layout or a
// scroll. False means that no page is current; when the probes hit nothing, the former current
// page is kept as the starting point.
bool CVqAVPageView::UpdateCurrentPage()
{
    const AVDevSize client = ClientSize();
    const AVDevPoint scroll = GetScrollPosition();
    const AVDevRect visible{scroll.x, scroll.y, scroll.x + client.cx, scroll.y + client.cy};
    const AVDevPoint centre{scroll.x + client.cx / 2, scroll.y + client.cy / 2};
    const ASInt32 old = m_currentPage;
    // Probes 50 pixels left of the centre and then 50 right, because in a two-up layout the centre
    // itself falls between the columns.
    ASInt32 found = FindPageAt(centre.x - 50, centre.y);
    if (found < 0)
        found = FindPageAt(centre.x + 50, centre.y);
    // The record's index is its page's number now (a page keeps the number
    // it was acquired with).
    if (found >= 0)
        m_currentPage = found;
    if (m_currentPage == -1)
        return false;
    m_activePage = m_firstVisible = m_lastVisible = m_currentPage;
    const ASInt32 n = PageCount();
    if (m_layoutMode != kAVLayoutSinglePage) {
        // One page out of view between visible ones still counts; two in a
        // row end the walk.
        bool missed = false;
        // From page 5, with 4 out of view, 3 in view and 2 and 1 out, the walk stops at 1 and
        // leaves 2 as the first. The range can thus end on a page out of view, which is why the
        // loop below tests each one again.
        for (ASInt32 j = m_currentPage - 1; j >= 0; --j) {
            const PageViewPage* r = Record(j);
            if (r && Meets(*r, visible)) {
                missed = false;
            } else {
                if (missed)
                    break;
                missed = true;
            }
            m_firstVisible = j;
        }
        missed = false;
        for (ASInt32 j = m_currentPage + 1; j < n; ++j) {
            const PageViewPage* r = Record(j);
            if (r && Meets(*r, visible)) {
                missed = false;
            } else {
                if (missed)
                    break;
                missed = true;
            }
            m_lastVisible = j;
        }
    }
    // Starting below 0 lets the first page in view win even with an area of 0. On equal areas the
    // lower index stays.
    long long best = -1;
    for (ASInt32 j = m_firstVisible; j <= m_lastVisible; ++j) {
        const PageViewPage* r = Record(j);
        if (!r || !Meets(*r, visible))
            continue;
        // The first page wholly in view wins at once, even if a larger page before it shows more
        // of itself.
        if (r->x >= visible.left && r->y >= visible.top && r->x + r->cx <= visible.right &&
            r->y + r->cy <= visible.bottom) {
            m_currentPage = j;
            break;
        }
        const long long area = Area(*r, visible);
        if (area > best) {
            best = area;
            m_currentPage = j;
        }
    }
    m_activePage = m_currentPage;
    // Sent last, when the current, active and visible pages agree, and only for a real change.
    if (m_currentPage != old)
        BroadcastViewChange(kAVViewPageChanged);
    return true;
}

// The vertical bar is always shown and takes the full height while the horizontal one is hidden.
// The horizontal bar stops short of it, and the corner box fills the square left between them when
// both are shown.
void CVqAVPageView::PositionScrollBars()
{
    if (!mWindow)
        return;
    const AVDevSize client = ClientSize();
    const AVDevRect frame{0, 0, client.cx, client.cy};
    mWindow->PlaceScrollBar(false, {frame.left, frame.bottom - kBarSize, frame.right - kBarSize, frame.bottom},
                            mHorzBarShown);
    mWindow->PlaceScrollBar(true,
                            {frame.right - kBarSize, frame.top, frame.right,
                             frame.bottom - (mHorzBarShown ? kBarSize : 0)},
                            true);
    mWindow->PlaceCornerBox({frame.right - kBarSize, frame.bottom - kBarSize, frame.right, frame.bottom},
                            mHorzBarShown);
}
