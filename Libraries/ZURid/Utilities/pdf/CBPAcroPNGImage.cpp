/*
 * Turns PNG files into image XObjects through libpng's simplified interface; writing PNG is
 * refused. EnsureHeader loads the whole file into mData once, checks the claimed size against the
 * data and fills the header fields. CreateImageXObject then decodes from those same bytes to 8-bit
 * gray or RGB, splits off any alpha, and hands the pixels to BPImageXObjectFromPixels. The
 * resolution is found by a separate walk over the file's chunks.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPAcroPNGImage.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <new>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"
#include "Libraries/ZURid/Utilities/pdf/BPPixelImage.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPath.h"

namespace ZURID_NS {

namespace {

// The largest file read, and the most pixels a picture may have: a header
// claiming more is refused before anything is allocated for it.
constexpr std::size_t kMostFileBytes = std::size_t{1} << 30;
// 268,435,456 pixels, so a picture of 16384 by 16384 is just allowed.
constexpr double kMostPixels = double{1 << 28};
// Deflate gives at most about 1032 bytes for one, and a pixel takes at least
// one bit: data too short for the pixels a header claims cannot hold them.
constexpr double kMostInflation = 1100 * 8;

// Each byte is widened before it is shifted, so the top bit cannot land in a sign. The bytes 00 00
// 2E 23 give 11811.
std::uint32_t BigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Frees what libpng holds for the image on every way out.
struct PngImage {
    png_image image{};
    PngImage()
    {
        // libpng refuses an image whose version is not set before reading begins; the other fields
        // must start as zero.
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

[[noreturn]] void Refuse(const png_image& image)
{
    gBPErrors.StoreError(kBPMsgPngError, image.message[0] ? image.message : "not a PNG picture");
    BPThrow(kBPErrCreate);
}

}  // namespace

// PNG stores whole dots per metre, so common resolutions come back slightly off: 11811 gives
// 299.9994 and is rounded to 300. A value further from a whole number stays, as 3000 does at 76.2.
double BPDotsPerInch(double perMetre)
{
    const double dpi = perMetre * 0.0254;
    return std::fabs(dpi - std::round(dpi)) < 0.1 ? std::round(dpi) : dpi;
}

// Walks the chunks after the 8-byte signature. Each has 4 bytes of length, 4 of type, its data and
// 4 of checksum, so 12 bytes besides the data. When it answers false, x and y are unchanged.
bool BPPngResolution(const unsigned char* b, std::size_t size, double& x, double& y)
{
    if (size < 8 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G')
        return false;
    const auto is = [&](std::size_t at, const char* type) {
        return b[at + 4] == type[0] && b[at + 5] == type[1] && b[at + 6] == type[2] && b[at + 7] == type[3];
    };
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::uint32_t length = BigEndian32(b + at);
        // pHYs has to stand before the image data, so the search ends at IDAT. The loop condition
        // keeps size - at - 12 from going below zero, and a length reaching past the end stops the
        // walk.
        if (is(at, "IDAT") || length > size - at - 12)
            break;
        // In metres (unit 1); a unit of 0 gives only the pixels' shape.
        if (is(at, "pHYs") && length >= 9 && b[at + 16] == 1 && BigEndian32(b + at + 8) > 0 &&
            BigEndian32(b + at + 12) > 0) {
            x = BPDotsPerInch(BigEndian32(b + at + 8));
            y = BPDotsPerInch(BigEndian32(b + at + 12));
            return true;
        }
        // A 13-byte IHDR at 8 leads to the next chunk at 33.
        at += 12 + length;
    }
    return false;
}

CBPAcroPNGImage::CBPAcroPNGImage(CBPFileSpec* spec) : CBPAcroImage(spec) {}

void CBPAcroPNGImage::EnsureHeader()
{
    if (mHeaderRead)
        return;
    if (!mSpec) {
        gBPErrors.StoreError(kBPMsgCannotOpenFile, "");
        BPThrow(kBPErrCreate);
    }
    if (!vq::sys::ReadWholeFile(mSpec->GetNarrow(), mData, kMostFileBytes)) {
        gBPErrors.StoreError(kBPMsgCannotOpenFile, mSpec->GetNarrow());
        BPThrow(kBPErrCreate);
    }
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, mData.data(), mData.size()))
        Refuse(png.image);
    // Worked out as double, because the product of two 32-bit sizes can exceed 32 bits.
    const double pixels = static_cast<double>(png.image.width) * png.image.height;
    // For a gray picture, 1,000 bytes of data allow at most 8,800,000 pixels.
    if (png.image.width == 0 || png.image.height == 0 || pixels > kMostPixels ||
        pixels * PNG_IMAGE_PIXEL_CHANNELS(png.image.format) > static_cast<double>(mData.size()) * kMostInflation) {
        gBPErrors.StoreError(kBPMsgPngError, "the picture's size is more than its data can hold");
        BPThrow(kBPErrCreate);
    }
    mWidth = static_cast<ASInt32>(png.image.width);
    mHeight = static_cast<ASInt32>(png.image.height);
    // Describes the samples CreateImageXObject produces, not the file: deeper or shallower files
    // are also decoded to 8 bits.
    mBitsPerComponent = 8;
    mColor = (png.image.format & PNG_FORMAT_FLAG_COLOR) ? kBPImageRGB : kBPImageGray;
    if (!BPPngResolution(reinterpret_cast<const unsigned char*>(mData.data()), mData.size(), mXResolution,
                         mYResolution))
        mXResolution = mYResolution = 0;
    mHeaderRead = true;
}

bool CBPAcroPNGImage::GetResolution(double& x, double& y)
{
    EnsureHeader();
    x = mXResolution;
    y = mYResolution;
    return true;
}

ASInt32 CBPAcroPNGImage::GetWidth()
{
    EnsureHeader();
    return mWidth;
}

ASInt32 CBPAcroPNGImage::GetHeight()
{
    EnsureHeader();
    return mHeight;
}

ASInt32 CBPAcroPNGImage::GetBitsPerComponent()
{
    EnsureHeader();
    return mBitsPerComponent;
}

ASInt32 CBPAcroPNGImage::GetColorSpace()
{
    EnsureHeader();
    return mColor;
}

// The compression code is not used. Reading starts afresh on mData, since EnsureHeader's libpng
// state was freed when it returned.
CosObj CBPAcroPNGImage::CreateImageXObject(PDDoc doc, ASInt32)
{
    EnsureHeader();
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, mData.data(), mData.size()))
        Refuse(png.image);
    const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool colour = mColor == kBPImageRGB;
    // The output format must be set before PNG_IMAGE_SIZE is taken, which depends on it, and
    // before the read is finished.
    png.image.format = (colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY) | (alpha ? PNG_FORMAT_FLAG_ALPHA : 0);
    // Deep samples are scaled as they are coded, as every viewer shows them,
    // not taken as linear light.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    BPPixels pixels;
    try {
        std::string decoded(PNG_IMAGE_SIZE(png.image), '\0');
        // A row stride of 0 packs the rows without gaps, which the index arithmetic below relies
        // on.
        if (!png_image_finish_read(&png.image, nullptr, decoded.data(), 0, nullptr))
            Refuse(png.image);
        const std::size_t n = static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight);
        const int components = colour ? 3 : 1;
        pixels.width = mWidth;
        pixels.height = mHeight;
        pixels.components = components;
        if (alpha) {
            // Colour and alpha apart: the alpha becomes the soft mask.
            pixels.samples.resize(n * components);
            pixels.alpha.resize(n);
            const int step = components + 1;
            // With RGB and alpha a pixel takes 4 bytes: pixel 2 has its colour at decoded 8 to 10,
            // which goes to samples 6 to 8, and its alpha at decoded 11, which goes to alpha 2.
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < components; ++c)
                    pixels.samples[i * components + c] = decoded[i * step + c];
                pixels.alpha[i] = decoded[i * step + components];
            }
        } else {
            pixels.samples = std::move(decoded);
        }
    } catch (const std::bad_alloc&) {
        gBPErrors.StoreError(kBPMsgNoMemory);
        BPThrow(kBPErrCreate);
    }
    try {
        return BPImageXObjectFromPixels(vq::hft::VqPDDocGetCosDoc(doc), pixels);
    } catch (const CVqException&) {
        // Turns an exception of the core into the stored message and library error that callers of
        // a reader expect.
        gBPErrors.StoreError(kBPMsgCannotCreateImage);
        BPThrow(kBPErrCreate);
    }
}

bool CBPAcroPNGImage::WriteImageFile(CosObj, CBPProgress*, double)
{
    // Refuses before touching any file, so an existing one stays as it is.
    gBPErrors.StoreError(kBPMsgCannotSaveImage);
    return false;
}

}  // namespace ZURID_NS
