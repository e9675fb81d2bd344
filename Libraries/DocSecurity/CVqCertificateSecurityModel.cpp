/*
 * Holds the state of a certificate security dialog: contacts that can still be chosen, recipients
 * already chosen, and the permissions shown for the selected recipient. Adding or removing moves
 * an entry between the two lists, and Relabel then renames and sorts both. Each recipient's
 * permission word lives in one cabinet shared by the whole program and keyed by certificate
 * identifier. NewRecipientCab has to be called before recipients are edited, since without that
 * cabinet their words are not stored and a selection shows full access. Ok writes the choices for
 * the whole document to the settings.
 */
#include "Libraries/DocSecurity/CVqCertificateSecurityModel.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "core/hft/VqHFTCall.h"
#include "platform/crypto/VqCryptoError.h"
#include "platform/crypto/VqCryptoStore.h"

using namespace vq::hft;
using namespace docsec;
using vq::crypto::Certificate;

namespace {

bool OpenStores(vq::crypto::CertificateStore& my, vq::crypto::CertificateStore& trusted)
{
    // Both stores must open; if either fails, Load lists no contacts and AddRecipient refuses.
    return my.Open(vq::crypto::kStoreMy) && trusted.Open(vq::crypto::kStoreTrusted);
}

bool ByLabel(const CertificateEntry& a, const CertificateEntry& b) { return a.label < b.label; }

}  // namespace

// ---- the recipients cabinet

namespace {

// Owned here. Making a new cabinet destroys the previous one, so a handle taken from
// CurrentRecipientCab must not be kept across NewRecipientCab or ReleaseRecipientCab.
ASCab gRecipientCab = nullptr;

}  // namespace

ASCab CurrentRecipientCab() { return gRecipientCab; }

ASCab NewRecipientCab()
{
    ReleaseRecipientCab();
    gRecipientCab = VqASCabNew();
    return gRecipientCab;
}

void ReleaseRecipientCab()
{
    if (gRecipientCab) {
        try {
            VqASCabDestroy(gRecipientCab);
        } catch (...) {
        }
    }
    // Cleared even when destroying threw, so the same cabinet is not destroyed twice.
    gRecipientCab = nullptr;
}

// ---- the dialog

std::string CVqCertificateSecurityModel::RecipientKey(const Certificate& cert)
{
    return std::to_string(cert.Identifier());
}

void CVqCertificateSecurityModel::Relabel()
{
    // Names are counted over both lists, so a contact and a recipient with the same name are both
    // told apart. Two certificates named "Office" become "Office (" plus the first eight
    // characters of the fingerprint and ")", while a unique name stays plain.
    std::map<std::string, int> uses;
    for (const auto* list : {&mContacts, &mRecipients})
        for (const CertificateEntry& e : *list)
            ++uses[e.certificate.DisplayName()];
    for (auto* list : {&mContacts, &mRecipients}) {
        for (CertificateEntry& e : *list) {
            const std::string name = e.certificate.DisplayName();
            e.label = uses[name] > 1 ? name + " (" + e.certificate.Fingerprint().substr(0, 8) + ")" : name;
        }
    }
    // Both lists are sorted, as the dialog's list boxes are.
    const Certificate chosen = mSelected >= 0 ? mRecipients[mSelected].certificate : Certificate();
    // Sorting moves the entries, so the selection is remembered as a certificate and looked up
    // again afterwards. Callers must leave mSelected at -1 or at a valid index of mRecipients
    // before calling Relabel.
    std::stable_sort(mContacts.begin(), mContacts.end(), ByLabel);
    std::stable_sort(mRecipients.begin(), mRecipients.end(), ByLabel);
    mSelected = -1;
    for (std::size_t i = 0; i < mRecipients.size(); ++i)
        if (!chosen.IsNull() && mRecipients[i].certificate == chosen)
            mSelected = static_cast<int>(i);
}

void CVqCertificateSecurityModel::Load(ASCab settings)
{
    // The handle is kept and read again whenever a restricted word is shown, so the cabinet has to
    // outlive those calls.
    mSettings = settings;
    mContacts.clear();
    mRecipients.clear();
    mSelected = -1;
    vq::crypto::CertificateStore my, trusted;
    if (OpenStores(my, trusted)) {
        for (const auto* store : {&my, &trusted}) {
            std::vector<Certificate> certs;
            if (!store->List(certs))
                continue;
            for (Certificate& cert : certs) {
                // A certificate present in both stores is listed once.
                const bool listed = std::any_of(mContacts.begin(), mContacts.end(),
                                                [&](const CertificateEntry& e) { return e.certificate == cert; });
                if (!listed)
                    mContacts.push_back({std::move(cert), std::string()});
            }
        }
    }
    Relabel();
    // Set before LoadPermissions, which can return early and leave these fields untouched.
    algorithm = 0;
    encrypt = 0;
    permissions = {};
    LoadPermissions(0);
    // The dialog opens with the screen-reader box checked.
    permissions.screenReaders = true;
}

void CVqCertificateSecurityModel::LoadPermissions(ASInt32 word)
{
    // 0 stands for "take the word from the settings", or full access when there are none.
    const bool fromSettings = word == 0;
    if (fromSettings)
        word = mSettings ? VqASCabGetInt(mSettings, kKeyPermissions, kPermissionsAll) : kPermissionsAll;
    if (word == kPermissionsAll) {
        // The individual permission fields keep their values and simply do not count while
        // fullAccess is set.
        fullAccess = true;
        return;
    }
    // The settings of a password without a permissions password say
    // nothing of recipients. A recipient's own word is always shown, even
    // when it happens to be that same word (every restricted right given).
    if (fromSettings && word == kPermissionsWithoutOwnerPassword)
        return;
    fullAccess = false;
    if (mSettings) {
        const int index = AlgorithmIndexOf(VqASCabGetInt(mSettings, kKeyAlgorithm, 0));
        // An algorithm that is not in the list leaves the current choice. It has to be settled
        // before the next step, because the encryption choice is fitted to it.
        if (index >= 0)
            algorithm = index;
        encrypt = RefillEncryptChoice(algorithm, EncryptChoiceOf(VqASCabGetBool(mSettings, kKeyEncryptMetadata, true),
                                                                 VqASCabGetBool(mSettings, kKeyEncryptOnlyAttach, false)));
    }
    permissions = DecodePermissions(word);
    // Applies the rule that copying implies screen-reader access to the decoded word.
    SetCopying(permissions.copying);
}

void CVqCertificateSecurityModel::SetFullAccess(bool on)
{
    fullAccess = on;
    StoreSelected();
}

void CVqCertificateSecurityModel::SetCopying(bool on)
{
    // The rule works one way: switching copying off leaves the screen-reader right as it is.
    // Nothing is stored here; PermissionsChanged does that after applying the rule.
    permissions.copying = on;
    if (on)
        permissions.screenReaders = true;
}

void CVqCertificateSecurityModel::SetAlgorithm(int index)
{
    // An index outside the list goes to its nearest end, so -1 becomes 0. The encryption choice is
    // then fitted again to the new algorithm.
    algorithm = std::clamp(index, 0, kAlgorithmCount - 1);
    encrypt = RefillEncryptChoice(algorithm, encrypt);
}

void CVqCertificateSecurityModel::PermissionsChanged()
{
    SetCopying(permissions.copying);
    StoreSelected();
}

ASInt32 CVqCertificateSecurityModel::ComputePermissions() const
{
    return fullAccess ? kPermissionsAll : docsec::ComputePermissions(permissions);
}

void CVqCertificateSecurityModel::StoreSelected()
{
    ASCab cab = CurrentRecipientCab();
    // Without a selection or a cabinet the edit changes only the fields on show.
    if (mSelected < 0 || !cab)
        return;
    VqASCabPutInt(cab, RecipientKey(mRecipients[mSelected].certificate).c_str(), ComputePermissions());
}

int CVqCertificateSecurityModel::ContactOf(std::uint32_t identifier) const
{
    for (std::size_t i = 0; i < mContacts.size(); ++i)
        if (mContacts[i].certificate.Identifier() == identifier)
            return static_cast<int>(i);
    return -1;
}

bool CVqCertificateSecurityModel::AddRecipient(int contact, ASInt32 word)
{
    // An index out of range returns false with this text empty; only a refused certificate sets a
    // message.
    mError.clear();
    if (contact < 0 || contact >= static_cast<int>(mContacts.size()))
        return false;
    const Certificate cert = mContacts[contact].certificate;
    // The core finds each recipient by its identifier: one that names two
    // certificates would give the permissions to either, so it is refused.
    vq::crypto::CertificateStore my, trusted;
    Certificate found;
    const vq::crypto::LookupResult lookup =
        OpenStores(my, trusted) ? vq::crypto::FindCertificate(cert.Identifier(), {&my, &trusted}, found)
                                : vq::crypto::LookupResult::NotFound;
    // The lookup must yield this very certificate, not merely one with the same identifier.
    if (lookup != vq::crypto::LookupResult::Found || !(found == cert)) {
        mError = "\"" + mContacts[contact].label + "\" cannot be a recipient: " +
                 (lookup == vq::crypto::LookupResult::Ambiguous
                      ? "another certificate of the stores has the same issuer and serial number."
                      : "the certificate is no longer in the stores.");
        return false;
    }
    if (ASCab cab = CurrentRecipientCab())
        VqASCabPutInt(cab, RecipientKey(cert).c_str(), word);
    // Copied before the erase, which would invalidate the entry. The new recipient is selected at
    // the end of the list first, so that Relabel can follow it to its sorted place.
    mRecipients.push_back(mContacts[contact]);
    mContacts.erase(mContacts.begin() + contact);
    mSelected = static_cast<int>(mRecipients.size()) - 1;
    Relabel();
    // LoadPermissions only shows a restricted word, which the cabinet already holds by now;
    // SetFullAccess also stores the full one again.
    if (word == kPermissionsAll)
        SetFullAccess(true);
    else
        LoadPermissions(word);
    return true;
}

int CVqCertificateSecurityModel::RemoveRecipient(int recipient)
{
    if (recipient < 0 || recipient >= static_cast<int>(mRecipients.size()))
        return -1;
    // A copy, because the entry is needed after the erase.
    const CertificateEntry entry = mRecipients[recipient];
    if (ASCab cab = CurrentRecipientCab())
        VqASCabRemove(cab, RecipientKey(entry.certificate).c_str());
    mRecipients.erase(mRecipients.begin() + recipient);
    // Cleared before Relabel, which would otherwise use an index that may no longer exist.
    mSelected = -1;
    mContacts.push_back(entry);
    Relabel();
    // Sorting decides where the contact lands, so its index is searched for and returned.
    for (std::size_t i = 0; i < mContacts.size(); ++i)
        if (mContacts[i].certificate == entry.certificate)
            return static_cast<int>(i);
    return -1;
}

void CVqCertificateSecurityModel::SelectRecipient(int recipient)
{
    // An invalid index clears the selection but leaves the permissions on show unchanged.
    mSelected = recipient >= 0 && recipient < static_cast<int>(mRecipients.size()) ? recipient : -1;
    if (mSelected < 0)
        return;
    ASCab cab = CurrentRecipientCab();
    const std::string key = RecipientKey(mRecipients[mSelected].certificate);
    // A recipient without a stored word counts as having full access.
    LoadPermissions(cab ? VqASCabGetInt(cab, key.c_str(), kPermissionsAll) : kPermissionsAll);
}

bool CVqCertificateSecurityModel::Ok(ASCab settings)
{
    // Written before the check for recipients, so the settings name the certificate method even
    // when the result is false.
    VqASCabPutInt(settings, kKeySecurityType, kMethodCertificate);
    if (mRecipients.empty())
        return false;
    VqASCabPutInt(settings, kKeyCertificatesCount, static_cast<ASInt32>(mRecipients.size()));
    const AlgorithmChoice choice = AlgorithmAt(algorithm);
    bool metadata = false, onlyAttach = false;
    EncryptFlags(encrypt, metadata, onlyAttach);
    VqASCabPutInt(settings, kKeyAlgorithm, choice.algorithm);
    VqASCabPutBool(settings, kKeyHasUserPass, true);
    VqASCabPutBool(settings, kKeyHasOwnerPass, true);
    // This is the word currently on show; the recipients' own words stay in the recipient cabinet.
    VqASCabPutInt(settings, kKeyPermissions, ComputePermissions());
    // No list is written here, so one left from earlier might not match the count stored above.
    if (VqASCabKnown(settings, kKeyCertificateList))
        VqASCabRemove(settings, kKeyCertificateList);
    VqASCabPutBool(settings, kKeyEncryptMetadata, metadata);
    VqASCabPutBool(settings, kKeyEncryptOnlyAttach, onlyAttach);
    VqASCabPutInt(settings, kKeyKeyLength, choice.keyLength);
    VqASCabPutInt(settings, kKeyRevision, choice.revision);
    return true;
}
