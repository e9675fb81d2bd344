/*
 * Runs the path, folder and file calls of vq::sys on real files in temporary folders and checks
 * both the results and the Windows error numbers they leave. An error is read straight after the
 * call that failed, because a later call may replace it. Many tests are tables whose rows run
 * through one loop, with outputs preset to wrong values so that an untouched one is noticed.
 * TMPDIR and PATH belong to the whole process, so the tests that change them put the saved value
 * back. Moves between devices need a second file system and are skipped without one.
 */
#include "platform/sys/VqSysPath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "platform/sys/VqSysError.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vq::sys::GetLastError;

// A folder that cannot be opened comes back as one entry that is no real name, so the caller's
// comparison fails and shows why.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    vq::sys::FolderEnum e;
    if (!e.Open(folder))
        return {"<open failed>"};
    std::string name;
    while (e.Next(name))
        names.push_back(name);
    // Next returns false both at the end and on an error; only this number tells a complete
    // listing from one cut short.
    EXPECT_EQ(GetLastError(), vq::sys::kErrNoMoreFiles);
    EXPECT_TRUE(e.Close());
    return names;
}

// The mask keeps the permission, set-id and sticky bits and drops the file type. A failed stat
// gives 0, which matches none of the modes expected here.
mode_t PermissionsOf(const fs::path& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(SysPath, FullPathResolvesLexicallyAgainstTheCurrentFolder)
{
    std::string cwd;
    ASSERT_TRUE(vq::sys::CurrentFolder(cwd));
    // At least one character is kept, so the parent of "/tmp" is "/" and not an empty string. For
    // "/home/u" the last slash is at 5, which gives "/home".
    const std::string cwdParent = cwd.substr(0, std::max<std::size_t>(cwd.rfind('/'), 1));
    // One slash and kMaxPathBytes - 1 letters make exactly kMaxPathBytes bytes, the longest path
    // accepted. The row with one more letter must fail.
    const std::string longest = "/" + std::string(vq::sys::kMaxPathBytes - 1, 'a');
    // The row with a NUL passes its length, 4, because a string built from the literal alone would
    // stop at "/a" and be a valid path.
    struct Case {
        const char* name;
        std::string in;
        std::string out;  // empty: fails with error
        std::uint32_t error;
    } cases[] = {
        {"relative", "a/b.pdf", cwd + "/a/b.pdf", 0},
        {"backslashes", "a\\b\\c.pdf", cwd + "/a/b/c.pdf", 0},
        {"absolute unchanged", "/x/y.pdf", "/x/y.pdf", 0},
        {"dot and dot-dot", "/x/./y/../z", "/x/z", 0},
        {"dot-dot past the root stays at the root", "/../../a", "/a", 0},
        {"trailing separator kept", "/a/b/", "/a/b/", 0},
        {"trailing backslash kept", "\\a\\b\\", "/a/b/", 0},
        {"trailing dot-dot", "/a/b/..", "/a", 0},
        {"repeated separators", "//a///b", "/a/b", 0},
        {"root", "/", "/", 0},
        {"dot-dot of the current folder", "..", cwdParent, 0},
        {"longest accepted", longest, longest, 0},
        {"empty", "", "", 123},
        {"embedded NUL", std::string("/a\0b", 4), "", 123},
        {"too long", longest + "a", "", 206},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "stale";
        const bool ok = vq::sys::FullPath(c.in, out);
        EXPECT_EQ(ok, c.error == 0);
        if (ok) {
            EXPECT_EQ(out, c.out);
        } else {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // A backslash counts as a separator here too, so a path that starts with one is absolute.
    EXPECT_TRUE(vq::sys::IsAbsolutePath("\\a"));
    EXPECT_FALSE(vq::sys::IsAbsolutePath("a/b"));
}

TEST(SysPath, FolderEnumListsDotEntriesFirstThenEveryItem)
{
    vqtest::TempDir dir;
    dir.write("a.pdf", "x");
    dir.write(".hidden", "x");
    fs::create_directory(dir.path() / "sub");
    const std::vector<std::string> names = ListFolder(dir.str());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    // After the two dot entries the order is the file system's own, so the rest is compared as a
    // set. A set hides repeats, hence the separate count of five.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{".", "..", "a.pdf", ".hidden", "sub"}));
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(ListFolder((dir.path() / "sub").string()), (std::vector<std::string>{".", ".."}));

    vq::sys::FolderEnum e;
    EXPECT_FALSE(e.Open((dir.path() / "missing").string()));
    EXPECT_EQ(GetLastError(), vq::sys::kErrPathNotFound);
    // A file opened as a folder gives the same error as a missing folder. After both refusals the
    // object must still count as closed.
    EXPECT_FALSE(e.Open((dir.path() / "a.pdf").string()));
    EXPECT_EQ(GetLastError(), vq::sys::kErrPathNotFound);
    EXPECT_FALSE(e.IsOpen());
}

TEST(SysPath, FolderAndFileCallsReportTheWindowsNumbers)
{
    vqtest::TempDir dir;
    dir.write("full/f", "x");
    dir.write("file", "x");
    const std::string d = dir.str() + "/";
    struct Case {
        const char* name;
        // The calls are wrapped so that they run in the loop, after the error is reset, and not
        // while the table is being built.
        std::function<bool()> call;
        // Windows tells a missing item from a missing folder on the way to it: deleting "none"
        // gives 2, deleting "no/none" gives 3.
        std::uint32_t error;
    } cases[] = {
        {"create an existing folder", [&] { return vq::sys::CreateFolder(d + "full"); }, 183},
        {"create a folder under a missing one", [&] { return vq::sys::CreateFolder(d + "no/x"); }, 3},
        {"remove a folder that is not empty", [&] { return vq::sys::RemoveFolder(d + "full"); }, 145},
        {"remove a file as a folder", [&] { return vq::sys::RemoveFolder(d + "file"); }, 267},
        {"remove a missing folder", [&] { return vq::sys::RemoveFolder(d + "none"); }, 2},
        {"delete a folder as a file", [&] { return vq::sys::DeleteFile(d + "full"); }, 5},
        {"delete a missing file", [&] { return vq::sys::DeleteFile(d + "none"); }, 2},
        {"delete in a missing folder", [&] { return vq::sys::DeleteFile(d + "no/none"); }, 3},
        {"missing item", [&] { return vq::sys::Exists(d + "none"); }, 2},
        {"empty path", [&] { return vq::sys::Exists(""); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the error first, so a call that fails without setting one is caught by the
        // comparison below.
        vq::sys::SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The refused calls must have left the existing items alone.
    EXPECT_TRUE(fs::exists(d + "full/f"));
    EXPECT_TRUE(fs::exists(d + "file"));

    // The trailing backslash is a separator and not part of the name, so the folder made is "new".
    EXPECT_TRUE(vq::sys::CreateFolder(d + "new\\"));
    EXPECT_TRUE(vq::sys::Exists(d + "new"));
    EXPECT_TRUE(vq::sys::RemoveFolder(d + "new"));
    EXPECT_TRUE(vq::sys::DeleteFile(d + "file"));
    EXPECT_FALSE(fs::exists(d + "file"));
}

TEST(SysPath, ItemInfoOfFilesAndFolders)
{
    vqtest::TempDir dir;
    const fs::path file = dir.write("five.bin", "12345");
    const fs::path hidden = dir.write(".profile", "");
    ::chmod(hidden.c_str(), 0444);
    const double now = static_cast<double>(std::time(nullptr));

    vq::sys::ItemInfo info;
    ASSERT_TRUE(vq::sys::GetItemInfo(file.string(), info));
    EXPECT_FALSE(info.isFolder);
    EXPECT_FALSE(info.hidden);
    EXPECT_FALSE(info.readOnly);
    EXPECT_EQ(info.size, 5);
    // The times are seconds since 1970 as floating point. Two minutes of tolerance allows for a
    // slow machine and a clock that differs a little from the file system's.
    EXPECT_NEAR(info.lastWriteTime, now, 120);
    EXPECT_NEAR(info.creationTime, now, 120);
    // An item cannot be created after its last write; the millisecond allows for rounding.
    EXPECT_LE(info.creationTime, info.lastWriteTime + 1e-3);

    // The same structure is used again, so each call has to set the fields afresh: hidden and
    // readOnly were false a moment ago.
    ASSERT_TRUE(vq::sys::GetItemInfo(hidden.string(), info));
    EXPECT_TRUE(info.hidden);
    EXPECT_TRUE(info.readOnly);

    ASSERT_TRUE(vq::sys::GetItemInfo(dir.str() + "/", info));
    EXPECT_TRUE(info.isFolder);
    EXPECT_EQ(info.size, 0);

    EXPECT_FALSE(vq::sys::GetItemInfo(dir.str() + "/missing", info));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    EXPECT_FALSE(vq::sys::GetItemInfo(dir.str() + "/missing/x", info));
    EXPECT_EQ(GetLastError(), vq::sys::kErrPathNotFound);
}

TEST(SysPath, SameFileSeesThroughLinksAndSpellingsButNotCopies)
{
    vqtest::TempDir dir;
    const fs::path file = dir.write("doc.pdf", "%PDF-1.4");
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink(file, dir.path() / "link.pdf");
    fs::create_hard_link(file, dir.path() / "hard.pdf");
    // The copy has the same bytes but is a file of its own, so a comparison of contents would give
    // the wrong answer.
    fs::copy_file(file, dir.path() / "copy.pdf");
    struct Case {
        const char* name;
        std::string other;
        bool same;
    } cases[] = {
        {"the same path", file.string(), true},
        {"another spelling", dir.str() + "/sub/../doc.pdf", true},
        {"backslashes", dir.str() + "\\doc.pdf", true},
        {"a symbolic link", (dir.path() / "link.pdf").string(), true},
        {"a hard link", (dir.path() / "hard.pdf").string(), true},
        {"a copy", (dir.path() / "copy.pdf").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so a call that succeeds without setting
        // it fails the check.
        bool same = !c.same;
        ASSERT_TRUE(vq::sys::SameFile(file.string(), c.other, same));
        EXPECT_EQ(same, c.same);
    }
    // On failure the result must become false, so that a caller who ignores the return value does
    // not take two files for one.
    bool same = true;
    EXPECT_FALSE(vq::sys::SameFile(file.string(), dir.str() + "/missing.pdf", same));
    EXPECT_FALSE(same);
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
}

TEST(SysPath, TempFolderAndUniqueTempFiles)
{
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because the pointer from getenv may no longer hold the old value after
    // setenv.
    const std::string savedValue = saved ? saved : "";
    vqtest::TempDir dir;
    setenv("TMPDIR", dir.str().c_str(), 1);
    std::string folder;
    ASSERT_TRUE(vq::sys::TempFolder(folder));
    EXPECT_EQ(folder, dir.str() + "/");
    unsetenv("TMPDIR");
    ASSERT_TRUE(vq::sys::TempFolder(folder));
    EXPECT_EQ(folder, "/tmp/");
    // If TMPDIR was not set to begin with, the unsetenv above has already restored that state.
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);

    std::string a, b;
    ASSERT_TRUE(vq::sys::CreateUniqueTempFile(dir.str(), "Vlt", a));
    // The folder is given once without and once with a trailing slash; both must put the file
    // directly inside it.
    ASSERT_TRUE(vq::sys::CreateUniqueTempFile(dir.str() + "/", "Vlt", b));
    EXPECT_NE(a, b);
    for (const std::string& p : {a, b}) {
        SCOPED_TRACE(p);
        const std::string name = fs::path(p).filename().string();
        EXPECT_EQ(name.rfind("Vlt", 0), 0u);
        EXPECT_EQ(fs::path(p).extension(), ".tmp");
        EXPECT_EQ(fs::path(p).parent_path(), dir.path());
        // The call creates the file and does not merely propose a name, so the name is taken from
        // then on.
        EXPECT_TRUE(fs::is_regular_file(p));
        EXPECT_EQ(fs::file_size(p), 0u);
    }
    std::string c;
    EXPECT_FALSE(vq::sys::CreateUniqueTempFile(dir.str() + "/missing", "Vlt", c));
    EXPECT_EQ(GetLastError(), vq::sys::kErrPathNotFound);
}

TEST(SysPath, CopyFileKeepsTheTargetUnlessAskedAndLeavesNoTemporaryFiles)
{
    vqtest::TempDir dir;
    const fs::path src = dir.write("src", "new contents");
    const fs::path dst = dir.write("dst", "old");
    ::chmod(src.c_str(), 0640);
    // Five hours back, so a copy that merely got the time of its writing could not pass for one
    // that kept the source's time.
    const auto srcTime = fs::last_write_time(src) - std::chrono::hours(5);
    fs::last_write_time(src, srcTime);

    // The last argument set to true refuses an existing target. In MoveFile the last argument has
    // the opposite sense: true replaces.
    EXPECT_FALSE(vq::sys::CopyFile(src.string(), dst.string(), true));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileExists);
    EXPECT_EQ(vqtest::ReadFile(dst), "old");

    ASSERT_TRUE(vq::sys::CopyFile(src.string(), dst.string(), false));
    EXPECT_EQ(vqtest::ReadFile(dst), "new contents");
    // The target takes the source's mode and time along with its contents.
    EXPECT_EQ(PermissionsOf(dst), 0640u);
    EXPECT_EQ(fs::last_write_time(dst), srcTime);

    ASSERT_TRUE(vq::sys::CopyFile(src.string(), (dir.path() / "fresh").string(), true));
    EXPECT_EQ(vqtest::ReadFile(dir.path() / "fresh"), "new contents");

    EXPECT_FALSE(vq::sys::CopyFile((dir.path() / "missing").string(), dst.string(), false));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    // A folder as the source is refused with the error for denied access, not the one for a
    // missing file.
    EXPECT_FALSE(vq::sys::CopyFile(dir.str(), dst.string(), false));
    EXPECT_EQ(GetLastError(), vq::sys::kErrAccessDenied);
    EXPECT_FALSE(vq::sys::CopyFile(src.string(), (dir.path() / "no/dst").string(), false));
    EXPECT_EQ(GetLastError(), vq::sys::kErrPathNotFound);

    std::vector<std::string> names = ListFolder(dir.str());
    std::sort(names.begin(), names.end());
    // By now copies have succeeded, been refused and failed part way along the path; a temporary
    // file left by any of them would show up here.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "dst", "fresh", "src"}));
}

TEST(SysPath, MoveFileInOneFolder)
{
    vqtest::TempDir dir;
    const fs::path a = dir.write("a", "A");
    const fs::path b = dir.write("b", "B");

    // Without leave to replace, both files must stay as they were.
    EXPECT_FALSE(vq::sys::MoveFile(a.string(), b.string(), false));
    EXPECT_EQ(GetLastError(), vq::sys::kErrAlreadyExists);
    EXPECT_EQ(vqtest::ReadFile(a), "A");
    EXPECT_EQ(vqtest::ReadFile(b), "B");

    ASSERT_TRUE(vq::sys::MoveFile(a.string(), b.string(), true));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(vqtest::ReadFile(b), "A");

    ASSERT_TRUE(vq::sys::MoveFile(b.string(), (dir.path() / "c").string(), false));
    EXPECT_EQ(vqtest::ReadFile(dir.path() / "c"), "A");

    EXPECT_FALSE(vq::sys::MoveFile((dir.path() / "gone").string(), b.string(), true));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    EXPECT_FALSE(vq::sys::MoveFile((dir.path() / "c").string(), (dir.path() / "no/c").string(), true));
    EXPECT_EQ(GetLastError(), vq::sys::kErrPathNotFound);
}

TEST(SysPath, ReplaceFileSwapsContentsAndKeepsTheTargetsMode)
{
    vqtest::TempDir dir;
    const fs::path target = dir.write("doc.pdf", "old");
    ::chmod(target.c_str(), 0640);
    std::string tmp;
    ASSERT_TRUE(vq::sys::CreateUniqueTempFile(dir.str(), "Vlt", tmp));
    // tmp is a full path, while the helper takes a name inside its folder, so only the last part
    // is passed.
    dir.write(fs::path(tmp).filename().string(), "new");

    ASSERT_TRUE(vq::sys::ReplaceFile(tmp, target.string()));
    EXPECT_EQ(vqtest::ReadFile(target), "new");
    EXPECT_EQ(PermissionsOf(target), 0640u);  // not the temporary file's 0600
    EXPECT_FALSE(fs::exists(tmp));

    // A new target gets the mode of any new file, not 0600.
    ASSERT_TRUE(vq::sys::CreateUniqueTempFile(dir.str(), "Vlt", tmp));
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // mode expected below is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(vq::sys::ReplaceFile(tmp, (dir.path() / "other.pdf").string()));
    EXPECT_EQ(PermissionsOf(dir.path() / "other.pdf"), 0666u & ~mask);

    EXPECT_FALSE(vq::sys::ReplaceFile((dir.path() / "missing").string(), target.string()));
    EXPECT_EQ(GetLastError(), vq::sys::kErrFileNotFound);
    EXPECT_EQ(vqtest::ReadFile(target), "new");
}

// A second file system to move to: /dev/shm when it is another device.
bool OtherDevice(const fs::path& here, fs::path& there)
{
    struct stat a, b;
    // The device numbers tell whether a plain rename would do. The folder must also be writable;
    // in every refusal the output path is left as it was.
    if (::stat(here.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        return false;
    there = "/dev/shm";
    return true;
}

TEST(SysPath, MoveAndReplaceAcrossDevices)
{
    vqtest::TempDir dir;
    fs::path shm;
    if (!OtherDevice(dir.path(), shm))
        GTEST_SKIP() << "/dev/shm is not another device";
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and the string then
    // holds the real name.
    std::string other = (shm / "vqtest-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(other.data()));
    // The folder lies outside the one TempDir manages. A destructor removes it even when a failed
    // assertion leaves the test early.
    struct Cleanup {
        std::string p;
        ~Cleanup() { fs::remove_all(p); }
    } cleanup{other};

    // A file keeps its contents and mode.
    const fs::path file = dir.write("f.pdf", "file");
    ::chmod(file.c_str(), 0604);
    // A rename cannot cross devices, so the file has to be copied and the source deleted. Mode
    // 0604 is an unlikely default, so finding it on the target shows that it was carried over.
    ASSERT_TRUE(vq::sys::MoveFile(file.string(), other + "/f.pdf", false));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(vqtest::ReadFile(other + "/f.pdf"), "file");
    EXPECT_EQ(PermissionsOf(other + "/f.pdf"), 0604u);

    // Without replace an existing target stays.
    const fs::path g = dir.write("g.pdf", "g");
    EXPECT_FALSE(vq::sys::MoveFile(g.string(), other + "/f.pdf", false));
    EXPECT_EQ(GetLastError(), vq::sys::kErrAlreadyExists);
    EXPECT_EQ(vqtest::ReadFile(other + "/f.pdf"), "file");
    EXPECT_TRUE(fs::exists(g));

    // A folder tree moves whole, links as links.
    dir.write("tree/a.txt", "a");
    dir.write("tree/sub/b.txt", "b");
    fs::create_directory(dir.path() / "tree/empty");
    // The link's target is relative. Reading it back as "a.txt" shows that the link was neither
    // followed nor rewritten.
    fs::create_symlink("a.txt", dir.path() / "tree/link");
    ASSERT_TRUE(vq::sys::MoveFile((dir.path() / "tree").string(), other + "/tree", false));
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
    EXPECT_EQ(vqtest::ReadFile(other + "/tree/a.txt"), "a");
    EXPECT_EQ(vqtest::ReadFile(other + "/tree/sub/b.txt"), "b");
    EXPECT_TRUE(fs::is_directory(other + "/tree/empty"));
    EXPECT_EQ(fs::read_symlink(other + "/tree/link"), "a.txt");

    // ReplaceFile from one device to the other.
    std::string tmp;
    ASSERT_TRUE(vq::sys::CreateUniqueTempFile(dir.str(), "Vlt", tmp));
    dir.write(fs::path(tmp).filename().string(), "replaced");
    ASSERT_TRUE(vq::sys::ReplaceFile(tmp, other + "/f.pdf"));
    EXPECT_EQ(vqtest::ReadFile(other + "/f.pdf"), "replaced");
    // The target's mode, 0604 since the first move above, outlives the replacement even though the
    // new contents come from another device.
    EXPECT_EQ(PermissionsOf(other + "/f.pdf"), 0604u);
    EXPECT_FALSE(fs::exists(tmp));
}

TEST(SysPath, AFolderMoveAcrossDevicesThatCannotCopyEverythingChangesNothing)
{
    vqtest::TempDir dir;
    fs::path shm;
    if (!OtherDevice(dir.path(), shm))
        GTEST_SKIP() << "/dev/shm is not another device";
    std::string other = (shm / "vqtest-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(other.data()));
    struct Cleanup {
        std::string p;
        ~Cleanup() { fs::remove_all(p); }
    } cleanup{other};

    dir.write("tree/a.txt", "a");
    dir.write("tree/z/z.txt", "z");
    // A named pipe has no contents to copy, and opening one to read can block until a writer
    // comes. One such item must make the whole move fail.
    ASSERT_EQ(::mkfifo((dir.path() / "tree/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(vq::sys::MoveFile((dir.path() / "tree").string(), other + "/tree", false));
    EXPECT_EQ(GetLastError(), vq::sys::kErrAccessDenied);
    // The sources may be deleted only after everything has been copied, so both files are still
    // there, the one in the subfolder included.
    EXPECT_EQ(vqtest::ReadFile(dir.path() / "tree/a.txt"), "a");
    EXPECT_EQ(vqtest::ReadFile(dir.path() / "tree/z/z.txt"), "z");
    // Whatever was copied before the pipe was met has to be taken away again.
    EXPECT_FALSE(fs::exists(other + "/tree"));
}

TEST(SysPath, ProgramFolderHoldsThisProgram)
{
    const std::string folder = vq::sys::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The name is that of the test executable, so this line must follow if the executable is
    // renamed.
    EXPECT_TRUE(fs::exists(folder + "test_platform"));
}

TEST(SysPath, FindProgramNamesOnlyFilesThatCanRun)
{
    vqtest::TempDir dir;
    const std::string tool = dir.write("bin/tool", "#!/bin/sh\n").string();
    const std::string data = dir.write("bin/data", "text").string();
    fs::permissions(tool, fs::perms::owner_all);
    // Folders normally carry execute bits as well, so a check of permissions alone would take this
    // one for a program.
    fs::create_directories(dir.path() / "bin/folder");

    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    // A folder that does not exist and an empty entry come first; the search must go on past both
    // to reach bin.
    setenv("PATH", ("/nowhere::" + (dir.path() / "bin").string()).c_str(), 1);
    struct Case {
        const char* name;
        std::string program;
        std::string found;  // empty: refused
    };
    const Case cases[] = {
        {"a path to a program", tool, tool},
        {"a name found on PATH", "tool", (dir.path() / "bin/tool").string()},
        {"a file without execute permission", data, ""},
        {"a folder", (dir.path() / "bin/folder").string(), ""},
        {"a name on no folder of PATH", "no-such-program-here", ""},
        {"a missing path", (dir.path() / "bin/missing").string(), ""},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string found = "stale";
        EXPECT_EQ(vq::sys::FindProgram(c.program, found), !c.found.empty());
        // A refusal has to clear the output, since the expected value is then empty and not
        // "stale".
        EXPECT_EQ(found, c.found);
        if (c.found.empty()) {
            EXPECT_EQ(GetLastError(), 2u);
        }
    }
    setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
