/*
 * Turns the fields of a certificate into display strings. Several functions that take a
 * certificate only fetch a field and hand it to a formatter working on raw values (times, usage
 * bits, bytes), so the same wording can be had without a certificate. Nothing is kept between
 * calls apart from constant tables, so the order of calls does not matter. Failure is reported as
 * an empty string, with no reason given.
 */
#include "platform/crypto/VqCryptoTexts.h"

#include <algorithm>
#include <cstdio>

#include "platform/crypto/VqCryptoDigest.h"
#include "platform/sys/VqSysLocalTime.h"

namespace vq::crypto {

std::string CertificateVersionText(const Certificate& cert)
{
    const long v = cert.Version();
    // The encoded version counts from zero, so 0 gives "V1" and 2 gives "V3".
    return !cert.IsNull() && v >= 0 && v <= 2 ? "V" + std::to_string(v + 1) : std::string();
}

std::string CertificateTimeText(std::int64_t seconds)
{
    vq::sys::LocalTime local;
    if (!vq::sys::LocalTimeAt(seconds, local))
        return std::string();
    char text[64];
    // Only the year is unpadded and may have any width; it is widened to long long to match %lld
    // whatever its own type.
    std::snprintf(text, sizeof text, "%lld/%02d/%02d %02d:%02d:%02d", static_cast<long long>(local.year),
                  local.month, local.day, local.hour, local.minute, local.second);
    return text;
}

std::string CertificateValidFromText(const Certificate& cert)
{
    std::int64_t from = 0, to = 0;
    // An empty result means either that the validity could not be read or that the time has no
    // local form.
    return cert.Validity(from, to) ? CertificateTimeText(from) : std::string();
}

std::string CertificateValidToText(const Certificate& cert)
{
    std::int64_t from = 0, to = 0;
    return cert.Validity(from, to) ? CertificateTimeText(to) : std::string();
}

std::string CertificateIssuerText(const Certificate& cert)
{
    if (cert.IsNull())
        return std::string();
    // The table's order is the order shown, whatever order the issuer's name uses. With only O and
    // CN present, the text is "CN=.., O=..".
    static constexpr struct {
        const char* label;
        const char* oid;
    } kParts[] = {{"CN=", "2.5.4.3"},  {"C=", "2.5.4.6"},   {"E=", "1.2.840.113549.1.9.1"},
                  {"O=", "2.5.4.10"}, {"OU=", "2.5.4.11"}};
    std::string text;
    for (const auto& part : kParts) {
        const std::string value = cert.IssuerAttribute(part.oid);
        if (value.empty())
            continue;
        text += (text.empty() ? "" : ", ") + std::string(part.label) + value;
    }
    return text;
}

std::string CertificateAlgorithmText(const Certificate& cert)
{
    if (cert.IsNull())
        return std::string();
    // This identifier is rsaEncryption. A key marked with another one, RSASSA-PSS included, falls
    // through to the general text.
    if (cert.PublicKeyAlgorithm() == "1.2.840.113549.1.1.1")
        return std::to_string(cert.PublicKeyBits()) + "-bit RSA";
    return "Other algorithm.";
}

std::string KeyUsageText(std::uint8_t bits)
{
    // Names come out in table order, which is alphabetical and not by bit value: 0x30 gives the
    // data encipherment name before the key encipherment one. Bit 0x01 has no entry and adds
    // nothing.
    static constexpr struct {
        std::uint8_t bit;
        const char* text;
    } kNames[] = {
        {0x10, "CERT_DATA_ENCIPHERMENT_KEY_USAGE, "}, {0x80, "CERT_DIGITAL_SIGNATURE_KEY_USAGE, "},
        {0x08, "CERT_KEY_AGREEMENT_KEY_USAGE, "},     {0x04, "CERT_KEY_CERT_SIGN_KEY_USAGE, "},
        {0x20, "CERT_KEY_ENCIPHERMENT_KEY_USAGE, "},  {0x40, "CERT_NON_REPUDIATION_KEY_USAGE, "},
        {0x02, "CERT_OFFLINE_CRL_SIGN_KEY_USAGE, "},
    };
    std::string text;
    for (const auto& n : kNames)
        if (bits & n.bit)
            text += n.text;
    return text;
}

std::string CertificateKeyUsageText(const Certificate& cert)
{
    std::uint8_t bits = 0;
    return cert.KeyUsage(bits) ? KeyUsageText(bits) : std::string();
}

std::string UsageText(bool hasKeyUsage, std::uint8_t bits, const std::vector<std::string>& extendedUsages)
{
    // Key usage bits: 0x80 digital signature, 0x40 non-repudiation, 0x20 key
    // encipherment, 0x10 data encipherment.
    static constexpr struct {
        const char* oid;
        const char* text;
    } kExtended[] = {
        {"1.3.6.1.5.5.7.3.4", "E-mail protection"},      {"1.3.6.1.5.5.7.3.36", "Document signing"},
        {"1.3.6.1.5.5.7.3.1", "Server authentication"},  {"1.3.6.1.5.5.7.3.2", "Client authentication"},
        {"1.3.6.1.5.5.7.3.3", "Code signing"},           {"1.3.6.1.5.5.7.3.8", "Time stamping"},
        {"2.5.29.37.0", "Any use"},
    };
    std::vector<std::string> parts;
    // Either bit of a pair is enough, and 0xC0 together still adds the phrase once. The bits count
    // only when the extension is present.
    if (hasKeyUsage && (bits & 0xC0))
        parts.emplace_back("Digital signatures");
    if (hasKeyUsage && (bits & 0x30))
        parts.emplace_back("Encrypting files");
    for (const std::string& oid : extendedUsages) {
        // An identifier missing from the table is shown in its dotted form.
        std::string text = oid;
        for (const auto& e : kExtended)
            if (oid == e.oid)
                text = e.text;
        // Comparing the texts drops a repeated usage while keeping the first one's place.
        if (std::find(parts.begin(), parts.end(), text) == parts.end())
            parts.push_back(text);
    }
    // This tests the inputs, not parts: a key usage of 0x04 alone leaves parts empty yet is a
    // limit, so it gives an empty string instead of "Any use".
    if (!hasKeyUsage && extendedUsages.empty())
        return "Any use";
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : ", ") + part;
    return joined;
}

std::string CertificateUsageText(const Certificate& cert)
{
    // A null certificate must leave here, since having neither usage would otherwise read as "Any
    // use".
    if (cert.IsNull())
        return std::string();
    std::uint8_t bits = 0;
    const bool hasKeyUsage = cert.KeyUsage(bits);
    return UsageText(hasKeyUsage, bits, cert.ExtendedKeyUsages());
}

namespace {

// Each byte as two hexadecimal digits, in order, separated by blanks.
std::string HexBytes(const Bytes& bytes, const char* digits)
{
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

std::string SerialText(const Bytes& serial) { return HexBytes(serial, "0123456789abcdef"); }

std::string CertificateSerialText(const Certificate& cert) { return SerialText(cert.SerialNumber()); }

std::string ThumbprintText(const Bytes& digest) { return HexBytes(digest, "0123456789ABCDEF"); }

std::string CertificateMd5Text(const Certificate& cert)
{
    Bytes digest;
    // The null test comes first so that the DER bytes are not asked of a null certificate. MD5's
    // 16 bytes become 47 characters, blanks included.
    if (cert.IsNull() || !DigestOf("MD5", cert.Der().data(), cert.Der().size(), digest))
        return std::string();
    return ThumbprintText(digest);
}

std::string CertificateSha1Text(const Certificate& cert)
{
    Bytes digest;
    // A failed digest also gives an empty string, as for MD5; the 20 bytes of SHA-1 become 59
    // characters.
    if (cert.IsNull() || !DigestOf("SHA1", cert.Der().data(), cert.Der().size(), digest))
        return std::string();
    return ThumbprintText(digest);
}

}  // namespace vq::crypto
