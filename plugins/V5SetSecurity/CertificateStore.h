#pragma once
// The plug-in's view of a certificate store ("MY" the user's own digital
// IDs, "Velto5Trusted" the trusted contacts), opened for one operation or
// one dialog. Certificates are named by the certificate itself or by their
// identifier (CertificateIdentifier), never by their display name alone:
// two IDs may share a name.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoDigitalId.h"
#include "platform/crypto/VqCryptoStore.h"

namespace setsecurity {

class CCertificateStore {
public:
    // Opens the store; a store that cannot be opened lists nothing and
    // finds nothing.
    explicit CCertificateStore(const char* name);

    bool IsOpen() const { return mStore.IsOpen(); }
    // Every certificate, in store order.
    std::vector<vq::crypto::Certificate> Certificates() const;
    bool Holds(const vq::crypto::Certificate& cert) const;
    // The one certificate of the identifier; Ambiguous and NotFound are
    // refused by the callers.
    vq::crypto::LookupResult FindByIdentifier(std::uint32_t identifier, vq::crypto::Certificate& out) const;
    // The first certificate of that display name in store order; null when
    // none.
    vq::crypto::Certificate FindByName(const std::string& name) const;

    bool Remove(const vq::crypto::Certificate& cert);
    // A new self-signed digital ID, kept in this store with its key
    // encrypted under password.
    bool MakeDigitalId(const vq::crypto::SubjectFields& subject, const std::string& password, vq::crypto::DigitalId& out,
                       vq::crypto::IdUsage usage = vq::crypto::IdUsage::kSignAndEncrypt);
    // The PKCS#12 file the person chose to keep the digital ID in, as this
    // store recorded it; empty for an ID kept in the store only.
    std::string KeptInFile(const vq::crypto::Certificate& cert) const;
    bool SetKeptInFile(const vq::crypto::Certificate& cert, const std::string& path);
    // The certificate with its key from this store as a PKCS#12 file under
    // password; a key not opened in this run must open with that password.
    bool ExportPkcs12File(const std::string& path, const vq::crypto::Certificate& cert, const std::string& password);
    vq::crypto::Pkcs12Result ImportPkcs12File(const std::string& path, const std::string& password,
                                              vq::crypto::DigitalId& imported);
    static bool ExportToPkcs7File(const vq::crypto::Certificate& cert, const std::string& path);

private:
    vq::crypto::CertificateStore mStore;
};

}  // namespace setsecurity
