#include "platform/crypto/VqCryptoStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/crypto/VqCryptoKeyring.h"
#include "platform/crypto/VqCryptoOpenSsl.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysSettings.h"

namespace vq::crypto {

namespace {

// A certificate or key file is a few kilobytes; anything far larger is not one
// and is not read into memory.
constexpr std::int64_t kMaxStoreFileBytes = 1 << 20;
// The ending of the record of a digital ID kept in a PKCS#12 file.
constexpr const char* kKeptInFileEnding = ".p12path";

// Fail with the platform layer's error number of the step that failed.
bool SysFail(const std::string& what)
{
    return Fail(what + " (system error " + std::to_string(vq::sys::GetLastError()) + ")");
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool ReadSmallFile(const std::string& path, std::string& out)
{
    out.clear();
    vq::sys::File f;
    std::int64_t size = 0;
    if (!f.Open(path, vq::sys::File::kRead) || !f.Size(size))
        return false;
    if (size > kMaxStoreFileBytes)
        return false;
    out.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (!f.Read(out.data(), out.size(), got))
        return false;
    out.resize(got);
    return true;
}

// Writes text to a hidden temporary file of the folder (mode 0600, so a key
// is never readable by others, not even for a moment) and flushes it.
bool WriteTemp(const std::string& folder, const std::string& text, std::string& tempPath)
{
    if (!vq::sys::CreateUniqueTempFile(folder, ".new-", tempPath))
        return SysFail("cannot create a file in " + folder);
    vq::sys::File f;
    std::size_t written = 0;
    if (!f.Open(tempPath, vq::sys::File::kWrite) || !f.Write(text.data(), text.size(), written) || !f.Flush() ||
        !f.Close()) {
        const bool failed = SysFail("cannot write " + tempPath);
        vq::sys::DeleteFile(tempPath);
        return failed;
    }
    return true;
}

// The keys opened with their passwords in this run, by their certificates'
// fingerprints: a key is asked for once a run.
std::map<std::string, PrivateKey>& OpenedKeys()
{
    static std::map<std::string, PrivateKey> keys;
    return keys;
}

// The certificates whose secret the keyring was asked for in this run: a key
// the keyring does not open is asked of the person, not of the keyring again.
std::set<std::string>& KeyringAsked()
{
    static std::set<std::string> asked;
    return asked;
}

// The certificates whose keys the keyring opened in this run with a secret
// an older version made for it (KeyringMadeSecret): no password of the
// person opens them until ProtectKey seals them under one.
std::set<std::string>& KeyringSealed()
{
    static std::set<std::string> sealed;
    return sealed;
}

// Whether a secret the keyring gives is one an older version made to seal a
// key it found in the clear: 32 random bytes as 64 lower-case hexadecimal
// digits. A password a person chose has that form only by design.
bool KeyringMadeSecret(const std::string& secret)
{
    return secret.size() == 64 &&
           secret.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Opens an encrypted key with the secret the desktop's keyring keeps for it;
// the key is then at hand like one opened with its password. A secret that
// no longer opens the key (changed by another program) leaves it to be
// asked for.
bool OpenWithKeyring(const std::string& store, const Certificate& cert, const std::string& pem)
{
    const std::string fingerprint = cert.Fingerprint();
    if (OpenedKeys().count(fingerprint) != 0)
        return true;
    if (!KeyringAsked().insert(fingerprint).second)
        return false;
    const std::optional<std::string> secret = SecretFromKeyring(store, cert);
    PrivateKey key;
    const bool opened = secret && PrivateKey::FromEncryptedPem(pem, *secret, key) && key.Matches(cert);
    ERR_clear_error();
    if (opened) {
        OpenedKeys()[fingerprint] = key;
        if (KeyringMadeSecret(*secret))
            KeyringSealed().insert(fingerprint);
    }
    return opened;
}

// Holds the store's folder locked while a key file is rewritten, so two
// programs starting at once never seal one key under two secrets.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

bool ValidStoreName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::string StoreFolder(const std::string& name)
{
    return vq::sys::DataFolder() + "certificates/" + name + "/";
}

// CertificateStore -------------------------------------------------------

bool CertificateStore::Open(const std::string& name)
{
    name_.clear();
    folder_.clear();
    if (!ValidStoreName(name))
        return Fail("not a certificate store name: \"" + name + "\"");
    const std::string folder = StoreFolder(name);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            return Fail("cannot create the certificate store " + folder + ": " + ec.message());
        // "MY" holds private keys: the folder is its owner's alone.
        ::chmod(folder.c_str(), 0700);
    }
    vq::sys::FolderEnum probe;
    if (!probe.Open(folder))
        return SysFail("cannot read the certificate store " + folder);
    // A private key is its owner's alone, also one that came in another way
    // (copied in, or kept by an older version) readable by others.
    std::string entry;
    while (probe.Next(entry)) {
        struct stat st;
        const std::string path = folder + entry;
        if (EndsWith(entry, ".key") && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
            ::chmod(path.c_str(), 0600);
    }
    name_ = name;
    folder_ = folder;
    return true;
}

bool CertificateStore::Entries(std::vector<Entry>& out) const
{
    out.clear();
    if (!IsOpen())
        return Fail("the certificate store is not open");
    vq::sys::FolderEnum folder;
    if (!folder.Open(folder_))
        return SysFail("cannot read the certificate store " + folder_);
    std::vector<std::string> names;
    std::string name;
    while (folder.Next(name)) {
        // Hidden files are our own half-written ones.
        if (name.empty() || name[0] == '.' || !EndsWith(name, ".pem"))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string pem;
        Entry entry;
        if (!ReadSmallFile(folder_ + n, pem) || !Certificate::FromPem(pem, entry.cert))
            continue;
        entry.stem = folder_ + n.substr(0, n.size() - 4);
        out.push_back(std::move(entry));
    }
    ERR_clear_error();
    return true;
}

bool CertificateStore::List(std::vector<Certificate>& out) const
{
    out.clear();
    std::vector<Entry> entries;
    if (!Entries(entries))
        return false;
    for (Entry& e : entries)
        out.push_back(std::move(e.cert));
    return true;
}

bool CertificateStore::Keys(std::vector<KeyEntry>& out) const
{
    out.clear();
    std::vector<Entry> entries;
    if (!Entries(entries))
        return false;
    for (Entry& e : entries) {
        KeyEntry k;
        if (!vq::sys::Exists(e.stem + ".key") || !ReadSmallFile(e.stem + ".key", k.pem))
            continue;
        k.path = e.stem + ".key";
        k.cert = std::move(e.cert);
        out.push_back(std::move(k));
    }
    return true;
}

bool CertificateStore::ListDigitalIds(std::vector<DigitalId>& out) const
{
    out.clear();
    std::vector<KeyEntry> keys;
    if (!Keys(keys))
        return false;
    for (KeyEntry& k : keys) {
        DigitalId id;
        if (PrivateKey::IsEncryptedPem(k.pem)) {
            if (!OpenWithKeyring(name_, k.cert, k.pem))
                continue;
            id.key = OpenedKeys()[k.cert.Fingerprint()];
        } else if (!PrivateKey::FromPem(k.pem, id.key)) {
            continue;
        }
        if (!id.key.Matches(k.cert))
            continue;
        id.certificate = std::move(k.cert);
        out.push_back(std::move(id));
    }
    ERR_clear_error();
    return true;
}

bool CertificateStore::ListLocked(std::vector<Certificate>& out) const
{
    out.clear();
    std::vector<KeyEntry> keys;
    if (!Keys(keys))
        return false;
    for (KeyEntry& k : keys)
        if (PrivateKey::IsEncryptedPem(k.pem) && !OpenWithKeyring(name_, k.cert, k.pem))
            out.push_back(std::move(k.cert));
    return true;
}

bool CertificateStore::ListClearKeys(std::vector<Certificate>& out) const
{
    out.clear();
    std::vector<KeyEntry> keys;
    if (!Keys(keys))
        return false;
    for (KeyEntry& k : keys) {
        PrivateKey key;
        if (!PrivateKey::IsEncryptedPem(k.pem) && PrivateKey::FromPem(k.pem, key) && key.Matches(k.cert))
            out.push_back(std::move(k.cert));
    }
    ERR_clear_error();
    return true;
}

bool CertificateStore::Contains(const Certificate& cert) const
{
    std::vector<Entry> entries;
    if (cert.IsNull() || !Entries(entries))
        return false;
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.cert == cert; });
}

bool CertificateStore::HasPrivateKey(const Certificate& cert) const
{
    std::vector<KeyEntry> keys;
    if (cert.IsNull() || !Keys(keys))
        return false;
    return std::any_of(keys.begin(), keys.end(), [&](const KeyEntry& k) { return k.cert == cert; });
}

bool CertificateStore::FindPrivateKey(const Certificate& cert, const std::string& password, PrivateKey& out) const
{
    out = PrivateKey();
    std::vector<KeyEntry> keys;
    if (!Keys(keys))
        return false;
    for (const KeyEntry& k : keys) {
        if (!(k.cert == cert))
            continue;
        const bool encrypted = PrivateKey::IsEncryptedPem(k.pem);
        if (encrypted)
            OpenWithKeyring(name_, cert, k.pem);
        const auto open = OpenedKeys().find(cert.Fingerprint());
        PrivateKey key;
        const bool opened = open != OpenedKeys().end();
        if (opened)
            key = open->second;
        else if (encrypted ? !PrivateKey::FromEncryptedPem(k.pem, password, key) : !PrivateKey::FromPem(k.pem, key))
            return false;
        if (!key.Matches(cert))
            return Fail("the private key kept for the certificate does not belong to it");
        // The keyring opens it from now on, as one made in this run.
        if (!opened && encrypted)
            KeepSecretInKeyring(name_, cert, password);
        OpenedKeys()[cert.Fingerprint()] = key;
        out = key;
        return true;
    }
    return Fail("no private key for the certificate in the store " + name_);
}

int CertificateStore::UnlockKeys(const std::string& password, const std::vector<Certificate>& only) const
{
    std::vector<KeyEntry> keys;
    if (!Keys(keys))
        return 0;
    int opened = 0;
    for (const KeyEntry& k : keys) {
        if (!PrivateKey::IsEncryptedPem(k.pem) || OpenedKeys().count(k.cert.Fingerprint()) != 0)
            continue;
        if (!only.empty() && std::find(only.begin(), only.end(), k.cert) == only.end())
            continue;
        PrivateKey key;
        if (PrivateKey::FromEncryptedPem(k.pem, password, key) && key.Matches(k.cert)) {
            OpenedKeys()[k.cert.Fingerprint()] = key;
            // The keyring, where one answers, opens it in the next runs.
            KeepSecretInKeyring(name_, k.cert, password);
            ++opened;
        }
    }
    ERR_clear_error();
    return opened;
}

bool CertificateStore::ListKeyringSealedKeys(std::vector<Certificate>& out) const
{
    out.clear();
    std::vector<KeyEntry> keys;
    if (!Keys(keys))
        return false;
    for (KeyEntry& k : keys)
        if (PrivateKey::IsEncryptedPem(k.pem) && OpenWithKeyring(name_, k.cert, k.pem) &&
            KeyringSealed().count(k.cert.Fingerprint()) != 0)
            out.push_back(std::move(k.cert));
    return true;
}

bool CertificateStore::ProtectKey(const Certificate& cert, const std::string& password)
{
    // Two programs starting at once never seal one key under two passwords,
    // and the key is read again under the lock: another may have sealed it.
    FolderLock lock(folder_);
    if (!lock.Held())
        return SysFail("cannot lock the certificate store " + folder_);
    std::vector<KeyEntry> keys;
    if (!Keys(keys))
        return false;
    for (const KeyEntry& k : keys) {
        if (!(k.cert == cert))
            continue;
        PrivateKey key;
        if (PrivateKey::IsEncryptedPem(k.pem)) {
            // Sealed again only where the keyring's own secret opens it:
            // a key under a password stays as it is.
            const std::optional<std::string> secret = SecretFromKeyring(name_, cert);
            const bool keyringOnly = secret && KeyringMadeSecret(*secret) &&
                                     PrivateKey::FromEncryptedPem(k.pem, *secret, key) && key.Matches(cert);
            ERR_clear_error();
            if (!keyringOnly)
                return true;
        } else if (!PrivateKey::FromPem(k.pem, key) || !key.Matches(cert)) {
            return Fail("the private key kept for the certificate cannot be read");
        }
        const std::string sealed = key.EncryptedPem(password);
        if (sealed.empty())
            return Fail("cannot encrypt the private key");
        // Replaced in one rename: the old bytes are never left beside the
        // new ones.
        std::string temp;
        if (!WriteTemp(folder_, sealed, temp))
            return false;
        if (!vq::sys::ReplaceFile(temp, k.path, true)) {
            const bool failed = SysFail("cannot protect the private key in " + folder_);
            vq::sys::DeleteFile(temp);
            return failed;
        }
        OpenedKeys()[cert.Fingerprint()] = key;
        KeyringSealed().erase(cert.Fingerprint());
        // The keyring, where one answers, gives the password from now on.
        KeepSecretInKeyring(name_, cert, password);
        return true;
    }
    return Fail("no private key for the certificate in the store " + name_);
}

bool CertificateStore::Add(const Certificate& cert)
{
    if (cert.IsNull())
        return Fail("no certificate to add");
    std::vector<Entry> entries;
    if (!Entries(entries))
        return false;
    if (std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.cert == cert; }))
        return true;
    std::string temp;
    if (!WriteTemp(folder_, cert.Pem(), temp))
        return false;
    if (!vq::sys::ReplaceFile(temp, folder_ + cert.Fingerprint() + ".pem")) {
        const bool failed = SysFail("cannot store the certificate in " + folder_);
        vq::sys::DeleteFile(temp);
        return failed;
    }
    return true;
}

bool CertificateStore::Add(const Certificate& cert, const PrivateKey& key, const std::string& password)
{
    if (cert.IsNull() || key.IsNull())
        return Fail("no certificate or key to add");
    if (!key.Matches(cert))
        return Fail("the private key does not belong to the certificate");
    std::vector<Entry> entries;
    if (!Entries(entries))
        return false;
    // A certificate already in the store gets its key beside its own file.
    std::string stem = folder_ + cert.Fingerprint();
    bool haveCert = false;
    for (const Entry& e : entries) {
        if (e.cert == cert) {
            stem = e.stem;
            haveCert = true;
            break;
        }
    }
    // The key goes first, so the certificate never shows without it; it is
    // never written unencrypted, not even to a temporary file.
    const std::string sealed = key.EncryptedPem(password);
    if (sealed.empty())
        return Fail("cannot encrypt the private key");
    std::string temp;
    if (!WriteTemp(folder_, sealed, temp))
        return false;
    if (!vq::sys::MoveFile(temp, stem + ".key", true)) {
        const bool failed = SysFail("cannot store the private key in " + folder_);
        vq::sys::DeleteFile(temp);
        return failed;
    }
    OpenedKeys()[cert.Fingerprint()] = key;
    // Where the desktop's keyring answers, it opens the key in the next runs
    // with no question; elsewhere the password is asked once a run.
    KeepSecretInKeyring(name_, cert, password);
    if (haveCert)
        return true;
    if (!WriteTemp(folder_, cert.Pem(), temp))
        return false;
    if (!vq::sys::ReplaceFile(temp, stem + ".pem")) {
        const bool failed = SysFail("cannot store the certificate in " + folder_);
        vq::sys::DeleteFile(temp);
        return failed;
    }
    return true;
}

bool CertificateStore::Remove(const Certificate& cert)
{
    std::vector<Entry> entries;
    if (cert.IsNull() || !Entries(entries))
        return cert.IsNull() ? Fail("no certificate to remove") : false;
    bool removed = false;
    for (const Entry& e : entries) {
        if (!(e.cert == cert))
            continue;
        // The key goes first: a certificate never stays without it while a
        // key stays without its certificate.
        if (vq::sys::Exists(e.stem + ".key")) {
            if (!vq::sys::DeleteFile(e.stem + ".key"))
                return SysFail("cannot remove the private key from " + folder_);
            ForgetSecretInKeyring(name_, cert);
        }
        if (!vq::sys::DeleteFile(e.stem + ".pem"))
            return SysFail("cannot remove the certificate from " + folder_);
        if (vq::sys::Exists(e.stem + kKeptInFileEnding))
            vq::sys::DeleteFile(e.stem + kKeptInFileEnding);
        removed = true;
    }
    return removed ? true : Fail("the store " + name_ + " does not hold the certificate");
}

bool CertificateStore::SetKeptInFile(const Certificate& cert, const std::string& path)
{
    std::vector<Entry> entries;
    if (cert.IsNull() || path.empty() || !Entries(entries))
        return cert.IsNull() || path.empty() ? Fail("no certificate or file to record") : false;
    for (const Entry& e : entries) {
        if (!(e.cert == cert))
            continue;
        std::string temp;
        if (!WriteTemp(folder_, path, temp))
            return false;
        if (!vq::sys::ReplaceFile(temp, e.stem + kKeptInFileEnding)) {
            const bool failed = SysFail("cannot record the digital ID's file in " + folder_);
            vq::sys::DeleteFile(temp);
            return failed;
        }
        return true;
    }
    return Fail("the store " + name_ + " does not hold the certificate");
}

std::string CertificateStore::KeptInFile(const Certificate& cert) const
{
    std::vector<Entry> entries;
    if (cert.IsNull() || !Entries(entries))
        return {};
    std::string path;
    for (const Entry& e : entries)
        if (e.cert == cert && vq::sys::Exists(e.stem + kKeptInFileEnding) &&
            ReadSmallFile(e.stem + kKeptInFileEnding, path))
            return path;
    return {};
}

bool CertificateStore::Import(const std::string& path, std::vector<Certificate>& added)
{
    added.clear();
    if (!IsOpen())
        return Fail("the certificate store is not open");
    std::string bytes;
    if (!ReadSmallFile(path, bytes))
        return SysFail("cannot read " + path);
    std::vector<Certificate> certs;
    if (!ReadCertificates(bytes, certs))
        return false;
    for (const Certificate& cert : certs) {
        if (!Add(cert))
            return false;
        added.push_back(cert);
    }
    return true;
}

void ForgetOpenedKeys()
{
    OpenedKeys().clear();
    KeyringAsked().clear();
    KeyringSealed().clear();
}

bool ExportCertificate(const Certificate& cert, const std::string& path)
{
    if (cert.IsNull())
        return Fail("no certificate to export");
    const Bytes& der = cert.Der();
    return WriteWholeFile(path, std::string(der.begin(), der.end()));
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, bool secret)
{
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    std::string temp;
    if (!WriteTemp(folder, bytes, temp))
        return false;
    if (!vq::sys::ReplaceFile(temp, path, secret)) {
        const bool failed = SysFail("cannot write " + path);
        vq::sys::DeleteFile(temp);
        return failed;
    }
    return true;
}

LookupResult CertificateStore::Find(std::uint32_t identifier, Certificate& out) const
{
    return FindCertificate(identifier, {this}, out);
}

bool ListCertificates(std::initializer_list<const CertificateStore*> stores, std::vector<Certificate>& out)
{
    out.clear();
    for (const CertificateStore* store : stores) {
        std::vector<Certificate> certs;
        if (!store || !store->List(certs)) {
            if (!store)
                Fail("no certificate store");
            out.clear();
            return false;
        }
        out.insert(out.end(), certs.begin(), certs.end());
    }
    return true;
}

LookupResult FindCertificate(std::uint32_t identifier, const std::vector<Certificate>& listed, Certificate& out)
{
    out = Certificate();
    Certificate found;
    for (const Certificate& cert : listed) {
        if (cert.Identifier() != identifier || cert == found)
            continue;
        if (!found.IsNull()) {
            Fail("two certificates have the identifier " + std::to_string(identifier) + ": \"" +
                 found.SubjectText() + "\" and \"" + cert.SubjectText() + "\"");
            return LookupResult::Ambiguous;
        }
        found = cert;
    }
    if (found.IsNull()) {
        Fail("no certificate has the identifier " + std::to_string(identifier));
        return LookupResult::NotFound;
    }
    out = found;
    return LookupResult::Found;
}

LookupResult FindCertificate(std::uint32_t identifier, std::initializer_list<const CertificateStore*> stores,
                             Certificate& out)
{
    out = Certificate();
    std::vector<Certificate> listed;
    if (!ListCertificates(stores, listed))
        return LookupResult::NotFound;
    return FindCertificate(identifier, listed, out);
}

}  // namespace vq::crypto
