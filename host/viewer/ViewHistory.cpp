#include "host/viewer/ViewHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"

ViewHistoryEntry::~ViewHistoryEntry() { ReleaseViewDef(); }

void ViewHistoryEntry::ReleaseViewDef()
{
    if (viewDef)
        CVqAVPageView::ReleaseViewDef(viewDef);
    viewDef = nullptr;
}

namespace {

// How far apart two corners of one page may lie and still be one view: a
// view put back from an entry reads its corner again through whole device
// pixels.
constexpr ASFixed kCornerSlack = 4 << 16;

bool SameCoordinate(ASFixed a, ASFixed b)
{
    if (a == kPageViewDefUnset || b == kPageViewDefUnset)
        return a == b;
    return std::abs(static_cast<std::int64_t>(a) - b) <= kCornerSlack;
}

// Whether two entries show the same place of the same file the same way.
bool SameView(const ViewHistoryEntry& a, const ViewHistoryEntry& b)
{
    if (a.path != b.path || a.layoutMode != b.layoutMode || a.rotation != b.rotation || !a.viewDef || !b.viewDef)
        return false;
    const PageViewDef& x = *a.viewDef;
    const PageViewDef& y = *b.viewDef;
    return x.pageNum == y.pageNum && x.zoom == y.zoom && SameCoordinate(x.left, y.left) &&
           SameCoordinate(x.top, y.top);
}

}  // namespace

ViewHistory::~ViewHistory() { Stop(); }

void ViewHistory::Start()
{
    mEntries.clear();
    mSeenDocs.clear();
    mLeftView.reset();
    mCurrent = 0;
    mRecording = true;
    if (mStarted)
        return;
    VqAVGuardedCall([&] {
        mApp.Notifications().Register(1003, this, reinterpret_cast<VqAVNotificationProc>(&OnDocumentActivated), this);
    });
    VqAVGuardedCall([&] {
        mApp.Notifications().Register(1008, this, reinterpret_cast<VqAVNotificationProc>(&OnDocumentWillClose), this);
    });
    mStarted = true;
}

void ViewHistory::Stop()
{
    mEntries.clear();
    mSeenDocs.clear();
    mLeftView.reset();
    mCurrent = 0;
    mRecording = false;
    if (!mStarted)
        return;
    mStarted = false;
    VqAVGuardedCall([&] {
        mApp.Notifications().Unregister(1003, this, reinterpret_cast<VqAVNotificationProc>(&OnDocumentActivated),
                                        this);
    });
    VqAVGuardedCall([&] {
        mApp.Notifications().Unregister(1008, this, reinterpret_cast<VqAVNotificationProc>(&OnDocumentWillClose),
                                        this);
    });
}

void ViewHistory::OnDocumentActivated(AVDoc, void* clientData)
{
    static_cast<ViewHistory*>(clientData)->Record(kViewHistoryActivated);
}

void ViewHistory::OnDocumentWillClose(AVDoc doc, void* clientData)
{
    auto* self = static_cast<ViewHistory*>(clientData);
    self->DetachEntries(doc);
    self->ForgetDocument(doc);
}

void ViewHistory::DetachEntries(AVDoc doc)
{
    const CVqAVDoc* closing = mApp.DocTemplate().Find(doc);
    for (auto& entry : mEntries) {
        if (entry->doc != doc)
            continue;
        if (closing)
            entry->path = closing->GetPathName();
        entry->doc = nullptr;
    }
}

void ViewHistory::ForgetDocument(AVDoc doc)
{
    std::erase(mSeenDocs, doc);
    if (mLeftView && mLeftView->doc == doc)
        mLeftView.reset();
}

bool ViewHistory::SeenDocument(AVDoc doc)
{
    if (std::find(mSeenDocs.begin(), mSeenDocs.end(), doc) != mSeenDocs.end())
        return true;
    mSeenDocs.push_back(doc);
    return false;
}

void ViewHistory::DropForwardEntries()
{
    if (mCurrent + 1 < Count())
        mEntries.erase(mEntries.begin() + mCurrent + 1, mEntries.end());
}

bool ViewHistory::Fill(ViewHistoryEntry& entry, CVqAVDoc& doc, ASInt32 reason)
{
    CVqAVPageView* view = doc.GetPageView();
    if (!view)
        return false;
    return VqAVGuardedCall([&] {
        entry.doc = doc.Handle();
        entry.path = doc.GetPathName();
        entry.layoutMode = view->GetLayoutMode();
        entry.viewDef = view->AcquireViewDef(vq::hft::VqASAtomFromString("XYZ"));
        if (!entry.viewDef)
            VqAVRaise(kVqErrViewerBadRecord);
        entry.reason = reason;
        entry.rotation = view->GetRotationDegrees();
    });
}

void ViewHistory::Record(ASInt32 reason)
{
    if (!mRecording || reason == 0)
        return;
    CVqAVDoc* doc = mApp.ActiveDocument();
    if (!doc)
        return;
    const AVDoc handle = doc->Handle();
    if (!SeenDocument(handle))
        return;
    // The view this change left, kept by Leaving. It goes in first when it
    // is not the present entry's: the view moved since without a record (a
    // new size refitted the zoom, the wheel scrolled), and Back returns to
    // the view as it stood at the change.
    std::unique_ptr<ViewHistoryEntry> left = std::move(mLeftView);
    if (left && left->doc != handle)
        left.reset();
    DropForwardEntries();
    const ViewHistoryEntry* last = mEntries.empty() ? nullptr : mEntries.back().get();
    auto entry = std::make_unique<ViewHistoryEntry>();
    if (!Fill(*entry, *doc, reason))
        return;
    const bool leftIsNew = left && !(last && SameView(*left, *last)) && !SameView(*left, *entry);
    if (!leftIsNew && reason == kViewHistoryScroll && last && last->reason == kViewHistoryScroll) {
        // A scroll after a scroll replaces it: one entry per stretch of
        // scrolling.
        mEntries.back() = std::move(entry);
        mCurrent = Count() - 1;
    } else {
        if (leftIsNew)
            Append(std::move(left));
        Append(std::move(entry));
    }
}

void ViewHistory::Leaving(CVqAVDoc& doc)
{
    mLeftView.reset();
    if (!mRecording || mApp.ActiveDocument() != &doc)
        return;
    // A document whose first view was never seen records nothing yet.
    if (std::find(mSeenDocs.begin(), mSeenDocs.end(), doc.Handle()) == mSeenDocs.end())
        return;
    // The view as it stands, recorded as the first view is: by page.
    auto entry = std::make_unique<ViewHistoryEntry>();
    if (Fill(*entry, doc, kViewHistoryPage))
        mLeftView = std::move(entry);
}

void ViewHistory::Append(std::unique_ptr<ViewHistoryEntry> entry)
{
    mEntries.push_back(std::move(entry));
    mCurrent = Count() - 1;
}

void ViewHistory::GoBack()
{
    if (CanGoBack())
        MoveTo(mCurrent - 1);
}

void ViewHistory::GoForward()
{
    if (CanGoForward())
        MoveTo(mCurrent + 1);
}

void ViewHistory::MoveTo(ASInt32 target)
{
    const ViewHistoryEntry* entry = Entry(target);
    if (!entry)
        return;
    mRecording = false;
    VqAVGuardedCall([&] {
        CVqAVDoc* doc = entry->doc ? mApp.DocTemplate().Find(entry->doc) : nullptr;
        if (doc) {
            // Still open, under whatever name it has now.
            if (doc != mApp.ActiveDocument())
                mApp.Ui().ActivateDocumentFrame(*doc);
        } else {
            doc = mApp.ActiveDocument();
            if (!doc || doc->GetPathName() != entry->path) {
                // A file open in a tab comes forward; a closed one opens again.
                doc = mApp.DocTemplate().Find(mApp.OpenDocumentFile(entry->path));
                if (!doc)
                    return;
            }
        }
        CVqAVPageView* view = doc->GetPageView();
        if (!view)
            return;
        view->SetRotation(entry->rotation);
        view->SetLayoutMode(entry->layoutMode);
        view->UseViewDef(entry->viewDef);
        mCurrent = target;
    });
    mRecording = true;
}
