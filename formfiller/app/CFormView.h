#pragma once
// A form's view without its window: the open request it shows, the
// permissions read through the core, FDF files that open their PDF, the
// commands the frame routes to the active form with their update rules,
// e-mail, and the hand-over to the main program. The window layer
// (CChildView) gives it the viewer control and answers its questions.

#include <optional>
#include <string>
#include <vector>

#include "core/hft/VqBaseTypes.h"
#include "formfiller/app/CFormFillerApp.h"
#include "platform/ui/model/VqUiSaveChanges.h"

class CFormViewerControl;
class CFormwiseLog;

// What the view asks of its window.
class CFormViewUi {
public:
    enum class FileKind { LocatePdf, ImportFdf, ExportFdf, SaveAsPdf };

    virtual ~CFormViewUi() = default;
    // A box with an OK button.
    virtual void Message(const std::string& text) = 0;
    // A question with Yes and No: true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // The not-a-form dialog: true for Yes (open in the main program).
    virtual bool AskOpenInMainProgram() = 0;
    // The FDF's PDF is missing: true when the user will look for it.
    virtual bool AskLocatePdf(const std::string& text) = 0;
    // A file dialog of the kind: false when cancelled or nothing chosen.
    virtual bool ChooseFile(FileKind kind, std::string& path) = 0;
    // The zoom dialog starting with shown: the number entered, nullopt when
    // cancelled.
    virtual std::optional<double> AskZoom(double shown) = 0;
    // Closes the form's window once the running handler is done.
    virtual void CloseWindow() = 0;
    // Starts program with args (no shell, not waited for).
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) = 0;
    // "Save changes to NAME?" before a changed form goes.
    virtual vq::ui::SaveAnswer AskSaveChanges(const std::string& name) = 0;
    // The form is saved as another file now: what names it follows.
    virtual void DocumentSavedAs(const std::string& path, const std::string& fileName) = 0;
    virtual void CopyToClipboard(const std::string& text) = 0;
};

// Values kept for the whole run of the program, shared by every form.
struct FormwiseRunState {
    int documentsOpened = 0;
    bool titleBarOff = false;
    bool opacityRead = false;
    int opacity = 128;
};
// The program's one set.
FormwiseRunState& FormwiseRun();

// A command's state while a form is active; text for elements that show one.
struct FormViewCommandState {
    bool enabled = false;
    bool checked = false;
    std::optional<std::string> text;
};

// The message of a view command that arrives with no form active; nullptr
// for commands that show none.
const char* FormwiseNoViewText(int command);

// The zoom dialog: the value it starts with for a zoom percent, and the
// percent a value entered gives (nullopt: out of range, refused).
double FormwiseZoomDialogStart(double zoom);
std::optional<int> FormwiseZoomFromDialog(double value);
inline constexpr const char* kFormwiseZoomRangeText = "The value of the magnification must be between 12.5% and 1600%.";

// The tool name a tool command writes to the control; nullptr for ids that
// are no tool.
const char* FormwiseToolName(int command);

// Whether a path takes the FDF way: its last three characters are "fdf" in
// any case.
bool FormwiseIsFdfPath(const std::string& path);

// The permission bits of the PDF at path opened with password through the
// core; nullopt when they cannot be read.
std::optional<ASInt32> FormwiseReadPermissions(const std::string& path, const std::string& password);

// The main program: "exepath" of the machine's install key, read without
// write access, else VeltoPDF beside this program.
std::string FormwiseMainProgramPath();

inline constexpr const char* kFormwiseMailBody = "This document was sent from Velto PDF Formwise.\nRegards,\nVelto Team";

class CFormView {
public:
    CFormView(CFormViewerControl& control, CFormViewUi& ui, const CFormwiseLog* log, FormwiseRunState& run);

    // Opens the request's file: a PDF with its permissions, an FDF through
    // its PDF. A file that does not open closes the window. A changed form
    // shown already asks first, and stays when the person keeps it.
    void Open(const OpenRequest& request);
    // Closes the control's document as it is (the window is going).
    void Close();
    // Whether the form may go: unchanged, or changed and then saved or let
    // go at the question; false keeps it (Cancel, or a save that failed).
    bool MayClose();
    // The fields hold other values than when the form was opened or last
    // saved.
    bool IsModified() const;
    // Saves the form over its file; a failure is shown, naming the file,
    // and the form stays as it was.
    bool Save();

    // A command the frame routed to the active form; false for ids the view
    // does not take.
    bool RunCommand(int command);
    // The command's state while this form is active; nullopt leaves it as
    // the frame's rule set it.
    std::optional<FormViewCommandState> Update(int command) const;

    // Starts the main program on path; a failure is shown and answered false.
    bool TransferToMainProgram(const std::string& path);

    bool DocumentOpen() const { return mDocumentOpen; }
    int RequestId() const { return mRequestId; }
    const std::string& DocumentPath() const { return mDocumentPath; }
    // The PDF shown (the FDF's PDF for an FDF).
    const std::string& PdfPath() const { return mPdfPath; }
    const std::string& FileName() const { return mFileName; }
    ASInt32 Permissions() const { return mPermissions; }
    int CurrentTool() const { return mCurrentTool; }
    int Zoom() const { return mZoom; }
    int Rotation() const { return mRotation; }
    int Layout() const { return mLayout; }
    int CurrentPage() const { return mCurrentPage; }
    int PageCount() const { return mPageCount; }
    bool HighlightOn() const { return mHighlightOn; }
    bool BookmarksShown() const { return mBookmarksShown; }
    // Mail is on for the run: the start-up found the mail program.
    void SetMailOn(bool on) { mMailOn = on; }
    // The page, page count and zoom read again from the control.
    void ReadControlState();

    // Filling is allowed: permissions not read (-1), or bit 0x08 or 0x20.
    bool FillAllowed() const;

private:
    bool OpenFormDataFile();
    // The fields' values as they stand (each widget's name, value and
    // choices), to tell whether they changed.
    std::vector<std::string> FieldValues() const;
    void ReportSaveFailure(const std::string& path);
    void ApplyLayout(int command);
    void SelectTool(int command);
    void Zoom(int command);
    void ZoomDialog();
    void Navigate(int command);
    void SaveAs();
    void OpenForEditing();
    void Mail();
    void ImportData();
    void ExportData();
    void ResetData();
    bool ToolOffered(int command) const;
    void Log(int line, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    CFormViewerControl& mControl;
    CFormViewUi& mUi;
    const CFormwiseLog* mLog;
    FormwiseRunState& mRun;

    bool mDocumentOpen = false;
    int mCurrentTool = 32861;
    int mToolCount = -1;
    int mZoomTool = 32865;
    int mMarkupTool = 32958;
    int mSelectTool = 32867;
    int mZoom = 100;
    int mPageCount = 0;
    int mCurrentPage = 0;
    bool mHighlightOn = true;
    bool mBookmarksShown = false;
    int mHighlightOpacity = 0;
    int mRotation = 0;
    int mLayout = 32928;
    int mRequestId = -1;
    std::string mDocumentPath;
    std::string mPdfPath;
    std::string mFileName;
    std::string mPassword;
    int mOrigin = 0;
    ASInt32 mPermissions = -1;
    bool mMailOn = false;
    std::vector<std::string> mSavedValues;
};
