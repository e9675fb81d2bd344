#pragma once
// Password security without windows, shared by the program and the security
// plug-in (library vq_doc_security): the permission word and what it shows,
// the choices of the password and certificate security dialogs (printing,
// changes, copying, screen readers, algorithm, what is encrypted), and the
// password dialog's state and checks. Its calls into the core go through
// the tables; its texts are the caller's.
//
// The settings travel in a cabinet of the core whose keys all begin with
// "kSecurityKey"; the dialogs read and write it.

#include <array>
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
// Without a permissions password: every right, the two lowest bits clear;
// the word every choice of the controls allowing all gives too.
inline constexpr ASInt32 kPermissionsWithoutOwnerPassword = static_cast<ASInt32>(0xFFFFFFFC);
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
// The word written for the controls: each right the Security tab then
// shows as allowed has its bit set, as readers of the file take them
// ("Any except extract pages" includes assembling them).
ASInt32 ComputePermissions(const PermissionChoices& choices);
// The controls a permission word shows; a word of "Any except extract
// pages" written without the assembly bit still reads as that choice.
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

// The wording of the lists and of the password checks' messages: each
// module passes its own (the program's from its string table, a plug-in's
// from its own), since this library has no texts.
struct SecurityTexts {
    const char* printing[3];
    const char* changes[5];
    const char* algorithms[kAlgorithmCount];
    const char* encrypt[3];
    const char* samePasswords;
    const char* noOpenPassword;
    const char* openMismatch;
    const char* noPermissionsPassword;
    const char* permissionsMismatch;
};

}  // namespace docsec

// The password security dialog's state: what its controls hold and its
// answers to clicks, typing and OK.
class CVqPasswordSecurityModel {
public:
    // texts: the module's, kept for the model's life.
    explicit CVqPasswordSecurityModel(const docsec::SecurityTexts& texts) : mTexts(&texts) {}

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
        const char* message = nullptr;  // the text to show, null for none
        int focus = 0;       // the box to take the focus
    };
    // OK: writes the cabinet (also when a check then refuses, as a second OK
    // writes it again) and judges the passwords. doc is the active
    // document, whose current password tells whether a new open password
    // equals its permissions password; null keeps the dialog open.
    OkResult Ok(ASCab settings, PDDoc doc);

    // The checks of OK alone, on what the boxes hold: the passwords count as
    // equal when same (the caller's rule), then the permissions password is
    // judged before the open one.
    OkResult Judge(bool same) const;

private:
    const docsec::SecurityTexts* mTexts;
};

