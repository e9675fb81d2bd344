#include "platform/ui/VqUiRibbon.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/gallery.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiTooltips.h"

namespace vq::ui {
namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kRowsPerColumn = 3;
constexpr int kDefaultBoxWidth = 100;

wxString Utf8(const char* text) { return text ? wxString::FromUTF8(text) : wxString(); }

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
    bar->AddButton(id, Utf8(e.text), large, small, wxNullBitmap, wxNullBitmap, kind, wxEmptyString);
    // The button's name is its text; the help describes it, shown with the
    // name by extended tooltips.
    if (auto* tips = dynamic_cast<RibbonButtonBar*>(bar))
        tips->SetButtonTooltip(id, e.text ? e.text : "", e.help ? e.help : "");
}

wxWindow* NewControl(wxWindow* parent, const RibbonElement& e)
{
    const int id = WxId(e.command);
    const wxSize size(e.width > 0 ? e.width : kDefaultBoxWidth, -1);
    wxWindow* control = nullptr;
    switch (e.kind) {
    case RibbonKind::CheckBox: {
        auto* box = new wxCheckBox(parent, id, Utf8(e.text));
        box->Bind(wxEVT_CHECKBOX, [box](wxCommandEvent& ev) { Report(box, ev.GetId(), ev.GetInt()); });
        control = box;
        break;
    }
    case RibbonKind::ComboBox: {
        auto* box = new wxComboBox(parent, id, Utf8(e.text), wxDefaultPosition, size, 0, nullptr,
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
        auto* box = new wxTextCtrl(parent, id, Utf8(e.text), wxDefaultPosition, size, wxTE_PROCESS_ENTER);
        box->Bind(wxEVT_TEXT_ENTER, [box](wxCommandEvent& ev) { Report(box, ev.GetId(), 0, box->GetValue()); });
        control = box;
        break;
    }
    case RibbonKind::Label:
        control = new wxStaticText(parent, id, Utf8(e.text));
        break;
    default:
        return nullptr;
    }
    if (e.help)
        control->SetToolTip(Utf8(e.help));
    return control;
}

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
        gallery->SetToolTip(Utf8(e.help));
    return gallery;
}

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

wxRibbonButtonBar* FindRibbonButtonBar(wxWindow* root, int command)
{
    if (!root)
        return nullptr;
    if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(root)) {
        if (bar->GetItemById(WxId(command)))
            return bar;
    }
    for (wxWindow* child : root->GetChildren()) {
        if (wxRibbonButtonBar* found = FindRibbonButtonBar(child, command))
            return found;
    }
    return nullptr;
}

wxWindow* FindRibbonControl(wxWindow* root, int command) { return root ? root->FindWindow(WxId(command)) : nullptr; }

}  // namespace vq::ui
