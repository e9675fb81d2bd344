#pragma once
// PKCS#7 (CMS) enveloped data: content encrypted under a fresh content key,
// the key encrypted to each recipient's public key.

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

}  // namespace vq::crypto
