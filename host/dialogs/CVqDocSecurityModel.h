#pragma once
// Document security without windows: the permission word and what the
// Security tab shows of it, the choices of the password and certificate
// security dialogs (printing, changes, copying, screen readers, algorithm,
// what is encrypted), the password dialog's state and its OK, and the
// Security tab's steps on the document's pending security (owner
// authorization, removing, loading and applying the settings cabinet).
//
// The settings travel in a cabinet of the core whose keys all begin with
// "kSecurityKey"; the dialogs read and write it, the tab applies it.

#include <array>
#include <functional>
#include <string>

#include "core/hft/VqTypes.h"

namespace docsec {

// Keys of the settings cabinet.
inline constexpr const char* kKeySecurityType = "kSecurityKeySecurityType";
inline constexpr const char* kKeyHasUserPass = "kSecurityKeyHasUserPass";
inline constexpr const char* kKeyUserPassIsChanged = "kSecurityKeyUserPassIsChanged";
inline constexpr const char* kKeyUserPass = "kSecurityKeyUserPass";
inline constexpr const char* kKeyHasOwnerPass = "kSecurityKeyHasOwnerPass";
inline constexpr const char* kKeyOwnerPassIsChanged = "kSecurityKeyOwnerPassIsChanged";
inline constexpr const char* kKeyOwnerPass = "kSecurityKeyOwnerPass";
inline constexpr const char* kKeyPermissions = "kSecurityKeyPermissions";
inline constexpr const char* kKeyKeyLength = "kSecurityKeyKeyLength";
inline constexpr const char* kKeyRevision = "kSecurityKeyRevision";
inline constexpr const char* kKeyEncryptMetadata = "kSecurityKeyEncryptMetadata";
inline constexpr const char* kKeyEncryptOnlyAttach = "kSecurityKeyEncryptOnlyAttach";
inline constexpr const char* kKeyAlgorithm = "kSecurityKeyAlgorithm";
inline constexpr const char* kKeyCertificatesCount = "kSecurityKeyCertificatesCount";
inline constexpr const char* kKeyCertificateList = "kSecurityKeyCertificateList";

// Security types of the cabinet and methods of the tab's list.
enum Method : ASInt32 { kMethodNone = 0, kMethodPassword = 1, kMethodCertificate = 2 };

// Permission words.
inline constexpr ASInt32 kPermissionsAll = -1;
// Without a permissions password: every right but assembling pages (0x400),
// and the two lowest bits clear.
inline constexpr ASInt32 kPermissionsWithoutOwnerPassword = static_cast<ASInt32>(0xFFFFFBFC);
// What restricted permissions start from; also the word shown when a
// cabinet has none.
inline constexpr ASInt32 kPermissionsBase = static_cast<ASInt32>(0xFFFFF0C0);

// The nine labels of the Security tab, in the tab's order.
enum Label : int {
    kLabelPrinting,
    kLabelChangeDocument,
    kLabelAssembly,
    kLabelCopying,
    kLabelAccessibility,
    kLabelCommenting,
    kLabelFillForms,
    kLabelSign,
    kLabelTemplatePages,
    kLabelCount
};
// Which labels read "Allowed" for a permission word: -1 allows all.
std::array<bool, kLabelCount> ShowPermissions(ASInt32 word);

// The permission controls of both settings dialogs.
struct PermissionChoices {
    int printing = 0;  // "None", "Low resolution", "High resolution"
    int changes = 0;   // "None", pages, form fields and signing, commenting too, any except extract pages
    bool copying = false;
    bool screenReaders = false;
    bool operator==(const PermissionChoices&) const = default;
};
ASInt32 ComputePermissions(const PermissionChoices& choices);
// The controls a permission word shows.
PermissionChoices DecodePermissions(ASInt32 word);

// The Algorithm list: its index gives the cabinet's algorithm, revision and
// key length.
struct AlgorithmChoice {
    ASInt32 algorithm;
    ASInt32 revision;
    ASInt32 keyLength;
};
inline constexpr int kAlgorithmCount = 3;
AlgorithmChoice AlgorithmAt(int index);
// The list index of a cabinet's algorithm (2 AES, 1 ARC4 at revision 4, 0
// ARC4); -1 for any other value, which leaves the choice.
int AlgorithmIndexOf(ASInt32 algorithm);
// The Encrypt list: all content, all but metadata, only attachments; AES
// offers the three, ARC4 at revision 4 the first two, ARC4 the first.
int EncryptChoiceCount(int algorithmIndex);
// The Encrypt choice after the list is filled again for algorithmIndex.
int RefillEncryptChoice(int algorithmIndex, int remembered);
void EncryptFlags(int choice, bool& metadata, bool& onlyAttach);
int EncryptChoiceOf(bool metadata, bool onlyAttach);

// The string ids of the lists' items, in order.
std::array<ASUns32, 3> PrintingItems();
std::array<ASUns32, 5> ChangesItems();
std::array<ASUns32, 3> AlgorithmItems();
std::array<ASUns32, 3> EncryptItems();

}  // namespace docsec

// The password security dialog's state: what its controls hold and its
// answers to clicks, typing and OK.
class CVqPasswordSecurityModel {
public:
    // Control ids the OK check names as the one to take the focus.
    static constexpr int kOpenPassword = 2200, kPermissionsPassword = 2202;
    // Shown in both boxes of a password that is already set.
    static constexpr const char* kOpenPlaceholder = "OpenPass";
    static constexpr const char* kPermissionsPlaceholder = "PermPass";
    // A password box takes at most this many characters.
    static constexpr std::size_t kMaxPassword = 254;

    bool requireOpen = false;
    bool requirePermissions = false;
    std::string openPassword, openConfirm, permissionsPassword, permissionsConfirm;
    docsec::PermissionChoices permissions;
    int algorithm = 2;
    int encrypt = 0;
    bool userPassChanged = false;
    bool ownerPassChanged = false;

    // Shows a settings cabinet: the check boxes, the placeholders of the
    // passwords that are set, the algorithm, the Encrypt choice and the
    // permissions. The screen-reader box is checked whatever the cabinet
    // says, as the dialog opens.
    void Load(ASCab settings);

    // Control states.
    bool OpenEditsEnabled() const { return requireOpen; }
    bool PermissionControlsEnabled() const { return requirePermissions; }
    bool ScreenReadersEnabled() const { return requirePermissions && !permissions.copying; }
    // Checking copying checks the screen-reader box too.
    void SetCopying(bool on);

    // A click on a "Require a password" box: its boxes empty when checked,
    // and the password counts as typed anew.
    void SetRequireOpen(bool on);
    void SetRequirePermissions(bool on);
    // A box's text changed (the box's id, 2200 to 2203).
    void PasswordTyped(int id, const std::string& text);
    // A box gains the focus: true when it held its placeholder and is emptied.
    bool PasswordFocused(int id);
    std::string& Box(int id);

    // A new algorithm: the Encrypt choice follows.
    void SetAlgorithm(int index);

    struct OkResult {
        bool close = false;  // the dialog ends with OK
        ASUns32 message = 0; // the string to show, 0 for none
        int focus = 0;       // the box to take the focus
    };
    // OK: writes the cabinet (also when a check then refuses, as a second OK
    // writes it again) and judges the passwords. doc is the active
    // document, whose current password tells whether a new open password
    // equals its permissions password; null keeps the dialog open.
    OkResult Ok(ASCab settings, PDDoc doc);
};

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

// The program's current recipients cabinet: one integer entry per
// recipient, keyed by the decimal text of its certificate identifier, the
// value its permission word. Each Security tab makes a new empty one; the
// certificate dialog fills it and the tab hands it to the core.
ASCab CurrentRecipientCab();
ASCab NewRecipientCab();
// Frees the current recipients cabinet (at exit and in tests).
void ReleaseRecipientCab();
