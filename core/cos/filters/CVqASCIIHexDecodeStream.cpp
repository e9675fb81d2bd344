/*
 * Converts between bytes and hexadecimal text on top of a source stream. Decode classifies each
 * input character through a table and joins digits in pairs, keeping an unpaired first digit in
 * mHigh between calls. Encode needs no such state, as each byte gives two digits of its own, and
 * FinishEncoding adds the end mark once.
 */
#include "core/cos/filters/CVqASCIIHexDecodeStream.h"

#include "core/as/CVqLibError.h"

namespace {

// Digit values; -1 white space (skipped), -2 the end mark, -3 anything else.
struct HexClasses {
    signed char value[256];
    constexpr HexClasses() : value()
    {
        // Every entry starts as a bad character and the later loops overwrite the known ones, so
        // this fill has to come first.
        for (int i = 0; i < 256; ++i)
            value[i] = -3;
        for (int i = 0; i < 10; ++i)
            value['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            value['a' + i] = static_cast<signed char>(10 + i);
            value['A' + i] = static_cast<signed char>(10 + i);
        }
        // The white space of PDF syntax, form feed and NUL included.
        for (int c : {0, 9, 10, 12, 13, 32})
            value[c] = -1;
        value['>'] = -2;
    }
};
constexpr HexClasses kHex;

constexpr char kDigits[] = "0123456789abcdef";
constexpr std::size_t kHexEncodeBlock = 8192;

}  // namespace

CVqASCIIHexDecodeStream::CVqASCIIHexDecodeStream(VqASStm stm, ASInt32 mode) : CVqFilterStream(stm, mode) {}

ASInt64 CVqASCIIHexDecodeStream::Decode(char* out, ASInt64 want)
{
    ASInt64 done = 0;
    while (done < want && !mEnded) {
        const std::size_t avail = FillInput();
        if (avail == 0) {
            mEnded = true;
            break;
        }
        const unsigned char* in = InputData();
        std::size_t i = 0;
        for (; i < avail && done < want; ++i) {
            const int v = kHex.value[in[i]];
            if (v >= 0) {
                // The first digit of a pair is held and the second completes the byte: "4F" gives
                // (4 << 4) | 15 = 0x4F. White space between the two leaves mHigh alone.
                if (mHigh < 0) {
                    mHigh = v;
                } else {
                    out[done++] = static_cast<char>((mHigh << 4) | v);
                    mHigh = -1;
                }
            } else if (v == -2) {
                // The break skips the loop's own increment, so the end mark is counted here to be
                // consumed below.
                ++i;
                mEnded = true;
                break;
            } else if (v == -3) {
                ConsumeInput(i + 1);
                mEnded = true;
                return FailDecode({"Stream contains bad characters (ASCIIHexDecode.", 0, kVqErrInternalError});
            }
        }
        ConsumeInput(i);
    }
    // An odd last digit becomes the high half, so "4>" gives 0x40. Clearing mHigh keeps a later
    // call from delivering it again.
    if (mEnded && mHigh >= 0 && done < want) {
        out[done++] = static_cast<char>(mHigh << 4);
        mHigh = -1;
    }
    return done;
}

void CVqASCIIHexDecodeStream::WriteFailed()
{
    VQ_REPORT("Error writing data to a stream (ASCIIHexDecode).", 0, 0);
    VqRaise(kVqErrInternalError);
}

ASInt64 CVqASCIIHexDecodeStream::Encode(const char* data, ASInt64 count)
{
    char block[kHexEncodeBlock];
    ASInt64 done = 0;
    while (done < count) {
        std::size_t n = 0;
        // Two digits are written per byte, so a block takes 4096 bytes; longer data go out in
        // several writes.
        for (; n + 2 <= kHexEncodeBlock && done < count; ++done) {
            const unsigned char b = static_cast<unsigned char>(data[done]);
            block[n++] = kDigits[b >> 4];
            block[n++] = kDigits[b & 15];
        }
        if (!WriteToSource(block, static_cast<ASInt64>(n)))
            WriteFailed();
    }
    return count;
}

ASInt64 CVqASCIIHexDecodeStream::FinishEncoding()
{
    if (mClosed)
        return 0;
    if (!WriteToSource(">", 1))
        WriteFailed();
    mClosed = true;
    return 1;
}
