#pragma once
// What the benchmark programs share: a scratch folder with the core's
// start-up, documents opened and quiet outside commands; the timers of
// BenchTimer.h.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/BenchTimer.h"
#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/hft/VqServices.h"

namespace vqbench {

// A scratch folder for the benchmark `name`, also the settings folder, with
// the atoms, the general heap and the file systems started; the caller
// removes it at the end.
inline std::filesystem::path StartCore(const std::string& name)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);
    if (CVqAtomManagement::Instance().Create())
        CVqAtomManagement::Instance().InternPredefined();
    CVqMemoryManagement::General().CreateHeap();
    CVqASFileSysManagement::Instance().Init();
    return dir;
}

// Opens the PDF file at `path` through the default file system; raises.
inline PDDoc OpenDoc(const std::string& path)
{
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
    // The path goes also when the open raises.
    struct Release {
        VqASPathName name;
        ~Release() { VqASFileSysReleasePath(nullptr, name); }
    } release{name};
    // As the program opens files: an empty user password is tried first, and
    // a file that needs another one is refused instead of read undecrypted.
    const PDAuthProc noPassword = [](PDDoc, void*) -> ASBool { return 0; };
    return VqPDDocOpenEx(name, nullptr, noPassword, nullptr, 0);
}

// Runs an outside command with its output dropped; whether it succeeded.
inline bool Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

}  // namespace vqbench
