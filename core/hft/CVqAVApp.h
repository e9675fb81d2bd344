#pragma once
// The core's application-services object: brings the core's managers up
// (InitializeApp) and down (TerminateApp), owns the notification registry,
// and keeps the scratch document and the default graphics state that the page
// content layer works with when no document is given.
//
// Start-up runs its steps in order and stops with 0 at the first that fails;
// steps done stay done. Shutdown likewise stops with 0 at the first manager
// that was not running and leaves the later ones as they are. Each manager
// checks and reports its own state, so a second start-up fails at the atom
// table and changes nothing, and a second shutdown fails at the system fonts.

#include <cstddef>
#include <memory>

#include "core/as/CVqNotificationManagement.h"
#include "core/hft/VqPDETypes.h"
#include "core/hft/VqTypes.h"

class CVqAVApp {
public:
    static CVqAVApp& Instance();

    // 1 when every start-up step succeeded, 0 otherwise. A failure that
    // raises (making the scratch document) leaves as CVqException.
    ASInt32 Initialize();
    // 1 when every shutdown step succeeded, 0 otherwise. Closing the scratch
    // document may raise.
    ASInt32 Terminate();

    // Forward to the registry; false, reported, when there is none.
    ASBool RegisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData);
    ASBool UnregisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData);

    // Raises a notification with the values of its type's layout (handles,
    // integers and Cos objects, in the layout's order). False, reported, when
    // there is no registry, the type is out of range, or the dispatch raised;
    // no CVqException leaves it.
    template <class... Values>
    ASBool RaiseNotification(ASInt32 type, const Values&... values)
    {
        if constexpr (sizeof...(Values) == 0) {
            return RaiseNotificationWith(type, nullptr, 0);
        } else {
            const VqNotificationValue list[] = {VqNotificationValue(values)...};
            return RaiseNotificationWith(type, list, sizeof...(Values));
        }
    }
    ASBool RaiseNotificationWith(ASInt32 type, const VqNotificationValue* values, std::size_t count);

    // The registry, null before start-up and after shutdown.
    CVqNotificationManagement* GetNotifications() const { return notifications_.get(); }

    // The document that Cos objects made without a document belong to, and
    // its Cos document; null before start-up and after shutdown.
    PDDoc GetScratchDoc() const { return scratchDoc_; }
    CosDoc GetScratchCosDoc() const { return scratchCosDoc_; }
    // The state every new element and parser state starts from; the
    // application holds one reference on each of its objects.
    const PDEGState& GetDefaultGState() const { return defaultGState_; }

private:
    CVqAVApp() = default;
    ~CVqAVApp() = default;
    CVqAVApp(const CVqAVApp&) = delete;
    CVqAVApp& operator=(const CVqAVApp&) = delete;

    void ReleaseDefaultGState();

    std::unique_ptr<CVqNotificationManagement> notifications_;
    PDDoc scratchDoc_ = nullptr;
    CosDoc scratchCosDoc_ = nullptr;
    PDEGState defaultGState_ = {};
};
