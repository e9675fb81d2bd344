#pragma once
// The real program as a process of its own: a folder of links to the built
// program, core and renderer with one plug-in, and the environment a run
// needs, put back when the test ends.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace guitest {

namespace fs = std::filesystem;

// The program finds the core, the renderer and its plug-ins beside itself,
// so it runs from a folder of its own.
inline void InstallProgram(const fs::path& to, const fs::path& plugIn)
{
    fs::create_directories(to / "plug_ins");
    auto link = [](const fs::path& from, const fs::path& target) {
        std::error_code ec;
        fs::create_hard_link(from, target, ec);
        if (ec)
            fs::copy_file(from, target);
    };
    for (const char* name : {"VeltoPDF", "libvpdf.so", "libvprender.so"})
        link(fs::path(VQ_TEST_BIN_DIR) / name, to / name);
    link(plugIn, to / "plug_ins" / plugIn.filename());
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
