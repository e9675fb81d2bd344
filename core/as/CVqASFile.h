#pragma once
// An open file: the handle its file system's open produced, the file system,
// a copy of the opening path (kept by that file system, so files of any
// registered file system can be reopened and asked for their path) and the
// open mode. Created only by VqASFileSysOpenFile and VqASFileFromMDFile,
// destroyed only by VqASFileClose. Streams over the file register with it:
// when the file closes they are flushed and detached.

#include <vector>

#include "Libraries/ZURid/Utilities/CBPFile.h"
#include "core/hft/VqFileTypes.h"

class CVqASFileSysDefaultHandle;

// The inherited file stays closed: the open file lives behind the handle that
// the file system gave.
class CVqASFile : public CBPBinaryFile {
public:
    // fileSys as passed by the caller; null means the default file system.
    explicit CVqASFile(VqASFileSys fileSys);
    // Flushes and detaches streams, closes a default-file-system handle that
    // is still open, releases the path copy.
    ~CVqASFile() override;

    // True when file is a live file object of the core.
    static bool IsLive(const CVqASFile* file);

    VqASFileSys GetFileSys() const;   // never null
    VqASFileSys GetFileSysAsGiven() const { return mFileSys; }
    VqASMDFile GetHandle() const { return mHandle; }
    void SetHandle(VqASMDFile handle) { mHandle = handle; }
    bool HasHandle() const { return mHandle != nullptr && mHandle != kVqASMDFileInvalid; }
    bool HasPathName() const { return mHavePathName != 0; }
    VqASPathName GetPathCopy() const { return mPathCopy; }
    ASUns16 GetOpenMode() const { return mOpenMode; }
    void SetOpenMode(ASUns16 mode) { mOpenMode = mode; }
    // Keeps a copy of path made by the file system; no copy when it cannot make one.
    void TakePathCopy(VqASPathName path);

    // Byte access for streams over the file. A default-file-system file is
    // read and written directly; any other goes through its file system's
    // procedures. Failures are false results, never exceptions.
    bool StmRead(void* buffer, ASInt64 want, ASInt64& got);
    bool StmWrite(const void* buffer, ASInt64 count, ASInt64& written);
    // origin: 0 from the beginning, 1 from the current position, 2 from the end.
    bool StmSeek(ASInt64 offset, int origin, ASInt64* newPos);
    bool StmTell(ASInt64& pos);

    void AttachStream(CVqASStm* stream);
    void DetachStream(CVqASStm* stream);
    // Writes the pending bytes of every stream over the file.
    void FlushStreams();

private:
    CVqASFileSysDefaultHandle* DefaultHandle() const;
    bool IsDefault() const;

    VqASMDFile mHandle = kVqASMDFileInvalid;
    VqASFileSys mFileSys = nullptr;
    ASUns16 mHavePathName = 0;
    VqASPathName mPathCopy = nullptr;  // owned, of GetFileSys()
    ASUns16 mOpenMode = 0;
    std::vector<CVqASStm*> mStreams;  // not owned
};

// 64-bit forms of the position services for the core's own use: they raise
// as the services do.
ASInt64 VqASFileGetPos64(VqASFile file);
void VqASFileSetPos64(VqASFile file, ASInt64 pos);
ASInt64 VqASFileGetEOF64(VqASFile file);
void VqASFileSetEOF64(VqASFile file, ASInt64 length);
