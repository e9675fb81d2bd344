#pragma once
// The core library's start-up object, above every layer: brings the layers'
// managers up (InitializeApp) and down (TerminateApp) in order. What it
// brings up lives in the layers themselves (the notification registry in
// core/as, the scratch document and the default graphics state in core/pde);
// the getters here read them there.
//
// Start-up first plugs the page content layer into the document layer below
// it, then runs its steps in order and stops with 0 at the first that fails;
// steps done stay done. Shutdown likewise stops with 0 at the first manager
// that was not running and leaves the later ones as they are. Each manager
// checks and reports its own state, so a second start-up fails at the atom
// table and changes nothing, and a second shutdown fails at the system fonts.

#include <cstddef>

#include "core/as/CVqCoreNotifications.h"
#include "core/hft/VqPDETypes.h"
#include "core/hft/VqTypes.h"
#include "core/pde/CVqPDEDefaults.h"

class CVqCoreApp {
public:
    static CVqCoreApp& Instance();

    // 1 when every start-up step succeeded, 0 otherwise. A failure that
    // raises (making the scratch document) leaves as CVqException.
    ASInt32 Initialize();
    // 1 when every shutdown step succeeded, 0 otherwise. Closing the scratch
    // document may raise.
    ASInt32 Terminate();

    ASBool RegisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
    {
        return CVqCoreNotifications::Instance().Register(type, owner, proc, clientData);
    }
    ASBool UnregisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
    {
        return CVqCoreNotifications::Instance().Unregister(type, owner, proc, clientData);
    }
    template <class... Values>
    ASBool RaiseNotification(ASInt32 type, const Values&... values)
    {
        return CVqCoreNotifications::Instance().Raise(type, values...);
    }
    CVqNotificationManagement* GetNotifications() const { return CVqCoreNotifications::Instance().Get(); }

    PDDoc GetScratchDoc() const { return CVqPDEDefaults::Instance().GetScratchDoc(); }
    CosDoc GetScratchCosDoc() const { return CVqPDEDefaults::Instance().GetScratchCosDoc(); }
    const PDEGState& GetDefaultGState() const { return CVqPDEDefaults::Instance().GetDefaultGState(); }

private:
    CVqCoreApp() = default;
    ~CVqCoreApp() = default;
    CVqCoreApp(const CVqCoreApp&) = delete;
    CVqCoreApp& operator=(const CVqCoreApp&) = delete;
};
