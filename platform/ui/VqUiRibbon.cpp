#include "platform/ui/VqUiRibbon.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/fontenum.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/odcombo.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/gallery.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/ribbon/toolbar.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiKeptAttributes.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include "platform/ui/VqUiTooltips.h"

namespace vq::ui {
namespace {

// A label as the bar shows it: its texts follow the menus' rule, "&&"
// showing one "&" and a single "&" marking the key, not shown.
std::string RibbonLabelShown(const std::string& text)
{
    return wxStripMenuCodes(wxString::FromUTF8(text), wxStrip_Mnemonics).utf8_string();
}

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kRowsPerColumn = 3;
constexpr int kDefaultBoxWidth = 100;

wxString RibbonText(const char* text) { return text ? wxString::FromUTF8(text) : wxString(); }

bool IsButton(RibbonKind kind)
{
    return kind == RibbonKind::Button || kind == RibbonKind::ToggleButton || kind == RibbonKind::DropDownButton ||
           kind == RibbonKind::SplitButton;
}

// Sends the command of the element whose toolkit id is wxId up to the frame.
void Report(wxWindow* from, int wxId, int value, const wxString& text = {})
{
    SendCommand(from, ProgramId(wxId), value, 0, text);
}

wxBitmap Image(const char* icon, int size)
{
    wxBitmap image = icon ? IconBitmap(icon, size) : wxBitmap();
    return image.IsOk() ? image : ImageStrip({""}, size).front();
}

wxRibbonButtonBar* NewButtonBar(wxRibbonPanel* panel)
{
    auto* bar = new RibbonButtonBar(panel);
    bar->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [bar](wxRibbonButtonBarEvent& e) {
        Report(bar, e.GetId(), e.GetInt());
    });
    return bar;
}

void AddButton(wxRibbonButtonBar* bar, const RibbonElement& e)
{
    const int id = WxId(e.command);
    const wxBitmap large = Image(e.icon, kLargeIcon);
    const wxBitmap small = Image(e.icon, kSmallIcon);
    wxRibbonButtonKind kind = wxRIBBON_BUTTON_NORMAL;
    switch (e.kind) {
    case RibbonKind::ToggleButton: kind = wxRIBBON_BUTTON_TOGGLE; break;
    case RibbonKind::DropDownButton: kind = wxRIBBON_BUTTON_DROPDOWN; break;
    case RibbonKind::SplitButton: kind = wxRIBBON_BUTTON_HYBRID; break;
    default: break;
    }
    bar->AddButton(id, wxString::FromUTF8(RibbonLabelShown(e.text ? e.text : "")), large, small, wxNullBitmap, wxNullBitmap,
                   kind, wxEmptyString);
    // The button's name is its text; the help describes it, shown with the
    // name by extended tooltips.
    if (auto* tips = dynamic_cast<RibbonButtonBar*>(bar))
        tips->SetButtonTooltip(id, RibbonLabelShown(e.text ? e.text : ""), e.help ? e.help : "");
}

wxWindow* NewControl(wxWindow* parent, const RibbonElement& e)
{
    const int id = WxId(e.command);
    const wxSize size(e.width > 0 ? e.width : kDefaultBoxWidth, -1);
    wxWindow* control = nullptr;
    switch (e.kind) {
    case RibbonKind::CheckBox: {
        auto* box = new wxCheckBox(parent, id, RibbonText(e.text));
        box->Bind(wxEVT_CHECKBOX, [box](wxCommandEvent& ev) { Report(box, ev.GetId(), ev.GetInt()); });
        control = box;
        break;
    }
    case RibbonKind::ComboBox: {
        auto* box = new wxComboBox(parent, id, RibbonText(e.text), wxDefaultPosition, size, 0, nullptr,
                                   wxTE_PROCESS_ENTER);
        auto send = [box](wxCommandEvent& ev) { Report(box, ev.GetId(), box->GetSelection(), box->GetValue()); };
        box->Bind(wxEVT_COMBOBOX, send);
        box->Bind(wxEVT_TEXT_ENTER, send);
        control = box;
        break;
    }
    case RibbonKind::DropDownList: {
        auto* box = new wxChoice(parent, id, wxDefaultPosition, size);
        box->Bind(wxEVT_CHOICE, [box](wxCommandEvent& ev) {
            Report(box, ev.GetId(), box->GetSelection(), box->GetStringSelection());
        });
        control = box;
        break;
    }
    case RibbonKind::EditBox: {
        auto* box = new wxTextCtrl(parent, id, RibbonText(e.text), wxDefaultPosition, size, wxTE_PROCESS_ENTER);
        box->Bind(wxEVT_TEXT_ENTER, [box](wxCommandEvent& ev) { Report(box, ev.GetId(), 0, box->GetValue()); });
        control = box;
        break;
    }
    case RibbonKind::Label:
        control = new wxStaticText(parent, id, RibbonText(e.text));
        break;
    default:
        return nullptr;
    }
    if (e.help)
        control->SetToolTip(RibbonText(e.help));
    return control;
}

}  // namespace

bool FontOfFace(const std::string& description, const wxFont& base, wxFont* font)
{
    std::string family = description;
    bool bold = false, italic = false;
    for (std::size_t colon; (colon = family.rfind(':')) != std::string::npos; family.resize(colon)) {
        const std::string style = family.substr(colon + 1);
        bold = bold || style == "bold";
        italic = italic || style == "italic";
    }
    wxFont made(base);
    if (family.empty() || !made.SetFaceName(wxString::FromUTF8(family)))
        return false;
    made.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    made.SetStyle(italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    *font = made;
    return true;
}

namespace {

// The drop-down button's width in the ribbon kit's own measures.
constexpr int kKitButtonWidth = 17;

// A combo box without an edit box whose items each show their preview
// image and their text in their own face.
//
// Keys typed into it are its own until it loses the focus, its list open
// or not: the characters typed since the last choice show the first item
// that begins with them, or, when none does, themselves (a size no item
// holds); the choice goes out once, on Return or when the box loses the
// focus, and Escape takes it back. An item only suggests: a typed text
// that no item begins with goes out as it was typed.
// Backspace takes the last character back, Control+A starts the typing
// afresh; the other keys a text entry has do nothing here, so none of
// them reaches a window behind the box. Choices by the mouse or by the
// arrow keys go out as they are made.
class FaceComboBox : public wxOwnerDrawnComboBox {
public:
    struct Item {
        wxString text;
        std::string face;
        wxBitmap image;
    };
    FaceComboBox(wxWindow* parent, int id, int width, std::vector<Item> items)
        : mItems(std::move(items))
    {
        wxArrayString texts;
        for (const Item& item : mItems)
            texts.Add(item.text);
        Create(parent, id, wxEmptyString, wxDefaultPosition, wxSize(width > 0 ? width : 100, -1), texts,
               wxCB_READONLY);
        // Plug-ins give widths that count a drop-down button of kKitButtonWidth;
        // this toolkit's is wider, and its excess would come out of the text.
        const int excess = GetButtonSize().x - kKitButtonWidth;
        if (excess > 0) {
            const wxSize wider(GetSize().x + excess, -1);
            SetMinSize(wider);
            SetSize(wider);
        }
        ListenForKeys(this);
        ListenForListKeys();
        // The list may be made when it first opens; its keys are the box's too.
        Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& e) {
            e.Skip();
            ListenForListKeys();
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            // The focus going to the box's own list is no leaving. Going
            // elsewhere, the choice goes out before that window takes the
            // click that moved the focus (text selected on the page keeps
            // its selection for it).
            wxWindow* to = e.GetWindow();
            if (to) {
                if (!Owns(to))
                    Commit();
                return;
            }
            CallAfter([this] {
                if (!Owns(FindFocus()) && !IsPopupShown())
                    Commit();
            });
        });
    }

    // Whether typed keys wait for Return or for the focus to leave.
    bool Typing() const { return mTyping; }
    // Runs when the typing ends, its choice sent or taken back.
    void SetTypingEnded(std::function<void()> ended) { mTypingEnded = std::move(ended); }

    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override
    {
        if (item < 0 || static_cast<std::size_t>(item) >= mItems.size())
            return;
        const Item& it = mItems[static_cast<std::size_t>(item)];
        int x = rect.x + 2;
        if (it.image.IsOk()) {
            dc.DrawBitmap(it.image, x, rect.y + (rect.height - it.image.GetHeight()) / 2, true);
            x += it.image.GetWidth() + 4;
        }
        const wxFont plain = dc.GetFont();
        // The box itself shows the chosen face's name in the box's font.
        wxFont face;
        if (!it.face.empty() && !(flags & wxODCB_PAINTING_CONTROL) && FontOfFace(it.face, plain, &face))
            dc.SetFont(face);
        dc.DrawText(it.text, x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
        dc.SetFont(plain);
    }
    wxCoord OnMeasureItem(size_t) const override { return 22; }
    wxCoord OnMeasureItemWidth(size_t) const override { return -1; }

private:
    // Whether window is the box or its list's window (or inside them).
    bool Owns(wxWindow* window)
    {
        if (!window)
            return false;
        wxComboPopup* popup = GetPopupControl();
        wxWindow* list = popup ? popup->GetControl() : nullptr;
        wxWindow* shown = GetPopupWindow();
        return window == this || IsDescendant(window) || (list && (window == list || list->IsDescendant(window))) ||
               (shown && (window == shown || shown->IsDescendant(window)));
    }
    void ListenForListKeys()
    {
        wxComboPopup* popup = GetPopupControl();
        wxWindow* list = popup ? popup->GetControl() : nullptr;
        if (list && list != mListListened) {
            mListListened = list;
            ListenForKeys(list);
        }
    }
    void ListenForKeys(wxWindow* window)
    {
        window->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { OnKeyDown(e); });
        window->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) { OnChar(e); });
    }

    // The item the list shows chosen: its highlight while it is open.
    int Shown() const
    {
        if (IsPopupShown())
            if (const wxVListBoxComboPopup* popup = GetVListBoxComboPopup())
                return popup->GetSelection();
        return GetSelection();
    }
    void Show(int item)
    {
        SetSelection(item);
        if (IsPopupShown())
            if (wxVListBoxComboPopup* popup = GetVListBoxComboPopup())
                popup->SetSelection(item);
    }
    // A text no item holds, shown with no item chosen.
    void ShowText(const wxString& text)
    {
        Show(wxNOT_FOUND);
        SetText(text);
        Refresh();
    }

    void StartTyping()
    {
        if (mTyping)
            return;
        mTyping = true;
        mBefore = GetSelection();
        mBeforeText = GetValue();
        mTyped.clear();
    }
    // The typed text where no item begins with it: what goes out.
    bool TypedFree() const { return !mTyped.empty() && Beginning(mTyped) == wxNOT_FOUND; }
    // The first item that begins with text, in any case; -1 when none.
    int Beginning(const wxString& text) const
    {
        for (std::size_t i = 0; i < mItems.size(); ++i)
            if (mItems[i].text.Lower().StartsWith(text.Lower()))
                return static_cast<int>(i);
        return wxNOT_FOUND;
    }
    void EndTyping()
    {
        const bool was = mTyping;
        mTyping = false;
        mTyped.clear();
        if (was && mTypingEnded)
            mTypingEnded();
    }
    // Sends the typed choice once; nothing when the typing chose nothing new.
    void Commit()
    {
        if (!mTyping)
            return;
        const bool free = TypedFree();
        const int chosen = free ? wxNOT_FOUND : Shown();
        const wxString text = free ? mTyped : chosen != wxNOT_FOUND ? GetString(static_cast<unsigned>(chosen)) : wxString();
        const bool changed = free ? text != mBeforeText : chosen != wxNOT_FOUND && chosen != mBefore;
        if (free)
            ShowText(text);
        else if (chosen != wxNOT_FOUND)
            SetSelection(chosen);
        wxWeakRef<wxWindow> alive(this);
        if (changed) {
            wxCommandEvent picked(wxEVT_COMBOBOX, GetId());
            picked.SetEventObject(this);
            picked.SetInt(chosen);
            picked.SetString(text);
            GetEventHandler()->ProcessEvent(picked);
        }
        if (alive)
            EndTyping();
    }
    void TakeBack()
    {
        if (!mTyping)
            return;
        if (mBefore != wxNOT_FOUND)
            Show(mBefore);
        else
            ShowText(mBeforeText);
        EndTyping();
    }
    // What the typed text shows: the first item it begins, else itself.
    void ShowTyped()
    {
        const int found = mTyped.empty() ? mBefore : Beginning(mTyped);
        if (found != wxNOT_FOUND)
            Show(found);
        else
            ShowText(mTyped.empty() ? mBeforeText : mTyped);
    }

    void OnChar(wxKeyEvent& e)
    {
        const wxChar c = e.GetUnicodeKey();
        if (c == WXK_NONE || c < 32 || c == 127 || e.ControlDown() || e.AltDown()) {
            e.Skip();
            return;
        }
        StartTyping();
        mTyped += wxString(c);
        ShowTyped();
    }

    void OnKeyDown(wxKeyEvent& e)
    {
        const int code = e.GetKeyCode();
        switch (code) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (mTyping) {
                const bool open = IsPopupShown();
                Commit();
                if (open)
                    Dismiss();
                return;
            }
            break;
        case WXK_ESCAPE:
            if (mTyping) {
                TakeBack();
                if (IsPopupShown())
                    Dismiss();
                return;
            }
            break;
        case WXK_BACK:
            if (mTyping && !mTyped.empty()) {
                mTyped.RemoveLast();
                ShowTyped();
            }
            return;
        case WXK_LEFT:
        case WXK_RIGHT:
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
            return;
        case WXK_UP:
        case WXK_DOWN:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
        case WXK_HOME:
        case WXK_END:
            // A choice of its own: what was typed goes.
            if (mTyping)
                EndTyping();
            break;
        default:
            // Control+A selects what was typed, so the next key starts
            // afresh; Control+C, +X, +V, +Z and +Y have nothing to act on
            // here and stay with the box as well.
            if (e.ControlDown() && !e.AltDown() && code > 0 && code < 128 && std::strchr("ACXVZY", code)) {
                if (code == 'A') {
                    StartTyping();
                    mTyped.clear();
                }
                return;
            }
            break;
        }
        e.Skip();
    }

    std::vector<Item> mItems;
    wxWindow* mListListened = nullptr;
    bool mTyping = false;
    int mBefore = wxNOT_FOUND;
    wxString mBeforeText;
    wxString mTyped;
    std::function<void()> mTypingEnded;
};

wxRibbonGallery* NewGallery(wxRibbonPanel* panel, const RibbonElement& e)
{
    auto* gallery = new wxRibbonGallery(panel, WxId(e.command));
    if (e.width > 0)
        gallery->SetMinSize(wxSize(e.width, -1));
    gallery->Bind(wxEVT_RIBBONGALLERY_SELECTED, [gallery](wxRibbonGalleryEvent& ev) {
        int index = -1;
        for (unsigned i = 0; i < gallery->GetCount(); ++i) {
            if (gallery->GetItem(i) == ev.GetGalleryItem())
                index = static_cast<int>(i);
        }
        Report(gallery, gallery->GetId(), index);
    });
    if (e.help)
        gallery->SetToolTip(RibbonText(e.help));
    return gallery;
}


// Small and medium buttons a third of a large one high. The toolkit stacks
// them in a column until one ends at or past the large button's foot, so
// rows that do not divide that height put a fourth one in the column, cut
// off by the bar's edge.
class RibbonArt : public wxRibbonDefaultArtProvider {
public:
    wxRibbonArtProvider* Clone() const override
    {
        auto* copy = new RibbonArt;
        CloneTo(copy);
        return copy;
    }
    bool GetButtonBarButtonSize(wxDC& dc, wxWindow* wnd, wxRibbonButtonKind kind, wxRibbonButtonBarButtonState size,
                                const wxString& label, wxCoord textMinWidth, wxSize bitmapLarge, wxSize bitmapSmall,
                                wxSize* buttonSize, wxRect* normal, wxRect* dropdown) override
    {
        if (!wxRibbonDefaultArtProvider::GetButtonBarButtonSize(dc, wnd, kind, size, label, textMinWidth, bitmapLarge,
                                                                bitmapSmall, buttonSize, normal, dropdown))
            return false;
        wxSize large;
        wxRect n, d;
        if (!wxRibbonDefaultArtProvider::GetButtonBarButtonSize(dc, wnd, wxRIBBON_BUTTON_NORMAL,
                                                                wxRIBBON_BUTTONBAR_BUTTON_LARGE, "X", 0, bitmapLarge,
                                                                bitmapSmall, &large, &n, &d))
            return true;
        const int row = (large.y + 2) / 3;
        if (size == wxRIBBON_BUTTONBAR_BUTTON_LARGE) {
            const int grow = 3 * row - buttonSize->y;
            if (grow > 0) {
                buttonSize->y += grow;
                normal->height += grow;
            }
        } else if (buttonSize->y < row) {
            const int grow = row - buttonSize->y;
            buttonSize->y = row;
            normal->height += grow;
            if (!dropdown->IsEmpty())
                dropdown->height += grow;
        }
        return true;
    }
};

}  // namespace

void AddRibbonElements(wxRibbonPanel* panel, const RibbonElement* elements, std::size_t count)
{
    wxSizer* row = panel->GetSizer();
    if (!row) {
        row = new wxBoxSizer(wxHORIZONTAL);
        panel->SetSizer(row);
    }
    wxRibbonButtonBar* bar = nullptr;
    wxBoxSizer* column = nullptr;
    int rows = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const RibbonElement& e = elements[i];
        if (IsButton(e.kind)) {
            column = nullptr;
            if (!bar) {
                bar = NewButtonBar(panel);
                row->Add(bar, 0, wxEXPAND);
            }
            AddButton(bar, e);
            continue;
        }
        bar = nullptr;
        if (e.kind == RibbonKind::Gallery) {
            column = nullptr;
            row->Add(NewGallery(panel, e), 0, wxEXPAND | wxALL, 2);
            continue;
        }
        if (!column || rows == kRowsPerColumn) {
            column = new wxBoxSizer(wxVERTICAL);
            row->Add(column, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
            rows = 0;
        }
        if (wxWindow* control = NewControl(panel, e)) {
            column->Add(control, 0, wxTOP | wxBOTTOM, 2);
            ++rows;
        }
    }
}

namespace {

// Makes the pages under root (or root itself) that wait for their first
// showing: their windows are looked for.
void MakeRibbonPagesUnder(wxWindow* root)
{
    if (!root)
        return;
    if (auto* page = dynamic_cast<wxRibbonPage*>(root))
        if (auto* bar = dynamic_cast<RibbonBar*>(page->GetParent()))
            bar->MakePage(page);
    for (wxWindow* child : root->GetChildren())
        MakeRibbonPagesUnder(child);
}

wxRibbonButtonBar* FindButtonBarUnder(wxWindow* root, int command)
{
    if (!root)
        return nullptr;
    if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(root)) {
        if (bar->GetItemById(WxId(command)))
            return bar;
    }
    for (wxWindow* child : root->GetChildren()) {
        if (wxRibbonButtonBar* found = FindButtonBarUnder(child, command))
            return found;
    }
    return nullptr;
}

}  // namespace

wxRibbonButtonBar* FindRibbonButtonBar(wxWindow* root, int command)
{
    MakeRibbonPagesUnder(root);
    return FindButtonBarUnder(root, command);
}

wxWindow* FindRibbonControl(wxWindow* root, int command)
{
    MakeRibbonPagesUnder(root);
    return root ? root->FindWindow(WxId(command)) : nullptr;
}

}  // namespace vq::ui

namespace vq::ui {
namespace {

constexpr int kAppButtonWidth = 46;
constexpr int kTabRowGap = 6;

bool ShowsAsButton(KitClass c)
{
    return c == KitClass::Button || c == KitClass::PaletteButton || c == KitClass::ColorButton ||
           c == KitClass::UndoButton || c == KitClass::MainPanelButton;
}

// What hovering over an element shows: its tooltip (its text when it has
// none) and, in the extended style, its description below.
std::string TipOf(const KitElement& e)
{
    return TooltipText(e.ToolTip().empty() ? RibbonLabelShown(e.Text()) : e.ToolTip(), e.Description());
}

// The colour as the kit passes it (0x00BBGGRR) and as the toolkit takes it.
wxColour FromColorRef(std::uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
std::uint32_t ToColorRef(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// A colour button's picture: its image with the chosen colour as a bar
// along its foot. The bar is opaque, so it shows over an image whose foot
// is transparent (or over the blank picture of a button without one).
wxBitmap WithColourBar(const wxBitmap& picture, std::uint32_t colorRef)
{
    wxImage image = picture.ConvertToImage();
    // A mask becomes alpha first: a mask colour equal to the chosen one
    // would cut the bar out.
    if (!image.HasAlpha())
        image.InitAlpha();
    const int w = image.GetWidth(), h = image.GetHeight();
    const int inset = std::max(1, w / 16), height = std::max(3, h * 5 / 32);
    const wxRect bar(inset, h - height - inset / 2, w - 2 * inset, height);
    const wxColour c = FromColorRef(colorRef);
    image.SetRGB(bar, c.Red(), c.Green(), c.Blue());
    for (int y = bar.y; y <= bar.GetBottom(); ++y)
        for (int x = bar.x; x <= bar.GetRight(); ++x)
            image.SetAlpha(x, y, wxIMAGE_ALPHA_OPAQUE);
    return wxBitmap(image);
}

// The application button: the model's image on a raised square at the left
// of the tab row; a click opens the application menu.
class AppButton : public wxWindow {
public:
    explicit AppButton(RibbonBar* bar) : wxWindow(bar, wxID_ANY), mBar(bar)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) {
            mHot = true;
            SetToolTip(wxString::FromUTF8(TooltipText(mName, mDescription)));
            Refresh();
        });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
            mHot = false;
            Refresh();
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { mBar->ShowApplicationMenu(false); });
    }
    void SetImage(const wxBitmap& image) { mImage = image; }
    void SetTip(std::string name, std::string description)
    {
        mName = std::move(name);
        mDescription = std::move(description);
    }

private:
    void Paint()
    {
        wxAutoBufferedPaintDC dc(this);
        wxColour primary(0x2B, 0x57, 0x97), secondary, tertiary;
        if (auto* art = mBar->GetArtProvider()) {
            dc.SetBackground(wxBrush(art->GetColour(wxRIBBON_ART_TAB_CTRL_BACKGROUND_COLOUR)));
            art->GetColourScheme(&primary, &secondary, &tertiary);
        }
        dc.Clear();
        const wxRect r(GetClientSize());
        const wxColour base = primary.ChangeLightness(mHot ? 95 : 80);
        dc.GradientFillLinear(wxRect(r).Deflate(1), base.ChangeLightness(130), base, wxSOUTH);
        dc.SetPen(wxPen(base.ChangeLightness(60)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRoundedRectangle(wxRect(r).Deflate(1), 3);
        if (mImage.IsOk())
            dc.DrawBitmap(mImage, (r.width - mImage.GetWidth()) / 2, (r.height - mImage.GetHeight()) / 2, true);
    }

    RibbonBar* mBar;
    wxBitmap mImage;
    std::string mName;
    std::string mDescription;
    bool mHot = false;
};

// A key tip: its letters on a small pale square over what they choose.
class KeyTipBadge : public wxWindow {
public:
    KeyTipBadge(wxWindow* parent, const std::string& text) : wxWindow(parent, wxID_ANY), mText(wxString::FromUTF8(text))
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        wxFont font = GetFont();
        font.SetPointSize(std::max(7, font.GetPointSize() - 1));
        SetFont(font);
        const wxSize extent = GetTextExtent(mText);
        SetSize(wxSize(extent.x + 8, extent.y + 2));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.SetBackground(wxBrush(wxColour(0xFF, 0xFB, 0xD0)));
            dc.Clear();
            dc.SetPen(wxPen(wxColour(0x70, 0x70, 0x70)));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(wxRect(GetClientSize()));
            dc.SetFont(GetFont());
            dc.DrawText(mText, 4, 1);
        });
    }

private:
    wxString mText;
};

}  // namespace

namespace {

// Ribbon bars whose shown page lays its panels out again at the next idle
// time when it is on the screen.
std::set<RibbonBar*>& PagesToLayOut()
{
    static std::set<RibbonBar*> bars;
    return bars;
}

}  // namespace

namespace {
unsigned gKeptAttributesGeneration = 1;

// The toolkit measures a folded panel by its children, which folding hid,
// as next to nothing, and then lays it out that narrow for good: a panel
// added by a plug-in showed as an empty sliver. A page is measured again
// only with every panel unfolded at its whole size; laying the page out
// then folds again those that do not fit.
void UnfoldPanels(wxRibbonPage* page)
{
    for (wxWindow* child : page->GetChildren()) {
        auto* panel = dynamic_cast<wxRibbonPanel*>(child);
        if (!panel || !panel->IsMinimised())
            continue;
        panel->InvalidateBestSize();
        panel->SetSize(panel->GetBestSize());
    }
}

// A folded panel opened over the bar holds the panel's windows in a window
// of its own until it closes. A page laid out meanwhile unfolds or folds
// the panel without them, and they came back hidden into a panel shown
// unfolded: an empty panel. The page closes them first.
void CloseOpenedPanels(wxRibbonPage* page)
{
    for (wxWindow* child : page->GetChildren())
        if (auto* panel = dynamic_cast<wxRibbonPanel*>(child); panel && panel->GetExpandedPanel())
            panel->HideExpanded();
}

// A panel that shows unfolded shows its windows: true when some had to be
// shown again (the page is laid out anew then).
bool ShowUnfoldedPanels(wxRibbonPage* page)
{
    bool shown = false;
    for (wxWindow* child : page->GetChildren()) {
        auto* panel = dynamic_cast<wxRibbonPanel*>(child);
        if (!panel || panel->GetExpandedPanel() || panel->IsMinimised())
            continue;
        for (wxWindow* w : panel->GetChildren())
            if (!w->IsShown()) {
                w->Show();
                shown = true;
            }
    }
    return shown;
}

void RealizePage(wxRibbonPage* page)
{
    CloseOpenedPanels(page);
    UnfoldPanels(page);
    page->Realize();
    if (ShowUnfoldedPanels(page))
        page->Realize();
}
}  // namespace

unsigned KeptAttributesGeneration() { return gKeptAttributesGeneration; }

void ForgetKeptAttributes() { ++gKeptAttributesGeneration; }

RibbonBar::RibbonBar(wxWindow* parent, long style)
    : KeptAttributes<wxRibbonBar>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style)
{
    SetArtProvider(new RibbonArt);
    SchemeChanged();
    mDisplayMode = static_cast<int>(GetDisplayMode());
    mAppButton = new AppButton(this);
    mQuickAccess = new RibbonToolStrip(this);
    mTabTools = new RibbonToolStrip(this);
    // A bar without a model (one filled from tables) shows none of them.
    mAppButton->Hide();
    mQuickAccess->Hide();
    mTabTools->Hide();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        CloseOpenedPanels();
        PlaceTabRow();
        PagesToLayOut().insert(this);
        e.Skip();
    });
    // The desktop's theme changed: its fonts and colours are asked again.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [](wxSysColourChangedEvent& e) {
        ForgetKeptAttributes();
        e.Skip();
    });
    // A page's panels are made before it first shows.
    Bind(wxEVT_RIBBONBAR_PAGE_CHANGING, [this](wxRibbonBarEvent& e) {
        CloseOpenedPanels();
        MakePage(e.GetPage());
        e.Skip();
    });
    Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, [this](wxRibbonBarEvent& e) {
        OnPageChanged();
        e.Skip();
    });
    // A command of the bar runs: the tooltip of what was clicked would stay
    // over the dialog it opens.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        HideTooltips();
        e.Skip();
    });
    // The display mode changes on the toggle button, on a double click of a
    // tab and on a click of a tab while the panels are hidden.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        if (!mHiddenTips.empty() && !mAppMenu && !mQuickAccess->OpenList()) {
            auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
            if (frame && frame->IsActive())
                RestoreTooltips();
        }
        TakeDisplayMode();
        // A page made active without the tab row's events.
        if (!mBuilding && GetActivePage() >= 0)
            MakePage(GetPage(GetActivePage()));
        // The page that shows lays its panels out again once it is on the
        // screen at the bar's size: panels measured on a page that was
        // hidden, or before the frame showed, squeeze to nothing.
        if (PagesToLayOut().count(this) && !mBuilding && IsShownOnScreen()) {
            wxRibbonPage* page = GetActivePage() >= 0 ? GetPage(GetActivePage()) : nullptr;
            if (page && page->IsShownOnScreen()) {
                PagesToLayOut().erase(this);
                RepositionPage(page);
                RealizePage(page);
                page->Refresh();
            }
        }
        e.Skip();
    });
}

RibbonBar::~RibbonBar()
{
    // A list still open closes while the bar is whole: its closing looks at
    // the bar's state.
    if (wxComboCtrl* box = OpenList())
        box->HidePopup();
    PagesToLayOut().erase(this);
    if (mModel)
        mModel->SetView(nullptr);
}

bool RibbonBar::Realize()
{
    CloseOpenedPanels();
    for (std::size_t i = 0; i < GetPageCount(); ++i)
        UnfoldPanels(GetPage(i));
    const bool realized = KeptAttributes<wxRibbonBar>::Realize();
    bool shown = false;
    for (std::size_t i = 0; i < GetPageCount(); ++i)
        shown |= ShowUnfoldedPanels(GetPage(i));
    return shown ? KeptAttributes<wxRibbonBar>::Realize() : realized;
}

wxSize RibbonBar::DoGetBestSize() const
{
    wxSize best = KeptAttributes<wxRibbonBar>::DoGetBestSize();
    auto& bar = const_cast<RibbonBar&>(*this);
    const int active = bar.GetActivePage();
    if (active < 0)
        return best;
    const int shown = bar.GetPage(static_cast<size_t>(active))->GetBestSize().y;
    int tallest = std::max(shown, mTallestPage);
    for (std::size_t i = 0; i < bar.GetPageCount(); ++i) {
        wxRibbonPage* page = bar.GetPage(i);
        page->InvalidateBestSize();
        tallest = std::max(tallest, page->GetBestSize().y);
    }
    mTallestPage = tallest;
    if (shown > 0)
        best.y += tallest - shown;
    return best;
}

void RibbonBar::HideTooltips()
{
    const std::function<void(wxWindow*)> hide = [&](wxWindow* window) {
        if (const wxToolTip* tip = window->GetToolTip()) {
            mHiddenTips.emplace_back(window, tip->GetTip());
            window->UnsetToolTip();
        }
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel())
                hide(child);
    };
    hide(this);
}

void RibbonBar::RestoreTooltips()
{
    // A window still under the pointer gets its tooltip once the pointer
    // has left it, as after any click: it would show again at once.
    const wxPoint pointer = wxGetMousePosition();
    std::vector<std::pair<wxWeakRef<wxWindow>, wxString>> waiting;
    for (auto& [window, text] : std::exchange(mHiddenTips, {})) {
        if (!window || window->GetToolTip())
            continue;
        if (window->IsShownOnScreen() && window->GetScreenRect().Contains(pointer))
            waiting.emplace_back(window, text);
        else
            window->SetToolTip(text);
    }
    mHiddenTips = std::move(waiting);
}

void RibbonBar::CloseOpenedPanels()
{
    for (std::size_t i = 0; i < GetPageCount(); ++i)
        ::vq::ui::CloseOpenedPanels(GetPage(i));
}

void RibbonBar::WatchOpenedPanel(wxRibbonPanel* panel)
{
    wxRibbonPanel* opened = panel ? panel->GetExpandedPanel() : nullptr;
    wxWindow* window = opened ? opened->GetParent() : nullptr;
    if (!window)
        return;
    // Escape closes it (after the menu it opened, which takes its own);
    // the frame's keys work in it.
    wxWeakRef<wxRibbonPanel> folded(panel);
    window->Bind(wxEVT_CHAR_HOOK, [folded](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && e.GetModifiers() == wxMOD_NONE && folded) {
            wxRibbonPanel* shown = folded.get();
            shown->HideExpanded();
            return;
        }
        e.Skip();
    });
    if (auto* frame = dynamic_cast<MainFrame*>(wxGetTopLevelParent(this)))
        frame->TakeKeysOf(window);
}

void RibbonBar::SchemeChanged()
{
    ForgetKeptAttributes();
    if (wxRibbonArtProvider* art = GetArtProvider())
        art->SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR, wxColour(0x8A, 0x8A, 0x8A));
    Refresh();
}

void RibbonBar::SetModel(KitBar* model)
{
    if (mModel)
        mModel->SetView(nullptr);
    mModel = model;
    if (mModel)
        mModel->SetView(this);
    mStructureChanged = true;
    ScheduleSync();
}

void RibbonBar::TakeDisplayMode()
{
    const int mode = static_cast<int>(GetDisplayMode());
    if (mode == mDisplayMode || mBuilding)
        return;
    mDisplayMode = mode;
    if (mModel) {
        mWriting = true;
        mModel->SetMinimized(GetDisplayMode() != wxRIBBON_BAR_PINNED);
        mWriting = false;
    }
    if (mResized)
        mResized();
}

void RibbonBar::ModelChanged(bool structure)
{
    if (mWriting)
        return;
    mStructureChanged |= structure;
    ScheduleSync();
}

void RibbonBar::MenuChanged()
{
    // The list shows in the application menu alone: the pages stay, as a
    // rebuild of them on every opened file would cost the time of the open.
    if (mAppMenu && !mWriting)
        mAppMenu->Refresh();
}

void RibbonBar::ModelGone()
{
    mModel = nullptr;
    CloseApplicationMenu();
    mStructureChanged = true;
    ScheduleSync();
}

RibbonBar::BusyScope::BusyScope(RibbonBar& bar) : mBar(bar) { ++mBar.mBusy; }

RibbonBar::BusyScope::~BusyScope()
{
    // A change that came while the handler ran shows now.
    if (--mBar.mBusy == 0 && mBar.mSyncPending) {
        mBar.mSyncPending = false;
        mBar.ScheduleSync();
    }
}

void RibbonBar::ScheduleSync()
{
    if (mSyncPending)
        return;
    mSyncPending = true;
    CallAfter([this] {
        // Done already, or taken up again when the handler is done or the
        // list closes: a rebuild would take away the open list with the
        // keys being typed into it.
        if (!mSyncPending || mBusy > 0 || OpenList() || TypingBox())
            return;
        SyncNow();
    });
}

bool RibbonBar::TypingBox() const
{
    for (const auto& [element, shown] : mShown)
        if (auto* box = dynamic_cast<FaceComboBox*>(shown.window); box && box->Typing())
            return true;
    return false;
}

wxComboCtrl* RibbonBar::OpenList() const
{
    for (const auto& [element, shown] : mShown)
        if (auto* box = dynamic_cast<wxComboCtrl*>(shown.window); box && box->IsPopupShown())
            return box;
    return nullptr;
}

void RibbonBar::SyncNow()
{
    mSyncPending = false;
    const bool structure = std::exchange(mStructureChanged, false);
    Rebuild(structure);
}

KitElement* RibbonBar::ElementAt(const wxWindow* window, int wxId) const
{
    const auto found = mElementAt.find({window, wxId});
    return found != mElementAt.end() && KitElement::IsLive(found->second) ? found->second : nullptr;
}

wxWindow* RibbonBar::WindowOf(const KitElement* element)
{
    auto found = mShown.find(element);
    if (found == mShown.end() && element && mModel && !mUnmade.empty()) {
        const auto& categories = mModel->Categories();
        for (const auto& [page, index] : mUnmade) {
            if (index < categories.size() && categories[index].get() == element->Category()) {
                MakePage(page);
                break;
            }
        }
        found = mShown.find(element);
    }
    return found == mShown.end() ? nullptr : found->second.window;
}

bool RibbonBar::MakePage(wxRibbonPage* page)
{
    const auto found = mUnmade.find(page);
    // A model changed since the pages were made shows at the coming rebuild
    // (not under a command that runs), never part of it sooner.
    if (found == mUnmade.end() || mSyncPending)
        return false;
    const std::size_t index = found->second;
    mUnmade.erase(found);
    if (!mModel || index >= mModel->Categories().size())
        return false;
    const bool building = std::exchange(mBuilding, true);
    for (const auto& panel : mModel->Categories()[index]->Panels())
        BuildPanel(page, *panel);
    mBuilding = building;
    // Inside a rebuild the bar lays every page out at its end.
    if (!building) {
        RepositionPage(page);
        RealizePage(page);
    }
    return true;
}

wxRect RibbonBar::TabRect(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_pages.GetCount() ? m_pages.Item(index).rect : wxRect();
}

wxBitmap RibbonBar::Image(const KitImage& image, int size)
{
    const std::string key = image.icon.empty() ? "s:" + image.svg : "i:" + image.icon;
    wxBitmap& kept = mImages[{key, size}];
    if (kept.IsOk())
        return kept;
    if (image.IsBlank()) {
        wxImage white(size, size);
        white.SetRGB(wxRect(0, 0, size, size), 0xFF, 0xFF, 0xFF);
        kept = wxBitmap(white);
    } else if (!image.icon.empty()) {
        kept = ImageStrip({image.icon}, size).front();
    } else {
        const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(reinterpret_cast<const wxByte*>(image.svg.data()),
                                                              image.svg.size(), wxSize(size, size));
        kept = bundle.IsOk() ? bundle.GetBitmap(wxSize(size, size)) : ImageStrip({""}, size).front();
    }
    // A bundle's bitmap carries the scale of its default size, and would be
    // drawn at that size: the picture is taken pixel for pixel.
    if (kept.IsOk() && kept.GetScaleFactor() != 1.0)
        kept = wxBitmap(kept.ConvertToImage());
    return kept;
}

wxBitmap RibbonBar::ElementImage(const KitElement& element, bool large)
{
    const KitCategory* category = element.Category();
    if (!category)
        return wxBitmap();
    const KitImage* image =
        large ? category->LargeImages().At(element.LargeImage()) : category->SmallImages().At(element.SmallImage());
    if (!image && large)
        image = category->SmallImages().At(element.SmallImage());
    return image ? Image(*image, large ? 32 : 16) : wxBitmap();
}

std::unique_ptr<wxMenu> RibbonBar::BuildDropDown(KitElement& element)
{
    if (element.Menu() && mMenuFactory)
        if (std::unique_ptr<wxMenu> menu = mMenuFactory(element.Menu()))
            return menu;
    auto menu = std::make_unique<wxMenu>();
    for (const auto& sub : element.SubItems()) {
        const wxString text = wxString::FromUTF8(sub->Text());
        switch (sub->Class()) {
        case KitClass::Separator: menu->AppendSeparator(); break;
        case KitClass::Label: menu->Append(wxID_ANY, text)->Enable(false); break;
        case KitClass::CheckBox: menu->AppendCheckItem(WxId(sub->Id()), text, wxString::FromUTF8(sub->Description()));
            break;
        default: {
            if (sub->HasDropDown() && !sub->Menu()) {
                menu->AppendSubMenu(BuildDropDown(*sub).release(), text);
                break;
            }
            auto* item = new wxMenuItem(menu.get(), WxId(sub->Id()), MenuLabelWithKey(text, FrameKeyText(this, sub->Id())),
                                        wxString::FromUTF8(sub->Description()));
            const wxBitmap image = ElementImage(*sub, false);
            if (image.IsOk())
                item->SetBitmap(image);
            menu->Append(item);
            ShowMenuImage(item);
            break;
        }
        }
    }
    return menu;
}

void RibbonBar::DropDown(KitElement& element)
{
    const auto shown = mShown.find(&element);
    wxWindow* window = shown == mShown.end() ? nullptr : shown->second.window;
    wxRect rect;
    if (auto* buttons = dynamic_cast<wxRibbonButtonBar*>(window))
        rect = buttons->GetItemRect(shown->second.wxId);
    else if (auto* tools = dynamic_cast<wxRibbonToolBar*>(window))
        rect = tools->GetToolRect(shown->second.wxId);
    wxWindow* from = window ? window : this;
    BusyScope busy(*this);
    element.OnShowPopupMenu();
    if (!KitElement::IsLive(&element))
        return;
    const wxPoint below(rect.x, rect.GetBottom() + 1);
    if (element.Class() == KitClass::PaletteButton) {
        ShowGallery(element, from->ClientToScreen(below));
    } else if (element.Class() == KitClass::ColorButton) {
        ShowColourMenu(element, from, below);
    } else {
        std::unique_ptr<wxMenu> menu = BuildDropDown(element);
        from->PopupMenu(menu.get(), below);
    }
}

void RibbonBar::ShowGallery(KitElement& element, const wxPoint& screen)
{
    auto* popup = new RibbonGalleryPopup(this, element);
    popup->Position(screen, wxSize(0, 0));
    popup->Popup();
}

void RibbonBar::ShowColourMenu(KitElement& element, wxWindow* from, const wxPoint& at)
{
    // The standard colours, then the colour dialog.
    static const std::uint32_t kColours[] = {0x000000, 0xFFFFFF, 0xC00000, 0xFF0000, 0xFFC000, 0xFFFF00,
                                             0x92D050, 0x00B050, 0x00B0F0, 0x0070C0, 0x002060, 0x7030A0};
    static const char* const kNames[] = {"Black", "White",      "Dark Red", "Red",       "Orange",    "Yellow",
                                         "Light Green", "Green", "Light Blue", "Blue", "Dark Blue", "Purple"};
    wxMenu menu;
    const int first = wxID_HIGHEST + 1;
    for (int i = 0; i < static_cast<int>(std::size(kColours)); ++i) {
        auto* item = new wxMenuItem(&menu, first + i, kNames[i]);
        wxImage swatch(16, 16);
        swatch.SetRGB(wxRect(0, 0, 16, 16), (kColours[i] >> 16) & 0xFF, (kColours[i] >> 8) & 0xFF,
                      kColours[i] & 0xFF);
        item->SetBitmap(wxBitmap(swatch));
        menu.Append(item);
        ShowMenuImage(item);
    }
    menu.AppendSeparator();
    const int more = first + static_cast<int>(std::size(kColours));
    menu.Append(more, element.OtherColorText().empty() ? wxString("More Colors...")
                                                       : wxString::FromUTF8(element.OtherColorText()));
    int chosen = wxID_NONE;
    menu.Bind(wxEVT_MENU, [&chosen](wxCommandEvent& e) { chosen = e.GetId(); });
    from->PopupMenu(&menu, at);
    if (chosen == wxID_NONE || !KitElement::IsLive(&element))
        return;
    std::uint32_t rgb = 0;
    if (chosen == more) {
        const std::uint32_t c = element.Color();
        rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        if (!ChooseColour(this, rgb))
            return;
    } else {
        rgb = kColours[chosen - first];
    }
    element.SetColor(ToColorRef(rgb));
    SendCommand(this, element.Id(), static_cast<int>(element.Color()));
}

// A combo box of the model's items; a pick is written back to the model
// before the command runs, so the plug-in reads its choice.
wxWindow* RibbonBar::NewComboControl(wxWindow* parent, KitElement& e, int id, const std::string& tip)
{
    std::vector<FaceComboBox::Item> items;
    for (const KitElement::ComboItem& item : e.ComboItems())
        items.push_back({wxString::FromUTF8(item.text), item.face,
                         item.image.IsBlank() ? wxNullBitmap : Image(item.image, 16)});
    auto* box = new FaceComboBox(parent, id, e.Width(), std::move(items));
    if (e.CurComboItem() >= 0)
        box->SetSelection(e.CurComboItem());
    else if (!e.ComboText().empty())
        box->SetText(wxString::FromUTF8(e.ComboText()));
    KitElement* element = &e;
    box->Bind(wxEVT_COMBOBOX, [this, box, element](wxCommandEvent& ev) {
        if (KitElement::IsLive(element)) {
            mWriting = true;
            if (box->GetSelection() != wxNOT_FOUND)
                element->SelectComboItem(box->GetSelection());
            else
                element->SetComboText(ev.GetString().utf8_string());
            mWriting = false;
        }
        BusyScope busy(*this);
        Report(box, ev.GetId(), box->GetSelection(), box->GetValue());
    });
    // The model's changes held while the list was open, or while keys were
    // typed into the box, show now.
    auto resume = [this] {
        if (mBusy == 0 && mSyncPending) {
            mSyncPending = false;
            ScheduleSync();
        }
    };
    box->Bind(wxEVT_COMBOBOX_CLOSEUP, [resume](wxCommandEvent& ev) {
        ev.Skip();
        resume();
    });
    box->SetTypingEnded(resume);
    if (!tip.empty())
        box->SetToolTip(wxString::FromUTF8(tip));
    return box;
}

void RibbonBar::BuildPanel(wxWindow* page, KitPanel& model)
{
    const wxBitmap icon = model.Icon().IsBlank() ? wxNullBitmap : Image(model.Icon(), 16);
    auto* panel = new KeptAttributes<wxRibbonPanel>(page, wxID_ANY, wxString::FromUTF8(RibbonLabelShown(model.Title())), icon);
    // A click on a folded panel opens it over the bar (the toolkit's own
    // handler, after this one).
    panel->Bind(wxEVT_LEFT_DOWN, [this, panel](wxMouseEvent& e) {
        e.Skip();
        CallAfter([this, folded = wxWeakRef<wxRibbonPanel>(panel)] {
            if (folded)
                WatchOpenedPanel(folded.get());
        });
    });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    panel->SetSizer(row);
    wxRibbonButtonBar* buttons = nullptr;
    wxRibbonToolBar* groups = nullptr;
    wxBoxSizer* column = nullptr;
    int rows = 0;
    for (const auto& owned : model.Elements()) {
        KitElement& e = *owned;
        const int id = WxId(e.Id());
        if (ShowsAsButton(e.Class())) {
            groups = nullptr;
            column = nullptr;
            if (!buttons) {
                buttons = new RibbonButtonBar(panel);
                row->Add(buttons, 0, wxEXPAND);
                buttons->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this, buttons](wxRibbonButtonBarEvent& ev) {
                    BusyScope busy(*this);
                    KitElement* element = ElementAt(buttons, ev.GetId());
                    const bool colour = element && element->Class() == KitClass::ColorButton;
                    SendCommand(buttons, ProgramId(ev.GetId()), colour ? static_cast<int>(element->Color()) : ev.GetInt());
                });
                buttons->Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [this, buttons](wxRibbonButtonBarEvent& ev) {
                    if (KitElement* element = ElementAt(buttons, ev.GetId()))
                        DropDown(*element);
                });
            }
            wxRibbonButtonKind kind = wxRIBBON_BUTTON_NORMAL;
            if (e.Class() == KitClass::PaletteButton)
                kind = wxRIBBON_BUTTON_DROPDOWN;
            else if (e.Class() == KitClass::ColorButton)
                kind = wxRIBBON_BUTTON_HYBRID;
            else if (e.HasDropDown())
                kind = e.DefaultCommand() ? wxRIBBON_BUTTON_HYBRID : wxRIBBON_BUTTON_DROPDOWN;
            const KitCategory* category = e.Category();
            const bool large = category && category->LargeImages().At(e.LargeImage());
            wxBitmap small = ElementImage(e, false);
            if (!small.IsOk())
                small = Image(KitImage{"", ""}, 16);
            wxBitmap big = large ? ElementImage(e, true) : wxBitmap(small.ConvertToImage().Rescale(32, 32));
            if (e.Class() == KitClass::ColorButton) {
                big = WithColourBar(big, e.Color());
                small = WithColourBar(small, e.Color());
            }
            buttons->AddButton(id, wxString::FromUTF8(RibbonLabelShown(e.Text())), big, small, wxNullBitmap, wxNullBitmap, kind,
                               wxEmptyString);
            static_cast<RibbonButtonBar*>(buttons)->SetButtonTooltip(
                id, e.ToolTip().empty() ? RibbonLabelShown(e.Text()) : e.ToolTip(), e.Description());
            // An element with a large image shows large, as the kit's did
            // while its panel has room (a panel without room folds whole).
            buttons->SetButtonMinSizeClass(id, large ? wxRIBBON_BUTTONBAR_BUTTON_LARGE : wxRIBBON_BUTTONBAR_BUTTON_SMALL);
            if (!large)
                buttons->SetButtonMaxSizeClass(id, wxRIBBON_BUTTONBAR_BUTTON_MEDIUM);
            mShown[&e] = {buttons, id};
            mElementAt[{buttons, id}] = &e;
            continue;
        }
        buttons = nullptr;
        if (e.Class() == KitClass::ButtonsGroup) {
            column = nullptr;
            const bool tools = std::any_of(e.SubItems().begin(), e.SubItems().end(),
                                           [](const auto& sub) { return sub->Class() != KitClass::ComboBox; });
            if (!tools) {
                groups = nullptr;
            } else if (!groups) {
                groups = new KeptAttributes<wxRibbonToolBar>(panel);
                groups->SetRows(1, 3);
                row->Add(groups, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
                groups->Bind(wxEVT_RIBBONTOOLBAR_CLICKED, [this, groups](wxRibbonToolBarEvent& ev) {
                    BusyScope busy(*this);
                    KitElement* element = ElementAt(groups, ev.GetId());
                    const bool colour = element && element->Class() == KitClass::ColorButton;
                    SendCommand(groups, ProgramId(ev.GetId()), colour ? static_cast<int>(element->Color()) : ev.GetInt());
                });
                groups->Bind(wxEVT_RIBBONTOOLBAR_DROPDOWN_CLICKED, [this, groups](wxRibbonToolBarEvent& ev) {
                    if (KitElement* element = ElementAt(groups, ev.GetId())) {
                        if (element->Class() == KitClass::ColorButton) {
                            DropDown(*element);
                            return;
                        }
                        BusyScope busy(*this);
                        element->OnShowPopupMenu();
                        if (KitElement::IsLive(element)) {
                            std::unique_ptr<wxMenu> menu = BuildDropDown(*element);
                            ev.PopupMenu(menu.get());
                        }
                    }
                });
            } else {
                groups->AddSeparator();
            }
            mShown[&e] = {groups, 0};
            for (const auto& sub : e.SubItems()) {
                const int subId = WxId(sub->Id());
                if (sub->Class() == KitClass::ComboBox) {
                    // A box cannot stand in a tool bar: it follows the group.
                    wxWindow* box = NewComboControl(panel, *sub, subId, TipOf(*sub));
                    row->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
                    mShown[sub.get()] = {box, subId};
                    continue;
                }
                if (!groups)
                    continue;
                wxBitmap image = ElementImage(*sub, false);
                if (!image.IsOk())
                    image = Image(KitImage{}, 16);
                if (sub->Class() == KitClass::ColorButton)
                    image = WithColourBar(image, sub->Color());
                const wxRibbonButtonKind kind = sub->Class() == KitClass::ColorButton ? wxRIBBON_BUTTON_HYBRID
                                                : !sub->HasDropDown()                 ? wxRIBBON_BUTTON_NORMAL
                                                : sub->DefaultCommand()               ? wxRIBBON_BUTTON_HYBRID
                                                                                      : wxRIBBON_BUTTON_DROPDOWN;
                groups->AddTool(subId, image, wxString::FromUTF8(TipOf(*sub)), kind);
                mShown[sub.get()] = {groups, subId};
                mElementAt[{groups, subId}] = sub.get();
            }
            continue;
        }
        groups = nullptr;
        if (e.Class() == KitClass::Separator) {
            column = nullptr;
            continue;
        }
        RibbonKind kind = RibbonKind::Label;
        switch (e.Class()) {
        case KitClass::CheckBox: kind = RibbonKind::CheckBox; break;
        case KitClass::ComboBox: kind = e.HasEditBox() ? RibbonKind::ComboBox : RibbonKind::DropDownList; break;
        case KitClass::FontComboBox: kind = RibbonKind::ComboBox; break;
        case KitClass::Edit: kind = RibbonKind::EditBox; break;
        default: break;
        }
        const std::string tip = e.ToolTip().empty() && e.Description().empty() ? std::string() : TipOf(e);
        const RibbonElement row0{e.Id(), kind, e.Text().c_str(), nullptr, tip.empty() ? nullptr : tip.c_str(),
                                 e.Width()};
        if (!column || rows == kRowsPerColumn) {
            column = new wxBoxSizer(wxVERTICAL);
            row->Add(column, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
            rows = 0;
        }
        wxWindow* control = nullptr;
        if (e.Class() == KitClass::ComboBox && !e.HasEditBox()) {
            control = NewComboControl(panel, e, id, tip);
        } else {
            control = NewControl(panel, row0);
        }
        if (!control)
            continue;
        if (e.Class() == KitClass::FontComboBox) {
            if (auto* box = dynamic_cast<wxComboBox*>(control)) {
                wxArrayString faces = wxFontEnumerator::GetFacenames();
                faces.Sort();
                box->Append(faces);
            }
        }
        column->Add(control, 0, wxTOP | wxBOTTOM, 2);
        ++rows;
        mShown[&e] = {control, id};
    }
    panel->Realize();
}

void RibbonBar::Rebuild(bool structure)
{
    // What the user changed on the window since it last showed the model
    // goes to the model first, so the model's older state does not undo it.
    TakeDisplayMode();
    // The window with the keys goes with the pages: the new window of its
    // element takes them, else the bar, never a window that is gone.
    const KitElement* focused = nullptr;
    bool focusInPages = false;
    if (wxWindow* focus = FindFocus()) {
        for (const auto& [element, shown] : mShown)
            if (shown.window && (shown.window == focus || shown.window->IsDescendant(focus)))
                focused = element;
        for (std::size_t i = 0; i < GetPageCount() && !focusInPages; ++i)
            focusInPages = GetPage(static_cast<int>(i))->IsDescendant(focus);
    }
    mBuilding = true;
    Freeze();
    if (structure || !mModel)
        CloseApplicationMenu();
    else if (mAppMenu)
        mAppMenu->Refresh();
    HideKeyTips();
    mShown.clear();
    mElementAt.clear();
    mUnmade.clear();
    for (std::size_t i = 0; i < GetPageCount(); ++i)
        GetPage(static_cast<int>(i))->Hide();
    ClearPages();
    ForgetButtonImages();
    if (mModel) {
        // Every category has its tab; only the page that shows has its
        // panels now, the others when they first show.
        const auto& categories = mModel->Categories();
        const std::size_t shown = categories.empty() ? 0 : static_cast<std::size_t>(std::clamp(
            mModel->ActiveCategory(), 0, static_cast<int>(categories.size()) - 1));
        for (std::size_t i = 0; i < categories.size(); ++i) {
            auto* page = new KeptAttributes<wxRibbonPage>(this, wxID_ANY,
                                                          wxString::FromUTF8(RibbonLabelShown(categories[i]->Title())));
            mUnmade[page] = i;
            if (i == shown)
                MakePage(page);
        }
        auto* appButton = static_cast<AppButton*>(mAppButton);
        appButton->SetImage(Image(mModel->ApplicationButton().image, 20));
        appButton->SetTip(mModel->ApplicationButton().toolTip, mModel->ApplicationButton().description);
        mAppButton->Show(mModel->MainPanel() != nullptr);

        std::vector<RibbonToolStrip::Tool> quick;
        for (int command : mModel->QuickAccessCommands()) {
            const KitElement* e = mModel->FindById(command);
            quick.push_back({command, e ? ElementImage(*e, false) : wxBitmap(),
                             e ? (e->ToolTip().empty() ? RibbonLabelShown(e->Text()) : e->ToolTip()) : std::string(),
                             e ? e->Description() : std::string(), true,
                             e && e->Class() == KitClass::UndoButton});
        }
        mQuickAccess->SetTools(std::move(quick));
        std::vector<RibbonToolStrip::Tool> tabs;
        for (const auto& e : mModel->TabElements())
            tabs.push_back({e->Id(), ElementImage(*e, false), e->ToolTip().empty() ? RibbonLabelShown(e->Text()) : e->ToolTip(),
                            e->Description()});
        mTabTools->SetTools(std::move(tabs));
    } else {
        mAppButton->Hide();
        mQuickAccess->SetTools({});
        mTabTools->SetTools({});
    }
    Realize();
    if (mModel && GetPageCount() > 0) {
        const int active = std::clamp(mModel->ActiveCategory(), 0, static_cast<int>(GetPageCount()) - 1);
        SetActivePage(static_cast<size_t>(active));
        // The first page was placed as it came, under a tab row measured
        // without tabs.
        RepositionPage(GetPage(active));
        const bool minimized = mModel->Minimized();
        if (minimized != (GetDisplayMode() != wxRIBBON_BAR_PINNED))
            ShowPanels(minimized ? wxRIBBON_BAR_MINIMIZED : wxRIBBON_BAR_PINNED);
    }
    PlaceTabRow();
    Thaw();
    mBuilding = false;
    if (focusInPages) {
        wxWindow* again = focused && KitElement::IsLive(focused) ? WindowOf(focused) : nullptr;
        if (again && again->IsShownOnScreen() && again->IsEnabled())
            again->SetFocus();
        else
            SetFocus();
    }
    mDisplayMode = static_cast<int>(GetDisplayMode());
    if (mResized)
        mResized();
    PagesToLayOut().insert(this);
}

void RibbonBar::ForgetButtonImages()
{
    // The toolkit adds every button's pictures (and their greyed copies) to
    // lists of the bar's, one a size, and takes none out when a button bar
    // goes: each rebuild would keep another set. Only the dropped pages'
    // button bars had places in them, and those no longer draw (hidden,
    // destroyed at idle time), so the lists start again.
    for (const int side : {kLargeIcon, kSmallIcon})
        if (wxImageList* images = GetButtonImageList(wxSize(side, side)))
            images->RemoveAll();
}

void RibbonBar::OnPageChanged()
{
    if (!mModel || mBuilding)
        return;
    // The page that shows now lays its panels out again at the bar's present
    // size, and once more when it is on the screen (see the idle handler).
    if (wxRibbonPage* page = GetActivePage() >= 0 ? GetPage(GetActivePage()) : nullptr) {
        MakePage(page);
        RepositionPage(page);
        RealizePage(page);
        page->Refresh();
    }
    // A page taller than any shown before makes the bar taller.
    if (mResized)
        mResized();
    PagesToLayOut().insert(this);
    mWriting = true;
    mModel->SetActiveCategory(GetActivePage());
    mWriting = false;
}

void RibbonBar::PlaceTabRow()
{
    const int tabHeight = std::max(m_tab_height, RibbonToolStrip::kCell);
    int left = 2;
    if (mAppButton->IsShown()) {
        mAppButton->SetSize(left, 0, kAppButtonWidth, tabHeight);
        left += kAppButtonWidth + kTabRowGap;
    }
    const wxSize quick = mQuickAccess->GetSize();
    const bool hasQuick = mModel && !mQuickAccess->Tools().empty();
    mQuickAccess->Move(left, (tabHeight - quick.y) / 2);
    mQuickAccess->Show(hasQuick);
    if (hasQuick)
        left += quick.x + kTabRowGap;
    const wxSize size = GetClientSize();
    int right = size.x;
    if ((GetWindowStyleFlag() & wxRIBBON_BAR_SHOW_TOGGLE_BUTTON) && GetArtProvider())
        right = GetArtProvider()->GetBarToggleButtonArea(wxRect(size)).x;
    const bool hasTools = mModel && !mTabTools->Tools().empty();
    const wxSize tools = hasTools ? mTabTools->GetSize() : wxSize();
    mTabTools->Move(right - kTabRowGap - tools.x, (tabHeight - tools.y) / 2);
    mTabTools->Show(hasTools);
    SetTabCtrlMargins(left, size.x - right + tools.x + 2 * kTabRowGap);
}

void RibbonBar::ShowApplicationMenu(bool keyTips)
{
    if (!mModel || !mModel->MainPanel())
        return;
    CloseApplicationMenu();
    HideKeyTips();
    // The application button's tooltip would cover the menu's first rows.
    HideTooltips();
    mAppMenu = new RibbonAppMenu(this, *mModel, keyTips);
    mAppMenu->Open(mAppButton->ClientToScreen(wxPoint(0, mAppButton->GetSize().y)));
}

void RibbonBar::CloseApplicationMenu()
{
    RibbonAppMenu* menu = std::exchange(mAppMenu, nullptr);
    if (!menu)
        return;
    if (menu->IsShown())
        menu->Dismiss();
    if (!wxTheApp->IsScheduledForDestruction(menu))
        wxTheApp->ScheduleForDestruction(menu);
}

void RibbonBar::ShowKeyTips()
{
    HideKeyTips();
    if (!mModel)
        return;
    auto badge = [this](const std::string& text, const wxPoint& centre) {
        auto* tip = new KeyTipBadge(this, text);
        const wxSize size = tip->GetSize();
        tip->Move(centre.x - size.x / 2, std::max(0, centre.y - size.y / 2));
        tip->Raise();
        mKeyTips.push_back(tip);
    };
    const std::string& appTip = mModel->ApplicationButton().keyTip;
    if (!appTip.empty() && mAppButton->IsShown()) {
        const wxRect r = mAppButton->GetRect();
        badge(appTip, wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    }
    // A tab's tip stands on its lower edge, clear of its caption.
    for (std::size_t i = 0; i < mModel->Categories().size() && i < GetPageCount(); ++i) {
        const std::string& tip = mModel->Categories()[i]->KeyTip();
        const wxRect r = TabRect(static_cast<int>(i));
        if (!tip.empty() && !r.IsEmpty())
            badge(tip, wxPoint(r.x + r.width / 2, r.GetBottom()));
    }
}

void RibbonBar::HideKeyTips()
{
    for (wxWindow* tip : mKeyTips)
        tip->Destroy();
    mKeyTips.clear();
}

bool RibbonBar::HandleKey(int keyCode, int modifiers)
{
    if (mAppMenu)
        return mAppMenu->HandleKey(keyCode);
    if (KeyTipsShown()) {
        if (keyCode == WXK_ALT || keyCode == WXK_SHIFT || keyCode == WXK_CONTROL)
            return false;
        HideKeyTips();
        if (keyCode == WXK_ESCAPE)
            return true;
        if (!mModel || keyCode <= 0 || keyCode >= 128 || !std::isalnum(keyCode))
            return false;
        const std::string typed(1, static_cast<char>(std::toupper(keyCode)));
        if (mModel->ApplicationButton().keyTip == typed) {
            ShowApplicationMenu(true);
            return true;
        }
        for (std::size_t i = 0; i < mModel->Categories().size() && i < GetPageCount(); ++i) {
            if (mModel->Categories()[i]->KeyTip() != typed)
                continue;
            if (GetDisplayMode() == wxRIBBON_BAR_MINIMIZED)
                ShowPanels(wxRIBBON_BAR_EXPANDED);
            SetActivePage(i);
            OnPageChanged();
            return true;
        }
        return false;
    }
    if ((keyCode == WXK_ALT && modifiers == wxMOD_ALT) || (keyCode == WXK_F10 && modifiers == wxMOD_NONE)) {
        ShowKeyTips();
        // Alt goes on to the toolkit as well; F10 is the ribbon's.
        return keyCode == WXK_F10;
    }
    return false;
}

}  // namespace vq::ui
