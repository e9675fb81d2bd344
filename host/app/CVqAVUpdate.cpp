/*
 * Asks a web service over SOAP whether a newer program version exists, and keeps the schedule for
 * asking. TakeScheduledUpdateCheck decides from the preferences whether a check is due, and
 * RunUpdateCheck carries one out: start HTTP, load the installed version, send the request, then
 * show the offer. The order matters, since the request body is built from the version loaded
 * before it. CheckForUpdate leaves the answer in the checker's fields, and the getters hand them
 * out while mAvailable is set. Failures come back as false, and RunUpdateCheck turns them into
 * alerts when the user asked.
 */
#include "host/app/CVqAVUpdate.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "platform/net/VqNetXml.h"

namespace {

constexpr const char* kMsgCannotStart =
    "A problem was encountered starting the Update Manager, please contact Velto PDF support for assistance.";
constexpr const char* kMsgNoVersion =
    "Update Manager was unable to retrieve information on the version of Velto PDF Professional installed. "
    "Please contact Velto PDF support for assistance.";
constexpr const char* kMsgCannotConnect =
    "There was a problem connecting to Update Service. Please check that you're connected to the Internet "
    "and try again.";

// CheckForUpdate takes three of these steps before sending, 75 in all, and leaves the rest to
// CompleteProgress once an answer is in.
constexpr int kProgressStep = 25;

// The leading number of text as the C library reads one (blanks, a sign,
// digits); 0 when there is none.
long LeadingInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    // The cap is applied at each digit, so value * 10 never exceeds 10000000 plus a digit and a
    // long run of digits cannot overflow even a 32-bit long. Reading stops at the first non-digit:
    // "05x" gives 5.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1000000L);
    return negative ? -value : value;
}

// Makes text fit inside a double-quoted attribute. Each character is replaced once in a single
// pass, so the "&" of an entity just written is not escaped again.
std::string EscapeAttribute(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

}  // namespace

ASInt32 UpdateIntervalSeconds(ASInt32 interval)
{
    switch (interval) {
    case kUpdateDaily: return 86400;
    case kUpdateWeekly: return 604800;
    case kUpdateMonthly: return 2592000;
    default: return 0;
    }
}

ASInt32 StoredUpdateTime(std::int64_t seconds)
{
    // The clamp comes before the cast, so a sum past the 32-bit range stays at the limit instead
    // of wrapping to a negative time that would be due at once: 2147483000 + 86400 is stored as
    // 2147483647.
    return static_cast<ASInt32>(std::clamp<std::int64_t>(seconds, INT_MIN, INT_MAX));
}

std::int64_t UpdateCheckSettings::Now() const
{
    return clock ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

void UpdateProgressState::Step(int n)
{
    // A negative step counts as 0. The loop brings large steps into range as well (250 gives 50),
    // and exactly 100 stays 100 rather than becoming 0.
    mPosition += std::max(n, 0);
    while (mPosition > 100)
        mPosition -= 100;
}

UpdateChecker::UpdateChecker(UpdateCheckSettings settings) : mSettings(std::move(settings)) {}

bool UpdateChecker::InitCom() { return vq::net::InitHttp(); }

bool UpdateChecker::ReadModuleVersion()
{
    mInstalled = ReadProgramVersion();
    return true;
}

std::string UpdateChecker::RequestBody(const ProgramVersion& v, const std::string& serviceNamespace)
{
    return "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><CheckForUpdate xmlns=\"" +
           EscapeAttribute(serviceNamespace) + "\">" + "<sMainNumber>" + std::to_string(v.major) +
           "</sMainNumber><sMinorNumber>" + std::to_string(v.minor) + "</sMinorNumber><sPatchNumber>" +
           std::to_string(v.third) + "</sPatchNumber><sSubPatchNumber>" + std::to_string(v.fourth) +
           "</sSubPatchNumber></CheckForUpdate></soap:Body></soap:Envelope>";
}

// Blocks until the transport returns. True with mAvailable false means the service answered that
// there is no update. Look at the getters only after true: mAvailable is set before the offer's
// other texts have been checked.
ASBool UpdateChecker::CheckForUpdate(ASBool showProgress)
{
    mCancelled = false;
    std::unique_ptr<UpdateProgressWindow> progress;
    if (showProgress && mProgressFactory)
        progress = mProgressFactory();

    vq::net::HttpRequest request;
    request.body = RequestBody(mInstalled, mSettings.serviceNamespace);
    if (progress)
        progress->StepProgress(kProgressStep);
    request.method = "POST";
    request.url = mSettings.endpoint;
    request.timeoutMs = showProgress ? mSettings.userTimeoutMs : mSettings.scheduledTimeoutMs;
    if (progress)
        progress->StepProgress(kProgressStep);
    request.headers.emplace_back("Content-Type", "text/xml");
    if (progress)
        progress->StepProgress(kProgressStep);
    // The two parts are joined with nothing between them, so the namespace setting must bring its
    // own closing slash. The name matches the CheckForUpdate element in RequestBody.
    request.headers.emplace_back("SOAPAction", mSettings.serviceNamespace + "CheckForUpdate");
    if (progress)
        request.keepGoing = [&progress] {
            // Events are handled before the question, so a Cancel clicked during this call stops
            // the request at once. The lambda refers to the local progress pointer and must not be
            // called after the reset below.
            progress->Pump();
            return progress->IsGoingOn();
        };

    vq::net::HttpReply reply;
    const bool answered = mSettings.transport ? mSettings.transport(request, reply)
                                              : vq::net::HttpSend(request, reply);
    if (progress) {
        bool goingOn = false;
        if (answered) {
            progress->CompleteProgress();
            goingOn = progress->IsGoingOn();
        }
        // Two ways to be cancelled: the transport stopped because keepGoing said no, or the answer
        // arrived but the user had cancelled by then. A plain connection failure leaves this
        // false, and RunUpdateCheck then shows its alert.
        mCancelled = reply.cancelled || (answered && !goingOn);
        // The window goes before the result is handled, so it is closed by the time RunUpdateCheck
        // shows an alert or the offer. IsGoingOn has to be read before this.
        progress.reset();
        if (!goingOn)
            return false;
    }
    if (!answered || reply.status != 200)
        return false;

    vq::net::XmlDocument answer;
    if (!answer.Parse(reply.body))
        return false;
    if (!answer.FirstElementText("updateavailable", mAvailableText))
        return false;
    ParseAvailable();
    if (!mAvailable)
        return true;
    // Read into locals first: an answer with a missing element or a refused address leaves the
    // stored texts as they were, never half replaced.
    std::string date, version, details, url;
    if (!answer.FirstElementText("updatedate", date) || !answer.FirstElementText("updateversion", version) ||
        !answer.FirstElementText("updatedetails", details) || !answer.FirstElementText("url", url))
        return false;
    // The address is opened for the user: an answer offering anything but a
    // web page is refused whole.
    if (!IsDownloadAddress(url))
        return false;
    mDate = date;
    mVersion = version;
    mDetails = details;
    mUrl = url;
    return true;
}

bool UpdateChecker::ParseAvailable()
{
    mAvailable = mAvailableText == "true" || mAvailableText == "TRUE";
    return mAvailable;
}

bool UpdateChecker::GetUpdateVersion(std::string& out) const
{
    if (!mAvailable)
        return false;
    out = mVersion;
    return true;
}

ASBool UpdateChecker::GetUpdateDate(std::string& out) const
{
    if (!mAvailable)
        return false;
    out = FormatReleaseDate(mDate);
    return true;
}

bool UpdateChecker::GetUpdateDetails(std::string& out) const
{
    if (!mAvailable)
        return false;
    out = mDetails;
    return true;
}

bool UpdateChecker::GetUpdateUrl(std::string& out) const
{
    if (!mAvailable)
        return false;
    out = mUrl;
    return true;
}

std::string UpdateChecker::FormatReleaseDate(const std::string& date)
{
    // Each name carries its own hyphen, so leaving out an unknown month leaves no double hyphen
    // behind.
    static constexpr const char* kMonths[] = {"Jan-", "Feb-", "Mar-", "Apr-", "May-", "Jun-",
                                              "Jul-", "Aug-", "Sep-", "Oct-", "Nov-", "Dec-"};
    // For "5/4/2007" the separators are at 1 and 3, giving month "5", day "4" and year "2007";
    // month 5 picks entry 4, "May-". Day and year are copied as text, unchecked, and anything
    // after a third "/" stays in the year.
    const std::size_t first = date.find('/');
    const std::size_t second = first == std::string::npos ? first : date.find('/', first + 1);
    if (second == std::string::npos)
        return date;
    const std::string month = date.substr(0, first);
    const std::string day = date.substr(first + 1, second - first - 1);
    const std::string year = date.substr(second + 1);
    const long m = LeadingInteger(month);
    std::string out = day + "-";
    if (m >= 1 && m <= 12)
        out += kMonths[m - 1];
    return out + year;
}

bool TakeScheduledUpdateCheck(ASCab preferences, std::int64_t now)
{
    if (!preferences)
        return false;
    try {
        const ASInt32 interval = vq::hft::VqASCabGetInt(preferences, kPrefUpdateCheckingInterval, kUpdateNever);
        if (interval == kUpdateNever)
            return false;
        const ASInt32 next = vq::hft::VqASCabGetInt(preferences, kPrefUpdateNextCheckControl, 0);
        // A time equal to the stored one is already due, and the default of 0 makes the first
        // check due at once.
        if (now < next)
            return false;
        // Stored before the request goes out, so a service that fails is not asked again at each
        // start but after a full interval. Weekly at 1000000 stores 1604800.
        vq::hft::VqASCabPutInt(preferences, kPrefUpdateNextCheckControl,
                               StoredUpdateTime(now + UpdateIntervalSeconds(interval)));
        return true;
    } catch (...) {
        return false;
    }
}

bool DontCheckForUpdates(ASCab preferences)
{
    if (!preferences)
        return false;
    try {
        return vq::hft::VqASCabGetInt(preferences, kPrefUpdateCheckingInterval, kUpdateWeekly) == kUpdateNever;
    } catch (...) {
        return false;
    }
}

void StoreDontCheckForUpdates(ASCab preferences, bool dontCheck, std::int64_t now)
{
    if (!preferences)
        return;
    try {
        // The next check time is left alone here, because TakeScheduledUpdateCheck stops at
        // "never" before reading it.
        if (dontCheck) {
            vq::hft::VqASCabPutInt(preferences, kPrefUpdateCheckingInterval, kUpdateNever);
            return;
        }
        ASInt32 interval = vq::hft::VqASCabGetInt(preferences, kPrefUpdateCheckingInterval, kUpdateDaily);
        // Clearing the box asks for checks again: "never" would keep them off.
        if (interval == kUpdateNever)
            interval = kUpdateWeekly;
        // Written back even when unchanged: with no interval stored, this puts the daily default
        // in place, which TakeScheduledUpdateCheck would otherwise read as never.
        vq::hft::VqASCabPutInt(preferences, kPrefUpdateCheckingInterval, interval);
        vq::hft::VqASCabPutInt(preferences, kPrefUpdateNextCheckControl,
                               StoredUpdateTime(now + UpdateIntervalSeconds(interval)));
    } catch (...) {
    }
}

std::string UnescapeUpdateDetails(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end has no partner and is dropped.
        if (i + 1 >= text.size())
            break;
        // The increment consumes the partner too, so a doubled backslash followed by "n" yields
        // just the letter "n", not a line break.
        const char next = text[++i];
        if (next == 'r')
            out += '\r';
        else if (next == 'n')
            out += '\n';
    }
    return out;
}

bool IsDownloadAddress(const std::string& url)
{
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t hostStart = 0;
    if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else
        return false;
    if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == '?' || url[hostStart] == '#')
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 text, are not taken for control
        // characters where char is signed.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

std::string InstalledVersionCaption(const ProgramVersion& v)
{
    return "Velto PDF Professional " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
           std::to_string(v.third);
}

std::string OfferedVersionCaption(const std::string& version) { return "Velto PDF Professional " + version; }

void RunUpdateCheck(CVqAVAppUi& ui, ASCab preferences, const UpdateCheckSettings& settings, bool userAsked)
{
    UpdateChecker checker(settings);
    if (userAsked)
        checker.SetProgressFactory([&ui] { return ui.OpenUpdateProgress(); });
    if (!checker.InitCom()) {
        if (userAsked)
            ui.AlertNote(kMsgCannotStart);
        return;
    }
    if (!checker.LoadVersion()) {
        if (userAsked)
            ui.AlertNote(kMsgNoVersion);
        return;
    }
    // userAsked also selects the longer timeout and the progress window; a scheduled check gets
    // the short one, as start-up waits for it.
    if (!checker.CheckForUpdate(userAsked)) {
        // A cancelled check ends quietly: nothing went wrong with the line.
        if (userAsked && !checker.Cancelled())
            ui.AlertNote(kMsgCannotConnect);
        return;
    }
    if (checker.ParseAvailable()) {
        UpdateOffer offer;
        // The getters' results can be ignored: ParseAvailable has just set mAvailable, the one
        // condition they test. The details are passed on as received, with their backslash
        // sequences still in place.
        checker.GetUpdateVersion(offer.version);
        checker.GetUpdateDate(offer.date);
        checker.GetUpdateDetails(offer.details);
        checker.GetUpdateUrl(offer.url);
        ui.ShowUpdateOffer(offer, preferences);
    } else if (userAsked) {
        ui.ShowNoUpdate();
    }
}
