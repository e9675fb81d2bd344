#pragma once
// The certificate security dialogs without their windows, shared by the
// program and the security plug-in (library vq_doc_security): the contacts
// of the stores "MY" and "Velto5Trusted", the chosen recipients with a
// permission word each (kept in the module's recipients cabinet under the
// certificate's identifier, as the core's handler reads them), the
// permission and encryption controls and OK.

#include <cstdint>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "Libraries/DocSecurity/DocSecurity.h"
#include "platform/crypto/VqCryptoCertificate.h"

// One certificate as the lists show it.
struct CertificateEntry {
    vq::crypto::Certificate certificate;
    // The display name; followed by the start of the fingerprint when
    // another listed certificate has the same name, so the two are told
    // apart.
    std::string label;
};

class CVqCertificateSecurityModel {
public:
    // Reads the contacts of both stores (a certificate that both hold is
    // listed once) and the cabinet's permissions and encryption. The
    // recipients start empty.
    void Load(ASCab settings);

    const std::vector<CertificateEntry>& Contacts() const { return mContacts; }
    const std::vector<CertificateEntry>& Recipients() const { return mRecipients; }
    // The chosen recipient, -1 for none.
    int SelectedRecipient() const { return mSelected; }

    // Moves a contact to the recipients with the permission word (full
    // access unless told) and chooses it; false, with a message in Error(),
    // when its identifier names two certificates of the stores or none.
    bool AddRecipient(int contact, ASInt32 word = docsec::kPermissionsAll);
    // The contact whose certificate has the identifier; -1 when none does.
    int ContactOf(std::uint32_t identifier) const;
    // Moves a recipient back to the contacts and forgets its permissions;
    // the contact's index afterwards, -1 for none.
    int RemoveRecipient(int recipient);
    // Chooses a recipient and shows its permission word.
    void SelectRecipient(int recipient);
    const std::string& Error() const { return mError; }

    // The permission controls.
    bool fullAccess = true;
    docsec::PermissionChoices permissions;
    int algorithm = 0;
    int encrypt = 0;
    bool PermissionControlsEnabled() const { return !fullAccess; }
    bool ScreenReadersEnabled() const { return !fullAccess && !permissions.copying; }
    void SetFullAccess(bool on);
    void SetCopying(bool on);
    void SetAlgorithm(int index);
    // A permission control changed: the chosen recipient's word follows.
    void PermissionsChanged();
    ASInt32 ComputePermissions() const;
    // Shows a permission word: -1 full access.
    void LoadPermissions(ASInt32 word);

    // OK: false when there is no recipient (the caller says so); otherwise
    // writes the settings cabinet.
    bool Ok(ASCab settings);

    // The recipients cabinet's key of a certificate.
    static std::string RecipientKey(const vq::crypto::Certificate& cert);

private:
    void StoreSelected();
    void Relabel();

    ASCab mSettings = nullptr;
    std::vector<CertificateEntry> mContacts;
    std::vector<CertificateEntry> mRecipients;
    int mSelected = -1;
    std::string mError;
};

// The module's current recipients cabinet: one integer entry per recipient,
// keyed by the decimal text of its certificate identifier, the value its
// permission word. Each module that links this library has its own. The
// program's Security tab makes a new empty one and hands it to the core; the
// plug-in's certificate page fills one from a profile.
ASCab CurrentRecipientCab();
ASCab NewRecipientCab();
// Frees the current recipients cabinet (at exit and in tests).
void ReleaseRecipientCab();
