#pragma once
// The real program as a process of its own: a folder of links to the built
// program, core and renderer with one plug-in, and the environment a run
// needs, put back when the test ends.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace guitest {

namespace fs = std::filesystem;

// The program started with args and this process's environment; -1 when it
// could not start.
inline pid_t SpawnProgram(const fs::path& program, std::vector<std::string> args)
{
    args.insert(args.begin(), program.string());
    std::vector<char*> raw;
    for (auto& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, raw.data(), environ) == 0 ? pid : -1;
}

// A failed check must not leave the program running: killed when the scope
// ends, unless it has ended already.
struct ProgramReaper {
    pid_t pid;
    ~ProgramReaper()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The program finds the core, the renderer and its plug-ins beside itself,
// so it runs from a folder of its own.
inline void InstallProgram(const fs::path& to, const fs::path& plugIn)
{
    fs::create_directories(to / "plug_ins");
    for (const char* name : {"VeltoPDF", "libvpdf.so", "libvprender.so"})
        vqtest::LinkOrCopy(fs::path(VQ_TEST_BIN_DIR) / name, to / name);
    vqtest::LinkOrCopy(plugIn, to / "plug_ins" / plugIn.filename());
}

// Variables set for one test; the earlier values (or their absence) come
// back when it ends.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it)
            it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }

    void Set(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

}  // namespace guitest
