/*
 * Keeps one record per document page and turns zooming, rotating, resizing and scrolling into
 * relayouts and scroll positions. The conversions work on the record at m_activePage, so code that
 * converts a point sets that index first and restores it where it must not change. Moves end in
 * ScrollToPoint, which refreshes the current page and sends the change notification. Methods that
 * change the view call NoteViewLeaving while the old state still stands and RecordViewHistory once
 * the new one is in place; both do nothing while the history timer is pending. The page list owns
 * its records as raw pointers, which ReleasePages frees.
 */
#include "host/viewer/CVqAVPageView.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPageDrawnBox.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVRenderer.h"
#include "platform/sys/VqSysSettings.h"

using namespace vq::hft;

namespace {

// Orders the page records by their cells in layout coordinates: a key is a
// layout point, and a record orders after it (1) when the point lies above
// or left of the record's cell. Cell edges count as inside.
class PageCellComparator : public CBPArrayComparator {
public:
    PageCellComparator() = default;
    // The vertical test comes before the horizontal one, so the records must stand in rows from
    // top to bottom and from left to right within a row for the binary search to work. With r->y
    // 200 and a cell from -5 to 105, a point at y 190 gives 1, one at 310 gives -1, and one at 195
    // goes on to the x test. A null argument counts as a match.
    ASInt32 CompareKey(const void* element, ASInt32, const void* key) override
    {
        const auto* r = static_cast<const PageViewPage*>(element);
        const auto* p = static_cast<const AVDevPoint*>(key);
        if (!r || !p)
            return 0;
        if (p->y < r->y + r->cell.top)
            return 1;
        if (p->y > r->y + r->cell.bottom)
            return -1;
        if (p->x < r->x + r->cell.left)
            return 1;
        if (p->x > r->x + r->cell.right)
            return -1;
        return 0;
    }
    CBPArrayComparator* Clone() override { return new PageCellComparator(*this); }

protected:
    PageCellComparator(const PageCellComparator&) = default;
};

// A device coordinate as 16.16; far values are held at the edge of the range.
ASFixed ToFixed(ASInt32 value)
{
    // The product is taken in 64 bits because it leaves 32 bits early: 40000 * 65536 is
    // 2621440000, which is then held at 2147483647.
    const std::int64_t f = static_cast<std::int64_t>(value) * 65536;
    return static_cast<ASFixed>(std::clamp<std::int64_t>(f, std::numeric_limits<ASInt32>::min(),
                                                         std::numeric_limits<ASInt32>::max()));
}

// A double as 16.16: times 65536, rounded half away from zero.
ASFixed FloatToFixed(double value)
{
    // The cast truncates toward zero, so half a unit is added away from zero first: -0.5 becomes
    // -1.0 and gives -1. Clamping happens while the value is still a double, since casting an
    // out-of-range double to an integer is undefined.
    const double f = value * 65536.0;
    return static_cast<ASFixed>(std::clamp(f < 0 ? f - 0.5 : f + 0.5, -2147483648.0, 2147483647.0));
}

// Never raises: ReleasePages uses it, and that runs from the destructor, where an escaping
// exception would end the program. If the core cannot make a null object, a zero-initialised one
// stands in.
CosObj NullCosObj()
{
    try {
        return VqCosNewNull();
    } catch (...) {
        return CosObj{};
    }
}

// Lines per wheel notch: the user's "WheelScrollLines" setting when the
// settings hold its key (1 when the key has no such value); the desktops
// here keep no such setting, so without the key a notch is three lines, as
// it is by default where the setting comes from.
constexpr ASInt32 kDefaultWheelLines = 3;
constexpr ASInt32 kMaxWheelLines = 100;

// Gives 1 to 100 on every path, so callers can multiply by it without a further check.
ASInt32 WheelScrollLines()
{
    const char* key = "Control Panel\\Desktop";
    if (!vq::sys::KeyExists(vq::sys::Hive::CurrentUser, key))
        return kDefaultWheelLines;
    std::string text;
    if (!vq::sys::ReadString(vq::sys::Hive::CurrentUser, key, "WheelScrollLines", text))
        return 1;
    ASInt32 lines = 0;
    // Digits are read up to the first other character, so "5x" gives 5. "0" and "-1" become 1 and
    // "500" becomes 100, but a number too large for the type fails to convert and gives 1, not
    // 100.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lines);
    // A negative or huge setting would scroll backwards or past any number.
    return ec == std::errc() ? std::clamp(lines, 1, kMaxWheelLines) : 1;
}

// Every view alive, so a handle is checked before anything reads through it.
std::set<CVqAVPageView*>& LiveViews()
{
    static std::set<CVqAVPageView*> views;
    return views;
}

}  // namespace

CVqAVPageView::CVqAVPageView(CVqAVPageViewSite& site) : mSite(site)
{
    m_pages.SetComparator(new PageCellComparator());
    LiveViews().insert(this);
}

// The handle is compared by address and not read through, so a handle to a destroyed view is
// simply not found.
CVqAVPageView* CVqAVPageView::Find(AVPageView handle)
{
    auto* view = reinterpret_cast<CVqAVPageView*>(handle);
    return view && LiveViews().count(view) ? view : nullptr;
}

// The view leaves the live set first, so Find no longer hands it out while its pages are closing.
// ReleasePages still reaches the renderer through mSite, so the site must outlive the view.
CVqAVPageView::~CVqAVPageView()
{
    LiveViews().erase(this);
    ReleaseAllPorts();
    ReleasePages();
    if (mWindow) {
        mWindow->KillTimer(kRepaintTimer);
        mWindow->KillTimer(kHistoryTimer);
    }
}

CVqAVRenderer& CVqAVPageView::Renderer() const { return mSite.ViewRenderer(); }

void CVqAVPageView::AttachWindow(CVqAVPageViewWindow* window)
{
    // Ports go while mWindow still points at the window being detached.
    if (!window)
        ReleaseAllPorts();
    mWindow = window;
    // The ids double as "pending" flags. One left set would block RecordViewHistory and keep
    // RepaintPending true, with no window left to fire the timer and clear it.
    if (!window)
        m_repaintTimer = m_historyTimer = 0;
}

AVDevSize CVqAVPageView::ClientSize() const { return mWindow ? mWindow->ClientSize() : AVDevSize{}; }

// Falls back to 96 without a window or when the window reports no usable resolution, so the result
// is always positive.
ASInt32 CVqAVPageView::Dpi(bool across) const
{
    const ASInt32 dpi = mWindow ? (across ? mWindow->DpiX() : mWindow->DpiY()) : 0;
    return dpi > 0 ? dpi : 96;
}

// Runs once, and only when the site has a document. The bars and the scroller are wired up before
// the first Relayout, and m_initialized is set before the site and the listeners are told, so what
// they call back finds an initialised view. The history timer starts last.
void CVqAVPageView::OnInitialUpdate()
{
    if (m_initialized || !mSite.ViewPDDoc())
        return;
    m_horzBar.SetOwner(this);
    m_vertBar.SetOwner(this);
    m_scroller.SetOwner(this, &m_horzBar, &m_vertBar);
    // A document whose pages cannot be listed shows none.
    VqAVGuardedCall([&] { BuildPageList(); });
    Relayout();
    m_initialized = true;
    mSite.ViewInitialised(*this);
    mSite.ViewBroadcast(1031, {Handle()});
    BroadcastViewChange(kAVViewCreated);
    RestartRepaintTimer();
    SetTimer(kHistoryTimer);
}

void CVqAVPageView::SetTimer(unsigned id)
{
    if (!mWindow)
        return;
    // Killing the timer first makes a repeated request restart it, so several changes in a row
    // lead to one firing.
    mWindow->KillTimer(id);
    mWindow->SetTimer(id, 1);
    (id == kRepaintTimer ? m_repaintTimer : m_historyTimer) = id;
}

void CVqAVPageView::RestartRepaintTimer() { SetTimer(kRepaintTimer); }

// Both timers fire once: each is killed on arrival. The pending id is cleared before the work
// because OnDraw paints nothing while a repaint is pending and RecordViewHistory returns early
// while the history timer is.
void CVqAVPageView::OnTimer(unsigned id)
{
    if (!mWindow)
        return;
    if (id == kRepaintTimer) {
        mWindow->KillTimer(id);
        m_repaintTimer = 0;
        mWindow->RedrawNow();
    } else if (id == kHistoryTimer) {
        mWindow->KillTimer(id);
        m_historyTimer = 0;
        RecordViewHistory(2);
    }
}

void CVqAVPageView::BuildPageList()
{
    // A list still standing (a save that never said it was starting) is
    // released first, so no page is listed twice.
    if (PageCount() > 0 || m_renderDoc)
        ReleasePages();
    PDDoc pd = mSite.ViewPDDoc();
    if (!pd)
        return;
    CVqAVRenderer& renderer = Renderer();
    // A renderer that cannot load the document is tolerated: m_renderDoc stays null and the page
    // list is built all the same.
    try {
        if (renderer.loadDocument)
            m_renderDoc = renderer.loadDocument(VqPDDocGetCosDoc(pd));
    } catch (...) {
    }
    try {
        const ASInt32 n = VqPDDocGetNumPages(pd);
        m_maxPageWidth = m_maxPageHeight = 0;
        m_pages.Reserve(std::max(n, 0));
        for (ASInt32 i = 0; i < n; ++i) {
            // The unique_ptr owns the record until the list has accepted it; from then on
            // ReleasePages deletes it. InitPageRecord's result is ignored on purpose of position:
            // a page that cannot be acquired still gets a record, so a list index always equals
            // the page index.
            auto record = std::make_unique<PageViewPage>();
            InitPageRecord(*record, i);
            if (m_pages.Add(record.get()) < 0)
                VqAVRaise(kVqErrOutOfMemory);
            record.release();
        }
        // New records all stand at (0, 0) with empty cells until a layout places them, so they
        // have no order to search by yet.
        m_pages.SetSorted(false);
    } catch (...) {
        // A failure part of the way leaves an empty list, not a shorter one, before the error goes
        // on to the caller.
        ReleasePages();
        VqAVRaise(0);
    }
}

bool CVqAVPageView::InitPageRecord(PageViewPage& record, ASInt32 index)
{
    // A record being reused gives back its page, renderer page and picture first; the reset below
    // would otherwise lose the pointers to them.
    if (record.page || record.renderPage || record.image.Surface())
        ReleasePageRecord(record);
    record = PageViewPage{};
    try {
        record.page = VqPDDocAcquirePage(mSite.ViewPDDoc(), index);
    } catch (...) {
        record.page = nullptr;
    }
    if (!record.page)
        return false;
    try {
        ASFixedRect box{};
        vq::PageDrawnBox(record.page, &box);
        // Folds negative angles as well: -90 % 360 is -90, plus 360 is 270, and the last remainder
        // keeps 270.
        const ASInt32 rotate = ((VqPDPageGetRotate(record.page) % 360) + 360) % 360;
        // The edges are subtracted as doubles because the difference of two 16.16 values can
        // exceed 32 bits.
        const double across = (static_cast<double>(box.right) - box.left) / 65536.0;
        const double down = (static_cast<double>(box.top) - box.bottom) / 65536.0;
        if (rotate == 90 || rotate == 270) {
            record.widthPts = down;
            record.heightPts = across;
        } else {
            record.widthPts = across;
            record.heightPts = down;
        }
    } catch (...) {
        // A page whose box or rotation cannot be read gets 100 by 100 points, so it still takes up
        // room in the layout.
        record.widthPts = record.heightPts = 100;
    }
    record.widthPts = std::abs(record.widthPts);
    record.heightPts = std::abs(record.heightPts);
    // The maxima only grow here. BuildPageList sets them to 0 before a full pass, so initialising
    // a single record again with a smaller page does not lower them.
    m_maxPageWidth = std::max(m_maxPageWidth, record.widthPts);
    m_maxPageHeight = std::max(m_maxPageHeight, record.heightPts);
    return true;
}

// Drops what was made for drawing but keeps the document page and the record's place in the
// layout, so the page can be drawn afresh. The close call is guarded so that an error in the
// renderer does not keep the picture and the cache entry alive.
void CVqAVPageView::DropRenderPage(PageViewPage& record)
{
    if (record.renderPage) {
        CVqAVRenderer& renderer = Renderer();
        if (renderer.closePage)
            VqAVGuardedCall([&] { renderer.closePage(record.renderPage); });
        record.renderPage = nullptr;
    }
    record.image.Reset();
    mCache.Forget(record);
}

// The renderer's page is closed before the document page is released. The record ends up as a
// default one, with renderFailed false again.
void CVqAVPageView::ReleasePageRecord(PageViewPage& record)
{
    DropRenderPage(record);
    if (record.page)
        VqAVGuardedCall([&] { VqPDPageRelease(record.page); });
    record = PageViewPage{};
}

// Each page is closed before the renderer's document. The focus and hover annotations are cleared
// because they belong to the pages just released. m_currentPage and m_activePage keep their
// values, so code running after this must go through Record, which gives null for them.
void CVqAVPageView::ReleasePages()
{
    for (ASInt32 i = 0; i < PageCount(); ++i) {
        auto* record = static_cast<PageViewPage*>(m_pages.ElementAt(i));
        if (!record)
            continue;
        ReleasePageRecord(*record);
        delete record;
    }
    m_pages.RemoveAll();
    m_focusAnnot = m_hoverAnnot = NullCosObj();
    CVqAVRenderer& renderer = Renderer();
    if (renderer.closeDocument)
        VqAVGuardedCall([&] { renderer.closeDocument(m_renderDoc); });
    m_renderDoc = nullptr;
}

PageViewPage* CVqAVPageView::Record(ASInt32 index) const
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    return static_cast<PageViewPage*>(m_pages.ElementAt(index));
}

ASInt32 CVqAVPageView::FindPageAt(ASInt32 x, ASInt32 y) const
{
    const AVDevPoint point{x, y};
    return m_pages.BinaryFindKey(&point);
}

// The target is the corner of the cell, not of the page, so the margin shows too. The position is
// read from the record after Relayout, since the layout may have moved the page.
void CVqAVPageView::GoToPage(ASInt32 index)
{
    if (index < 0 || index >= PageCount())
        VqAVRaise(kVqErrViewerBadRecord);
    m_activePage = index;
    Relayout();
    if (const PageViewPage* r = Record(index))
        ScrollToPoint({r->x + r->cell.left, r->y + r->cell.top});
    RestartRepaintTimer();
}

void CVqAVPageView::ScrollToPoint(AVDevPoint layoutPoint)
{
    // Only the move itself is skipped when the position is already right. After a relayout the
    // same position can show another page, so the current page and the listeners are updated
    // regardless.
    if (!(layoutPoint == GetScrollPosition()))
        m_scroller.ScrollTo(layoutPoint);
    UpdateCurrentPage();
    BroadcastViewChange(kAVViewScrolled);
}

// Takes device coordinates of the active page: with that page at y 1000, a dy of 50 scrolls to
// 1050.
void CVqAVPageView::ScrollToPagePoint(ASInt32 dx, ASInt32 dy)
{
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    ScrollToPoint({r->x + dx, r->y + dy});
    RestartRepaintTimer();
}

void CVqAVPageView::GetAperture(AVDevRect* out)
{
    if (!out)
        VqAVRaise(kVqErrViewerBadRecord);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    // The visible area relative to the active page, less the width of the vertical bar. With the
    // page at (10, 1000), the scroll at (0, 1200) and a client of 800 by 600, the result is -10,
    // 200, 774, 800. Without an active record, out keeps what the caller put there.
    const AVDevSize client = ClientSize();
    const AVDevPoint scroll = GetScrollPosition();
    *out = {scroll.x - r->x, scroll.y - r->y, client.cx - kBarSize + scroll.x - r->x, client.cy + scroll.y - r->y};
}

void CVqAVPageView::BroadcastViewChange(ASUns16 flags)
{
    // Notifications are dropped here while suspended, not queued.
    if (m_suspendCount > 0)
        return;
    mSite.ViewBroadcast(1015, {Handle(), flags});
}

void CVqAVPageView::RecordViewHistory(ASInt32 reason)
{
    // A pending history timer records the view when it fires.
    if (m_historyTimer)
        return;
    mSite.ViewRecordHistory(*this, reason);
}

void CVqAVPageView::NoteViewLeaving()
{
    // Until the timer's first record the view is still opening: what it
    // leaves then (an open action's jump) is no view to go back to.
    if (m_historyTimer || !m_initialized)
        return;
    mSite.ViewLeavingHistory(*this);
}

void CVqAVPageView::SetLayoutMode(ASInt32 mode)
{
    if (mode < kAVLayoutSinglePage || mode > kAVLayoutTwoPageRight)
        return;
    // Must come before m_layoutMode changes, so that the site can still read the old view. Setting
    // the same mode again still relayouts and broadcasts but adds no history entry.
    if (mode != m_layoutMode)
        NoteViewLeaving();
    const ASInt32 old = std::exchange(m_layoutMode, mode);
    if (!m_initialized)
        return;
    m_activePage = m_currentPage;
    Relayout();
    if (Record(m_currentPage))
        GoToPage(m_currentPage);
    BroadcastViewChange(kAVViewRelayoutSameZoom);
    if (mode != old)
        RecordViewHistory(5);
}

// Returns the previous active page so that a caller can switch for one conversion and put it back,
// as ZoomSteps does.
ASInt32 CVqAVPageView::SetPageNum(ASInt32 page)
{
    if (page < 0 || page >= PageCount())
        VqAVRaise(kVqErrViewerBadRecord);
    return std::exchange(m_activePage, page);
}

ASFixed CVqAVPageView::GetZoomFixed() const { return FloatToFixed(m_zoom); }

void CVqAVPageView::ZoomTo(ASInt32 fitMode, double zoom)
{
    const ASInt32 oldFit = m_fitMode;
    const ASFixed oldZoom = GetZoomFixed();
    // Compared in 16.16, so a zoom differing by less than that can show is applied but makes no
    // history step: 1.000001 and 1.0 both give 65536.
    if (fitMode != oldFit || FloatToFixed(zoom) != oldZoom)
        NoteViewLeaving();
    if (!ZoomSteps(fitMode, zoom))
        return;
    if (fitMode != oldFit || FloatToFixed(zoom) != oldZoom)
        RecordViewHistory(1);
}

bool CVqAVPageView::ZoomSteps(ASInt32 fitMode, double zoom)
{
    // A fit mode the layout does not know, or a zoom of its own that is not
    // a positive number, would lay the pages out at no size, and the
    // conversions back from the device would divide by it.
    if (fitMode < kAVFitNone || fitMode > kAVFitHeight || (fitMode == kAVFitNone && !(zoom > 0 && std::isfinite(zoom))))
        VqAVRaise(kVqErrViewerBadRecord);
    if (fitMode == m_fitMode && zoom == m_zoom)
        return false;
    const AVDevSize client = ClientSize();
    const AVDevPoint scroll = GetScrollPosition();
    // The page point under the window's centre is taken with the old matrices, before Relayout
    // replaces them. With the scroll at (0, 1000) and a client of 800 by 600, the centre is (400,
    // 1300); on a page at (10, 900) that is device point (390, 400).
    const AVDevPoint centre{scroll.x + client.cx / 2, scroll.y + client.cy / 2};
    m_activePage = m_currentPage;
    const ASInt32 page = m_currentPage;
    ASFixedPoint point{};
    bool onPage = false;
    if (const PageViewPage* r = Record(page)) {
        DevicePointToPage(centre.x - r->x, centre.y - r->y, &point);
        onPage = true;
    }
    const double old = m_zoom;
    m_zoom = zoom;
    m_fitMode = fitMode;
    Relayout();
    if (onPage && Record(page)) {
        // Converts the kept point with the new matrices. Following the numbers above at twice the
        // zoom, it lies at (780, 800); if the page now stands at (10, 1800), the scroll becomes
        // (780 + 10 - 400, 800 + 1800 - 300) = (390, 2300).
        const ASInt32 previous = SetPageNum(page);
        ASInt32 dx = 0, dy = 0;
        PagePointToDevice(&point, &dx, &dy);
        m_activePage = previous;
        const PageViewPage* r = Record(page);
        ScrollToPoint({dx + r->x - client.cx / 2, dy + r->y - client.cy / 2});
    } else {
        ScrollToPoint(GetScrollPosition());
    }
    RestartRepaintTimer();
    // A change of fit mode that leaves the zoom number as it was sends only the scroll
    // notification from ScrollToPoint.
    if (m_zoom != old)
        BroadcastViewChange(kAVViewZoomChanged);
    return true;
}

void CVqAVPageView::SetRotation(ASInt32 degrees)
{
    const ASInt32 requested = static_cast<ASInt16>(degrees);
    ASInt32 d = requested;
    const ASInt32 before = GetRotationDegrees();
    if (requested != before)
        NoteViewLeaving();
    // 450 becomes 90 and -90 becomes 270. The division below drops a part of a quarter turn, so 45
    // counts as no turn and 135 as one.
    while (d > 270)
        d -= 360;
    while (d < 0)
        d += 360;
    if (d / 90 != m_rotation) {
        m_rotation = d / 90;
        // Kept aside because the relayout may change m_currentPage.
        const ASInt32 page = m_currentPage;
        Relayout();
        if (Record(page))
            GoToPage(page);
    }
    // The value asked for counts: 360 at 0 records a step that turns nothing.
    if (requested != before)
        RecordViewHistory(6);
}

// Conversions.

void CVqAVPageView::DevicePointToPage(ASInt32 x, ASInt32 y, ASFixedPoint* out)
{
    if (!out)
        VqAVRaise(kVqErrViewerBadRecord);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    // 16.16 reaches just under 32768, so device coordinates beyond that are held at the edge
    // before the transform.
    const ASFixedPoint p{ToFixed(x), ToFixed(y)};
    VqASFixedMatrixTransform(out, &r->deviceToPage, &p);
}

void CVqAVPageView::PagePointToDevice(const ASFixedPoint* point, ASInt32* x, ASInt32* y)
{
    if (!point || !x || !y)
        VqAVRaise(kVqErrViewerBadRecord);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    // The rounding below adds half in 64 bits, so it cannot overflow near the top of the range.
    // 10.25 is 671744; plus 32768 it is 704512, and the shift gives 10.
    ASFixedPoint p{};
    VqASFixedMatrixTransform(&p, &r->pageToDevice, point);
    // Halves round up: 10.5 gives 11 and -10.5 gives -10.
    *x = static_cast<ASInt32>((static_cast<std::int64_t>(p.h) + 0x8000) >> 16);
    *y = static_cast<ASInt32>((static_cast<std::int64_t>(p.v) + 0x8000) >> 16);
}

void CVqAVPageView::DeviceRectToPage(const AVDevRect* rect, ASFixedRect* out)
{
    if (!rect || !out)
        VqAVRaise(kVqErrViewerBadRecord);
    if (!Record(m_activePage))
        return;
    // Page space has y up and device space y down, and a rotated view swaps the corners further.
    // Sorting the two converted corners gives left <= right and top >= bottom at any rotation.
    ASFixedPoint a{}, b{};
    DevicePointToPage(rect->left, rect->top, &a);
    DevicePointToPage(rect->right, rect->bottom, &b);
    *out = {std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h), std::min(a.v, b.v)};
}

void CVqAVPageView::PageRectToDevice(const ASFixedRect* rect, AVDevRect* out)
{
    if (!rect || !out)
        VqAVRaise(kVqErrViewerBadRecord);
    if (!Record(m_activePage))
        return;
    // Each corner is rounded by itself, so the size can differ from the rounded size: edges at 0.4
    // and 10.6 become 0 and 11. The result is sorted with top <= bottom, as y runs down here.
    const ASFixedPoint a{rect->left, rect->top};
    const ASFixedPoint b{rect->right, rect->bottom};
    ASInt32 ax = 0, ay = 0, bx = 0, by = 0;
    PagePointToDevice(&a, &ax, &ay);
    PagePointToDevice(&b, &bx, &by);
    *out = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

void CVqAVPageView::DevicePointToLayout(ASInt32 x, ASInt32 y, ASFixedPoint* out)
{
    if (!out)
        VqAVRaise(kVqErrViewerBadRecord);
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    *out = {ToFixed(x + r->x), ToFixed(y + r->y)};
}

void CVqAVPageView::LayoutPointToDevice(const ASFixedPoint* point, ASInt32* x, ASInt32* y)
{
    if (!point || !x || !y)
        VqAVRaise(kVqErrViewerBadRecord);
    // The record's offset is scaled in 64 bits because a page far down a long column would
    // overflow 32. With the page at x 12, a layout x of 10.5 is -1.5 and gives -1.
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    // Truncated toward zero, as an integer division does.
    *x = static_cast<ASInt32>((static_cast<std::int64_t>(point->h) - static_cast<std::int64_t>(r->x) * 65536) / 65536);
    *y = static_cast<ASInt32>((static_cast<std::int64_t>(point->v) - static_cast<std::int64_t>(r->y) * 65536) / 65536);
}

void CVqAVPageView::LayoutPointToPage(const ASFixedPoint* point, ASFixedPoint* out)
{
    if (!point || !out)
        VqAVRaise(kVqErrViewerBadRecord);
    if (!Record(m_activePage))
        return;
    // The way through whole device pixels drops the fraction of the layout point, so the result is
    // exact only to a pixel.
    ASInt32 x = 0, y = 0;
    LayoutPointToDevice(point, &x, &y);
    DevicePointToPage(x, y, out);
}

void CVqAVPageView::PagePointToLayout(const ASFixedPoint* point, ASFixedPoint* out)
{
    if (!point || !out)
        VqAVRaise(kVqErrViewerBadRecord);
    if (!Record(m_activePage))
        return;
    ASInt32 x = 0, y = 0;
    PagePointToDevice(point, &x, &y);
    DevicePointToLayout(x, y, out);
}

// Without an active record the rectangle is taken as layout coordinates and only the scroll
// position is subtracted.
AVDevRect CVqAVPageView::DeviceToWindow(const AVDevRect& rect) const
{
    const PageViewPage* r = Record(m_activePage);
    const AVDevPoint scroll = GetScrollPosition();
    const ASInt32 dx = (r ? r->x : 0) - scroll.x;
    const ASInt32 dy = (r ? r->y : 0) - scroll.y;
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// Size changes and scrolling.

void CVqAVPageView::OnSize(ASInt32 cx, ASInt32 cy)
{
    if (!m_initialized)
        return;
    const AVDevSize size{cx, cy};
    if (size == m_lastSize)
        return;
    if (m_currentPage < 0) {
        // Laid out while the window had no size yet: nothing was placed, so
        // the first real size lays the pages out.
        if (PageCount() == 0 || cx <= 0 || cy <= 0)
            return;
        VqAVGuardedCall([&] {
            PositionScrollBars();
            Relayout();
            if (Record(m_currentPage))
                GoToPage(m_currentPage);
        });
        RestartRepaintTimer();
        // The early return for an empty size leaves m_lastSize alone, so the next size is tried
        // again.
        m_lastSize = size;
        return;
    }
    const ASInt32 page = m_currentPage;
    m_activePage = page;
    ASFixedPoint point{};
    bool taken = false;
    bool atStartX = false, atStartY = false;
    // Notes the page point at the window's top-left corner before the relayout changes the
    // matrices. If this fails, taken stays false and the view is still laid out, resting where
    // GoToPage puts it.
    VqAVGuardedCall([&] {
        AVDevRect aperture{};
        GetAperture(&aperture);
        DevicePointToPage(aperture.left, aperture.top, &point);
        const AVDevPoint scroll = GetScrollPosition();
        atStartX = scroll.x == m_horzBar.Low();
        atStartY = scroll.y == m_vertBar.Low();
        taken = true;
    });
    VqAVGuardedCall([&] {
        PositionScrollBars();
        Relayout();
        GoToPage(page);
    });
    RestartRepaintTimer();
    if (taken) {
        VqAVGuardedCall([&] {
            ASInt32 dx = 0, dy = 0;
            PagePointToDevice(&point, &dx, &dy);
            if (const PageViewPage* r = Record(m_activePage)) {
                // An axis that stood at the start of its bar stays there instead of following the
                // page point. ScrollToPagePoint adds r->x again, so with Low() 0 and the page at x
                // 12, dx is -12 and the scroll comes out as 0.
                if (atStartX)
                    dx = m_horzBar.Low() - r->x;
                if (atStartY)
                    dy = m_vertBar.Low() - r->y;
            }
            ScrollToPagePoint(dx, dy);
        });
    }
    m_lastSize = size;
}

void CVqAVPageView::OnVScroll(ASInt32 code)
{
    const ASInt32 n = PageCount();
    if (n == 0)
        return;
    NoteViewLeaving();
    AVDevPoint p = GetScrollPosition();
    const ASInt32 c = m_currentPage;
    const ASInt32 ymin = m_scroller.Min().y;
    const ASInt32 ymax = m_scroller.Max().y;
    const AVDevSize client = ClientSize();
    ASInt32 step = 16;
    if (code == kWheelUp || code == kWheelDown) {
        // A notch moves 48 pixels at the default three lines and at most 1600.
        if (const ASInt32 lines = WheelScrollLines())
            step = 16 * lines;
    }
    const bool single = m_layoutMode == kAVLayoutSinglePage;
    // Every layout but the single page steps back by two, stopping at the first page: from page
    // index 5 to 3, and from 1 to 0.
    auto previousPage = [&] {
        ASInt32 t = c - 1;
        if (!single && t > 0)
            --t;
        if (t >= 0) {
            GoToPage(t);
            if (const PageViewPage* r = Record(t))
                ScrollToPagePoint(0, r->cy + 5);
        }
    };
    // Steps forward by two in the same layouts, but never past the end: with 10 pages, index 8
    // leads to 9, and from 9 nothing happens.
    auto nextPage = [&] {
        ASInt32 t = c + 1;
        if (!single && t < n - 1)
            ++t;
        if (t < n)
            GoToPage(t);
    };
    switch (code) {
    case kLineUp:
    case kWheelUp:
        if (p.y > ymin)
            p.y -= step;
        else
            previousPage();
        break;
    case kLineDown:
    case kWheelDown:
        if (p.y < ymax)
            p.y += step;
        else
            nextPage();
        break;
    case kPageUp:
        if (p.y > ymin)
            p.y -= client.cy;
        else
            previousPage();
        break;
    case kPageDown:
        if (p.y < ymax)
            p.y += client.cy;
        else
            nextPage();
        break;
    case kThumbPosition:
        if (mWindow && (single || m_layoutMode == kAVLayoutTwoPageLeft || m_layoutMode == kAVLayoutTwoPageRight)) {
            // The page in the middle of the window at the thumb's position decides: for pos 1200
            // and a client height of 600, the lookup is at y 1500. The current page scrolls to
            // pos, and a gap between cells (-1) leaves p as it was.
            const ASInt32 pos = std::clamp(mWindow->ThumbPosition(true), 0, std::max(0, m_scroller.Extent().cy));
            const ASInt32 at = FindPageAt(p.x, pos + client.cy / 2);
            if (at == c)
                p.y = pos;
            else if (at >= 0)
                GoToPage(at);
        }
        break;
    // Only the column layouts follow the thumb while it is dragged; the others act on
    // kThumbPosition.
    case kThumbTrack:
        if (mWindow && (m_layoutMode == kAVLayoutOneColumn || m_layoutMode == kAVLayoutTwoColumnLeft ||
                        m_layoutMode == kAVLayoutTwoColumnRight))
            p.y = mWindow->ThumbPosition(true);
        break;
    case kTop:
        GoToPage(0);
        break;
    case kBottom:
        GoToPage(n - 1);
        break;
    default:
        break;
    }
    if (!(p == GetScrollPosition()))
        ScrollToPoint(p);
    RecordViewHistory(3);
}

// Changes only the horizontal position and turns no pages. Codes not listed leave p as it is, yet
// a history entry is still asked for.
void CVqAVPageView::OnHScroll(ASInt32 code)
{
    NoteViewLeaving();
    AVDevPoint p = GetScrollPosition();
    const AVDevSize client = ClientSize();
    switch (code) {
    case kLineUp: p.x -= 40; break;
    case kLineDown: p.x += 40; break;
    case kPageUp: p.x -= client.cx; break;
    case kPageDown: p.x += client.cx; break;
    case kThumbTrack:
        if (mWindow)
            p.x = mWindow->ThumbPosition(false);
        break;
    default: break;
    }
    if (!(p == GetScrollPosition()))
        ScrollToPoint(p);
    RecordViewHistory(3);
}

// Only the sign of delta counts, so 120 and 240 both move one notch.
void CVqAVPageView::OnMouseWheel(ASInt32 delta) { OnVScroll(delta > 0 ? kWheelUp : kWheelDown); }

// The text box.

bool CVqAVPageView::OpenTextBox(ASInt32 x, ASInt32 y, const char* title, const char* body)
{
    if (!mWindow || !Record(m_activePage))
        return false;
    // An empty rectangle carries the point through the rectangle conversion; its left and top are
    // the window point.
    const AVDevRect at = DeviceToWindow({x, y, x, y});
    return mWindow->OpenTextBox(at.left, at.top, title ? title : "", body ? body : "");
}

void CVqAVPageView::HideTextBox()
{
    if (mWindow)
        mWindow->HideTextBox();
}
