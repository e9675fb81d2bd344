/*
 * Keeps the list of registered file systems and routes path, name and folder calls to the
 * procedures of one file system record. Init must succeed before Register, Unregister or GetByName
 * do any work, since the entries live in a private heap; Term drops them together with that heap.
 * The class reports a failure and returns false or null, and the service functions below turn that
 * report into a raised error, apart from the "not registered" answers. The path services don't
 * consult the list at all: they take a record from the caller, with null meaning the built-in one,
 * and fail if it lacks the procedure they need.
 */
#include "core/as/CVqASFileSysManagement.h"

#include <new>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

// The check keeps a destructor that runs after an explicit Term from reporting a second, pointless
// error.
CVqASFileSysManagement::~CVqASFileSysManagement()
{
    if (mHeap.IsCreated())
        Term();
}

// Built on the first call and destroyed at program exit, where the destructor runs Term if nobody
// did so before.
CVqASFileSysManagement& CVqASFileSysManagement::Instance()
{
    static CVqASFileSysManagement instance;
    return instance;
}

ASBool CVqASFileSysManagement::Init()
{
    // A second Init is refused before anything is touched, so existing registrations survive it.
    if (mHeap.IsCreated()) {
        VQ_REPORT("Cannot create file system management, due heap for file systems is yet initialized.",
                  kVqErrInternalError, 0);
        return false;
    }
    if (!mHeap.CreateHeap()) {
        VQ_REPORT("Cannot create heap for file systems, due the preview error.", kVqErrInternalError, 0);
        return false;
    }
    // Comes last, so a failed heap leaves Init with nothing to undo.
    FillDefault();
    return true;
}

// Drops the entries without freeing them one by one. The records they point to belong to the
// callers and are not touched.
ASBool CVqASFileSysManagement::Term()
{
    if (!mHeap.IsCreated()) {
        VQ_REPORT("Cannot destroy file system management, due heap for file systems is not initialized.",
                  kVqErrInternalError, 0);
        return false;
    }
    // The entries are blocks of the heap: they go with it.
    mEntries.RemoveAll();
    // The list is already empty here, so even when the heap cannot be destroyed no entry pointer
    // into it is left behind.
    if (!mHeap.DestroyHeap()) {
        VQ_REPORT("Cannot destroy heap for file systems, due the preview error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Turns both ways of failing into ASAtomNull after one report: a raised error gives failedName, a
// null atom gives noName. Callers therefore only test the result and need no report of their own.
ASAtom CVqASFileSysManagement::NameOf(VqASFileSys fileSys, const char* noName, const char* failedName)
{
    ASAtom name = ASAtomNull;
    // The name comes from a procedure of the record, which may be plug-in code, and the lookup
    // itself raises when that procedure is missing. Register must answer with false, so nothing
    // may escape from here.
    try {
        name = VqASFileSysGetFileSysName(fileSys);
    } catch (...) {
        VQ_REPORT(failedName, kVqErrInternalError, 0);
        return ASAtomNull;
    }
    if (name == ASAtomNull)
        VQ_REPORT(noName, kVqErrInternalError, 0);
    return name;
}

// Adds a record only if its name differs from the names of the records already listed. Names are
// not stored but asked again from each record, so registered records must stay callable.
// Registering the same record twice fails too, because its name then equals its own earlier entry.
ASBool CVqASFileSysManagement::Register(void* owner, VqASFileSys fileSys)
{
    // The size must match exactly: a record built with another layout would have its procedure
    // pointers read from the wrong offsets. The null test has to come first, as size is read
    // through the pointer.
    if (!fileSys || fileSys->size != sizeof(VqASFileSysRec)) {
        VQ_REPORT("Cannot register file system, due bad parameter.", kVqErrBadParameter, 0);
        return false;
    }
    if (!mHeap.IsCreated()) {
        VQ_REPORT("Cannot register file system, due heap for file systems is not initialized.", kVqErrInternalError, 0);
        return false;
    }
    const ASAtom name = NameOf(fileSys, "Cannot get name of new file system.",
                               "Cannot get name of new file system, due the preview error.");
    if (name == ASAtomNull)
        return false;
    const ASInt32 count = mEntries.GetCount();
    // One listed record that cannot give its name stops the registration, since uniqueness could
    // not be proved without it.
    for (ASInt32 i = 0; i < count; ++i) {
        void* element = nullptr;
        if (!mEntries.GetAt(i, element) || !element) {
            VQ_REPORT("Cannot register file system, due cannot get registered file systems.", kVqErrInternalError, 0);
            return false;
        }
        const ASAtom other = NameOf(static_cast<Entry*>(element)->record, "Cannot get name of registered file system.",
                                    "Cannot get name of registered file system, due the preview error.");
        if (other == ASAtomNull)
            return false;
        if (other == name) {
            VQ_REPORT("Cannot register file system, due file system with this name is already registered.",
                      kVqErrNameInUse, 0);
            return false;
        }
    }
    // Allocated only after all checks have passed, so the failure returns above have nothing to
    // free. Entry is two plain pointers, which is why raw heap memory without a constructor is
    // enough.
    auto* entry = static_cast<Entry*>(mHeap.Alloc(sizeof(Entry)));
    if (!entry) {
        VQ_REPORT_PREVIOUS("Cannot register file system. due the preview error.");
        return false;
    }
    entry->owner = owner;
    entry->record = fileSys;
    // A negative index means the list did not take the entry, so the block is still ours and goes
    // back to the heap.
    if (mEntries.Add(entry) < 0) {
        mHeap.Free(entry);
        VQ_REPORT("Cannot register file system, due cannot store it.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Finds the entry by record pointer, not by name, so no procedure of the record is called. The
// record must still be readable memory, because its size field is checked first.
ASBool CVqASFileSysManagement::Unregister(void* owner, VqASFileSys fileSys)
{
    if (!fileSys || fileSys->size != sizeof(VqASFileSysRec)) {
        VQ_REPORT("Cannot unregister file system, due bad parameter.", kVqErrBadParameter, 0);
        return false;
    }
    if (!mHeap.IsCreated()) {
        VQ_REPORT("Cannot unregister file system, due heap for file systems is not initialized.",
                  kVqErrInternalError, 0);
        return false;
    }
    const ASInt32 count = mEntries.GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        void* element = nullptr;
        if (!mEntries.GetAt(i, element) || !element) {
            VQ_REPORT("Cannot unregister file system, due cannot get registered file systems.", kVqErrInternalError, 0);
            return false;
        }
        auto* entry = static_cast<Entry*>(element);
        if (entry->record != fileSys)
            continue;
        // The owner is only compared, never dereferenced. A mismatch is reported with the same
        // code as an unknown record, so the service below answers false for both.
        if (entry->owner != owner) {
            VQ_REPORT("Cannot unregister file system, due it's not registered by this plugin.", kVqErrNotRegistered,
                      0);
            return false;
        }
        // Leaves the list before the block is freed, so the list never holds a dangling entry. The
        // indexes after i shift down, which does no harm because the loop ends here.
        mEntries.RemoveAt(i);
        mHeap.Free(entry);
        return true;
    }
    VQ_REPORT("Cannot unregister file system, due preview file system with this name was not been registered.",
              kVqErrNotRegistered, 0);
    return false;
}

// Returns the caller's own record pointer, not a copy, so it is good only as long as that record
// stays registered and valid.
VqASFileSys CVqASFileSysManagement::GetByName(ASAtom name)
{
    if (!mHeap.IsCreated()) {
        VQ_REPORT("Cannot get file system by name, due heap for file systems is not initialized.",
                  kVqErrInternalError, 0);
        return nullptr;
    }
    const ASInt32 count = mEntries.GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        void* element = nullptr;
        if (!mEntries.GetAt(i, element) || !element) {
            VQ_REPORT("Cannot get file system by name, due cannot get registered file systems.",
                      kVqErrInternalError, 0);
            return nullptr;
        }
        VqASFileSys record = static_cast<Entry*>(element)->record;
        ASAtom other = ASAtomNull;
        // Calls the name lookup directly instead of NameOf: a record that answers with ASAtomNull
        // is not reported here and does not end the search, while a raised error does.
        try {
            other = VqASFileSysGetFileSysName(record);
        } catch (...) {
            VQ_REPORT("Cannot get file system by name, due the preview error.", kVqErrInternalError, 0);
            return nullptr;
        }
        if (other == name)
            return record;
    }
    VQ_REPORT("Cannot get file system by name, due preview file system with this name was not been registered.",
              kVqErrNotRegistered, 0);
    return nullptr;
}

// Runs without VQ_SERVICE, so a raise travels straight to the caller; NameOf and GetByName rely on
// catching it.
ASAtom VqASFileSysGetFileSysName(VqASFileSys fileSys)
{
    fileSys = CVqASFileSysManagement::OrDefault(fileSys);
    VQ_REQUIRE_PROC(fileSys, getFileSysName, "VqASFileSysGetFileSysName");
    return fileSys->getFileSysName();
}

// ---------------------------------------------------------------------------
// Table services. Procedure results come back unchanged: error codes are
// returned, not raised, and a null path name is returned as null.

VqASFileSys VqASFileSysGetDefault()
{
    return CVqASFileSysManagement::Default();
}

// Never returns false: a refusal by the registry is raised with the error it has just reported.
ASBool VqASFileSysRegister(void* owner, VqASFileSys fileSys)
{
    return VQ_SERVICE("VqASFileSysRegister", [&]() -> ASBool {
        if (!CVqASFileSysManagement::Instance().Register(owner, fileSys))
            CVqLibError::RaiseLast();
        return true;
    });
}

// True when removed, false when the record is unknown or belongs to another owner; other failures
// raise.
ASBool VqASFileSysUnregister(void* owner, VqASFileSys fileSys)
{
    return VQ_SERVICE("VqASFileSysUnregister", [&]() -> ASBool {
        if (CVqASFileSysManagement::Instance().Unregister(owner, fileSys))
            return true;
        // The registry returns false for every kind of failure, so the code of its last report is
        // what tells them apart. It must be read straight after the call, before another report
        // can replace it.
        const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
        if (last && last->Code() == kVqErrNotRegistered)
            return false;
        CVqLibError::RaiseLast();
    });
}

// An unknown name is an ordinary answer, null. A missing heap or a record whose name lookup raises
// is an error and raises.
VqASFileSys VqASFileSysGetByName(ASAtom name)
{
    return VQ_SERVICE("VqASFileSysGetByName", [&]() -> VqASFileSys {
        VqASFileSys found = CVqASFileSysManagement::Instance().GetByName(name);
        if (found)
            return found;
        const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
        if (last && last->Code() == kVqErrNotRegistered)
            return nullptr;
        CVqLibError::RaiseLast();
    });
}

// Pattern of the services that follow: resolve a null file system to the built-in one, require the
// procedure, then call it. Arguments are passed on unchecked, so validating them is up to the
// procedure.
VqASPathName VqASFileSysCreatePathName(VqASFileSys fileSys, ASAtom pathSpecType, const void* pathSpec,
                                       const void* mustBeZero)
{
    return VQ_SERVICE("VqASFileSysCreatePathName", [&]() -> VqASPathName {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, createPathName, "VqASFileSysCreatePathName");
        return fs->createPathName(pathSpecType, pathSpec, mustBeZero);
    });
}

VqASPathName VqASFileSysCopyPath(VqASFileSys fileSys, VqASPathName path)
{
    return VQ_SERVICE("VqASFileSysCopyPath", [&]() -> VqASPathName {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, copyPathName, "VqASFileSysCopyPath");
        return fs->copyPathName(path);
    });
}

// The path must come from the same file system that is passed here. The built-in one, for
// instance, casts a path name to its own CBPFileSpec, which makes no sense for another system's
// path.
void VqASFileSysReleasePath(VqASFileSys fileSys, VqASPathName path)
{
    VQ_SERVICE("VqASFileSysReleasePath", [&]() {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, disposePathName, "VqASFileSysReleasePath");
        fs->disposePathName(path);
    });
}

// Only fileSys is resolved. A null newFileSys reaches the procedure as null, and the procedure has
// to interpret it.
VqASPathName VqASFileSysAcquireFileSysPath(VqASFileSys fileSys, VqASPathName path, VqASFileSys newFileSys)
{
    return VQ_SERVICE("VqASFileSysAcquireFileSysPath", [&]() -> VqASPathName {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, acquireFileSysPath, "VqASFileSysAcquireFileSysPath");
        return fs->acquireFileSysPath(path, newFileSys);
    });
}

char* VqASFileSysDIPathFromPath(VqASFileSys fileSys, VqASPathName path, VqASPathName relativeToThisPath)
{
    return VQ_SERVICE("VqASFileSysDIPathFromPath", [&]() -> char* {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, diPathFromPath, "VqASFileSysDIPathFromPath");
        return fs->diPathFromPath(path, relativeToThisPath);
    });
}

VqASPathName VqASFileSysPathFromDIPath(VqASFileSys fileSys, const char* diPath, VqASPathName relativeToThisPath)
{
    return VQ_SERVICE("VqASFileSysPathFromDIPath", [&]() -> VqASPathName {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, pathFromDIPath, "VqASFileSysPathFromDIPath");
        return fs->pathFromDIPath(diPath, relativeToThisPath);
    });
}

// The buffer and maxLength go to the procedure as they are; nothing here limits or terminates the
// text.
ASErrorCode VqASFileSysGetNameFromPath(VqASFileSys fileSys, VqASPathName path, char* name, ASInt32 maxLength)
{
    return VQ_SERVICE("VqASFileSysGetNameFromPath", [&]() -> ASErrorCode {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, getName, "VqASFileSysGetNameFromPath");
        return fs->getName(path, name, maxLength);
    });
}

VqASPathName VqASFileSysGetTempPathName(VqASFileSys fileSys, VqASPathName siblingPath)
{
    return VQ_SERVICE("VqASFileSysGetTempPathName", [&]() -> VqASPathName {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, getTempPathName, "VqASFileSysGetTempPathName");
        return fs->getTempPathName(siblingPath);
    });
}

char* VqASFileSysDisplayStringFromPath(VqASFileSys fileSys, VqASPathName path)
{
    return VQ_SERVICE("VqASFileSysDisplayStringFromPath", [&]() -> char* {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, displayStringFromPath, "VqASFileSysDisplayStringFromPath");
        return fs->displayStringFromPath(path);
    });
}

// Two error channels: a missing procedure raises, while a failure inside the procedure comes back
// as its ASErrorCode. Callers have to handle both.
ASErrorCode VqASFileSysGetItemProps(VqASFileSys fileSys, VqASPathName path, VqASFileSysItemProps props)
{
    return VQ_SERVICE("VqASFileSysGetItemProps", [&]() -> ASErrorCode {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, getItemProps, "VqASFileSysGetItemProps");
        return fs->getItemProps(path, props);
    });
}

ASErrorCode VqASFileSysCreateFolder(VqASFileSys fileSys, VqASPathName path)
{
    return VQ_SERVICE("VqASFileSysCreateFolder", [&]() -> ASErrorCode {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, createFolder, "VqASFileSysCreateFolder");
        return fs->createFolder(path);
    });
}

ASErrorCode VqASFileSysRemoveFile(VqASFileSys fileSys, VqASPathName path)
{
    return VQ_SERVICE("VqASFileSysRemoveFile", [&]() -> ASErrorCode {
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        VQ_REQUIRE_PROC(fs, remove, "VqASFileSysRemoveFile");
        return fs->remove(path);
    });
}
