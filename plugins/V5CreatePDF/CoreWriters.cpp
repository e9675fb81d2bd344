// The converter's writers that need the core: image files to one page per
// image, and merging two PDF files through the core's page copy.

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"
#include "Libraries/ZURid/Utilities/pdf/BPPixelImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroPNGImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "Libraries/ZURid/Utilities/pdf/BPJpeg.h"
#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "Libraries/ZURid/Utilities/pdf/CBPMatrix.h"
#include "Libraries/ZURid/Utilities/pdf/ExifReader.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPath.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5CreatePDF/CreatePDFConverter.h"

namespace v5createpdf {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using vq::convert::ConvertError;

std::string CoreErrorText(const CVqException& e)
{
    char text[256] = {};
    try {
        VqASGetErrorString(e.Code(), text, 255);
    } catch (const CVqException&) {
        text[0] = '\0';
    }
    return text[0] ? text : "The PDF core reported error " + std::to_string(e.Code()) + ".";
}

VqASPathName PathNameOrRaise(const std::string& path)
{
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
    if (!name)
        VqASRaiseError(0x40000001);
    return name;
}

// A document and the path names of a writer, let go of on every way out.
struct DocHold {
    PDDoc doc = nullptr;
    VqASPathName path = nullptr;
    DocHold() = default;
    DocHold(const DocHold&) = delete;
    DocHold& operator=(const DocHold&) = delete;
    ~DocHold()
    {
        try {
            if (doc)
                VqPDDocClose(doc);
        } catch (const CVqException&) {
        }
        try {
            if (path)
                VqASFileSysReleasePath(nullptr, path);
        } catch (const CVqException&) {
        }
    }
};

// Saves the document completely into a new file beside target and puts it
// in target's place, so that a failure leaves target as it was (target may
// be the file the document was read from).
void SaveReplacing(PDDoc doc, const std::string& target)
{
    std::string folder = target.substr(0, target.find_last_of('/') + 1);
    if (folder.empty())
        folder = "./";
    std::string temp;
    if (!vq::sys::CreateUniqueTempFile(folder, ".vqpdf-", temp, ".pdf"))
        throw ConvertError(vq::convert::kConverterFailed, "The PDF file could not be written: " + target);
    try {
        DocHold name;
        name.path = PathNameOrRaise(temp);
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, name.path, nullptr, nullptr, nullptr);
    } catch (...) {
        vq::sys::DeleteFile(temp);
        throw;
    }
    if (!vq::sys::ReplaceFile(temp, target)) {
        vq::sys::DeleteFile(temp);
        throw ConvertError(vq::convert::kConverterFailed, "The PDF file could not be written: " + target);
    }
}

// Points for pixels at a resolution in dots per inch; one a pixel without one.
double PointsOf(int pixels, double resolution)
{
    return resolution > 0 ? pixels * 72.0 / resolution : static_cast<double>(pixels);
}

// A picture on its page as the camera's viewer shows it: the page's size
// and the matrix that draws the stored picture there, turned and mirrored
// as its Exif orientation says.
struct Placement {
    double width;
    double height;
    ASFixedMatrix matrix;
};

// width x height: the stored picture's size in points. Orientations 5 to 8
// stand the picture on its side, so the page takes its height as its width.
// The matrix maps the image's unit square, whose first row is at its top.
Placement Upright(double width, double height, int orientation)
{
    const bool sideways = orientation >= 5 && orientation <= 8;
    const double w = sideways ? height : width;
    const double h = sideways ? width : height;
    double m[6] = {w, 0, 0, h, 0, 0};
    switch (orientation) {
    case 2:  // mirrored left to right
        m[0] = -w, m[4] = w;
        break;
    case 3:  // turned half round
        m[0] = -w, m[3] = -h, m[4] = w, m[5] = h;
        break;
    case 4:  // mirrored top to bottom
        m[3] = -h, m[5] = h;
        break;
    case 5:  // mirrored along the diagonal from the top left
        m[0] = 0, m[1] = -h, m[2] = -w, m[3] = 0, m[4] = w, m[5] = h;
        break;
    case 6:  // to be turned a quarter clockwise
        m[0] = 0, m[1] = -h, m[2] = w, m[3] = 0, m[5] = h;
        break;
    case 7:  // mirrored along the other diagonal
        m[0] = 0, m[1] = h, m[2] = w, m[3] = 0;
        break;
    case 8:  // to be turned a quarter anticlockwise
        m[0] = 0, m[1] = h, m[2] = -w, m[3] = 0, m[4] = w;
        break;
    default:
        break;
    }
    return {w, h,
            {VqFixedFromDouble(m[0]), VqFixedFromDouble(m[1]), VqFixedFromDouble(m[2]), VqFixedFromDouble(m[3]),
             VqFixedFromDouble(m[4]), VqFixedFromDouble(m[5])}};
}

// A new last page of the placement's size, with the content image drawn
// over it by the placement's matrix.
void AddImagePage(PDDoc doc, PDEImage image, const Placement& placement)
{
    VqPDEElementSetMatrix(reinterpret_cast<PDEElement>(image), &placement.matrix);
    const ASInt32 pages = VqPDDocGetNumPages(doc);
    const ASFixedRect media{0, VqFixedFromDouble(placement.height), VqFixedFromDouble(placement.width), 0};
    const PDPage page = VqPDDocCreatePage(doc, pages - 1, media);
    VqPDPageRelease(page);
    CBPImage placed(image);
    if (!placed.AddToPage(doc, pages, ZURID_NS::kBPContentAbove))
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be placed on its page.");
}

// A new last page showing an image XObject over all of it, upright.
void AddImageXObjectPage(PDDoc doc, CosObj xobject, double width, double height, int orientation = 1)
{
    const Placement placement = Upright(width, height, orientation);
    const PDEImage made = VqPDEImageCreateFromCosObj(&xobject, &placement.matrix, nullptr, nullptr);
    if (!made)
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be made.");
    try {
        AddImagePage(doc, made, placement);
    } catch (...) {
        VqPDERelease(reinterpret_cast<PDEObject>(made));
        throw;
    }
    VqPDERelease(reinterpret_cast<PDEObject>(made));
}

// What a JPEG file's headers say, read without decoding a sample.
struct JpegFacts {
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false;        // an Adobe APP14 segment: CMYK samples stored inverted
    double xDensity = 0;       // the JFIF density in dots per inch, 0 without one
    double yDensity = 0;
};

// The frame of a baseline, extended or progressive Huffman-coded JPEG of 8
// bits per sample and 1, 3 or 4 components with its size in the frame
// header: the files whose bytes a PDF reader's DCT decoder takes as they
// are. False for anything else (12-bit samples, arithmetic or lossless
// coding, a height given later by DNL, a damaged header), which is decoded
// and written again instead.
bool ReadJpegFacts(const std::string& data, JpegFacts& facts)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    bool frame = false;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (b[at] != 0xFF)
            return false;
        const unsigned char marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xD9)
            return false;
        const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
        if (length < 2 || at + 2 + length > size)
            return false;
        const unsigned char* seg = b + at + 4;
        const std::size_t segLength = length - 2;
        if (marker == 0xDA)  // the scan: every header is read
            return frame;
        if (marker == 0xE0 && segLength >= 12 && std::memcmp(seg, "JFIF\0", 5) == 0) {
            const int unit = seg[7];
            const double x = (seg[8] << 8) | seg[9];
            const double y = (seg[10] << 8) | seg[11];
            if (unit == 1 || unit == 2) {
                facts.xDensity = unit == 2 ? x * 2.54 : x;
                facts.yDensity = unit == 2 ? y * 2.54 : y;
            }
        } else if (marker == 0xEE && segLength >= 5 && std::memcmp(seg, "Adobe", 5) == 0) {
            facts.adobe = true;
        } else if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Only Huffman-coded DCT frames: baseline, extended, progressive.
            if (frame || !(marker == 0xC0 || marker == 0xC1 || marker == 0xC2) || segLength < 6)
                return false;
            facts.height = (seg[1] << 8) | seg[2];
            facts.width = (seg[3] << 8) | seg[4];
            facts.components = seg[5];
            if (seg[0] != 8 || facts.width == 0 || facts.height == 0 ||
                !(facts.components == 1 || facts.components == 3 || facts.components == 4) ||
                segLength < 6 + 3 * static_cast<std::size_t>(facts.components))
                return false;
            frame = true;
        }
        at += 2 + length;
    }
    return false;
}

// What a JPEG file's Exif block says of its picture.
struct ExifFacts {
    double xResolution = 0;  // dots per inch; 0 without a usable one
    double yResolution = 0;
    int orientation = 1;     // 1 to 8; 1 (as stored) without one
};

ExifFacts ReadExif(const std::string& path)
{
    ExifFacts facts;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return facts;
    try {
        ZURID_NS::ExifReader reader(nullptr);
        reader.ScanSections(file);
        const ZURID_NS::ExifInfo& info = reader.Info();
        // Without a unit the values are dots per inch.
        const double factor = info.resolutionUnit != 0 ? info.resolutionUnit : 1.0;
        if (info.exifPresent && info.xResolution / factor > 0 && info.yResolution / factor > 0) {
            facts.xResolution = info.xResolution / factor;
            facts.yResolution = info.yResolution / factor;
        }
        if (info.exifPresent && info.orientation >= 1 && info.orientation <= 8)
            facts.orientation = info.orientation;
    } catch (...) {
        facts = ExifFacts{};
    }
    std::fclose(file);
    return facts;
}

// A JPEG file kept as it is, under DCTDecode: its colour space and size
// from its headers, its page size from its resolution (the Exif block's,
// else the JFIF density, else one point a pixel). False, with nothing
// added, when the file is not one a DCT decoder reads as it stands.
bool AddJpegPageAsIs(PDDoc doc, const std::string& input, const std::string& data)
{
    JpegFacts facts;
    if (!ReadJpegFacts(data, facts))
        return false;
    const ExifFacts exif = ReadExif(input);
    double x = exif.xResolution;
    double y = exif.yResolution;
    if (x <= 0 || y <= 0) {
        x = facts.xDensity;
        y = facts.yDensity;
    }
    const double width = x > 0 ? facts.width * 72.0 / x : facts.width;
    const double height = y > 0 ? facts.height * 72.0 / y : facts.height;

    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj dict = VqCosNewDict(cos, 0, 8);
    VqCosDictPut(dict, Atom("Type"), VqCosNewName(cos, 0, Atom("XObject")));
    VqCosDictPut(dict, Atom("Subtype"), VqCosNewName(cos, 0, Atom("Image")));
    VqCosDictPut(dict, Atom("Width"), VqCosNewInteger(cos, 0, facts.width));
    VqCosDictPut(dict, Atom("Height"), VqCosNewInteger(cos, 0, facts.height));
    const char* space = facts.components == 1 ? "DeviceGray" : facts.components == 3 ? "DeviceRGB" : "DeviceCMYK";
    VqCosDictPut(dict, Atom("ColorSpace"), VqCosNewName(cos, 0, Atom(space)));
    VqCosDictPut(dict, Atom("BitsPerComponent"), VqCosNewInteger(cos, 0, 8));
    VqCosDictPut(dict, Atom("Filter"), VqCosNewName(cos, 0, Atom("DCTDecode")));
    if (facts.components == 4 && facts.adobe) {
        // Adobe's programs store CMYK inverted and mark the file so; a PDF
        // DCT decoder hands the samples over as stored.
        const CosObj decode = VqCosNewArray(cos, 0, 8);
        for (int i = 0; i < 8; ++i)
            VqCosArrayPut(decode, i, VqCosNewInteger(cos, 0, i % 2 == 0 ? 1 : 0));
        VqCosDictPut(dict, Atom("Decode"), decode);
    }
    const VqASStm stm = VqASMemStmOpen(data.data(), static_cast<ASInt32>(data.size()));
    CosObj xobject{};
    try {
        xobject = VqCosInitializeStream(cos, 1, stm, 0, 0, dict, VqCosNewNull(), static_cast<ASInt32>(data.size()));
    } catch (...) {
        VqASStmClose(stm);
        throw;
    }
    VqASStmClose(stm);
    AddImageXObjectPage(doc, xobject, width, height, exif.orientation);
    return true;
}

void RefuseImplausiblePicture(const std::string& input);

// A JPEG file through the utility library's reader, at its resolution:
// decoded and kept under Flate, for the files no DCT decoder takes as they
// are.
void AddJpegPage(PDDoc doc, const std::string& input)
{
    std::string data;
    if (vq::sys::ReadWholeFile(input, data, 1u << 30) && !data.empty()) {
        // A picture cut short would come out grey where its data are missing.
        const std::string fault =
            ZURID_NS::BPJpegWholeFault(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        if (!fault.empty())
            throw ConvertError(vq::convert::kConverterFailed, "The image could not be read (" + fault + "): " + input);
        if (AddJpegPageAsIs(doc, input, data))
            return;
    }
    RefuseImplausiblePicture(input);
    CBPImage image(doc);
    CBPFileSpec spec(input.c_str());
    if (!image.LoadFromFile(spec, 0))
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be read: " + input);
    double width = 0;
    double height = 0;
    if (!image.GetDisplaySize(width, height, ZURID_NS::kBPUnitPoint) || width <= 0 || height <= 0)
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be read: " + input);
    AddImagePage(doc, image.GetImage(), Upright(width, height, ReadExif(input).orientation));
}

// The resolution a PNG (pHYs in metres) or BMP header states; false
// without one.
bool StatedResolution(const std::string& path, double& x, double& y)
{
    std::string head;
    if (!vq::sys::ReadWholeFile(path, head, 64 * 1024 * 1024))
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(head.data());
    if (head.size() >= 46 && head.compare(0, 2, "BM") == 0) {
        const auto le = [&](std::size_t at) {
            return static_cast<std::int32_t>(std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                             (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24));
        };
        if (le(14) < 40 || le(38) <= 0 || le(42) <= 0)
            return false;
        x = ZURID_NS::BPDotsPerInch(le(38));
        y = ZURID_NS::BPDotsPerInch(le(42));
        return true;
    }
    return ZURID_NS::BPPngResolution(b, head.size(), x, y);
}

double ResolutionOf(const wxImage& image, const wxString& option)
{
    if (!image.HasOption(option))
        return 0;
    double value = image.GetOptionInt(option);
    if (image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT) == wxIMAGE_RESOLUTION_CM)
        value *= 2.54;
    return value;
}

// One image of a file the toolkit's readers take, as an 8-bit image XObject
// drawn over a page of its size: grey where every pixel is grey, as a grey
// picture is (the readers hand every picture over as RGB), else RGB; its
// transparency (alpha, or a clear colour) kept as a soft mask, so the page
// shows through.
void AddDecodedPage(PDDoc doc, wxImage& image, double xResolution, double yResolution)
{
    ZURID_NS::BPPixels pixels;
    pixels.width = image.GetWidth();
    pixels.height = image.GetHeight();
    const std::size_t n = static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height);
    if (image.HasMask() && !image.HasAlpha())
        image.InitAlpha();
    pixels.samples.assign(reinterpret_cast<const char*>(image.GetData()), n * 3);
    if (image.HasAlpha())
        pixels.alpha.assign(reinterpret_cast<const char*>(image.GetAlpha()), n);
    const CosObj xobject = ZURID_NS::BPImageXObjectFromPixels(VqPDDocGetCosDoc(doc), pixels);
    const double width =
        PointsOf(pixels.width, xResolution > 0 ? xResolution : ResolutionOf(image, wxIMAGE_OPTION_RESOLUTIONX));
    const double height =
        PointsOf(pixels.height, yResolution > 0 ? yResolution : ResolutionOf(image, wxIMAGE_OPTION_RESOLUTIONY));
    AddImageXObjectPage(doc, xobject, width, height);
}

// An uncompressed 24- or 32-bit BMP file (what screens and the clipboard
// give); false for any other, which the toolkit's reader then takes.
bool ReadPlainBmp(const std::string& path, wxImage& image)
{
    std::string data;
    if (!vq::sys::ReadWholeFile(path, data, 512 * 1024 * 1024) || data.size() < 54 || data.compare(0, 2, "BM") != 0)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                         (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24));
    };
    const std::int32_t offset = le32(10);
    const std::int32_t width = le32(18);
    const std::int32_t rawHeight = le32(22);
    const int bits = b[28] | (b[29] << 8);
    const std::int32_t compression = le32(30);
    if (le32(14) < 40 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || (bits != 24 && bits != 32) ||
        !(compression == 0 || (compression == 3 && bits == 32)) || offset < 0)
        return false;
    const std::int64_t height = rawHeight < 0 ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    const std::int64_t rowBytes = ((static_cast<std::int64_t>(width) * bits / 8) + 3) & ~std::int64_t{3};
    if (width > 100000 || height > 100000 || offset + rowBytes * height > static_cast<std::int64_t>(data.size()))
        return false;
    image.Create(width, static_cast<int>(height), false);
    unsigned char* rgb = image.GetData();
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t fileRow = rawHeight < 0 ? y : height - 1 - y;
        const unsigned char* p = b + offset + fileRow * rowBytes;
        for (std::int32_t x = 0; x < width; ++x, p += bits / 8) {
            *rgb++ = p[2];
            *rgb++ = p[1];
            *rgb++ = p[0];
        }
    }
    return true;
}

// The toolkit's GIF reader makes and fills every frame at the size its
// descriptor states, whatever data follows: a file of a few hundred bytes
// cost gigabytes and many seconds. (Its PNG, BMP, TIFF and JPEG readers
// refuse a header their data cannot follow before they fill anything.)
// Frames are refused beyond this many pixels in all, and before that when
// their coded data is too short to give the pixels they claim.
constexpr double kMostPicturePixels = double{1 << 28};

// Why the picture's headers cannot be believed; empty when they can be (or
// when it is no GIF file).
std::string PictureSizeFault(const std::string& data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    const auto le16 = [&](std::size_t at) { return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8); };
    const auto tooLarge = [](double w, double h) {
        return "its size of " + std::to_string(static_cast<long long>(w)) + " x " +
               std::to_string(static_cast<long long>(h)) + " pixels is more than can be read";
    };
    const auto tooShort = [](double w, double h) {
        return "its data is too short for the " + std::to_string(static_cast<long long>(w)) + " x " +
               std::to_string(static_cast<long long>(h)) + " pixels its header claims";
    };

    if (size < 13 || (data.compare(0, 6, "GIF87a") != 0 && data.compare(0, 6, "GIF89a") != 0))
        return {};
    // Every frame is decoded. An LZW code of n bits gives at most 4096
    // pixels (the longest string of a 12-bit table), so a frame cannot have
    // more pixels than its data has codes times that.
    std::size_t at = 13;
    if (b[10] & 0x80)
        at += 3u << ((b[10] & 7) + 1);
    double total = 0;
    const auto skipBlocks = [&] {
        double bytes = 0;
        for (; at < size && b[at] != 0; at += 1 + b[at])
            bytes += b[at];
        ++at;
        return bytes;
    };
    while (at < size && b[at] != 0x3B) {
        if (b[at] == 0x21) {  // an extension
            at += 2;
            skipBlocks();
            continue;
        }
        if (b[at] != 0x2C || at + 11 > size)
            break;
        const double w = le16(at + 5);
        const double h = le16(at + 7);
        const unsigned flags = b[at + 9];
        at += 10;
        if (flags & 0x80)
            at += 3u << ((flags & 7) + 1);
        if (at >= size)
            return tooShort(w, h);
        const unsigned codeBits = std::clamp<unsigned>(b[at] + 1u, 2u, 12u);
        ++at;
        if (w * h > skipBlocks() * 8 / codeBits * 4096)
            return tooShort(w, h);
        total += w * h;
        if (total > kMostPicturePixels)
            return tooLarge(w, h);
    }
    return {};
}

// Refuses a picture whose headers claim a size it cannot have, before a
// reader makes room for it.
void RefuseImplausiblePicture(const std::string& input)
{
    std::string data;
    if (!vq::sys::ReadWholeFile(input, data, 1u << 30))
        return;  // too large to look at whole: the readers hold what is there
    const std::string fault = PictureSizeFault(data);
    if (!fault.empty())
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be read (" + fault + "): " + input);
}

void AddDecodedPages(PDDoc doc, const std::string& input)
{
    // The toolkit's readers; without its application (a tool, a test) they
    // are taken away again afterwards, since nothing else would free them.
    // The program registers a reader of its own (PNG, for the clipboard) long
    // before: each kind a picture may be is looked for, or a TIFF or GIF
    // would find no reader.
    struct Handlers {
        Handlers()
        {
            for (const wxBitmapType type :
                 {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_GIF, wxBITMAP_TYPE_BMP}) {
                if (!wxImage::FindHandler(type)) {
                    own = !wxTheApp && wxImage::GetHandlers().IsEmpty();
                    wxInitAllImageHandlers();
                    break;
                }
            }
        }
        ~Handlers()
        {
            if (own)
                wxImage::CleanUpHandlers();
        }
        bool own = false;
    } handlers;
    const wxLogNull quiet;  // a file the readers refuse is reported once, below
    RefuseImplausiblePicture(input);
    const wxString name = wxString::FromUTF8(input);
    const std::string ext = LowerExtension(input);
    // Every page of a TIFF file; the first picture of any other.
    const int count = ext == ".tif" || ext == ".tiff" ? wxImage::GetImageCount(name, wxBITMAP_TYPE_TIFF) : 1;
    double x = 0;
    double y = 0;
    StatedResolution(input, x, y);
    if (ext == ".bmp" || ext == ".dib") {
        wxImage image;
        if (ReadPlainBmp(input, image)) {
            AddDecodedPage(doc, image, x, y);
            return;
        }
    }
    for (int index = 0; index < std::max(count, 1); ++index) {
        wxImage image;
        if (!image.LoadFile(name, wxBITMAP_TYPE_ANY, index) || !image.IsOk())
            throw ConvertError(vq::convert::kConverterFailed, "The image could not be read: " + input);
        AddDecodedPage(doc, image, x, y);
    }
}

// Holds the document a chain of merges builds and writes it once, when
// the chain ends: a merge into another output, Finish, or the processor's
// end. Each merge reads only its second file, so combining n files reads
// each once and writes the result once.
class CoreMergeProcessor : public vq::convert::MergeProcessor {
public:
    CoreMergeProcessor() = default;
    CoreMergeProcessor(const CoreMergeProcessor&) = delete;
    CoreMergeProcessor& operator=(const CoreMergeProcessor&) = delete;
    ~CoreMergeProcessor() override
    {
        try {
            Finish();
        } catch (...) {
        }
    }

    void MergeFiles(const std::string& first, const std::string& second, const std::string& output) override
    {
        // A chain whose first file was refused wrote nothing: a merge that
        // would go on from its output (an older file there, or none) is not
        // made. A new chain into that output starts from another file.
        if (!mRefusedOutput.empty() && first == output && output == mRefusedOutput)
            return;
        mRefusedOutput.clear();
        ASInt32 before = -1;
        try {
            if (!mHeld || first != mOutput) {
                Finish();
                mHeld = std::make_unique<DocHold>();
                mChanged = false;
                try {
                    mHeld->doc = OpenSource(first);
                    // Its pages are read now, so that a page tree that
                    // cannot be is told as this file's, not the next one's.
                    VqPDDocGetNumPages(mHeld->doc);
                } catch (const ConvertError& e) {
                    RefuseFirst(output);
                    throw ConvertError(vq::convert::kMergeFirstRefused, e.what());
                } catch (const CVqException& e) {
                    RefuseFirst(output);
                    throw ConvertError(vq::convert::kMergeFirstRefused, CoreErrorText(e));
                }
                mFirst = first;
                // The combined file is a new one: it does not take the
                // security of the file it starts from.
                VqPDDocSetNewCryptHandler(mHeld->doc, ASAtomNull);
            }
            // From here the chain holds first and goes on: a second file
            // that is refused is only left out.
            mOutput = output;
            DocHold b;
            b.doc = OpenSource(second);
            const ASInt32 pages = VqPDDocGetNumPages(b.doc);
            before = VqPDDocGetNumPages(mHeld->doc);
            if (pages > 0)
                VqPDDocInsertPages(mHeld->doc, before - 1, b.doc, 0, pages, 0, nullptr, nullptr, nullptr, nullptr);
            mChanged = true;
        } catch (const ConvertError&) {
            throw;
        } catch (const CVqException& e) {
            Abandon(before);
            throw ConvertError(vq::convert::kConverterFailed, CoreErrorText(e));
        }
    }

    void Finish() override
    {
        if (!mHeld)
            return;
        const std::unique_ptr<DocHold> held = std::move(mHeld);
        // A chain that took nothing into its own first file leaves it as it is.
        if (!mChanged && mFirst == mOutput)
            return;
        mChanged = false;
        try {
            SaveReplacing(held->doc, mOutput);
        } catch (const CVqException& e) {
            throw ConvertError(vq::convert::kConverterFailed, CoreErrorText(e));
        }
    }

private:
    // A file of the list opened with its key, so that its pages come over
    // plain; one that needs a password the person does not give, or whose
    // security forbids taking its pages, is refused (ConvertError with the
    // reason, naming it).
    static PDDoc OpenSource(const std::string& path)
    {
        ZURID_NS::BPSourceDoc source(path);
        if (!source.Doc()) {
            if (!source.Refusal().empty())
                throw ConvertError(vq::convert::kConverterFailed, source.Refusal());
            VqASRaiseError(source.Code() != 0 ? source.Code() : kVqErrInternalError);
        }
        return source.Release();
    }

    // Nothing is held of a chain whose first file could not be read.
    void RefuseFirst(const std::string& output)
    {
        mHeld.reset();
        mRefusedOutput = output;
    }

    // A failed merge adds nothing: pages it inserted go again, and a chain
    // whose first file could not be read is let go (nothing is written).
    void Abandon(ASInt32 before)
    {
        if (!mHeld || !mHeld->doc) {
            mHeld.reset();
            return;
        }
        try {
            const ASInt32 now = VqPDDocGetNumPages(mHeld->doc);
            if (before >= 0 && now > before)
                VqPDDocDeletePages(mHeld->doc, before, now - 1, nullptr, nullptr);
        } catch (const CVqException&) {
            mHeld.reset();
        }
    }

    std::unique_ptr<DocHold> mHeld;
    std::string mFirst;  // the file the held chain was read from
    std::string mOutput;  // where the held chain is written
    std::string mRefusedOutput;  // the output of a chain whose first file was refused
    bool mChanged = false;  // the held document took pages since it was read
};

}  // namespace

void AddImageFilePages(PDDoc doc, const std::string& input)
{
    try {
        const std::string ext = LowerExtension(input);
        if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe")
            AddJpegPage(doc, input);
        else
            AddDecodedPages(doc, input);
    } catch (const CVqException& e) {
        throw ConvertError(vq::convert::kConverterFailed, CoreErrorText(e));
    }
}

void WriteImagesToPdf(const std::string& input, const std::string& output)
{
    try {
        DocHold hold;
        hold.doc = VqPDDocCreate();
        AddImageFilePages(hold.doc, input);
        SaveReplacing(hold.doc, output);
    } catch (const CVqException& e) {
        throw ConvertError(vq::convert::kConverterFailed, CoreErrorText(e));
    }
}

std::unique_ptr<vq::convert::MergeProcessor> MakeCoreMergeProcessor()
{
    return std::make_unique<CoreMergeProcessor>();
}

}  // namespace v5createpdf
