/*
 * Takes one scan source from opening through its page transfers to closing. StartScan opens and
 * enables the source; the client's event loop then hands the queued event to ProcessSourceEvent,
 * and OnTransferReady pulls pages until EndTransfer reports that none follow. The manager may be
 * null, so methods test it before use and rely on the flags for what is open. Teardown runs in a
 * fixed order: pending transfers, the enabled state, the source, and the manager last.
 */
#include "plugins/V5Scan2PDF/ScanEngine.h"

#include "plugins/V5Scan2PDF/ScanMessages.h"

namespace v5scan2pdf {

using vq::scan::Result;
using vq::scan::SourceEvent;
using vq::scan::SourceIdentity;

// Both handlers capture this and reach the client by reference, so the client has to live as long
// as they are set.
CScanEngine::CScanEngine(std::unique_ptr<vq::scan::SourceManager> manager, ScanEngineClient& client)
    : mManager(std::move(manager)), mClient(client)
{
    mManagerUsable = mManager != nullptr;
    if (mManager) {
        mManager->SetEventHandler([this](SourceEvent event) { mClient.QueueSourceEvent(event); });
        // A page of a minute at 600 dpi shows how far it got, and its Cancel
        // stops the device.
        mManager->SetBetweenSlices([this](std::uint64_t received, std::uint64_t expected) {
            if (!mClient.OnTransferProgress(received, expected))
                mManager->Cancel();
        });
    }
}

CScanEngine::~CScanEngine()
{
    // Handlers go first, so that closing cannot call into a client that is itself being destroyed.
    // CloseSourceManager is avoided here because it would call OnManagerClosed.
    if (mManager) {
        mManager->SetEventHandler(nullptr);
        mManager->SetBetweenSlices(nullptr);
        mManager->CloseManager();
    }
}

// A new choice also forgets an earlier failure, so OpenSourceManager will try again.
void CScanEngine::ChooseSource(const SourceIdentity& source)
{
    mSource = source;
    mSourceChosen = true;
    mManagerUsable = mManager != nullptr;
}

// A failure is remembered: later calls return false without asking the manager until
// mManagerUsable is set again, as StartScan and ResetTwain do.
bool CScanEngine::OpenSourceManager()
{
    if (!mManager || !mManagerUsable)
        return false;
    if (mManager->OpenManager() != Result::kSuccess) {
        mManagerUsable = false;
        return false;
    }
    mManagerOpen = true;
    mClient.OnManagerOpened();
    return true;
}

void CScanEngine::CloseSourceManager()
{
    if (mManager)
        mManager->CloseManager();
    mManagerOpen = false;
    mSourceOpen = false;
    mClient.OnManagerClosed();
}

// On success mSourceChosen stays false, so the next call asks for the default again. Only a failed
// request settles the choice.
bool CScanEngine::GetDefaultSource()
{
    if (mSourceChosen)
        return false;
    mSource = SourceIdentity();
    SourceIdentity found;
    if (mManager && mManagerOpen && mManager->GetDefault(found) == Result::kSuccess)
        mSource = found;
    else
        mSourceChosen = true;
    return true;
}

// The manager stays open afterwards, ready for OpenSource.
int CScanEngine::EnumerateSources(std::vector<SourceIdentity>& list)
{
    list.clear();
    ResetTwain();
    // SANE that does not start is a system without a source manager.
    if (!mManager || (!OpenSourceManager() && !mManagerOpen)) {
        mClient.Alert(kMsgSourceManagerError);
        return -1;
    }
    SourceIdentity id;
    int count = 0;
    switch (mManager->GetFirst(id)) {
    case Result::kSuccess:
        list.push_back(id);
        count = 1;
        break;
    // An answer of kCancel is no error: without further sources the list is empty and the count 0,
    // not -1.
    case Result::kCancel:
        break;
    default:
        return -1;
    }
    while (mManager->GetNext(id) == Result::kSuccess) {
        list.push_back(id);
        ++count;
    }
    return count;
}

bool CScanEngine::OpenSource()
{
    if (!mSourceChosen)
        GetDefaultSource();
    // A manager an earlier failure closed opens again, so that the next
    // Scan of the run finds its source.
    if (!mManagerOpen)
        OpenSourceManager();
    // The manager works on a copy, so mSource keeps what was asked for while mOpened records what
    // was opened.
    SourceIdentity source = mSource;
    if (mManager && mManagerOpen && mManager->OpenSource(source) == Result::kSuccess) {
        mSourceOpen = true;
        mOpened = source;
        return true;
    }
    mSourceOpen = false;
    mManagerUsable = false;
    return false;
}

// The flag falls only when the source really closed, so a failed close can be tried again. With
// nothing open this does nothing, and failure paths may call it freely.
void CScanEngine::CloseSource()
{
    if (mSourceOpen && mManager && mManager->CloseSource() == Result::kSuccess)
        mSourceOpen = false;
}

bool CScanEngine::SetTransferCount()
{
    return mManager && mManager->SetTransferCount(-1) == Result::kSuccess;
}

// Without this reset, a count of 3 left by a batch that ended in failure would make a new batch's
// first count of 4 look stuck in EndTransfer.
bool CScanEngine::EnableSource(bool showInterface)
{
    mLastPending = 0;
    mEndTransferFailed = false;
    return mManager && mManager->Enable(showInterface) == Result::kSuccess;
}

void CScanEngine::DisableSource()
{
    if (mManager)
        mManager->Disable();
}

void CScanEngine::ResetPendingTransfers()
{
    int pending = 0;
    if (mManager)
        mManager->ResetPending(pending);
}

void CScanEngine::ResetTwain()
{
    CloseSource();
    CloseSourceManager();
    mManagerUsable = mManager != nullptr;
}

bool CScanEngine::EndTransfer(bool cancelled)
{
    if (cancelled || !mManager) {
        DisableSource();
        CloseSource();
        mPromptDue = false;
        return false;
    }
    int pending = 0;
    bool ended = false;
    // With three retries the source is asked up to four times. If 2 were pending after the last
    // page, an answer of 1 or 0 passes, while 5 is retried and becomes the new mark, so that 4
    // would then pass.
    for (int attempt = 0; attempt <= kMaxEndTransferRetries && !ended; ++attempt) {
        pending = 0;
        if (mManager->EndTransfer(pending) != Result::kSuccess)
            continue;
        // A count that does not drop from one page to the next would
        // transfer for ever; -1 (some, of a count unknown) is the source's
        // to end.
        if (pending > 0 && mLastPending > 0 && pending >= mLastPending) {
            mLastPending = pending;
            continue;
        }
        ended = true;
    }
    if (!ended) {
        // OnTransferReady reads this flag only after it has handed over the page already received.
        mEndTransferFailed = true;
        ResetPendingTransfers();
        DisableSource();
        CloseSource();
        mPromptDue = false;
        return false;
    }
    mLastPending = pending;
    if (pending == 0) {
        DisableSource();
        CloseSource();
        mPromptDue = true;
        return false;
    }
    mPromptDue = false;
    return true;
}

bool CScanEngine::StartScan(bool showInterface)
{
    mManagerUsable = mManager != nullptr;
    // Keeps OpenSource from asking for the default and replacing mSource.
    mSourceChosen = true;
    if (!OpenSource()) {
        mClient.Alert(kMsgSourceOpenFailed);
        CloseSourceManager();
        mClient.EndSettings(0);
        return false;
    }
    // A refused count does not stop the batch; the pending counts in EndTransfer decide when it
    // ends.
    SetTransferCount();
    if (!EnableSource(showInterface)) {
        mClient.Alert(kMsgSourceEnableFailed);
        CloseSource();
        CloseSourceManager();
        mClient.EndSettings(0);
        return false;
    }
    // Hidden only once the source runs, so the alerts above appear while the dialog is still up.
    mClient.ShowSettings(false);
    return true;
}

bool CScanEngine::ProcessSourceEvent(SourceEvent event)
{
    switch (event) {
    case SourceEvent::kTransferReady:
        OnTransferReady();
        return true;
    case SourceEvent::kCloseRequested:
        DisableSource();
        CloseSource();
        mClient.OnSourceStopped();
        return true;
    }
    return false;
}

void CScanEngine::TakeFailurePath()
{
    ResetPendingTransfers();
    ResetPendingTransfers();
    mClient.ShowSettings(true);
}

void CScanEngine::OnTransferReady()
{
    if (!mManager)
        return;
    mClient.OnBatchStart();
    vq::scan::ImageInfo info;
    if (mManager->GetImageInfo(info) != Result::kSuccess) {
        mClient.Alert(kMsgScannedImageEmpty);
        ResetTwain();
        // Has to follow ResetTwain, which marks the manager usable again.
        mManagerUsable = false;
        mClient.ShowSettings(true);
        return;
    }
    mBatchInfo = info;
    bool more = true;
    int unexpected = 0;
    while (more) {
        vq::scan::Dib dib;
        const Result transferred = mManager->NativeTransfer(dib);
        // Comes before the result is examined, so the client's progress display can end before an
        // alert or prompt.
        mClient.OnTransferEnd();
        switch (transferred) {
        case Result::kFailure:
            more = false;
            TakeFailurePath();
            break;
        case Result::kCancel:
            EndTransfer(true);
            more = false;
            mClient.OnSourceStopped();
            break;
        case Result::kTransferDone: {
            unexpected = 0;
            more = EndTransfer(false);
            // The page in hand is kept whatever the source does next.
            if (!mClient.OnPage(dib, mBatchInfo)) {
                mClient.ShowSettings(true);
                return;
            }
            if (mEndTransferFailed) {
                TakeFailurePath();
                return;
            }
            // Asked after OnPage, so the client already holds the batch's last page when it
            // prompts.
            if (mPromptDue)
                mClient.OnBatchComplete();
            break;
        }
        default:
            // Three odd answers in a row are tolerated and the fourth ends the batch; a completed
            // page starts the count again.
            if (++unexpected > kMaxUnexpectedTransferResults) {
                more = false;
                TakeFailurePath();
            }
            break;
        }
    }
}

}  // namespace v5scan2pdf
