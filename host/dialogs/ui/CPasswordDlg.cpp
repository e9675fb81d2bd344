/*
 * Asks for one password in a small modal dialog, with or without a prompt line above the box. The
 * constructor picks one of two layouts by whether a prompt was given, OnInitDialog fills in
 * caption and prompt, and ExchangeData takes the typed text on saving, so the password is to be
 * read after DoModal has returned.
 */
#include "host/dialogs/ui/CPasswordDlg.h"

#include <iterator>
#include <utility>

#include "host/app/VqAVStrings.h"

namespace {

using namespace vq::ui;

constexpr ControlTemplate kPasswordControls[] = {
    {-1, ControlKind::Label, "&Password:", {7, 9, 40, 8}, kStyleNone},
    {CPasswordDlg::kPasswordEdit, ControlKind::Edit, "", {50, 7, 129, 13}, kStylePassword},
    {kIdOk, ControlKind::DefaultButton, "OK", {75, 29, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {129, 29, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kPasswordTemplate = {163,         nullptr, "MS Shell Dlg", 8, 186, 50,
                                              kDialogModalFrame | kDialogSysMenu, kPasswordControls,
                                              std::size(kPasswordControls)};

// The same with a line above that says whose password is asked for.
constexpr ControlTemplate kPromptedControls[] = {
    {CPasswordDlg::kPromptText, ControlKind::Label, "", {7, 7, 172, 18}, kStyleMultiLine},
    {-1, ControlKind::Label, "&Password:", {7, 31, 40, 8}, kStyleNone},
    {CPasswordDlg::kPasswordEdit, ControlKind::Edit, "", {50, 29, 129, 13}, kStylePassword},
    {kIdOk, ControlKind::DefaultButton, "OK", {75, 51, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {129, 51, 50, 14}, kStyleNone},
};
// The prompt takes 22 units: the height is 50 + 22 = 72 and each control of the plain layout sits
// 22 lower, the password box at 29 instead of 7. A change to one layout needs the same change in
// the other.
constexpr DialogTemplate kPromptedTemplate = {163,         nullptr, "MS Shell Dlg", 8, 186, 72,
                                              kDialogModalFrame | kDialogSysMenu, kPromptedControls,
                                              std::size(kPromptedControls)};

}  // namespace

// The base is built before the members, so the prompt is tested for the layout before it is moved
// into mPrompt.
CPasswordDlg::CPasswordDlg(ASInt16 mode, wxWindow* parent, std::string prompt)
    : TemplateDialog(prompt.empty() ? kPasswordTemplate : kPromptedTemplate), mMode(mode), mParent(parent),
      mPrompt(std::move(prompt))
{
}

std::string CPasswordDlg::CaptionFor(ASInt16 mode)
{
    return AVLoadString(mode == 1   ? kAVStrPasswordOpenCaption
                        : mode == 2 ? kAVStrPasswordDigitalIdCaption
                                    : kAVStrPasswordPermissionsCaption);
}

int CPasswordDlg::DoModal() { return RunModal(mParent); }

bool CPasswordDlg::OnInitDialog()
{
    SetTitle(wxString::FromUTF8(CaptionFor(mMode)));
    // The plain layout has no such control, so Item gives null there and the step is skipped.
    if (wxWindow* prompt = Item(kPromptText))
        prompt->SetLabel(wxString::FromUTF8(mPrompt));
    if (wxWindow* edit = Item(kPasswordEdit))
        edit->SetFocus();
    return true;
}

void CPasswordDlg::ExchangeData(DataExchange& dx)
{
    // Cancel keeps the text of an earlier OK; only OK takes the box's text.
    if (dx.Saving())
        dx.Text(kPasswordEdit, mPassword);
}
