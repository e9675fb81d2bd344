#pragma once
// Certificates and private keys, held as opaque shared values so that no
// header of the cryptographic library reaches the callers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vq::crypto {

using Bytes = std::vector<std::uint8_t>;

struct CertificateData;
struct PrivateKeyData;

// An X.509 certificate. Immutable; copies share the parsed certificate. A
// default-made certificate is empty (IsNull) and every query on it gives an
// empty or zero answer.
class Certificate {
public:
    Certificate() = default;

    // Parse one certificate; false (LastErrorText) when the bytes hold none.
    static bool FromDer(const void* der, std::size_t n, Certificate& out);
    // The first certificate of a PEM text.
    static bool FromPem(const std::string& pem, Certificate& out);

    bool IsNull() const { return !data_; }
    const Bytes& Der() const;
    std::string Pem() const;
    // SHA-1 of the DER bytes, as 40 lower-case hex digits: names the file of a
    // stored certificate, and tells two certificates apart.
    std::string Fingerprint() const;
    // Names in the one-line form "CN=Alice,O=Example" (RFC 2253).
    std::string SubjectText() const;
    std::string IssuerText() const;
    // The serial number's magnitude, most significant byte first.
    Bytes SerialNumber() const;
    // The shared identifier of the certificate (CertificateIdentifier).
    std::uint32_t Identifier() const;
    // The version field as stored: 0 for V1, 1 for V2, 2 for V3.
    long Version() const;
    // The validity period in seconds since 1970 (UTC); false when the
    // certificate's times cannot be read.
    bool Validity(std::int64_t& notBefore, std::int64_t& notAfter) const;
    // The text of the first issuer attribute with the dotted OID
    // ("2.5.4.3" common name); empty when the issuer has none.
    std::string IssuerAttribute(const char* oid) const;
    // The subject's common name, or the whole subject line without one.
    std::string DisplayName() const;
    // The public key's algorithm as a dotted OID ("1.2.840.113549.1.1.1"
    // RSA) and its size in bits.
    std::string PublicKeyAlgorithm() const;
    int PublicKeyBits() const;
    // The first byte of the key usage extension (0x80 digital signature ..
    // 0x02 CRL sign); false when the certificate has no key usage.
    bool KeyUsage(std::uint8_t& bits) const;
    // The extended key usages as dotted OIDs, in the certificate's order;
    // empty when it has none.
    std::vector<std::string> ExtendedKeyUsages() const;

    bool operator==(const Certificate& other) const { return Der() == other.Der(); }

    // For the layer's own sources.
    const std::shared_ptr<const CertificateData>& Data() const { return data_; }

private:
    std::shared_ptr<const CertificateData> data_;
};

// Every certificate of a file's bytes: PEM (one or more certificates, or a
// PKCS#7 "certs-only" block), a DER certificate, or DER PKCS#7 SignedData.
// False (LastErrorText) when the bytes hold no certificate.
bool ReadCertificates(const std::string& bytes, std::vector<Certificate>& out);

// The one identifier by which the whole suite names a certificate (recipient
// lists, settings, cab keys): the first four bytes, big-endian, of the SHA-1
// digest of the DER encoding of the issuer name followed by the DER encoding
// of the serial number. Issuer and serial number together name a certificate
// uniquely, so a collision is a 2^-32 chance rather than a rule; look-ups
// still refuse one (VqCryptoStore.h). 0 for a null certificate.
std::uint32_t CertificateIdentifier(const Certificate& cert);

// A private key. Immutable; copies share the parsed key.
class PrivateKey {
public:
    PrivateKey() = default;

    // A PEM private key (PKCS#8 or the traditional form), not encrypted.
    static bool FromPem(const std::string& pem, PrivateKey& out);
    // A PEM private key encrypted under password; false (LastErrorText) for
    // a wrong password or no key.
    static bool FromEncryptedPem(const std::string& pem, const std::string& password, PrivateKey& out);
    // Whether PEM text holds an encrypted private key.
    static bool IsEncryptedPem(const std::string& pem);

    bool IsNull() const { return !data_; }
    // Unencrypted PKCS#8 PEM: for handing over in memory, never for a file.
    std::string Pem() const;
    // PKCS#8 PEM encrypted under password (AES-256-CBC, key from PBKDF2),
    // the form a key is kept in at rest; empty on failure.
    std::string EncryptedPem(const std::string& password) const;
    // Whether this key is the private half of the certificate's public key.
    bool Matches(const Certificate& cert) const;

    const std::shared_ptr<const PrivateKeyData>& Data() const { return data_; }

private:
    std::shared_ptr<const PrivateKeyData> data_;
};

// A certificate together with its private key: what opens an envelope.
struct DigitalId {
    Certificate certificate;
    PrivateKey key;
};

}  // namespace vq::crypto
