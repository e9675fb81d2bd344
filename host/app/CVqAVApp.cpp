/*
 * Runs the application's life: start-up in a fixed order, answers to notifications while it runs,
 * and shutdown. InitInstance settles whether this process runs at all, loads the core and the
 * renderer, builds the hidden frame, starts the plug-ins and then processes the command line.
 * Files go through OpenDocumentFile, which broadcasts 1005; the static procedures registered here
 * hear such broadcasts, reach the object through gApp and keep mDocuments, mActiveDoc and
 * mRecentDoc in step. Two slow start-up questions are put off until a page has painted.
 * ExitInstance undoes only a start-up that finished.
 */
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStartTasks.h"
#include "host/viewer/CVqAVTools.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <string_view>

#include "core/hft/VqCreateServices.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVCommandLine.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/VqAVActionHandlers.h"
#include "host/dialogs/VqAVPopupAnnots.h"
#include "host/dialogs/VqAVSelectionServers.h"
#include "host/viewer/CVqAVPageView.h"
#include "platform/sys/VqSysCodePage.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysStartTrace.h"
#include "platform/sys/VqSysText.h"
#include "platform/sys/VqSysSettings.h"
#include "host/app/VqAVAtom.h"

namespace {

// The static notification procedures and the start-task callbacks carry no pointer to the
// application, so they go through this one and test it for null first.
CVqAVApp* gApp = nullptr;

// The toolkit's saved keyboard and toolbar customisations, dropped at every
// start.
constexpr const char* kStaleKitKeys[] = {
    "Software\\Velto5\\Velto PDF Professional\\Settings\\BCGKeyboard-0",
    "Software\\Velto5\\Velto PDF Professional\\Settings\\BCGKeyboard-129",
    "Software\\Velto5\\Velto PDF Professional\\Settings\\BCGToolbarParameters",
};

// The start-up steps that can wait for the first page of the files a start
// opened: the update check, then the default-viewer question. A question
// shown first would hold the page's paint back and cover it; should no
// page ever paint, they run after kStartTasksPatienceMs anyway.
constexpr unsigned kStartTasksTimerId = 5;
constexpr unsigned kStartTasksPatienceMs = 10000;
// True from ScheduleStartTasks until the tasks run or are dropped. Whoever acts on it takes it
// with std::exchange, so the tasks run at most once for a start.
bool gStartTasksPending = false;

// Reached three ways: directly when no document is open, from the patience timer, and from the
// zero timer that the first paint sets.
void RunStartTasks()
{
    if (!gApp)
        return;
    gApp->Ui().KillTimer(kStartTasksTimerId);
    // Cleared before the tasks and not after: the question runs a loop of its own, and a page
    // painted in it would otherwise schedule the tasks a second time.
    if (!std::exchange(gStartTasksPending, false))
        return;
    gApp->ScheduleUpdateCheck();
    vq::sys::StartStep("update check scheduled");
    gApp->CheckDefaultViewer();
}

// A plug-in service table's slot, null when the plug-in is absent.
template <class Fn>
Fn PlugInSlot(int entry, int selector)
{
    // The cast is unchecked: Fn must have exactly the signature the plug-in stored in that slot.
    return reinterpret_cast<Fn>(vq::hft::Slot(entry, selector));
}

// Selectors in the kAVHFT table. The signature is written out where the slot is used, so a number
// and its function type must change together.
constexpr int kAVDocOpenFromPDDoc = 486;
constexpr int kAVDocSetActiveTool = 538;

struct CommandName {
    const char* name;
    ASInt32 id;
};
// Looked up in this order; the first match counts. "Toogle" is the name
// plug-ins use.
constexpr CommandName kCommandNames[] = {
    {"Hand", 33093},
    {"ZoomIn", 33013},
    {"ZoomOut", 33014},
    {"NextPage", 32855},
    {"PreviousPage", 32853},
    {"Properties", 109},
    {"Delete", 110},
    {"Toogle", 111},
    {"ResetLocation", 113},
    {"AddNote", 32891},
    {"AddBookmark", 115},
    {"Print", 57607},
    {"Search", 33091},
    {"Selection:Cut", 57635},
    {"Selection:Copy", 57634},
    {"Selection:Paste", 57637},
    {"Selection:SelectAll", 57642},
    {"Selection:DeselectAll", 57632},
    {"Selection:Delete", 33105},
    {"AnnotReply", 329},
    {"ToggleCommentList", 331},
    {"AnnotDefaultProps", 332},
};

using namespace vq::hft;

using vq::host::Atom;

// The catalog of a document's core document.
CosObj CatalogOf(const CVqAVDoc& doc) { return VqCosDocGetRoot(VqPDDocGetCosDoc(doc.GetPDDoc())); }

// A text string of the file as UTF-8; empty when it cannot be read.
std::string TextString(CosObj string)
{
    // The length comes separately because a UTF-16 text contains zero bytes, at which a plain C
    // string would end.
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(string, &length);
    if (!bytes || length <= 0)
        return {};
    const std::string_view raw(bytes, static_cast<std::size_t>(length));
    std::u16string units;
    // The bytes FE FF mark big-endian UTF-16. FE FF 00 41 20 AC, for example, gives the two units
    // 0x0041 and 0x20AC.
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE && static_cast<unsigned char>(raw[1]) == 0xFF) {
        // Starts behind the mark and takes whole pairs: of the five bytes FE FF 00 41 20 it reads
        // one unit at i = 2 and stops at i = 4, dropping the odd byte.
        for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) << 8 |
                                                  static_cast<unsigned char>(raw[i + 1])));
    } else {
        // PDFDocEncoding through the core's table to the Windows Latin page.
        std::string latin(raw.size() + 1, '\0');
        const ASInt32 written = VqPDXlateToHostEx(bytes, length, latin.data(), static_cast<ASInt32>(latin.size()));
        // The reported count is held between 0 and the input length. A negative result becomes an
        // empty text, and for 5 input bytes with a 6-byte buffer a count of 6 is cut to 5.
        latin.resize(static_cast<std::size_t>(std::clamp<ASInt32>(written, 0, length)));
        if (!vq::sys::CodePageToUtf16(1252, latin, units))
            return {};
    }
    std::string out;
    return vq::sys::Utf16ToUtf8(units, out) ? out : std::string();
}

// The document's title when its viewer preferences ask for it.
std::string DisplayedDocTitle(const CVqAVDoc& doc)
{
    // Objects in a file can be missing or of the wrong type, so the type is tested before a value
    // is read. A raise or a mismatch gives an empty text, and FrameCaption then falls back to the
    // document's own title.
    try {
        const CosObj prefs = VqCosDictGet(CatalogOf(doc), Atom("ViewerPreferences"));
        if (VqCosObjGetType(prefs) != CosDict)
            return {};
        const CosObj show = VqCosDictGet(prefs, Atom("DisplayDocTitle"));
        if (VqCosObjGetType(show) != CosBoolean || !VqCosBooleanValue(show))
            return {};
        const CosObj info = VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc.GetPDDoc()));
        if (VqCosObjGetType(info) != CosDict)
            return {};
        const CosObj title = VqCosDictGet(info, Atom("Title"));
        return VqCosObjGetType(title) == CosString ? TextString(title) : std::string();
    } catch (...) {
        return {};
    }
}

}  // namespace

CVqAVApp::CVqAVApp(CVqAVAppUi& ui) : mUi(ui)
{
    gApp = this;
    // A timer message that comes while the mouse button is held down is
    // dropped (a drag is in progress); the others run at the next idle time.
    mRegistries.SetTimerDriver({[this](unsigned id, unsigned ms) {
                                    // The tick runs no procedure itself: it reports to TimerFired,
                                    // and OnIdle later calls RunPendingTimer, which keeps
                                    // registered procedures out of the timer message.
                                    mUi.SetTimer(id, ms, [this](unsigned fired) {
                                        if (!mUi.MouseIsDown())
                                            mRegistries.TimerFired(fired);
                                    });
                                },
                                [this](unsigned id) { mUi.KillTimer(id); }});
    mAppFrame.Commands().SetMenuCommands(mMenus.Commands());
}

CVqAVApp::~CVqAVApp()
{
    // Members are destroyed in reverse order of declaration, so mBinding would go before
    // mPreferences. Releasing here happens while the binding still exists, also after a start-up
    // that failed half way and got no teardown from ExitInstance.
    mPreferences.Release();
    mChannel.Close();
    mNotifications.Clear();
    // Another application object may have been made since; its pointer is left alone.
    if (gApp == this)
        gApp = nullptr;
}

CVqAVApp* CVqAVApp::Current() { return gApp; }

// A return of 0 leaves mInitialised false, so a following ExitInstance takes nothing down and just
// deletes temporary files. The order of the steps matters: most of them use what an earlier one
// made.
ASInt32 CVqAVApp::InitInstance(const Options& given)
{
    Options options = given;
    // Made absolute before the line can be forwarded: the first instance may have another working
    // folder, where a relative name would mean another file.
    options.args = WithAbsoluteFiles(given.args);
    switch (mChannel.Open(JoinCommandLine(options.args), options.timeouts)) {
    case SingleInstanceChannel::Outcome::Forwarded:
        mForwarded = true;
        return 0;
    case SingleInstanceChannel::Outcome::TooLong:
        mUi.MessageBox("The command line is longer than the running Velto PDF Professional takes (1 MB); "
                       "no file was opened.",
                       "Velto PDF Professional", true);
        return 0;
    case SingleInstanceChannel::Outcome::First:
    // A channel that cannot be opened does not stop the program; it goes on as the first instance
    // does.
    case SingleInstanceChannel::Outcome::Failed:
        break;
    }
    for (const char* key : kStaleKitKeys)
        vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, key);

    vq::sys::StartStep("single instance settled");
    std::string error;
    if (!mBinding.LoadCore(options.binFolder, &error)) {
        mUi.AlertNote("Cannot load vpdf.dll");
        return 0;
    }
    mBinding.CallInitializeApp();
    std::string message;
    if (!mBinding.BindCoreTables(&message)) {
        // Nothing past this point may use the tables.
        mUi.MessageBox(message, CVqCoreBinding::kBindCaption, true);
        return 0;
    }
    vq::sys::StartStep("core loaded and bound");
    // Filled well before LoadPlugIns hands the base table to the plug-ins.
    mBinding.FillAVHFT();
    mBinding.FillReservedHFT();
    RibbonInitCategoryAtoms();

    if (!mRenderer.Load(options.binFolder, &error)) {
        mUi.AlertNote("Cannot load vprender.dll");
        return 0;
    }
    mRenderer.Bind();

    vq::sys::StartStep("renderer loaded");
    mBinFolder = options.binFolder;
    // The frame stays hidden until ShowMainFrame, so panels, plug-in additions and the docking
    // layout are in place before the user sees it.
    if (!mUi.CreateMainFrame())
        return 0;
    vq::sys::StartStep("frame made");
    // The frame is made with its standard ribbon, or not at all.
    bool built = false;
    // built stays false when the call raises as well as when it answers false; either way the
    // start ends.
    VqAVGuardedCall([&] { built = mAppFrame.Ribbon().BuildStandardPanels(); });
    if (!built)
        return 0;
    vq::sys::StartStep("standard ribbon built");
    // Follows the building of the panels because it hands the loaded list to the ribbon.
    LoadRecentFiles();
    mAppFrame.OnCreate();
    SetDefaultIcon();
    EnsureUserConfigFolder();
    // Must come before ApplyTooltipPreference and the later readers of "kPreferences", which take
    // their section from this store.
    mPreferences.Open();
    ApplyTooltipPreference();
    mActiveDoc = nullptr;
    mHistory.Start();
    mRegistries.SetActiveTool(nullptr);
    // The "Popup" handler comes before the plug-ins, which may replace it.
    RegisterPopupAnnotHandler(*this);
    // The four action types the program performs itself, also replaceable.
    RegisterBuiltInActionHandlers();
    RegisterTextSelectionServer(*this);
    RegisterPopupTextSelectionServer(*this);
    CVqAVPageView::RegisterNotifications(*this, true);
    CreateGlobalMenu();
    // The viewer's own tools come first: the first registered is the default.
    VqAVGuardedCall([&] { vq::tools::RegisterBuiltInTools(*this); });
    // Documents open with the hand tool.
    mRegistries.SetActiveTool(mRegistries.GetDefaultTool());
    CreateBarMenus(*this);
    mAppFrame.Find().RegisterDrawing(true);

    vq::sys::StartStep("own tools, menus and preferences ready");
    VqAVGuardedCall([&] {
        // The two functions tie plug-in loading to the registries' journal: registrations made
        // after BeginJournal are committed when keep is true and taken back otherwise, so a
        // refused plug-in leaves none of them behind.
        mPlugIns.LoadPlugIns(options.plugInFolder, mUi.MainWindow(), mBinding.BaseTable(),
                             {[this] { mRegistries.BeginJournal(); },
                              [this](bool keep) {
                                  if (keep)
                                      mRegistries.CommitJournal();
                                  else
                                      mRegistries.RollBackJournal();
                              }});
        mPlugIns.StartPlugIns();
    });

    vq::sys::StartStep("plug-ins started");
    // Loaded between the plug-ins' start and the showing of the frame, so that the frame appears
    // in its saved layout.
    mAppFrame.LoadDockState();
    mUi.ShowMainFrame();
    vq::sys::StartStep("frame shown");
    mBinding.CopyPlugInEntries();
    Broadcast(1037);
    // Must precede the command line: OnDocumentOpened has to hear the 1005 of the files it opens.
    // Without it mDocuments would stay empty and ScheduleStartTasks would ask its question at
    // once, over the first page.
    RegisterOwnNotifications(true);
    VqAVGuardedCall([&] { mAppFrame.Ribbon().LoadState(); });
    Broadcast(1001);
    vq::sys::StartStep("ribbon state loaded");
    ProcessCommandLine(JoinCommandLine(options.args));
    vq::sys::StartStep("command line done");
    mAppFrame.RestoreTabGroups();
    // A later start waits for the answer up to seconds; a quicker poll only
    // wakes an idle program more often.
    mUi.SetWatchTimer(kPollTimerId, 100, [this](unsigned id) { PollSingleInstance(id); });
    mPollTimerSet = true;
    // Held until the poll timer that takes forwarded lines has been set.
    mChannel.ReleaseLock();
    // From here on ExitInstance does the full teardown.
    mInitialised = true;
    vq::sys::StartStep("start-up done");
    // Comes last because without an open document it runs the tasks on the spot, and
    // CheckDefaultViewer may then put up a modal question.
    ScheduleStartTasks();
    return 1;
}

void CVqAVApp::ScheduleStartTasks()
{
    // Set before the branch, since RunStartTasks does nothing while the flag is false.
    gStartTasksPending = true;
    // A start whose files all failed to open also counts as empty: there will be no page to wait
    // for.
    if (mDocuments.empty())
        RunStartTasks();
    else
        mUi.SetTimer(kStartTasksTimerId, kStartTasksPatienceMs, [](unsigned) { RunStartTasks(); });
}

// May be called for any number of paints: once RunStartTasks has cleared the flag, later calls do
// nothing. It uses the same timer id as the patience timer, so one KillTimer there covers both.
void VqAVFirstPagePainted()
{
    // Not inside the paint: a modal question runs a loop of its own.
    if (gApp && gStartTasksPending)
        gApp->Ui().SetTimer(kStartTasksTimerId, 0, [](unsigned) { RunStartTasks(); });
}

// A second call finds mInitialised false and goes straight to the temporary files.
int CVqAVApp::ExitInstance()
{
    if (mInitialised) {
        // Documents the windows left open close first, in order.
        mTemplate.CloseAllDocuments();
        mAppFrame.Find().Reset();
        mAppFrame.Find().RegisterDrawing(false);
        // Taken back after the documents have closed, so that OnDocumentClosed still hears their
        // 1009 and empties mDocuments.
        RegisterOwnNotifications(false);
        CVqAVPageView::RegisterNotifications(*this, false);
        vq::tools::UnregisterBuiltInTools(*this);
        mHistory.Stop();
        // Saved before the release, and both before CallTerminateApp, because the preference
        // sections are objects of the core.
        mPreferences.Save();
        mPreferences.Release();
        mRegistries.ReleaseAtExit();
        // Sent while the plug-ins are still loaded, so their procedures can hear both numbers.
        Broadcast(1038);
        Broadcast(1002);
        VqAVGuardedCall([&] { mPlugIns.UnloadPlugIns(); });
        mMenus.RemoveAll();
        if (mPollTimerSet)
            mUi.KillTimer(kPollTimerId);
        // A quick exit can come before the first paint; the tasks are then dropped and not run
        // during shutdown.
        if (std::exchange(gStartTasksPending, false))
            mUi.KillTimer(kStartTasksTimerId);
        mPollTimerSet = false;
        // The renderer and the core end after UnloadPlugIns, since a plug-in may still call into
        // them while it unloads.
        mRenderer.Unbind();
        mBinding.CallTerminateApp();
        // The core and the renderer stay loaded: plug-ins that stay loaded
        // may still hold their addresses.
        mInitialised = false;
    }
    // Only what this run made: a later start that forwarded its command
    // line made none, and the first start's documents may still be open.
    AVSysDeleteUntitledTempFiles();
    return 0;
}

void CVqAVApp::CreateGlobalMenu()
{
    // The selection commands, titled by their string resources.
    struct Row {
        const char* name;
        const char* title;
    };
    const Row rows[] = {
        {"Selection:SelectAll", ""},
        {"Selection:DeselectAll", AVLoadString(kAVStrDeselectAll)},
        {"Selection:Cut", ""},
        {"Selection:Copy", ""},
        {"Selection:Paste", ""},
        {"Selection:Delete", ""},
    };
    AVMenu menu = mMenus.NewMenu("GlobalMenu", "GlobalMenu", Owner());
    if (!menu)
        return;
    for (const Row& row : rows) {
        AVMenuItem item =
            mMenus.NewItem(row.title, row.name, nullptr, 0, 0, nullptr, Owner(), CommandIdByName(row.name));
        // A command whose item cannot be made is left out; the rest of the menu is still built.
        if (!item)
            continue;
        mMenus.InsertItem(menu, item, CVqAVMenuList::kAppend);
        // Drops the reference held since NewItem: from here the menu keeps the item alive. The
        // menu's own count is treated the same way after Add.
        --item->refCount;
    }
    mMenus.Add(menu, 0);
    --menu->refCount;
}

// When Dispatch raises, result keeps its first value, so the caller gets 0 and the exception goes
// no further.
ASBool CVqAVApp::Broadcast(ASInt32 number, std::initializer_list<AVNotificationValue> values)
{
    ASBool result = false;
    VqAVGuardedCall([&] { result = mNotifications.Dispatch(number, values.begin(), values.size()); });
    return result;
}

void CVqAVApp::RegisterOwnNotifications(bool doRegister)
{
    struct Row {
        ASInt32 number;
        // The casts below erase the real parameter lists, so the compiler cannot check them: a
        // procedure has to fit the values broadcast with its number.
        VqAVNotificationProc proc;
    };
    // One table serves both directions, so what start-up registers is exactly what shutdown takes
    // back.
    const Row rows[] = {
        {1005, reinterpret_cast<VqAVNotificationProc>(&OnDocumentOpened)},
        {1009, reinterpret_cast<VqAVNotificationProc>(&OnDocumentClosed)},
        {1003, reinterpret_cast<VqAVNotificationProc>(&OnDocumentActivated)},
        {1015, reinterpret_cast<VqAVNotificationProc>(&OnPageViewChanged)},
        {1039, reinterpret_cast<VqAVNotificationProc>(&OnToolChanged)},
    };
    // Guarded row by row: a raise for one number does not keep the others from being handled.
    for (const Row& r : rows)
        VqAVGuardedCall([&] {
            if (doRegister)
                mNotifications.Register(r.number, Owner(), r.proc, nullptr);
            else
                mNotifications.Unregister(r.number, Owner(), r.proc, nullptr);
        });
}

// Sets up a newly opened document: layout first, then its open action or the first page, then the
// forms bar.
void CVqAVApp::OnDocumentOpened(AVDoc handle, void*)
{
    CVqAVDoc* doc = gApp ? gApp->mTemplate.Find(handle) : nullptr;
    if (!doc)
        return;
    auto& docs = gApp->mDocuments;
    // OpenDocumentFile broadcasts 1005 also for a file that was already open and just came
    // forward, so the handle is added once.
    if (std::find(docs.begin(), docs.end(), handle) == docs.end())
        docs.push_back(handle);
    gApp->mRecentDoc = handle;

    // Applied before the open action, which thereby has the last word on what the view shows.
    const ASInt32 layout = gApp->InitialLayoutMode(*doc);
    CVqAVPageView* view = doc->GetPageView();
    if (view)
        view->SetLayoutMode(layout);

    // The core raises for a document without an open action: that is no
    // action, and the status bar's images are still set.
    CosObj action{};
    try {
        action = VqPDDocGetOpenAction(doc->GetPDDoc());
    } catch (...) {
        action = CosObj{};
    }
    bool performed = false;
    try {
        if (action.doc && VqPDActionIsValid(action)) {
            doc->PerformAction(action);
            // Set after the call, so an action that raises leaves it false and the view still goes
            // to the first page below.
            performed = true;
            // The action may have closed the document.
            if (!gApp->mTemplate.Find(handle))
                return;
        }
        gApp->mAppFrame.StatusBar().ShowFindBox();
        gApp->mAppFrame.StatusBar().SetPageLayoutImage(layout);
        gApp->mAppFrame.StatusBar().SetFitModeImage(view ? view->GetFitMode() : kAVFitNone);
    } catch (...) {
    }
    // Page numbers start at 0. After a performed action the page is left alone, as this would undo
    // the place the action went to.
    if (!performed && view)
        VqAVGuardedCall([&] { view->SetPageNum(0); });

    // Before this the kind is -1, for which OnDocumentActivated leaves the bar as it is; that is
    // why the bar is brought up to date here as well.
    doc->SetFormKind(GetFormKind(doc));
    gApp->ShowFormsBarFor(*doc);
}

// A dismissed notice wins over the kind. A kind other than 0, 1 or 2 changes nothing.
void CVqAVApp::ShowFormsBarFor(const CVqAVDoc& doc)
{
    const ASInt32 kind = doc.FormKind();
    if (doc.FormsNoticeDismissed() || kind == 0)
        mUi.HideInfoBar();
    else if (kind == 1 || kind == 2)
        mUi.ShowFormsInfoBar(kind);
}

void CVqAVApp::OnDocumentClosed(AVDoc handle, void*)
{
    if (!gApp)
        return;
    CVqAVAppUi& ui = gApp->mUi;
    // Closing a document in the background must not disturb the caption and bar of the one in
    // front.
    if (gApp->mRecentDoc == handle) {
        gApp->mRecentDoc = nullptr;
        ui.HideInfoBar();
        ui.SetFrameCaption(FrameCaption(nullptr));
    }
    gApp->mAppFrame.Find().Reset();
    auto& docs = gApp->mDocuments;
    docs.erase(std::remove(docs.begin(), docs.end(), handle), docs.end());
    // Cleared before RefreshBars, so the bars find no active document instead of the closed one.
    if (gApp->mActiveDoc == handle)
        gApp->mActiveDoc = nullptr;
    gApp->RefreshBars();
}

void CVqAVApp::OnDocumentActivated(AVDoc handle, void*)
{
    if (!gApp)
        return;
    // Set before RefreshBars, because the bars read the active document.
    gApp->mActiveDoc = handle;
    gApp->mRecentDoc = handle;
    CVqAVDoc* doc = gApp->mTemplate.Find(handle);
    CVqAVAppUi& ui = gApp->mUi;
    gApp->RefreshBars();
    // A handle the template does not know skips this block and gets the plain product caption.
    if (doc) {
        if (CVqAVPageView* view = doc->GetPageView()) {
            gApp->mAppFrame.StatusBar().SetPageLayoutImage(view->GetLayoutMode());
            gApp->mAppFrame.StatusBar().SetFitModeImage(view->GetFitMode());
        }
        ui.UpdateToolButtons();
        RibbonUpdateToolButtons(*gApp);
        gApp->mAppFrame.Find().Reset();
        // A document not examined yet (-1) leaves the bar as it is.
        if (doc->FormsNoticeDismissed() || doc->FormKind() == 0)
            ui.HideInfoBar();
        else if (doc->FormKind() == 1 || doc->FormKind() == 2)
            ui.ShowFormsInfoBar(doc->FormKind());
    }
    ui.SetFrameCaption(FrameCaption(doc));
}

void CVqAVApp::OnPageViewChanged(AVPageView handle, ASUns16 how, void*)
{
    if (!gApp || !handle)
        return;
    CVqAVDoc* active = gApp->ActiveDocument();
    // The handle is the view's address in another type. Changes in views other than the active
    // document's are ignored, as the status bar shows one document.
    if (!active || active->GetPageView() != reinterpret_cast<CVqAVPageView*>(handle))
        return;
    // how is a set of bits: 10 (2 + 8) updates both the page box and the slider, while 4 updates
    // neither.
    if (how & 2)
        gApp->mAppFrame.StatusBar().UpdatePageBox();
    if (how & 8)
        gApp->mAppFrame.StatusBar().UpdateZoomSlider();
}

void CVqAVApp::OnToolChanged(AVDoc doc, AVTool, AVTool next, void*)
{
    // Tool changes in background documents leave the buttons alone; OnDocumentActivated updates
    // them when such a document comes forward.
    if (gApp && doc && doc == gApp->mActiveDoc) {
        gApp->mUi.CheckToolButton(next);
        RibbonUpdateToolButtons(*gApp);
    }
}

void CVqAVApp::SetActiveTool(AVTool tool, ASBool persistent)
{
    // The application's own tool is set even when the slot below is null and no document can be
    // told.
    mRegistries.SetActiveTool(tool);
    using SetDocTool = ASBool (*)(AVDoc, AVTool, ASBool);
    auto setDocTool = reinterpret_cast<SetDocTool>(vq::hft::Slot(vq::hft::kAVHFT, kAVDocSetActiveTool));
    if (!setDocTool)
        return;
    // Walks a copy: setting a tool may open or close documents, and the notifications would then
    // change mDocuments under the loop. The guard lets the remaining documents have their turn
    // after a raise.
    for (AVDoc doc : std::vector<AVDoc>(mDocuments))
        VqAVGuardedCall([&] { setDocTool(doc, tool, persistent); });
}

void CVqAVApp::RefreshBars()
{
    mAppFrame.StatusBar().UpdateForActiveDoc();
    mAppFrame.OutlookBar().UpdateVisibility();
}

CVqAVDoc* CVqAVApp::ActiveDocument() const { return mTemplate.Find(mActiveDoc); }

void CVqAVApp::NoteUserAction()
{
    // Counted also when no document is active, where there is no undo history to tell.
    ++mActionSerial;
    if (CVqAVDoc* doc = ActiveDocument())
        VqAVGuardedCall([&] { doc->GetUndoManager().ActionBegins(); });
}

std::string CVqAVApp::ActiveDocumentFolder() const
{
    const CVqAVDoc* doc = ActiveDocument();
    if (!doc || doc->IsTemporary() || doc->GetPathName().empty())
        return {};
    std::string full;
    if (!vq::sys::FullPath(doc->GetPathName(), full))
        return {};
    const std::size_t slash = full.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // "/home/docs/a.pdf" gives "/home/docs". For "/a.pdf" the slash is at 0, where substr would
    // give an empty text, so the root is returned by name.
    return slash == 0 ? std::string("/") : full.substr(0, slash);
}

// The walk follows the list as it was at the call, so proc may open or close documents without
// upsetting the loop.
void CVqAVApp::EnumDocs(ASBool (*proc)(AVDoc doc, void* clientData), void* clientData)
{
    for (AVDoc doc : std::vector<AVDoc>(mDocuments))
        if (!proc(doc, clientData))
            return;
}

// The old document's 1007 goes out first. 1003 precedes 1006 so that OnDocumentActivated has set
// mActiveDoc by then. With activated null, mActiveDoc keeps its value until 1009 clears it.
void CVqAVApp::OnFrameActivation(CVqAVDoc* activated, CVqAVDoc* deactivated)
{
    if (deactivated)
        Broadcast(1007, {deactivated->Handle()});
    if (activated) {
        Broadcast(1003, {activated->Handle()});
        Broadcast(1006, {activated->Handle()});
    }
}

ASProgressMonitor CVqAVApp::DocProgressMonitor(void** clientData)
{
    CVqAVDoc* doc = ActiveDocument();
    if (clientData)
        *clientData = doc ? doc->ProgressClientData() : nullptr;
    return doc ? doc->GetProgressBar().Record() : nullptr;
}

ASInt32 CVqAVApp::GetFormKind(const CVqAVDoc* doc)
{
    if (!doc || !doc->GetPDDoc())
        return 0;
    try {
        const CosObj form = VqCosDictGet(CatalogOf(*doc), Atom("AcroForm"));
        if (VqCosObjGetType(form) != CosDict)
            return 0;
        // An XFA form is a stream, or an array of packet names and streams.
        const CosObj xfa = VqCosDictGet(form, Atom("XFA"));
        const CosType xfaType = VqCosObjGetType(xfa);
        // XFA is tested before Fields, so a form that has both counts as 2. An empty XFA array
        // does not count.
        if (xfaType == CosStream || (xfaType == CosArray && VqCosArrayLength(xfa) != 0))
            return 2;
        const CosObj fields = VqCosDictGet(form, Atom("Fields"));
        // A form dictionary with an empty or missing Fields array is reported as no form.
        if (VqCosObjGetType(fields) == CosArray && VqCosArrayLength(fields) > 0)
            return 1;
        return 0;
    } catch (...) {
        return 0;
    }
}

ASInt32 CVqAVApp::LayoutModeFromName(const char* pageLayout)
{
    static constexpr const char* kNames[] = {"SinglePage",     "OneColumn",   "TwoColumnLeft",
                                             "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};
    // The position gives the mode, "OneColumn" at index 1 becoming 2, so kNames must keep the
    // order of the layout constants. Null and unknown names fall through to the single page.
    for (int i = 0; i < 6; ++i)
        if (pageLayout && std::string_view(pageLayout) == kNames[i])
            return i + 1;
    return kAVLayoutSinglePage;
}

ASInt32 CVqAVApp::LayoutModeFromPreference(ASInt32 preference)
{
    // The preference has a numbering of its own, unlike the layout constants; 0 and values outside
    // 1 to 3 mean the single page.
    switch (preference) {
    case 1: return kAVLayoutOneColumn;
    case 2: return kAVLayoutTwoPageRight;
    case 3: return kAVLayoutTwoColumnRight;
    default: return kAVLayoutSinglePage;
    }
}

ASInt32 CVqAVApp::InitialLayoutMode(const CVqAVDoc& doc)
{
    try {
        const CosObj layout = VqCosDictGet(CatalogOf(doc), Atom("PageLayout"));
        // A PageLayout name in the file settles the matter even when it is unknown: the result is
        // then the single page, not the user's preference.
        if (VqCosObjGetType(layout) == CosName) {
            const std::string name = VqASAtomGetString(VqCosNameValue(layout));
            return LayoutModeFromName(name.c_str());
        }
        ASCab prefs = mPreferences.GetSection("kPreferences");
        return LayoutModeFromPreference(prefs ? VqASCabGetInt(prefs, "kPrefAppDefaultPageLayout", 0) : 0);
    } catch (...) {
        return kAVLayoutSinglePage;
    }
}

ASInt32 CVqAVApp::CommandIdByName(const char* name)
{
    if (!name)
        return -1;
    // The comparison is exact, including case: "Toogle" gives 111, "Toggle" gives -1.
    for (const CommandName& c : kCommandNames)
        if (std::string_view(name) == c.name)
            return c.id;
    return -1;
}

std::string CVqAVApp::FrameCaption(const CVqAVDoc* doc)
{
    std::string caption = AVLoadString(kAVStrProductName);
    if (!doc)
        return caption;
    std::string title = DisplayedDocTitle(*doc);
    if (title.empty())
        title = doc->GetTitle();
    return caption + " - " + title;
}

void CVqAVApp::ShowDocumentProperties(ASInt32 startTab)
{
    if (!ActiveDocument())
        return;
    mUi.ShowDocumentProperties(startTab);
    // The dialog may have closed the document's window in between.
    mUi.SetFrameCaption(FrameCaption(ActiveDocument()));
}

// Shared by the command line and dropped files, so both treat a path alike. The functions hold
// this and must not outlive the application.
CommandLineActions CVqAVApp::FileActions()
{
    CommandLineActions actions;
    actions.open = [this](const std::string& path) { OpenDocumentFile(path); };
    actions.convert = [this](const std::string& path) { ConvertAndOpen(path); };
    actions.combine = [this](const std::vector<std::string>& paths) { CombineFiles(paths); };
    return actions;
}

// The leading :: is needed: without it the name would find this member, which takes one argument.
void CVqAVApp::ProcessCommandLine(const std::string& text) { ::ProcessCommandLine(text, FileActions()); }

void CVqAVApp::ProcessDroppedFiles(const std::vector<std::string>& paths) { ::ProcessFiles(paths, FileActions()); }

AVDoc CVqAVApp::OpenDocumentFile(const std::string& path)
{
    CVqAVDoc* doc = nullptr;
    VqAVGuardedCall([&] { doc = mTemplate.OpenDocumentFile(path); });
    if (!doc)
        return nullptr;
    // Temporary documents stay out of the list.
    if (!doc->IsTemporary())
        AddToRecentFileList(doc->GetPathName());
    Broadcast(1005, {doc->Handle(), 0});
    return doc->Handle();
}

void CVqAVApp::LoadRecentFiles()
{
    std::vector<std::string> paths;
    // The stored names count from 1, File1 to File4. A missing one is skipped and the list closes
    // up: with just File1 and File3 stored, two entries result.
    for (std::size_t i = 1; i <= kRecentFileCount; ++i) {
        std::string path;
        if (vq::sys::ReadString(vq::sys::Hive::CurrentUser, kRecentFilesKey, ("File" + std::to_string(i)).c_str(),
                                path))
            paths.push_back(path);
    }
    mRecentFiles.Assign(paths);
    mAppFrame.Ribbon().SetRecentFiles(mRecentFiles.Paths());
}

void CVqAVApp::SaveRecentFiles()
{
    const std::vector<std::string>& paths = mRecentFiles.Paths();
    for (std::size_t i = 0; i < kRecentFileCount; ++i) {
        const std::string name = "File" + std::to_string(i + 1);
        // With two paths, File1 and File2 are written and File3 and File4 deleted; otherwise a
        // shortened list would get its old entries back at the next start.
        if (i < paths.size()) {
            vq::sys::Value v;
            v.type = vq::sys::ValueType::String;
            v.text = paths[i];
            vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kRecentFilesKey, name.c_str(), v);
        } else {
            vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kRecentFilesKey, name.c_str());
        }
    }
    mAppFrame.Ribbon().SetRecentFiles(paths);
}

void CVqAVApp::AddToRecentFileList(const std::string& path)
{
    std::string full;
    // Stored as a full path, so the entry still works when the program next starts in another
    // folder. If that fails, the path is kept as given.
    mRecentFiles.Add(vq::sys::FullPath(path, full) ? full : path);
    SaveRecentFiles();
}

void CVqAVApp::OpenRecentFile(std::size_t index)
{
    if (index >= mRecentFiles.Paths().size())
        return;
    // A copy, not a reference: opening a file changes the list itself through AddToRecentFileList.
    const std::string path = mRecentFiles.Paths()[index];
    if (OpenDocumentFile(path))
        return;
    // The list may have changed while the open ran: the entry is found again.
    const std::vector<std::string>& paths = mRecentFiles.Paths();
    const auto it = std::find(paths.begin(), paths.end(), path);
    if (it != paths.end()) {
        mRecentFiles.Remove(static_cast<std::size_t>(it - paths.begin()));
        SaveRecentFiles();
    }
}

// Answers false when the plug-in is absent, the conversion gives nothing or no viewer document
// results. A converted document enters no recent-file list here, having no file yet.
bool CVqAVApp::ConvertAndOpen(const std::string& path)
{
    using OpenFromPDDoc = AVDoc (*)(PDDoc, void*);
    auto convert = PlugInSlot<CreateConvertFileProc>(kCreateServicesEntry, kCreateConvertFileSel);
    if (!convert)
        return false;
    auto open = reinterpret_cast<OpenFromPDDoc>(vq::hft::Slot(vq::hft::kAVHFT, kAVDocOpenFromPDDoc));
    bool opened = false;
    VqAVGuardedCall([&] {
        PDDoc pd = convert(path.c_str());
        if (!pd)
            return;
        // With the slot null or the open failing, avDoc leads to no viewer document, and the core
        // document is closed below.
        AVDoc avDoc = open ? open(pd, nullptr) : nullptr;
        if (CVqAVDoc* doc = mTemplate.Find(avDoc)) {
            // A converted document has no file of its own yet: Save asks
            // for one.
            doc->SetTemporary(true);
            opened = true;
            return;
        }
        // Nobody took it: it is not kept.
        VqAVGuardedCall([&] { vq::hft::VqPDDocClose(pd); });
    });
    return opened;
}

void CVqAVApp::CombineFiles(const std::vector<std::string>& paths)
{
    // The create-PDF plug-in takes the list as an array of path texts.
    auto combine = PlugInSlot<CreateCombineFilesProc>(kCreateServicesEntry, kCreateCombineFilesSel);
    if (!combine)
        return;
    std::vector<const char*> list;
    // The pointers lead into the strings of paths, so they hold for this call and no longer than
    // paths does.
    for (const std::string& p : paths)
        list.push_back(p.c_str());
    combine(list.data(), static_cast<ASInt32>(list.size()));
}

void CVqAVApp::OnFileOpen()
{
    std::vector<std::string> paths;
    if (!mUi.ChooseFilesToOpen(paths))
        return;
    // A file that fails to open does not stop the ones after it.
    for (const std::string& path : paths)
        OpenDocumentFile(path);
}

void CVqAVApp::RunForwardedCommandLine(const std::string& text)
{
    // The frame comes forward first: an alert or password prompt of the
    // files would otherwise come up behind the window the user works in.
    mUi.BringToFront();
    ProcessCommandLine(text);
    // Once more, since opening the files may have changed which window is in front.
    mUi.BringToFront();
}

void CVqAVApp::PollSingleInstance(unsigned timerId)
{
    if (timerId != kPollTimerId)
        return;
    // Taken and answered at once: running a line can hold a dialog open
    // (Combine Files) for as long as the user likes, and a later start waits
    // only a bounded time before it starts as a program of its own. Lines
    // that arrive while one runs (the poll timer fires inside its dialog)
    // wait their turn instead of running inside it. One application runs
    // per process, so the queue is the process's.
    static std::deque<std::string> waiting;
    static bool running = false;
    // Done before the test of running: a line B that comes while line A holds a dialog open is
    // queued here, and the loop already running finds it after A.
    mChannel.TakeForwarded([](const std::string& line) { waiting.push_back(line); });
    if (running || waiting.empty())
        return;
    running = true;
    while (!waiting.empty()) {
        // Moved out before the pop, which destroys the front entry.
        const std::string text = std::move(waiting.front());
        waiting.pop_front();
        // Without the guard a raise would leave running true, and no later line would be run
        // again.
        VqAVGuardedCall([&] { RunForwardedCommandLine(text); });
    }
    running = false;
}

void CVqAVApp::OnIdle() { mRegistries.RunPendingTimer(mUi.MouseIsDown()); }

ASBool CVqAVApp::SetDefaultIcon()
{
    // The entry is written just when the program is the default viewer, as && stops at the first
    // false.
    return mAssociations.IsDefaultPdfViewer() && mAssociations.WriteDesktopEntry();
}

void CVqAVApp::ScheduleUpdateCheck()
{
    ASCab prefs = mPreferences.GetSection("kPreferences");
    if (TakeScheduledUpdateCheck(prefs, mUpdateSettings.Now()))
        RunUpdateCheck(mUi, prefs, mUpdateSettings, false);
}

void CVqAVApp::ApplyTooltipPreference()
{
    // Extended is the answer also when the section is missing or reading it raises.
    bool extended = true;
    try {
        if (ASCab prefs = mPreferences.GetSection("kPreferences"))
            extended = VqASCabGetBool(prefs, "kPrefAppExtendedTooltips", true) != 0;
    } catch (...) {
    }
    mUi.SetExtendedTooltips(extended);
}

void CVqAVApp::OnMainFrameClosing()
{
    // Takes the flag, so a paint or an ExitInstance that follows finds nothing pending.
    if (std::exchange(gStartTasksPending, false))
        mUi.KillTimer(kStartTasksTimerId);
}

void CVqAVApp::CheckDefaultViewer()
{
    ASCab prefs = mPreferences.GetSection("kPreferences");
    bool always = true;
    try {
        if (prefs)
            always = VqASCabGetBool(prefs, kPrefAlwaysShowDefaultPDFViewerDlg, true);
    } catch (...) {
    }
    // The user's choice is tested first, so the associations are not looked up once the question
    // is turned off.
    if (!always || mAssociations.IsDefaultPdfViewer())
        return;
    // always goes in by reference and comes back as the box was left.
    const bool yes = mUi.AskMakeDefaultViewer(always);
    try {
        // Stored for Yes and No alike: clearing the box and answering No also ends the question
        // for later starts.
        if (prefs)
            VqASCabPutBool(prefs, kPrefAlwaysShowDefaultPDFViewerDlg, always);
    } catch (...) {
    }
    if (!yes)
        return;
    mAssociations.SetPdfAssociation(true);
    mAssociations.SetFdfAssociation(true);
}

vq::print::PrinterSystem& CVqAVApp::Printers()
{
    // Made once and kept; a system put in place earlier through SetPrinters is used instead.
    if (!mPrinters)
        mPrinters = vq::print::NewCupsPrinterSystem();
    return *mPrinters;
}
