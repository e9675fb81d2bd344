// Digital IDs made and moved, one step per run so that the driver
// (scripts/bench-digital-ids.sh) times whole processes beside openssl:
//   make DIR N:   N self-signed IDs made in a store under DIR/store and each
//                 written as DIR/out/<i>.pfx with the password "p w <i>"
//   import DIR N: the N files read into an empty store under DIR/imported
// The subjects and passwords are the ones the driver gives openssl.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/crypto/VqCryptoDigitalId.h"
#include "platform/crypto/VqCryptoError.h"
#include "platform/crypto/VqCryptoStore.h"

namespace {

namespace fs = std::filesystem;
using namespace vq::crypto;

int Fail(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", what.c_str(), LastErrorText().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_digital_ids make|import DIR N\n");
        return 2;
    }
    const std::string step = argv[1];
    const fs::path dir = argv[2];
    const int count = std::atoi(argv[3]);
    // The made IDs' passwords stay out of the desktop's keyring.
    setenv("VELTOPDF_NO_KEYRING", "1", 1);
    if (step == "make") {
        setenv("VELTOPDF_DATA_DIR", (dir / "store").c_str(), 1);
        fs::create_directories(dir / "out");
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            DigitalId id;
            if (!MakeDigitalId({"Person " + n, "person" + n + "@example.org", "", "", "DE", ""}, "p w " + n, id))
                return Fail("make " + n);
            if (!ExportPkcs12(id, "p w " + n, (dir / "out" / (n + ".pfx")).string()))
                return Fail("export " + n);
        }
        return 0;
    }
    if (step == "import") {
        setenv("VELTOPDF_DATA_DIR", (dir / "imported").c_str(), 1);
        CertificateStore my;
        if (!my.Open(kStoreMy))
            return Fail("open");
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            DigitalId id;
            if (ImportPkcs12((dir / "out" / (n + ".pfx")).string(), "p w " + n, my, id) != Pkcs12Result::Imported)
                return Fail("import " + n);
        }
        return 0;
    }
    return 2;
}
