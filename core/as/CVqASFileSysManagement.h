#pragma once
// The file-system registry: the built-in default file system plus the file
// systems that plug-ins register under unique names. Registrations keep the
// caller's record pointer, which must stay valid until it is unregistered.
// The registry's methods report their failures and return false or null;
// only the table services raise.

#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqFileTypes.h"
#include "core/hft/VqTypes.h"
#include "Libraries/ZURid/Utilities/CBPArray.h"

class CVqASFileSysManagement {
public:
    CVqASFileSysManagement() = default;
    // Runs Term when the heap still exists.
    ~CVqASFileSysManagement();
    CVqASFileSysManagement(const CVqASFileSysManagement&) = delete;
    CVqASFileSysManagement& operator=(const CVqASFileSysManagement&) = delete;

    static CVqASFileSysManagement& Instance();
    // The built-in record; valid for the life of the library.
    static VqASFileSys Default();
    // fileSys, or the built-in record when it is null.
    static VqASFileSys OrDefault(VqASFileSys fileSys) { return fileSys ? fileSys : Default(); }
    // Fills the built-in record (kept in the default file system's module).
    static void FillDefault();

    // Start-up: the private heap of the entries and the built-in record.
    ASBool Init();
    // Shutdown: drops every registration and the heap.
    ASBool Term();
    ASBool IsInitialized() const { return mHeap.IsCreated(); }

    ASBool Register(void* owner, VqASFileSys fileSys);
    ASBool Unregister(void* owner, VqASFileSys fileSys);
    // The first registered file system with that name; null (reported with
    // kVqErrNotRegistered when no such name is registered) otherwise.
    VqASFileSys GetByName(ASAtom name);

private:
    struct Entry {
        void* owner;
        VqASFileSys record;
    };
    // The name of a registered or new record; ASAtomNull after a report.
    ASAtom NameOf(VqASFileSys fileSys, const char* noName, const char* failedName);

    CVqMemoryManagement mHeap;
    CBPArray mEntries;  // of Entry*, allocated from mHeap
};

// The atom naming fileSys (null: the built-in one). Raises kVqErrNotImplemented when
// the record has no getFileSysName.
ASAtom VqASFileSysGetFileSysName(VqASFileSys fileSys);

// Reports "<service>: <field> proc is NULL." and raises kVqErrNotImplemented when the
// file system lacks the procedure a service needs.
#define VQ_REQUIRE_PROC(fileSys, field, serviceName)                                      \
    do {                                                                                  \
        if (!(fileSys)->field) {                                                          \
            VQ_REPORT(serviceName ": " #field " proc is NULL.", kVqErrNotImplemented, 0); \
            CVqLibError::RaiseLast();                                                     \
        }                                                                                 \
    } while (0)
