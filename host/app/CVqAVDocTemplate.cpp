#include "host/app/CVqAVDocTemplate.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"
#include "platform/sys/VqSysMemory.h"
#include "platform/sys/VqSysPath.h"
#include "platform/ui/model/VqUiSaveChanges.h"

bool SameDocumentPath(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    std::string fullA, fullB;
    if (!vq::sys::FullPath(a, fullA) || !vq::sys::FullPath(b, fullB))
        return a == b;
    return fullA == fullB;
}

CVqAVDocTemplate::CVqAVDocTemplate(CVqAVApp& app) : mApp(app) {}

CVqAVDocTemplate::~CVqAVDocTemplate()
{
    // Documents left at the end of the run go without notifications: there
    // is no one left to hear them.
    for (auto& doc : mDocs) {
        if (PDDoc pd = doc->GetPDDoc()) {
            try {
                vq::hft::VqPDDocClose(pd);
            } catch (...) {
            }
        }
    }
}

CVqAVDoc* CVqAVDocTemplate::OpenDocumentFile(const std::string& path)
{
    for (auto& doc : mDocs) {
        if (SameDocumentPath(doc->GetPathName(), path)) {
            mApp.Ui().ActivateDocumentFrame(*doc);
            return doc.get();
        }
    }
    auto doc = std::make_unique<CVqAVDoc>(mApp);
    if (!doc->OnOpenDocument(path)) {
        mPending = nullptr;
        return nullptr;
    }
    CVqAVDoc* opened = doc.get();
    mDocs.push_back(std::move(doc));
    opened->CreatePageView();
    if (!mApp.Ui().CreateDocumentFrame(*opened)) {
        // No window to show it: it goes again, closed as any other.
        CloseDocument(*opened);
        return nullptr;
    }
    // The frame holds the view's window now: the view lists and lays out
    // its pages.
    if (CVqAVPageView* view = opened->GetPageView())
        view->OnInitialUpdate();
    return opened;
}

void CVqAVDocTemplate::CloseDocument(CVqAVDoc& doc)
{
    // A plug-in that closes the document again from a notification of this
    // close finds it closing already.
    if (!Find(doc.Handle()) || std::find(mClosing.begin(), mClosing.end(), &doc) != mClosing.end())
        return;
    mClosing.push_back(&doc);
    doc.PreCloseFrame();
    mApp.Ui().DestroyDocumentFrame(doc);
    doc.DestroyPageView();
    doc.DeleteContents();
    mClosing.erase(std::find(mClosing.begin(), mClosing.end(), &doc));
    // The list may have changed while the notifications ran.
    auto at = std::find_if(mDocs.begin(), mDocs.end(), [&](const auto& d) { return d.get() == &doc; });
    if (at != mDocs.end())
        mDocs.erase(at);
    vq::sys::GiveBackFreedMemory();
}

bool CVqAVDocTemplate::SaveModified(CVqAVDoc& doc)
{
    return vq::ui::MayCloseChanged(
        doc.IsModified(), [&] { return mApp.Ui().AskSaveChanges(doc.GetTitle()); }, [&] { return doc.OnFileSave(); });
}

bool CVqAVDocTemplate::CloseDocumentAsked(CVqAVDoc& doc)
{
    if (!Find(doc.Handle()) || !SaveModified(doc))
        return false;
    CloseDocument(doc);
    return true;
}

bool CVqAVDocTemplate::SaveAllModified()
{
    std::vector<CVqAVDoc*> docs;
    for (auto& d : mDocs)
        docs.push_back(d.get());
    for (CVqAVDoc* doc : docs)
        if (Find(doc->Handle()) && !SaveModified(*doc))
            return false;
    return true;
}

void CVqAVDocTemplate::CloseAllDocuments()
{
    std::vector<AVDoc> docs;
    for (auto& d : mDocs)
        docs.push_back(d->Handle());
    for (AVDoc handle : docs)
        if (CVqAVDoc* doc = Find(handle))
            CloseDocument(*doc);
}

CVqAVDoc* CVqAVDocTemplate::Find(AVDoc handle) const
{
    if (!handle)
        return nullptr;
    for (const auto& d : mDocs)
        if (d->Handle() == handle)
            return d.get();
    return nullptr;
}
