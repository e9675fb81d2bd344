#pragma once
// Runs part of a test in a child process that the test watches: killed once
// it has used more than its processor time or its resident memory grows past
// its bound. A hostile input whose guard is lost then fails its own test by
// name, quickly, instead of hanging the run or filling the machine's memory.
//
// The bound is the child's own processor time, not the time on the clock: a
// machine busy with other work gives the child less of its processors, and
// the body's work, not the machine's load, is what the bound is about. A body
// that tests a wait of the code's own (a time-out) sets a wall-clock limit
// as well; a wait does not use the processor.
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
#include <sstream>
#include <thread>
#include <time.h>

namespace vqtest {

struct Bounds {
    // Processor time of the child, all its threads, user and system.
    int cpuMilliseconds = 5000;
    // Resident memory the child may take beyond what the test had when it
    // forked (under AddressSanitizer this includes the shadow and the
    // quarantine of freed blocks, up to 256 MB).
    std::size_t megabytes = 512;
    // Time on the clock, for bodies that wait; 0: none.
    int wallMilliseconds = 0;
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

// Processor time a process has used so far, in milliseconds; -1 when it
// cannot be read.
inline long long CpuMilliseconds(pid_t pid)
{
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &used) == 0)
        return static_cast<long long>(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
    // The clock of another process is Linux's; /proc says the same in ticks.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<long long>((utime + stime) * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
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

// Processor time the calling thread has used so far, in milliseconds: the
// measure of work for a bound checked in the test's own process.
inline long long ThreadCpuMilliseconds()
{
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<long long>(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

// "" when body returned "" within the bounds; else body's own text, or how
// the child ended: "used more than its 5000 ms of processor time", "ran past
// its 3000 ms limit on the clock", "grew past 512 MB (600 MB more than the
// test)", "died of signal 11", "exited with code 1" (a sanitizer's report,
// printed by the child, says why).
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
        } else if (detail::CpuMilliseconds(pid) > bounds.cpuMilliseconds) {
            stopped = "used more than its " + std::to_string(bounds.cpuMilliseconds) + " ms of processor time";
        } else if (bounds.wallMilliseconds > 0 &&
                   std::chrono::steady_clock::now() - start > std::chrono::milliseconds(bounds.wallMilliseconds)) {
            stopped = "ran past its " + std::to_string(bounds.wallMilliseconds) + " ms limit on the clock";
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
