// libFuzzer target over the readers of profile files, cabinets in the
// core's text form: each input is written as a file and read as a security
// profile (its details, its passwords, its recipients, and the profile put
// on a new document for its next save) and as a watermark profile (each of
// its marks prepared and applied to the page of a new document). Any outcome
// but a crash, a hang or a sanitizer report is fine.
//
// Run from build-fuzz/bin (the core is found beside it) with the seeds of
// tests/fuzz/seeds/profile:
//   ./fuzz_profile -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/profile
// Every input that once failed belongs in tests/fixtures/fuzz-profile/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Libraries/DocSecurity/DocSecurity.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5SetSecurity/SecurityProfiles.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "tests/fuzz/FuzzCore.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

std::string gFolder;

// A new document of one letter-size page; the caller closes it.
PDDoc OnePageDocument()
{
    using namespace vq::hft;
    const PDDoc doc = VqPDDocCreate();
    try {
        const ASFixedRect box{0, 792 << 16, 612 << 16, 0};
        VqPDPageRelease(VqPDDocCreatePage(doc, -1, box));
    } catch (const CVqException&) {
        VqPDDocClose(doc);
        throw;
    }
    return doc;
}

template <class Use>
void WithDocument(Use use)
{
    using namespace vq::hft;
    PDDoc doc = nullptr;
    try {
        doc = OnePageDocument();
        use(doc);
    } catch (const CVqException&) {
    }
    try {
        if (doc)
            VqPDDocClose(doc);
    } catch (const CVqException&) {
    }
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
    using namespace vq::hft;
    const std::string path = gFolder + "/input.spf";
    if (!vqfuzz::WriteInput(path, data, size))
        return 0;
    try {
        setsecurity::ProfileCab cab;
        VqASCabReadFromFile(cab, path.c_str());
        const setsecurity::ProfileDetails details = setsecurity::DetailsOf(cab);
        std::string texts = details.name + details.description + details.userPassword + details.changes;
        texts += setsecurity::GetPassword(cab, docsec::kKeyUserPass) + setsecurity::GetPassword(cab, docsec::kKeyOwnerPass);
        WithDocument([&](PDDoc doc) { setsecurity::ApplyProfile(doc, cab); });
    } catch (const CVqException&) {
    }
    WithDocument([&](PDDoc doc) { watermarks::CWatermarkProfile(path.c_str()).ApplyToDocument(doc, false); });
    std::remove(path.c_str());
    return 0;
}
