#pragma once
// Helpers shared by the platform layer's own sources; not for callers outside
// platform/sys.

#include <cerrno>
#include <string>

namespace vq::sys::detail {

// Repeats a system call while it fails with EINTR.
template <typename Call>
auto RetryEintr(Call call)
{
    for (;;) {
        auto r = call();
        if (!(r == -1 && errno == EINTR))
            return r;
    }
}

// Turns a caller's path into one for system calls: '\\' becomes '/'. Refuses
// (setting the last error) an empty path (3), an embedded NUL (123) and a
// path over kMaxPathBytes (206).
bool PreparePath(const std::string& in, std::string& out);

// The folder part of a prepared path ("." when there is none).
std::string ParentOf(const std::string& path);

// rename() that fails with EEXIST rather than replace an existing target.
int RenameNoReplace(const std::string& from, const std::string& to);

// Flushes a folder's entries, so a rename inside it is on disk. Best effort.
void SyncFolder(const std::string& folder);

// An environment variable's value; "" when it is not set.
std::string Env(const char* name);

// folder ending with one '/'.
std::string WithSlash(std::string folder);

// A regular file this process may run.
bool IsExecutableFile(const std::string& path);

}  // namespace vq::sys::detail
