#pragma once
// The public-key security handler (filter "Adobe.PubSec", sub-filters
// "adbe.pkcs7.s4" for RC4 and "adbe.pkcs7.s5" for AES-128 through a crypt
// filter): a document is encrypted for recipients, each holding a
// certificate, and opened by whoever holds the private key of one of them.
//
// The file key is the SHA-1 of a 20-byte seed, every recipient envelope in
// order and, when metadata stays in plain, four 0xFF bytes; its first n bytes
// are the key. Each recipient's envelope is a PKCS#7 enveloped-data message
// holding the seed and that recipient's permissions (24 bytes).
//
// Certificates come from the stores "MY" (the user's own, with private keys,
// which open envelopes) and "Velto5Trusted" (other people's), and are named by
// the suite's certificate identifier (platform/crypto/VqCryptoCertificate.h).
//
// Each handler keeps its own recipients: setting them for one document never
// touches another.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/cos/security/CVqSecurity.h"
#include "platform/crypto/VqCryptoStore.h"

class CVqCertificateSecurity : public CVqSecurity {
public:
    // The revision written into every dictionary of this handler.
    static constexpr ASInt32 kWrittenRevision = 0x2001D;
    static constexpr std::size_t kSeedLength = 20;
    // The seed, then the permissions as four bytes, low byte first.
    static constexpr std::size_t kEnvelopeContentLength = 24;

    // One chosen recipient: the certificate identifier and the permissions
    // that recipient's envelope grants.
    struct Recipient {
        ASUns32 identifier = 0;
        ASInt32 permissions = -1;
    };

    // Opens the two certificate stores and draws the seed from the system's
    // secure generator. Raises "Certificate security: cannot initialize
    // cryptoghrapic provider" or "Certificate security: Cannot obtain storage
    // of certificates" (kVqErrInternalError) when they cannot be had.
    CVqCertificateSecurity();
    ~CVqCertificateSecurity() override = default;

    // Null dictionary: a blank record (VqASMemAlloc; the caller frees it).
    // Otherwise the handler's record when one of the read recipients opens
    // with a key of "MY", or may open once the password of a digital ID kept
    // under one is given (NeedsKeyPassword), else null.
    StdSecurityData* NewSecurityData(CosDoc doc, CosObj encryptDict) override;
    // Takes the caller's method, key length n, EncryptMetadata and P for the
    // next save. Raises "Certificate security: unsupported version of pdf"
    // (kVqErrCosEncryptionNotSupported) below PDF 1.3.
    void SetSecurityData(CosDoc doc, const StdSecurityData* data) override;
    // Builds the envelopes of the chosen recipients (or keeps the read ones)
    // and writes the dictionary of the record's method. Raises "Undefined
    // operation on document" when there is no recipient to write, and
    // "Certificate security: calling of EnvelopData() failed" (code 0) when no
    // envelope can be built.
    void FillEncryptDict(CosDoc doc, CosObj dict) override;
    void NormalizePermissions() override;
    // The file key, n, and the method code 4 for AES or 3 for RC4.
    void GetCryptKey(CosDoc doc, const ASUns8** key, ASInt32* length, ASInt32* method) override;
    ASInt32 GetPermissions() override;
    ASInt16 CheckPermission(ASInt32 objectType, ASInt32 operation) override;
    // Reads Length, R, EncryptMetadata, the method and the Recipients; the ID
    // is not used. Raises "Access error" when Recipients is missing and "No
    // recipients defined" when it is null or empty (kVqErrInternalError).
    void OpenEncryptDict(const ASUns8* id, ASInt32 idLength, CosObj encryptDict) override;
    // n of the record, so that a reader shortens RC4 object keys as the file's
    // Length asks.
    ASInt32 GetKeyLength() override;
    // The atom "PubSec".
    ASAtom GetHandlerName() override;
    // Replaces this handler's recipients with the cab's entries: each key a
    // certificate identifier in decimal, each int value the permissions (-1
    // for a value that is not an int). A new recipient list gets a new seed,
    // so that people taken off the list cannot work out the new key.
    void SetCertificates(ASCab certificates) override;
    StdSecurityData* GetSecurityData() override;
    // The 16-byte object key in a zeroed 48-byte VqASMemAlloc block that the
    // caller frees. Raises "Certificate security: you must call EvelopData as
    // first." when there are no recipients to make the file key from.
    ASUns8* GetObjectKey(ASUns32 number, ASUns32 generation, ASInt32 method) override;
    ASInt32 GetCryptMethod() override;
    // Tries the read recipients in order with the digital IDs of "MY" whose
    // keys are at hand; the first that opens gives the seed and the
    // permissions. 1 at once when the handler's state was put back
    // (keep-passwords word 1).
    ASBool OpenEnvelope() override;
    // With the envelope open, 1. Otherwise the password is tried on the
    // locked keys of the read recipients' digital IDs: 1 when one opens and
    // so does the envelope, else 0.
    ASInt32 Authorize(CosDoc doc, ASInt32 kind, const char* password) override;
    // Whether the envelope stays shut only for want of the password of a
    // digital ID of "MY" that it names as a recipient.
    bool NeedsKeyPassword() const;
    std::vector<ASUns8> SaveState() const override;
    bool LoadState(const ASUns8* bytes, std::size_t size) override;

    // This handler's recipients, in ascending order of identifier.
    const std::vector<Recipient>& Recipients() const { return recipients_; }
    // The Recipients strings read from the file, in order.
    const std::vector<std::vector<ASUns8>>& ReadRecipients() const { return readRecipients_; }
    // The envelopes built for the chosen recipients, in list order.
    const std::vector<std::vector<ASUns8>>& BuiltEnvelopes() const { return builtEnvelopes_; }

    // Whom the read recipients name, once each: the display names of the
    // certificates the stores hold, then "a digital ID issued by" the issuer
    // an envelope gives for the others, each group in alphabetical order.
    // Recipients named neither way are left out.
    std::vector<std::string> RecipientNames() const;

private:
    // The certificates of "MY" whose keys are locked and that the read
    // recipients name.
    std::vector<vq::crypto::Certificate> LockedRecipients() const;
    // Builds one envelope per chosen recipient whose identifier names exactly
    // one certificate; a recipient that names none or two is reported and
    // left out. False when no envelope could be built.
    bool EnvelopData();
    // The file key: made when first asked for after its inputs changed.
    const std::vector<ASUns8>& ComputeSeedKey();
    void ForgetKey() { key_.clear(); }
    // The envelopes the key and the dictionary are made from: the built ones,
    // else the read ones.
    const std::vector<std::vector<ASUns8>>& KeyRecipients() const;
    // The seed inside those envelopes: the seed of the opened envelope for the
    // read ones, so that choosing new recipients never breaks the key with
    // which the open document is still read.
    const ASUns8* KeySeed() const;
    ASInt32 KeyLength() const;

    ASInt32 permissions_ = 0;  // the permissions of the opened envelope, or of the record
    vq::crypto::CertificateStore my_;
    vq::crypto::CertificateStore trusted_;
    StdSecurityData data_;
    std::vector<ASUns8> key_;  // empty until made
    std::vector<std::vector<ASUns8>> readRecipients_;
    std::array<ASUns8, kEnvelopeContentLength> openedEnvelope_ = {};
    std::vector<std::vector<ASUns8>> builtEnvelopes_;
    // Set when the recipients changed since the envelopes were built, so that
    // saving twice writes the same envelopes (and so the same key).
    bool envelopesStale_ = false;
    // The seed of the envelopes to build: drawn at construction and for each
    // new recipient list, taken from the envelope that opened.
    std::array<ASUns8, kSeedLength> seed_ = {};
    std::vector<Recipient> recipients_;
};
