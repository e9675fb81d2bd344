// The desktop hand-over: the process's private folder, the MIME type of a
// file from its first bytes, and what opening a file reports when the
// desktop has no program for it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysShell.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

std::string ShellTestWrite(vqtest::TempDir& dir, const std::string& name, const std::string& data)
{
    return dir.write(name, data).string();
}

TEST(SysShell, TempDirIsOneFolderOfThisProcessAlone)
{
    const std::string first = vq::sys::TempDir();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '/');
    EXPECT_NE(first.find("/VeltoPDF-" + std::to_string(getpid()) + "-"), std::string::npos) << first;
    EXPECT_EQ(vq::sys::TempDir(), first) << "kept for the run";
    struct stat st{};
    ASSERT_EQ(::lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

// A folder as TempDir names one for the process pid, with a file in it;
// with its lock file unless told otherwise.
std::filesystem::path PlantTempFolder(const std::string& temp, pid_t pid, const std::string& suffix,
                                      bool lockFile = true)
{
    const std::filesystem::path folder = std::filesystem::path(temp) / ("VeltoPDF-" + std::to_string(pid) + "-" + suffix);
    std::filesystem::create_directories(folder / "office-profile");
    std::ofstream(folder / "report.pdf") << "%PDF-1.4";
    if (lockFile)
        std::ofstream(folder / ".lock");
    return folder;
}

pid_t SpawnedAndEndedPid()
{
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0)
        return 0;
    waitpid(pid, nullptr, 0);
    return pid;
}

// Each module of a process links its own copy of the platform layer: the
// copy that looks second finds the folder the first made (named for the
// process, its lock held), and the folder goes when the process exits.
// Runs in a fresh process, where no copy has looked yet.
TEST(SysShell, TempDirIsFoundByEveryModuleOfItsProcessAndGoesWithIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const vqtest::ChildrenTempFolder children;
    const std::string root = std::getenv("TMPDIR");
    const auto child = [&] {
        // Another module's folder, and one an ended process of the same
        // number left (its lock free).
        const auto other = PlantTempFolder(root, getpid(), "other1");
        const int lock = open((other / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (lock < 0 || flock(lock, LOCK_EX) != 0)
            _exit(2);
        const auto earlier = PlantTempFolder(root, getpid(), "early2");
        if (vq::sys::TempDir() != other.string() + "/")
            _exit(3);
        if (std::filesystem::exists(earlier))
            _exit(4);
        std::exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().filename().string().rfind("VeltoPDF-", 0) == 0)
            left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

// Folders of processes that ended go with what they hold; those of running
// processes stay, as does whatever merely looks like such a folder.
TEST(SysShell, StaleTempDirsOfEndedProcessesGo)
{
    const vqtest::ChildrenTempFolder children;
    const std::string root = std::getenv("TMPDIR");
    const pid_t gone = SpawnedAndEndedPid();
    ASSERT_GT(gone, 0);
    const auto killed = PlantTempFolder(root, gone, "kill01");
    const auto unlocked = PlantTempFolder(root, gone, "nolck1", false);
    // Still starting (no lock file yet), or running (its lock held).
    const auto starting = PlantTempFolder(root, getppid(), "start1", false);
    const auto running = PlantTempFolder(root, gone, "runs01");
    const int lock = open((running / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    // A link named as a folder is not followed; other names are not ours.
    vqtest::TempDir elsewhere("vq-elsewhere");
    std::ofstream(elsewhere.path() / "keep.txt") << "kept";
    std::filesystem::create_directory_symlink(elsewhere.path(), std::filesystem::path(root) / ("VeltoPDF-" + std::to_string(gone) + "-link01"));
    std::filesystem::create_directories(std::filesystem::path(root) / "VeltoPDF-abcdef");
    std::ofstream(std::filesystem::path(root) / ("VeltoPDF-" + std::to_string(gone) + "-file01"));

    vq::sys::RemoveStaleTempDirs();
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_FALSE(std::filesystem::exists(unlocked));
    EXPECT_TRUE(std::filesystem::exists(starting / "report.pdf"));
    EXPECT_TRUE(std::filesystem::exists(running / "report.pdf"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere.path() / "keep.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::path(root) / ("VeltoPDF-" + std::to_string(gone) + "-link01")));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root) / "VeltoPDF-abcdef"));
    close(lock);
}

TEST(SysShell, SniffMimeJudgesTheFirstBytes)
{
    vqtest::TempDir dir("vq-mime");
    struct Case {
        const char* name;
        std::string data;
        const char* type;
    };
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 33);
    // The name's extension says nothing: only the bytes count.
    for (const Case& c : {Case{"a.txt", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", "application/pdf"},
                          Case{"b.pdf", png, "image/png"},
                          Case{"c.bin", "plain words of text\n", "text/plain"},
                          Case{"d", "", "application/x-empty"}}) {
        SCOPED_TRACE(c.name);
        std::string type;
        ASSERT_TRUE(vq::sys::SniffMime(ShellTestWrite(dir, c.name, c.data), type));
        EXPECT_EQ(type, c.type);
    }
    std::string type;
    EXPECT_FALSE(vq::sys::SniffMime(dir.str() + "/missing", type));
    EXPECT_EQ(vq::sys::GetLastError(), 2u);
}

TEST(SysShell, WritePrivateFileIsForTheUserAloneAndRefusesLinks)
{
    vqtest::TempDir dir("vq-private-file");
    const std::string path = dir.str() + "/f";
    ASSERT_TRUE(vq::sys::WritePrivateFile(path, "one"));
    ::chmod(path.c_str(), 0755);
    ASSERT_TRUE(vq::sys::WritePrivateFile(path, "two"));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "two");

    const std::string link = dir.str() + "/link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(vq::sys::WritePrivateFile(link, "three"));
}

TEST(SysShell, OpeningWithoutAnAssociationSaysSo)
{
    if (vq::sys::FindProgram("xdg-mime").empty() || vq::sys::FindProgram("xdg-open").empty())
        GTEST_SKIP() << "xdg-utils is a test dependency";
    vqtest::TempDir dir("vq-open");
    const std::string file = ShellTestWrite(dir, "words.txt", "some words\n");
    const char* names[] = {"XDG_DATA_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    std::string saved[4];
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
        setenv(names[i], dir.str().c_str(), 1);
    }
    EXPECT_EQ(vq::sys::OpenWithDefaultApp(file), vq::sys::OpenResult::NoAssociation);
    EXPECT_EQ(vq::sys::OpenWithDefaultApp(dir.str() + "/missing"), vq::sys::OpenResult::Failed);
    for (int i = 0; i < 4; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
