/*
 * Finds a dialog's controls by id and reads, sets, fills, hides and moves them for the security
 * dialogs. A control that is missing or of another kind is passed over: the readers answer false,
 * -1 or 0 and the setters do nothing. ShowLevelGroup keeps its state in the caller's LevelLayout,
 * which has to live as long as the dialog is switched and needs its levelHeight before the first
 * call. SettingsCab stands apart from the controls and settles who destroys the cabinet being
 * edited.
 */
#include "host/dialogs/ui/SecurityDlgSupport.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqDocSecurityModel.h"
#include "platform/ui/VqUiCheckLabel.h"
#include "host/dialogs/CVqPrefModel.h"
#include "host/dialogs/ui/CPasswordSecurityDlg.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"

namespace secdlg {

namespace {

wxWindow* Find(wxWindow* dialog, int id) { return dialog ? dialog->FindWindow(vq::ui::WxId(id)) : nullptr; }

}  // namespace

// Ownership is decided from the argument, before a cabinet is made, so one the caller gave is
// never destroyed here.
SettingsCab::SettingsCab(ASCab given) : mCab(given), mOwned(!given)
{
    if (mOwned)
        mCab = vq::hft::VqASCabNew();
}

SettingsCab::~SettingsCab()
{
    if (!mOwned)
        return;
    // An exception that leaves a destructor ends the program, so a failed destroy is dropped.
    try {
        vq::hft::VqASCabDestroy(mCab);
    } catch (...) {
    }
}

bool IsChecked(wxWindow* dialog, int id)
{
    wxWindow* w = Find(dialog, id);
    if (auto* box = dynamic_cast<wxCheckBox*>(w))
        return box->GetValue();
    if (auto* radio = dynamic_cast<wxRadioButton*>(w))
        return radio->GetValue();
    return false;
}

// Off has no effect on a radio button: to clear one, set another button of its group.
void SetCheck(wxWindow* dialog, int id, bool on)
{
    wxWindow* w = Find(dialog, id);
    if (auto* box = dynamic_cast<wxCheckBox*>(w))
        box->SetValue(on);
    else if (auto* radio = dynamic_cast<wxRadioButton*>(w); radio && on)
        radio->SetValue(true);  // its group clears the others
}

int Selection(wxWindow* dialog, int id)
{
    // Choices and list boxes share wxItemContainer, so one cast serves both kinds.
    auto* list = dynamic_cast<wxItemContainer*>(Find(dialog, id));
    return list ? list->GetSelection() : -1;
}

void SetSelection(wxWindow* dialog, int id, int index)
{
    // An index out of range, -1 included, leaves the selection as it was rather than clearing it.
    auto* list = dynamic_cast<wxItemContainer*>(Find(dialog, id));
    if (list && index >= 0 && index < static_cast<int>(list->GetCount()))
        list->SetSelection(index);
}

void Enable(wxWindow* dialog, int id, bool on)
{
    if (wxWindow* w = Find(dialog, id))
        w->Enable(on);
}

void FillChoice(wxWindow* list, const ASUns32* ids, std::size_t count)
{
    auto* items = dynamic_cast<wxItemContainer*>(list);
    if (!items)
        return;
    items->Clear();
    for (std::size_t i = 0; i < count; ++i)
        items->Append(wxString::FromUTF8(AVLoadString(ids[i])));
    if (count)
        items->SetSelection(0);
}

void FillEncryptChoice(wxWindow* list, int algorithm, int choice)
{
    const auto all = docsec::EncryptItems();
    // FillChoice has already selected the first item, which stays selected when choice is negative
    // or past the entries this algorithm lists.
    FillChoice(list, all.data(), static_cast<std::size_t>(docsec::EncryptChoiceCount(algorithm)));
    if (auto* items = dynamic_cast<wxItemContainer*>(list))
        if (choice >= 0 && choice < static_cast<int>(items->GetCount()))
            items->SetSelection(choice);
}

int LevelHeight(wxWindow* dialog, int lowerId, int upperId)
{
    wxWindow* lower = Find(dialog, lowerId);
    wxWindow* upper = Find(dialog, upperId);
    return lower && upper ? lower->GetRect().GetBottom() - upper->GetRect().GetBottom() : 0;
}

void ShowLevelGroup(wxWindow* dialog, bool expanded, LevelLayout& layout, std::initializer_list<int> moving)
{
    if (!dialog)
        return;
    for (int id : {kLevelGroup, kAlgorithmLabel, kAlgorithm, kEncryptLabel, kEncrypt}) {
        if (wxWindow* w = Find(dialog, id)) {
            w->Show(expanded);
            w->Enable(expanded);
        }
    }
    // Taken once, whatever state is asked for, so the first call must come while the dialog still
    // has its full height.
    if (layout.fullClient == wxDefaultSize)
        layout.fullClient = dialog->GetClientSize();
    // Controls move only when the state changes. With a levelHeight of 60, a button at y 300 goes
    // to 240 when the group is hidden and back to 300 when it is shown; a second hide in a row
    // moves nothing.
    if (layout.laidOutExpanded != expanded) {
        const int delta = expanded ? layout.levelHeight : -layout.levelHeight;
        for (int id : moving)
            if (wxWindow* w = Find(dialog, id))
                w->Move(w->GetPosition().x, w->GetPosition().y + delta);
        layout.laidOutExpanded = expanded;
    }
    // The height is set from the layout's full size each time, so repeated
    // switches never drift.
    const wxSize client(layout.fullClient.x, layout.fullClient.y - (expanded ? 0 : layout.levelHeight));
    dialog->SetClientSize(client);
    if (wxWindow* button = Find(dialog, kLessMore))
        button->SetLabel(wxString::FromUTF8(AVLoadString(expanded ? kAVStrLess : kAVStrMore)));
}

void WrapCheckLabel(wxWindow* dialog, int id) { vq::ui::WrapCheckLabel(dynamic_cast<wxCheckBox*>(Find(dialog, id))); }

CBPDialogHeader* AttachSecurityHeader(wxWindow* dialog, ASUns32 title, ASUns32 description, const char* icon)
{
    if (!PrefShowDialogHeaders())
        return nullptr;
    auto* header = new CBPDialogHeader;
    header->AttachToDialog(dialog);
    // Without a handle the header is given up before any control is shifted to make room for it.
    if (!header->GetHandle()) {
        delete header;
        return nullptr;
    }
    header->ShiftDialogControls(dialog);
    // A doubled ampersand shows one.
    std::string text = AVLoadString(title);
    // The search resumes after the ampersand that was kept, so "&&&&" becomes "&&" and not a
    // single one.
    for (std::size_t at = text.find("&&"); at != std::string::npos; at = text.find("&&", at + 1))
        text.erase(at, 1);
    header->SetTitle(text);
    header->SetDescription(AVLoadString(description));
    wxIcon image;
    image.CopyFromBitmap(vq::ui::IconBitmap(icon, 32));
    header->SetIcon(image);
    return header;
}

}  // namespace secdlg
