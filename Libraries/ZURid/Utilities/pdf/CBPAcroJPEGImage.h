#pragma once
// JPEG files into image XObjects and back, through libjpeg. Reading decodes
// the whole file: the XObject holds the decoded samples under the filter
// the caller chooses. Writing takes 8-bit gray, RGB and CMYK images and
// writes them at quality 50 with baseline tables and no density. CMYK goes
// both ways as most programs store it: complemented where the file carries
// Adobe's marker, which libjpeg writes with it.

#include "Libraries/ZURid/Utilities/pdf/BPJpeg.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroImage.h"

namespace ZURID_NS {

class CBPAcroJPEGImage : public CBPAcroImage {
public:
    explicit CBPAcroJPEGImage(CBPFileSpec* spec);
    ~CBPAcroJPEGImage() override;

    // GetResolution always answers true.
    bool GetResolution(double& x, double& y) override;
    ASInt32 GetWidth() override;
    ASInt32 GetHeight() override;
    ASInt32 GetBitsPerComponent() override;
    ASInt32 GetColorSpace() override;
    // The resolution comes from the Exif block, else from the JFIF density.
    // Failures store their message and throw a library error value.
    CosObj CreateImageXObject(PDDoc doc, ASInt32 compression) override;
    // Any image other than 8-bit gray, RGB or CMYK is refused (18019)
    // before a file is made; resolution is not used.
    bool WriteImageFile(CosObj image, CBPProgress* progress, double resolution) override;

    // Reads the header: size, colour code and the JFIF density (not the
    // Exif block). Failures store their message and throw.
    void ReadHeader();

protected:
    // Complements the bytes of CMYK samples both ways, beyond the files
    // that carry Adobe's marker, which are complemented anyway.
    bool mInvert = false;

private:
    void EnsureHeader();
    // Size, colour code and (with density) the JFIF density of a
    // decompressor whose header is read; 18018 and a throw for a colour
    // space that is none of gray, RGB and CMYK.
    void TakeHeader(j_decompress_ptr d, bool density);

    bool mHeaderRead = false;
    BPJpegErrorManager mErrors;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPAcroJPEGImage;
