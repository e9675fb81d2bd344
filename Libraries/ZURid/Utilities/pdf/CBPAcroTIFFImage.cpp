/*
 * Turns TIFF files into PDF image XObjects and PDF images back into TIFF files, with libtiff doing
 * the coding. Reading opens a libtiff handle on the file, checks the tags, then either lets the
 * core take decoded strips from a stream or copies a single Group 4 strip unchanged. Size, depth,
 * colour code and resolution are cached in members, filled by the first getter called or by
 * building an XObject. The reading handle lasts for one such operation; after a successful one the
 * file is opened or rewound again. Writing uses a handle of its own and takes its layout from the
 * image dictionary.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPAcroTIFFImage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPColorSpace.h"
#include "Libraries/ZURid/Utilities/pdf/BPDecodeParms.h"
#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"
#include "Libraries/ZURid/Utilities/pdf/BPTiff.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosArray.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "Libraries/ZURid/Utilities/pdf/CBPTiffStripStream.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// The strip size the writer aims at, in bytes of decoded rows.
constexpr std::int64_t kWriteStripBytes = 16384;
// An 8-bit index reaches 256 entries, so the RGB lookup table built from them has 256 * 3 = 768
// bytes.
constexpr int kPaletteEntries = 256;

ASAtom Atom(const char* name)
{
    return hft::VqASAtomFromString(name);
}

// Progress figures are computed in 64 bits; one too large for ASInt32 becomes its maximum instead
// of wrapping round to a negative number.
ASInt32 ClampedTiff(std::int64_t value)
{
    return static_cast<ASInt32>(std::min<std::int64_t>(value, std::numeric_limits<ASInt32>::max()));
}

// The message is stored before the throw, so it is there for whoever catches the error. Being
// noreturn, the function can end a switch default without a break.
[[noreturn]] void Refuse(ASUns32 message)
{
    gBPErrors.StoreError(message);
    BPThrow(kBPErrCreate);
}

// The parameter is unsigned, so a negative depth from a dictionary turns into a huge number when
// cast and is refused like other unsuitable depths.
bool IsPdfBitDepth(unsigned bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// Up to length bytes of the lookup table of an Indexed space (a string, or
// a stream read decoded); fewer when the table is shorter.
std::vector<unsigned char> ReadLookup(CosDoc doc, CBPCosArray& space, std::size_t length)
{
    std::vector<unsigned char> bytes;
    const CosObj lookup = space.Get(3);
    const CosType type = CBPCosObj(doc, lookup).GetType();
    if (type == CosString) {
        ASInt32 size = 0;
        const char* text = space.GetString(3, &size);
        // Bytes beyond length are cut off, so a table longer than the highest index calls for adds
        // nothing.
        if (text && size > 0)
            bytes.assign(text, text + std::min<std::size_t>(static_cast<std::size_t>(size), length));
    } else if (type == CosStream) {
        CBPCosStream stream(doc, lookup);
        bytes.resize(length);
        const VqASStm data = stream.Open(kBPStreamDecoded);
        // The buffer has the full size for the read and then shrinks to what arrived, so the
        // caller can tell missing entries from black ones.
        bytes.resize(static_cast<std::size_t>(BPReadFully(data, bytes.data(), static_cast<ASInt32>(length))));
    }
    return bytes;
}

}  // namespace

CBPAcroTIFFImage::CBPAcroTIFFImage(CBPFileSpec* spec) : CBPAcroImage(spec)
{
    Init();
}

CBPAcroTIFFImage::CBPAcroTIFFImage(CBPFile* file) : CBPAcroImage(file)
{
    Init();
}

CBPAcroTIFFImage::~CBPAcroTIFFImage()
{
    // This runs before the base class is destroyed, so libtiff lets go of its handle while the
    // inherited mFile member still exists.
    CloseTiff();
}

void CBPAcroTIFFImage::Init()
{
    // libtiff's messages go to handlers of each handle (BPTiffOpen), so
    // nothing is installed for the process.
    mXResolution = 0;
    mYResolution = 0;
    mWidth = 0;
    mHeight = 0;
    mBitsPerComponent = 0;
    // The colour stays at this marker until ReadImageTags has accepted a file.
    mColor = kBPImageNoHeader;
    mHeaderRead = false;
}

void CBPAcroTIFFImage::EnsureHeader()
{
    // A failed read leaves mHeaderRead false, so the next getter tries the file again. After a
    // success the getters answer from the members without touching the file.
    if (!mHeaderRead)
        ReadHeader();
}

bool CBPAcroTIFFImage::GetResolution(double& x, double& y)
{
    EnsureHeader();
    x = mXResolution;
    y = mYResolution;
    return true;
}

ASInt32 CBPAcroTIFFImage::GetWidth()
{
    EnsureHeader();
    return mWidth;
}

ASInt32 CBPAcroTIFFImage::GetHeight()
{
    EnsureHeader();
    return mHeight;
}

ASInt32 CBPAcroTIFFImage::GetBitsPerComponent()
{
    EnsureHeader();
    return mBitsPerComponent;
}

ASInt32 CBPAcroTIFFImage::GetColorSpace()
{
    EnsureHeader();
    return mColor;
}

void CBPAcroTIFFImage::OpenTiff()
{
    // A handle still held would leak when mTiff is overwritten below.
    CloseTiff();
    if (!mFile)
        BPThrow(kBPErrCreate);
    // With a specification the file is opened here. One handed over open has nothing to reopen it
    // from, so it must still be open and is just moved back to its start.
    if (mSpec) {
        if (!mFile->Open(*mSpec, kBPFileRead))
            BPThrow(kBPErrCreate);
    } else if (!mFile->IsOpen() || !mFile->GetHandle().Seek(0, 0)) {
        gBPErrors.StoreError(kBPMsgCannotOpenFile, FileName().c_str());
        BPThrow(kBPErrCreate);
    }
    // The C in the mode turns on libtiff's strip chopping, which presents one big uncompressed
    // strip as several small ones and so keeps the decoding buffer small. Group 4 data are not
    // chopped, which KeptGroup4XObject relies on when it counts strips.
    mTiff = BPTiffOpen(*mFile, FileName().c_str(), "rC");
    if (!mTiff) {
        // A file opened above is closed again on failure; one handed over open stays open.
        if (mSpec)
            mFile->Close();
        BPThrow(kBPErrCreate);
    }
}

void CBPAcroTIFFImage::CloseTiff()
{
    if (mTiff) {
        // Clearing the pointer makes a second call do nothing; OpenTiff, the error paths and the
        // destructor all call this without knowing whether a handle is held.
        BPTiff().close(mTiff);
        mTiff = nullptr;
    }
}

void CBPAcroTIFFImage::Reopen()
{
    // A false result from Open or Seek is ignored, so it changes neither the image just built nor
    // an exception on its way out.
    if (mSpec)
        mFile->Open(*mSpec, kBPFileRead);
    else if (mFile && mFile->IsOpen())
        mFile->GetHandle().Seek(0, 0);
}

void CBPAcroTIFFImage::ReadImageTags()
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The members and the PDF entries are signed 32-bit numbers, so larger sizes are refused here
    // and the casts further down lose nothing.
    if (!BPTiff().getField(mTiff, TIFFTAG_IMAGEWIDTH, &width) || !BPTiff().getField(mTiff, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0 || width > std::numeric_limits<ASInt32>::max() ||
        height > std::numeric_limits<ASInt32>::max())
        Refuse(kBPMsgBadTiffColorSpace);
    // A file without this tag has 1 bit per sample, which is also libtiff's default.
    std::uint16_t bits = 1;
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_BITSPERSAMPLE, &bits);
    std::uint16_t photometric = 0;
    // Without this tag the meaning of the samples is unknown, so no default is assumed.
    if (!BPTiff().getField(mTiff, TIFFTAG_PHOTOMETRIC, &photometric))
        Refuse(kBPMsgBadTiffColorSpace);
    ASInt32 color = kBPImageNoHeader;
    // The samples per pixel that the colour model implies, compared below with what the file
    // states.
    std::uint16_t samples = 1;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        color = kBPImageGray;
        break;
    case PHOTOMETRIC_RGB:
        color = kBPImageRGB;
        samples = 3;
        break;
    case PHOTOMETRIC_PALETTE:
        color = kBPImagePalette;
        break;
    case PHOTOMETRIC_SEPARATED:
        color = kBPImageCMYK;
        samples = 4;
        break;
    default:
        Refuse(kBPMsgBadTiffColorSpace);
    }
    // A TIFF colormap has one entry per possible index, so just 16 at 4 bits. CreateImageXObject
    // reads 256 entries from it and would run past the end at a smaller depth.
    if (color == kBPImagePalette && bits != 8)
        Refuse(kBPMsgPaletteNot8Bit);

    // The samples go to the core as they are decoded, so the file must hold
    // exactly what the image dictionary will say: anything else (alpha or
    // other extra samples, separate planes, signed or floating samples,
    // depths PDF has not, tiles, inks other than CMYK) would come out garbled.
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t extraCount = 0;
    // The list itself is not used, but libtiff returns it together with the count and needs
    // somewhere to put the pointer.
    std::uint16_t* extraTypes = nullptr;
    std::uint16_t inkSet = INKSET_CMYK;
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_PLANARCONFIG, &planar);
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_SAMPLEFORMAT, &format);
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // The ink set has a meaning for separated files alone; for other colours the variable keeps
    // the value that passes the test below.
    if (color == kBPImageCMYK)
        BPTiff().getFieldDefaulted(mTiff, TIFFTAG_INKSET, &inkSet);
    // With one sample per pixel, separate planes and interleaved samples are the same thing, so
    // the planar setting counts for RGB and CMYK only. An RGB file with alpha states 4 samples
    // against the expected 3 and stops here.
    if (samplesPerPixel != samples || extraCount != 0 || (planar != PLANARCONFIG_CONTIG && samples > 1) ||
        format != SAMPLEFORMAT_UINT || !IsPdfBitDepth(bits) || BPTiff().isTiled(mTiff) || inkSet != INKSET_CMYK)
        Refuse(kBPMsgBadTiffColorSpace);

    // The members are set after the last check, so a refused file leaves their earlier values in
    // place.
    mWidth = static_cast<ASInt32>(width);
    mHeight = static_cast<ASInt32>(height);
    mBitsPerComponent = bits;
    mColor = color;
    mPhotometric = photometric;
}

void CBPAcroTIFFImage::ReadResolutionTags()
{
    std::uint16_t unit = RESUNIT_INCH;
    // getField leaves these variables alone when a tag is absent, so a missing resolution comes
    // out as 0.
    float x = 0;
    float y = 0;
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    BPTiff().getField(mTiff, TIFFTAG_XRESOLUTION, &x);
    BPTiff().getField(mTiff, TIFFTAG_YRESOLUTION, &y);
    if (unit == RESUNIT_INCH) {
        mXResolution = x;
        mYResolution = y;
    } else if (unit == RESUNIT_CENTIMETER) {
        // Dots per centimetre times 2.54 gives dots per inch: 118.11 becomes about 300.
        mXResolution = x * 2.54;
        mYResolution = y * 2.54;
    } else {
        // In other units, or with none, the numbers give no dots per inch; 0 stands for no
        // resolution, as it does in WriteImageFile.
        mXResolution = 0;
        mYResolution = 0;
    }
}

void CBPAcroTIFFImage::ReadHeader()
{
    OpenTiff();
    try {
        ReadImageTags();
        ReadResolutionTags();
        mHeaderRead = true;
    } catch (...) {
        // The handle must not outlive the failed read, so it is closed before the exception goes
        // on.
        CloseTiff();
        throw;
    }
    CloseTiff();
    Reopen();
}

CosObj CBPAcroTIFFImage::CreateImageXObject(PDDoc doc, ASInt32 compression)
{
    CosObj result{};
    // The Exif search comes before OpenTiff, which opens or rewinds the file, so it does not
    // matter where the search leaves it.
    const bool exif = ReadExifResolutionFound();
    OpenTiff();
    try {
        ReadImageTags();
        // A resolution found in the Exif block must not be overwritten by the TIFF tags.
        if (!exif)
            ReadResolutionTags();
        mHeaderRead = true;
        const CosDoc cosDoc = hft::VqPDDocGetCosDoc(doc);

        // Keeping the coded data works for a plain Group 4 file. For other files, and when the
        // copy fails, the null object comes back and the image is decoded and put under Flate
        // instead.
        if (compression == kBPCompressKeep) {
            const CosObj kept = KeptGroup4XObject(cosDoc);
            if (hft::VqCosObjGetType(kept) != CosNull) {
                CloseTiff();
                Reopen();
                return kept;
            }
            compression = kBPCompressFlate;
        }

        // The stream decodes from mTiff while the core reads it, so the handle has to stay open
        // until image.Create is done, and the settings below must be made before that call.
        CBPTiffStripStream strips(mTiff, nullptr);
        std::uint16_t* maps[3] = {};
        if (mColor == kBPImagePalette) {
            // The three arrays belong to libtiff and last as long as the handle; the lookup table
            // further down reads them again.
            if (!BPTiff().getField(mTiff, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2]))
                Refuse(kBPMsgNoColormap);
            strips.SetColormap(maps[0], maps[1], maps[2]);
        }
        // DeviceGray takes 0 as black, these files take it as white. Without the inversion the
        // image would come out as a negative.
        if (mPhotometric == PHOTOMETRIC_MINISWHITE)
            strips.SetInvert();
        // PDF wants 16-bit samples high byte first, while libtiff decodes them into the machine's
        // order, so the stream has to be told of them.
        if (mBitsPerComponent == 16)
            strips.SetSixteenBitSamples();

        CBPCosDict dict(cosDoc, false, 7);
        dict.PutName(Atom("Type"), Atom("XObject"), false);
        dict.PutName(Atom("Subtype"), Atom("Image"), false);
        dict.PutInteger(Atom("Width"), mWidth, false);
        dict.PutInteger(Atom("Height"), mHeight, false);
        dict.PutInteger(Atom("BitsPerComponent"), mBitsPerComponent, false);
        if (mColor == kBPImagePalette) {
            unsigned char lookup[kPaletteEntries * 3];
            // libtiff keeps red, green and blue in separate arrays, the PDF table wants them
            // interleaved: green of entry 2 goes to byte 2 * 3 + 1 = 7.
            for (int i = 0; i < kPaletteEntries; ++i) {
                for (int c = 0; c < 3; ++c)
                    lookup[i * 3 + c] = static_cast<unsigned char>(maps[c][i] & 0xFF);
            }
            // Flate, since the core has no LZW encoder.
            CBPCosDict attributes(cosDoc, false, 1);
            attributes.PutName(Atom("Filter"), Atom("FlateDecode"), false);
            CBPASStream source(lookup, static_cast<ASInt32>(sizeof lookup));
            CBPCosStream table;
            table.SetDoc(cosDoc);
            if (!table.Create(source.GetStm(), 0, true, attributes.GetObj(), CosObj{},
                              static_cast<ASInt32>(sizeof lookup)))
                BPThrow(kBPErrCreate);
            // The array becomes Indexed, DeviceRGB, 255 and the table: its third element is the
            // highest index, not the number of entries.
            CBPCosArray space(cosDoc, false, 4);
            space.PutName(0, Atom("Indexed"));
            space.PutName(1, Atom("DeviceRGB"));
            space.PutInteger(2, kPaletteEntries - 1);
            space.Put(3, table.GetObj());
            dict.Put(Atom("ColorSpace"), space.GetObj());
        } else {
            // Gray, RGB and CMYK are what is left here, since ReadImageTags accepts no further
            // colours and palettes took the branch above.
            const char* name = mColor == kBPImageGray ? "DeviceGray" : mColor == kBPImageRGB ? "DeviceRGB" : "DeviceCMYK";
            dict.PutName(Atom("ColorSpace"), Atom(name), false);
        }
        if (compression != kBPCompressNone) {
            // A code without a filter name leaves the Filter entry out, just as kBPCompressNone
            // does.
            const ASAtom filter = GetFilterNameAtom(compression);
            if (filter != kBPNoFilter)
                dict.PutName(Atom("Filter"), filter, false);
        }
        // The dictionary is passed on here, so its entries, Filter included, must be in place
        // before this call.
        const CosObj parms = MakeDecodeParms(dict);
        CBPCosStream image;
        image.SetDoc(cosDoc);
        // The third argument is true because the samples are still to be coded by the filter;
        // KeptGroup4XObject passes false, as its data are coded already.
        if (!image.Create(strips.GetStm(), -1, true, dict.GetObj(), parms, -1))
            BPThrow(kBPErrCreate);
        result = image.GetObj();
    } catch (...) {
        // Unwinding has already destroyed the strip stream, so nothing reads from the handle when
        // it is closed. The file is left as after a success.
        CloseTiff();
        Reopen();
        throw;
    }
    // The strip stream ended with the try block, so the handle can go.
    CloseTiff();
    Reopen();
    return result;
}

CosObj CBPAcroTIFFImage::KeptGroup4XObject(CosDoc cosDoc)
{
    std::uint16_t scheme = 0;
    std::uint16_t bits = 0;
    std::uint16_t fill = FILLORDER_MSB2LSB;
    std::uint32_t options = 0;
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_COMPRESSION, &scheme);
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_BITSPERSAMPLE, &bits);
    BPTiff().getFieldDefaulted(mTiff, TIFFTAG_FILLORDER, &fill);
    // This tag belongs to libtiff's Group 4 codec and is known to the handle only under that
    // scheme. An option bit such as uncompressed mode rules the copy out, since the parameters
    // written below do not mention it.
    if (scheme == COMPRESSION_CCITTFAX4)
        BPTiff().getFieldDefaulted(mTiff, TIFFTAG_GROUP4OPTIONS, &options);
    // Strips of their own each start from a white line: only a single strip
    // is one Group 4 stream.
    if (scheme != COMPRESSION_CCITTFAX4 || bits != 1 || fill != FILLORDER_MSB2LSB || options != 0 ||
        mColor != kBPImageGray || BPTiff().isTiled(mTiff) || BPTiff().numberOfStrips(mTiff) != 1)
        return CosObj{};
    // The size comes from the file: an empty strip, or one whose length does not fit ASInt32,
    // sends the caller to decoding instead.
    const tmsize_t size = BPTiff().rawStripSize(mTiff, 0);
    if (size <= 0 || size > std::numeric_limits<ASInt32>::max())
        return CosObj{};
    std::vector<unsigned char> data(static_cast<std::size_t>(size));
    // A short or failed read gives up the copy, so no truncated data end up in the document.
    if (BPTiff().readRawStrip(mTiff, 0, data.data(), size) != size)
        return CosObj{};
    CBPCosDict dict(cosDoc, false, 8);
    dict.PutName(Atom("Type"), Atom("XObject"), false);
    dict.PutName(Atom("Subtype"), Atom("Image"), false);
    dict.PutInteger(Atom("Width"), mWidth, false);
    dict.PutInteger(Atom("Height"), mHeight, false);
    dict.PutInteger(Atom("BitsPerComponent"), 1, false);
    dict.PutName(Atom("ColorSpace"), Atom("DeviceGray"), false);
    dict.PutName(Atom("Filter"), Atom("CCITTFaxDecode"), false);
    CBPCosDict parms(cosDoc, false, 4);
    // A negative K tells CCITTFaxDecode that the data are Group 4.
    parms.PutInteger(Atom("K"), -1, false);
    // The decoder takes rows as 1728 pixels wide unless Columns says otherwise, so an image of
    // another width would be garbled without it.
    parms.PutInteger(Atom("Columns"), mWidth, false);
    parms.PutInteger(Atom("Rows"), mHeight, false);
    // The coder's white runs are the file's 0 bits; where 0 is black they
    // are drawn black.
    if (mPhotometric == PHOTOMETRIC_MINISBLACK)
        parms.PutBoolean(Atom("BlackIs1"), true, false);
    dict.Put(Atom("DecodeParms"), parms.GetObj());
    CBPASStream source(data.data(), static_cast<ASInt32>(data.size()));
    CBPCosStream image;
    image.SetDoc(cosDoc);
    if (!image.Create(source.GetStm(), 0, false, dict.GetObj(), CosObj{}, static_cast<ASInt32>(data.size())))
        return CosObj{};
    return image.GetObj();
}

bool CBPAcroTIFFImage::WriteImageFile(CosObj image, CBPProgress* progress, double resolution)
{
    // These two stand outside the try block so that the clean-up at the end can see how far the
    // writing got.
    bool progressBegun = false;
    TIFF* tiff = nullptr;
    CloseTiff();
    try {
        // There is no libtiff handle and no progress to undo yet, so this leaves directly.
        if (!BeginWriting())
            return false;
        tiff = BPTiffOpen(*mFile, FileName().c_str(), "w");
        if (!tiff)
            BPThrow(kBPErrCreate);
        const CosDoc doc = hft::VqCosObjGetDoc(image);
        CBPCosStream stream(doc, image);
        CBPCosDict* dict = stream.GetDict();
        if (!dict)
            BPThrow(kBPErrCreate);
        const ASInt32 width = dict->GetInteger(Atom("Width"), true);
        const ASInt32 height = dict->GetInteger(Atom("Height"), true);
        // Besides making no image, a zero width would make rowBytes 0, and that is a divisor
        // further down.
        if (width <= 0 || height <= 0)
            Refuse(kBPMsgImageDataShort);
        BPTiff().setField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
        BPTiff().setField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));

        const ASInt32 code = GetColorSpaceCode(*dict);
        std::uint16_t photometric = 0;
        std::uint16_t samples = 1;
        switch (code) {
        // ICC spaces are sorted by their number of components and written as plain gray, RGB or
        // CMYK; the profile itself does not go into the file.
        case kBPColorDeviceGray:
        case kBPColorCalGray:
        case kBPColorICC1:
            photometric = PHOTOMETRIC_MINISBLACK;
            break;
        case kBPColorDeviceRGB:
        case kBPColorCalRGB:
        case kBPColorICC3:
            photometric = PHOTOMETRIC_RGB;
            samples = 3;
            break;
        case kBPColorDeviceCMYK:
        case kBPColorICC4:
            photometric = PHOTOMETRIC_SEPARATED;
            samples = 4;
            break;
        // Whatever the base space, the table is turned into an RGB colormap below, since a TIFF
        // palette holds nothing else.
        case kBPColorIndexedRGB:
        case kBPColorIndexedCalRGB:
        case kBPColorIndexedICC3:
        case kBPColorIndexedCMYK:
            photometric = PHOTOMETRIC_PALETTE;
            break;
        default:
            Refuse(kBPMsgBadTiffColorSpace);
        }
        const ASInt32 bits = dict->GetInteger(Atom("BitsPerComponent"), false);
        if (!IsPdfBitDepth(static_cast<unsigned>(bits)) || (photometric == PHOTOMETRIC_PALETTE && bits > 8))
            Refuse(kBPMsgBadTiffColorSpace);
        // The depth must be set before the colormap: libtiff works out from it how many entries to
        // copy from each array.
        BPTiff().setField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
        BPTiff().setField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        BPTiff().setField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        BPTiff().setField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        BPTiff().setField(tiff, TIFFTAG_PHOTOMETRIC, photometric);

        if (photometric == PHOTOMETRIC_PALETTE) {
            // With 256 entries the arrays are long enough at each depth allowed; at 4 bits libtiff
            // takes the first 16. Entries above the highest index, or missing from a short table,
            // stay black.
            std::vector<std::uint16_t> maps[3];
            for (auto& m : maps)
                m.assign(kPaletteEntries, 0);
            CBPCosArray space(doc, dict->Get(Atom("ColorSpace"), true));
            // The limits keep i inside the arrays whatever the dictionary says.
            const int hival = std::clamp(space.GetInteger(2), 0, kPaletteEntries - 1);
            const bool cmyk = code == kBPColorIndexedCMYK;
            const std::size_t per = cmyk ? 4 : 3;
            const std::vector<unsigned char> lookup =
                ReadLookup(doc, space, per * static_cast<std::size_t>(hival + 1));
            for (int i = 0; i <= hival; ++i) {
                const std::size_t at = per * static_cast<std::size_t>(i);
                if (at + per > lookup.size())
                    break;
                const unsigned char* e = lookup.data() + at;
                if (cmyk) {
                    // Each ink and black are added, capped at 255 and turned into light; 257
                    // stretches 8 bits to 16, as 255 * 257 = 65535. Cyan 100 with black 50 gives
                    // red 65535 - 150 * 257 = 26985.
                    for (int c = 0; c < 3; ++c)
                        maps[c][i] = static_cast<std::uint16_t>(0xFFFF - std::min(e[c] + e[3], 255) * 257);
                } else {
                    // 8 bits are stretched to 16, so 128 becomes 128 * 65535 / 255 = 32896 and 255
                    // becomes 65535.
                    for (int c = 0; c < 3; ++c)
                        maps[c][i] = static_cast<std::uint16_t>(e[c] * 0xFFFF / 255);
                }
            }
            if (!BPTiff().setField(tiff, TIFFTAG_COLORMAP, maps[0].data(), maps[1].data(), maps[2].data()))
                BPThrow(kBPErrCreate);
        }

        // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The
        // product is formed in 64 bits because a wide image can exceed 32.
        const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * samples * bits + 7) / 8;
        // An 8-bit RGB row of 1000 pixels has 3000 bytes, so a strip gets 16384 / 3000 = 5 rows. A
        // row of 16384 bytes or more is a strip by itself.
        const std::uint32_t request =
            rowBytes < kWriteStripBytes ? static_cast<std::uint32_t>(kWriteStripBytes / rowBytes) : 1;
        // libtiff's codec may adjust the request, so the returned number is the one to use from
        // here on.
        const std::uint32_t rowsPerStrip = BPTiff().defaultStripSize(tiff, request);
        BPTiff().setField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        if (resolution != 0) {
            BPTiff().setField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            BPTiff().setField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(resolution));
            BPTiff().setField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(resolution));
        }

        // Both figures follow from the tags set so far, so the size, depth, sample and strip tags
        // must come before this point.
        const tmsize_t stripSize = BPTiff().stripSize(tiff);
        const std::uint32_t strips = BPTiff().numberOfStrips(tiff);
        // One very wide row can go far beyond the size aimed at, so the buffer is limited here.
        if (stripSize <= 0 || stripSize > kBPMaxStripBytes)
            BPThrow(kBPErrCreate);
        std::vector<unsigned char> buffer(static_cast<std::size_t>(stripSize));
        const VqASStm data = stream.Open(kBPStreamDecoded);
        if (progress) {
            // The total counts full strips, so the last SetValue reaches it even if the last strip
            // is shorter. The flag is set after Begin, so End is not called for progress that
            // never began.
            progress->Begin(ClampedTiff(static_cast<std::int64_t>(strips) * stripSize));
            progressBegun = true;
        }
        for (std::uint32_t s = 0; s < strips; ++s) {
            const bool last = s + 1 == strips;
            const ASInt32 got = BPReadFully(data, buffer.data(), static_cast<ASInt32>(stripSize));
            // A full buffer is expected for each strip but the last, which may lack rows simply
            // because the image ends.
            if (got < stripSize && !last)
                Refuse(kBPMsgImageDataShort);
            // Without this, a short last strip would carry remains of the strip before it.
            std::fill(buffer.begin() + got, buffer.end(), 0);
            // The last strip holds only the rows that are left.
            const std::uint32_t rows =
                last ? static_cast<std::uint32_t>(height) - s * rowsPerStrip : rowsPerStrip;
            // With 10 rows at 4 per strip, the last strip (s = 2) has 10 - 2 * 4 = 2 rows; the
            // size is cut to match, so no padding rows are written.
            const tmsize_t size = last ? BPTiff().vStripSize(tiff, rows) : stripSize;
            // PDF keeps 16-bit samples high byte first; libtiff wants the
            // machine's order.
            if (bits == 16 && std::endian::native == std::endian::little)
                BPTiff().swabArrayOfShort(reinterpret_cast<std::uint16_t*>(buffer.data()), size / 2);
            if (BPTiff().writeEncodedStrip(tiff, s, buffer.data(), size) < 0)
                BPThrow(kBPErrCreate);
            if (progress)
                progress->SetValue(ClampedTiff(static_cast<std::int64_t>(s + 1) * stripSize));
        }
        stream.CBPASStream::Close();
        // close reports no errors, so a failure to write the remaining data or the directory has
        // to be noticed here.
        if (!BPTiff().flush(tiff))
            BPThrow(kBPErrCreate);
        BPTiff().close(tiff);
        // Cleared at once, so that an error in FinishWriting does not make the clean-up below
        // touch a closed handle.
        tiff = nullptr;
        const bool written = FinishWriting();
        if (progressBegun) {
            // Cleared before End, so that End is not called a second time should it throw.
            progressBegun = false;
            progress->End();
        }
        if (written)
            Reopen();
        return written;
    } catch (const BPLibError&) {
    } catch (const CVqException&) {
    } catch (const std::bad_alloc&) {
        gBPErrors.StoreError(kBPMsgNoMemory);
    }
    // Nothing more is written: the handle goes without flushing.
    if (tiff)
        BPTiff().cleanup(tiff);
    // The libtiff handle works on mFile, so it has to be gone before the file is abandoned.
    AbandonWriting();
    if (progressBegun)
        progress->End();
    return false;
}

}  // namespace ZURID_NS
