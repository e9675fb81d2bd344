// Error codes and their texts through the tables: raising, the last error,
// VqASGetErrorString, registered texts and the error window.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::CoreTablesTest;
using vqtest::RaisedCode;

// A window that copies every report it receives, and checks that the
// report's pointers are still readable after the call returned.
struct CapturedReport {
    std::string message, description, sourceFile;
    ASErrorCode code;
    ASInt32 systemError;
    ASInt32 line;
    const ASErrorReport* address;
    // Kept beside the copied string so that the text can be read a second time once the reporting
    // call has returned. The copy shows what arrived, the pointer shows how long it lives.
    const char* messagePointer;
};

struct WindowCapture {
    std::vector<CapturedReport> reports;
    // The client data is the address of this very object, so a copied or moved WindowCapture would
    // still collect its reports in the original.
    ASErrorWindow window{sizeof(ASErrorWindow), &WindowCapture::Proc, this};

    static void Proc(const ASErrorReport* r, void* clientData)
    {
        // Proc is static because the window takes a plain function pointer, and the client data is
        // the way back to the object.
        auto* self = static_cast<WindowCapture*>(clientData);
        // Building a std::string from a null pointer is undefined, so this relies on the report
        // carrying empty strings where a caller passed null.
        self->reports.push_back(
            {r->message, r->description, r->sourceFile, r->code, r->systemError, r->line, r, r->message});
    }
};

// Registers a window for the life of one test.
class ScopedErrorWindow {
public:
    // Declare the capture before this object. Locals are destroyed in reverse order, so the window
    // is then switched off while the capture still exists.
    explicit ScopedErrorWindow(WindowCapture& capture) { vq::hft::VqASSetErrorWindow(&capture.window); }
    // Null switches the window off and does not bring back an earlier one, so two of these scopes
    // must not be nested.
    ~ScopedErrorWindow() { vq::hft::VqASSetErrorWindow(nullptr); }
};

using ErrorServices = CoreTablesTest;

TEST_F(ErrorServices, RaiseStoresTheCodeWithoutBits24To27)
{
    // The kept bits are the mask 0xF0FFFFFF: 0x4F010017 loses the F in bits 24 to 27 and becomes
    // 0x40010017.
    struct Case {
        const char* name;
        ASErrorCode raised;
        ASErrorCode expected;
    } cases[] = {
        {"Cos error", 0x40010017, 0x40010017},
        {"bits 24 to 27 dropped", static_cast<ASErrorCode>(0x4F010017), 0x40010017},
        {"warning severity", 0x10080000, 0x10080000},
        {"every kept bit set", static_cast<ASErrorCode>(0xF0FFFFFF), static_cast<ASErrorCode>(0xF0FFFFFF)},
        {"zero", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ASErrorCode caught = RaisedCode([&] { vq::hft::VqASRaiseError(c.raised); });
        EXPECT_EQ(caught, c.expected);
        // The stored code must be masked like the raised one. The rows run in order, so in the
        // zero row the last error has to change from 0xF0FFFFFF to 0, which shows that a raised
        // zero is stored too.
        EXPECT_EQ(vq::hft::VqASGetLastErrorCode(), c.expected);
    }
}

TEST_F(ErrorServices, ReportsDoNotChangeTheLastErrorCode)
{
    // Sets a known last error first. The report below uses a different code, so storing it by
    // mistake would show.
    RaisedCode([] { vq::hft::VqASRaiseError(0x40010017); });
    vq::hft::VqASReportError("not a raise", 0x40000002, 0, "Plugin.cpp", 1);
    EXPECT_EQ(vq::hft::VqASGetLastErrorCode(), 0x40010017);
}

TEST_F(ErrorServices, GetErrorStringCopiesTheTextTerminatedWithinTheBuffer)
{
    struct Case {
        const char* name;
        // Bits 16 to 23 select the system and the low 16 bits the code within it: 0x40010002 is
        // system 1, code 2. The severity in the top four bits plays no part in the lookup.
        ASErrorCode code;
        // The size includes the terminator. "Out of memory." has 14 characters, so 15 bytes hold
        // it all, 14 bytes lose the full stop and 4 bytes leave "Out".
        ASInt32 size;
        const char* expected;  // null: no text, buffer untouched
    } cases[] = {
        {"general system", 0x40000002, 100, "Out of memory."},
        {"bits 24 to 27 ignored", static_cast<ASErrorCode>(0x4F000002), 100, "Out of memory."},
        {"severity does not matter", 0x10000002, 100, "Out of memory."},
        {"cut to 4 bytes", 0x40000002, 4, "Out"},
        {"exact fit", 0x40000002, 15, "Out of memory."},
        {"one byte short", 0x40000002, 14, "Out of memory"},
        {"only the terminator fits", 0x40000002, 1, ""},
        {"Cos system", 0x40010002, 100, "Write error."},
        {"parser text with its percent sign once, as shown", 0x40020001, 100, "File does not begin with '%PDF-'."},
        {"document text with its typo", 0x40030069, 200,
         "The required Crypt Filter is not registed by the security handler plug-in."},
        {"system 5 starts at code 1", 0x40050001, 100, "No error."},
        {"Windows file errors", 0x400D0050, 100, "File already exists."},
        {"last XMP message", 0x40120003, 100, "An internal error occurred while processing XMP metadata."},
        {"registered system, index 0", 0x400C0000, 100, "No Error."},
        {"general code without text", 0x4000000C, 100, nullptr},
        {"gap in the document system", 0x4003003D, 100, nullptr},
        {"system without messages", 0x400E0000, 100, nullptr},
        {"system 5 has no code 0", 0x40050000, 100, nullptr},
        // 0x102 must not borrow the message of system 1, code 2 (id 258).
        {"code above 255", 0x40000102, 100, nullptr},
        {"registered index above 255", 0x400C0100, 100, nullptr},
        {"utility texts are not messages of codes", 0x4046006F, 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[256];
        // The marks make every written byte visible, both in rows without a text and just past the
        // given size.
        std::memset(buffer, '#', sizeof buffer);
        char* result = vq::hft::VqASGetErrorString(c.code, buffer, c.size);
        if (!c.expected) {
            // Even an empty text would have put a terminator in the first byte, so one surviving
            // mark is enough to show that nothing was written.
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(buffer[0], '#');
            continue;
        }
        // Fatal on failure, because a buffer that was not written holds only marks and no
        // terminator, and the string comparison would run off its end.
        ASSERT_EQ(result, buffer);
        EXPECT_STREQ(buffer, c.expected);
        // The largest size in the table is 200, so this index stays inside the 256 bytes.
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer size";
    }
}

TEST_F(ErrorServices, GetErrorStringRefusesAMissingOrEmptyBuffer)
{
    // Seven marks and the terminator fill the array, so it can be compared as a string after each
    // refused call.
    char buffer[8] = "#######";
    struct Case {
        const char* name;
        char* buffer;
        ASInt32 size;
    } cases[] = {
        {"null buffer", nullptr, 100},
        {"size 0", buffer, 0},
        {"negative size", buffer, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, so the count of one report belongs to that row alone.
        WindowCapture capture;
        ScopedErrorWindow window(capture);
        // A refusal is seen twice, as a raise to the caller and as a report to the window.
        EXPECT_EQ(RaisedCode([&] { vq::hft::VqASGetErrorString(0x40000002, c.buffer, c.size); }), 0x40000003);
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_EQ(capture.reports[0].description, "Bad input param in function VqASGetErrorString.");
        EXPECT_EQ(capture.reports[0].message, "Bad parameter.");
        EXPECT_STREQ(buffer, "#######");
    }
}

// Registered texts stay for the life of the library, so every registration of
// this process is made here, in order.
TEST_F(ErrorServices, RegisteredTextsGetIndexesFrom1To255AndThenRaise)
{
    // The refused null text uses up no index: the next registration still gets 1.
    EXPECT_EQ(RaisedCode([] { vq::hft::VqASRegisterErrorString(4, nullptr); }), 0x40000003);

    // The severity goes into the top four bits, the system is 0x0C and the index fills the low
    // bits: severity 4 and index 1 give 0x400C0001.
    const ASErrorCode first = vq::hft::VqASRegisterErrorString(4, "Stamp not found.");
    EXPECT_EQ(first, 0x400C0001);
    // Indexes are shared by all severities, so this one continues with 2 instead of starting again
    // at 1.
    const ASErrorCode second = vq::hft::VqASRegisterErrorString(1, "Stamp is outdated.");
    EXPECT_EQ(second, 0x100C0002);

    char buffer[64];
    ASSERT_NE(vq::hft::VqASGetErrorString(first, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "Stamp not found.");
    // The severity is not part of the index.
    ASSERT_NE(vq::hft::VqASGetErrorString(0x400C0002, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "Stamp is outdated.");
    EXPECT_EQ(vq::hft::VqASGetErrorString(0x400C0003, buffer, sizeof buffer), nullptr);

    // A report of a registered code carries the registered text, one of an
    // unused index none.
    {
        WindowCapture capture;
        ScopedErrorWindow window(capture);
        vq::hft::VqASReportError("plug-in failure", first, 0, "Stamps.cpp", 10);
        // Index 255 is still free here. The loop below registers it, so this check has to come
        // before the loop.
        vq::hft::VqASReportError("plug-in failure", 0x400C00FF, 0, "Stamps.cpp", 11);
        ASSERT_EQ(capture.reports.size(), 2u);
        EXPECT_EQ(capture.reports[0].message, "Stamp not found.");
        EXPECT_EQ(capture.reports[1].message, "");
    }

    ASErrorCode last = 0;
    // Indexes 1 and 2 were taken above, so the loop starts at 3 and fills the rest up to 255.
    for (int index = 3; index <= 255; ++index)
        last = vq::hft::VqASRegisterErrorString(4, ("text " + std::to_string(index)).c_str());
    EXPECT_EQ(last, 0x400C00FF);
    // The string passed in was a temporary that is gone by now, so reading it back shows that the
    // library does not depend on the caller's memory.
    ASSERT_NE(vq::hft::VqASGetErrorString(last, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "text 255");

    WindowCapture capture;
    ScopedErrorWindow window(capture);
    // This would be index 256. It raises, sets the last error and sends one report, each with the
    // same code.
    EXPECT_EQ(RaisedCode([] { vq::hft::VqASRegisterErrorString(4, "one too many"); }), 0x40000001);
    EXPECT_EQ(vq::hft::VqASGetLastErrorCode(), 0x40000001);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].description, "Cannot registred more errors.");
    EXPECT_EQ(capture.reports[0].code, 0x40000001);
    // The earlier texts are untouched by the refused registration.
    ASSERT_NE(vq::hft::VqASGetErrorString(first, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "Stamp not found.");
}

TEST_F(ErrorServices, ErrorWindowReceivesEachReportAsAPlainRecordThatStaysValid)
{
    WindowCapture capture;
    {
        ScopedErrorWindow window(capture);
        vq::hft::VqASReportError("Cannot stamp page 3.", 0x40010002, 5, "/src/plugins/Stamps.cpp", 77);
        // Null pointers arrive as empty strings. The code has no text either, so the message is
        // empty as well.
        vq::hft::VqASReportError(nullptr, 0x4000000C, 0, nullptr, 0);
        // A core report: its source is the file name of the reporting source.
        RaisedCode([] { vq::hft::VqASGetErrorString(1, nullptr, 0); });
    }
    // The window is off by now, so everything below reads what was kept after the reporting calls
    // returned. Fatal, because the next lines index the reports.
    ASSERT_EQ(capture.reports.size(), 3u);

    const CapturedReport& plugin = capture.reports[0];
    EXPECT_EQ(plugin.message, "Write error.");
    EXPECT_EQ(plugin.description, "Cannot stamp page 3.");
    EXPECT_EQ(plugin.code, 0x40010002);
    EXPECT_EQ(plugin.systemError, 5);
    // A caller's path is passed on whole, while the core report further down carries a bare file
    // name.
    EXPECT_EQ(plugin.sourceFile, "/src/plugins/Stamps.cpp");
    EXPECT_EQ(plugin.line, 77);
    // The texts live as long as the list of reports, not only during the call.
    EXPECT_STREQ(plugin.messagePointer, "Write error.");

    const CapturedReport& empty = capture.reports[1];
    EXPECT_EQ(empty.message, "");
    EXPECT_EQ(empty.description, "");
    EXPECT_EQ(empty.sourceFile, "");

    const CapturedReport& core = capture.reports[2];
    EXPECT_EQ(core.code, 0x40000003);
    EXPECT_EQ(core.sourceFile, "CVqErrorText.cpp");
    // Only the sign is checked, since the exact line moves with each edit of the reporting source.
    EXPECT_GT(core.line, 0);

    // Switched off: no further calls.
    vq::hft::VqASReportError("unseen", 0x40000001, 0, "Plugin.cpp", 1);
    EXPECT_EQ(capture.reports.size(), 3u);
}

TEST_F(ErrorServices, ErrorWindowRecordOfAnotherSizeIsRefused)
{
    WindowCapture capture;
    // Both copies keep the client data of the capture, so a record of the wrong size that was
    // accepted would leave its report there.
    ASErrorWindow wrongSize = capture.window;
    wrongSize.size = sizeof(ASErrorWindow) - 8;
    // The size is right in this copy, so only the missing procedure can be the reason for its
    // refusal.
    ASErrorWindow noProc = capture.window;
    noProc.proc = nullptr;
    for (ASErrorWindow* w : {&wrongSize, &noProc}) {
        EXPECT_EQ(RaisedCode([&] { vq::hft::VqASSetErrorWindow(w); }), 0x40000003);
        vq::hft::VqASReportError("not sent", 0x40000001, 0, "Plugin.cpp", 1);
    }
    EXPECT_TRUE(capture.reports.empty());
}

}  // namespace
