#pragma once
// A date: an instant (seconds since 1970-01-01 00:00:00 UTC, 64-bit, so
// dates after 2038 are plain dates) with its own zone offset in half hours
// east of UTC. Local time is the instant plus the offset; the machine's
// offset given to a date is the one in force at its instant, daylight
// saving included. Only the broken-down fields cross the tables.

#include <string>

#include "core/hft/VqASExtraTypes.h"
#include "core/hft/VqTypes.h"

// Calendar arithmetic on instants, independent of the process's time zone.
namespace vq::date {

// Days since 1970-01-01 of a proleptic Gregorian date; any month carries
// into the year, any day into the month.
ASInt64 DaysFromCivil(ASInt64 year, ASInt64 month, ASInt64 day);

struct Fields {
    ASInt64 year;
    int month;  // 1 to 12
    int day;    // 1 to 31
    int hour;
    int minute;
    int second;
    int dayOfWeek;  // 0 Sunday
};
// The UTC fields of an instant.
Fields FieldsOfInstant(ASInt64 instant);
// The instant of UTC fields; every field may be out of range and carries as
// mktime carries it.
ASInt64 InstantOfFields(ASInt64 year, ASInt64 month, ASInt64 day, ASInt64 hour, ASInt64 minute, ASInt64 second);

// The length of a calendar span in seconds: from 1970-01-01 00:00:00 UTC to
// the moment that many years, months, ... later.
ASInt64 CalendarSpanSeconds(const ASCalendarTimeSpan& span);
// The reverse for a count of seconds; a negative count gives the fields of
// its magnitude, negated.
ASCalendarTimeSpan CalendarSpanOfSeconds(ASInt64 seconds);

// The machine's zone offset in force at an instant (daylight saving of
// that date included), in half hours east of UTC, truncated toward zero.
ASInt16 LocalOffset(ASInt64 instant);

}  // namespace vq::date

class CVqASDate {
public:
    ASInt64 Instant() const { return instant_; }
    ASInt16 Offset() const { return offset_; }
    void SetInstant(ASInt64 instant) { instant_ = instant; }
    void SetOffset(ASInt16 offset) { offset_ = offset; }
    void Clear();

    // Offset from the record; instant from its fields read as local time in
    // that offset (out-of-range fields carry).
    void SetFromRec(const ASTimeRec& rec);
    // The UTC fields (gmtOffset 0), or the local fields with the offset.
    ASTimeRec GetUTCRec() const;
    ASTimeRec GetLocalRec() const;

    // Parses a text in one of the five formats; false with the failure
    // recorded, the date unchanged.
    ASBool SetFromString(const char* text, ASDateTimeFormat format);
    // The date in one of the five formats, kept in the date until the next
    // call; another format number returns the text kept before.
    const char* GetTimeString(ASDateTimeFormat format);

private:
    ASInt64 instant_ = 0;
    ASInt16 offset_ = 0;
    std::string text_;
};
