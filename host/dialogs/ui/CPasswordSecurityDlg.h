#pragma once
// The "Password Security - Settings" dialog: an open password, a permissions
// password with the permissions it guards, and the encryption level, read
// from and written to a settings cabinet (host/dialogs/CVqDocSecurityModel.h
// holds its logic). The "Security level" group opens collapsed behind
// "More".

#include "core/hft/VqTypes.h"
#include "host/dialogs/CVqDocSecurityModel.h"
#include "host/dialogs/ui/SecurityDlgSupport.h"
#include "platform/ui/VqUiDialog.h"

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"

// The controls the two security dialogs share, with their ids.
namespace secdlg {
inline constexpr int kRequireOpen = 2300, kRequirePermissions = 2301, kCopying = 2302, kScreenReaders = 2303;
inline constexpr int kOpenPassword = 2200, kOpenConfirm = 2201, kPermissionsPassword = 2202,
                     kPermissionsConfirm = 2203;
inline constexpr int kPrinting = 2500, kChanges = 2501, kAlgorithm = 2502, kEncrypt = 2503;
inline constexpr int kLessMore = 2400, kLevelGroup = 2101, kAlgorithmLabel = 2007, kEncryptLabel = 2008;
}  // namespace secdlg

class CPasswordSecurityDlg : public vq::ui::TemplateDialog {
public:
    // settings: the cabinet to edit; null makes one of the dialog's own.
    CPasswordSecurityDlg(ASCab settings, wxWindow* parent);
    ~CPasswordSecurityDlg() override;
    int DoModal() { return RunModal(mParent); }

    CVqPasswordSecurityModel& Model() { return mModel; }
    ASCab Settings() const { return mSettings; }
    bool Expanded() const { return mExpanded; }
    CBPDialogHeader* Header() const { return mHeader; }
    void OnLessMore();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillEncryptList();
    void ShowModel();
    void ReadPermissions();
    void UpdateControlStates();
    void ShowSecurityLevel();

    CVqPasswordSecurityModel mModel;
    secdlg::SettingsCab mSettings;
    wxWindow* mParent;
    CBPDialogHeader* mHeader = nullptr;
    bool mExpanded = false;
    secdlg::LevelLayout mLevel;
};
