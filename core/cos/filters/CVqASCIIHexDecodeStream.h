#pragma once
// ASCIIHexDecode: pairs of hexadecimal digits (either case), white space
// skipped, ">" ends the data and a final single digit counts as if followed
// by 0. Any other character reports "Stream contains bad characters
// (ASCIIHexDecode." and raises kVqErrInternalError, after the bytes before it have
// been delivered.
//
// Encoding writes two lowercase digits per byte with no line breaks; Write
// gives the number of bytes it was given, Flush writes the closing ">" once
// and gives 1 (0 the second time).

#include "core/cos/filters/CVqFilterStream.h"

class CVqASCIIHexDecodeStream : public CVqFilterStream {
public:
    // Takes ownership of stm.
    CVqASCIIHexDecodeStream(VqASStm stm, ASInt32 mode);

protected:
    ASInt64 Decode(char* out, ASInt64 want) override;
    ASInt64 Encode(const char* data, ASInt64 count) override;
    ASInt64 FinishEncoding() override;

private:
    [[noreturn]] void WriteFailed();

    int mHigh = -1;  // a digit waiting for its partner
    bool mEnded = false;
    bool mClosed = false;
};
