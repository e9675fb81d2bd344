/*
 * Puts a form viewer control into a wx child window, with a find bar along the top when asked for
 * and the page window in the space below. Create builds the bar and binds the events; the page
 * window comes and goes later, through ShowView. Place shares out the client area after a resize,
 * a new view or a change of the bar. Traffic runs both ways: editing keys and searches go from
 * here to mControl, and the control's requests for menus, clipboard text, a print target or a
 * message are answered here.
 */
#include "formfiller/viewer/ui/CFormViewerControlUi.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <optional>

#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/print/VqPrinters.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiServices.h"

namespace {

constexpr int kFindBarHeight = 30;

// The keys of a text box's editing commands.
std::optional<FieldEdit> EditOfKey(int modifiers, int key)
{
    struct Binding {
        int modifiers;
        int key;
        FieldEdit edit;
    };
    // Modifiers must match exactly: Control+Z finds Undo and Control+Shift+Z finds Redo, while
    // Control+Shift+C finds nothing. Letters stand in upper case because wx key events of this
    // kind report them so, with or without Shift.
    static constexpr Binding kKeys[] = {
        {wxMOD_CONTROL, 'A', FieldEdit::SelectAll},     {wxMOD_CONTROL, 'C', FieldEdit::Copy},
        {wxMOD_CONTROL, WXK_INSERT, FieldEdit::Copy},   {wxMOD_CONTROL, 'X', FieldEdit::Cut},
        {wxMOD_SHIFT, WXK_DELETE, FieldEdit::Cut},      {wxMOD_CONTROL, 'V', FieldEdit::Paste},
        {wxMOD_SHIFT, WXK_INSERT, FieldEdit::Paste},    {wxMOD_CONTROL, 'Z', FieldEdit::Undo},
        {wxMOD_CONTROL, 'Y', FieldEdit::Redo},          {wxMOD_CONTROL | wxMOD_SHIFT, 'Z', FieldEdit::Redo},
    };
    for (const Binding& b : kKeys)
        if (b.modifiers == modifiers && b.key == key)
            return b.edit;
    return std::nullopt;
}

}  // namespace

CFormViewerControlUi::CFormViewerControlUi(CVqAVRenderer& renderer) : mControl(renderer)
{
    mControl.SetWindow(this);
    // Three callbacks, in this order: the Shift and Control bits, whether the left or middle
    // button is held, and whether the middle one is. Each asks wx at the moment of the call, so no
    // pointer state is kept here that could go stale.
    mControl.SetPointerState(
        [] {
            ASUns16 m = 0;
            if (wxGetKeyState(WXK_SHIFT))
                m |= kAVModShift;
            if (wxGetKeyState(WXK_CONTROL))
                m |= kAVModControl;
            return m;
        },
        [] {
            const wxMouseState s = wxGetMouseState();
            return s.LeftIsDown() || s.MiddleIsDown();
        },
        [] { return wxGetMouseState().MiddleIsDown(); });
}

CFormViewerControlUi::~CFormViewerControlUi()
{
    // The document and its view go before the windows that show them.
    mControl.CloseDocument();
    // Detached only after the close, so the control still has a window to call while it closes.
    // mControl is destroyed after this body and must not point back here by then.
    mControl.SetWindow(nullptr);
}

bool CFormViewerControlUi::Create(const std::string&, const std::string& windowName, long style, const wxRect& rect,
                                  wxWindow* parent, int id)
{
    // The toolkit's ids stop at 32767: the program's id is mapped as every
    // command and control id of the program is (vq::ui::ProgramId gives it back).
    if (!parent || !wxWindow::Create(parent, vq::ui::WxId(id), rect.GetPosition(), rect.GetSize(),
                                     style | wxCLIP_CHILDREN, wxString::FromUTF8(windowName)))
        return false;
    // The bar, its text box and its buttons belong to their wx parents, which delete them; the
    // sizer belongs to the bar.
    mFindBar = new wxWindow(this, wxID_ANY);
    // Without wxTE_PROCESS_ENTER the box would send no wxEVT_TEXT_ENTER, and Enter would not
    // search.
    mFindText = new wxTextCtrl(mFindBar, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(220, -1),
                               wxTE_PROCESS_ENTER);
    auto* next = new wxButton(mFindBar, wxID_ANY, "Find Next");
    auto* previous = new wxButton(mFindBar, wxID_ANY, "Find Previous");
    auto* close = new wxButton(mFindBar, wxID_ANY, "Close");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(mFindText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row->Add(next, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row->Add(previous, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row->Add(close, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    mFindBar->SetSizer(row);
    mFindBar->Hide();
    // Enter searches forward, Shift+Enter backward.
    mFindText->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { FindNext(!wxGetKeyState(WXK_SHIFT)); });
    next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindNext(true); });
    previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindNext(false); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        mFindBar->Hide();
        // With the bar hidden, Place gives its strip back to the page.
        Place();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) { Place(); });
    // The page view hands tools no letters typed with Control: a focused
    // field's editing keys are taken before it, and before the frame's
    // Copy, which copies the page's words otherwise.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const wxObject* canvas = mPage ? mPage->Canvas() : nullptr;
        // Only keys headed for the canvas are taken, so Control+C in the find box keeps its usual
        // meaning. A key is used up when the control accepts the edit; otherwise Skip passes it on
        // to normal handling.
        if (canvas && event.GetEventObject() == canvas) {
            if (const std::optional<FieldEdit> edit = EditOfKey(event.GetModifiers(), event.GetKeyCode());
                edit && mControl.FieldEditCommand(*edit))
                return;
        }
        event.Skip();
    });
    return true;
}

void CFormViewerControlUi::Place()
{
    const wxSize size = GetClientSize();
    int top = 0;
    if (mFindBar && mFindBar->IsShown()) {
        mFindBar->SetSize(0, 0, size.x, kFindBarHeight);
        mFindBar->Layout();
        top = kFindBarHeight;
    }
    // With the bar shown, a client height of 400 puts the page at 30 with height 370; a height of
    // 20 would give -10, which is raised to 0.
    if (mPage)
        mPage->SetSize(0, top, size.x, std::max(0, size.y - top));
}

void CFormViewerControlUi::ShowView(CVqAVPageView* view)
{
    if (mPage) {
        // Deleted at once: the window lets go of its view before the view goes.
        delete mPage;
        mPage = nullptr;
    }
    // A null view only takes the old page window away.
    if (!view)
        return;
    mPage = new CVqAVPageViewUi(this, *view);
    Place();
}

void CFormViewerControlUi::ShowFindBox()
{
    if (!mFindBar)
        return;
    mFindBar->Show();
    // Must follow Show, since Place leaves room only for a visible bar.
    Place();
    mFindText->SetFocus();
    mFindText->SelectAll();
}

void CFormViewerControlUi::FindNext(bool forward)
{
    const std::string text = mFindText->GetValue().utf8_string();
    if (text.empty())
        return;
    if (!mControl.FindNext(text, forward))
        Message("The text was not found.");
}

// On success either printer is filled and path is left alone, or printer is empty and path names
// the output file. False means the user chose no file.
bool CFormViewerControlUi::ChoosePrintTarget(std::string& printer, std::string& path)
{
    std::unique_ptr<vq::print::PrinterSystem> cups = vq::print::NewCupsPrinterSystem();
    printer = cups ? cups->DefaultPrinter() : std::string();
    if (!printer.empty())
        return true;
    // No printer: the job goes to a file.
    vq::ui::FileDialogOptions options;
    options.save = true;
    options.overwritePrompt = true;
    options.title = "Print to File";
    options.defaultExtension = "pdf";
    options.filter = "PDF Files (*.pdf)|*.pdf|PostScript Files (*.ps)|*.ps";
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(this, options, paths) || paths.empty())
        return false;
    path = paths.front();
    return true;
}

void CFormViewerControlUi::Message(const std::string& text)
{
    vq::ui::MessageBox(this, text, "Formwise", vq::ui::kMbOk | vq::ui::kMbIconWarning);
}

int CFormViewerControlUi::ChooseFromList(const std::vector<std::string>& items, AVDevPoint client)
{
    if (!mPage || items.empty())
        return -1;
    wxMenu menu;
    // Menu ids are the index plus one, which keeps 0 out of use as an id: item 0 gets id 1 and
    // comes back as 1 - 1 = 0. -1 is left to mean that nothing was chosen.
    for (std::size_t i = 0; i < items.size(); ++i)
        menu.Append(static_cast<int>(i) + 1, wxString::FromUTF8(items[i]));
    wxWindow* canvas = mPage->Canvas();
    const int chosen = canvas->GetPopupMenuSelectionFromUser(menu, wxPoint(client.x, client.y));
    return chosen == wxID_NONE ? -1 : chosen - 1;
}

int CFormViewerControlUi::ChooseFromMenu(const std::vector<MenuItem>& items)
{
    if (!mPage || items.empty())
        return -1;
    wxMenu menu;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A separator takes no id but still counts as an index, so for Cut, an empty text and
        // Paste the ids are 1 and 3, and choosing Paste returns 2, its place in items.
        if (items[i].text.empty()) {
            menu.AppendSeparator();
            continue;
        }
        menu.Append(static_cast<int>(i) + 1, wxString::FromUTF8(items[i].text));
        menu.Enable(static_cast<int>(i) + 1, items[i].enabled);
    }
    // Without a position wx opens the menu at the mouse pointer.
    const int chosen = mPage->Canvas()->GetPopupMenuSelectionFromUser(menu);
    return chosen == wxID_NONE ? -1 : chosen - 1;
}

bool CFormViewerControlUi::ClipboardText(std::string& text, bool primary)
{
    return primary ? vq::ui::GetPrimarySelectionText(text) : vq::ui::GetClipboardText(text);
}

bool CFormViewerControlUi::SetClipboardText(const std::string& text) { return vq::ui::SetClipboardText(text); }
