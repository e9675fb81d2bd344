/*
 * Places an image file on a PDF page as an element whose matrix is worked out before it is added.
 * The command gets a path from the chooser, finds the active document's current page and passes
 * its number to the placing function, which loads, turns, shrinks, centres and then adds the
 * element. The chooser pointer is the one piece of shared state; while it is null the command does
 * nothing.
 */
#include "plugins/V5Watermarks/InsertImage.h"

#include <algorithm>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"
#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/marks/MarkNumbers.h"

namespace watermarks {

using namespace vq::hft;

namespace {

ImageFileChooser gChooser = nullptr;

// The page turn of each Rotate, applied after the image's own matrix.
ASFixedMatrix PageTurn(ASInt32 rotation)
{
    // Rotate 90 shows the page a quarter turn clockwise, so the image is turned a quarter
    // counterclockwise, (1, 0) going to (0, 1), and is seen upright.
    switch (rotation) {
    case 90: return {0, ASFixedOne, -ASFixedOne, 0, 0, 0};
    case 180: return {-ASFixedOne, 0, 0, -ASFixedOne, 0, 0};
    case 270: return {0, -ASFixedOne, ASFixedOne, 0, 0, 0};
    default: return {ASFixedOne, 0, 0, ASFixedOne, 0, 0};
    }
}

// The element's matrix m followed by after.
void Then(PDEElement image, ASFixedMatrix& m, const ASFixedMatrix& after)
{
    ASFixedMatrix out{};
    VqASFixedMatrixConcat(&out, &after, &m);
    m = out;
    VqPDEElementSetMatrix(image, &m);
}

// Holds an acquired page for one scope, so every return and exception gives it back; a copy would
// release it twice.
class Page {
public:
    Page(PDDoc doc, ASInt32 index) : mPage(VqPDDocAcquirePage(doc, index)) {}
    ~Page()
    {
        // An exception leaving a destructor would end the program.
        try {
            VqPDPageRelease(mPage);
        } catch (const CVqException&) {
        }
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    PDPage get() const { return mPage; }

private:
    PDPage mPage;
};

}  // namespace

void SetImageFileChooser(ImageFileChooser chooser) { gChooser = chooser; }

bool InsertImageOnPage(PDDoc doc, ASInt32 pageIndex, const std::string& path)
{
    if (!doc || path.empty())
        return false;
    try {
        CBPImage image(doc);
        CBPFileSpec file(path.c_str());
        if (!image.LoadFromFile(file, 0))
            return false;
        const PDEElement element = reinterpret_cast<PDEElement>(image.GetImage());
        const Page page(doc, pageIndex);
        ASFixedRect crop{};
        VqPDPageGetCropBox(page.get(), &crop);
        const ASInt32 rotation = VqPDPageGetRotate(page.get());

        ASFixedMatrix m{};
        VqPDEElementGetMatrix(element, &m);
        Then(element, m, PageTurn(rotation));
        ASFixedRect box{};
        VqPDEElementGetBBox(element, &box);

        const double w = marks::FixedToDouble(box.right - box.left);
        const double h = marks::FixedToDouble(box.top - box.bottom);
        const double W = marks::FixedToDouble(crop.right - crop.left);
        const double H = marks::FixedToDouble(crop.top - crop.bottom);
        // Compared after the turn, so both sizes are in the page's own axes. A 1000 x 500 image on
        // a 600 x 800 crop box gets min(0.48, 1.28) = 0.48 and becomes 480 x 240.
        if ((w > W || h > H) && w > 0 && h > 0) {
            const double s = std::min(0.8 * W / w, 0.8 * H / h);
            const ASFixed f = marks::FloatToFixed(s);
            Then(element, m, ASFixedMatrix{f, 0, 0, f, 0, 0});
            VqPDEElementGetBBox(element, &box);
        }
        // Moves the box's centre onto the crop box's: a box from 100 to 300 on a crop box from 0
        // to 612 moves right by 306 - 200 = 106.
        m.h += (crop.left + crop.right) / 2 - (box.left + box.right) / 2;
        m.v += (crop.top + crop.bottom) / 2 - (box.top + box.bottom) / 2;
        VqPDEElementSetMatrix(element, &m);

        const bool added = image.AddToPage(doc, pageIndex, zurid::kBPContentAbove);
        // The image is already placed or refused here, so a failed notification leaves the result
        // as it is.
        try {
            VqPDPageNotifyContentsDidChange(page.get());
        } catch (const CVqException&) {
        }
        return added;
    } catch (...) {
        return false;
    }
}

ASBool InsertImageOnCurrentPage(void*)
{
    try {
        std::string path;
        if (!gChooser || !gChooser(path) || path.empty())
            return 1;
        const AVDoc avDoc = VqAVAppGetActiveDoc();
        const PDDoc doc = avDoc ? VqAVDocGetPDDoc(avDoc) : nullptr;
        const AVPageView view = doc ? VqAVDocGetPageView(avDoc) : nullptr;
        const PDPage page = view ? VqAVPageViewGetPage(view) : nullptr;
        if (!page)
            return 1;
        if (!InsertImageOnPage(doc, VqPDPageGetNumber(page), path))
            return 1;
        if (const AVTool tool = VqAVAppGetToolByType(VqASAtomFromString("Object Selection")))
            VqAVAppSetActiveTool(tool, 0);
    } catch (...) {
    }
    return 1;
}

}  // namespace watermarks
