#pragma once
// Runs part of a test in a child process that the test watches: killed once
// it runs past its time or its resident memory grows past its bound. A
// hostile input whose guard is lost then fails its own test by name,
// quickly, instead of hanging the run or filling the machine's memory.
//
// The body runs in a fork of the test, so it sees everything the test set
// up; it must not use gtest assertions (what fails in the child is lost) but
// returns what it found wrong as text, or "" when all is well.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace vqtest {

struct Bounds {
    int milliseconds = 5000;
    // Resident memory the child may take beyond what the test had when it
    // forked (under AddressSanitizer this includes the shadow and the
    // quarantine of freed blocks, up to 256 MB).
    std::size_t megabytes = 512;
};

namespace detail {

// Resident bytes of a process ("self" or a process id).
inline std::size_t ResidentBytes(const std::string& pid)
{
    std::ifstream statm("/proc/" + pid + "/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

inline void ReadAvailable(int fd, std::string& out)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0 && out.size() < 65536)
            out.append(buffer, static_cast<std::size_t>(got));
        else if (got <= 0 && !(got < 0 && errno == EINTR))
            return;
    }
}

}  // namespace detail

// "" when body returned "" within the bounds; else body's own text, or how
// the child ended: "ran past its 5000 ms limit", "grew past 512 MB (600 MB
// more than the test)", "died of signal 11", "exited with code 1" (a
// sanitizer's report, printed by the child, says why).
inline std::string RunBounded(const std::function<std::string()>& body, Bounds bounds = {})
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe for the child";
    const std::size_t base = detail::ResidentBytes("self");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "cannot fork";
    }
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        try {
            result = body();
        } catch (...) {
            result = "the body threw";
        }
        result = "done:" + result;
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t put = write(fds[1], p, left);
            if (put <= 0)
                break;
            p += put;
            left -= static_cast<std::size_t>(put);
        }
        _exit(0);  // no atexit handlers, no leak check of the parent's state
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const std::string id = std::to_string(pid);
    const std::size_t bound = bounds.megabytes << 20;
    std::string output, stopped;
    int status = 0;
    for (;;) {
        detail::ReadAvailable(fds[0], output);
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        const std::size_t resident = detail::ResidentBytes(id);
        if (resident > base + bound) {
            stopped = "grew past " + std::to_string(bounds.megabytes) + " MB (" +
                      std::to_string((resident - base) >> 20) + " MB more than the test)";
        } else if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(bounds.milliseconds)) {
            stopped = "ran past its " + std::to_string(bounds.milliseconds) + " ms limit";
        }
        if (!stopped.empty()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fcntl(fds[0], F_SETFL, 0);
    detail::ReadAvailable(fds[0], output);
    close(fds[0]);
    if (!stopped.empty())
        return stopped;
    if (WIFSIGNALED(status))
        return "died of signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exited with code " + std::to_string(WEXITSTATUS(status));
    if (output.rfind("done:", 0) != 0)
        return "ended without a result";
    return output.substr(5);
}

}  // namespace vqtest
