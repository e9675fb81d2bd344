/*
 * Turns JPEG files into image XObjects and 8-bit gray, RGB or CMYK images into JPEG files. The
 * getters read the header once, on first use, while CreateImageXObject opens the file anew and
 * takes the header facts again, so it needs no earlier call. Calls into libjpeg that can fail run
 * inside BPJpegStep, and a false answer from it becomes a thrown library error. Reading lets that
 * error out; WriteImageFile catches it, abandons the temporary file and answers false. Reading and
 * writing share the error manager mErrors.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPAcroJPEGImage.h"

#include <limits>
#include <new>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPColorSpace.h"
#include "Libraries/ZURid/Utilities/pdf/BPDecodeParms.h"
#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPJPEGSampleStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// JFIF density units.
constexpr int kDotsPerInch = 1;
constexpr int kDotsPerCentimetre = 2;

// Limits the upper end only, so values must not be far below zero. A 40000 by 40000 RGB image has
// 4,800,000,000 sample bytes and is reported as 2,147,483,647.
ASInt32 Clamped(std::int64_t value)
{
    return static_cast<ASInt32>(std::min<std::int64_t>(value, std::numeric_limits<ASInt32>::max()));
}

// Closes the file on every way out.
struct FileCloser {
    CBPFile& file;
    ~FileCloser()
    {
        if (file.IsOpen())
            file.Close();
    }
};

// Complementing is its own reverse: 30 becomes 225, and 225 becomes 30 again.
void Invert(JSAMPLE* row, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        row[i] = static_cast<JSAMPLE>(255 - row[i]);
}

}  // namespace

CBPAcroJPEGImage::CBPAcroJPEGImage(CBPFileSpec* spec) : CBPAcroImage(spec)
{
    // The error manager has to be ready before a compressor or decompressor is built on it.
    BPJpegInitErrorManager(mErrors);
}

CBPAcroJPEGImage::~CBPAcroJPEGImage() = default;

void CBPAcroJPEGImage::EnsureHeader()
{
    // The flag is set only after a successful read, so a getter called after a failure tries the
    // file again.
    if (!mHeaderRead)
        ReadHeader();
}

bool CBPAcroJPEGImage::GetResolution(double& x, double& y)
{
    EnsureHeader();
    // These are the JFIF density after ReadHeader, but the Exif values once CreateImageXObject has
    // found usable ones, as both use the same fields.
    x = mXResolution;
    y = mYResolution;
    return true;
}

ASInt32 CBPAcroJPEGImage::GetWidth()
{
    EnsureHeader();
    return mWidth;
}

ASInt32 CBPAcroJPEGImage::GetHeight()
{
    EnsureHeader();
    return mHeight;
}

ASInt32 CBPAcroJPEGImage::GetBitsPerComponent()
{
    EnsureHeader();
    return mBitsPerComponent;
}

ASInt32 CBPAcroJPEGImage::GetColorSpace()
{
    EnsureHeader();
    return mColor;
}

// Needs a decompressor whose output size is already worked out, by jpeg_calc_output_dimensions or
// jpeg_start_decompress; the output fields are not valid straight after jpeg_read_header.
void CBPAcroJPEGImage::TakeHeader(j_decompress_ptr d, bool density)
{
    mWidth = static_cast<ASInt32>(d->output_width);
    mHeight = static_cast<ASInt32>(d->output_height);
    mBitsPerComponent = 8;
    // This is the space libjpeg decodes to, not the one in the file: by default YCbCr comes out as
    // RGB and YCCK as CMYK.
    switch (d->out_color_space) {
    case JCS_GRAYSCALE:
        mColor = kBPImageGray;
        break;
    case JCS_RGB:
        mColor = kBPImageRGB;
        break;
    case JCS_CMYK:
        mColor = kBPImageCMYK;
        break;
    default:
        gBPErrors.StoreError(kBPMsgBadJpegColorSpace);
        BPThrow(kBPErrCreate);
    }
    // Without density the resolution fields stay as they are, which keeps the Exif values the
    // caller has just read.
    if (!density)
        return;
    if (d->density_unit == kDotsPerInch) {
        mXResolution = d->X_density;
        mYResolution = d->Y_density;
    } else if (d->density_unit == kDotsPerCentimetre) {
        // 118 dots per centimetre become 299.72 dots per inch.
        mXResolution = d->X_density * 2.54;
        mYResolution = d->Y_density * 2.54;
    } else {
        // Any other unit gives only the shape of a pixel, so the resolution is unknown.
        mXResolution = 0;
        mYResolution = 0;
    }
}

void CBPAcroJPEGImage::ReadHeader()
{
    if (!mSpec) {
        gBPErrors.StoreError(kBPMsgCannotOpenFile, "");
        BPThrow(kBPErrCreate);
    }
    BPJpegDecompressor d(mErrors);
    if (!d.Create())
        BPThrow(kBPErrCreate);
    if (!mFile->Open(*mSpec, kBPFileRead))
        BPThrow(kBPErrCreate);
    // Declared after the successful Open, so a throw from the steps below still leaves the file
    // closed for the next one to open.
    FileCloser closer{*mFile};
    j_decompress_ptr info = d.Get();
    CBPFile* file = mFile.get();
    // The output size and colour space without decoding anything, however
    // the file is coded (a progressive file would be read whole to start it).
    if (!BPJpegStep(d.Common(), [info, file] {
            SetJPEGFileSource(info, file);
            jpeg_read_header(info, TRUE);
            jpeg_calc_output_dimensions(info);
        }))
        BPThrow(kBPErrCreate);
    TakeHeader(info, true);
    mHeaderRead = true;
}

CosObj CBPAcroJPEGImage::CreateImageXObject(PDDoc doc, ASInt32 compression)
{
    CosObj result{};
    if (!mSpec) {
        gBPErrors.StoreError(kBPMsgCannotOpenFile, "");
        BPThrow(kBPErrCreate);
    }
    const CosDoc cosDoc = hft::VqPDDocGetCosDoc(doc);
    BPJpegDecompressor d(mErrors);
    if (!d.Create())
        BPThrow(kBPErrCreate);
    // Has to come before TakeHeader, which is then told whether to leave the resolution fields
    // alone. The Exif reader opens the file by name through its own handle, apart from mFile.
    const bool exif = ReadExifResolutionFound();
    if (!mFile->Open(*mSpec, kBPFileRead))
        BPThrow(kBPErrCreate);
    FileCloser closer{*mFile};
    j_decompress_ptr info = d.Get();
    CBPFile* file = mFile.get();
    if (!BPJpegStep(d.Common(), [info, file] {
            SetJPEGFileSource(info, file);
            jpeg_read_header(info, TRUE);
            jpeg_start_decompress(info);
        }))
        BPThrow(kBPErrCreate);
    TakeHeader(info, !exif);
    mHeaderRead = true;

    const char* space = mColor == kBPImageGray ? "DeviceGray" : mColor == kBPImageRGB ? "DeviceRGB" : "DeviceCMYK";
    // CMYK and progressive files are not passed through as they stand; they are decoded and
    // compressed with Flate instead.
    const bool keep = compression == kBPCompressKeep && (mColor == kBPImageGray || mColor == kBPImageRGB) &&
                      !info->progressive_mode;
    if (compression == kBPCompressKeep && !keep)
        compression = kBPCompressFlate;
    CBPCosDict dict(cosDoc, false, 7);
    dict.PutName(hft::VqASAtomFromString("Type"), hft::VqASAtomFromString("XObject"), false);
    dict.PutName(hft::VqASAtomFromString("Subtype"), hft::VqASAtomFromString("Image"), false);
    dict.PutInteger(hft::VqASAtomFromString("Width"), mWidth, false);
    dict.PutInteger(hft::VqASAtomFromString("Height"), mHeight, false);
    dict.PutName(hft::VqASAtomFromString("ColorSpace"), hft::VqASAtomFromString(space), false);
    dict.PutInteger(hft::VqASAtomFromString("BitsPerComponent"), 8, false);
    if (keep) {
        // The file's bytes as the stream's stored data, read from its start.
        dict.PutName(hft::VqASAtomFromString("Filter"), hft::VqASAtomFromString("DCTDecode"), false);
        std::vector<unsigned char> bytes;
        // The decoder has already read from this same file, so the position must go back to 0 or
        // the copy would lack its beginning.
        if (!mFile->SetPosition(0, 0, kBPFileFromBegin))
            BPThrow(kBPErrCreate);
        unsigned char block[65536];
        for (;;) {
            std::size_t count = 0;
            if (!mFile->GetHandle().Read(block, sizeof block, count))
                BPThrow(kBPErrCreate);
            // A successful read of no bytes is the end of the file; a failed read throws above.
            if (count == 0)
                break;
            bytes.insert(bytes.end(), block, block + count);
        }
        // No scanline has been decoded, and jpeg_finish_decompress treats missing scanlines as an
        // error, so the decoder is aborted instead.
        jpeg_abort_decompress(info);
        CBPASStream source(bytes.data(), static_cast<ASInt32>(bytes.size()));
        CBPCosStream stream;
        stream.SetDoc(cosDoc);
        if (!stream.Create(source.GetStm(), 0, false, dict.GetObj(), CosObj{}, static_cast<ASInt32>(bytes.size())))
            BPThrow(kBPErrCreate);
        return stream.GetObj();
    }
    if (compression != kBPCompressNone) {
        // With kBPCompressNone, or a code that gives kBPNoFilter, the dictionary gets no Filter
        // entry and the samples are stored plain.
        const ASAtom filter = GetFilterNameAtom(compression);
        if (filter != kBPNoFilter)
            dict.PutName(hft::VqASAtomFromString("Filter"), filter, false);
    }

    {
        // The samples are decoded from info while the stream is being created, so the inner block
        // ends the use of both streams before the decoder is finished below.
        CBPJPEGSampleStream samples(info, nullptr);
        // Files with Adobe's marker (every CMYK or YCCK JPEG that Photoshop,
        // ImageMagick or libjpeg's defaults write) store CMYK complemented;
        // the page's DeviceCMYK takes ink amounts, so they are turned back.
        // Without the marker the samples are ink amounts already.
        if (info->out_color_space == JCS_CMYK && (mInvert || info->saw_Adobe_marker))
            samples.SetInvert(true);
        // Made from the dictionary after Filter has been entered, so the parameters can fit the
        // filter chosen.
        const CosObj parms = MakeDecodeParms(dict);
        CBPCosStream stream;
        stream.SetDoc(cosDoc);
        if (!stream.Create(samples.GetStm(), -1, true, dict.GetObj(), parms, -1))
            BPThrow(kBPErrCreate);
        result = stream.GetObj();
    }
    // Every scanline went into the stream; a decoder that stopped early has
    // failed the stream above.
    if (!BPJpegStep(d.Common(), [info] {
            // jpeg_finish_decompress is allowed only after the last scanline has been read;
            // otherwise the decoder has to be aborted.
            if (info->output_scanline >= info->output_height)
                jpeg_finish_decompress(info);
            else
                jpeg_abort_decompress(info);
        }))
        BPThrow(kBPErrCreate);
    return result;
}

bool CBPAcroJPEGImage::WriteImageFile(CosObj image, CBPProgress* progress, double)
{
    // Pairs Begin with a single End on success and on failure alike.
    bool progressBegun = false;
    try {
        CBPCosStream stream(hft::VqCosObjGetDoc(image), image);
        CBPCosDict* dict = stream.GetDict();
        if (!dict)
            BPThrow(kBPErrCreate);
        const ASInt32 width = dict->GetInteger(hft::VqASAtomFromString("Width"), true);
        const ASInt32 height = dict->GetInteger(hft::VqASAtomFromString("Height"), true);
        const ASInt32 bits = dict->GetInteger(hft::VqASAtomFromString("BitsPerComponent"), false);
        J_COLOR_SPACE space = JCS_UNKNOWN;
        int components = 0;
        // ICC spaces are sorted by their number of components: 1, 3 or 4. Spaces not listed here
        // leave components at 0 and are refused below.
        switch (GetColorSpaceCode(*dict)) {
        case kBPColorDeviceGray:
        case kBPColorCalGray:
        case kBPColorICC1:
            space = JCS_GRAYSCALE;
            components = 1;
            break;
        case kBPColorDeviceRGB:
        case kBPColorCalRGB:
        case kBPColorICC3:
            space = JCS_RGB;
            components = 3;
            break;
        case kBPColorDeviceCMYK:
        case kBPColorICC4:
            space = JCS_CMYK;
            components = 4;
            break;
        default:
            break;
        }
        // The samples are taken as 8 bits each: anything else would be
        // written as garbage.
        if (components == 0 || bits != 8) {
            gBPErrors.StoreError(kBPMsgCannotWriteColorSpace);
            return false;
        }
        // Must come before the sizes are converted to unsigned types, where a negative one would
        // become huge.
        if (width <= 0 || height <= 0) {
            gBPErrors.StoreError(kBPMsgImageDataShort);
            return false;
        }
        // The plain return is enough, since BeginWriting removes its own temporary file when it
        // fails. The refusals above come before any file is made.
        if (!BeginWriting())
            return false;

        // Lives inside the try block, so on a throw it is destroyed before AbandonWriting closes
        // the file it writes to.
        BPJpegCompressor c(mErrors);
        j_compress_ptr info = c.Get();
        CBPFile* file = mFile.get();
        if (!c.Create())
            BPThrow(kBPErrCreate);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
        if (progress) {
            // Progress counts sample bytes. An RGB image 100 wide and 50 high has rows of 300
            // bytes and a total of 15,000; after ten rows the value is 3,000.
            progress->Begin(Clamped(static_cast<std::int64_t>(height) * static_cast<std::int64_t>(rowBytes)));
            progressBegun = true;
        }
        if (!BPJpegStep(c.Common(), [info, file, width, height, components, space] {
                // The order matters to libjpeg: jpeg_set_defaults needs in_color_space, and it
                // sets a quality of its own, so jpeg_set_quality must follow it. Both must come
                // before jpeg_start_compress.
                SetJPEGFileDestination(info, file);
                info->image_width = static_cast<JDIMENSION>(width);
                info->image_height = static_cast<JDIMENSION>(height);
                info->input_components = components;
                info->in_color_space = space;
                jpeg_set_defaults(info);
                jpeg_set_quality(info, 50, TRUE);
                jpeg_start_compress(info, TRUE);
            }))
            BPThrow(kBPErrCreate);

        std::vector<JSAMPLE> row(rowBytes);
        // Points into row for the whole loop, so row must not be resized after this.
        JSAMPROW rows[1] = {row.data()};
        const VqASStm data = stream.Open(kBPStreamDecoded);
        for (ASInt32 r = 0; r < height; ++r) {
            // Data that ends early fails the whole write instead of padding the picture, and a
            // file already at the target stays as it was.
            if (BPReadFully(data, row.data(), static_cast<ASInt32>(rowBytes)) != static_cast<ASInt32>(rowBytes)) {
                gBPErrors.StoreError(kBPMsgImageDataShort);
                BPThrow(kBPErrCreate);
            }
            // libjpeg writes Adobe's marker with CMYK, which readers take as
            // complemented samples.
            if (space == JCS_CMYK && (mInvert || info->write_Adobe_marker))
                Invert(row.data(), rowBytes);
            JSAMPARRAY scan = rows;
            if (!BPJpegStep(c.Common(), [info, scan] { jpeg_write_scanlines(info, scan, 1); }))
                BPThrow(kBPErrCreate);
            if (progress)
                progress->SetValue(Clamped(static_cast<std::int64_t>(r + 1) * static_cast<std::int64_t>(rowBytes)));
        }
        stream.CBPASStream::Close();
        // Writes out what libjpeg still holds and the end marker, so it has to come before
        // FinishWriting closes the file.
        if (!BPJpegStep(c.Common(), [info] { jpeg_finish_compress(info); }))
            BPThrow(kBPErrCreate);
        if (progressBegun) {
            // Cleared before End is called, so that an exception from End does not lead to a
            // second call below.
            progressBegun = false;
            progress->End();
        }
        return FinishWriting();
    } catch (const BPLibError&) {
    } catch (const CVqException&) {
    } catch (const std::bad_alloc&) {
        // Reached, for instance, when the row buffer cannot be allocated; unlike the library
        // errors, this one has no message stored yet.
        gBPErrors.StoreError(kBPMsgNoMemory);
    }
    if (progressBegun)
        progress->End();
    // Exceptions can arrive from before BeginWriting too, in which case there is nothing to
    // remove.
    AbandonWriting();
    return false;
}

}  // namespace ZURID_NS
