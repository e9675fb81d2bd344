#pragma once
// The core for fuzz targets over code that reaches it through the function
// tables (plug-ins, the form filler): libvpdf.so loaded from beside the
// target, started, and this module's table copies bound to it. The viewer
// table may be one of the target's own, holding only the host services the
// code under test asks for; any other slot is null and raises when called,
// as it does for a plug-in whose host lacks the service.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/hft/VqHFTCall.h"

namespace vqfuzz {

// Starts the core once; aborts when it cannot be loaded.
inline void StartCore(HFT viewerTable = nullptr)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    const std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    void* core = dlopen((folder + "/libvpdf.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!core) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::abort();
    }
    auto init = reinterpret_cast<InitializeAppProc>(dlsym(core, "InitializeApp"));
    auto provide = reinterpret_cast<ProvideCoreHFTProc>(dlsym(core, "ProvideCoreHFT"));
    if (!init || !provide)
        std::abort();
    static HFT base[vq::hft::kBaseEntryCount] = {};
    HFT* given = provide();
    for (int i = 0; i < vq::hft::kBaseEntryCount; ++i)
        base[i] = given[i];
    if (viewerTable)
        base[vq::hft::kAVHFT] = viewerTable;
    vq::hft::Bind(base);
    init();
}

}  // namespace vqfuzz
