/*
 * Answers questions about the user and the desktop from the environment and the password database,
 * and starts other programs without a shell. The lookups keep no state between calls: each reads
 * its variable afresh and falls back when the value is empty or unusable. Both ways of starting a
 * program build their argument and environment arrays with the same two helpers. RunProgram stays
 * with its child, draining pipes under one deadline and then reaping it, while StartDetached forks
 * twice and lets go once it knows whether exec worked. ReadHandedInput is the receiving side of
 * the input that StartDetached puts into a pipe.
 */
#include "platform/sys/VqSysDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/sys/VqSysPosix.h"

extern char** environ;

namespace vq::sys {

namespace {

using detail::Env;
using detail::IsExecutableFile;
using detail::RetryEintr;
using detail::WithSlash;

// Splits the variable at ':' and keeps the absolute entries, so "/a::rel:/b" gives "/a/" and
// "/b/". The fallback replaces the list when no entry survives, not just when the variable is
// unset.
std::vector<std::string> FolderList(const char* variable, std::vector<std::string> fallback)
{
    std::vector<std::string> folders;
    const std::string value = Env(variable);
    std::size_t start = 0;
    while (start <= value.size()) {
        // With no further ':' find gives npos, which min turns into the end of the value. The last
        // item is then cut correctly, and start becomes size + 1, which ends the loop.
        const std::size_t end = std::min(value.find(':', start), value.size());
        const std::string item = value.substr(start, end - start);
        if (!item.empty() && item[0] == '/')
            folders.push_back(WithSlash(item));
        start = end + 1;
    }
    return folders.empty() ? fallback : folders;
}

// The process's environment with the caller's "NAME=value" entries in place
// of its own values of those names; null-terminated, pointing into both.
std::vector<char*> MergedEnvironment(const std::vector<std::string>& environment)
{
    std::vector<char*> envp;
    // The pointers are borrowed: the caller's strings must stay alive and unchanged until the
    // array has been used. The const_cast only fits the char* arrays that exec and spawn take.
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry = *e;
        const std::string_view name = entry.substr(0, entry.find('='));
        // The '=' must follow the name directly, or a longer name would hide a shorter one: for
        // the process's "LANG", the caller's "LANGUAGE=de" matches four characters but has 'U'
        // next, so LANG is kept.
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& mine) {
            return mine.size() > name.size() && mine.compare(0, name.size(), name) == 0 && mine[name.size()] == '=';
        });
        if (!replaced)
            envp.push_back(*e);
    }
    envp.push_back(nullptr);
    return envp;
}

// argv[0] is the program's path as given. The array points into program and args, so both must
// outlive it.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// A program's output is a line or two; anything past this is dropped.
constexpr std::size_t kMaxOutput = 1 << 20;

}  // namespace

std::string HomeFolder()
{
    std::string home = Env("HOME");
    if (home.empty()) {
        // getpwuid answers from storage that a later call may overwrite, so the folder is copied
        // into the string at once. With no entry the result stays empty.
        if (const struct passwd* pw = ::getpwuid(::getuid()))
            home = pw->pw_dir ? pw->pw_dir : "";
    }
    return home;
}

std::string LoginName()
{
    if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    const std::string logname = Env("LOGNAME");
    return logname.empty() ? Env("USER") : logname;
}

std::string CurrentUserName()
{
    std::string full;
    // The strings that entry points to live in this buffer, so it must last as long as found is
    // used. If an entry does not fit, getpwuid_r fails and the login name is used instead.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_gecos) {
        const std::string gecos = found->pw_gecos;
        const std::string login = found->pw_name ? found->pw_name : "";
        // For the login "ann", a field of "& Smith,Room 1" is cut to "& Smith" and becomes "Ann
        // Smith". An "&" with no login name to stand for adds nothing.
        for (const char c : gecos.substr(0, gecos.find(','))) {
            if (c != '&') {
                full += c;
            } else if (!login.empty()) {
                full += static_cast<char>(std::toupper(static_cast<unsigned char>(login[0])));
                full += login.substr(1);
            }
        }
        // Trimming comes before the empty test below, so a name made of blanks alone falls through
        // to the login name.
        while (!full.empty() && (full.back() == ' ' || full.back() == '\t'))
            full.pop_back();
        while (!full.empty() && (full.front() == ' ' || full.front() == '\t'))
            full.erase(full.begin());
    }
    if (!full.empty())
        return full;
    const std::string login = LoginName();
    return login.empty() ? "unknown" : login;
}

std::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const std::string value = Env(variable);
    if (!value.empty() && value[0] == '/')
        return WithSlash(value);
    return WithSlash(HomeFolder()) + fallbackUnderHome;
}

std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config/"); }

std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share/"); }

std::vector<std::string> XdgConfigDirs() { return FolderList("XDG_CONFIG_DIRS", {"/etc/xdg/"}); }

std::vector<std::string> XdgDataDirs()
{
    return FolderList("XDG_DATA_DIRS", {"/usr/local/share/", "/usr/share/"});
}

std::vector<std::string> CurrentDesktops()
{
    std::vector<std::string> desktops;
    const std::string value = Env("XDG_CURRENT_DESKTOP");
    std::size_t start = 0;
    // "ubuntu:GNOME" gives "ubuntu" and "gnome". An empty variable never enters the loop, and
    // empty items between colons are dropped.
    while (start < value.size()) {
        const std::size_t end = std::min(value.find(':', start), value.size());
        std::string item = value.substr(start, end - start);
        std::transform(item.begin(), item.end(), item.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!item.empty())
            desktops.push_back(item);
        start = end + 1;
    }
    return desktops;
}

std::string FindProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? name : std::string();
    const std::string path = Env("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string folder = path.substr(start, end - start);
        // Empty and relative entries of PATH are passed over, although a shell reads an empty one
        // as the current folder. What is found therefore does not depend on the working folder.
        if (!folder.empty() && folder[0] == '/' && IsExecutableFile(WithSlash(folder) + name))
            return WithSlash(folder) + name;
        start = end + 1;
    }
    return {};
}

// Works in three steps: spawn the child with its output on pipes, collect until every pipe ends or
// the wait is given up, then reap the child. Both waits draw on the same deadline, and the outcome
// flags set in the first decide what the second kills and returns.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* output,
               int timeoutMs, std::string* errors, const std::vector<std::string>& environment,
               const std::function<bool()>& keepGoing)
{
    // Close-on-exec keeps the pipe ends out of the new program. The dup2 actions below make copies
    // without that flag on 1 and 2, and these are what the program writes to.
    int outFds[2];
    int errFds[2] = {-1, -1};
    if (::pipe2(outFds, O_CLOEXEC) != 0)
        return -1;
    if (errors && ::pipe2(errFds, O_CLOEXEC) != 0) {
        ::close(outFds[0]);
        ::close(outFds[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFds[1], 1);
    if (errors)
        posix_spawn_file_actions_adddup2(&actions, errFds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group whose number is the child's own pid. That is what lets kill(-pid)
    // further down reach the child and the processes it started in that group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv = ArgumentVector(program, args);
    std::vector<char*> envp = MergedEnvironment(environment);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outFds[1]);
    // The parent must give up its write ends, as for the output pipe above. While it held one,
    // read would never report the end of the stream and the loop would run until the timeout.
    if (errors)
        ::close(errFds[1]);
    if (spawned != 0) {
        ::close(outFds[0]);
        if (errors)
            ::close(errFds[0]);
        return -1;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // Clamped at 0 because poll takes a negative timeout as "wait for ever". A remainder below one
    // millisecond is cut to 0 and counts as expired.
    auto remainingMs = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    bool timedOut = false;
    bool cancelled = false;
    // Whether the caller still wants the program: asked between waits.
    const auto stillWanted = [&] {
        // Once keepGoing has answered false it is not asked again; cancelled stays set for the
        // rest of the call.
        if (keepGoing && !cancelled && !keepGoing())
            cancelled = true;
        return !cancelled;
    };
    // Without keepGoing there is nothing to ask, so poll may sleep for all the time left. With it,
    // a silent program still lets the caller be asked every 50 ms.
    const auto waitMs = [&] { return keepGoing ? std::min(remainingMs(), kRunPollMs) : remainingMs(); };
    char buffer[4096];
    struct Stream {
        int fd;
        std::string* text;
    };
    std::vector<Stream> open = {{outFds[0], output}};
    if (errors)
        open.push_back({errFds[0], errors});
    while (!open.empty()) {
        std::vector<struct pollfd> polled;
        // polled is rebuilt on each turn in the order of open, so that index i means the same
        // stream in both.
        for (const Stream& s : open)
            polled.push_back({s.fd, POLLIN, 0});
        const int ready = ::poll(polled.data(), polled.size(), waitMs());
        if (!stillWanted())
            break;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && remainingMs() > 0)
            continue;  // only a look at the caller
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        // Goes backwards because erasing open[i] shifts the entries after it. Those have been
        // handled already, and the lower indexes still match polled.
        for (std::size_t i = polled.size(); i-- > 0;) {
            if (polled[i].revents == 0)
                continue;
            const ssize_t got = RetryEintr([&] { return ::read(polled[i].fd, buffer, sizeof buffer); });
            if (got <= 0) {  // the end of that stream
                ::close(open[i].fd);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // Reading goes on past the limit, or the program would block on a full pipe and never
            // end. The size is tested before the append, so a text can overshoot: 1048575 bytes
            // plus a full buffer of 4096 makes 1052671.
            if (open[i].text && open[i].text->size() < kMaxOutput)
                open[i].text->append(buffer, static_cast<std::size_t>(got));
        }
    }
    // Streams are left here only when the loop broke off early; those that reached their end were
    // closed and removed above.
    for (const Stream& s : open)
        ::close(s.fd);

    // The output has ended; the program may still be on its way out.
    int status = 0;
    // waitpid has no timeout of its own, so the exit is polled every 2 ms. The deadline and
    // keepGoing then still count for a program that closed its output but keeps running.
    for (auto asked = Clock::now();;) {
        const pid_t done = RetryEintr([&] { return ::waitpid(pid, &status, WNOHANG); });
        if (done == pid)
            break;
        if (done < 0)
            return -1;
        // keepGoing may run a window's events, so it is asked about every 50 ms here too and not
        // on each 2 ms turn.
        if (Clock::now() - asked >= std::chrono::milliseconds(kRunPollMs)) {
            asked = Clock::now();
            stillWanted();
        }
        // Tested after waitpid, so a program that has already ended is not taken for one still
        // running. After the kill a blocking waitpid collects the child, which would otherwise
        // stay a zombie.
        if (cancelled || timedOut || remainingMs() == 0) {
            ::kill(-pid, SIGKILL);
            RetryEintr([&] { return ::waitpid(pid, &status, 0); });
            return cancelled ? kRunCancelled : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (cancelled) {
        // It ended as it was given up: what it left running goes too.
        ::kill(-pid, SIGKILL);
        return kRunCancelled;
    }
    if (timedOut) {
        // The program ended but something it started still held the output.
        ::kill(-pid, SIGKILL);
        return -1;
    }
    // An exit code lies between 0 and 255, so it cannot be confused with -1 or kRunCancelled.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Forks twice: the middle process exits at once and is reaped here, and the grandchild becomes the
// program. Whether exec worked comes back through the report pipe, so the call waits for the exec
// but not for the program.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::string* input)
{
    // The size limit comes first because the write below relies on it: a longer input could fill
    // the pipe, and nobody is reading yet.
    if (!IsExecutableFile(program) || (input && input->size() > kMaxStartInput))
        return false;
    // The input waits in the pipe before the program starts: at most
    // PIPE_BUF bytes always fit an empty pipe, so the write never waits for
    // a reader, and the pipe's end comes right after it.
    int in[2] = {-1, -1};
    if (input) {
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        const ssize_t put = input->empty() ? 0 : RetryEintr([&] { return ::write(in[1], input->data(), input->size()); });
        ::close(in[1]);
        if (put != static_cast<ssize_t>(input->size())) {
            ::close(in[0]);
            return false;
        }
    }
    // Everything the children need is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed (the toolkit runs threads).
    std::vector<char*> argv = ArgumentVector(program, args);
    std::vector<char*> envp = MergedEnvironment(environment);
    // The grandchild writes its errno here when exec fails; a successful exec
    // closes it, so the parent reads the end of the pipe.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (in[0] >= 0)
            ::close(in[0]);
        return false;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        if (in[0] >= 0)
            ::close(in[0]);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();  // a session and a process group of its own
            // Blocked signals and an ignored SIGPIPE both survive exec. Without this reset the
            // program would inherit them from the calling thread and might not react to signals as
            // it expects.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(in[0] >= 0 ? in[0] : null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
                // This descriptor was opened without close-on-exec, so it is closed by hand. If
                // its number is 0 to 2 it is itself one of the standard streams and must stay
                // open.
                if (null > 2)
                    ::close(null);
            }
            ::execve(program.c_str(), argv.data(), envp.data());
            // execve returns only when it failed. _exit then skips the exit handlers and the
            // buffered output copied from the parent, which must not run or be written twice.
            const int err = errno;
            [[maybe_unused]] const ssize_t n = ::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        // The program was never created, so the middle process reports the error in its place.
        if (child < 0) {
            const int err = errno;
            [[maybe_unused]] const ssize_t n = ::write(report[1], &err, sizeof err);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (in[0] >= 0)
        ::close(in[0]);
    int status = 0;
    // The middle process exits right after its fork, so this wait is short.
    RetryEintr([&] { return ::waitpid(middle, &status, 0); });
    int err = 0;
    // Blocks until an errno arrives or the last write end closes. The parent's own end had to be
    // closed before this, or the end would never come.
    const ssize_t got = RetryEintr([&] { return ::read(report[0], &err, sizeof err); });
    ::close(report[0]);
    // 0 bytes mean that exec closed the pipe. An errno that was read, or a failed read, counts as
    // not started; the errno itself is not passed on.
    return got == 0;
}

// The deadline is fixed once and the time left is worked out anew on each turn, so input that
// trickles in cannot stretch the wait. When the answer is false, out may hold the part read so
// far.
bool ReadHandedInput(std::string& out, std::size_t maxBytes, int timeoutMs)
{
    out.clear();
    if (::isatty(0))
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        struct pollfd in = {0, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(std::max<long long>(0, left)));
        if (ready < 0 && errno == EINTR)
            continue;
        // poll counts a closed descriptor 0 as ready and marks it POLLNVAL, so a positive result
        // alone does not mean there is input.
        if (ready <= 0 || (in.revents & POLLNVAL))
            return false;
        const ssize_t got = RetryEintr([&] { return ::read(0, buffer, sizeof buffer); });
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // Tested before appending, so out never grows beyond maxBytes. Input of exactly maxBytes
        // is accepted once its end has been seen.
        if (out.size() + static_cast<std::size_t>(got) > maxBytes)
            return false;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

// Walks backwards line by line: in "warn\nbad \r\n\n" the two empty pieces at the end are skipped
// and "bad" is returned. Trailing blanks and '\r' are cut, leading blanks stay.
std::string LastLine(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0) {
        // end is either the text's size or the position of a line break already handled, so the
        // search starts one before it. The loop condition keeps end - 1 from wrapping below zero.
        const std::size_t start = text.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos)
            return line;
        if (start == std::string::npos)
            break;
        end = start;
    }
    return {};
}

}  // namespace vq::sys
