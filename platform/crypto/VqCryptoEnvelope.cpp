#include "platform/crypto/VqCryptoEnvelope.h"

#include <limits>

#include "platform/crypto/VqCryptoOpenSsl.h"

namespace vq::crypto {

namespace {

struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

struct CertStackFree {
    // The stack holds borrowed certificates: only the stack itself goes.
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};

constexpr std::size_t kMaxBioBytes = static_cast<std::size_t>(std::numeric_limits<int>::max());

}  // namespace

bool MakeEnvelope(const Bytes& content, const std::vector<Certificate>& recipients, Bytes& envelope)
{
    envelope.clear();
    if (recipients.empty())
        return Fail("an envelope needs at least one recipient");
    if (content.size() > kMaxBioBytes)
        return Fail("the content is too large for an envelope");
    OSSL_LIB_CTX* lib = LibContext();
    if (!lib)
        return Fail("the cryptographic library cannot be started");
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(lib, "RC4", nullptr));
    if (!cipher)
        return Fail("RC4 is not available (OpenSSL's legacy provider did not load)");
    std::unique_ptr<STACK_OF(X509), CertStackFree> certs(sk_X509_new_null());
    if (!certs)
        return Fail("cannot list the recipients");
    for (const Certificate& cert : recipients) {
        if (cert.IsNull())
            return Fail("a recipient has no certificate");
        if (!sk_X509_push(certs.get(), cert.Data()->x509))
            return Fail("cannot list the recipients");
    }
    BioPtr in(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    if (!in)
        return Fail("cannot make the envelope");
    CmsPtr cms(CMS_encrypt_ex(certs.get(), in.get(), cipher.get(), CMS_BINARY, lib, nullptr));
    if (!cms)
        return Fail("cannot make the envelope");
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1)
        return Fail("cannot encode the envelope");
    const std::string der = BioText(out.get());
    envelope.assign(der.begin(), der.end());
    return true;
}

bool OpenEnvelope(const Bytes& envelope, const std::vector<DigitalId>& ids, Bytes& content)
{
    content.clear();
    if (envelope.empty() || envelope.size() > kMaxBioBytes)
        return Fail("no envelope");
    OSSL_LIB_CTX* lib = LibContext();
    if (!lib)
        return Fail("the cryptographic library cannot be started");
    BioPtr in(BIO_new_mem_buf(envelope.data(), static_cast<int>(envelope.size())));
    CMS_ContentInfo* parsed = in ? CMS_ContentInfo_new_ex(lib, nullptr) : nullptr;
    if (!parsed)
        return Fail("cannot read the envelope");
    // d2i frees the object it was given (and clears the pointer) when the data
    // does not parse, but not when the data cannot even be read as DER.
    CmsPtr cms(d2i_CMS_bio(in.get(), &parsed));
    if (!cms) {
        CMS_ContentInfo_free(parsed);
        return Fail("the data is not a PKCS#7 message");
    }
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped)
        return Fail("the PKCS#7 message is not enveloped data");
    for (const DigitalId& id : ids) {
        if (id.certificate.IsNull() || id.key.IsNull())
            continue;
        BioPtr out(BIO_new(BIO_s_mem()));
        if (!out)
            return Fail("cannot open the envelope");
        // Giving the certificate makes OpenSSL try only the recipient it
        // names. Without CMS_DEBUG_DECRYPT a key that fails to unwrap the
        // content key would "succeed" with a random one and hand back garbage
        // (a defence for servers that answer every message; a reader of local
        // files needs the truth, so that the next key can be tried).
        if (CMS_decrypt(cms.get(), id.key.Data()->pkey, id.certificate.Data()->x509, nullptr, out.get(),
                        CMS_BINARY | CMS_DEBUG_DECRYPT) == 1) {
            ERR_clear_error();
            const std::string text = BioText(out.get());
            content.assign(text.begin(), text.end());
            return true;
        }
        ERR_clear_error();
    }
    return Fail("none of the private keys opens the envelope");
}

}  // namespace vq::crypto
