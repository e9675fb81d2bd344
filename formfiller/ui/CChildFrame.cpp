#include "formfiller/ui/CChildFrame.h"

#include <wx/sizer.h>
#include <wx/utils.h>

#include "formfiller/app/CFormFillerApp.h"
#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/ui/CFormwiseDialogs.h"
#include "formfiller/viewer/ui/CFormViewerControlUi.h"
#include "platform/sys/VqSysPath.h"
#include "platform/ui/VqUiMessageBox.h"

namespace {

constexpr int kFwViewerControlId = CFormViewerControl::kControlId;

}  // namespace

CChildView::CChildView(wxWindow* parent, CFormFillerApp& app, CVqAVRenderer& renderer,
                       std::function<void(int)> changed)
    : wxPanel(parent, wxID_ANY), mApp(app), mChanged(std::move(changed))
{
    mControl = new CFormViewerControlUi(renderer);
    mControl->Create("", "Formwise viewer", 0, GetClientRect(), this, kFwViewerControlId);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mControl, 1, wxEXPAND);
    SetSizer(sizer);
    Control().SetEventSink([this](int event) {
        ReadState();
        if (mChanged)
            mChanged(event);
        return true;
    });
}

CFormViewerControl& CChildView::Control() { return mControl->Control(); }

void CChildView::ReadState()
{
    CFormViewerControl& control = Control();
    mPageCount = control.GetPageCount();
    mCurrentPage = control.GetCurrentPage();
    mZoomPercent = control.GetZoomLevel() + 1;
}

void CChildView::OpenRequest(int id)
{
    ::OpenRequest request;
    if (!mApp.GetOpenFileData(id, request))
        return;
    mRequestId = request.id;
    mOrigin = request.origin;
    mPath = request.path;
    CFormViewerControl& control = Control();
    if (!control.OpenDocument(request.path, request.password)) {
        vq::ui::MessageBox(this, "Cannot open \"" + request.path + "\".", CFormFillerApp::kTitle, vq::ui::kMbOk);
        // The tab goes once this handler is done.
        wxWindow* frame = GetParent();
        frame->CallAfter([frame] { frame->Close(true); });
        return;
    }
    mDocumentOpen = true;
    ReadState();
    if (mChanged)
        mChanged(0);
    if (FormwiseOffersMainProgram(control.GetHasFormFields(), mOrigin)) {
        CNotFormDlg ask(wxGetTopLevelParent(this));
        if (ask.ShowModal() == wxID_OK) {
            // The main program beside this one shows it.
            const std::string program = vq::sys::ProgramFolder() + "VeltoPDF";
            const wxString quoted = "\"" + wxString::FromUTF8(program) + "\" \"" + wxString::FromUTF8(mPath) + "\"";
            wxExecute(quoted, wxEXEC_ASYNC);
            wxWindow* frame = GetParent();
            frame->CallAfter([frame] { frame->Close(true); });
        }
    }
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
    if (!mDocumentOpen)
        return false;
    CFormViewerControl& control = Control();
    static const char* const kPercents[] = {"1600", "800", "400", "200", "150", "125", "100", "75", "50", "25"};
    switch (command) {
    case kFwCmdSave:
        control.SaveDocument();
        break;
    case kFwCmdFirstPage:
        GoToPage(0);
        break;
    case kFwCmdLastPage:
        GoToPage(std::max(0, mPageCount - 1));
        break;
    case kFwCmdNextPage:
        if (mCurrentPage + 1 < mPageCount)
            GoToPage(mCurrentPage + 1);
        break;
    case kFwCmdPreviousPage:
        if (mCurrentPage > 0)
            GoToPage(mCurrentPage - 1);
        break;
    case kFwCmdNextView:
        control.GoForwardView();
        break;
    case kFwCmdPreviousView:
        control.GoBackView();
        break;
    case kFwCmdActualSize:
        control.SetZoomLevel(0);
        break;
    case kFwCmdFitPage:
        control.SetZoomLevel(1);
        break;
    case kFwCmdFitWidth:
        control.SetZoomLevel(2);
        break;
    case kFwCmdSingle:
        control.SetPageLayout(0, 1);
        break;
    case kFwCmdContinuous:
        control.SetPageLayout(1, 1);
        break;
    case kFwCmdFacing:
        control.SetPageLayout(0, 2);
        break;
    case kFwCmdFacingContinuous:
        control.SetPageLayout(1, 2);
        break;
    case kFwCmdHand:
        control.SetCurrentTool("Hand Tool");
        break;
    case kFwCmdCopyText:
        control.SetCurrentTool("Select Text Tool");
        break;
    case kFwCmdZoomIn:
        control.SetCurrentTool("ZoomIn Tool");
        break;
    case kFwCmdZoomOut:
        control.SetCurrentTool("ZoomOut Tool");
        break;
    case kFwCmdEditFormFields:
        control.SetCurrentTool("Annot Tool");
        break;
    default:
        if (command >= kFwCmdZoom1600 && command < kFwCmdZoom12) {
            SetZoomPercent(std::stoi(kPercents[command - kFwCmdZoom1600]));
            break;
        }
        if (command == kFwCmdZoom12) {
            SetZoomPercent(12);
            break;
        }
        return false;
    }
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
    if (mView->HasDocument())
        mView->Control().CloseDocument();
    if (mView->RequestId() >= 0)
        mApp.RemoveChildEntry(mView->RequestId());
}
