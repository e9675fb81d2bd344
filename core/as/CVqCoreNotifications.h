#pragma once
// The notification registry of the running library: made at start-up,
// emptied and dropped at shutdown, and null outside. Every layer raises its
// notifications through here; the start-up object above the layers only
// makes and drops it.

#include <cstddef>
#include <memory>

#include "core/as/CVqNotificationManagement.h"
#include "core/hft/VqTypes.h"

class CVqCoreNotifications {
public:
    static CVqCoreNotifications& Instance();

    // Makes the registry unless it exists; false, reported, when memory runs
    // out.
    ASBool Create();
    // Frees every registration and the registry.
    void Destroy();

    // Forward to the registry; false, reported, when there is none.
    ASBool Register(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData);
    ASBool Unregister(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData);

    // Raises a notification with the values of its type's layout (handles,
    // integers and Cos objects, in the layout's order). False, reported, when
    // there is no registry, the type is out of range, or the dispatch raised;
    // no CVqException leaves it.
    template <class... Values>
    ASBool Raise(ASInt32 type, const Values&... values)
    {
        if constexpr (sizeof...(Values) == 0) {
            return RaiseWith(type, nullptr, 0);
        } else {
            const VqNotificationValue list[] = {VqNotificationValue(values)...};
            return RaiseWith(type, list, sizeof...(Values));
        }
    }
    ASBool RaiseWith(ASInt32 type, const VqNotificationValue* values, std::size_t count);

    // The registry, null before start-up and after shutdown.
    CVqNotificationManagement* Get() const { return registry_.get(); }

private:
    CVqCoreNotifications() = default;
    ~CVqCoreNotifications() = default;
    CVqCoreNotifications(const CVqCoreNotifications&) = delete;
    CVqCoreNotifications& operator=(const CVqCoreNotifications&) = delete;

    std::unique_ptr<CVqNotificationManagement> registry_;
};
