#pragma once
// For benchmarks of plug-in code, which reaches the core through its tables
// as a plug-in does: a scratch folder (also the settings folder) and the
// core library loaded from beside the benchmark, bound and started.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"

namespace vqbench {

// The scratch folder for the benchmark `name`; empty when the core cannot
// be loaded (the reason is printed). The caller removes the folder.
inline std::filesystem::path StartCoreLibrary(const std::string& name)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    void* core = dlopen((self + "/libvpdf.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!core) {
        std::fprintf(stderr, "cannot load libvpdf.so: %s\n", dlerror());
        std::filesystem::remove_all(dir);
        return {};
    }
    vq::hft::Bind(reinterpret_cast<ProvideCoreHFTProc>(dlsym(core, "ProvideCoreHFT"))());
    reinterpret_cast<InitializeAppProc>(dlsym(core, "InitializeApp"))();
    return dir;
}

}  // namespace vqbench
