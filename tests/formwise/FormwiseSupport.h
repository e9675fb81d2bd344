#pragma once
// What the form filler's tests share: settings, runtime folder and log of a
// test's own, a window layer that records what it was asked, and real
// processes of the console probe read line by line.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "formfiller/app/CFormFillerApp.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/support/Bounded.h"
#include "tests/support/TempDir.h"

// Handed to posix_spawn so that the child sees the variables SetUp has changed with setenv.
extern char** environ;

namespace formwisetest {

namespace fs = std::filesystem;

class RecordingUi : public CFormFillerUi {
public:
    void MessageBox(const std::string& text, const std::string& caption) override { boxes.push_back(text); }
    bool CreateMainFrame() override { return framed = true; }
    void ShowMainFrame() override { calls.push_back("shown"); }
    void RaiseMainFrame() override { calls.push_back("raised"); }
    void PostOpenPendingList() override { calls.push_back("posted"); }
    // Form windows are numbered from 1 as they are made.
    void* CreateChildFrame(const std::string& fileName) override
    {
        // The title goes in first, so the size is the new window's number: the first handle is 1
        // and no handle is null.
        titles.push_back(fileName);
        return reinterpret_cast<void*>(titles.size());
    }
    void ActivateChildFrame(void* child) override { activated.push_back(reinterpret_cast<std::size_t>(child)); }
    void SetChildTitle(void* child, const std::string& fileName) override
    {
        // Window n has its title at n - 1. With at(), a handle that was never given out throws
        // instead of writing elsewhere.
        titles.at(reinterpret_cast<std::size_t>(child) - 1) = fileName;
    }
    bool PostOpenRequest(void*, int id) override
    {
        // The id is recorded even when postWorks is false, so posted lists attempts and not
        // successes.
        posted.push_back(id);
        return postWorks;
    }
    void SetDocumentsPresent(bool present) override { calls.push_back(present ? "bar on" : "bar off"); }
    void RecentFilesChanged(const std::vector<std::string>& paths) override { recent = paths; }
    void ShowAboutBox() override { calls.push_back("about"); }
    bool ChooseFileToOpen(std::string& path, std::string& fileName) override
    {
        // An empty chosen plays a cancelled dialog: false comes back and both output strings stay
        // untouched.
        if (chosen.empty())
            return false;
        path = chosen;
        fileName = std::filesystem::path(chosen).filename().string();
        return true;
    }

    std::vector<std::string> titles;
    std::vector<std::size_t> activated;
    std::vector<int> posted;
    std::vector<std::string> recent;
    std::string chosen;
    bool postWorks = true;
    std::vector<std::string> boxes;
    std::vector<std::string> calls;
    bool framed = false;
};

// Settings, runtime folder and state folder of the test's own, put back
// when it ends.
class FormwiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"VELTOPDF_CONFIG_DIR", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"}) {
            const char* old = std::getenv(name);
            // nullopt marks a variable that was not set at all, which TearDown must unset; setting
            // it to an empty string would not restore that state.
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        fs::create_directories(dir.path() / "config");
        fs::create_directories(dir.path() / "run");
        setenv("VELTOPDF_CONFIG_DIR", (dir.path() / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
        // Unlike config and run, the state folder is named here without being created.
        setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

    void EnableLog(ASUns32 enabled = 1)
    {
        vq::sys::Value v;
        v.type = vq::sys::ValueType::Dword;
        v.number = enabled;
        vq::sys::WriteValue(vq::sys::Hive::CurrentUser, CFormwiseLog::kLoggingKey, "Enabled", v);
    }
    fs::path LogFile() const { return dir.path() / "state" / "VeltoPDF" / "V5FORMWISE.LOG"; }
    std::string LogText() const
    {
        // A log that does not exist yet reads as an empty string, so a test can poll this before
        // the first line is written.
        std::ifstream in(LogFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    vqtest::TempDir dir{"vqtest-formwise"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// False once the process has ended (reaped or not).
inline bool Running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The process name stands in parentheses and may itself hold blanks or a ')', so the last ')'
    // is the one to search for. The state letter follows two characters on: in "12 (a) b) S 1"
    // that is the S.
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos || line.rfind(')') + 2 >= line.size())
        return false;
    return line[line.rfind(')') + 2] != 'Z';
}

// The probe (tests/tools/FormwiseProbe.cpp) as a process of its own, its
// output read line by line; killed when the object goes, unless ended.
class Probe {
public:
    Probe(const std::string& coreFolder, int messages, const std::vector<std::string>& args, const fs::path& cwd = {})
    {
        std::vector<std::string> all{VQ_FORMWISE_PROBE, coreFolder, std::to_string(messages)};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> raw;
        // raw points into the strings of all, so all must not change or go away before the spawn.
        for (auto& a : all)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        int fds[2];
        // O_CLOEXEC keeps the child from inheriting either pipe end as such; the copy that dup2
        // puts on descriptor 1 does not carry the flag and survives the exec.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (posix_spawn(&mPid, VQ_FORMWISE_PROBE, &actions, nullptr, raw.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // While this process held a writing end, read would never report the end of the child's
        // output.
        close(fds[1]);
        mOut = fds[0];
    }
    ~Probe()
    {
        // A reaped pid may already belong to another process, and kill with -1 would signal every
        // process it can reach.
        if (mPid > 0 && !mEnded) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0)
            close(mOut);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    pid_t Pid() const { return mPid; }

    // Reads until a line starting with prefix has come (true), or the
    // output ends (false). Everything read is kept in Output().
    bool WaitForLine(const std::string& prefix)
    {
        for (;;) {
            for (std::size_t start = mScanned, nl; (nl = mText.find('\n', start)) != std::string::npos; start = nl + 1) {
                // Moves past complete lines only. A line cut by the end of a read stays unscanned
                // and is looked at again once the rest has come; a line passed over is not matched
                // by a later call.
                mScanned = nl + 1;
                if (mText.compare(start, prefix.size(), prefix) == 0)
                    return true;
            }
            char buffer[4096];
            const ssize_t got = read(mOut, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            mText.append(buffer, static_cast<std::size_t>(got));
        }
    }
    const std::string& Output() const { return mText; }

    // Waits for the process to end, killing it when it uses more than
    // cpuMs of processor time: "" with its exit code in code, else why.
    std::string End(int cpuMs, int* code)
    {
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(mPid, &status, WNOHANG);
            if (done == mPid)
                break;
            if (vqtest::detail::CpuMilliseconds(mPid) > cpuMs) {
                kill(mPid, SIGKILL);
                waitpid(mPid, nullptr, 0);
                mEnded = true;
                return "used more than its " + std::to_string(cpuMs) + " ms of processor time";
            }
            usleep(5000);
        }
        mEnded = true;
        // Drains what the process left in the pipe, so that Output() is complete once End returns.
        // The loop goes on until the output ends, even past a line that does start with this byte.
        while (WaitForLine("\x01")) {
        }
        if (!WIFEXITED(status))
            return "died of signal " + std::to_string(WTERMSIG(status));
        *code = WEXITSTATUS(status);
        return "";
    }
    void Kill()
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mEnded = true;
    }

private:
    pid_t mPid = -1;
    int mOut = -1;
    bool mEnded = false;
    std::string mText;
    // Offset in mText just past the last complete line examined.
    std::size_t mScanned = 0;
};

}  // namespace formwisetest
