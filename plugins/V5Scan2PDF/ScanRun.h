#pragma once
// A scan run from the settings dialog's opening to its end: the engine's
// client (pages to the page side, events to the window's event loop), the
// "Scan complete" prompts after each batch, and the finish step that takes
// the pages to a new document, the active one or an existing PDF file at a
// position chosen in the insert dialog. The windows are the plug-in's
// window side's (ScanWindows); tests hand in scripted ones.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugins/V5Scan2PDF/ScanEngine.h"
#include "plugins/V5Scan2PDF/ScanPages.h"
#include "plugins/V5Scan2PDF/ScanSettings.h"

namespace v5scan2pdf {

enum class PromptChoice { kFinish, kFront, kBack };

// What a "Scan complete" prompt shows.
struct PromptView {
    bool duplex = false;  // fronts and backs
    std::string frontText;  // "Scan Front of Sheet 3"
    std::string backText;   // "Scan Back of Sheet 2" (duplex)
    bool frontEnabled = true;
    bool backEnabled = true;
    PromptChoice selected = PromptChoice::kFinish;
};

// The insert dialog's values: location 0 "After", 1 "Before"; which 0
// "&First", 1 "&Last", 2 "&Page:" with number.
struct InsertChoice {
    int location = 0;
    int which = 1;
    int number = 1;
    int pageCount = 0;  // the target's pages, shown after "of"
};

// The position code of a choice (after-page index, or kInsertAfterLast,
// kInsertBeforeLast).
int InsertPositionCode(const InsertChoice& choice);
// The page number of "&Page:" lies within the target's pages.
bool InsertNumberValid(const InsertChoice& choice);
// The after-page index of a code: -100 the last page now, -99 before the
// last page as counted before the dialog.
int InsertAfterIndex(int code, int pagesNow, int pagesBefore);

// The plug-in's windows, handed in by the entry source.
class ScanWindows {
public:
    virtual ~ScanWindows() = default;
    // The settings dialog, modal; the run lives inside it. 1 for OK, 0
    // otherwise.
    virtual int RunSettings(ScanSettingsModel& model) = 0;
    virtual void ShowSettings(bool show) = 0;
    virtual void EndSettings(int result) = 0;
    // Runs f from the event loop, after the current event.
    virtual void Post(std::function<void()> f) = 0;
    // A "Scan complete" prompt: true for OK, the choice in view.selected.
    // select is run on each click of a choice, giving the view anew.
    virtual bool RunPrompt(PromptView& view, const std::function<PromptView(PromptChoice)>& select) = 0;
    // The insert dialog; true for OK with a valid choice.
    virtual bool RunInsert(InsertChoice& choice) = 0;
    // The source's options; true for OK.
    virtual bool RunOptions(vq::scan::OptionsModel& model) = 0;
    // A page coming in: its number in the run, the bytes received of those
    // expected (0: not known). False when the person pressed Cancel.
    virtual bool ShowTransfer(int /*page*/, std::uint64_t /*received*/, std::uint64_t /*expected*/) { return true; }
    // The page's transfer ended: its progress goes away.
    virtual void EndTransfer() {}
    // What becomes of the pages scanned so far when the person cancels the
    // run: kept (they go where the destination says), discarded, or the
    // settings dialog stays open.
    enum class PagesAnswer { kKeep, kDiscard, kStay };
    virtual PagesAnswer AskScannedPages(int /*pages*/) { return PagesAnswer::kDiscard; }
};

class ScanRun : public ScanEngineClient {
public:
    // A null manager stands for a system without SANE.
    ScanRun(std::unique_ptr<vq::scan::SourceManager> manager, ScanWindows* windows);
    ~ScanRun() override;

    ScanOptions& Options() { return mOptions; }
    CScanEngine& Engine() { return *mEngine; }
    CScanPages& Pages() { return mPages; }
    ScanWindows* Windows() { return mWindows; }
    void SetWindows(ScanWindows* windows);

    // The From Scanner command: the settings dialog, then the result opened
    // when it ended with OK and the option asks for it.
    void Execute();

    // The finish step of a prompt's OK: the destination, the run's end, the
    // settings dialog ended.
    void FinishScanRun();
    // The pages in a new untitled document in the viewer.
    void OpenScanResult();

    // ScanEngineClient.
    void Alert(const std::string& text) override;
    void ShowSettings(bool show) override;
    void EndSettings(int result) override;
    void QueueSourceEvent(vq::scan::SourceEvent event) override;
    bool OnPage(const vq::scan::Dib& dib, const vq::scan::ImageInfo& info) override;
    void OnBatchComplete() override;
    bool OnManagerOpened() override;
    void OnManagerClosed() override;
    bool OnTransferProgress(std::uint64_t received, std::uint64_t expected) override;
    void OnTransferEnd() override;
    void OnSourceStopped() override;

    // The pages the run holds: fronts in its document and backs to merge.
    int ScannedPages() const;
    // The settings dialog's Cancel with pages scanned: they are kept when
    // the person says so (and go where the destination says), else
    // dropped. False when the person chose to stay in the dialog.
    bool CancelRun();


private:
    PromptView PromptFor(bool duplex) const;
    int CountCurrentPages() const;
    int CountExistingPages(const std::string& path) const;
    bool AskInsertPosition();
    void InsertIntoCurrent();
    void InsertIntoExisting();
    // A save dialog's answer; "" when cancelled.
    std::string ChooseSavePath(const std::string& name, const char* title) const;

    ScanOptions mOptions;
    CScanPages mPages;
    ScanWindows* mWindows;
    std::unique_ptr<CScanEngine> mEngine;
    // The choice of the prompt in view; each prompt starts on Finish.
    PromptChoice mFrontsChoice = PromptChoice::kFinish;
    PromptChoice mDuplexChoice = PromptChoice::kFinish;
};

}  // namespace v5scan2pdf
