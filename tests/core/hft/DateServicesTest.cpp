// Dates, time spans and calendar spans through ASExtraHFT: the five text
// formats both ways, zones, malformed texts, calendar arithmetic, and dates
// past 2038.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"
#include "tests/support/LocalDates.h"

namespace {

using namespace vq::hft;

using DateServices = vqtest::CoreTablesTest;

// Checks dates by setting them from field records or texts and comparing them as printed fields,
// as written texts and as instants. The holders own the service handles and convert to them, so a
// test passes a holder wherever a date or span is expected and nothing leaks when an ASSERT
// returns early. A new date stands at 1970-01-01 00:00:00 UTC, and many tests use one as the epoch
// without setting it. Zone offsets are counted in half hours throughout. Comparing two dates looks
// at the instant alone, so the offset is checked separately through the local fields.
struct DateHolder {
    DateHolder() : date(VqASDateNew()) {}
    ~DateHolder() { VqASDateDestroy(date); }
    // A copied holder would destroy the same date a second time, so copying is ruled out.
    DateHolder(const DateHolder&) = delete;
    DateHolder& operator=(const DateHolder&) = delete;
    operator ASDate() const { return date; }
    ASDate date;
};

// Owns a time span in the same way as DateHolder owns a date. The seconds are set at construction
// and may be negative; the default of 0 serves for spans that only receive a result.
struct SpanHolder {
    explicit SpanHolder(ASInt32 seconds = 0) : span(VqASTimeSpanNew()) { VqASTimeSpanSetFromASInt32(span, seconds); }
    ~SpanHolder() { VqASTimeSpanDestroy(span); }
    SpanHolder(const SpanHolder&) = delete;
    SpanHolder& operator=(const SpanHolder&) = delete;
    operator ASTimeSpan() const { return span; }
    ASTimeSpan span;
};

// Builds a record from plain ints, narrowing each to 16 bits. The offset is in half hours, so 11
// means +05:30 and -10 means -05:00. dayOfWeek stays 0 here, whatever the date is.
ASTimeRec Rec(int year, int month, int day, int hour, int minute, int second, int offset = 0)
{
    ASTimeRec r{};
    r.year = static_cast<ASInt16>(year);
    r.month = static_cast<ASInt16>(month);
    r.date = static_cast<ASInt16>(day);
    r.hour = static_cast<ASInt16>(hour);
    r.minute = static_cast<ASInt16>(minute);
    r.second = static_cast<ASInt16>(second);
    r.gmtOffset = static_cast<ASInt16>(offset);
    return r;
}

// Puts a whole record in one string, so a single comparison covers all its fields and a failure
// shows them together.
std::string Fields(const ASTimeRec& r)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d dow %d offset %d", r.year, r.month, r.date,
                  r.hour, r.minute, r.second, r.dayOfWeek, r.gmtOffset);
    return buf;
}

// Gives the fields in the date's own zone with that zone's offset, not in the zone of the machine.
std::string LocalFields(ASDate d)
{
    ASTimeRec r{};
    VqASDateGetLocalTime(d, &r);
    return Fields(r);
}

// Gives the instant regardless of the date's zone, so the offset printed is 0 in the cases here.
std::string UtcFields(ASDate d)
{
    ASTimeRec r{};
    VqASDateGetUTCTime(d, &r);
    return Fields(r);
}

// 2024-01-02 03:04:05 UTC, a Tuesday.
ASTimeRec Reference(int offset)
{
    // Moves the reference instant into the zone by minutes alone. Offset 11 gives 4 + 330 = 334
    // minutes past 3, which is 08:34; offset -10 gives 4 - 300 = -296, which is 22:04 on the day
    // before.
    const int minutes = 4 + offset * 30;
    ASTimeRec r = Rec(2024, 1, 2, 3, minutes, 5, offset);
    return r;  // minutes out of range carry, as for mktime
}

TEST_F(DateServices, FiveFormatsWriteAndReadBack)
{
    struct Case {
        const char* name;
        ASTimeRec local;  // fields in the date's own zone
        ASDateTimeFormat format;
        const char* text;
        const char* utc;  // the instant, as UTC fields
    };
    // The text shows local fields and utc the same instant with the offset taken off: 23:59:58 at
    // offset 2 is 22:59:58 UTC, and 03:04:05 at offset -1 is 03:34:05. In format 4 the year 69
    // stands for 2069, while 99 stands for 1999.
    const Case cases[] = {
        {"pdf, UTC", Rec(2024, 1, 2, 3, 4, 5, 0), 1, "D:20240102030405Z", "2024-01-02 03:04:05 dow 2 offset 0"},
        {"pdf, east with half hour", Reference(11), 1, "D:20240102083405+05'30'", "2024-01-02 03:04:05 dow 2 offset 0"},
        {"pdf, west across midnight", Reference(-10), 1, "D:20240101220405-05'00'",
         "2024-01-02 03:04:05 dow 2 offset 0"},
        {"dotted", Rec(2024, 12, 31, 23, 59, 58, 2), 2, "2024.12.31 23:59:58 +01'00'",
         "2024-12-31 22:59:58 dow 2 offset 0"},
        {"dashed", Rec(2000, 2, 29, 0, 0, 0, 0), 3, "2000-02-29 00:00:00 Z", "2000-02-29 00:00:00 dow 2 offset 0"},
        {"two-digit year, 1900s", Rec(1999, 7, 8, 9, 10, 11, 0), 4, "990708091011Z",
         "1999-07-08 09:10:11 dow 4 offset 0"},
        {"two-digit year, 2000s", Rec(2024, 1, 2, 3, 4, 5, -1), 4, "240102030405-00'30'",
         "2024-01-02 03:34:05 dow 2 offset 0"},
        {"digits only", Rec(1970, 1, 1, 0, 0, 0, 0), 5, "19700101000000Z", "1970-01-01 00:00:00 dow 4 offset 0"},
        {"past 2038", Rec(2100, 3, 4, 5, 6, 7, 0), 1, "D:21000304050607Z", "2100-03-04 05:06:07 dow 4 offset 0"},
        {"2069 in two digits", Rec(2069, 1, 2, 3, 4, 5, 0), 4, "690102030405Z", "2069-01-02 03:04:05 dow 3 offset 0"},
        {"before 1970", Rec(1969, 12, 31, 23, 59, 59, 0), 1, "D:19691231235959Z",
         "1969-12-31 23:59:59 dow 3 offset 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DateHolder written;
        VqASDateSetTimeFromRec(written, &c.local);
        EXPECT_STREQ(VqASDateGetTimeString(written, c.format), c.text);
        EXPECT_EQ(UtcFields(written), c.utc);

        DateHolder read;
        // ASSERT, because the comparisons below mean nothing if the text was not read.
        ASSERT_TRUE(VqASDateSetTimeFromString(read, c.text, c.format));
        EXPECT_EQ(UtcFields(read), c.utc);
        // The comparison of instants below would not notice a lost offset; the local fields do.
        EXPECT_EQ(LocalFields(read), LocalFields(written));
        EXPECT_EQ(VqASDateCompare(read, written), 0);
    }
}

TEST_F(DateServices, ReadingTakesTheZoneAndIgnoresWhatFollowsIt)
{
    struct Case {
        const char* name;
        const char* text;
        ASDateTimeFormat format;
        const char* local;
    };
    // An offset is cut to whole half hours: +01'29' is 89 minutes, hence 2. With month "0a" read
    // as 0, the date falls in the month before January 2024, which is December 2023. Month 13, day
    // 32 and hour 25 carry in turn: January 2025, then 1 February, then 2 February at 01:00.
    const Case cases[] = {
        {"negative half hour", "20240101220405-05'30'", 1, "2024-01-01 22:04:05 dow 1 offset -11"},
        {"no zone", "D:20240102030405", 1, "2024-01-02 03:04:05 dow 2 offset 0"},
        {"Z then anything", "D:20240102030405Zjunk", 1, "2024-01-02 03:04:05 dow 2 offset 0"},
        {"text after the zone", "20240102030405+01'00'xyz", 5, "2024-01-02 03:04:05 dow 2 offset 2"},
        {"minutes below a half hour", "20240102030405+01'29'", 5, "2024-01-02 03:04:05 dow 2 offset 2"},
        {"space then Z", "2024.01.02 03:04:05 Z", 2, "2024-01-02 03:04:05 dow 2 offset 0"},
        {"1970 in two digits", "700102030405Z", 4, "1970-01-02 03:04:05 dow 5 offset 0"},
        {"pieces read as numbers", "D:20240a02030405", 1, "2023-12-02 03:04:05 dow 6 offset 0"},
        {"fields carry", "D:20241332250000Z", 1, "2025-02-02 01:00:00 dow 0 offset 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DateHolder d;
        ASSERT_TRUE(VqASDateSetTimeFromString(d, c.text, c.format));
        EXPECT_EQ(LocalFields(d), c.local);
    }
}

TEST_F(DateServices, MalformedTextsFailAndLeaveTheDateAlone)
{
    struct Case {
        const char* name;
        const char* text;
        ASDateTimeFormat format;
        const char* message;
    };
    const char* kBadText = "The time string is not formatted according to the supplied format.";
    // The separated formats 2 and 3 need their own separators and a space after the seconds, even
    // where a Z follows. A zone with a sign needs two digits, an apostrophe, two digits and a
    // closing apostrophe. An unknown format number has a message of its own but raises the same
    // code.
    const Case cases[] = {
        {"too short", "D:2024", 1, kBadText},
        {"empty", "", 5, kBadText},
        {"no space before the zone", "2024.01.02 03:04:05Z", 2, kBadText},
        {"wrong separator", "2024.01-02 03:04:05 ", 2, kBadText},
        {"dots in the dashed format", "2024.01.02 03:04:05 ", 3, kBadText},
        {"zone without apostrophes", "20240102030405+0530", 5, kBadText},
        {"zone without the closing apostrophe", "20240102030405+05'30", 5, kBadText},
        {"zone with letters", "20240102030405+0a'00'", 5, kBadText},
        {"unknown zone character", "20240102030405X", 5, kBadText},
        {"format 0", "D:20240102030405Z", 0, "The format is unrecognized."},
        {"format 6", "D:20240102030405Z", 6, "The format is unrecognized."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DateHolder d;
        // A date away from the epoch and with an offset other than 0, so that a reset or a
        // half-finished read would show in the fields afterwards.
        const ASTimeRec before = Rec(2001, 2, 3, 4, 5, 6, 3);
        VqASDateSetTimeFromRec(d, &before);
        vqtest::ReportCapture reports;
        EXPECT_FALSE(VqASDateSetTimeFromString(d, c.text, c.format));
        EXPECT_TRUE(reports.Saw(c.message, 0x40000001));
        EXPECT_EQ(LocalFields(d), "2001-02-03 04:05:06 dow 6 offset 3");
    }
}

TEST_F(DateServices, TimeStringOfAnUnknownFormatIsThePreviousOne)
{
    DateHolder d;
    // Format 9 writes nothing and returns the text already there: empty before the first valid
    // format, the PDF text after it.
    EXPECT_STREQ(VqASDateGetTimeString(d, 9), "");
    EXPECT_STREQ(VqASDateGetTimeString(d, 1), "D:19700101000000Z");
    EXPECT_STREQ(VqASDateGetTimeString(d, 9), "D:19700101000000Z");
}

TEST_F(DateServices, CopyAndDupTakeTheInstantOnly)
{
    DateHolder east;
    const ASTimeRec r = Reference(11);
    VqASDateSetTimeFromRec(east, &r);
    DateHolder utc;
    // The source comes first and the destination second. The destination keeps its own offset of
    // 0, so the same instant is written with Z and not with +05'30'.
    VqASDateCopy(east, utc);
    EXPECT_EQ(VqASDateCompare(east, utc), 0);
    EXPECT_STREQ(VqASDateGetTimeString(utc, 1), "D:20240102030405Z");
    EXPECT_STREQ(VqASDateGetTimeString(east, 1), "D:20240102083405+05'30'");

    ASDate dup = VqASDateDup(east);
    EXPECT_STREQ(VqASDateGetTimeString(dup, 1), "D:20240102030405Z");
    // The duplicate is a date of its own that no holder owns, so it is destroyed by hand.
    VqASDateDestroy(dup);
    // Clearing resets the offset along with the instant, since the text now ends in Z.
    VqASDateClear(east);
    EXPECT_STREQ(VqASDateGetTimeString(east, 1), "D:19700101000000Z");
}

TEST_F(DateServices, InstantsDoNotWrapAfter2038)
{
    DateHolder d;
    // This is 2147483647 seconds after 1970, the largest value of a signed 32-bit count; one
    // second more would overflow it.
    const ASTimeRec last = Rec(2038, 1, 19, 3, 14, 7);
    VqASDateSetTimeFromRec(d, &last);
    SpanHolder second(1);
    VqASDateAdd(d, second);
    EXPECT_EQ(UtcFields(d), "2038-01-19 03:14:08 dow 2 offset 0");

    DateHolder epoch;
    // An instant that had wrapped to a negative count would lie before the epoch and compare as
    // -1.
    EXPECT_EQ(VqASDateCompare(d, epoch), 1);
    // The difference of two far-apart dates is exact and takes one back to
    // the other.
    SpanHolder diff;
    DateHolder far;
    const ASTimeRec r = Rec(2200, 6, 1, 0, 0, 0);
    VqASDateSetTimeFromRec(far, &r);
    // First minus second goes into diff. The 230 years are over 7 billion seconds, more than 32
    // bits hold, so a shortened span would not lead back to the epoch below.
    VqASDateExactDiff(far, epoch, diff);
    VqASDateSubtract(far, diff);
    EXPECT_EQ(VqASDateCompare(far, epoch), 0);
}

TEST_F(DateServices, CalendarSpansMeasureTheCalendarFrom1970)
{
    struct Case {
        const char* name;
        ASCalendarTimeSpan span;
        const char* fromEpoch;
    };
    // The fields are years, months, days, hours, minutes and seconds, added to 1970-01-01
    // 00:00:00. For {2, 1, 3, 4, 5, 6} that gives 1972, February, day 1 + 3 = 4, at 04:05:06.
    const Case cases[] = {
        {"one month is January", {0, 1, 0, 0, 0, 0}, "1970-02-01 00:00:00 dow 0 offset 0"},
        {"one year", {1, 0, 0, 0, 0, 0}, "1971-01-01 00:00:00 dow 5 offset 0"},
        {"months carry into years", {0, 13, 0, 0, 0, 0}, "1971-02-01 00:00:00 dow 1 offset 0"},
        {"hours carry into days", {0, 0, 0, 25, 0, 0}, "1970-01-02 01:00:00 dow 5 offset 0"},
        {"every field", {2, 1, 3, 4, 5, 6}, "1972-02-04 04:05:06 dow 5 offset 0"},
        {"leap day of 1972", {2, 1, 28, 0, 0, 0}, "1972-02-29 00:00:00 dow 2 offset 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DateHolder d;
        VqASDateAddCalendarTimeSpan(d, &c.span);
        EXPECT_EQ(UtcFields(d), c.fromEpoch);

        // The span's length does not depend on where it is added.
        DateHolder other;
        // The last day of May has no counterpart in June, so stepping by the calendar could fail
        // to return. One month measured from 1970 is 31 days: 31 May goes to 1 July and back to 31
        // May.
        const ASTimeRec r = Rec(2024, 5, 31, 12, 0, 0);
        VqASDateSetTimeFromRec(other, &r);
        DateHolder moved;
        VqASDateCopy(other, moved);
        VqASDateAddCalendarTimeSpan(moved, &c.span);
        VqASDateSubtractCalendarTimeSpan(moved, &c.span);
        EXPECT_EQ(VqASDateCompare(moved, other), 0);

        // And the difference breaks back into the same fields, normalised.
        DateHolder epoch;
        ASCalendarTimeSpan back{};
        // The later date comes first. For 13 months the fields come back as one year and one
        // month, so the test rebuilds the date from them instead of comparing them with the span
        // given.
        VqASDateDiff(d, epoch, &back);
        DateHolder rebuilt;
        VqASDateAddCalendarTimeSpan(rebuilt, &back);
        EXPECT_EQ(VqASDateCompare(rebuilt, d), 0);
    }

    DateHolder a;
    DateHolder b;
    const ASTimeRec ra = Rec(2024, 3, 1, 0, 0, 0);
    const ASTimeRec rb = Rec(2024, 3, 2, 0, 0, 0);
    VqASDateSetTimeFromRec(a, &ra);
    VqASDateSetTimeFromRec(b, &rb);
    ASCalendarTimeSpan oneDay{};
    VqASDateDiff(b, a, &oneDay);
    EXPECT_EQ(oneDay.year, 0);
    EXPECT_EQ(oneDay.month, 0);
    EXPECT_EQ(oneDay.day, 1);
    EXPECT_EQ(oneDay.hour, 0);
    // With the dates swapped the result is negative, so the order of the arguments sets the sign.
    VqASDateDiff(a, b, &oneDay);
    EXPECT_EQ(oneDay.day, -1);
}

TEST_F(DateServices, CalendarSpanServicesWorkOnScratchDates)
{
    const ASCalendarTimeSpan month{0, 1, 0, 0, 0, 0};
    const ASCalendarTimeSpan days31{0, 0, 31, 0, 0, 0};
    const ASCalendarTimeSpan days30{0, 0, 30, 0, 0, 0};
    // Both spans are measured from 1970, where the first month has 31 days, so one month equals 31
    // days and exceeds 30. A null base date is accepted as well as a real one.
    EXPECT_EQ(VqASCalendarTimeSpanCompare(&month, &days31, nullptr), 0);
    EXPECT_EQ(VqASCalendarTimeSpanCompare(&month, &days30, nullptr), 1);
    DateHolder base;
    EXPECT_EQ(VqASCalendarTimeSpanCompare(&days30, &month, base), -1);

    ASCalendarTimeSpan sum{};
    VqASCalendarTimeSpanAdd(&month, &days30, nullptr, &sum);
    EXPECT_EQ(sum.month, 2);  // 61 days from 1970-01-01 is 1970-03-03
    EXPECT_EQ(sum.day, 2);
    ASCalendarTimeSpan diff{};
    // This is the second span minus the first, 31 - 30 = 1 day, the reverse of VqASDateDiff, which
    // takes the second date from the first.
    VqASCalendarTimeSpanDiff(&days30, &month, base, &diff);
    EXPECT_EQ(diff.day, 1);
    EXPECT_EQ(diff.month, 0);
}

TEST_F(DateServices, TimeSpans)
{
    SpanHolder ten(10);
    SpanHolder twentyFive(25);
    SpanHolder fifteen(15);
    SpanHolder result;
    DateHolder date;

    // Second minus first here too: 25 - 10 = 15.
    VqASTimeSpanDiff(ten, twentyFive, result);
    EXPECT_EQ(VqASTimeSpanCompare(result, fifteen, date), 0);
    VqASTimeSpanAdd(ten, fifteen, result);
    EXPECT_EQ(VqASTimeSpanCompare(result, twentyFive, date), 0);
    EXPECT_EQ(VqASTimeSpanCompare(ten, fifteen, date), -1);
    EXPECT_EQ(VqASTimeSpanCompare(fifteen, ten, date), 1);

    // The result equals 15 seconds, so the 99 has no part in the span's length.
    VqASTimeSpanSet(result, 99, 15);
    EXPECT_EQ(VqASTimeSpanCompare(result, fifteen, date), 0);
    VqASTimeSpanNegate(result);
    SpanHolder minusFifteen(-15);
    EXPECT_EQ(VqASTimeSpanCompare(result, minusFifteen, date), 0);
    VqASTimeSpanCopy(ten, result);
    EXPECT_EQ(VqASTimeSpanCompare(result, ten, date), 0);
    ASTimeSpan dup = VqASTimeSpanDup(twentyFive);
    EXPECT_EQ(VqASTimeSpanCompare(dup, twentyFive, date), 0);
    VqASTimeSpanDestroy(dup);

    DateHolder later;
    SpanHolder hour(3600);
    VqASDateCopy(date, later);
    // Leading spaces are skipped before the number is read.
    VqASTimeSpanSetFromString(result, "  3600");
    VqASDateAdd(later, result);
    VqASDateExactDiff(later, date, result);
    EXPECT_EQ(VqASTimeSpanCompare(result, hour, date), 0);

    // Declared ahead of the failing call, so that the report made there is captured.
    vqtest::ReportCapture reports;
    ASErrorCode raised = 0;
    // An empty text both raises a code and makes a report; the two are checked separately below.
    try {
        VqASTimeSpanSetFromString(result, "");
    } catch (const CVqException& e) {
        raised = e.Code();
    }
    EXPECT_EQ(raised, 0x40000003);
    EXPECT_TRUE(reports.Saw("The input parameter is wrong.", 0x40000003));
    // Destroying null must do nothing; an exception from either call would fail the test.
    VqASTimeSpanDestroy(nullptr);
    VqASDateDestroy(nullptr);
}

// The machine's offset given to a date is the one in force at its instant:
// summer time in summer, whatever the season is now. Written back, the
// date is the same instant.
TEST_F(DateServices, LocalTimeTakesDaylightSavingOfTheDate)
{
    for (const vqtest::LocalDateCase& c : vqtest::kLocalDateCases) {
        SCOPED_TRACE(c.name);
        const vqtest::ScopedTimeZone zone(c.zone);
        DateHolder d;
        ASSERT_TRUE(VqASDateSetTimeFromString(d, c.pdfDate, kASTimePDF));
        DateHolder written;
        // Keeps the instant before the offset is changed, for the comparison after the round trip
        // through text. The copy leaves out the offset, which that comparison does not look at.
        VqASDateCopy(d, written);
        VqASDateSetLocalTimeOffset(d);
        ASTimeRec r{};
        VqASDateGetLocalTime(d, &r);
        ASTimeRec expected = Rec(c.year, c.month, c.day, c.hour, c.minute, c.second, c.offsetMinutes / 30);
        // The case table's fields are compared without the weekday, so it is taken over from the
        // result.
        expected.dayOfWeek = r.dayOfWeek;
        EXPECT_EQ(Fields(r), Fields(expected));
        DateHolder back;
        ASSERT_TRUE(VqASDateSetTimeFromString(back, VqASDateGetTimeString(d, kASTimePDF), kASTimePDF));
        EXPECT_EQ(VqASDateCompare(back, written), 0) << VqASDateGetTimeString(d, kASTimePDF);
    }

    // Now: the offset the C library gives this moment, also in zones that
    // keep summer time (Lord Howe's by half an hour); the quarter hours of
    // +05:45 are cut to half hours.
    const char* zones[] = {"UTC0", "<+0545>-5:45", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"};
    // The zone is set for one pass at a time, so each date takes its offset from the zone named in
    // that pass.
    for (const char* name : zones) {
        SCOPED_TRACE(name);
        const vqtest::ScopedTimeZone zone(name);
        DateHolder d;
        VqASDateSetToCurrentLocalTime(d);
        ASTimeRec r{};
        VqASDateGetLocalTime(d, &r);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ASSERT_NE(localtime_r(&now, &local), nullptr);
        // tm_gmtoff is in seconds and 1800 of them make a half hour. For +05:45 that is 20700 /
        // 1800 = 11, the remainder dropped, and 11 * 1800 = 19800 seconds is the +05:30 used for
        // the hour below.
        EXPECT_EQ(r.gmtOffset, local.tm_gmtoff / 1800);
        // The hour at the offset the date keeps: under +05:45 the clock
        // reads a quarter hour earlier, an hour earlier for a quarter of
        // every hour.
        const std::time_t kept = now + local.tm_gmtoff / 1800 * 1800;
        std::tm atKept{};
        ASSERT_NE(gmtime_r(&kept, &atKept), nullptr);
        EXPECT_EQ(r.hour, atKept.tm_hour);
        // The other way to the same offset: a date set to the current UTC time and then given the
        // machine's zone.
        DateHolder utc;
        VqASDateSetToCurrentUTCTime(utc);
        VqASDateSetLocalTimeOffset(utc);
        VqASDateGetLocalTime(utc, &r);
        EXPECT_EQ(r.gmtOffset, local.tm_gmtoff / 1800);
    }
}

}  // namespace
