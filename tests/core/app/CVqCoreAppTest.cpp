// The application object of a running library: its scratch document and
// default graphics state, shutdown stopped by an acquired scratch document,
// and raising notifications through it.

#include "core/app/CVqCoreApp.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDSysFontManagement.h"
#include "core/pde/CVqPDEColorSpace.h"
#include "tests/core/as/ReportSupport.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vqtest::LastReport;

// doc is kept as an address to compare; the document it points to is gone by the time the test
// looks.
struct Seen {
    ASInt32 type;
    void* doc;
};
std::vector<Seen> gSeen;
// Both handlers store the number they are registered under, so gSeen shows which one ran and in
// what order.
void OnWillClose(void* doc, void*) { gSeen.push_back({39, doc}); }
void OnDidClose(void* doc, void*) { gSeen.push_back({55, doc}); }

// Gives each test a library started afresh. The reference app stays usable after TerminateApp,
// which the tests rely on to look at the state shutdown leaves.
class CoreApp : public testing::Test {
protected:
    void SetUp() override
    {
        // An earlier test may have left the library running. The result is not checked, as there
        // may be nothing to stop.
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
        gSeen.clear();
    }
    void TearDown() override { TerminateApp(); }
    CVqCoreApp& app = CVqCoreApp::Instance();
};

TEST_F(CoreApp, StartUpMakesTheScratchDocumentAndTwoDeviceGraySpacesThatShutdownGivesBack)
{
    const PDDoc scratch = app.GetScratchDoc();
    ASSERT_TRUE(CVqPDDocManagement::Instance().IsValidDoc(scratch));
    EXPECT_EQ(app.GetScratchCosDoc(), scratch->GetCosDoc());
    EXPECT_TRUE(CosDocIsValid(app.GetScratchCosDoc()));

    const PDEGState& g = app.GetDefaultGState();
    EXPECT_EQ(g.lineWidth, 0x00010000);
    EXPECT_EQ(g.miterLimit, 0x000A0000);
    EXPECT_EQ(g.flatness, 0x00010000);
    EXPECT_EQ(g.setFlags, 0u);
    EXPECT_EQ(g.dash.count, 0);
    EXPECT_EQ(g.extGState, nullptr);
    ASSERT_NE(g.fillColorSpec.space, nullptr);
    ASSERT_NE(g.strokeColorSpec.space, nullptr);
    // Fill and stroke have a space object each, although both describe DeviceGray.
    EXPECT_NE(g.fillColorSpec.space, g.strokeColorSpec.space);
    for (CVqPDEColorSpace* space : {g.fillColorSpec.space, g.strokeColorSpec.space}) {
        EXPECT_EQ(space->GetType(), 9);
        // The default state points to the spaces without being counted as a holder.
        EXPECT_EQ(space->GetRefCount(), 0);
        CosObj array;
        ASSERT_TRUE(space->GetCosObj(&array));
        // The array that describes the space lives in the scratch document, which ties the spaces
        // to that document's lifetime.
        EXPECT_EQ(VqCosObjGetDoc(array), app.GetScratchCosDoc());
        ASSERT_EQ(VqCosArrayLength(array), 1);
        EXPECT_EQ(VqCosNameValue(VqCosArrayGet(array, 0)), VqAtom(VqPredefinedAtom::DeviceGray));
    }

    // The scratch document is closed like any document, announced to handlers still registered.
    ASSERT_TRUE(app.RegisterNotification(39, nullptr, reinterpret_cast<VqAVNotificationProc>(&OnWillClose), nullptr));
    ASSERT_TRUE(app.RegisterNotification(55, nullptr, reinterpret_cast<VqAVNotificationProc>(&OnDidClose), nullptr));
    ASSERT_EQ(TerminateApp(), 1);
    // An assertion that ends the test, because the lines below index both entries. Exactly two
    // also means that no other document was closed.
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].type, 39);
    EXPECT_EQ(gSeen[1].type, 55);
    EXPECT_EQ(gSeen[0].doc, scratch);
    EXPECT_EQ(gSeen[1].doc, scratch);
    EXPECT_FALSE(CVqPDDocManagement::Instance().IsValidDoc(scratch));
    EXPECT_EQ(app.GetScratchDoc(), nullptr);
    EXPECT_EQ(app.GetScratchCosDoc(), nullptr);
    EXPECT_EQ(app.GetDefaultGState().fillColorSpec.space, nullptr);
    EXPECT_EQ(app.GetDefaultGState().strokeColorSpec.space, nullptr);
}

TEST_F(CoreApp, AnAcquiredScratchDocumentStopsShutdownBeforeAnyManager)
{
    const PDDoc scratch = app.GetScratchDoc();
    // This extra reference is what makes TerminateApp return 0 below.
    ASSERT_TRUE(scratch->IncrementRefCount());
    EXPECT_EQ(TerminateApp(), 0);
    EXPECT_EQ(LastReport(), "Document has been preview acquired, but not released.");
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40030026);
    // The refused shutdown has to leave the library whole: same scratch document, fonts still
    // initialized, notifications still there.
    EXPECT_EQ(app.GetScratchDoc(), scratch);
    EXPECT_TRUE(CVqPDSysFontManagement::Instance().IsInitialized());
    EXPECT_NE(app.GetNotifications(), nullptr);

    // The reference must be given back before the test ends; otherwise the TerminateApp in
    // TearDown would be refused too and the library would stay up for the next test.
    ASSERT_TRUE(scratch->DecrementRefCount());
    EXPECT_EQ(TerminateApp(), 1);
    EXPECT_FALSE(CVqPDDocManagement::Instance().IsValidDoc(scratch));
}

int gCalled = 0;
void Counting(CosObj, ASAtom, ASErrorCode, void*) { ++gCalled; }
// Counts before it raises, so the call shows in gCalled even though the handler does not return
// normally.
void Raising(CosObj, ASAtom, ASErrorCode, void*)
{
    ++gCalled;
    VqRaise(0x40000001);
}

// Does not use the CoreApp fixture, because its first half needs a library that is not running.
TEST(CVqCoreAppNotifications, RaisingNeedsTheRegistryOfARunningLibraryAndNeverLetsTheCoresExceptionOut)
{
    TerminateApp();
    CVqCoreApp& app = CVqCoreApp::Instance();
    const auto counting = reinterpret_cast<VqAVNotificationProc>(&Counting);
    // Merely supplies an address to pass; without a notification manager no handler receives it.
    int page = 0;
    EXPECT_FALSE(app.RaiseNotification(20, &page));
    EXPECT_EQ(LastReport(), "The notification manager was not created.");
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40000002);
    EXPECT_FALSE(app.RegisterNotification(27, nullptr, counting, nullptr));
    EXPECT_EQ(LastReport(), "The notification manager was not created.");

    ASSERT_EQ(InitializeApp(), 1);
    gCalled = 0;
    ASSERT_TRUE(app.RegisterNotification(27, nullptr, counting, nullptr));
    // Registered after Counting under the same type, so one notification has to reach both.
    ASSERT_TRUE(app.RegisterNotification(27, nullptr, reinterpret_cast<VqAVNotificationProc>(&Raising), nullptr));
    CosObj annot;
    // The arguments follow the handlers' parameters: object, atom, error code. The answer is true
    // although Raising raises, and the count of 2 shows that neither handler was skipped.
    EXPECT_TRUE(app.RaiseNotification(27, annot, ASAtom(4), 0));
    EXPECT_EQ(gCalled, 2);
    // A type outside the range is refused with a report of its own, even while the library runs.
    EXPECT_FALSE(app.RaiseNotification(81));
    EXPECT_EQ(LastReport(), "The notification type is out of the range.");
    // Shutdown still succeeds after a handler has raised.
    ASSERT_EQ(TerminateApp(), 1);
}

}  // namespace
