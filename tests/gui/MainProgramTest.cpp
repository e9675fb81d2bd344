// The real program on the virtual display: it starts with a plug-in, takes a
// second start's command line, shows its main window (kept as a screenshot in
// the build tree), and shuts down in order on a termination signal, also
// while its start-up question is up.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/app/CVqAVFileAssociations.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = std::chrono::milliseconds(guitest::kPatience).count();

// Exit status; -1 (and the process killed) when it has not ended within ms.
// The display keeps being served meanwhile.
int Wait(pid_t pid, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        guitest::Settle();
        guitest::Rest();
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class MainProgram : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        fs::create_directories(dir.path() / "runtime");
        env.Set("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str());
        env.Set("XDG_DATA_DIRS", (dir.path() / "common").c_str());
        env.Set("VQ_FAKE_PLUGIN_LOG", (dir.path() / "plugin.log").c_str());
        env.Set("ASAN_OPTIONS", "detect_leaks=0");
        guitest::InstallProgram(dir.path() / "bin", fs::path(VQ_FAKE_PLUGIN_DIR) / "FakeAlpha.vpp");
    }

    vqtest::TempDir dir{"vqtest-program"};
    guitest::ScopedEnvironment env;
};

TEST_F(MainProgram, StartsTakesASecondStartsFilesAndShutsDownInOrder)
{
    const fs::path program = dir.path() / "bin/VeltoPDF";
    // The desktop opens PDF files with an earlier copy of the program, so
    // start-up asks nothing and points the desktop entry at this copy.
    FileAssociations::Settings earlier;
    earlier.programPath = "/opt/earlier/VeltoPDF";
    FileAssociations(earlier).SetPdfAssociation(true);
    const pid_t first = guitest::SpawnProgram(program, {});
    ASSERT_GT(first, 0);
    const guitest::ProgramReaper reaper{first};
    // The plug-in hears 1001 when start-up is nearly done; a second start any
    // earlier could reach the channel before the first one does.
    auto logged = [&](const char* event) {
        for (const std::string& line : ReadLines(dir.path() / "plugin.log"))
            if (line.find(event) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(guitest::WaitWhile([&] { return !logged("notify 1001"); }));

    // The second start waits for the first to finish starting, hands over its
    // command line and ends; the first converts the file through the table the
    // plug-in published.
    const pid_t second = guitest::SpawnProgram(program, {"c", "/tmp/some report.doc"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(Wait(second, kWaitMs), 0);
    EXPECT_TRUE(guitest::WaitWhile([&] { return !logged("convert "); }));

    // What a user sees, kept with the build for a look; something was drawn.
    EXPECT_TRUE(guitest::WaitForScreen(vqtest::ShowsSomething, "the program's windows"));
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-main"));

    kill(first, SIGTERM);
    EXPECT_EQ(Wait(first, kWaitMs), 0);

    std::vector<std::string> events;
    for (const std::string& line : ReadLines(dir.path() / "plugin.log"))
        events.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(events, (std::vector<std::string>{"setup sees14=0 module=extension", "main", "first", "second",
                                                "init sees14=1", "notify 1001", "convert /tmp/some report.doc",
                                                "notify 1038", "notify 1002", "unload"}));
    const std::string entry = ReadText(FileAssociations().DesktopEntryPath());
    EXPECT_NE(entry.find("Exec=" + program.string() + " %F\n"), std::string::npos) << entry;
    // The preferences were written at shutdown.
    EXPECT_TRUE(fs::exists(fs::path(std::getenv("VELTOPDF_DATA_DIR")) / "Velto PDF/Professional/5.0/VeltoPDFApp.cnf"));
}

// The default-viewer question holds a loop of its own, at the end of a start
// with no file and after the first page of a file: a termination signal
// ends the question and the program, in order, either way.
TEST_F(MainProgram, ATerminationSignalEndsTheProgramWhileItsStartUpQuestionIsUp)
{
    // The question's window and the window manager need the desktop's
    // icons and themes.
    env.Set("XDG_DATA_DIRS", (dir.path() / "common").string() + ":/usr/local/share:/usr/share");
    vqtest::WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    const fs::path program = dir.path() / "bin/VeltoPDF";
    const struct {
        const char* name;
        std::vector<std::string> args;
    } starts[] = {{"no file", {}}, {"a file", {VQ_SAMPLE_PDF}}};
    for (const auto& c : starts) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.path() / "plugin.log");
        const pid_t pid = guitest::SpawnProgram(program, c.args);
        ASSERT_GT(pid, 0);
        const guitest::ProgramReaper reaper{pid};
        ASSERT_TRUE(guitest::WaitWhile([] { return !vqtest::WindowManager::Titled("Velto PDF Professional", true); }))
            << "the question did not come";
        kill(pid, SIGTERM);
        EXPECT_EQ(Wait(pid, kWaitMs), 0);
        const std::vector<std::string> events = ReadLines(dir.path() / "plugin.log");
        ASSERT_FALSE(events.empty());
        EXPECT_NE(events.back().find("unload"), std::string::npos) << events.back();
    }
}

}  // namespace
