#pragma once
// The certificate security dialog without its windows: the contacts of the
// stores "MY" and "Velto5Trusted", the chosen recipients with a permission
// word each (kept in the program's recipients cabinet under the
// certificate's identifier, as the core's handler reads them), the
// permission and encryption controls and OK; and the texts that describe a
// certificate.

#include <cstdint>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "host/dialogs/CVqDocSecurityModel.h"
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

    // Moves a contact to the recipients with full access and chooses it;
    // false, with a message in Error(), when its identifier names two
    // certificates of the stores or none.
    bool AddRecipient(int contact);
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

    // OK: false with string 134 when there is no recipient; otherwise
    // writes the cabinet.
    bool Ok(ASCab settings, ASUns32& message);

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

// Texts that describe a certificate.
// "V1", "V2" or "V3"; empty for another version or none.
std::string CertificateVersionText(const vq::crypto::Certificate& cert);
// A moment as "year/day/month hour:minute:second" in local time, each
// number without leading zeros.
std::string CertificateTimeText(std::int64_t secondsSince1970);
std::string CertificateValidFromText(const vq::crypto::Certificate& cert);
std::string CertificateValidToText(const vq::crypto::Certificate& cert);
// "CN=.., C=.., E=.., O=.., OU=.." of the issuer, empty parts left empty.
std::string CertificateIssuerText(const vq::crypto::Certificate& cert);
// "2048-bit RSA" for an RSA key, "Other algorithm." for anything else.
std::string CertificateAlgorithmText(const vq::crypto::Certificate& cert);
// The key usage bits by name, each followed by ", ".
std::string CertificateKeyUsageText(const vq::crypto::Certificate& cert);
std::string KeyUsageText(std::uint8_t bits);
// The serial number's bytes, least significant first, in lower-case
// hexadecimal without leading zeros, separated by blanks.
std::string CertificateSerialText(const vq::crypto::Certificate& cert);
std::string SerialText(const vq::crypto::Bytes& mostSignificantFirst);
