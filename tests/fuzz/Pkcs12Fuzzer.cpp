// libFuzzer target over the import of digital IDs: each input is written as
// a .pfx file and imported into the store "MY" of the target's own data
// folder with the password the seeds were made with ("vq"), and with none;
// the store is emptied after each input. Any outcome but a crash, a hang or a
// sanitizer report is fine.
//
// Run from build-fuzz/bin with the seeds of tests/fuzz/seeds/pkcs12:
//   ./fuzz_pkcs12 -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/pkcs12
// Every input that once failed belongs in tests/fixtures/fuzz-pkcs12/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/crypto/VqCryptoDigitalId.h"
#include "platform/crypto/VqCryptoStore.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

std::string gFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFolder = vqfuzz::OwnFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = gFolder + "/id.pfx";
    if (!vqfuzz::WriteInput(path, data, size))
        return 0;
    vq::crypto::CertificateStore store;
    if (store.Open("MY")) {
        for (const char* password : {"vq", ""}) {
            vq::crypto::DigitalId id;
            if (vq::crypto::ImportPkcs12(path, password, store, id) != vq::crypto::Pkcs12Result::WrongPassword)
                break;
        }
        std::error_code ec;
        std::filesystem::remove_all(store.Folder(), ec);
    }
    std::remove(path.c_str());
    return 0;
}
