#include "platform/crypto/VqCryptoStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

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

bool CertificateStore::ListDigitalIds(std::vector<DigitalId>& out) const
{
    out.clear();
    std::vector<Entry> entries;
    if (!Entries(entries))
        return false;
    for (Entry& e : entries) {
        std::string pem;
        DigitalId id;
        if (!vq::sys::Exists(e.stem + ".key") || !ReadSmallFile(e.stem + ".key", pem) ||
            !PrivateKey::FromPem(pem, id.key) || !id.key.Matches(e.cert))
            continue;
        id.certificate = std::move(e.cert);
        out.push_back(std::move(id));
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

bool CertificateStore::FindPrivateKey(const Certificate& cert, PrivateKey& out) const
{
    out = PrivateKey();
    std::vector<DigitalId> ids;
    if (!ListDigitalIds(ids))
        return false;
    for (DigitalId& id : ids) {
        if (id.certificate == cert) {
            out = std::move(id.key);
            return true;
        }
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

bool CertificateStore::Add(const Certificate& cert, const PrivateKey& key)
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
    // The key goes first, so the certificate never shows without it.
    std::string temp;
    if (!WriteTemp(folder_, key.Pem(), temp))
        return false;
    if (!vq::sys::MoveFile(temp, stem + ".key", true)) {
        const bool failed = SysFail("cannot store the private key in " + folder_);
        vq::sys::DeleteFile(temp);
        return failed;
    }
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
        if (vq::sys::Exists(e.stem + ".key") && !vq::sys::DeleteFile(e.stem + ".key"))
            return SysFail("cannot remove the private key from " + folder_);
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
