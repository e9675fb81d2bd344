#pragma once
// The crypto layer's own view of OpenSSL; included only by the sources of
// platform/crypto, so the library's headers never reach the rest of the suite.

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/crypto/VqCryptoCertificate.h"

namespace vq::crypto {

// OpenSSL is loaded when the layer is first used, not with the core: its
// loading and relocation cost every process that opens a file several
// times what drawing a page of plain text does, and only certificates and
// envelopes need it. The address of one of its functions, or null when the
// library cannot be loaded.
void* OpenSslSymbol(const char* name);

template <class F>
struct OpenSslFunction;

template <class R, class... A>
struct OpenSslFunction<R (*)(A...)> {
    // Without the library every call fails as OpenSSL reports failure:
    // zero or null, and an empty error queue.
    static R Missing(A...)
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
    static R (*Get(const char* name))(A...)
    {
        void* p = OpenSslSymbol(name);
        return p ? reinterpret_cast<R (*)(A...)>(p) : &Missing;
    }
};

}  // namespace vq::crypto

// Each OpenSSL function the layer calls, through OpenSslSymbol; the name
// inside its own macro is not replaced again, so decltype sees the
// library's declaration.
#define VQ_OPENSSL(name)                                                                                  \
    ([] {                                                                                                 \
        static const auto f = ::vq::crypto::OpenSslFunction<decltype(&::name)>::Get(#name);               \
        return f;                                                                                         \
    }())
#define ASN1_BIT_STRING_free VQ_OPENSSL(ASN1_BIT_STRING_free)
#define ASN1_BIT_STRING_new VQ_OPENSSL(ASN1_BIT_STRING_new)
#define ASN1_BIT_STRING_set_bit VQ_OPENSSL(ASN1_BIT_STRING_set_bit)
#define ASN1_OBJECT_free VQ_OPENSSL(ASN1_OBJECT_free)
#define ASN1_STRING_get0_data VQ_OPENSSL(ASN1_STRING_get0_data)
#define ASN1_STRING_length VQ_OPENSSL(ASN1_STRING_length)
#define ASN1_STRING_to_UTF8 VQ_OPENSSL(ASN1_STRING_to_UTF8)
#define ASN1_TIME_set VQ_OPENSSL(ASN1_TIME_set)
#define ASN1_TIME_to_tm VQ_OPENSSL(ASN1_TIME_to_tm)
#define BIO_ctrl VQ_OPENSSL(BIO_ctrl)
#define BIO_free VQ_OPENSSL(BIO_free)
#define BIO_new VQ_OPENSSL(BIO_new)
#define BIO_new_mem_buf VQ_OPENSSL(BIO_new_mem_buf)
#define BIO_s_mem VQ_OPENSSL(BIO_s_mem)
#define BN_bin2bn VQ_OPENSSL(BN_bin2bn)
#define BN_free VQ_OPENSSL(BN_free)
#define BN_to_ASN1_INTEGER VQ_OPENSSL(BN_to_ASN1_INTEGER)
#define CMS_ContentInfo_free VQ_OPENSSL(CMS_ContentInfo_free)
#define CMS_ContentInfo_new_ex VQ_OPENSSL(CMS_ContentInfo_new_ex)
#define CMS_RecipientInfo_ktri_get0_signer_id VQ_OPENSSL(CMS_RecipientInfo_ktri_get0_signer_id)
#define CMS_RecipientInfo_type VQ_OPENSSL(CMS_RecipientInfo_type)
#define CMS_decrypt VQ_OPENSSL(CMS_decrypt)
#define CMS_encrypt_ex VQ_OPENSSL(CMS_encrypt_ex)
#define CMS_get0_RecipientInfos VQ_OPENSSL(CMS_get0_RecipientInfos)
#define CMS_get0_type VQ_OPENSSL(CMS_get0_type)
#define CRYPTO_free VQ_OPENSSL(CRYPTO_free)
#define ERR_clear_error VQ_OPENSSL(ERR_clear_error)
#define ERR_error_string_n VQ_OPENSSL(ERR_error_string_n)
#define ERR_get_error VQ_OPENSSL(ERR_get_error)
#define EVP_CIPHER_fetch VQ_OPENSSL(EVP_CIPHER_fetch)
#define EVP_CIPHER_free VQ_OPENSSL(EVP_CIPHER_free)
#define EVP_DigestFinal_ex VQ_OPENSSL(EVP_DigestFinal_ex)
#define EVP_DigestInit_ex VQ_OPENSSL(EVP_DigestInit_ex)
#define EVP_DigestSignInit_ex VQ_OPENSSL(EVP_DigestSignInit_ex)
#define EVP_DigestUpdate VQ_OPENSSL(EVP_DigestUpdate)
#define EVP_MD_CTX_free VQ_OPENSSL(EVP_MD_CTX_free)
#define EVP_MD_CTX_new VQ_OPENSSL(EVP_MD_CTX_new)
#define EVP_MD_fetch VQ_OPENSSL(EVP_MD_fetch)
#define EVP_MD_free VQ_OPENSSL(EVP_MD_free)
#define EVP_PKEY_CTX_free VQ_OPENSSL(EVP_PKEY_CTX_free)
#define EVP_PKEY_CTX_new_from_name VQ_OPENSSL(EVP_PKEY_CTX_new_from_name)
#define EVP_PKEY_CTX_set_rsa_keygen_bits VQ_OPENSSL(EVP_PKEY_CTX_set_rsa_keygen_bits)
#define EVP_PKEY_free VQ_OPENSSL(EVP_PKEY_free)
#define EVP_PKEY_generate VQ_OPENSSL(EVP_PKEY_generate)
#define EVP_PKEY_get_bits VQ_OPENSSL(EVP_PKEY_get_bits)
#define EVP_PKEY_keygen_init VQ_OPENSSL(EVP_PKEY_keygen_init)
#define OBJ_obj2nid VQ_OPENSSL(OBJ_obj2nid)
#define OBJ_obj2txt VQ_OPENSSL(OBJ_obj2txt)
#define OBJ_txt2obj VQ_OPENSSL(OBJ_txt2obj)
#define OPENSSL_sk_free VQ_OPENSSL(OPENSSL_sk_free)
#define OPENSSL_sk_new_null VQ_OPENSSL(OPENSSL_sk_new_null)
#define OPENSSL_sk_num VQ_OPENSSL(OPENSSL_sk_num)
#define OPENSSL_sk_pop_free VQ_OPENSSL(OPENSSL_sk_pop_free)
#define OPENSSL_sk_push VQ_OPENSSL(OPENSSL_sk_push)
#define OPENSSL_sk_value VQ_OPENSSL(OPENSSL_sk_value)
#define OSSL_LIB_CTX_free VQ_OPENSSL(OSSL_LIB_CTX_free)
#define OSSL_LIB_CTX_new VQ_OPENSSL(OSSL_LIB_CTX_new)
#define OSSL_PROVIDER_load VQ_OPENSSL(OSSL_PROVIDER_load)
#define OSSL_PROVIDER_unload VQ_OPENSSL(OSSL_PROVIDER_unload)
#define PEM_read_bio_PKCS7 VQ_OPENSSL(PEM_read_bio_PKCS7)
#define PEM_read_bio_PrivateKey_ex VQ_OPENSSL(PEM_read_bio_PrivateKey_ex)
#define PEM_read_bio_X509 VQ_OPENSSL(PEM_read_bio_X509)
#define PEM_write_bio_PKCS8PrivateKey VQ_OPENSSL(PEM_write_bio_PKCS8PrivateKey)
#define PEM_write_bio_X509 VQ_OPENSSL(PEM_write_bio_X509)
#define PKCS12_create_ex VQ_OPENSSL(PKCS12_create_ex)
#define PKCS12_free VQ_OPENSSL(PKCS12_free)
#define PKCS12_init_ex VQ_OPENSSL(PKCS12_init_ex)
#define PKCS12_mac_present VQ_OPENSSL(PKCS12_mac_present)
#define PKCS12_parse VQ_OPENSSL(PKCS12_parse)
#define PKCS12_verify_mac VQ_OPENSSL(PKCS12_verify_mac)
#define PKCS7_add_certificate VQ_OPENSSL(PKCS7_add_certificate)
#define PKCS7_content_new VQ_OPENSSL(PKCS7_content_new)
#define PKCS7_free VQ_OPENSSL(PKCS7_free)
#define PKCS7_new_ex VQ_OPENSSL(PKCS7_new_ex)
#define PKCS7_set_type VQ_OPENSSL(PKCS7_set_type)
#define RAND_bytes_ex VQ_OPENSSL(RAND_bytes_ex)
#define X509_NAME_ENTRY_get_data VQ_OPENSSL(X509_NAME_ENTRY_get_data)
#define X509_NAME_add_entry_by_NID VQ_OPENSSL(X509_NAME_add_entry_by_NID)
#define X509_NAME_free VQ_OPENSSL(X509_NAME_free)
#define X509_NAME_get_entry VQ_OPENSSL(X509_NAME_get_entry)
#define X509_NAME_get_index_by_OBJ VQ_OPENSSL(X509_NAME_get_index_by_OBJ)
#define X509_NAME_new VQ_OPENSSL(X509_NAME_new)
#define X509_NAME_print_ex VQ_OPENSSL(X509_NAME_print_ex)
#define X509_PUBKEY_get0_param VQ_OPENSSL(X509_PUBKEY_get0_param)
#define X509_add1_ext_i2d VQ_OPENSSL(X509_add1_ext_i2d)
#define X509_check_private_key VQ_OPENSSL(X509_check_private_key)
#define X509_free VQ_OPENSSL(X509_free)
#define X509_get0_notAfter VQ_OPENSSL(X509_get0_notAfter)
#define X509_get0_notBefore VQ_OPENSSL(X509_get0_notBefore)
#define X509_get0_pubkey VQ_OPENSSL(X509_get0_pubkey)
#define X509_get0_serialNumber VQ_OPENSSL(X509_get0_serialNumber)
#define X509_get_X509_PUBKEY VQ_OPENSSL(X509_get_X509_PUBKEY)
#define X509_get_ext_d2i VQ_OPENSSL(X509_get_ext_d2i)
#define X509_get_extension_flags VQ_OPENSSL(X509_get_extension_flags)
#define X509_get_issuer_name VQ_OPENSSL(X509_get_issuer_name)
#define X509_get_key_usage VQ_OPENSSL(X509_get_key_usage)
#define X509_get_serialNumber VQ_OPENSSL(X509_get_serialNumber)
#define X509_get_subject_name VQ_OPENSSL(X509_get_subject_name)
#define X509_get_version VQ_OPENSSL(X509_get_version)
#define X509_getm_notAfter VQ_OPENSSL(X509_getm_notAfter)
#define X509_getm_notBefore VQ_OPENSSL(X509_getm_notBefore)
#define X509_new_ex VQ_OPENSSL(X509_new_ex)
#define X509_set_issuer_name VQ_OPENSSL(X509_set_issuer_name)
#define X509_set_pubkey VQ_OPENSSL(X509_set_pubkey)
#define X509_set_subject_name VQ_OPENSSL(X509_set_subject_name)
#define X509_set_version VQ_OPENSSL(X509_set_version)
#define X509_sign_ctx VQ_OPENSSL(X509_sign_ctx)
#define d2i_CMS_bio VQ_OPENSSL(d2i_CMS_bio)
#define d2i_PKCS12_bio VQ_OPENSSL(d2i_PKCS12_bio)
#define d2i_PKCS7 VQ_OPENSSL(d2i_PKCS7)
#define d2i_X509 VQ_OPENSSL(d2i_X509)
#define i2d_ASN1_INTEGER VQ_OPENSSL(i2d_ASN1_INTEGER)
#define i2d_CMS_bio VQ_OPENSSL(i2d_CMS_bio)
#define i2d_PKCS12_bio VQ_OPENSSL(i2d_PKCS12_bio)
#define i2d_PKCS7 VQ_OPENSSL(i2d_PKCS7)
#define i2d_X509 VQ_OPENSSL(i2d_X509)
#define i2d_X509_NAME VQ_OPENSSL(i2d_X509_NAME)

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

// Writes bytes to path through a temporary file of the same folder (mode
// 0600) and a rename, so an old file is replaced only once the new one is
// whole. A file holding a private key (secret) is its owner's alone (0600),
// also where it replaces a file that others could read.
bool WriteWholeFile(const std::string& path, const std::string& bytes, bool secret = false);

// The text of the first attribute with the dotted OID of a name; empty
// when the name has none.
std::string NameAttributeText(const X509_NAME* name, const char* oid);
// The suite's certificate identifier (CertificateIdentifier) of an issuer
// and a serial number, wherever they come from; 0 when they cannot be
// encoded.
std::uint32_t IssuerSerialIdentifier(const X509_NAME* issuer, const ASN1_INTEGER* serial);

}  // namespace vq::crypto
