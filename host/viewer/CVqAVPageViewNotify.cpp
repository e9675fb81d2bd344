// How the page views follow their documents: rewritten page contents, pages
// inserted, deleted, moved, turned or cropped, saves, closing frames and
// removed annotations. The handlers are registered once for all views and
// find the view from the document they are told about.

#include <algorithm>
#include <memory>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"

using namespace vq::hft;

namespace {

// Change codes of notifications 9 and 10.
constexpr ASInt32 kInsert = 0;
constexpr ASInt32 kDelete = 1;
constexpr ASInt32 kChanged = 2;
constexpr ASInt32 kMove = 3;
constexpr ASInt32 kRotate = 4;
constexpr ASInt32 kCropBox = 5;

// The view showing a core document, null when none.
CVqAVPageView* ViewOfDoc(PDDoc pd)
{
    CVqAVApp* app = CVqAVApp::Current();
    if (!app || !pd)
        return nullptr;
    for (AVDoc handle : app->Documents()) {
        CVqAVDoc* doc = app->DocTemplate().Find(handle);
        if (doc && doc->GetPDDoc() == pd)
            return doc->GetPageView();
    }
    return nullptr;
}

CVqAVPageView* ViewOfPage(PDPage page)
{
    PDDoc pd = nullptr;
    VqAVGuardedCall([&] { pd = VqPDPageGetDoc(page); });
    return ViewOfDoc(pd);
}

void OnContents(PDPage page, ASUns16 redraw, void*)
{
    if (CVqAVPageView* view = ViewOfPage(page))
        VqAVGuardedCall([&] { view->OnPageContentsChanged(page, redraw != 0); });
}

void OnFrameWillClose(AVDoc handle, void*)
{
    CVqAVApp* app = CVqAVApp::Current();
    CVqAVDoc* doc = app ? app->DocTemplate().Find(handle) : nullptr;
    if (CVqAVPageView* view = doc ? doc->GetPageView() : nullptr)
        VqAVGuardedCall([&] { view->ReleasePages(); });
}

void OnWillChange(PDDoc pd, ASUns16 code, ASInt32 first, ASInt32 last, void*)
{
    if (CVqAVPageView* view = ViewOfDoc(pd))
        VqAVGuardedCall([&] { view->OnPagesWillChange(code, first, last); });
}

void OnDidChange(PDDoc pd, ASUns16 code, ASInt32 first, ASInt32 last, ASErrorCode error, void*)
{
    if (CVqAVPageView* view = ViewOfDoc(pd))
        VqAVGuardedCall([&] { view->OnPagesDidChange(code, first, last, error); });
}

void OnWillSave(PDDoc pd, void*)
{
    if (CVqAVPageView* view = ViewOfDoc(pd))
        VqAVGuardedCall([&] { view->OnDocWillSave(); });
}

void OnWillSaveWithParams(PDDoc pd, void*, void* clientData) { OnWillSave(pd, clientData); }

void OnDidSave(PDDoc pd, ASErrorCode, void*)
{
    if (CVqAVPageView* view = ViewOfDoc(pd))
        VqAVGuardedCall([&] { view->OnDocDidSave(); });
}

void OnAnnotWillGo(PDPage page, ASInt32 index, void*)
{
    if (CVqAVPageView* view = ViewOfPage(page))
        VqAVGuardedCall([&] { view->OnAnnotWillBeRemoved(page, index); });
}

}  // namespace

void CVqAVPageView::RegisterNotifications(CVqAVApp& app, bool doRegister)
{
    struct Row {
        ASInt32 number;
        VqAVNotificationProc proc;
    };
    // 38 comes with the document's saving but the core hands it to no
    // procedure: 18, raised just before it, is where the view lets go of
    // its pages before the document's file is replaced.
    const Row rows[] = {
        {36, reinterpret_cast<VqAVNotificationProc>(&OnContents)},
        {1008, reinterpret_cast<VqAVNotificationProc>(&OnFrameWillClose)},
        {9, reinterpret_cast<VqAVNotificationProc>(&OnWillChange)},
        {10, reinterpret_cast<VqAVNotificationProc>(&OnDidChange)},
        {38, reinterpret_cast<VqAVNotificationProc>(&OnWillSaveWithParams)},
        {18, reinterpret_cast<VqAVNotificationProc>(&OnWillSave)},
        {19, reinterpret_cast<VqAVNotificationProc>(&OnDidSave)},
        {23, reinterpret_cast<VqAVNotificationProc>(&OnAnnotWillGo)},
    };
    for (const Row& r : rows)
        VqAVGuardedCall([&] {
            if (r.number > 1000) {
                if (doRegister)
                    app.Notifications().Register(r.number, app.Owner(), r.proc, nullptr);
                else
                    app.Notifications().Unregister(r.number, app.Owner(), r.proc, nullptr);
            } else {
                auto call = doRegister ? CVqAVCoreBinding::CoreRegisterNotification()
                                       : CVqAVCoreBinding::CoreUnregisterNotification();
                using Proc = ASBool (*)(ASInt32, void*, VqAVNotificationProc, void*);
                if (call)
                    reinterpret_cast<Proc>(call)(r.number, app.Owner(), r.proc, nullptr);
            }
        });
}

// A page keeps the number it was acquired with while anyone holds it: the
// records behind a change of the page list let go of their pages and take
// them again, so they and everyone acquiring them see their numbers now.
// The renderer's pages hold the pages too and go with them; the pictures
// stay, as the pages look as before.
void CVqAVPageView::RefreshPageHandles(ASInt32 from, ASInt32 to)
{
    PDDoc pd = mDoc.GetPDDoc();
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
    if (VqPDPageGetDoc(page) != mDoc.GetPDDoc())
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
    if (redraw && App().ActiveDocument() == &mDoc && index >= m_firstVisible && index <= m_lastVisible && mWindow)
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
    const ASInt32 n = VqPDDocGetNumPages(mDoc.GetPDDoc());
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
    } catch (...) {
    }
}
