/*
 * Runs the logic behind the certificate dialogs without touching a window: an action reads a store
 * or the profile, changes the model's fields and reports through hooks or a returned note. The
 * page model turns the profile's recipient list into the shared lists, and Finish writes it back
 * in the same form. The contact list is read from the store again after a change, so pointers to
 * its entries last only until the next Fill. Files for the mail client go into fresh folders under
 * the plug-in's private one, and the request hands its file from step one to step two.
 */
#include "plugins/V5SetSecurity/CertificateModels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/hft/CVqException.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"
#include "platform/crypto/VqCryptoError.h"
#include "platform/crypto/VqCryptoStore.h"
#include "platform/sys/VqSysMail.h"
#include "plugins/V5SetSecurity/CertificateExchange.h"
#include "plugins/V5SetSecurity/CertificateStore.h"
#include "plugins/V5SetSecurity/SecurityProfiles.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"

namespace setsecurity {

namespace {

using namespace vq::hft;
using vq::crypto::Certificate;

constexpr const char* kExportP7bFilter = "PKCS #7 Certificates (*.p7b)|*.p7b|All Files (*.*)|*.*||";

std::string UpperFingerprintStart(const Certificate& cert)
{
    std::string text = cert.Fingerprint().substr(0, 8);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The certificates of a store as a sorted list, two of one name told apart
// by their fingerprints.
std::vector<TrustedContactsModel::Entry> SortedEntries(const char* store)
{
    std::vector<TrustedContactsModel::Entry> entries;
    // The count must be complete before the first label changes, hence two passes. Two
    // certificates named Ann both read 2 and become, say, "Ann (SHA-1 3F2A91BC)" and "Ann (SHA-1
    // 77D0E415)", while a single Bob stays Bob.
    std::map<std::string, int> uses;
    // The store object is a temporary and is gone once the list was returned; the loop runs over
    // the returned vector, which lives until the loop ends.
    for (const Certificate& cert : CCertificateStore(store).Certificates()) {
        entries.push_back({cert, cert.DisplayName()});
        ++uses[entries.back().label];
    }
    for (auto& e : entries)
        if (uses[e.label] > 1)
            e.label += " (SHA-1 " + UpperFingerprintStart(e.cert) + ")";
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
    return entries;
}

// Replaces a text value. The core gets a copy from its own allocator, closing null included, and a
// failed allocation is thrown, so callers have no result to test.
void Put(ASCab cab, const char* key, const std::string& text)
{
    if (VqASCabKnown(cab, key))
        VqASCabRemove(cab, key);
    auto* copy = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(text.size() + 1)));
    if (!copy)
        throw CVqException::FromCode(kVqErrOutOfMemory);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    VqASCabPutString(cab, key, copy);
}

// A new folder of its own inside the plug-in's private folder; empty when
// it cannot be made.
std::string NewPrivateFolder(const char* stem)
{
    const std::string base = PlugInTempFolder();
    if (base.empty())
        return {};
    // mkdtemp needs the six X at the very end and overwrites them in place, so the pattern is
    // writable and the slash follows later: "exchange" may become "exchange-k3Pq9Z/". A new folder
    // for each call lets fixed file names be used inside it.
    std::string pattern = base + stem + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern + "/";
}

}  // namespace

std::string FillName(std::string text, const std::string& name)
{
    // The search resumes behind the inserted name, so a name that holds the placeholder itself is
    // not expanded again. With "Ann", "Hi <NAME>, <NAME>" is replaced at 3 and searched on from 6.
    for (std::size_t at = text.find("<NAME>"); at != std::string::npos; at = text.find("<NAME>", at + name.size()))
        text.replace(at, 6, name);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// ---- the certificate page --------------------------------------------------

CertificatePageModel::CertificatePageModel(ASCab profile) : mProfile(profile) {}

// The order matters: the contacts must be loaded before ContactOf can turn an identifier into a
// contact, and the algorithm must be set before the Encrypt choice is refilled from it. The
// unresolved count starts again at zero on each load.
void CertificatePageModel::Load()
{
    NewRecipientCab();
    mModel.Load(mProfile);
    mUnresolved = 0;
    for (const Recipient& r : ParseRecipientList(CabText(mProfile, docsec::kKeyCertificateList))) {
        std::uint32_t identifier = 0;
        // The whole id must be one decimal number that fits 32 bits. "123" passes; "12x" stops
        // before the x, "4294967296" is out of range and an empty id is an error, and these become
        // contact -1 and count as unresolved.
        const auto [end, ec] = std::from_chars(r.id.data(), r.id.data() + r.id.size(), identifier);
        const int contact = ec == std::errc() && end == r.id.data() + r.id.size() ? mModel.ContactOf(identifier) : -1;
        if (contact < 0 || !mModel.AddRecipient(contact, r.permissions))
            ++mUnresolved;
    }
    // The page opens with no recipient chosen, showing full access.
    mModel.SelectRecipient(-1);
    mModel.LoadPermissions(docsec::kPermissionsAll);
    // Stored method 2 is position 0, another stored method is position 1, and a profile without
    // the key gets position 0. Finish writes the reverse, 0 as 2 and 1 as 1, so both must change
    // together.
    mModel.SetAlgorithm(VqASCabKnown(mProfile, kKeyEncryptMethod) && VqASCabGetInt(mProfile, kKeyEncryptMethod, 1) != 2
                            ? 1
                            : 0);
    mModel.encrypt = docsec::RefillEncryptChoice(
        mModel.algorithm, docsec::EncryptChoiceOf(VqASCabGetBool(mProfile, docsec::kKeyEncryptMetadata, true),
                                                  VqASCabGetBool(mProfile, docsec::kKeyEncryptOnlyAttach, false)));
}

void CertificatePageModel::SelectRecipient(int recipient)
{
    // Both are put back whatever the shared model's own selection does to them; otherwise looking
    // at another recipient could change what Finish writes for the whole profile.
    const int algorithm = mModel.algorithm;
    const int encrypt = mModel.encrypt;
    mModel.SelectRecipient(recipient);
    mModel.algorithm = algorithm;
    mModel.encrypt = encrypt;
}

// Writes the form that Load parses. A recipient without a stored word, or a missing recipient
// cabinet, counts as full access. Identifier 70 with word 4 and identifier 12 with word 8 give
// "|12+8|70+4|"; no recipients give "|".
std::string CertificatePageModel::RecipientListText() const
{
    std::vector<std::pair<std::uint32_t, ASInt32>> entries;
    ASCab recipients = CurrentRecipientCab();
    for (const CertificateEntry& e : mModel.Recipients()) {
        const std::string key = CVqCertificateSecurityModel::RecipientKey(e.certificate);
        entries.emplace_back(e.certificate.Identifier(),
                             recipients ? VqASCabGetInt(recipients, key.c_str(), docsec::kPermissionsAll)
                                        : docsec::kPermissionsAll);
    }
    std::sort(entries.begin(), entries.end());
    std::string text = "|";
    for (const auto& [identifier, word] : entries)
        text += std::to_string(identifier) + "+" + std::to_string(word) + "|";
    return text;
}

// The check stands before the first write, so a refusal leaves the profile as it was.
CertificatePageModel::FinishResult CertificatePageModel::Finish()
{
    if (mModel.Recipients().empty())
        return {false, SecurityString(kStrSelectCertificates)};
    bool metadata = false, onlyAttach = false;
    docsec::EncryptFlags(mModel.encrypt, metadata, onlyAttach);
    VqASCabPutInt(mProfile, kKeyEncryptMethod, mModel.algorithm == 0 ? 2 : 1);
    VqASCabPutInt(mProfile, docsec::kKeyPermissions, mModel.ComputePermissions());
    Put(mProfile, docsec::kKeyCertificateList, RecipientListText());
    VqASCabPutBool(mProfile, docsec::kKeyEncryptMetadata, metadata);
    VqASCabPutBool(mProfile, docsec::kKeyEncryptOnlyAttach, onlyAttach);
    VqASCabPutInt(mProfile, docsec::kKeyKeyLength, 16);
    VqASCabPutInt(mProfile, docsec::kKeyRevision, 3);
    return {true, {}};
}

// ---- export and e-mail -------------------------------------------------------

ExportChoiceModel::ExportChoiceModel(Certificate cert, ExchangeHooks hooks)
    : mCert(std::move(cert)), mHooks(std::move(hooks))
{
    // Looked up once, at construction. A null certificate ends the test before the store is
    // opened, and a store that does not open counts as holding no key.
    vq::crypto::CertificateStore my;
    mHasKey = !mCert.IsNull() && my.Open(vq::crypto::kStoreMy) && my.HasPrivateKey(mCert);
}

bool ExportChoiceModel::ExportWithKey()
{
    if (!mHasKey || !mHooks.askPkcs12File)
        return false;
    // Cancelled or refused, the choice stays open for another try.
    const std::optional<NewIdFilePage> page = mHooks.askPkcs12File(mCert);
    if (!page)
        return false;
    CCertificateStore my(vq::crypto::kStoreMy);
    if (my.ExportPkcs12File(page->path, mCert, page->password))
        return true;
    if (mHooks.note)
        mHooks.note(SecurityString(kStrIdNotExported) + vq::crypto::LastErrorText());
    return false;
}

// A null certificate and an unfinished kWithKey keep the dialog open. The other two choices end it
// whatever happened: a cancelled file dialog or a failed write still returns true, the failed
// write with a note.
bool ExportChoiceModel::Next()
{
    if (mCert.IsNull()) {
        if (mHooks.note)
            mHooks.note(SecurityString(kStrExportFailed));
        return false;
    }
    if (choice == kWithKey)
        return ExportWithKey();
    if (choice == kToFile) {
        const std::string path =
            mHooks.chooseFile ? mHooks.chooseFile({true, mCert.DisplayName(), "p7b", kExportP7bFilter}) : std::string();
        if (!path.empty() && !CCertificateStore::ExportToPkcs7File(mCert, path) && mHooks.note)
            mHooks.note(SecurityString(kStrCertificateNotWritten) + vq::crypto::LastErrorText());
        return true;
    }
    if (mHooks.mailCertificate)
        mHooks.mailCertificate(mCert);
    return true;
}

CertificateMailModel::CertificateMailModel(Certificate cert, ExchangeHooks hooks)
    : mCert(std::move(cert)), mHooks(std::move(hooks))
{
    const std::string name = mCert.DisplayName();
    subject = FillName(SecurityString(kStrExchangeSubject), name);
    body = FillName(SecurityString(kStrExchangeBody), name);
}

// False keeps the dialog open when no message could be prepared. Once SendMail was called the
// result is true, even if the mail client did not start and a note says so.
bool CertificateMailModel::Send()
{
    auto note = [this](const std::string& text) {
        if (mHooks.note)
            mHooks.note(text);
    };
    if (mCert.IsNull() || mCert.Der().empty()) {
        note(SecurityString(kStrNothingExported));
        return false;
    }
    if (!vq::sys::MailAvailable()) {
        note(SecurityString(kStrNoMailProgram));
        return false;
    }
    const std::string folder = NewPrivateFolder("exchange");
    const std::string name = mCert.DisplayName();
    mLastFile = folder.empty() ? std::string() : folder + "certificate.fdf";
    if (mLastFile.empty() || !WriteExchangeFdf(name, mCert.Der(), mLastFile, ExchangeTimeText())) {
        note(SecurityString(kStrMessageFailed));
        return false;
    }
    // The mail client gets a copy under the contact's name, without an
    // extension, as exchange files have always been offered.
    const vq::sys::MailResult sent = vq::sys::SendMail(to, subject, body, {{mLastFile, name}});
    // The folder goes as soon as SendMail returns, started or not, while mLastFile still names the
    // removed file. The error code keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (sent != vq::sys::MailResult::Started)
        note(SecurityString(kStrMailClientFailed));
    return true;
}

// ---- Trusted Contacts --------------------------------------------------------

void TrustedContactsModel::Fill()
{
    // The buttons are switched off just for an empty list. With contacts left they keep their
    // state although nothing is selected; View, Export and Delete then find no chosen entry and do
    // nothing.
    mEntries = SortedEntries(vq::crypto::kStoreTrusted);
    mSelected = -1;
    if (mEntries.empty())
        mButtons = false;
}

void TrustedContactsModel::Select(int index)
{
    mSelected = index >= 0 && index < static_cast<int>(mEntries.size()) ? index : -1;
    if (!mEntries.empty())
        mButtons = true;
}

const TrustedContactsModel::Entry* TrustedContactsModel::Chosen() const
{
    return mSelected >= 0 && mSelected < static_cast<int>(mEntries.size()) ? &mEntries[mSelected] : nullptr;
}

bool TrustedContactsModel::Import(const std::string& path)
{
    std::vector<Certificate> certs;
    std::string reason;
    CCertificateStore trusted(vq::crypto::kStoreTrusted);
    vq::crypto::CertificateStore store;
    bool added = ReadContactFile(path, certs, reason) && store.Open(vq::crypto::kStoreTrusted);
    if (added) {
        for (const Certificate& cert : certs) {
            // The first refusal stops the loop, and what was added before it stays. If the second
            // of three fails, the first is a contact, the third is not tried and the result is
            // false.
            if (!store.Add(cert)) {
                reason = vq::crypto::LastErrorText();
                added = false;
                break;
            }
        }
    } else if (reason.empty()) {
        reason = vq::crypto::LastErrorText();
    }
    // Needed after a failure too, since some certificates may have been added, and it must come
    // before the search below, which looks in the new list.
    Fill();
    if (!added) {
        if (mHooks.note)
            mHooks.note(SecurityString(kStrContactNotAdded) + reason);
        return false;
    }
    // Finds the file's first certificate at its sorted place. front() relies on ReadContactFile
    // returning true only with at least one certificate.
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].cert == certs.front())
            Select(static_cast<int>(i));
    return true;
}

void TrustedContactsModel::Add()
{
    const std::string path = mHooks.chooseFile ? mHooks.chooseFile({false, "", "", kFilter}) : std::string();
    if (!path.empty())
        Import(path);
    if (!mEntries.empty())
        mButtons = true;
}

void TrustedContactsModel::View()
{
    if (const Entry* e = Chosen(); e && mHooks.showDetails)
        mHooks.showDetails(e->cert);
}

void TrustedContactsModel::Export()
{
    if (const Entry* e = Chosen(); e && mHooks.exportCertificate)
        mHooks.exportCertificate(e->cert);
}

void TrustedContactsModel::Delete()
{
    // Without a confirm hook nothing is deleted. The entry must not be used after Fill, which runs
    // even when the removal failed and clears the selection.
    const Entry* e = Chosen();
    if (!e || !mHooks.confirm || !mHooks.confirm(SecurityString(kStrConfirmDeleteContacts)))
        return;
    CCertificateStore trusted(vq::crypto::kStoreTrusted);
    if (!trusted.Remove(e->cert) && mHooks.note)
        mHooks.note(SecurityString(kStrContactNotDeleted) + vq::crypto::LastErrorText());
    Fill();
}

void TrustedContactsModel::Request()
{
    if (mHooks.request)
        mHooks.request();
}

// ---- the certificate request -------------------------------------------------

RequestStep1Model::RequestStep1Model() : mIds(SortedEntries(vq::crypto::kStoreMy))
{
    chosenId = mIds.empty() ? -1 : 0;
}

RequestStep1Model::NextResult RequestStep1Model::Next()
{
    NextResult out;
    if (name.empty() || email.empty()) {
        out.note = SecurityString(kStrNameAndEmailRequired);
        out.focus = name.empty() ? kIdName : kIdEmail;
        return out;
    }
    if (includeCertificate) {
        const bool chosen = chosenId >= 0 && chosenId < static_cast<int>(mIds.size());
        // A failed step leaves an empty string for the next, so one test covers no ID, no folder
        // and a failed export. The label is used because it tells IDs of one name apart, and it
        // passes through SafeFileName since a name may hold a slash.
        const std::string folder = chosen ? NewPrivateFolder("request") : std::string();
        const std::string path = folder.empty() ? std::string() : folder + SafeFileName(mIds[chosenId].label + ".cer");
        if (!chosen || path.empty() || !CCertificateStore::ExportToPkcs7File(mIds[chosenId].cert, path)) {
            out.note = SecurityString(kStrRequestNotExported) +
                       (chosen ? vq::crypto::LastErrorText() : std::string("you have no digital ID."));
            // After a failure the folder goes at once; after success it must stay, because step
            // two attaches the file from it.
            if (!folder.empty()) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
            return out;
        }
        out.attachment = path;
    }
    out.proceed = true;
    return out;
}

RequestStep2Model::RequestStep2Model(const std::string& requester, std::string attachment)
    : subject(FillName(SecurityString(kStrRequestSubject), requester)),
      body(FillName(SecurityString(kStrRequestBody), requester)),
      mAttachment(std::move(attachment))
{
}

RequestStep2Model::SendResult RequestStep2Model::Send()
{
    // A refusal changes no field, so Send can be called again. The attachment goes out under its
    // bare file name, without the private folder's path.
    if (!vq::sys::MailAvailable())
        return {false, SecurityString(kStrNoMailProgram)};
    std::vector<vq::sys::MailAttachment> attachments;
    if (!mAttachment.empty())
        attachments.push_back({mAttachment, std::filesystem::path(mAttachment).filename().string()});
    if (vq::sys::SendMail(to, subject, body, attachments) != vq::sys::MailResult::Started)
        return {false, SecurityString(kStrMailClientFailed)};
    return {true, {}};
}

}  // namespace setsecurity
