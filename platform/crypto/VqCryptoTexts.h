#pragma once
// The texts that describe a certificate in the program's and the plug-ins'
// dialogs: one formatter per text, shared by all of them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoCertificate.h"

namespace vq::crypto {

// "V1", "V2" or "V3"; empty for another version or none.
std::string CertificateVersionText(const Certificate& cert);
// A moment in local time as the program shows dates everywhere:
// "2026/12/15 09:05:00" (year/month/day, two digits a field).
std::string CertificateTimeText(std::int64_t secondsSince1970);
std::string CertificateValidFromText(const Certificate& cert);
std::string CertificateValidToText(const Certificate& cert);
// "CN=.., C=.., E=.., O=.., OU=.." of the issuer, naming only the parts
// the issuer has.
std::string CertificateIssuerText(const Certificate& cert);
// "2048-bit RSA" for an RSA key, "Other algorithm." for anything else.
std::string CertificateAlgorithmText(const Certificate& cert);
// The key usage bits by name, each followed by ", ".
std::string CertificateKeyUsageText(const Certificate& cert);
std::string KeyUsageText(std::uint8_t bits);
// What the certificate may be used for, from its key usage and extended key
// usages, joined by ", ": "Digital signatures, Encrypting files, E-mail
// protection, Document signing" for a digital ID made for both; "Any use"
// for a certificate that limits neither; empty for a null certificate.
std::string CertificateUsageText(const Certificate& cert);
// The same from the key usage bits (hasKeyUsage false: no key usage
// extension) and the extended key usages' dotted OIDs.
std::string UsageText(bool hasKeyUsage, std::uint8_t bits, const std::vector<std::string>& extendedUsages);
// The serial number's bytes in their order, most significant first, two
// lower-case hexadecimal digits each, separated by blanks ("01 0a").
std::string CertificateSerialText(const Certificate& cert);
std::string SerialText(const Bytes& mostSignificantFirst);
// The MD5 or SHA-1 digest of the certificate's DER bytes, each byte as two
// upper-case hexadecimal digits, separated by blanks ("05 AB 0B"); empty for
// a null certificate.
std::string CertificateMd5Text(const Certificate& cert);
std::string CertificateSha1Text(const Certificate& cert);
std::string ThumbprintText(const Bytes& digest);

}  // namespace vq::crypto
