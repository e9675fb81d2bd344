// The single-instance channel between real processes (the probe runs only the
// channel), and its bounded waits.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/app/CVqAVCommandLine.h"
#include "host/app/CVqAVSingleInstance.h"
#include "platform/sys/VqSysInstance.h"
#include "tests/support/Bounded.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// How long a probe may take to get through what it does on a busy machine;
// only a hang reaches it.
constexpr int kPatienceMs = 240000;

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class SingleInstance : public testing::Test {
protected:
    void SetUp() override
    {
        saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", dir.str().c_str(), 1);
    }
    void TearDown() override
    {
        if (saved.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }

    pid_t Start(const fs::path& report, int serveMs, int holdMs, const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {VQ_HOST_PROBE, report.string(), std::to_string(serveMs),
                                         std::to_string(holdMs)};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, VQ_HOST_PROBE, nullptr, nullptr, raw.data(), environ) != 0)
            return -1;
        return pid;
    }

    // Exit status, or -1 when the process has not ended within ms.
    int Wait(pid_t pid, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }

    // Waits until the report file has a first line (the probe has opened its channel).
    bool WaitForReport(const fs::path& report)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (ReadLines(report).empty()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    vqtest::TempDir dir{"vqtest-runtime"};
    std::string saved;
};

TEST_F(SingleInstance, LaterStartForwardsItsCommandLineAndEnds)
{
    const fs::path first = dir.path() / "first.txt", second = dir.path() / "second.txt";
    // The first instance is still "starting" for 400 ms: the second waits.
    const pid_t a = Start(first, 3000, 400, {});
    ASSERT_GT(a, 0);
    ASSERT_TRUE(WaitForReport(first));
    const pid_t b = Start(second, 0, 0, {"c", "/tmp/a file.doc", "B.PDF"});
    ASSERT_GT(b, 0);
    EXPECT_EQ(Wait(b, kPatienceMs), 0);
    EXPECT_EQ(ReadLines(second), (std::vector<std::string>{"forwarded"}));
    EXPECT_EQ(Wait(a, kPatienceMs), 0);
    const auto lines = ReadLines(first);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "first");
    const auto forwarded = SplitCommandLine(lines[1].substr(5));
    EXPECT_EQ(forwarded, (std::vector<std::string>{VQ_HOST_PROBE, "c", "/tmp/a file.doc", "B.PDF"}));
}

TEST_F(SingleInstance, LaterStartRunsAsFirstWhenTheFirstHasDied)
{
    const fs::path first = dir.path() / "first.txt", second = dir.path() / "second.txt";
    const pid_t a = Start(first, 10000, 0, {});
    ASSERT_GT(a, 0);
    ASSERT_TRUE(WaitForReport(first));
    kill(a, SIGKILL);
    Wait(a, kPatienceMs);
    // Without a running first instance the later one does not wait for an
    // acknowledgement that never comes: it says "first", not "first after
    // waiting".
    const pid_t b = Start(second, 0, 0, {"x.pdf"});
    ASSERT_GT(b, 0);
    EXPECT_EQ(Wait(b, kPatienceMs), 0);
    EXPECT_EQ(ReadLines(second), (std::vector<std::string>{"first"}));
}

TEST_F(SingleInstance, WaitsAreBoundedAndLongLinesRefused)
{
    using Outcome = SingleInstanceChannel::Outcome;
    SingleInstanceChannel::Timeouts quick;
    quick.lockMs = 200;
    quick.ackMs = 300;
    SingleInstanceChannel first;
    ASSERT_EQ(first.Open("VeltoPDF", quick), Outcome::First);

    // A later start that can only wait, in a child under a limit on the
    // clock (a wait uses no processor): it must give up and run as a first
    // instance rather than hang.
    const auto startAsFirstInTime = [&](const std::string& line) {
        return vqtest::RunBounded(
            [&]() -> std::string {
                SingleInstanceChannel later;
                if (later.Open(line, quick) != Outcome::First)
                    return "it did not run as a first instance";
                return later.GaveUpWaiting() ? "" : "it took a running first instance for ended";
            },
            {10000, 256, 10000});
    };
    // The first holds the lock (its start-up).
    EXPECT_EQ(startAsFirstInTime("VeltoPDF a.pdf"), "");
    first.ReleaseLock();

    // A line longer than the first instance takes is refused whole, not cut.
    std::vector<std::string> ran;
    const auto take = [&] { first.TakeForwarded([&](const std::string& line) { ran.push_back(line); }); };
    SingleInstanceChannel tooLong;
    const std::string line = "VeltoPDF " + std::string(SingleInstanceChannel::kMaxMessageBytes, 'x') + ".pdf";
    EXPECT_EQ(tooLong.Open(line, quick), Outcome::TooLong);
    take();
    EXPECT_TRUE(ran.empty());

    // The longest line that fits arrives whole.
    SingleInstanceChannel fits;
    const std::string longest = "VeltoPDF " + std::string(SingleInstanceChannel::kMaxMessageBytes - 1 - 9, 'y');
    Outcome outcome{};
    std::thread later([&] { outcome = fits.Open(longest, SingleInstanceChannel::Timeouts{}); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (ran.empty() && std::chrono::steady_clock::now() < end) {
        take();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    later.join();
    EXPECT_EQ(outcome, Outcome::Forwarded);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], longest);
    ran.clear();

    // Nobody answers.
    EXPECT_EQ(startAsFirstInTime("VeltoPDF b.pdf"), "");

    // Another process of the user's writes past the bound, or goes before
    // its NUL: neither message runs, the first is refused in so many words,
    // and the program never waits on either writer.
    struct Raw {
        const char* name;
        std::string bytes;
        bool hasNul;
    };
    const std::vector<Raw> raws = {
        {"past the bound", "VeltoPDF " + std::string(SingleInstanceChannel::kMaxMessageBytes, 'z') + '\0', true},
        {"no NUL before its end", "VeltoPDF /a/cut", false},
    };
    for (const Raw& r : raws) {
        SCOPED_TRACE(r.name);
        vq::sys::HandOverResult result = vq::sys::HandOverResult::Taken;
        std::atomic<bool> done{false};
        std::thread writer([&] {
            if (r.hasNul)
                result = vq::sys::SendHandOver(SingleInstanceChannel::SocketPath(), r.bytes, kPatienceMs);
            else
                vq::sys::SendToLocalSocket(SingleInstanceChannel::SocketPath(), r.bytes, kPatienceMs);
            done = true;
        });
        while (!done && std::chrono::steady_clock::now() < end) {
            take();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        writer.join();
        take();
        if (r.hasNul) {
            EXPECT_EQ(result, vq::sys::HandOverResult::Refused);
        }
        EXPECT_TRUE(ran.empty());
    }
    // Still taking lines afterwards.
    SingleInstanceChannel next;
    std::thread again([&] { outcome = next.Open("VeltoPDF c.pdf", SingleInstanceChannel::Timeouts{}); });
    while (ran.empty() && std::chrono::steady_clock::now() < end) {
        take();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    again.join();
    EXPECT_EQ(ran, std::vector<std::string>{"VeltoPDF c.pdf"});
}

// A start on another display (a second seat, a remote session) runs there
// as a first instance of its own; the same display however it is spelt
// hands its line over.
TEST_F(SingleInstance, EachDisplayHasAFirstInstanceOfItsOwn)
{
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        saved.push_back({name, std::getenv(name) ? std::getenv(name) : "", std::getenv(name) != nullptr});
    const auto show = [](const char* x, const char* wayland) {
        x ? setenv("DISPLAY", x, 1) : unsetenv("DISPLAY");
        wayland ? setenv("WAYLAND_DISPLAY", wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    };
    struct Case {
        const char* x;
        const char* wayland;
        const char* key;
    };
    const Case cases[] = {
        {":1", nullptr, ":1"},
        {":1.0", nullptr, ":1"},
        {"unix:1.2", nullptr, ":1"},
        {"localhost:10.0", nullptr, "localhost:10"},
        {":1", "wayland-0", ":1"},
        {nullptr, "wayland-0", "wayland-0"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x ? c.x : "no X display") + ", " + (c.wayland ? c.wayland : "no Wayland"));
        show(c.x, c.wayland);
        EXPECT_EQ(vq::sys::DisplayKey(), c.key);
    }

    const fs::path first = dir.path() / "first.txt", other = dir.path() / "other.txt", same = dir.path() / "same.txt";
    show(":7", nullptr);
    const pid_t a = Start(first, 3000, 0, {});
    ASSERT_GT(a, 0);
    ASSERT_TRUE(WaitForReport(first));
    show(":8", nullptr);
    const pid_t b = Start(other, 0, 0, {"b.pdf"});
    show(":7.0", nullptr);
    const pid_t c = Start(same, 0, 0, {"c.pdf"});
    for (const Saved& v : saved)
        v.set ? setenv(v.name, v.value.c_str(), 1) : unsetenv(v.name);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    EXPECT_EQ(Wait(b, kPatienceMs), 0);
    EXPECT_EQ(Wait(c, kPatienceMs), 0);
    EXPECT_EQ(ReadLines(other), (std::vector<std::string>{"first"}));
    EXPECT_EQ(ReadLines(same), (std::vector<std::string>{"forwarded"}));
    EXPECT_EQ(Wait(a, kPatienceMs), 0);
    const std::vector<std::string> lines = ReadLines(first);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SplitCommandLine(lines[1].substr(5)), (std::vector<std::string>{VQ_HOST_PROBE, "c.pdf"}));
}

// The first instance ends after a later one wrote its line: the later one
// stops waiting for the answer at once instead of after its whole wait.
TEST_F(SingleInstance, LaterStartStopsWaitingWhenTheFirstEndsWithoutAnswering)
{
    using Outcome = SingleInstanceChannel::Outcome;
    const std::string outcome = vqtest::RunBounded(
        [] {
            SingleInstanceChannel first;
            if (first.Open("VeltoPDF", {}) != Outcome::First)
                return std::string("no first instance");
            first.ReleaseLock();
            SingleInstanceChannel::Timeouts patient;
            patient.ackMs = 20000;
            SingleInstanceChannel laterStart;
            Outcome later{};
            std::thread t([&] { later = laterStart.Open("VeltoPDF c.pdf", patient); });
            // The later start holds the lock from sending its line until
            // it is answered.
            for (;;) {
                vq::sys::InstanceChannel probe;
                if (probe.Open(SingleInstanceChannel::kName, SingleInstanceChannel::kLockName, 4) && !probe.Lock(0))
                    break;
                probe.Unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            first.Close();
            t.join();
            if (later != Outcome::First)
                return std::string("the later start did not run as first");
            // Not after its whole wait: it saw the first end.
            return laterStart.GaveUpWaiting() ? std::string("the later start waited for the answer")
                                              : std::string();
        },
        {10000, 256, 60000});
    EXPECT_EQ(outcome, "");
}

// A first instance that is ending has closed its socket but still holds
// its mark for a moment: a later start takes it for ending, not hung, and
// runs as a first instance that listens for the starts after it.
TEST_F(SingleInstance, AnInstanceEndingAfterItsSocketIsNotTakenForHung)
{
    using Outcome = SingleInstanceChannel::Outcome;
    const std::string outcome = vqtest::RunBounded(
        [] {
            vq::sys::InstanceChannel ending;
            if (!ending.Open(SingleInstanceChannel::kName, SingleInstanceChannel::kLockName, 4) ||
                !ending.BecomeOwner())
                return std::string("no ending instance");
            std::thread letGo([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ending.Close();
            });
            SingleInstanceChannel laterStart;
            const Outcome later = laterStart.Open("VeltoPDF d.pdf");
            letGo.join();
            if (later != Outcome::First)
                return std::string("the later start did not run as first");
            if (laterStart.GaveUpWaiting())
                return std::string("the ending instance was taken for a hung one");
            return fs::is_socket(SingleInstanceChannel::SocketPath()) ? std::string()
                                                                       : std::string("it listens on no socket");
        },
        {10000, 256, 60000});
    EXPECT_EQ(outcome, "");
}

}  // namespace
