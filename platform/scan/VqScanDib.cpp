/*
 * Builds packed bitmaps out of scan lines, and reads and writes their headers field by field in
 * little-endian order. A page goes through Begin, which checks the layout and fixes the stride and
 * pixel offset, then Add as often as data arrives, then Finish. Add cuts the bytes into whole
 * lines and StoreLine places them: straight into their bottom-up position when the height is
 * known, otherwise in a top-down queue that Finish turns over. Finish also writes the header and
 * colour table and hands the block to the caller.
 */
#include "platform/scan/VqScanDib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vq::scan {
namespace {

// Assembled byte by byte, so neither alignment nor the host's byte order matters. The casts come
// before the shifts to keep a high top byte out of a sign bit.
std::uint32_t LoadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t LoadLe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void StoreLe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void StoreLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// On failure out is left as it was. On success the fields are as stored, with no check of their
// values.
bool ReadDibHeader(const std::uint8_t* data, std::size_t size, DibHeader& out)
{
    if (!data || size < kDibHeaderBytes || LoadLe32(data) != kDibHeaderBytes)
        return false;
    out.width = static_cast<std::int32_t>(LoadLe32(data + 4));
    out.height = static_cast<std::int32_t>(LoadLe32(data + 8));
    out.planes = LoadLe16(data + 12);
    out.bitCount = LoadLe16(data + 14);
    out.compression = LoadLe32(data + 16);
    out.sizeImage = LoadLe32(data + 20);
    out.xPelsPerMeter = static_cast<std::int32_t>(LoadLe32(data + 24));
    out.yPelsPerMeter = static_cast<std::int32_t>(LoadLe32(data + 28));
    out.colorsUsed = LoadLe32(data + 32);
    out.colorsImportant = LoadLe32(data + 36);
    return true;
}

// The caller provides kDibHeaderBytes writable bytes at out; no size is passed to check it.
void WriteDibHeader(const DibHeader& h, std::uint8_t* out)
{
    StoreLe32(out, kDibHeaderBytes);
    StoreLe32(out + 4, static_cast<std::uint32_t>(h.width));
    StoreLe32(out + 8, static_cast<std::uint32_t>(h.height));
    StoreLe16(out + 12, h.planes);
    StoreLe16(out + 14, h.bitCount);
    StoreLe32(out + 16, h.compression);
    StoreLe32(out + 20, h.sizeImage);
    StoreLe32(out + 24, static_cast<std::uint32_t>(h.xPelsPerMeter));
    StoreLe32(out + 28, static_cast<std::uint32_t>(h.yPelsPerMeter));
    StoreLe32(out + 32, h.colorsUsed);
    StoreLe32(out + 36, h.colorsImportant);
}

// The limits keep the product within 64 bits. Ten pixels of 24 bits are 240 bits, which round up
// to 8 words, so 32 bytes.
std::uint64_t DibStride(std::int64_t width, int bitCount)
{
    if (width <= 0 || bitCount <= 0 || width > 0x7FFFFFFF || bitCount > 64)
        return 0;
    return ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) / 32) * 4;
}

int DibPaletteEntries(int bitCount)
{
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// The negated test also catches NaN. 300 dpi gives 11811; the upper limit keeps the result within
// 32 bits.
std::int32_t PixelsPerMeter(double dotsPerInch)
{
    if (!(dotsPerInch > 0) || dotsPerInch > 1e6)
        return 0;
    return static_cast<std::int32_t>(std::lround(dotsPerInch / 0.0254));
}

int BitsPerPixelOf(const FrameLayout& layout)
{
    return layout.format == FrameFormat::kRgb ? 3 * layout.depth : layout.depth;
}

bool DibBuilder::Begin(const FrameLayout& layout)
{
    *this = DibBuilder();
    mLayout = layout;
    mBits = BitsPerPixelOf(layout);
    if (layout.depth <= 0 || layout.depth > 16 || layout.pixelsPerLine <= 0 || layout.bytesPerLine <= 0)
        return false;
    // The device's line must hold its pixels.
    const std::uint64_t needed = (static_cast<std::uint64_t>(layout.pixelsPerLine) * mBits + 7) / 8;
    // StoreLine reads this many bytes of each line, so a shorter line would be read past its end.
    if (needed > static_cast<std::uint64_t>(layout.bytesPerLine))
        return false;
    mStride = DibStride(layout.pixelsPerLine, mBits);
    mPixelOffset = kDibHeaderBytes + 4 * static_cast<std::size_t>(DibPaletteEntries(mBits));
    if (mStride == 0 || mStride > kMaxDibBytes)
        return false;
    // A known height is allocated at once, zeroed, so row padding needs no further work. With -1
    // the size limit is left to Add, as rows arrive.
    if (layout.lines > 0) {
        const std::uint64_t total = mPixelOffset + mStride * static_cast<std::uint64_t>(layout.lines);
        if (total > kMaxDibBytes)
            return false;
        mDib.assign(static_cast<std::size_t>(total), 0);
    } else if (layout.lines == 0 || layout.lines < -1) {
        return false;
    }
    mPartial.reserve(static_cast<std::size_t>(layout.bytesPerLine));
    return true;
}

// Needs a whole line, and for a known height mReceived below lines, which Add checks first;
// otherwise the row would fall before the pixels.
void DibBuilder::StoreLine(const std::uint8_t* line)
{
    std::uint8_t* row = nullptr;
    if (mLayout.lines > 0) {
        // Of 100 lines, the first received goes to row 99 and the last to row 0.
        row = mDib.data() + mPixelOffset + static_cast<std::size_t>(mLayout.lines - 1 - mReceived) * mStride;
    } else {
        const std::size_t at = mRows.size();
        mRows.resize(at + static_cast<std::size_t>(mStride), 0);
        row = mRows.data() + at;
    }
    const int width = mLayout.pixelsPerLine;
    if (mLayout.format == FrameFormat::kRgb && mLayout.depth == 8) {
        for (int x = 0; x < width; ++x) {
            // SANE sends red, green, blue; the bitmap stores blue first.
            row[3 * x] = line[3 * x + 2];
            row[3 * x + 1] = line[3 * x + 1];
            row[3 * x + 2] = line[3 * x];
        }
    } else {
        const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(mStride),
                                                        static_cast<std::size_t>((static_cast<std::uint64_t>(width) * mBits + 7) / 8));
        std::memcpy(row, line, bytes);
        // Bits past the last pixel are the device's padding: white (0).
        const int spare = static_cast<int>(bytes * 8 - static_cast<std::uint64_t>(width) * mBits);
        // Ten 1-bit pixels take two bytes and leave 6 spare bits, so the mask is 0xC0.
        if (spare > 0 && spare < 8)
            row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << spare);
    }
    ++mReceived;
}

// Pieces may break anywhere in a line. After an overflow further calls fail too, until Begin, but
// the lines already stored remain for Finish.
bool DibBuilder::Add(const std::uint8_t* data, std::size_t size)
{
    const std::size_t lineBytes = static_cast<std::size_t>(mLayout.bytesPerLine);
    while (size > 0 && !mOverflow) {
        // Tested before buffering, so even one byte past the last announced line counts as
        // overflow.
        if (mLayout.lines > 0 && mReceived >= mLayout.lines) {
            mOverflow = true;
            break;
        }
        if (mLayout.lines < 0 && mPixelOffset + mRows.size() + mStride > kMaxDibBytes) {
            mOverflow = true;
            break;
        }
        // Whole lines skip the buffer, but not while a fragment waits, or bytes would get out of
        // order.
        if (mPartial.empty() && size >= lineBytes) {
            StoreLine(data);
            data += lineBytes;
            size -= lineBytes;
            continue;
        }
        // With 100-byte lines, 30 bytes held and 200 arriving, 70 complete the held line, 100 go
        // directly and 30 are kept.
        const std::size_t take = std::min(size, lineBytes - mPartial.size());
        mPartial.insert(mPartial.end(), data, data + take);
        data += take;
        size -= take;
        if (mPartial.size() == lineBytes) {
            StoreLine(mPartial.data());
            mPartial.clear();
        }
    }
    return !mOverflow;
}

// An unfinished line in mPartial is dropped. The storage is given away, so another page needs
// Begin first; a second Finish returns an empty block.
std::vector<std::uint8_t> DibBuilder::Finish()
{
    std::vector<std::uint8_t> dib;
    if (mReceived == 0 || mStride == 0)
        return dib;
    const std::size_t rowsBytes = static_cast<std::size_t>(mStride) * static_cast<std::size_t>(mReceived);
    if (mLayout.lines > 0) {
        dib.swap(mDib);
        if (mReceived < mLayout.lines) {
            // The rows received sit at the top of the bitmap (its end); they
            // move down to make a shorter one.
            std::uint8_t* pixels = dib.data() + mPixelOffset;
            // With 60 of 100 lines received, rows 40..99 move to 0..59. The ranges overlap, hence
            // memmove.
            std::memmove(pixels, pixels + static_cast<std::size_t>(mLayout.lines - mReceived) * mStride, rowsBytes);
            dib.resize(mPixelOffset + rowsBytes);
        }
    } else {
        dib.assign(mPixelOffset + rowsBytes, 0);
        // Queue row i becomes bitmap row mReceived - 1 - i, which gives the bottom-up order.
        for (int i = 0; i < mReceived; ++i)
            std::memcpy(dib.data() + mPixelOffset + static_cast<std::size_t>(mReceived - 1 - i) * mStride,
                        mRows.data() + static_cast<std::size_t>(i) * mStride, static_cast<std::size_t>(mStride));
        std::vector<std::uint8_t>().swap(mRows);
    }
    DibHeader h;
    h.width = mLayout.pixelsPerLine;
    h.height = mReceived;
    h.bitCount = static_cast<std::uint16_t>(mBits);
    h.sizeImage = static_cast<std::uint32_t>(rowsBytes);
    h.xPelsPerMeter = PixelsPerMeter(mLayout.xResolution);
    h.yPelsPerMeter = PixelsPerMeter(mLayout.yResolution);
    const int entries = DibPaletteEntries(mBits);
    h.colorsUsed = static_cast<std::uint32_t>(entries);
    WriteDibHeader(h, dib.data());
    std::uint8_t* table = dib.data() + kDibHeaderBytes;
    if (mBits == 1) {
        // SANE's line art: 1 is black, so entry 0 is white.
        const std::uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0};
        const std::uint8_t black[4] = {0, 0, 0, 0};
        std::memcpy(table, white, 4);
        std::memcpy(table + 4, black, 4);
    } else if (mBits == 8) {
        // Entry i is grey level i, so the device's samples serve as indices unchanged.
        for (int i = 0; i < 256; ++i) {
            table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<std::uint8_t>(i);
            table[4 * i + 3] = 0;
        }
    }
    mReceived = 0;
    return dib;
}

}  // namespace vq::scan
