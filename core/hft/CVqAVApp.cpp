/*
 * Brings the core's managers up and down in a fixed order, and lets modules register for
 * notifications through the function tables. Start-up goes from the atom table and the heap to the
 * scratch document and default graphics state, which come last; shutdown gives those two up first
 * and the atom table last. The notification registry is created midway through start-up, so
 * registering, unregistering and raising each test for it and report when it is absent. The
 * methods answer failure with a reported false, which the table services at the end turn into a
 * raise.
 */
#include "core/hft/CVqAVApp.h"

#include <new>

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqASTextManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDSysFontManagement.h"

CVqAVApp& CVqAVApp::Instance()
{
    static CVqAVApp app;
    return app;
}

ASInt32 CVqAVApp::Initialize()
{
    // The atom table first: its heap exists exactly while the library runs,
    // so a second start-up stops here and changes nothing.
    if (!CVqAtomManagement::Instance().Create())
        return 0;
    CVqAtomManagement::Instance().InternPredefined();
    if (!CVqMemoryManagement::General().CreateHeap())
        return 0;
    if (!CVqASFileSysManagement::Instance().Init())
        return 0;
    if (!notifications_) {
        notifications_.reset(new (std::nothrow) CVqNotificationManagement());
        // The nothrow form turns a failed allocation into the null tested next, so start-up ends
        // with a reported 0 instead of std::bad_alloc.
        if (!notifications_) {
            VQ_REPORT("Cannot create the notification manager in AVApp.", kVqErrOutOfMemory, 0);
            return 0;
        }
    }
    if (!CVqASTextManagement::Instance().Create())
        return 0;
    if (!CVqBuiltinEncodingTables::Load())
        return 0;
    if (!CVqPDSysFontManagement::Instance().Init())
        return 0;
    // These raise on failure.
    scratchDoc_ = VqPDDocCreate();
    scratchCosDoc_ = VqPDDocGetCosDoc(scratchDoc_);
    VqPDEGStateGetDefault(&defaultGState_, sizeof defaultGState_);
    return 1;
}

// Also works after a start-up whose scratch document could not be made: the handle is still null
// and the default state still zero, so both are skipped and shutdown goes on to the fonts.
ASInt32 CVqAVApp::Terminate()
{
    if (scratchDoc_) {
        // Raises when the document is still acquired; it then stays.
        VqPDDocClose(scratchDoc_);
        // Cleared only once the close has returned: if it raises, both handles stay set, no
        // manager has been touched yet, and a later call tries the close again.
        scratchDoc_ = nullptr;
        scratchCosDoc_ = nullptr;
    }
    ReleaseDefaultGState();
    if (!CVqPDSysFontManagement::Instance().Deinit())
        return 0;
    if (!CVqASTextManagement::Instance().Destroy())
        return 0;
    if (notifications_) {
        notifications_->RemoveAll();
        notifications_.reset();
    }
    if (!CVqASFileSysManagement::Instance().Term())
        return 0;
    // Blocks still allocated through the tables go with the heap.
    if (!CVqMemoryManagement::General().DestroyHeap())
        return 0;
    if (!CVqAtomManagement::Instance().Destroy())
        return 0;
    // Registered error texts stay until the library is unloaded.
    CVqLibError::EmptyList();
    return 1;
}

void CVqAVApp::ReleaseDefaultGState()
{
    // Every kind of page content object starts with its CVqPDEObject part.
    auto release = [](auto& field) {
        // The field is taken by reference so that clearing it reaches defaultGState_; a second
        // call then finds null and cannot release the same reference twice.
        if (field) {
            VqPDERelease(reinterpret_cast<PDEObject>(field));
            field = nullptr;
        }
    };
    release(defaultGState_.extGState);
    release(defaultGState_.strokeColorSpec.space);
    release(defaultGState_.fillColorSpec.space);
}

ASBool CVqAVApp::RegisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    if (!notifications_) {
        VQ_REPORT("The notification manager was not created.", kVqErrOutOfMemory, 0);
        return false;
    }
    return notifications_->Register(type, owner, proc, clientData);
}

ASBool CVqAVApp::UnregisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    if (!notifications_) {
        VQ_REPORT("The notification manager was not created.", kVqErrOutOfMemory, 0);
        return false;
    }
    return notifications_->Unregister(type, owner, proc, clientData);
}

ASBool CVqAVApp::RaiseNotificationWith(ASInt32 type, const VqNotificationValue* values, std::size_t count)
{
    if (!notifications_) {
        VQ_REPORT("The notification manager was not created.", kVqErrOutOfMemory, 0);
        return false;
    }
    try {
        return notifications_->Dispatch(type, values, count);
    } catch (const CVqException&) {
        // The exception ends here and its caller sees only false; the report carries the last
        // error's code. Exceptions of other types pass through.
        VQ_REPORT("Cannot raise a notification, due to the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
}

// Table services.

ASBool VqAVAppRegisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    return VQ_SERVICE("VqAVAppRegisterNotification", [&]() -> ASBool {
        // Callers across the table get true or a raised error, never false: the method has already
        // reported why it failed, and RaiseLast raises from that report.
        if (!CVqAVApp::Instance().RegisterNotification(type, owner, proc, clientData))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqAVAppUnregisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    return VQ_SERVICE("VqAVAppUnregisterNotification", [&]() -> ASBool {
        if (!CVqAVApp::Instance().UnregisterNotification(type, owner, proc, clientData))
            CVqLibError::RaiseLast();
        return true;
    });
}

// A procedure serves as its own callback.
void* VqASCallbackCreate(void* proc) { return proc; }

// Nothing to free: the callback is the procedure's own address, which stays callable afterwards.
void VqASCallbackDestroy(void* callback) {}
