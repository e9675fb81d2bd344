#pragma once
// The small modal dialog that asks for one document password: the password
// that opens a file (mode 1), the password of the digital ID whose key opens
// it (mode 2) or the permissions password (any other mode), with a line
// above saying whose password it is where the caller gives one. It only
// collects the text; the caller checks it against the document.

#include <string>

#include "core/hft/VqBaseTypes.h"
#include "platform/ui/VqUiDialog.h"

class CPasswordDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kPasswordEdit = 1042;
    static constexpr int kPromptText = 1043;

    CPasswordDlg(ASInt16 mode, wxWindow* parent, std::string prompt = {});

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
    std::string mPrompt;
    std::string mPassword;
};
