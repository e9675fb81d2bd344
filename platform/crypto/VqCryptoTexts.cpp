#include "platform/crypto/VqCryptoTexts.h"

#include <cstdio>
#include <ctime>

#include "platform/crypto/VqCryptoDigest.h"

namespace vq::crypto {

std::string CertificateVersionText(const Certificate& cert)
{
    const long v = cert.Version();
    return !cert.IsNull() && v >= 0 && v <= 2 ? "V" + std::to_string(v + 1) : std::string();
}

std::string CertificateTimeText(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return std::string();
    return std::to_string(local.tm_year + 1900) + "/" + std::to_string(local.tm_mday) + "/" +
           std::to_string(local.tm_mon + 1) + " " + std::to_string(local.tm_hour) + ":" +
           std::to_string(local.tm_min) + ":" + std::to_string(local.tm_sec);
}

std::string CertificateValidFromText(const Certificate& cert)
{
    std::int64_t from = 0, to = 0;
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
    return "CN=" + cert.IssuerAttribute("2.5.4.3") + ", C=" + cert.IssuerAttribute("2.5.4.6") +
           ", E=" + cert.IssuerAttribute("1.2.840.113549.1.9.1") + ", O=" + cert.IssuerAttribute("2.5.4.10") +
           ", OU=" + cert.IssuerAttribute("2.5.4.11");
}

std::string CertificateAlgorithmText(const Certificate& cert)
{
    if (cert.IsNull())
        return std::string();
    if (cert.PublicKeyAlgorithm() == "1.2.840.113549.1.1.1")
        return std::to_string(cert.PublicKeyBits()) + "-bit RSA";
    return "Other algorithm.";
}

std::string KeyUsageText(std::uint8_t bits)
{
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

std::string UsageText(std::uint8_t bits)
{
    std::string text;
    if (bits & 0x10)
        text += "encrypt document, ";
    if (bits & 0x80)
        text += "sign document, ";
    return text;
}

std::string CertificateUsageText(const Certificate& cert)
{
    std::uint8_t bits = 0;
    return cert.KeyUsage(bits) ? UsageText(bits) : std::string();
}

std::string SerialText(const Bytes& serial)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (auto it = serial.rbegin(); it != serial.rend(); ++it) {
        if (!text.empty())
            text += ' ';
        if (*it >= 16)
            text += hex[*it >> 4];
        text += hex[*it & 15];
    }
    return text;
}

std::string CertificateSerialText(const Certificate& cert) { return SerialText(cert.SerialNumber()); }

std::string ThumbprintText(const Bytes& digest)
{
    std::string text;
    for (std::uint8_t b : digest) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%3X", static_cast<unsigned>(b));
        text += piece;
    }
    return text;
}

std::string CertificateMd5Text(const Certificate& cert)
{
    Bytes digest;
    if (cert.IsNull() || !DigestOf("MD5", cert.Der().data(), cert.Der().size(), digest))
        return std::string();
    return ThumbprintText(digest);
}

std::string CertificateSha1Text(const Certificate& cert)
{
    Bytes digest;
    if (cert.IsNull() || !DigestOf("SHA1", cert.Der().data(), cert.Der().size(), digest))
        return std::string();
    return ThumbprintText(digest);
}

}  // namespace vq::crypto
