/*
 * Turns facts about a document into display texts: dates, path, file size, version and page size.
 * A date passes through RepairDateText and then CompleteDateZone before the core parses it, and
 * FormatDocDate words the result relative to the current day. Sizes go through Fixed, so their
 * numbers look alike. The functions share no state; those that take a document release what they
 * acquire from the core and catch its errors, which become the empty text.
 */
#include "host/dialogs/CVqDocPropFacts.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/hft/VqHFTCall.h"

namespace {

using namespace vq::hft;

constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// The core's dates, destroyed however the formatting ends.
struct DateGuard {
    ASDate date = nullptr;
    // An exception that leaves a destructor ends the program, so an error from the destroy call
    // stops here.
    ~DateGuard()
    {
        if (date)
            try {
                VqASDateDestroy(date);
            } catch (...) {
            }
    }
};

std::string Fixed(double value, int decimals)
{
    char buffer[64];
    // to_chars writes a decimal point whatever the locale; a number too long for the buffer gives
    // the empty text.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

std::string TwoDigits(int value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// Drops the last UTF-8 character of text.
void DropLastCharacter(std::string& text)
{
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Bytes of the form 10xxxxxx continue a character, so popping goes on until its first byte
        // is gone too. Stopping earlier would leave half a character at the end.
        if ((c & 0xC0) != 0x80)
            break;
    }
}

// The zone of a date as the core reads it: producers also write it without
// apostrophes ("-0100"), without the closing one ("-01'00") or as hours
// alone ("-01"), which other readers accept as well.
std::string CompleteDateZone(const std::string& text)
{
    const std::size_t digits = text.rfind("D:", 0) == 0 ? 2 : 0;
    // A date without a sign, such as one that ends in Z, is returned as it is.
    const std::size_t at = text.find_first_of("+-", digits);
    if (at == std::string::npos)
        return text;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string hours, minutes;
    std::size_t i = at + 1;
    while (i < text.size() && isDigit(text[i]) && hours.size() < 2)
        hours += text[i++];
    if (i < text.size() && text[i] == '\'')
        ++i;
    while (i < text.size() && isDigit(text[i]) && minutes.size() < 2)
        minutes += text[i++];
    if (i < text.size() && text[i] == '\'')
        ++i;
    // Two hour digits, no or two minute digits and nothing after them are required; any other text
    // goes to the parser unchanged. Both "-01" and "-0100" come out as "-01'00'".
    if (hours.size() != 2 || (minutes.size() != 0 && minutes.size() != 2) || i != text.size())
        return text;
    return text.substr(0, at + 1) + hours + "'" + (minutes.empty() ? "00" : minutes) + "'";
}

}  // namespace

std::string RepairDateText(const std::string& text)
{
    // c serves for counting alone: the zone and the "D:" are cut from it, while the result is
    // built from text and so keeps its zone.
    std::string c = text;
    for (char stop : {'+', '-', 'Z'}) {
        const std::size_t at = c.find(stop);
        if (at != std::string::npos)
            c.erase(at);
    }
    if (!c.empty() && c[0] == 'D')
        c.erase(0, std::min<std::size_t>(2, c.size()));
    // A four-digit year with two-digit fields has an even count of digits, the five-digit "19100"
    // makes it odd. "D:19100030514" has 11 digits and becomes "D:2000030514".
    const std::size_t year = text.find("19100");
    if (c.size() % 2 == 1 && year != std::string::npos)
        return "D:2000" + text.substr(year + 5);
    return text;
}

std::string FormatDocDate(const std::string& text, const ASTimeRec* now)
{
    if (text.empty())
        return {};
    try {
        // The year is repaired first; the zone is still in that result for CompleteDateZone to
        // finish.
        const std::string repaired = CompleteDateZone(RepairDateText(text));
        DateGuard date;
        date.date = VqASDateNew();
        // An unreadable date is shown as none rather than as the date the
        // parser left behind.
        if (!VqASDateSetTimeFromString(date.date, repaired.c_str(), kASTimePDF))
            return {};
        // The document's date in the viewer's zone as it was on that date.
        VqASDateSetLocalTimeOffset(date.date);
        ASTimeRec t{};
        VqASDateGetLocalTime(date.date, &t);

        ASTimeRec n{};
        if (now) {
            n = *now;
        } else {
            DateGuard current;
            current.date = VqASDateNew();
            VqASDateSetToCurrentLocalTime(current.date);
            VqASDateGetLocalTime(current.date, &n);
        }

        // These fields index the name tables below, so a value outside them must not get through.
        // dayOfWeek counts from 0 for Sunday, month from 1.
        if (t.dayOfWeek < 0 || t.dayOfWeek > 6 || t.month < 1 || t.month > 12)
            return {};
        std::string day = kWeekdays[t.dayOfWeek];
        // Days are compared within one month only: on April 1, a date of March 31 still shows its
        // weekday.
        if (t.year == n.year && t.month == n.month) {
            if (t.date == n.date)
                day = "Today";
            else if (n.date == t.date + 1)
                day = "Yesterday";
        }
        return day + ", " + kMonths[t.month - 1] + " " + std::to_string(t.date) + " " + std::to_string(t.year) +
               ", " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
    } catch (...) {
        return {};
    }
}

std::string DocumentDisplayPath(PDDoc doc)
{
    std::string text;
    try {
        VqASFile file = VqPDDocGetFile(doc);
        VqASPathName path = VqASFileAcquirePathName(file);
        VqASFileSys fileSys = VqASFileGetFileSys(file);
        // The inner try lets an error of the display call pass on to the release below, so the
        // path is given back either way.
        try {
            if (char* display = VqASFileSysDisplayStringFromPath(fileSys, path)) {
                text = display;
                // The display string belongs to the caller, who frees it with the core's own
                // memory call once it is copied.
                VqASMemFree(display);
            }
        } catch (...) {
            text.clear();
        }
        VqASFileSysReleasePath(fileSys, path);
    } catch (...) {
        return {};
    }
    return text;
}

std::string DocumentFileName(const std::string& path)
{
    const std::size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string GetLocationText(const std::string& path, const std::function<int(const std::string&)>& width,
                            int maxWidth)
{
    const std::size_t at = LastSeparator(path);
    std::string folder = at == std::string::npos ? std::string() : path.substr(0, at);
    // Without a measuring function the folder is returned uncut.
    if (!width)
        return folder;
    bool cut = false;
    // The text is measured again after each dropped character; the empty test ends the loop even
    // when maxWidth is 0.
    while (!folder.empty() && width(folder) >= maxWidth) {
        DropLastCharacter(folder);
        cut = true;
    }
    return cut ? folder + "..." : folder;
}

std::string FileSizeText(ASUns64 bytes)
{
    const std::string plain = std::to_string(bytes);
    std::string digits;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // A blank goes in where the count of digits still to come is a multiple of three: in 2048
        // that is at i = 1, which gives "2 048".
        if (i > 0 && (plain.size() - i) % 3 == 0)
            digits.push_back(' ');
        digits.push_back(plain[i]);
    }
    const double n = static_cast<double>(bytes);
    // The unit is chosen by the exact count, before rounding, so 1048575 bytes show as "1024.00
    // KB" and one byte more as "1.00 MB".
    if (bytes >= 1048576)
        return Fixed(n / 1024 / 1024, 2) + " MB (" + digits + " Bytes)";
    return Fixed(n / 1024, 2) + " KB (" + digits + " Bytes)";
}

std::string GetFileSizeText(const std::string& path)
{
    std::error_code error;
    // This overload reports a missing or unreadable file through error instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    if (error || path.empty())
        return {};
    return FileSizeText(static_cast<ASUns64>(size));
}

std::string GetPdfVersionText(PDDoc doc)
{
    try {
        ASInt16 major = 0;
        ASInt16 minor = 0;
        VqPDDocGetVersion(doc, &major, &minor);
        return std::to_string(major) + "." + std::to_string(minor);
    } catch (...) {
        return {};
    }
}

std::string PageSizeText(double width, double height, ASInt32 units)
{
    // A page of 612 by 792 points gives "8.50 x 11.00 in", "21.59 x 27.94 cm", "215.90 x 279.40
    // mm" or "612 x 792 pt".
    switch (units) {
    case 0: return Fixed(width / 72, 2) + " x " + Fixed(height / 72, 2) + " in";
    case 1: return Fixed(width / 72 * 2.54, 2) + " x " + Fixed(height / 72 * 2.54, 2) + " cm";
    case 2: return Fixed(width / 72 * 25.4, 2) + " x " + Fixed(height / 72 * 25.4, 2) + " mm";
    case 3: return Fixed(width, 0) + " x " + Fixed(height, 0) + " pt";
    default: return {};
    }
}

std::string GetPageSizeText(PDDoc doc, ASInt32 pageNum, ASInt32 units)
{
    if (!doc || units < 0 || units > 3)
        return {};
    try {
        PDPage page = VqPDDocAcquirePage(doc, pageNum);
        ASFixedRect box{};
        try {
            VqPDPageGetCropBox(page, &box);
        } catch (...) {
            // The page is released on this path as well, since the return skips the release below.
            VqPDPageRelease(page);
            return {};
        }
        VqPDPageRelease(page);
        // The sides are fixed-point numbers with 16 fraction bits: 40108032 / 65536 = 612 points.
        // Widening to double before subtracting keeps the difference from overflowing.
        const double width = (static_cast<double>(box.right) - box.left) / 65536.0;
        const double height = (static_cast<double>(box.top) - box.bottom) / 65536.0;
        return PageSizeText(width, height, units);
    } catch (...) {
        return {};
    }
}
