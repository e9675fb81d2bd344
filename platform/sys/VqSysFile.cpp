/*
 * Wraps one POSIX file descriptor in a file object with Windows-style results: methods answer true
 * or false and leave a Windows error number as the last error. Open does all its checks on local
 * values and fills the members at the end; the other operations refuse to work without an open
 * descriptor. A non-empty deletePath_ marks a file that Close removes after closing it. Moving
 * hands over the descriptor together with that duty, so one object at a time is responsible for
 * both.
 */
#include "platform/sys/VqSysFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysPosix.h"

namespace vq::sys {

using detail::RetryEintr;

namespace {

// One system read or write moves at most this much, below every kernel's limit.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

// Also carries out a pending delete for a file that was never closed explicitly. The result of
// Close is lost here, so a caller who needs to know of a failure must call Close itself.
File::~File()
{
    if (IsOpen())
        Close();
}

// The source gets -1 so that its destructor does not close the descriptor now owned here. Its
// strings are cleared because a moved-from string may hold anything.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), deletePath_(std::move(other.deletePath_))
{
    other.path_.clear();
    other.deletePath_.clear();
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The file held so far is closed first, including its delete on close; overwriting fd_
        // would leak the descriptor.
        if (IsOpen())
            Close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        deletePath_ = std::move(other.deletePath_);
        other.path_.clear();
        other.deletePath_.clear();
    }
    return *this;
}

// A file already open is closed first and stays closed even if the new open fails.
bool File::Open(const std::string& path, unsigned flags)
{
    if (IsOpen())
        Close();
    std::string p;
    if (!detail::PreparePath(path, p))
        return false;

    int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // no hang on a FIFO; cleared below
    if ((flags & kRead) && (flags & kWrite))
        oflags |= O_RDWR;
    else if (flags & kWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    SysOp op = SysOp::Open;
    // The operation kind steers the error number: a missing file is kErrFileNotFound under Open,
    // but under Create ENOENT means a missing folder and gives kErrPathNotFound.
    if (flags & kCreateNew) {
        oflags |= O_CREAT | O_EXCL;  // wins over kCreateAlways: never destroys a file
        op = SysOp::Create;
    } else if (flags & kCreateAlways) {
        oflags |= O_CREAT | O_TRUNC;
        op = SysOp::Create;
    }
    if (flags & kAppend)
        oflags |= O_APPEND;

    std::string deletePath;
    // Resolved now because a relative path could name another file if the working folder changes
    // before Close. Doing it before the open means a failure here leaves no new file behind.
    if ((flags & kDeleteOnClose) && !FullPath(p, deletePath))
        return false;

    const int fd = RetryEintr([&] { return ::open(p.c_str(), oflags, 0666); });
    if (fd < 0) {
        return FailErrnoForPath(errno, op, p);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // A folder is not a file here: reading it would fail later with EISDIR.
        ::close(fd);
        return Fail(kErrAccessDenied);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    path_ = std::move(p);
    deletePath_ = std::move(deletePath);
    return true;
}

// Repeats short reads until want is reached or the file ends. With 4 bytes left and 10 wanted, it
// returns true with got at 4; after an error got still tells how much arrived.
bool File::Read(void* buf, std::size_t want, std::size_t& got)
{
    got = 0;
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    auto* p = static_cast<char*>(buf);
    while (got < want) {
        const ssize_t n = RetryEintr([&] { return ::read(fd_, p + got, std::min(want - got, kMaxChunk)); });
        if (n < 0)
            return FailErrno(SysOp::Read);
        if (n == 0)
            break;  // end of file
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Success means that all n bytes were taken. On failure written holds the count that went out
// before the error.
bool File::Write(const void* buf, std::size_t n, std::size_t& written)
{
    written = 0;
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    const auto* p = static_cast<const char*>(buf);
    while (written < n) {
        const ssize_t w = RetryEintr([&] { return ::write(fd_, p + written, std::min(n - written, kMaxChunk)); });
        if (w < 0)
            return FailErrno(SysOp::Write);
        if (w == 0)
            return Fail(kErrDiskFull);  // no progress and no error: the device took nothing
        written += static_cast<std::size_t>(w);
    }
    return true;
}

bool File::Seek(std::int64_t offset, int origin, std::int64_t* newPos)
{
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return Fail(kErrInvalidParameter);
    }
    // Seek(-10, 2) on a file of 100 bytes lands at 90. A target before the start makes lseek fail
    // with EINVAL, which is reported as kErrNegativeSeek.
    const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (pos < 0)
        return FailErrno(SysOp::Seek);
    if (newPos)
        *newPos = pos;
    return true;
}

bool File::Tell(std::int64_t& pos) { return Seek(0, 1, &pos); }

bool File::Size(std::int64_t& size)
{
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return FailErrno(SysOp::Stat);
    size = st.st_size;
    return true;
}

bool File::SetSize(std::int64_t size)
{
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    // Caught here because ftruncate's EINVAL would come out as kErrInvalidParameter.
    if (size < 0)
        return Fail(kErrNegativeSeek);
    // Growing fills the new part with zero bytes. The file position does not move, so after
    // shrinking it may lie past the end.
    if (RetryEintr([&] { return ::ftruncate(fd_, static_cast<off_t>(size)); }) != 0)
        return FailErrno(SysOp::Write);
    return true;
}

bool File::Flush()
{
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    if (RetryEintr([&] { return ::fsync(fd_); }) != 0) {
        // Devices and pipes have nothing to flush.
        if (errno == EINVAL || errno == EROFS)
            return true;
        return FailErrno(SysOp::Flush);
    }
    return true;
}

bool File::Close()
{
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    // close is not retried: on Linux the descriptor is gone even after EINTR.
    const int r = ::close(fd_);
    // errno is saved at once, before later calls can change it. fd_ is reset even when close
    // failed, so a second Close reports kErrInvalidHandle and cannot hit a reused descriptor
    // number.
    const int err = errno;
    fd_ = -1;
    bool ok = r == 0 || err == EINTR;
    if (!ok)
        FailErrno(err, SysOp::Close);
    if (!deletePath_.empty()) {
        // A file that is already gone counts as deleted. Testing ok last keeps the error of a
        // failed close from being replaced by that of the delete.
        if (::unlink(deletePath_.c_str()) != 0 && errno != ENOENT && ok)
            ok = FailErrno(SysOp::Delete);
        deletePath_.clear();
    }
    return ok;
}

}  // namespace vq::sys
