// The error log: each report is appended to the file that the settings value
// "VeltoLog" (core reports) or "PluginLog" (plug-in reports and registered
// codes) names, and nothing is written when the value is absent.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/VqSysSettings.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Points the log settings at files in a temporary folder, makes reports through the tables, and
// compares the whole file with the text Entry builds. The settings live outside the test process's
// own objects, under the key below, so each test writes the values it needs and TearDown deletes
// them. An error window set through LineCapture shows independently of the log that a report was
// made and from which line.
constexpr const char* kKey = "Software\\BOLM PDF\\Velto PDF Professional";

void SetLogValue(const char* name, const std::string& path)
{
    vq::sys::Value value;
    value.type = vq::sys::ValueType::String;
    value.text = path;
    ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kKey, name, value));
}

// Builds the text of one report as the log must hold it, down to the final newline, so that
// entries can be joined to give the contents of a longer file.
std::string Entry(const std::string& message, const std::string& description, const std::string& file,
                  int line, int systemError)
{
    return std::string(30, '=') + "\nError: " + message + "\nInternal description: " + description +
           "\nFile (cpp): " + file + "\nFile (line): " + std::to_string(line) +
           "\nSystem error: " + std::to_string(systemError) + "\n";
}

// Captures the line of the core's own report, which the log must repeat.
struct LineCapture {
    // Stays -1 until a report arrives, so a missing report cannot pass for a real line.
    ASInt32 line = -1;
    // The window holds the object's own address, so the object must stay in place and live until
    // the window is unset.
    ASErrorWindow window{sizeof(ASErrorWindow), &LineCapture::Proc, this};
    static void Proc(const ASErrorReport* r, void* self) { static_cast<LineCapture*>(self)->line = r->line; }
};

class ErrorLog : public vqtest::CoreTablesTest {
protected:
    void TearDown() override
    {
        // The values would otherwise outlast the test, and later reports would go to files in a
        // folder that is gone.
        vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kKey, "VeltoLog");
        vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kKey, "PluginLog");
        vq::hft::VqASSetErrorWindow(nullptr);
    }

    // A core report: a bad parameter of VqASGetErrorString. Returns its line.
    static int CoreReport()
    {
        // The null buffer is what makes the call report and raise. The exception is swallowed
        // because only the report matters here, and the window is unset before capture goes out of
        // scope.
        LineCapture capture;
        vq::hft::VqASSetErrorWindow(&capture.window);
        try {
            vq::hft::VqASGetErrorString(0x40000002, nullptr, 10);
        } catch (const CVqException&) {
        }
        vq::hft::VqASSetErrorWindow(nullptr);
        return capture.line;
    }

    // The code picks the message "Out of memory."; the text given here becomes the description,
    // and 5 the system error.
    static void PluginReport() { vq::hft::VqASReportError("Cannot stamp.", 0x40000002, 5, "Stamps.cpp", 42); }

    vqtest::TempDir dir_{"vq-errlog"};
};

TEST_F(ErrorLog, EachReportGoesToTheFileOfItsValueOnly)
{
    struct Case {
        const char* name;
        bool velto;
        bool plugin;
    } cases[] = {
        {"neither value", false, false},
        {"VeltoLog only", true, false},
        {"PluginLog only", false, true},
        {"both values", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_.path() / c.name;
        fs::create_directories(folder);
        const fs::path velto = folder / "velto.log";
        const fs::path plugin = folder / "plugin.log";
        // Removes what the case before has set, since a case without a value needs it absent, not
        // empty.
        vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kKey, "VeltoLog");
        vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kKey, "PluginLog");
        if (c.velto)
            SetLogValue("VeltoLog", velto.string());
        if (c.plugin)
            SetLogValue("PluginLog", plugin.string());

        // The line is taken from the report itself, so the expected entry stays right when the
        // core source shifts.
        const int line = CoreReport();
        PluginReport();

        const std::string coreEntry = Entry("Bad parameter.", "Bad input param in function VqASGetErrorString.",
                                            "CVqErrorText.cpp", line, 0);
        const std::string pluginEntry = Entry("Out of memory.", "Cannot stamp.", "Stamps.cpp", 42, 5);
        // Each file exists exactly when its value is set, which also shows that a report does not
        // stray into the other log.
        EXPECT_EQ(fs::exists(velto), c.velto);
        EXPECT_EQ(fs::exists(plugin), c.plugin);
        if (c.velto) {
            EXPECT_EQ(vqtest::ReadFile(velto), coreEntry);
        }
        if (c.plugin) {
            EXPECT_EQ(vqtest::ReadFile(plugin), pluginEntry);
        }
        if (!c.velto && !c.plugin) {
            EXPECT_TRUE(fs::is_empty(folder));
        }
    }
}

TEST_F(ErrorLog, ReportsAreAppendedAfterWhatTheFileHolds)
{
    const fs::path log = dir_.path() / "plugin.log";
    // The temporary stream is closed at the end of the statement, so the line is on disk before
    // the first report is appended.
    std::ofstream(log, std::ios::binary) << "earlier line\n";
    SetLogValue("PluginLog", log.string());

    PluginReport();
    // A registered code (system 12) goes to the plug-in log; text and
    // description are written as given, however long.
    const std::string longText(5000, 'x');
    // The accented letters in text and file name, the line -1 and the system error -3 must all
    // reach the log unchanged. The message for this code is "No Error."
    vq::hft::VqASReportError((std::string("Größe ") + longText).c_str(), 0x400C0000, -3, "/plug/ins/Große.cpp", -1);

    EXPECT_EQ(vqtest::ReadFile(log), "earlier line\n" + Entry("Out of memory.", "Cannot stamp.", "Stamps.cpp", 42, 5) +
                                Entry("No Error.", std::string("Größe ") + longText, "/plug/ins/Große.cpp", -1, -3));
}

TEST_F(ErrorLog, AFileThatCannotBeOpenedLosesOnlyTheLogLine)
{
    struct Case {
        const char* name;
        fs::path path;
    } cases[] = {
        {"a folder", dir_.path()},
        {"in a missing folder", dir_.path() / "missing" / "plugin.log"},
        {"empty value", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLogValue("PluginLog", c.path.string());
        // A new capture for each case starts at -1, so the 42 below cannot be left over from the
        // case before.
        LineCapture capture;
        vq::hft::VqASSetErrorWindow(&capture.window);
        vq::hft::VqASReportError("Cannot stamp.", 0x40000002, 5, "Stamps.cpp", 42);
        vq::hft::VqASSetErrorWindow(nullptr);
        EXPECT_EQ(capture.line, 42) << "the report was not made";
        // Logging must not create the missing folder on the way to its file.
        EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
    }
}

}  // namespace
