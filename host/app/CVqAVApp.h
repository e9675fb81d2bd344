#pragma once
// The application object of the main program: owns, for the whole run, the
// bound core library and renderer, the filled viewer table, the plug-ins, the
// registries that they fill, the host notification registry, the preference
// store and the single-instance channel. InitInstance starts all of it in
// order; ExitInstance takes it down in order.
//
// The windows are reached through CVqAVAppUi, so start-up runs the same with
// the real frame and with a test's stand-in.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVCommandLine.h"
#include "host/app/CVqAVCoreBinding.h"
#include "host/app/CVqAVDocTemplate.h"
#include "host/app/CVqAVFileAssociations.h"
#include "host/app/CVqAVNotificationRegistry.h"
#include "host/app/CVqAVPlugInManager.h"
#include "host/app/CVqAVPreferenceStore.h"
#include "host/app/CVqAVRegistries.h"
#include "host/app/CVqAVSingleInstance.h"
#include "host/app/CVqAVUpdate.h"
#include "host/app/VqAVSys.h"
#include "host/viewer/CVqAVMenu.h"
#include "host/viewer/ViewHistory.h"
#include "platform/print/VqPrinters.h"
#include "platform/ui/model/VqUiRecentFiles.h"
#include "platform/ui/model/VqUiSaveChanges.h"

class CVqAVDoc;
class CVqASProgressMonitor;
class CVqObjPropsSheetWindow;
struct AVAlertRequest;

// Answers of the question asked before a modified document closes.
using AVSaveAnswer = vq::ui::SaveAnswer;

class CVqAVAppUi {
public:
    virtual ~CVqAVAppUi() = default;
    // An alert with an OK button (start-up failures, document messages).
    virtual void AlertNote(const std::string& text) = 0;
    virtual void MessageBox(const std::string& text, const std::string& caption, bool error) = 0;
    // Makes the main frame (not shown yet); false when it cannot be made.
    virtual bool CreateMainFrame() = 0;
    virtual void* MainWindow() = 0;
    virtual void ShowMainFrame() = 0;
    // Closes the main frame as its close box does (the program ends).
    virtual void CloseMainFrame() {}
    virtual void BringToFront() = 0;
    virtual void SetTimer(unsigned id, unsigned intervalMs, std::function<void(unsigned id)> proc) = 0;
    // A timer that watches for something; its ticks alone bring no
    // idle-time work.
    virtual void SetWatchTimer(unsigned id, unsigned intervalMs, std::function<void(unsigned id)> proc)
    {
        SetTimer(id, intervalMs, std::move(proc));
    }
    virtual void KillTimer(unsigned id) = 0;
    // The left button (timers wait while it is held: a drag is going on).
    virtual bool MouseIsDown() = 0;
    // The open-file dialog (several files, PDF first); false when cancelled.
    virtual bool ChooseFilesToOpen(std::vector<std::string>& paths) = 0;

    // The document framework's windows. A new frame (a tab with the
    // document's view) becomes the active one, and every change of the
    // active frame is reported to CVqAVApp::OnFrameActivation.
    virtual bool CreateDocumentFrame(CVqAVDoc& doc) = 0;
    virtual void ActivateDocumentFrame(CVqAVDoc& doc) = 0;
    virtual void DestroyDocumentFrame(CVqAVDoc& doc) = 0;
    // The document's title or path changed (Save As).
    virtual void DocumentTitleChanged(CVqAVDoc& doc) {}
    // The password prompt: mode 1 asks for the password that opens a file,
    // 2 for the password of the digital ID that opens it, any other mode for
    // the permissions password; prompt, when not empty, says above whose
    // password it is. True with the typed text on OK; false when the user
    // gave up.
    virtual bool RunPasswordDialog(ASInt16 mode, const std::string& prompt, std::string& password) = 0;
    // The Save As dialog, starting from suggested; false when cancelled.
    virtual bool ChooseSavePath(const std::string& suggested, std::string& path) = 0;
    // Before a modified document closes: "Save changes to <name>?".
    virtual AVSaveAnswer AskSaveChanges(const std::string& name) = 0;

    // The status bar's progress element: shown while state is in progress,
    // removed when it is not; its width in pixels, 0 while there is none.
    virtual void UpdateProgress(const CVqASProgressMonitor& state) {}
    virtual int ProgressElementWidth() { return 0; }
    virtual int StatusTextWidth(const std::string& text) { return 0; }
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}

    // Keys, mouse, beep and cursors for the viewer table's system services.
    virtual AVModifierKeys ModifierKeys() { return {}; }
    virtual bool MiddleButtonIsDown() { return false; }
    virtual void Beep() {}
    // The window layer's cursor of spec (kept for the whole run); null when
    // it cannot make one.
    virtual AVCursor Cursor(const AVCursorSpec& spec) { return nullptr; }
    // Makes cursor current; the cursor that was.
    virtual AVCursor SetCursor(AVCursor cursor) { return nullptr; }
    virtual AVCursor CurrentCursor() { return nullptr; }
    // A cursor of a plug-in's picture (RGBA rows); null when refused.
    // Releasing the current cursor leaves it in place until another is set.
    virtual AVCursor CursorFromImage(const ASUns8* rgba, int width, int height, int hotX, int hotY) { return nullptr; }
    virtual void ReleaseCursor(AVCursor cursor) {}

    // What the application shows of the active document on the main frame:
    // the caption, the information bar of forms (kind 1 fields, 2 an
    // unsupported form), and the ribbon's tool buttons. (The status bar and
    // the navigation and review bars follow it through their own windows.)
    virtual void SetFrameCaption(const std::string& caption) {}
    virtual void ShowFormsInfoBar(ASInt32 kind) {}
    virtual void HideInfoBar() {}
    virtual void UpdateToolButtons() {}
    virtual void CheckToolButton(AVTool tool) {}

    // What the frame's commands do to its windows: the colour style of the
    // look (0 to 3), the status bar, full screen, and the tab group
    // commands on the active document (allowed: bit 1 new vertical group, 2
    // new horizontal group, 4 move to the previous group, 8 to the next).
    virtual void SetColorScheme(ASInt32 style) {}
    virtual void ToggleFullScreen() {}
    virtual unsigned AllowedTabGroupCommands() { return 0; }
    virtual bool RunTabGroupCommand(ASInt32 command) { return false; }
    // Starts another program with an argument vector, without a shell and
    // without waiting; false when it cannot be started.
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) { return false; }
    // The same, the program reading input on its standard input (a secret
    // that must stand in no argument list), and never left as a zombie.
    virtual bool StartProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& input)
    {
        return false;
    }
    // Opens a file or an address with the desktop's handler, without a
    // shell; false when no handler could be started.
    virtual bool OpenWithDesktop(const std::string& target) { return false; }
    // The action dialogs, modal. The go-to-page and web-link dialogs edit
    // their cab ("MaxPage", "NumPage", "FitType", "Zoom"; "URI") and answer
    // true for OK; the go-to-remote dialog edits the action itself; the
    // Launch handler's file choice answers the chosen path.
    virtual bool RunGoToDialog(ASCab cab) { return false; }
    virtual bool RunWebLinkDialog(ASCab cab) { return false; }
    virtual bool RunGoToRemoteDialog(CosObj action) { return false; }
    virtual bool ChooseFileToLaunch(std::string& path) { return false; }
    // A plug-in's file dialog; false when cancelled.
    virtual bool ChooseFileForPlugIn(const AVFileDialogRec& dialog, std::string& path) { return false; }
    // Several files of an open dialog, in the order the dialog gives them.
    virtual bool ChooseFilesForPlugIn(const AVFileDialogRec& dialog, std::vector<std::string>& paths) { return false; }
    // A plug-in's folder dialog starting at path; false when cancelled.
    virtual bool ChooseFolderForPlugIn(const std::string& title, std::string& path) { return false; }
    // The properties sheet's window, made on first use when create; null
    // without one.
    virtual CVqObjPropsSheetWindow* ObjPropsSheet(bool create) { return nullptr; }
    // The frame's docking layout and its tab groups as text, and back.
    virtual std::string FrameLayout() { return {}; }
    virtual void LoadFrameLayout(const std::string& text) {}
    virtual std::string TabGroups() { return {}; }
    virtual void LoadTabGroups(const std::string& text) {}
    // The update check's windows: the progress window of a check the user
    // asked for (null: none), the offer (modal, working on the preferences
    // section), and the answer that there is no update.
    virtual std::unique_ptr<UpdateProgressWindow> OpenUpdateProgress() { return nullptr; }
    virtual void ShowUpdateOffer(const UpdateOffer& offer, ASCab preferences) {}
    virtual void ShowNoUpdate() {}
    // Asks whether the program should become the default PDF viewer: true
    // for Yes; always is the box "Always perform this check" as the user
    // left it (it starts set).
    virtual bool AskMakeDefaultViewer(bool& always) { return false; }

    // Alerts, menus and keys of the viewer. RunAlert shows the alert dialog
    // modally: the number of the button pressed (1 to 3), 0 when it was
    // closed another way (Escape, the close box).
    virtual ASInt32 RunAlert(const AVAlertRequest& alert) { return 0; }
    // Installs the frame's key table; false when the toolkit refused it.
    virtual bool SetAccelerators(const std::vector<AVAccelerator>& table) { return true; }
    // Shows menu as the kit's popup at the screen point and returns at once;
    // a choice comes back as its command.
    virtual void PopUpMenu(AVMenu menu, ASInt32 x, ASInt32 y) {}
    // Tracks a copy of menu modally at the screen point; the command id
    // chosen, 0 when none was.
    virtual ASInt32 TrackPopupMenu(AVMenu menu, ASInt32 x, ASInt32 y) { return 0; }
    // The key hook of the registered modeless dialogs: installing answers
    // false when it cannot be; removing answers 0 or the system's error code.
    virtual bool InstallDialogKeyHook() { return false; }
    virtual ASInt32 RemoveDialogKeyHook() { return 0; }
    // The Preferences dialog, modal, opened at a top-level panel (0 to 4;
    // any other index opens the first), and the About box.
    virtual void ShowPreferences(ASInt32 startPanel) {}
    virtual void ShowAbout() {}
    // The Print dialog of the active document, modal.
    virtual void ShowPrintDialog() {}
    // The Document Properties dialog of the active document, modal, opened
    // at a tab (0 Summary; an index beyond the tabs opens the last).
    virtual void ShowDocumentProperties(ASInt32 startTab) {}
    // The style of every tooltip: extended (a command's name and what it
    // does) or plain (its name).
    virtual void SetExtendedTooltips(bool on) {}
    // The desktop's clipboard, as UTF-8 text: false when it cannot be
    // written, or holds no text.
    virtual bool SetClipboardText(const std::string& text) { return false; }
    virtual bool GetClipboardText(std::string& text) { return false; }
    // An image onto the clipboard: rows of 32-bit pixels (0xXXRRGGBB, the
    // high byte unused), stride bytes apart; false when it cannot be put.
    virtual bool SetClipboardImage(ASInt32 width, ASInt32 height, const unsigned char* pixels, ASInt32 stride)
    {
        return false;
    }
    // A Delete key press to the window that has the keyboard focus.
    virtual void SendDeleteKey() {}
    // Where the pointer is, in screen pixels.
    virtual void PointerOnScreen(ASInt32& x, ASInt32& y) { x = y = 0; }
};

class CVqAVApp {
public:
    static constexpr unsigned kPollTimerId = 3;

    explicit CVqAVApp(CVqAVAppUi& ui);
    ~CVqAVApp();
    CVqAVApp(const CVqAVApp&) = delete;
    CVqAVApp& operator=(const CVqAVApp&) = delete;

    // The application object of this process, null when there is none.
    static CVqAVApp* Current();

    struct Options {
        std::vector<std::string> args;  // the command line, program first
        std::string binFolder;          // where the core and the renderer lie (the program's folder)
        std::string plugInFolder;       // the plug-in folder (binFolder + "plug_ins/")
        SingleInstanceChannel::Timeouts timeouts;
    };
    // 1: the program runs on; 0: it ends (a forwarded command line or a failure).
    ASInt32 InitInstance(const Options& options);
    // Tears down what InitInstance built (only when it finished).
    int ExitInstance();
    bool IsInitialised() const { return mInitialised; }
    // True when InitInstance ended because the first instance took the command line.
    bool Forwarded() const { return mForwarded; }

    // Raises a host notification; 0 when the dispatcher raised.
    ASBool Broadcast(ASInt32 number, std::initializer_list<AVNotificationValue> values = {});

    void ProcessCommandLine(const std::string& text);
    // Files dropped on the main frame: each opens (a PDF) or is converted,
    // as a file of the command line is.
    void ProcessDroppedFiles(const std::vector<std::string>& paths);
    // File > Open: every chosen file, in the dialog's order.
    void OnFileOpen();
    void RunForwardedCommandLine(const std::string& text);
    // Timer 3: takes a command line a later instance has forwarded.
    void PollSingleInstance(unsigned timerId);
    // At idle time: runs the pending registered timer.
    void OnIdle();

    CVqAVAppUi& Ui() { return mUi; }
    CVqAVRegistries& Registries() { return mRegistries; }
    CVqAVNotificationRegistry& Notifications() { return mNotifications; }
    PreferenceStore& Preferences() { return mPreferences; }
    CVqAVCoreBinding& Binding() { return mBinding; }
    CVqAVRenderer& Renderer() { return mRenderer; }
    CVqAVPlugInManager& PlugIns() { return mPlugIns; }
    SingleInstanceChannel& Channel() { return mChannel; }
    CVqAVDocTemplate& DocTemplate() { return mTemplate; }
    // The desktop's printers (CUPS), made at first use; tests put a printer
    // system of their own in place first.
    vq::print::PrinterSystem& Printers();
    void SetPrinters(std::unique_ptr<vq::print::PrinterSystem> printers) { mPrinters = std::move(printers); }
    // The main frame's logic and command table.
    CVqAVAppFrame& AppFrame() { return mAppFrame; }
    // The application's list of viewer menus, and every menu and item.
    CVqAVMenuList& Menus() { return mMenus; }
    // The one history of views across the open documents.
    ViewHistory& History() { return mHistory; }
    // The user's actions (a press of a key or button, a command) counted:
    // what one action changes in a document and what it records in the
    // document's undo history belong together. The window layer notes
    // every action; a command run without one counts as one too.
    ASUns32 ActionSerial() const { return mActionSerial; }
    void NoteUserAction();
    // The menu "GlobalMenu" of the selection commands, first in the list.
    void CreateGlobalMenu();
    // The recent-file list (the application menu shows it): paths of the
    // last documents opened or saved under a name, kept in the settings.
    static constexpr const char* kRecentFilesKey = "Software\\Velto5\\Velto PDF Professional\\Recent File List";
    static constexpr std::size_t kRecentFileCount = 4;
    const vq::ui::RecentFileList& RecentFiles() const { return mRecentFiles; }
    void AddToRecentFileList(const std::string& path);
    // Opens entry index of the list; an entry whose file cannot be opened
    // leaves the list.
    void OpenRecentFile(std::size_t index);
    // The program's own folder (ends with '/'), as InitInstance was given it.
    const std::string& BinFolder() const { return mBinFolder; }
    // The open documents in opening order, as 1005 and 1009 keep them.
    const std::vector<AVDoc>& Documents() const { return mDocuments; }
    // The identity under which the host registers its own notification procedures.
    void* Owner() { return &mOwnerTag; }

    // Opens a file as a viewer document (an open one comes forward) and
    // broadcasts 1005; null when it could not be opened.
    AVDoc OpenDocumentFile(const std::string& path);
    // The active document, null when none.
    CVqAVDoc* ActiveDocument() const;
    // The folder of the active document's file, where file dialogs that
    // name no folder of their own open; empty without one (no document, a
    // new or temporary one).
    std::string ActiveDocumentFolder() const;
    // Calls proc(document, client data) for each open document in order
    // until it answers 0.
    void EnumDocs(ASBool (*proc)(AVDoc doc, void* clientData), void* clientData);
    // The window layer reports that the active frame changed: 1007 for the
    // document whose frame was active, 1003 then 1006 for the new one.
    void OnFrameActivation(CVqAVDoc* activated, CVqAVDoc* deactivated);

    // The status bar and the navigation bar follow the active document.
    void RefreshBars();

    // Sets the application's active tool and hands it to every open document.
    void SetActiveTool(AVTool tool, ASBool persistent);

    // The progress monitor record of the active document and its client
    // data; null and null without an active document.
    ASProgressMonitor DocProgressMonitor(void** clientData);

    // 0 no form (or no document), 1 fillable fields, 2 an XFA form.
    static ASInt32 GetFormKind(const CVqAVDoc* doc);
    // The layout mode a document opens in: its catalog's PageLayout, else
    // the preference "kPrefAppDefaultPageLayout".
    ASInt32 InitialLayoutMode(const CVqAVDoc& doc);
    static ASInt32 LayoutModeFromName(const char* pageLayout);
    static ASInt32 LayoutModeFromPreference(ASInt32 preference);
    // The command id the main frame routes for a built-in command name; -1
    // for any other name.
    static ASInt32 CommandIdByName(const char* name);
    // The main frame's caption with doc active (null: none).
    static std::string FrameCaption(const CVqAVDoc* doc);
    // Runs the Document Properties dialog on the active document (nothing
    // without one), then shows the caption again: the title or the choice
    // to show it may have changed.
    void ShowDocumentProperties(ASInt32 startTab);

    // The application's own procedures for 1005, 1009, 1003, 1015 and 1039
    // (start-up registers them, shutdown takes them back).
    void RegisterOwnNotifications(bool doRegister);

    // How the update check reaches its service, and the desktop's file
    // associations (tests point both elsewhere before start-up).
    UpdateCheckSettings& UpdateSettings() { return mUpdateSettings; }
    FileAssociations& Associations() { return mAssociations; }
    // Start-up: the desktop entry refreshed when the program is the default
    // PDF viewer; false when it is not or the entry cannot be written.
    ASBool SetDefaultIcon();
    // Start-up: the update check when the schedule says one is due.
    void ScheduleUpdateCheck();
    // Start-up: the tooltips in the style "kPrefAppExtendedTooltips" asks for
    // (extended when it is not set).
    void ApplyTooltipPreference();
    // The last step of start-up: unless the user turned it off, offers to
    // make the program the default PDF and FDF viewer.
    void CheckDefaultViewer();
    // The update check and the default-viewer question: now when the start
    // opened no document, else once its first page has painted.
    void ScheduleStartTasks();
    // The main frame's close was accepted: the start's update check and
    // question still to come are dropped, as no frame will hold them.
    void OnMainFrameClosing();

private:
    CommandLineActions FileActions();
    void LoadRecentFiles();
    void SaveRecentFiles();
    bool ConvertAndOpen(const std::string& path);
    void CombineFiles(const std::vector<std::string>& paths);
    void ShowFormsBarFor(const CVqAVDoc& doc);

    static void OnDocumentOpened(AVDoc doc, void* clientData);
    static void OnDocumentClosed(AVDoc doc, void* clientData);
    static void OnDocumentActivated(AVDoc doc, void* clientData);
    static void OnPageViewChanged(AVPageView view, ASUns16 how, void* clientData);
    static void OnToolChanged(AVDoc doc, AVTool previous, AVTool next, void* clientData);

    CVqAVAppUi& mUi;
    CVqAVRegistries mRegistries;
    CVqAVNotificationRegistry mNotifications;
    PreferenceStore mPreferences;
    SingleInstanceChannel mChannel;
    CVqAVPlugInManager mPlugIns;
    CVqAVCoreBinding mBinding;
    CVqAVRenderer mRenderer;
    std::unique_ptr<vq::print::PrinterSystem> mPrinters;
    CVqAVDocTemplate mTemplate{*this};
    CVqAVAppFrame mAppFrame{*this};
    CVqAVMenuList mMenus{*this};
    ViewHistory mHistory{*this};
    vq::ui::RecentFileList mRecentFiles{kRecentFileCount};
    std::string mBinFolder;
    UpdateCheckSettings mUpdateSettings;
    FileAssociations mAssociations;
    std::vector<AVDoc> mDocuments;
    AVDoc mActiveDoc = nullptr;
    AVDoc mRecentDoc = nullptr;  // the most recently opened or activated
    bool mInitialised = false;
    bool mForwarded = false;
    bool mPollTimerSet = false;
    ASUns32 mActionSerial = 0;
    char mOwnerTag = 0;
};
