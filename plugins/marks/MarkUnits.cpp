/*
 * Converts lengths between the unit codes of mark settings and points or inches, and scales a page
 * into a preview rectangle. The four conversions are plain switches over shared factors and keep
 * no state. FitPageInRect asks the host for the page's crop box and default matrix, and gives the
 * page back on every path once it has been acquired.
 */
#include "plugins/marks/MarkUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/MarkNumbers.h"

namespace marks {

using namespace vq::hft;

namespace {

const double kInch = 72.0;
const double kCmPerInch = 2.54;
const double kPerPoint = 1.0 / 72.0;
const double kPerCm = 1.0 / 2.54;

}  // namespace

// 25.4 mm is 25.4 * 0.1 / 2.54 * 72 = 72 points. Changing the order of the factors can change the
// last bit of a result.
double ToPoints(int unit, double length)
{
    switch (unit) {
    case 0: return length * kInch;
    case 1: return length * kPerCm * kInch;
    case 2: return length * 0.1 * kPerCm * kInch;
    default: return length;
    }
}

double FromPoints(int unit, double points)
{
    switch (unit) {
    case 0: return points * kPerPoint;
    case 1: return points * kPerPoint * kCmPerInch;
    case 2: return points * kPerPoint * kCmPerInch * 10.0;
    default: return points;
    }
}

double ToInches(int unit, double length)
{
    switch (unit) {
    case 1: return length * kPerCm;
    case 2: return length * kPerCm * 0.1;
    case 3: return length * kPerPoint;
    default: return length;
    }
}

double FromInches(int unit, double inches)
{
    switch (unit) {
    case 1: return inches * kCmPerInch;
    case 2: return inches * 10.0 * kCmPerInch;
    case 3: return inches * kInch;
    default: return inches;
    }
}

// An unknown code becomes inches here, while ToPoints and FromPoints treat the same raw code as
// points.
int UnitCode(int unit) { return unit >= 0 && unit <= 3 ? unit : 0; }

double FitPageInRect(PDDoc doc, ASInt32 pageIndex, AVDevRect* rect)
{
    double result = 20;
    PDPage page = nullptr;
    try {
        // Returns before the page is acquired, so there is nothing to release.
        if (!rect)
            return result;
        page = VqPDDocAcquirePage(doc, pageIndex);
        ASFixedRect crop{};
        VqPDPageGetCropBox(page, &crop);
        ASFixedMatrix m{};
        VqPDPageGetDefaultMatrix(page, &m);
        ASFixedRect box{};
        // The matrix brings in the page's rotation, so a quarter turn swaps width and height.
        // Corners may come out in either order, hence the absolute values below.
        VqASFixedMatrixTransformRect(&box, &m, &crop);
        const int w = std::abs(rect->right - rect->left);
        const int h = std::abs(rect->top - rect->bottom);
        const double pw = std::fabs(FixedToDouble(box.right) - FixedToDouble(box.left));
        const double ph = std::fabs(FixedToDouble(box.top) - FixedToDouble(box.bottom));
        if (pw > 0 && ph > 0) {
            // The smaller ratio lets both sides fit. A 400 x 800 page in a 200 x 200 rectangle
            // gets 0.25: left 50, top 0, right 100, bottom 200, result 25. Since right and bottom
            // are now sizes, the rectangle must be set again before another call.
            const double s = std::min(w / pw, h / ph);
            rect->left = static_cast<ASInt32>((w - pw * s) / 2);
            rect->right = static_cast<ASInt32>(pw * s);
            rect->top = static_cast<ASInt32>((h - ph * s) / 2);
            rect->bottom = static_cast<ASInt32>(ph * s);
            result = s * 100;
        }
    } catch (const CVqException&) {
    }
    if (page) {
        // The release has its own try, so a failure here cannot replace the result.
        try {
            VqPDPageRelease(page);
        } catch (const CVqException&) {
        }
    }
    return result;
}

}  // namespace marks
