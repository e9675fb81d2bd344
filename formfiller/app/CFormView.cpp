/*
 * Runs one form window: it opens a PDF, or the PDF an FDF file names with its data imported, in
 * the viewer control and turns command numbers into control calls. Open sets the paths,
 * permissions and open flag, then takes a snapshot of the field values; IsModified compares with
 * it and a successful save renews it. RunCommand carries a command out, and Update tells from the
 * same members whether it is enabled or checked. Both depend on mDocumentOpen, so before a
 * successful Open nothing runs or is enabled. What must outlast one window lives in the shared run
 * state.
 */
#include "formfiller/app/CFormView.h"

#include <cmath>
#include <cstdarg>

#include <strings.h>

#include "core/hft/VqHFTCall.h"
#include "formfiller/app/CFdfFileCheck.h"
#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/app/CFormwiseLog.h"
#include "formfiller/app/CFormwisePaths.h"
#include "formfiller/viewer/CFormViewerControl.h"
#include "formfiller/viewer/fields/FormFields.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVCorePath.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysMail.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysSettings.h"

using namespace vq::hft;

namespace {

constexpr const char* kFvViewSrc = "ChildView.cpp";
constexpr const char* kFvMainProgramValue = "exepath";
constexpr const char* kFvMainProgramName = "VeltoPDF";
// Bits tested in the mask that VqPDDocGetPermissions returns. A mask of 0 grants none of them, and
// -1 has all bits set.
constexpr ASInt32 kFvPermPrint = 0x04;
constexpr ASInt32 kFvPermModify = 0x08;
constexpr ASInt32 kFvPermFill = 0x20;
// The kind of access asked for and the kind granted are two separate sets of values: the first
// pair goes into VqPDDocAuthorize, the second is tested in its answer.
constexpr ASInt32 kFvAuthUser = 1;
constexpr ASInt32 kFvAuthOwner = 2;
constexpr ASInt32 kFvGrantedOpen = 1;
constexpr ASInt32 kFvGrantedOwner = 2;

struct FvToolName {
    int command;
    const char* name;
};
// The names must match those the control reports letter for letter, because ToolOffered compares
// them as text. A command that is not listed counts as no tool.
constexpr FvToolName kFvToolNames[] = {
    {kFwCmdHand, "Hand Tool"},           {kFwCmdCopyText, "Select Text Tool"},
    {kFwCmdZoomIn, "ZoomIn Tool"},       {kFwCmdZoomOut, "ZoomOut Tool"},
    {kFwCmdEditFormFields, "Annot Tool"}, {kFwCmdTextField, "Text Field Tool"},
    {kFwCmdCheckBox, "Check Box Tool"},  {kFwCmdRadioButton, "Radio Button Tool"},
    {kFwCmdComboBox, "Combo Box Tool"},  {kFwCmdListBox, "List Box Tool"},
    {kFwCmdPushButton, "Push Button Tool"}, {kFwCmdStickyNote, "Note Tool"},
    {kFwCmdHighlight, "Highlight Tool"}, {kFwCmdCrossOut, "Strikeout Tool"},
    {kFwCmdUnderline, "Underline Tool"}, {kFwCmdTypewriter, "Typewriter Tool"},
};

// 32914 to 32924.
constexpr int kFvFixedZooms[] = {1600, 800, 400, 200, 150, 125, 100, 75, 50, 25, 12};

struct FvNoView {
    int first;
    int last;
    const char* text;
};
// Searched from the top, both ends of a range included; the first range that holds the command
// gives the text.
constexpr FvNoView kFvNoViewTexts[] = {
    {kFwCmdSave, kFwCmdSaveAs, "Main Menu but now View !!"},
    {kFwCmdOpenForEditing, kFwCmdOpenForEditing, "Main Menu but now View !!"},
    {kFwCmdSaveGroupFirst, kFwCmdSaveGroupFirst, "Main Menu but now View !!"},
    {kFwCmdSend, kFwCmdMail, "Main Menu but now View !!"},
    {kFwCmdToolFirst, kFwCmdEditFormFields, "OnToolID but now View !!"},
    {kFwCmdFieldToolFirst, kFwCmdTypewriter, "OnToolID but now View !!"},
    {kFwCmdPrint, kFwCmdPrint, "OnPrintID but now View !!"},
    {kFwCmdFormDataFirst, kFwCmdReset, "OnFormsID but now View !!"},
    {kFwCmdShowFields, kFwCmdShowBookmarks, "OnShowHideID but now View !!"},
    {kFwCmdFit, kFwCmdZoom12, "OnFormsID but now View !!"},
    {kFwCmdLayoutFirst, kFwCmdFacingContinuous, "Main Menu but now View !!"},
    {kFwCmdRotateFirst, kFwCmdRotateLeft, "Rotate but now View !!"},
    {kFwCmdFirstPage, kFwCmdLastPage, "Rotate but now View !!"},
    {kFwCmdNextView, kFwCmdPreviousView, "Rotate but now View !!"},
    {kFwCmdFind, kFwCmdFind, "OnSearchID but now View !!"},
    {kFwCmdEditFirst, kFwCmdEditLast, "Rotate but now View !!"},
};

// The client data handed to FvAuthorize. It has to live until the open call returns, which the
// local in FormwiseReadPermissions does.
struct FvPassword {
    std::string password;
};

// A path's last part, the name the form is shown and asked about by.
std::string FvFileName(const std::string& path)
{
    const FormwiseSplitPath parts = SplitFormPath(path);
    return parts.name + parts.extension;
}

// Owner access is tried first, so a password that gives both is taken with the wider rights; user
// access is asked for only when that fails. No exception leaves the callback: an error counts as a
// refusal.
ASBool FvAuthorize(PDDoc doc, void* clientData)
{
    auto* data = static_cast<FvPassword*>(clientData);
    if (!data)
        return false;
    try {
        if (VqPDDocAuthorize(doc, kFvAuthOwner, data->password.data()) & kFvGrantedOwner)
            return true;
        return (VqPDDocAuthorize(doc, kFvAuthUser, data->password.data()) & kFvGrantedOpen) != 0;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Made at the first call and kept for the whole process, so views that are given this object share
// its counts and settings.
FormwiseRunState& FormwiseRun()
{
    static FormwiseRunState run;
    return run;
}

// Null for a command that lies in none of the ranges.
const char* FormwiseNoViewText(int command)
{
    for (const FvNoView& range : kFvNoViewTexts)
        if (command >= range.first && command <= range.last)
            return range.text;
    return nullptr;
}

// 12.5 is the lowest value FormwiseZoomFromDialog takes. The smallest fixed zoom is stored as 12,
// so without this floor the dialog would open on a number it then refuses.
double FormwiseZoomDialogStart(double zoom) { return zoom <= 12.5 ? 12.5 : std::round(zoom); }

std::optional<int> FormwiseZoomFromDialog(double value)
{
    // The check has to come before the cast, since converting NaN or a value too large for int is
    // undefined. NaN would pass both comparisons, hence isfinite.
    if (!std::isfinite(value) || value < 12.5 || value > 1600)
        return std::nullopt;
    // Drops the fraction: 12.5 becomes 12 and 99.9 becomes 99.
    return static_cast<int>(value);
}

// Callers use the null answer as the test for a command that stands for no single tool, such as
// the buttons of a tool group.
const char* FormwiseToolName(int command)
{
    for (const FvToolName& tool : kFvToolNames)
        if (tool.command == command)
            return tool.name;
    return nullptr;
}

// Looks at the last three characters in either case. The stricter test, with the dot and a name
// before it, is made later by CFdfFileCheck.
bool FormwiseIsFdfPath(const std::string& path)
{
    return path.size() >= 3 && strcasecmp(path.c_str() + path.size() - 3, "fdf") == 0;
}

// Opens the document on its own, apart from the control, just to read the mask, and closes it
// again. No value means that the open or the read failed; the callers turn that into a mask of 0.
std::optional<ASInt32> FormwiseReadPermissions(const std::string& path, const std::string& password)
{
    // The password lives in a string of its own length: any length reaches
    // the core whole.
    FvPassword data{password};
    // Declared outside the try block so that the document is closed even when reading its
    // permissions throws.
    PDDoc doc = nullptr;
    std::optional<ASInt32> permissions;
    try {
        CVqAVCorePath name(path);
        doc = VqPDDocOpenEx(name.Get(), nullptr, &FvAuthorize, &data, 1);
        if (doc)
            permissions = VqPDDocGetPermissions(doc);
    } catch (...) {
        permissions.reset();
    }
    if (doc) {
        // A failing close is ignored, because the permissions have been read by then and remain
        // the answer.
        try {
            VqPDDocClose(doc);
        } catch (...) {
        }
    }
    return permissions;
}

// An empty stored value counts as none, and the program's own folder is used. Whether the file
// exists is not looked at here; TransferToMainProgram does that.
std::string FormwiseMainProgramPath()
{
    std::string path;
    if (vq::sys::ReadString(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey, kFvMainProgramValue, path) &&
        !path.empty())
        return path;
    return vq::sys::ProgramFolder() + kFvMainProgramName;
}

// Keeps references to the control, the UI and the run state, so all three must outlive the view.
// The log may be null.
CFormView::CFormView(CFormViewerControl& control, CFormViewUi& ui, const CFormwiseLog* log, FormwiseRunState& run)
    : mControl(control), mUi(ui), mLog(log), mRun(run)
{
}

// The text is formatted only when the log is on, but callers' arguments are evaluated either way.
// They pass through C varargs, so a std::string has to be given as c_str().
void CFormView::Log(int line, const char* format, ...) const
{
    if (!mLog || !mLog->IsLogEnabled())
        return;
    std::va_list args;
    va_start(args, format);
    const std::string text = CFormwiseLog::FormatLogTextV(format, args);
    va_end(args);
    mLog->WriteLogLine(CFormwiseLog::FormatEntry(kFvViewSrc, line, text));
}

// Either bit is enough: a mask of 0x20 allows filling, while 0x04 & 0x28 is 0 and does not.
bool CFormView::FillAllowed() const
{
    return mPermissions == -1 || (mPermissions & (kFvPermModify | kFvPermFill)) != 0;
}

// Refreshes the cached page and zoom values. Without a document they keep their last values.
void CFormView::ReadControlState()
{
    if (!mDocumentOpen)
        return;
    mPageCount = mControl.GetPageCount();
    mCurrentPage = mControl.GetCurrentPage();
    mZoom = mControl.GetZoomLevel() + 1;
}

// MayClose has to run while the members still describe the old form, since it names and saves that
// one. If the person keeps the old form, nothing has changed, the request id included.
void CFormView::Open(const OpenRequest& request)
{
    // What the person typed into the form shown goes only with their word.
    if (mDocumentOpen && !MayClose())
        return;
    mRequestId = request.id;
    mDocumentPath = request.path;
    mFileName = request.fileName;
    mPassword = request.password;
    mOrigin = request.origin;
    if (mDocumentOpen)
        Close();
    mControl.SetViewSwitch53(0);
    mControl.SetViewSwitch17(0);
    mControl.SetViewSwitch19(0);
    Log(592, " ... OnFileOpen( '%s', '%s' )", mDocumentPath.c_str(), CFormwiseLog::MaskPassword(mPassword).c_str());

    if (!FormwiseIsFdfPath(mDocumentPath)) {
        // For a PDF both paths are the same. For an FDF, mDocumentPath stays the data file and
        // mPdfPath is the form it belongs to, which is what a save writes.
        mPdfPath = mDocumentPath;
        // Permissions that cannot be read allow nothing.
        const std::optional<ASInt32> permissions = FormwiseReadPermissions(mPdfPath, mPassword);
        mPermissions = permissions.value_or(0);
        if (!permissions)
            Log(600, " ** Cannot read the permissions of '%s': none granted", mPdfPath.c_str());
        mDocumentOpen = mControl.OpenDocument(mDocumentPath, mPassword);
        if (!mDocumentOpen) {
            const std::string why = mControl.LastError();
            mUi.Message("The document \"" + mDocumentPath + "\" cannot be opened" + (why.empty() ? "." : ": " + why));
        }
    } else {
        mDocumentOpen = OpenFormDataFile();
    }

    // The reason has been shown by now, or the person chose not to look for the PDF, so the window
    // goes without another message.
    if (!mDocumentOpen) {
        mUi.CloseWindow();
        return;
    }
    // The form as opened, an FDF's values in it: what a change is told from.
    mSavedValues = FieldValues();
    if (mLog && mLog->IsLogEnabled() && mLog->IsToolNameDumpOn()) {
        mToolCount = mControl.GetToolCount();
        for (int i = 0; i < mToolCount; ++i)
            Log(655, " .... %2d. Tool: '%s'", i, mControl.GetToolName(static_cast<std::int16_t>(i)).c_str());
    }
    // Rotation starts anew with each document, while layout, bookmarks pane and highlighting are
    // the view's own choices and are applied again to the new one.
    mRotation = 0;
    mControl.SetRotation(0);
    ApplyLayout(mLayout);
    const bool hasFields = mControl.GetHasFormFields();
    if (hasFields) {
        Log(690, " .... Form has Fields");
        // Only the first document of the run can turn the title bar off. If that one has fields,
        // the count is still 0 and the bar goes; if it has none, the count is 1 by the next form,
        // which just logs the fact.
        if (mRun.documentsOpened > 0) {
            Log(702, " .... Cannot turn off Form Title Bar - Previous files (%d)", mRun.documentsOpened);
        } else if (!mRun.titleBarOff) {
            Log(695, " .... Disabling Form Title Bar");
            mRun.titleBarOff = true;
            mControl.SetFormTitleBar(0);
        }
        // A form that leaves its fields' drawing to readers is drawn now, so
        // that every value shows from the start.
        mControl.SettleFieldAppearances();
    }
    // Raised after the test above, so that the first document sees 0. Failed opens have returned
    // already and do not count.
    ++mRun.documentsOpened;
    mControl.ShowBookmarksPane(mBookmarksShown ? 1 : 0);
    ReadControlState();
    // Done by the first view of the run that gets here; later ones take the stored 128.
    if (!mRun.opacityRead) {
        mRun.opacityRead = true;
        Log(731, " .... Reading Alpha Color: %d", static_cast<int>(mControl.GetHighlightAlpha()));
        mRun.opacity = 128;
        Log(733, " .... Storing Alpha Color: %d", mRun.opacity);
    }
    // Highlighting that is off is sent as 0 while the member keeps the real value, so switching it
    // on again brings 128 back.
    mHighlightOpacity = mRun.opacity;
    mControl.SetHighlightAlpha(static_cast<std::int16_t>(mHighlightOn ? mHighlightOpacity : 0));
    Log(737, " .... Using Alpha Color: %d", mHighlightOpacity);

    // When the person declines, or the other program cannot be started, the form stays open here.
    if (FormwiseOffersMainProgram(hasFields, mOrigin)) {
        Log(752, " .... Form does not have fields");
        if (mUi.AskOpenInMainProgram()) {
            Log(762, " .... Transfer to Velto %s", mPdfPath.c_str());
            // The window goes only once the main program has it.
            if (TransferToMainProgram(mPdfPath))
                mUi.CloseWindow();
        }
    }
}

// Finds the PDF, opens it with the request's password, then imports the data; the import needs the
// form to be open. On false, the person has been told why or has declined to look for the file.
bool CFormView::OpenFormDataFile()
{
    mPermissions = -1;
    CFdfFileCheck check;
    std::string pdf;
    if (check.CheckFormDataFile(mDocumentPath)) {
        // Only a well-formed FDF whose PDF is not there leads to the question. A wrong name,
        // header or reference, or a file that does not open, ends in the message below.
        pdf = check.PdfPath();
    } else if (check.GetState() == CFdfFileCheck::kNotFound) {
        const std::string text = CFormwiseLog::FormatLogText(
            "The file you are trying to open contains form data that is meant to be imported into\n%s.\n\n"
            "Formwise is unable to locate this document. It may have been moved, or deleted.\n\n"
            "Do you wish to browse to locate this document?",
            check.PdfPath().c_str());
        // Evaluated from left to right: the file chooser appears only after a yes, and an empty
        // choice counts as a cancel.
        if (!mUi.AskLocatePdf(text) || !mUi.ChooseFile(CFormViewUi::FileKind::LocatePdf, pdf) || pdf.empty())
            return false;
    } else {
        mUi.Message("Invalid FDF File");
        return false;
    }
    mPdfPath = pdf;
    // The form keeps its own permissions when its data comes from an FDF.
    const std::optional<ASInt32> permissions = FormwiseReadPermissions(pdf, mPassword);
    mPermissions = permissions.value_or(0);
    if (!permissions)
        Log(600, " ** Cannot read the permissions of '%s': none granted", pdf.c_str());
    if (!mControl.OpenDocument(pdf, mPassword)) {
        const std::string why = mControl.LastError();
        mUi.Message("The form \"" + pdf + "\" cannot be opened" + (why.empty() ? "." : ": " + why));
        return false;
    }
    if (!mControl.ImportFormData(mDocumentPath)) {
        // The error text is fetched before the close, so that it is the import's own. The control
        // is closed directly because mDocumentOpen is not set yet, and Close() would pass the
        // document by.
        const std::string why = mControl.LastError();
        mControl.CloseDocument();
        mUi.Message("The form data of \"" + mDocumentPath + "\" cannot be imported" + (why.empty() ? "." : ": " + why));
        return false;
    }
    return true;
}

// Asks nothing and saves nothing; whoever wants to keep changes calls MayClose first. A second
// call finds the flag cleared and does not reach the control.
void CFormView::Close()
{
    if (mDocumentOpen) {
        mControl.CloseDocument();
        mDocumentOpen = false;
    }
    mSavedValues.clear();
}

// Builds one string for each widget from its name, value and chosen entries, in the order the
// widgets are listed. Two snapshots are equal only if all of these agree, the order too.
std::vector<std::string> CFormView::FieldValues() const
{
    std::vector<std::string> values;
    for (const vq::formfields::FieldWidget& w : vq::formfields::DocumentFieldWidgets(mControl.Document())) {
        // The zero byte keeps the parts apart: name "a" with value "bc" differs from "ab" with
        // "c". It must be a char, since a "\0" literal would append nothing.
        std::string entry = w.name + '\0' + w.value;
        for (const std::string& chosen : w.selected)
            entry += '\0' + chosen;
        values.push_back(std::move(entry));
    }
    return values;
}

// Reads the fields afresh at each call, so a value typed and then changed back does not count as a
// change.
bool CFormView::IsModified() const { return mDocumentOpen && FieldValues() != mSavedValues; }

bool CFormView::MayClose()
{
    if (!mDocumentOpen)
        return true;
    // Named as the file a save writes: an FDF's form is saved as its PDF.
    const std::string name = FvFileName(mPdfPath);
    // The question and the save are passed as calls, not as results, so neither happens before
    // MayCloseChanged asks for it.
    return vq::ui::MayCloseChanged(IsModified(), [&] { return mUi.AskSaveChanges(name); }, [&] { return Save(); });
}

// Call it right after the failed save, before another control call can replace the error text.
void CFormView::ReportSaveFailure(const std::string& path)
{
    const std::string why = mControl.LastError();
    mUi.Message("The form could not be saved as \"" + path + "\"" + (why.empty() ? "." : ": " + why));
}

// The snapshot is renewed only on success. After a failure the form still counts as changed, and
// closing asks again.
bool CFormView::Save()
{
    if (!mControl.SaveDocument()) {
        ReportSaveFailure(mPdfPath);
        return false;
    }
    mSavedValues = FieldValues();
    return true;
}

// True means that the program was started, no more. The window is left to the callers, which close
// it only on true. The first message names the path looked for, the second the program that was
// found.
bool CFormView::TransferToMainProgram(const std::string& path)
{
    const std::string wanted = FormwiseMainProgramPath();
    std::string program;
    if (!vq::sys::FindProgram(wanted, program)) {
        mUi.Message("Velto PDF Professional cannot be started: \"" + wanted + "\" is not there.");
        return false;
    }
    // The path is one argument, as it stands: no shell reads it.
    if (!mUi.StartProgram(program, {path})) {
        mUi.Message("Velto PDF Professional cannot be started from \"" + program + "\".");
        return false;
    }
    return true;
}

// The null test comes first because comparing a std::string with a null pointer is undefined.
bool CFormView::ToolOffered(int command) const
{
    const char* name = FormwiseToolName(command);
    if (!name)
        return false;
    for (std::int16_t i = 0, n = mControl.GetToolCount(); i < n; ++i)
        if (mControl.GetToolName(i) == name)
            return true;
    return false;
}

// kFwCmdFacing, for example, gives SetPageLayout(0, 2): not continuous, two columns. Another
// command matches no row and leaves layout and control alone.
void CFormView::ApplyLayout(int command)
{
    struct {
        int command;
        std::int32_t continuous;
        std::int16_t columns;
    } const layouts[] = {
        {kFwCmdSingle, 0, 1}, {kFwCmdContinuous, 1, 1}, {kFwCmdFacing, 0, 2}, {kFwCmdFacingContinuous, 1, 2}};
    for (const auto& layout : layouts)
        if (layout.command == command) {
            mLayout = command;
            mControl.SetPageLayout(layout.continuous, layout.columns);
        }
}

// A group button brings back the tool last used in its group: after Zoom Out and then Select Text,
// the zoom button selects Zoom Out again. Commands that are neither a group nor a tool change
// nothing.
void CFormView::SelectTool(int command)
{
    if (command == kFwCmdZoomTools) {
        mCurrentTool = mZoomTool;
    } else if (command == kFwCmdEditFields) {
        mCurrentTool = mSelectTool;
    } else if (command == kFwCmdHighlightTools) {
        mCurrentTool = mMarkupTool;
    } else if (FormwiseToolName(command)) {
        mCurrentTool = command;
        if (command == kFwCmdZoomIn || command == kFwCmdZoomOut)
            mZoomTool = command;
        else if (command == kFwCmdCopyText || command == kFwCmdEditFormFields)
            mSelectTool = command;
        else if (command >= kFwCmdHighlight && command <= kFwCmdUnderline)
            mMarkupTool = command;
    } else {
        return;
    }
    // The remembered tools must be commands from kFvToolNames, otherwise the name passed here
    // would be null.
    mControl.SetCurrentTool(FormwiseToolName(mCurrentTool));
}

void CFormView::Zoom(int command)
{
    // SetZoomLevel takes two kinds of number: here the distance from kFwCmdActualSize, starting at
    // 0, and below a percentage.
    if (command >= kFwCmdActualSize && command <= kFwCmdFitWidth) {
        mControl.SetZoomLevel(command - kFwCmdActualSize);
        mZoom = mControl.GetZoomLevel() + 1;
    } else if (command >= kFwCmdZoom1600 && command <= kFwCmdZoom12) {
        // The command's distance from kFwCmdZoom1600 is the index: 0 gives 1600 and 3 gives 200.
        // The eleven entries have to stay in step with the command numbers.
        mZoom = kFvFixedZooms[command - kFwCmdZoom1600];
        mControl.SetZoomLevel(mZoom);
    }
}

// Cancelling changes nothing. A value out of range gets a message and keeps the old zoom; the
// dialog does not come back by itself.
void CFormView::ZoomDialog()
{
    const std::optional<double> value = mUi.AskZoom(FormwiseZoomDialogStart(mZoom));
    if (!value)
        return;
    const std::optional<int> percent = FormwiseZoomFromDialog(*value);
    if (!percent) {
        mUi.Message(kFormwiseZoomRangeText);
        return;
    }
    mZoom = *percent;
    mControl.SetZoomLevel(mZoom);
}

void CFormView::Navigate(int command)
{
    // Asked of the control and not taken from mCurrentPage, because scrolling can have moved the
    // page since. Pages count from 0: with 3 pages, Next goes from 1 to 2 and does nothing at 2.
    const int c = mControl.GetCurrentPage();
    const int n = mPageCount;
    switch (command) {
    case kFwCmdFirstPage:
        if (c != 0)
            mControl.GoToPageIndex(0);
        mCurrentPage = 0;
        break;
    case kFwCmdNextPage:
        if (c < n - 1) {
            mCurrentPage = c + 1;
            mControl.GoToPageIndex(mCurrentPage);
        }
        break;
    case kFwCmdPreviousPage:
        if (c > 0) {
            mCurrentPage = c - 1;
            mControl.GoToPageIndex(mCurrentPage);
        }
        break;
    case kFwCmdLastPage:
        // Without n > 0 an empty page count would ask for page -1.
        if (n > 0 && c != n - 1) {
            mCurrentPage = n - 1;
            mControl.GoToPageIndex(mCurrentPage);
        }
        break;
    default:
        break;
    }
}

// A cancelled choice ends without a word. When the save fails, paths, name and snapshot stay those
// of the old file.
void CFormView::SaveAs()
{
    std::string path;
    if (!mUi.ChooseFile(CFormViewUi::FileKind::SaveAsPdf, path) || path.empty())
        return;
    if (!mControl.SaveDocumentAs(path)) {
        ReportSaveFailure(path);
        return;
    }
    // The form is that file from now on: Save writes it, and the window
    // and a later open of either file know it by it.
    mDocumentPath = mPdfPath = path;
    // For a form that came from an FDF this ends the difference between the two paths: Mail now
    // attaches the saved PDF and no longer the data file.
    mFileName = FvFileName(path);
    mSavedValues = FieldValues();
    mUi.DocumentSavedAs(mDocumentPath, mFileName);
}

// Saves even when nothing was changed. The window closes only after the other program has been
// started.
void CFormView::OpenForEditing()
{
    // What the main program opens is the saved file: a save that failed
    // keeps the form here, with its changes.
    if (!Save())
        return;
    const std::string path = mPdfPath;
    if (TransferToMainProgram(path))
        mUi.CloseWindow();
}

void CFormView::Mail()
{
    if (!mMailOn) {
        Log(2837, " ** Mapi not installed or E-mail not available, File: %s", mFileName.c_str());
        return;
    }
    // The file goes as it is stored: unsaved changes stay out.
    const vq::sys::MailResult result =
        vq::sys::SendMail("", "RE: " + mFileName, kFormwiseMailBody, {{mDocumentPath, mFileName}});
    if (result == vq::sys::MailResult::Started)
        return;
    // The system error is read before the message box can disturb it. A missing mail program has
    // the fixed code 2, which the text shows as 0x0002.
    unsigned code = result == vq::sys::MailResult::NoMailProgram ? 2u : vq::sys::GetLastError();
    mUi.Message(CFormwiseLog::FormatLogText(" ** Mapi Send failed: %s ( 0x%04x )", mFileName.c_str(), code));
}

// The snapshot stays as it is, so imported values that differ count as changes and closing asks
// about them.
void CFormView::ImportData()
{
    std::string path;
    if (!mUi.ChooseFile(CFormViewUi::FileKind::ImportFdf, path) || path.empty())
        return;
    if (!mControl.ImportFormData(path)) {
        const std::string why = mControl.LastError();
        mUi.Message("The form data of \"" + path + "\" could not be imported" + (why.empty() ? "." : ": " + why));
    }
}

// Exporting is not saving: the snapshot is left alone, and changed values are still asked about on
// closing.
void CFormView::ExportData()
{
    std::string path;
    if (!mUi.ChooseFile(CFormViewUi::FileKind::ExportFdf, path) || path.empty())
        return;
    if (!mControl.ExportFormData(path)) {
        const std::string why = mControl.LastError();
        mUi.Message("The form data could not be exported to \"" + path + "\"" + (why.empty() ? "." : ": " + why));
    }
}

// The form's own script call sets the defaults. Values that differ afterwards count as changes,
// like typed ones.
void CFormView::ResetData()
{
    if (mUi.AskYesNo("Reset form fields to their default value?"))
        mControl.RunScript("this.resetForm();");
}

// True means that the command was taken here, even if it was cancelled or failed; false means no
// open document or a number unknown to the view. Single commands are matched first, the ranges
// after them. Permissions are weighed in Update, not here.
bool CFormView::RunCommand(int command)
{
    if (!mDocumentOpen)
        return false;
    switch (command) {
    case kFwCmdSave:
        Save();
        return true;
    case kFwCmdSaveAs:
        SaveAs();
        return true;
    case kFwCmdOpenForEditing:
        OpenForEditing();
        return true;
    case kFwCmdSaveGroupFirst:
        // Read, shown nowhere.
        (void)mControl.GetDocumentInfo();
        return true;
    case kFwCmdMail:
        Mail();
        return true;
    case kFwCmdSend:
        return true;
    case kFwCmdDocumentScripts:
        mControl.ShowDocumentScripts();
        return true;
    case kFwCmdConsole:
        mControl.ShowScriptConsole();
        return true;
    case kFwCmdPrint:
        mControl.PrintDocument();
        return true;
    case kFwCmdImport:
        ImportData();
        return true;
    case kFwCmdExport:
        ExportData();
        return true;
    case kFwCmdReset:
        ResetData();
        return true;
    case kFwCmdShowFields:
        mHighlightOn = !mHighlightOn;
        mControl.SetHighlightAlpha(static_cast<std::int16_t>(mHighlightOn ? mHighlightOpacity : 0));
        return true;
    case kFwCmdShowBookmarks:
        mBookmarksShown = !mBookmarksShown;
        mControl.ShowBookmarksPane(mBookmarksShown ? 1 : 0);
        return true;
    case kFwCmdZoomButton:
    case kFwCmdZoomTo:
        ZoomDialog();
        return true;
    case kFwCmdRotateRight:
    case kFwCmdRotateLeft:
        // Counts quarter turns from 0 to 3. A left turn adds 3 instead of taking 1 away: from 0 it
        // gives 3, where -1 % 4 would stay -1 in C++.
        mRotation = (mRotation + (command == kFwCmdRotateRight ? 1 : 3)) % 4;
        mControl.SetRotation(static_cast<std::int16_t>(mRotation));
        return true;
    case kFwCmdNextView:
        if (mControl.CanGoForwardView())
            mControl.GoForwardView();
        return true;
    case kFwCmdPreviousView:
        if (mControl.CanGoBackView())
            mControl.GoBackView();
        return true;
    case kFwCmdFind:
        mControl.ShowFindDialog();
        return true;
    case kFwCmdCopy:
        // The words Copy Text selected; nothing selected leaves the
        // clipboard as it is.
        if (const std::string text = mControl.SelectedText(); !text.empty())
            mUi.CopyToClipboard(text);
        return true;
    default:
        break;
    }
    if ((command >= kFwCmdToolFirst && command <= kFwCmdEditFormFields) ||
        (command >= kFwCmdFieldToolFirst && command <= kFwCmdTypewriter)) {
        SelectTool(command);
        return true;
    }
    // The zoom dialog's commands have been handled above. A number in this range that Zoom does
    // not know changes nothing but still counts as taken.
    if (command >= kFwCmdFit && command <= kFwCmdZoom12) {
        Zoom(command);
        return true;
    }
    if (command >= kFwCmdLayoutFirst && command <= kFwCmdFacingContinuous) {
        ApplyLayout(command);
        return true;
    }
    if (command >= kFwCmdFirstPage && command <= kFwCmdLastPage) {
        Navigate(command);
        return true;
    }
    // The other edit commands reach the form and do nothing.
    return command >= kFwCmdEditFirst && command <= kFwCmdEditLast;
}

// No value means that the command is not the view's to judge, which differs from a state that is
// disabled.
std::optional<FormViewCommandState> CFormView::Update(int command) const
{
    FormViewCommandState s;
    const bool open = mDocumentOpen;
    // Each state goes through here, so without an open document both flags are false whatever the
    // case asks for. Text that a case has put into s before the call is kept.
    auto on = [&](bool enabled, bool checked = false) -> std::optional<FormViewCommandState> {
        s.enabled = open && enabled;
        s.checked = open && checked;
        return s;
    };
    switch (command) {
    case kFwCmdSave:
    case kFwCmdSaveAs:
    case kFwCmdOpenForEditing:
    case kFwCmdSaveGroupFirst:
    case kFwCmdFind:
    case kFwCmdRotateRight:
    case kFwCmdRotateLeft:
        return on(true);
    case kFwCmdSend:
    case kFwCmdMail:
        return on(mMailOn);
    case kFwCmdPrint:
        // Printing needs its own bit: a mask of 0x20 allows filling but leaves Print disabled.
        return on(mPermissions == -1 || (mPermissions & kFvPermPrint) != 0);
    case kFwCmdImport:
    case kFwCmdExport:
        return on(FillAllowed());
    case kFwCmdReset:
        return on(true);
    case kFwCmdShowFields:
        return on(true, mHighlightOn);
    case kFwCmdShowBookmarks:
        return on(true, mBookmarksShown);
    case kFwCmdZoomButton:
    case kFwCmdZoomTo:
        s.text = std::to_string(mZoom) + "%";
        return on(true);
    case kFwCmdFirstPage:
    case kFwCmdPreviousPage:
        // Read from the control at each update, so the buttons follow scrolling as well as the
        // page commands.
        return on(mControl.GetCurrentPage() != 0);
    case kFwCmdNextPage:
    case kFwCmdLastPage:
        // With 3 pages this is on for pages 0 and 1 and off for 2.
        return on(mControl.GetCurrentPage() < mControl.GetPageCount() - 1);
    case kFwCmdNextView:
        return on(mControl.CanGoForwardView());
    case kFwCmdPreviousView:
        return on(mControl.CanGoBackView());
    case kFwCmdZoomTools:
        // A group button shows as pressed while either of its tools is the current one.
        return on(true, mCurrentTool == kFwCmdZoomIn || mCurrentTool == kFwCmdZoomOut);
    case kFwCmdEditFields:
        return on(true, mCurrentTool == kFwCmdCopyText || mCurrentTool == kFwCmdEditFormFields);
    case kFwCmdHighlightTools:
        // Judged by the remembered markup tool, since that is the one a click would select.
        return on(FillAllowed() && ToolOffered(mMarkupTool), mCurrentTool >= kFwCmdHighlight &&
                                                                 mCurrentTool <= kFwCmdUnderline);
    case kFwCmdCopy:
        return on(true);
    default:
        break;
    }
    // The group buttons were answered above; here ToolOffered would refuse them, as they have no
    // tool name. The first command of the range is enabled without asking the control.
    if (command >= kFwCmdToolFirst && command <= kFwCmdEditFormFields)
        return on(command == kFwCmdToolFirst || ToolOffered(command), mCurrentTool == command);
    // Field, note and markup tools, document scripts and the console: only
    // what the viewer offers, and only where filling is allowed.
    if (command >= kFwCmdFieldToolFirst && command <= kFwCmdTypewriter)
        return on(FillAllowed() && ToolOffered(command), mCurrentTool == command);
    if (command >= kFwCmdActualSize && command <= kFwCmdZoom12)
        return on(true);
    if (command >= kFwCmdSingle && command <= kFwCmdFacingContinuous)
        return on(true, mLayout == command);
    return std::nullopt;
}
