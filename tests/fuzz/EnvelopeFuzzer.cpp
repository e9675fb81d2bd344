// libFuzzer target over the opening of certificate envelopes, the recipient
// strings of certificate-secured files: each input is opened as a PKCS#7
// enveloped-data message with the digital ID of EnvelopeRecipient.pem (a
// test key, made only for this target), as the core's certificate handler
// opens a file's envelopes with the user's IDs. Any outcome but a crash, a
// hang or a sanitizer report is fine.
//
// Run from build-fuzz/bin with the seeds of tests/fuzz/seeds/envelope (made
// for that key, tests/fuzz/seeds/make-seeds.sh):
//   ./fuzz_envelope -max_len=16384 -timeout=10 corpus/ ../../tests/fuzz/seeds/envelope
// Every input that once failed belongs in tests/fixtures/fuzz-envelope/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoCertificate.h"
#include "platform/crypto/VqCryptoEnvelope.h"

namespace {

std::vector<vq::crypto::DigitalId> gIds;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::ifstream in(VQ_FUZZ_SOURCE_DIR "/EnvelopeRecipient.pem");
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    vq::crypto::DigitalId id;
    if (!vq::crypto::Certificate::FromPem(pem, id.certificate) || !vq::crypto::PrivateKey::FromPem(pem, id.key))
        std::abort();
    gIds.push_back(id);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const vq::crypto::Bytes envelope(data, data + size);
    vq::crypto::Bytes content;
    vq::crypto::OpenEnvelope(envelope, gIds, content);
    return 0;
}
