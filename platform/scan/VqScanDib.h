#pragma once
// Packed device-independent bitmaps, the form in which a source hands over
// a page: a 40-byte header (little-endian), a colour table of 2 or 256
// entries for 1 and 8 bits per pixel, then the rows, bottom-up, each padded
// to a multiple of four bytes. DibBuilder makes one from the lines a SANE
// device sends, top row first, in pieces of any size.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::scan {

// A packed bitmap: header, colour table and rows in one block.
using Dib = std::vector<std::uint8_t>;

inline constexpr std::size_t kDibHeaderBytes = 40;
// The largest bitmap a page may make; a source that announces more, or
// sends more lines than fit, fails its transfer.
inline constexpr std::uint64_t kMaxDibBytes = 0x7FFF0000;

struct DibHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: bottom-up
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;  // 0: uncompressed (BI_RGB)
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;
};

// False when size is under a header or the header's own size word is not 40.
bool ReadDibHeader(const std::uint8_t* data, std::size_t size, DibHeader& out);
void WriteDibHeader(const DibHeader& header, std::uint8_t* out);
// Bytes of one row: ((width x bits + 31) / 32) x 4; 0 when it does not fit.
std::uint64_t DibStride(std::int64_t width, int bitCount);
// Entries of the colour table for a depth: 2, 16, 256, or 0.
int DibPaletteEntries(int bitCount);
// Dots per inch as pixels per metre, rounded.
std::int32_t PixelsPerMeter(double dotsPerInch);

enum class FrameFormat { kGray, kRgb };

// What a device announces for a page (SANE's parameters).
struct FrameLayout {
    FrameFormat format = FrameFormat::kGray;
    int depth = 8;          // bits per sample
    int pixelsPerLine = 0;
    int bytesPerLine = 0;   // as sent, padding included
    int lines = 0;          // -1: unknown until the end of the page
    double xResolution = 0;
    double yResolution = 0;
};

// Bits per pixel of a bitmap made from layout (samples x depth).
int BitsPerPixelOf(const FrameLayout& layout);

// Grey pages of 1 bit (1 is black, as SANE sends them; the colour table maps
// 0 to white), of 8 bits (a grey table), and colour pages of 8 bits a sample
// (stored blue, green, red) become the usual bitmaps. Other depths keep the
// device's bytes under their own bit count (16, 48, 3), which bitmap readers
// refuse.
class DibBuilder {
public:
    // False when the layout cannot make a bitmap (no width, a line shorter
    // than its pixels, over kMaxDibBytes).
    bool Begin(const FrameLayout& layout);
    // False once the page is past the announced lines or kMaxDibBytes.
    bool Add(const std::uint8_t* data, std::size_t size);
    // Whole lines received so far.
    int LinesReceived() const { return mReceived; }
    // The bitmap of the whole lines received (a page that ended early is
    // that much shorter); empty when there was none.
    std::vector<std::uint8_t> Finish();

private:
    void StoreLine(const std::uint8_t* line);

    FrameLayout mLayout;
    int mBits = 0;
    std::uint64_t mStride = 0;
    std::size_t mPixelOffset = 0;
    std::vector<std::uint8_t> mDib;     // known height: the bitmap filled in place
    std::vector<std::uint8_t> mRows;    // unknown height: the rows top-down
    std::vector<std::uint8_t> mPartial;  // a line not yet whole
    int mReceived = 0;
    bool mOverflow = false;
};

}  // namespace vq::scan
