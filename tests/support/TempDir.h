#pragma once
// A temporary folder that is removed with everything in it when the object goes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vqtest {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vqtest")
    {
        std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(templ.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir()
    {
        std::error_code ec;
        // Restore write permission first, so tests that lock folders still clean up.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Writes `bytes` to a file under the folder (creating parents) and returns its path.
    std::filesystem::path write(const std::string& rel, const std::string& bytes) const
    {
        const auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::filesystem::path path_;
};

// For children a test starts that may end without cleaning up (death tests
// end with _exit, or run the test again in a process of their own and leave
// its folders): while it lives TMPDIR names a folder of its own, so what
// they leave in the temporary folder goes with it.
class ChildrenTempFolder {
public:
    ChildrenTempFolder()
    {
        if (const char* old = std::getenv("TMPDIR")) {
            hadOld_ = true;
            old_ = old;
        }
        setenv("TMPDIR", dir_.str().c_str(), 1);
    }
    ~ChildrenTempFolder()
    {
        if (hadOld_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    ChildrenTempFolder(const ChildrenTempFolder&) = delete;
    ChildrenTempFolder& operator=(const ChildrenTempFolder&) = delete;

private:
    TempDir dir_{"vqtest-children"};  // goes after TMPDIR is restored
    bool hadOld_ = false;
    std::string old_;
};

// A built file a test only reads (a plug-in, a program) put at to: a hard
// link, so no test copies tens of megabytes of sanitized code and all share
// its pages in memory; a copy where the two lie on different file systems.
// What was at to goes.
inline void LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code ec;
    std::filesystem::remove(to, ec);
    std::filesystem::create_hard_link(from, to, ec);
    if (ec)
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vqtest
