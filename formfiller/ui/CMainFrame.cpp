/*
 * Puts the application's window layer on a tabbed frame and routes its commands. Menu events,
 * accelerators and plain page keys arrive in OnCommand, which asks FormwiseRouteOf whether the
 * application object, the frame or the active form's view handles the id; OnUpdate sets the
 * enabled and checked state by the same routes. CreateMainFrame must run before the other window
 * calls, and SetApp before a form can be created. When the window is destroyed mFrame becomes null
 * while this object lives on, so methods reachable later test it first.
 */
#include "formfiller/ui/CMainFrame.h"

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "formfiller/app/CFormView.h"
#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/ui/CChildFrame.h"
#include "formfiller/ui/CFormStatusBar.h"
#include "formfiller/ui/CFormwiseDialogs.h"
#include "formfiller/viewer/CFormViewerControl.h"
#include "platform/sys/VqSysSettings.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiStatusPanes.h"

namespace {

// The frame's keys; the tabs have none of their own. Home, End and the
// arrows alone turn pages only outside text boxes and fields (the key
// filter), so typing keeps them.
const vq::ui::KeyBinding kFwKeys[] = {
    {wxMOD_CONTROL, 'S', kFwCmdSave},
    {wxMOD_CONTROL, 'W', kFwCmdClose},
    {wxMOD_CONTROL, 'P', kFwCmdPrint},
    {wxMOD_CONTROL, 'H', kFwCmdHand},
    {wxMOD_CONTROL, 'T', kFwCmdCopyText},
    // Copy Text's words, as in the main program; text boxes keep their own.
    {wxMOD_CONTROL, 'C', kFwCmdCopy},
    {wxMOD_CONTROL, 'J', kFwCmdZoomIn},
    {wxMOD_CONTROL, 'K', kFwCmdZoomOut},
    {wxMOD_CONTROL, 'R', kFwCmdEditFormFields},
    {wxMOD_CONTROL, 'F', kFwCmdFind},
    {wxMOD_CONTROL, '3', kFwCmdSingle},
    {wxMOD_CONTROL, WXK_NUMPAD3, kFwCmdSingle},
    {wxMOD_CONTROL, '4', kFwCmdContinuous},
    {wxMOD_CONTROL, WXK_NUMPAD4, kFwCmdContinuous},
    {wxMOD_CONTROL, '6', kFwCmdFacing},
    {wxMOD_CONTROL, WXK_NUMPAD6, kFwCmdFacing},
    {wxMOD_CONTROL, '5', kFwCmdFacingContinuous},
    {wxMOD_CONTROL, WXK_NUMPAD5, kFwCmdFacingContinuous},
    {wxMOD_CONTROL, '1', kFwCmdActualSize},
    {wxMOD_CONTROL, WXK_NUMPAD1, kFwCmdActualSize},
    {wxMOD_CONTROL, '0', kFwCmdFitPage},
    {wxMOD_CONTROL, WXK_NUMPAD0, kFwCmdFitPage},
    {wxMOD_CONTROL, '2', kFwCmdFitWidth},
    {wxMOD_CONTROL, WXK_NUMPAD2, kFwCmdFitWidth},
    {wxMOD_ALT, WXK_RIGHT, kFwCmdNextView},
    {wxMOD_ALT, WXK_LEFT, kFwCmdPreviousView},
    {wxMOD_CONTROL | wxMOD_SHIFT, WXK_PAGEUP, kFwCmdFirstPage},
    {wxMOD_CONTROL | wxMOD_SHIFT, WXK_UP, kFwCmdFirstPage},
    {wxMOD_CONTROL, WXK_PAGEDOWN, kFwCmdNextPage},
    {wxMOD_CONTROL, WXK_PAGEUP, kFwCmdPreviousPage},
    {wxMOD_CONTROL | wxMOD_SHIFT, WXK_PAGEDOWN, kFwCmdLastPage},
    {wxMOD_CONTROL | wxMOD_SHIFT, WXK_DOWN, kFwCmdLastPage},
    {wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT, WXK_F1, kFwCmdAbout},
};

// Gives the page command for a key pressed without modifiers, or 0 for a key that turns no page;
// the key filter reads 0 as not its own.
int FwPlainPageKey(int keyCode)
{
    switch (keyCode) {
    case WXK_HOME:
        return kFwCmdFirstPage;
    case WXK_END:
        return kFwCmdLastPage;
    case WXK_RIGHT:
        return kFwCmdNextPage;
    case WXK_LEFT:
        return kFwCmdPreviousPage;
    default:
        return 0;
    }
}

}  // namespace

CMainFrame::CMainFrame(std::string binFolder) : mBinFolder(std::move(binFolder)) {}

CMainFrame::~CMainFrame() = default;

void CMainFrame::MessageBox(const std::string& text, const std::string& caption)
{
    vq::ui::MessageBox(mFrame, text, caption, vq::ui::kMbOk);
}

// Builds the window and binds its events without showing it. The look is read first because the
// colour scheme depends on it, and the status bar exists before the tab handlers that refresh it.
bool CMainFrame::CreateMainFrame()
{
    mLook = FormwiseReadApplicationLook();
    mFrame = new vq::ui::MainFrame(CFormFillerApp::kTitle, wxSize(1024, 720));
    wxTheApp->SetTopWindow(mFrame);
    mFrame->SetColorScheme(FormwiseSchemeOfLook(mLook));

    mRibbon = std::make_unique<CFormwiseRibbon>(mRibbonModel);
    mFrame->Ribbon()->SetModel(&mRibbonModel);
    mStatus = std::make_unique<CFormStatusBar>(*mFrame, [this] { return ActiveView(); });
    // Hidden until the first form opens.
    mFrame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, vq::ui::WxId(kFwCmdStatusBar)));

    // A failed load does not stop the start: the frame still opens and ShowMainFrame reports
    // mRendererError. The renderer's entry points are bound only after a successful load.
    mRendererLoaded = mRenderer.Load(mBinFolder, &mRendererError);
    if (mRendererLoaded)
        mRenderer.Bind();

    // Both are bound without an id, so each menu or update event of the frame lands in one method,
    // which skips those it has no rule for.
    mFrame->Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
    mFrame->Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdate, this);
    SetAccelerators();
    mFrame->SetKeyFilter([this](int keyCode, int modifiers) {
        // The key's own modifiers: Alt+Right is Next View, not Next Page.
        const int command = FwPlainPageKey(keyCode);
        if (!command || (modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT)))
            return false;
        // A text control that has the focus needs Home, End and the arrows for its caret.
        // wxTextEntry is a mixin beside wxWindow, so the cross cast has to be a dynamic_cast.
        if (dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()))
            return false;
        CChildView* view = ActiveView();
        // With a field in focus these keys belong to the field and must not turn the page.
        if (!view || !view->HasDocument() || view->Control().FocusField())
            return false;
        vq::ui::SendCommand(mFrame, command);
        return true;
    });
    mFrame->SetFileDropHandler([this](const std::vector<std::string>& paths) {
        if (mApp)
            mApp->OnDropFiles(paths);
    });

    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& e) {
        e.Skip();
        if (mStatus)
            mStatus->UpdateStatusBarForView();
    });
    // A tab's close button closes its form, as Close does.
    tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, [this, tabs](wxAuiNotebookEvent& e) {
        // The notebook would delete the page by itself, without asking about changes. The veto
        // stops that, and Close then goes through the form's own close handler. It runs after this
        // event has returned, and the weak reference turns null if the page is gone by then.
        e.Veto();
        wxWeakRef<wxWindow> page = tabs->GetPage(static_cast<size_t>(e.GetSelection()));
        mFrame->CallAfter([page] {
            if (page)
                page->Close();
        });
    });
    // The forms go before the frame, while the status bar is still there;
    // a changed one the person keeps keeps the program running. A close
    // that cannot be refused (the session ends) asks nothing.
    mFrame->Bind(wxEVT_CLOSE_WINDOW, [this, tabs](wxCloseEvent& e) {
        if (e.CanVeto() && !MayCloseAllForms()) {
            e.Veto();
            return;
        }
        tabs->DeleteAllPages();
        e.Skip();
    });
    mFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        e.Skip();
        // Destroy events travel up from child windows too, so those of a tab or a button also
        // arrive here; just the frame's own may clear the state.
        if (e.GetEventObject() != mFrame)
            return;
        // The status bar holds a reference to the frame and goes first. The null mFrame then tells
        // calls still to come that there is no window left.
        mStatus.reset();
        mFrame = nullptr;
    });
    return true;
}

void CMainFrame::SetAccelerators()
{
    mFrame->SetKeys(std::vector<vq::ui::KeyBinding>(std::begin(kFwKeys), std::end(kFwKeys)));
}

void CMainFrame::ShowMainFrame()
{
    mFrame->RealizeRibbon();
    mFrame->ShowOnScreen();
    mFrame->Raise();
    // Said once the program runs: a message during the start would hold it
    // before later starts' hand-overs are read.
    if (!mRendererLoaded)
        mFrame->CallAfter([this] { MessageBox("Pages cannot be shown: " + mRendererError, CFormFillerApp::kTitle); });
}

void CMainFrame::RaiseMainFrame()
{
    if (!mFrame)
        return;
    // The toolkit may not know that the window manager minimised it.
    mFrame->Iconize(false);
    mFrame->Show();
    mFrame->Raise();
}

void CMainFrame::PostOpenPendingList()
{
    if (mFrame)
        mFrame->GetEventHandler()->QueueEvent(
            new wxCommandEvent(wxEVT_MENU, vq::ui::WxId(CFormFillerApp::kOpenPendingListCommand)));
}

// Null when the frame is gone, no tab is open or the current page is no form; callers must test
// for it.
CChildView* CMainFrame::ActiveView() const
{
    if (!mFrame)
        return nullptr;
    auto* child = dynamic_cast<CChildFrame*>(mFrame->Documents()->GetCurrentPage());
    return child ? child->View() : nullptr;
}

// Changes in a background tab are ignored, since the bar shows the active form; switching tabs
// refreshes it through the page-changed handler.
void CMainFrame::ViewChanged(CChildView* view, int)
{
    if (mStatus && view == ActiveView())
        mStatus->UpdateStatusBarForView();
}

// Makes the tab for a form and returns it as an opaque handle. The application hands the same
// pointer back to SetChildTitle, ActivateChildFrame and PostOpenRequest, which cast it to
// CChildFrame, so nothing else may be passed there. The notebook is the child's parent and owns
// it.
void* CMainFrame::CreateChildFrame(const std::string& fileName)
{
    if (!mFrame || !mApp)
        return nullptr;
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    auto* child = new CChildFrame(tabs, *mApp, mRenderer, nullptr);
    CChildView* view = child->View();
    // The tab goes after its close handler has returned: deleting it inside
    // would free the handler while it still runs.
    child->Bind(wxEVT_CLOSE_WINDOW, [this, child](wxCloseEvent& e) {
        // SetGoing marks a tab whose deletion is already queued, so a second Close neither asks
        // again nor queues another deletion.
        if (!mFrame || child->Going())
            return;
        if (e.CanVeto() && !child->View()->Form().MayClose()) {
            e.Veto();
            return;
        }
        child->SetGoing();
        mFrame->CallAfter([this, child] {
            if (!mFrame)
                return;
            vq::ui::DocumentTabs* pages = mFrame->Documents();
            // The index is looked up when the queued call runs, because tabs closed in the
            // meantime shift it.
            const int index = pages->GetPageIndex(child);
            if (index != wxNOT_FOUND)
                pages->DeletePage(static_cast<size_t>(index));
            if (mStatus)
                mStatus->UpdateStatusBarForView();
        });
    });
    mFrame->AddDocument(child, fileName);
    // Events of the form's view reach the status bar.
    view->SetChangedHandler([this, view](int event) { ViewChanged(view, event); });
    return child;
}

// Asks only and deletes no tab: if the second of three changed forms is kept, the first is still
// open as well. Unchanged forms and those already going are passed over.
bool CMainFrame::MayCloseAllForms()
{
    if (!mFrame)
        return true;
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    for (std::size_t i = 0; i < tabs->GetPageCount(); ++i) {
        auto* child = dynamic_cast<CChildFrame*>(tabs->GetPage(i));
        if (!child || child->Going() || !child->View()->Form().IsModified())
            continue;
        tabs->SetSelection(i);
        if (!child->View()->Form().MayClose())
            return false;
    }
    return true;
}

void CMainFrame::SetChildTitle(void* child, const std::string& fileName)
{
    if (!mFrame)
        return;
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    const int index = tabs->GetPageIndex(static_cast<CChildFrame*>(child));
    if (index != wxNOT_FOUND)
        tabs->SetPageText(static_cast<size_t>(index), wxString::FromUTF8(fileName));
}

void CMainFrame::ActivateChildFrame(void* child)
{
    if (!mFrame)
        return;
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    const int index = tabs->GetPageIndex(static_cast<CChildFrame*>(child));
    if (index != wxNOT_FOUND)
        tabs->SetSelection(static_cast<size_t>(index));
}

// Stores the id in the view at once but opens the document later from the event loop. The call is
// queued on the child itself, so destroying the child discards it. A null child is the one case
// that gives false.
bool CMainFrame::PostOpenRequest(void* child, int id)
{
    auto* frame = static_cast<CChildFrame*>(child);
    if (!frame)
        return false;
    frame->View()->SetRequestId(id);
    frame->CallAfter([frame, id] { frame->View()->OpenRequest(id); });
    return true;
}

void CMainFrame::SetDocumentsPresent(bool present)
{
    if (mStatus)
        mStatus->SetDocumentsPresent(present);
}

void CMainFrame::RecentFilesChanged(const std::vector<std::string>& paths) { mRibbonModel.SetRecentFiles(paths); }

void CMainFrame::ShowAboutBox()
{
    CAboutDlg about(mFrame);
    about.ShowModal();
}

// Writes both results only when a file was chosen. For "/home/a/form.pdf" the last slash is at 7,
// so fileName becomes "form.pdf"; a path without a slash is its own name.
bool CMainFrame::ChooseFileToOpen(std::string& path, std::string& fileName)
{
    vq::ui::FileDialogOptions options;
    options.title = "Velto PDF Professional - Form Filler";
    options.defaultExtension = "pdf";
    options.filter = "PDF Format (*.PDF)|*.pdf;*.PDF|FDF Format (*.FDF)|*.fdf;*.FDF";
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(mFrame, options, paths) || paths.empty())
        return false;
    path = paths.front();
    const std::size_t slash = path.find_last_of('/');
    fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

// The look is the menu command's own id: OnCommand passes it on unchanged and it is stored under
// that number. Renumbering the commands would therefore give settings already stored another
// meaning.
void CMainFrame::OnApplicationLook(int look)
{
    mLook = look;
    if (mFrame) {
        mFrame->SetColorScheme(FormwiseSchemeOfLook(look));
        mFrame->Refresh();
    }
    vq::sys::Value value;
    value.type = vq::sys::ValueType::Dword;
    value.number = static_cast<ASUns32>(look);
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, CFormFillerApp::kSettingsKey, "ApplicationLook", value);
}

// Application and frame commands are finished inside the switch. Only the ActiveChild route leaves
// it and goes on to the view.
void CMainFrame::OnCommand(wxCommandEvent& event)
{
    const int id = vq::ui::ProgramId(event.GetId());
    switch (FormwiseRouteOf(id)) {
    case FormwiseRoute::None:
        event.Skip();
        return;
    case FormwiseRoute::Application:
        if (!mApp)
            return;
        // The last branch takes any remaining id of this route as a recent file, with its distance
        // from kFwCmdRecentFirst as the index. A new application command therefore needs its own
        // branch above it.
        if (id == kFwCmdAbout)
            ShowAboutBox();
        else if (id == kFwCmdOpen)
            mApp->OnFileOpen();
        else if (id == kFwCmdHelp)
            mApp->OnHelp();
        else if (id == kFwCmdExit)
            mFrame->Close();
        else if (id == CFormFillerApp::kOpenPendingListCommand)
            mApp->OnUserGetList();
        else
            mApp->OpenRecentFile(static_cast<std::size_t>(id - kFwCmdRecentFirst));
        return;
    case FormwiseRoute::Frame:
        // Looks come before the test of mStatus because they need no status bar. The page box
        // sends one id with two meanings: 0 in the event goes to the typed page, any other number
        // shows the view's state again.
        if (id >= kFwCmdLookFirst && id <= kFwCmdLookLast)
            OnApplicationLook(id);
        else if (!mStatus)
            return;
        else if (id == kFwCmdStatusBar)
            mStatus->ApplyVisibility();
        else if (id == kFwCmdPageBox && event.GetInt() == 0)
            mStatus->GoToTypedPage();
        else if (id == kFwCmdPageBox)
            mStatus->UpdateStatusBarForView();
        else if (id == kFwCmdSlider)
            mStatus->OnZoomSlider();
        return;
    case FormwiseRoute::ActiveChild:
        break;
    }
    CChildView* view = ActiveView();
    // Without a form, the commands that have a text explain themselves in a message and the others
    // do nothing.
    if (!view) {
        if (const char* text = FormwiseNoViewText(id))
            MessageBox(text, CFormFillerApp::kTitle);
        return;
    }
    if (id == kFwCmdClose) {
        // Closes the tab through its close handler, which asks about changes, instead of deleting
        // it here.
        view->GetParent()->Close();
        return;
    }
    // A command the view did not carry out must leave the buttons and the status bar as they are.
    if (!view->RunCommand(id))
        return;
    if (mRibbon)
        mRibbon->SyncToolButtons(id);
    if (mStatus) {
        // Both range tests count on the fit ids, and likewise the layout ids, being consecutive
        // numbers.
        if (id >= kFwCmdActualSize && id <= kFwCmdFitWidth)
            mStatus->SetFitButtonImage(id);
        if (id >= kFwCmdSingle && id <= kFwCmdFacingContinuous)
            mStatus->SetLayoutButtonImage(id);
        mStatus->UpdateStatusBarForView();
    }
}

// Works in two steps: the frame's rule sets the state from whether a document is open and which
// look is on, then the active form may override it for its own commands. An id without a rule is
// skipped for other handlers.
void CMainFrame::OnUpdate(wxUpdateUIEvent& event)
{
    const int id = vq::ui::ProgramId(event.GetId());
    FormwiseFrameState state;
    CChildView* view = ActiveView();
    state.viewWindow = view && view->HasDocument();
    state.look = mLook;
    const std::optional<FormwiseCommandState> rule = FormwiseFrameUpdate(id, state);
    if (!rule) {
        event.Skip();
        return;
    }
    event.Enable(rule->enabled);
    if (id >= kFwCmdLookFirst && id <= kFwCmdLookSilver)
        event.Check(rule->checked);
    // The active form narrows the view's commands.
    if (!state.viewWindow || FormwiseRouteOf(id) != FormwiseRoute::ActiveChild)
        return;
    if (const std::optional<FormViewCommandState> form = view->Form().Update(id)) {
        event.Enable(form->enabled);
        // A plain command takes no check mark, so the form's checked state goes just to items that
        // can show one.
        if (event.IsCheckable())
            event.Check(form->checked);
        if (form->text)
            event.SetText(wxString::FromUTF8(*form->text));
    }
}
