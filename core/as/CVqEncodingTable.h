#pragma once
// A one-byte encoding: the UTF-16 code unit of each byte code, named by an
// atom. The built-in tables are filled once at start-up and only read after;
// fonts copy their values.

#include "syntax/VqEncodingRecords.h"
#include "core/hft/VqTypes.h"

// The source of a table: the encoding's name and the unit of each code.
using VqEncodingRecord = vq::syntax::EncodingRecord;

class CVqEncodingTable {
public:
    // No name (ASAtomNull) and every code 0.
    CVqEncodingTable();
    ~CVqEncodingTable();

    // Takes the record's name as the table's atom and copies its values.
    // False, with the failure recorded, for a null record or a name that
    // cannot be made an atom (the table is then left without a name).
    ASBool Init(const VqEncodingRecord* record);

    // Writes the unit of each of `count` bytes (-1: up to the first zero
    // byte) into `buffer`, stopping when `bufferLength` units are written.
    // With a buffer length of 0 or less nothing is written. Gives the number
    // of bytes handled (all of them when nothing is written), or -1 with the
    // failure recorded. Source and buffer may overlap.
    ASInt32 ToUnicode(const ASUns8* bytes, ASInt32 count, ASUns16* buffer, ASInt32 bufferLength) const;

    // The translation of ToUnicode through any table of 256 units, for a
    // count of 0 or more; also the fonts' code-to-Unicode tables use it.
    static ASInt32 BytesToUnicode(const ASUns16* unicode, const ASUns8* bytes, ASInt32 count, ASUns16* buffer,
                                  ASInt32 bufferLength);

    // The reverse: U+00A0 gives 32, any other unit the lowest code that has
    // it, a unit that no code has 32. Same counting as ToUnicode.
    ASInt32 FromUnicode(const ASUns16* units, ASInt32 count, ASUns8* buffer, ASInt32 bufferSize) const;

    ASAtom Encoding() const { return encoding_; }
    ASUns16 Unicode(ASUns8 code) const { return unicode_[code]; }
    const ASUns16* Values() const { return unicode_; }

private:
    ASAtom encoding_;
    ASUns16 unicode_[256];
};
