#pragma once
// What the benchmark programs share: a scratch folder with the core's
// start-up, documents opened and quiet outside commands; the timers of
// BenchTimer.h.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchTimer.h"
#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/hft/VqServices.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace vqbench {

// A scratch folder for the benchmark `name`, also the settings folder; the
// caller removes it at the end.
inline std::filesystem::path ScratchFolder(const std::string& name)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);
    return dir;
}

// The scratch folder with the atoms, the general heap and the file systems
// started.
inline std::filesystem::path StartCore(const std::string& name)
{
    const std::filesystem::path dir = ScratchFolder(name);
    if (CVqAtomManagement::Instance().Create())
        CVqAtomManagement::Instance().InternPredefined();
    CVqMemoryManagement::General().CreateHeap();
    CVqASFileSysManagement::Instance().Init();
    return dir;
}

// Opens the PDF file at `path` through the default file system, with the
// repair flag given (1 asks for repair, as the form filler opens); raises.
inline PDDoc OpenDoc(const std::string& path, ASInt16 repair = 0)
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
    return VqPDDocOpenEx(name, nullptr, noPassword, nullptr, repair);
}

// Runs an outside command with its output dropped; whether it succeeded.
inline bool Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// What an outside command writes to its standard output.
inline std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[65536];
        std::size_t n = 0;
        while ((n = fread(block, 1, sizeof block, pipe)) > 0)
            out.append(block, n);
        pclose(pipe);
    }
    return out;
}

// `s` as one word of a shell command, whatever quotes the file name holds.
inline std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An error code as the reports print it.
inline std::string Hex(std::uint32_t code)
{
    char s[16];
    std::snprintf(s, sizeof s, "0x%08X", static_cast<unsigned>(code));
    return s;
}

// The arguments of the corpus benchmarks: [--pages N] [--dpi D]
// [--report FILE] file.pdf ...; what is not given keeps the caller's default.
struct CorpusArgs {
    int pages = 0;
    int dpi = 0;
    std::string report;
    std::vector<std::string> files;
};

inline CorpusArgs ParseCorpusArgs(int argc, char** argv, CorpusArgs defaults)
{
    CorpusArgs a = std::move(defaults);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pages" && i + 1 < argc)
            a.pages = std::atoi(argv[++i]);
        else if (arg == "--dpi" && i + 1 < argc)
            a.dpi = std::atoi(argv[++i]);
        else if (arg == "--report" && i + 1 < argc)
            a.report = argv[++i];
        else
            a.files.push_back(arg);
    }
    return a;
}

// Starts the whole core with the scratch folder `name`, hands every file of
// the corpus to `check` with the folder and the report file, then ends the
// core and removes the folder; false when the core did not start.
template <class Check>
bool CheckCorpus(const std::string& name, const CorpusArgs& args, Check check)
{
    const std::filesystem::path dir = ScratchFolder(name);
    if (InitializeApp() != 1) {
        std::fprintf(stderr, "the core did not start\n");
        return false;
    }
    {
        std::ofstream report(args.report);
        for (const std::string& file : args.files)
            check(file, dir, report);
    }
    TerminateApp();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return true;
}

}  // namespace vqbench
