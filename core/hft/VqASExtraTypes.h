#pragma once
// Handles and records of the text, date, time-span and cab services.
// Handles are opaque outside the core: modules hold the pointers and pass
// them back through the tables, never look inside.

#include "core/hft/VqBaseTypes.h"

class CVqASText;
class CVqASDate;
class CVqASTimeSpan;
class CVqASCab;

using ASText = CVqASText*;
using ASDate = CVqASDate*;
using ASTimeSpan = CVqASTimeSpan*;
using ASCab = CVqASCab*;

// Windows character sets and script codes of the text services.
using ASCharSet = ASInt32;
using ASScript = ASInt32;

// Byte order of UTF-16 handed to and from the text services: 0 big-endian
// (also any value other than 1), 1 the host's own order.
using ASUnicodeFormat = ASInt16;
inline constexpr ASUnicodeFormat kUTF16BigEndian = 0;
inline constexpr ASUnicodeFormat kUTF16HostEndian = 1;

extern "C" {

// Broken-down time. Nine 16-bit fields; callers reserve 20 bytes.
struct ASTimeRec {
    ASInt16 year;         // full year, such as 2024
    ASInt16 month;        // 1 to 12
    ASInt16 date;         // day of the month, 1 to 31
    ASInt16 hour;         // 0 to 23
    ASInt16 minute;       // 0 to 59
    ASInt16 second;       // 0 to 59
    ASInt16 millisecond;  // written as 0, ignored on input
    ASInt16 dayOfWeek;    // 0 Sunday to 6 Saturday, written on output, ignored on input
    ASInt16 gmtOffset;    // half hours east of UTC
};

// A span measured on the calendar; fields out of range carry into the next
// larger one.
struct ASCalendarTimeSpan {
    ASInt32 year;
    ASInt32 month;
    ASInt32 day;
    ASInt32 hour;
    ASInt32 minute;
    ASInt32 second;
};

// Text formats of VqASDateGetTimeString and VqASDateSetTimeFromString.
using ASDateTimeFormat = ASInt16;
inline constexpr ASDateTimeFormat kASTimePDF = 1;        // D:YYYYMMDDHHMMSS and zone
inline constexpr ASDateTimeFormat kASTimeDotted = 2;     // YYYY.MM.DD HH:MM:SS and zone
inline constexpr ASDateTimeFormat kASTimeDashed = 3;     // YYYY-MM-DD HH:MM:SS and zone
inline constexpr ASDateTimeFormat kASTimeShortYear = 4;  // YYMMDDHHMMSS and zone
inline constexpr ASDateTimeFormat kASTimeDigits = 5;     // YYYYMMDDHHMMSS and zone

// Value types of cab entries, as VqASCabGetType returns them.
using ASCabValueType = ASInt16;
inline constexpr ASCabValueType kASCabTypeNone = -1;
inline constexpr ASCabValueType kASCabTypeBool = 0;
inline constexpr ASCabValueType kASCabTypeInt = 1;
inline constexpr ASCabValueType kASCabTypeAtom = 2;
inline constexpr ASCabValueType kASCabTypeDouble = 3;
inline constexpr ASCabValueType kASCabTypeString = 4;
inline constexpr ASCabValueType kASCabTypeText = 5;
inline constexpr ASCabValueType kASCabTypeBinary = 6;
inline constexpr ASCabValueType kASCabTypePointer = 7;
inline constexpr ASCabValueType kASCabTypeCab = 8;
inline constexpr ASCabValueType kASCabTypeNull = 9;
inline constexpr ASCabValueType kASCabTypeUns32 = 10;

// Called for each entry by VqASCabEnum; returning 0 stops the walk.
typedef ASBool (*ASCabEnumProc)(ASCab cab, const char* key, ASCabValueType type, void* clientData);

// Called with the pointer of a pointer entry when the last entry that shares
// it goes away.
typedef void (*ASCabPointerDestroyProc)(void* pointer);

// What a pointer entry holds. A cab copies the record when it takes one from
// an entry list; the caller's record stays the caller's.
struct ASCabPointerRec {
    const char* typeName;
    void* pointer;
    ASCabPointerDestroyProc destroy;
};

// One record of a VqASCabFromEntryList list, ended by a record whose key is
// null. The cab takes over the key (VqASMemAlloc) and the string, binary
// (VqASMemAlloc), text and cab values.
struct ASCabEntry {
    char* key;
    ASCabValueType type;
    ASUns16 reserved;
    ASUns32 word;         // bool, int, atom, unsigned, or the size of binary data
    void* pointer;        // string, text, binary data, nested cab or ASCabPointerRec
    double doubleValue;   // double entries
};

}  // extern "C"

static_assert(sizeof(ASTimeRec) == 18, "ASTimeRec is part of the table interface");
static_assert(sizeof(ASCalendarTimeSpan) == 24, "ASCalendarTimeSpan is part of the table interface");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(ASCabPointerRec) == 24, "ASCabPointerRec is part of the table interface");
static_assert(sizeof(ASCabEntry) == 32, "ASCabEntry is part of the table interface");
#endif
