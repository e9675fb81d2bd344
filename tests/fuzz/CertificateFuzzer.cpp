// libFuzzer target over the readers of certificate files, as the security
// plug-in's trusted contacts import them: each input is written as a file
// and read as a contact file (an FDF certificate exchange, PEM, a DER
// certificate or PKCS#7 certificates), and every certificate found is
// described as the certificate details show it. Any outcome but a crash, a
// hang or a sanitizer report is fine.
//
// Run from build-fuzz/bin (the core is found beside it) with the seeds of
// tests/fuzz/seeds/certificate:
//   ./fuzz_certificate -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/certificate
// Every input that once failed belongs in tests/fixtures/fuzz-certificate/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoCertificate.h"
#include "platform/crypto/VqCryptoTexts.h"
#include "plugins/V5SetSecurity/CertificateExchange.h"
#include "tests/fuzz/FuzzCore.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

std::string gFolder;

void Describe(const vq::crypto::Certificate& cert)
{
    using namespace vq::crypto;
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::uint8_t usage = 0;
    std::string texts = cert.SubjectText() + cert.IssuerText() + cert.DisplayName() + cert.PublicKeyAlgorithm() +
                        cert.IssuerAttribute("2.5.4.3") + cert.Fingerprint() + CertificateVersionText(cert) +
                        CertificateValidFromText(cert) + CertificateValidToText(cert) + CertificateIssuerText(cert) +
                        CertificateAlgorithmText(cert) + CertificateKeyUsageText(cert) + CertificateUsageText(cert) +
                        CertificateSerialText(cert) + CertificateMd5Text(cert) + CertificateSha1Text(cert);
    texts += std::to_string(cert.Identifier() + cert.PublicKeyBits() + cert.Validity(from, to) + cert.KeyUsage(usage));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFolder = vqfuzz::OwnFolder();
    vqfuzz::StartCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = gFolder + "/contact.fdf";
    if (!vqfuzz::WriteInput(path, data, size))
        return 0;
    std::vector<vq::crypto::Certificate> certs;
    std::string reason;
    setsecurity::ReadContactFile(path, certs, reason);
    for (const auto& cert : certs)
        Describe(cert);
    std::remove(path.c_str());
    return 0;
}
