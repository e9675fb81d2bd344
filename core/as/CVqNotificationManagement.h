#pragma once
// The core's notification registry: per type (0 to 80) a list of handler
// registrations {owner, procedure, client data} in the order of registration.
// Raising a type calls its handlers from the last registered to the first
// with the values of the type's layout and their client data. The registry
// reports its refusals and returns false; it never raises.

#include <cstddef>

#include "Libraries/ZURid/Utilities/CBPArray.h"
#include "core/hft/VqNotificationTypes.h"
#include "core/hft/VqNotificationValue.h"

class CVqNotificationManagement {
public:
    CVqNotificationManagement() = default;
    // Frees every registration and list still held.
    ~CVqNotificationManagement();
    CVqNotificationManagement(const CVqNotificationManagement&) = delete;
    CVqNotificationManagement& operator=(const CVqNotificationManagement&) = delete;

    // Refuses a type out of range and a registration equal in all three
    // values to one the type already has.
    ASBool Register(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData);
    ASBool Unregister(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData);

    // Calls the type's handlers, last registered first. The values are taken
    // in the order and widths of the type's layout: a value missing or of the
    // other kind is taken as 0 (or the null object), values beyond the layout
    // are ignored. A handler's CVqException is dropped and the next handler
    // runs; any other exception leaves. The count of handlers is taken once,
    // so a handler registered during the dispatch is not called, and an index
    // the list no longer has is skipped.
    ASBool Dispatch(ASInt32 type, const VqNotificationValue* values, std::size_t count);

    // Frees every registration and every list; always true.
    ASBool RemoveAll();

    // Index of the registration equal to {owner, proc, clientData} in list, or -1.
    static ASInt32 Find(const CBPArray& list, void* owner, VqAVNotificationProc proc, void* clientData);

    // Number of handlers registered for a type (0 out of range).
    ASInt32 GetCount(ASInt32 type) const;

private:
    struct Registration {
        void* owner;
        VqAVNotificationProc proc;
        void* clientData;
    };

    static bool InRange(ASInt32 type) { return type >= 0 && type < kVqNotificationTypeCount; }

    CBPArray* mLists[kVqNotificationTypeCount] = {};
};
