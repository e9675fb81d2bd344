/*
 * Creates self-signed certificates with RSA keys and moves certificates and keys between memory,
 * files and a certificate store. Creation builds the subject name, the key and the certificate in
 * turn, signs last, and then TakeId turns the OpenSSL objects into the layer's own Certificate and
 * PrivateKey values. Import reads a PKCS#12 file, checks its password, and passes each certificate
 * through that same TakeId before storing it. Export goes the other way, encoding into memory
 * first and then handing the finished bytes to WriteWholeFile. OpenSSL objects are held by small
 * deleters or freed by hand on each path.
 */
#include "platform/crypto/VqCryptoDigitalId.h"

#include <ctime>
#include <limits>

#include "platform/crypto/VqCryptoOpenSsl.h"
#include "platform/crypto/VqCryptoStore.h"
#include "platform/sys/VqSysFile.h"

namespace vq::crypto {

namespace {

// A PKCS#12 file is a few kilobytes; a far larger one is not read.
constexpr std::int64_t kMaxPkcs12Bytes = 16 << 20;

struct IdPkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct IdX509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct IdNameFree {
    void operator()(X509_NAME* n) const { X509_NAME_free(n); }
};
struct IdPkcs12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
using IdPkey = std::unique_ptr<EVP_PKEY, IdPkeyFree>;
using IdX509 = std::unique_ptr<X509, IdX509Free>;
using IdName = std::unique_ptr<X509_NAME, IdNameFree>;
using IdPkcs12 = std::unique_ptr<PKCS12, IdPkcs12Free>;

// The stack functions of OpenSSL pass elements as void pointers, so these two adapt the typed free
// functions to that callback signature.
void IdFreeObject(void* o) { ASN1_OBJECT_free(static_cast<ASN1_OBJECT*>(o)); }
void IdFreeX509(void* x) { X509_free(static_cast<X509*>(x)); }

// Gives null on any failure; the caller reports it.
IdPkey NewRsaKey(int bits)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(LibContext(), "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) != 1 ||
        EVP_PKEY_generate(ctx, &key) != 1)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    return IdPkey(key);
}

bool IsCountryCode(const std::string& code)
{
    // Capital ASCII letters only: "DE" passes, while "de" and "DEU" do not.
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// The subject, attribute by attribute: the text stays one value whatever it
// holds (quotes, commas, equals signs), as nothing is parsed.
bool SubjectName(const SubjectFields& f, IdName& out)
{
    if (f.commonName.empty())
        return Fail("a digital ID needs a name");
    if (!f.country.empty() && !IsCountryCode(f.country))
        return Fail("\"" + f.country + "\" is not a two-letter country code");
    // The e-mail attribute is an ASCII string type in X.509. The cast matters where char is
    // signed, as a byte such as 0xC3 would otherwise compare as negative and slip through.
    for (char c : f.email)
        if (static_cast<unsigned char>(c) >= 0x80)
            return Fail("the e-mail address \"" + f.email + "\" holds letters outside ASCII");
    IdName name(X509_NAME_new());
    if (!name)
        return Fail("cannot make the subject name");
    // The table order is the order of the attributes in the name. The values are references into
    // f, so nothing is copied before OpenSSL takes its own copy.
    const struct {
        int nid;
        const std::string& value;
    } fields[] = {
        {NID_commonName, f.commonName},           {NID_localityName, f.locality},
        {NID_organizationName, f.organization},   {NID_organizationalUnitName, f.organizationUnit},
        {NID_pkcs9_emailAddress, f.email},        {NID_countryName, f.country},
    };
    for (const auto& field : fields) {
        if (field.value.empty())
            continue;
        // The size is tested before the cast to int in the same condition. The final -1 and 0
        // append the attribute as a new component of its own.
        if (field.value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
            X509_NAME_add_entry_by_NID(name.get(), field.nid, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(field.value.data()),
                                       static_cast<int>(field.value.size()), -1, 0) != 1)
            return Fail("\"" + field.value + "\" cannot be a name attribute");
    }
    // Reached only when every attribute was accepted, so a failure leaves out as it was.
    out = std::move(name);
    return true;
}

// Now plus months, by the calendar (UTC).
std::time_t MonthsFromNow(int months)
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    // tm_mon may run past 11, as timegm carries the excess into the year: March 2024 is month 2,
    // plus 60 gives 62, which becomes March 2029. A day the target month lacks spills over, so 29
    // February 2024 gives 1 March 2029.
    t.tm_mon += months;
    return timegm(&t);
}

bool RandomSerial(X509* x509)
{
    // Sixteen bytes stay within the 20 that X.509 allows a serial. Clearing the top bit keeps the
    // number positive and setting the next keeps the first byte from being zero: 0xFF becomes
    // 0x7F, 0x00 becomes 0x40.
    unsigned char bytes[16];
    if (RAND_bytes_ex(LibContext(), bytes, sizeof bytes, 0) != 1)
        return false;
    // Positive and of full length.
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7F) | 0x40);
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    // Writes into the serial number the certificate already owns, so there is no integer to hand
    // over or free.
    const bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x509));
    BN_free(bn);
    return ok;
}

// The key usage (critical, as a key meant for some uses only must be kept
// from the others) and the extended key usages of a new ID.
bool AddUsages(X509* x509, IdUsage usage)
{
    // Testing for what is excluded lets kSignAndEncrypt turn on both.
    const bool sign = usage != IdUsage::kEncrypt;
    const bool encrypt = usage != IdUsage::kSign;
    ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
    // Bit 0 digital signature, 2 key encipherment, 3 data encipherment.
    bool ok = bits && (!sign || ASN1_BIT_STRING_set_bit(bits, 0, 1) == 1) &&
              (!encrypt || (ASN1_BIT_STRING_set_bit(bits, 2, 1) == 1 && ASN1_BIT_STRING_set_bit(bits, 3, 1) == 1)) &&
              X509_add1_ext_i2d(x509, NID_key_usage, bits, 1, X509V3_ADD_DEFAULT) == 1;
    // The extension holds its own encoding of the bits, so they can go whether or not it was
    // added.
    ASN1_BIT_STRING_free(bits);
    OPENSSL_STACK* usages = ok ? OPENSSL_sk_new_null() : nullptr;
    ok = usages != nullptr;
    // E-mail protection goes into each ID; document signing is a null entry for an encrypt-only
    // one and is skipped without touching ok.
    for (const char* oid : {kEkuEmailProtection, sign ? kEkuDocumentSigning : nullptr}) {
        if (!ok || !oid)
            continue;
        ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
        // A push returns the new element count, or 0 on failure. On success the stack owns the
        // object; otherwise it must be freed here.
        ok = object && OPENSSL_sk_push(usages, object) > 0;
        if (!ok)
            ASN1_OBJECT_free(object);
    }
    ok = ok && X509_add1_ext_i2d(x509, NID_ext_key_usage, usages, 0, X509V3_ADD_DEFAULT) == 1;
    if (usages)
        OPENSSL_sk_pop_free(usages, &IdFreeObject);
    return ok;
}

// Has to run after all fields and extensions are set, because the signature covers them.
// X509_sign_ctx returns the signature's length, hence the test for more than 0.
bool SignSha256(X509* x509, EVP_PKEY* key)
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    const bool ok = md && EVP_DigestSignInit_ex(md, nullptr, "SHA256", LibContext(), nullptr, key, nullptr) == 1 &&
                    X509_sign_ctx(x509, md) > 0;
    EVP_MD_CTX_free(md);
    return ok;
}

// Our own values of what OpenSSL made.
bool TakeId(X509* x509, EVP_PKEY* key, DigitalId& out)
{
    // The reset also drops a key left from an earlier call, which matters to ImportPkcs12 as it
    // reuses one DigitalId for several certificates. A null key means a certificate alone.
    out = DigitalId();
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer, and it must go back through CRYPTO_free.
    const int n = i2d_X509(x509, &der);
    const bool cert = n > 0 && Certificate::FromDer(der, static_cast<std::size_t>(n), out.certificate);
    CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
    if (!cert)
        return Fail("cannot read the certificate made");
    if (!key)
        return true;
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The null cipher leaves the PEM text unencrypted; it exists in this memory buffer only to be
    // parsed again.
    if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        !PrivateKey::FromPem(BioText(bio.get()), out.key))
        return Fail("cannot read the key made");
    return true;
}

bool ReadPkcs12File(const std::string& path, std::string& out)
{
    out.clear();
    vq::sys::File f;
    std::int64_t size = 0;
    // The limit works out at 16 * 1048576 = 16777216 bytes, and a file of exactly that size is
    // still read.
    if (!f.Open(path, vq::sys::File::kRead) || !f.Size(size) || size > kMaxPkcs12Bytes)
        return false;
    out.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (!f.Read(out.data(), out.size(), got))
        return false;
    // Drops the tail if fewer bytes arrived than the size promised.
    out.resize(got);
    return true;
}

}  // namespace

bool CreateSelfSignedId(const SubjectFields& subject, DigitalId& out, IdUsage usage)
{
    out = DigitalId();
    if (!LibContext())
        return Fail("the cryptographic library is not available");
    IdName name;
    if (!SubjectName(subject, name))
        return false;
    IdPkey key = NewRsaKey(kDigitalIdKeyBits);
    if (!key)
        return Fail("cannot make an RSA key");
    IdX509 x509(X509_new_ex(LibContext(), nullptr));
    // Version numbers count from zero, so 2 means X.509 v3, which extensions require. Subject and
    // issuer get the same name, as a self-signed certificate needs.
    if (!x509 || X509_set_version(x509.get(), 2) != 1 || !RandomSerial(x509.get()) ||
        !ASN1_TIME_set(X509_getm_notBefore(x509.get()), std::time(nullptr)) ||
        !ASN1_TIME_set(X509_getm_notAfter(x509.get()), MonthsFromNow(kDigitalIdMonths)) ||
        X509_set_subject_name(x509.get(), name.get()) != 1 || X509_set_issuer_name(x509.get(), name.get()) != 1 ||
        X509_set_pubkey(x509.get(), key.get()) != 1 || !AddUsages(x509.get(), usage))
        return Fail("cannot make the certificate");
    if (!SignSha256(x509.get(), key.get()))
        return Fail("cannot sign the certificate");
    return TakeId(x509.get(), key.get(), out);
}

bool MakeDigitalId(const SubjectFields& subject, const std::string& password, DigitalId& out, IdUsage usage)
{
    // Working on a local ID leaves out unchanged unless the store has taken the certificate and
    // key.
    DigitalId made;
    CertificateStore my;
    if (!CreateSelfSignedId(subject, made, usage) || !my.Open(kStoreMy) ||
        !my.Add(made.certificate, made.key, password))
        return false;
    out = made;
    return true;
}

bool ExportPkcs12(const DigitalId& id, const std::string& password, const std::string& path)
{
    if (id.certificate.IsNull() || id.key.IsNull())
        return Fail("no digital ID to export");
    const std::string name = id.certificate.DisplayName();
    IdPkcs12 p12(PKCS12_create_ex(password.c_str(), name.c_str(), id.key.Data()->pkey, id.certificate.Data()->x509,
                                  nullptr, 0, 0, 0, 0, 0, LibContext(), nullptr));
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!p12 || !bio || i2d_PKCS12_bio(bio.get(), p12.get()) != 1)
        return Fail("cannot make the PKCS#12 file");
    return WriteWholeFile(path, BioText(bio.get()), true);
}

// Goes through reading, parsing, the password check, and storing, each with its own result.
// imported stays empty unless the end is reached.
Pkcs12Result ImportPkcs12(const std::string& path, const std::string& password, CertificateStore& store,
                          DigitalId& imported)
{
    imported = DigitalId();
    std::string bytes;
    if (!ReadPkcs12File(path, bytes)) {
        Fail("cannot read " + path);
        return Pkcs12Result::CannotRead;
    }
    // Made in the layer's context, so the legacy ciphers of older files
    // (RC2) are found.
    PKCS12* made = PKCS12_init_ex(NID_pkcs7_data, LibContext(), nullptr);
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    // Parsing fills the object made above, which keeps its library context. On failure OpenSSL may
    // have freed it and cleared the pointer, or left it alone; freeing made covers both, as
    // freeing null does nothing.
    if (!made || !bio || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !d2i_PKCS12_bio(bio.get(), &made)) {
        PKCS12_free(made);
        Fail(path + " is not a PKCS#12 file");
        return Pkcs12Result::NotPkcs12;
    }
    IdPkcs12 p12(made);
    // An empty password may have been written as none at all.
    const char* pass = password.c_str();
    // The length -1 lets OpenSSL measure the string. A file without a MAC skips this check, so a
    // wrong password shows up in PKCS12_parse instead.
    if (PKCS12_mac_present(p12.get()) && PKCS12_verify_mac(p12.get(), pass, -1) != 1) {
        if (!password.empty() || PKCS12_verify_mac(p12.get(), nullptr, 0) != 1) {
            Fail("the password does not open " + path);
            return Pkcs12Result::WrongPassword;
        }
        // Decryption must use the same form of empty password that the MAC accepted.
        pass = nullptr;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* more = nullptr;
    if (PKCS12_parse(p12.get(), pass, &key, &cert, &more) != 1) {
        Fail("cannot read " + path);
        return Pkcs12Result::WrongPassword;
    }
    // These two own the key and certificate on every return below; the further certificates are
    // released by dropMore, which must be called on each path.
    IdPkey keyHeld(key);
    IdX509 certHeld(cert);
    const auto dropMore = [&] { OPENSSL_sk_pop_free(reinterpret_cast<OPENSSL_STACK*>(more), &IdFreeX509); };
    // The further certificates first, so the ID is what was added last.
    DigitalId last;
    const int count = more ? OPENSSL_sk_num(reinterpret_cast<OPENSSL_STACK*>(more)) : 0;
    for (int i = 0; i < count; ++i) {
        auto* x = static_cast<X509*>(OPENSSL_sk_value(reinterpret_cast<OPENSSL_STACK*>(more), i));
        if (!TakeId(x, nullptr, last) || !store.Add(last.certificate)) {
            dropMore();
            return Pkcs12Result::Failed;
        }
    }
    dropMore();
    // Without a matching key OpenSSL gives no cert and leaves the certificates in more, so last
    // then still holds the final one stored by the loop.
    if (cert) {
        if (!TakeId(cert, key, last))
            return Pkcs12Result::Failed;
        // A key that is missing or belongs to another certificate is not stored; the certificate
        // is then added alone.
        const bool added = last.key.IsNull() || !last.key.Matches(last.certificate)
                               ? store.Add(last.certificate)
                               : store.Add(last.certificate, last.key, password);
        if (!added)
            return Pkcs12Result::Failed;
    }
    if (last.certificate.IsNull()) {
        Fail(path + " holds no certificate");
        return Pkcs12Result::Failed;
    }
    imported = last;
    return Pkcs12Result::Imported;
}

bool ExportPkcs7(const Certificate& cert, const std::string& path)
{
    if (cert.IsNull())
        return Fail("no certificate to export");
    PKCS7* p7 = PKCS7_new_ex(LibContext(), nullptr);
    unsigned char* der = nullptr;
    int n = 0;
    // The certificate travels in a signed-data message without signers, whose content type must
    // still be set. If a step fails, n stays 0 and the error path below is taken.
    if (p7 && PKCS7_set_type(p7, NID_pkcs7_signed) == 1 && PKCS7_content_new(p7, NID_pkcs7_data) == 1 &&
        PKCS7_add_certificate(p7, cert.Data()->x509) == 1)
        n = i2d_PKCS7(p7, &der);
    PKCS7_free(p7);
    if (n <= 0) {
        CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
        return Fail("cannot make the PKCS#7 file");
    }
    // The bytes are copied before the OpenSSL buffer is freed.
    const std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
    CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
    return WriteWholeFile(path, bytes);
}

}  // namespace vq::crypto
