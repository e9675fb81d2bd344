#include "platform/crypto/VqCryptoCertificate.h"

#include <algorithm>
#include <limits>

#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include "platform/crypto/VqCryptoDigest.h"
#include "platform/crypto/VqCryptoOpenSsl.h"

namespace vq::crypto {

namespace {

const Bytes& NoBytes()
{
    static const Bytes none;
    return none;
}

// Takes ownership of x509 and keeps its DER form beside it.
bool Adopt(X509* x509, std::shared_ptr<const CertificateData>& slot)
{
    auto data = std::make_shared<CertificateData>();
    data->x509 = x509;
    const int len = i2d_X509(x509, nullptr);
    if (len <= 0)
        return Fail("cannot encode the certificate");
    data->der.resize(static_cast<std::size_t>(len));
    unsigned char* p = data->der.data();
    if (i2d_X509(x509, &p) != len)
        return Fail("cannot encode the certificate");
    slot = std::move(data);
    return true;
}

std::string NameText(const X509_NAME* name)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !name || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return std::string();
    return BioText(bio.get());
}

template <typename T, typename Encode>
bool AppendDer(const T* value, Encode encode, Bytes& out)
{
    const int len = encode(value, nullptr);
    if (len <= 0)
        return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(len));
    unsigned char* p = out.data() + at;
    return encode(value, &p) == len;
}

}  // namespace

// Certificate ------------------------------------------------------------

bool Certificate::FromDer(const void* der, std::size_t n, Certificate& out)
{
    out = Certificate();
    if (!der || n == 0 || n > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        return Fail("no certificate in the data");
    X509* x509 = X509_new_ex(LibContext(), nullptr);
    if (!x509)
        return Fail("cannot make a certificate");
    const auto* p = static_cast<const unsigned char*>(der);
    if (!d2i_X509(&x509, &p, static_cast<long>(n))) {
        // d2i has freed the object and cleared the pointer, unless it failed
        // before decoding began.
        X509_free(x509);
        return Fail("no certificate in the data");
    }
    return Adopt(x509, out.data_);
}

bool Certificate::FromPem(const std::string& pem, Certificate& out)
{
    out = Certificate();
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509* x509 = bio ? X509_new_ex(LibContext(), nullptr) : nullptr;
    if (!x509)
        return Fail("cannot make a certificate");
    if (!PEM_read_bio_X509(bio.get(), &x509, nullptr, nullptr)) {
        X509_free(x509);
        return Fail("no certificate in the PEM text");
    }
    return Adopt(x509, out.data_);
}

const Bytes& Certificate::Der() const
{
    return data_ ? data_->der : NoBytes();
}

std::string Certificate::Pem() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!data_ || !bio || PEM_write_bio_X509(bio.get(), data_->x509) != 1)
        return std::string();
    return BioText(bio.get());
}

std::string Certificate::Fingerprint() const
{
    Sha1Digest digest{};
    if (!data_ || !Sha1Of(data_->der.data(), data_->der.size(), digest))
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

std::string Certificate::SubjectText() const
{
    return data_ ? NameText(X509_get_subject_name(data_->x509)) : std::string();
}

std::string Certificate::IssuerText() const
{
    return data_ ? NameText(X509_get_issuer_name(data_->x509)) : std::string();
}

Bytes Certificate::SerialNumber() const
{
    if (!data_)
        return Bytes();
    const ASN1_INTEGER* serial = X509_get0_serialNumber(data_->x509);
    const unsigned char* p = ASN1_STRING_get0_data(serial);
    return Bytes(p, p + ASN1_STRING_length(serial));
}

std::uint32_t Certificate::Identifier() const
{
    return CertificateIdentifier(*this);
}

std::uint32_t IssuerSerialIdentifier(const X509_NAME* issuer, const ASN1_INTEGER* serial)
{
    Bytes input;
    if (!issuer || !serial || !AppendDer(issuer, i2d_X509_NAME, input) ||
        !AppendDer(serial, i2d_ASN1_INTEGER, input)) {
        Fail("cannot encode the certificate's issuer and serial number");
        return 0;
    }
    Sha1Digest digest{};
    if (!Sha1Of(input.data(), input.size(), digest))
        return 0;
    return std::uint32_t(digest[0]) << 24 | std::uint32_t(digest[1]) << 16 | std::uint32_t(digest[2]) << 8 |
           std::uint32_t(digest[3]);
}

std::uint32_t CertificateIdentifier(const Certificate& cert)
{
    if (cert.IsNull())
        return 0;
    X509* x509 = cert.Data()->x509;
    return IssuerSerialIdentifier(X509_get_issuer_name(x509), X509_get0_serialNumber(x509));
}

long Certificate::Version() const
{
    return data_ ? X509_get_version(data_->x509) : -1;
}

bool Certificate::Validity(std::int64_t& notBefore, std::int64_t& notAfter) const
{
    notBefore = notAfter = 0;
    if (!data_)
        return false;
    struct tm from {}, to {};
    if (ASN1_TIME_to_tm(X509_get0_notBefore(data_->x509), &from) != 1 ||
        ASN1_TIME_to_tm(X509_get0_notAfter(data_->x509), &to) != 1)
        return Fail("cannot read the certificate's validity");
    notBefore = timegm(&from);
    notAfter = timegm(&to);
    return true;
}

std::string NameAttributeText(const X509_NAME* name, const char* oid)
{
    if (!name || !oid)
        return std::string();
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    if (!object)
        return std::string();
    const int at = X509_NAME_get_index_by_OBJ(name, object, -1);
    ASN1_OBJECT_free(object);
    if (at < 0)
        return std::string();
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0)
        return std::string();
    std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
    OPENSSL_free(utf8);
    return text;
}


std::string Certificate::IssuerAttribute(const char* oid) const
{
    return data_ ? NameAttributeText(X509_get_issuer_name(data_->x509), oid) : std::string();
}

std::string Certificate::DisplayName() const
{
    if (!data_)
        return std::string();
    std::string name = NameAttributeText(X509_get_subject_name(data_->x509), "2.5.4.3");
    return name.empty() ? SubjectText() : name;
}

std::string Certificate::PublicKeyAlgorithm() const
{
    if (!data_)
        return std::string();
    const X509_PUBKEY* key = X509_get_X509_PUBKEY(data_->x509);
    ASN1_OBJECT* algorithm = nullptr;
    if (!key || X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, key) != 1 || !algorithm)
        return std::string();
    char text[128] = {};
    if (OBJ_obj2txt(text, sizeof text, algorithm, 1) <= 0)
        return std::string();
    return text;
}

int Certificate::PublicKeyBits() const
{
    if (!data_)
        return 0;
    EVP_PKEY* key = X509_get0_pubkey(data_->x509);
    const int bits = key ? EVP_PKEY_get_bits(key) : 0;
    ERR_clear_error();
    return bits > 0 ? bits : 0;
}

bool Certificate::KeyUsage(std::uint8_t& bits) const
{
    bits = 0;
    if (!data_ || !(X509_get_extension_flags(data_->x509) & EXFLAG_KUSAGE))
        return false;
    bits = static_cast<std::uint8_t>(X509_get_key_usage(data_->x509) & 0xFF);
    return true;
}

std::vector<std::string> Certificate::ExtendedKeyUsages() const
{
    std::vector<std::string> oids;
    if (!data_)
        return oids;
    auto* usages =
        static_cast<OPENSSL_STACK*>(X509_get_ext_d2i(data_->x509, NID_ext_key_usage, nullptr, nullptr));
    if (!usages)
        return oids;
    for (int i = 0; i < OPENSSL_sk_num(usages); ++i) {
        char text[128] = {};
        const auto* oid = static_cast<const ASN1_OBJECT*>(OPENSSL_sk_value(usages, i));
        if (oid && OBJ_obj2txt(text, sizeof text, oid, 1) > 0)
            oids.emplace_back(text);
    }
    OPENSSL_sk_pop_free(usages, [](void* o) { ASN1_OBJECT_free(static_cast<ASN1_OBJECT*>(o)); });
    return oids;
}

bool ReadCertificates(const std::string& bytes, std::vector<Certificate>& out)
{
    out.clear();
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Fail("no certificate in the file");
    auto adopt = [&](X509* x509) {
        unsigned char* der = nullptr;
        const int n = i2d_X509(x509, &der);
        Certificate cert;
        if (n > 0 && Certificate::FromDer(der, static_cast<std::size_t>(n), cert))
            out.push_back(std::move(cert));
        OPENSSL_free(der);
    };
    auto takePkcs7 = [&](PKCS7* p7) {
        STACK_OF(X509)* certs = nullptr;
        if (p7 && PKCS7_type_is_signed(p7) && p7->d.sign)
            certs = p7->d.sign->cert;
        for (int i = 0; certs && i < sk_X509_num(certs); ++i)
            adopt(sk_X509_value(certs, i));
        PKCS7_free(p7);
    };
    if (bytes.find("-----BEGIN") != std::string::npos) {
        // Every certificate of the text, then any PKCS#7 block.
        BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        while (bio) {
            X509* x509 = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
            if (!x509)
                break;
            adopt(x509);
            X509_free(x509);
        }
        BioPtr again(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        while (again) {
            PKCS7* p7 = PEM_read_bio_PKCS7(again.get(), nullptr, nullptr, nullptr);
            if (!p7)
                break;
            takePkcs7(p7);
        }
    } else {
        Certificate one;
        if (Certificate::FromDer(bytes.data(), bytes.size(), one)) {
            out.push_back(std::move(one));
        } else {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            takePkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(bytes.size())));
        }
    }
    ERR_clear_error();
    if (out.empty())
        return Fail("no certificate in the file");
    return true;
}

// PrivateKey -------------------------------------------------------------

bool PrivateKey::FromPem(const std::string& pem, PrivateKey& out)
{
    out = PrivateKey();
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return Fail("cannot read the private key");
    // No password callback: an encrypted key fails here instead of prompting
    // on the terminal.
    static pem_password_cb* const noPassword = [](char*, int, int, void*) { return 0; };
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, noPassword, nullptr, LibContext(), nullptr);
    if (!pkey)
        return Fail("no private key in the PEM text");
    auto data = std::make_shared<PrivateKeyData>();
    data->pkey = pkey;
    out.data_ = std::move(data);
    return true;
}

bool PrivateKey::IsEncryptedPem(const std::string& pem)
{
    return pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos;
}

bool PrivateKey::FromEncryptedPem(const std::string& pem, const std::string& password, PrivateKey& out)
{
    out = PrivateKey();
    if (!IsEncryptedPem(pem))
        return Fail("the private key is not encrypted");
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio || pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Fail("cannot read the private key");
    // The password as given, an empty one included; never asked on the
    // terminal.
    static pem_password_cb* const givenPassword = [](char* buf, int size, int, void* u) {
        const auto* given = static_cast<const std::string*>(u);
        if (given->size() > static_cast<std::size_t>(size))
            return -1;
        std::copy(given->begin(), given->end(), buf);
        return static_cast<int>(given->size());
    };
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, givenPassword,
                                                const_cast<std::string*>(&password), LibContext(), nullptr);
    ERR_clear_error();
    if (!pkey)
        return Fail("the password does not open the private key");
    auto data = std::make_shared<PrivateKeyData>();
    data->pkey = pkey;
    out.data_ = std::move(data);
    return true;
}

std::string PrivateKey::EncryptedPem(const std::string& password) const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(LibContext(), "AES-256-CBC", nullptr);
    const bool ok = data_ && bio && cipher && password.size() < static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
                    PEM_write_bio_PKCS8PrivateKey(bio.get(), data_->pkey, cipher, password.c_str(),
                                                  static_cast<int>(password.size()), nullptr, nullptr) == 1;
    EVP_CIPHER_free(cipher);
    ERR_clear_error();
    return ok ? BioText(bio.get()) : std::string();
}

std::string PrivateKey::Pem() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!data_ || !bio ||
        PEM_write_bio_PKCS8PrivateKey(bio.get(), data_->pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::string();
    return BioText(bio.get());
}

bool PrivateKey::Matches(const Certificate& cert) const
{
    if (!data_ || cert.IsNull())
        return false;
    const bool match = X509_check_private_key(cert.Data()->x509, data_->pkey) == 1;
    ERR_clear_error();
    return match;
}

}  // namespace vq::crypto
