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

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"
#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPMatrix.h"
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

// A new last page of the size, with the content image drawn over it.
void AddImagePage(PDDoc doc, PDEImage image, double width, double height)
{
    const ASInt32 pages = VqPDDocGetNumPages(doc);
    const ASFixedRect media{0, VqFixedFromDouble(height), VqFixedFromDouble(width), 0};
    const PDPage page = VqPDDocCreatePage(doc, pages - 1, media);
    VqPDPageRelease(page);
    CBPImage placed(image);
    if (!placed.AddToPage(doc, pages, ZURID_NS::kBPContentAbove))
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be placed on its page.");
}

// A JPEG file through the utility library's reader, at its resolution.
void AddJpegPage(PDDoc doc, const std::string& input)
{
    CBPImage image(doc);
    CBPFileSpec spec(input.c_str());
    // Flate keeps the decoded samples as they are: no second lossy pass.
    if (!image.LoadFromFile(spec, 0))
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be read: " + input);
    double width = 0;
    double height = 0;
    if (!image.GetDisplaySize(width, height, ZURID_NS::kBPUnitPoint) || width <= 0 || height <= 0)
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be read: " + input);
    AddImagePage(doc, image.GetImage(), width, height);
}

// Metric resolutions (PNG and BMP store pixels per metre) are whole dots
// per inch written in a rounded unit: 150 dpi is stored as 5906 per metre.
double DotsPerInch(double perMetre)
{
    const double dpi = perMetre * 0.0254;
    return std::fabs(dpi - std::round(dpi)) < 0.1 ? std::round(dpi) : dpi;
}

std::uint32_t BigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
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
        x = DotsPerInch(le(38));
        y = DotsPerInch(le(42));
        return true;
    }
    if (head.size() < 8 || head.compare(1, 3, "PNG") != 0)
        return false;
    for (std::size_t at = 8; at + 12 <= head.size();) {
        const std::uint32_t length = BigEndian32(b + at);
        if (head.compare(at + 4, 4, "IDAT") == 0 || length > head.size() - at - 12)
            break;
        if (head.compare(at + 4, 4, "pHYs") == 0 && length >= 9 && b[at + 16] == 1 && BigEndian32(b + at + 8) > 0 &&
            BigEndian32(b + at + 12) > 0) {
            x = DotsPerInch(BigEndian32(b + at + 8));
            y = DotsPerInch(BigEndian32(b + at + 12));
            return true;
        }
        at += 12 + length;
    }
    return false;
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

// One image of a file the toolkit's readers take, as an 8-bit RGB image
// XObject (transparent parts on white) drawn over a page of its size.
void AddDecodedPage(PDDoc doc, const wxImage& image, double xResolution, double yResolution)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    std::string pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, '\0');
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h); i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            unsigned value = rgb[i * 3 + c];
            if (alpha)
                value = (value * alpha[i] + 255u * (255u - alpha[i]) + 127u) / 255u;
            pixels[i * 3 + c] = static_cast<char>(value);
        }
    }
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj dict = VqCosNewDict(cos, 0, 7);
    VqCosDictPut(dict, Atom("Type"), VqCosNewName(cos, 0, Atom("XObject")));
    VqCosDictPut(dict, Atom("Subtype"), VqCosNewName(cos, 0, Atom("Image")));
    VqCosDictPut(dict, Atom("Width"), VqCosNewInteger(cos, 0, w));
    VqCosDictPut(dict, Atom("Height"), VqCosNewInteger(cos, 0, h));
    VqCosDictPut(dict, Atom("ColorSpace"), VqCosNewName(cos, 0, Atom("DeviceRGB")));
    VqCosDictPut(dict, Atom("BitsPerComponent"), VqCosNewInteger(cos, 0, 8));
    VqCosDictPut(dict, Atom("Filter"), VqCosNewName(cos, 0, Atom("FlateDecode")));
    const VqASStm stm = VqASMemStmOpen(pixels.data(), static_cast<ASInt32>(pixels.size()));
    CosObj xobject{};
    try {
        xobject = VqCosInitializeStream(cos, 1, stm, 0, 1, dict, VqCosNewNull(), static_cast<ASInt32>(pixels.size()));
    } catch (...) {
        VqASStmClose(stm);
        throw;
    }
    VqASStmClose(stm);

    const double width = PointsOf(w, xResolution > 0 ? xResolution : ResolutionOf(image, wxIMAGE_OPTION_RESOLUTIONX));
    const double height = PointsOf(h, yResolution > 0 ? yResolution : ResolutionOf(image, wxIMAGE_OPTION_RESOLUTIONY));
    const ASFixedMatrix m{VqFixedFromDouble(width), 0, 0, VqFixedFromDouble(height), 0, 0};
    const PDEImage made = VqPDEImageCreateFromCosObj(&xobject, &m, nullptr, nullptr);
    if (!made)
        throw ConvertError(vq::convert::kConverterFailed, "The image could not be made.");
    try {
        AddImagePage(doc, made, width, height);
    } catch (...) {
        VqPDERelease(reinterpret_cast<PDEObject>(made));
        throw;
    }
    VqPDERelease(reinterpret_cast<PDEObject>(made));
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

void AddDecodedPages(PDDoc doc, const std::string& input)
{
    // The toolkit's readers; without its application (a tool, a test) they
    // are taken away again afterwards, since nothing else would free them.
    struct Handlers {
        Handlers() : own(!wxTheApp && !wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        {
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                wxInitAllImageHandlers();
        }
        ~Handlers()
        {
            if (own)
                wxImage::CleanUpHandlers();
        }
        bool own;
    } handlers;
    const wxLogNull quiet;  // a file the readers refuse is reported once, below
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

class CoreMergeProcessor : public vq::convert::MergeProcessor {
public:
    void MergeFiles(const std::string& first, const std::string& second, const std::string& output) override
    {
        try {
            DocHold a;
            a.path = PathNameOrRaise(first);
            a.doc = VqPDDocOpen(a.path, nullptr, nullptr, 0);
            DocHold b;
            b.path = PathNameOrRaise(second);
            b.doc = VqPDDocOpen(b.path, nullptr, nullptr, 0);
            const ASInt32 pages = VqPDDocGetNumPages(b.doc);
            if (pages > 0)
                VqPDDocInsertPages(a.doc, VqPDDocGetNumPages(a.doc) - 1, b.doc, 0, pages, 0, nullptr, nullptr,
                                   nullptr, nullptr);
            SaveReplacing(a.doc, output);
        } catch (const CVqException& e) {
            throw ConvertError(vq::convert::kConverterFailed, CoreErrorText(e));
        }
    }
};

}  // namespace

void WriteImagesToPdf(const std::string& input, const std::string& output)
{
    try {
        DocHold hold;
        hold.doc = VqPDDocCreate();
        const std::string ext = LowerExtension(input);
        if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe")
            AddJpegPage(hold.doc, input);
        else
            AddDecodedPages(hold.doc, input);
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
