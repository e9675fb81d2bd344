/*
 * Keeps moments as signed 64-bit second counts and turns them into calendar fields, text and
 * spans, and back. A record or a string is read as local fields, made into an instant by the day
 * arithmetic in vq::date and then corrected by the zone offset; output runs the other way, adding
 * the offset before the fields are split. The table services wrap this for callers and change
 * dates through their instants with wrapping sums. The offset affects only how a moment is shown
 * or read, so comparisons and differences ignore it.
 */
#include "core/as/CVqASDate.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/as/CVqASTimeSpan.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysLocalTime.h"

namespace {

constexpr ASInt64 kSecondsPerDay = 86400;
// The unit of a zone offset, so 11 stands for 5 hours 30 minutes.
constexpr ASInt64 kSecondsPerHalfHour = 1800;

// Rounds the quotient down where plain division rounds toward zero, by taking one off when there
// is a remainder and the signs differ. Instants before 1970 depend on it: FloorDiv(-1, 86400) is
// -1, the day before the epoch, where -1 / 86400 gives 0. b must not be 0.
ASInt64 FloorDiv(ASInt64 a, ASInt64 b)
{
    const ASInt64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Instants wrap rather than overflow when a caller adds absurd spans.
ASInt64 WrapAdd(ASInt64 a, ASInt64 b)
{
    // Signed overflow is undefined in C++, while unsigned arithmetic is modular, so the sum is
    // formed unsigned and cast back.
    return static_cast<ASInt64>(static_cast<ASUns64>(a) + static_cast<ASUns64>(b));
}

ASInt64 WrapSub(ASInt64 a, ASInt64 b)
{
    return static_cast<ASInt64>(static_cast<ASUns64>(a) - static_cast<ASUns64>(b));
}

// Shifts the instant by the offset first and splits the result as if it were UTC, which yields
// local fields. Instant 0 with offset -10 becomes -18000 seconds, so the record reads 1969-12-31
// 19:00:00. Instants hold whole seconds, hence the fixed 0 for milliseconds.
ASTimeRec RecOf(ASInt64 instant, ASInt16 offset)
{
    const vq::date::Fields f = vq::date::FieldsOfInstant(WrapAdd(instant, offset * kSecondsPerHalfHour));
    ASTimeRec rec{};
    rec.year = static_cast<ASInt16>(f.year);
    rec.month = static_cast<ASInt16>(f.month);
    rec.date = static_cast<ASInt16>(f.day);
    rec.hour = static_cast<ASInt16>(f.hour);
    rec.minute = static_cast<ASInt16>(f.minute);
    rec.second = static_cast<ASInt16>(f.second);
    rec.millisecond = 0;
    rec.dayOfWeek = static_cast<ASInt16>(f.dayOfWeek);
    rec.gmtOffset = offset;
    return rec;
}

// Decimal text independent of the locale.
void AppendNumber(std::string& out, ASInt64 value, int minDigits)
{
    char digits[24];
    const bool negative = value < 0;
    // Negating as unsigned also works for the smallest ASInt64, whose positive counterpart does
    // not exist as a signed value.
    const ASUns64 magnitude = negative ? 0 - static_cast<ASUns64>(value) : static_cast<ASUns64>(value);
    const auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
    const int n = static_cast<int>(r.ptr - digits);
    if (negative)
        out.push_back('-');
    for (int i = n; i < minDigits; ++i)
        out.push_back('0');
    out.append(digits, static_cast<std::size_t>(n));
}

// Reads a text from the left in fixed-width pieces, each converted as atol
// converts (leading blanks, a sign, digits; anything else ends the number).
class Reader {
public:
    // Keeps pointers into the caller's text without copying it, so the text must outlive the
    // reader. It must not be null, because strlen reads it at once.
    explicit Reader(const char* text) : p_(text), end_(text + std::strlen(text)) {}

    bool AtEnd() const { return p_ == end_; }
    char Peek() const { return *p_; }
    void Skip(std::size_t n) { p_ += n; }
    bool StartsWith(const char* s) const
    {
        const std::size_t n = std::strlen(s);
        return static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    // Takes exactly width characters or fails without moving. The whole width is consumed even
    // when the number ends early: width 2 over "7x" gives 7 and steps past the x.
    bool Piece(std::size_t width, ASInt64& value)
    {
        if (static_cast<std::size_t>(end_ - p_) < width)
            return false;
        value = Atol(p_, p_ + width);
        p_ += width;
        return true;
    }

    bool Literal(char c)
    {
        if (AtEnd() || *p_ != c)
            return false;
        ++p_;
        return true;
    }

    bool Digits(std::size_t width, ASInt64& value)
    {
        if (static_cast<std::size_t>(end_ - p_) < width)
            return false;
        for (std::size_t i = 0; i < width; ++i)
            if (p_[i] < '0' || p_[i] > '9')
                return false;
        return Piece(width, value);
    }

private:
    static ASInt64 Atol(const char* s, const char* end)
    {
        while (s < end && (*s == ' ' || (*s >= '\t' && *s <= '\r')))
            ++s;
        bool negative = false;
        if (s < end && (*s == '+' || *s == '-'))
            negative = *s++ == '-';
        ASInt64 v = 0;
        while (s < end && *s >= '0' && *s <= '9')
            v = v * 10 + (*s++ - '0');
        return negative ? -v : v;
    }

    const char* p_;
    const char* end_;
};

// Raw numbers as read, not checked against calendar ranges; InstantOfFields carries the excess, so
// month 13 becomes January of the next year.
struct ParsedFields {
    ASInt64 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool ReadFields(Reader& r, ASDateTimeFormat format, ParsedFields& f)
{
    switch (format) {
    case kASTimePDF:
        if (r.StartsWith("D:"))
            r.Skip(2);
        [[fallthrough]];
    case kASTimeDigits:
        return r.Piece(4, f.year) && r.Piece(2, f.month) && r.Piece(2, f.day) && r.Piece(2, f.hour) &&
               r.Piece(2, f.minute) && r.Piece(2, f.second);
    case kASTimeDotted:
    case kASTimeDashed: {
        const char sep = format == kASTimeDotted ? '.' : '-';
        // The closing blank is required, because GetTimeString writes one between the seconds and
        // the zone in these two layouts.
        return r.Piece(4, f.year) && r.Literal(sep) && r.Piece(2, f.month) && r.Literal(sep) && r.Piece(2, f.day) &&
               r.Literal(' ') && r.Piece(2, f.hour) && r.Literal(':') && r.Piece(2, f.minute) && r.Literal(':') &&
               r.Piece(2, f.second) && r.Literal(' ');
    }
    case kASTimeShortYear:
        if (!(r.Piece(2, f.year) && r.Piece(2, f.month) && r.Piece(2, f.day) && r.Piece(2, f.hour) &&
              r.Piece(2, f.minute) && r.Piece(2, f.second)))
            return false;
        // Two-digit years: 70 to 99 are 1970 to 1999, 0 to 69 are 2000 to
        // 2069, which is the window a 64-bit instant can hold either way.
        if (f.year >= 70 && f.year <= 99)
            f.year += 1900;
        else if (f.year >= 0 && f.year < 70)
            f.year += 2000;
        return true;
    default:
        return false;
    }
}

// The zone suffix: nothing or "Z" for UTC, else a sign, two digits, "'",
// two digits and "'"; text after it is ignored.
bool ReadZone(Reader& r, ASInt64& halfHours)
{
    halfHours = 0;
    if (r.AtEnd() || r.Peek() == 'Z')
        return true;
    const char sign = r.Peek();
    if (sign != '+' && sign != '-')
        return false;
    r.Skip(1);
    ASInt64 hours = 0, minutes = 0;
    if (!(r.Digits(2, hours) && r.Literal('\'') && r.Digits(2, minutes) && r.Literal('\'')))
        return false;
    // Minutes are cut down to whole half hours: +05'30' gives 11 and +05'45' gives 11 as well.
    // Two-digit parts keep the result at 201 or less, which fits the ASInt16 that SetFromString
    // stores.
    halfHours = hours * 2 + minutes / 30;
    if (sign == '-')
        halfHours = -halfHours;
    return true;
}

}  // namespace

namespace vq::date {

// Counts in years that begin on 1 March, so a leap day falls at the end of its year and does not
// shift the months before it. Years are grouped in eras of 400, each 146097 days long, after which
// the Gregorian leap pattern repeats.
ASInt64 DaysFromCivil(ASInt64 year, ASInt64 month, ASInt64 day)
{
    // Brings the month into 1 to 12 and moves whole years over: month 14 of 2023 becomes February
    // 2024, and month 0 becomes December of the year before.
    year += FloorDiv(month - 1, 12);
    const ASInt64 m = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
    const ASInt64 y = year - (m <= 2 ? 1 : 0);
    const ASInt64 era = FloorDiv(y, 400);
    const ASInt64 yoe = y - era * 400;
    // The day number, from 0 at 1 March, on which the month starts. April gives (153 * 1 + 2) / 5
    // = 31 and February (153 * 11 + 2) / 5 = 337. The day itself is added at the end, so
    // out-of-range days simply carry.
    const ASInt64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const ASInt64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, which makes the epoch day 0.
    return era * 146097 + doe - 719468 + (day - 1);
}

Fields FieldsOfInstant(ASInt64 instant)
{
    // Rounding down keeps secs within 0 to 86399 before 1970 too: instant -1 gives day -1 and
    // 86399 seconds, that is 1969-12-31 23:59:59.
    const ASInt64 days = FloorDiv(instant, kSecondsPerDay);
    const ASInt64 secs = instant - days * kSecondsPerDay;
    const ASInt64 z = days + 719468;
    const ASInt64 era = FloorDiv(z, 146097);
    const ASInt64 doe = z - era * 146097;
    // The divisions take out the leap days that have gone by in the era, so dividing by 365 gives
    // a year of 0 to 399. The last term keeps day 146096, the final leap day, in year 399.
    const ASInt64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const ASInt64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February and belong to the next
    // civil year.
    const ASInt64 mp = (5 * doy + 2) / 153;
    Fields f{};
    f.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    f.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    f.year = yoe + era * 400 + (f.month <= 2 ? 1 : 0);
    f.hour = static_cast<int>(secs / 3600);
    f.minute = static_cast<int>(secs / 60 % 60);
    f.second = static_cast<int>(secs % 60);
    const ASInt64 weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
    // The remainder of a negative number is negative or zero in C++, so dates before 1970 may need
    // 7 added: day -5 gives -1, then 6, a Saturday.
    f.dayOfWeek = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
    return f;
}

ASInt64 InstantOfFields(ASInt64 year, ASInt64 month, ASInt64 day, ASInt64 hour, ASInt64 minute, ASInt64 second)
{
    return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// Spans count from zero while months and days count from 1, hence the added ones. One month is the
// 31 days of January 1970, 2678400 seconds, and two months are 59 days.
ASInt64 CalendarSpanSeconds(const ASCalendarTimeSpan& span)
{
    return InstantOfFields(1970 + static_cast<ASInt64>(span.year), 1 + static_cast<ASInt64>(span.month),
                           1 + static_cast<ASInt64>(span.day), span.hour, span.minute, span.second);
}

ASCalendarTimeSpan CalendarSpanOfSeconds(ASInt64 seconds)
{
    const bool negative = seconds < 0;
    // The smallest ASInt64 has no positive counterpart, so it is replaced by the largest value,
    // one second short.
    const ASInt64 magnitude = !negative ? seconds : seconds == INT64_MIN ? INT64_MAX : -seconds;
    const Fields f = FieldsOfInstant(magnitude);
    ASCalendarTimeSpan span{static_cast<ASInt32>(f.year - 1970), f.month - 1, f.day - 1, f.hour, f.minute, f.second};
    if (negative) {
        span.year = -span.year;
        span.month = -span.month;
        span.day = -span.day;
        span.hour = -span.hour;
        span.minute = -span.minute;
        span.second = -span.second;
    }
    return span;
}

ASInt16 LocalOffset(ASInt64 instant)
{
    return static_cast<ASInt16>(vq::sys::LocalOffsetAt(instant) / kSecondsPerHalfHour);
}

}  // namespace vq::date

void CVqASDate::Clear()
{
    instant_ = 0;
    offset_ = 0;
}

void CVqASDate::SetFromRec(const ASTimeRec& rec)
{
    offset_ = rec.gmtOffset;
    // Local fields minus the offset give UTC: 01:00 with gmtOffset 2 is midnight UTC. The record's
    // milliseconds and dayOfWeek are not used.
    instant_ = vq::date::InstantOfFields(rec.year, rec.month, rec.date, rec.hour, rec.minute, rec.second) -
               static_cast<ASInt64>(rec.gmtOffset) * kSecondsPerHalfHour;
}

ASTimeRec CVqASDate::GetUTCRec() const
{
    return RecOf(instant_, 0);
}

ASTimeRec CVqASDate::GetLocalRec() const
{
    return RecOf(instant_, offset_);
}

ASBool CVqASDate::SetFromString(const char* text, ASDateTimeFormat format)
{
    if (format < kASTimePDF || format > kASTimeDigits) {
        VQ_REPORT("The format is unrecognized.", kVqErrInternalError, 0);
        return false;
    }
    ParsedFields f;
    ASInt64 zone = 0;
    // The empty string only keeps null away from Reader; the test of text below rejects that case
    // before parsing.
    Reader r(text ? text : "");
    if (!text || !ReadFields(r, format, f) || !ReadZone(r, zone)) {
        VQ_REPORT("The time string is not formatted according to the supplied format.", kVqErrInternalError, 0);
        return false;
    }
    offset_ = static_cast<ASInt16>(zone);
    instant_ = vq::date::InstantOfFields(f.year, f.month, f.day, f.hour, f.minute, f.second) -
               zone * kSecondsPerHalfHour;
    return true;
}

const char* CVqASDate::GetTimeString(ASDateTimeFormat format)
{
    if (format < kASTimePDF || format > kASTimeDigits)
        return text_.c_str();
    const vq::date::Fields f = vq::date::FieldsOfInstant(WrapAdd(instant_, offset_ * kSecondsPerHalfHour));
    std::string s;
    auto two = [&s](ASInt64 v) { AppendNumber(s, v, 2); };
    switch (format) {
    case kASTimePDF:
    case kASTimeDigits:
        if (format == kASTimePDF)
            s = "D:";
        AppendNumber(s, f.year, 4);
        two(f.month), two(f.day), two(f.hour), two(f.minute), two(f.second);
        break;
    case kASTimeDotted:
    case kASTimeDashed: {
        const char sep = format == kASTimeDotted ? '.' : '-';
        AppendNumber(s, f.year, 4);
        s += sep, two(f.month), s += sep, two(f.day);
        s += ' ', two(f.hour), s += ':', two(f.minute), s += ':', two(f.second), s += ' ';
        break;
    }
    case kASTimeShortYear:
        two(((f.year % 100) + 100) % 100);
        two(f.month), two(f.day), two(f.hour), two(f.minute), two(f.second);
        break;
    }
    if (offset_ == 0) {
        s += 'Z';
    } else {
        const int magnitude = offset_ < 0 ? -offset_ : offset_;
        s += offset_ > 0 ? '+' : '-';
        // Offset -7 is written as -03'30': 7 / 2 whole hours, and 30 minutes for the odd half
        // hour. ReadZone accepts this form.
        two(magnitude / 2);
        s += '\'';
        two(30 * (magnitude % 2));
        s += '\'';
    }
    text_ = std::move(s);
    return text_.c_str();
}

// Table services: dates.

namespace {

ASDate NewDate()
{
    auto* date = new (std::nothrow) CVqASDate();
    if (!date) {
        VQ_REPORT("Not enough memory to create new ASDate.", kVqErrOutOfMemory, 0);
        CVqLibError::RaiseLast();
    }
    return date;
}

ASInt64 SpanSeconds(const ASCalendarTimeSpan* span)
{
    return vq::date::CalendarSpanSeconds(*span);
}

// A null base stands for a new date, instant 0.
ASInt64 BaseInstant(ASDate base)
{
    return base ? base->Instant() : 0;
}

}  // namespace

ASDate VqASDateNew()
{
    return VQ_SERVICE("VqASDateNew", [&]() -> ASDate { return NewDate(); });
}

ASDate VqASDateDup(ASDate date)
{
    return VQ_SERVICE("VqASDateDup", [&]() -> ASDate {
        if (!date)
            VQ_BAD_PARAM("VqASDateDup");
        ASDate copy = NewDate();
        // Only the instant is carried over; the copy keeps the offset 0 of a new date, so its
        // local time reads as UTC.
        copy->SetInstant(date->Instant());
        return copy;
    });
}

void VqASDateClear(ASDate date)
{
    VQ_SERVICE("VqASDateClear", [&]() {
        if (!date)
            VQ_BAD_PARAM("VqASDateClear");
        date->Clear();
    });
}

void VqASDateCopy(ASDate source, ASDate destination)
{
    VQ_SERVICE("VqASDateCopy", [&]() {
        if (!source || !destination)
            VQ_BAD_PARAM("VqASDateCopy");
        // The destination keeps its own offset, so both dates mark the same moment but can show
        // different local times.
        destination->SetInstant(source->Instant());
    });
}

void VqASDateDestroy(ASDate date)
{
    // Null is allowed, as delete ignores it. A string obtained from this date's
    // VqASDateGetTimeString ends with it.
    delete date;
}

void VqASDateSetToCurrentUTCTime(ASDate date)
{
    VQ_SERVICE("VqASDateSetToCurrentUTCTime", [&]() {
        if (!date)
            VQ_BAD_PARAM("VqASDateSetToCurrentUTCTime");
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        date->SetInstant(std::chrono::duration_cast<std::chrono::seconds>(now).count());
        date->SetOffset(0);
    });
}

void VqASDateSetToCurrentLocalTime(ASDate date)
{
    VQ_SERVICE("VqASDateSetToCurrentLocalTime", [&]() {
        if (!date)
            VQ_BAD_PARAM("VqASDateSetToCurrentLocalTime");
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        date->SetInstant(std::chrono::duration_cast<std::chrono::seconds>(now).count());
        // Must follow SetInstant, since the offset is looked up for the instant the date now
        // holds.
        date->SetOffset(vq::date::LocalOffset(date->Instant()));
    });
}

void VqASDateSetLocalTimeOffset(ASDate date)
{
    VQ_SERVICE("VqASDateSetLocalTimeOffset", [&]() {
        if (!date)
            VQ_BAD_PARAM("VqASDateSetLocalTimeOffset");
        date->SetOffset(vq::date::LocalOffset(date->Instant()));
    });
}

ASBool VqASDateSetTimeFromString(ASDate date, const char* text, ASDateTimeFormat format)
{
    // Bad arguments, an unreadable text and an exception from the parse all end in false with an
    // error recorded.
    try {
        if (!date || !text) {
            VQ_REPORT("Bad input param in function VqASDateSetTimeFromString.", kVqErrBadParameter, 0);
            return false;
        }
        return date->SetFromString(text, format);
    } catch (...) {
        VQ_REPORT("Unexpected failure in function VqASDateSetTimeFromString.", kVqErrInternalError, 0);
        return false;
    }
}

void VqASDateSetTimeFromRec(ASDate date, const ASTimeRec* rec)
{
    VQ_SERVICE("VqASDateSetTimeFromRec", [&]() {
        if (!date || !rec)
            VQ_BAD_PARAM("VqASDateSetTimeFromRec");
        date->SetFromRec(*rec);
    });
}

void VqASDateSubtractCalendarTimeSpan(ASDate date, const ASCalendarTimeSpan* span)
{
    VQ_SERVICE("VqASDateSubtractCalendarTimeSpan", [&]() {
        if (!date || !span)
            VQ_BAD_PARAM("VqASDateSubtractCalendarTimeSpan");
        date->SetInstant(WrapSub(date->Instant(), SpanSeconds(span)));
    });
}

void VqASDateAddCalendarTimeSpan(ASDate date, const ASCalendarTimeSpan* span)
{
    VQ_SERVICE("VqASDateAddCalendarTimeSpan", [&]() {
        if (!date || !span)
            VQ_BAD_PARAM("VqASDateAddCalendarTimeSpan");
        // The span has a fixed length whatever the date is: one month adds 31 days, so 1 February
        // 2023 becomes 4 March.
        date->SetInstant(WrapAdd(date->Instant(), SpanSeconds(span)));
    });
}

void VqASDateSubtract(ASDate date, ASTimeSpan span)
{
    VQ_SERVICE("VqASDateSubtract", [&]() {
        if (!date || !span)
            VQ_BAD_PARAM("VqASDateSubtract");
        date->SetInstant(WrapSub(date->Instant(), span->Seconds()));
    });
}

void VqASDateAdd(ASDate date, ASTimeSpan span)
{
    VQ_SERVICE("VqASDateAdd", [&]() {
        if (!date || !span)
            VQ_BAD_PARAM("VqASDateAdd");
        date->SetInstant(WrapAdd(date->Instant(), span->Seconds()));
    });
}

void VqASDateDiff(ASDate a, ASDate b, ASCalendarTimeSpan* result)
{
    // The sign follows a minus b, so the result is negative when b is later. Two dates 31 days
    // apart give one month, wherever in the year they lie.
    VQ_SERVICE("VqASDateDiff", [&]() {
        if (!a || !b || !result)
            VQ_BAD_PARAM("VqASDateDiff");
        *result = vq::date::CalendarSpanOfSeconds(WrapSub(a->Instant(), b->Instant()));
    });
}

void VqASDateExactDiff(ASDate a, ASDate b, ASTimeSpan result)
{
    VQ_SERVICE("VqASDateExactDiff", [&]() {
        if (!a || !b || !result)
            VQ_BAD_PARAM("VqASDateExactDiff");
        result->SetSeconds(WrapSub(a->Instant(), b->Instant()));
    });
}

const char* VqASDateGetTimeString(ASDate date, ASDateTimeFormat format)
{
    return VQ_SERVICE("VqASDateGetTimeString", [&]() -> const char* {
        if (!date)
            VQ_BAD_PARAM("VqASDateGetTimeString");
        return date->GetTimeString(format);
    });
}

void VqASDateGetUTCTime(ASDate date, ASTimeRec* rec)
{
    VQ_SERVICE("VqASDateGetUTCTime", [&]() {
        if (!date || !rec)
            VQ_BAD_PARAM("VqASDateGetUTCTime");
        *rec = date->GetUTCRec();
    });
}

void VqASDateGetLocalTime(ASDate date, ASTimeRec* rec)
{
    VQ_SERVICE("VqASDateGetLocalTime", [&]() {
        if (!date || !rec)
            VQ_BAD_PARAM("VqASDateGetLocalTime");
        *rec = date->GetLocalRec();
    });
}

ASInt32 VqASDateCompare(ASDate a, ASDate b)
{
    return VQ_SERVICE("VqASDateCompare", [&]() -> ASInt32 {
        if (!a || !b)
            VQ_BAD_PARAM("VqASDateCompare");
        // Compared rather than subtracted, because a difference could overflow and would have to
        // be narrowed to 32 bits. Dates with different offsets are equal when they mark the same
        // moment.
        return a->Instant() > b->Instant() ? 1 : a->Instant() < b->Instant() ? -1 : 0;
    });
}

// Table services: calendar spans, measured from a base date. A calendar
// span's length does not depend on the base, so the base only has to exist.

ASInt32 VqASCalendarTimeSpanCompare(const ASCalendarTimeSpan* a, const ASCalendarTimeSpan* b, ASDate base)
{
    return VQ_SERVICE("VqASCalendarTimeSpanCompare", [&]() -> ASInt32 {
        if (!a || !b)
            VQ_BAD_PARAM("VqASCalendarTimeSpanCompare");
        const ASInt64 x = WrapAdd(BaseInstant(base), SpanSeconds(a));
        const ASInt64 y = WrapAdd(BaseInstant(base), SpanSeconds(b));
        return x > y ? 1 : x < y ? -1 : 0;
    });
}

void VqASCalendarTimeSpanAdd(const ASCalendarTimeSpan* a, const ASCalendarTimeSpan* b, ASDate base,
                             ASCalendarTimeSpan* result)
{
    VQ_SERVICE("VqASCalendarTimeSpanAdd", [&]() {
        if (!a || !b || !result)
            VQ_BAD_PARAM("VqASCalendarTimeSpanAdd");
        const ASInt64 from = BaseInstant(base);
        // The seconds are added, not the fields: one month plus one month is 62 days, which comes
        // back as 2 months and 3 days.
        const ASInt64 to = WrapAdd(WrapAdd(from, SpanSeconds(a)), SpanSeconds(b));
        *result = vq::date::CalendarSpanOfSeconds(WrapSub(to, from));
    });
}

void VqASCalendarTimeSpanDiff(const ASCalendarTimeSpan* a, const ASCalendarTimeSpan* b, ASDate base,
                              ASCalendarTimeSpan* result)
{
    VQ_SERVICE("VqASCalendarTimeSpanDiff", [&]() {
        if (!a || !b || !result)
            VQ_BAD_PARAM("VqASCalendarTimeSpanDiff");
        // Yields b minus a, the reverse of the operand order in VqASDateDiff.
        const ASInt64 from = WrapAdd(BaseInstant(base), SpanSeconds(a));
        const ASInt64 to = WrapAdd(BaseInstant(base), SpanSeconds(b));
        *result = vq::date::CalendarSpanOfSeconds(WrapSub(to, from));
    });
}
