// Reports in the core's error list: what each record holds, how reports
// chain through ReportPrevious and RaiseLast, and what the error window sees.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vqtest::RaisedCode;

TEST(CVqLibError, RecordKeepsTheFullCodeAndItsKind)
{
    struct Case {
        const char* name;
        ASErrorCode code;
        ASUns32 kind;
        const char* message;
    } cases[] = {
        {"severity 0 is a warning", 0x00000002, 2, "Out of memory."},
        {"severity 1 is a warning", 0x10080000, 2, "No error."},
        {"severity 2 is an error", 0x20010001, 1, "Read error."},
        {"core error", 0x40000003, 1, "Bad parameter."},
        {"bits 24 to 27 kept in the record", static_cast<ASErrorCode>(0x4F010017), 1,
         "Desired operation cannot be performed on this object."},
        {"placeholder left in place", 0x4003001E, 1, "The font '%s' contains bad /Flags."},
        {"code without message", 0x4000000C, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ASInt32 before = CVqLibError::EntryCount();
        CVqLibError::Report("description", c.code, 7, "/work/core/as/CVqSomething.cpp", 12);
        EXPECT_EQ(CVqLibError::EntryCount(), before + 1);
        const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Code(), c.code);
        EXPECT_EQ(last->Kind(), c.kind);
        EXPECT_EQ(last->Message(), c.message);
        EXPECT_EQ(last->MessageId(), ((static_cast<ASUns32>(c.code) >> 16) & 0xFF) * 256 + (c.code & 0xFFFF));
        EXPECT_EQ(last->SystemError(), 7);
        EXPECT_EQ(last->Description(), "description");
        EXPECT_EQ(last->SourceFile(), "CVqSomething.cpp");
        EXPECT_EQ(last->Line(), 12);
        EXPECT_EQ(last->mNested, nullptr);
        // It is the list's last entry, not a copy of it.
        EXPECT_EQ(static_cast<const CBPErrorData*>(last), gBPErrors.GetLast());
    }
}

TEST(CVqLibError, MessageTableIsTheStoreTextOfTheCore)
{
    // The utility store formats what it loads; the core's messages reach it by id.
    ASSERT_NE(BPLoadString(0x0102), nullptr);
    EXPECT_STREQ(BPLoadString(0x0102), "Write error.");
    EXPECT_STREQ(BPLoadString(18055), "Cannot read data from binary file.");
}

TEST(CVqLibError, ReportPreviousCarriesTheCalleesCodeAndSystemError)
{
    CVqLibError::Report("Cannot read object 12.", 0x40020017, 30, __FILE__, __LINE__);
    VQ_REPORT_PREVIOUS("Cannot load page, due the preview error.");
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Code(), 0x40020017);
    EXPECT_EQ(last->SystemError(), 30);
    EXPECT_EQ(last->Message(), "Error reading object.");
    EXPECT_EQ(last->Description(), "Cannot load page, due the preview error.");
    EXPECT_EQ(last->SourceFile(), "CVqLibErrorTest.cpp");
    // The service then raises the code of the first failure.
    EXPECT_EQ(RaisedCode([] { CVqLibError::RaiseLast(); }), 0x40020017);
    EXPECT_EQ(VqASGetLastErrorCode(), 0x40020017);
}

TEST(CVqLibError, PlainUtilityEntryIsNotTakenForAReport)
{
    // The core's utility functions store plain entries in the same list; they
    // have no code, so what follows them is a general failure with their
    // system error.
    CVqLibError::Report("earlier", 0x40010001, 0, __FILE__, __LINE__);
    gBPErrors.StoreErrorCode(5, 18055);
    EXPECT_EQ(CVqLibError::GetLastErrorData(), nullptr);
    EXPECT_EQ(RaisedCode([] { CVqLibError::RaiseLast(); }), 0x40000001);

    gBPErrors.StoreErrorCode(32, 18055);
    VQ_REPORT_PREVIOUS("Cannot read stream, due the preview error.");
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Code(), 0x40000001);
    EXPECT_EQ(last->SystemError(), 32);
}

struct WindowLog {
    std::vector<ASInt32> countsDuringCall;
    std::vector<std::string> descriptions;
    ASErrorWindow window{sizeof(ASErrorWindow), &WindowLog::Proc, this};
    static void Proc(const ASErrorReport* r, void* self)
    {
        auto* log = static_cast<WindowLog*>(self);
        log->countsDuringCall.push_back(CVqLibError::EntryCount());
        log->descriptions.push_back(r->description);
    }
};

TEST(CVqLibError, WindowSeesTheReportBeforeTheListGrows)
{
    WindowLog log;
    VqASSetErrorWindow(&log.window);
    const ASInt32 before = CVqLibError::EntryCount();
    VQ_REPORT("first", 0x40000001, 0);
    VQ_REPORT("second", 0x10000001, 0);
    VqASSetErrorWindow(nullptr);
    EXPECT_EQ(CVqLibError::EntryCount(), before + 2);
    EXPECT_EQ(log.countsDuringCall, (std::vector<ASInt32>{before, before + 1}));
    EXPECT_EQ(log.descriptions, (std::vector<std::string>{"first", "second"}));
}

TEST(CVqLibError, WindowThatThrowsDoesNotLoseTheReport)
{
    ASErrorWindow window{sizeof(ASErrorWindow), [](const ASErrorReport*, void*) { throw 1; }, nullptr};
    VqASSetErrorWindow(&window);
    const ASInt32 before = CVqLibError::EntryCount();
    VQ_REPORT("kept", 0x40000001, 0);
    VqASSetErrorWindow(nullptr);
    EXPECT_EQ(CVqLibError::EntryCount(), before + 1);
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "kept");
}

TEST(CVqLibError, RegisteredCodesOfTheCoreGoToThePluginLog)
{
    constexpr const char* kKey = "Software\\BOLM PDF\\Velto PDF Professional";
    vqtest::TempDir dir("vq-errlog");
    vq::sys::Value value;
    value.text = (dir.path() / "plugin.log").string();
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kKey, "PluginLog", value));
    value.text = (dir.path() / "velto.log").string();
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kKey, "VeltoLog", value));

    CVqLibError::Report("registered", 0x400C0000, 0, "CVqSomething.cpp", 3);
    CVqLibError::Report("core", 0x40000000, 0, "CVqSomething.cpp", 4);

    vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kKey, "PluginLog");
    vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kKey, "VeltoLog");
    const std::string rule(30, '=');
    EXPECT_EQ(vqtest::ReadFile(dir.path() / "plugin.log"),
              rule + "\nError: No Error.\nInternal description: registered\nFile (cpp): CVqSomething.cpp\n"
                     "File (line): 3\nSystem error: 0\n");
    EXPECT_EQ(vqtest::ReadFile(dir.path() / "velto.log"),
              rule + "\nError: No error.\nInternal description: core\nFile (cpp): CVqSomething.cpp\n"
                     "File (line): 4\nSystem error: 0\n");
}

// A damaged document raises reports by the thousand: the log's place is read
// from the settings once, and again only after the settings file changed,
// through this process's own writes or another's.
TEST(CVqLibError, ReportsReadTheSettingsOnlyAfterTheyChange)
{
    constexpr const char* kKey = "Software\\BOLM PDF\\Velto PDF Professional";
    vqtest::TempDir dir("vq-errlog");
    vq::sys::Value value;
    value.text = (dir.path() / "first.log").string();
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kKey, "VeltoLog", value));
    const auto records = [&](const char* name) {
        const std::string text = vqtest::ReadFile(dir.path() / name);
        std::size_t n = 0;
        for (std::size_t at = text.find("Error:"); at != std::string::npos; at = text.find("Error:", at + 1))
            ++n;
        return n;
    };

    const std::uint64_t before = vq::sys::HiveLoads();
    for (int i = 0; i < 500; ++i)
        CVqLibError::Report("many", 0x40000000, 0, "CVqSomething.cpp", i);
    EXPECT_LE(vq::sys::HiveLoads() - before, 2u);
    EXPECT_EQ(records("first.log"), 500u);

    // Written here: the next report goes to the new file.
    value.text = (dir.path() / "second.log").string();
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kKey, "VeltoLog", value));
    CVqLibError::Report("after a write", 0x40000000, 0, "CVqSomething.cpp", 1);
    EXPECT_EQ(records("second.log"), 1u);

    // Replaced by another program (as the settings are written: a new file
    // renamed over the old one), the same length of text.
    const std::string file = vq::sys::SettingsFile(vq::sys::Hive::CurrentUser);
    std::string text = vqtest::ReadFile(file);
    const std::size_t at = text.find("second.log");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 10, "third.log_");
    {
        std::ofstream out(file + ".other", std::ios::binary);
        out << text;
    }
    ASSERT_EQ(std::rename((file + ".other").c_str(), file.c_str()), 0);
    CVqLibError::Report("after another's write", 0x40000000, 0, "CVqSomething.cpp", 2);
    EXPECT_EQ(records("third.log_"), 1u);
    EXPECT_EQ(records("second.log"), 1u);

    vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kKey, "VeltoLog");
}

TEST(CVqLibError, ShutdownEmptiesTheListAndKeepsRegisteredTexts)
{
    TerminateApp();
    ASSERT_EQ(InitializeApp(), 1);
    const ASErrorCode registered = VqASRegisterErrorString(4, "kept until unload");
    VQ_REPORT("gone at shutdown", 0x40000001, 0);
    ASSERT_GT(CVqLibError::EntryCount(), 0);
    ASSERT_EQ(TerminateApp(), 1);
    EXPECT_EQ(CVqLibError::EntryCount(), 0);
    EXPECT_EQ(CVqLibError::GetLastErrorData(), nullptr);
    char buffer[32];
    ASSERT_NE(VqASGetErrorString(registered, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "kept until unload");
    // Reporting does not depend on start-up.
    VQ_REPORT("after shutdown", 0x40000001, 0);
    EXPECT_EQ(CVqLibError::EntryCount(), 1);
}

}  // namespace
