/*
 * Turns an image file into one XObject and paints it on page after page. MakeImage stores the
 * object and its pixel size; WriteToPage then names it in the page's resources, works out where it
 * goes and adds one stream for the image and one for the border. Placement runs through the shared
 * text state, whose page, mark box, size and matrix are rewritten on the way, so the order of
 * those steps matters.
 */
#include "plugins/marks/CImageMarkWriter.h"

#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroImage.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CTextState.h"
#include "plugins/marks/MarkNumbers.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/marks/TouchedPage.h"
#include "plugins/marks/MarkKeys.h"

namespace marks {

using namespace vq::hft;

namespace {

// An object whose type cannot be read counts as null, so callers need no try of their own.
bool IsNull(CosObj obj)
{
    try {
        return VqCosObjGetType(obj) == CosNull;
    } catch (const CVqException&) {
        return true;
    }
}

}  // namespace

// Keeps a copy of the file specification. An image made earlier stays in use until MakeImage runs
// again.
void CImageMarkWriter::SetImageFile(const CBPFileSpec& file) { mImageFile = std::make_unique<CBPFileSpec>(file); }

CosObj CImageMarkWriter::CreateImageXObject()
{
    CosObj image{};
    if (!mImageFile || !mDoc || !mDoc->GetPDDoc())
        return image;
    const std::unique_ptr<CBPAcroImage> reader = zurid::BPImageFileReader(*mImageFile);
    if (!reader)
        return image;
    try {
        image = reader->CreateImageXObject(mDoc->GetPDDoc(), zurid::kBPCompressFlate);
        mPixelWidth = reader->GetWidth();
        mPixelHeight = reader->GetHeight();
    } catch (const CVqException&) {
        SetLastErrorText("Error in creating the image");
    } catch (BPLibError) {
        SetLastErrorText("Error in creating the image");
    }
    // An image without pixels cannot be placed.
    if (mPixelWidth <= 0 || mPixelHeight <= 0)
        return CosObj{};
    return image;
}

bool CImageMarkWriter::MakeImage()
{
    try {
        mImage = CreateImageXObject();
        return !IsNull(mImage);
    } catch (...) {
        mImage = CosObj{};
        return false;
    }
}

bool CImageMarkWriter::WriteToPage(ASInt32 pageIndex)
{
    const CosDoc cos = WriterCosDoc();
    if (!cos || !mTextState)
        return false;
    CTextState& ts = *mTextState;
    bool ok = true;
    try {
        TouchedPage page(mDoc->GetPDDoc(), pageIndex);
        const CosObj dict = VqPDPageGetCosObj(page.get());
        CosObj resources = InheritedResources(dict);
        if (VqCosObjGetType(resources) != CosDict) {
            resources = VqCosNewDict(cos, 0, 4);
            VqCosDictPut(dict, Key("Resources"), resources);
        }
        if (IsNull(mImage))
            return false;

        // Names among what the page sees; added through the page, which
        // keeps whatever it inherited.
        CosObj xobjects = VqCosDictGet(resources, Key("XObject"));
        // This empty dictionary only serves the name search and is not put into the page;
        // AddPageResource does the storing.
        if (VqCosObjGetType(xobjects) != CosDict)
            xobjects = VqCosNewDict(cos, 0, 1);
        if (!FindFreeResourceName(mImageName, "VqI", xobjects))
            throw CVqException::FromCode(kVqErrBadParameter);
        AddPageResource(page.get(), "XObject", mImageName, mImage);
        PutOpacityGState(page.get());

        // The mark box at its scale places the mark; the border and the link
        // go round the unscaled box through that matrix.
        ts.page = page.get();
        const double sx = ts.hSize, sy = ts.vSize;
        const double w = mPixelWidth, h = mPixelHeight;
        // With 200 by 100 pixels at scale 0.5 the mark box is 100 by 50, while the box drawn
        // through the matrix stays 200 by 100.
        ts.markBox = ASFixedRect{0, FloatToFixed(h * sy), FloatToFixed(w * sx), 0};
        if (!ts.ComputeMatrix())
            throw CVqException::FromCode(kVqErrBadParameter);
        const ASFixedMatrix m = ts.matrix;
        const ASFixedRect box{0, FloatToFixed(h), FloatToFixed(w), 0};
        ts.markBox = box;

        std::string border;
        DrawBox(border, box, m, mBorderWidth, mBorderDash, mBorderColor[0], mBorderColor[1], mBorderColor[2],
                kBoxStroke, mGStateName);
        if (mLinkAction) {
            ASFixedRect link{};
            VqASFixedMatrixTransformRect(&link, &m, &box);
            AddLinkAnnot(link, page.get());
        }

        // The image's unit square onto the placed box.
        ts.markBox = ASFixedRect{0, FloatToFixed(h * sy), FloatToFixed(w * sx), 0};
        // The size now stands for the whole image, 100 by 50 in that example, so the matrix
        // stretches a unit square over it.
        ts.SetFontSize(w * sx, h * sy);
        const bool placed = ts.ComputeMatrix();
        // Put back before the result is tested: the next page reads its scale from here and would
        // otherwise take 100 for 0.5.
        ts.SetFontSize(sx, sy);
        if (!placed)
            throw CVqException::FromCode(kVqErrBadParameter);
        const ASFixedMatrix& u = ts.matrix;
        std::string image = " q /" + mGStateName + " gs ";
        // The order is that of the six operands of the cm operator.
        for (ASFixed v : {u.a, u.b, u.c, u.d, u.h, u.v})
            image += Num(FixedToDouble(v)) + " ";
        image += "cm /" + mImageName + " Do Q ";

        // Under the page or over it, the border follows the image in
        // Contents, so it is painted over it.
        if (mIndex == kBehind)
            ok = AddContentStream(cos, dict, border, mIndex) && AddContentStream(cos, dict, image, mIndex);
        else
            ok = AddContentStream(cos, dict, image, mIndex) && AddContentStream(cos, dict, border, mIndex);
    } catch (const CVqException& e) {
        // KeepError comes first because the next line passes on mErrorText.
        KeepError(e.Code());
        SetLastErrorText(mErrorText);
        ok = false;
    }
    return ok;
}

}  // namespace marks
