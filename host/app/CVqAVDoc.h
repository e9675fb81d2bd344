#pragma once
// The viewer document: one per open PDF, holding the core document through
// which everything reads and writes the file, with its selection, its active
// and previous tool, its progress state, its property cab and its undo
// history. The document template (CVqAVDocTemplate) makes and destroys it
// and asks the window layer for its frame; plug-ins hold it as an AVDoc.
//
// Every core call of opening and saving is caught here and shown to the user
// as one message; nothing raised leaves these operations.

#include <memory>
#include <string>

#include "core/hft/VqTypes.h"
#include "host/app/CVqASProgressMonitor.h"
#include "host/viewer/CVqAVPageViewSite.h"

class CVqAVApp;
class CVqAVPageView;
class CVqAVUndoManager;

class CVqAVDoc : public CVqAVPageViewSite {
public:
    explicit CVqAVDoc(CVqAVApp& app);
    ~CVqAVDoc();
    CVqAVDoc(const CVqAVDoc&) = delete;
    CVqAVDoc& operator=(const CVqAVDoc&) = delete;

    AVDoc Handle() { return reinterpret_cast<AVDoc>(this); }
    CVqAVApp& App() const { return mApp; }

    // The framework's operations.
    // Always true for a temporary document; else the core document's
    // modified flag (false without one, or when asking raises).
    bool IsModified() const;
    void SetModifiedFlag(bool modified) { mFrameworkModified = modified; }
    // Opens path (or adopts the template's pending core document) with up
    // to four password prompts; false, after one message, when it cannot.
    bool OnOpenDocument(const std::string& path);
    // A full save to path; false, after one message, when it failed (the
    // document then keeps its path and temporary flag).
    bool OnSaveDocument(const std::string& path);
    // Closes the core document (1009 follows); kept when it cannot be closed.
    void DeleteContents();
    // The frame is about to close: 1008, then the selection is cleared.
    void PreCloseFrame();

    // File > Save (command 57603): Save As for a temporary document, a full
    // save when the security settings changed, else an incremental save.
    // False when nothing was saved.
    bool OnFileSave();
    // Whether Save is offered: a temporary or modified document.
    bool CanSave() const;
    // The framework's Save As: asks for a path, saves there and takes it as
    // the document's path; false when cancelled or failed.
    bool DoSaveAs();

    PDDoc GetPDDoc() const { return mPDDoc; }
    CVqASProgressMonitor& GetProgressBar() { return mProgress; }
    void* ProgressClientData() { return &mProgressClientWord; }
    bool IsTemporary() const { return mTemporary; }
    // Stores the flag and empties the path name.
    void SetTemporary(bool temporary);
    const std::string& GetPathName() const { return mPathName; }
    // Sets the path and the title (its file name).
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return mTitle; }
    ASCab GetPropertyCab() const { return mPropertyCab; }
    CVqAVUndoManager& GetUndoManager() { return *mUndo; }

    // The document's first view, null while it has no frame.
    CVqAVPageView* GetPageView() const { return mPageView.get(); }
    CVqAVPageView& CreatePageView();
    void DestroyPageView();

    // Selection and tools.
    ASAtom GetSelectionType();
    void* GetSelection() const { return mSelectionData; }
    ASBool SetSelection(ASAtom type, void* data, ASBool highlight);
    ASBool ClearSelection(ASBool highlight);
    // Edit > Copy (command 57634) through the selection's server.
    void CopySelection();
    // After a change of the document's pages (inserted, deleted, moved,
    // replaced, turned or cropped): the find bar's search of it ends and a
    // selection of page text goes, as both name their words by page number
    // and place and would now mark other words.
    void DropPageTextMarks();
    AVTool GetActiveTool() const { return mActiveTool; }
    AVTool GetPrevTool() const { return mPrevTool; }
    ASBool SetActiveTool(AVTool tool, ASBool persistent);

    // Performs the action and then the chain of its "Next" entries; an
    // action met a second time ends the chain, so a cycle does not run for
    // ever.
    void PerformAction(CosObj action);

    // -1 until the application has examined the document's form.
    ASInt32 FormKind() const { return mFormKind; }
    void SetFormKind(ASInt32 kind) { mFormKind = kind; }
    bool FormsNoticeDismissed() const { return mFormsNoticeDismissed; }
    void SetFormsNoticeDismissed(bool dismissed) { mFormsNoticeDismissed = dismissed; }

    // The core's authorization procedure of files opened with a password
    // prompt (client data: the CVqAVApp): up to four tries of the prompt,
    // each password tried for owner access, then for opening.
    static ASBool PasswordProc(PDDoc pdDoc, void* app);

    // What its page view needs, from the application.
    PDDoc ViewPDDoc() const override { return mPDDoc; }
    CVqAVRenderer& ViewRenderer() override;
    AVTool ViewActiveTool() const override { return mActiveTool; }
    AVTool ViewDefaultTool() override;
    void ViewSetActiveTool(AVTool tool) override { SetActiveTool(tool, 1); }
    AVAnnotHandler ViewAnnotHandler(ASAtom subtype) override;
    std::vector<PageViewProc> ViewProcs(PageViewProcKind kind) override;
    void ViewBroadcast(ASInt32 number, std::initializer_list<VqNotificationValue> values) override;
    void ViewRecordHistory(CVqAVPageView& view, ASInt32 reason) override;
    void ViewLeavingHistory(CVqAVPageView& view) override;
    void ViewHistoryStep(bool forward) override;
    bool ViewIsFront() const override;
    ASUns16 ViewModifiers() override;
    bool ViewButtonDown() override;
    void ViewSetArrowCursor() override;
    AVMenuItem ViewTrackMenu(AVMenu menu, ASInt32 screenX, ASInt32 screenY) override;
    void ViewContextMenu(CVqAVPageView& view, ASInt32 x, ASInt32 y) override;
    void ViewInitialised(CVqAVPageView& view) override;
    void ViewFirstPagePainted() override;
    void ViewReportLater(CVqAVPageView& view, const std::string& text) override;
    void ViewHoverConnector(CVqAVPageView& view, CosObj annot, bool show) override;

private:
    void SaveInPlace();
    void ShowLastError(const char* fallback);

    CVqAVApp& mApp;
    CVqASProgressMonitor mProgress;
    ASCab mPropertyCab = nullptr;
    bool mTemporary = false;
    PDDoc mPDDoc = nullptr;
    void* mSelectionData = nullptr;
    AVSelectionServer mSelectionServer = nullptr;
    AVTool mPrevTool = nullptr;
    ASBool mPrevToolPersistent = 0;
    AVTool mActiveTool = nullptr;
    ASBool mActiveToolPersistent = 0;
    ASInt32 mProgressClientWord = 0;
    std::unique_ptr<CVqAVUndoManager> mUndo;
    bool mFormsNoticeDismissed = false;
    ASInt32 mFormKind = -1;

    std::string mPathName;
    std::string mTitle;
    bool mFrameworkModified = false;
    std::unique_ptr<CVqAVPageView> mPageView;
};
