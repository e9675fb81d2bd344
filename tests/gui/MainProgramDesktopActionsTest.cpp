// The desktop's way in: the file managers' Convert and Combine entries,
// installed by scripts/install-desktop.sh into XDG folders of the test's
// own and run as each file manager runs them, start the real program, which
// shows the Combine Files dialog with the supported files and, once the
// display's keys answer it, writes the combined file; later entries reach
// the running program over its single-instance channel. And the save dialog
// library, called from a C program, answered with the display's keys.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/app/CVqAVFileAssociations.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/MenuCommands.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

std::string DesktopFileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DesktopQuoted(const fs::path& p) { return "'" + p.string() + "'"; }

// argv started in folder without a shell, its output into the file output
// names (when given); -1 when it could not start.
pid_t SpawnDesktopIn(const fs::path& folder, Args argv, const fs::path& output = {})
{
    std::vector<char*> raw;
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// A child of the test: whether it still runs (asked without blocking), and
// its exit code once it has ended.
class DesktopChild {
public:
    explicit DesktopChild(pid_t pid) : mPid(pid) {}
    pid_t Pid() const { return mPid; }
    bool Running()
    {
        if (!mEnded && mPid > 0 && waitpid(mPid, &mStatus, WNOHANG) == mPid)
            mEnded = true;
        return mPid > 0 && !mEnded;
    }
    // Serves the display meanwhile; -1 when it did not end within the tests'
    // patience.
    int ExitCode()
    {
        guitest::WaitWhile([&] { return Running(); });
        if (!mEnded)
            return -1;
        return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : 128 + WTERMSIG(mStatus);
    }

private:
    pid_t mPid;
    bool mEnded = false;
    int mStatus = 0;
};

int DesktopExitCode(pid_t pid) { return DesktopChild(pid).ExitCode(); }

std::string ExecutableOfProcess(pid_t pid)
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : exe.string();
}

Args CommandLineOfProcess(pid_t pid)
{
    const std::string text = DesktopFileText("/proc/" + std::to_string(pid) + "/cmdline");
    Args args;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return args;
}

// The display's keyboard, as a person types.
bool DisplayKeys(const std::string& xdotoolArgs)
{
    return vqtest::CommandSucceeds("xdotool " + xdotoolArgs + " >/dev/null 2>&1");
}

std::set<std::string> DesktopTreeOf(const fs::path& folder)
{
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        entries.insert(fs::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
    return entries;
}

class MainProgramDesktopActions : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        for (const char* sub : {"runtime", "data", "config", "files"})
            fs::create_directories(dir.path() / sub);
        env.Set("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str());
        env.Set("XDG_DATA_HOME", (dir.path() / "data").c_str());
        env.Set("XDG_CONFIG_HOME", (dir.path() / "config").c_str());
        env.Set("ASAN_OPTIONS", "detect_leaks=0");
        guitest::InstallProgram(bin, fs::path(VQ_TEST_BIN_DIR) / "plug_ins" / "V5CreatePDF.vpp");
        for (const char* name : {"veltopdf-shell", kVqProgramIconFile})
            fs::create_hard_link(fs::path(VQ_TEST_BIN_DIR) / name, bin / name);
        env.Set("VELTOPDF_BIN_DIR", bin.c_str());
    }

    int InstallDesktop(const std::string& option)
    {
        Args argv{"/bin/bash", (fs::path(VQ_TEST_FIXTURES).parent_path().parent_path() / "scripts/install-desktop.sh").string()};
        if (!option.empty())
            argv.push_back(option);
        return DesktopExitCode(SpawnDesktopIn(dir.path(), argv));
    }

    vqtest::TempDir dir{"vqtest-desktop"};
    fs::path bin = dir.path() / "bin";
    fs::path files = dir.path() / "files";
    guitest::ScopedEnvironment env;
};

TEST_F(MainProgramDesktopActions, CombineFromEachFileManagerReachesTheProgramWithTheSupportedFiles)
{
    vqtest::WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    // The desktop opens PDF files with an earlier copy of the program, so
    // start-up asks nothing.
    FileAssociations::Settings earlier;
    earlier.programPath = "/opt/earlier/VeltoPDF";
    FileAssociations(earlier).SetPdfAssociation(true);
    const fs::path data = dir.path() / "data";
    const fs::path config = dir.path() / "config";
    const std::set<std::string> dataBefore = DesktopTreeOf(data);
    const std::set<std::string> configBefore = DesktopTreeOf(config);
    const std::string userList = DesktopFileText(config / "mimeapps.list");
    ASSERT_EQ(InstallDesktop(""), 0);

    std::ofstream(files / "a.pdf", std::ios::binary)
        << vqtest::HelveticaPagesPdf(1, [](int n) { return "BT /F1 36 Tf 72 680 Td (Alpha " + std::to_string(n) + ") Tj ET"; });
    std::ofstream(files / "b.txt") << "Bravo text\n";
    std::ofstream(files / "c.xyz") << "not among the files the program takes";
    std::ofstream(files / "d e.pdf", std::ios::binary)
        << vqtest::HelveticaPagesPdf(2, [](int n) { return "BT /F1 36 Tf 72 680 Td (Delta " + std::to_string(n) + ") Tj ET"; });
    const Args selected = {"a.pdf", "b.txt", "c.xyz", "d e.pdf"};
    Args absolute;
    for (const std::string& s : selected)
        absolute.push_back((files / s).string());

    // GNOME Files runs the script in the shown folder with the selected
    // names; the script becomes the launcher and that the program.
    Args script{(data / "nautilus/scripts/Combine supported files in Velto PDF...").string()};
    script.insert(script.end(), selected.begin(), selected.end());
    const pid_t first = SpawnDesktopIn(files, script);
    ASSERT_GT(first, 0);
    const guitest::ProgramReaper reaper{first};
    DesktopChild program(first);
    // The file the launcher does not take is named in a message box, which
    // the person closes; then the launcher becomes the program.
    const auto closeNotTaken = [&](DesktopChild& launcher, const char* screenshot) {
        unsigned long box = 0;
        guitest::WaitWhile([&] {
            return !(box = vqtest::WindowManager::Titled("Combine supported files in Velto PDF", true)) &&
                   launcher.Running();
        });
        if (box == 0)
            return false;
        guitest::Settle();
        if (screenshot) {
            EXPECT_TRUE(guitest::KeepScreenshotShowing(screenshot));
        }
        return DisplayKeys("windowactivate --sync " + std::to_string(box) + " key --clearmodifiers Return");
    };
    ASSERT_TRUE(closeNotTaken(program, "veltopdf-shell-not-taken")) << "c.xyz was left out in silence";
    // The process shows the program's arguments once its exec is through.
    const std::string veltoPdf = (bin / "VeltoPDF").string();
    guitest::WaitWhile([&] {
        const Args now = CommandLineOfProcess(first);
        return (ExecutableOfProcess(first) != veltoPdf || now.empty() || now.front() != veltoPdf) && program.Running();
    });
    ASSERT_EQ(ExecutableOfProcess(first), veltoPdf);
    EXPECT_EQ(CommandLineOfProcess(first),
              (Args{veltoPdf, "m", absolute[0], absolute[1], absolute[3]}));

    unsigned long dialog = 0;
    guitest::WaitWhile([&] { return !(dialog = vqtest::WindowManager::Titled("Combine Files", true)) && program.Running(); });
    ASSERT_NE(dialog, 0u) << "no Combine Files dialog";
    // Drawn once it has the keys.
    guitest::WaitWhile([&] { return vqtest::WindowManager::Active() != dialog && program.Running(); });
    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("veltopdf-shell-combine"));

    // Create, with the file's name typed into the desktop's save dialog.
    const fs::path combined = dir.path() / "combined.pdf";
    ASSERT_TRUE(DisplayKeys("windowactivate --sync " + std::to_string(dialog) + " key --clearmodifiers alt+e"));
    ASSERT_TRUE(guitest::WaitWhile([] {
        const unsigned long active = vqtest::WindowManager::Active();
        return !(active && vqtest::WindowManager::Title(active) == "Select a file");
    }));
    const wxImage drawn = guitest::SteadyScreen();
    // The dialog proposes a name of its own: the typed path takes its place.
    ASSERT_TRUE(DisplayKeys("key --clearmodifiers ctrl+a"));
    ASSERT_TRUE(DisplayKeys("type --delay 20 " + DesktopQuoted(combined)));
    EXPECT_TRUE(guitest::WaitForScreenChange(drawn, "the typed path"));
    guitest::SteadyScreen();
    ASSERT_TRUE(DisplayKeys("key Return"));
    // The text file goes through LibreOffice first.
    const std::string check = "qpdf --check " + DesktopQuoted(combined) + " >/dev/null 2>&1";
    EXPECT_TRUE(guitest::WaitWhile([&] { return !fs::exists(combined) || !vqtest::CommandSucceeds(check); }, 500));
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + DesktopQuoted(combined) + " 2>&1"), "4\n");
    const std::string text = vqtest::CommandOutput("pdftotext " + DesktopQuoted(combined) + " - 2>&1");
    for (const char* word : {"Alpha 1", "Bravo text", "Delta 1", "Delta 2"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    ASSERT_TRUE(guitest::WaitWhile([] { return vqtest::WindowManager::Titled("Combine Files", true) != 0; }));

    // Nemo and Dolphin start the launcher by their Exec lines; the running
    // program takes the second start's files and lists them again.
    struct Entry {
        const char* name;
        fs::path file;
        const char* group;
        bool nemo;
    };
    const Entry entries[] = {
        {"Nemo", data / "nemo/actions/veltopdf-combine.nemo_action", "Nemo Action", true},
        {"Dolphin", data / "kio/servicemenus/veltopdf-shell.desktop", "Desktop Action combine", false},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const std::string exec = vqtest::MenuKeyValue(e.file, e.group, "Exec");
        const Args argv = e.nemo ? vqtest::ExpandAsNemo(exec, absolute) : vqtest::ExpandAsDolphin(exec, absolute);
        ASSERT_FALSE(argv.empty());
        DesktopChild launcher(SpawnDesktopIn(files, argv));
        // Ended, with its message box, when the test stops before it does.
        const guitest::ProgramReaper launcherReaper{launcher.Pid()};
        ASSERT_TRUE(closeNotTaken(launcher, nullptr));
        EXPECT_EQ(launcher.ExitCode(), 0);
        unsigned long again = 0;
        guitest::WaitWhile([&] { return !(again = vqtest::WindowManager::Titled("Combine Files", true)) && program.Running(); });
        ASSERT_NE(again, 0u) << "the running program showed no Combine Files dialog";
        guitest::Settle();
        guitest::KeepScreenshot(std::string("veltopdf-shell-combine-") + e.name);
        ASSERT_TRUE(DisplayKeys("windowactivate --sync " + std::to_string(again) + " key --clearmodifiers Escape"));
        ASSERT_TRUE(guitest::WaitWhile([] { return vqtest::WindowManager::Titled("Combine Files", true) != 0; }));
    }
    kill(first, SIGTERM);
    EXPECT_EQ(program.ExitCode(), 0);

    // Removing takes away what was installed and nothing else. The
    // desktop's file dialog keeps its recent files and bookmarks there too.
    ASSERT_EQ(InstallDesktop("--remove"), 0);
    auto withoutTheDialogs = [](std::set<std::string> tree) {
        std::erase_if(tree, [](const std::string& e) { return e == "recently-used.xbel" || e.rfind("gtk-3.0/", 0) == 0; });
        return tree;
    };
    EXPECT_EQ(withoutTheDialogs(DesktopTreeOf(data)), dataBefore);
    EXPECT_EQ(withoutTheDialogs(DesktopTreeOf(config)), configBefore);
    EXPECT_EQ(DesktopFileText(config / "mimeapps.list"), userList);
}

TEST_F(MainProgramDesktopActions, SaveDialogLibraryAnswersAnOutsideProgram)
{
    vqtest::WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    const fs::path folder = dir.path() / "saved here";
    fs::create_directories(folder);
    const std::string title = "Export the workbook as PDF";
    const struct {
        const char* name;
        const char* keys;
        std::string expected;
    } cases[] = {
        {"a typed name gets the default extension", "type out", (folder / "out.pdf").string()},
        {"cancel", "key Escape", "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = dir.path() / "answer.txt";
        const pid_t caller = SpawnDesktopIn(dir.path(),
                                     {(fs::path(VQ_TEST_BIN_DIR) / "vq_save_dialog_caller").string(),
                                      (fs::path(VQ_TEST_BIN_DIR) / "libveltosd.so").string(),
                                      folder.string(), "", title, "pdf", "PDF files (*.pdf)|*.pdf|All files (*.*)|*.*"},
                                     output);
        ASSERT_GT(caller, 0);
        const guitest::ProgramReaper reaper{caller};
        DesktopChild child(caller);
        unsigned long shown = 0;
        guitest::WaitWhile([&] {
            const unsigned long active = vqtest::WindowManager::Active();
            shown = active && vqtest::WindowManager::Title(active) == title ? active : 0;
            return shown == 0 && child.Running();
        });
        ASSERT_NE(shown, 0u) << "no dialog; the caller printed: " << DesktopFileText(output);
        // The dialog drawn (it has handled what its start brought), and
        // again once it has shown the keys.
        const wxImage drawn = guitest::SteadyScreen();
        if (c.expected != "nothing") {
            EXPECT_TRUE(guitest::KeepScreenshotShowing("veltosd-save-dialog"));
        }
        ASSERT_TRUE(DisplayKeys(std::string(c.keys)));
        if (c.expected != "nothing") {
            EXPECT_TRUE(guitest::WaitForScreenChange(drawn, "the typed name"));
            guitest::SteadyScreen();
            ASSERT_TRUE(DisplayKeys("key Return"));
        }
        EXPECT_EQ(child.ExitCode(), 0);
        EXPECT_EQ(DesktopFileText(output), c.expected + "\n");
    }
}

}  // namespace
