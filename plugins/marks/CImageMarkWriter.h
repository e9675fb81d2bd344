#pragma once
// Writes an image file (JPEG or TIFF) onto pages of the target document: the
// file becomes one image XObject of the document, made once, and each page
// gets a short stream that paints it at the mark's place and scale (one
// pixel one point at scale 1, the scale being the text state's size), with
// an opacity graphics state, an optional border and link.
//
// Order of use: SetDocument, SetTextState and the common settings,
// SetImageFile, MakeImage, then WriteToPage for each target page.

#include <memory>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "plugins/marks/CMarkWriter.h"

namespace marks {

class CImageMarkWriter : public CMarkWriter {
public:
    CImageMarkWriter() = default;
    ~CImageMarkWriter() override = default;

    void SetImageFile(const CBPFileSpec& file);
    // The XObject of the image file, or the null object (a file that is
    // neither TIFF nor JPEG, or that cannot be read).
    CosObj CreateImageXObject();
    // Makes and keeps the XObject; true when there is one.
    bool MakeImage();
    bool WriteToPage(ASInt32 pageIndex) override;

    ASInt32 GetPixelWidth() const { return mPixelWidth; }
    ASInt32 GetPixelHeight() const { return mPixelHeight; }
    CosObj GetImage() const { return mImage; }
    // The last page's image name ("VqI0", ...).
    const std::string& GetImageName() const { return mImageName; }

private:
    ASInt32 mPixelWidth = 0;
    ASInt32 mPixelHeight = 0;
    std::unique_ptr<CBPFileSpec> mImageFile;
    CosObj mImage{};
    std::string mImageName;
};

}  // namespace marks
