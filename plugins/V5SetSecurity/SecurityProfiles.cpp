/*
 * Keeps security profiles as cabinet files in a per-user folder, and puts a profile on a document
 * for its next save. The file functions build their paths from SecurityFolder, and an empty path
 * is their shared sign of failure: reading leaves the cabinet as it is, writing and deleting
 * return false, listing finds nothing. Applying a profile first copies the document's pending
 * security, then sets the handler, the record's fields and the record itself, in that order, and
 * puts the copy back when the core raises a CVqException. Passwords enter a cabinet through
 * PutPassword and leave it through GetPassword, which must agree on key, cipher and trailing NUL.
 */
#include "plugins/V5SetSecurity/SecurityProfiles.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqSecurityTypes.h"
#include "platform/crypto/VqCryptoStore.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"

namespace setsecurity {

namespace {

using namespace vq::hft;
using namespace docsec;
using plugshell::Atom;

constexpr ASInt32 kUserCategory = 0;
constexpr ASInt32 kSecurityFolderKind = 17;
// Used both to build a profile's path and to pick the files ListProfiles reads. With another
// value, profiles already on disk would be neither found nor listed.
constexpr const char* kProfileExtension = ".spf";
// What a password field of the security record holds, its NUL aside.
constexpr std::size_t kRecordPasswordLength = 255;

// Enciphers the passwords of profile files. Not a secret from anyone who
// reads this program; it keeps the passwords out of plain sight in the file.
constexpr unsigned char kPasswordKey[16] = {0x56, 0x65, 0x6c, 0x74, 0x6f, 0x53, 0x65, 0x63,
                                            0x50, 0x72, 0x6f, 0x66, 0x69, 0x6c, 0x65, 0x31};
// Handed to the core's cipher calls together with kPasswordKey. PutPassword and GetPassword share
// both values, so a change to either makes the passwords in existing profile files unreadable.
constexpr ASInt32 kRC4 = 1;

std::string FileName(const std::string& name) { return name + kProfileExtension; }

// Shows the last error the core raised, as every failed apply does.
void ReportLastError()
{
    // Stays empty when the core has no text for the code or when asking for it throws. The alert
    // then falls back to the unknown-error text, so the user sees a note in either case.
    std::string text;
    try {
        const ASErrorCode code = VqASGetLastErrorCode();
        // Zero-filled and passed one byte short, so the last byte stays NUL however long the
        // core's text is.
        char buffer[256] = {};
        if (const char* got = VqASGetErrorString(code, buffer, sizeof buffer - 1))
            text = got;
    } catch (...) {
    }
    plugshell::AlertNote(text.empty() ? SecurityString(kStrUnknownError) : text.c_str());
}

// The document's pending security as it was before an apply; Restore puts
// it back after a failure, so no half-set handler is left for the save.
class PendingSecurity {
public:
    // Copies the record's bytes instead of keeping the core's pointer, so Restore does not depend
    // on what the later calls do to the pending record. A document without a pending record leaves
    // mRecord empty.
    explicit PendingSecurity(PDDoc doc) : mDoc(doc)
    {
        mType = VqPDDocGetNewCryptHandler(doc);
        ASInt32 size = 0;
        const void* record = VqPDDocGetNewSecurityObject(doc, &size);
        if (record && size > 0) {
            const auto* bytes = static_cast<const unsigned char*>(record);
            mRecord.assign(bytes, bytes + size);
        }
    }
    void Restore() const
    {
        // The handler goes back first and the record after it. With no handler or no saved record,
        // putting the handler back is all there is to do. Restore runs inside catch blocks, so its
        // own core calls go through Quietly.
        plugshell::Quietly([&] {
            VqPDDocSetNewCryptHandler(mDoc, mType);
            if (mType != ASAtomNull && !mRecord.empty())
                VqPDDocSetNewSecurityObject(mDoc, mRecord.data(), 1);
        });
    }

private:
    PDDoc mDoc;
    ASAtom mType = ASAtomNull;
    std::vector<unsigned char> mRecord;
};

// Frees a record of the core's heap on every path.
struct RecordGuard {
    // Null until the apply functions store the core's new record here. They declare the guard
    // before their try block, so the record is freed after a success, an early return and a caught
    // failure alike.
    StdSecurityData* data = nullptr;
    ~RecordGuard()
    {
        if (data)
            plugshell::Quietly([&] { VqASMemFree(data); });
    }
};

void CopyPassword(char (&field)[256], const std::string& password)
{
    // Clearing all 256 bytes first guarantees a terminating NUL, since at most 255 bytes are
    // copied. A password of 300 bytes is cut to its first 255 and field[255] stays 0.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, password.data(), std::min(password.size(), kRecordPasswordLength));
}

// The fields both kinds fill from the profile.
void FillCommonFields(StdSecurityData* data, ASCab profile)
{
    // Both passwords are marked as changed whatever the profile says; whether each one exists is
    // carried by the two flags read below. ApplyCertificateProfile overrides those two flags after
    // this call.
    data->size = sizeof(StdSecurityData);
    data->userPasswordChanged = 1;
    data->ownerPasswordChanged = 1;
    data->hasUserPassword = VqASCabGetBool(profile, kKeyHasUserPass, false);
    data->hasOwnerPassword = VqASCabGetBool(profile, kKeyHasOwnerPass, false);
    data->permissions = VqASCabGetInt(profile, kKeyPermissions, kMissingPermissions);
    // The last argument of each cabinet read here is the value used when the profile lacks that
    // entry, so an incomplete profile still fills every field set in this function.
    data->keyLength = VqASCabGetInt(profile, kKeyKeyLength, 16);
    data->revision = VqASCabGetInt(profile, kKeyRevision, 3);
    data->encryptMetadata = VqASCabGetBool(profile, kKeyEncryptMetadata, false);
    data->cryptMethod = VqASCabGetInt(profile, kKeyEncryptMethod, 1);
}

}  // namespace

ProfileCab::ProfileCab() { mCab = VqASCabNew(); }

ProfileCab::~ProfileCab()
{
    if (mCab)
        plugshell::Quietly([&] { VqASCabDestroy(mCab); });
}

std::string SecurityFolder()
{
    std::string folder;
    VqASFileSys fs = nullptr;
    VqASPathName path = nullptr;
    try {
        // A result of 0 means success, and the path must be non-null as well. The display string
        // is a separate block of the core's heap, copied into folder and then freed.
        if (AVAcquireSpecialFolderPathName(kUserCategory, kSecurityFolderKind, 1, &fs, &path) == 0 && path) {
            if (char* text = VqASFileSysDisplayStringFromPath(fs, path)) {
                folder = text;
                VqASMemFree(text);
            }
        }
    } catch (const CVqException&) {
        folder.clear();
    }
    // Stands after the try block so that the path is released even when turning it into text
    // raised an error.
    if (path)
        plugshell::Quietly([&] { VqASFileSysReleasePath(fs, path); });
    if (folder.empty())
        return folder;
    // ProfilePath appends the file name directly, so the slash has to be there: "/home/u/Security"
    // and the name "Mail" give "/home/u/Security/Mail.spf".
    if (folder.back() != '/')
        folder += '/';
    // The error_code overload reports a failure without throwing, and the result is not looked at.
    // The path is returned even if the folder could not be made, and the file operations that
    // follow meet the problem themselves.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string ProfilePath(const std::string& name)
{
    const std::string folder = SecurityFolder();
    return folder.empty() ? folder : folder + FileName(name);
}

void ReadProfile(const std::string& name, ASCab cab)
{
    const std::string path = ProfilePath(name);
    if (!path.empty())
        plugshell::Quietly([&] { VqASCabReadFromFile(cab, path.c_str()); });
}

bool WriteProfile(ASCab cab)
{
    // The path comes from the name stored in the cabinet. Saving an edited profile under a new
    // name therefore creates a second file, and the one under the old name stays until
    // DeleteProfile is called for it.
    const std::string path = ProfilePath(CabText(cab, kKeyProfileName));
    if (path.empty())
        return false;
    // The core writes through a temporary file and a rename, and swallows its
    // errors: the file is read back to learn whether it was written.
    try {
        VqASCabWriteToFile(cab, path.c_str());
        ProfileCab back;
        VqASCabReadFromFile(back, path.c_str());
        return CabText(back, kKeyProfileName) == CabText(cab, kKeyProfileName);
    } catch (const CVqException&) {
        return false;
    }
}

bool DeleteProfile(const std::string& name)
{
    const std::string path = ProfilePath(name);
    std::error_code ec;
    // remove gives false without setting an error when there was no such file, so deleting a
    // missing profile counts as a failure here.
    return !path.empty() && std::filesystem::remove(path, ec) && !ec;
}

bool ProfileExists(const std::string& name)
{
    const std::string path = ProfilePath(name);
    std::error_code ec;
    // An error while looking, such as a folder that may not be searched, also gives false.
    return !path.empty() && std::filesystem::exists(path, ec);
}

std::string CabText(ASCab cab, const char* key)
{
    std::string text;
    plugshell::Quietly([&] {
        // The text is copied into a string of its own at once, so callers need not care how long
        // the cabinet's pointer lasts. A null result leaves the text empty.
        if (const char* got = VqASCabGetString(cab, key))
            text = got;
    });
    return text;
}

// A cabinet without the entry counts as a password profile. This also covers a file that could not
// be read, because its cabinet stays empty.
bool IsPasswordProfile(ASCab cab) { return VqASCabGetBool(cab, kKeyIsPasswordProfile, true) != 0; }

void PutPassword(ASCab cab, const char* key, const std::string& password)
{
    // The terminating NUL is enciphered along with the text: "abc" takes 4 bytes. RC4 is a stream
    // cipher, so the output is exactly as long as the input and one length serves both.
    const auto length = static_cast<ASInt32>(password.size() + 1);
    auto* out = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(length)));
    if (!out)
        throw CVqException::FromCode(kVqErrOutOfMemory);
    // The block still belongs to this function when enciphering fails, so it is freed before the
    // exception. Once it has gone to the cabinet it must not be freed here.
    if (VqCosEncryptDataEx(password.c_str(), length, out, length, kPasswordKey, 16, kRC4) < 0) {
        VqASMemFree(out);
        throw CVqException::FromCode(kVqErrBadParameter);
    }
    // The cabinet keeps the block.
    VqASCabPutBinary(cab, key, out, static_cast<ASUns32>(length));
}

std::string GetPassword(ASCab cab, const char* key)
{
    std::string password;
    ASUns32 size = 0;
    void* copy = nullptr;
    try {
        copy = VqASCabGetBinaryCopy(cab, key, &size);
        if (copy && size > 0) {
            // One zero byte more than the stored size, so the text ends even if the stored bytes
            // hold no NUL. For "abc", 4 bytes are deciphered into a buffer of 5, and assigning
            // from c_str() stops at the stored NUL and yields 3 characters.
            std::string plain(static_cast<std::size_t>(size) + 1, '\0');
            const auto length = static_cast<ASInt32>(size);
            if (VqCosDecryptDataEx(copy, length, plain.data(), length, kPasswordKey, 16, kRC4) >= 0)
                password.assign(plain.c_str());
            std::fill(plain.begin(), plain.end(), '\0');
        }
    } catch (const CVqException&) {
        password.clear();
    }
    // Outside the try block, so the copy is freed after a failed read as well. A null copy means
    // there was nothing to fetch, and the password is empty.
    if (copy)
        plugshell::Quietly([&] { VqASMemFree(copy); });
    return password;
}

std::vector<ProfileEntry> ListProfiles()
{
    std::vector<ProfileEntry> found;
    const std::string folder = SecurityFolder();
    if (folder.empty())
        return found;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // Both opening the folder and stepping through it report through ec. An unreadable folder
    // gives no files, and an error on the way ends the loop with the files found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // The comparison is case-sensitive, so "Mail.SPF" is passed over. The type check has an
        // error code of its own, so one file that cannot be examined is skipped without ending the
        // loop.
        if (it->path().extension() == kProfileExtension && it->is_regular_file(typeError))
            files.push_back(it->path());
    }
    // The folder's own order differs between file systems; name order keeps
    // the lists the same from one start to the next.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        ProfileCab cab;
        plugshell::Quietly([&] { VqASCabReadFromFile(cab, file.c_str()); });
        // The name comes from inside the file, not from its file name, so a file copied under
        // another name is listed with the name it was saved with.
        found.push_back({CabText(cab, kKeyProfileName), IsPasswordProfile(cab)});
    }
    return found;
}

ProfileNames ScanSecurityProfiles()
{
    ProfileNames names;
    try {
        // ListProfiles finishes before the first entry is sorted into a list, so an error from the
        // core leaves both lists empty, not half filled. Within each list the order of
        // ListProfiles is kept.
        for (ProfileEntry& e : ListProfiles())
            (e.password ? names.password : names.certificate).push_back(std::move(e.name));
    } catch (const CVqException&) {
    }
    return names;
}

std::vector<Recipient> ParseRecipientList(const std::string& list)
{
    std::vector<Recipient> recipients;
    const std::size_t first = list.find('|');
    if (first == std::string::npos)
        return recipients;
    std::size_t start = first + 1;
    // An entry counts only when a closing bar follows it. "x|12+4|7|" gives 12 with 4 and 7 with
    // 0, while in "|12+4|7" the trailing 7 is dropped. Two bars in a row give an entry with an
    // empty id, which UnresolvedRecipient refuses later.
    for (std::size_t bar = list.find('|', start); bar != std::string::npos; bar = list.find('|', start)) {
        const std::string entry = list.substr(start, bar - start);
        start = bar + 1;
        const std::size_t plus = entry.find('+');
        Recipient r;
        r.id = entry.substr(0, plus);
        // The number may carry a minus sign, and text that is no number reads as 0. Without a plus
        // sign, the substr above has already taken the whole entry as the id.
        if (plus != std::string::npos)
            r.permissions = static_cast<ASInt32>(std::atol(entry.c_str() + plus + 1));
        recipients.push_back(std::move(r));
    }
    return recipients;
}

// The checks run from the plainest mistake to the one that needs the disk, and the first that
// fails decides the text. Three spaces pass the first two checks and are refused as blank.
int CheckProfileName(const std::string& name, bool editing, const std::string& ownName)
{
    if (name.empty())
        return kStrEnterProfileName;
    // The name becomes part of a file name, so path separators must not get in. The dot is refused
    // too, so "a.b" is invalid.
    if (name.find_first_of("\\<>:\"/|?.") != std::string::npos)
        return kStrInvalidProfileName;
    if (name.find_first_not_of(" \t") == std::string::npos)
        return kStrBlankProfileName;
    // The edited profile's own file is on disk, so without this test saving it under an unchanged
    // name would be refused as a duplicate.
    if (editing && name == ownName)
        return 0;
    return ProfileExists(name) ? kStrProfileExists : 0;
}

bool ApplyPasswordProfile(PDDoc doc, ASCab profile)
{
    // Declared outside the try block so that the catch can reach it. It is still null if taking
    // the copy failed, and then the document has not been changed yet.
    std::unique_ptr<PendingSecurity> before;
    RecordGuard record;
    try {
        before = std::make_unique<PendingSecurity>(doc);
        const bool hasCurrent = VqPDDocGetSecurityData(doc) != nullptr;
        const bool user = VqASCabGetBool(profile, kKeyHasUserPass, false);
        const bool owner = VqASCabGetBool(profile, kKeyHasOwnerPass, false);
        // A profile that asks for neither password takes pending security off the document. This
        // counts as success and needs no record.
        if (!user && !owner) {
            VqPDDocSetNewCryptHandler(doc, ASAtomNull);
            return true;
        }
        VqPDDocSetNewCryptHandler(doc, Atom("Standard"));
        record.data = VqPDDocNewSecurityData(doc);
        FillCommonFields(record.data, profile);
        // The fields are references to whole arrays, not pointers, because CopyPassword accepts
        // only an array of exactly 256 characters.
        const struct {
            bool required;
            const char* key;
            char (&field)[256];
        } passwords[] = {{user, kKeyUserPass, record.data->userPassword},
                         {owner, kKeyOwnerPass, record.data->ownerPassword}};
        for (const auto& p : passwords) {
            if (!p.required)
                continue;
            // Only a document without security takes the passwords from the profile. The local
            // copy of the text is overwritten as soon as the field is filled.
            if (!hasCurrent) {
                std::string text = GetPassword(profile, p.key);
                CopyPassword(p.field, text);
                std::fill(text.begin(), text.end(), '\0');
                continue;
            }
            // A document with security keeps its own passwords: its current
            // record goes over as the new one.
            ASInt32 size = 0;
            const void* current = VqPDDocGetCurrentSecurityObject(doc, &size);
            if (current && size > 0) {
                const std::vector<unsigned char> copy(static_cast<const unsigned char*>(current),
                                                      static_cast<const unsigned char*>(current) + size);
                VqPDDocSetNewSecurityObject(doc, copy.data(), 1);
            }
        }
        VqPDDocSetNewSecurityData(doc, record.data);
        // The passwords may be cleared only after the record has been passed on above. The record
        // itself is freed later, when the guard goes out of scope.
        std::memset(record.data->userPassword, 0, sizeof record.data->userPassword);
        std::memset(record.data->ownerPassword, 0, sizeof record.data->ownerPassword);
        return true;
    } catch (const CVqException&) {
        // The error is shown before Restore, whose own core calls could change what the core
        // reports as its last error.
        ReportLastError();
        if (before)
            before->Restore();
        return false;
    }
}

namespace {

// Every recipient of a certificate list names exactly one certificate of the
// stores, else the note that refuses the profile: the core would leave an
// unknown recipient out and encrypt for the others, or for nobody.
std::string UnresolvedRecipient(const std::vector<Recipient>& recipients)
{
    if (recipients.empty())
        return SecurityString(kStrSelectCertificates);
    vq::crypto::CertificateStore my, trusted;
    my.Open(vq::crypto::kStoreMy);
    trusted.Open(vq::crypto::kStoreTrusted);
    std::vector<vq::crypto::Certificate> listed;
    vq::crypto::ListCertificates({&my, &trusted}, listed);
    for (const Recipient& r : recipients) {
        std::uint32_t identifier = 0;
        // The whole id must be a decimal number that fits 32 bits. "12a" stops at the letter and
        // "4294967296" is out of range, so both count as not found without a lookup.
        const auto [end, ec] = std::from_chars(r.id.data(), r.id.data() + r.id.size(), identifier);
        vq::crypto::Certificate found;
        const vq::crypto::LookupResult lookup =
            ec == std::errc() && end == r.id.data() + r.id.size() && !r.id.empty()
                ? vq::crypto::FindCertificate(identifier, listed, found)
                : vq::crypto::LookupResult::NotFound;
        if (lookup == vq::crypto::LookupResult::Found)
            continue;
        std::string text = SecurityString(lookup == vq::crypto::LookupResult::Ambiguous ? kStrRecipientAmbiguous
                                                                                       : kStrRecipientMissing);
        // Both texts must contain <NAME>, whose length is the 6 here; without the mark, replace
        // would throw std::out_of_range. The first recipient that fails ends the check, so the
        // note names one id.
        text.replace(text.find("<NAME>"), 6, r.id);
        return text;
    }
    return {};
}

}  // namespace

bool ApplyCertificateProfile(PDDoc doc, ASCab profile)
{
    // The default is false here but true in IsPasswordProfile. A profile without the entry passes
    // this test when the function is called directly, while ApplyProfile would take it for a
    // password profile.
    if (VqASCabGetBool(profile, kKeyIsPasswordProfile, false))
        return false;
    const std::vector<Recipient> list = ParseRecipientList(CabText(profile, kKeyCertificateList));
    // Refused before anything is set, so there is nothing to restore and the document's pending
    // security is untouched.
    if (const std::string refused = UnresolvedRecipient(list); !refused.empty()) {
        plugshell::AlertNote(refused);
        return false;
    }
    std::unique_ptr<PendingSecurity> before;
    RecordGuard record;
    ProfileCab recipients;
    try {
        before = std::make_unique<PendingSecurity>(doc);
        VqPDDocSetNewCryptHandler(doc, Atom("PubSec"));
        // The cabinet maps each recipient's id, as text, to its permission word.
        for (const Recipient& r : list)
            VqASCabPutInt(recipients, r.id.c_str(), r.permissions);
        VqPDDocSetCertificates(doc, recipients);
        record.data = VqPDDocNewSecurityData(doc);
        FillCommonFields(record.data, profile);
        // The envelopes stand for both passwords: without them the core
        // grants every recipient the owner's full access, whatever the
        // recipient's own permission word says.
        record.data->hasUserPassword = 1;
        record.data->hasOwnerPassword = 1;
        VqPDDocSetNewSecurityData(doc, record.data);
        return true;
    } catch (const CVqException&) {
        ReportLastError();
        if (before)
            before->Restore();
        return false;
    }
}

bool ApplyProfile(PDDoc doc, ASCab profile)
{
    return IsPasswordProfile(profile) ? ApplyPasswordProfile(doc, profile) : ApplyCertificateProfile(doc, profile);
}

bool DocumentHasSecurity(PDDoc doc)
{
    try {
        // A null document is answered without a call to the core, and an error while asking counts
        // as no security.
        return doc && VqPDDocGetSecurityType(doc) != Atom("None");
    } catch (const CVqException&) {
        return false;
    }
}

ProfileDetails DetailsOf(ASCab profile)
{
    ProfileDetails d;
    d.name = CabText(profile, kKeyProfileName);
    d.description = CabText(profile, kKeyProfileDesc);
    d.passwordRows = IsPasswordProfile(profile);
    // For a certificate profile the password and permission texts stay empty and passwordRows
    // stays false.
    if (d.passwordRows) {
        d.method = SecurityString(kStrPasswordSecurity);
        auto required = [&](const char* key) {
            return SecurityString(VqASCabGetBool(profile, key, false) ? kStrRequired : kStrNotRequired);
        };
        d.userPassword = required(kKeyHasUserPass);
        d.ownerPassword = required(kKeyHasOwnerPass);
        const ASInt32 word = VqASCabGetInt(profile, kKeyPermissions, kMissingPermissions);
        const PermissionChoices shown = DecodePermissions(word);
        // The details show high resolution as soon as its own bit is set.
        const auto bits = static_cast<ASUns32>(word);
        // The bit 0x800 is tested first: 0x804 and 0x800 both show high resolution, 0x4 alone
        // shows low, and neither bit shows none.
        d.printing = SecurityString((bits & 0x800) ? kStrPrintingHigh : (bits & 0x4) ? kStrPrintingLow : kStrPrintingNone);
        // Adds the choice to the first id, so the kStrChanges ids must be consecutive and in the
        // same order as the values of changes. A choice of 0 gives kStrChangesNone.
        d.changes = SecurityString(kStrChangesNone + shown.changes);
        d.copying = SecurityString(shown.copying ? kStrAllowed : kStrNotAllowed);
        d.accessible = SecurityString(shown.screenReaders ? kStrAllowed : kStrNotAllowed);
    } else {
        d.method = SecurityString(kStrCertificateSecurity);
    }
    // The attachments setting wins when both entries are true. A profile with neither entry reads
    // as everything except metadata.
    d.encrypt = SecurityString(VqASCabGetBool(profile, kKeyEncryptOnlyAttach, false) ? kStrEncryptAttachments
                               : VqASCabGetBool(profile, kKeyEncryptMetadata, false) ? kStrEncryptAll
                                                                                    : kStrEncryptNoMetadata);
    return d;
}

}  // namespace setsecurity
