/*
 * Decodes fax-coded bilevel images row by row into packed bits. Decode copies from mRow and calls
 * DecodeRow when it is used up; DecodeRow picks the one- or two-dimensional decoder, packs the
 * result and lets AfterRow deal with alignment, end-of-line codes and the end of the data. A row
 * in work is a list of the columns where the colour changes, starting from white, so even entries
 * begin black and odd entries begin white. The finished list in mCur becomes mRef, against which a
 * following two-dimensional row is decoded. All input passes through a 64-bit buffer that reads as
 * zeros past the end.
 */
#include "core/cos/filters/CVqCCITTFaxDecodeStream.h"

#include <algorithm>
#include <cstring>

#include "core/as/CVqLibError.h"

namespace {

// The code is kept as text because its leading zeros count: "0111" and "00111" are different
// codes.
struct RunCode {
    const char* bits;
    int run;
};

// Terminating codes (runs 0 to 63) and make-up codes (multiples of 64) of T.4.
constexpr RunCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},      {"0111", 2},        {"1000", 3},        {"1011", 4},
    {"1100", 5},         {"1110", 6},        {"1111", 7},        {"10011", 8},       {"10100", 9},
    {"00111", 10},       {"01000", 11},      {"001000", 12},     {"000011", 13},     {"110100", 14},
    {"110101", 15},      {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},    {"0000011", 22},    {"0000100", 23},    {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},    {"0100100", 27},    {"0011000", 28},    {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},   {"00011011", 32},   {"00010010", 33},   {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},   {"00101011", 42},   {"00101100", 43},   {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},   {"00001010", 47},   {"00001011", 48},   {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},   {"01010101", 52},   {"00100100", 53},   {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},   {"00110011", 62},   {"00110100", 63},   {"11011", 64},
    {"10010", 128},      {"010111", 192},    {"0110111", 256},   {"00110110", 320},  {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},  {"01101000", 576},  {"01100111", 640},  {"011001100", 704},
    {"011001101", 768},  {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr RunCode kBlackCodes[] = {
    {"0000110111", 0},      {"010", 1},             {"11", 2},              {"10", 3},
    {"011", 4},             {"0011", 5},            {"0010", 6},            {"00011", 7},
    {"000101", 8},          {"000100", 9},          {"0000100", 10},        {"0000101", 11},
    {"0000111", 12},        {"00000100", 13},       {"00000111", 14},       {"000011000", 15},
    {"0000010111", 16},     {"0000011000", 17},     {"0000001000", 18},     {"00001100111", 19},
    {"00001101000", 20},    {"00001101100", 21},    {"00000110111", 22},    {"00000101000", 23},
    {"00000010111", 24},    {"00000011000", 25},    {"000011001010", 26},   {"000011001011", 27},
    {"000011001100", 28},   {"000011001101", 29},   {"000001101000", 30},   {"000001101001", 31},
    {"000001101010", 32},   {"000001101011", 33},   {"000011010010", 34},   {"000011010011", 35},
    {"000011010100", 36},   {"000011010101", 37},   {"000011010110", 38},   {"000011010111", 39},
    {"000001101100", 40},   {"000001101101", 41},   {"000011011010", 42},   {"000011011011", 43},
    {"000001010100", 44},   {"000001010101", 45},   {"000001010110", 46},   {"000001010111", 47},
    {"000001100100", 48},   {"000001100101", 49},   {"000001010010", 50},   {"000001010011", 51},
    {"000000100100", 52},   {"000000110111", 53},   {"000000111000", 54},   {"000000100111", 55},
    {"000000101000", 56},   {"000001011000", 57},   {"000001011001", 58},   {"000000101011", 59},
    {"000000101100", 60},   {"000001011010", 61},   {"000001100110", 62},   {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes shared by both colours.
constexpr RunCode kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The longest codes in the tables have 13 bits, so one look-up settles any code. A longer code
// would need a larger value here, as Add shifts by the difference.
constexpr int kLookupBits = 13;

struct RunEntry {
    ASInt16 run = 0;
    ASUns8 length = 0;  // 0: not a code
};

// Direct look-up of the next 13 bits for each colour.
struct RunTables {
    RunEntry table[2][1 << kLookupBits];

    RunTables()
    {
        for (const RunCode& c : kWhiteCodes)
            Add(0, c);
        for (const RunCode& c : kBlackCodes)
            Add(1, c);
        for (const RunCode& c : kExtendedCodes) {
            Add(0, c);
            Add(1, c);
        }
    }
    // Fills every entry whose leading bits are the code, whatever bits follow. White "0111" (run
    // 2) has 4 bits, so it takes the 512 entries from 7 << 9 = 3584 to 4095. No code begins with
    // another of the same colour, so these ranges do not overlap.
    void Add(int color, const RunCode& c)
    {
        const int length = static_cast<int>(std::strlen(c.bits));
        unsigned code = 0;
        for (int i = 0; i < length; ++i)
            code = (code << 1) | (c.bits[i] == '1' ? 1u : 0u);
        const unsigned first = code << (kLookupBits - length);
        const unsigned count = 1u << (kLookupBits - length);
        for (unsigned i = 0; i < count; ++i) {
            table[color][first + i].run = static_cast<ASInt16>(c.run);
            table[color][first + i].length = static_cast<ASUns8>(length);
        }
    }
};

// Built on the first call and shared by all streams afterwards; the tables are not changed once
// built.
const RunTables& Runs()
{
    static const RunTables tables;
    return tables;
}

// Two-dimensional modes by their codes (T.4 table 4).
enum Mode2D {
    kModeBad,
    kModePass,
    kModeHorizontal,
    kModeVertical,  // with an offset of -3 to 3
    kModeExtension,
    kModeZeros,  // seven zeros: an end-of-line code or nothing valid
};

// The length is the number of bits the caller has to skip; the offset has a meaning for vertical
// mode only.
struct ModeEntry {
    Mode2D mode;
    int length;
    int offset;
};

// Takes the next seven bits without consuming them. No mode code begins with another, so at most
// one test matches: 0000110 and 0000111 both give offset 2, while 0000011 gives 3.
ModeEntry LookUpMode(unsigned next7)
{
    if (next7 & 0x40)
        return {kModeVertical, 1, 0};
    if ((next7 >> 4) == 0x3)
        return {kModeVertical, 3, 1};
    if ((next7 >> 4) == 0x2)
        return {kModeVertical, 3, -1};
    if ((next7 >> 4) == 0x1)
        return {kModeHorizontal, 3, 0};
    if ((next7 >> 3) == 0x1)
        return {kModePass, 4, 0};
    if ((next7 >> 1) == 0x3)
        return {kModeVertical, 6, 2};
    if ((next7 >> 1) == 0x2)
        return {kModeVertical, 6, -2};
    if (next7 == 0x3)
        return {kModeVertical, 7, 3};
    if (next7 == 0x2)
        return {kModeVertical, 7, -3};
    // The extension code is these seven bits and three more, hence the length of 10.
    if (next7 == 0x1)
        return {kModeExtension, 10, 0};
    // Length 0 leaves the zeros unread, so that the caller can still look for an end-of-line code
    // in them.
    return {kModeZeros, 0, 0};
}

const char* const kBadCode = "Error while decompressing CCITTFaxDecode stream";

}  // namespace

CVqCCITTFaxDecodeStream::CVqCCITTFaxDecodeStream(VqASStm stm, ASInt32 mode, const VqCCITTFaxParams* params)
    : CVqFilterStream(stm, mode)
{
    if (params)
        mParams = *params;
    mColumns = mParams.columns > 0 ? mParams.columns : 1;
    if (mColumns > kMaxColumns) {
        VQ_REPORT("Cannot use filter to data in CCITTFaxDecode stream.", kVqErrInternalError, 0);
        SetFailed();
        return;
    }
    Runs();
    // With K > 0 this is only a start value; the tag bit read before each row replaces it.
    mNext1D = mParams.k >= 0;
}

// ---------------------------------------------------------------------------
// Bits

void CVqCCITTFaxDecodeStream::FillBits()
{
    // Adding a byte to at most 56 bits keeps the count within 64. Bits already used stay above the
    // lowest mBitCount ones and are shifted out or masked off later.
    while (mBitCount <= 56) {
        const int b = GetByte();
        if (b < 0)
            break;
        mBits = (mBits << 8) | static_cast<ASUns64>(b);
        mBitCount += 8;
    }
}

bool CVqCCITTFaxDecodeStream::HasBits()
{
    if (mBitCount == 0)
        FillBits();
    return mBitCount > 0;
}

// Leaves the bits unread. Near the end the remaining bits are moved up and zeros follow: with 101
// left, a request for seven bits gives 1010000.
unsigned CVqCCITTFaxDecodeStream::PeekBits(int n)
{
    if (mBitCount < n)
        FillBits();
    const ASUns64 mask = (ASUns64{1} << n) - 1;
    if (mBitCount >= n)
        return static_cast<unsigned>((mBits >> (mBitCount - n)) & mask);
    return static_cast<unsigned>((mBits << (n - mBitCount)) & mask);
}

// Skipping past the end drops just what is left. mBitsConsumed counts real bits only, because
// DecodeRow compares it to see whether a row made progress.
void CVqCCITTFaxDecodeStream::SkipBits(int n)
{
    if (mBitCount < n)
        FillBits();
    const int skipped = mBitCount > n ? n : mBitCount;
    mBitCount -= skipped;
    mBitsConsumed += static_cast<ASUns64>(skipped);
}

unsigned CVqCCITTFaxDecodeStream::ReadBit()
{
    const unsigned b = PeekBits(1);
    SkipBits(1);
    return b;
}

void CVqCCITTFaxDecodeStream::AlignToByte()
{
    // Bits are loaded a byte at a time, so the unread bits of the current
    // byte are the count modulo 8.
    mBitsConsumed += static_cast<ASUns64>(mBitCount % 8);
    // Must follow the addition above, which still needs the old count. With 11 bits unread, 3
    // belong to the current byte and are dropped.
    mBitCount -= mBitCount % 8;
}

// Stops when eleven zeros and a 1, the end-of-line code, come into view. Since missing bits read
// as 0, zero padding at the very end is eaten as well and the result is then false.
bool CVqCCITTFaxDecodeStream::SkipFill()
{
    // Fill is at least 12 zero bits ahead; no code starts with 12 zeros.
    while (HasBits() && PeekBits(12) == 0)
        SkipBits(1);
    return HasBits();
}

// ---------------------------------------------------------------------------
// Runs

int CVqCCITTFaxDecodeStream::ReadRun(int color)
{
    int total = 0;
    for (;;) {
        if (!HasBits())
            return -2;
        const RunEntry& e = Runs().table[color][PeekBits(kLookupBits)];
        if (e.length == 0)
            return total > 0 ? total : -1;
        SkipBits(e.length);
        total += e.run;
        if (e.run < 64)
            return total;
        // A make-up code: a terminating code (or further make-up) follows.
        if (total > mColumns)
            return total;
    }
}

// Skipping one bit guarantees progress, so the next look-up starts at a new position. mDamaged
// tells AfterRow to look for the next end-of-line code when EndOfLine is set.
int CVqCCITTFaxDecodeStream::BadRun()
{
    if (!mRunReported) {
        VQ_REPORT(kBadCode, 0, 0);
        mRunReported = true;
    }
    mDamaged = true;
    SkipBits(1);
    return 1;
}

// ---------------------------------------------------------------------------
// Rows

void CVqCCITTFaxDecodeStream::FinishRow(int a0)
{
    if (a0 != mColumns) {
        VQ_REPORT("CCITTFaxDecode: the row has wrong length", 0, 0);
        mDamaged = true;
    }
    // A one-dimensional row can run past Columns, as DecodeRow1D does not limit a0, so the end is
    // brought back into the row. If the data stop after a white run of 3, the list is {3}; adding
    // a second 3 makes the black run empty and the rest white.
    const int end = std::clamp(a0, 0, mColumns);
    for (int& c : mCur)
        c = std::min(c, mColumns);
    // An odd number of changes leaves the rest black; what the row lacks is white.
    if (mCur.size() % 2 == 1 && end < mColumns)
        mCur.push_back(end);
}

// Runs alternate from white, so a row that begins black starts with a white run of 0.
void CVqCCITTFaxDecodeStream::DecodeRow1D()
{
    int a0 = 0;
    int color = 0;
    const std::size_t maxChanges = static_cast<std::size_t>(mColumns) + 8;
    while (a0 < mColumns) {
        // The data or the row ended early: fill or an end-of-line code ahead.
        // Fewer zeros before a 1 are no code and go to BadRun below.
        if (!HasBits() || PeekBits(12) <= 1)
            break;
        int run = ReadRun(color);
        if (run == -2)
            break;
        if (run == -1)
            run = BadRun();
        a0 += run;
        // The stored change is limited to Columns but a0 is not, so that FinishRow can still see
        // that the row was too long.
        mCur.push_back(std::min(a0, mColumns));
        color ^= 1;
        // Runs of length 0 do not move a0. This limit keeps a long series of them from growing the
        // list without end.
        if (mCur.size() > maxChanges)
            break;
    }
    FinishRow(a0);
}

// Follows a0, the position reached, along the changes of the reference row. b1 is the first change
// right of a0 that goes to the colour opposite to the current one, and b2 is the change after it.
// Before the first row mRef is empty, which stands for a white row: both are then Columns, and a
// single 1 bit makes the whole row white.
void CVqCCITTFaxDecodeStream::DecodeRow2D()
{
    // The reference row ends with enough copies of Columns that b1 and b2
    // always exist.
    mRef.push_back(mColumns);
    mRef.push_back(mColumns);
    mRef.push_back(mColumns);
    const std::size_t maxChanges = static_cast<std::size_t>(mColumns) + 8;
    // Starts just before the row, so that a reference change at column 0 still counts as lying to
    // the right.
    int a0 = -1;
    int color = 0;
    std::size_t j = 0;
    while (a0 < mColumns) {
        if (!HasBits())
            break;
        // A vertical code with a negative offset can place a0 left of changes already passed, so
        // the search first steps back.
        while (j > 0 && mRef[j - 1] > a0)
            --j;
        // Even entries turn black and odd ones white, so the parity of j has to match the current
        // colour. Two of the copies of Columns provide either parity, and the third serves as b2.
        while (mRef[j] <= a0 || static_cast<int>(j & 1) != color)
            ++j;
        const int b1 = mRef[j];
        const int b2 = mRef[j + 1];
        const ModeEntry m = LookUpMode(PeekBits(7));
        if (m.mode == kModePass) {
            SkipBits(m.length);
            // Pass mode moves on under b2 without a colour change, so nothing is stored and the
            // run continues.
            a0 = b2;
        } else if (m.mode == kModeHorizontal) {
            SkipBits(m.length);
            // The first run is counted from column 0, not from the imaginary position -1. Runs of
            // 5 and 3 there store the changes 5 and 8, and the colour is the same afterwards.
            const int start = a0 < 0 ? 0 : a0;
            int r1 = ReadRun(color);
            if (r1 == -2)
                break;
            if (r1 == -1)
                r1 = BadRun();
            int r2 = ReadRun(color ^ 1);
            if (r2 == -1)
                r2 = BadRun();
            const int a1 = std::min(start + r1, mColumns);
            mCur.push_back(a1);
            // The data ended between the two runs. The first one is kept, and FinishRow pads the
            // rest.
            if (r2 == -2) {
                a0 = a1;
                color ^= 1;
                break;
            }
            a0 = std::min(a1 + r2, mColumns);
            mCur.push_back(a0);
        } else if (m.mode == kModeVertical) {
            SkipBits(m.length);
            // The change lies at most three columns from b1: with b1 = 10 and offset -2 it is at
            // 8.
            int a1 = b1 + m.offset;
            const int low = a0 < 0 ? 0 : a0;
            // A change left of a0 would put the list out of order, and the search for b1 and
            // PackRow both rely on rising positions.
            if (a1 < low || a1 > mColumns) {
                mDamaged = true;
                a1 = std::clamp(a1, low, mColumns);
            }
            mCur.push_back(a1);
            a0 = a1;
            color ^= 1;
        } else if (m.mode == kModeExtension) {
            SkipBits(m.length);
            VQ_REPORT("CCITTFaxDecode: wrong 2D code", 0, 0);
            mDamaged = true;
            break;
        } else {
            // Seven zeros: an end-of-line code ends the row early; anything
            // else cannot be decoded further.
            if (!AtEndOfLine()) {
                VQ_REPORT(kBadCode, 0, 0);
                // The row in work is still finished and delivered; mEnded makes DecodeRow skip
                // AfterRow and return false next time.
                mEnded = true;
            }
            break;
        }
        if (mCur.size() > maxChanges)
            break;
    }
    // If no code was decoded, a0 is still -1 and the row counts as empty from column 0.
    FinishRow(a0 < 0 ? 0 : a0);
}

bool CVqCCITTFaxDecodeStream::DecodeRow()
{
    if (mEnded)
        return false;
    // Once only, before the first row: leading fill and one end-of-line code are optional, and
    // with K > 0 the tag bit of the first row is read. For later rows AfterRow does this.
    if (!mStarted) {
        mStarted = true;
        if (!SkipFill()) {
            mEnded = true;
            return false;
        }
        if (AtEndOfLine())
            SkipBits(12);
        if (mParams.k > 0)
            mNext1D = ReadBit() == 1;
    }
    if (!HasBits()) {
        mEnded = true;
        return false;
    }
    mDamaged = false;
    mRunReported = false;
    mCur.clear();
    const ASUns64 consumedBefore = mBitsConsumed;
    // K = 0 makes every row one-dimensional and K < 0 makes none so; only K > 0 looks at the tag
    // bit.
    const bool oneD = mParams.k == 0 || (mParams.k > 0 && mNext1D);
    if (oneD)
        DecodeRow1D();
    else
        DecodeRow2D();
    ++mRowsDone;
    PackRow();
    // Comes after PackRow, which reads mCur. One-dimensional rows are handed over too, since with
    // K > 0 the next row may refer to them.
    mRef.swap(mCur);
    if (!mEnded)
        AfterRow();
    // Every row takes input; one that took none would repeat for ever.
    if (!mEnded && mBitsConsumed == consumedBefore) {
        VQ_REPORT(kBadCode, 0, 0);
        mEnded = true;
    }
    return true;
}

void CVqCCITTFaxDecodeStream::AfterRow()
{
    // With end-of-line codes (K >= 0), alignment is fill before the code, so
    // that the code ends on a byte boundary; the fill is skipped below, and
    // aligning here would cut into the code itself. Otherwise each row
    // begins on a byte boundary.
    if (mParams.encodedByteAlign && (mParams.k < 0 || !mParams.endOfLine))
        AlignToByte();
    // Rows is obeyed only when EndOfBlock is off; otherwise the closing codes or the end of the
    // input stop the decoding.
    if (!mParams.endOfBlock && mParams.rows > 0 && mRowsDone >= mParams.rows) {
        mEnded = true;
        return;
    }
    bool gotEndOfLine = false;
    if (!SkipFill()) {
        mEnded = true;
        return;
    }
    // The code is accepted even when EndOfLine is not set.
    if (AtEndOfLine()) {
        SkipBits(12);
        gotEndOfLine = true;
    }
    if (mDamaged && mParams.endOfLine && !gotEndOfLine) {
        // Resynchronise at the next end-of-line code.
        while (HasBits() && !AtEndOfLine())
            SkipBits(1);
        if (!HasBits()) {
            mEnded = true;
            return;
        }
        SkipBits(12);
        gotEndOfLine = true;
    }
    // The tag bit has to be taken before the test for a second end-of-line code below, because it
    // stands between the two.
    if (mParams.k > 0)
        mNext1D = ReadBit() == 1;
    if (mParams.endOfBlock && gotEndOfLine && HasBits() && AtEndOfLine()) {
        // The end of the block: two end-of-line codes close T.6 data, six
        // (each with its tag bit when K > 0) close T.4 data.
        SkipBits(12);
        if (mParams.k > 0)
            SkipBits(1);
        // Two codes have been read by now, so four more make six. A missing one is reported, but
        // the data end here in either case.
        if (mParams.k >= 0) {
            for (int i = 0; i < 4; ++i) {
                if (!AtEndOfLine()) {
                    VQ_REPORT("CCITTFaxDecode: wrong RTC code", 0, 0);
                    break;
                }
                SkipBits(12);
                if (mParams.k > 0)
                    SkipBits(1);
            }
        }
        mEnded = true;
    }
}

// Turns the change list into bits: with 8 columns, {3, 5} sets bits 3 and 4, giving 0x18, or 0xE7
// after inversion.
void CVqCCITTFaxDecodeStream::PackRow()
{
    const std::size_t rowBytes = (static_cast<std::size_t>(mColumns) + 7) / 8;
    mRow.assign(rowBytes, 0);
    // Black runs lie between changes 2i and 2i + 1; bits set here are black.
    unsigned char* row = mRow.data();
    for (std::size_t i = 0; i < mCur.size(); i += 2) {
        const int from = mCur[i];
        // With an odd number of changes the last black run reaches the end of the row.
        const int to = i + 1 < mCur.size() ? mCur[i + 1] : mColumns;
        for (int x = from; x < to;) {
            // Whole bytes are filled at once when the run stands on a byte boundary; the bits
            // before and after are set singly.
            if ((x & 7) == 0 && to - x >= 8) {
                const int whole = (to - x) / 8;
                std::memset(row + x / 8, 0xFF, static_cast<std::size_t>(whole));
                x += whole * 8;
            } else {
                row[x >> 3] = static_cast<unsigned char>(row[x >> 3] | (0x80u >> (x & 7)));
                ++x;
            }
        }
    }
    // Inverting also sets the padding bits, so they are cleared only afterwards. With 10 columns
    // the mask is the low byte of 0xFF00 >> 2, 0xC0, which keeps the two real pixels of the last
    // byte.
    if (!mParams.blackIs1) {
        for (unsigned char& b : mRow)
            b = static_cast<unsigned char>(~b);
    }
    // Padding bits are 0 either way.
    if (mColumns % 8 != 0)
        mRow[rowBytes - 1] = static_cast<unsigned char>(mRow[rowBytes - 1] & (0xFF00u >> (mColumns % 8)));
    mRowPos = 0;
    mRowLen = rowBytes;
}

// A row may be handed out over several calls, as mRowPos remembers the place. The count falls
// short of want only when DecodeRow finds no further row.
ASInt64 CVqCCITTFaxDecodeStream::Decode(char* out, ASInt64 want)
{
    ASInt64 done = 0;
    while (done < want) {
        if (mRowPos < mRowLen) {
            std::size_t n = mRowLen - mRowPos;
            if (static_cast<ASInt64>(n) > want - done)
                n = static_cast<std::size_t>(want - done);
            std::memcpy(out + done, mRow.data() + mRowPos, n);
            mRowPos += n;
            done += static_cast<ASInt64>(n);
            continue;
        }
        if (!DecodeRow())
            break;
    }
    return done;
}
