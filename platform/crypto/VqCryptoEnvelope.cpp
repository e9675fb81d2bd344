#include "platform/crypto/VqCryptoEnvelope.h"

#include <algorithm>
#include <cstdint>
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

// A DER element: where it starts, how long its header is and how long its
// contents are. Definite lengths and one-byte tags only, which is all DER
// enveloped data uses.
struct Tlv {
    std::size_t start = 0;
    std::size_t header = 0;
    std::size_t length = 0;
    std::uint8_t tag = 0;
    std::size_t ContentStart() const { return start + header; }
    std::size_t End() const { return start + header + length; }
};

bool ReadTlv(const Bytes& der, std::size_t at, std::size_t limit, Tlv& out)
{
    if (at + 2 > limit || (der[at] & 0x1F) == 0x1F)
        return false;
    out.start = at;
    out.tag = der[at];
    std::size_t length = der[at + 1];
    std::size_t header = 2;
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 4 || at + 2 + bytes > limit)
            return false;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = length << 8 | der[at + 2 + i];
        header += bytes;
    }
    if (length > limit - at - header)
        return false;
    out.header = header;
    out.length = length;
    return true;
}

// The children of a constructed element, in order.
bool Children(const Bytes& der, const Tlv& parent, std::vector<Tlv>& out)
{
    out.clear();
    for (std::size_t at = parent.ContentStart(); at < parent.End();) {
        Tlv child;
        if (!ReadTlv(der, at, parent.End(), child))
            return false;
        out.push_back(child);
        at = child.End();
    }
    return true;
}

void AppendHeader(Bytes& out, std::uint8_t tag, std::size_t length)
{
    out.push_back(tag);
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    std::uint8_t bytes[4];
    int n = 0;
    for (std::size_t l = length; l > 0; l >>= 8)
        bytes[n++] = static_cast<std::uint8_t>(l);
    out.push_back(static_cast<std::uint8_t>(0x80 | n));
    while (n > 0)
        out.push_back(bytes[--n]);
}

// Envelopes made through other cryptographic interfaces give RC4 NULL
// parameters or none, where OpenSSL reads and writes an empty OCTET STRING
// and refuses anything else. Such an envelope is rewritten into OpenSSL's
// form; false (and `out` untouched) when there is nothing to rewrite.
bool NormalizeRc4Parameters(const Bytes& der, Bytes& out)
{
    static const std::uint8_t kRc4Oid[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x04};
    // ContentInfo > [0] > EnvelopedData > EncryptedContentInfo > algorithm.
    std::vector<Tlv> path(1), kids;
    if (!ReadTlv(der, 0, der.size(), path[0]) || path[0].tag != 0x30 || !Children(der, path[0], kids) ||
        kids.size() < 2 || kids[1].tag != 0xA0)
        return false;
    path.push_back(kids[1]);
    if (!Children(der, path.back(), kids) || kids.empty() || kids[0].tag != 0x30)
        return false;
    path.push_back(kids[0]);
    if (!Children(der, path.back(), kids))
        return false;
    // The encrypted content follows the recipients (a SET).
    auto set = std::find_if(kids.begin(), kids.end(), [](const Tlv& t) { return t.tag == 0x31; });
    if (set == kids.end() || set + 1 == kids.end() || set[1].tag != 0x30)
        return false;
    path.push_back(set[1]);
    if (!Children(der, path.back(), kids) || kids.size() < 2 || kids[1].tag != 0x30)
        return false;
    const Tlv algorithm = kids[1];
    if (!Children(der, algorithm, kids) || kids.empty() || kids[0].End() - kids[0].start != sizeof kRc4Oid ||
        !std::equal(kRc4Oid, kRc4Oid + sizeof kRc4Oid, der.begin() + static_cast<std::ptrdiff_t>(kids[0].start)))
        return false;
    const bool absent = kids.size() == 1;
    const bool null = kids.size() == 2 && kids[1].tag == 0x05 && kids[1].length == 0;
    if (!absent && !null)
        return false;

    Bytes inner;
    AppendHeader(inner, 0x30, sizeof kRc4Oid + 2);
    inner.insert(inner.end(), kRc4Oid, kRc4Oid + sizeof kRc4Oid);
    inner.push_back(0x04);
    inner.push_back(0x00);
    // Each enclosing element gets its contents around the new inner one and a
    // header with the new length.
    Tlv child = algorithm;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        Bytes outer;
        const std::size_t length =
            (child.start - it->ContentStart()) + inner.size() + (it->End() - child.End());
        AppendHeader(outer, it->tag, length);
        outer.insert(outer.end(), der.begin() + static_cast<std::ptrdiff_t>(it->ContentStart()),
                     der.begin() + static_cast<std::ptrdiff_t>(child.start));
        outer.insert(outer.end(), inner.begin(), inner.end());
        outer.insert(outer.end(), der.begin() + static_cast<std::ptrdiff_t>(child.End()),
                     der.begin() + static_cast<std::ptrdiff_t>(it->End()));
        inner = std::move(outer);
        child = *it;
    }
    out = std::move(inner);
    return true;
}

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

namespace {

// The enveloped-data message of the bytes; null (LastErrorText) when they
// hold none.
CmsPtr ReadEnvelope(const Bytes& given)
{
    if (given.empty() || given.size() > kMaxBioBytes) {
        Fail("no envelope");
        return nullptr;
    }
    OSSL_LIB_CTX* lib = LibContext();
    if (!lib) {
        Fail("the cryptographic library cannot be started");
        return nullptr;
    }
    Bytes normalized;
    const Bytes& envelope = NormalizeRc4Parameters(given, normalized) ? normalized : given;
    BioPtr in(BIO_new_mem_buf(envelope.data(), static_cast<int>(envelope.size())));
    CMS_ContentInfo* parsed = in ? CMS_ContentInfo_new_ex(lib, nullptr) : nullptr;
    if (!parsed) {
        Fail("cannot read the envelope");
        return nullptr;
    }
    // d2i frees the object it was given (and clears the pointer) when the data
    // does not parse, but not when the data cannot even be read as DER.
    CmsPtr cms(d2i_CMS_bio(in.get(), &parsed));
    if (!cms) {
        CMS_ContentInfo_free(parsed);
        Fail("the data is not a PKCS#7 message");
        return nullptr;
    }
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped) {
        Fail("the PKCS#7 message is not enveloped data");
        return nullptr;
    }
    return cms;
}

}  // namespace

bool EnvelopeRecipients(const Bytes& envelope, std::vector<EnvelopeRecipient>& out)
{
    out.clear();
    CmsPtr cms = ReadEnvelope(envelope);
    if (!cms)
        return false;
    auto* infos = reinterpret_cast<OPENSSL_STACK*>(CMS_get0_RecipientInfos(cms.get()));
    const int count = infos ? OPENSSL_sk_num(infos) : 0;
    for (int i = 0; i < count; ++i) {
        auto* info = static_cast<CMS_RecipientInfo*>(OPENSSL_sk_value(infos, i));
        EnvelopeRecipient recipient;
        ASN1_OCTET_STRING* keyId = nullptr;
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        if (info && CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS &&
            CMS_RecipientInfo_ktri_get0_signer_id(info, &keyId, &issuer, &serial) == 1 && issuer && serial) {
            recipient.identifier = IssuerSerialIdentifier(issuer, serial);
            for (const char* oid : {"2.5.4.3", "2.5.4.10", "1.2.840.113549.1.9.1"}) {
                recipient.issuerName = NameAttributeText(issuer, oid);
                if (!recipient.issuerName.empty())
                    break;
            }
        }
        out.push_back(std::move(recipient));
    }
    ERR_clear_error();
    return true;
}

bool OpenEnvelope(const Bytes& given, const std::vector<DigitalId>& ids, Bytes& content)
{
    content.clear();
    CmsPtr cms = ReadEnvelope(given);
    if (!cms)
        return false;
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
