#pragma once
// The base of the image file readers and writers. A reader turns an image
// file into an image XObject of a document; a writer turns an image XObject
// back into a file. The base holds the file, the caller's file
// specification and the facts of the file's header, reads the resolution
// from an Exif block, places an image in a rectangle, and writes a file
// through a temporary one beside it, so that a failed write leaves an
// existing file as it was and no partial file behind.
//
// Failures: the readers store a message in gBPErrors and throw a library
// error value (BPLibError.h) whose value carries no information; the
// writers store a message and answer false.

#include <memory>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFile.h"
#include "core/hft/VqCosTypes.h"
#include "core/hft/VqFixedTypes.h"
#include "core/hft/VqPDTypes.h"

namespace ZURID_NS {

class CBPFileSpec;
class CBPProgress;

// Colour codes of an image file.
enum BPImageColor : ASInt32 {
    kBPImageGray = 0,
    kBPImageRGB = 1,
    kBPImageCMYK = 2,
    kBPImagePalette = 3,  // over DeviceRGB (TIFF only)
    kBPImageNoHeader = 22,
};

// Compression codes of CreateImageXObject: the Filter of the new image,
// through which the core encodes the decoded samples.
enum BPImageCompression : ASInt32 {
    kBPCompressFlate = 1,
    kBPCompressDCT = 2,
    kBPCompressLZW = 3,
    kBPCompressRunLength = 4,
    kBPCompressNone = 5,
    // The file's own coded data where a PDF filter reads it as it stands (a
    // baseline grey or RGB JPEG file as DCTDecode, a TIFF of one CCITT Group
    // 4 strip as CCITTFaxDecode): no second loss, no second encoding. Other
    // files as kBPCompressFlate.
    kBPCompressKeep = 6,
};

class CBPAcroImage {
public:
    // A new closed file of its own; spec is only referenced and must
    // outlive this object.
    explicit CBPAcroImage(CBPFileSpec* spec);
    // Takes over file (no specification).
    explicit CBPAcroImage(CBPFile* file);
    CBPAcroImage(const CBPAcroImage&) = delete;
    CBPAcroImage& operator=(const CBPAcroImage&) = delete;
    virtual ~CBPAcroImage();

    // Dots per inch, 0 when unknown. The getters read the header on first use.
    virtual bool GetResolution(double& x, double& y) = 0;
    virtual ASInt32 GetWidth() = 0;
    virtual ASInt32 GetHeight() = 0;
    virtual ASInt32 GetBitsPerComponent() = 0;
    // BPImageColor.
    virtual ASInt32 GetColorSpace() = 0;
    // A new image XObject in the document's Cos document holding the file's
    // samples under the filter of code (BPImageCompression).
    virtual CosObj CreateImageXObject(PDDoc doc, ASInt32 compression) = 0;
    // Writes image into the file; progress may be null.
    virtual bool WriteImageFile(CosObj image, CBPProgress* progress, double resolution) = 0;
    // m = {right - left, 0, 0, top - bottom, left, bottom}: the unit square
    // of an image onto rect. Returns m.
    virtual ASFixedMatrix& GetPlacementMatrix(const ASFixedRect& rect, ASFixedMatrix& m);

    // The resolution of the file's Exif block into the resolution fields;
    // false (the fields unchanged) without a specification, a readable file
    // or an Exif block.
    bool ReadExifResolution();

protected:
    // Whether ReadExifResolution found a usable resolution (both above 0).
    bool ReadExifResolutionFound();

    // Opens the file for writing: a new temporary file beside the target,
    // or the target itself when it is a device, pipe or socket (which is
    // never replaced or deleted). False with a message stored.
    bool BeginWriting();
    // Closes the file and puts the temporary file in the target's place.
    // False with a message stored, the temporary file removed.
    bool FinishWriting();
    // Closes the file and removes what BeginWriting made.
    void AbandonWriting();
    // The name libtiff and the messages call the file.
    std::string FileName();

    std::unique_ptr<CBPFile> mFile;
    CBPFileSpec* mSpec = nullptr;  // not owned
    ASInt32 mColor = kBPImageNoHeader;
    double mXResolution = 0;
    double mYResolution = 0;
    ASInt32 mWidth = 0;
    ASInt32 mHeight = 0;
    ASInt32 mBitsPerComponent = 0;

private:
    std::string mTempPath;  // while writing through a temporary file
};

// The reader of an image file by its type: TIFF, JPEG or PNG; null for any
// other type. spec is only referenced and must outlive the reader.
std::unique_ptr<CBPAcroImage> BPImageFileReader(CBPFileSpec& spec);

}  // namespace ZURID_NS

using ZURID_NS::CBPAcroImage;
