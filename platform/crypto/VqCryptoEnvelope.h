#pragma once
// PKCS#7 (CMS) enveloped data: content encrypted under a fresh content key,
// the key encrypted to each recipient's public key.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoCertificate.h"

namespace vq::crypto {

// Encrypts content for the recipients (at least one) into one DER-encoded
// enveloped-data message, with 128-bit RC4 (OID 1.2.840.113549.3.4) as the
// content cipher, which every reader of certificate-encrypted PDF files opens.
bool MakeEnvelope(const Bytes& content, const std::vector<Certificate>& recipients, Bytes& envelope);

// Opens an enveloped-data message (any content cipher; RC4 also with the NULL
// or absent parameters that other producers write) with the first of the
// digital IDs that is one of its recipients. Only recipients named by an ID's
// issuer and serial number are tried, so a key is never guessed at. False when
// none of the IDs opens it, or the message is malformed (LastErrorText).
bool OpenEnvelope(const Bytes& envelope, const std::vector<DigitalId>& ids, Bytes& content);

// One recipient of an envelope, as the envelope names it: by the issuer and
// serial number of its certificate.
struct EnvelopeRecipient {
    // The certificate's identifier (CertificateIdentifier); 0 for a
    // recipient named another way (by key identifier).
    std::uint32_t identifier = 0;
    // The issuer's common name (else its organization, else its e-mail
    // address); the owner's own name for a self-signed digital ID.
    std::string issuerName;
};

// The recipients of an enveloped-data message, in its order; false
// (LastErrorText) when the bytes are no such message.
bool EnvelopeRecipients(const Bytes& envelope, std::vector<EnvelopeRecipient>& out);

}  // namespace vq::crypto
