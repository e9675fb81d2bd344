#pragma once
// The main program's windows: the application's CVqAVAppUi over the frame
// kit. Documents are tabs of the frame's notebook, in tab groups, each
// holding a view of its document; the status bar carries the progress
// element of long operations. Every command the frame receives (menus, the
// ribbon, the tab menu, the information bar) runs through the application
// frame's command table, which also decides what is enabled; Escape sets the
// flag long operations poll, and files dropped on the frame open.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/app/CVqAVApp.h"
#include "platform/ui/VqUiCommonDialogs.h"

class wxCursor;
class wxEventFilter;
class wxMenu;
class wxPanel;
class wxRegion;
class wxStaticBitmap;
class wxStaticText;
class wxWindow;

namespace vq::ui {
class MainFrame;
class ProgressPane;
}  // namespace vq::ui

class CVqAVBarsUi;
class CVqAVStatusBarUi;

class CVqAVFrameUi : public CVqAVAppUi {
public:
    // Command ids of the File commands.
    static constexpr int kCmdFileOpen = CVqAVAppFrame::kCmdFileOpen;
    static constexpr int kCmdFileSave = CVqAVAppFrame::kCmdFileSave;
    static constexpr int kCmdFileSaveAs = CVqAVAppFrame::kCmdFileSaveAs;
    // The status bar pane that carries the progress element.
    static constexpr int kProgressPane = 1;

    CVqAVFrameUi();
    ~CVqAVFrameUi() override;

    // The application the windows report to; set once it exists.
    void Attach(CVqAVApp& app) { mApp = &app; }
    vq::ui::MainFrame* Frame() const { return mFrame; }
    // The information bar (a docked pane) and its Options button.
    wxPanel* InfoBar() const { return mInfoBar; }
    wxWindow* InfoOptionsButton() const { return mInfoOptions; }
    // The menu the information bar's Options button opens.
    void BuildInfoOptionsMenu(wxMenu& menu) const;
    // The context menu of a tab: Close, then the tab group commands the
    // document's place allows.
    void BuildTabMenu(wxMenu& menu, unsigned allowed) const;
    // The document a tab shows, null for another window.
    CVqAVDoc* DocumentOf(wxWindow* tab) const;
    wxWindow* TabOf(const CVqAVDoc& doc) const;
    // The status bar's windows and the navigation and review bars'.
    CVqAVStatusBarUi* StatusBarUi() const { return mStatusUi.get(); }
    CVqAVBarsUi* BarsUi() const { return mBarsUi.get(); }
    // Has the ribbon's elements ask the command table for their states now
    // (they ask at idle time otherwise).
    void UpdateCommands();
    // Asked to end from outside (a termination signal): each call closes the
    // newest popup menu with nothing chosen or, with none shown, ends the
    // newest modal dialog as its Cancel would; with neither left it closes
    // the frame without asking and answers true. The frame never goes while
    // a menu or a modal dialog runs its loop, since that would destroy
    // windows its caller still works on.
    bool CloseForTermination();

    void AlertNote(const std::string& text) override;
    void MessageBox(const std::string& text, const std::string& caption, bool error) override;
    bool CreateMainFrame() override;
    void* MainWindow() override;
    void ShowMainFrame() override;
    void CloseMainFrame() override;
    void BringToFront() override;
    void SetTimer(unsigned id, unsigned intervalMs, std::function<void(unsigned)> proc) override;
    void SetWatchTimer(unsigned id, unsigned intervalMs, std::function<void(unsigned)> proc) override;
    void KillTimer(unsigned id) override;
    bool MouseIsDown() override;
    bool ChooseFilesToOpen(std::vector<std::string>& paths) override;

    bool CreateDocumentFrame(CVqAVDoc& doc) override;
    void ActivateDocumentFrame(CVqAVDoc& doc) override;
    void DestroyDocumentFrame(CVqAVDoc& doc) override;
    void DocumentTitleChanged(CVqAVDoc& doc) override;
    bool RunPasswordDialog(ASInt16 mode, const std::string& prompt, std::string& password) override;
    bool ChooseSavePath(const std::string& suggested, std::string& path) override;
    AVSaveAnswer AskSaveChanges(const std::string& name) override;

    void UpdateProgress(const CVqASProgressMonitor& state) override;
    int ProgressElementWidth() override;
    int StatusTextWidth(const std::string& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    AVModifierKeys ModifierKeys() override;
    bool MiddleButtonIsDown() override;
    void Beep() override;
    AVCursor Cursor(const AVCursorSpec& spec) override;
    AVCursor SetCursor(AVCursor cursor) override;
    AVCursor CurrentCursor() override;
    AVCursor CursorFromImage(const ASUns8* rgba, int width, int height, int hotX, int hotY) override;
    void ReleaseCursor(AVCursor cursor) override;

    std::unique_ptr<UpdateProgressWindow> OpenUpdateProgress() override;
    void ShowUpdateOffer(const UpdateOffer& offer, ASCab preferences) override;
    void ShowNoUpdate() override;
    bool AskMakeDefaultViewer(bool& always) override;
    void ShowPreferences(ASInt32 startPanel) override;
    void ShowAbout() override;
    void ShowPrintDialog() override;
    void ShowDocumentProperties(ASInt32 startTab) override;
    void SetExtendedTooltips(bool on) override;
    bool SetClipboardText(const std::string& text) override;
    bool GetClipboardText(std::string& text) override;
    bool SetClipboardImage(ASInt32 width, ASInt32 height, const unsigned char* pixels, ASInt32 stride) override;
    void SendDeleteKey() override;
    void PointerOnScreen(ASInt32& x, ASInt32& y) override;

    void SetFrameCaption(const std::string& caption) override;
    void ShowFormsInfoBar(ASInt32 kind) override;
    void HideInfoBar() override;

    void SetColorScheme(ASInt32 style) override;
    void ToggleFullScreen() override;
    unsigned AllowedTabGroupCommands() override;
    bool RunTabGroupCommand(ASInt32 command) override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
    bool StartProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input) override;
    bool OpenWithDesktop(const std::string& target) override;
    bool RunGoToDialog(ASCab cab) override;
    bool RunWebLinkDialog(ASCab cab) override;
    bool RunGoToRemoteDialog(CosObj action) override;
    bool ChooseFileToLaunch(std::string& path) override;
    bool ChooseFileForPlugIn(const AVFileDialogRec& dialog, std::string& path) override;
    bool ChooseFilesForPlugIn(const AVFileDialogRec& dialog, std::vector<std::string>& paths) override;
    // A plug-in's file dialog record as the dialog's options.
    vq::ui::FileDialogOptions PlugInDialogOptions(const AVFileDialogRec& dialog) const;
    bool ChooseFolderForPlugIn(const std::string& title, std::string& path) override;
    CVqObjPropsSheetWindow* ObjPropsSheet(bool create) override;
    std::string FrameLayout() override;
    void LoadFrameLayout(const std::string& text) override;
    std::string TabGroups() override;
    void LoadTabGroups(const std::string& text) override;

    // Alerts, menus and keys of the viewer (CVqAVFrameUiServices.cpp).
    ASInt32 RunAlert(const AVAlertRequest& alert) override;
    bool SetAccelerators(const std::vector<AVAccelerator>& table) override;
    void PopUpMenu(AVMenu menu, ASInt32 x, ASInt32 y) override;
    ASInt32 TrackPopupMenu(AVMenu menu, ASInt32 x, ASInt32 y) override;
    bool InstallDialogKeyHook() override;
    ASInt32 RemoveDialogKeyHook() override;

private:
    void BuildRibbon();
    void BuildInfoBar();
    // The frame's commands and their states go to the command table.
    void RouteCommands();
    CVqAVCommandTable* Commands() const;
    void OnFrameClose(bool canVeto, bool& veto);
    // Reports the tab that is current now, when it changed.
    void SyncActiveFrame();
    // Gives the keys back to the active document's page: after a command
    // of the ribbon, a change of its tab or of the document's tab, typing
    // and the page's keys go to the page again. With fromRibbon, only when
    // the ribbon holds the focus (a window the command opened keeps it).
    void FocusActiveView(bool fromRibbon);
    void RemoveProgressElement();
    // Hands the bars' windows to their models (or takes them back).
    void AttachBars(bool attach);

    CVqAVApp* mApp = nullptr;
    // Notes each of the user's actions with the application.
    std::unique_ptr<wxEventFilter> mActions;
    vq::ui::MainFrame* mFrame = nullptr;
    std::map<wxWindow*, CVqAVDoc*> mTabs;
    CVqAVDoc* mActive = nullptr;
    vq::ui::ProgressPane* mProgress = nullptr;
    std::unique_ptr<CVqAVStatusBarUi> mStatusUi;
    std::unique_ptr<CVqAVBarsUi> mBarsUi;
    wxPanel* mInfoBar = nullptr;
    wxStaticBitmap* mInfoIcon = nullptr;
    wxStaticText* mInfoText = nullptr;
    wxWindow* mInfoOptions = nullptr;
    ASInt32 mInfoKind = 0;
    std::vector<std::unique_ptr<wxCursor>> mCursors;
    std::map<int, wxCursor*> mCursorByShape;
    std::map<std::string, wxCursor*> mCursorByIcon;
    wxCursor* mCurrentCursor = nullptr;
    // Plug-ins' picture cursors released while current, dropped when
    // another cursor is set.
    std::vector<wxCursor*> mReleasedCursors;
};

// The union of count rectangles as a region; false when a union failed (the
// region then holds the rectangles joined so far).
ASBool RgnFromRectList(const AVDevRect* rects, int count, wxRegion& region);
