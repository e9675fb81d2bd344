// The host's notification registry: registrations per number, newest called
// first, failures raised with the core's internal-error code.

#include <string>
#include <vector>

#include "core/hft/VqErrorCodes.h"
#include "host/app/CVqAVNotificationRegistry.h"
#include "tests/host/HostSupport.h"
#include "tests/support/RaisedCode.h"

namespace {

// The procedures are plain functions that capture nothing, so they report through this global. The
// order of its entries is the order of the calls.
std::vector<std::string> gCalls;
CVqAVNotificationRegistry* gRegistry = nullptr;

void Record(const std::string& what) { gCalls.push_back(what); }

// Takes its client data as a C string, so a registration of it must pass readable text if it is
// going to be dispatched.
void First(void* doc, void* data) { Record("first " + std::string(static_cast<const char*>(data))); }
void Second(void* doc, void* data) { Record("second " + std::string(static_cast<const char*>(data))); }
void Thrower(void*, void*)
{
    Record("thrower");
    throw std::runtime_error("a handler that fails");
}
// Removes its own registration while the registry is still walking the list. The client data
// serves as owner too, so it must be registered with the same pointer for both, or the removal
// finds no match and raises.
void SelfRemover(void*, void* data)
{
    Record("self-remover");
    gRegistry->Unregister(1014, data, reinterpret_cast<VqAVNotificationProc>(&SelfRemover), data);
}
void FocusChange(void* view, CosObj annot, ASUns32 flag, void*)
{
    Record("focus " + std::to_string(annot.id) + " flag " + std::to_string(flag));
}

// Registrations share one procedure type, so the real signature is lost here. A procedure must
// have the parameters that go with its number, or the call through the restored type is undefined.
VqAVNotificationProc P(auto* fn) { return reinterpret_cast<VqAVNotificationProc>(fn); }

// Gives each test a registry of its own, apart from the one inside the application. The set-up
// empties the call list and points the global at the new registry, because both globals outlive a
// single test.
class NotificationRegistry : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        gCalls.clear();
        gRegistry = &registry;
    }
    CVqAVNotificationRegistry registry;
    // Their addresses serve as distinct owners and, in places, as the value passed to a dispatch.
    // The contents do not matter.
    char ownerA = 0, ownerB = 0;
};

TEST_F(NotificationRegistry, DuplicatesAreRefusedAndNewestRunsFirst)
{
    static char a[] = "a", b[] = "b";
    registry.Register(1003, &ownerA, P(&First), a);
    EXPECT_EQ(vqtest::RaisedCode([&] { registry.Register(1003, &ownerA, P(&First), a); }), kVqErrInternalError);
    // The same procedure with other client data, or another owner, is another registration.
    registry.Register(1003, &ownerA, P(&First), b);
    registry.Register(1003, &ownerB, P(&Second), a);

    const AVNotificationValue doc[] = {&ownerA};
    EXPECT_TRUE(registry.Dispatch(1003, doc, 1));
    // The calls run against the order of registration: a, b and then second were registered, so
    // second comes first. The refused duplicate left no extra call.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"second a", "first b", "first a"}));

    // A number nobody registered dispatches nothing and succeeds.
    gCalls.clear();
    EXPECT_TRUE(registry.Dispatch(1007, doc, 1));
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(NotificationRegistry, MissingRegistrationsAndBadNumbersRaise)
{
    static char a[] = "a";
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // The cases share one registry and run in order. The first needs 1008 to be untouched, so it
    // must stay ahead of the second, which registers there.
    const Case cases[] = {
        {"unregister from a number never used", [&] { registry.Unregister(1008, &ownerA, P(&First), a); }},
        {"unregister a registration that is not there",
         [&] {
             registry.Register(1008, &ownerA, P(&First), a);
             registry.Unregister(1008, &ownerA, P(&First), a);
             registry.Unregister(1008, &ownerA, P(&First), a);
         }},
        {"register past the table", [&] { registry.Register(1040, &ownerA, P(&First), a); }},
        {"register below the table", [&] { registry.Register(-1, &ownerA, P(&First), a); }},
        {"dispatch past the table", [&] { registry.Dispatch(1040, nullptr, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqtest::RaisedCode(c.call), kVqErrInternalError);
    }
}

TEST_F(NotificationRegistry, FailingAndSelfRemovingProceduresDoNotStopTheWalk)
{
    static char a[] = "a";
    registry.Register(1014, &ownerA, P(&First), a);
    registry.Register(1014, &ownerA, P(&SelfRemover), &ownerA);
    // Registered last and so called first. The two others are reached only if the walk goes on
    // after the exception.
    registry.Register(1014, &ownerA, P(&Thrower), nullptr);
    const AVNotificationValue view[] = {&ownerB};
    EXPECT_TRUE(registry.Dispatch(1014, view, 1));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"thrower", "self-remover", "first a"}));

    gCalls.clear();
    registry.Dispatch(1014, view, 1);
    // The procedure that removed itself is gone, while the one that threw stays registered and is
    // called again.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"thrower", "first a"}));
}

TEST_F(NotificationRegistry, ValuesFollowTheNumbersLayout)
{
    registry.Register(1028, &ownerA, P(&FocusChange), nullptr);
    const CosObj annot{7, nullptr};
    // The flag is a 16-bit value: only its low half reaches the procedure.
    const AVNotificationValue values[] = {&ownerB, annot, 0x10001};
    // The low half of 0x10001 is 1, which is the flag the procedure reports. The annotation passes
    // by value between the view and the flag.
    registry.Dispatch(1028, values, 3);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"focus 7 flag 1"}));
}

TEST_F(NotificationRegistry, BroadcastTurnsARaiseIntoFailure)
{
    EXPECT_TRUE(app.Broadcast(1001));
    // 1040 lies past the table, so the registry raises, and the broadcast answers false instead of
    // letting the error out.
    EXPECT_FALSE(app.Broadcast(1040));
}

}  // namespace
