/*
 * Exercises File against real files: how open flags treat existing and missing paths, how reads,
 * writes, seeks and resizing move or keep the position, and when a file is deleted on close.
 * Failures are checked in two steps, a false return and then the Windows number in GetLastError,
 * so the last error has to be read before another call can replace it. Most tests work in a
 * temporary folder of their own. The permission test also forks, because it needs a process
 * without root's rights.
 */
#include "platform/sys/VqSysFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "tests/support/TempDir.h"

namespace {

using vq::sys::File;
namespace fs = std::filesystem;

// What stands at the path before the open. FolderMissing differs from Missing in that the parent
// is absent too, which turns error 2 into 3.
enum class Before { Missing, Exists, FolderMissing, IsFolder };

struct OpenCase {
    const char* name;
    Before before;
    unsigned flags;
    std::uint32_t error;             // 0: the open succeeds
    // An empty string means the file must exist with no bytes, which is how truncation and
    // creation are told from a file that is absent.
    const char* contentAfter;  // nullptr: no file afterwards
};

TEST(SysFile, OpenFlagsCreateTruncateOrRefuseAsAsked)
{
    const OpenCase cases[] = {
        {"read existing", Before::Exists, File::kRead, 0, "old"},
        {"read missing", Before::Missing, File::kRead, 2, nullptr},
        {"read in a missing folder", Before::FolderMissing, File::kRead, 3, nullptr},
        {"write without create needs the file", Before::Missing, File::kWrite | File::kDeleteOnClose, 2, nullptr},
        {"write existing keeps its bytes", Before::Exists, File::kWrite, 0, "old"},
        {"create-new on existing", Before::Exists, File::kWrite | File::kCreateNew, 80, "old"},
        {"create-new on missing", Before::Missing, File::kWrite | File::kCreateNew, 0, ""},
        {"create-new wins over create-always", Before::Exists, File::kWrite | File::kCreateAlways | File::kCreateNew, 80,
         "old"},
        {"create-always truncates", Before::Exists, File::kWrite | File::kCreateAlways, 0, ""},
        {"create-always on missing", Before::Missing, File::kRead | File::kWrite | File::kCreateAlways, 0, ""},
        {"create in a missing folder", Before::FolderMissing, File::kWrite | File::kCreateAlways, 3, nullptr},
        {"a folder is not a file", Before::IsFolder, File::kRead, 5, nullptr},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so a file created by one case cannot change the starting
        // state of the next.
        vqtest::TempDir dir;
        fs::path path = dir.path() / "f.bin";
        if (c.before == Before::Exists)
            dir.write("f.bin", "old");
        if (c.before == Before::FolderMissing)
            path = dir.path() / "nofolder" / "f.bin";
        if (c.before == Before::IsFolder)
            fs::create_directory(path);

        File f;
        // Without this reset, a number left by the previous row could pass for the one this open
        // should set.
        vq::sys::SetLastError(0);
        const bool ok = f.Open(path.string(), c.flags);
        EXPECT_EQ(ok, c.error == 0);
        EXPECT_EQ(f.IsOpen(), ok);
        if (!ok) {
            EXPECT_EQ(vq::sys::GetLastError(), c.error);
        }
        // Closed before the disk is examined, and also called when the open failed.
        f.Close();
        // The path is still a folder here, so the check that nothing exists would fail although
        // the open was rightly refused.
        if (c.before == Before::IsFolder)
            continue;
        if (c.contentAfter)
            EXPECT_EQ(vqtest::ReadFile(path), c.contentAfter);
        else
            EXPECT_FALSE(fs::exists(path));
    }
}

TEST(SysFile, BackslashPathsOpenTheSameFile)
{
    vqtest::TempDir dir;
    dir.write("sub/a.txt", "hello");
    File f;
    ASSERT_TRUE(f.Open(dir.str() + "\\sub\\a.txt", File::kRead));
    // Path reports the converted form with forward slashes, not the string the caller passed.
    EXPECT_EQ(f.Path(), dir.str() + "/sub/a.txt");
}

TEST(SysFile, DeleteOnCloseRemovesTheFileEvenAfterTheCurrentFolderChanged)
{
    vqtest::TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    {
        File f;
        // The name is relative on purpose. The current folder changes before Close, so resolving
        // "scratch.tmp" again at that point would look in the wrong folder and leave the file
        // behind.
        ASSERT_TRUE(f.Open("scratch.tmp", File::kRead | File::kWrite | File::kCreateAlways | File::kDeleteOnClose));
        std::size_t n = 0;
        ASSERT_TRUE(f.Write("abc", 3, n));
        EXPECT_TRUE(fs::exists(dir.path() / "scratch.tmp"));  // visible by name while open
        fs::current_path(old);
        EXPECT_TRUE(f.Close());
    }
    EXPECT_FALSE(fs::exists(dir.path() / "scratch.tmp"));

    {  // the destructor closes and deletes too
        File f;
        ASSERT_TRUE(f.Open((dir.path() / "d.tmp").string(), File::kWrite | File::kCreateNew | File::kDeleteOnClose));
    }
    EXPECT_FALSE(fs::exists(dir.path() / "d.tmp"));
}

TEST(SysFile, ReadsShortOnlyAtTheEnd)
{
    vqtest::TempDir dir;
    dir.write("ten", "0123456789");
    File f;
    ASSERT_TRUE(f.Open((dir.path() / "ten").string(), File::kRead));
    char buf[100];
    // Starts at a value no read here returns, so the count must come from the call.
    std::size_t got = 99;
    ASSERT_TRUE(f.Read(buf, 4, got));
    EXPECT_EQ(got, 4u);
    ASSERT_TRUE(f.Read(buf, sizeof buf, got));
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(std::string(buf, got), "456789");
    // At the end of the file a read still succeeds and reports 0 bytes: of the ten bytes, 4 and
    // then 6 are already consumed. Callers must test the count, not the return value, to find the
    // end.
    ASSERT_TRUE(f.Read(buf, sizeof buf, got));
    EXPECT_EQ(got, 0u);
}

TEST(SysFile, SeekCountsFromEachOrigin)
{
    vqtest::TempDir dir;
    dir.write("hundred", std::string(100, 'x'));
    File f;
    ASSERT_TRUE(f.Open((dir.path() / "hundred").string(), File::kRead));
    // The rows share one open file and depend on their order: 10 from the start, plus 5 is 15,
    // minus 15 is 0, then 100 - 10 = 90 and 100 + 50 = 150. Inserting or moving a row changes the
    // expected positions after it.
    struct SeekCase {
        const char* name;
        std::int64_t offset;
        int origin;
        std::uint32_t error;
        std::int64_t posAfter;
    } cases[] = {
        {"from the beginning", 10, 0, 0, 10},
        {"from the current position", 5, 1, 0, 15},
        {"backwards from the current position", -15, 1, 0, 0},
        {"from the end", -10, 2, 0, 90},
        {"past the end is allowed", 50, 2, 0, 150},
        {"before the beginning", -1, 0, 131, 150},
        {"unknown origin", 0, 3, 87, 150},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t pos = -1;
        EXPECT_EQ(f.Seek(c.offset, c.origin, &pos), c.error == 0);
        if (c.error) {
            EXPECT_EQ(vq::sys::GetLastError(), c.error);
        } else {
            EXPECT_EQ(pos, c.posAfter);
        }
        // Asked after failures as well: a refused seek must leave the position where it was, here
        // 150.
        ASSERT_TRUE(f.Tell(pos));
        EXPECT_EQ(pos, c.posAfter);
    }
}

TEST(SysFile, PositionsAndSizesPastFourGigabytes)
{
    vqtest::TempDir dir;
    File f;
    ASSERT_TRUE(f.Open((dir.path() / "big").string(), File::kRead | File::kWrite | File::kCreateAlways));
    // 5 GiB, or 5368709120. The shift is done in 64 bits because the result does not fit a 32-bit
    // int.
    const std::int64_t five = std::int64_t{5} << 30;
    ASSERT_TRUE(f.Seek(five, 0));
    std::size_t n = 0;
    // One byte written at offset five makes the size five + 1, although nothing was written before
    // it.
    ASSERT_TRUE(f.Write("z", 1, n));
    std::int64_t size = 0, pos = 0;
    ASSERT_TRUE(f.Size(size));
    EXPECT_EQ(size, five + 1);
    ASSERT_TRUE(f.SetSize(five - 7));
    ASSERT_TRUE(f.Size(size));
    EXPECT_EQ(size, five - 7);
    ASSERT_TRUE(f.Tell(pos));
    EXPECT_EQ(pos, five + 1);  // SetSize leaves the position alone
}

TEST(SysFile, AWriteThatDoesNotFitFails)
{
    File f;
    if (!f.Open("/dev/full", File::kWrite))
        GTEST_SKIP() << "no /dev/full";
    // Starts at 1 so that the 0 expected below shows the failed write set the count itself.
    std::size_t written = 1;
    EXPECT_FALSE(f.Write("data", 4, written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrDiskFull);
}

TEST(SysFile, AppendWritesAtTheEnd)
{
    vqtest::TempDir dir;
    dir.write("log", "one\n");
    File f;
    ASSERT_TRUE(f.Open((dir.path() / "log").string(), File::kWrite | File::kAppend));
    // Moves to the start to prove that kAppend overrides the position; a plain write here would
    // replace "one\n" with "two\n".
    ASSERT_TRUE(f.Seek(0, 0));
    std::size_t n = 0;
    ASSERT_TRUE(f.Write("two\n", 4, n));
    f.Close();
    EXPECT_EQ(vqtest::ReadFile(dir.path() / "log"), "one\ntwo\n");
}

TEST(SysFile, MovedFileKeepsItsDescriptorAndClosedFileRefusesCalls)
{
    vqtest::TempDir dir;
    File a;
    ASSERT_TRUE(a.Open((dir.path() / "m").string(), File::kWrite | File::kCreateNew));
    File b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    std::size_t n = 0;
    EXPECT_TRUE(b.Write("x", 1, n));
    // The moved-from object no longer holds a descriptor, so the call must fail with
    // kErrInvalidHandle rather than write to the file b now owns.
    EXPECT_FALSE(a.Write("x", 1, n));
    EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrInvalidHandle);
}

// Root ignores file modes, so the denied case runs in a child that gives up
// root; without root, the mode alone denies.
TEST(SysFile, PermissionDeniedIsFive)
{
    vqtest::TempDir dir;
    const fs::path secret = dir.write("secret", "s");
    ::chmod(secret.c_str(), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit code, since a failed expectation in it would not reach
    // the parent: 0 when both refusals were seen, 1 when one was not, 2 when root could not be
    // given up. It leaves by _exit, which skips destructors and exit handlers, so the parent's
    // folder stays in place.
    if (pid == 0) {
        // The folder is opened to 0755 so the unprivileged user can reach the file and is stopped
        // by the file's own mode, while still being unable to create anything in the folder.
        if (::geteuid() == 0) {
            ::chmod(dir.path().c_str(), 0755);
            // The group goes first, because after setuid the process would lack the right to
            // change it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
        }
        File f;
        const bool denied = !f.Open(secret.string(), File::kRead) && vq::sys::GetLastError() == vq::sys::kErrAccessDenied;
        const bool folderDenied = !vq::sys::CreateFolder((dir.path() / "x").string()) &&
                                  vq::sys::GetLastError() == vq::sys::kErrAccessDenied;
        ::_exit(denied && folderDenied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit code, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot drop root";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SysFile, OverlongPathIsRefusedNotCut)
{
    File f;
    // The prefix makes the path five bytes longer than kMaxPathBytes. Cutting it to fit would name
    // a different file.
    EXPECT_FALSE(f.Open("/tmp/" + std::string(vq::sys::kMaxPathBytes, 'a'), File::kRead));
    EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrFilenameTooLong);
}

}  // namespace
