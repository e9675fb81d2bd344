// How a page view follows its document: rewritten page contents, pages
// inserted, deleted, moved, turned or cropped, saves and removed
// annotations. The program that shows the view calls these handlers when its
// document tells of such changes.

#include <algorithm>
#include <memory>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRenderer.h"

using namespace vq::hft;

namespace {

// Change codes of notifications 9 and 10.
constexpr ASInt32 kInsert = 0;
constexpr ASInt32 kDelete = 1;
constexpr ASInt32 kChanged = 2;
constexpr ASInt32 kMove = 3;
constexpr ASInt32 kRotate = 4;
constexpr ASInt32 kCropBox = 5;

}  // namespace

void CVqAVPageView::RefreshPageHandles(ASInt32 from, ASInt32 to)
{
    PDDoc pd = mSite.ViewPDDoc();
    for (ASInt32 i = std::max(from, 0); i <= to && Record(i); ++i) {
        PageViewPage& r = *Record(i);
        if (r.renderPage) {
            CVqAVRenderer& renderer = Renderer();
            if (renderer.closePage)
                VqAVGuardedCall([&] { renderer.closePage(r.renderPage); });
            r.renderPage = nullptr;
        }
        CosObj dict{};
        if (r.page) {
            VqAVGuardedCall([&] { dict = VqPDPageGetCosObj(r.page); });
            VqAVGuardedCall([&] { VqPDPageRelease(r.page); });
            r.page = nullptr;
        }
        bool same = false;
        VqAVGuardedCall([&] {
            r.page = VqPDDocAcquirePage(pd, i);
            same = dict.doc && VqCosObjEqual(VqPDPageGetCosObj(r.page), dict);
        });
        if (!same)
            InitPageRecord(r, i);
    }
}

// The record showing a page: by its number, else by its dictionary (a page
// held elsewhere may still carry an older number).
PageViewPage* CVqAVPageView::RecordOfPage(PDPage page) const
{
    const CosObj dict = VqPDPageGetCosObj(page);
    auto holds = [&](const PageViewPage* r) {
        if (!r || !r->page)
            return false;
        bool equal = false;
        VqAVGuardedCall([&] { equal = r->page == page || VqCosObjEqual(VqPDPageGetCosObj(r->page), dict); });
        return equal;
    };
    if (PageViewPage* r = Record(VqPDPageGetNumber(page)); holds(r))
        return r;
    for (ASInt32 i = 0; i < PageCount(); ++i)
        if (holds(Record(i)))
            return Record(i);
    return nullptr;
}

void CVqAVPageView::OnPageContentsChanged(PDPage page, bool redraw)
{
    if (VqPDPageGetDoc(page) != mSite.ViewPDDoc())
        return;
    PageViewPage* r = RecordOfPage(page);
    if (!r)
        return;
    ASInt32 index = 0;
    while (Record(index) != r)
        ++index;
    // The contents are new: a drawing that failed may work now.
    r->renderFailed = false;
    if (!r->renderPage && !r->image.Surface())
        return;
    DropRenderPage(*r);
    if (redraw && mSite.ViewIsFront() && index >= m_firstVisible && index <= m_lastVisible && mWindow)
        mWindow->RedrawNow();
}

void CVqAVPageView::OnPagesWillChange(ASInt32 code, ASInt32 first, ASInt32 last)
{
    switch (code) {
    case kDelete:
        for (ASInt32 k = first; k <= last && Record(first); ++k) {
            PageViewPage* r = Record(first);
            ReleasePageRecord(*r);
            delete r;
            m_pages.RemoveAt(first);
        }
        break;
    case kMove:
        if (PageViewPage* r = Record(last))
            ReleasePageRecord(*r);
        break;
    case kChanged:
    case kRotate:
    case kCropBox:
        for (ASInt32 i = std::max(first, 0); i <= last && Record(i); ++i)
            ReleasePageRecord(*Record(i));
        break;
    default:
        break;
    }
}

void CVqAVPageView::OnPagesDidChange(ASInt32 code, ASInt32 first, ASInt32 last, ASErrorCode error)
{
    if (code != kInsert && code != kDelete && code != kChanged && code != kMove && code != kRotate &&
        code != kCropBox)
        return;
    const ASInt32 n = VqPDDocGetNumPages(mSite.ViewPDDoc());
    // A change that failed leaves the document as it was while the records
    // were already taken apart: the list is built again from the document.
    bool rebuild = error != 0;
    if (!rebuild) {
        switch (code) {
        case kInsert: {
            const ASInt32 k = n - PageCount();
            // After page -2 is after the last; past the end appends.
            const ASInt32 at = first == -2 ? n - k : std::min(first + 1, PageCount());
            if (k < 0 || at < 0 || at > PageCount()) {
                rebuild = true;
                break;
            }
            for (ASInt32 j = 0; j < k; ++j) {
                auto record = std::make_unique<PageViewPage>();
                InitPageRecord(*record, at + j);
                if (m_pages.InsertAt(at + j, record.get()) < 0)
                    VqAVRaise(kVqErrOutOfMemory);
                record.release();
            }
            m_pages.SetSorted(false);
            RefreshPageHandles(at + k, n - 1);
            Relayout();
            break;
        }
        case kDelete:
            if (PageCount() != n) {
                rebuild = true;
                break;
            }
            RefreshPageHandles(first, n - 1);
            if (m_firstVisible >= first && n > 0)
                GoToPage(std::min(m_currentPage, n - 1));
            Relayout();
            UpdateCurrentPage();
            break;
        case kMove: {
            PageViewPage* r = Record(last);
            if (!r || PageCount() != n) {
                rebuild = true;
                break;
            }
            m_pages.RemoveAt(last);
            // first is one past the page it went after: -1 when it went
            // after the last page.
            ASInt32 to = first < 0 ? n - 1 : (first > last ? first - 1 : first);
            to = std::clamp(to, 0, n - 1);
            InitPageRecord(*r, to);
            if (m_pages.InsertAt(to, r) < 0) {
                delete r;
                rebuild = true;
                break;
            }
            m_pages.SetSorted(false);
            RefreshPageHandles(std::min(last, to), std::max(last, to));
            if (Record(m_currentPage))
                GoToPage(m_currentPage);
            return;
        }
        default:
            if (PageCount() != n) {
                rebuild = true;
                break;
            }
            for (ASInt32 i = std::max(first, 0); i <= last && Record(i); ++i)
                InitPageRecord(*Record(i), i);
            if (Record(m_currentPage))
                GoToPage(m_currentPage);
            return;
        }
    }
    if (rebuild || PageCount() != n) {
        BuildPageList();
        if (n > 0)
            GoToPage(std::clamp(m_currentPage, 0, n - 1));
        else
            Relayout();
    }
    RestartRepaintTimer();
    BroadcastViewChange(kAVViewPageChanged);
}

void CVqAVPageView::OnDocWillSave() { ReleasePages(); }

void CVqAVPageView::OnDocDidSave()
{
    BuildPageList();
    Relayout();
    if (mWindow)
        mWindow->RedrawNow();
}

void CVqAVPageView::OnAnnotWillBeRemoved(PDPage page, ASInt32 index)
{
    try {
        const CosObj annot = VqPDPageGetAnnot(page, index);
        if (IsFocusAnnot(annot))
            ClearFocusAnnot();
        // What the pointer's hover over it showed goes with it.
        if (VqCosObjEqual(annot, m_hoverAnnot) != 0)
            LeaveHoverAnnot();
    } catch (...) {
    }
}
