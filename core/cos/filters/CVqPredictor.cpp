/*
 * Turns rows of differences back into plain bytes, in place, for both the TIFF and the PNG
 * predictors. Init fixes the row geometry, Allocate makes the buffers on the first Read, and
 * UndoRow then handles one gathered row at a time. mPrev has two jobs: it is the row above for the
 * PNG filters and the buffer Read delivers from, so Read drains it before UndoRow overwrites it.
 * Row sizes are set only when Init returns kReady, and Read depends on them.
 */
#include "core/cos/filters/CVqPredictor.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kStageMinimum = 65536;

// Picks whichever of left (a), above (b) and upper left (c) lies closest to a + b - c. Ties go to
// a, then b; another order would decode some rows differently. With a = 10, b = 20, c = 12 the
// estimate is 18, the distances are 8, 2 and 6, and b is returned.
unsigned Paeth(unsigned a, unsigned b, unsigned c)
{
    const int p = static_cast<int>(a + b) - static_cast<int>(c);
    const int pa = std::abs(p - static_cast<int>(a));
    const int pb = std::abs(p - static_cast<int>(b));
    const int pc = std::abs(p - static_cast<int>(c));
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

}  // namespace

CVqPredictor::Setup CVqPredictor::Init(const VqPredictorParams& params)
{
    mParams = params;
    mPng = params.predictor >= 10;
    if (!mPng && params.predictor != 2)
        return Setup::kNone;
    if (params.colors <= 0 || params.bitsPerComponent <= 0 || params.columns <= 0)
        return Setup::kBadGeometry;
    // The TIFF predictor works on samples of up to 16 bits.
    if (!mPng && params.bitsPerComponent > 16)
        return Setup::kBadGeometry;
    const ASInt64 pixelBits = static_cast<ASInt64>(params.colors) * params.bitsPerComponent;
    // Checked before the row is multiplied out: a huge pixel times a huge
    // column count would overflow.
    if (pixelBits > kMaxRowBytes * 8 || params.columns > kMaxRowBytes * 8 / pixelBits)
        return Setup::kBadGeometry;
    // Rows are padded to a whole byte: ten 1-bit pixels take (10 + 7) / 8 = 2 bytes.
    const ASInt64 rowBytes = (pixelBits * params.columns + 7) / 8;
    if (rowBytes <= 0 || rowBytes > kMaxRowBytes)
        return Setup::kBadGeometry;
    // The PNG filters look back by whole bytes, so a pixel narrower than a byte counts as 1.
    mBytesPerPixel = static_cast<std::size_t>((pixelBits + 7) / 8);
    if (mBytesPerPixel == 0)
        mBytesPerPixel = 1;
    mRowLength = static_cast<std::size_t>(rowBytes);
    mRawRowBytes = mRowLength + (mPng ? 1 : 0);
    return Setup::kReady;
}

bool CVqPredictor::Allocate()
{
    // Room for two raw rows lets Read move an unfinished row to the front and still fit a full one
    // after it.
    mStageSize = mRawRowBytes * 2 > kStageMinimum ? mRawRowBytes * 2 : kStageMinimum;
    mStage.reset(new (std::nothrow) unsigned char[mStageSize]);
    mPrev.reset(new (std::nothrow) unsigned char[mRowLength]());
    if (!mStage || !mPrev) {
        // Read takes a non-null mStage to mean that both buffers exist, so they are dropped
        // together.
        mStage.reset();
        mPrev.reset();
        mAllocationFailed = true;
        return false;
    }
    return true;
}

void CVqPredictor::UndoRow(unsigned char* row, std::size_t n)
{
    if (mPng) {
        // Without a tag byte there is nothing to undo, and n - 1 would wrap around.
        if (n == 0)
            return;
        UndoPngRow(row[0], row + 1, n - 1, mPrev.get(), mBytesPerPixel);
        std::memcpy(mPrev.get(), row + 1, n - 1);
    } else {
        // The TIFF predictor needs only the row itself.
        UndoTiffRow(row, n, mParams.colors, mParams.bitsPerComponent, mParams.columns);
        std::memcpy(mPrev.get(), row, n);
    }
}

void CVqPredictor::UndoPngRow(unsigned tag, unsigned char* data, std::size_t n, const unsigned char* prev,
                              std::size_t bpp)
{
    switch (tag) {
    case 1:  // Sub
        // The first pixel has no left neighbour. Going upwards, data[i - bpp] is already plain
        // when it is added.
        for (std::size_t i = bpp; i < n; ++i)
            data[i] = static_cast<unsigned char>(data[i] + data[i - bpp]);
        break;
    case 2:  // Up
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<unsigned char>(data[i] + prev[i]);
        break;
    case 3:  // Average
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned left = i >= bpp ? data[i - bpp] : 0;
            // The sum is kept wider than a byte: left 200 and above 101 average to 150, where a
            // wrapped sum would give 22.
            data[i] = static_cast<unsigned char>(data[i] + ((left + prev[i]) >> 1));
        }
        break;
    case 4:  // Paeth
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned left = i >= bpp ? data[i - bpp] : 0;
            const unsigned upLeft = i >= bpp ? prev[i - bpp] : 0;
            data[i] = static_cast<unsigned char>(data[i] + Paeth(left, prev[i], upLeft));
        }
        break;
    default:
        // 0 is None; an unknown tag leaves its row as it is rather than
        // guessing a filter.
        break;
    }
}

void CVqPredictor::UndoTiffRow(unsigned char* row, std::size_t n, ASInt32 colors, ASInt32 bpc, ASInt32 columns)
{
    const std::size_t c = static_cast<std::size_t>(colors);
    if (bpc == 8) {
        for (std::size_t i = c; i < n; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - c]);
        return;
    }
    if (bpc == 16) {
        const std::size_t samples = n / 2;
        // Samples are high byte first, and a carry must cross the bytes: left 0x00FF plus 0x0002
        // is stored as 01 01.
        for (std::size_t i = c; i < samples; ++i) {
            const unsigned left = (static_cast<unsigned>(row[2 * (i - c)]) << 8) | row[2 * (i - c) + 1];
            const unsigned cur = (static_cast<unsigned>(row[2 * i]) << 8) | row[2 * i + 1];
            const unsigned sum = (left + cur) & 0xFFFF;
            row[2 * i] = static_cast<unsigned char>(sum >> 8);
            row[2 * i + 1] = static_cast<unsigned char>(sum);
        }
        return;
    }
    // Samples packed most significant bit first, any width up to 16 bits.
    const unsigned bits = static_cast<unsigned>(bpc);
    const unsigned mask = (1u << bits) - 1;
    const std::size_t total = static_cast<std::size_t>(columns) * c;
    const std::size_t available = n * 8 / bits;
    // Leaves padding bits at the row's end alone and stops at the last complete sample of a short
    // row.
    const std::size_t samples = total < available ? total : available;
    auto get = [&](std::size_t index) {
        const std::size_t bit = index * bits;
        unsigned value = 0;
        for (unsigned k = 0; k < bits; ++k) {
            const std::size_t b = bit + k;
            value = (value << 1) | ((row[b >> 3] >> (7 - (b & 7))) & 1u);
        }
        return value;
    };
    auto put = [&](std::size_t index, unsigned value) {
        const std::size_t bit = index * bits;
        for (unsigned k = 0; k < bits; ++k) {
            const std::size_t b = bit + k;
            const unsigned v = (value >> (bits - 1 - k)) & 1u;
            const unsigned char m = static_cast<unsigned char>(0x80u >> (b & 7));
            row[b >> 3] = static_cast<unsigned char>(v ? (row[b >> 3] | m) : (row[b >> 3] & ~m));
        }
    };
    // Sums wrap within the sample width: for 4 bits, 14 plus 5 gives 19 & 15 = 3.
    for (std::size_t i = c; i < samples; ++i)
        put(i, (get(i) + get(i - c)) & mask);
}
