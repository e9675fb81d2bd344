/*
 * Translates text between one-byte codes and UTF-16 units through a table of 256 units. Init fills
 * the table; bytes are then translated by direct indexing, and units by searching the same table
 * backwards. Both directions check their arguments, settle the count, answer a pure length query,
 * and convert from a private copy of the source.
 */
#include "core/as/CVqEncodingTable.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"

namespace {

// FromUnicode turns this unit into a plain space without searching, even if the table has a code
// for it.
constexpr ASUns16 kNoBreakSpace = 0x00A0;
constexpr ASUns8 kSpace = 32;

ASInt32 ByteLength(const ASUns8* bytes)
{
    return static_cast<ASInt32>(std::strlen(reinterpret_cast<const char*>(bytes)));
}

// The text must end in a zero unit, which is not counted.
ASInt32 UnitLength(const ASUns16* units)
{
    ASInt32 n = 0;
    while (units[n])
        ++n;
    return n;
}

}  // namespace

CVqEncodingTable::CVqEncodingTable() : encoding_(ASAtomNull), unicode_{} {}

CVqEncodingTable::~CVqEncodingTable()
{
    encoding_ = ASAtomNull;
    std::memset(unicode_, 0, sizeof unicode_);
}

ASBool CVqEncodingTable::Init(const VqEncodingRecord* record)
{
    if (!record) {
        VQ_REPORT("Cannot init encoding table from unreferenced memory.", kVqErrBadParameter, 0);
        return false;
    }
    // A null name and a failed atom both end as ASAtomNull, so one check covers them. It comes
    // before the copy, so a failed Init leaves the earlier units in place.
    encoding_ = record->name ? CVqAtomManagement::Instance().FromString(record->name) : ASAtomNull;
    if (encoding_ == ASAtomNull) {
        VQ_REPORT_PREVIOUS("Cannot init encoding table, due cannot make VqASAtom from string.");
        return false;
    }
    std::memcpy(unicode_, record->unicode, sizeof unicode_);
    return true;
}

ASInt32 CVqEncodingTable::ToUnicode(const ASUns8* bytes, ASInt32 count, ASUns16* buffer,
                                    ASInt32 bufferLength) const
{
    // A null buffer is accepted when its length is 0 or less, since nothing is written then.
    if (!bytes || (!buffer && bufferLength > 0) || count < -1) {
        VQ_REPORT("Bad param in function CVqEncodingTable::ToUnicode.", kVqErrBadParameter, 0);
        return -1;
    }
    if (count == -1)
        count = ByteLength(bytes);
    return BytesToUnicode(unicode_, bytes, count, buffer, bufferLength);
}

ASInt32 CVqEncodingTable::BytesToUnicode(const ASUns16* unicode, const ASUns8* bytes, ASInt32 count,
                                         ASUns16* buffer, ASInt32 bufferLength)
{
    // Each byte gives exactly one unit, so the count is also the buffer length needed: 5 bytes
    // answer 5.
    if (bufferLength <= 0)
        return count;

    // A copy, because a caller may convert in place and the units are wider
    // than the bytes they overwrite.
    std::vector<ASUns8> source;
    try {
        source.assign(bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot allocate memory for copy of source string, while converting string to unicode.",
                  kVqErrOutOfMemory, 0);
        return -1;
    }
    ASInt32 done = 0;
    // The shorter length wins: 5 bytes into a buffer of 3 units write 3 and return 3. No
    // terminating zero is added. A source byte is at most 255, so the index stays inside the
    // table.
    for (; done < count && done < bufferLength; ++done)
        buffer[done] = unicode[source[done]];
    return done;
}

ASInt32 CVqEncodingTable::FromUnicode(const ASUns16* units, ASInt32 count, ASUns8* buffer,
                                      ASInt32 bufferSize) const
{
    if (!units || (!buffer && bufferSize > 0) || count < -1) {
        VQ_REPORT("Bad param in function CVqEncodingTable::FromUnicode.", kVqErrBadParameter, 0);
        return -1;
    }
    if (count == -1)
        count = UnitLength(units);
    if (bufferSize <= 0)
        return count;

    // Copied because the buffer may overlap the units: if it began at the second unit, the first
    // byte written would damage that unit before it was read.
    std::vector<ASUns16> source;
    try {
        source.assign(units, units + count);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot allocate memory for copy of source string, while converting string from unicode.",
                  kVqErrOutOfMemory, 0);
        return -1;
    }
    ASInt32 done = 0;
    for (; done < count && done < bufferSize; ++done) {
        const ASUns16 u = source[done];
        // Stays a space when the search below finds no code.
        ASUns8 code = kSpace;
        if (u != kNoBreakSpace) {
            // Searching upwards makes the lowest code win: if 45 and 173 both hold U+002D, the
            // result is 45.
            for (int c = 0; c < 256; ++c) {
                if (unicode_[c] == u) {
                    code = static_cast<ASUns8>(c);
                    break;
                }
            }
        }
        buffer[done] = code;
    }
    return done;
}
