// The viewer table as the host fills it: its own services where the lists say
// built, null everywhere else (the core's other slots included), the core's
// selectors 41 and 42 replaced by routers that send numbers up to 1000 to the
// core and the rest to the host's registry.

#include <set>

#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVServices.h"
#include "tests/host/HostSupport.h"
#include "tests/support/RaisedCode.h"

namespace {

using hosttest::BoundCore;

struct Listed {
    std::set<int> built;
    std::set<int> pending;
};

Listed ListedHostSlots(bool reserved)
{
    Listed l;
#define VQ_TABLE(name, base, capacity)
#define VQ_SLOT(selector, name, result, params)
#define VQ_PENDING(selector, name)
#define VQ_HOST_SLOT(selector, name, result, params) l.built.insert(selector);
#define VQ_HOST_PENDING(selector, name) l.pending.insert(selector);
    if (reserved) {
#include "core/hft/tables/ReservedHFT.def"
    } else {
#include "core/hft/tables/AVHFT.def"
    }
#undef VQ_TABLE
#undef VQ_SLOT
#undef VQ_PENDING
#undef VQ_HOST_SLOT
#undef VQ_HOST_PENDING
    return l;
}

void OnNotification(void*) {}

class HostTables : public hosttest::HostTest {};

TEST_F(HostTables, AVHFTHoldsTheHostServicesAndNothingElse)
{
    auto& core = BoundCore::Get();
    HFT* base = core.binding.BaseTable();
    // The tables are filled in place: every core entry still points where it did.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(base[i], core.baseBefore[i]) << "base entry " << i;

    const Listed av = ListedHostSlots(false);
    ASSERT_FALSE(av.built.empty());
    HFT table = base[vq::hft::kAVHFT];
    EXPECT_EQ(table[0], nullptr);
    for (int s = 1; s <= kVqAVHFTCapacity; ++s) {
        if (av.built.count(s) || s == 41 || s == 42)
            EXPECT_NE(table[s], nullptr) << "selector " << s;
        else
            EXPECT_EQ(table[s], nullptr) << "selector " << s << " is not a host service";
    }
    // 41 and 42 are the host's routers, not the core's procedures.
    EXPECT_NE(table[41], core.coreSlot41);
    EXPECT_NE(table[42], core.coreSlot42);
    EXPECT_EQ(table[41], reinterpret_cast<HFTProc>(&::VqAVAppRegisterNotification));

    const Listed reserved = ListedHostSlots(true);
    HFT res = base[vq::hft::kReservedHFT];
    for (int s = 1; s <= kVqReservedHFTCapacity; ++s)
        EXPECT_EQ(res[s] != nullptr, reserved.built.count(s) == 1) << "reserved selector " << s;
}

TEST_F(HostTables, NotificationNumbersAreRoutedByRange)
{
    auto proc = reinterpret_cast<VqAVNotificationProc>(&OnNotification);
    void* owner = &app;
    using CoreProc = ASBool (*)(ASInt32, void*, VqAVNotificationProc, void*);
    auto coreUnregister = reinterpret_cast<CoreProc>(BoundCore::Get().coreSlot42);

    struct Case {
        const char* name;
        ASInt32 number;
        bool host;          // lands in the host's registry
        ASErrorCode raised; // 0 when the registration is taken
    };
    const Case cases[] = {
        {"a core number reaches the core", 55, false, 0},
        {"the first host number", 1001, true, 0},
        {"the last host number", 1039, true, 0},
        {"past the host's table", 1040, false, kVqErrInternalError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ASErrorCode code =
            vqtest::RaisedCode([&] { vq::hft::VqAVAppRegisterNotification(c.number, owner, proc, nullptr); });
        EXPECT_EQ(code, c.raised);
        EXPECT_EQ(app.Notifications().Count(c.number), c.host ? 1u : 0u);
        if (!c.raised && !c.host) {
            // The core holds it: its own unregister finds it.
            EXPECT_EQ(vqtest::RaisedCode([&] { coreUnregister(c.number, owner, proc, nullptr); }), 0);
        }
        if (c.host) {
            vq::hft::VqAVAppUnregisterNotification(c.number, owner, proc, nullptr);
            EXPECT_EQ(app.Notifications().Count(c.number), 0u);
        }
    }
}

TEST_F(HostTables, APlugInsNoteAlertReachesTheUser)
{
    EXPECT_EQ(vq::hft::VqAVAlertNote("Incorrect Object type"), 1);
    EXPECT_EQ(vq::hft::VqAVAlertNote(nullptr), 1);
    EXPECT_EQ(ui.alerts, (std::vector<std::string>{"Incorrect Object type", ""}));
}

}  // namespace
