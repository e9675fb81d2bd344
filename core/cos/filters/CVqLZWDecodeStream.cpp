/*
 * Decodes LZW codes of 9 to 12 bits, with an optional predictor on top. The table stores a
 * sequence as a prefix code plus one last byte, with its length and first byte alongside.
 * DecodeRaw reads a code, has Expand write its bytes to mPending, adds a table entry and copies
 * the bytes out; what does not fit waits there for the next call.
 */
#include "core/cos/filters/CVqLZWDecodeStream.h"

#include <cstring>

#include "core/as/CVqLibError.h"

CVqLZWDecodeStream::CVqLZWDecodeStream(VqASStm stm, ASInt32 mode, const VqLZWParams* params)
    : CVqFilterStream(stm, mode)
{
    if (params)
        mParams = *params;
    // Any nonzero value counts as 1, because the flag is added to the code count when the width is
    // chosen.
    mEarlyChange = mParams.earlyChange != 0 ? 1 : 0;
    for (int i = 0; i < 258; ++i) {
        mLength[i] = 1;
        mFirst[i] = static_cast<unsigned char>(i);
        mSuffix[i] = static_cast<unsigned char>(i);
    }
    VqPredictorParams p;
    p.predictor = mParams.predictor;
    p.colors = mParams.colors;
    p.bitsPerComponent = mParams.bitsPerComponent;
    p.columns = mParams.columns;
    mSetup = mPredictor.Init(p);
    ResetTable();
}

// Old entries stay in the arrays but are out of reach, since codes are checked against mNextCode.
// With mPrevious at -1, the next code adds no entry.
void CVqLZWDecodeStream::ResetTable()
{
    mNextCode = 258;
    mCodeWidth = 9;
    mPrevious = -1;
}

// Takes bits from the high end. At width 9, the bytes 0x80 0x0B give code 256 and leave 7 bits for
// the next call.
int CVqLZWDecodeStream::ReadCode()
{
    while (mBitCount < mCodeWidth) {
        const int b = GetByte();
        if (b < 0)
            return -1;
        mBits = (mBits << 8) | static_cast<ASUns32>(b);
        mBitCount += 8;
    }
    mBitCount -= mCodeWidth;
    return static_cast<int>((mBits >> mBitCount) & ((1u << mCodeWidth) - 1));
}

// Follows the prefixes from the last byte back to the first, so it fills mPending from the end. If
// 258 is 65 followed by 66, slot 1 gets 66 and then slot 0 gets 65.
int CVqLZWDecodeStream::Expand(int code)
{
    const int len = mLength[code];
    int pos = len;
    int c = code;
    while (c >= 258 && pos > 1) {
        mPending[--pos] = mSuffix[c];
        c = mPrefix[c];
    }
    mPending[--pos] = static_cast<unsigned char>(c);
    return len;
}

ASInt64 CVqLZWDecodeStream::DecodeRaw(char* out, ASInt64 want)
{
    ASInt64 done = 0;
    while (done < want) {
        if (mPendingPos < mPendingEnd) {
            ASInt64 n = mPendingEnd - mPendingPos;
            if (n > want - done)
                n = want - done;
            std::memcpy(out + done, mPending + mPendingPos, static_cast<std::size_t>(n));
            mPendingPos += static_cast<int>(n);
            done += n;
            continue;
        }
        if (mEnded)
            break;
        const int code = ReadCode();
        if (code < 0 || code == kEnd) {
            mEnded = true;
            break;
        }
        if (code == kClear) {
            ResetTable();
            continue;
        }
        // Tested after the clear code, so a clear may follow a full table. The reset also sets
        // mPrevious to -1, which keeps the store below within kTableSize.
        if (mNextCode >= kTableSize) {
            VQ_REPORT("LZWDecode: error, missing clear-table code", 0, 0);
            ResetTable();
        }
        int len = 0;
        if (code < 256 || (code >= 258 && code < mNextCode)) {
            len = Expand(code);
        } else if (code == mNextCode && mPrevious >= 0) {
            // The sequence being defined: the previous one and its own first byte.
            len = Expand(mPrevious) + 1;
            // If code 65 is followed at once by 258, the result is 65, 65.
            mPending[len - 1] = mFirst[mPrevious];
        } else {
            VQ_REPORT("LZWDecode: error, unexpected code", 0, 0);
            mEnded = true;
            break;
        }
        if (mPrevious >= 0) {
            mPrefix[mNextCode] = static_cast<ASUns16>(mPrevious);
            // The new entry is the previous sequence plus the first byte of the current one, so
            // Expand must have run already.
            mSuffix[mNextCode] = mPending[0];
            mFirst[mNextCode] = mFirst[mPrevious];
            mLength[mNextCode] = static_cast<ASUns16>(mLength[mPrevious] + 1);
            ++mNextCode;
            // With mEarlyChange 1, storing entry 510 makes mNextCode 511 and the threshold 512, so
            // the next code has 10 bits. With 0 the change comes one entry later.
            const int threshold = mNextCode + mEarlyChange;
            mCodeWidth = threshold >= 2048 ? 12 : threshold >= 1024 ? 11 : threshold >= 512 ? 10 : 9;
        }
        mPrevious = code;
        mPendingPos = 0;
        mPendingEnd = len;
    }
    return done;
}

ASInt64 CVqLZWDecodeStream::Decode(char* out, ASInt64 want)
{
    switch (mSetup) {
    case CVqPredictor::Setup::kNone:
        return DecodeRaw(out, want);
    case CVqPredictor::Setup::kBadGeometry:
        return FailDecode({"Cannot use filter to data in LZWDecode stream.", kVqErrInternalError, 0});
    case CVqPredictor::Setup::kReady:
        break;
    }
    const ASInt64 got = mPredictor.Read(out, want, [this](char* buffer, ASInt64 n) { return DecodeRaw(buffer, n); });
    if (got < 0 && mPredictor.AllocationFailed())
        return FailDecode({"Not enough memory to init filter for LZWDecode stream.", kVqErrOutOfMemory, 0});
    return got;
}
