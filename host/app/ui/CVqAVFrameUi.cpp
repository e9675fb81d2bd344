#include "host/app/ui/CVqAVFrameUi.h"
#include "host/app/ui/VqAVFileDialogOptions.h"

#include <algorithm>
#include <cstdlib>

#include <wx/filedlg.h>
#include <wx/artprov.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/combo.h>
#include <wx/eventfilter.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/region.h>
#include <wx/ribbon/bar.h>
#include <wx/statbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textentry.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/CVqAVDocTemplate.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVStrings.h"
#include "host/viewer/CVqAVAlert.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVPageViewWindow.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysStartTrace.h"
#include "host/dialogs/VqAVActionHandlers.h"
#include "host/dialogs/ui/CVqActionDlgs.h"
#include "host/dialogs/ui/CVqActionGoToRDlg.h"
#include "host/dialogs/ui/CVqObjPropsDlg.h"
#include "host/dialogs/ui/CPasswordDlg.h"
#include "host/dialogs/ui/CVqAboutDlg.h"
#include "host/dialogs/ui/CVqPrintDlg.h"
#include "host/dialogs/ui/CVqDefaultViewerDlg.h"
#include "host/dialogs/ui/CVqDocPropDlg.h"
#include "host/dialogs/ui/CVqPrefDlg.h"
#include "host/dialogs/ui/CVqPopupViewUi.h"
#include "host/dialogs/ui/CVqUpdateDlg.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVBarsUi.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "host/viewer/ui/CVqAVStatusBarUi.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiServices.h"
#include "platform/ui/VqUiStatusPanes.h"
#include "platform/ui/VqUiTooltips.h"

namespace {

constexpr int kProgressElementId = 32870;

// A document's page view window, over which its pop-up notes float on the
// surface the page is painted on.
class CVqAVDocPageViewUi : public CVqAVPageViewUi {
public:
    using CVqAVPageViewUi::CVqAVPageViewUi;
    std::unique_ptr<CVqPopupViewWindow> CreatePopupWindow(CVqPopupView& note) override
    {
        return std::make_unique<CVqPopupViewUi>(Canvas(), note, LoopInput());
    }
};

std::string ProductName() { return AVLoadString(kAVStrProductName); }

wxStockCursor StockCursor(AVCursorShape shape)
{
    switch (shape) {
    case AVCursorShape::Cross: return wxCURSOR_CROSS;
    case AVCursorShape::SizeAll: return wxCURSOR_SIZING;
    case AVCursorShape::SizeNESW: return wxCURSOR_SIZENESW;
    case AVCursorShape::SizeWE: return wxCURSOR_SIZEWE;
    case AVCursorShape::SizeNS: return wxCURSOR_SIZENS;
    case AVCursorShape::SizeNWSE: return wxCURSOR_SIZENWSE;
    case AVCursorShape::IBeam: return wxCURSOR_IBEAM;
    case AVCursorShape::Hand: return wxCURSOR_HAND;
    case AVCursorShape::No: return wxCURSOR_NO_ENTRY;
    case AVCursorShape::Wait: return wxCURSOR_WAIT;
    default: return wxCURSOR_ARROW;
    }
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ASBool RgnFromRectList(const AVDevRect* rects, int count, wxRegion& region)
{
    if (!rects || count < 1)
        return false;
    region = wxRegion(wxRect(wxPoint(rects[0].left, rects[0].top), wxPoint(rects[0].right - 1, rects[0].bottom - 1)));
    if (!region.IsOk())
        return false;
    for (int i = 1; i < count; ++i) {
        const AVDevRect& r = rects[i];
        if (!region.Union(wxRect(wxPoint(r.left, r.top), wxPoint(r.right - 1, r.bottom - 1))))
            return false;
    }
    return true;
}

namespace {

// A press of a mouse button or a key, or a command from a menu or button,
// begins one of the user's actions.
class UserActionFilter : public wxEventFilter {
public:
    explicit UserActionFilter(CVqAVApp*& app) : mApp(app) { wxEvtHandler::AddFilter(this); }
    ~UserActionFilter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (mApp && (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DOWN ||
                     type == wxEVT_MIDDLE_DOWN || type == wxEVT_AUX1_DOWN || type == wxEVT_AUX2_DOWN ||
                     type == wxEVT_KEY_DOWN || type == wxEVT_MENU || type == wxEVT_BUTTON))
            mApp->NoteUserAction();
        return Event_Skip;
    }

private:
    CVqAVApp*& mApp;
};

}  // namespace

CVqAVFrameUi::CVqAVFrameUi() : mActions(std::make_unique<UserActionFilter>(mApp)) {}
CVqAVFrameUi::~CVqAVFrameUi() = default;

void CVqAVFrameUi::AlertNote(const std::string& text)
{
    Beep();
    RunAlert(AlertRequest(kAVAlertIconWarning, text.c_str(), "OK", nullptr, nullptr));
}

void CVqAVFrameUi::MessageBox(const std::string& text, const std::string& caption, bool error)
{
    vq::ui::MessageBox(mFrame, text, caption,
                       vq::ui::kMbOk | (error ? vq::ui::kMbIconError : vq::ui::kMbIconInformation));
}

bool CVqAVFrameUi::CreateMainFrame()
{
    mFrame = new vq::ui::MainFrame(ProductName(), wxSize(1024, 720));
    mFrame->HoldLayoutUntilShown();
    BuildRibbon();
    BuildInfoBar();
    mStatusUi = std::make_unique<CVqAVStatusBarUi>(*mFrame);
    mBarsUi = std::make_unique<CVqAVBarsUi>(*mFrame);
    // A right click on the navigation bar opens its menu of plug-ins' items.
    mBarsUi->Navigation()->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
        AVMenu menu = nullptr;
        VqAVGuardedCall([&] { menu = vq::hft::VqAVAppGetMenuByName(CVqAVOutlookBar::kMenuName); });
        if (!menu)
            return;
        const wxPoint at = e.GetPosition() == wxDefaultPosition ? wxGetMousePosition() : e.GetPosition();
        VqAVGuardedCall([&] {
            if (vq::hft::VqAVMenuGetNumMenuItems(menu) > 0)
                PopUpMenu(menu, at.x, at.y);
        });
        VqAVGuardedCall([&] { vq::hft::VqAVMenuRelease(menu); });
    });
    AttachBars(true);
    // The bars' models outlive the windows: they let go when the frame goes.
    mFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == mFrame)
            AttachBars(false);
        e.Skip();
    });
    RouteCommands();

    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& e) {
        SyncActiveFrame();
        e.Skip();
        mFrame->CallAfter([this] { FocusActiveView(false); });
    });
    // A tab's close button closes its document the way the framework does,
    // asking first when it was changed; the tab goes when the document goes.
    tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, [this, tabs](wxAuiNotebookEvent& e) {
        e.Veto();
        CVqAVDoc* doc = DocumentOf(tabs->GetPage(static_cast<size_t>(e.GetSelection())));
        if (!doc || !mApp)
            return;
        const AVDoc handle = doc->Handle();
        mFrame->CallAfter([this, handle] {
            if (CVqAVDoc* d = mApp->DocTemplate().Find(handle))
                mApp->DocTemplate().CloseDocumentAsked(*d);
        });
    });
    // The tab's menu acts on the tab clicked: it becomes the active one.
    tabs->SetTabMenuHandler([this, tabs](wxWindow* document, const wxPoint&, unsigned allowed) {
        const int index = tabs->GetPageIndex(document);
        if (index == wxNOT_FOUND)
            return;
        tabs->SetSelection(static_cast<size_t>(index));
        SyncActiveFrame();
        wxMenu menu;
        BuildTabMenu(menu, allowed);
        tabs->PopupMenu(&menu);
    });
    mFrame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        bool veto = false;
        OnFrameClose(e.CanVeto(), veto);
        if (veto)
            e.Veto();
        else
            e.Skip();
    });
    // Escape sets the flag that long operations poll, and goes on to the
    // focused window as well.
    mFrame->SetKeyFilter([](int keyCode, int) {
        if (keyCode == WXK_ESCAPE) {
            const ASInt16 pressed = 1;
            BPSetEscapeFlag(&pressed);
        }
        return false;
    });
    mFrame->SetFileDropHandler([this](const std::vector<std::string>& paths) {
        if (mApp)
            mApp->ProcessDroppedFiles(paths);
    });
    return true;
}

CVqAVCommandTable* CVqAVFrameUi::Commands() const { return mApp ? &mApp->AppFrame().Commands() : nullptr; }

void CVqAVFrameUi::RouteCommands()
{
    // Menu choices and ribbon clicks carry the program's command id; ids the
    // table does not know are the toolkit's own and pass on.
    auto run = [this](wxCommandEvent& e) {
        CVqAVCommandTable* table = Commands();
        const int id = vq::ui::ProgramId(e.GetId());
        if (!table || table->RouteOf(id) == AVCommandRoute::None) {
            e.Skip();
            return;
        }
        // Copy in a text box (the find box, a note) copies its text, not
        // the document's selection.
        if (id == CVqAVAppFrame::kCmdEditCopy) {
            if (auto* entry = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()); entry && entry->CanCopy()) {
                entry->Copy();
                return;
            }
        }
        auto* from = dynamic_cast<wxWindow*>(e.GetEventObject());
        const bool fromRibbon = from && mFrame->Ribbon() && (from == mFrame->Ribbon() || mFrame->Ribbon()->IsDescendant(from));
        // A box of the ribbon the user went on to keeps the keys: a choice
        // typed into another box goes out as the focus leaves that one.
        bool toAnotherBox = false;
        for (wxWindow* w = wxWindow::FindFocus(); fromRibbon && w && w != mFrame->Ribbon(); w = w->GetParent())
            toAnotherBox = toAnotherBox || (w != from && (dynamic_cast<wxComboCtrl*>(w) || dynamic_cast<wxTextEntry*>(w)));
        table->Execute(id);
        UpdateCommands();
        if (fromRibbon && !toAnotherBox)
            mFrame->CallAfter([this] { FocusActiveView(true); });
    };
    mFrame->Bind(wxEVT_MENU, run);
    mFrame->Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, [this](wxRibbonBarEvent& e) {
        e.Skip();
        mFrame->CallAfter([this] { FocusActiveView(true); });
    });
    mFrame->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        CVqAVCommandTable* table = Commands();
        const int id = vq::ui::ProgramId(e.GetId());
        if (!table || table->RouteOf(id) == AVCommandRoute::None) {
            e.Skip();
            return;
        }
        const AVCommandUI state = table->Update(id);
        e.Enable(state.enabled);
        // A menu's plain item cannot be checked: the toolkit stops at it.
        if (state.setChecked && e.IsCheckable())
            e.Check(state.checked);
    });
}

void CVqAVFrameUi::FocusActiveView(bool fromRibbon)
{
    CVqAVDoc* doc = mApp ? mApp->ActiveDocument() : nullptr;
    CVqAVPageView* view = doc ? doc->GetPageView() : nullptr;
    if (!view || !view->Window())
        return;
    if (fromRibbon) {
        wxWindow* focus = wxWindow::FindFocus();
        wxWindow* ribbon = mFrame->Ribbon();
        if (focus && (!ribbon || (focus != ribbon && !ribbon->IsDescendant(focus))))
            return;
    }
    view->Window()->TakeFocus();
}

void CVqAVFrameUi::BuildTabMenu(wxMenu& menu, unsigned allowed) const
{
    menu.Append(vq::ui::WxId(CVqAVAppFrame::kCmdFileClose), "&Close");
    if (allowed) {
        menu.AppendSeparator();
        vq::ui::AppendTabGroupItems(menu, allowed);
    }
}

void CVqAVFrameUi::BuildInfoBar()
{
    mInfoBar = new wxPanel(mFrame, wxID_ANY);
    mInfoBar->SetBackgroundColour(wxColour(0xFF, 0xF4, 0xCE));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Its picture comes when it first shows: the desktop's icon theme, read
    // for it, is a good part of a start that shows no notice.
    auto* icon = new wxStaticBitmap(mInfoBar, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(16, 16));
    mInfoIcon = icon;
    mInfoText = new wxStaticText(mInfoBar, wxID_ANY, "");
    auto* options = new wxButton(mInfoBar, wxID_ANY, "Options...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    options->Bind(wxEVT_BUTTON, [this, options](wxCommandEvent&) {
        wxMenu menu;
        BuildInfoOptionsMenu(menu);
        options->PopupMenu(&menu, 0, options->GetSize().y);
    });
    mInfoOptions = options;
    row->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    row->Add(mInfoText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    row->Add(options, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 2);
    row->AddStretchSpacer();
    mInfoBar->SetSizer(row);
    mFrame->Docking().AddPane(mInfoBar, wxAuiPaneInfo()
                                            .Name("infobar")
                                            .Top()
                                            .Layer(9)
                                            .CaptionVisible(false)
                                            .Floatable(false)
                                            .Movable(false)
                                            .Dockable(false)
                                            .PaneBorder(false)
                                            .MinSize(-1, 43)
                                            .Hide());
    mFrame->Docking().Update();
}

void CVqAVFrameUi::BuildInfoOptionsMenu(wxMenu& menu) const
{
    // A form the program can fill goes to the form program; of another kind
    // the user can only read about it.
    if (mInfoKind == 2)
        menu.Append(vq::ui::WxId(CVqAVAppFrame::kCmdUnsupportedFormHelp), "Adobe Designer form detected");
    else
        menu.Append(vq::ui::WxId(CVqAVAppFrame::kCmdFillOutForm), "Fill In Form");
    menu.Append(vq::ui::WxId(CVqAVAppFrame::kCmdHideInfoBar), "Hide Information Bar");
}

void CVqAVFrameUi::OnFrameClose(bool canVeto, bool& veto)
{
    veto = false;
    if (!mApp)
        return;
    CVqAVDocTemplate& docs = mApp->DocTemplate();
    if (canVeto && !docs.SaveAllModified()) {
        veto = true;
        return;
    }
    // The start's question, run now, would run its loop under a frame
    // being destroyed.
    mApp->OnMainFrameClosing();
    // What the user arranged is kept while the documents are still there.
    mApp->AppFrame().SaveWorkspace();
    docs.CloseAllDocuments();
}

void* CVqAVFrameUi::MainWindow() { return mFrame; }

bool CVqAVFrameUi::CloseForTermination()
{
    // What runs a loop of its own inside the frame's code ends first, the
    // menu in front first: the frame destroyed under it would leave that
    // code working on freed windows.
    if (vq::ui::EndNewestPopupMenu() || vq::ui::EndNewestModalDialog())
        return false;
    if (mFrame)
        mFrame->Close(true);
    return true;
}

void CVqAVFrameUi::CloseMainFrame()
{
    // After the command that asked has returned.
    if (mFrame)
        mFrame->CallAfter([this] { mFrame->Close(); });
}

void CVqAVFrameUi::ShowMainFrame()
{
    // The ribbon takes its height before the frame shows, so the documents'
    // area is laid out once, at its place under it.
    mFrame->RealizeRibbon();
    vq::sys::StartStep("ribbon realised");
    // Laid out as it shows, and again only when the window manager changes
    // its size.
    mFrame->ShowOnScreen();
    vq::sys::StartStep("frame mapped");
    mFrame->Refresh();
}

void CVqAVFrameUi::BringToFront()
{
    if (!mFrame)
        return;
    if (mFrame->IsIconized())
        mFrame->Iconize(false);
    mFrame->Show();
    mFrame->Raise();
}

void CVqAVFrameUi::SetTimer(unsigned id, unsigned intervalMs, std::function<void(unsigned)> proc)
{
    vq::ui::SetTimer(id, intervalMs, std::move(proc));
}

void CVqAVFrameUi::SetWatchTimer(unsigned id, unsigned intervalMs, std::function<void(unsigned)> proc)
{
    vq::ui::SetWatchTimer(id, intervalMs, std::move(proc));
}

void CVqAVFrameUi::KillTimer(unsigned id) { vq::ui::KillTimer(id); }

bool CVqAVFrameUi::MouseIsDown() { return vq::ui::IsLeftButtonDown(); }

bool CVqAVFrameUi::ChooseFilesToOpen(std::vector<std::string>& paths)
{
    vq::ui::FileDialogOptions options;
    options.multiple = true;
    options.mustExist = true;
    options.title = "Open";
    if (mApp)
        options.folder = mApp->ActiveDocumentFolder();
    options.defaultExtension = "pdf";
    options.filter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
    return vq::ui::RunFileDialog(mFrame, options, paths);
}

CVqAVDoc* CVqAVFrameUi::DocumentOf(wxWindow* tab) const
{
    const auto found = mTabs.find(tab);
    return found == mTabs.end() ? nullptr : found->second;
}

wxWindow* CVqAVFrameUi::TabOf(const CVqAVDoc& doc) const
{
    for (const auto& [tab, d] : mTabs)
        if (d == &doc)
            return tab;
    return nullptr;
}

bool CVqAVFrameUi::CreateDocumentFrame(CVqAVDoc& doc)
{
    CVqAVPageView* view = doc.GetPageView();
    if (!mFrame || !view)
        return false;
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    auto* window = new CVqAVDocPageViewUi(tabs, *view);
    mTabs[window] = &doc;
    mFrame->AddDocument(window, doc.GetTitle());
    SyncActiveFrame();
    return true;
}

void CVqAVFrameUi::ActivateDocumentFrame(CVqAVDoc& doc)
{
    wxWindow* tab = TabOf(doc);
    if (!tab)
        return;
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    const int index = tabs->GetPageIndex(tab);
    if (index != wxNOT_FOUND)
        tabs->SetSelection(static_cast<size_t>(index));
    SyncActiveFrame();
}

void CVqAVFrameUi::DestroyDocumentFrame(CVqAVDoc& doc)
{
    wxWindow* tab = TabOf(doc);
    if (!tab)
        return;
    // Out of the map first: the notebook reports its next page while it
    // deletes this one.
    mTabs.erase(tab);
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    const int index = tabs->GetPageIndex(tab);
    if (index != wxNOT_FOUND)
        tabs->DeletePage(static_cast<size_t>(index));
    SyncActiveFrame();
}

void CVqAVFrameUi::DocumentTitleChanged(CVqAVDoc& doc)
{
    wxWindow* tab = TabOf(doc);
    if (!tab)
        return;
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    const int index = tabs->GetPageIndex(tab);
    if (index != wxNOT_FOUND)
        tabs->SetPageText(static_cast<size_t>(index), wxString::FromUTF8(doc.GetTitle()));
    if (&doc == mActive)
        SetFrameCaption(CVqAVApp::FrameCaption(&doc));
}

void CVqAVFrameUi::SyncActiveFrame()
{
    if (!mFrame || !mApp)
        return;
    CVqAVDoc* now = DocumentOf(mFrame->Documents()->GetCurrentPage());
    if (now == mActive)
        return;
    CVqAVDoc* previous = mActive;
    mActive = now;
    mApp->OnFrameActivation(now, previous);
    // The status bar shows the progress of the active document only.
    if (CVqAVDoc* active = mApp->ActiveDocument())
        UpdateProgress(active->GetProgressBar());
    else
        RemoveProgressElement();
    UpdateCommands();
}

void CVqAVFrameUi::UpdateCommands()
{
    if (mFrame)
        mFrame->Ribbon()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

std::unique_ptr<UpdateProgressWindow> CVqAVFrameUi::OpenUpdateProgress()
{
    return std::make_unique<CVqUpdateProgressWindow>();
}

void CVqAVFrameUi::ShowUpdateOffer(const UpdateOffer& offer, ASCab preferences)
{
    CVqUpdateDlg dialog(preferences, nullptr);
    dialog.SetVersion(offer.version);
    dialog.SetDate(offer.date);
    dialog.SetDetails(offer.details);
    dialog.SetUrl(offer.url);
    dialog.DoModal();
}

void CVqAVFrameUi::ShowNoUpdate()
{
    CVqNoUpdateDlg dialog(nullptr);
    dialog.DoModal();
}

bool CVqAVFrameUi::AskMakeDefaultViewer(bool& always)
{
    CVqDefaultViewerDlg dialog(mFrame);
    const bool yes = dialog.DoModal() == vq::ui::kIdOk;
    always = dialog.AlwaysCheck();
    return yes;
}

void CVqAVFrameUi::ShowPreferences(ASInt32 startPanel)
{
    if (!mApp)
        return;
    CVqPrefDlg dialog(*mApp, mFrame);
    dialog.SetStartPanel(startPanel);
    dialog.DoModal();
}

void CVqAVFrameUi::ShowPrintDialog()
{
    CVqAVDoc* doc = mApp ? mApp->ActiveDocument() : nullptr;
    if (!doc || !doc->GetPDDoc())
        return;
    CVqPrintDlg dialog(*doc, mApp->Printers(), mFrame);
    dialog.DoModal();
}

void CVqAVFrameUi::ShowAbout()
{
    CVqAboutDlg dialog(0, mFrame);
    dialog.DoModal();
}

void CVqAVFrameUi::ShowDocumentProperties(ASInt32 startTab)
{
    CVqDocPropDlg dialog(startTab, mFrame);
    dialog.DoModal();
}

void CVqAVFrameUi::SetExtendedTooltips(bool on) { vq::ui::SetExtendedTooltips(on); }

bool CVqAVFrameUi::SetClipboardText(const std::string& text) { return vq::ui::SetClipboardText(text); }

bool CVqAVFrameUi::GetClipboardText(std::string& text) { return vq::ui::GetClipboardText(text); }

bool CVqAVFrameUi::SetClipboardImage(ASInt32 width, ASInt32 height, const unsigned char* pixels, ASInt32 stride)
{
    return vq::ui::SetClipboardImage(width, height, pixels, stride);
}

void CVqAVFrameUi::SendDeleteKey() { vq::ui::SendDeleteKeyToFocus(); }

void CVqAVFrameUi::PointerOnScreen(ASInt32& x, ASInt32& y)
{
    int sx = 0, sy = 0;
    vq::ui::GetMousePosition(sx, sy);
    x = sx;
    y = sy;
}

bool CVqAVFrameUi::RunPasswordDialog(ASInt16 mode, const std::string& prompt, std::string& password)
{
    CPasswordDlg dialog(mode, mFrame, prompt);
    if (dialog.DoModal() != vq::ui::kIdOk)
        return false;
    password = dialog.Password();
    return true;
}

bool CVqAVFrameUi::ChooseSavePath(const std::string& suggested, std::string& path)
{
    vq::ui::FileDialogOptions options;
    options.save = true;
    options.overwritePrompt = true;
    options.title = "Save As";
    options.folder = FolderOf(suggested);
    options.initialName = NameOf(suggested);
    options.defaultExtension = "pdf";
    options.filter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(mFrame, options, paths) || paths.empty())
        return false;
    path = paths.front();
    return true;
}

AVSaveAnswer CVqAVFrameUi::AskSaveChanges(const std::string& name)
{
    return vq::ui::AskSaveChanges(mFrame, name, ProductName());
}

void CVqAVFrameUi::UpdateProgress(const CVqASProgressMonitor& state)
{
    if (!mFrame)
        return;
    if (!state.InProgress()) {
        RemoveProgressElement();
        return;
    }
    if (!mProgress) {
        mProgress = new vq::ui::ProgressPane(mFrame->GetStatusBar(), kProgressElementId);
        mFrame->SetStatusPaneWindow(kProgressPane, mProgress);
    }
    mProgress->SetProgress(state.Duration(), state.Value());
    mProgress->SetText(state.Text(), state.TextOnly());
    // The operation holds the thread: draw now, not at the next idle time.
    mProgress->Update();
}

void CVqAVFrameUi::RemoveProgressElement()
{
    if (!mProgress)
        return;
    mFrame->SetStatusPaneWindow(kProgressPane, nullptr);
    mProgress->Destroy();
    mProgress = nullptr;
}

int CVqAVFrameUi::ProgressElementWidth() { return mProgress ? mProgress->GetSize().x : 0; }

int CVqAVFrameUi::StatusTextWidth(const std::string& text)
{
    return mFrame ? mFrame->GetStatusBar()->GetTextExtent(wxString::FromUTF8(text)).x : 0;
}

void CVqAVFrameUi::BeginWaitCursor() { wxBeginBusyCursor(); }

void CVqAVFrameUi::EndWaitCursor()
{
    if (wxIsBusy())
        wxEndBusyCursor();
}

AVModifierKeys CVqAVFrameUi::ModifierKeys()
{
    const vq::ui::Modifiers m = vq::ui::GetModifiers();
    return {m.shift, m.control, m.space};
}

bool CVqAVFrameUi::MiddleButtonIsDown() { return vq::ui::IsMiddleButtonDown(); }

void CVqAVFrameUi::Beep() { vq::ui::Beep(); }

AVCursor CVqAVFrameUi::Cursor(const AVCursorSpec& spec)
{
    wxCursor* cursor = nullptr;
    if (spec.shape == AVCursorShape::Icon) {
        if (!spec.icon || !vq::ui::HasIcon(spec.icon))
            return nullptr;
        wxCursor*& kept = mCursorByIcon[spec.icon];
        if (!kept) {
            mCursors.push_back(std::make_unique<wxCursor>(vq::ui::IconCursor(spec.icon, spec.hotX, spec.hotY)));
            kept = mCursors.back().get();
        }
        cursor = kept;
    } else if (spec.shape != AVCursorShape::None) {
        wxCursor*& kept = mCursorByShape[static_cast<int>(spec.shape)];
        if (!kept) {
            mCursors.push_back(std::make_unique<wxCursor>(StockCursor(spec.shape)));
            kept = mCursors.back().get();
        }
        cursor = kept;
    }
    return reinterpret_cast<AVCursor>(cursor);
}

AVCursor CVqAVFrameUi::SetCursor(AVCursor cursor)
{
    AVCursor previous = CurrentCursor();
    // Only a cursor handed out here is taken.
    auto* wanted = reinterpret_cast<wxCursor*>(cursor);
    const bool known = std::any_of(mCursors.begin(), mCursors.end(), [&](const auto& c) { return c.get() == wanted; });
    if (!known)
        return previous;
    mCurrentCursor = wanted;
    if (!mReleasedCursors.empty()) {
        // Released while they were current: now they can go.
        const bool wantedReleased =
            std::find(mReleasedCursors.begin(), mReleasedCursors.end(), wanted) != mReleasedCursors.end();
        std::erase_if(mCursors, [&](const auto& c) {
            return c.get() != wanted &&
                   std::find(mReleasedCursors.begin(), mReleasedCursors.end(), c.get()) != mReleasedCursors.end();
        });
        mReleasedCursors.clear();
        if (wantedReleased)
            mReleasedCursors.push_back(wanted);
    }
    if (wxWindow* tab = mActive ? TabOf(*mActive) : nullptr)
        tab->SetCursor(*wanted);
    else if (mFrame)
        mFrame->SetCursor(*wanted);
    return previous;
}

AVCursor CVqAVFrameUi::CursorFromImage(const ASUns8* rgba, int width, int height, int hotX, int hotY)
{
    if (!rgba || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    wxImage image(width, height);
    image.InitAlpha();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const ASUns8* p = rgba + (static_cast<std::size_t>(y) * width + x) * 4;
            image.SetRGB(x, y, p[0], p[1], p[2]);
            image.SetAlpha(x, y, p[3]);
        }
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, std::clamp(hotX, 0, width - 1));
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, std::clamp(hotY, 0, height - 1));
    auto cursor = std::make_unique<wxCursor>(image);
    if (!cursor->IsOk())
        return nullptr;
    mCursors.push_back(std::move(cursor));
    return reinterpret_cast<AVCursor>(mCursors.back().get());
}

void CVqAVFrameUi::ReleaseCursor(AVCursor cursor)
{
    auto* wanted = reinterpret_cast<wxCursor*>(cursor);
    // The stock and icon cursors are kept for the whole run.
    for (const auto& [shape, kept] : mCursorByShape)
        if (kept == wanted)
            return;
    for (const auto& [icon, kept] : mCursorByIcon)
        if (kept == wanted)
            return;
    if (wanted == mCurrentCursor) {
        mReleasedCursors.push_back(wanted);
        return;
    }
    std::erase_if(mCursors, [&](const auto& c) { return c.get() == wanted; });
}

AVCursor CVqAVFrameUi::CurrentCursor()
{
    if (!mCurrentCursor)
        mCurrentCursor = reinterpret_cast<wxCursor*>(Cursor(AVCursorSpec{AVCursorShape::Arrow}));
    return reinterpret_cast<AVCursor>(mCurrentCursor);
}

void CVqAVFrameUi::SetFrameCaption(const std::string& caption)
{
    if (mFrame)
        mFrame->SetTitle(wxString::FromUTF8(caption));
}

void CVqAVFrameUi::ShowFormsInfoBar(ASInt32 kind)
{
    if (!mInfoBar)
        return;
    mInfoKind = kind;
    if (!mInfoIcon->GetBitmap().IsOk())
        mInfoIcon->SetBitmap(wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MENU, wxSize(16, 16)));
    mInfoText->SetLabel(AVLoadString(kind == 1 ? kAVStrFormFieldsNotice : kAVStrUnsupportedFormNotice));
    mInfoBar->Layout();
    mFrame->Docking().GetPane(mInfoBar).Show();
    mFrame->Docking().Update();
}

void CVqAVFrameUi::HideInfoBar()
{
    if (!mInfoBar || !mFrame->Docking().GetPane(mInfoBar).IsShown())
        return;
    mFrame->Docking().GetPane(mInfoBar).Hide();
    mFrame->Docking().Update();
}

void CVqAVFrameUi::SetColorScheme(ASInt32 style)
{
    if (!mFrame || style < 0 || style > 3)
        return;
    mFrame->SetColorScheme(static_cast<vq::ui::ColorScheme>(style));
    mFrame->Layout();
    mFrame->Refresh();
}

void CVqAVFrameUi::AttachBars(bool attach)
{
    if (!mApp)
        return;
    CVqAVAppFrame& frame = mApp->AppFrame();
    frame.StatusBar().AttachWindow(attach ? mStatusUi.get() : nullptr);
    frame.OutlookBar().AttachWindow(attach ? mBarsUi.get() : nullptr);
    frame.ReviewBar().AttachWindow(attach ? mBarsUi.get() : nullptr);
    if (mStatusUi)
        mStatusUi->SetModel(attach ? &frame.StatusBar() : nullptr);
    if (attach)
        mApp->RefreshBars();
}

void CVqAVFrameUi::ToggleFullScreen()
{
    if (mFrame)
        mFrame->ShowFullScreen(!mFrame->IsFullScreen());
}

unsigned CVqAVFrameUi::AllowedTabGroupCommands()
{
    if (!mFrame)
        return 0;
    vq::ui::DocumentTabs* tabs = mFrame->Documents();
    return tabs->AllowedGroupCommands(tabs->GetCurrentPage());
}

bool CVqAVFrameUi::RunTabGroupCommand(ASInt32 command)
{
    if (!mFrame || !mFrame->Documents()->RunGroupCommand(command))
        return false;
    SyncActiveFrame();
    return true;
}

bool CVqAVFrameUi::StartProgram(const std::string& program, const std::vector<std::string>& args)
{
    return vq::ui::StartProgram(program, args);
}

bool CVqAVFrameUi::StartProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& input)
{
    std::string file;
    return vq::sys::FindProgram(program, file) && vq::sys::StartDetached(file, args, {}, &input);
}

bool CVqAVFrameUi::OpenWithDesktop(const std::string& target)
{
    // The desktop's opener reports on standard error alone when it finds
    // no program for the target; the user hears it from us.
    return vq::ui::OpenWithDesktop(target, [this, target] { AlertNote(NoProgramCouldOpen(target)); });
}

bool CVqAVFrameUi::RunGoToDialog(ASCab cab)
{
    CVqActionGoToDlg dialog(cab, mFrame);
    return dialog.DoModal() == vq::ui::kIdOk;
}

bool CVqAVFrameUi::RunWebLinkDialog(ASCab cab)
{
    CVqActionURIDlg dialog(cab, mFrame);
    return dialog.DoModal() == vq::ui::kIdOk;
}

bool CVqAVFrameUi::RunGoToRemoteDialog(CosObj action)
{
    CVqActionGoToRDlg dialog(action, mFrame);
    return dialog.DoModal() == vq::ui::kIdOk;
}

CVqObjPropsSheetWindow* CVqAVFrameUi::ObjPropsSheet(bool create)
{
    // One sheet for the whole run, a child of the frame so it goes with it;
    // the frame's window list finds it again.
    for (wxWindow* child : mFrame ? mFrame->GetChildren() : wxWindowList())
        if (auto* sheet = dynamic_cast<CVqObjPropsDlg*>(child))
            return sheet;
    if (!create || !mFrame)
        return nullptr;
    auto* sheet = new CVqObjPropsDlg;
    if (!sheet->CreateFromTemplate(mFrame)) {
        sheet->Destroy();
        return nullptr;
    }
    return sheet;
}

bool CVqAVFrameUi::ChooseFileToLaunch(std::string& path)
{
    wxFileDialog dialog(mFrame, wxFileSelectorPromptStr, mApp ? wxString::FromUTF8(mApp->ActiveDocumentFolder()) : wxString(),
                        wxEmptyString, "All Files (*.*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath().utf8_string();
    return true;
}

vq::ui::FileDialogOptions CVqAVFrameUi::PlugInDialogOptions(const AVFileDialogRec& dialog) const
{
    vq::ui::FileDialogOptions options = FileDialogOptionsOf(dialog);
    // A dialog that names no folder opens beside the document worked on,
    // not in the folder the program was started from.
    if (options.folder.empty() && mApp)
        options.folder = mApp->ActiveDocumentFolder();
    return options;
}

bool CVqAVFrameUi::ChooseFileForPlugIn(const AVFileDialogRec& dialog, std::string& path)
{
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(mFrame, PlugInDialogOptions(dialog), paths) || paths.empty())
        return false;
    path = paths.front();
    return true;
}

bool CVqAVFrameUi::ChooseFilesForPlugIn(const AVFileDialogRec& dialog, std::vector<std::string>& paths)
{
    vq::ui::FileDialogOptions options = PlugInDialogOptions(dialog);
    options.multiple = true;
    return vq::ui::RunFileDialog(mFrame, options, paths) && !paths.empty();
}

bool CVqAVFrameUi::ChooseFolderForPlugIn(const std::string& title, std::string& path)
{
    return vq::ui::RunFolderDialog(mFrame, title, path);
}

std::string CVqAVFrameUi::FrameLayout() { return mFrame ? mFrame->SaveLayout() : std::string(); }

void CVqAVFrameUi::LoadFrameLayout(const std::string& text)
{
    if (!mFrame || !mFrame->LoadLayout(text))
        return;
    // The ribbon keeps the height its contents need now, and the
    // information bar belongs to the document that is active, not to the
    // last run.
    mFrame->RealizeRibbon();
    mFrame->Docking().GetPane(mInfoBar).Hide();
    mFrame->Docking().Update();
    // The bars follow the active document, not the last run either.
    if (mApp)
        mApp->RefreshBars();
}

std::string CVqAVFrameUi::TabGroups()
{
    if (!mFrame)
        return {};
    return mFrame->Documents()->SaveGroups([this](wxWindow* tab) {
        const CVqAVDoc* doc = DocumentOf(tab);
        return doc && !doc->IsTemporary() ? doc->GetPathName() : std::string();
    });
}

void CVqAVFrameUi::LoadTabGroups(const std::string& text)
{
    if (!mFrame)
        return;
    mFrame->Documents()->LoadGroups(text, [this](const std::string& path) -> wxWindow* {
        for (const auto& [tab, doc] : mTabs)
            if (!doc->IsTemporary() && SameDocumentPath(doc->GetPathName(), path))
                return tab;
        return nullptr;
    });
    SyncActiveFrame();
}
