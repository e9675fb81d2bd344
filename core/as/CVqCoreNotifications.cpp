/*
 * Keeps one process-wide notification registry and puts a null check in front of it. Create must
 * come before registering or raising; until then, and again after Destroy, those calls report an
 * error and return false. The two table services at the end turn such a false into a raised error
 * for their callers.
 */
#include "core/as/CVqCoreNotifications.h"

#include <new>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

CVqCoreNotifications& CVqCoreNotifications::Instance()
{
    // Built on the first call and holding no registry until Create runs.
    static CVqCoreNotifications notifications;
    return notifications;
}

ASBool CVqCoreNotifications::Create()
{
    // A repeated call succeeds and keeps the registrations already made.
    if (registry_)
        return true;
    // With nothrow a failed allocation gives null, which the check below can report.
    registry_.reset(new (std::nothrow) CVqNotificationManagement());
    if (!registry_) {
        VQ_REPORT("Cannot create the notification manager in AVApp.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

void CVqCoreNotifications::Destroy()
{
    if (registry_) {
        // The registry stays reachable through Get while its entries are removed; the pointer
        // turns null only afterwards.
        registry_->RemoveAll();
        registry_.reset();
    }
}

ASBool CVqCoreNotifications::Register(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    if (!registry_) {
        VQ_REPORT("The notification manager was not created.", kVqErrOutOfMemory, 0);
        return false;
    }
    return registry_->Register(type, owner, proc, clientData);
}

ASBool CVqCoreNotifications::Unregister(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    if (!registry_) {
        VQ_REPORT("The notification manager was not created.", kVqErrOutOfMemory, 0);
        return false;
    }
    return registry_->Unregister(type, owner, proc, clientData);
}

ASBool CVqCoreNotifications::RaiseWith(ASInt32 type, const VqNotificationValue* values, std::size_t count)
{
    if (!registry_) {
        VQ_REPORT("The notification manager was not created.", kVqErrOutOfMemory, 0);
        return false;
    }
    try {
        return registry_->Dispatch(type, values, count);
    } catch (const CVqException&) {
        // VqRaise stores the code before it throws, so the last error code here is that of the
        // caught exception.
        VQ_REPORT("Cannot raise a notification, due to the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
}

// Table services.

ASBool VqAVAppRegisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    return VQ_SERVICE("VqAVAppRegisterNotification", [&]() -> ASBool {
        // RaiseLast raises the code of the last recorded error, or kVqErrInternalError when there
        // is none.
        if (!CVqCoreNotifications::Instance().Register(type, owner, proc, clientData))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqAVAppUnregisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    return VQ_SERVICE("VqAVAppUnregisterNotification", [&]() -> ASBool {
        if (!CVqCoreNotifications::Instance().Unregister(type, owner, proc, clientData))
            CVqLibError::RaiseLast();
        return true;
    });
}

// A procedure serves as its own callback.
void* VqASCallbackCreate(void* proc) { return proc; }

// VqASCallbackCreate allocates nothing, so there is nothing to release.
void VqASCallbackDestroy(void* callback) {}
