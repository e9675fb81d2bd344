#include "platform/sys/VqSysError.h"

#include <cerrno>
#include <sys/stat.h>

namespace vq::sys {

namespace {

std::uint32_t gLastError = kErrSuccess;

// Any kind of operation.
constexpr int kAnyOp = -1;

struct ErrnoRow {
    int err;
    int op;  // a SysOp, or kAnyOp
    std::uint32_t win;
};

constexpr int Op(SysOp op) { return static_cast<int>(op); }

// The one errno -> Windows table. Rows naming an operation come before the
// catch-all row of the same errno; the first match wins.
constexpr ErrnoRow kErrnoTable[] = {
    {0, kAnyOp, kErrSuccess},
    // A missing item: creating in a missing folder, or listing a missing
    // folder, is "path not found"; opening a missing file is "file not found".
    {ENOENT, Op(SysOp::Create), kErrPathNotFound},
    {ENOENT, Op(SysOp::CreateFolder), kErrPathNotFound},
    {ENOENT, Op(SysOp::Enumerate), kErrPathNotFound},
    {ENOENT, kAnyOp, kErrFileNotFound},
    {ENOTDIR, Op(SysOp::RemoveFolder), kErrDirectory},
    {ENOTDIR, kAnyOp, kErrPathNotFound},
    {EACCES, kAnyOp, kErrAccessDenied},
    {EPERM, kAnyOp, kErrAccessDenied},
    {EROFS, kAnyOp, kErrAccessDenied},
    {EISDIR, kAnyOp, kErrAccessDenied},
    // POSIX lets rmdir of a non-empty folder report EEXIST.
    {EEXIST, Op(SysOp::RemoveFolder), kErrDirNotEmpty},
    {EEXIST, Op(SysOp::Open), kErrFileExists},
    {EEXIST, Op(SysOp::Create), kErrFileExists},
    {EEXIST, Op(SysOp::Copy), kErrFileExists},
    {EEXIST, kAnyOp, kErrAlreadyExists},
    {ENOTEMPTY, kAnyOp, kErrDirNotEmpty},
    {EBUSY, kAnyOp, kErrSharingViolation},
    {ETXTBSY, kAnyOp, kErrSharingViolation},
    {EAGAIN, Op(SysOp::Lock), kErrLockViolation},
    {EMFILE, kAnyOp, kErrTooManyOpenFiles},
    {ENFILE, kAnyOp, kErrTooManyOpenFiles},
    {EBADF, kAnyOp, kErrInvalidHandle},
    {ENOMEM, kAnyOp, kErrNotEnoughMemory},
    {ENOSPC, kAnyOp, kErrDiskFull},
    {EDQUOT, kAnyOp, kErrDiskFull},
    {EFBIG, kAnyOp, kErrFileTooLarge},
    {ENAMETOOLONG, kAnyOp, kErrFilenameTooLong},
    {EXDEV, kAnyOp, kErrNotSameDevice},
    {EINVAL, Op(SysOp::Seek), kErrNegativeSeek},
    {EINVAL, kAnyOp, kErrInvalidParameter},
    {EIO, Op(SysOp::Read), kErrReadFault},
    {EIO, Op(SysOp::Write), kErrWriteFault},
    {ENOSYS, kAnyOp, kErrNotSupported},
    {EOPNOTSUPP, kAnyOp, kErrNotSupported},
};

}  // namespace

std::uint32_t WinErrorFromErrno(int err, SysOp op)
{
    for (const ErrnoRow& row : kErrnoTable)
        if (row.err == err && (row.op == kAnyOp || row.op == Op(op)))
            return row.win;
    return kErrGenFailure;
}

std::uint32_t GetLastError() { return gLastError; }

void SetLastError(std::uint32_t err) { gLastError = err; }

bool Fail(std::uint32_t winErr)
{
    gLastError = winErr;
    return false;
}

bool FailErrno(int err, SysOp op) { return Fail(WinErrorFromErrno(err, op)); }

bool FailErrno(SysOp op) { return FailErrno(errno, op); }

bool FailErrnoForPath(int err, SysOp op, const std::string& path)
{
    std::uint32_t win = WinErrorFromErrno(err, op);
    if (win == kErrFileNotFound) {
        // ENOENT does not say which component is missing; the parent tells.
        std::string parent = path;
        while (parent.size() > 1 && parent.back() == '/')
            parent.pop_back();
        const std::size_t slash = parent.rfind('/');
        parent = slash == std::string::npos ? std::string(".") : parent.substr(0, slash == 0 ? 1 : slash);
        struct stat st;
        if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            win = kErrPathNotFound;
    }
    return Fail(win);
}

}  // namespace vq::sys
