#pragma once
// The imaging layer between a scanned page and the image files the page
// pipeline reads: a copy of the packed bitmap a source hands over (written as
// a BMP file), a BMP reader filling a pixel buffer, JPEG writers for colour
// and grey buffers, and TIFF writers for colour buffers and for 1-bit
// bitmaps, over the utility library's libjpeg and libtiff set-up. Every
// operation answers its success and leaves no file open; a writer that fails
// removes what it had written. Pages of thousands of pixels square pass
// here, so rows go one at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scan/VqScanDib.h"

namespace v5scan2pdf {

// Compression choices of WriteTiffBilevel.
enum BilevelCompression : int {
    kBilevelNone = 0,
    kBilevelPackBits = 1,
    kBilevelGroup4 = 2,  // and any other value
};

// Reads bits most significant first from a byte buffer; bytes past its end
// read as 0.
class CBitReader {
public:
    CBitReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    // The next n bits (1 to 16).
    std::uint32_t Read(int n);
    std::size_t Position() const { return mPosition; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPosition = 0;
};

// A copy of a packed bitmap of 1, 4, 8 or 24 bits per pixel, uncompressed.
class CScanBitmap {
public:
    // False (and empty) for any other depth or compression, and when the
    // block is shorter than its header, colour table and rows.
    bool LoadFromTransferHandle(const std::uint8_t* dib, std::size_t size);
    bool LoadFromTransferHandle(const vq::scan::Dib& dib) { return LoadFromTransferHandle(dib.data(), dib.size()); }
    // The file header, then the block as stored.
    bool WriteBmpFile(const std::string& path) const;
    void Free();

    bool Empty() const { return mBlock.empty(); }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int BitsPerPixel() const { return mBits; }
    std::size_t Stride() const { return mStride; }
    int PaletteEntries() const { return vq::scan::DibPaletteEntries(mBits); }
    // Entry i of the colour table: blue, green, red, 0.
    const std::uint8_t* Palette() const { return mBlock.data() + vq::scan::kDibHeaderBytes; }
    // Row i of the image, the top row first.
    const std::uint8_t* Row(int i) const { return mRows[static_cast<std::size_t>(i)]; }
    // The header, table and rows in one block.
    const std::vector<std::uint8_t>& Block() const { return mBlock; }

private:
    std::vector<std::uint8_t> mBlock;
    std::vector<const std::uint8_t*> mRows;
    int mWidth = 0;
    int mHeight = 0;
    int mBits = 0;
    std::size_t mStride = 0;
};

// Pixels of an image: rows bottom-up (memory row r is image row height - 1 -
// r), each of Stride() pixels, the width rounded up to a multiple of four.
// 24-bit pixels are stored blue, green, red.
class CScanImageBuffer {
public:
    // Zero-filled memory, or empty when the sizes are not positive or too large.
    void Allocate(int width, int height, int bitsPerPixel);
    void Free();

    bool HasPixels() const { return !mPixels.empty(); }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int BitsPerPixel() const { return mBits; }
    int Stride() const { return mStridePixels; }
    std::size_t RowBytes() const { return mRowBytes; }
    std::uint8_t* MemoryRow(int r) { return mPixels.data() + static_cast<std::size_t>(r) * mRowBytes; }
    const std::uint8_t* MemoryRow(int r) const { return mPixels.data() + static_cast<std::size_t>(r) * mRowBytes; }

private:
    std::vector<std::uint8_t> mPixels;
    int mWidth = 0;
    int mHeight = 0;
    int mBits = 0;
    int mStridePixels = 0;
    std::size_t mRowBytes = 0;
};

// Reads a BMP file whole (at most 2 GB) and decodes it.
bool ReadBmpFile(const std::string& path, CScanImageBuffer& buffer, int bitsPerPixel);
// Decodes BMP bytes of 1, 4 (plain or run-length), 8 (plain or run-length)
// or 24 bits per pixel into a buffer of bitsPerPixel (8: the first byte of
// each colour, the grey of a grey table; 24: blue, green, red; fewer: the
// buffer is made but takes no pixels). False for other files, for data
// shorter than its rows, and for run-length data too short to draw the
// pixels its header claims (128 a byte): the buffer is never larger than
// the data can fill, nor than 2 GB. Time is linear in the pixels.
bool DecodeBmp(std::size_t size, const std::uint8_t* bytes, CScanImageBuffer& buffer, int bitsPerPixel);

// Baseline JPEG files; quality 0 to 100 (clamped). Colour from a 24-bit
// buffer, grey from an 8-bit one.
bool WriteJpegRgb(const std::string& path, const CScanImageBuffer& buffer, int quality);
bool WriteJpegGray(const std::string& path, const CScanImageBuffer& buffer, int quality);

// An RGB TIFF file, PackBits, 8 rows a strip, from a 24-bit buffer or an
// 8-bit grey one (each grey level in all three samples). The number of
// pixels written; 0 is failure. dotsPerInch above 0 is written as the
// image's resolution.
std::uint64_t WriteTiffRgb(const std::string& path, const CScanImageBuffer& buffer, double dotsPerInch = 0);

// A greyscale TIFF file (one sample, min-is-black), PackBits, from an 8-bit
// buffer: lossless, and a third of the RGB file of the same page. The
// number of pixels written; 0 is failure.
std::uint64_t WriteTiffGray(const std::string& path, const CScanImageBuffer& buffer, double dotsPerInch = 0);

// A 1-bit TIFF file from a packed 1-bit bitmap, 8 rows a strip (Group 4:
// the whole page one strip). Its colour
// table says which value is black: the file is min-is-black or
// min-is-white to match, so the page never comes out inverted.
bool WriteTiffBilevel(const std::uint8_t* dib, std::size_t size, const std::string& path, int compression,
                      double dotsPerInch = 0);
inline bool WriteTiffBilevel(const vq::scan::Dib& dib, const std::string& path, int compression, double dotsPerInch = 0)
{
    return WriteTiffBilevel(dib.data(), dib.size(), path, compression, dotsPerInch);
}

}  // namespace v5scan2pdf
