// libFuzzer target over the stamp plug-in's repository reader: each input is
// written as the Stamps folder's "Stamps.pdf" and the repository is loaded as
// the plug-in loads it at start-up (a record per page from its first
// annotation, the gallery and preview pictures made beside it), then let go
// without a save. The viewer table is the target's own and answers only the
// special folder (the Stamps folder in the target's folder); the drawing of
// appearances is the renderer's target's. Any outcome but a crash, a hang,
// a sanitizer report or a file written outside the Stamps folder is fine.
//
// Run from build-fuzz/bin (the core is found beside it) with the seeds of
// tests/fuzz/seeds/stamps:
//   ./fuzz_stamps -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/stamps
// Every input that once failed belongs in tests/fixtures/fuzz-stamps/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/image.h>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "tests/fuzz/FuzzCore.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

namespace fs = std::filesystem;

fs::path gStamps;

ASInt32 SpecialFolder(ASInt32, ASInt32, ASBool, VqASFileSys* fileSys, VqASPathName* pathName)
{
    *fileSys = nullptr;
    *pathName = vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"),
                                                    gStamps.c_str(), nullptr);
    return 0;
}

// Everything in the target's folder but the Stamps folder: a file the
// repository's names could put outside it.
bool WroteOutside()
{
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(gStamps.parent_path(), ec)) {
        const fs::path relative = entry.path().lexically_relative(gStamps);
        if (relative.empty() || *relative.begin() == "..")
            if (entry.path() != gStamps && entry.is_regular_file(ec))
                return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path own = vqfuzz::OwnFolder();
    gStamps = own / "data" / "Stamps";
    static HFTProc viewer[660] = {};
    viewer[335] = reinterpret_cast<HFTProc>(&SpecialFolder);  // AVAcquireSpecialFolderPathName
    vqfuzz::StartCore(viewer);
    wxInitAllImageHandlers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::error_code ec;
    fs::remove_all(gStamps.parent_path(), ec);
    fs::create_directories(gStamps, ec);
    if (FILE* f = std::fopen((gStamps / "Stamps.pdf").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    stamper::CStampAnnot& stamps = stamper::CStampAnnot::Instance();
    stamps.InitializeMemoryRepository();
    stamps.UninitializeMemoryRepository(false);
    if (WroteOutside())
        std::abort();
    return 0;
}
