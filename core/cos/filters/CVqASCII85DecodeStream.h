#pragma once
// ASCII85Decode: groups of five digits "!" to "u" give four bytes, most
// significant first; "z" between groups gives four zero bytes; "~>" ends the
// data; every other character is skipped. A last group of n digits (2 to 4)
// gives n - 1 bytes. A failing source read reports "Cannot read data from
// input stream (ASCII85Decode)." with the source's code and the read gives -1.
//
// Encoding writes the same form: five digits per group of four bytes, "z"
// for a group of zeros, the short last group and "~>" at Flush, with no line
// breaks. Write gives the number of bytes it was given; a failing or short
// destination write reports and raises kVqErrInternalError.

#include "core/cos/filters/CVqFilterStream.h"

class CVqASCII85DecodeStream : public CVqFilterStream {
public:
    // Takes ownership of stm.
    CVqASCII85DecodeStream(VqASStm stm, ASInt32 mode);

protected:
    ASInt64 Decode(char* out, ASInt64 want) override;
    ASInt64 Encode(const char* data, ASInt64 count) override;
    ASInt64 FinishEncoding() override;

private:
    // Puts the bytes of a group of `digits` digits (2 to 5) into mPending.
    void EmitGroup(int digits);
    // Encodes one group of n bytes (1 to 4) into out; the characters written.
    static std::size_t EncodeGroup(const unsigned char* bytes, int n, char* out);
    [[noreturn]] void WriteFailed();

    // Decoding.
    ASUns64 mValue = 0;
    int mDigits = 0;
    bool mTilde = false;
    bool mEnded = false;
    unsigned char mPending[4] = {};
    int mPendingPos = 0;
    int mPendingEnd = 0;

    // Encoding: bytes of an unfinished group.
    unsigned char mGroup[4] = {};
    int mGroupLen = 0;
    bool mClosed = false;
};
