#pragma once
// LZWDecode: codes of 9 to 12 bits, most significant bit first, 256 clears
// the table and 257 ends the data; EarlyChange 1 (the default) widens the
// codes one code early. A predictor in the parameters is undone after
// decoding, as for Flate (see CVqPredictor). Decoding only.
//
// Damaged data are decoded as far as they make sense: a code beyond the
// table reports "LZWDecode: error, unexpected code" and ends the data; a full
// table without a clear-table code reports "LZWDecode: error, missing
// clear-table code" and starts a fresh table.

#include "core/cos/filters/CVqFilterStream.h"
#include "core/cos/filters/CVqPredictor.h"

struct VqLZWParams {
    ASInt32 predictor = 1;
    ASInt32 earlyChange = 1;
    ASInt32 columns = 1;
    ASInt32 colors = 1;
    ASInt32 bitsPerComponent = 8;
};

class CVqLZWDecodeStream : public CVqFilterStream {
public:
    // Takes ownership of stm; params null means the defaults.
    CVqLZWDecodeStream(VqASStm stm, ASInt32 mode, const VqLZWParams* params);

protected:
    ASInt64 Decode(char* out, ASInt64 want) override;

private:
    static constexpr int kTableSize = 4096;
    static constexpr int kClear = 256;
    static constexpr int kEnd = 257;

    // Decodes up to want bytes: bytes produced, 0 at the end.
    ASInt64 DecodeRaw(char* out, ASInt64 want);
    void ResetTable();
    // The next code, or -1 at the end of the source.
    int ReadCode();
    // Writes the sequence of code into mPending (right-aligned); its length.
    int Expand(int code);

    VqLZWParams mParams;
    CVqPredictor mPredictor;
    CVqPredictor::Setup mSetup = CVqPredictor::Setup::kNone;
    int mEarlyChange = 1;

    ASUns16 mPrefix[kTableSize] = {};
    unsigned char mSuffix[kTableSize] = {};
    unsigned char mFirst[kTableSize] = {};
    ASUns16 mLength[kTableSize] = {};
    int mNextCode = 258;
    int mCodeWidth = 9;
    int mPrevious = -1;  // the previous code, -1 right after a reset
    bool mEnded = false;

    ASUns32 mBits = 0;  // bit buffer, mBitCount valid low bits
    int mBitCount = 0;

    unsigned char mPending[kTableSize] = {};  // a sequence not yet delivered
    int mPendingPos = 0;
    int mPendingEnd = 0;
};
