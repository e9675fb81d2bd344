// veltopdf-shell, the file managers' Convert and Combine entries: the real
// launcher runs beside a stand-in main program that logs the arguments it
// gets, so what the main program would receive is seen whole; the menu
// files scripts/install-desktop.sh writes are read with GLib's key-file
// parser, as the file managers read them, and their commands run the way
// each file manager expands its field codes.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVFileAssociations.h"
#include "platform/sys/VqSysSettings.h"
#include "shellext/ShellLauncher.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/MenuCommands.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Reads in binary, so zero bytes and line breaks come through unchanged. A file that cannot be
// opened gives an empty string rather than a failure, so a missing log reads as no arguments at
// all.
std::string LauncherFileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stand-in main program: logs its own path and each argument, each ended
// by a zero byte, so blanks, quotes and line breaks arrive as they are.
void WriteArgvLogger(const fs::path& program, const fs::path& log)
{
    // The installed and user copies live in folders that do not exist yet, and an ofstream does
    // not create folders.
    fs::create_directories(program.parent_path());
    // The unnamed stream is destroyed at the end of this statement, so the script is written and
    // closed before it is run; Linux refuses to execute a file that is still open for writing. The
    // log path stands between single quotes in the script, so it must not hold one itself.
    std::ofstream(program) << "#!/bin/sh\n{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                           << log.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Takes head by value, so a braced list can be passed and extended in place: {"/p/VeltoPDF"} and
// {"c", "/w/b.txt"} give {"/p/VeltoPDF", "c", "/w/b.txt"}.
Args ArgsThen(Args head, const Args& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Cuts the log at its zero bytes: "P\0m\0/w/a b.pdf\0" gives {"P", "m", "/w/a b.pdf"}. An empty
// argument is kept as an empty string, and an empty or missing log gives an empty list.
Args ReadArgvLog(const fs::path& log)
{
    const std::string text = LauncherFileText(log);
    Args args;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        // Text without a closing zero byte is an unfinished record and is dropped.
        if (end == std::string::npos)
            break;
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// Runs argv[0] with the arguments in folder, without a shell and without a
// display (what it tells goes to its standard error, into errors when
// given); its exit code, -1 when it could not run.
int RunLauncherIn(const fs::path& folder, const Args& argv, const fs::path& errors = {})
{
    // execv wants pointers to writable characters, so they point into copy, which must stay
    // unchanged and alive until the exec.
    std::vector<char*> raw;
    Args copy = argv;
    for (std::string& a : copy)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Changed in the child only; the test process keeps its own display settings.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The codes 125 and 126 differ from the 0 and 2 the tests expect, so a failed setup cannot
        // pass for an answer of the launcher.
        if (!errors.empty()) {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 2) < 0)
                _exit(125);
        }
        // execv returns only on failure, so a failed chdir and a failed exec both end at the _exit
        // below. _exit, unlike exit, keeps the child from running the test process's exit handlers
        // or flushing its copied output buffers.
        if (chdir(folder.c_str()) == 0)
            execv(raw[0], raw.data());
        _exit(126);
    }
    int status = 0;
    // The fork result is tested first because waitpid with -1 would wait for any child. A child
    // ended by a signal has no exit code and gives -1 too.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The launcher of the build beside a stand-in VeltoPDF in a folder of the
// test's own (whose name holds a blank and a quote, as a user's may).
class ShellLauncher : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin = dir.path() / "my \"apps\" bin";
        fs::create_directories(bin);
        fs::create_hard_link(fs::path(VQ_TEST_BIN_DIR) / "veltopdf-shell", bin / "veltopdf-shell");
        WriteArgvLogger(bin / "VeltoPDF", log);
        // Only the folder is made. The files the tests name in it never exist, so what the
        // launcher takes or leaves is decided here by name alone.
        fs::create_directories(work);
    }
    // Runs even when a test stops at a failed ASSERT, so a machine-wide exepath cannot send the
    // next test's launcher elsewhere.
    void TearDown() override { vq::sys::DeleteKey(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey); }

    // What the main program received after its own path; the launcher's
    // exit code must be 0 (it became the program).
    Args Launch(const Args& args)
    {
        // Without this, a run that started nothing would be read as the previous run's arguments.
        fs::remove(log);
        Args argv{(bin / "veltopdf-shell").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // EXPECT, not ASSERT, because an ASSERT can only return from a void function.
        EXPECT_EQ(RunLauncherIn(work, argv, errors), 0);
        told = LauncherFileText(errors);
        Args got = ReadArgvLog(log);
        if (!got.empty()) {
            program = got.front();
            got.erase(got.begin());
        }
        return got;
    }

    // Declared first because work, log and errors are built from it, and members are initialized
    // in the order of declaration.
    vqtest::TempDir dir{"vqtest-shell"};
    fs::path bin;
    fs::path work = dir.path() / "shown folder";
    fs::path log = dir.path() / "argv.log";
    fs::path errors = dir.path() / "errors.log";
    std::string program;
    std::string told;  // the launcher's standard error
};

// The action letter is passed on as it is, followed by the accepted files in their given order.
// For example {"c", "X.PDF", "s.TIF"} drops the PDF and arrives as {"c", "<work>/s.TIF"}.
TEST_F(ShellLauncher, PassesTheActionsFilesAbsoluteAndWholeAsSeparateArguments)
{
    const std::string w = work.string() + "/";
    // 5,010 characters in all, beyond Linux's usual path limit of 4,096, so a fixed buffer of that
    // size would show up as a cut argument.
    const std::string longPath = "/deep/" + std::string(5000, 'n') + ".txt";
    struct Case {
        const char* name;
        Args args;
        Args expected;
    };
    const Case cases[] = {
        {"relative names made absolute against the shown folder", {"m", "a.pdf", "sub/b.doc", "/abs/c.png"},
         {"m", w + "a.pdf", w + "sub/b.doc", "/abs/c.png"}},
        {"convert skips the PDF file", {"c", "a.pdf", "b.doc"}, {"c", w + "b.doc"}},
        {"combine takes both", {"m", "a.pdf", "b.doc"}, {"m", w + "a.pdf", w + "b.doc"}},
        {"extensions compare without regard to case", {"m", "X.PDF", "y.Docx", "z.JPE"},
         {"m", w + "X.PDF", w + "y.Docx", w + "z.JPE"}},
        {"upper-case PDF is still skipped by convert", {"c", "X.PDF", "s.TIF"}, {"c", w + "s.TIF"}},
        {"no extension and unknown ones never pass", {"m", "noext", "x.xyz", "c.odt", "dir.pdf/noext", "a.pdf"},
         {"m", w + "c.odt", w + "a.pdf"}},
        {"only unsupported files still start the program", {"c", "x.xyz", "noext", "a.pdf"}, {"c"}},
        {"every kind the Create PDF dialog converts",
         {"c", "doc.odt", "sheet.ODS", "slides.odp", "drawing.odg", "letter.rtf", "table.csv", "photo.jpg"},
         {"c", w + "doc.odt", w + "sheet.ODS", w + "slides.odp", w + "drawing.odg", w + "letter.rtf", w + "table.csv",
          w + "photo.jpg"}},
        {"no files at all", {"m"}, {"m"}},
        {"blanks, quotes and a line break arrive intact",
         {"m", "d e.pdf", "it's \"quoted\".doc", "line\nbreak.txt", "back\\slash.png"},
         {"m", w + "d e.pdf", w + "it's \"quoted\".doc", w + "line\nbreak.txt", w + "back\\slash.png"}},
        {"a path of 5,000 characters is not cut", {"c", longPath}, {"c", longPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Launch(c.args), c.expected);
        EXPECT_EQ(program, (bin / "VeltoPDF").string());
    }
}

// A file an action does not take is named with why, never left out in
// silence; the files it takes still go to the program. (With a display the
// launcher shows the same text in a message box.)
TEST_F(ShellLauncher, FilesAnActionDoesNotTakeAreNamed)
{
    const std::string w = work.string() + "/";
    struct Case {
        const char* name;
        Args args;
        Args expected;
        std::string told;
    };
    // The messages use the names as they were given, not the absolute paths the program receives,
    // and keep the order of the arguments. A PDF is a reason to refuse only for convert; combine
    // takes it silently.
    const Case cases[] = {
        {"convert", {"c", "doc.odt", "a.pdf", "notes.xyz", "README", "sheet.ods"}, {"c", w + "doc.odt", w + "sheet.ods"},
         "veltopdf-shell: These files were not converted:\n"
         "a.pdf: it is a PDF file already.\n"
         "notes.xyz: Velto PDF does not convert files of this type.\n"
         "README: its name has no extension that tells its type.\n"},
        {"combine", {"m", "a.pdf", "archive.zip", "slides.odp"}, {"m", w + "a.pdf", w + "slides.odp"},
         "veltopdf-shell: These files were not added to the files to combine:\n"
         "archive.zip: Velto PDF does not convert files of this type.\n"},
        {"all taken: nothing to tell", {"m", "a.pdf", "doc.odt"}, {"m", w + "a.pdf", w + "doc.odt"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Launch(c.args), c.expected);
        // The whole standard error is compared, so an empty expectation means that not a single
        // character was written.
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(ShellLauncher, RefusesAnUnknownActionWithoutStartingTheProgram)
{
    for (const Args& args : {Args{}, Args{"x", "a.pdf"}, Args{"C", "a.doc"}, Args{"open", "a.pdf"}}) {
        SCOPED_TRACE(args.empty() ? "no action" : args.front());
        fs::remove(log);
        Args argv{(bin / "veltopdf-shell").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(RunLauncherIn(work, argv), 2);
        EXPECT_FALSE(fs::exists(log));
    }
}

// The order is the machine's exepath, then the user's, then the folder of the launcher. A value
// that does not name an executable file is passed over as if it were not set.
TEST_F(ShellLauncher, FindsTheProgramByExepathFirstAndFallsBackBesideItself)
{
    const fs::path installed = dir.path() / "installed" / "VeltoPDF";
    const fs::path userCopy = dir.path() / "user" / "VeltoPDF";
    // Both copies write to the same log; the path each logs first tells which one ran.
    WriteArgvLogger(installed, log);
    WriteArgvLogger(userCopy, log);
    const fs::path plainFile = dir.path() / "not-a-program";
    std::ofstream(plainFile) << "text";
    const std::string beside = (bin / "VeltoPDF").string();
    struct Case {
        const char* name;
        std::string machine;  // empty: the value is not there
        std::string user;
        std::string expected;
    };
    // The last two cases need separate checks: the text file has no execute permission, while a
    // folder does carry execute bits and has to be turned down for not being a file.
    const Case cases[] = {
        {"the machine's exepath", installed.string(), userCopy.string(), installed.string()},
        {"the user's when the machine has none", "", userCopy.string(), userCopy.string()},
        {"neither: beside the launcher", "", "", beside},
        {"the machine's points nowhere: the user's", "/nowhere/VeltoPDF", userCopy.string(), userCopy.string()},
        {"both point nowhere: beside the launcher", "/nowhere/VeltoPDF", "/gone/VeltoPDF", beside},
        {"a file that is not a program: beside the launcher", plainFile.string(), "", beside},
        {"a folder: beside the launcher", dir.str(), "", beside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [hive, value] : {std::pair{vq::sys::Hive::LocalMachine, c.machine},
                                   std::pair{vq::sys::Hive::CurrentUser, c.user}}) {
            // Both hives are cleared for each case before anything is written; otherwise the
            // machine value of the first case would still win in the second, which has none.
            vq::sys::DeleteKey(hive, CVqAVAppFrame::kInstallKey);
            if (!value.empty()) {
                vq::sys::Value v;
                v.text = value;
                ASSERT_TRUE(vq::sys::WriteValue(hive, CVqAVAppFrame::kInstallKey, "exepath", v));
            }
        }
        // Taken after the values are written and before the launch, so any difference later comes
        // from the lookup itself.
        const std::string machineFile = LauncherFileText(vq::sys::SettingsFile(vq::sys::Hive::LocalMachine));
        EXPECT_EQ(Launch({"m", "a.pdf"}), (Args{"m", work.string() + "/a.pdf"}));
        EXPECT_EQ(program, c.expected);
        // The same lookup called inside the test process, with the launcher's folder ending in a
        // slash, must agree with what the launcher really started.
        EXPECT_EQ(shellext::MainProgramPath(bin.string() + "/"), c.expected);
        // The settings are only read.
        EXPECT_EQ(LauncherFileText(vq::sys::SettingsFile(vq::sys::Hive::LocalMachine)), machineFile);
    }
    // TearDown clears only the machine's key, so the user's is removed here.
    vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kInstallKey);
}

// The menu files of the user's file managers, installed by the script.
class DesktopMenus : public ShellLauncher {
protected:
    // The base setup comes first because it makes bin, where the icon is placed.
    void SetUp() override
    {
        ShellLauncher::SetUp();
        std::ofstream(bin / kVqProgramIconFile) << "<svg xmlns='http://www.w3.org/2000/svg'/>";
        // Handed to the script as XDG_DATA_HOME, so the real home folder's menus are not touched.
        data = dir.path() / "data home";
        // Something of the user's own that must stay.
        fs::create_directories(data / "nemo/actions");
        std::ofstream(data / "nemo/actions/mine.nemo_action") << "[Nemo Action]\nName=Mine\nExec=true\n";
    }

    // Returns the script's exit code. env sets the two variables for this run only. An empty
    // option is still passed, as one empty argument, and means install.
    int Script(const std::string& option)
    {
        // Looks two levels above the fixtures: root/tests/fixtures would lead to root/scripts.
        const std::string script = fs::path(VQ_TEST_FIXTURES).parent_path().parent_path() / "scripts/install-desktop.sh";
        return RunLauncherIn(dir.path(), {"/usr/bin/env", "XDG_DATA_HOME=" + data.string(), "VELTOPDF_BIN_DIR=" + bin.string(),
                                  "bash", script, option});
    }

    // Lists names relative to the data folder, not contents. Folders end in a slash, so a file and
    // a folder of one name differ, and an empty folder left behind is noticed. The set makes the
    // order of the directory walk irrelevant.
    std::set<std::string> Tree() const
    {
        std::set<std::string> entries;
        for (const auto& e : fs::recursive_directory_iterator(data))
            entries.insert(fs::relative(e.path(), data).string() + (e.is_directory() ? "/" : ""));
        return entries;
    }

    fs::path data;
};

TEST_F(DesktopMenus, EachFileManagersEntryRunsTheLauncherOnTheSelectedFiles)
{
    // Taken before the first install, for comparison after the removal.
    const std::set<std::string> before = Tree();
    ASSERT_EQ(Script(""), 0);

    const fs::path serviceMenu = data / "kio/servicemenus/veltopdf-shell.desktop";
    const fs::path nemoConvert = data / "nemo/actions/veltopdf-convert.nemo_action";
    const fs::path nemoCombine = data / "nemo/actions/veltopdf-combine.nemo_action";
    const fs::path scriptConvert = data / "nautilus/scripts/Convert to PDF";
    const fs::path scriptCombine = data / "nautilus/scripts/Combine supported files in Velto PDF...";
    // KIO runs a service menu outside the system's folders only when it is executable.
    EXPECT_NE(fs::status(serviceMenu).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(vqtest::MenuKeyValue(serviceMenu, "Desktop Entry", "Type"), "Service");
    EXPECT_EQ(vqtest::MenuKeyValue(serviceMenu, "Desktop Entry", "MimeType"), "all/allfiles;");
    EXPECT_EQ(vqtest::MenuKeyValue(serviceMenu, "Desktop Entry", "X-KDE-ServiceTypes"), "KonqPopupMenu/Plugin");
    EXPECT_EQ(vqtest::MenuKeyValue(serviceMenu, "Desktop Entry", "Actions"), "combine;convert;");

    const std::string icon = (bin / kVqProgramIconFile).string();
    // Combine takes the first four. Convert takes only b.txt and c.odt, since two are PDF files
    // already and e.xyz is of an unknown type.
    const Args selected = {"a.pdf", "b.txt", "c.odt", "d e.pdf", "e.xyz"};
    Args absolute;
    for (const std::string& s : selected)
        absolute.push_back(work.string() + "/" + s);
    const Args combined = {"m", absolute[0], absolute[1], absolute[2], absolute[3]};
    const Args converted = {"c", absolute[1], absolute[2]};
    struct Entry {
        const char* name;
        fs::path file;
        const char* group;
        const char* iconKey;
        // Chooses whose rules expand the field codes of the Exec line.
        bool nemo;
        std::string title;
        Args expected;
    };
    const Entry entries[] = {
        {"Dolphin combine", serviceMenu, "Desktop Action combine", "Icon", false,
         "Combine supported files in Velto PDF...", combined},
        {"Dolphin convert", serviceMenu, "Desktop Action convert", "Icon", false, "Convert to PDF", converted},
        {"Nemo combine", nemoCombine, "Nemo Action", "Icon-Name", true, "Combine supported files in Velto PDF...",
         combined},
        {"Nemo convert", nemoConvert, "Nemo Action", "Icon-Name", true, "Convert to PDF", converted},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(vqtest::MenuKeyValue(e.file, e.group, "Name"), e.title);
        EXPECT_EQ(vqtest::MenuKeyValue(e.file, e.group, e.iconKey), icon);
        const std::string exec = vqtest::MenuKeyValue(e.file, e.group, "Exec");
        // The launcher's folder holds a blank and double quotes, so the Exec line must be quoted
        // well enough for this expansion to give back the exact path as one argument.
        const Args argv = e.nemo ? vqtest::ExpandAsNemo(exec, absolute) : vqtest::ExpandAsDolphin(exec, absolute);
        // ASSERT, because front() on an empty list is undefined.
        ASSERT_FALSE(argv.empty());
        EXPECT_EQ(argv.front(), (bin / "veltopdf-shell").string());
        fs::remove(log);
        EXPECT_EQ(RunLauncherIn(work, argv), 0);
        EXPECT_EQ(ReadArgvLog(log), ArgsThen({(bin / "VeltoPDF").string()}, e.expected));
    }
    // GNOME Files runs a script in the shown folder with the selection as arguments.
    for (const auto& [script, expected] : {std::pair{scriptCombine, combined}, std::pair{scriptConvert, converted}}) {
        SCOPED_TRACE(script.filename().string());
        EXPECT_NE(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none);
        Args argv{script.string()};
        argv.insert(argv.end(), selected.begin(), selected.end());
        fs::remove(log);
        EXPECT_EQ(RunLauncherIn(work, argv), 0);
        EXPECT_EQ(ReadArgvLog(log), ArgsThen({(bin / "VeltoPDF").string()}, expected));
    }

    // Installing again changes nothing; removing leaves the folder as it was.
    const std::string menuText = LauncherFileText(serviceMenu);
    ASSERT_EQ(Script(""), 0);
    EXPECT_EQ(LauncherFileText(serviceMenu), menuText);
    ASSERT_EQ(Script("--remove"), 0);
    // The user's own action was in the tree before, so removal must spare it and its folder while
    // taking away every file and folder the install added.
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(Script("--bogus"), 2);
}

TEST_F(DesktopMenus, TheProgramsOwnDesktopEntryIsValid)
{
    if (!vqtest::CommandSucceeds("command -v desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is missing";
    FileAssociations::Settings settings;
    settings.programPath = (bin / "VeltoPDF").string();
    const FileAssociations associations(settings);
    ASSERT_TRUE(associations.WriteDesktopEntry());
    // The validator's error output is merged in and its exit code appended as text, so one string
    // carries both, as in "exit 0".
    const std::string out =
        vqtest::CommandOutput("desktop-file-validate '" + associations.DesktopEntryPath() + "' 2>&1; echo exit $?");
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // The program's entry is the program's: the script writes none.
    fs::remove(associations.DesktopEntryPath());
    ASSERT_EQ(Script(""), 0);
    // The data folder starts without an applications folder, so its absence after an install shows
    // that the script put no entry there.
    EXPECT_FALSE(fs::exists(data / "applications"));
    ASSERT_EQ(Script("--remove"), 0);
}

}  // namespace
