#pragma once
// The machine's local time of an instant: the one conversion every date the
// program shows goes through, so that two views of one date agree. The
// zone's offset is the one in force at that instant, daylight saving of
// that date included, whatever the season is now.

#include <cstdint>

namespace vq::sys {

struct LocalTime {
    std::int64_t year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 4;  // 0 Sunday
    long offset = 0;    // seconds east of UTC at that instant
};

// instant: seconds since 1970-01-01 00:00:00 UTC. False when the system
// cannot convert it (a year beyond what it holds).
bool LocalTimeAt(std::int64_t instant, LocalTime& out);

// The zone's offset at the instant in seconds east of UTC; 0 when it cannot
// be read.
long LocalOffsetAt(std::int64_t instant);

}  // namespace vq::sys
