#pragma once
// An image on a page: made from a JPEG or TIFF file as a new image XObject
// and content image, placed on a page (" q a b c d h v cm /VqIn Do Q "),
// written back to a file, measured, classified, resampled or subsampled to
// a resolution, and copied to another document.

#include "Libraries/ZURid/Utilities/pdf/CBPElement.h"
#include "core/hft/VqCosTypes.h"

namespace ZURID_NS {

class CBPFile;
class CBPFileSpec;

class CBPImage : public CBPElement {
public:
    // Empty, for loading into doc.
    explicit CBPImage(PDDoc doc);
    // An existing image element, never owned. Any other element stores
    // 18010 and throws a CBPError holding the store's entries.
    explicit CBPImage(PDEImage image);
    // Releases a content image this object made.
    ~CBPImage() override;

    // Nothing to prepare: true.
    bool Init();

    // A new image XObject in the document from a JPEG or TIFF file (by its
    // extension), under the filter of compression (0 means FlateDecode),
    // and a content image of it scaled to the file's size in points at its
    // resolution (one point a pixel when it has none). Any failure: a
    // message stored (18011 no reader for the type, 18012 the image could
    // not be made) and false; a content image loaded before stays.
    bool LoadFromFile(CBPFileSpec& file, ASInt32 compression);
    // The same from an open TIFF file, which this call takes over; one
    // point a pixel.
    bool LoadFromTIFFFile(CBPFile* file, ASInt32 compression);
    // The image's XObject written as a JPEG or TIFF file (by the
    // extension); resolution goes into TIFF files when not 0. False with
    // 18013 (no XObject), 18011 or 18014 stored.
    bool SaveToFile(CBPFileSpec file, double resolution);
    // Names the XObject "VqI<n>" in the page's resources and adds the string
    // that draws it with the element's matrix, above the page's content
    // (position kBPContentAbove) or below it. False without a document or
    // when the resource or the string could not be added; the core's raises
    // on the way to the page pass.
    bool AddToPage(PDDoc doc, ASInt32 pageIndex, ASInt32 position);
    // A new content image reduced to the resolutions (dots per inch over the
    // displayed size) with the filter code; a direction already below its
    // resolution keeps its pixels. Null when both are, or when the size
    // cannot be read. Library error values and the core's raises pass.
    PDEImage Resample(ASInt32 xResolution, ASInt32 yResolution, ASUns32 filter);
    // A new content image sampled to the resolutions, with the element's
    // matrix and colour space; enlarging included. Raises and library error
    // values pass.
    PDEImage Subsample(ASInt32 xResolution, ASInt32 yResolution, ASInt32 unused);

    bool GetPixelSize(ASInt32& width, ASInt32& height);
    // The displayed size (the images of the unit square's sides under the
    // element's matrix) in unit.
    bool GetDisplaySize(double& width, double& height, ASInt32 unit);
    // Pixels per displayed inch; false when the size cannot be read or is 0.
    bool GetResolution(double& x, double& y);
    // 8 bits per sample of a device, calibrated or ICC colour space of more
    // than one component.
    bool IsColor8Bit();
    // Indexed images, and others of 8 bits (or of 1 bit and one component).
    bool IsConvertible();
    bool IsClipped();
    // A copy of the XObject in doc; the null object on any failure.
    CosObj CopyToDocument(CosDoc doc);
    // A colour space the caller owns and releases.
    PDEColorSpace GetColorSpace();

    PDEImage GetImage() const { return reinterpret_cast<PDEImage>(mElement); }

private:
    // The image's XObject; the null object for an inline image.
    CosObj GetXObject();
    // Makes the content image over the XObject at the size in points.
    bool TakeImage(CosObj xobject, ASInt32 widthPoints, ASInt32 heightPoints);

    bool mOwnsImage = false;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPImage;
