#pragma once
// The scan engine's side towards the source: it opens the source manager,
// lists the sources, opens, enables, disables and closes the chosen one,
// follows its events and runs the transfer loop of each batch, handing every
// page to its client (the page pipeline) and ending the batch with the
// client's prompt. Its flags follow the source's states: manager usable,
// source chosen, source open, prompt due.
//
// A source that misbehaves never holds the user-interface thread: a
// transfer that answers with an unexpected code, or an end of transfer that
// fails or reports a pending count that never drops, is retried a bounded
// number of times and then ends the batch on the failure path (the pending
// pages dropped, the settings dialog shown again).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scan/VqScanSource.h"

namespace v5scan2pdf {

// Times a transfer may answer with a code other than done, cancelled or
// failed before the batch takes the failure path.
inline constexpr int kMaxUnexpectedTransferResults = 3;
// Times an end of transfer may fail, or report a pending count that did not
// drop, before the batch takes the failure path.
inline constexpr int kMaxEndTransferRetries = 3;

// What the engine needs of the plug-in around it.
class ScanEngineClient {
public:
    virtual ~ScanEngineClient() = default;
    // Shows a message to the user.
    virtual void Alert(const std::string& text) = 0;
    // Shows or hides the run's settings dialog.
    virtual void ShowSettings(bool show) = 0;
    // Ends the run's settings dialog with a result (0: the run is over).
    virtual void EndSettings(int result) = 0;
    // The source handed over an event; the client calls
    // CScanEngine::ProcessSourceEvent with it from its event loop, never from
    // inside this call.
    virtual void QueueSourceEvent(vq::scan::SourceEvent event) = 0;
    // A page: false when it could not be made into a page (the client has
    // shown why); the transfer loop then stops.
    virtual bool OnPage(const vq::scan::Dib& dib, const vq::scan::ImageInfo& info) = 0;
    // The source has no further page in this batch: the batch's prompt.
    virtual void OnBatchComplete() = 0;
    // A batch is about to transfer.
    virtual void OnBatchStart() {}
    // While a page comes in: bytes received of those expected (0 while the
    // page's size is unknown). False asks for the page to be cancelled.
    virtual bool OnTransferProgress(std::uint64_t /*received*/, std::uint64_t /*expected*/) { return true; }
    // The page's transfer ended, however it ended.
    virtual void OnTransferEnd() {}
    // The person stopped the source (its options dialog cancelled, or a page
    // cancelled on the way): the settings dialog again, unless the run holds
    // pages, which the client keeps.
    virtual void OnSourceStopped() { ShowSettings(true); }
    // The manager opened: the page side names its temporary files; false
    // when it found no folder.
    virtual bool OnManagerOpened() { return true; }
    // The manager closed: the page side's counts of the run start again.
    virtual void OnManagerClosed() {}
};

class CScanEngine {
public:
    // A null manager stands for a system without one.
    CScanEngine(std::unique_ptr<vq::scan::SourceManager> manager, ScanEngineClient& client);
    ~CScanEngine();
    CScanEngine(const CScanEngine&) = delete;
    CScanEngine& operator=(const CScanEngine&) = delete;

    vq::scan::SourceManager* Manager() { return mManager.get(); }

    bool ManagerUsable() const { return mManagerUsable; }
    void SetManagerUsable(bool usable) { mManagerUsable = usable; }
    bool SourceChosen() const { return mSourceChosen; }
    bool SourceOpen() const { return mSourceOpen; }
    bool PromptDue() const { return mPromptDue; }
    // The source in use; an empty name stands for the default one.
    const vq::scan::SourceIdentity& Source() const { return mSource; }
    // The source that opened last, by the name it opened under (the default
    // source resolved); empty before one opened.
    const vq::scan::SourceIdentity& OpenedSource() const { return mOpened; }
    // The user's choice in a list of sources.
    void ChooseSource(const vq::scan::SourceIdentity& source);
    // Resolution and depth of the current batch.
    const vq::scan::ImageInfo& BatchInfo() const { return mBatchInfo; }

    bool OpenSourceManager();
    void CloseSourceManager();
    // False at once when a source is chosen; a failed request chooses the
    // default source (an empty identity). True otherwise.
    bool GetDefaultSource();
    // Closes what was open, opens the manager and lists its sources: their
    // number, or -1 (no manager, or none listed).
    int EnumerateSources(std::vector<vq::scan::SourceIdentity>& list);
    bool OpenSource();
    void CloseSource();
    bool SetTransferCount();
    bool EnableSource(bool showInterface);
    void DisableSource();
    // True when more transfers follow.
    bool EndTransfer(bool cancelled);
    void ResetPendingTransfers();
    void ResetTwain();
    // Opens and enables the chosen source for a batch, hiding the settings
    // dialog; on failure an alert, and the run's settings dialog ends.
    bool StartScan(bool showInterface = true);
    // An event the source handed over: the transfer loop, or the source's
    // request to close. True: consumed.
    bool ProcessSourceEvent(vq::scan::SourceEvent event);
    // The transfer loop of a batch.
    void OnTransferReady();

private:
    void TakeFailurePath();

    std::unique_ptr<vq::scan::SourceManager> mManager;
    ScanEngineClient& mClient;
    vq::scan::SourceIdentity mSource;
    vq::scan::SourceIdentity mOpened;
    vq::scan::ImageInfo mBatchInfo;
    bool mManagerUsable = false;
    bool mManagerOpen = false;
    bool mSourceChosen = false;
    bool mSourceOpen = false;
    bool mPromptDue = false;
    bool mEndTransferFailed = false;
    int mLastPending = 0;
};

}  // namespace v5scan2pdf
