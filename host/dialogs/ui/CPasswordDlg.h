#pragma once
// The small modal dialog that asks for one document password: the password
// that opens a file (mode 1) or the permissions password (any other mode).
// It only collects the text; the caller checks it against the document.

#include <string>

#include "core/hft/VqBaseTypes.h"
#include "platform/ui/VqUiDialog.h"

class CPasswordDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kPasswordEdit = 1042;

    CPasswordDlg(ASInt16 mode, wxWindow* parent);

    // The caption a mode shows.
    static std::string CaptionFor(ASInt16 mode);
    // Runs the dialog modally: kIdOk with Password() holding the typed
    // text, kIdCancel when the user gave up.
    int DoModal();
    const std::string& Password() const { return mPassword; }

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;

private:
    ASInt16 mMode;
    wxWindow* mParent;
    std::string mPassword;
};
