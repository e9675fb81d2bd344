#pragma once
// The program's side of document security without windows: the string ids
// of the security dialogs' lists, and the Security tab's steps on the
// document's pending security (owner authorization, removing, loading and
// applying the settings cabinet). The permission word, the lists' choices,
// the password and certificate dialogs' models and the recipients cabinet
// are shared with the security plug-in (Libraries/DocSecurity); the
// program's wording of them is AVSecurityTexts (host/app/VqAVSecurityTexts.h).

#include <array>
#include <functional>
#include <string>

#include "Libraries/DocSecurity/CVqCertificateSecurityModel.h"
#include "Libraries/DocSecurity/DocSecurity.h"
#include "core/hft/VqTypes.h"

namespace docsec {

// The string ids of the lists' items, in order.
std::array<ASUns32, 3> PrintingItems();
std::array<ASUns32, 5> ChangesItems();
std::array<ASUns32, 3> AlgorithmItems();
std::array<ASUns32, 3> EncryptItems();

}  // namespace docsec

// The Security tab of the document properties without its windows.
class CVqDocPropSecurityModel {
public:
    CVqDocPropSecurityModel();
    ~CVqDocPropSecurityModel();
    CVqDocPropSecurityModel(const CVqDocPropSecurityModel&) = delete;
    CVqDocPropSecurityModel& operator=(const CVqDocPropSecurityModel&) = delete;

    // Method from the document's security type, remembered; the pending
    // permissions shown.
    void Load(PDDoc doc);
    int Method() const { return mMethod; }
    int RememberedMethod() const { return mRemembered; }
    ASInt32 ShownPermissions() const { return mShown; }
    bool ChangeSettingsEnabled() const { return mMethod != docsec::kMethodNone; }

    // Runs a settings dialog for a method (1 password, 2 certificate) on
    // the cabinet; true on OK.
    using DialogRunner = std::function<bool(int method, ASCab settings)>;
    // The user chose a method (or pressed "Change Settings..." with one):
    // owner authorization, then removal or a settings dialog and its
    // application. The list shows Method() afterwards. True when the
    // change took effect.
    bool ChangeSecurityMethod(PDDoc doc, int selected, const DialogRunner& runDialog);

    // The steps, for the tests and the tab.
    bool MayChangeSecurity(PDDoc doc);
    bool RemoveSecurity(PDDoc doc);
    static void LoadSecuritySettings(PDDoc doc, ASCab settings);
    bool ApplySecuritySettings(PDDoc doc, ASCab settings);

    // The last settings cabinet, and the owner password typed last.
    ASCab Settings() const { return mSettings; }
    const std::string& OwnerPassword() const { return mPassword; }

private:
    void ShowPendingPermissions(PDDoc doc);
    ASCab mSettings = nullptr;
    std::string mPassword;
    int mMethod = docsec::kMethodNone;
    int mRemembered = docsec::kMethodNone;
    ASInt32 mShown = docsec::kPermissionsAll;
};
