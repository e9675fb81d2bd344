#pragma once
// Digital IDs made and moved: a self-signed certificate with its key made in
// this process, PKCS#12 files (an ID with its key under a password) written
// and read, and one certificate written as a PKCS#7 file.

#include <string>

#include "platform/crypto/VqCryptoCertificate.h"

namespace vq::crypto {

class CertificateStore;

// The person a new digital ID names. Each field goes into the subject as
// its own attribute, whatever characters it holds; an empty field is left
// out. country is the two-letter code.
struct SubjectFields {
    std::string commonName;
    std::string email;
    std::string organizationUnit;
    std::string organization;
    std::string country;
    std::string locality;
};

// How long a new digital ID is valid, from the moment it is made.
inline constexpr int kDigitalIdMonths = 60;
// The size of a new digital ID's RSA key.
inline constexpr int kDigitalIdKeyBits = 2048;

// What a new digital ID is for; its certificate says so in its key usage
// and extended key usage, so that other programs use it for that alone.
enum class IdUsage {
    kSignAndEncrypt,  // digital signature, key and data encipherment; e-mail protection, document signing
    kSign,            // digital signature; e-mail protection, document signing
    kEncrypt,         // key and data encipherment; e-mail protection
};

// The extended key usages a new digital ID may carry.
inline constexpr const char* kEkuEmailProtection = "1.3.6.1.5.5.7.3.4";
inline constexpr const char* kEkuDocumentSigning = "1.3.6.1.5.5.7.3.36";

// Makes a self-signed digital ID: an RSA key of kDigitalIdKeyBits, the
// subject as issuer, a random serial number, valid from now for
// kDigitalIdMonths, with the key usages of usage. False (LastErrorText)
// when a field cannot be a name attribute (no common name, a country that
// is not two letters, an e-mail address outside ASCII) or the key or
// certificate cannot be made.
bool CreateSelfSignedId(const SubjectFields& subject, DigitalId& out, IdUsage usage = IdUsage::kSignAndEncrypt);
// The same, then kept with its key in the store "MY", the key encrypted
// under password; false when either step fails, with nothing kept.
bool MakeDigitalId(const SubjectFields& subject, const std::string& password, DigitalId& out,
                   IdUsage usage = IdUsage::kSignAndEncrypt);

// Writes the ID with its key as a PKCS#12 file protected by password
// (OpenSSL's defaults: AES-256 and PBKDF2, a SHA-256 MAC), named by the
// certificate's display name. The file is written whole or not at all, and
// is readable by its owner alone (mode 0600), also where it replaces a file
// that others could read.
bool ExportPkcs12(const DigitalId& id, const std::string& password, const std::string& path);

enum class Pkcs12Result {
    Imported,
    CannotRead,     // the file cannot be read
    NotPkcs12,      // the bytes are not a PKCS#12 file
    WrongPassword,  // the password does not open it
    Failed,         // it opened but holds no certificate, or storing failed
};

// Reads a PKCS#12 file, the older RC2 and 3DES ones too, and keeps its
// certificate with its key (encrypted under the file's password), and any
// further certificates it carries, in store. imported is the ID (the certificate with the key; the last
// certificate when no key came with the file). Importing a file again adds
// nothing.
Pkcs12Result ImportPkcs12(const std::string& path, const std::string& password, CertificateStore& store,
                          DigitalId& imported);

// Writes one certificate as a DER PKCS#7 "certs-only" file (".p7b"),
// whole or not at all.
bool ExportPkcs7(const Certificate& cert, const std::string& path);

}  // namespace vq::crypto
