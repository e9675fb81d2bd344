// The update check against a server of the test on the loopback address:
// the request it sends, how it reads each kind of answer, its time limit,
// the texts it shows, and the schedule that start-up keeps.

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVUpdate.h"
#include "tests/host/HostSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

using vqtest::LocalHttpServer;
constexpr const char* kNamespace = "http://test.invalid/webservices/";

// An answer as the service writes it: a SOAP envelope whose result is in
// the service's own namespace.
std::string Answer(const std::string& available, bool withUrl = true, const std::string& url = "https://example.invalid/get")
{
    std::string result = "<updateavailable>" + available + "</updateavailable>";
    result += "<updatedate>5/4/2007</updatedate><updateversion>5.1.2</updateversion>";
    result += "<updatedetails>Faster saving.\\r\\nFixed printing.</updatedetails>";
    if (withUrl)
        result += "<url>" + url + "</url>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<CheckForUpdateResponse xmlns=\"" +
           std::string(kNamespace) + "\"><CheckForUpdateResult>" + result +
           "</CheckForUpdateResult></CheckForUpdateResponse></soap:Body></soap:Envelope>";
}

UpdateCheckSettings SettingsFor(const LocalHttpServer& server)
{
    UpdateCheckSettings s;
    s.endpoint = server.Url();
    s.serviceNamespace = kNamespace;
    s.scheduledTimeoutMs = 3000;
    s.userTimeoutMs = 3000;
    return s;
}

class UpdateCheck : public testing::Test {
protected:
    // A proxy of the machine must not stand between the test and its server.
    void SetUp() override { setenv("no_proxy", "*", 1); }
    void TearDown() override { unsetenv("no_proxy"); }
};

TEST_F(UpdateCheck, RequestBodyCarriesTheFourVersionNumbersAndNothingElse)
{
    EXPECT_EQ(UpdateChecker::RequestBody({5, 0, 57, 0}, "http://www.veltopdf.com/webservices/"),
              "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
              "<CheckForUpdate xmlns=\"http://www.veltopdf.com/webservices/\">"
              "<sMainNumber>5</sMainNumber><sMinorNumber>0</sMinorNumber><sPatchNumber>57</sPatchNumber>"
              "<sSubPatchNumber>0</sSubPatchNumber></CheckForUpdate></soap:Body></soap:Envelope>");
}

TEST_F(UpdateCheck, SendsASoapPostToTheService)
{
    LocalHttpServer server({200, Answer("false")});
    ASSERT_TRUE(server.Ok());
    UpdateChecker checker(SettingsFor(server));
    ASSERT_TRUE(checker.InitCom());
    ASSERT_TRUE(checker.LoadVersion());
    ASSERT_TRUE(checker.CheckForUpdate(false));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/professional/support/UpdateService/updateservice.asmx");
    EXPECT_EQ(requests[0].headers.at("content-type"), "text/xml");
    EXPECT_EQ(requests[0].headers.at("soapaction"), std::string(kNamespace) + "CheckForUpdate");
    EXPECT_EQ(requests[0].body, UpdateChecker::RequestBody(ReadProgramVersion(), kNamespace));
}

TEST_F(UpdateCheck, ReadsEachKindOfAnswer)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool succeeds;
        bool available;
    };
    const Case cases[] = {
        {"true", 200, Answer("true"), true, true},
        {"TRUE", 200, Answer("TRUE"), true, true},
        {"True is no update", 200, Answer("True"), true, false},
        {"false", 200, Answer("false"), true, false},
        {"false needs no address", 200, Answer("false", false), true, false},
        {"status 500 with the elements", 500, Answer("true"), false, false},
        {"true without an address", 200, Answer("true", false), false, false},
        {"a file address", 200, Answer("true", true, "file:///etc/passwd"), false, false},
        {"a program", 200, Answer("true", true, "/usr/bin/xterm"), false, false},
        {"a script address", 200, Answer("true", true, "javascript:alert(1)"), false, false},
        {"another scheme", 200, Answer("true", true, "ftp://example.invalid/setup"), false, false},
        {"no availability", 200, "<a><updateversion>5.1</updateversion></a>", false, false},
        {"not XML", 200, "<html><body>Service unavailable", false, false},
        {"empty", 200, "", false, false},
    };
    LocalHttpServer server;
    ASSERT_TRUE(server.Ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReply({c.status, c.body});
        UpdateChecker checker(SettingsFor(server));
        ASSERT_TRUE(checker.LoadVersion());
        EXPECT_EQ(static_cast<bool>(checker.CheckForUpdate(false)), c.succeeds);
        if (!c.succeeds)
            continue;
        EXPECT_EQ(checker.ParseAvailable(), c.available);
        std::string version = "untouched", date = "untouched", details = "untouched", url = "untouched";
        EXPECT_EQ(checker.GetUpdateVersion(version), c.available);
        EXPECT_EQ(static_cast<bool>(checker.GetUpdateDate(date)), c.available);
        EXPECT_EQ(checker.GetUpdateDetails(details), c.available);
        EXPECT_EQ(checker.GetUpdateUrl(url), c.available);
        if (c.available) {
            EXPECT_EQ(version, "5.1.2");
            EXPECT_EQ(date, "4-May-2007");
            EXPECT_EQ(details, "Faster saving.\\r\\nFixed printing.");
            EXPECT_EQ(url, "https://example.invalid/get");
        } else {
            EXPECT_EQ(version + date + details + url, "untoucheduntoucheduntoucheduntouched");
        }
    }
}

TEST_F(UpdateCheck, AServerThatNeverAnswersEndsWithinTheTimeLimit)
{
    LocalHttpServer server({200, "", true});
    ASSERT_TRUE(server.Ok());
    UpdateCheckSettings settings = SettingsFor(server);
    settings.scheduledTimeoutMs = 300;
    // A check that took the other time limit, or none, would outlast the
    // test's own time limit.
    settings.userTimeoutMs = 3600000;
    UpdateChecker checker(settings);
    ASSERT_TRUE(checker.LoadVersion());
    EXPECT_FALSE(checker.CheckForUpdate(false));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(UpdateCheck, ProgressStepsAndWrapsRound)
{
    UpdateProgressState state;
    for (int i = 0; i < 3; ++i)
        state.Step(25);
    EXPECT_EQ(state.Position(), 75);
    state.Step(50);
    EXPECT_EQ(state.Position(), 25);
    state.Complete();
    EXPECT_EQ(state.Position(), 100);
}

TEST_F(UpdateCheck, ReleaseDates)
{
    const std::pair<const char*, const char*> cases[] = {
        {"5/4/2007", "4-May-2007"},
        {"12/31/2008", "31-Dec-2008"},
        {"05/04/2007", "04-May-2007"},
        {"13/4/2007", "4-2007"},
        {"0/4/2007", "4-2007"},
        {"May/4/2007", "4-2007"},
        // Not a date: shown as it came.
        {"2007-05-04", "2007-05-04"},
        {"5/4", "5/4"},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UpdateChecker::FormatReleaseDate(in), out) << in;
}

TEST_F(UpdateCheck, DetailsUnescape)
{
    const std::pair<const char*, const char*> cases[] = {
        {"one\\r\\ntwo", "one\r\ntwo"},
        {"a\\nb", "a\nb"},
        {"tab\\there", "tabhere"},
        {"ends in \\", "ends in "},
        {"\\\\", ""},
        {"plain text", "plain text"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UnescapeUpdateDetails(in), out) << in;
}

TEST_F(UpdateCheck, OnlyWebAddressesAreOpened)
{
    for (const char* yes : {"http://example.invalid/", "https://example.invalid/setup.exe", "HTTPS://Example.invalid"})
        EXPECT_TRUE(IsDownloadAddress(yes)) << yes;
    for (const char* no : {"file:///etc/passwd", "/usr/bin/xterm", "xterm", "javascript:alert(1)", "http://",
                           "https:///path", "http://host/a b", "http://host/\n-x", "ftp://host/", "",
                           "--help", "mailto:a@b"})
        EXPECT_FALSE(IsDownloadAddress(no)) << no;
}

TEST_F(UpdateCheck, IntervalLengths)
{
    EXPECT_EQ(UpdateIntervalSeconds(kUpdateDaily), 86400);
    EXPECT_EQ(UpdateIntervalSeconds(kUpdateWeekly), 604800);
    EXPECT_EQ(UpdateIntervalSeconds(kUpdateMonthly), 2592000);
    EXPECT_EQ(UpdateIntervalSeconds(kUpdateNever), 0);
    EXPECT_EQ(UpdateIntervalSeconds(7), 0);
}

// The checks with their windows and the schedule, over the core's
// preference cabs.
class UpdateFlow : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        setenv("no_proxy", "*", 1);
        ASSERT_TRUE(server.Ok());
        app.Preferences().OpenFile((dir.path() / "prefs.cnf").string());
        prefs = app.Preferences().GetSection("kPreferences");
        ASSERT_NE(prefs, nullptr);
        app.UpdateSettings() = SettingsFor(server);
        app.UpdateSettings().clock = [this] { return now; };
    }
    void TearDown() override { unsetenv("no_proxy"); }

    ASInt32 Get(const char* key, ASInt32 missing = -12345) { return vq::hft::VqASCabGetInt(prefs, key, missing); }
    void Put(const char* key, ASInt32 value) { vq::hft::VqASCabPutInt(prefs, key, value); }

    vqtest::TempDir dir{"vqtest-update"};
    LocalHttpServer server{{200, Answer("true")}};
    ASCab prefs = nullptr;
    std::int64_t now = 1'200'000'000;
};

TEST_F(UpdateFlow, ScheduleByInterval)
{
    struct Case {
        const char* name;
        ASInt32 interval;      // -1: not stored
        ASInt32 storedNext;    // -1: not stored
        bool checks;
        ASInt32 next;          // stored afterwards; -12345: not stored
    };
    const ASInt32 t = static_cast<ASInt32>(now);
    const Case cases[] = {
        {"no interval: never", -1, -1, false, -12345},
        {"daily", 0, -1, true, t + 86400},
        {"weekly", 1, -1, true, t + 604800},
        {"monthly is 30 days", 2, -1, true, t + 2592000},
        {"never", 3, -1, false, -12345},
        {"unknown interval: every start", 7, -1, true, t},
        {"next time not yet come", 0, t + 10, false, t + 10},
        {"next time come", 1, t, true, t + 604800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::hft::VqASCabRemove(prefs, kPrefUpdateCheckingInterval);
        vq::hft::VqASCabRemove(prefs, kPrefUpdateNextCheckControl);
        if (c.interval >= 0)
            Put(kPrefUpdateCheckingInterval, c.interval);
        if (c.storedNext >= 0)
            Put(kPrefUpdateNextCheckControl, c.storedNext);
        const std::size_t before = server.Requests().size();
        ui.offers.clear();
        app.ScheduleUpdateCheck();
        EXPECT_EQ(server.Requests().size() - before, c.checks ? 1u : 0u);
        EXPECT_EQ(ui.offers.size(), c.checks ? 1u : 0u);
        EXPECT_EQ(Get(kPrefUpdateNextCheckControl), c.next);
    }
    // A scheduled check shows no progress window.
    EXPECT_EQ(ui.progressWindows, 0);
}

TEST_F(UpdateFlow, TheUserSeesTheOfferOrThatThereIsNone)
{
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), true);
    ASSERT_EQ(ui.offers.size(), 1u);
    EXPECT_EQ(ui.offers[0].version, "5.1.2");
    EXPECT_EQ(ui.offers[0].date, "4-May-2007");
    EXPECT_EQ(ui.offers[0].url, "https://example.invalid/get");
    EXPECT_EQ(ui.progressWindows, 1);
    EXPECT_EQ(ui.progressSteps, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_TRUE(ui.alerts.empty());

    server.SetReply({200, Answer("false")});
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), true);
    EXPECT_EQ(ui.noUpdateShown, 1);
    // On schedule, no update shows nothing.
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), false);
    EXPECT_EQ(ui.noUpdateShown, 1);
    EXPECT_EQ(ui.offers.size(), 1u);
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(UpdateFlow, AFailedCheckAlertsTheUserOnlyWhenTheyAsked)
{
    server.SetReply({500, Answer("true")});
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), false);
    EXPECT_TRUE(ui.alerts.empty());
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), true);
    EXPECT_EQ(ui.alerts, (std::vector<std::string>{"There was a problem connecting to Update Service. Please check "
                                                   "that you're connected to the Internet and try again."}));
    EXPECT_TRUE(ui.offers.empty());
}

TEST_F(UpdateFlow, CancellingTheProgressWindowEndsTheCheckQuietly)
{
    server.SetReply({200, "", true});
    // Uncancelled, the check would wait out the service for longer than the
    // test may run.
    app.UpdateSettings().userTimeoutMs = 3600000;
    ui.cancelAfterPumps = 3;
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), true);
    EXPECT_GE(ui.pumps, 3);
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_TRUE(ui.offers.empty());
    EXPECT_EQ(ui.noUpdateShown, 0);
}

TEST_F(UpdateFlow, TheDontCheckBox)
{
    // Read with the default weekly: clear.
    EXPECT_FALSE(DontCheckForUpdates(prefs));
    Put(kPrefUpdateCheckingInterval, kUpdateWeekly);
    StoreDontCheckForUpdates(prefs, false, now);
    EXPECT_EQ(Get(kPrefUpdateCheckingInterval), kUpdateWeekly);
    EXPECT_EQ(Get(kPrefUpdateNextCheckControl), now + 604800);
    StoreDontCheckForUpdates(prefs, true, now);
    EXPECT_EQ(Get(kPrefUpdateCheckingInterval), kUpdateNever);
    EXPECT_TRUE(DontCheckForUpdates(prefs));
    // Clearing it again asks for checks: weekly, not never.
    StoreDontCheckForUpdates(prefs, false, now + 5);
    EXPECT_EQ(Get(kPrefUpdateCheckingInterval), kUpdateWeekly);
    EXPECT_EQ(Get(kPrefUpdateNextCheckControl), now + 5 + 604800);
    Put(kPrefUpdateCheckingInterval, kUpdateMonthly);
    StoreDontCheckForUpdates(prefs, false, now);
    EXPECT_EQ(Get(kPrefUpdateNextCheckControl), now + 2592000);
}

}  // namespace
