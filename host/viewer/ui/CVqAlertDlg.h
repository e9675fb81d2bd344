#pragma once
// The alert dialog: an icon, a message and up to three buttons lined up on
// the right. Pressing a button ends it with that button's number; Escape
// and the close box end it with none (0), which the caller turns into the
// alert's cancel answer (host/viewer/CVqAVAlert.h).
//
// While a message-box hook is set (vq::ui::SetMessageBoxHook), the dialog is
// not shown: the hook is asked with the message, the caption and a type
// whose icon bits follow the icon and whose button bits give the number of
// buttons (kMbOk one, kMbOkCancel two, kMbYesNoCancel three), and its answer
// is taken as the number of the button pressed.

#include "host/viewer/CVqAVAlert.h"
#include "platform/ui/VqUiDialog.h"

class CVqAlertDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kIcon = 1040;
    static constexpr int kButton1 = 1042;
    static constexpr int kButton2 = 1043;
    static constexpr int kButton3 = 1044;
    static constexpr int kMessage = 1045;

    explicit CVqAlertDlg(const AVAlertRequest& request, wxWindow* parent = nullptr);

    // Runs the alert modally; the number of the button pressed, 0 when it
    // was closed without one.
    ASInt32 DoModal();
    ASInt32 Pressed() const { return mPressed; }
    // The message-box type the hook is asked with.
    static unsigned HookType(const AVAlertRequest& request);

protected:
    bool OnInitDialog() override;

private:
    void Press(ASInt32 button);

    AVAlertRequest mRequest;
    wxWindow* mParent;
    ASInt32 mPressed = 0;
};
