// The diagnostic log: its settings repaired to their defaults, the entry
// format, passwords masked and long entries kept or cut, never overrun.

#include <regex>

#include "formfiller/app/CMyCommandLineInfo.h"
#include "tests/formwise/FormwiseSupport.h"

namespace {

using formwisetest::FormwiseTest;
using vq::sys::Hive;
using vq::sys::Value;
using vq::sys::ValueType;

// Sets only the type and the number that goes with it. The comparison at the end of the settings
// test therefore picks the field to compare by type.
Value Dword(ASUns32 n)
{
    Value v;
    v.type = ValueType::Dword;
    v.number = n;
    return v;
}

Value Text(const std::string& s)
{
    Value v;
    v.type = ValueType::String;
    v.text = s;
    return v;
}

// Each case stores its values under a cleared key and lets a fresh log read them. It then checks
// both what the log reports and what the registry holds, since a repair has to be written back as
// well as used.
TEST_F(FormwiseTest, LogSettingsAreRepairedToTheirDefaults)
{
    const std::string key = CFormwiseLog::kLoggingKey;
    const std::string custom = (dir.path() / "my.log").string();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Value>> stored;  // nothing: no key at all
        // An int, not a bool, because the stored number is reported unchanged: Enabled 2 comes
        // back as 2, not 1.
        int enabled, dump;
        std::string path;  // "" for the default
        // Only the values listed here are checked. An empty text stands for the path the log
        // settled on, which in these cases is the default.
        std::vector<std::pair<const char*, Value>> after;
    };
    // The slash makes this one character longer than the buffer, so it stays too long if the
    // buffer size changes.
    const std::string tooLong = "/" + std::string(CFormwiseLog::kPathBufferBytes, 'p');
    const Case cases[] = {
        {"no key: made with the defaults", {}, 0, 0, "", {{"Enabled", Dword(0)}, {"ToolNameDump", Dword(0)}, {"LogPathname", Text("")}}},
        {"Enabled of the wrong type", {{"Enabled", Text("1")}, {"ToolNameDump", Dword(1)}, {"LogPathname", Text(custom)}}, 0, 1, custom,
         {{"Enabled", Dword(0)}}},
        {"any nonzero Enabled is on", {{"Enabled", Dword(2)}, {"ToolNameDump", Dword(0)}, {"LogPathname", Text(custom)}}, 2, 0, custom, {}},
        {"LogPathname too long", {{"Enabled", Dword(1)}, {"ToolNameDump", Dword(0)}, {"LogPathname", Text(tooLong)}}, 1, 0, "",
         {{"LogPathname", Text("")}}},
        {"LogPathname of the wrong type", {{"Enabled", Dword(1)}, {"LogPathname", Dword(7)}}, 1, 0, "",
         {{"LogPathname", Text("")}, {"ToolNameDump", Dword(0)}}},
        {"missing values written back", {{"Enabled", Dword(1)}}, 1, 0, "", {{"ToolNameDump", Dword(0)}, {"LogPathname", Text("")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Values stored or repaired by one case would otherwise fill in for those the next case
        // leaves out.
        vq::sys::DeleteKey(Hive::CurrentUser, "Software\\BOLM PDF");
        for (const auto& [name, value] : c.stored)
            ASSERT_TRUE(vq::sys::WriteValue(Hive::CurrentUser, key, name, value));
        CFormwiseLog log;
        log.ReadSettings();
        EXPECT_EQ(log.IsLogEnabled(), c.enabled);
        EXPECT_EQ(log.IsToolNameDumpOn(), c.dump);
        const std::string path = c.path.empty() ? CFormwiseLog::DefaultLogPath() : c.path;
        EXPECT_EQ(log.LogPath(), path);
        for (const auto& [name, value] : c.after) {
            SCOPED_TRACE(name);
            Value now;
            ASSERT_TRUE(vq::sys::ReadValue(Hive::CurrentUser, key, name, now));
            EXPECT_EQ(now.type, value.type);
            if (value.type == ValueType::Dword)
                EXPECT_EQ(now.number, value.number);
            else
                EXPECT_EQ(now.text, value.text.empty() ? path : value.text);
        }
    }
    EXPECT_EQ(CFormwiseLog::DefaultLogPath(), LogFile().string());
    // No entry is written in this test, so even the cases with Enabled set to 1 and the default
    // path must leave no file: reading the settings does not create it.
    EXPECT_FALSE(std::filesystem::exists(LogFile())) << "a log was written while logging was off";
}

TEST_F(FormwiseTest, LogEntriesHaveTheirFixedShape)
{
    // Has to come before ReadSettings, which is where the log object picks up its settings.
    EnableLog();
    CFormwiseLog log;
    log.ReadSettings();
    log.Write(CFormwiseLog::kAppSource, 457, "--->InitInstance()");
    log.Write("/any/folder/MainFrm.cpp", 553, " ... >> pipe in File: %s", "/a.pdf");
    log.Write(CFormwiseLog::kAppSource, 7, "%d%%", 100);
    // The folder is dropped and the name padded so that line numbers start in one column: 20
    // characters and 6 spaces, or 12 and 14. The whole text must match, so an extra entry fails
    // too.
    const std::regex shape(
        "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d - TSFormFillerMDI\\.cpp:      457 - --->InitInstance\\(\\)\n"
        "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d - MainFrm\\.cpp:              553 -  \\.\\.\\. >> pipe in File: /a\\.pdf\n"
        "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d - TSFormFillerMDI\\.cpp:      7 - 100%\n");
    EXPECT_TRUE(std::regex_match(LogText(), shape)) << LogText();
}

TEST_F(FormwiseTest, PasswordsNeverReachTheLog)
{
    EnableLog();
    CFormwiseLog log;
    log.ReadSettings();
    std::vector<PendingOpen> pending;
    // A dashed argument is the password of the file before it, so s3cr3t goes to a.pdf. The first
    // has no file before it, yet must be masked as well.
    CMyCommandLineInfo(pending, log).ParseArguments({"-before", "/f/a.pdf", "-s3cr3t", "/f/b.pdf", "-with blank"});
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].password, "s3cr3t");
    const std::string text = LogText();
    // Searched without the dash, so a password is found whether or not its dash was logged.
    for (const char* secret : {"before", "s3cr3t", "with blank"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("--->CMyCommandLineInfo::ParseParam( ********, 1, 0 )"), std::string::npos) << text;
    EXPECT_NE(text.find("GotPassord: '********'"), std::string::npos) << text;
    EXPECT_NE(text.find("--->CMyCommandLineInfo::ParseParam( /f/a.pdf, 0, 0 )"), std::string::npos) << text;
}

TEST_F(FormwiseTest, LongEntriesAreWrittenWholeOrCutWithAMark)
{
    EnableLog();
    CFormwiseLog log;
    log.ReadSettings();
    const std::string path = "/" + std::string(10000, 'q') + ".pdf";
    std::vector<PendingOpen> pending;
    CMyCommandLineInfo(pending, log).ParseArguments({path});
    // The closing quote and newline are part of the search, so a path of 10005 characters cut
    // anywhere would not be found.
    EXPECT_NE(LogText().find("       path : '" + path + "'\n"), std::string::npos);

    const std::string huge(CFormwiseLog::kMaxEntryBytes * 2, 'h');
    const std::string entry = CFormwiseLog::FormatEntry(CFormwiseLog::kAppSource, 596, huge);
    // The limit covers the whole entry, with its prefix, mark and newline, not just the message.
    EXPECT_EQ(entry.size(), CFormwiseLog::kMaxEntryBytes);
    // Seven bytes are a six-character mark and the newline; a mark of another length needs this
    // number changed.
    EXPECT_EQ(entry.substr(entry.size() - 7), std::string(CFormwiseLog::kCutMark) + "\n");
}

}  // namespace
