// The single-instance channel between real processes (the probe runs only the
// channel), and its bounded waits.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/app/CVqAVCommandLine.h"
#include "host/app/CVqAVSingleInstance.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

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
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
    EXPECT_EQ(Wait(b, 8000), 0);
    EXPECT_EQ(ReadLines(second), (std::vector<std::string>{"forwarded"}));
    EXPECT_EQ(Wait(a, 8000), 0);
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
    Wait(a, 2000);
    // Without a running first instance the later one does not wait for an
    // acknowledgement that never comes.
    const auto start = std::chrono::steady_clock::now();
    const pid_t b = Start(second, 0, 0, {"x.pdf"});
    EXPECT_EQ(Wait(b, 8000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(ReadLines(second), (std::vector<std::string>{"first"}));
}

TEST_F(SingleInstance, WaitsAreBoundedAndLongLinesRefused)
{
    SingleInstanceChannel::Timeouts quick;
    quick.lockMs = 200;
    quick.ackMs = 300;
    SingleInstanceChannel first;
    ASSERT_EQ(first.Open("VeltoPDF", quick), SingleInstanceChannel::Outcome::First);

    // The first holds the lock (its start-up): the wait ends, and this start
    // runs as a first instance rather than hang.
    SingleInstanceChannel blocked;
    EXPECT_EQ(blocked.Open("VeltoPDF a.pdf", quick), SingleInstanceChannel::Outcome::First);
    blocked.ReleaseLock();
    blocked.Close();
    first.ReleaseLock();

    // A line that does not fit is refused whole, not cut.
    SingleInstanceChannel tooLong;
    const std::string line = "VeltoPDF " + std::string(2100, 'x') + ".pdf";
    EXPECT_EQ(tooLong.Open(line, quick), SingleInstanceChannel::Outcome::TooLong);
    EXPECT_FALSE(first.HasForwardedCommandLine());

    // The longest line that fits arrives whole.
    SingleInstanceChannel fits;
    const std::string longest = "VeltoPDF " + std::string(2047 - 9, 'y');
    SingleInstanceChannel::Outcome outcome{};
    std::thread later([&] { outcome = fits.Open(longest, SingleInstanceChannel::Timeouts{}); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!first.HasForwardedCommandLine() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(first.ForwardedCommandLine(), longest);
    first.AcknowledgeForwarded();
    later.join();
    EXPECT_EQ(outcome, SingleInstanceChannel::Outcome::Forwarded);

    // Nobody acknowledges: the later start stops waiting and runs as a first instance.
    SingleInstanceChannel unanswered;
    EXPECT_EQ(unanswered.Open("VeltoPDF b.pdf", quick), SingleInstanceChannel::Outcome::First);
}

}  // namespace
