/*
 * Checks the translation from errno values to Windows error numbers, and the helpers that record
 * such a number as the last error. The first test walks a table of errno and operation pairs and
 * compares the result of WinErrorFromErrno with the number in the row. The second goes through the
 * stored state: FailErrno translates before it stores, Fail stores the number it is given, and
 * GetLastError reads back what the latest failure left.
 */
#include "platform/sys/VqSysError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using vq::sys::SysOp;

struct ErrnoCase {
    const char* name;
    int err;
    // Part of the lookup key, since errno alone does not decide the result: EEXIST gives 80 for
    // Create, 183 for CreateFolder and 145 for RemoveFolder.
    SysOp op;
    std::uint32_t win;
};

// The numbers callers test: the same errno must give different Windows
// numbers depending on the call that failed.
const ErrnoCase kCases[] = {
    {"missing file on open", ENOENT, SysOp::Open, 2},
    {"missing file on delete", ENOENT, SysOp::Delete, 2},
    {"missing folder when creating a file", ENOENT, SysOp::Create, 3},
    {"missing parent when creating a folder", ENOENT, SysOp::CreateFolder, 3},
    {"missing folder to list", ENOENT, SysOp::Enumerate, 3},
    {"a file used as a folder", ENOTDIR, SysOp::Open, 3},
    {"removing a file as a folder", ENOTDIR, SysOp::RemoveFolder, 267},
    {"permission", EACCES, SysOp::Open, 5},
    {"operation not permitted", EPERM, SysOp::Delete, 5},
    {"read-only file system", EROFS, SysOp::Create, 5},
    {"deleting a folder as a file", EISDIR, SysOp::Delete, 5},
    {"file exists on create-new", EEXIST, SysOp::Create, 80},
    {"file exists on open", EEXIST, SysOp::Open, 80},
    {"file exists on copy", EEXIST, SysOp::Copy, 80},
    {"folder exists", EEXIST, SysOp::CreateFolder, 183},
    {"rename target exists", EEXIST, SysOp::Rename, 183},
    {"rmdir of a non-empty folder as EEXIST", EEXIST, SysOp::RemoveFolder, 145},
    {"rmdir of a non-empty folder", ENOTEMPTY, SysOp::RemoveFolder, 145},
    {"busy", EBUSY, SysOp::Delete, 32},
    {"text file busy", ETXTBSY, SysOp::Open, 32},
    {"lock held", EAGAIN, SysOp::Lock, 33},
    {"too many open files", EMFILE, SysOp::Open, 4},
    {"file table full", ENFILE, SysOp::Open, 4},
    {"bad descriptor", EBADF, SysOp::Read, 6},
    {"out of memory", ENOMEM, SysOp::Open, 8},
    {"disk full", ENOSPC, SysOp::Write, 112},
    {"quota", EDQUOT, SysOp::Write, 112},
    {"name too long", ENAMETOOLONG, SysOp::Open, 206},
    {"across devices", EXDEV, SysOp::Rename, 17},
    {"negative seek", EINVAL, SysOp::Seek, 131},
    {"invalid argument", EINVAL, SysOp::Open, 87},
    {"read fault", EIO, SysOp::Read, 30},
    {"write fault", EIO, SysOp::Write, 29},
    {"input/output on close", EIO, SysOp::Close, 31},
    {"anything else", ELOOP, SysOp::Open, 31},
    {"no error", 0, SysOp::Open, 0},
};

TEST(SysError, ErrnoMapsToTheWindowsNumberOfTheFailedCall)
{
    for (const ErrnoCase& c : kCases) {
        // Puts the row's name into a failure message; as EXPECT_EQ does not stop the loop, one run
        // reports all rows that differ.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vq::sys::WinErrorFromErrno(c.err, c.op), c.win);
    }
}

TEST(SysError, FailHelpersSetTheLastErrorAndReturnFalse)
{
    // Clears the stored number, so a 112 left from earlier cannot satisfy the first check below.
    vq::sys::SetLastError(0);
    EXPECT_FALSE(vq::sys::FailErrno(ENOSPC, SysOp::Write));
    EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrDiskFull);
    EXPECT_FALSE(vq::sys::Fail(vq::sys::kErrSharingViolation));
    // The literal pins the value of kErrSharingViolation, and shows that the second failure
    // replaced the 112 of the first.
    EXPECT_EQ(vq::sys::GetLastError(), 32u);
}

}  // namespace
