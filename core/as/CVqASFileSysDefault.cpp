/*
 * Implements the default file system over the utility file classes and the platform layer, and
 * offers it as one record of procedures filled on first request. A path name is a heap-allocated
 * CBPFileSpec passed as an opaque pointer. An open file is a handle object whose address stays in
 * a shared set from a successful open to a successful close, and the file procedures look it up
 * there before they use it. Bad arguments are reported and raised, while a platform failure in
 * opening, reading, writing or closing is reported and returned as a code. Path names and text
 * blocks handed out belong to the caller.
 */
#include "core/as/CVqASFileSysDefault.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_set>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysText.h"

namespace {

// Static storage starts zeroed, so a size of 0 means the record has not been filled yet; Default()
// relies on that.
VqASFileSysRec gDefaultFileSys;

// Live handles of this file system, so a stale or foreign handle is refused
// instead of being dereferenced.
std::unordered_set<const void*>& LiveHandles()
{
    // A local static is built on first use, so the set is ready even if a file is opened during
    // the start-up of another translation unit.
    static std::unordered_set<const void*> handles;
    return handles;
}

// The lookup compares addresses and does not read through f, so a handle that was already closed
// can be tested without touching freed memory.
bool IsBadHandle(VqASMDFile f)
{
    return f == nullptr || f == kVqASMDFileInvalid || !LiveHandles().count(f);
}

// Records an argument error (or the code given) and raises it.
// The line is the caller's (__builtin_LINE as a default argument), which
// clang 14 of the fuzzing tree supports where it lacks std::source_location.
[[noreturn]] void Refuse(const char* message, ASErrorCode code = kVqErrBadParameter, ASInt32 line = __builtin_LINE())
{
    // The report has to come first, because RaiseLast takes no arguments and raises what was
    // recorded last. Control does not return, so the callers need no return statement after a
    // refusal and may use the checked values straight away.
    CVqLibError::Report(message, code, 0, __FILE__, line);
    CVqLibError::RaiseLast();
}

// Records a platform failure with its message and returns its code.
ASErrorCode PlatformFailure(const char* message, ASUns32 winErr, ASInt32 line)
{
    // The platform error is kept in two forms: wrapped by VqErrSystem as the code for the caller,
    // and raw as the system error of the report. Nothing is raised here; the caller hands the code
    // on.
    const ASErrorCode code = VqErrSystem(winErr);
    CVqLibError::Report(message, code, static_cast<ASInt32>(winErr), __FILE__, line);
    return code;
}
// The last error is read at the point of use, so this belongs directly after the failing call,
// before anything else that could replace the error.
#define VQ_PLATFORM_FAILURE(message) PlatformFailure((message), vq::sys::GetLastError(), __LINE__)

ASAtom PathTypeAtom(VqPredefinedAtom which)
{
    return VqAtom(which);
}

// The path as UTF-8 text; false when it does not convert.
bool Narrow(const CBPFileSpec* spec, std::string& out)
{
    out.clear();
    return vq::sys::Utf16ToUtf8(spec->Path(), out);
}

// Gives a new, empty path name owned by the caller. It does not return null: when memory runs out,
// the caller's own message is reported and raised, so callers use the result unchecked.
VqASPathName NewPathName(const char* allocationMessage)
{
    auto* spec = new (std::nothrow) CBPFileSpec();
    if (!spec)
        Refuse(allocationMessage, kVqErrOutOfMemory);
    // From here on the object is known by its opaque type; VqASFileSysDefaultSpec turns it back
    // for use and for deletion.
    return VqASFileSysDefaultPathName(spec);
}

// A copy of text in a block of the general heap, which the caller frees with
// VqASMemFree; null after a report when the heap refuses.
char* HeapText(const std::string& text)
{
    // One byte more than the text, for the terminator that c_str() supplies to the copy.
    auto* block = static_cast<char*>(CVqMemoryManagement::General().Alloc(text.size() + 1));
    if (block)
        std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// The Windows error of the newest entry of gBPErrors added since `before`
// that carries one.
ASUns32 LastUtilitySystemError(ASInt32 before)
{
    // Searches from the newest entry back to the first one added after the caller took its count.
    // With before = 3 and five entries now, indexes 4 and 3 are looked at, so an error left by an
    // earlier operation is not blamed on this one. If none of them carries a system error, the
    // platform's last error is used.
    for (ASInt32 i = gBPErrors.GetCount() - 1; i >= before && i >= 0; --i) {
        const CBPErrorData* entry = gBPErrors.GetAt(i);
        if (entry && entry->mSystemError != 0)
            return entry->mSystemError;
    }
    return vq::sys::GetLastError();
}

// Splits seconds since 1970 (UTC) into calendar fields. Returns false, with out untouched, for a
// value that is not finite or lies outside the range below.
bool ToFileSysTime(double seconds, VqASFileSysTime& out)
{
    using namespace std::chrono;
    // NaN and infinity must go before the conversion to an integer, which is undefined for them; a
    // NaN would also pass both range comparisons below.
    if (!std::isfinite(seconds))
        return false;
    // Rounding down rather than toward zero keeps times before 1970 in order: -0.0005 seconds
    // becomes -1 ms, not 0.
    const double ms = std::floor(seconds * 1000.0);
    // The broken-down form holds years 1601 to 30827.
    if (ms < -11644473600000.0 || ms > 910692730085000.0)
        return false;
    const sys_time<milliseconds> tp{milliseconds{static_cast<std::int64_t>(ms)}};
    // The floor to whole days also goes downward, so the time of day is not negative. For -500 ms
    // the day is 1969-12-31 and the remainder is 23:59:59.500.
    const auto day = floor<days>(tp);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> hms{tp - day};
    out.year = static_cast<ASInt16>(static_cast<int>(ymd.year()));
    out.month = static_cast<ASInt16>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<ASInt16>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<ASInt16>(hms.hours().count());
    out.minute = static_cast<ASInt16>(hms.minutes().count());
    out.second = static_cast<ASInt16>(hms.seconds().count());
    out.millisecond = static_cast<ASInt16>(hms.subseconds().count());
    // c_encoding counts from Sunday as 0, so 1970-01-01, a Thursday, gives 4.
    out.dayOfWeek = static_cast<ASInt16>(weekday{day}.c_encoding());
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The handle

bool CVqASFileSysDefaultHandle::Seek64(std::int64_t offset, int origin, std::int64_t* newPos)
{
    // A failure is recorded in gBPErrors and also told by the result; the record procedures add
    // their own report on top. newPos may be null when the caller has no use for the new position,
    // as in the set-position procedure.
    if (!mFile.Seek(offset, origin, newPos)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), ZURID_NS::kBPMsgCannotSetPosition);
        return false;
    }
    return true;
}

// Same contract as Seek64: false after an entry in gBPErrors.
bool CVqASFileSysDefaultHandle::Tell64(std::int64_t& pos)
{
    if (!mFile.Tell(pos)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), ZURID_NS::kBPMsgCannotGetPosition);
        return false;
    }
    return true;
}

// Unlike Seek64 and Tell64, this adds no entry of its own to gBPErrors, so a failure shows here
// only in the result.
bool CVqASFileSysDefaultHandle::Size(std::int64_t& size)
{
    return mFile.Size(size);
}

// Does not seek first; a caller that wants the position at the new end moves it itself, as
// VqASFileSysDefaultSetEofProc does.
bool CVqASFileSysDefaultHandle::SetSize(std::int64_t size)
{
    return mFile.SetSize(size);
}

// Translates the mode bits one by one into the utility flags, so bits combine freely: read
// together with write gives both flags. A mode with none of the four bits tested here opens with
// flags 0.
bool CVqASFileSysDefaultHandle::OpenMode(CBPFileSpec& path, ASUns16 mode)
{
    // The sequential-access bit is a hint only; 0x10 and the bits above 0x20
    // mean nothing here.
    ASUns32 flags = 0;
    if (mode & kVqASFileModeRead)
        flags |= ZURID_NS::kBPFileRead;
    if (mode & kVqASFileModeWrite)
        flags |= ZURID_NS::kBPFileWrite;
    if (mode & kVqASFileModeCreate)
        flags |= ZURID_NS::kBPFileCreateAlways;
    if (mode & kVqASFileModeTemporary)
        flags |= ZURID_NS::kBPFileTemporary;
    return Open(path, flags);
}

// Turns an opaque handle into the handle object, or null if it is not in the live set. It does not
// raise, so the choice of response stays with the caller; the procedures below refuse with their
// own message.
CVqASFileSysDefaultHandle* VqASFileSysDefaultLookupHandle(VqASMDFile f)
{
    return IsBadHandle(f) ? nullptr : static_cast<CVqASFileSysDefaultHandle*>(f);
}

// ---------------------------------------------------------------------------
// The record

VqASFileSys CVqASFileSysManagement::Default()
{
    // The size field doubles as the mark that the record is filled.
    if (gDefaultFileSys.size == 0)
        FillDefault();
    // The address is the same on each call, so file systems can be compared by pointer.
    return &gDefaultFileSys;
}

// Fills the shared record with the procedures of this file. A new procedure has to be assigned
// here to become reachable through the record.
void CVqASFileSysManagement::FillDefault()
{
    VqASFileSysRec& r = gDefaultFileSys;
    // Clearing first leaves any member not assigned below null, so a user of a record can test a
    // procedure before calling it, as VqASFileSysDefaultAcquireFileSysPathProc does with
    // createPathName.
    std::memset(&r, 0, sizeof r);
    // A nonzero size is also what stops Default() from filling the record again.
    r.size = sizeof(VqASFileSysRec);
    r.getFileSysName = VqASFileSysDefaultGetFileSysNameProc;
    r.createPathName = VqASFileSysDefaultCreatePathNameProc;
    r.disposePathName = VqASFileSysDefaultDisposePathNameProc;
    r.copyPathName = VqASFileSysDefaultCopyPathNameProc;
    r.getParent = VqASFileSysDefaultGetParentProc;
    r.acquireFileSysPath = VqASFileSysDefaultAcquireFileSysPathProc;
    r.getTempPathName = VqASFileSysDefaultGetTempPathNameProc;
    r.acquirePlatformPath = VqASFileSysDefaultAcquirePlatformPathProc;
    r.releasePlatformPath = VqASFileSysDefaultReleasePlatformPathProc;
    r.displayStringFromPath = VqASFileSysDefaultDisplayStringFromPathProc;
    r.getName = VqASFileSysDefaultGetNameProc;
    r.open = VqASFileSysDefaultOpenProc;
    r.close = VqASFileSysDefaultCloseProc;
    r.flush = VqASFileSysDefaultFlushProc;
    r.read = VqASFileSysDefaultReadProc;
    r.write = VqASFileSysDefaultWriteProc;
    r.getpos = VqASFileSysDefaultGetPosProc;
    r.setpos = VqASFileSysDefaultSetPosProc;
    r.geteof = VqASFileSysDefaultGetEofProc;
    r.seteof = VqASFileSysDefaultSetEofProc;
    r.remove = VqASFileSysDefaultRemoveProc;
    r.createFolder = VqASFileSysDefaultCreateFolderProc;
    r.removeFolder = VqASFileSysDefaultRemoveFolderProc;
    r.getItemProps = VqASFileSysDefaultGetItemPropsProc;
    r.diPathFromPath = VqASFileSysDefaultDIPathFromPathProc;
    r.pathFromDIPath = VqASFileSysDefaultPathFromDIPathProc;
    r.equalPath = VqASFileSysDefaultEqualPath;
}

// ---------------------------------------------------------------------------
// Path names

ASAtom VqASFileSysDefaultGetFileSysNameProc()
{
    return CVqAtomManagement::Instance().FromString("NORM:ASFileSysDefault");
}

// The atom alone decides how pathSpec is read, as char or as char16_t text, so the caller must
// pass the matching kind. The result belongs to the caller, who gives it back through
// VqASFileSysDefaultDisposePathNameProc.
VqASPathName VqASFileSysDefaultCreatePathNameProc(ASAtom pathSpecType, const void* pathSpec, const void* /*mustBeZero*/)
{
    const ASAtom cstring = PathTypeAtom(VqPredefinedAtom::Cstring);
    const ASAtom wstring = PathTypeAtom(VqPredefinedAtom::Wstring);
    // The test against ASAtomNull keeps a null type from matching should one of the two predefined
    // atoms itself be null.
    const bool known = pathSpecType != ASAtomNull && (pathSpecType == cstring || pathSpecType == wstring);
    if (!known || !pathSpec)
        Refuse("VqASFileSysDefaultCreatePathNameProc: Type of path is another that Cstring/Wstring or pathSpec is NULL.");
    VqASPathName path = NewPathName("VqASFileSysDefaultCreatePathNameProc: Cannot create new VqASPathName.");
    // A text that does not convert or is over the platform's limit leaves
    // the path empty (18031 in gBPErrors); the empty path name is returned.
    if (pathSpecType == cstring)
        VqASFileSysDefaultSpec(path)->Set(static_cast<const char*>(pathSpec));
    else
        VqASFileSysDefaultSpec(path)->Set(static_cast<const char16_t*>(pathSpec));
    return path;
}

// Path names are not tracked the way open handles are, so path must come from this file system and
// be disposed once; it is invalid afterwards.
void VqASFileSysDefaultDisposePathNameProc(VqASPathName path)
{
    if (!path)
        Refuse("VqASFileSysDefaultDisposePathNameProc: pathName is NULL.");
    delete VqASFileSysDefaultSpec(path);
}

// The copy is a separate object with its own lifetime, and both have to be disposed.
VqASPathName VqASFileSysDefaultCopyPathNameProc(VqASPathName path)
{
    if (!path)
        Refuse("VqASFileSysDefaultCopyPathNameProc: pathName is NULL.");
    VqASPathName copy = NewPathName("VqASFileSysDefaultCopyPathNameProc: Cannot create new VqASPathName.");
    VqASFileSysDefaultSpec(copy)->Assign(*VqASFileSysDefaultSpec(path));
    return copy;
}

// A path without a parent is an ordinary outcome, not an error: nothing is raised, the object made
// for the result is freed again and null is returned.
VqASPathName VqASFileSysDefaultGetParentProc(VqASPathName path)
{
    if (!path)
        Refuse("VqASFileSysDefaultGetParentProc: path is NULL.");
    VqASPathName parent = NewPathName("VqASFileSysDefaultGetParentProc: Cannot create new VqASPathName.");
    if (!VqASFileSysDefaultSpec(path)->GetParent(*VqASFileSysDefaultSpec(parent))) {
        delete VqASFileSysDefaultSpec(parent);
        return nullptr;
    }
    return parent;
}

// Moves a path to another file system by way of text: the path is turned into UTF-8 and the
// target's createPathName builds its own path name from it. The result belongs to the target file
// system and must be disposed there.
VqASPathName VqASFileSysDefaultAcquireFileSysPathProc(VqASPathName path, VqASFileSys newFileSys)
{
    if (!path)
        Refuse("VqASFileSysDefaultAcquireFileSysPathProc: pathName is NULL.");
    // A null file system stands for the default one, in which case the path simply goes through
    // this file's own create procedure.
    VqASFileSys target = CVqASFileSysManagement::OrDefault(newFileSys);
    if (!target->createPathName)
        Refuse("VqASFileSysDefaultAcquireFileSysPathProc: createPathName proc is NULL.", kVqErrNotImplemented);
    std::string text;
    Narrow(VqASFileSysDefaultSpec(path), text);
    // The text lives only until this function returns, so the target has to take what it needs
    // during the call.
    return target->createPathName(PathTypeAtom(VqPredefinedAtom::Cstring), text.c_str(), nullptr);
}

// Null is returned, without a raise, if the platform cannot provide the temporary file; the object
// prepared for its path is freed first.
VqASPathName VqASFileSysDefaultGetTempPathNameProc(VqASPathName siblingPath)
{
    if (siblingPath)
        Refuse("VqASFileSysDefaultGetTempPathNameProc: pathName must be NULL (sibling path is not supported).",
               kVqErrNotImplemented);
    VqASPathName path = NewPathName("VqASFileSysDefaultGetTempPathNameProc: Cannot create new VqASPathName.");
    // The platform creates the empty file; its path is handed out.
    if (!VqASFileSysDefaultSpec(path)->SetSpecial(ZURID_NS::kBPSpecialTempFile)) {
        delete VqASFileSysDefaultSpec(path);
        return nullptr;
    }
    return path;
}

// Hands out the path as terminated UTF-8 text. *platformPath is written only on success, and
// success is the only normal return, since each failure raises.
ASErrorCode VqASFileSysDefaultAcquirePlatformPathProc(VqASPathName path, ASAtom platformPathType,
                                                      VqASPlatformPath* platformPath)
{
    const ASAtom cstring = PathTypeAtom(VqPredefinedAtom::Cstring);
    if (cstring == ASAtomNull || platformPathType != cstring || !path || !platformPath)
        Refuse("VqASFileSysDefaultAcquirePlatformPathProc: Type of platform path is another that Cstring, path is "
               "NULL or platformPath is NULL.");
    std::string text;
    if (!Narrow(VqASFileSysDefaultSpec(path), text) || text.size() > vq::sys::kMaxPathBytes)
        Refuse("VqASFileSysDefaultAcquirePlatformPathProc: Cannot get platform path from path.", kVqErrInternalError);
    // This block comes from new[], not from the general heap, so it goes back through
    // VqASFileSysDefaultReleasePlatformPathProc and not through VqASMemFree.
    auto* block = new (std::nothrow) char[text.size() + 1];
    if (!block)
        Refuse("VqASFileSysDefaultAcquirePlatformPathProc: Cannot create new VqASPlatformPath.", kVqErrOutOfMemory);
    std::memcpy(block, text.c_str(), text.size() + 1);
    *platformPath = reinterpret_cast<VqASPlatformPath>(block);
    return 0;
}

void VqASFileSysDefaultReleasePlatformPathProc(VqASPlatformPath platformPath)
{
    if (!platformPath)
        Refuse("VqASFileSysDefaultReleasePlatformPathProc: platformPath is NULL.");
    // The cast back to char* must match the type allocated in
    // VqASFileSysDefaultAcquirePlatformPathProc, as delete[] requires.
    delete[] reinterpret_cast<char*>(platformPath);
}

// Returns UTF-8 text that the caller frees with VqASMemFree. An empty path counts as a failure and
// raises, so the result is neither null nor an empty string.
char* VqASFileSysDefaultDisplayStringFromPathProc(VqASPathName path)
{
    if (!path)
        Refuse("VqASFileSysDefaultDisplayStringFromPathProc: pathName is NULL.");
    std::string text;
    if (!Narrow(VqASFileSysDefaultSpec(path), text) || text.empty())
        Refuse("VqASFileSysDefaultDisplayStringFromPathProc: Cannot get path as Cstring.", kVqErrInternalError);
    char* block = HeapText(text);
    // HeapText has already left a report when it returns null, so that one is raised instead of
    // adding a second.
    if (!block)
        CVqLibError::RaiseLast();
    return block;
}

// Copies the last component of the path as UTF-8 into the caller's buffer, where maxLength counts
// bytes including the terminator. Cutting a long name still returns 0, so the caller is not told
// about it.
ASErrorCode VqASFileSysDefaultGetNameProc(VqASPathName path, char* name, ASInt32 maxLength)
{
    if (!path || !name || maxLength < 0)
        Refuse("VqASFileSysDefaultGetNameProc: pathName or name is NULL or maxLength is negative.");
    std::string text;
    if (!VqASFileSysDefaultSpec(path)->GetName(text))
        Refuse("VqASFileSysDefaultGetNameProc: Cannot get file name.", kVqErrInternalError);
    // With no room even for a terminator the buffer is left untouched.
    if (maxLength == 0)
        return 0;
    // A name that does not fit is cut at a character boundary and terminated;
    // nothing is written past maxLength bytes.
    std::size_t n = text.size();
    // Equality counts as too long because the terminator needs a byte: "abc" with maxLength 3 is
    // stored as "ab".
    if (n >= static_cast<std::size_t>(maxLength)) {
        n = static_cast<std::size_t>(maxLength) - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to where a
        // character starts. For "aé" (61 C3 A9) and maxLength 3, n starts at 2 on A9, drops to 1
        // on C3 and stops, leaving "a".
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
    return 0;
}

// The comparison itself is left to CBPFileSpec::IsSamePath; both paths must belong to this file
// system.
ASBool VqASFileSysDefaultEqualPath(VqASPathName path1, VqASPathName path2)
{
    if (!path1 || !path2)
        Refuse("VqASFileSysDefaultEqualPath: path1 or path2 is NULL.");
    return VqASFileSysDefaultSpec(path1)->IsSamePath(VqASFileSysDefaultSpec(path2)->Path().c_str());
}

// ---------------------------------------------------------------------------
// Files

ASErrorCode VqASFileSysDefaultOpenProc(VqASPathName path, ASUns16 mode, VqASMDFile* fP)
{
    if (!path || !fP)
        Refuse("VqASFileSysDefaultOpenProc: pathName or fP is NULL.");
    auto* handle = new (std::nothrow) CVqASFileSysDefaultHandle();
    if (!handle)
        return PlatformFailure("VqASFileSysDefaultOpenProc: Cannot open file.", vq::sys::kErrNotEnoughMemory, __LINE__);
    // Taken before the open, so that only errors added by it are searched afterwards.
    const ASInt32 before = gBPErrors.GetCount();
    if (!handle->OpenMode(*VqASFileSysDefaultSpec(path), mode)) {
        delete handle;
        return PlatformFailure("VqASFileSysDefaultOpenProc: Cannot open file.", LastUtilitySystemError(before),
                               __LINE__);
    }
    // Registered only once the file is open, so the set holds no half-made handles. Without this
    // entry the other file procedures would refuse the handle.
    LiveHandles().insert(handle);
    *fP = handle;
    return 0;
}

// If the platform cannot close the file, the handle stays registered and allocated, so f remains a
// valid argument. After success f must not be used again.
ASErrorCode VqASFileSysDefaultCloseProc(VqASMDFile f)
{
    CVqASFileSysDefaultHandle* h = VqASFileSysDefaultLookupHandle(f);
    if (!h)
        Refuse("VqASFileSysDefaultCloseProc: f is NULL or invalid.");
    if (!h->Close())
        return VQ_PLATFORM_FAILURE("VqASFileSysDefaultCloseProc: Cannot close file.");
    // Removed from the set before deletion, so the set does not keep an address that a later
    // allocation could reuse.
    LiveHandles().erase(h);
    delete h;
    return 0;
}

ASErrorCode VqASFileSysDefaultFlushProc(VqASMDFile f)
{
    CVqASFileSysDefaultHandle* h = VqASFileSysDefaultLookupHandle(f);
    if (!h)
        Refuse("VqASFileSysDefaultFlushProc: f is NULL or invalid.");
    if (!h->Flush())
        return VQ_PLATFORM_FAILURE("VqASFileSysDefaultFlushProc: Cannot flush data to file.");
    return 0;
}

// Reads size * count bytes and returns a number of bytes, not of items as fread does. On failure
// it returns 0 and sets *pError; on success *pError is not touched, so a caller should clear it
// beforehand to tell the two apart.
ASInt32 VqASFileSysDefaultReadProc(void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f, ASErrorCode* pError)
{
    CVqASFileSysDefaultHandle* h = VqASFileSysDefaultLookupHandle(f);
    // Widened before multiplying: 65536 times 65536 would wrap to 0 in 32 bits and slip past the
    // limit test.
    const std::uint64_t total = static_cast<std::uint64_t>(size) * count;
    // The byte count comes back as a signed 32-bit value: larger reads are refused.
    if (!h || !ptr || !pError || size == 0 || count == 0 || total > 0x7FFFFFFFu)
        Refuse("VqASFileSysDefaultReadProc: f is NULL or invalid or ptr or pError is NULL or size or count isn't "
               "positive.");
    ASUns32 n = static_cast<ASUns32>(total);
    if (!h->Read(ptr, n)) {
        *pError = VQ_PLATFORM_FAILURE("VqASFileSysDefaultReadProc: Cannot read data from file.");
        return 0;
    }
    return static_cast<ASInt32>(n);
}

// Returns the number of bytes, as the read does, but marks failure with -1, so it can be told from
// a count without looking at *pError. Success leaves *pError as it was.
ASInt32 VqASFileSysDefaultWriteProc(const void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f, ASErrorCode* pError)
{
    CVqASFileSysDefaultHandle* h = VqASFileSysDefaultLookupHandle(f);
    // Multiplied in 64 bits for the same reason as in the read; the limit keeps the result within
    // a signed 32-bit value.
    const std::uint64_t total = static_cast<std::uint64_t>(size) * count;
    if (!h || !ptr || !pError || total > 0x7FFFFFFFu)
        Refuse("VqASFileSysDefaultWriteProc: f is NULL or invalid or ptr or pError is NULL or size or count isn't "
               "positive.");
    ASUns32 n = static_cast<ASUns32>(total);
    if (!h->Write(ptr, n)) {
        *pError = VQ_PLATFORM_FAILURE("VqASFileSysDefaultWriteProc: Cannot write data to file.");
        return -1;
    }
    return static_cast<ASInt32>(n);
}

// *pos is written only when the position could be read; after a nonzero code it still has its old
// value.
ASErrorCode VqASFileSysDefaultGetPosProc(VqASMDFile f, ASInt64* pos)
{
    CVqASFileSysDefaultHandle* h = VqASFileSysDefaultLookupHandle(f);
    if (!h || !pos)
        Refuse("VqASFileSysDefaultGetPosProc: f is NULL or invalid or pos is NULL.");
    std::int64_t p = 0;
    if (!h->Tell64(p))
        return VQ_PLATFORM_FAILURE("VqASFileSysDefaultGetPosProc: Cannot get position in file.");
    *pos = p;
    return 0;
}

ASErrorCode VqASFileSysDefaultSetPosProc(VqASMDFile f, ASInt64 pos)
{
    CVqASFileSysDefaultHandle* h = VqASFileSysDefaultLookupHandle(f);
    if (!h)
        Refuse("VqASFileSysDefaultSetPosProc: f is NULL or invalid.");
    // Origin 0 makes pos an absolute offset from the beginning of the file.
    if (!h->Seek64(pos, 0, nullptr))
        return VQ_PLATFORM_FAILURE("VqASFileSysDefaultSetPosProc: Cannot set position in file.");
    return 0;
}

ASErrorCode VqASFileSysDefaultGetEofProc(VqASMDFile f, ASInt64* pos)
{
    CVqASFileSysDefaultHandle* h = VqASFileSysDefaultLookupHandle(f);
    if (!h || !pos)
        Refuse("VqASFileSysDefaultGetEofProc: f is NULL or invalid or pos is NULL.");
    // The length comes from the file's status, so the position stays put.
    std::int64_t size = 0;
    if (!h->Size(size))
        return VQ_PLATFORM_FAILURE("VqASFileSysDefaultGetEofProc: Cannot get eof of file.");
    *pos = size;
    return 0;
}

// Sets the file length to pos and moves the position there as well.
ASErrorCode VqASFileSysDefaultSetEofProc(VqASMDFile f, ASInt64 pos)
{
    CVqASFileSysDefaultHandle* h = VqASFileSysDefaultLookupHandle(f);
    if (!h)
        Refuse("VqASFileSysDefaultSetEofProc: f is NULL or invalid.");
    // The seek comes before the resize. If it fails, the length has not been changed; if the
    // resize fails, the position has already moved.
    if (!h->Seek64(pos, 0, nullptr))
        return VQ_PLATFORM_FAILURE("VqASFileSysDefaultSetEofProc: Cannot set position in file.");
    if (!h->SetSize(pos))
        return VQ_PLATFORM_FAILURE("VqASFileSysDefaultSetEofProc: Cannot set eof of file.");
    return 0;
}

// ---------------------------------------------------------------------------
// Folders and items

ASErrorCode VqASFileSysDefaultRemoveProc(VqASPathName path)
{
    if (!path)
        Refuse("VqASFileSysDefaultRemoveProc: pathName is NULL.");
    CBPFileSpec* spec = VqASFileSysDefaultSpec(path);
    if (!spec->IsFile())
        Refuse("VqASFileSysDefaultRemoveProc: pathName not contains path to file.");
    const ASInt32 before = gBPErrors.GetCount();
    if (!spec->Delete(0, 0))
        return PlatformFailure("VqASFileSysDefaultRemoveProc: Cannot delete file.", LastUtilitySystemError(before),
                               __LINE__);
    return 0;
}

// The caller's path name is itself changed and keeps its trailing separator after the call, even
// if the folder cannot be created.
ASErrorCode VqASFileSysDefaultCreateFolderProc(VqASPathName path)
{
    if (!path)
        Refuse("VqASFileSysDefaultCreateFolderProc: path is NULL.");
    CBPFileSpec* spec = VqASFileSysDefaultSpec(path);
    // The path name becomes a folder path: a separator is added and the last
    // component is kept whole, so "/a/5.0" makes the folder "5.0".
    const std::u16string& p = spec->Path();
    // Must come before back(), which is undefined on an empty string.
    if (p.empty())
        Refuse("VqASFileSysDefaultCreateFolderProc: Cannot set path as path to folder.", kVqErrInternalError);
    if (p.back() != u'/' && p.back() != u'\\') {
        // The length serves as the check on Append: "/a/5.0" has 6 characters and must have 7
        // afterwards. An unchanged length means that no separator was added.
        const std::size_t before = p.size();
        spec->Append(u"");
        if (spec->Path().size() == before)
            Refuse("VqASFileSysDefaultCreateFolderProc: Cannot set path as path to folder.", kVqErrInternalError);
    }
    const ASInt32 before = gBPErrors.GetCount();
    if (!spec->Create(1))
        return PlatformFailure("VqASFileSysDefaultCreateFolderProc: Cannot create folder.",
                               LastUtilitySystemError(before), __LINE__);
    return 0;
}

ASErrorCode VqASFileSysDefaultRemoveFolderProc(VqASPathName path)
{
    if (!path)
        Refuse("VqASFileSysDefaultRemoveFolderProc: path is NULL.");
    CBPFileSpec* spec = VqASFileSysDefaultSpec(path);
    // A path that does not count as a folder is an argument error and raises; a folder that the
    // platform will not remove gives a returned code.
    if (!spec->IsFolder())
        Refuse("VqASFileSysDefaultRemoveFolderProc: pathName not contains path to folder.");
    std::string text;
    Narrow(spec, text);
    // No recursion: only an empty folder goes.
    const bool ok = spec->IsFile() ? vq::sys::DeleteFile(text) : vq::sys::RemoveFolder(text);
    if (!ok)
        return VQ_PLATFORM_FAILURE("VqASFileSysDefaultRemoveFolderProc: Cannot remove folder.");
    return 0;
}

// Fills the caller's record with what the platform knows of the item. A missing item is not an
// error: the result is 0 with isThere at 0, and the other fields keep their old values.
ASErrorCode VqASFileSysDefaultGetItemPropsProc(VqASPathName path, VqASFileSysItemProps props)
{
    // The caller sets size before the call; an exact match shows that both sides use the same
    // layout of the record.
    if (!path || !props || props->size != sizeof(VqASFileSysItemPropsRec))
        Refuse("VqASFileSysDefaultGetItemPropsProc: pathName or props is NULL or size in props is invalid.");
    std::string text;
    vq::sys::ItemInfo info;
    // A path that cannot be turned into UTF-8 is answered in the same way as one that leads
    // nowhere.
    if (!Narrow(VqASFileSysDefaultSpec(path), text) || !vq::sys::GetItemInfo(text, info)) {
        props->isThere = 0;
        return 0;
    }
    props->isThere = 1;
    props->isFolder = info.isFolder ? 1 : 0;
    props->isHidden = info.hidden ? 1 : 0;
    props->isReadOnly = info.readOnly ? 1 : 0;
    // The record may hold values from an earlier use, so both flags are cleared first and set only
    // when a date has been stored. The date fields mean something only while their flag is 1.
    props->creationDateKnown = 0;
    props->modDateKnown = 0;
    // A time of 0 is taken as not known, and the date is left unwritten.
    if (info.creationTime != 0) {
        if (!ToFileSysTime(info.creationTime, props->creationDate))
            Refuse("VqASFileSysDefaultGetItemPropsProc: Cannot convert FILETIME to SYSTEMTIME.",
                   VqErrSystem(vq::sys::kErrInvalidParameter));
        props->creationDateKnown = 1;
    }
    if (info.lastWriteTime != 0) {
        if (!ToFileSysTime(info.lastWriteTime, props->modDate))
            Refuse("VqASFileSysDefaultGetItemPropsProc: Cannot convert FILETIME to SYSTEMTIME.",
                   VqErrSystem(vq::sys::kErrInvalidParameter));
        props->modDateKnown = 1;
    }
    const auto size = static_cast<std::uint64_t>(info.size);
    // The 64-bit size is split into two halves: 5368709120 bytes (0x140000000) gives fileSize
    // 0x40000000 and fileSizeHigh 1. A reader must combine both for files of 4 GiB and more.
    props->fileSize = static_cast<ASUns32>(size & 0xFFFFFFFFu);
    props->fileSizeHigh = static_cast<ASUns32>(size >> 32);
    // No folder contents are added up here; the value is -1 for files and folders alike.
    props->folderSize = -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Device-independent paths. Without drive letters the platform path already
// is the device-independent form: components separated by "/", an absolute
// path starting with "/". Only separators written as "\" change.

char* VqASFileSysDefaultDIPathFromPathProc(VqASPathName path, VqASPathName /*relativeToThisPath*/)
{
    if (!path)
        Refuse("VqASFileSysDefaultDIPathFromPathProc: path is NULL.");
    std::string text;
    if (!Narrow(VqASFileSysDefaultSpec(path), text) || text.empty())
        Refuse("VqASFileSysDefaultDIPathFromPathProc: Cannot get path as string from path.", kVqErrInternalError);
    // Going byte by byte is sound in UTF-8, where the bytes of multi-byte characters are 0x80 or
    // higher and cannot be mistaken for a backslash. "/a\b" becomes "/a/b".
    for (char& c : text)
        if (c == '\\')
            c = '/';
    char* block = HeapText(text);
    if (!block)
        Refuse("VqASFileSysDefaultDIPathFromPathProc: Not eught memory to create diPath.", kVqErrOutOfMemory);
    return block;
}

// The reverse needs no change of separators, so the text goes into the new path name as given. The
// caller owns the result and disposes it like any other path name of this file system.
VqASPathName VqASFileSysDefaultPathFromDIPathProc(const char* diPath, VqASPathName /*relativeToThisPath*/)
{
    if (!diPath)
        Refuse("VqASFileSysDefaultPathFromDIPathProc: diPath is NULL.");
    auto* spec = new (std::nothrow) CBPFileSpec();
    if (!spec)
        Refuse("VqASFileSysDefaultPathFromDIPathProc: Cannot create new VqASPathName.", kVqErrOutOfMemory);
    spec->Set(diPath);
    return VqASFileSysDefaultPathName(spec);
}
