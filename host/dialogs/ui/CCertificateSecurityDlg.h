#pragma once
// The "Certificate Security" dialog: recipients chosen from the
// certificates of the stores "MY" and "Velto5Trusted", each with full access
// or permissions of its own, and the encryption level. The recipients and
// their words go into the program's recipients cabinet, the rest into the
// settings cabinet (Libraries/DocSecurity/CVqCertificateSecurityModel.h holds its
// logic).

#include "core/hft/VqTypes.h"
#include "Libraries/DocSecurity/CVqCertificateSecurityModel.h"
#include "host/dialogs/ui/SecurityDlgSupport.h"
#include "platform/ui/VqUiDialog.h"

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"

class CCertificateSecurityDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kContacts = 2600, kRecipients = 2601, kAdd = 2402, kRemove = 2403;
    static constexpr int kFullAccess = 2700, kRestricted = 2701;

    // settings: the cabinet to edit; null makes one of the dialog's own.
    // value is kept and not used.
    CCertificateSecurityDlg(ASCab settings, ASInt16 value, wxWindow* parent);
    ~CCertificateSecurityDlg() override;
    int DoModal() { return RunModal(mParent); }

    CVqCertificateSecurityModel& Model() { return mModel; }
    CBPDialogHeader* Header() const { return mHeader; }
    bool Expanded() const { return mExpanded; }

    void OnAddRecipient();
    void OnRemoveRecipient();
    void OnRecipientSelected();
    void OnLessMore();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillLists();
    void ShowPermissions();
    void ReadPermissions();
    void UpdateControlStates();

    CVqCertificateSecurityModel mModel;
    secdlg::SettingsCab mSettings;
    ASInt16 mValue;
    wxWindow* mParent;
    CBPDialogHeader* mHeader = nullptr;
    bool mExpanded = true;
    secdlg::LevelLayout mLevel;
};
