#pragma once
// The fuzz targets' one folder in the temporary folder ($TMPDIR, else /tmp):
// "vq-fuzz-<pid>", holding the input file and the settings the core writes.
// It goes at exit; a process that is stopped on the way (libFuzzer ends a
// child that times out or crashes with _Exit, or it is killed) cannot remove
// its own, so every target removes, as it starts and as it ends, the folders
// of processes that no longer run.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vqfuzz {

inline std::filesystem::path TempRoot()
{
    const char* env = std::getenv("TMPDIR");
    return env && *env ? std::filesystem::path(env) : std::filesystem::path("/tmp");
}

// Folders of targets that have ended (their process is gone).
inline void RemoveStaleFolders()
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(TempRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view kPrefix = "vq-fuzz-";
        if (name.compare(0, kPrefix.size(), kPrefix) != 0)
            continue;
        const std::string digits = name.substr(kPrefix.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid <= 0 || pid == getpid())
            continue;
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code removeEc;
            std::filesystem::remove_all(it->path(), removeEc);
        }
    }
}

inline const std::filesystem::path& OwnFolderPath()
{
    static const std::filesystem::path folder = TempRoot() / ("vq-fuzz-" + std::to_string(getpid()));
    return folder;
}

inline void RemoveOwnFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(OwnFolderPath(), ec);
    RemoveStaleFolders();
}

// Makes the folder (once), points the core's settings and data there, and
// arranges its removal; returns it.
inline std::string OwnFolder()
{
    static const bool made = [] {
        RemoveStaleFolders();
        std::error_code ec;
        std::filesystem::create_directories(OwnFolderPath(), ec);
        if (ec)
            std::abort();
        setenv("VELTOPDF_CONFIG_DIR", OwnFolderPath().c_str(), 1);
        setenv("VELTOPDF_DATA_DIR", OwnFolderPath().c_str(), 1);
        std::atexit(RemoveOwnFolder);
        return true;
    }();
    (void)made;
    return OwnFolderPath().string();
}

// Writes an input whole to the file `path`; false when it cannot.
inline bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool whole = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
}

}  // namespace vqfuzz
