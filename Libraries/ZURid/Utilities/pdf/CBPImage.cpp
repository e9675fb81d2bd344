/*
 * Makes page images from JPEG and TIFF files, then places, measures, classifies, copies and saves
 * them. Loading takes an image XObject from a file reader and hands it to TakeImage, which wraps
 * it in a content image, keeps that in mElement and marks it as owned. The other operations read
 * mElement directly or through GetXObject, GetPixelSize and GetDisplaySize. Loading and saving
 * turn exceptions into a stored message and false, while AddToPage, Resample and Subsample let the
 * core's raises out. Loading works only with the document given to the constructor.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"

#include <memory>
#include <string>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"
#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/CBPFile.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPColorSpace.h"
#include "Libraries/ZURid/Utilities/pdf/BPPDEReference.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroJPEGImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroTIFFImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "Libraries/ZURid/Utilities/pdf/CBPVector.h"
#include "Libraries/ZURid/Utilities/pdf/CBPZoomImage.h"
#include "Libraries/ZURid/Utilities/pdf/CCosSubsampledStream.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// Same code as kBPElementImage; the constructor refuses an element of any other kind.
constexpr ASInt32 kImageType = 3;

PDEObject AsObject(PDEElement element)
{
    // Only the handle's type changes, for the core calls that take any content object; no
    // reference is added.
    return reinterpret_cast<PDEObject>(element);
}

// "%f " of the fixed number, whatever the process's locale.
void AppendNumber(std::string& out, ASFixed value)
{
    // A fixed number counts 65536ths, so 0x18000 (98304) is written as 1.5. The space after it
    // separates the operands.
    BPAppendPdfNumber(out, value / 65536.0, kBPPdfDecimals);
    out += ' ';
}

}  // namespace

CBPImage::CBPImage(PDDoc doc) : CBPElement(doc) {}

CBPImage::CBPImage(PDEImage image) : CBPElement(reinterpret_cast<PDEElement>(image))
{
    if (!image || hft::VqPDEGetType(AsObject(mElement)) != kImageType) {
        // The base destructor still runs when this constructor throws, so it must not find the
        // refused element.
        mElement = nullptr;
        gBPErrors.StoreError(kBPMsgInvalidImage);
        throw CBPError(gBPErrors);
    }
    Init();
}

CBPImage::~CBPImage()
{
    // mOwnsImage is false for an element passed to the constructor, which stays with its owner. A
    // raise must not leave a destructor, and mElement is cleared because the base destructor runs
    // next and must not see the released image.
    if (mOwnsImage && mElement) {
        try {
            hft::VqPDERelease(AsObject(mElement));
        } catch (const CVqException&) {
        }
        mElement = nullptr;
    }
}

bool CBPImage::Init()
{
    return true;
}

bool CBPImage::TakeImage(CosObj xobject, ASInt32 widthPoints, ASInt32 heightPoints)
{
    // The matrix starts as the identity and SetScale replaces a and d, so the unit square an image
    // is drawn in becomes widthPoints by heightPoints at the origin: 200 by 100 gives {200, 0, 0,
    // 100, 0, 0}.
    CBPMatrix matrix;
    matrix.SetScale(widthPoints, heightPoints);
    const PDEImage made = hft::VqPDEImageCreateFromCosObj(&xobject, &matrix.Values(), nullptr, nullptr);
    if (!made)
        return false;
    // The old image is released only once the new one exists, so a failed load keeps the earlier
    // image usable. An image this object does not own is replaced without a release.
    if (mOwnsImage && mElement)
        hft::VqPDERelease(AsObject(mElement));
    mElement = reinterpret_cast<PDEElement>(made);
    mOwnsImage = true;
    return true;
}

bool CBPImage::LoadFromFile(CBPFileSpec& file, ASInt32 compression)
{
    if (!mDoc)
        return false;
    try {
        std::unique_ptr<CBPAcroImage> reader = BPImageFileReader(file);
        if (!reader) {
            gBPErrors.StoreError(kBPMsgInvalidImageType);
            return false;
        }
        const CosObj xobject = reader->CreateImageXObject(mDoc, compression ? compression : kBPCompressFlate);
        double xResolution = 0;
        double yResolution = 0;
        reader->GetResolution(xResolution, yResolution);
        const ASInt32 width = reader->GetWidth();
        const ASInt32 height = reader->GetHeight();
        // Size and resolution have been copied out by now, so the reader can go before the content
        // image is made.
        reader.reset();
        if (hft::VqCosObjGetType(xobject) == CosNull) {
            gBPErrors.StoreError(kBPMsgCannotCreateImage);
            return false;
        }
        // Points at the file's resolution; one a pixel without one.
        const auto points = [](ASInt32 pixels, double resolution) {
            // 300 pixels at 150 per inch are 2 inches, so 144 points. Fractions are cut off: 301
            // pixels at 200 per inch are 108.36 points and give 108.
            if (resolution <= 0)
                return pixels;
            return static_cast<ASInt32>(ConvertLength(kBPUnitInch, pixels / resolution, kBPUnitPoint));
        };
        if (!TakeImage(xobject, points(width, xResolution), points(height, yResolution))) {
            gBPErrors.StoreError(kBPMsgCannotCreateImage);
            return false;
        }
        return true;
    } catch (...) {
        gBPErrors.StoreError(kBPMsgCannotCreateImage);
        return false;
    }
}

bool CBPImage::LoadFromTIFFFile(CBPFile* file, ASInt32 compression)
{
    if (!mDoc || !file)
        return false;
    try {
        auto reader = std::make_unique<CBPAcroTIFFImage>(file);
        const CosObj xobject = reader->CreateImageXObject(mDoc, compression ? compression : kBPCompressFlate);
        const ASInt32 width = reader->GetWidth();
        const ASInt32 height = reader->GetHeight();
        // The reader is finished with once the XObject and the pixel size are known. The file's
        // resolution is not asked for, so the pixel counts go to TakeImage as points.
        reader.reset();
        if (hft::VqCosObjGetType(xobject) == CosNull || !TakeImage(xobject, width, height)) {
            gBPErrors.StoreError(kBPMsgCannotCreateImage);
            return false;
        }
        return true;
    } catch (...) {
        gBPErrors.StoreError(kBPMsgCannotCreateImage);
        return false;
    }
}

CosObj CBPImage::GetXObject()
{
    // Without an element the zeroed object goes back; SaveToFile and Subsample check the result
    // for CosNull before using it.
    CosObj xobject{};
    if (mElement)
        hft::VqPDEImageGetCosObj(GetImage(), &xobject);
    return xobject;
}

bool CBPImage::SaveToFile(CBPFileSpec file, double resolution)
{
    try {
        const CosObj xobject = GetXObject();
        if (hft::VqCosObjGetType(xobject) == CosNull) {
            gBPErrors.StoreError(kBPMsgNoImageToSave);
            return false;
        }
        // Starts as a type with no writer, so a lookup that sets nothing ends in the invalid type
        // message. The writer is given the address of file, this call's own copy, and so must not
        // outlive the call.
        ASInt32 type = kBPFileTypeOther;
        std::unique_ptr<CBPAcroImage> writer;
        if (file.GetFileType(type) && type == kBPFileTypeTIFF)
            writer = std::make_unique<CBPAcroTIFFImage>(&file);
        else if (type == kBPFileTypeJPEG)
            writer = std::make_unique<CBPAcroJPEGImage>(&file);
        if (!writer) {
            gBPErrors.StoreError(kBPMsgInvalidImageType);
            return false;
        }
        return writer->WriteImageFile(xobject, nullptr, resolution);
    } catch (...) {
        gBPErrors.StoreError(kBPMsgCannotSaveImage);
        return false;
    }
}

bool CBPImage::AddToPage(PDDoc doc, ASInt32 pageIndex, ASInt32 position)
{
    if (!doc)
        return false;
    CBPContent content(doc, pageIndex);
    std::string name;
    if (!content.MakeResourceName(name, "VqI", "XObject"))
        return false;
    // A string that draws a resource the page does not have would spoil it.
    if (!content.AddResource("XObject", name.c_str(), GetXObject()))
        return false;
    // The six numbers go out in the order the cm operator expects, with the translation h and v
    // last. An image of 200 by 100 points at the origin is drawn by q, the numbers 200 0 0 100 0
    // 0, cm, /VqI1 Do and Q. The q and Q pair keeps the matrix from reaching other content, and
    // the outer spaces keep the operators apart from their neighbours.
    ASFixedMatrix m{};
    hft::VqPDEElementGetMatrix(mElement, &m);
    std::string text = " q ";
    for (ASFixed value : {m.a, m.b, m.c, m.d, m.h, m.v})
        AppendNumber(text, value);
    text += "cm /" + name + " Do Q ";
    return content.AddContentString(text, position);
}

PDEImage CBPImage::Resample(ASInt32 xResolution, ASInt32 yResolution, ASUns32 filter)
{
    double width = 0;
    double height = 0;
    ASInt32 pixelWidth = 0;
    ASInt32 pixelHeight = 0;
    if (!GetDisplaySize(width, height, kBPUnitInch) || !GetPixelSize(pixelWidth, pixelHeight))
        return nullptr;
    // Pixels needed are dots per inch times displayed inches. An image of 1200 by 900 pixels shown
    // at 4 by 3 inches needs 600 by 450 at 150 dpi.
    double targetWidth = xResolution * width;
    double targetHeight = yResolution * height;
    // Never enlarged.
    if (pixelWidth < targetWidth && pixelHeight < targetHeight)
        return nullptr;
    // Reached when at least one direction has enough pixels; the other is held at its own count.
    // With 400 by 900 pixels and a target of 600 by 450, the result is 400 by 450.
    if (pixelWidth < targetWidth)
        targetWidth = pixelWidth;
    if (pixelHeight < targetHeight)
        targetHeight = pixelHeight;
    CBPZoomImage zoom(GetImage());
    CBPProgress progress;
    return zoom.ResampleImage(mDoc ? hft::VqPDDocGetCosDoc(mDoc) : nullptr, filter,
                              static_cast<ASInt32>(targetWidth), static_cast<ASInt32>(targetHeight), &progress);
}

PDEImage CBPImage::Subsample(ASInt32 xResolution, ASInt32 yResolution, ASInt32)
{
    double width = 0;
    double height = 0;
    if (!GetDisplaySize(width, height, kBPUnitInch))
        return nullptr;
    // An inline image has no XObject to sample from, so it ends here with null.
    const CosObj xobject = GetXObject();
    if (hft::VqCosObjGetType(xobject) == CosNull)
        return nullptr;
    // source is declared before sampled and therefore outlives it. The target size is not compared
    // with the pixel count, unlike in Resample.
    CBPCosStream source(hft::VqCosObjGetDoc(xobject), xobject);
    CCosSubsampledStream sampled(source, static_cast<ASInt32>(xResolution * width),
                                 static_cast<ASInt32>(yResolution * height));
    ASFixedMatrix matrix{};
    hft::VqPDEElementGetMatrix(mElement, &matrix);
    const CosObj made = sampled.GetObj();
    // GetColorSpace hands over a colour space that the caller must release, so it is adopted at
    // once. The element's matrix goes to the new image too, which then covers the same area of the
    // page.
    const BPPDEReference space = BPPDEReference::Adopt(GetColorSpace());
    return hft::VqPDEImageCreateFromCosObj(&made, &matrix, reinterpret_cast<PDEColorSpace>(space.Get()), nullptr);
}

bool CBPImage::GetPixelSize(ASInt32& width, ASInt32& height)
{
    try {
        PDEImageAttrs attrs{};
        hft::VqPDEImageGetAttrs(GetImage(), &attrs, static_cast<ASInt32>(sizeof attrs));
        // Set only after the call that can raise, so a failure leaves both arguments as they were.
        width = attrs.width;
        height = attrs.height;
        return true;
    } catch (...) {
        return false;
    }
}

bool CBPImage::GetDisplaySize(double& width, double& height, ASInt32 unit)
{
    try {
        ASFixedMatrix values{};
        hft::VqPDEElementGetMatrix(mElement, &values);
        const CBPMatrix m(values);
        // The length of a side's image, in whole fixed units, as points.
        const auto side = [&m](ASFixedPoint end) {
            // Transforming the origin as well takes h and v out of the result, and measuring the
            // distance keeps it right for turned images. With a = 144 and b = 0 the bottom side
            // ends at (144, 0); after a quarter turn it ends at (0, 144), and both are 144 points
            // long.
            ASFixedPoint origin{0, 0};
            m.TransformPoint(origin);
            m.TransformPoint(end);
            const CBPVector v(origin.h, origin.v, end.h, end.v);
            return static_cast<double>(static_cast<ASInt64>(v.Length())) / 65536;
        };
        // 144 points become 2 when unit is the inch.
        width = ConvertLength(kBPUnitPoint, side({0x10000, 0}), unit);
        height = ConvertLength(kBPUnitPoint, side({0, 0x10000}), unit);
        return true;
    } catch (...) {
        return false;
    }
}

bool CBPImage::GetResolution(double& x, double& y)
{
    ASInt32 pixelWidth = 0;
    ASInt32 pixelHeight = 0;
    double width = 0;
    double height = 0;
    if (!GetPixelSize(pixelWidth, pixelHeight) || !GetDisplaySize(width, height, kBPUnitInch))
        return false;
    // An image drawn with no width or height has no resolution.
    if (width <= 0 || height <= 0)
        return false;
    // 600 pixels shown 2 inches wide give 300. The two directions differ when the image is
    // stretched.
    x = pixelWidth / width;
    y = pixelHeight / height;
    return true;
}

bool CBPImage::IsColor8Bit()
{
    if (!mElement)
        return false;
    switch (GetPDEImageColorSpaceCode(GetImage())) {
    // DeviceGray and CalGray pass this switch but have one component, so the count at the end
    // turns them away. Indexed spaces fall to the default and are refused.
    case kBPColorDeviceGray:
    case kBPColorDeviceRGB:
    case kBPColorDeviceCMYK:
    case kBPColorCalGray:
    case kBPColorCalRGB:
    case kBPColorICC1:
    case kBPColorICC3:
    case kBPColorICC4:
        break;
    default:
        return false;
    }
    PDEImageAttrs attrs{};
    hft::VqPDEImageGetAttrs(GetImage(), &attrs, static_cast<ASInt32>(sizeof attrs));
    if (attrs.bitsPerComponent != 8)
        return false;
    const BPPDEReference space = BPPDEReference::Adopt(GetColorSpace());
    return space.Get() && hft::VqPDEColorSpaceGetNumComps(reinterpret_cast<PDEColorSpace>(space.Get())) > 1;
}

bool CBPImage::IsConvertible()
{
    if (!mElement)
        return false;
    const ASInt32 code = GetPDEImageColorSpaceCode(GetImage());
    switch (code) {
    // Indexed images qualify at any bit depth, before the attributes are read.
    case kBPColorIndexedRGB:
    case kBPColorIndexedLab:
    case kBPColorIndexedCMYK:
    case kBPColorIndexedCalRGB:
    case kBPColorIndexedICC3:
    case kBPColorIndexedICCLab:
    case kBPColorIndexedICC4:
    case kBPColorIndexedDeviceN:
        return true;
    default:
        // This test depends on the numeric order of the codes: one above kBPColorPattern is
        // refused unless it has a case of its own. The rest are judged by depth, so a 4 bit image
        // that is not indexed is refused.
        if (code > kBPColorPattern)
            return false;
        break;
    }
    PDEImageAttrs attrs{};
    hft::VqPDEImageGetAttrs(GetImage(), &attrs, static_cast<ASInt32>(sizeof attrs));
    if (attrs.bitsPerComponent == 8)
        return true;
    if (attrs.bitsPerComponent != 1)
        return false;
    const BPPDEReference space = BPPDEReference::Adopt(GetColorSpace());
    return space.Get() && hft::VqPDEColorSpaceGetNumComps(reinterpret_cast<PDEColorSpace>(space.Get())) == 1;
}

bool CBPImage::IsClipped()
{
    if (!mElement)
        return false;
    const PDEClip clip = hft::VqPDEElementGetClip(mElement);
    // A clip object with no elements counts as not clipped.
    return clip && hft::VqPDEClipGetNumElems(clip) != 0;
}

CosObj CBPImage::CopyToDocument(CosDoc doc)
{
    try {
        return hft::VqCosObjCopy(GetXObject(), doc, 1);
    } catch (...) {
        // Unlike loading and saving, a failure here stores no message; the null object is the only
        // sign.
        return CosObj{};
    }
}

PDEColorSpace CBPImage::GetColorSpace()
{
    return hft::VqPDEImageGetColorSpace(GetImage());
}

}  // namespace ZURID_NS
