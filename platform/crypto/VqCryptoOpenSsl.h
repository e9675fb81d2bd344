#pragma once
// The crypto layer's own view of OpenSSL; included only by the sources of
// platform/crypto, so the library's headers never reach the rest of the suite.

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/crypto/VqCryptoCertificate.h"

namespace vq::crypto {

// The library context of this layer, with the default provider and, when it
// can be loaded, the legacy one (RC4). A context of our own keeps the legacy
// algorithms out of the process-wide default that other code relies on.
// Null when even the default provider fails to load.
OSSL_LIB_CTX* LibContext();
// Whether the legacy provider was loaded into LibContext.
bool LegacyAvailable();

// Records "what: reason" (the reason from OpenSSL's error queue, which is
// emptied) as the last error and returns false.
bool Fail(const std::string& what);

struct CertificateData {
    X509* x509 = nullptr;
    Bytes der;
    ~CertificateData() { X509_free(x509); }
};

struct PrivateKeyData {
    EVP_PKEY* pkey = nullptr;
    ~PrivateKeyData() { EVP_PKEY_free(pkey); }
};

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The bytes written to a memory BIO so far.
std::string BioText(BIO* bio);

}  // namespace vq::crypto
