/*
 * Asks whether the program should become the default PDF viewer and whether to repeat the check at
 * startup. The answer is the dialog's result, while the check box is kept in mAlways through
 * ExchangeData.
 */
#include "host/dialogs/ui/CVqDefaultViewerDlg.h"

#include <iterator>

#include <wx/statbmp.h>

#include "platform/ui/VqUiIcons.h"

namespace {

using namespace vq::ui;

// Yes and No carry the OK and Cancel ids, so No arrives in OnCancel.
constexpr ControlTemplate kDefaultViewerControls[] = {
    {CVqDefaultViewerDlg::kIcon, ControlKind::Picture, nullptr, {7, 7, 21, 20}, kStyleNone},
    {-1, ControlKind::Label,
     "Velto PDF Professional is not currently your default PDF viewer.\n"
     "Would you like to make it your default PDF viewer?",
     {36, 9, 221, 24}, kStyleMultiLine},
    {CVqDefaultViewerDlg::kAlwaysCheck, ControlKind::CheckBox,
     "Always perform this check when starting Velto PDF Professional", {7, 44, 250, 10}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "Yes", {150, 72, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "No", {207, 72, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kDefaultViewerTemplate = {454,
                                                   "Velto PDF Professional",
                                                   "MS Shell Dlg",
                                                   8,
                                                   264,
                                                   93,
                                                   kDialogModalFrame | kDialogSysMenu,
                                                   kDefaultViewerControls,
                                                   std::size(kDefaultViewerControls)};

}  // namespace

CVqDefaultViewerDlg::CVqDefaultViewerDlg(wxWindow* parent)
    : TemplateDialog(kDefaultViewerTemplate), mParent(parent)
{
}

bool CVqDefaultViewerDlg::OnInitDialog()
{
    if (auto* icon = dynamic_cast<wxStaticBitmap*>(Item(kIcon)))
        icon->SetBitmap(IconBundle("document"));
    return true;
}

// Ties the check box to mAlways; UpdateData(true) runs this to read the box into the member.
void CVqDefaultViewerDlg::ExchangeData(DataExchange& dx) { dx.Check(kAlwaysCheck, mAlways); }

// Reads the check box before closing, so clearing it and answering No still changes mAlways.
// Without this the choice would be lost with the No. The result of UpdateData is not tested, so
// the dialog closes either way.
void CVqDefaultViewerDlg::OnCancel()
{
    UpdateData(true);
    EndDialog(kIdCancel);
}
