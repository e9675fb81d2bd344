/*
 * Runs the modal editor for a document's custom name and value pairs. Typed text and row
 * selections go to mValues, which holds the rules and reports the resulting button state;
 * ShowButtons then copies that state to the Add and Delete buttons. Add and Delete change the
 * entries through mValues first and then repeat the change in the list control, so row numbers and
 * entry numbers must stay equal. Nothing is collected on OK, because each edit has already been
 * made in the caller's list.
 */
#include "host/dialogs/ui/CVqDocPropCustomValueDlg.h"

#include <iterator>

#include <wx/button.h>
#include <wx/icon.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqPrefModel.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"

namespace {

using namespace vq::ui;

// Add and Delete start disabled and stay so until a typed text or a selected row makes ShowButtons
// enable them. The list is a Custom entry because CreateCustomControl builds it.
constexpr ControlTemplate kDocPropCustomValueControls[] = {
    {-1, ControlKind::Label, "&Name:", {7, 9, 40, 8}, kStyleNone},
    {CVqDocPropCustomValueDlg::kName, ControlKind::Edit, "", {48, 7, 150, 12}, kStyleNone},
    {-1, ControlKind::Label, "&Value:", {7, 27, 40, 8}, kStyleNone},
    {CVqDocPropCustomValueDlg::kValue, ControlKind::Edit, "", {48, 25, 150, 12}, kStyleNone},
    {CVqDocPropCustomValueDlg::kAdd, ControlKind::Button, "&Add", {206, 6, 50, 14}, kStyleDisabled},
    {CVqDocPropCustomValueDlg::kDelete, ControlKind::Button, "&Delete", {206, 24, 50, 14}, kStyleDisabled},
    {CVqDocPropCustomValueDlg::kList, ControlKind::Custom, nullptr, {7, 45, 376, 120}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {279, 173, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {333, 173, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kDocPropCustomValueTemplate = {322,
                                      "Custom Values",
                                      "MS Shell Dlg",
                                      8,
                                      390,
                                      194,
                                      kDialogModalFrame | kDialogSysMenu,
                                      kDocPropCustomValueControls,
                                      std::size(kDocPropCustomValueControls)};

}  // namespace

// mEntries is a reference to the caller's list, so that list must outlive the dialog.
CVqDocPropCustomValueDlg::CVqDocPropCustomValueDlg(DocPropCustomList& list, wxWindow* parent)
    : TemplateDialog(kDocPropCustomValueTemplate), mValues(list), mEntries(list), mParent(parent)
{
}

wxWindow* CVqDocPropCustomValueDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control,
                                                        const wxRect& rect)
{
    // Only the list is built here; the parent window owns it, so mList is never deleted by this
    // class. Single selection matches the one name and value that the boxes can show.
    if (control.id != kList)
        return nullptr;
    mList = new wxListCtrl(parent, WxId(kList), rect.GetPosition(), rect.GetSize(),
                           wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    return mList;
}

// Returns UTF-8, and an empty string when the control is missing or is not a text box, so callers
// need no check of their own.
std::string CVqDocPropCustomValueDlg::Typed(int id) const
{
    auto* box = dynamic_cast<wxTextCtrl*>(Item(id));
    return box ? box->GetValue().utf8_string() : std::string();
}

// ChangeValue sends no wxEVT_TEXT, unlike SetValue. Filling the boxes from code therefore does not
// run NameChanged or ValueChanged, and the caller has to call ShowButtons itself.
void CVqDocPropCustomValueDlg::SetTyped(int id, const std::string& text)
{
    if (auto* box = dynamic_cast<wxTextCtrl*>(Item(id)))
        box->ChangeValue(wxString::FromUTF8(text));
}

bool CVqDocPropCustomValueDlg::OnInitDialog()
{
    if (mList) {
        // Each column gets half the width less 2 pixels: a client width of 400 gives two columns
        // of 198, leaving 4 pixels free.
        const int column = mList->GetClientSize().x / 2 - 2;
        mList->InsertColumn(0, "Name:", wxLIST_FORMAT_LEFT, column);
        mList->InsertColumn(1, "Value:", wxLIST_FORMAT_LEFT, column);
        // Rows are appended in the order of the entries and the control does not sort, so row 2 is
        // entry 2. The selection, change and delete handlers rely on this.
        for (const DocPropCustomValue& entry : mEntries) {
            const long row = mList->InsertItem(mList->GetItemCount(), wxString::FromUTF8(entry.name));
            mList->SetItem(row, 1, wxString::FromUTF8(entry.value));
        }
        // The row index goes straight to the model, which hands back the name and value for the
        // boxes.
        mList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
            mList->SetFocus();
            std::string name, value;
            mValues.RowSelected(static_cast<int>(e.GetIndex()), name, value);
            SetTyped(kName, name);
            SetTyped(kValue, value);
            ShowButtons();
        });
    }
    if (PrefShowDialogHeaders()) {
        auto* header = new CBPDialogHeader;
        header->AttachToDialog(this);
        // Only a header that got a window is kept and given room by shifting the controls.
        // Otherwise it is deleted here and mHeader stays null.
        if (header->GetHandle()) {
            header->ShiftDialogControls(this);
            header->SetTitle(AVLoadString(kAVStrCustomValuesTitle));
            header->SetDescription(AVLoadString(kAVStrCustomValuesDescription));
            wxIcon icon;
            icon.CopyFromBitmap(IconBitmap("properties", 32));
            header->SetIcon(icon);
            mHeader = header;
        } else {
            delete header;
        }
    }
    if (wxWindow* name = Item(kName))
        name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            // Both text handlers pass both boxes, since the button state depends on the pair and
            // not on the edited box alone.
            mValues.NameChanged(Typed(kName), Typed(kValue));
            ShowButtons();
        });
    if (wxWindow* value = Item(kValue))
        value->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            mValues.ValueChanged(Typed(kName), Typed(kValue));
            ShowButtons();
        });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddOrChange(); }, WxId(kAdd));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, WxId(kDelete));
    return true;
}

// One button serves for adding and for changing; the model's state decides its label as well as
// whether it can be pressed.
void CVqDocPropCustomValueDlg::ShowButtons()
{
    const CVqDocPropCustomValues::Buttons& state = mValues.State();
    if (auto* add = dynamic_cast<wxButton*>(Item(kAdd))) {
        add->SetLabel(wxString::FromUTF8(AVLoadString(state.change ? kAVStrChange : kAVStrAdd)));
        add->Enable(state.addEnabled);
    }
    if (wxWindow* remove = Item(kDelete))
        remove->Enable(state.deleteEnabled);
}

void CVqDocPropCustomValueDlg::OnAddOrChange()
{
    const std::string name = Typed(kName);
    const std::string value = Typed(kValue);
    // Find has to run before AddOrChange, because afterwards a new name would be found as well.
    // With A and B listed, typing C gives -1 here and a new third row below; typing B gives 1, and
    // only the value column of row 1 is rewritten.
    const bool listed = mValues.Find(name) >= 0;
    const int row = mValues.AddOrChange(name, value);
    // A negative row means that the model took nothing, so the list and the buttons stay as they
    // are.
    if (row < 0 || !mList)
        return;
    if (listed) {
        mList->SetItem(row, 1, wxString::FromUTF8(value));
    } else {
        const long added = mList->InsertItem(mList->GetItemCount(), wxString::FromUTF8(name));
        mList->SetItem(added, 1, wxString::FromUTF8(value));
        SetTyped(kName, name);
        SetTyped(kValue, value);
    }
    ShowButtons();
}

void CVqDocPropCustomValueDlg::OnDelete()
{
    // The model returns the row that the entry had, or a negative number if the name was not
    // listed. Removing the same row from the control keeps both numberings equal.
    const int row = mValues.Delete(Typed(kName));
    if (row >= 0 && mList)
        mList->DeleteItem(row);
    ShowButtons();
}
