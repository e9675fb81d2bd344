/*
 * Reads and sets dialog controls by id, converting between UTF-8 strings and wx strings. Each call
 * looks the control up anew and checks its class, so no control pointers are kept. Where two kinds
 * of control can answer, as for selections and check states, the calls try one class and then the
 * other.
 */
#include "plugins/marks/ui/MarkDialogBase.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace marks {

std::string MarkDialogBase::Text(int id) const
{
    auto* edit = Get<wxTextCtrl>(id);
    return edit ? edit->GetValue().utf8_string() : std::string();
}

void MarkDialogBase::SetText(int id, const std::string& text)
{
    // ChangeValue sends no text event, so filling a field does not set off the dialog's own edit
    // handlers.
    if (auto* edit = Get<wxTextCtrl>(id))
        edit->ChangeValue(wxString::FromUTF8(text));
}

void MarkDialogBase::Fill(int id, const std::vector<std::string>& items)
{
    if (auto* list = Get<wxChoice>(id)) {
        wxArrayString all;
        for (const std::string& item : items)
            all.Add(wxString::FromUTF8(item));
        // Adds to what the list already holds and selects nothing; a second call would append the
        // items again.
        list->Append(all);
    }
}

int MarkDialogBase::Selection(int id) const
{
    if (auto* list = Get<wxChoice>(id))
        return list->GetSelection();
    if (auto* combo = Get<wxOwnerDrawnComboBox>(id))
        return combo->GetSelection();
    return -1;
}

void MarkDialogBase::Select(int id, int index)
{
    // An index of -1, as Selection returns for no selection, also ends up on the first item.
    if (auto* list = Get<wxChoice>(id))
        list->SetSelection(index >= 0 && index < static_cast<int>(list->GetCount()) ? index : 0);
    else if (auto* combo = Get<wxOwnerDrawnComboBox>(id))
        combo->SetSelection(index >= 0 && index < static_cast<int>(combo->GetCount()) ? index : 0);
}

bool MarkDialogBase::Checked(int id) const
{
    if (auto* box = Get<wxCheckBox>(id))
        return box->GetValue();
    // False can mean either unchecked or no such button.
    auto* radio = Get<wxRadioButton>(id);
    return radio && radio->GetValue();
}

void MarkDialogBase::SetChecked(int id, bool on)
{
    // Setting the value in code sends no event, so any controls that depend on it have to be
    // updated by the caller.
    if (auto* box = Get<wxCheckBox>(id))
        box->SetValue(on);
    else if (auto* radio = Get<wxRadioButton>(id))
        radio->SetValue(on);
}

void MarkDialogBase::EnableItem(int id, bool on)
{
    if (wxWindow* w = Item(id))
        w->Enable(on);
}

void MarkDialogBase::ShowItem(int id, bool on)
{
    if (wxWindow* w = Item(id))
        w->Show(on);
}

}  // namespace marks
