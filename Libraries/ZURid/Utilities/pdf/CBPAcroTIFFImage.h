#pragma once
// TIFF files into image XObjects and back, through libtiff. Reading decodes
// the strips and hands the samples to the core under the filter the caller
// chooses; palette files become Indexed images over DeviceRGB. Only files
// whose samples are what their photometric interpretation implies are
// read: one sample per pixel for gray and palette, three for RGB, four for
// CMYK, interleaved, unsigned, without extra samples, of 1, 2, 4, 8 or 16
// bits (palettes 8). Writing always gives PackBits-compressed strips.

#include <tiffio.h>

#include "Libraries/ZURid/Utilities/pdf/CBPAcroImage.h"

namespace ZURID_NS {

class CBPAcroTIFFImage : public CBPAcroImage {
public:
    explicit CBPAcroTIFFImage(CBPFileSpec* spec);
    // Takes over an open file (no specification).
    explicit CBPAcroTIFFImage(CBPFile* file);
    ~CBPAcroTIFFImage() override;

    // GetResolution always answers true.
    bool GetResolution(double& x, double& y) override;
    ASInt32 GetWidth() override;
    ASInt32 GetHeight() override;
    ASInt32 GetBitsPerComponent() override;
    ASInt32 GetColorSpace() override;
    // The resolution comes from the Exif block, else from the TIFF tags.
    // Failures store their message and throw a library error value.
    CosObj CreateImageXObject(PDDoc doc, ASInt32 compression) override;
    // resolution 0 writes no resolution tags.
    bool WriteImageFile(CosObj image, CBPProgress* progress, double resolution) override;

    // Reads the header: size, colour code and the resolution tags.
    // Failures store their message and throw.
    void ReadHeader();

private:
    void Init();
    void EnsureHeader();
    // Opens the file for reading and libtiff on it; throws when either fails.
    void OpenTiff();
    void CloseTiff();
    // The file open for reading again, at its start.
    void Reopen();
    // Size, sample layout and colour code of the open file, checked.
    void ReadImageTags();
    void ReadResolutionTags();
    // The open file's single Group 4 strip as an image XObject with its
    // coded data kept; the null object for any other file.
    CosObj KeptGroup4XObject(CosDoc cosDoc);

    bool mHeaderRead = false;
    TIFF* mTiff = nullptr;
    std::uint16_t mPhotometric = 0;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPAcroTIFFImage;
