#pragma once
// The texts that describe a certificate in the program's and the plug-ins'
// dialogs: one formatter per text, shared by all of them.

#include <cstdint>
#include <string>

#include "platform/crypto/VqCryptoCertificate.h"

namespace vq::crypto {

// "V1", "V2" or "V3"; empty for another version or none.
std::string CertificateVersionText(const Certificate& cert);
// A moment as "year/day/month hour:minute:second" in local time, each
// number without leading zeros.
std::string CertificateTimeText(std::int64_t secondsSince1970);
std::string CertificateValidFromText(const Certificate& cert);
std::string CertificateValidToText(const Certificate& cert);
// "CN=.., C=.., E=.., O=.., OU=.." of the issuer, empty parts left empty.
std::string CertificateIssuerText(const Certificate& cert);
// "2048-bit RSA" for an RSA key, "Other algorithm." for anything else.
std::string CertificateAlgorithmText(const Certificate& cert);
// The key usage bits by name, each followed by ", ".
std::string CertificateKeyUsageText(const Certificate& cert);
std::string KeyUsageText(std::uint8_t bits);
// What the key may be used for in documents: "encrypt document, " for data
// encipherment, then "sign document, " for digital signatures; empty for
// neither or without a key usage.
std::string CertificateUsageText(const Certificate& cert);
std::string UsageText(std::uint8_t bits);
// The serial number's bytes, least significant first, in lower-case
// hexadecimal without leading zeros, separated by blanks.
std::string CertificateSerialText(const Certificate& cert);
std::string SerialText(const Bytes& mostSignificantFirst);
// The MD5 or SHA-1 digest of the certificate's DER bytes, each byte in
// upper-case hexadecimal right-aligned in three characters (" 5", " AB");
// empty for a null certificate.
std::string CertificateMd5Text(const Certificate& cert);
std::string CertificateSha1Text(const Certificate& cert);
std::string ThumbprintText(const Bytes& digest);

}  // namespace vq::crypto
