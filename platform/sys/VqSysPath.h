#pragma once
// Paths, folders and whole-file operations. Paths are UTF-8 with '/'
// separators; '\\' is accepted as a separator on input. A failure sets the
// last error (VqSysError.h) and returns false.

#include <cstdint>
#include <optional>
#include <string>

namespace vq::sys {

// Replaces every '\\' with '/'.
std::string NormalizeSeparators(const std::string& path);

// Absolute form of in against the current folder, with "." and ".." resolved
// lexically (symbolic links are not followed); ".." at the root stays at the
// root, and a trailing separator (which marks a folder) is kept. Fails with
// 123 for an empty path or one holding NUL, 206 over kMaxPathBytes.
bool FullPath(const std::string& in, std::string& out);
bool IsAbsolutePath(const std::string& path);
// $TMPDIR, or /tmp, always ending with '/'.
bool TempFolder(std::string& out);
// A folder of the temporary folder that only this user may enter:
// "<temporary folder><name>-<user id>/", made with mode 0700 when missing.
// An existing item of that name that is not such a folder of this user (a
// link, another owner, or open to others) is refused with 5.
bool PrivateTempFolder(const std::string& name, std::string& out);
// Creates an empty file (mode 0600) in folder, named prefix, unique
// characters and suffix, and gives its absolute path.
bool CreateUniqueTempFile(const std::string& folder, const std::string& prefix, std::string& out,
                          const std::string& suffix = ".tmp");

struct ItemInfo {
    bool isFolder = false;
    bool special = false;   // neither a regular file nor a folder: a device, a pipe or a socket
    bool hidden = false;    // name starts with '.'
    bool readOnly = false;  // no write permission for its owner
    std::int64_t size = 0;
    // Seconds since the Unix epoch.
    double creationTime = 0;  // birth time where the file system keeps one, else the older of change and write times
    double lastWriteTime = 0;
    double lastAccessTime = 0;
};
bool GetItemInfo(const std::string& path, ItemInfo& info);
bool Exists(const std::string& path);
// Whether the two paths name one file (same device and inode), so that a
// symbolic link, a hard link or another spelling of a file is caught. Fails
// (with the error of the stat) when either cannot be looked at; same is then
// false.
bool SameFile(const std::string& a, const std::string& b, bool& same);
// The file that starting program would run: program itself when it holds a
// '/', else the first of $PATH's folders that holds it. Fails with 2 when
// that is no regular file this user may execute.
bool FindProgram(const std::string& program, std::string& out);
// The file a PDF file reference names, seen from the file at fromPath (a
// GoToR action's document, an FDF file). Components are separated by '/'
// ('\\' is taken as well); an absolute reference stands as it is; in a
// relative one "." stays and ".." climbs one folder, wherever they stand.
// Nullopt ("unknown") when a climb passes the root folder, the reference is
// empty, or it is relative and fromPath has no folder.
std::optional<std::string> ResolveFileReference(const std::string& fromPath, const std::string& reference);
bool CreateFolder(const std::string& path);
// Removes an empty folder only (145 otherwise).
bool RemoveFolder(const std::string& path);
bool DeleteFile(const std::string& path);
// Copies contents, permission bits and times through a temporary file
// beside to, so a failed copy leaves to as it was. failIfExists: 80.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
// Renames; across devices copies then deletes, recursively for folders (a
// failed copy is removed again and the source left as it was). Without
// replace an existing target fails with 183.
bool MoveFile(const std::string& from, const std::string& to, bool replace);
// Flushes tempPath and renames it over target (copy across devices), so
// target is always either the old or the new file. The result keeps the old
// target's permission bits, or gets the usual ones for a new file; a file
// holding a secret (ownerOnly) is readable by its owner alone, new or not.
bool ReplaceFile(const std::string& tempPath, const std::string& target, bool ownerOnly = false);

// Writes text as the whole of path through a temporary file beside it and
// ReplaceFile; the temporary file is removed again on failure.
bool WriteFileReplacing(const std::string& path, const std::string& text);
// Reads a whole file into text; fails with 8 (not enough memory) for a file
// over maxBytes.
bool ReadWholeFile(const std::string& path, std::string& text, std::size_t maxBytes);

// Lists a folder, "." and ".." included. Open makes the first entry ready;
// Next hands out entries in turn and fails with kErrNoMoreFiles at the end.
class FolderEnum {
public:
    FolderEnum() = default;
    ~FolderEnum();
    FolderEnum(const FolderEnum&) = delete;
    FolderEnum& operator=(const FolderEnum&) = delete;

    bool Open(const std::string& folder);
    bool Next(std::string& name);
    bool Close();
    bool IsOpen() const { return dir_ != nullptr; }

private:
    void* dir_ = nullptr;  // DIR*, kept opaque so no system header leaks out
    int dotsGiven_ = 0;    // "." and ".." come first, whatever order the folder keeps
};

// The current folder, without a trailing '/' (except the root).
bool CurrentFolder(std::string& out);
// Folder of the running program (from /proc/self/exe), ending with '/'.
std::string ProgramFolder();

}  // namespace vq::sys
