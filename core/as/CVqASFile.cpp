/*
 * Wraps an open file of some file system in an object that services and streams share, and
 * forwards its operations to that file system's procedures. A service that takes a file first
 * checks that it is live, then passes its handle on. Streams take another path through StmRead,
 * StmWrite, StmSeek and StmTell, which talk to the default file system's handle directly and to
 * other file systems through their procedures. Files register themselves in a set for as long as
 * they exist. Closing flushes the attached streams first, then closes the handle, then deletes the
 * object.
 */
#include "core/as/CVqASFile.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unordered_set>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "core/as/CVqASFileSysDefault.h"
#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqASStm.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

// The largest single transfer through a file system's 32-bit procedures.
constexpr ASInt64 kMaxChunk = 0x40000000;

// Holds addresses only and owns nothing. As a local static it is built on first use, whichever
// file is created first.
std::unordered_set<const CVqASFile*>& LiveFiles()
{
    static std::unordered_set<const CVqASFile*> files;
    return files;
}

// The file behind a service's argument; raises "<service>: file is NULL."
// for null and refuses an address that is not a live file.
#define VQ_REQUIRE_FILE(file, serviceName)                                                   \
    do {                                                                                     \
        if (!(file)) {                                                                       \
            VQ_REPORT(serviceName ": file is NULL.", kVqErrBadParameter, 0);                 \
            CVqLibError::RaiseLast();                                                        \
        }                                                                                    \
        if (!CVqASFile::IsLive(file)) {                                                      \
            VQ_REPORT(serviceName ": file is invalid.", kVqErrBadParameter, 0);              \
            CVqLibError::RaiseLast();                                                        \
        }                                                                                    \
    } while (0)

[[noreturn]] void RaiseCode(ASErrorCode code)
{
    VqRaise(code);
}

}  // namespace

// A null fileSys is kept as it is and resolved by GetFileSys on use. From here on IsLive accepts
// the address.
CVqASFile::CVqASFile(VqASFileSys fileSys) : mFileSys(fileSys)
{
    LiveFiles().insert(this);
}

// Exceptions from the close and dispose procedures are swallowed, since one that leaves a
// destructor ends the program. A handle of another file system is not closed here; VqASFileClose
// does that before deleting.
CVqASFile::~CVqASFile()
{
    // Taken out of the set first, so a service reached with this file during the teardown refuses
    // it.
    LiveFiles().erase(this);
    // Streams get to write out what they hold while mHandle is still set, and only then learn that
    // the file is gone.
    FlushStreams();
    for (CVqASStm* stream : mStreams)
        stream->FileGone();
    mStreams.clear();
    if (IsDefault() && HasHandle()) {
        // Not through the file system: the handle is ours to close.
        if (CVqASFileSysDefaultHandle* h = DefaultHandle()) {
            try {
                VqASFileSysDefaultCloseProc(h);
            } catch (...) {
            }
        }
    }
    mHandle = kVqASMDFileInvalid;
    if (mPathCopy) {
        VqASFileSys fs = GetFileSys();
        try {
            if (fs->disposePathName)
                fs->disposePathName(mPathCopy);
        } catch (...) {
        }
        mPathCopy = nullptr;
    }
}

// Looks the address up without reading through it, so it can be asked about a pointer to a deleted
// file.
bool CVqASFile::IsLive(const CVqASFile* file)
{
    return file && LiveFiles().count(file) != 0;
}

VqASFileSys CVqASFile::GetFileSys() const
{
    return CVqASFileSysManagement::OrDefault(mFileSys);
}

// Compares resolved pointers, so a file made with a null fileSys and one made with the default
// table both count as default.
bool CVqASFile::IsDefault() const
{
    return GetFileSys() == CVqASFileSysManagement::Default();
}

CVqASFileSysDefaultHandle* CVqASFile::DefaultHandle() const
{
    return IsDefault() ? VqASFileSysDefaultLookupHandle(mHandle) : nullptr;
}

// Losing the path is not an error, because the file is already open: a missing or throwing
// copyPathName just leaves mHavePathName 0. VqASFileAcquirePathName then gives null, and
// VqASFileReopen can only work through a reopen procedure.
void CVqASFile::TakePathCopy(VqASPathName path)
{
    VqASFileSys fs = GetFileSys();
    mHavePathName = 0;
    if (!path || !fs->copyPathName)
        return;
    try {
        mPathCopy = fs->copyPathName(path);
    } catch (...) {
        mPathCopy = nullptr;
    }
    mHavePathName = mPathCopy ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Streams

void CVqASFile::AttachStream(CVqASStm* stream)
{
    if (stream && std::find(mStreams.begin(), mStreams.end(), stream) == mStreams.end())
        mStreams.push_back(stream);
}

void CVqASFile::DetachStream(CVqASStm* stream)
{
    mStreams.erase(std::remove(mStreams.begin(), mStreams.end(), stream), mStreams.end());
}

// FileClosing must not detach a stream, as that would change mStreams under the loop. It can run
// twice for one file, since VqASFileClose flushes and the destructor flushes again.
void CVqASFile::FlushStreams()
{
    for (CVqASStm* stream : mStreams)
        stream->FileClosing();
}

// Returns true for a short read as well, so the caller detects the end of the file by got being
// less than want. On false, got still counts the bytes read before the failure.
bool CVqASFile::StmRead(void* buffer, ASInt64 want, ASInt64& got)
{
    got = 0;
    auto* p = static_cast<char*>(buffer);
    if (IsDefault()) {
        CVqASFileSysDefaultHandle* h = DefaultHandle();
        if (!h)
            return false;
        while (got < want) {
            // Large requests are split to fit 32-bit counts: 0x60000000 bytes go as 0x40000000 and
            // then 0x20000000.
            const ASInt64 chunk = std::min(want - got, kMaxChunk);
            auto n = static_cast<ASUns32>(chunk);
            if (!h->Read(p + got, n))
                return false;
            got += n;
            if (n < chunk)
                break;
        }
        return true;
    }
    VqASFileSys fs = GetFileSys();
    if (!fs->read)
        return false;
    try {
        while (got < want) {
            const ASInt64 chunk = std::min(want - got, kMaxChunk);
            ASErrorCode err = 0;
            const ASInt32 n = fs->read(p + got, static_cast<ASUns32>(chunk), 1, mHandle, &err);
            // Zero or less with no error code is the end of the file, not a failure.
            if (n <= 0) {
                if (err != 0) {
                    gBPErrors.StoreErrorCode(static_cast<ASUns32>(err), ZURID_NS::kBPMsgCannotReadFile);
                    return false;
                }
                break;
            }
            got += n;
            if (n < chunk)
                break;
        }
    } catch (...) {
        return false;
    }
    return true;
}

// Unlike in StmRead, a short transfer is not an end: the loop goes on until the whole count is out
// or a call fails.
bool CVqASFile::StmWrite(const void* buffer, ASInt64 count, ASInt64& written)
{
    written = 0;
    const auto* p = static_cast<const char*>(buffer);
    if (IsDefault()) {
        CVqASFileSysDefaultHandle* h = DefaultHandle();
        if (!h)
            return false;
        while (written < count) {
            auto n = static_cast<ASUns32>(std::min(count - written, kMaxChunk));
            const bool ok = h->Write(p + written, n);
            written += n;
            if (!ok)
                return false;
        }
        return true;
    }
    VqASFileSys fs = GetFileSys();
    if (!fs->write)
        return false;
    try {
        while (written < count) {
            const ASInt64 chunk = std::min(count - written, kMaxChunk);
            ASErrorCode err = 0;
            const ASInt32 n = fs->write(p + written, static_cast<ASUns32>(chunk), 1, mHandle, &err);
            // A write of nothing counts as failure, otherwise the loop would never advance.
            if (n < 0 || (n == 0 && chunk > 0)) {
                gBPErrors.StoreErrorCode(static_cast<ASUns32>(err), ZURID_NS::kBPMsgCannotWriteFile);
                return false;
            }
            written += n;
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool CVqASFile::StmSeek(ASInt64 offset, int origin, ASInt64* newPos)
{
    if (IsDefault()) {
        CVqASFileSysDefaultHandle* h = DefaultHandle();
        std::int64_t pos = 0;
        if (!h || !h->Seek64(offset, origin, &pos))
            return false;
        if (newPos)
            *newPos = pos;
        return true;
    }
    VqASFileSys fs = GetFileSys();
    if (!fs->setpos)
        return false;
    try {
        // The target handed to setpos is absolute, so the origin is first turned into a base: 1
        // asks getpos, 2 asks geteof, anything else counts from 0. With origin 2, offset -10 and a
        // length of 100 the target is 90.
        ASInt64 base = 0;
        if (origin == 1 && (!fs->getpos || fs->getpos(mHandle, &base) != 0))
            return false;
        if (origin == 2 && (!fs->geteof || fs->geteof(mHandle, &base) != 0))
            return false;
        const ASInt64 target = base + offset;
        if (target < 0 || fs->setpos(mHandle, target) != 0) {
            gBPErrors.StoreError(ZURID_NS::kBPMsgCannotSetPosition);
            return false;
        }
        if (newPos)
            *newPos = target;
    } catch (...) {
        return false;
    }
    return true;
}

bool CVqASFile::StmTell(ASInt64& pos)
{
    pos = 0;
    if (IsDefault()) {
        CVqASFileSysDefaultHandle* h = DefaultHandle();
        std::int64_t p = 0;
        if (!h || !h->Tell64(p))
            return false;
        pos = p;
        return true;
    }
    VqASFileSys fs = GetFileSys();
    try {
        return fs->getpos && fs->getpos(mHandle, &pos) == 0;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Table services

ASErrorCode VqASFileSysOpenFile(VqASFileSys fileSys, VqASPathName path, ASUns16 mode, VqASFile* fP)
{
    return VQ_SERVICE("VqASFileSysOpenFile", [&]() -> ASErrorCode {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, open, "VqASFileSysOpenFile");
        if (!fP)
            VQ_BAD_PARAM("VqASFileSysOpenFile");
        // Created before the file is opened, so a lack of memory cannot leave an open handle with
        // no owner.
        auto* file = new (std::nothrow) CVqASFile(fileSys);
        if (!file) {
            VQ_REPORT("VqASFileSysOpenFile: Cannot allocate memory for the file.", kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        VqASMDFile handle = kVqASMDFileInvalid;
        ASErrorCode err = 0;
        try {
            // An exception must not leak the new object. An error code deletes it too and is
            // returned instead of raised, with *fP untouched.
            err = fs->open(path, mode, &handle);
        } catch (...) {
            delete file;
            throw;
        }
        if (err != 0) {
            delete file;
            return err;
        }
        file->SetHandle(handle);
        file->TakePathCopy(path);
        file->SetOpenMode(mode);
        *fP = file;
        return 0;
    });
}

ASBool VqASFileFromMDFile(VqASMDFile mdFile, VqASFileSys fileSys, VqASFile* fP)
{
    return VQ_SERVICE("VqASFileFromMDFile", [&]() -> ASBool {
        const bool isDefault = CVqASFileSysManagement::OrDefault(fileSys) == CVqASFileSysManagement::Default();
        // Handles of the default file system can be looked up; for another one only null and the
        // invalid value are refused.
        if (!mdFile || mdFile == kVqASMDFileInvalid || (isDefault && !VqASFileSysDefaultLookupHandle(mdFile))) {
            VQ_REPORT("VqASFileFromMDFile: fileID is NULL or invalid.", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        }
        // Without fP the call is just a test of the handle, and nothing is created.
        if (!fP)
            return true;
        // The file takes over the caller's handle, and a default one is closed when the file is
        // deleted. No path or open mode is recorded, as only the handle is known.
        auto* file = new (std::nothrow) CVqASFile(fileSys);
        if (!file) {
            VQ_REPORT("VqASFileFromMDFile: Cannot allocate memory for the file.", kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        file->SetHandle(mdFile);
        *fP = file;
        return true;
    });
}

ASBool VqASFileGetMDFile(VqASFile file, VqASMDFile* mdFile, VqASFileSys* fileSys)
{
    return VQ_SERVICE("VqASFileGetMDFile", [&]() -> ASBool {
        VQ_REQUIRE_FILE(file, "VqASFileGetMDFile");
        if (!file->HasHandle())
            return false;
        if (mdFile)
            *mdFile = file->GetHandle();
        if (fileSys)
            *fileSys = file->GetFileSysAsGiven();
        return true;
    });
}

VqASFileSys VqASFileGetFileSys(VqASFile file)
{
    return VQ_SERVICE("VqASFileGetFileSys", [&]() -> VqASFileSys {
        VQ_REQUIRE_FILE(file, "VqASFileGetFileSys");
        return file->GetFileSys();
    });
}

// A failing close returns its code and leaves the file alive with its handle, so the caller still
// has a usable pointer. On success the file is deleted and its pointer must not be used again.
ASErrorCode VqASFileClose(VqASFile file)
{
    return VQ_SERVICE("VqASFileClose", [&]() -> ASErrorCode {
        VQ_REQUIRE_FILE(file, "VqASFileClose");
        VqASFileSys fs = file->GetFileSys();
        VQ_REQUIRE_PROC(fs, close, "VqASFileClose");
        // What streams over the file still hold goes to the file first.
        file->FlushStreams();
        const ASErrorCode err = fs->close(file->GetHandle());
        if (err != 0)
            return err;
        // Marks the handle as closed, so the destructor does not close it again.
        file->SetHandle(kVqASMDFileInvalid);
        delete file;
        return 0;
    });
}

ASErrorCode VqASFileFlush(VqASFile file)
{
    return VQ_SERVICE("VqASFileFlush", [&]() -> ASErrorCode {
        VQ_REQUIRE_FILE(file, "VqASFileFlush");
        VqASFileSys fs = file->GetFileSys();
        VQ_REQUIRE_PROC(fs, flush, "VqASFileFlush");
        const ASErrorCode err = fs->flush(file->GetHandle());
        if (err != 0)
            RaiseCode(err);
        return 0;
    });
}

ASInt32 VqASFileRead(VqASFile file, char* buffer, ASInt32 count)
{
    return VQ_SERVICE("VqASFileRead", [&]() -> ASInt32 {
        VQ_REQUIRE_FILE(file, "VqASFileRead");
        VqASFileSys fs = file->GetFileSys();
        VQ_REQUIRE_PROC(fs, read, "VqASFileRead");
        if (count < 0)
            VQ_BAD_PARAM("VqASFileRead");
        ASErrorCode err = 0;
        const ASInt32 n = fs->read(buffer, static_cast<ASUns32>(count), 1, file->GetHandle(), &err);
        // Bytes that did arrive win over an error code; the error is raised only when nothing was
        // read. A result of 0 without an error is the end of the file.
        if (n > 0)
            return n;
        if (err != 0)
            RaiseCode(err);
        return 0;
    });
}

ASInt32 VqASFileWrite(VqASFile file, const char* buffer, ASInt32 count)
{
    return VQ_SERVICE("VqASFileWrite", [&]() -> ASInt32 {
        VQ_REQUIRE_FILE(file, "VqASFileWrite");
        VqASFileSys fs = file->GetFileSys();
        VQ_REQUIRE_PROC(fs, write, "VqASFileWrite");
        if (count < 0)
            VQ_BAD_PARAM("VqASFileWrite");
        ASErrorCode err = 0;
        const ASInt32 n = fs->write(buffer, static_cast<ASUns32>(count), 1, file->GetHandle(), &err);
        // Only -1 is raised as an error. A short count goes back as it is, so the caller has to
        // compare it with count, unlike StmWrite, which carries on with the rest.
        if (n == -1)
            RaiseCode(err);
        return n;
    });
}

// The 64-bit services have no VQ_SERVICE around them, so failures go straight to the caller. The
// 32-bit ones call them inside their own guard, and the messages bear the 32-bit names.
ASInt64 VqASFileGetPos64(VqASFile file)
{
    VQ_REQUIRE_FILE(file, "VqASFileGetPos");
    VqASFileSys fs = file->GetFileSys();
    VQ_REQUIRE_PROC(fs, getpos, "VqASFileGetPos");
    ASInt64 pos = 0;
    const ASErrorCode err = fs->getpos(file->GetHandle(), &pos);
    if (err != 0)
        RaiseCode(err);
    return pos;
}

void VqASFileSetPos64(VqASFile file, ASInt64 pos)
{
    VQ_REQUIRE_FILE(file, "VqASFileSetPos");
    VqASFileSys fs = file->GetFileSys();
    VQ_REQUIRE_PROC(fs, setpos, "VqASFileSetPos");
    const ASErrorCode err = fs->setpos(file->GetHandle(), pos);
    if (err != 0)
        RaiseCode(err);
}

ASInt64 VqASFileGetEOF64(VqASFile file)
{
    VQ_REQUIRE_FILE(file, "VqASFileGetEOF");
    VqASFileSys fs = file->GetFileSys();
    VQ_REQUIRE_PROC(fs, geteof, "VqASFileGetEOF");
    ASInt64 length = 0;
    const ASErrorCode err = fs->geteof(file->GetHandle(), &length);
    if (err != 0)
        RaiseCode(err);
    return length;
}

void VqASFileSetEOF64(VqASFile file, ASInt64 length)
{
    VQ_REQUIRE_FILE(file, "VqASFileSetEOF");
    VqASFileSys fs = file->GetFileSys();
    VQ_REQUIRE_PROC(fs, seteof, "VqASFileSetEOF");
    const ASErrorCode err = fs->seteof(file->GetHandle(), length);
    if (err != 0)
        RaiseCode(err);
}

ASInt32 VqASFileGetPos(VqASFile file)
{
    return VQ_SERVICE("VqASFileGetPos", [&]() -> ASInt32 {
        const ASInt64 pos = VqASFileGetPos64(file);
        // Narrowing would turn a position of 3000000000 into -1294967296, so it is raised as an
        // error instead.
        if (pos > std::numeric_limits<ASInt32>::max()) {
            VQ_REPORT("VqASFileGetPos: the position does not fit in 32 bits.", kVqErrCosNumberOutOfRange, 0);
            CVqLibError::RaiseLast();
        }
        return static_cast<ASInt32>(pos);
    });
}

ASErrorCode VqASFileSetPos(VqASFile file, ASInt32 pos)
{
    return VQ_SERVICE("VqASFileSetPos", [&]() -> ASErrorCode {
        VqASFileSetPos64(file, pos);
        return 0;
    });
}

ASInt32 VqASFileGetEOF(VqASFile file)
{
    return VQ_SERVICE("VqASFileGetEOF", [&]() -> ASInt32 {
        const ASInt64 length = VqASFileGetEOF64(file);
        // The longest length this service can report is 2147483647 bytes; VqASFileGetEOF64 has no
        // such limit.
        if (length > std::numeric_limits<ASInt32>::max()) {
            VQ_REPORT("VqASFileGetEOF: the length does not fit in 32 bits.", kVqErrCosNumberOutOfRange, 0);
            CVqLibError::RaiseLast();
        }
        return static_cast<ASInt32>(length);
    });
}

ASErrorCode VqASFileSetEOF(VqASFile file, ASInt32 length)
{
    return VQ_SERVICE("VqASFileSetEOF", [&]() -> ASErrorCode {
        VqASFileSetEOF64(file, length);
        return 0;
    });
}

// Uses the file system's own reopen if there is one, else closes the file and opens its path
// again. The second way needs the path copy and a known open mode; both are checked before the
// close, because afterwards there would be no way back.
ASErrorCode VqASFileReopen(VqASFile file, ASUns16 newMode)
{
    return VQ_SERVICE("VqASFileReopen", [&]() -> ASErrorCode {
        VQ_REQUIRE_FILE(file, "VqASFileReopen");
        VqASFileSys fs = file->GetFileSys();
        if (fs->reopen) {
            ASErrorCode err = 0;
            VqASMDFile handle = fs->reopen(file->GetHandle(), newMode, &err);
            if (err != 0)
                return err;
            if (!handle || handle == kVqASMDFileInvalid) {
                VQ_REPORT("VqASFileReopen: reopen proc gave no file.", kVqErrInternalError, 0);
                CVqLibError::RaiseLast();
            }
            file->SetHandle(handle);
            return 0;
        }
        if (!file->HasPathName()) {
            VQ_REPORT("VqASFileReopen: mHavePathName is false.", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        }
        const ASUns16 oldMode = file->GetOpenMode();
        if (oldMode == 0) {
            VQ_REPORT("VqASFileReopen: mOpenMode is 0.", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        }
        VQ_REQUIRE_PROC(fs, open, "VqASFileReopen");
        VQ_REQUIRE_PROC(fs, close, "VqASFileReopen");

        // Streams must write through the old handle before it is closed.
        file->FlushStreams();
        ASErrorCode err = fs->close(file->GetHandle());
        if (err != 0)
            return err;
        file->SetHandle(kVqASMDFileInvalid);
        VqASMDFile handle = kVqASMDFileInvalid;
        err = fs->open(file->GetPathCopy(), newMode, &handle);
        if (err == 0) {
            file->SetHandle(handle);
            file->SetOpenMode(newMode);
            return 0;
        }
        // The new mode cannot be had: back to the old one, so the file stays usable.
        VqASMDFile previous = kVqASMDFileInvalid;
        // err keeps the code of the failed newMode open, so the caller sees a failure even when
        // the old mode was restored. If that fails too, the file has no handle and mode 0, and a
        // later reopen by path stops at the mode check.
        if (fs->open(file->GetPathCopy(), oldMode, &previous) == 0) {
            file->SetHandle(previous);
        } else {
            file->SetHandle(kVqASMDFileInvalid);
            file->SetOpenMode(0);
        }
        return err;
    });
}

// Hands out a fresh copy that the caller must release through the same file system, as
// VqASFileIsSame does. A file without a path name gives null and no error.
VqASPathName VqASFileAcquirePathName(VqASFile file)
{
    return VQ_SERVICE("VqASFileAcquirePathName", [&]() -> VqASPathName {
        VQ_REQUIRE_FILE(file, "VqASFileAcquirePathName");
        if (!file->HasPathName())
            return nullptr;
        VqASFileSys fs = file->GetFileSys();
        VQ_REQUIRE_PROC(fs, copyPathName, "VqASFileAcquirePathName");
        return fs->copyPathName(file->GetPathCopy());
    });
}

ASBool VqASFileIsSame(VqASFile file, VqASPathName path, VqASFileSys fileSys)
{
    return VQ_SERVICE("VqASFileIsSame", [&]() -> ASBool {
        if (!file || !path) {
            VQ_REPORT("VqASFileIsSame: file or path is NULL.", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        }
        VQ_REQUIRE_FILE(file, "VqASFileIsSame");
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        // Compared by name, so two tables that report the same name count as one file system.
        if (VqASFileSysGetFileSysName(fs) != VqASFileSysGetFileSysName(file->GetFileSys()))
            return false;
        VqASPathName own = VqASFileAcquirePathName(file);
        if (!own)
            return false;
        // The acquired path name belongs to the file's own file system and
        // goes back to it. Path names of the default file system compare as
        // full paths; another file system answers through its equalPath.
        VqASFileSys ownFs = file->GetFileSys();
        // Stays false when neither comparison below applies.
        ASBool same = false;
        // own is a copy held by this call, so it has to be released on the throwing path as well
        // as on the normal one.
        try {
            if (fs == CVqASFileSysManagement::Default() && ownFs == fs)
                same = VqASFileSysDefaultSpec(own)->IsSamePath(VqASFileSysDefaultSpec(path)->Path().c_str());
            else if (fs->equalPath)
                same = fs->equalPath(own, path) ? 1 : 0;
        } catch (...) {
            VqASFileSysReleasePath(ownFs, own);
            throw;
        }
        VqASFileSysReleasePath(ownFs, own);
        return same;
    });
}
