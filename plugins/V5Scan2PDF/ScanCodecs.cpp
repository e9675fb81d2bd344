/*
 * Moves scanned images between memory and files: device-independent bitmaps come in from memory or
 * a BMP file, and BMP, JPEG and TIFF files go out. DecodeBmp fills a CScanImageBuffer, which the
 * JPEG, RGB TIFF and grey TIFF writers read, while CScanBitmap and WriteTiffBilevel work on the
 * bitmap block itself. Memory rows keep the BMP order, bottom line first, so the JPEG and TIFF
 * writers count rows backwards. Output files go through CodecOutput, which deletes a file it
 * opened unless that file was closed with success.
 */
#include "plugins/V5Scan2PDF/ScanCodecs.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/CBPFile.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPJpeg.h"
#include "Libraries/ZURid/Utilities/pdf/BPTiff.h"
#include "platform/sys/VqSysPath.h"

namespace v5scan2pdf {

using ZURID_NS::BPJpegCompressor;
using ZURID_NS::BPJpegErrorManager;
using ZURID_NS::BPJpegInitErrorManager;
using ZURID_NS::BPJpegStep;
using ZURID_NS::kBPFileCreateAlways;
using ZURID_NS::kBPFileRead;
using ZURID_NS::kBPFileWrite;
using ZURID_NS::SetJPEGFileDestination;

namespace {

using vq::scan::DibHeader;
using vq::scan::kDibHeaderBytes;

constexpr std::size_t kBmpFileHeaderBytes = 14;
// Rows a TIFF strip holds.
constexpr std::uint32_t kScanTiffRowsPerStrip = 8;
// The largest pixel buffer a page may need.
constexpr std::uint64_t kMaxScanBufferBytes = vq::scan::kMaxDibBytes;
// BMP compression values.
constexpr std::uint32_t kBmpRgb = 0;
constexpr std::uint32_t kBmpRle8 = 1;
constexpr std::uint32_t kBmpRle4 = 2;
// Pixels run-length data can draw for each byte of it: a run of two bytes
// draws at most 255. A header claiming more pixels than its data can draw
// is refused before its buffer is made, so a few bytes cannot ask for
// gigabytes (encoders write every pixel as part of a run).
constexpr std::uint64_t kBmpRlePixelsPerByte = 255 / 2 + 1;

std::uint32_t ReadLe32At(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A file of the codecs: opened for writing, closed on every path, removed
// unless Keep() was called.
class CodecOutput {
public:
    explicit CodecOutput(const std::string& path) : mPath(path) {}
    CodecOutput(const CodecOutput&) = delete;
    CodecOutput& operator=(const CodecOutput&) = delete;
    ~CodecOutput()
    {
        if (mFile.IsOpen())
            mFile.Close();
        if (mOpened && !mKept)
            vq::sys::DeleteFile(mPath);
    }
    bool Open()
    {
        CBPFileSpec spec(mPath.c_str());
        mOpened = mFile.Open(spec, kBPFileRead | kBPFileWrite | kBPFileCreateAlways);
        return mOpened;
    }
    bool Write(const void* data, std::size_t size)
    {
        ASUns32 count = static_cast<ASUns32>(size);
        return mFile.Write(data, count) && count == size;
    }
    // Closes the file; true when everything reached it.
    bool Keep()
    {
        mKept = mFile.Close();
        return mKept;
    }
    CBPBinaryFile& File() { return mFile; }

private:
    std::string mPath;
    CBPBinaryFile mFile;
    // Tells a file this object created from one it could not open: after a failed Open the
    // destructor deletes nothing at the path.
    bool mOpened = false;
    bool mKept = false;
};

// One pixel of a colour taken from a table entry or a 24-bit pixel (blue,
// green, red), into a buffer of 8 or 24 bits; buffers of fewer bits take none.
void PutPixel(CScanImageBuffer& buffer, int x, int memoryRow, const std::uint8_t* bgr)
{
    if (x < 0 || x >= buffer.Width() || memoryRow < 0 || memoryRow >= buffer.Height())
        return;
    std::uint8_t* row = buffer.MemoryRow(memoryRow);
    // An 8-bit buffer takes the blue byte alone, which is the grey level as long as the colour's
    // three bytes are equal.
    if (buffer.BitsPerPixel() == 8) {
        row[x] = bgr[0];
    } else if (buffer.BitsPerPixel() == 24) {
        std::memcpy(row + 3 * static_cast<std::size_t>(x), bgr, 3);
    }
}

// The colour table of a BMP, four bytes an entry (blue, green, red, unused). The entries point
// into the bytes being decoded, which must outlive the table. An index past the count gives black,
// so pixel data cannot read beyond a short table.
struct BmpTable {
    const std::uint8_t* entries = nullptr;
    std::uint32_t count = 0;
    const std::uint8_t* Colour(std::uint32_t index) const
    {
        static const std::uint8_t black[4] = {0, 0, 0, 0};
        return index < count ? entries + 4 * static_cast<std::size_t>(index) : black;
    }
};

// Run-length data of 4 or 8 bits a pixel: runs, end of line, end of
// bitmap, moves and literal runs, as the BMP format defines them. Data that
// ends early leaves the rest of the pixels as they were.
void DecodeBmpRle(const std::uint8_t* data, std::size_t size, int bits, const BmpTable& table, CScanImageBuffer& buffer)
{
    std::size_t p = 0;
    int x = 0;
    int y = 0;
    const int width = buffer.Width();
    const int height = buffer.Height();
    // Codes are read in pairs, and a lone last byte ends the loop. A move can carry y past the
    // last row; the test on y then ends the decoding.
    while (p + 2 <= size && y < height) {
        const std::uint8_t count = data[p];
        const std::uint8_t value = data[p + 1];
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count && x < width; ++i, ++x) {
                // In 4-bit data the two halves of the byte alternate, the high one first: a run of
                // 5 with the value 0x3A draws entries 3, 10, 3, 10, 3.
                const std::uint32_t index = bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F);
                PutPixel(buffer, x, y, table.Colour(index));
            }
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (p + 2 > size)
                return;
            x += data[p];
            y += data[p + 1];
            p += 2;
        } else {
            // A literal run of value pixels takes one byte a pixel, or half a byte rounded up in
            // 4-bit data: 5 pixels take 3 bytes. A run that does not fit in the data draws nothing
            // and ends the decoding.
            const std::size_t bytes = bits == 8 ? value : (value + 1u) / 2;
            if (p + bytes > size)
                return;
            for (int i = 0; i < value; ++i, ++x) {
                const std::uint32_t index =
                    bits == 8 ? data[p + static_cast<std::size_t>(i)]
                              : (i % 2 == 0 ? data[p + static_cast<std::size_t>(i / 2)] >> 4 : data[p + static_cast<std::size_t>(i / 2)] & 0x0F);
                if (x < width)
                    PutPixel(buffer, x, y, table.Colour(index));
            }
            // Literal runs are padded to an even length, so those 3 bytes move p by 4; without the
            // padding step the next pair would be read one byte off.
            p += bytes + (bytes & 1);
        }
    }
}

}  // namespace

// Takes n bits, high bits first, and moves on by n. Four bytes are loaded from the byte holding
// the position; with at most 7 bits already used and 16 wanted, the 23 bits fit. At position 12
// with n = 4 the shift is 32 - 4 - 4 = 24, which leaves the low half of byte 1. Bits past the end
// read as 0, and an n outside 1 to 16 returns 0 without moving.
std::uint32_t CBitReader::Read(int n)
{
    if (n < 1 || n > 16)
        return 0;
    const std::size_t byte = mPosition / 8;
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
        word = (word << 8) | (byte + i < mSize ? mData[byte + i] : 0u);
    const int shift = 32 - static_cast<int>(mPosition % 8) - n;
    mPosition += static_cast<std::size_t>(n);
    return (word >> shift) & ((1u << n) - 1);
}

void CScanBitmap::Free()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<std::uint8_t>().swap(mBlock);
    std::vector<const std::uint8_t*>().swap(mRows);
    mWidth = mHeight = mBits = 0;
    mStride = 0;
}

// Copies an uncompressed bitmap (header, colour table, rows) and indexes its rows. Freeing first
// means that a failure leaves the object empty, not with the previous image.
bool CScanBitmap::LoadFromTransferHandle(const std::uint8_t* dib, std::size_t size)
{
    Free();
    DibHeader h;
    if (!vq::scan::ReadDibHeader(dib, size, h) || h.compression != kBmpRgb || h.width <= 0 || h.height <= 0)
        return false;
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24)
        return false;
    const std::uint64_t stride = vq::scan::DibStride(h.width, h.bitCount);
    const std::uint64_t table = 4 * static_cast<std::uint64_t>(vq::scan::DibPaletteEntries(h.bitCount));
    const std::uint64_t total = kDibHeaderBytes + table + stride * static_cast<std::uint64_t>(h.height);
    if (stride == 0 || total > size || total > kMaxScanBufferBytes)
        return false;
    try {
        mBlock.assign(dib, dib + total);
        mRows.resize(static_cast<std::size_t>(h.height));
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    mWidth = h.width;
    mHeight = h.height;
    mBits = h.bitCount;
    mStride = static_cast<std::size_t>(stride);
    const std::uint8_t* pixels = mBlock.data() + kDibHeaderBytes + table;
    // Row 0 of mRows is the top line, although the block stores the bottom line first: with a
    // height of 3 it points at stored row 2. The pointers lead into mBlock and are valid only
    // while that block is not replaced.
    for (int i = 0; i < mHeight; ++i)
        mRows[static_cast<std::size_t>(i)] = pixels + static_cast<std::size_t>(mHeight - i - 1) * mStride;
    return true;
}

bool CScanBitmap::WriteBmpFile(const std::string& path) const
{
    if (mBlock.empty())
        return false;
    // mBlock already has the layout a BMP file has after its first 14 bytes, so the file is the
    // small header and then the block as it stands.
    const std::size_t table = 4 * static_cast<std::size_t>(PaletteEntries());
    std::uint8_t header[kBmpFileHeaderBytes] = {'B', 'M'};
    PutLe32(header + 2, static_cast<std::uint32_t>(kBmpFileHeaderBytes + mBlock.size()));
    PutLe32(header + 10, static_cast<std::uint32_t>(kBmpFileHeaderBytes + kDibHeaderBytes + table));
    CodecOutput out(path);
    return out.Open() && out.Write(header, sizeof header) && out.Write(mBlock.data(), mBlock.size()) && out.Keep();
}

void CScanImageBuffer::Free()
{
    std::vector<std::uint8_t>().swap(mPixels);
    mWidth = mHeight = mBits = mStridePixels = 0;
    mRowBytes = 0;
}

// Gives no result: a refused size or failed allocation leaves the buffer empty, so callers ask
// HasPixels. The pixels start as zeros.
void CScanImageBuffer::Allocate(int width, int height, int bitsPerPixel)
{
    Free();
    // The width limit leaves room to round up to a multiple of 4 within an int. With at most 32
    // bits a pixel it also holds rowBytes to 2^33 - 64, whose product with any int height stays
    // under 2^64, so the size test below sees the true value.
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32 || width > 0x7FFFFFF0)
        return;
    // The rounding is in pixels, not bytes: a width of 5 gives a stride of 8 pixels, which is 24
    // bytes at 24 bits and 1 byte at 1 bit.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
    const std::uint64_t rowBytes = (stride * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8;
    if (rowBytes * static_cast<std::uint64_t>(height) > kMaxScanBufferBytes)
        return;
    try {
        mPixels.assign(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(height)), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    mWidth = width;
    mHeight = height;
    mBits = bitsPerPixel;
    mStridePixels = static_cast<int>(stride);
    mRowBytes = static_cast<std::size_t>(rowBytes);
}

bool ReadBmpFile(const std::string& path, CScanImageBuffer& buffer, int bitsPerPixel)
{
    CBPBinaryFile file;
    CBPFileSpec spec(path.c_str());
    if (!file.Open(spec, kBPFileRead))
        return false;
    std::int64_t size = 0;
    if (!file.GetHandle().Size(size) || size <= 0 || static_cast<std::uint64_t>(size) > kMaxScanBufferBytes) {
        file.Close();
        return false;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        file.Close();
        return false;
    }
    ASUns32 count = static_cast<ASUns32>(size);
    const bool read = file.Read(bytes.data(), count) && count == static_cast<ASUns32>(size);
    file.Close();
    return read && DecodeBmp(bytes.size(), bytes.data(), buffer, bitsPerPixel);
}

// Decodes a BMP held in memory into a buffer of bitsPerPixel, which need not be the depth of the
// file. Header, table and data size are checked before the buffer is touched, so a refusal there
// leaves its old contents, while a failed Allocate leaves it empty.
bool DecodeBmp(std::size_t size, const std::uint8_t* bytes, CScanImageBuffer& buffer, int bitsPerPixel)
{
    if (!bytes || size < kBmpFileHeaderBytes + kDibHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const std::uint32_t infoSize = ReadLe32At(bytes + kBmpFileHeaderBytes);
    DibHeader h;
    // Larger info headers (later versions of the format) begin as this one.
    if (infoSize < kDibHeaderBytes || infoSize > size - kBmpFileHeaderBytes)
        return false;
    std::uint8_t info[kDibHeaderBytes];
    std::memcpy(info, bytes + kBmpFileHeaderBytes, kDibHeaderBytes);
    // The copy holds only the first kDibHeaderBytes bytes, so its size field is rewritten to
    // match; infoSize keeps the real length, which places the colour table.
    PutLe32(info, static_cast<std::uint32_t>(kDibHeaderBytes));
    if (!vq::scan::ReadDibHeader(info, sizeof info, h) || h.width <= 0 || h.height <= 0)
        return false;
    const int bits = h.bitCount;
    const std::uint32_t compression = h.compression;
    const bool plain = compression == kBmpRgb;
    if (!((bits == 1 && plain) || (bits == 4 && (plain || compression == kBmpRle4)) ||
          (bits == 8 && (plain || compression == kBmpRle8)) || (bits == 24 && plain)))
        return false;

    const std::uint8_t* data = bytes + kBmpFileHeaderBytes + infoSize;
    std::size_t left = size - kBmpFileHeaderBytes - infoSize;
    BmpTable table;
    if (bits <= 8) {
        // A count of 0 stands for the full table, 1 << bits entries: 16 for 4-bit data. A shorter
        // table is accepted, and Colour covers the missing entries.
        std::uint32_t colours = h.colorsUsed ? h.colorsUsed : (1u << bits);
        if (colours > 256u || 4u * static_cast<std::size_t>(colours) > left)
            return false;
        table.entries = data;
        table.count = colours;
        data += 4u * colours;
        left -= 4u * colours;
    }
    const int width = h.width;
    const int height = h.height;
    // What the data holds is checked before the buffer is made.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t rowBytes = vq::scan::DibStride(width, bits);
    // Plain data must hold every padded row. Run-length data has no fixed size and is held against
    // a limit of 128 pixels a byte: 1000 bytes may claim up to 128000 pixels.
    if (plain ? rowBytes == 0 || rowBytes * static_cast<std::uint64_t>(height) > left
              : pixels > kBmpRlePixelsPerByte * left)
        return false;
    buffer.Allocate(width, height, bitsPerPixel);
    if (!buffer.HasPixels())
        return false;
    if (!plain) {
        DecodeBmpRle(data, left, bits, table, buffer);
        return true;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + static_cast<std::size_t>(y) * rowBytes;
        if (bits == 24) {
            for (int x = 0; x < width; ++x)
                PutPixel(buffer, x, y, row + 3 * static_cast<std::size_t>(x));
            continue;
        }
        // A new reader for each row, because rows are padded and the next one starts at its own
        // byte offset, not at the next unread bit.
        CBitReader reader(row, static_cast<std::size_t>(rowBytes));
        for (int x = 0; x < width; ++x)
            PutPixel(buffer, x, y, table.Colour(reader.Read(bits)));
    }
    return true;
}

namespace {

// Compresses the rows with libjpeg, one line at a time. The libjpeg calls run in BPJpegStep, and a
// false result returns at once, which lets out delete the unfinished file. The compressor is made
// before the file is opened, so when that fails a file already at the path is left alone.
bool WriteJpegRows(const std::string& path, const CScanImageBuffer& buffer, int quality, bool colour)
{
    BPJpegErrorManager errors;
    BPJpegInitErrorManager(errors);
    BPJpegCompressor compressor(errors);
    if (!compressor.Create())
        return false;
    CodecOutput out(path);
    if (!out.Open())
        return false;
    j_compress_ptr info = compressor.Get();
    CBPFile* file = &out.File();
    const JDIMENSION width = static_cast<JDIMENSION>(buffer.Width());
    const JDIMENSION height = static_cast<JDIMENSION>(buffer.Height());
    const int q = std::clamp(quality, 0, 100);
    if (!BPJpegStep(compressor.Common(), [info, file, width, height, colour, q] {
            SetJPEGFileDestination(info, file);
            info->image_width = width;
            info->image_height = height;
            info->input_components = colour ? 3 : 1;
            info->in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
            // The defaults depend on in_color_space, so that is set first, and they set a quality
            // of their own, so jpeg_set_quality has to follow. TRUE there keeps the quantisation
            // values within the baseline range.
            jpeg_set_defaults(info);
            jpeg_set_quality(info, q, TRUE);
            jpeg_start_compress(info, TRUE);
        }))
        return false;
    std::vector<JSAMPLE> scratch(colour ? 3 * static_cast<std::size_t>(width) : 0);
    for (int i = 0; i < buffer.Height(); ++i) {
        const std::uint8_t* row = buffer.MemoryRow(buffer.Height() - 1 - i);
        JSAMPROW line = const_cast<JSAMPROW>(row);
        if (colour) {
            for (std::size_t x = 0; x < width; ++x) {
                // Stored pixels are blue, green, red; the copy turns them to red, green, blue as
                // JCS_RGB expects.
                scratch[3 * x] = row[3 * x + 2];
                scratch[3 * x + 1] = row[3 * x + 1];
                scratch[3 * x + 2] = row[3 * x];
            }
            line = scratch.data();
        }
        JSAMPROW rows[1] = {line};
        JSAMPARRAY scan = rows;
        if (!BPJpegStep(compressor.Common(), [info, scan] { jpeg_write_scanlines(info, scan, 1); }))
            return false;
    }
    if (!BPJpegStep(compressor.Common(), [info] { jpeg_finish_compress(info); }))
        return false;
    return out.Keep();
}

// Sets the tags every scan TIFF shares.
void SetScanTiffTags(TIFF* tiff, int width, int height, double dotsPerInch)
{
    BPTiff().setField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    BPTiff().setField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    BPTiff().setField(tiff, TIFFTAG_ROWSPERSTRIP, kScanTiffRowsPerStrip);
    BPTiff().setField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    BPTiff().setField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    BPTiff().setField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (dotsPerInch > 0) {
        BPTiff().setField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dotsPerInch));
        BPTiff().setField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dotsPerInch));
    }
}

// Closes the TIFF handle on every path.
class ScanTiff {
public:
    explicit ScanTiff(TIFF* tiff) : mTiff(tiff) {}
    ScanTiff(const ScanTiff&) = delete;
    ScanTiff& operator=(const ScanTiff&) = delete;
    ~ScanTiff()
    {
        if (mTiff)
            BPTiff().close(mTiff);
    }
    TIFF* Get() const { return mTiff; }
    // Writes what is pending and closes; false when libtiff could not.
    bool Finish()
    {
        // Must run before CodecOutput closes the file, since libtiff writes its last data and the
        // directory through it. Clearing mTiff keeps the destructor from closing a second time.
        const bool flushed = BPTiff().flush(mTiff) == 1;
        BPTiff().close(mTiff);
        mTiff = nullptr;
        return flushed;
    }

private:
    TIFF* mTiff;
};

}  // namespace

bool WriteJpegRgb(const std::string& path, const CScanImageBuffer& buffer, int quality)
{
    return buffer.HasPixels() && buffer.BitsPerPixel() == 24 && WriteJpegRows(path, buffer, quality, true);
}

bool WriteJpegGray(const std::string& path, const CScanImageBuffer& buffer, int quality)
{
    return buffer.HasPixels() && buffer.BitsPerPixel() == 8 && WriteJpegRows(path, buffer, quality, false);
}

// Writes a 24-bit or 8-bit buffer as an RGB TIFF and returns its pixel count, 0 on failure: 1700
// by 2200 gives 3740000.
std::uint64_t WriteTiffRgb(const std::string& path, const CScanImageBuffer& buffer, double dotsPerInch)
{
    const int bits = buffer.BitsPerPixel();
    if (!buffer.HasPixels() || (bits != 24 && bits != 8))
        return 0;
    CodecOutput out(path);
    if (!out.Open())
        return 0;
    // Declared after out, so on an early return the TIFF is closed before CodecOutput closes and
    // deletes the file under it.
    ScanTiff tiff(BPTiffOpen(out.File(), path.c_str(), "w"));
    if (!tiff.Get())
        return 0;
    const int width = buffer.Width();
    const int height = buffer.Height();
    SetScanTiffTags(tiff.Get(), width, height, dotsPerInch);
    BPTiff().setField(tiff.Get(), TIFFTAG_BITSPERSAMPLE, 8);
    BPTiff().setField(tiff.Get(), TIFFTAG_SAMPLESPERPIXEL, 3);
    BPTiff().setField(tiff.Get(), TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    BPTiff().setField(tiff.Get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    std::vector<std::uint8_t> line(3 * static_cast<std::size_t>(width));
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* row = buffer.MemoryRow(height - 1 - i);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            if (bits == 24) {
                line[3 * x] = row[3 * x + 2];
                line[3 * x + 1] = row[3 * x + 1];
                line[3 * x + 2] = row[3 * x];
            } else {
                line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = row[x];
            }
        }
        if (BPTiff().writeScanline(tiff.Get(), line.data(), static_cast<std::uint32_t>(i), 0) != 1)
            return 0;
    }
    if (!tiff.Finish() || !out.Keep())
        return 0;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

std::uint64_t WriteTiffGray(const std::string& path, const CScanImageBuffer& buffer, double dotsPerInch)
{
    if (!buffer.HasPixels() || buffer.BitsPerPixel() != 8)
        return 0;
    CodecOutput out(path);
    if (!out.Open())
        return 0;
    ScanTiff tiff(BPTiffOpen(out.File(), path.c_str(), "w"));
    if (!tiff.Get())
        return 0;
    const int width = buffer.Width();
    const int height = buffer.Height();
    SetScanTiffTags(tiff.Get(), width, height, dotsPerInch);
    BPTiff().setField(tiff.Get(), TIFFTAG_BITSPERSAMPLE, 8);
    BPTiff().setField(tiff.Get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    BPTiff().setField(tiff.Get(), TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    BPTiff().setField(tiff.Get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // A copy of each row: libtiff may change the line it is given.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width));
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* row = buffer.MemoryRow(height - 1 - i);
        std::copy(row, row + width, line.begin());
        if (BPTiff().writeScanline(tiff.Get(), line.data(), static_cast<std::uint32_t>(i), 0) != 1)
            return 0;
    }
    if (!tiff.Finish() || !out.Keep())
        return 0;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// Writes a 1-bit bitmap block straight to TIFF, without a CScanImageBuffer. The compression
// argument picks none or PackBits; any other value gives Group 4.
bool WriteTiffBilevel(const std::uint8_t* dib, std::size_t size, const std::string& path, int compression,
                      double dotsPerInch)
{
    DibHeader h;
    if (!vq::scan::ReadDibHeader(dib, size, h) || h.bitCount != 1 || h.compression != kBmpRgb || h.width <= 0 ||
        h.height <= 0)
        return false;
    const std::uint64_t stride = vq::scan::DibStride(h.width, 1);
    // Counts the two 4-byte colour entries behind the header. The size test below covers them too,
    // so it must stay ahead of the reads of entry0 and entry1.
    const std::size_t pixelOffset = kDibHeaderBytes + 8;
    if (stride == 0 || pixelOffset + stride * static_cast<std::uint64_t>(h.height) > size)
        return false;
    // The value whose colour is the lighter one is white.
    const std::uint8_t* entry0 = dib + kDibHeaderBytes;
    const std::uint8_t* entry1 = entry0 + 4;
    const int light0 = entry0[0] + entry0[1] + entry0[2];
    const int light1 = entry1[0] + entry1[1] + entry1[2];
    // The bits are written as they are and the tag carries their meaning: white for entry 0 and
    // black for entry 1 give 765 against 0, hence MINISWHITE. Equal entries fall to MINISBLACK.
    const std::uint16_t photometric = light0 > light1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;

    CodecOutput out(path);
    if (!out.Open())
        return false;
    ScanTiff tiff(BPTiffOpen(out.File(), path.c_str(), "w"));
    if (!tiff.Get())
        return false;
    SetScanTiffTags(tiff.Get(), h.width, h.height, dotsPerInch);
    BPTiff().setField(tiff.Get(), TIFFTAG_BITSPERSAMPLE, 1);
    BPTiff().setField(tiff.Get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    const std::uint16_t scheme = compression == kBilevelNone       ? COMPRESSION_NONE
                                 : compression == kBilevelPackBits ? COMPRESSION_PACKBITS
                                                                   : COMPRESSION_CCITTFAX4;
    BPTiff().setField(tiff.Get(), TIFFTAG_COMPRESSION, scheme);
    BPTiff().setField(tiff.Get(), TIFFTAG_PHOTOMETRIC, photometric);
    // Group 4 pages are one strip, so a PDF can take the coded data as it
    // stands (strips of their own would each start from a white line).
    if (scheme == COMPRESSION_CCITTFAX4)
        BPTiff().setField(tiff.Get(), TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(h.height));
    // One row at the bitmap's padded stride, which is at least the bytes libtiff takes for a line:
    // 1700 pixels need 213 bytes and the stride is 216. The copy also keeps libtiff away from the
    // caller's const data.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(stride));
    const std::uint8_t* pixels = dib + pixelOffset;
    for (int i = 0; i < h.height; ++i) {
        std::memcpy(line.data(), pixels + static_cast<std::size_t>(h.height - 1 - i) * stride, line.size());
        if (BPTiff().writeScanline(tiff.Get(), line.data(), static_cast<std::uint32_t>(i), 0) != 1)
            return false;
    }
    return tiff.Finish() && out.Keep();
}

}  // namespace v5scan2pdf
