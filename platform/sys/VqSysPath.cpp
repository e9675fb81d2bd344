/*
 * Wraps the POSIX path, folder and whole-file calls behind functions that return false and leave a
 * last error. Most entry points first pass their paths through PreparePath, then make the system
 * call and translate errno. Operations that write a whole file build it under a temporary name in
 * the target's folder and rename it into place, then sync that folder. Moves try a rename first
 * and turn to copy and delete only across devices. Cleanup after a failure can overwrite the last
 * error, so it is saved before and set again afterwards.
 */
#include "platform/sys/VqSysPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPosix.h"

namespace vq::sys {

using detail::ParentOf;
using detail::PreparePath;
using detail::RenameNoReplace;
using detail::RetryEintr;
using detail::SyncFolder;

namespace detail {

std::string Env(const char* name)
{
    // An unset variable and an empty one both come back as an empty string.
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string WithSlash(std::string folder)
{
    // An empty folder becomes "/", the root, and not the current folder.
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // The regular-file test is needed because folders usually carry execute permission too. stat
    // follows links, so a link to a program counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool PreparePath(const std::string& in, std::string& out)
{
    if (in.empty())
        return Fail(kErrPathNotFound);
    if (in.size() > kMaxPathBytes)
        return Fail(kErrFilenameTooLong);
    // The system calls take C strings, so a NUL inside would make them act on a shorter path than
    // the one given.
    if (in.find('\0') != std::string::npos)
        return Fail(kErrInvalidName);
    out = NormalizeSeparators(in);
    return true;
}

std::string ParentOf(const std::string& path)
{
    std::string p = path;
    // Trailing slashes go first, so "/a/b/" gives "/a". "name" gives ".", and both "/name" and "/"
    // give "/".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// Renames without replacing; falls back to test-then-rename where the file
// system cannot do it in one step.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two codes mean that the flag is not supported here. Any other error, an existing
    // target included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    // lstat makes a link whose target is missing count as an existing item too.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

void SyncFolder(const std::string& folder)
{
    // A rename is sure to outlast a power cut only once the folder holding the name is synced.
    // Failures are dropped because the change itself has already been made.
    const int fd = RetryEintr([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return;
    RetryEintr([&] { return ::fsync(fd); });
    ::close(fd);
}

}  // namespace detail

namespace {

// Mode bits a new file gets from the process's umask.
mode_t DefaultFileMode()
{
    // The mask can only be read by setting another, so the old one is put back at once. A mask of
    // 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool CopyContents(File& src, File& dst)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        std::size_t got = 0, written = 0;
        if (!src.Read(buf.data(), buf.size(), got))
            return false;
        // A successful read of zero bytes is the end of the file, so an empty source copies as an
        // empty file.
        if (got == 0)
            return true;
        if (!dst.Write(buf.data(), got, written))
            return false;
    }
}

// Makes a symbolic link at to with from's target, through a temporary name.
bool CopyLink(const std::string& from, const std::string& to, bool failIfExists)
{
    // readlink does not terminate its result, so one byte is held back for the NUL added below.
    std::vector<char> target(kMaxPathBytes + 1);
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
    if (n < 0)
        return FailErrnoForPath(errno, SysOp::Copy, from);
    target[static_cast<std::size_t>(n)] = '\0';
    // symlink refuses a name already in use, which is just what is wanted here. Since it cannot
    // overwrite, replacing needs the temporary name and the rename further down.
    if (failIfExists) {
        if (::symlink(target.data(), to.c_str()) != 0)
            return FailErrnoForPath(errno, SysOp::Copy, to);
        return true;
    }
    std::string tmp = to + ".vqlink";
    ::unlink(tmp.c_str());
    if (::symlink(target.data(), tmp.c_str()) != 0)
        return FailErrnoForPath(errno, SysOp::Copy, to);
    if (::rename(tmp.c_str(), to.c_str()) != 0) {
        // The unlink may change errno, so the rename's error is kept first.
        const int err = errno;
        ::unlink(tmp.c_str());
        return FailErrno(err, SysOp::Copy);
    }
    return true;
}

// Removes a file, link or whole folder tree, without following links.
bool RemoveTree(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return FailErrnoForPath(errno, SysOp::Delete, path);
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0 || FailErrno(SysOp::Delete);
    // Each level of recursion holds its folder open while its children are removed, so a deep tree
    // uses one descriptor per level.
    FolderEnum folder;
    if (!folder.Open(path))
        return false;
    std::string name;
    while (folder.Next(name))
        if (name != "." && name != ".." && !RemoveTree(path + "/" + name))
            return false;
    // Next returns false both at the end and on an error, and only the last error tells them
    // apart. No call that could set it may come between the loop and this test.
    if (GetLastError() != kErrNoMoreFiles)
        return false;
    folder.Close();
    return ::rmdir(path.c_str()) == 0 || FailErrno(SysOp::RemoveFolder);
}

// Copies a folder tree to a new folder. Devices, pipes and sockets refuse the
// copy, so a move never drops them silently.
bool CopyTree(const std::string& from, const std::string& to)
{
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return FailErrnoForPath(errno, SysOp::Copy, from);
    if (S_ISLNK(st.st_mode))
        return CopyLink(from, to, true);
    if (S_ISREG(st.st_mode))
        return CopyFile(from, to, true);
    if (!S_ISDIR(st.st_mode))
        return Fail(kErrAccessDenied);
    // mkdir fails when the name exists, so a copy never merges into a folder that was there
    // before.
    if (::mkdir(to.c_str(), st.st_mode & 07777) != 0)
        return FailErrnoForPath(errno, SysOp::CreateFolder, to);
    FolderEnum folder;
    if (!folder.Open(from))
        return false;
    std::string name;
    while (folder.Next(name))
        if (name != "." && name != ".." && !CopyTree(from + "/" + name, to + "/" + name))
            return false;
    // As in RemoveTree, only kErrNoMoreFiles proves that the listing reached its end; any other
    // code means entries may be missing from the copy.
    return GetLastError() == kErrNoMoreFiles;
}

// Takes over when a rename fails with EXDEV. The source is deleted only after the whole copy has
// succeeded, so a failure leaves at least one complete version.
bool MoveAcrossDevices(const std::string& from, const std::string& to, bool replace)
{
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return FailErrnoForPath(errno, SysOp::Rename, from);
    if (S_ISDIR(st.st_mode)) {
        struct stat tst;
        // A folder replaces nothing, even with replace set. The test has to come before the copy
        // because the cleanup below deletes everything at to, which must therefore be this call's
        // own work.
        if (::lstat(to.c_str(), &tst) == 0)
            return Fail(kErrAlreadyExists);
        if (!CopyTree(from, to)) {
            // Leave no half copy behind; the source is untouched.
            const std::uint32_t err = GetLastError();
            RemoveTree(to);
            // RemoveTree may have set an error of its own, so the one that stopped the copy is put
            // back.
            return Fail(err);
        }
        // If this stops partway, the full copy stays at to and the rest of the source stays where
        // it was.
        return RemoveTree(from);
    }
    if (S_ISLNK(st.st_mode)) {
        if (!CopyLink(from, to, !replace))
            return false;
    } else if (!CopyFile(from, to, !replace)) {
        // CopyFile reports an existing target as 80, while a move promises its callers 183.
        if (GetLastError() == kErrFileExists)
            SetLastError(kErrAlreadyExists);
        return false;
    }
    // The copy is complete; a source that cannot go is reported, the copy kept.
    return ::unlink(from.c_str()) == 0 || FailErrno(SysOp::Delete);
}

}  // namespace

std::string NormalizeSeparators(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool IsAbsolutePath(const std::string& path)
{
    // A leading backslash counts as well, so raw input can be tested before its separators are
    // normalized.
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

bool CurrentFolder(std::string& out)
{
    std::vector<char> buf(256);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) {
            out = buf.data();
            return true;
        }
        // ERANGE means only that the buffer is too small; it doubles from 256 bytes until the path
        // fits.
        if (errno != ERANGE)
            return FailErrno(SysOp::Stat);
        buf.resize(buf.size() * 2);
    }
}

bool FullPath(const std::string& in, std::string& out)
{
    out.clear();
    if (in.empty() || in.find('\0') != std::string::npos)
        return Fail(kErrInvalidName);
    if (in.size() > kMaxPathBytes)
        return Fail(kErrFilenameTooLong);
    std::string p = NormalizeSeparators(in);
    // A relative path is joined to the current folder first, so from here on p starts with a
    // slash.
    if (!IsAbsolutePath(p)) {
        std::string cwd;
        if (!CurrentFolder(cwd))
            return false;
        p = cwd + "/" + p;
    }
    // With the current folder "/a/b", the input "../c/./d/" becomes "/a/b/../c/./d/". The parts a
    // and b are pushed, ".." removes b, then c and d follow, giving "/a/c/d/".
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The end position itself is still a valid start: for a path ending in a slash it yields one
    // empty part, which is skipped.
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        const std::string part = p.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // A trailing separator marks a folder; keep it.
    if (result.empty() || p.back() == '/')
        result += '/';
    // The limit is tested again because joining the current folder can make a short input too
    // long.
    if (result.size() > kMaxPathBytes)
        return Fail(kErrFilenameTooLong);
    out = std::move(result);
    return true;
}

bool TempFolder(std::string& out)
{
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one. A relative value is made absolute by FullPath.
    std::string folder = env && *env ? env : "/tmp";
    if (!FullPath(folder, out))
        return false;
    if (out.back() != '/')
        out += '/';
    return true;
}

bool PrivateTempFolder(const std::string& name, std::string& out)
{
    std::string temp;
    if (!TempFolder(temp))
        return false;
    // The name must be a single path component, so that the folder lands directly inside the
    // temporary folder.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
        return Fail(kErrInvalidName);
    // Without a trailing '/', so lstat sees a link itself, not its target.
    const std::string folder = temp + name + "-" + std::to_string(::getuid());
    // The extra one counts the slash that is added to the result at the end.
    if (folder.size() + 1 > kMaxPathBytes)
        return Fail(kErrFilenameTooLong);
    // An existing item is not an error yet; the checks below decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return FailErrnoForPath(errno, SysOp::CreateFolder, folder);
    // The folder may have been made by someone else before us: its files
    // would then be theirs to read or to swap.
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0)
        return FailErrnoForPath(errno, SysOp::CreateFolder, folder);
    // lstat reports a link as a link, so it fails the folder test. The last test wants no bit for
    // group or others: 0700 & 077 is 0, while 0750 & 077 leaves 050 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return Fail(kErrAccessDenied);
    out = folder + "/";
    return true;
}

bool CreateUniqueTempFile(const std::string& folder, const std::string& prefix, std::string& out,
                          const std::string& suffix)
{
    out.clear();
    std::string dir;
    if (!PreparePath(folder, dir))
        return false;
    if (prefix.find_first_of("/\\") != std::string::npos || suffix.find_first_of("/\\") != std::string::npos ||
        prefix.find('\0') != std::string::npos || suffix.find('\0') != std::string::npos)
        return Fail(kErrInvalidName);
    if (dir.back() != '/')
        dir += '/';
    // mkstemps overwrites the six X characters in place and finds them by the suffix length, so
    // nothing but the suffix may follow them.
    std::string name = dir + prefix + "XXXXXX" + suffix;
    if (name.size() > kMaxPathBytes)
        return Fail(kErrFilenameTooLong);
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return FailErrnoForPath(errno, SysOp::Create, name);
    ::close(fd);
    // The file now exists but is closed; callers open it again by this path.
    return FullPath(name, out);
}

bool GetItemInfo(const std::string& path, ItemInfo& info)
{
    std::string p;
    if (!PreparePath(path, p))
        return false;
    // statx is tried first because stat has no birth time. With flags 0 it follows links, so the
    // details are the target's, while hidden is judged from the path as given.
    struct statx sx;
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        if (errno != ENOSYS && errno != EPERM)
            return FailErrnoForPath(errno, SysOp::Stat, p);
        // Sandboxes that forbid statx still allow stat.
        struct stat st;
        if (::stat(p.c_str(), &st) != 0)
            return FailErrnoForPath(errno, SysOp::Stat, p);
        // Clearing the structure also leaves stx_mask at zero, which tells the creation time step
        // below that no birth time is known.
        sx = {};
        sx.stx_mode = static_cast<decltype(sx.stx_mode)>(st.st_mode);
        sx.stx_size = static_cast<decltype(sx.stx_size)>(st.st_size);
        sx.stx_atime = {st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec), 0};
        sx.stx_mtime = {st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec), 0};
        sx.stx_ctime = {st.st_ctim.tv_sec, static_cast<std::uint32_t>(st.st_ctim.tv_nsec), 0};
    }
    // 10 seconds and 500000000 nanoseconds give 10.5.
    auto seconds = [](const struct statx_timestamp& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9; };
    info.isFolder = S_ISDIR(sx.stx_mode);
    info.special = !info.isFolder && !S_ISREG(sx.stx_mode);
    info.readOnly = (sx.stx_mode & S_IWUSR) == 0;
    // Trailing slashes would leave an empty last component: "/home/.cache/" has to give ".cache".
    // Without any slash, rfind's npos plus 1 wraps to 0 and the whole path is the name.
    std::string trimmed = p;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string name = trimmed.substr(trimmed.rfind('/') + 1);
    // "." is left out by the length test and ".." by name, since neither is a hidden item.
    info.hidden = name.size() > 1 && name[0] == '.' && name != "..";
    info.size = info.isFolder ? 0 : static_cast<std::int64_t>(sx.stx_size);
    info.lastWriteTime = seconds(sx.stx_mtime);
    info.lastAccessTime = seconds(sx.stx_atime);
    // The mask says whether the file system really supplied a birth time; the field alone cannot
    // tell.
    if (sx.stx_mask & STATX_BTIME)
        info.creationTime = seconds(sx.stx_btime);
    else
        info.creationTime = std::min(seconds(sx.stx_ctime), info.lastWriteTime);
    return true;
}

bool Exists(const std::string& path)
{
    std::string p;
    if (!PreparePath(path, p))
        return false;
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing, with the reason in the
    // last error.
    return ::stat(p.c_str(), &st) == 0 || FailErrnoForPath(errno, SysOp::Stat, p);
}

bool SameFile(const std::string& a, const std::string& b, bool& same)
{
    same = false;
    std::string pa;
    std::string pb;
    if (!PreparePath(a, pa) || !PreparePath(b, pb))
        return false;
    struct stat sa;
    struct stat sb;
    if (::stat(pa.c_str(), &sa) != 0)
        return FailErrnoForPath(errno, SysOp::Stat, pa);
    if (::stat(pb.c_str(), &sb) != 0)
        return FailErrnoForPath(errno, SysOp::Stat, pb);
    // Inode numbers are unique only within one device, so both values have to agree.
    same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return true;
}

std::optional<std::string> ResolveFileReference(const std::string& fromPath, const std::string& reference)
{
    const std::string ref = NormalizeSeparators(reference);
    if (ref.empty())
        return std::nullopt;
    // An absolute reference gets its separators normalized, but its "." and ".." parts are left in
    // place.
    if (ref[0] == '/')
        return ref;
    // Only '/' is searched for here, so fromPath must already use it as its separator.
    const std::size_t last = fromPath.find_last_of('/');
    if (last == std::string::npos)
        return std::nullopt;
    // The folder's own components (the leading '/' of an absolute folder is
    // kept apart), then the reference's, each "." dropped and each ".."
    // taking one back.
    const bool rooted = fromPath[0] == '/';
    // From "/docs/a/x.pdf", the reference "../b/y.pdf" starts with docs and a, drops a at "..",
    // then adds b and y.pdf, giving "/docs/b/y.pdf".
    std::vector<std::string> parts;
    auto split = [&parts](const std::string& text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('/', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string part = text.substr(start, end - start);
            if (part == "..") {
                // Unlike FullPath, which stays at the root, a climb with nothing left to remove
                // makes the whole reference unknown.
                if (parts.empty())
                    return false;
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
        return true;
    };
    // The order matters because both calls work on the same list: the folder's parts must be there
    // before the reference can climb out of them. The substr drops the file name.
    if (!split(fromPath.substr(0, last)) || !split(ref))
        return std::nullopt;
    std::string out = rooted ? "/" : "";
    // Slashes go only between parts, since a rooted result already starts with its own.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    // A reference naming a folder keeps its trailing separator.
    if (ref.back() == '/' && !parts.empty())
        out += '/';
    return out;
}

bool FindProgram(const std::string& program, std::string& out)
{
    out.clear();
    if (!program.empty() && program.find('\0') == std::string::npos) {
        // A name with a slash is taken as a path and is not looked for in the PATH folders.
        if (program.find('/') != std::string::npos) {
            if (detail::IsExecutableFile(program)) {
                out = program;
                return true;
            }
        } else {
            const char* path = std::getenv("PATH");
            // The fixed list serves only when PATH is unset. A PATH set to nothing yields one
            // empty entry, the current folder.
            const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
            std::size_t start = 0;
            while (start <= folders.size()) {
                std::size_t end = folders.find(':', start);
                if (end == std::string::npos)
                    end = folders.size();
                // An empty entry is the current folder, as the shell has it.
                std::string folder = folders.substr(start, end - start);
                if (folder.empty())
                    folder = ".";
                const std::string candidate = folder + "/" + program;
                if (detail::IsExecutableFile(candidate)) {
                    out = candidate;
                    return true;
                }
                start = end + 1;
            }
        }
    }
    // An empty name, a file that may not be executed and a fruitless search all end here with the
    // same code.
    SetLastError(kErrFileNotFound);
    return false;
}

bool CreateFolder(const std::string& path)
{
    std::string p;
    if (!PreparePath(path, p))
        return false;
    // Makes one level only, so the parent must exist. The process's umask takes its bits out of
    // 0777.
    return ::mkdir(p.c_str(), 0777) == 0 || FailErrnoForPath(errno, SysOp::CreateFolder, p);
}

bool RemoveFolder(const std::string& path)
{
    std::string p;
    if (!PreparePath(path, p))
        return false;
    return ::rmdir(p.c_str()) == 0 || FailErrnoForPath(errno, SysOp::RemoveFolder, p);
}

bool DeleteFile(const std::string& path)
{
    std::string p;
    if (!PreparePath(path, p))
        return false;
    // unlink removes a symbolic link itself and leaves its target alone.
    return ::unlink(p.c_str()) == 0 || FailErrnoForPath(errno, SysOp::Delete, p);
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists)
{
    std::string src, dst;
    if (!PreparePath(from, src) || !PreparePath(to, dst))
        return false;
    File in;
    if (!in.Open(src, File::kRead))
        return false;
    // Mode and times are read through the open descriptor, so they belong to the very file being
    // copied even if the name changes hands.
    struct stat st;
    if (::fstat(in.Descriptor(), &st) != 0)
        return FailErrno(SysOp::Copy);
    struct stat existing;
    // This early test spares a useless copy. A target that appears while copying is caught by
    // RenameNoReplace below.
    if (failIfExists && ::lstat(dst.c_str(), &existing) == 0)
        return Fail(kErrFileExists);

    std::string tmp;
    // The temporary file sits in the target's folder, which keeps the final rename on one file
    // system.
    if (!CreateUniqueTempFile(ParentOf(dst), ".vqcopy-", tmp, ""))
        return false;
    File out;
    bool ok = out.Open(tmp, File::kWrite) && CopyContents(in, out);
    if (ok) {
        ::fchmod(out.Descriptor(), st.st_mode & 07777);
        // The times are set after the last write, which would otherwise move the modification time
        // to now.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.Descriptor(), times);
        ok = out.Flush() && out.Close();
    }
    if (ok) {
        const int r = failIfExists ? RenameNoReplace(tmp, dst) : ::rename(tmp.c_str(), dst.c_str());
        ok = r == 0 || FailErrno(SysOp::Copy);
    }
    if (!ok) {
        // Closing and unlinking may set other errors, so the first one is saved here and returned
        // after the cleanup.
        const std::uint32_t err = GetLastError();
        if (out.IsOpen())
            out.Close();
        ::unlink(tmp.c_str());
        return Fail(err);
    }
    SyncFolder(ParentOf(dst));
    return true;
}

bool MoveFile(const std::string& from, const std::string& to, bool replace)
{
    std::string src, dst;
    if (!PreparePath(from, src) || !PreparePath(to, dst))
        return false;
    struct stat st;
    // lstat looks at a link itself, which is what gets moved. This also reports a missing source
    // under its own path, as later errors are reported for the target.
    if (::lstat(src.c_str(), &st) != 0)
        return FailErrnoForPath(errno, SysOp::Rename, src);
    const int r = replace ? ::rename(src.c_str(), dst.c_str()) : RenameNoReplace(src, dst);
    if (r != 0) {
        // Only EXDEV, a target on another file system, leads to the copy; every other error is
        // final.
        if (errno != EXDEV)
            return FailErrnoForPath(errno, SysOp::Rename, dst);
        if (!MoveAcrossDevices(src, dst, replace))
            return false;
    }
    SyncFolder(ParentOf(dst));
    // A move between two folders changes both, so both are synced, the one holding the new name
    // first.
    if (ParentOf(src) != ParentOf(dst))
        SyncFolder(ParentOf(src));
    return true;
}

bool ReplaceFile(const std::string& tempPath, const std::string& target, bool ownerOnly)
{
    std::string src, dst;
    if (!PreparePath(tempPath, src) || !PreparePath(target, dst))
        return false;
    File f;
    if (!f.Open(src, File::kRead))
        return false;
    struct stat st;
    // An old target of 0644 gives 0644, or 0600 with ownerOnly; a missing one starts from the
    // umask default instead. stat follows a link here, so the bits are those of the file behind
    // it.
    const mode_t kept = ::stat(dst.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultFileMode();
    // A secret never takes the group's or others' bits of the file it replaces.
    const mode_t mode = ownerOnly ? (kept & 0600) : kept;
    ::fchmod(f.Descriptor(), mode);  // best effort: a file of another owner keeps its bits
    // The flush comes before the rename so that the target's name is not given to contents still
    // waiting to be written.
    if (!f.Flush() || !f.Close())
        return false;
    if (::rename(src.c_str(), dst.c_str()) != 0) {
        if (errno != EXDEV)
            return FailErrnoForPath(errno, SysOp::Rename, dst);
        // CopyFile makes its own temporary file beside the target and carries over the mode just
        // set, so the target still changes in a single rename.
        if (!CopyFile(src, dst, false))
            return false;
        ::unlink(src.c_str());
    }
    SyncFolder(ParentOf(dst));
    return true;
}

bool WriteFileReplacing(const std::string& path, const std::string& text)
{
    std::string target;
    if (!PreparePath(path, target))
        return false;
    const std::string name = target.substr(target.rfind('/') + 1);
    std::string temp;
    // For "/d/a.txt" the temporary name is "/d/.a.txt.", six unique characters and ".tmp", hidden
    // by its leading dot.
    if (!CreateUniqueTempFile(ParentOf(target), "." + name + ".", temp))
        return false;
    File f;
    std::size_t written = 0;
    // The chain stops at the first failure. The file is closed before ReplaceFile, which opens it
    // again by name.
    if (f.Open(temp, File::kWrite) && f.Write(text.data(), text.size(), written) && f.Close() &&
        ReplaceFile(temp, target))
        return true;
    const std::uint32_t err = GetLastError();
    if (f.IsOpen())
        f.Close();
    ::unlink(temp.c_str());
    SetLastError(err);
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& text, std::size_t maxBytes)
{
    File f;
    std::int64_t size = 0;
    if (!f.Open(path, File::kRead) || !f.Size(size))
        return false;
    // The size is tested before any memory is reserved, so an oversized file costs nothing.
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes)
        return Fail(kErrNotEnoughMemory);
    text.assign(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    if (size > 0 && !f.Read(text.data(), text.size(), got))
        return false;
    // Cuts the text to the bytes really read, so a file that shrank after its size was taken
    // leaves no tail of NULs.
    text.resize(got);
    return true;
}

FolderEnum::~FolderEnum()
{
    if (IsOpen())
        Close();
}

bool FolderEnum::Open(const std::string& folder)
{
    // An enumerator can be used again: the previous listing is closed first, and it stays closed
    // if the new folder cannot be opened.
    if (IsOpen())
        Close();
    std::string p;
    if (!PreparePath(folder, p))
        return false;
    DIR* dir = ::opendir(p.c_str());
    if (!dir)
        return FailErrnoForPath(errno, SysOp::Enumerate, p);
    dir_ = dir;
    dotsGiven_ = 0;
    return true;
}

bool FolderEnum::Next(std::string& name)
{
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    // These two are handed out without reading the folder; the loop below skips the folder's own
    // entries for them, so neither comes twice.
    if (dotsGiven_ < 2) {
        name = dotsGiven_++ == 0 ? "." : "..";
        return true;
    }
    for (;;) {
        // readdir returns null both at the end and on an error. It leaves errno alone at the end,
        // so errno must be zero beforehand to tell the two apart.
        errno = 0;
        const struct dirent* entry = ::readdir(static_cast<DIR*>(dir_));
        if (!entry)
            return errno ? FailErrno(SysOp::Enumerate) : Fail(kErrNoMoreFiles);
        const std::string n = entry->d_name;
        if (n != "." && n != "..") {
            name = n;
            return true;
        }
    }
}

bool FolderEnum::Close()
{
    if (!IsOpen())
        return Fail(kErrInvalidHandle);
    const int r = ::closedir(static_cast<DIR*>(dir_));
    // The handle is dropped even when closedir reports an error, so the destructor cannot close it
    // a second time.
    dir_ = nullptr;
    return r == 0 || FailErrno(SysOp::Close);
}

std::string ProgramFolder()
{
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without saying so. A result that fills the buffer may be cut,
        // so only a shorter one is accepted and the buffer doubles otherwise.
        if (static_cast<std::size_t>(n) < buf.size()) {
            const std::string exe(buf.data(), static_cast<std::size_t>(n));
            return exe.substr(0, exe.rfind('/') + 1);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace vq::sys
