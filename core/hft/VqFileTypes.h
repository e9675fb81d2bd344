#pragma once
// Files, file systems, path names and streams as they cross the function
// tables. A file system is a record of procedures that a plug-in may build and
// register; the core's own default file system is one such record. Path names,
// platform paths, files and streams are opaque handles to every other module.

#include <cstddef>

#include "core/hft/VqBaseTypes.h"

// A path name, created and freed by the procedures of one file system.
typedef struct VqASPathNameOpaque* VqASPathName;
// A platform path made by acquirePlatformPath, freed by releasePlatformPath.
typedef struct VqASPlatformPathOpaque* VqASPlatformPath;
// An open file of the core.
class CVqASFile;
typedef CVqASFile* VqASFile;
// A byte stream of the core.
class CVqASStm;
typedef CVqASStm* VqASStm;
// The handle that a file system's open produces: pointer-sized, opaque to the
// core. 0 and -1 are never valid handles.
typedef void* VqASMDFile;
inline VqASMDFile const kVqASMDFileInvalid = reinterpret_cast<VqASMDFile>(static_cast<std::intptr_t>(-1));

struct VqASFileSysRec;
typedef VqASFileSysRec* VqASFileSys;

// Open-mode bits as the default file system reads them.
enum : ASUns16 {
    kVqASFileModeRead = 0x01,
    kVqASFileModeWrite = 0x02,
    kVqASFileModeCreate = 0x04,      // create, or truncate an existing file
    kVqASFileModeSequential = 0x08,  // access hint only
    kVqASFileModeTemporary = 0x20,   // deleted when closed
};

// A broken-down UTC time of the item-properties record.
struct VqASFileSysTime {
    ASInt16 year;
    ASInt16 month;
    ASInt16 day;
    ASInt16 hour;
    ASInt16 minute;
    ASInt16 second;
    ASInt16 millisecond;
    ASInt16 dayOfWeek;  // 0 Sunday
};
static_assert(sizeof(VqASFileSysTime) == 16);

// What getItemProps reports. The caller sets size to sizeof the record.
struct VqASFileSysItemPropsRec {
    ASUns32 size;
    ASBool isThere;
    ASBool isFolder;
    ASBool isHidden;
    ASBool isReadOnly;
    ASBool creationDateKnown;
    VqASFileSysTime creationDate;
    ASUns16 reserved30;
    ASBool modDateKnown;
    VqASFileSysTime modDate;
    ASUns16 reserved50;
    ASUns32 fileSize;      // low 32 bits
    ASUns32 fileSizeHigh;  // high 32 bits
    ASInt32 folderSize;    // always -1
    ASUns8 reserved64[8];
};
typedef VqASFileSysItemPropsRec* VqASFileSysItemProps;
static_assert(sizeof(VqASFileSysItemPropsRec) == 72);
static_assert(offsetof(VqASFileSysItemPropsRec, creationDate) == 14);
static_assert(offsetof(VqASFileSysItemPropsRec, modDateKnown) == 32);
static_assert(offsetof(VqASFileSysItemPropsRec, fileSize) == 52);
static_assert(offsetof(VqASFileSysItemPropsRec, folderSize) == 60);

// Procedures of a file system. Error codes are 0 for success. Positions and
// lengths are 64-bit; the table services that hand them out in 32 bits refuse
// what does not fit.
extern "C" {
typedef ASErrorCode (*VqASFileSysOpenProc)(VqASPathName path, ASUns16 mode, VqASMDFile* fP);
typedef ASErrorCode (*VqASFileSysCloseProc)(VqASMDFile f);
typedef ASErrorCode (*VqASFileSysFlushProc)(VqASMDFile f);
typedef ASErrorCode (*VqASFileSysSetPosProc)(VqASMDFile f, ASInt64 pos);
typedef ASErrorCode (*VqASFileSysGetPosProc)(VqASMDFile f, ASInt64* pos);
typedef ASErrorCode (*VqASFileSysSetEofProc)(VqASMDFile f, ASInt64 pos);
typedef ASErrorCode (*VqASFileSysGetEofProc)(VqASMDFile f, ASInt64* pos);
// Bytes read, 0 on failure with the error code stored in *pError.
typedef ASInt32 (*VqASFileSysReadProc)(void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f,
                                       ASErrorCode* pError);
// Bytes written, -1 on failure with the error code stored in *pError.
typedef ASInt32 (*VqASFileSysWriteProc)(const void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f,
                                        ASErrorCode* pError);
typedef ASErrorCode (*VqASFileSysRemoveProc)(VqASPathName path);
typedef ASErrorCode (*VqASFileSysGetNameProc)(VqASPathName path, char* name, ASInt32 maxLength);
typedef VqASPathName (*VqASFileSysGetTempPathNameProc)(VqASPathName siblingPath);
typedef VqASPathName (*VqASFileSysCopyPathNameProc)(VqASPathName path);
// The returned text is a block of VqASMemAlloc; the caller frees it with VqASMemFree.
typedef char* (*VqASFileSysDIPathFromPathProc)(VqASPathName path, VqASPathName relativeToThisPath);
typedef VqASPathName (*VqASFileSysPathFromDIPathProc)(const char* diPath, VqASPathName relativeToThisPath);
typedef void (*VqASFileSysDisposePathNameProc)(VqASPathName path);
typedef ASAtom (*VqASFileSysGetFileSysNameProc)();
typedef VqASPathName (*VqASFileSysCreatePathNameProc)(ASAtom pathSpecType, const void* pathSpec,
                                                      const void* mustBeZero);
typedef VqASPathName (*VqASFileSysAcquireFileSysPathProc)(VqASPathName path, VqASFileSys newFileSys);
typedef ASErrorCode (*VqASFileSysGetItemPropsProc)(VqASPathName path, VqASFileSysItemProps props);
typedef VqASPathName (*VqASFileSysGetParentProc)(VqASPathName path);
typedef ASErrorCode (*VqASFileSysCreateFolderProc)(VqASPathName path);
typedef ASErrorCode (*VqASFileSysRemoveFolderProc)(VqASPathName path);
// The returned text is a block of VqASMemAlloc; the caller frees it with VqASMemFree.
typedef char* (*VqASFileSysDisplayStringFromPathProc)(VqASPathName path);
typedef VqASMDFile (*VqASFileSysReopenProc)(VqASMDFile f, ASUns16 newMode, ASErrorCode* error);
typedef ASErrorCode (*VqASFileSysAcquirePlatformPathProc)(VqASPathName path, ASAtom platformPathType,
                                                          VqASPlatformPath* platformPath);
typedef void (*VqASFileSysReleasePlatformPathProc)(VqASPlatformPath platformPath);
typedef ASBool (*VqASFileSysEqualPathProc)(VqASPathName path1, VqASPathName path2);
typedef void (*VqASFileSysReservedProc)();
}

// The file-system record. Fields keep their documented order, one pointer per
// slot; size must be sizeof(VqASFileSysRec). The core never copies a record:
// a registration keeps the caller's pointer until it is unregistered.
struct VqASFileSysRec {
    ASUns32 size;
    VqASFileSysOpenProc open;
    VqASFileSysCloseProc close;
    VqASFileSysFlushProc flush;
    VqASFileSysSetPosProc setpos;
    VqASFileSysGetPosProc getpos;
    VqASFileSysSetEofProc seteof;
    VqASFileSysGetEofProc geteof;
    VqASFileSysReadProc read;
    VqASFileSysWriteProc write;
    VqASFileSysRemoveProc remove;
    VqASFileSysReservedProc reserved44;
    VqASFileSysReservedProc reserved48;
    VqASFileSysGetNameProc getName;
    VqASFileSysGetTempPathNameProc getTempPathName;
    VqASFileSysCopyPathNameProc copyPathName;
    VqASFileSysDIPathFromPathProc diPathFromPath;
    VqASFileSysPathFromDIPathProc pathFromDIPath;
    VqASFileSysDisposePathNameProc disposePathName;
    VqASFileSysGetFileSysNameProc getFileSysName;
    VqASFileSysReservedProc reserved80[9];
    VqASFileSysCreatePathNameProc createPathName;
    VqASFileSysAcquireFileSysPathProc acquireFileSysPath;
    VqASFileSysReservedProc reserved124;
    VqASFileSysGetItemPropsProc getItemProps;
    VqASFileSysReservedProc reserved132[5];
    VqASFileSysGetParentProc getParent;
    VqASFileSysCreateFolderProc createFolder;
    VqASFileSysRemoveFolderProc removeFolder;
    VqASFileSysDisplayStringFromPathProc displayStringFromPath;
    VqASFileSysReservedProc reserved168[2];
    VqASFileSysReopenProc reopen;
    VqASFileSysReservedProc reserved180[5];
    VqASFileSysAcquirePlatformPathProc acquirePlatformPath;
    VqASFileSysReleasePlatformPathProc releasePlatformPath;
    VqASFileSysReservedProc reserved208[6];
    VqASFileSysEqualPathProc equalPath;
};

// Each slot sits where a 32-bit record has it, with pointers twice as wide:
// the 32-bit offset p becomes 2 * p.
#define VQ_FILESYS_SLOT_AT(field, offset32) \
    static_assert(offsetof(VqASFileSysRec, field) == 2 * (offset32), #field " is out of place")
VQ_FILESYS_SLOT_AT(open, 4);
VQ_FILESYS_SLOT_AT(write, 36);
VQ_FILESYS_SLOT_AT(remove, 40);
VQ_FILESYS_SLOT_AT(getName, 52);
VQ_FILESYS_SLOT_AT(getFileSysName, 76);
VQ_FILESYS_SLOT_AT(createPathName, 116);
VQ_FILESYS_SLOT_AT(getItemProps, 128);
VQ_FILESYS_SLOT_AT(getParent, 152);
VQ_FILESYS_SLOT_AT(displayStringFromPath, 164);
VQ_FILESYS_SLOT_AT(reopen, 176);
VQ_FILESYS_SLOT_AT(acquirePlatformPath, 200);
VQ_FILESYS_SLOT_AT(releasePlatformPath, 204);
VQ_FILESYS_SLOT_AT(equalPath, 232);
#undef VQ_FILESYS_SLOT_AT
static_assert(sizeof(void*) != 8 || sizeof(VqASFileSysRec) == 472);
static_assert(sizeof(void*) != 4 || sizeof(VqASFileSysRec) == 236);

// Streams: a client read procedure delivers up to count bytes into buffer and
// returns how many, 0 at the end or on failure.
extern "C" {
typedef ASInt32 (*VqASStmProc)(char* buffer, ASInt32 count, void* clientData);
typedef void (*VqASStmDestroyProc)(void* clientData);
}

// Procedures of a procedure-record stream. size is sizeof(VqASStmProcsRec).
// The record is not copied: it must outlive the stream.
struct VqASStmProcsRec {
    ASUns32 size;
    VqASStmProc read;
    VqASStmDestroyProc destroy;
};
typedef VqASStmProcsRec* VqASStmProcs;
static_assert(sizeof(void*) != 8 || sizeof(VqASStmProcsRec) == 24);
