#include "platform/sys/VqSysShell.h"

#include <dirent.h>
#include <fcntl.h>
#include <magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysModule.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysPosix.h"

extern char** environ;

namespace vq::sys {

namespace {

constexpr std::size_t kSniffBytes = 4096;
constexpr int kQueryTimeoutMs = 5000;

// Openers started earlier: reaped when they have ended, at the next start,
// so no zombie outlives its successor.
std::vector<pid_t>& Openers()
{
    static std::vector<pid_t> pids;
    return pids;
}

void ReapOpeners()
{
    auto& pids = Openers();
    for (std::size_t i = 0; i < pids.size();) {
        int status = 0;
        const pid_t done = ::waitpid(pids[i], &status, WNOHANG);
        if (done == pids[i] || done < 0)
            pids.erase(pids.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

constexpr std::string_view kTempPrefix = "VeltoPDF-";
constexpr const char* kLockName = ".lock";

// This module's copy of the process's folder.
struct ProcessFolder {
    std::string path;  // ends with '/'
    pid_t pid = 0;     // of the process that found or made it
    int lockFd = -1;   // held by the module that made it
};

ProcessFolder& Own()
{
    static ProcessFolder folder;
    return folder;
}

// Everything in it goes, folders left without write access too; links are
// removed, never followed.
void RemoveTree(const std::string& folder)
{
    std::error_code ec;
    if (std::filesystem::remove_all(folder, ec) != static_cast<std::uintmax_t>(-1) && !ec)
        return;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(folder, ec);
}

void RemoveOwnFolder()
{
    ProcessFolder& own = Own();
    // A forked child that ends leaves the folder to the process that runs on.
    if (own.path.empty() || own.pid != ::getpid())
        return;
    RemoveTree(own.path);
    if (own.lockFd >= 0)
        ::close(own.lockFd);
    own = {};
}

void ArrangeRemoval()
{
    static const bool arranged = std::atexit(RemoveOwnFolder) == 0;
    (void)arranged;
}

struct TempEntry {
    std::string path;  // without a trailing '/'
    pid_t pid = 0;
};

// The folders named as TempDir names them under temp that are real
// folders of this user.
std::vector<TempEntry> OurTempFolders(const std::string& temp)
{
    std::vector<TempEntry> found;
    DIR* dir = ::opendir(temp.c_str());
    if (!dir)
        return found;
    const uid_t user = ::getuid();
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.substr(0, kTempPrefix.size()) != kTempPrefix)
            continue;
        const std::string_view rest = name.substr(kTempPrefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() != dash + 7 ||
            rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        TempEntry entry;
        entry.path = temp + std::string(name);
        struct stat st {};
        if (::lstat(entry.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user)
            continue;
        entry.pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
        if (entry.pid > 0)
            found.push_back(std::move(entry));
    }
    ::closedir(dir);
    return found;
}

enum class FolderLock { Held, Free, Missing };

// Whether some process holds the folder's lock; a look that fails for any
// other reason counts as held, so nothing is removed on a doubt.
FolderLock LockOf(const std::string& folder)
{
    const std::string path = folder + "/" + kLockName;
    const int fd = detail::RetryEintr([&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return errno == ENOENT ? FolderLock::Missing : FolderLock::Held;
    // A shared lock of our own, on a description of our own, is refused
    // while the maker holds its exclusive one, in this process or another;
    // closing ours releases only ours.
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return free ? FolderLock::Free : FolderLock::Held;
}

}  // namespace

std::string TempDir()
{
    ProcessFolder& own = Own();
    if (!own.path.empty() && Exists(own.path))
        return own.path;
    std::string temp;
    if (!TempFolder(temp))
        return {};
    const pid_t self = ::getpid();
    // Another module of this process may have made it already.
    std::string adopted;
    for (const TempEntry& entry : OurTempFolders(temp)) {
        if (entry.pid != self)
            continue;
        if (LockOf(entry.path) != FolderLock::Held)
            RemoveTree(entry.path);  // of an earlier process that had our number
        else if (adopted.empty())
            adopted = entry.path + "/";
    }
    if (!adopted.empty()) {
        own.path = adopted;
        own.pid = self;
        own.lockFd = -1;
        ArrangeRemoval();
        return own.path;
    }
    if (own.lockFd >= 0)
        ::close(own.lockFd);
    own = {};
    RemoveStaleTempDirs();

    std::string pattern = temp + std::string(kTempPrefix) + std::to_string(self) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        FailErrnoForPath(errno, SysOp::CreateFolder, pattern);
        return {};
    }
    const std::string lockPath = pattern + "/" + kLockName;
    const int fd = detail::RetryEintr(
        [&] { return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
    // Blocking: another start's look at the lock holds it only for a moment.
    if (fd < 0 || detail::RetryEintr([&] { return ::flock(fd, LOCK_EX); }) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        RemoveTree(pattern);
        FailErrnoForPath(err, SysOp::Lock, lockPath);
        return {};
    }
    own.path = pattern + "/";
    own.pid = self;
    own.lockFd = fd;
    ArrangeRemoval();
    return own.path;
}

void RemoveStaleTempDirs()
{
    std::string temp;
    if (!TempFolder(temp))
        return;
    const pid_t self = ::getpid();
    for (const TempEntry& entry : OurTempFolders(temp)) {
        if (entry.pid == self)
            continue;
        const FolderLock lock = LockOf(entry.path);
        // Without its lock file the folder may be one another process is
        // making this moment: it goes only when that process is gone.
        if (lock == FolderLock::Free ||
            (lock == FolderLock::Missing && ::kill(entry.pid, 0) != 0 && errno == ESRCH))
            RemoveTree(entry.path);
    }
}

bool WritePrivateFile(const std::string& path, const std::string& data)
{
    const int fd = detail::RetryEintr(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600); });
    if (fd < 0)
        return FailErrnoForPath(errno, SysOp::Create, path);
    if (::fchmod(fd, 0600) != 0) {
        const int err = errno;
        ::close(fd);
        return FailErrno(err, SysOp::Write);
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = detail::RetryEintr([&] { return ::write(fd, data.data() + done, data.size() - done); });
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return FailErrno(err, SysOp::Write);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return FailErrno(errno, SysOp::Close);
    return true;
}

bool SniffMime(const std::string& path, std::string& mimeType)
{
    const int fd = detail::RetryEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return FailErrnoForPath(errno, SysOp::Open, path);
    char bytes[kSniffBytes];
    std::size_t got = 0;
    while (got < kSniffBytes) {
        const ssize_t n = detail::RetryEintr([&] { return ::read(fd, bytes + got, kSniffBytes - got); });
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return FailErrno(err, SysOp::Read);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    mimeType = "application/octet-stream";
    // libmagic (with the decompressors it brings) is opened here, at its
    // first use, rather than by every process that links this layer.
    static decltype(&::magic_open) magicOpen = nullptr;
    static decltype(&::magic_load) magicLoad = nullptr;
    static decltype(&::magic_buffer) magicBuffer = nullptr;
    static decltype(&::magic_close) magicClose = nullptr;
    static const bool haveMagic = OpenSystemLibrary(
        "libmagic.so.1", {Symbol("magic_open", magicOpen),
                          Symbol("magic_load", magicLoad),
                          Symbol("magic_buffer", magicBuffer),
                          Symbol("magic_close", magicClose)});
    if (!haveMagic)
        return true;
    magic_t cookie = magicOpen(MAGIC_MIME_TYPE | MAGIC_ERROR);
    if (!cookie)
        return true;
    if (magicLoad(cookie, nullptr) == 0) {
        const char* type = magicBuffer(cookie, bytes, got);
        if (type && *type)
            mimeType = type;
    }
    magicClose(cookie);
    return true;
}

OpenResult OpenWithDefaultApp(const std::string& path)
{
    std::string type;
    if (!SniffMime(path, type))
        return OpenResult::Failed;
    const std::string xdgMime = FindProgram("xdg-mime");
    const std::string xdgOpen = FindProgram("xdg-open");
    if (xdgMime.empty() || xdgOpen.empty())
        return OpenResult::Failed;
    std::string program;
    if (RunProgram(xdgMime, {"query", "default", type}, &program, kQueryTimeoutMs) < 0)
        return OpenResult::Failed;
    if (Trimmed(program).empty())
        return OpenResult::NoAssociation;

    ReapOpeners();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(xdgOpen.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, xdgOpen.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return OpenResult::Failed;
    Openers().push_back(pid);
    return OpenResult::Opened;
}

}  // namespace vq::sys
