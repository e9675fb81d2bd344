#pragma once
// Formwise's viewer control without its window: one open document shown by
// the main program's page view (CVqAVPageView, its page cache and the
// renderer), the members the form windows call and the two events they
// follow. The field tool fills the form through vq::formfields, which sets
// each value and writes its widgets' appearances. The window layer
// (CFormViewerControlUi) gives the view its window and asks the user where
// a window is needed; every member works without one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "formfiller/viewer/fields/FieldTextEdit.h"
#include "formfiller/viewer/fields/FormFields.h"
#include "host/viewer/CVqAVPageViewSite.h"
#include "host/viewer/CVqAVPageViewWindow.h"

class CVqAVPageView;
class CVqAVRenderer;

namespace vq::print {
class PrintDevice;
}

// The document-information object: eight texts, read by number 1 to 8.
class CFormDocumentInfo {
public:
    enum Item : int { kTitle = 1, kAuthor, kSubject, kKeywords, kCreator, kProducer, kCreationDate, kModDate };
    // The text of item 1 to 8; empty for any other number.
    std::string Get(int item) const;
    void Set(int item, std::string text);

private:
    std::string mTexts[8];
};

// What the control asks of its window.
class CFormViewerWindow {
public:
    virtual ~CFormViewerWindow() = default;
    // A window for the view, made when a document opens; null detaches it.
    virtual void ShowView(CVqAVPageView* view) = 0;
    virtual void ShowFindBox() = 0;
    // Where to print: false when the user cancelled. Empty printer means
    // a file, named by path.
    virtual bool ChoosePrintTarget(std::string& printer, std::string& path) = 0;
    virtual void Message(const std::string& text) = 0;
    // A combo box's list at a window point: the index chosen, -1 for none.
    virtual int ChooseFromList(const std::vector<std::string>& items, AVDevPoint client) = 0;
    // A context menu at the pointer: the index of the item chosen, -1 for
    // none. An item with an empty text is a separator.
    struct MenuItem {
        std::string text;
        bool enabled = true;
    };
    virtual int ChooseFromMenu(const std::vector<MenuItem>& items) = 0;
    // The desktop's clipboard as text, or its primary selection (what was
    // last selected anywhere); false when it holds no text.
    virtual bool ClipboardText(std::string& text, bool primary) = 0;
    virtual bool SetClipboardText(const std::string& text) = 0;
};

// The editing commands of a focused text field, as the keys and the context
// menu of any text box give them.
enum class FieldEdit { Undo, Redo, Cut, Copy, Paste, PastePrimary, Delete, SelectAll };

class CFormViewerControl : public CVqAVPageViewSite {
public:
    // The child window id the form windows bind the events by.
    static constexpr int kControlId = 57682;
    // Events, by their ids.
    static constexpr int kViewChanged = 3;
    static constexpr int kPageChanged = 4;

    // The renderer must stay loaded while the control lives.
    explicit CFormViewerControl(CVqAVRenderer& renderer);
    ~CFormViewerControl() override;
    CFormViewerControl(const CFormViewerControl&) = delete;
    CFormViewerControl& operator=(const CFormViewerControl&) = delete;

    void SetWindow(CFormViewerWindow* window) { mWindow = window; }
    // Events 3 and 4 go to the sink (its answer is the events' BOOL result).
    void SetEventSink(std::function<bool(int event)> sink) { mSink = std::move(sink); }

    // The members.
    std::int32_t GetPageCount() const;
    std::int32_t GetCurrentPage() const;
    void SetRotation(std::int16_t quarterTurns);
    // The magnification in percent, less one: the caller adds the one back.
    std::int32_t GetZoomLevel() const;
    // 0 actual size, 1 fit page, 2 fit width, anything else percent.
    void SetZoomLevel(std::int32_t level);
    // Refused (false) for names the control does not offer.
    bool SetCurrentTool(const std::string& name);
    std::int16_t GetHighlightAlpha() const { return mHighlightAlpha; }
    void SetHighlightAlpha(std::int16_t alpha);
    CFormDocumentInfo GetDocumentInfo() const;
    bool GetHasFormFields() const;
    bool OpenDocument(const std::string& path, const std::string& password);
    void SetViewSwitch17(std::int16_t) {}
    void ShowBookmarksPane(std::int16_t show) { mBookmarksShown = show != 0; }
    void SetViewSwitch19(std::int16_t) {}
    void GoToPageIndex(std::int32_t index);
    void CloseDocument();
    bool GoForwardView();
    bool GoBackView();
    void SetPageLayout(std::int32_t continuous, std::int16_t columns);
    void ShowFindDialog();
    bool CanGoForwardView() const;
    bool CanGoBackView() const;
    void PrintDocument();
    std::int16_t GetToolCount() const;
    std::string GetToolName(std::int16_t index) const;
    bool ExportFormData(const std::string& fdfPath);
    bool ImportFormData(const std::string& fdfPath);
    // False when the file could not be written (LastError says why); the
    // document keeps its file then.
    bool SaveDocumentAs(const std::string& path);
    bool SaveDocument();
    void SetViewSwitch53(std::int16_t) {}
    void SetFormTitleBar(std::int16_t show) { mFormTitleBar = show != 0; }
    std::string RunScript(const std::string& script);
    void ShowDocumentScripts() {}
    void ShowScriptConsole() {}

    // Beyond the members: what the window and the tests reach.
    // Draws the fields of a form that leaves their drawing to readers, so
    // the view shows every value from the start; true when it drew.
    bool SettleFieldAppearances();
    PDDoc Document() const { return mPDDoc; }
    CVqAVPageView* View() const { return mView.get(); }
    const std::string& CurrentToolName() const { return mToolName; }
    // Prints every page to device; empty when the job went through, else why.
    std::string PrintTo(vq::print::PrintDevice& device);
    // The last save's or form-data operation's failure, empty after success.
    const std::string& LastError() const { return mLastError; }
    // The field the field tool edits, and its text while typed.
    const std::optional<vq::formfields::FieldWidget>& FocusField() const { return mFocus; }
    // The caret and selection of the focused text field; null when no text
    // field has the focus.
    const vq::formfields::FieldTextEdit* FieldEditing() const { return EditingText() ? &mEdit : nullptr; }
    // Copy Text: the words the select tool was last dragged over, shown
    // inverted until another drag, another tool or the document's close;
    // their text as a copy puts it on the clipboard, empty when none are.
    std::string SelectedText() const;
    bool HasTextSelection() const { return mTextSelection != nullptr; }
    // Looks for text (a word or a phrase, across lines too) from the page in
    // view on, without regard to case; true when found (the words are
    // marked and shown). A search that finds nothing marks nothing.
    bool FindNext(const std::string& text, bool forward);
    // The page of the words the last find marked (-1 when none) and their boxes.
    ASInt32 FindHitPage() const { return mFindHitPage; }
    const std::vector<vq::formfields::FieldRect>& FindHits() const { return mFindHits; }

    // The view's site.
    PDDoc ViewPDDoc() const override { return mPDDoc; }
    CVqAVRenderer& ViewRenderer() override { return mRenderer; }
    AVTool ViewActiveTool() const override;
    AVTool ViewDefaultTool() override;
    void ViewSetActiveTool(AVTool tool) override;
    AVAnnotHandler ViewAnnotHandler(ASAtom subtype) override;
    std::vector<PageViewProc> ViewProcs(PageViewProcKind kind) override;
    void ViewBroadcast(ASInt32 number, std::initializer_list<VqNotificationValue> values) override;
    void ViewRecordHistory(CVqAVPageView& view, ASInt32 reason) override;
    // Nothing: the history holds the view the form opened at from the start.
    void ViewLeavingHistory(CVqAVPageView&) override {}
    void ViewHistoryStep(bool forward) override;
    bool ViewIsFront() const override { return true; }
    ASUns16 ViewModifiers() override { return mModifiers ? mModifiers() : 0; }
    bool ViewButtonDown() override { return mButtonDown ? mButtonDown() : false; }
    void ViewSetArrowCursor() override {}
    AVMenuItem ViewTrackMenu(AVMenu, ASInt32, ASInt32) override { return nullptr; }
    // On a text field: its context menu (the field takes the focus first).
    void ViewContextMenu(CVqAVPageView& view, ASInt32 x, ASInt32 y) override;
    void ViewInitialised(CVqAVPageView&) override {}
    void ViewFirstPagePainted() override {}
    void ViewReportLater(CVqAVPageView& view, const std::string& text) override;
    void ViewHoverConnector(CVqAVPageView&, CosObj, bool) override {}

    // The pointer's state, from the window layer; middleDown tells a click
    // of the middle button, which pastes the primary selection into a field.
    void SetPointerState(std::function<ASUns16()> modifiers, std::function<bool()> buttonDown,
                         std::function<bool()> middleDown = {})
    {
        mModifiers = std::move(modifiers);
        mButtonDown = std::move(buttonDown);
        mMiddleDown = std::move(middleDown);
    }

    // The field tool's steps, as clicks and keys reach it (device
    // coordinates of the view's active page; a click's count, 2 for a
    // double click). Keys without modifiers take the pointer state's.
    bool FieldClick(ASInt32 x, ASInt32 y, ASInt16 clicks = 1);
    bool FieldKey(ASUns16 key);
    bool FieldKey(ASUns16 key, ASUns16 modifiers);
    // An editing command for the focused text field: true when one has the
    // focus and so takes the command (done or not), false when none has.
    bool FieldEditCommand(FieldEdit edit);
    // Whether the command would do something now (for the context menu).
    bool CanFieldEdit(FieldEdit edit) const;

private:
    struct Tool;
    struct HistoryEntry {
        ASInt32 page = 0;
        ASInt32 fitMode = 0;
        double zoom = 1;
        ASInt32 layout = 0;
        ASInt32 rotation = 0;
        bool operator==(const HistoryEntry&) const = default;
    };

    void MakeTools();
    HistoryEntry Here() const;
    void Apply(const HistoryEntry& entry);
    void Fire(int event);
    // Sets the focus field (nullopt drops it) and repaints.
    void Focus(std::optional<vq::formfields::FieldWidget> field);
    void FocusNext(bool backward);
    // A row of a list that allows several choices clicked: Control adds or
    // removes it, Shift takes the rows from the last one clicked.
    void ChooseListRow(const vq::formfields::FieldWidget& w, ASInt32 index, ASUns16 modifiers);
    // After a value changed: the focus field read again and the page drawn.
    void ValueChanged(const vq::formfields::FieldWidget& widget, bool ok, const std::string& error);
    // The focus field read again after the whole form changed.
    void FocusReread();
    // Whether the focus field takes typed text.
    bool EditingText() const;
    // The focused text's layout made again, and scrolled to the caret.
    void Relayout();
    // Scrolls the focused text so the caret shows; repaints when asked.
    void CaretMoved(bool repaint = true);
    // Stores the edited text as the field's value.
    void StoreEdit();
    // The caret stop (or, for a character, the one it begins at) nearest a
    // page point of the focused text; lean says it ends a wrapped line.
    std::size_t StopAt(double px, double py, bool character, bool* lean = nullptr) const;
    // The line of the layout a caret stop lies on: where a line wraps, the
    // next one's start, or the end of the wrapped one when it leans back.
    std::size_t LineOf(std::size_t stop, bool lean) const;
    // The caret's point in the appearance's space, before scrolling.
    bool CaretPoint(std::size_t stop, double* x, std::size_t* line) const;
    void Repaint();
    // Takes selection (owned) as the kept text selection, or none.
    void KeepTextSelection(PDTextSelect selection);
    static void DrawTextSelection(AVPageView view, AVDevRect* update, void* clientData);
    // No words marked, and the next search starts anew; repaints.
    void ClearFindHits();
    bool Save(const std::string& path, bool full);
    // The focus field found again in the document as a save left it.
    void RefindFocus();
    // The highlight behind each widget, and the focus frame with the caret.
    static void DrawWidget(AVAnnotHandler handler, CosObj annot, AVPageView view, void* update);
    static void DrawFocus(AVPageView view, AVDevRect* update, void* clientData);

    CVqAVRenderer& mRenderer;
    CFormViewerWindow* mWindow = nullptr;
    std::function<bool(int)> mSink;
    std::function<ASUns16()> mModifiers;
    std::function<bool()> mButtonDown;
    std::function<bool()> mMiddleDown;

    PDDoc mPDDoc = nullptr;
    std::string mPath;
    std::unique_ptr<CVqAVPageView> mView;
    std::vector<std::unique_ptr<Tool>> mTools;
    std::string mToolName = "Hand Tool";
    struct WidgetHandler;
    std::unique_ptr<WidgetHandler> mWidgetHandler;
    std::int16_t mHighlightAlpha = 0;
    bool mBookmarksShown = false;
    bool mFormTitleBar = true;
    std::string mLastError;

    std::vector<HistoryEntry> mHistory;
    std::size_t mHistoryAt = 0;
    bool mReplaying = false;
    ASInt32 mLastPage = -1;

    std::optional<vq::formfields::FieldWidget> mFocus;
    // The focused text field: its caret and selection, where its text
    // stands, and how far it is scrolled to keep the caret in view (drawn,
    // while scrolled, from a drawing of its own).
    vq::formfields::FieldTextEdit mEdit;
    std::optional<vq::formfields::FieldTextLayout> mLayout;
    double mScrollX = 0;
    double mScrollY = 0;
    bool mCaretLeans = false;  // the caret stands at the end of a wrapped line
    std::unique_ptr<vq::formfields::FieldDrawing> mScrolled;
    bool mScrolledStale = true;
    PDTextSelect mTextSelection = nullptr;
    ASUns16 mPendingHigh = 0;  // the first half of a character beyond 16 bits
    ASInt32 mListAnchor = -1;  // the focused list's row a Shift+click ranges from
    ASInt32 mListCursor = -1;  // and the row Space turns on or off
    std::string mFindText;
    ASInt32 mFindPage = -1;
    ASInt32 mFindWord = -1;
    ASInt32 mFindHitPage = -1;  // the words found, drawn marked
    std::vector<vq::formfields::FieldRect> mFindHits;
};
