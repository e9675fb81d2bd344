// The real program's temporary folder: what a conversion wrote there stays
// while the program runs, a second start that hands its files over takes
// none of it, and the folder goes however the program ends (closed by the
// window manager, a termination or an interrupt signal). A start removes the
// folders of earlier runs that no longer run, and keeps those of runs that
// do.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/app/CVqAVFileAssociations.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;

// Exit status; -1 (and the process killed) when it has not ended in time.
int WaitForEnd(pid_t pid)
{
    int status = 0;
    const bool ended = guitest::WaitWhile([&] { return waitpid(pid, &status, WNOHANG) != pid; }, 20);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program's folders in the temporary folder, by name.
std::vector<std::string> ProgramFolders(const fs::path& temp)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp))
        if (entry.path().filename().string().rfind("VeltoPDF-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// A folder as the program names its own for the process pid, with a file in
// it and its lock file.
fs::path PlantFolder(const fs::path& temp, pid_t pid, const std::string& suffix)
{
    const fs::path folder = temp / ("VeltoPDF-" + std::to_string(pid) + "-" + suffix);
    fs::create_directories(folder / "office-profile");
    std::ofstream(folder / "last.pdf") << "%PDF-1.4";
    std::ofstream(folder / ".lock");
    return folder;
}

class MainProgramTempFolder : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        for (const char* sub : {"runtime", "tmp"})
            fs::create_directories(dir.path() / sub);
        env.Set("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str());
        env.Set("XDG_DATA_DIRS", (dir.path() / "common").c_str());
        env.Set("TMPDIR", (dir.path() / "tmp").c_str());
        env.Set("VQ_FAKE_PLUGIN_LOG", (dir.path() / "plugin.log").c_str());
        env.Set("ASAN_OPTIONS", "detect_leaks=0");
        guitest::InstallProgram(dir.path() / "bin", fs::path(VQ_FAKE_PLUGIN_DIR) / "FakeAlpha.vpp");
        // Start-up asks nothing: the desktop opens PDF files with an
        // earlier copy of the program.
        FileAssociations::Settings earlier;
        earlier.programPath = "/opt/earlier/VeltoPDF";
        FileAssociations(earlier).SetPdfAssociation(true);
    }

    bool Logged(const std::string& event)
    {
        std::ifstream in(dir.path() / "plugin.log");
        for (std::string line; std::getline(in, line);)
            if (line.find(event) != std::string::npos)
                return true;
        return false;
    }

    vqtest::TempDir dir{"vqtest-program-temp"};
    guitest::ScopedEnvironment env;
    vqtest::WindowManager wm;
};

TEST_F(MainProgramTempFolder, GoesHoweverTheProgramEndsAndAStartRemovesThoseOfEndedRuns)
{
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    const fs::path temp = dir.path() / "tmp";
    const fs::path program = dir.path() / "bin/VeltoPDF";

    // A run that was killed: its process has ended, its lock is free.
    pid_t gone = 0;
    char* trueArgv[] = {const_cast<char*>("/bin/true"), nullptr};
    ASSERT_EQ(posix_spawn(&gone, "/bin/true", nullptr, nullptr, trueArgv, environ), 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const fs::path stale = PlantFolder(temp, gone, "aBc123");
    // A run that goes on (its lock held, here by this test) keeps its own.
    const fs::path running = PlantFolder(temp, getppid(), "dEf456");
    const int lock = open((running / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const std::string runningName = running.filename().string();

    enum class End { WindowClosed, Terminated, Interrupted };
    const struct {
        End end;
        const char* name;
    } ends[] = {{End::WindowClosed, "closed by the window manager"},
                {End::Terminated, "SIGTERM"},
                {End::Interrupted, "SIGINT"}};
    for (const auto& c : ends) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.path() / "plugin.log");
        const pid_t first = guitest::SpawnProgram(program, {});
        ASSERT_GT(first, 0);
        const guitest::ProgramReaper reaper{first};
        ASSERT_TRUE(guitest::WaitWhile([&] { return !Logged("notify 1001"); }));
        EXPECT_FALSE(fs::exists(stale)) << "the folder of an ended run is left";
        EXPECT_TRUE(fs::exists(running / "last.pdf")) << "the folder of a running program was removed";

        // A second start hands its file over and ends; the first converts it
        // in its folder, which stays.
        const pid_t second = guitest::SpawnProgram(program, {"c", "/tmp/report.doc"});
        ASSERT_GT(second, 0);
        EXPECT_EQ(WaitForEnd(second), 0);
        ASSERT_TRUE(guitest::WaitWhile([&] { return !Logged("convert "); }));
        const std::string prefix = "VeltoPDF-" + std::to_string(first) + "-";
        std::vector<std::string> folders = ProgramFolders(temp);
        std::erase(folders, runningName);
        ASSERT_EQ(folders.size(), 1u) << "one folder for the running program";
        EXPECT_EQ(folders[0].rfind(prefix, 0), 0u) << folders[0];
        EXPECT_EQ(vqtest::ReadFile(temp / folders[0] / "converting.txt"), "/tmp/report.doc");

        switch (c.end) {
        case End::WindowClosed: {
            unsigned long frame = 0;
            ASSERT_TRUE(guitest::WaitWhile([&] { return (frame = vqtest::WindowManager::OfProcess(first)) == 0; }));
            vqtest::WindowManager::Close(frame);
            break;
        }
        case End::Terminated:
            kill(first, SIGTERM);
            break;
        case End::Interrupted:
            kill(first, SIGINT);
            break;
        }
        EXPECT_EQ(WaitForEnd(first), 0);
        folders = ProgramFolders(temp);
        EXPECT_EQ(folders, std::vector<std::string>{runningName});
    }
    close(lock);
}

}  // namespace
