#pragma once
// PNG files into image XObjects, through libpng's simplified reader: every
// kind of PNG (grey or colour, a palette, 1 to 16 bits, interlaced) comes
// out as 8-bit grey or RGB samples under Flate, and a file with
// transparency (an alpha channel, or a tRNS chunk on a palette, grey or
// RGB picture) keeps it as the image's soft mask. PNG files are not
// written.

#include <cstddef>
#include <string>

#include "Libraries/ZURid/Utilities/pdf/CBPAcroImage.h"

namespace ZURID_NS {

// A metric resolution (PNG and BMP files state pixels per metre) in dots
// per inch; one within a tenth of a whole number is that number, as 150 dpi
// is stored as 5906 per metre.
double BPDotsPerInch(double perMetre);

// The resolution the pHYs chunk of PNG data states, in dots per inch; false
// when the data are no PNG file or state none in metres before the image
// data begins.
bool BPPngResolution(const unsigned char* data, std::size_t size, double& x, double& y);

class CBPAcroPNGImage : public CBPAcroImage {
public:
    explicit CBPAcroPNGImage(CBPFileSpec* spec);

    // The pHYs resolution; GetResolution always answers true.
    bool GetResolution(double& x, double& y) override;
    ASInt32 GetWidth() override;
    ASInt32 GetHeight() override;
    ASInt32 GetBitsPerComponent() override;
    ASInt32 GetColorSpace() override;
    // The samples go under Flate whatever the code asks (no PDF filter reads
    // PNG data as it stands). Failures store their message and throw a
    // library error value.
    CosObj CreateImageXObject(PDDoc doc, ASInt32 compression) override;
    // Refused (18014).
    bool WriteImageFile(CosObj image, CBPProgress* progress, double resolution) override;

private:
    // Reads the file and its header: size, colour, resolution. Failures
    // store their message and throw.
    void EnsureHeader();

    std::string mData;
    bool mHeaderRead = false;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPAcroPNGImage;
