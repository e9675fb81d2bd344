#pragma once
// The default file system "NORM:ASFileSysDefault": path names are CBPFileSpec
// objects of the core's utility copy (UTF-16 paths with '/' separators), and
// platform handles are open files of this module. Argument errors raise
// CVqException; platform failures return VqErrSystem(the Windows error).

#include <cstdint>

#include "Libraries/ZURid/Utilities/CBPFile.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "core/hft/VqFileTypes.h"

// The platform handle of the default file system: an open file, owned by the
// handle value that open hands out until close takes it back.
class CVqASFileSysDefaultHandle : public CBPBinaryFile {
public:
    // 64-bit positioning; failures store 18053/18054 in gBPErrors as the
    // 32-bit operations do.
    bool Seek64(std::int64_t offset, int origin /*0 begin, 1 current, 2 end*/, std::int64_t* newPos);
    bool Tell64(std::int64_t& pos);
    bool Size(std::int64_t& size);
    bool SetSize(std::int64_t size);
    // Opens path with the default file system's open mode.
    bool OpenMode(CBPFileSpec& path, ASUns16 mode);
};

// The handle behind f when f is a live handle of the default file system,
// else null. Handles are looked up, never dereferenced unchecked.
CVqASFileSysDefaultHandle* VqASFileSysDefaultLookupHandle(VqASMDFile f);

// The procedures of the record.
extern "C" {
ASAtom VqASFileSysDefaultGetFileSysNameProc();
VqASPathName VqASFileSysDefaultCreatePathNameProc(ASAtom pathSpecType, const void* pathSpec, const void* mustBeZero);
void VqASFileSysDefaultDisposePathNameProc(VqASPathName path);
VqASPathName VqASFileSysDefaultCopyPathNameProc(VqASPathName path);
VqASPathName VqASFileSysDefaultGetParentProc(VqASPathName path);
VqASPathName VqASFileSysDefaultAcquireFileSysPathProc(VqASPathName path, VqASFileSys newFileSys);
VqASPathName VqASFileSysDefaultGetTempPathNameProc(VqASPathName siblingPath);
ASErrorCode VqASFileSysDefaultAcquirePlatformPathProc(VqASPathName path, ASAtom platformPathType,
                                                      VqASPlatformPath* platformPath);
void VqASFileSysDefaultReleasePlatformPathProc(VqASPlatformPath platformPath);
char* VqASFileSysDefaultDisplayStringFromPathProc(VqASPathName path);
ASErrorCode VqASFileSysDefaultGetNameProc(VqASPathName path, char* name, ASInt32 maxLength);
ASErrorCode VqASFileSysDefaultOpenProc(VqASPathName path, ASUns16 mode, VqASMDFile* fP);
ASErrorCode VqASFileSysDefaultCloseProc(VqASMDFile f);
ASErrorCode VqASFileSysDefaultFlushProc(VqASMDFile f);
ASInt32 VqASFileSysDefaultReadProc(void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f, ASErrorCode* pError);
ASInt32 VqASFileSysDefaultWriteProc(const void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f,
                                    ASErrorCode* pError);
ASErrorCode VqASFileSysDefaultGetPosProc(VqASMDFile f, ASInt64* pos);
ASErrorCode VqASFileSysDefaultSetPosProc(VqASMDFile f, ASInt64 pos);
ASErrorCode VqASFileSysDefaultGetEofProc(VqASMDFile f, ASInt64* pos);
ASErrorCode VqASFileSysDefaultSetEofProc(VqASMDFile f, ASInt64 pos);
ASErrorCode VqASFileSysDefaultRemoveProc(VqASPathName path);
ASErrorCode VqASFileSysDefaultCreateFolderProc(VqASPathName path);
ASErrorCode VqASFileSysDefaultRemoveFolderProc(VqASPathName path);
ASErrorCode VqASFileSysDefaultGetItemPropsProc(VqASPathName path, VqASFileSysItemProps props);
char* VqASFileSysDefaultDIPathFromPathProc(VqASPathName path, VqASPathName relativeToThisPath);
VqASPathName VqASFileSysDefaultPathFromDIPathProc(const char* diPath, VqASPathName relativeToThisPath);
ASBool VqASFileSysDefaultEqualPath(VqASPathName path1, VqASPathName path2);
}

// The path name's specifier (a path name of the default file system is one).
inline CBPFileSpec* VqASFileSysDefaultSpec(VqASPathName path)
{
    return reinterpret_cast<CBPFileSpec*>(path);
}
inline VqASPathName VqASFileSysDefaultPathName(CBPFileSpec* spec)
{
    return reinterpret_cast<VqASPathName>(spec);
}
