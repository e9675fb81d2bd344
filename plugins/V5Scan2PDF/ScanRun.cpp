/*
 * Leads a scan from the settings dialog to the place its pages go. The engine calls back with
 * pages and events; pages go on to mPages, and the end of a batch raises a prompt that either
 * starts another scan or finishes the run. Finishing reads the destination from mOptions, which
 * the page side shares by reference. For an insert, targetPageCount and insertCode in those
 * options carry the answer from the dialog to the step that moves the pages, so they must be set
 * in that order.
 */
#include "plugins/V5Scan2PDF/ScanRun.h"

#include <filesystem>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Scan2PDF/ScanMessages.h"

namespace v5scan2pdf {

namespace {

using namespace vq::hft;

PDDoc ActiveTarget()
{
    PDDoc doc = nullptr;
    plugshell::Quietly([&] {
        if (const AVDoc active = VqAVAppGetActiveDoc())
            doc = VqAVDocGetPDDoc(active);
    });
    return doc;
}

// The count starts at 0, which is also the answer when the core call does not get through.
int PageCountOf(PDDoc doc)
{
    int count = 0;
    plugshell::Quietly([&] { count = VqPDDocGetNumPages(doc); });
    return count;
}

// All of source's pages into target after page index after; false when
// the core refused.
bool InsertAllPages(PDDoc target, int after, PDDoc source)
{
    try {
        VqPDDocInsertPages(target, after, source, 0, VqPDDocGetNumPages(source), 0, nullptr, nullptr, nullptr,
                           nullptr);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

}  // namespace

// Turns the dialog's choice into the index of the page to insert after, counted from 0, with -1
// for the very front. Before page 3 gives 1 and after page 3 gives 2; before page 1 gives -1. The
// last page stays a symbolic code, which InsertAfterIndex resolves once the target is at hand.
int InsertPositionCode(const InsertChoice& choice)
{
    const bool before = choice.location == 1;
    switch (choice.which) {
    case 0:
        return before ? -1 : 0;
    case 2:
        return before ? choice.number - 2 : choice.number - 1;
    default:
        return before ? kInsertBeforeLast : kInsertAfterLast;
    }
}

// The number counts only for a page choice; First and Last pass whatever it holds. With a
// pageCount of 0 no number is valid.
bool InsertNumberValid(const InsertChoice& choice)
{
    return choice.which != 2 || (choice.number >= 1 && choice.number <= choice.pageCount);
}

// With 5 pages, after the last gives 4 and before the last gives 3. A target of one page gives -1
// for before the last, which is the front. Other codes already are indexes and pass unchanged.
int InsertAfterIndex(int code, int pagesNow, int pagesBefore)
{
    if (code == kInsertAfterLast)
        return pagesNow - 1;
    if (code == kInsertBeforeLast)
        return pagesBefore - 2;
    return code;
}

ScanRun::ScanRun(std::unique_ptr<vq::scan::SourceManager> manager, ScanWindows* windows)
    : mPages(mOptions), mWindows(windows)
{
    // The procedure is set before the manager moves into the engine. It uses mEngine, which is
    // still null here, so it must not run until the constructor has filled it.
    if (manager)
        manager->SetOptionsProcedure([this](vq::scan::OptionsModel& model) {
            if (!mWindows)
                return false;
            // The device opens at its own defaults: the person's last
            // choices on it come first, then the dialog shows them.
            const std::string source = mEngine->OpenedSource().name;
            const ASCab section = ScanSection();
            // The model is read again after a recall, so the dialog shows what the source holds
            // now and not the values passed in.
            if (vq::scan::SourceManager* m = mEngine->Manager(); m && RecallSourceOptions(section, source, *m))
                model = m->Options();
            if (!mWindows->RunOptions(model))
                return false;
            // Reached only after OK, so a cancelled dialog leaves the remembered options as they
            // were.
            RememberSourceOptions(section, source, model);
            return true;
        });
    mEngine = std::make_unique<CScanEngine>(std::move(manager), *this);
}

ScanRun::~ScanRun()
{
    // The engine has this run as its client and its callbacks reach mPages, so it goes before the
    // pages are released.
    mEngine.reset();
    mPages.EndScanRun(true);
}

void ScanRun::SetWindows(ScanWindows* windows) { mWindows = windows; }

void ScanRun::Execute()
{
    if (!mWindows)
        return;
    ScanSettingsModel model(*this);
    const int result = mWindows->RunSettings(model);
    // Only a dialog ended with 1 opens the result here. FinishScanRun ends it with 0, having dealt
    // with the destination itself.
    if (result == 1 && mOptions.openAfter)
        OpenScanResult();
}

void ScanRun::Alert(const std::string& text) { plugshell::AlertNote(text); }

void ScanRun::ShowSettings(bool show)
{
    if (mWindows)
        mWindows->ShowSettings(show);
}

void ScanRun::EndSettings(int result)
{
    if (mWindows)
        mWindows->EndSettings(result);
}

void ScanRun::QueueSourceEvent(vq::scan::SourceEvent event)
{
    // Posted instead of handled at once, so the engine works on the event after the current one
    // has returned. Without windows there is no event loop and the event is dropped.
    if (mWindows)
        mWindows->Post([this, event] { mEngine->ProcessSourceEvent(event); });
}

bool ScanRun::OnPage(const vq::scan::Dib& dib, const vq::scan::ImageInfo& info) { return mPages.AddPage(dib, info); }

bool ScanRun::OnManagerOpened() { return mPages.MakeTempNames(); }

int ScanRun::ScannedPages() const
{
    int pages = 0;
    if (const PDDoc front = mPages.FrontDocument())
        pages = PageCountOf(front);
    return pages + mPages.BackCount();
}

bool ScanRun::OnTransferProgress(std::uint64_t received, std::uint64_t expected)
{
    // The page coming in is not counted yet: with 4 pages held it is shown as 5. Without windows
    // the transfer goes on.
    return !mWindows || mWindows->ShowTransfer(ScannedPages() + 1, received, expected);
}

void ScanRun::OnTransferEnd()
{
    if (mWindows)
        mWindows->EndTransfer();
}

void ScanRun::OnSourceStopped()
{
    // The pages already scanned are not dropped behind the person's back:
    // the prompt comes again, where Finish keeps them.
    if (ScannedPages() > 0) {
        OnBatchComplete();
        return;
    }
    ShowSettings(true);
}

bool ScanRun::CancelRun()
{
    const int pages = ScannedPages();
    // True lets the dialog close: there is nothing to ask about, or no window to ask with.
    if (pages == 0 || !mWindows)
        return true;
    switch (mWindows->AskScannedPages(pages)) {
    case ScanWindows::PagesAnswer::kStay:
        return false;
    case ScanWindows::PagesAnswer::kKeep:
        // Finishing takes pages from the front document alone, so the backs have to be merged into
        // it first.
        if (mOptions.sheets == kSheetsFrontsAndBacks)
            mPages.MergeBackPages();
        FinishScanRun();
        return true;
    case ScanWindows::PagesAnswer::kDiscard:
        break;
    }
    return true;
}

void ScanRun::OnManagerClosed() { mPages.ResetCounts(); }

PromptView ScanRun::PromptFor(bool duplex) const
{
    PromptView view;
    view.duplex = duplex;
    view.frontText = "Scan Front of Sheet " + std::to_string(mPages.FrontCount() + 1);
    view.backText = "Scan Back of Sheet " + std::to_string(mPages.FrontCount());
    // A run of fronts alone ignores the back mode and can never offer a back.
    if (!duplex) {
        view.backEnabled = false;
        view.selected = mFrontsChoice;
        return view;
    }
    view.selected = mDuplexChoice;
    // Once backs have begun, no more fronts can be added, and when the backs are complete only
    // Finish is left.
    if (mPages.BackMode()) {
        view.frontEnabled = false;
        if (mPages.BacksComplete()) {
            view.backEnabled = false;
            view.selected = PromptChoice::kFinish;
        }
    }
    return view;
}

void ScanRun::OnBatchComplete()
{
    if (!mWindows)
        return;
    const bool duplex = mOptions.sheets == kSheetsFrontsAndBacks;
    // Every prompt opens on Finish: OK on a prompt that ends a batch never
    // starts another unless the person picks it.
    mFrontsChoice = PromptChoice::kFinish;
    mDuplexChoice = PromptChoice::kFinish;
    PromptView view = PromptFor(duplex);
    // Run on each click while the prompt is open. Choosing Back turns the back mode on at once, so
    // the view returned already has the front choice disabled.
    const auto select = [this, duplex](PromptChoice choice) {
        if (duplex) {
            mDuplexChoice = choice;
            if (choice == PromptChoice::kBack)
                mPages.SetBackMode(true);
        } else {
            mFrontsChoice = choice;
        }
        return PromptFor(duplex);
    };
    // A prompt closed without OK chooses nothing: the settings dialog comes
    // back, so the run is not left behind a hidden window.
    if (!mWindows->RunPrompt(view, select)) {
        ShowSettings(true);
        return;
    }
    const PromptChoice choice = view.selected;
    if (!duplex) {
        if (choice == PromptChoice::kFront)
            mEngine->StartScan(true);
        else
            FinishScanRun();
        return;
    }
    switch (choice) {
    case PromptChoice::kFront:
        // The mode is set again from the final choice before scanning, since it decides whether
        // the next pages count as fronts or backs.
        mPages.SetBackMode(false);
        mEngine->StartScan(true);
        break;
    case PromptChoice::kBack:
        mPages.SetBackMode(true);
        mEngine->StartScan(true);
        break;
    case PromptChoice::kFinish:
        mPages.MergeBackPages();
        FinishScanRun();
        break;
    }
}

std::string ScanRun::ChooseSavePath(const std::string& name, const char* title) const
{
    AVFileDialogRec dialog{};
    dialog.size = sizeof dialog;
    dialog.save = 1;
    dialog.overwritePrompt = 1;
    dialog.title = title;
    dialog.initialName = name.c_str();
    dialog.filter = kTextPdfFilter;
    dialog.defaultExtension = "pdf";
    std::string chosen;
    plugshell::Quietly([&] {
        // The path comes in the core's memory: it is copied, then freed here. Without one, chosen
        // stays empty, which callers take as cancelled.
        if (char* path = VqAVAppChooseFile(&dialog)) {
            chosen = path;
            VqASMemFree(path);
        }
    });
    return chosen;
}

int ScanRun::CountCurrentPages() const
{
    const PDDoc doc = ActiveTarget();
    // Without an active document the count noted earlier in the options stands in.
    return doc ? PageCountOf(doc) : mOptions.targetPageCount;
}

int ScanRun::CountExistingPages(const std::string& path) const
{
    CBPDoc doc;
    return doc.OpenFile(path.c_str()) ? doc.GetPageCount() : mOptions.targetPageCount;
}

bool ScanRun::AskInsertPosition()
{
    InsertChoice choice;
    choice.pageCount = mOptions.targetPageCount;
    // The order matters: RunInsert fills choice, and only then can its number be checked.
    // targetPageCount must be current by now, as it is the upper limit.
    if (!mWindows || !mWindows->RunInsert(choice) || !InsertNumberValid(choice)) {
        mOptions.insertCode = kInsertCancelled;
        return false;
    }
    mOptions.insertCode = InsertPositionCode(choice);
    return true;
}

void ScanRun::InsertIntoCurrent()
{
    const PDDoc target = ActiveTarget();
    const PDDoc source = mPages.FrontDocument();
    if (!target || !source) {
        Alert(kMsgInternalError);
        return;
    }
    // After the last page uses the count as it is now; before the last uses the count taken ahead
    // of the dialog.
    const int after = InsertAfterIndex(mOptions.insertCode, PageCountOf(target), mOptions.targetPageCount);
    if (!InsertAllPages(target, after, source))
        Alert(kMsgInternalError);
}

void ScanRun::InsertIntoExisting()
{
    const PDDoc source = mPages.FrontDocument();
    CBPDoc target;
    if (!source || !target.OpenFile(mOptions.existingPath.c_str()))
        return;
    const int after = InsertAfterIndex(mOptions.insertCode, target.GetPageCount(), mOptions.targetPageCount);
    if (!InsertAllPages(target.GetPDDoc(), after, source)) {
        Alert(kMsgInternalError);
        return;
    }
    if (mOptions.openAfter) {
        // The viewer is to keep the document, so it is taken out of the wrapper, which would
        // otherwise go at the end of this method. If no window opens, it is closed here instead.
        const PDDoc doc = target.Detach();
        AVDoc shown = nullptr;
        plugshell::Quietly([&] { shown = VqAVDocOpenFromPDDoc(doc, nullptr); });
        if (!shown)
            plugshell::Quietly([&] { VqPDDocClose(doc); });
        return;
    }
    const std::string path = ChooseSavePath(mOptions.existingName, kTextDestinationTitle);
    if (path.empty())
        return;
    target.SetSaveFlags(1);
    if (!target.Save(path.c_str()))
        Alert(kMsgInternalError);
}

void ScanRun::OpenScanResult()
{
    const PDDoc source = mPages.FrontDocument();
    if (!source) {
        Alert(kMsgInternalError);
        return;
    }
    // A new untitled document, not the run's temporary file: its Save asks
    // for a name, and the run's clean-up cannot take it away.
    PDDoc doc = nullptr;
    plugshell::Quietly([&] { doc = VqPDDocCreate(); });
    // The new document has no pages, so -1 is the place to insert.
    if (!doc || !InsertAllPages(doc, -1, source)) {
        if (doc)
            plugshell::Quietly([&] { VqPDDocClose(doc); });
        Alert(kMsgInternalError);
        return;
    }
    AVDoc shown = nullptr;
    plugshell::Quietly([&] { shown = VqAVDocOpenFromPDDoc(doc, nullptr); });
    if (!shown) {
        plugshell::Quietly([&] { VqPDDocClose(doc); });
        Alert(kMsgInternalError);
    }
}

void ScanRun::FinishScanRun()
{
    switch (mOptions.destination) {
    case kDestinationNew:
        if (mOptions.openAfter) {
            OpenScanResult();
        } else if (const std::string path = ChooseSavePath(kTextNewScannedName, nullptr); !path.empty()) {
            std::error_code ec;
            // The error code form reports a failed copy through ec instead of throwing, so the
            // run's end below is still reached.
            std::filesystem::copy_file(mOptions.resultPath, path, std::filesystem::copy_options::overwrite_existing,
                                       ec);
            if (ec)
                Alert(kMsgInternalError);
        }
        break;
    case kDestinationCurrent:
        // Counted before the dialog opens, which shows this number and is checked against it.
        mOptions.targetPageCount = CountCurrentPages();
        if (AskInsertPosition())
            InsertIntoCurrent();
        break;
    case kDestinationExisting:
        mOptions.targetPageCount = CountExistingPages(mOptions.existingPath);
        if (AskInsertPosition())
            InsertIntoExisting();
        break;
    default:
        break;
    }
    // Comes after the destination is served, because each branch reads the run's document or its
    // result file, and this call closes them.
    mPages.EndScanRun(false);
    EndSettings(0);
}

}  // namespace v5scan2pdf
