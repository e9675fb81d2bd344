#pragma once
// Dates shown in the machine's local time: the process's zone for a scope,
// and one table of instants in summer and in winter under zones east and
// west of UTC that every view of a date is held against, so the core, the
// Document Properties, the comments list, the certificate texts and the
// attachments pane show one instant alike.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vqtest {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            mOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (mOld)
            setenv("TZ", mOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> mOld;
};

struct LocalDateCase {
    const char* name;
    const char* zone;
    const char* pdfDate;
    std::int64_t instant;  // the same moment in seconds since 1970
    // The local time there and then, and the zone's offset at that moment.
    int year, month, day, hour, minute, second;
    int offsetMinutes;

    // "2024/07/15 14:00:00", as the lists and the certificate texts show it.
    std::string Slashed() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
        return text;
    }
    // "14:00:00".
    std::string Clock() const { return Slashed().substr(11); }
};

inline constexpr LocalDateCase kLocalDateCases[] = {
    {"Berlin in summer", "Europe/Berlin", "D:20240715120000+00'00'", 1721044800, 2024, 7, 15, 14, 0, 0, 120},
    {"Berlin in winter", "Europe/Berlin", "D:20240115120000+00'00'", 1705320000, 2024, 1, 15, 13, 0, 0, 60},
    {"Berlin in summer, written there", "Europe/Berlin", "D:20240715140000+02'00'", 1721044800, 2024, 7, 15, 14, 0,
     0, 120},
    {"New York in summer", "America/New_York", "D:20240715120000Z", 1721044800, 2024, 7, 15, 8, 0, 0, -240},
    {"New York in winter", "America/New_York", "D:20240115120000Z", 1705320000, 2024, 1, 15, 7, 0, 0, -300},
    {"New York in summer, the evening before", "America/New_York", "D:20240715020000Z", 1721008800, 2024, 7, 14, 22,
     0, 0, -240},
};

}  // namespace vqtest
