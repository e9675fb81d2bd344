#include "platform/ui/VqUiDialog.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcscreen.h>
#include <wx/gauge.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/toplevel.h>
#include <wx/valtext.h>
#include <wx/weakref.h>

#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "platform/ui/model/VqUiDataExchange.h"

namespace vq::ui {
namespace {

// Faces the templates and painted strips name, written for Windows; here
// they stand for the desktop's own sans font.
bool IsWindowsUiFace(const std::string& face)
{
    static const char* const kFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Tahoma",
                                         "Segoe UI", "Microsoft Sans Serif", "System"};
    for (const char* f : kFaces) {
        if (face == f)
            return true;
    }
    return false;
}

wxString Utf8OrEmpty(const char* text) { return text ? wxString::FromUTF8(text) : wxString(); }

long TextStyle(std::uint32_t style)
{
    long s = 0;
    if (style & kStyleReadOnly)
        s |= wxTE_READONLY;
    if (style & kStyleMultiLine)
        s |= wxTE_MULTILINE;
    if (style & kStylePassword)
        s |= wxTE_PASSWORD;
    if (style & kStyleAlignRight)
        s |= wxTE_RIGHT;
    else if (style & kStyleAlignCenter)
        s |= wxTE_CENTRE;
    return s;
}

wxWindow* CreateControl(wxWindow* parent, const ControlTemplate& c, const wxRect& r, bool radioGroupStart)
{
    const int id = WxId(c.id);
    const wxString text = Utf8OrEmpty(c.text);
    const wxPoint pos = r.GetPosition();
    const wxSize size = r.GetSize();
    switch (c.kind) {
    case ControlKind::Label: {
        long s = wxST_NO_AUTORESIZE;
        if (c.style & kStyleAlignRight)
            s |= wxALIGN_RIGHT;
        else if (c.style & kStyleAlignCenter)
            s |= wxALIGN_CENTRE_HORIZONTAL;
        return new wxStaticText(parent, id, text, pos, size, s);
    }
    case ControlKind::Button:
        return new wxButton(parent, id, text, pos, size);
    case ControlKind::DefaultButton: {
        auto* b = new wxButton(parent, id, text, pos, size);
        b->SetDefault();
        return b;
    }
    case ControlKind::Edit: {
        auto* e = new wxTextCtrl(parent, id, text, pos, size, TextStyle(c.style));
        if (c.style & kStyleNumber)
            e->SetValidator(wxTextValidator(wxFILTER_DIGITS));
        return e;
    }
    case ControlKind::CheckBox:
        return new wxCheckBox(parent, id, text, pos, size);
    case ControlKind::RadioButton:
        return new wxRadioButton(parent, id, text, pos, size, radioGroupStart ? wxRB_GROUP : 0);
    case ControlKind::GroupBox:
        return new wxStaticBox(parent, id, text, pos, size);
    // A template's combo box is as tall as its dropped list; the toolkit's
    // drops a list of its own, so the box takes no more than its own height.
    case ControlKind::ComboBox: {
        auto* box = new wxComboBox(parent, id, text, pos, wxSize(size.x, wxDefaultCoord), 0, nullptr,
                                   (c.style & kStyleSorted) ? wxCB_SORT : 0);
        box->SetSize(size.x, std::min(size.y, box->GetSize().y));
        return box;
    }
    case ControlKind::DropDownList: {
        auto* list = new wxChoice(parent, id, pos, wxSize(size.x, wxDefaultCoord), 0, nullptr,
                                  (c.style & kStyleSorted) ? wxCB_SORT : 0);
        list->SetSize(size.x, std::min(size.y, list->GetSize().y));
        return list;
    }
    case ControlKind::ListBox:
        return new wxListBox(parent, id, pos, size, 0, nullptr,
                             wxLB_SINGLE | ((c.style & kStyleSorted) ? wxLB_SORT : 0));
    case ControlKind::Picture:
        return new wxStaticBitmap(parent, id, wxNullBitmap, pos, size);
    case ControlKind::TabControl:
        return new wxNotebook(parent, id, pos, size);
    case ControlKind::Slider:
        return new wxSlider(parent, id, 0, 0, 100, pos, size);
    case ControlKind::Progress:
        return new wxGauge(parent, id, 100, pos, size);
    case ControlKind::TreeView:
        return new wxTreeCtrl(parent, id, pos, size, wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
    case ControlKind::Custom:
        return new wxPanel(parent, id, pos, size);
    case ControlKind::Link: {
        // The generic control, drawn the same on every desktop; a click goes
        // to the desktop's handler through our own service, not the
        // toolkit's browser launcher.
        // A link whose owner sets its text later shows a blank until then
        // (the toolkit refuses a link with neither text nor target).
        auto* link = new wxGenericHyperlinkCtrl(parent, id, text.empty() ? wxString(" ") : text, text, pos, size,
                                                wxNO_BORDER | wxHL_ALIGN_LEFT);
        link->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent& e) { OpenWithDesktop(e.GetURL().utf8_string()); });
        return link;
    }
    }
    return nullptr;
}

MessageBoxHook& MessageHook()
{
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

wxFont DialogFont(const char* face, int points)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    const std::string name = face ? face : "";
    if (!name.empty() && !IsWindowsUiFace(name))
        font.SetFaceName(wxString::FromUTF8(name));
    if (points > 0) {
        const double desktop = font.GetFractionalPointSize();
        font.SetFractionalPointSize(desktop * points / 8.0);
    }
    return font;
}

wxFont MakeFont(const std::string& face, int pixelHeight, int weight, bool italic)
{
    wxFontInfo info(wxSize(0, pixelHeight > 0 ? pixelHeight : 1));
    if (IsWindowsUiFace(face) || face.empty())
        info.Family(wxFONTFAMILY_SWISS);
    else
        info.FaceName(wxString::FromUTF8(face));
    info.Weight(weight > 0 ? weight : wxFONTWEIGHT_NORMAL).Italic(italic);
    wxFont font(info);
    // The height asked for is the character cell (ascent plus descent), as
    // the dialogs size their text boxes; the toolkit's pixel size is the em,
    // which is smaller, so the em is scaled until the cell fits.
    if (pixelHeight > 0) {
        wxScreenDC dc;
        dc.SetFont(font);
        const int cell = dc.GetCharHeight();
        if (cell > pixelHeight) {
            const int em = std::max(1, (pixelHeight * pixelHeight + cell / 2) / cell);
            font.SetPixelSize(wxSize(0, em));
        }
    }
    return font;
}

DialogBaseUnits MeasureBaseUnits(const wxFont& font)
{
    wxScreenDC dc;
    dc.SetFont(font);
    const wxSize sample = dc.GetTextExtent(kDialogUnitSample);
    return BaseUnitsFromExtent(sample.x, dc.GetCharHeight());
}

void CreateTemplateControls(wxWindow* parent, const DialogTemplate& tmpl, const DialogBaseUnits& base,
                            const wxFont& font, const CustomControlFactory& create)
{
    // As the templates mean it, a group runs from a control marked as its
    // start to the next one so marked: a label or an edit between two radio
    // buttons leaves them in one group, so only one of them is ever on.
    bool groupClosed = true;
    for (std::size_t i = 0; i < tmpl.controlCount; ++i) {
        const ControlTemplate& c = tmpl.controls[i];
        const Rect px = UnitsToPixels(c.units, base);
        const wxRect rect(px.x, px.y, px.width, px.height);
        wxWindow* w = nullptr;
        if (create && (c.kind == ControlKind::TabControl || c.kind == ControlKind::Custom))
            w = create(parent, c, rect);
        const bool groupStart = (c.style & kStyleGroup) || (c.kind == ControlKind::RadioButton && groupClosed);
        if (c.kind == ControlKind::RadioButton)
            groupClosed = false;
        else if (c.style & kStyleGroup)
            groupClosed = true;
        if (!w)
            w = CreateControl(parent, c, rect, groupStart);
        if (!w)
            continue;
        w->SetFont(font);
        // A check box or radio button narrower than its mark and text (the
        // template measured another font's text) squeezes the toolkit's
        // parts below their size: it takes the width they need.
        if (c.kind == ControlKind::RadioButton || c.kind == ControlKind::CheckBox) {
            const int needed = w->GetBestSize().x;
            if (needed > rect.width)
                w->SetSize(needed, rect.height);
        }
        if (c.style & kStyleDisabled)
            w->Disable();
        if (c.style & kStyleHidden)
            w->Hide();
    }
}

// ---- owners of modal windows

bool CanOwnDialogs(wxWindow* window)
{
    // A window that comes and goes over another (a ribbon panel shown over
    // the bar, a pop-up) has no title bar: a dialog centred on it stood
    // half outside the window the user works in.
    auto* top = dynamic_cast<wxTopLevelWindow*>(window);
    return top && top->IsShown() && !top->IsBeingDeleted() &&
           (top->HasFlag(wxCAPTION) || dynamic_cast<wxDialog*>(top) || dynamic_cast<MainFrame*>(top));
}

wxWindow* ModalParent(wxWindow* parent)
{
    if (parent)
        return parent;
    const auto usable = [](wxWindow* w) { return CanOwnDialogs(w); };
    wxWindow* active = wxGetActiveWindow();
    if (active)
        active = wxGetTopLevelParent(active);
    if (usable(active))
        return active;
    wxWindow* modal = nullptr;
    wxWindow* frame = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
        if (!usable(w))
            continue;
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            modal = d;
        else if (!frame && dynamic_cast<MainFrame*>(w))
            frame = w;
    }
    return modal ? modal : frame;
}

// ---- the focus after a modal window

namespace {

// Gives the keyboard focus back to the window that had it before a modal
// window. Once a dialog closed by a key goes, the window manager may leave
// no window focused, and the program's keys would go nowhere until a click.
class FocusReturn {
public:
    FocusReturn() : mFocus(wxWindow::FindFocus()) {}
    ~FocusReturn()
    {
        wxWindow* w = mFocus.get();
        if (!w || w->IsBeingDeleted() || !w->IsShownOnScreen())
            return;
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(w)); top && !top->IsActive())
            top->Raise();
        w->SetFocus();
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    wxWeakRef<wxWindow> mFocus;
};

}  // namespace

// ---- message boxes

namespace {

// The toolkit's message box runs the desktop toolkit's own loop, which
// EndModal does not reach: the boxes shown now, newest last.
std::vector<wxMessageDialog*>& ShownMessageBoxes()
{
    static std::vector<wxMessageDialog*> boxes;
    return boxes;
}

// The window manager cuts a title wider than its window in the middle (the
// question over a short file name read "Velto PD... essional"): once the
// box shows, it is made at least as wide as its title with the title bar's
// icon and buttons beside it.
void WidenForTitle(wxMessageDialog& box, const std::string& caption)
{
    wxScreenDC dc;
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.MakeBold();
    dc.SetFont(font);
    const wxSize text = dc.GetTextExtent(wxString::FromUTF8(caption));
    const int width = text.x + 7 * text.y;
    using SizeRequest = void (*)(void*, int, int);
    static const auto request = reinterpret_cast<SizeRequest>(dlsym(RTLD_DEFAULT, "gtk_widget_set_size_request"));
    if (!request)
        return;
    box.CallAfter([&box, width] {
        if (box.GetHandle())
            request(box.GetHandle(), width, -1);
    });
}

}  // namespace

bool EndNewestMessageBox()
{
    const auto& boxes = ShownMessageBoxes();
    if (boxes.empty() || !boxes.back()->GetHandle())
        return false;
    // Answered as if its window were closed, which the toolkit reads as
    // Cancel; looked up in the running program, which has the toolkit loaded.
    using Respond = void (*)(void*, int);
    static const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    constexpr int kResponseDeleteEvent = -4;
    if (!respond)
        return false;
    respond(boxes.back()->GetHandle(), kResponseDeleteEvent);
    return true;
}

void SetMessageBoxHook(MessageBoxHook hook) { MessageHook() = std::move(hook); }

bool MessageBoxHookSet() { return static_cast<bool>(MessageHook()); }

SaveAnswer AskSaveChanges(wxWindow* parent, const std::string& name, const std::string& caption)
{
    switch (MessageBox(parent, SaveChangesQuestion(name), caption, kMbYesNoCancel | kMbIconWarning)) {
    case kIdYes: return SaveAnswer::Save;
    case kIdNo: return SaveAnswer::Discard;
    default: return SaveAnswer::Cancel;
    }
}

int MessageBox(wxWindow* parent, const std::string& text, const std::string& given, unsigned type)
{
    const std::string caption = given.empty() ? ProgramName() : given;
    if (MessageHook())
        return MessageHook()(text, caption, type);
    const unsigned buttons = type & kMbButtonMask;
    long style = 0;
    switch (buttons) {
    case kMbOkCancel:
    case kMbRetryCancel:
        style = wxOK | wxCANCEL;
        break;
    case kMbAbortRetryIgnore:
    case kMbYesNoCancel:
        style = wxYES_NO | wxCANCEL;
        break;
    case kMbYesNo:
        style = wxYES_NO;
        break;
    default:
        style = wxOK;
        break;
    }
    switch (type & kMbIconMask) {
    case kMbIconError: style |= wxICON_ERROR; break;
    case kMbIconQuestion: style |= wxICON_QUESTION; break;
    case kMbIconWarning: style |= wxICON_WARNING; break;
    case kMbIconInformation: style |= wxICON_INFORMATION; break;
    default: break;
    }
    if (type & kMbDefaultButton2)
        style |= (style & wxYES_NO) ? wxNO_DEFAULT : wxCANCEL_DEFAULT;
    wxMessageDialog box(ModalParent(parent), wxString::FromUTF8(text), wxString::FromUTF8(caption), style);
    // The toolkit's box has no Abort, Retry or Ignore: those sets relabel
    // the buttons it has and map the answers back.
    if (buttons == kMbAbortRetryIgnore)
        box.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
    else if (buttons == kMbRetryCancel)
        box.SetOKCancelLabels("&Retry", "Cancel");
    WidenForTitle(box, caption);
    int answer = 0;
    {
        const FocusReturn focus;
        ShownMessageBoxes().push_back(&box);
        answer = box.ShowModal();
        ShownMessageBoxes().pop_back();
    }
    switch (answer) {
    case wxID_OK: return buttons == kMbRetryCancel ? kIdRetry : kIdOk;
    case wxID_YES: return buttons == kMbAbortRetryIgnore ? kIdAbort : kIdYes;
    case wxID_NO: return buttons == kMbAbortRetryIgnore ? kIdRetry : kIdNo;
    case wxID_CANCEL: return buttons == kMbAbortRetryIgnore ? kIdIgnore : kIdCancel;
    default: return kIdCancel;
    }
}

// ---- data exchange

wxWindow* DataExchange::Control(int id) { return mDialog ? mDialog->FindWindow(WxId(id)) : nullptr; }

void DataExchange::Reject(int id, const std::string& message)
{
    MessageBox(wxGetTopLevelParent(mDialog), message, "", kMbOk | kMbIconWarning);
    Fail(id);
}

void DataExchange::Fail(int id)
{
    mFailedId = id;
    if (wxWindow* w = Control(id)) {
        w->SetFocus();
        if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
            edit->SelectAll();
    }
}

void DataExchange::Text(int id, std::string& value, std::size_t maxChars)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(Control(id));
    auto* combo = edit ? nullptr : dynamic_cast<wxComboBox*>(Control(id));
    wxWindow* any = Control(id);
    if (!Live() || !any)
        return;
    if (!mSaving) {
        if (edit) {
            if (maxChars)
                edit->SetMaxLength(maxChars);
            edit->ChangeValue(wxString::FromUTF8(value));
        } else if (combo) {
            combo->SetValue(wxString::FromUTF8(value));
        } else {
            any->SetLabel(wxString::FromUTF8(value));
        }
        return;
    }
    const std::string text = edit ? edit->GetValue().utf8_string()
                                  : combo ? combo->GetValue().utf8_string() : any->GetLabel().utf8_string();
    if (maxChars) {
        const ExchangeCheck check = CheckMaxChars(text, maxChars);
        if (!check.ok)
            return Reject(id, check.message);
    }
    value = text;
}

void DataExchange::Integer(int id, int& value)
{
    if (!Live())
        return;
    if (!mSaving) {
        std::string text = std::to_string(value);
        return Text(id, text);
    }
    std::string text;
    Text(id, text);
    if (!Live())
        return;
    int parsed = 0;
    const ExchangeCheck check = ParseInteger(text, parsed);
    if (!check.ok)
        return Reject(id, check.message);
    value = parsed;
}

void DataExchange::IntegerRange(int id, int& value, int minimum, int maximum)
{
    int v = value;
    Integer(id, v);
    if (!mSaving || !Live())
        return;
    const ExchangeCheck check = CheckIntegerRange(v, minimum, maximum);
    if (!check.ok)
        return Reject(id, check.message);
    value = v;
}

void DataExchange::Real(int id, double& value)
{
    if (!Live())
        return;
    if (!mSaving) {
        std::string text = FormatReal(value);
        return Text(id, text);
    }
    std::string text;
    Text(id, text);
    if (!Live())
        return;
    double parsed = 0;
    const ExchangeCheck check = ParseReal(text, parsed);
    if (!check.ok)
        return Reject(id, check.message);
    value = parsed;
}

void DataExchange::RealRange(int id, double& value, double minimum, double maximum)
{
    double v = value;
    Real(id, v);
    if (!mSaving || !Live())
        return;
    const ExchangeCheck check = CheckRealRange(v, minimum, maximum);
    if (!check.ok)
        return Reject(id, check.message);
    value = v;
}

void DataExchange::Check(int id, int& state)
{
    auto* box = dynamic_cast<wxCheckBox*>(Control(id));
    if (!Live() || !box)
        return;
    if (mSaving) {
        state = box->Is3State() ? static_cast<int>(box->Get3StateValue()) : (box->GetValue() ? 1 : 0);
    } else if (box->Is3State()) {
        box->Set3StateValue(state == 2 ? wxCHK_UNDETERMINED : state == 1 ? wxCHK_CHECKED : wxCHK_UNCHECKED);
    } else {
        box->SetValue(state == 1);
    }
}

void DataExchange::Radio(int firstId, int& index)
{
    auto* first = dynamic_cast<wxRadioButton*>(Control(firstId));
    if (!Live() || !first)
        return;
    int i = 0;
    if (mSaving)
        index = -1;
    for (wxRadioButton* b = first; b; b = b->GetNextInGroup(), ++i) {
        if (mSaving) {
            if (b->GetValue()) {
                index = i;
                return;
            }
        } else {
            b->SetValue(i == index);
        }
    }
}

void DataExchange::Selection(int id, int& index)
{
    auto* items = dynamic_cast<wxItemContainer*>(Control(id));
    if (!Live() || !items)
        return;
    if (mSaving)
        index = items->GetSelection() == wxNOT_FOUND ? -1 : items->GetSelection();
    else if (index >= 0 && static_cast<unsigned>(index) < items->GetCount())
        items->SetSelection(index);
    else
        items->SetSelection(wxNOT_FOUND);
}

void DataExchange::ComboText(int id, std::string& value)
{
    wxWindow* w = Control(id);
    if (!Live() || !w)
        return;
    // An editable combo box is a choice too on some toolkits; its text is
    // what was typed, not the selected item.
    if (auto* choice = dynamic_cast<wxChoice*>(w); choice && !dynamic_cast<wxComboBox*>(w)) {
        if (mSaving)
            value = choice->GetStringSelection().utf8_string();
        else
            choice->SetStringSelection(wxString::FromUTF8(value));
        return;
    }
    Text(id, value);
}

// ---- dialogs

TemplateDialog::TemplateDialog(const DialogTemplate& tmpl) : mTemplate(tmpl) {}

namespace {

// The toolkit's modal flag of a top-level window: a modal window takes the
// input of the program's other windows while it is shown. The call is
// looked up in the running program, which has the toolkit loaded.
void SetToolkitModal(wxWindow* window, bool modal)
{
    using SetModal = void (*)(void*, int);
    static const auto setModal = reinterpret_cast<SetModal>(dlsym(RTLD_DEFAULT, "gtk_window_set_modal"));
    if (setModal && window->GetHandle())
        setModal(window->GetHandle(), modal ? 1 : 0);
}

// The toolkit's owner of a top-level window: the window manager keeps a
// window above its owner and raises them together.
void SetToolkitOwner(wxWindow* window, wxWindow* owner)
{
    using SetTransient = void (*)(void*, void*);
    static const auto setTransient =
        reinterpret_cast<SetTransient>(dlsym(RTLD_DEFAULT, "gtk_window_set_transient_for"));
    if (setTransient && window->GetHandle() && owner && owner->GetHandle())
        setTransient(window->GetHandle(), owner->GetHandle());
}

// The window a dialog stands over: its parent's top-level window, or, when
// that is hidden (a dialog that hides while the one it opened is up), the
// nearest shown one above it, else the window the program works in. A
// dialog owned by a hidden window is left anywhere by the manager, often
// behind the main window.
wxWindow* ShownOwner(wxWindow* dialog, const wxWindow* hiding = nullptr)
{
    for (wxWindow* w = dialog->GetParent(); w; w = w->GetParent()) {
        wxWindow* top = wxGetTopLevelParent(w);
        if (!top)
            break;
        if (top != hiding && top->IsShown() && !top->IsBeingDeleted())
            return top;
        w = top;
    }
    wxWindow* fallback = ModalParent(nullptr);
    return fallback != dialog && fallback != hiding ? fallback : nullptr;
}

// Centres dialog on its owner, or on the screen when it has none; false
// when the owner is shown but has no size yet. While a start shows the main
// frame, the toolkit measures it as its border alone until the manager has
// mapped it: centred on that, a password prompt or alert of the start went
// to the screen's top left corner.
bool CentreOnOwner(wxDialog& dialog)
{
    // No window of ours is that small once measured; a dialog larger than
    // its owner is still centred on it.
    constexpr int kUnmeasured = 64;
    wxWindow* owner = dialog.GetParent() ? wxGetTopLevelParent(dialog.GetParent()) : nullptr;
    const bool measured = owner && owner->GetSize().x > kUnmeasured && owner->GetSize().y > kUnmeasured;
    if (!owner || !owner->IsShown() || !measured) {
        dialog.CentreOnScreen();
        return !owner || !owner->IsShown();
    }
    dialog.CentreOnParent();
    return true;
}

// The shown dialogs whose parent is window.
std::vector<wxWindow*> ShownDialogsOf(const wxWindow* window)
{
    std::vector<wxWindow*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (w != window && w->IsShown() && dynamic_cast<wxDialog*>(w) && w->GetParent() &&
            wxGetTopLevelParent(w->GetParent()) == window)
            out.push_back(w);
    return out;
}

bool ModalDialogRuns(const wxWindow* besides)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d != besides && d->IsModal())
            return true;
    return false;
}

}  // namespace

bool TemplateDialog::CreateFromTemplate(wxWindow* parent)
{
    long style = wxDEFAULT_DIALOG_STYLE;
    if (!(mTemplate.style & kDialogSysMenu))
        style &= ~wxSYSTEM_MENU;
    if (!wxDialog::Create(parent, wxID_ANY, Utf8OrEmpty(mTemplate.caption), wxDefaultPosition, wxDefaultSize, style))
        return false;
    const wxFont font = DialogFont(mTemplate.fontFace, mTemplate.fontPoints);
    SetFont(font);
    mBase = MeasureBaseUnits(font);
    SetClientSize(UnitsToPixelsX(mTemplate.widthUnits, mBase), UnitsToPixelsY(mTemplate.heightUnits, mBase));
    CreateTemplateControls(this, mTemplate, mBase, font,
                           [this](wxWindow* p, const ControlTemplate& c, const wxRect& r) {
                               return CreateCustomControl(p, c, r);
                           });
    SetEscapeId(WxId(kIdCancel));
    SetAffirmativeId(WxId(kIdOk));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, WxId(kIdOk));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, WxId(kIdCancel));
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    // Escape cancels as the close box does, also in a dialog without a
    // Cancel button (the toolkit would do nothing there).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers() && !FindWindow(WxId(kIdCancel))) {
            OnCancel();
            return;
        }
        event.Skip();
    });
    // A dialog comes to the front with the keys when it shows, also where
    // the window manager would leave it behind the window that has them.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Every dialog stands over a shown window: this one over its owner
        // (or the nearest shown window above it), and the dialogs this one
        // opened over this, or, while this is hidden, over its own owner.
        if (event.IsShown()) {
            SetToolkitOwner(this, ShownOwner(this));
            for (wxWindow* opened : ShownDialogsOf(this))
                SetToolkitOwner(opened, this);
        } else {
            for (wxWindow* opened : ShownDialogsOf(this))
                SetToolkitOwner(opened, ShownOwner(opened, this));
        }
        if (event.IsShown())
            CallAfter([this] {
                if (IsShown())
                    Raise();
            });
        // A modeless dialog shown while a modal one runs takes the input
        // above it until it is hidden: the toolkit would give every click
        // and key to the modal dialog, and this one would sit there frozen.
        if (!IsModal() && (!event.IsShown() || ModalDialogRuns(this)))
            SetToolkitModal(this, event.IsShown());
        event.Skip();
    });
    // Controls keep their template places: the toolkit would otherwise
    // stretch a dialog's only control over the whole dialog.
    Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    UpdateData(false);
    OnInitDialog();
    // A dialog whose template and opening give it no title (an alert whose
    // caller passed none) carries the program's name, never an empty bar.
    if (GetTitle().empty())
        SetTitle(wxString::FromUTF8(ProgramName()));
    // Centred again once the owner has its size, while the dialog waits.
    if (!CentreOnOwner(*this)) {
        auto pending = std::make_shared<bool>(true);
        Bind(wxEVT_IDLE, [this, pending](wxIdleEvent& event) {
            event.Skip();
            if (*pending && IsShown())
                *pending = !CentreOnOwner(*this);
        });
    }
    return true;
}

int TemplateDialog::RunModal(wxWindow* parent)
{
    if (!GetHandle() && !CreateFromTemplate(ModalParent(parent)))
        return kIdCancel;
    const FocusReturn focus;
    return ShowModal();
}

bool TemplateDialog::UpdateData(bool saving)
{
    DataExchange dx(this, saving);
    ExchangeData(dx);
    return !dx.Failed();
}

void TemplateDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    EndDialog(kIdOk);
}

void TemplateDialog::OnCancel() { EndDialog(kIdCancel); }

void TemplateDialog::EndDialog(int result)
{
    if (IsModal())
        EndModal(result);
    else
        Hide();
}

bool TemplatePanel::CreateFromTemplate(wxWindow* parent, const DialogTemplate& tmpl)
{
    if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL))
        return false;
    const wxFont font = DialogFont(tmpl.fontFace, tmpl.fontPoints);
    SetFont(font);
    mBase = MeasureBaseUnits(font);
    SetSize(UnitsToPixelsX(tmpl.widthUnits, mBase), UnitsToPixelsY(tmpl.heightUnits, mBase));
    CreateTemplateControls(this, tmpl, mBase, font, [this](wxWindow* p, const ControlTemplate& c, const wxRect& r) {
        return CreateCustomControl(p, c, r);
    });
    UpdateData(false);
    OnInitDialog();
    return true;
}

wxWindow* TemplateDialog::Item(int id) const { return FindWindow(WxId(id)); }

wxWindow* TemplatePanel::Item(int id) const { return FindWindow(WxId(id)); }

bool TemplatePanel::UpdateData(bool saving)
{
    DataExchange dx(this, saving);
    ExchangeData(dx);
    return !dx.Failed();
}

}  // namespace vq::ui
