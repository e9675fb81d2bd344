// Registering and unregistering notification handlers through AVHFT
// selectors 41 and 42: what is refused and raised, and the registry's life
// between start-up and shutdown.

#include <gtest/gtest.h>

#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"

namespace {

using vq::hft::VqAVAppRegisterNotification;
using vq::hft::VqAVAppUnregisterNotification;

using NotificationServices = vqtest::CoreTablesTest;

// The tests vary the type and client data of a registration, while the owner and the empty
// PageHandler stay the same. RaisedBy turns the outcome of a call into one number, which is
// compared next to the report the call left. The registry lives as long as a run of the library,
// so a test either unregisters what it added or lets a shutdown drop it.
void PageHandler(void*, void*) {}
const auto kProc = reinterpret_cast<VqAVNotificationProc>(&PageHandler);

// The code a call raised, or 0 when it returned.
template <class Call>
ASErrorCode RaisedBy(Call call)
{
    try {
        // A call that returns something other than 1 fails the test here, so a refusal that is
        // returned instead of raised doesn't go unnoticed.
        EXPECT_EQ(call(), 1);
    } catch (const CVqException& e) {
        return e.Code();
    }
    return 0;
}

TEST_F(NotificationServices, RefusedRegistrationsRaiseTheRecordedCode)
{
    int owner = 0, data = 0;
    // These three registrations also prepare the table below: its duplicate row and its last row
    // depend on them.
    ASSERT_EQ(VqAVAppRegisterNotification(20, &owner, kProc, &data), 1);
    // The same procedure with other client data, or for another type, is accepted.
    ASSERT_EQ(VqAVAppRegisterNotification(20, &owner, kProc, nullptr), 1);
    ASSERT_EQ(VqAVAppRegisterNotification(21, &owner, kProc, &data), 1);

    // The two failed lookups differ in their reports. Type 40 has no registrations at all, so the
    // selector is said not to exist. Type 20 has two, with &data and null, but none with &owner as
    // client data, so the parameters are said not to exist.
    struct Case {
        const char* name;
        bool unregister;
        ASInt32 type;
        void* clientData;
        const char* report;
    } cases[] = {
        {"the same registration twice", false, 20, &data, "The same notification already exists."},
        {"type 81", false, 81, &data, "The notification type is out of the range."},
        {"a host type", false, 1001, &data, "The notification type is out of the range."},
        {"unregister type 81", true, 81, &data, "The notification type is out of the range."},
        {"unregister from a type never registered", true, 40, &data,
         "A notification with the input selector doesn't exist."},
        {"unregister what was never registered", true, 20, &owner,
         "A notification with the input parameters doesn't exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one code and three share one report, so each needs a capture of its own.
        vqtest::ReportCapture capture;
        const ASErrorCode raised = RaisedBy([&] {
            return c.unregister ? VqAVAppUnregisterNotification(c.type, &owner, kProc, c.clientData)
                                : VqAVAppRegisterNotification(c.type, &owner, kProc, c.clientData);
        });
        EXPECT_EQ(raised, 0x40000001);
        EXPECT_TRUE(capture.Saw(c.report, 0x40000001));
    }

    // The refused calls must have changed nothing: each registration can still be removed. The
    // duplicate wasn't stored either, or the next call to unregister it would succeed.
    for (auto [type, clientData] : {std::pair<ASInt32, void*>{20, &data}, {20, nullptr}, {21, &data}})
        EXPECT_EQ(VqAVAppUnregisterNotification(type, &owner, kProc, clientData), 1);
    // Gone: unregistering again is refused, registering again accepted.
    EXPECT_EQ(RaisedBy([&] { return VqAVAppUnregisterNotification(20, &owner, kProc, &data); }), 0x40000001);
    EXPECT_EQ(VqAVAppRegisterNotification(20, &owner, kProc, &data), 1);
    EXPECT_EQ(VqAVAppUnregisterNotification(20, &owner, kProc, &data), 1);
}

TEST_F(NotificationServices, NoRegistryBeforeStartUpAndAnEmptyOneAfterARestart)
{
    auto& lib = vqtest::CoreLibrary::Get();
    int owner = 0;
    ASSERT_EQ(VqAVAppRegisterNotification(66, &owner, kProc, nullptr), 1);
    ASSERT_EQ(lib.terminate(), 1);
    {
        vqtest::ReportCapture capture;
        // Without a registry the code is 0x40000002, while a running registry refuses with
        // 0x40000001.
        EXPECT_EQ(RaisedBy([&] { return VqAVAppRegisterNotification(66, &owner, kProc, nullptr); }), 0x40000002);
        EXPECT_EQ(RaisedBy([&] { return VqAVAppUnregisterNotification(66, &owner, kProc, nullptr); }), 0x40000002);
        ASSERT_EQ(capture.reports().size(), 2u);
        for (const auto& r : capture.reports())
            EXPECT_EQ(r.description, "The notification manager was not created.");
    }
    ASSERT_EQ(lib.initialize(), 1);

    // The registration of the last run went with its registry.
    vqtest::ReportCapture capture;
    // The report is about the selector, not the parameters, so type 66 has no registrations left
    // in the new run.
    EXPECT_EQ(RaisedBy([&] { return VqAVAppUnregisterNotification(66, &owner, kProc, nullptr); }), 0x40000001);
    EXPECT_TRUE(capture.Saw("A notification with the input selector doesn't exist.", 0x40000001));
    EXPECT_EQ(VqAVAppRegisterNotification(66, &owner, kProc, nullptr), 1);
    // The library keeps running after this test, so the registration is taken out again.
    EXPECT_EQ(VqAVAppUnregisterNotification(66, &owner, kProc, nullptr), 1);
}

}  // namespace
