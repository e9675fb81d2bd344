#pragma once
// Handing a file to the desktop: a private folder for files extracted from
// documents, the MIME type of a file judged from its first bytes, and
// opening a file with the program the desktop associates with its type.

#include <string>

namespace vq::sys {

// A folder of this process alone, "VeltoPDF-<pid>-XXXXXX" made with mkdtemp
// (mode 0700) under $TMPDIR (or /tmp) and kept for the rest of the run; ends
// with '/'. Empty when it cannot be made (the last error says why). Every
// module of the process (each links its own copy of this layer) finds the
// one folder the first made. It goes, with everything in it, when the
// process that made it ends through exit or a return from main; a child
// forked from it keeps using it and leaves it to its parent. The process
// holds a lock on the file ".lock" inside for as long as it runs.
std::string TempDir();

// Removes, with everything in them, the folders TempDir made for processes
// of this user that no longer run (ended by a signal or _exit): those whose
// lock is free. A start of a program calls it; TempDir does when it makes a
// folder.
void RemoveStaleTempDirs();

// Writes data as the whole of path, a file of this user alone (mode 0600,
// never executable); an existing file is truncated and its mode set so, a
// symbolic link is refused. False with the last error set on failure.
bool WritePrivateFile(const std::string& path, const std::string& data);

// The MIME type of the file judged from at most its first 4,096 bytes
// (libmagic's MIME type), such as "application/pdf". False with the last
// error set when the file cannot be read; an unknown type gives
// "application/octet-stream".
bool SniffMime(const std::string& path, std::string& mimeType);

enum class OpenResult {
    Opened,         // the desktop's opener was started
    NoAssociation,  // the desktop has no program for the file's type
    Failed,         // the opener could not be started
};
// Opens the file with the desktop's program for its type: xdg-open started
// without a shell, when "xdg-mime query default" names a program for the
// type SniffMime gives.
OpenResult OpenWithDefaultApp(const std::string& path);

}  // namespace vq::sys
