/*
 * Joins one open request, its CFormView and the viewer control in a panel. Events from the control
 * and commands from outside both end in ReadState, which copies the control's page and zoom into
 * members, and then in the changed handler. In the other direction the form puts its questions
 * through CFormViewUi, which the view answers with dialogs over the top-level window. The request
 * id ties the view to the application's entry, which the enclosing CChildFrame removes when it is
 * destroyed.
 */
#include "formfiller/ui/CChildFrame.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "formfiller/app/CFormFillerApp.h"
#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/ui/CFormDialogs.h"
#include "formfiller/ui/CFormwiseDialogs.h"
#include "formfiller/viewer/ui/CFormViewerControlUi.h"
#include "platform/sys/VqSysPath.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "platform/ui/model/VqUiTemplate.h"

namespace {

constexpr int kFwViewerControlId = CFormViewerControl::kControlId;

}  // namespace

CChildView::CChildView(wxWindow* parent, CFormFillerApp& app, CVqAVRenderer& renderer,
                       std::function<void(int)> changed)
    : wxPanel(parent, wxID_ANY), mApp(app), mChanged(std::move(changed))
{
    mControl = new CFormViewerControlUi(renderer);
    // The control must exist before the form is made, since the form is handed Control() in its
    // constructor.
    mControl->Create("", "Formwise viewer", 0, GetClientRect(), this, kFwViewerControlId);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mControl, 1, wxEXPAND);
    SetSizer(sizer);
    // CFormViewUi is a private base, so the conversion is allowed only inside this class.
    // make_unique could not do it from a plain *this, hence the named reference.
    CFormViewUi& ui = *this;
    mForm = std::make_unique<CFormView>(Control(), ui, &app.Log(), FormwiseRun());
    mForm->SetMailOn(app.MailLoggedOn());
    Control().SetEventSink([this](int event) {
        // The state is read before the handler runs, so that a handler asking for the page or zoom
        // gets the values after the event.
        ReadState();
        if (mChanged)
            mChanged(event);
        return true;
    });
}

CFormViewerControl& CChildView::Control() { return mControl->Control(); }

void CChildView::ReadState()
{
    mForm->ReadControlState();
    CFormViewerControl& control = Control();
    mPageCount = control.GetPageCount();
    mCurrentPage = control.GetCurrentPage();
    mZoomPercent = control.GetZoomLevel() + 1;
}

void CChildView::OpenRequest(int id)
{
    ::OpenRequest request;
    // An id the application does not supply leaves the view as it was, with its request id still
    // unset if none was given before.
    if (!mApp.GetOpenFileData(id, request))
        return;
    // Set before the file is opened, so that the id is known to anything the form asks meanwhile,
    // and the frame's destructor removes the entry even when opening fails.
    mRequestId = request.id;
    mForm->Open(request);
    mDocumentOpen = mForm->DocumentOpen();
    if (!mDocumentOpen)
        return;
    ReadState();
    // Here 0 stands in the place where RunCommand passes its command and the event sink its event.
    // The handler does not run for a file that failed to open.
    if (mChanged)
        mChanged(0);
}

void CChildView::Message(const std::string& text)
{
    vq::ui::MessageBox(wxGetTopLevelParent(this), text, CFormFillerApp::kTitle, vq::ui::kMbOk);
}

bool CChildView::AskYesNo(const std::string& text)
{
    return vq::ui::MessageBox(wxGetTopLevelParent(this), text, CFormFillerApp::kTitle,
                              vq::ui::kMbYesNo | vq::ui::kMbIconQuestion) == vq::ui::kIdYes;
}

bool CChildView::AskOpenInMainProgram()
{
    CNotFormDlg ask(wxGetTopLevelParent(this));
    return ask.ShowModal() == wxID_OK;
}

bool CChildView::AskLocatePdf(const std::string& text)
{
    CCheckImport ask(wxGetTopLevelParent(this), text);
    return ask.ShowModal() == wxID_OK;
}

bool CChildView::ChooseFile(FileKind kind, std::string& path)
{
    vq::ui::FileDialogOptions options;
    const bool fdf = kind == FileKind::ImportFdf || kind == FileKind::ExportFdf;
    options.filter = fdf ? "FDF Format (*.FDF)|*.fdf;*.FDF" : "PDF Format (*.PDF)|*.pdf;*.PDF";
    options.defaultExtension = fdf ? "fdf" : "pdf";
    // The two kinds that write a file get a save dialog that asks before overwriting; the two that
    // read one get an open dialog that insists on an existing file.
    options.save = kind == FileKind::ExportFdf || kind == FileKind::SaveAsPdf;
    options.overwritePrompt = options.save;
    options.mustExist = !options.save;
    switch (kind) {
    case FileKind::LocatePdf:
        options.title = "Formwise - Locate PDF File";
        break;
    case FileKind::ImportFdf:
        options.title = "Velto PDF Form Filler - Import File";
        break;
    case FileKind::ExportFdf:
        options.title = "Velto PDF Form Filler - Export File";
        break;
    case FileKind::SaveAsPdf:
        options.title = "Velto PDF Form Filler - SaveAs File";
        break;
    }
    // Beside the form, not in the folder the program was started from.
    if (mForm) {
        const std::string& form = mForm->DocumentPath();
        // The folder is the part before the last slash: "/home/forms/a.pdf" gives "/home/forms".
        // For "/a.pdf" that part would be empty, so the root is named outright. A path without a
        // slash leaves the dialog's own default.
        if (const std::size_t slash = form.rfind('/'); slash != std::string::npos)
            options.folder = slash == 0 ? std::string("/") : form.substr(0, slash);
    }
    std::vector<std::string> paths;
    // On cancel or an empty choice path keeps the caller's value, so callers must look at the
    // result first.
    if (!vq::ui::RunFileDialog(wxGetTopLevelParent(this), options, paths) || paths.empty() || paths.front().empty())
        return false;
    path = paths.front();
    return true;
}

std::optional<double> CChildView::AskZoom(double shown)
{
    CFormZoomDlg dialog(wxGetTopLevelParent(this), shown);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.Value();
}

void CChildView::CloseWindow()
{
    // The tab goes once the running handler is done.
    wxWindow* frame = GetParent();
    // Captures the frame rather than this view, as the call runs later from the event loop.
    // Close(true) sends a close event that cannot be vetoed, so any question about unsaved changes
    // has to be settled before this point.
    frame->CallAfter([frame] { frame->Close(true); });
}

bool CChildView::StartProgram(const std::string& program, const std::vector<std::string>& args)
{
    return vq::ui::StartProgram(program, args);
}

vq::ui::SaveAnswer CChildView::AskSaveChanges(const std::string& name)
{
    return vq::ui::AskSaveChanges(wxGetTopLevelParent(this), name, CFormFillerApp::kTitle);
}

void CChildView::CopyToClipboard(const std::string& text) { vq::ui::SetClipboardText(text); }

void CChildView::DocumentSavedAs(const std::string& path, const std::string& fileName)
{
    // The entry keeps its id and only takes the new path and name, so mRequestId stays valid after
    // a save under another name.
    mApp.RenameRequest(mRequestId, path, fileName);
}

void CChildView::GoToPage(int index)
{
    mCurrentPage = index;
    Control().GoToPageIndex(index);
    ReadState();
}

void CChildView::SetZoomPercent(int percent)
{
    mZoomPercent = percent;
    Control().SetZoomLevel(percent);
    ReadState();
}

bool CChildView::RunCommand(int command)
{
    // False means that nothing was done here: either no document is open or the form does not take
    // the command. The changed handler is not called then.
    if (!mDocumentOpen || !mForm->RunCommand(command))
        return false;
    // The command may have closed the document. The page and zoom members then keep their last
    // values, but the handler still runs so that its owner can notice the change. Members can
    // still be used here after the form has called CloseWindow, because that only queues the
    // closing.
    mDocumentOpen = mForm->DocumentOpen();
    if (mDocumentOpen)
        ReadState();
    if (mChanged)
        mChanged(command);
    return true;
}

CChildFrame::CChildFrame(wxWindow* parent, CFormFillerApp& app, CVqAVRenderer& renderer,
                         std::function<void(int)> changed)
    : wxPanel(parent, wxID_ANY), mApp(app)
{
    mView = new CChildView(this, app, renderer, std::move(changed));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mView, 1, wxEXPAND);
    SetSizer(sizer);
}

CChildFrame::~CChildFrame()
{
    // wxWidgets destroys child windows in the base class's destructor, after this body, so mView
    // is still alive here. The form is closed first and its entry removed afterwards.
    mView->Form().Close();
    // An id of -1 means that no request was ever taken, so there is no entry to remove.
    if (mView->RequestId() >= 0)
        mApp.RemoveChildEntry(mView->RequestId());
}
