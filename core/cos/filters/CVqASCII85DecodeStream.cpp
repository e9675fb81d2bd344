/*
 * Turns ASCII85 text into bytes on reading and bytes into ASCII85 text on writing, with the source
 * stream on the far side. Decode gathers digits in mValue and mDigits, and EmitGroup turns a group
 * into bytes in mPending, from which they are copied at once or over later calls. Encode collects
 * bytes in mGroup and sends full groups through EncodeGroup; FinishEncoding writes the rest and
 * the end mark. All group state lives in members, so a group may be split over any number of
 * calls.
 */
#include "core/cos/filters/CVqASCII85DecodeStream.h"

#include "core/as/CVqLibError.h"

namespace {

constexpr std::size_t kEncodeBlock = 8190;  // a multiple of 5

}  // namespace

CVqASCII85DecodeStream::CVqASCII85DecodeStream(VqASStm stm, ASInt32 mode) : CVqFilterStream(stm, mode) {}

// Five digits can reach 85^5 - 1 = 4437053124, so the sum is kept in 64 bits and the cast keeps
// the low 32. Filling up with 84 makes the cut-off bytes round the right way: "5l" (20, 75)
// becomes 1090685999, whose top byte is 0x41, the one byte delivered.
void CVqASCII85DecodeStream::EmitGroup(int digits)
{
    ASUns64 value = mValue;
    // A short group is completed with the highest digit "u".
    for (int i = digits; i < 5; ++i)
        value = value * 85 + 84;
    const ASUns32 word = static_cast<ASUns32>(value);
    mPending[0] = static_cast<unsigned char>(word >> 24);
    mPending[1] = static_cast<unsigned char>(word >> 16);
    mPending[2] = static_cast<unsigned char>(word >> 8);
    mPending[3] = static_cast<unsigned char>(word);
    mPendingPos = 0;
    mPendingEnd = digits - 1;
    mValue = 0;
    mDigits = 0;
}

ASInt64 CVqASCII85DecodeStream::Decode(char* out, ASInt64 want)
{
    ASInt64 done = 0;
    while (done < want) {
        if (mPendingPos < mPendingEnd) {
            out[done++] = static_cast<char>(mPending[mPendingPos++]);
            continue;
        }
        if (mEnded)
            break;
        // Whole groups go straight to the caller; a group that does not fit
        // waits in mPending.
        const std::size_t avail = FillInput();
        if (avail == 0) {
            if (SourceFailed()) {
                mEnded = true;
                Failure f;
                f.message = "Cannot read data from input stream (ASCII85Decode).";
                f.reportPrevious = true;
                return FailDecode(f);
            }
            mEnded = true;
            // A single leftover digit carries less than a byte and is dropped. The next pass of
            // the outer loop hands out what was emitted and then stops at mEnded.
            if (mDigits >= 2)
                EmitGroup(mDigits);
            continue;
        }
        const unsigned char* in = InputData();
        std::size_t i = 0;
        // Stops as soon as mPending holds undelivered bytes, because the next group would
        // overwrite them.
        for (; i < avail && mPendingPos >= mPendingEnd && !mEnded; ++i) {
            const unsigned c = in[i];
            // mTilde is a member so that "~" and ">" may arrive in different buffers. Only a ">"
            // directly after "~" ends the data; elsewhere it is an ordinary digit worth 29.
            if (mTilde) {
                mTilde = false;
                if (c == '>') {
                    mEnded = true;
                    if (mDigits >= 2)
                        EmitGroup(mDigits);
                    break;
                }
            }
            if (c >= '!' && c <= 'u') {
                mValue = mValue * 85 + (c - '!');
                if (++mDigits == 5) {
                    EmitGroup(5);
                    if (want - done >= 4) {
                        for (int k = 0; k < 4; ++k)
                            out[done++] = static_cast<char>(mPending[k]);
                        mPendingPos = mPendingEnd = 0;
                    }
                }
            } else if (c == 'z' && mDigits == 0) {
                mPending[0] = mPending[1] = mPending[2] = mPending[3] = 0;
                mPendingPos = 0;
                mPendingEnd = 4;
                if (want - done >= 4) {
                    for (int k = 0; k < 4; ++k)
                        out[done++] = 0;
                    mPendingEnd = 0;
                }
            } else if (c == '~') {
                mTilde = true;
            }
        }
        ConsumeInput(i);
    }
    return done;
}

// Gives n + 1 characters, or one for "z". Four zero bytes alone may become "z", since it decodes
// to four bytes; a short group of zeros is written as "!" digits. The single byte 0x41 is padded
// to 0x41000000 and gives "5l".
std::size_t CVqASCII85DecodeStream::EncodeGroup(const unsigned char* bytes, int n, char* out)
{
    ASUns32 word = 0;
    for (int i = 0; i < 4; ++i)
        word = (word << 8) | (i < n ? bytes[i] : 0u);
    if (n == 4 && word == 0) {
        out[0] = 'z';
        return 1;
    }
    char digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<char>('!' + word % 85);
        word /= 85;
    }
    for (int i = 0; i <= n; ++i)
        out[i] = digits[i];
    return static_cast<std::size_t>(n) + 1;
}

void CVqASCII85DecodeStream::WriteFailed()
{
    VQ_REPORT("Error writing data to a stream (ASCII85Decode).", 0, 0);
    VqRaise(kVqErrInternalError);
}

ASInt64 CVqASCII85DecodeStream::Encode(const char* data, ASInt64 count)
{
    if (mClosed)
        WriteFailed();
    char block[kEncodeBlock];
    std::size_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    for (ASInt64 i = 0; i < count; ++i) {
        mGroup[mGroupLen++] = p[i];
        if (mGroupLen == 4) {
            n += EncodeGroup(mGroup, 4, block + n);
            mGroupLen = 0;
            // Flushes while there is no room for another full group of five characters, so
            // EncodeGroup cannot run past the block.
            if (n + 5 > kEncodeBlock) {
                if (!WriteToSource(block, static_cast<ASInt64>(n)))
                    WriteFailed();
                n = 0;
            }
        }
    }
    if (!WriteToSource(block, static_cast<ASInt64>(n)))
        WriteFailed();
    return count;
}

ASInt64 CVqASCII85DecodeStream::FinishEncoding()
{
    if (mClosed)
        return 0;
    // At most three bytes are left over, giving four digits, plus the two characters of the end
    // mark.
    char tail[7];
    std::size_t n = 0;
    if (mGroupLen > 0)
        n = EncodeGroup(mGroup, mGroupLen, tail);
    mGroupLen = 0;
    tail[n++] = '~';
    tail[n++] = '>';
    if (!WriteToSource(tail, static_cast<ASInt64>(n)))
        WriteFailed();
    mClosed = true;
    return static_cast<ASInt64>(n);
}
