#pragma once
// The update check: one SOAP request over HTTP asks the update service
// whether a newer version of the program exists, and five values are read
// from its answer. Start-up runs the check on the schedule the preferences
// keep; the help command runs it when the user asks. The windows (progress,
// offer, no update) are reached through CVqAVAppUi, so all of this runs
// without windows in tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/hft/VqTypes.h"
#include "host/app/CVqAVVersion.h"
#include "platform/net/VqNetHttp.h"

class CVqAVAppUi;

inline constexpr const char* kPrefUpdateCheckingInterval = "kPrefUpdateCheckingInterval";
inline constexpr const char* kPrefUpdateNextCheckControl = "kPrefUpdateNextCheckControl";

// Values of "kPrefUpdateCheckingInterval".
enum UpdateInterval : ASInt32 { kUpdateDaily = 0, kUpdateWeekly = 1, kUpdateMonthly = 2, kUpdateNever = 3 };

// Seconds from one check to the next: a day, a week, 30 days; 0 for never
// and for any other value. Every place that computes a next check time
// (start-up, the update dialog, the preferences panel) uses this.
ASInt32 UpdateIntervalSeconds(ASInt32 interval);
// A time as the preferences keep it: a 32-bit number, held to its range.
ASInt32 StoredUpdateTime(std::int64_t seconds);

// The service the program asks.
inline constexpr const char* kUpdateServiceEndpoint =
    "https://www.veltopdf.com/professional/support/UpdateService/updateservice.asmx";
inline constexpr const char* kUpdateServiceNamespace = "http://www.veltopdf.com/webservices/";

using UpdateTransport = std::function<bool(const vq::net::HttpRequest&, vq::net::HttpReply&)>;
// Seconds since 1 January 1970 UTC.
using UpdateClock = std::function<std::int64_t()>;

struct UpdateCheckSettings {
    std::string endpoint = kUpdateServiceEndpoint;
    std::string serviceNamespace = kUpdateServiceNamespace;
    // A check on schedule runs inside start-up: a service that does not
    // answer may hold start-up no longer than this.
    int scheduledTimeoutMs = 4000;
    // A check the user asked for shows its progress and can be cancelled.
    int userTimeoutMs = 30000;
    UpdateTransport transport;  // empty: vq::net::HttpSend
    UpdateClock clock;          // empty: the system's clock

    std::int64_t Now() const;
};

// What the service offers.
struct UpdateOffer {
    std::string version;
    std::string date;  // as shown: "4-May-2007"
    std::string details;
    std::string url;
};

// The progress window of a check the user asked for.
class UpdateProgressWindow {
public:
    virtual ~UpdateProgressWindow() = default;
    virtual void StepProgress(int n) = 0;
    virtual void CompleteProgress() = 0;
    // False once the user cancelled.
    virtual bool IsGoingOn() const = 0;
    // Handles the window's own events (painting, Cancel) while the request
    // waits for its answer.
    virtual void Pump() {}
};

// The progress bar's position, 0 to 100: a step that goes past 100 goes
// round (75 + 50 gives 25), as the check only ever shows that it is busy.
class UpdateProgressState {
public:
    void Step(int n);
    void Complete() { mPosition = 100; }
    int Position() const { return mPosition; }

private:
    int mPosition = 0;
};

class UpdateChecker {
public:
    explicit UpdateChecker(UpdateCheckSettings settings = {});

    // Starts the HTTP layer for the process.
    bool InitCom();
    // The installed version's four numbers.
    bool ReadModuleVersion();
    bool LoadVersion() { return ReadModuleVersion(); }
    // Sends the request and reads the answer; with showProgress, through the
    // progress window that the factory makes. True when every step went
    // through: an answer of status 200, a document holding the availability
    // and, when an update is offered, its date, version, details and an
    // http or https address.
    ASBool CheckForUpdate(ASBool showProgress);
    void SetProgressFactory(std::function<std::unique_ptr<UpdateProgressWindow>()> factory)
    {
        mProgressFactory = std::move(factory);
    }
    // True exactly when the answer's availability text is "true" or "TRUE".
    bool ParseAvailable();
    // The offer's texts; false (out untouched) when no update is available.
    bool GetUpdateVersion(std::string& out) const;
    ASBool GetUpdateDate(std::string& out) const;
    bool GetUpdateDetails(std::string& out) const;
    bool GetUpdateUrl(std::string& out) const;
    // The last check ended because the user cancelled its progress window.
    bool Cancelled() const { return mCancelled; }
    const ProgramVersion& InstalledVersion() const { return mInstalled; }

    // The request body for an installed version: one line, no declaration.
    static std::string RequestBody(const ProgramVersion& version, const std::string& serviceNamespace);
    // The answer's month/day/year as day-month name-year ("5/4/2007" gives
    // "4-May-2007", "13/4/2007" gives "4-2007"); text without two "/"
    // separators is no such date and comes back as it is.
    static std::string FormatReleaseDate(const std::string& date);

private:
    UpdateCheckSettings mSettings;
    std::function<std::unique_ptr<UpdateProgressWindow>()> mProgressFactory;
    ProgramVersion mInstalled;
    std::string mUrl;
    std::string mDate;
    std::string mDetails;
    std::string mVersion;
    std::string mAvailableText;
    bool mAvailable = false;
    bool mCancelled = false;
};

// Start-up's schedule: reads the interval (default never) and the next
// check time (default 0); when a check is due now, stores the next time
// before the check and answers true. A failure to read or store answers
// false.
bool TakeScheduledUpdateCheck(ASCab preferences, std::int64_t now);

// The update dialog's box "Don't check for updates in future": checked when
// the interval is never (read with the default weekly).
bool DontCheckForUpdates(ASCab preferences);
// A click on that box: checked stores never; cleared keeps the interval
// (weekly when it was never) and stores the next check time from now.
void StoreDontCheckForUpdates(ASCab preferences, bool dontCheck, std::int64_t now);

// The details as the dialog shows them: "\r" and "\n" (backslash and letter)
// become line breaks, a backslash with any other character is dropped with
// it, and everything else is kept.
std::string UnescapeUpdateDetails(const std::string& text);
// Only web addresses are opened from an answer that came over the network:
// http or https, with a host, without spaces or control characters.
bool IsDownloadAddress(const std::string& url);
// The texts the update dialog shows for the two versions.
std::string InstalledVersionCaption(const ProgramVersion& version);
std::string OfferedVersionCaption(const std::string& version);

// One update check with its windows. userAsked: the progress window, an
// alert for the step that failed, and the answer that there is no update;
// on schedule only an offer is shown and failures stay silent.
void RunUpdateCheck(CVqAVAppUi& ui, ASCab preferences, const UpdateCheckSettings& settings, bool userAsked);
