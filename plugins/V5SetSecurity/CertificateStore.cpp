/*
 * Puts an open check in front of the platform store, so that calls on a store that failed to open
 * give an empty or failed result instead of reaching it. The constructor drops the result of Open;
 * IsOpen tells it afterwards. Writing a PKCS#7 file is static and needs no store.
 */
#include "plugins/V5SetSecurity/CertificateStore.h"

namespace setsecurity {

using namespace vq::crypto;

CCertificateStore::CCertificateStore(const char* name) { mStore.Open(name); }

std::vector<Certificate> CCertificateStore::Certificates() const
{
    std::vector<Certificate> certs;
    if (mStore.IsOpen())
        mStore.List(certs);
    return certs;
}

bool CCertificateStore::Holds(const Certificate& cert) const { return mStore.IsOpen() && mStore.Contains(cert); }

LookupResult CCertificateStore::FindByIdentifier(std::uint32_t identifier, Certificate& out) const
{
    out = Certificate();
    return mStore.IsOpen() ? mStore.Find(identifier, out) : LookupResult::NotFound;
}

Certificate CCertificateStore::FindByName(const std::string& name) const
{
    for (const Certificate& cert : Certificates())
        if (cert.DisplayName() == name)
            return cert;
    return Certificate();
}

bool CCertificateStore::Remove(const Certificate& cert) { return mStore.IsOpen() && mStore.Remove(cert); }

bool CCertificateStore::MakeDigitalId(const SubjectFields& subject, const std::string& password, DigitalId& out,
                                      IdUsage usage)
{
    // The result is cleared first and filled last, so a caller sees a digital ID only once the
    // store has accepted certificate and key. The open check comes before the key is made, which
    // spares that work for a closed store.
    out = DigitalId();
    DigitalId made;
    if (!mStore.IsOpen() || !CreateSelfSignedId(subject, made, usage) ||
        !mStore.Add(made.certificate, made.key, password))
        return false;
    out = made;
    return true;
}

std::string CCertificateStore::KeptInFile(const Certificate& cert) const
{
    return mStore.IsOpen() ? mStore.KeptInFile(cert) : std::string();
}

bool CCertificateStore::SetKeptInFile(const Certificate& cert, const std::string& path)
{
    return mStore.IsOpen() && mStore.SetKeptInFile(cert, path);
}

bool CCertificateStore::ExportPkcs12File(const std::string& path, const Certificate& cert, const std::string& password)
{
    PrivateKey key;
    // The key must be found under the password first, and the same password then goes to the file.
    // A failed step skips those after it, so no file is begun without the key.
    return mStore.IsOpen() && mStore.FindPrivateKey(cert, password, key) && ExportPkcs12({cert, key}, password, path);
}

Pkcs12Result CCertificateStore::ImportPkcs12File(const std::string& path, const std::string& password,
                                                 DigitalId& imported)
{
    imported = DigitalId();
    return mStore.IsOpen() ? ImportPkcs12(path, password, mStore, imported) : Pkcs12Result::Failed;
}

bool CCertificateStore::ExportToPkcs7File(const Certificate& cert, const std::string& path)
{
    return ExportPkcs7(cert, path);
}

}  // namespace setsecurity
