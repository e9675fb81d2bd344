#pragma once
// Undoes the predictors that Flate and LZW data may carry, row by row:
// Predictor 2 is the TIFF horizontal difference of each component with the
// same component of the pixel to its left; Predictor 10 and above are the PNG
// filters, where each row starts with its own tag byte (0 None, 1 Sub, 2 Up,
// 3 Average, 4 Paeth) and the tag, not the Predictor value, chooses the
// filter. Predictor 1 and every other value mean no prediction.
//
// The reader pulls raw (predicted) bytes from its filter in blocks and
// delivers plain bytes. The last row may be short when the data end; its
// bytes are un-predicted as far as they go and delivered.

#include <cstddef>
#include <cstring>
#include <memory>

#include "core/hft/VqBaseTypes.h"

// DecodeParms of a predicted filter, with the defaults of an absent entry.
struct VqPredictorParams {
    ASInt32 predictor = 1;
    ASInt32 colors = 1;
    ASInt32 bitsPerComponent = 8;
    ASInt32 columns = 1;
};

class CVqPredictor {
public:
    // A row longer than this is refused: no real image has one, and a hostile
    // file must not make us allocate gigabytes.
    static constexpr ASInt64 kMaxRowBytes = 64 * 1024 * 1024;

    enum class Setup {
        kNone,         // no prediction: raw bytes pass unchanged
        kReady,        // prediction with a valid row geometry
        kBadGeometry,  // Columns, Colors or BitsPerComponent give no usable row
    };

    // Chooses the prediction and checks the row geometry.
    Setup Init(const VqPredictorParams& params);

    // Raw producer: (buffer, capacity) -> bytes produced, 0 at the end of the
    // raw data, -1 on failure (the producer keeps what went wrong).
    template <class Producer>
    ASInt64 Read(char* out, ASInt64 want, Producer&& raw);

    // False when the row buffers could not be allocated at the first read.
    bool AllocationFailed() const { return mAllocationFailed; }
    // True once Read has met the producer's -1.
    bool RawFailed() const { return mRawFailed; }

    // Row helpers, exposed for tests of single rows.
    // PNG: undoes the row's tag on data (rowLength bytes at most n) against
    // prev (the previous plain row, zeros for the first).
    static void UndoPngRow(unsigned tag, unsigned char* data, std::size_t n, const unsigned char* prev,
                           std::size_t bytesPerPixel);
    // TIFF predictor 2 on the first n bytes of a row.
    static void UndoTiffRow(unsigned char* row, std::size_t n, ASInt32 colors, ASInt32 bitsPerComponent,
                            ASInt32 columns);

private:
    bool Allocate();
    // Un-predicts one row of n raw bytes at row; the plain bytes go to mPrev.
    void UndoRow(unsigned char* row, std::size_t n);

    bool mPng = false;
    VqPredictorParams mParams;
    std::size_t mBytesPerPixel = 1;
    std::size_t mRowLength = 0;  // plain bytes per row
    std::size_t mRawRowBytes = 0;  // with the PNG tag byte
    std::unique_ptr<unsigned char[]> mStage;
    std::size_t mStageSize = 0;
    std::size_t mStagePos = 0;
    std::size_t mStageLen = 0;
    std::unique_ptr<unsigned char[]> mPrev;  // the last plain row, zeros at first
    std::size_t mOutPos = 0;
    std::size_t mOutLen = 0;
    bool mRawEnded = false;
    bool mRawFailed = false;
    bool mEnded = false;
    bool mAllocationFailed = false;
};

template <class Producer>
ASInt64 CVqPredictor::Read(char* out, ASInt64 want, Producer&& raw)
{
    if (!mStage && !Allocate())
        return -1;
    ASInt64 done = 0;
    while (done < want) {
        if (mOutPos < mOutLen) {
            std::size_t n = mOutLen - mOutPos;
            if (static_cast<ASInt64>(n) > want - done)
                n = static_cast<std::size_t>(want - done);
            std::memcpy(out + done, mPrev.get() + mOutPos, n);
            mOutPos += n;
            done += static_cast<ASInt64>(n);
            continue;
        }
        if (mEnded)
            break;
        // Gather one raw row in the stage.
        while (mStageLen - mStagePos < mRawRowBytes && !mRawEnded) {
            if (mStageSize - mStageLen < mRawRowBytes) {
                const std::size_t keep = mStageLen - mStagePos;
                std::memmove(mStage.get(), mStage.get() + mStagePos, keep);
                mStagePos = 0;
                mStageLen = keep;
            }
            const ASInt64 got = raw(reinterpret_cast<char*>(mStage.get() + mStageLen),
                                    static_cast<ASInt64>(mStageSize - mStageLen));
            if (got < 0) {
                mRawFailed = true;
                mRawEnded = true;
            } else if (got == 0) {
                mRawEnded = true;
            } else {
                mStageLen += static_cast<std::size_t>(got);
            }
        }
        std::size_t n = mStageLen - mStagePos;
        if (n > mRawRowBytes)
            n = mRawRowBytes;
        if (n < mRawRowBytes)
            mEnded = true;
        unsigned char* row = mStage.get() + mStagePos;
        mStagePos += n;
        UndoRow(row, n);
        mOutPos = 0;
        mOutLen = mPng ? (n > 0 ? n - 1 : 0) : n;
    }
    if (done == 0 && mRawFailed)
        return -1;
    return done;
}
