#pragma once
// The host's notification registry, numbers 1001 to 1039 (the table is
// indexed 0 to 1039; the viewer table routes 1000 and below to the core).
// A registration is {owner, procedure, client data}; a number never holds two
// equal ones. Dispatch calls the newest registration first. Register and
// Unregister raise 0x40000001 for a bad number, a duplicate or a missing
// registration, as the core's raise service does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/hft/VqNotificationValue.h"
#include "core/hft/VqTypes.h"

// A host notification's values are the core's: words (document, page view,
// tool, integer, flag) or 8-byte core handles such as annotations.
using AVNotificationValue = VqNotificationValue;

class CVqAVNotificationRegistry {
public:
    static constexpr ASInt32 kTableSize = 1040;
    static constexpr ASInt32 kFirstHostNumber = 1001;

    CVqAVNotificationRegistry() = default;
    ~CVqAVNotificationRegistry() { Clear(); }
    CVqAVNotificationRegistry(const CVqAVNotificationRegistry&) = delete;
    CVqAVNotificationRegistry& operator=(const CVqAVNotificationRegistry&) = delete;

    ASBool Register(ASInt32 number, void* owner, VqAVNotificationProc proc, void* clientData);
    ASBool Unregister(ASInt32 number, void* owner, VqAVNotificationProc proc, void* clientData);

    // Calls the number's procedures, newest first, with the values of the
    // number's layout and then the client data. The count is read once, so a
    // procedure registered meanwhile waits for the next dispatch and one that
    // unregisters itself does not disturb the walk. Whatever a procedure
    // throws is dropped. Raises 0x40000001 for a number outside the table.
    ASBool Dispatch(ASInt32 number, const AVNotificationValue* values, std::size_t count);

    void Clear();

    // Registrations of a number, oldest first (tests and the unload check).
    std::size_t Count(ASInt32 number) const;

private:
    struct Registration {
        void* owner;
        VqAVNotificationProc proc;
        void* clientData;
    };
    using List = std::vector<Registration>;

    static bool InRange(ASInt32 number) { return number >= 0 && number < kTableSize; }
    static ASInt32 Find(const List& list, void* owner, VqAVNotificationProc proc, void* clientData);

    std::unique_ptr<List> mLists[kTableSize];
};
