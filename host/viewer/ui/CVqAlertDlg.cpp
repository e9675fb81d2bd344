/*
 * Shows an alert request as a modal dialog, or passes it to the message box hook when one is set.
 * DoModal clears the pressed number first; the hook's answer then becomes that number, or RunModal
 * shows the dialog. OnInitDialog fills the template with the request's texts, grows it for a long
 * message and moves the shown buttons into place. Each shown button is bound to Press, which
 * stores its number and ends the dialog, so DoModal can return it.
 */
#include "host/viewer/ui/CVqAlertDlg.h"

#include <algorithm>

#include <iterator>

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"

namespace {

using namespace vq::ui;

constexpr ControlTemplate kAlertControls[] = {
    {CVqAlertDlg::kIcon, ControlKind::Picture, nullptr, {8, 8, 20, 20}, kStyleNone},
    {CVqAlertDlg::kMessage, ControlKind::Label, nullptr, {41, 8, 208, 29}, kStyleMultiLine},
    {CVqAlertDlg::kButton1, ControlKind::Button, nullptr, {90, 48, 50, 14}, kStyleNone},
    {CVqAlertDlg::kButton2, ControlKind::Button, nullptr, {144, 48, 50, 14}, kStyleNone},
    {CVqAlertDlg::kButton3, ControlKind::Button, nullptr, {199, 48, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kAlertTemplate = {161,  nullptr, "MS Shell Dlg", 8, 257, 70, kDialogModalFrame | kDialogSysMenu,
                                           kAlertControls, std::size(kAlertControls)};

constexpr int kButtonIds[3] = {CVqAlertDlg::kButton1, CVqAlertDlg::kButton2, CVqAlertDlg::kButton3};

}  // namespace

CVqAlertDlg::CVqAlertDlg(const AVAlertRequest& request, wxWindow* parent)
    : TemplateDialog(kAlertTemplate), mRequest(request), mParent(parent)
{
}

// Counts the shown buttons and does not look at which ones they are: shown {true, false, true}
// gives 2 and so kMbOkCancel, while none at all gives kMbOk. An icon type outside the four cases
// adds no icon bits.
unsigned CVqAlertDlg::HookType(const AVAlertRequest& request)
{
    int buttons = 0;
    for (bool shown : request.shown)
        buttons += shown ? 1 : 0;
    unsigned type = buttons >= 3 ? kMbYesNoCancel : buttons == 2 ? kMbOkCancel : kMbOk;
    switch (request.iconType) {
    case kAVAlertIconError: type |= kMbIconError; break;
    case kAVAlertIconWarning: type |= kMbIconWarning; break;
    case kAVAlertIconInformation: type |= kMbIconInformation; break;
    case kAVAlertIconQuestion: type |= kMbIconQuestion; break;
    default: break;
    }
    return type;
}

ASInt32 CVqAlertDlg::DoModal()
{
    // An earlier run's number must not survive, since closing the alert without a button leaves
    // this value as the answer.
    mPressed = 0;
    if (MessageBoxHookSet())
        return mPressed = MessageBox(mParent, mRequest.message, mRequest.caption, HookType(mRequest));
    RunModal(mParent);
    return mPressed;
}

bool CVqAlertDlg::OnInitDialog()
{
    SetTitle(wxString::FromUTF8(mRequest.caption));
    if (const char* icon = AlertIconName(mRequest.iconType))
        if (auto* picture = dynamic_cast<wxStaticBitmap*>(Item(kIcon)))
            picture->SetBitmap(IconBundle(icon).GetBitmap(wxSize(32, 32)));
    // A message longer than the template's box makes the alert taller: cut
    // off, its last lines (often the reason) could not be read.
    int grown = 0;
    // The text is wrapped at the template's width before it is measured, so only the height can
    // grow. With a box 50 high and a wrapped text of 80, grown is 30, and the label, the dialog
    // and the button row all take the same 30.
    if (auto* message = dynamic_cast<wxStaticText*>(Item(kMessage))) {
        message->SetLabelText(wxString::FromUTF8(mRequest.message));
        message->Wrap(message->GetSize().x);
        const wxSize box = message->GetSize();
        grown = std::max(0, message->GetBestSize().y - box.y);
        if (grown > 0) {
            message->SetSize(box.x, box.y + grown);
            const wxSize client = GetClientSize();
            SetClientSize(client.x, client.y + grown);
        }
    }
    // The buttons line up on the right of the template's row.
    wxWindow* buttons[3];
    wxPoint places[3];
    // All three places are read before a button moves: the next loop puts buttons into each
    // other's columns, and a place read there could already be a changed one.
    for (int i = 0; i < 3; ++i) {
        buttons[i] = Item(kButtonIds[i]);
        places[i] = buttons[i]->GetPosition() + wxPoint(0, grown);
    }
    const AVAlertPlacement placement = AlertButtonPlacement(mRequest.shown[0], mRequest.shown[1], mRequest.shown[2]);
    wxWindow* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        wxWindow* button = buttons[i];
        if (!mRequest.shown[i]) {
            button->Hide();
            continue;
        }
        button->SetLabel(wxString::FromUTF8(mRequest.buttons[i]));
        button->Move(places[placement.column[i]]);
        // Numbers start at 1 so that 0 stays free for an alert closed without a button. The
        // handler captures the number by value, as the loop variable is gone when it runs.
        const ASInt32 number = i + 1;
        Bind(wxEVT_BUTTON, [this, number](wxCommandEvent&) { Press(number); }, WxId(kButtonIds[i]));
        if (!first)
            first = button;
    }
    if (first)
        first->SetFocus();
    return true;
}

void CVqAlertDlg::Press(ASInt32 button)
{
    // Every button ends the dialog with the same kIdOk, so only mPressed tells them apart.
    mPressed = button;
    EndDialog(kIdOk);
}
