// The real program on the virtual display with the fake plug-in that makes
// a menu: once start-up is done the plug-in pops its menu up (kept as
// build-asan/screenshots/VeltoPDF-menu.png); the person at the screen picks
// the plug-in's command with the keyboard, whose alert is kept as
// VeltoPDF-alert.png and closed with Escape, which answers the alert's
// cancel button.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "host/app/CVqAVFileAssociations.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Events(const fs::path& log)
{
    std::vector<std::string> events;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        events.push_back(line.substr(line.find(' ') + 1));
    return events;
}

class MainProgramMenus : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        fs::create_directories(dir.path() / "runtime");
        env.Set("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str());
        env.Set("VQ_FAKE_PLUGIN_LOG", log.c_str());
        env.Set("ASAN_OPTIONS", "detect_leaks=0");
        guitest::InstallProgram(dir.path() / "bin", fs::path(VQ_FAKE_WINDOWS_PLUGIN_DIR) / "FakeMenus.vpp");
    }

    // The program started with the plug-in; the desktop opens PDF files
    // with it already, so start-up asks nothing.
    pid_t StartProgram()
    {
        const fs::path program = dir.path() / "bin/VeltoPDF";
        FileAssociations::Settings settings;
        settings.programPath = program.string();
        FileAssociations(settings).SetPdfAssociation(true);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        return pid;
    }

    // Serves the display until the plug-in has logged event.
    bool WaitFor(const std::string& event)
    {
        return guitest::WaitWhile([&] {
            const std::vector<std::string> events = Events(log);
            return std::find(events.begin(), events.end(), event) == events.end();
        });
    }

    vqtest::TempDir dir{"vqtest-program-menus"};
    fs::path log = dir.path() / "plugin.log";
    guitest::ScopedEnvironment env;
};

TEST_F(MainProgramMenus, APlugInsMenuPopsUpAndItsCommandShowsAnAlert)
{
    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    const guitest::ProgramReaper reaper{pid};

    // The plug-in made its menu at start-up and popped it up at 1001.
    ASSERT_TRUE(WaitFor("pop up"));
    ASSERT_TRUE(guitest::WaitUntil(vqtest::PopupMenuShown, "the plug-in's menu"));
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-menu"));

    // Down to the plug-in's command (the separator is passed over) and Enter.
    wxUIActionSimulator person;
    for (int i = 0; i < 3; ++i)
        person.Char(WXK_DOWN);
    person.Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor("menu run")) << "the display took no keys";
    ASSERT_TRUE(guitest::WaitUntil(vqtest::DialogShown, "the plug-in's alert"));
    guitest::KeepScreenshot("VeltoPDF-alert");

    // Escape, with the pointer over the alert in the middle of the screen.
    int width = 0, height = 0;
    wxDisplaySize(&width, &height);
    person.MouseMove(width / 2, height / 2);
    guitest::Settle();
    person.Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitFor("alert 3")) << "Escape answers the cancel button of Yes, No, Cancel";

    kill(pid, SIGTERM);
    int status = 0;
    guitest::WaitWhile([&] { return waitpid(pid, &status, WNOHANG) == 0; });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The end asked for while a menu is up (a signal at logout) closes the
// menu, with nothing chosen, before the frame: the frame destroyed under the
// menu's loop left the code that popped it up on freed windows, and the
// program crashed on its way out.
TEST_F(MainProgramMenus, AnEndAskedForWhileAMenuIsUpClosesTheMenuFirst)
{
    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    const guitest::ProgramReaper reaper{pid};
    ASSERT_TRUE(WaitFor("pop up"));
    ASSERT_TRUE(guitest::WaitUntil(vqtest::PopupMenuShown, "the plug-in's menu"));

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(guitest::WaitWhile([&] { return waitpid(pid, &status, WNOHANG) == 0; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended cleanly, status " << status;
    const std::vector<std::string> events = Events(log);
    EXPECT_EQ(std::find(events.begin(), events.end(), "menu run"), events.end()) << "nothing was chosen";
}

}  // namespace
