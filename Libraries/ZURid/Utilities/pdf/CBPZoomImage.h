#pragma once
// A smaller copy of an image drawn on a page: the image's decoded 8-bit
// samples reduced to a new width and height by a separable filter (rows
// first, then columns), wrapped as a new image XObject and a new content
// image with the old one's matrix. The filters and the contribution scheme
// are those of the general filtered rescaling method: each output sample is
// the weighted sum of the source samples under the filter, stretched over
// the reduction, with the source mirrored at its borders.
//
// Images are never enlarged, and only samples of 8 bits are taken.

#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPASStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPBuffer.h"
#include "core/hft/VqCosTypes.h"
#include "core/hft/VqPDETypes.h"

namespace ZURID_NS {

class CBPProgress;

// Four-character filter codes, read as big-endian numbers.
constexpr ASUns32 BPFourCharCode(const char (&code)[5])
{
    return (static_cast<ASUns32>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<ASUns32>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<ASUns32>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<ASUns32>(static_cast<unsigned char>(code[3]));
}
inline constexpr ASUns32 kBPFilterBox = BPFourCharCode("box ");
inline constexpr ASUns32 kBPFilterTriangle = BPFourCharCode("trng");
inline constexpr ASUns32 kBPFilterHermite = BPFourCharCode("herm");
inline constexpr ASUns32 kBPFilterBell = BPFourCharCode("bell");
inline constexpr ASUns32 kBPFilterBSpline = BPFourCharCode("bspl");
inline constexpr ASUns32 kBPFilterMitchell = BPFourCharCode("mitc");
inline constexpr ASUns32 kBPFilterLanczos = BPFourCharCode("lanc");

// One source sample's share in an output sample.
struct BPContribution {
    ASInt32 index;  // source pixel, 0 to size - 1
    double weight;
};

class CBPZoomImage {
public:
    // The content image to reduce; the filter is the triangle.
    explicit CBPZoomImage(PDEImage image);
    CBPZoomImage(const CBPZoomImage&) = delete;
    CBPZoomImage& operator=(const CBPZoomImage&) = delete;
    virtual ~CBPZoomImage();

    // A new content image of newWidth x newHeight samples (below 1: 1) in
    // doc, with the old one's matrix; null for an inline image, a size
    // above the image's own in either direction, or when the core cannot
    // make the new image (its message is shown in an alert). Samples of
    // other than 8 bits, or an image without a colour space, throw the
    // library error value kBPErrImageData; the core's raises pass.
    PDEImage ResampleImage(CosDoc doc, ASUns32 filter, ASInt32 newWidth, ASInt32 newHeight, CBPProgress* progress);

    // Reduces the source data (source width x height pixels of components
    // 8-bit samples, rows top down) into the image buffer, which then holds
    // newHeight rows of newWidth pixels. Throws kBPErrImageData for sizes
    // or samples it does not take, kBPErrCreate when memory runs out.
    void Setup(ASInt32 newWidth, ASInt32 newHeight, ASInt32 sourceWidth, ASInt32 sourceHeight, ASInt32 components,
               ASInt32 bitsPerComponent);

    void SetFilter(ASUns32 code) { mFilter = code; }
    ASUns32 GetFilter() const { return mFilter; }
    // Half the width of the filter; 0 for an unknown code.
    double GetFilterSupport() const;
    // The filter at t; 1 everywhere for an unknown code.
    double FilterWeight(double t) const;
    // Per output position, the source samples and their weights for a
    // reduction from sourceSize to newSize (no larger), in the order they
    // are summed, zero weights included.
    std::vector<std::vector<BPContribution>> BuildContributions(ASInt32 sourceSize, ASInt32 newSize) const;

private:
    void ReadSourceRow(std::vector<unsigned char>& row);
    void HorizontalPass();
    void VerticalPass();
    void StepProgress();

    ASInt32 mNewWidth = 0;
    ASInt32 mNewHeight = 0;
    ASInt32 mSourceWidth = 0;
    ASInt32 mSourceHeight = 0;
    ASInt32 mComponents = 0;
    ASInt32 mBytesPerPixel = 0;
    ASUns32 mFilter = kBPFilterTriangle;
    CBPBuffer mImage;
    PDEImage mElement = nullptr;
    CBPASStream mSource;
    CBPProgress* mProgress = nullptr;
};

}  // namespace ZURID_NS

using ZURID_NS::BPContribution;
using ZURID_NS::CBPZoomImage;
