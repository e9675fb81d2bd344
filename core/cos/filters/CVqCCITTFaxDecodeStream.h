#pragma once
// CCITTFaxDecode: ITU-T T.4 (K = 0 one-dimensional; K > 0 mixed, a tag bit
// before each row telling its kind) and T.6 (K < 0, two-dimensional only).
// Decoding only.
//
// Output: each row as packed bits, most significant first, padded with 0 bits
// to a whole byte; white pixels are 1 bits and black 0 bits, inverted when
// BlackIs1 is set.
//
// Damaged data are decoded as far as they make sense and reported with code 0
// (nothing is raised): a run code that is not in the tables ("Error while
// decompressing CCITTFaxDecode stream") counts as a run of one pixel; a row
// that does not end at Columns ("CCITTFaxDecode: the row has wrong length")
// is cut or padded with white; with EndOfLine the decoder then looks for the
// next end-of-line code and goes on from there. An unknown two-dimensional
// code ends the data.

#include <vector>

#include "core/cos/filters/CVqFilterStream.h"

// DecodeParms of CCITTFaxDecode, with the defaults of absent entries.
struct VqCCITTFaxParams {
    ASInt32 k = 0;
    ASBool endOfLine = 0;
    ASBool encodedByteAlign = 0;
    ASInt32 columns = 1728;
    ASInt32 rows = 0;
    ASBool endOfBlock = 1;
    ASBool blackIs1 = 0;
};

class CVqCCITTFaxDecodeStream : public CVqFilterStream {
public:
    // Wider rows are refused: a hostile Columns must not allocate gigabytes.
    static constexpr ASInt32 kMaxColumns = 1 << 20;

    // Takes ownership of stm; params null means the defaults. A Columns of 0
    // or below becomes 1; one above kMaxColumns is reported and leaves Ok()
    // false.
    CVqCCITTFaxDecodeStream(VqASStm stm, ASInt32 mode, const VqCCITTFaxParams* params);

protected:
    ASInt64 Decode(char* out, ASInt64 want) override;

private:
    // Bits, most significant first; missing bits past the end read as 0.
    void FillBits();
    bool HasBits();
    unsigned PeekBits(int n);
    void SkipBits(int n);
    unsigned ReadBit();
    void AlignToByte();
    // Skips fill bits (zeros before an end-of-line code); false when no bit is left.
    bool SkipFill();
    bool AtEndOfLine() { return PeekBits(12) == 1; }

    // One run of the colour (0 white, 1 black): its length, or -1 when the code
    // is not in the tables (the code's first bit is then left unread), -2 when
    // no bit is left.
    int ReadRun(int color);
    // Runs a run code that is not in the tables: one pixel, reported once a row.
    int BadRun();

    // Decodes the next row into mRow; false at the end of the data.
    bool DecodeRow();
    void DecodeRow1D();
    void DecodeRow2D();
    // Ends the row at a0: pads with white and reports a wrong length.
    void FinishRow(int a0);
    // What follows a row: alignment, end-of-line, the end of the data.
    void AfterRow();
    void PackRow();

    VqCCITTFaxParams mParams;
    int mColumns = 1;

    ASUns64 mBits = 0;
    int mBitCount = 0;
    ASUns64 mBitsConsumed = 0;

    std::vector<int> mRef;  // changing elements of the reference row
    std::vector<int> mCur;  // changing elements of the row being decoded
    std::vector<unsigned char> mRow;  // the packed row
    std::size_t mRowPos = 0;
    std::size_t mRowLen = 0;

    bool mStarted = false;
    bool mEnded = false;
    bool mNext1D = true;  // kind of the next row when K > 0
    bool mDamaged = false;
    bool mRunReported = false;
    ASInt32 mRowsDone = 0;
};
