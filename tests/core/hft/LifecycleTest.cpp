// InitializeApp and TerminateApp: their results when repeated, what a
// restart resets, and services called before the library was ever started.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace vq::hft;

// These tests stop and restart the one library that other tests share, so each must hand it back
// running. TearDown ignores what terminate returns, since a test may already have stopped the
// library, and then insists that a fresh start returns 1. FreshCore instead loads a second,
// unstarted copy and points the service calls at it for as long as the object lives. Most checks
// pair a service's result with the report that ReportCapture saw.
class Lifecycle : public vqtest::CoreTablesTest {
protected:
    // Leaves the library started, as the fixture found it.
    void TearDown() override
    {
        auto& lib = vqtest::CoreLibrary::Get();
        lib.terminate();
        lib.terminate();
        ASSERT_EQ(lib.initialize(), 1);
    }
};

void Handler(void*, void*) {}
// The handler does nothing: the tests need its address only, as a part of each registration.
const auto kProc = reinterpret_cast<VqAVNotificationProc>(&Handler);

// True only for a CVqException with exactly this code. A call that returns, or raises another
// code, gives false, and an exception of another type passes through to the test.
bool Raises(const std::function<void()>& call, ASErrorCode code)
{
    try {
        call();
    } catch (const CVqException& e) {
        return e.Code() == code;
    }
    return false;
}

TEST_F(Lifecycle, ASecondStartUpReturns0AndLeavesTheRunningLibraryAsItWas)
{
    auto& lib = vqtest::CoreLibrary::Get();
    // An atom, a heap block and a registration are set up first, so that each can be checked after
    // the refused start.
    const ASAtom atom = VqASAtomFromString("VeltoMadeInTheFirstRun");
    ASSERT_NE(atom, ASAtomNull);
    void* block = VqASMemAlloc(64);
    ASSERT_NE(block, nullptr);
    int owner = 0;
    ASSERT_EQ(VqAVAppRegisterNotification(20, &owner, kProc, nullptr), 1);

    {
        vqtest::ReportCapture capture;
        EXPECT_EQ(lib.initialize(), 0);
        EXPECT_TRUE(capture.Saw("Heap was previously created.", 0x40000001));
    }
    EXPECT_EQ(VqASAtomFromString("VeltoMadeInTheFirstRun"), atom);
    EXPECT_EQ(VqASAtomFromString("Type"), 1);
    EXPECT_EQ(VqASMemFree(block), 1);
    // Registering the same handler again is refused as a duplicate, which shows that the first
    // registration outlived the refused start.
    EXPECT_TRUE(Raises([&] { VqAVAppRegisterNotification(20, &owner, kProc, nullptr); }, 0x40000001));

    // A restart: atoms count from 1 again and no registration is left.
    ASSERT_EQ(lib.terminate(), 1);
    ASSERT_EQ(lib.initialize(), 1);
    ASAtom found = 0;
    EXPECT_FALSE(VqASAtomExistsForString("VeltoMadeInTheFirstRun", &found));
    EXPECT_EQ(VqASAtomFromString("Type"), 1);
    EXPECT_EQ(VqASAtomFromString("ToUnicode"), 185);
    // The first new name after a start follows ToUnicode at 185 and so gets 186. A name left over
    // from the first run would push it higher.
    EXPECT_EQ(VqASAtomFromString("VeltoMadeInTheSecondRun"), 186);
    // The same arguments that raised before the restart are accepted now, so the registry did
    // start empty.
    EXPECT_EQ(VqAVAppRegisterNotification(20, &owner, kProc, nullptr), 1);
    EXPECT_EQ(VqAVAppUnregisterNotification(20, &owner, kProc, nullptr), 1);
}

TEST_F(Lifecycle, ASecondShutdownStopsAtTheSystemFontsAndReturns0)
{
    auto& lib = vqtest::CoreLibrary::Get();
    ASSERT_EQ(lib.terminate(), 1);
    vqtest::ReportCapture capture;
    EXPECT_EQ(lib.terminate(), 0);
    // Stops the test when nothing was reported, because front() on an empty list is undefined.
    ASSERT_FALSE(capture.reports().empty());
    EXPECT_EQ(capture.reports().front().description, "Font manager was not created preview.");
    EXPECT_EQ(capture.reports().front().code, 0x40000001);
    // Stopped at the first manager that was not running: nothing later was asked.
    EXPECT_EQ(capture.reports().size(), 1u);
    ASSERT_EQ(lib.initialize(), 1);
}

TEST_F(Lifecycle, ADocumentOpenAcrossARestartStaysRegistered)
{
    auto& lib = vqtest::CoreLibrary::Get();
    const PDDoc doc = VqPDDocCreate();
    ASSERT_NE(doc, nullptr);
    const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
    ASSERT_NE(cosDoc, nullptr);
    ASSERT_EQ(lib.terminate(), 1);
    ASSERT_EQ(lib.initialize(), 1);
    EXPECT_EQ(VqPDDocGetCosDoc(doc), cosDoc);
    // Closing, not the restart, ends the registration: from here on both services refuse the
    // handle.
    VqPDDocClose(doc);

    vqtest::ReportCapture capture;
    EXPECT_TRUE(Raises([&] { VqPDDocGetCosDoc(doc); }, 0x40000003));
    EXPECT_TRUE(Raises([&] { VqPDDocClose(doc); }, 0x40000003));
    EXPECT_TRUE(capture.Saw("Bad input param in function VqPDDocGetCosDoc.", 0x40000003));
    EXPECT_TRUE(capture.Saw("Bad input param in function VqPDDocClose.", 0x40000003));
}

// A copy of the library that no one has started: the loader maps a file only
// once, so the copy is loaded from a file of its own.
class FreshCore {
public:
    // Handle and entry points stay null when loading fails, so a test checks handle() before it
    // calls anything.
    FreshCore() : dir_("vqtest-fresh-core")
    {
        const auto copy = dir_.path() / "libvpdf.so";
        std::filesystem::copy_file(std::string(VQ_TEST_BIN_DIR) + "/libvpdf.so", copy);
        // RTLD_LOCAL keeps the copy's symbols out of the lookup for libraries loaded later; dlsym
        // on this handle finds the copy's own entry points.
        handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            return;
        initialize = reinterpret_cast<InitializeAppProc>(dlsym(handle_, "InitializeApp"));
        terminate = reinterpret_cast<TerminateAppProc>(dlsym(handle_, "TerminateApp"));
        auto provide = reinterpret_cast<ProvideCoreHFTProc>(dlsym(handle_, "ProvideCoreHFT"));
        // The tables can be fetched before InitializeApp has run, which is what lets a test call
        // services of an unstarted library.
        if (provide)
            vq::hft::Bind(provide());
    }
    // Calls go to the started library again; the copy stays loaded, as modules do.
    ~FreshCore() { vq::hft::Bind(vqtest::CoreLibrary::Get().base()); }

    void* handle() const { return handle_; }
    InitializeAppProc initialize = nullptr;
    TerminateAppProc terminate = nullptr;

private:
    vqtest::TempDir dir_;
    void* handle_ = nullptr;
};

TEST(LifecycleBeforeStartUp, ServicesFailWithTheirManagersReportsWithoutCrashing)
{
    FreshCore core;
    ASSERT_NE(core.handle(), nullptr) << dlerror();
    int owner = 0;
    // Services fail in different ways, by null, no atom, empty text or a raise, so each row brings
    // its own check.
    struct Case {
        const char* name;
        std::function<bool()> failsAsSpecified;
        const char* report;
        ASErrorCode code;
    } cases[] = {
        {"VqASMemAlloc gives null", [] { return VqASMemAlloc(16) == nullptr; }, "Heap was not previously created.",
         0x40000001},
        {"VqASAtomFromString gives no atom", [] { return VqASAtomFromString("Type") == ASAtomNull; },
         "Heap was not previously created.", 0x40000001},
        {"VqASAtomGetString gives the empty text", [] { return std::string(VqASAtomGetString(1)).empty(); },
         "Heap was not previously created.", 0x40000001},
        {"VqAVAppRegisterNotification raises",
         [&] { return Raises([&] { VqAVAppRegisterNotification(20, &owner, kProc, nullptr); }, 0x40000002); },
         "The notification manager was not created.", 0x40000002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three rows expect the same report. A new capture for each row keeps an earlier report
        // from satisfying a later one.
        vqtest::ReportCapture capture;
        EXPECT_TRUE(c.failsAsSpecified());
        EXPECT_TRUE(capture.Saw(c.report, c.code));
    }

    // The copy then starts and stops as any run does.
    ASSERT_EQ(core.initialize(), 1);
    EXPECT_EQ(VqASAtomFromString("Type"), 1);
    EXPECT_EQ(VqAVAppRegisterNotification(20, &owner, kProc, nullptr), 1);
    // Stops the copy while calls are still bound to it; the destructor of core then binds them to
    // the shared library again.
    EXPECT_EQ(core.terminate(), 1);
}

}  // namespace
