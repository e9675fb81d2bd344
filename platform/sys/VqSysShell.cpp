#include "platform/sys/VqSysShell.h"

#include <fcntl.h>
#include <magic.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysError.h"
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

}  // namespace

std::string TempDir()
{
    static std::string made;
    if (!made.empty() && Exists(made))
        return made;
    std::string temp;
    if (!TempFolder(temp))
        return {};
    std::string pattern = temp + "VeltoPDF-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        FailErrnoForPath(errno, SysOp::CreateFolder, pattern);
        return {};
    }
    made = pattern + "/";
    return made;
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
    magic_t cookie = ::magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR);
    if (!cookie)
        return true;
    if (::magic_load(cookie, nullptr) == 0) {
        const char* type = ::magic_buffer(cookie, bytes, got);
        if (type && *type)
            mimeType = type;
    }
    ::magic_close(cookie);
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
