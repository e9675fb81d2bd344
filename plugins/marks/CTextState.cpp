/*
 * Works out where a mark lands on a page. The setters store alignment, offsets, rotation and
 * sizes; ComputeMatrix combines them with page and markBox, so those two must be set before it
 * runs. It works in the page's displayed orientation and then maps the result back into page
 * coordinates. CheckInsideCropBox compares a box with the pageCropBox that ComputeMatrix read, so
 * it belongs after that call.
 */
#include "plugins/marks/CTextState.h"

#include <cmath>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/MarkNumbers.h"

namespace marks {

using namespace vq::hft;

void CTextState::SetAlignment(ASInt32 horizontal, ASInt32 vertical)
{
    hAlign = horizontal;
    // The caller's 0 and 1 are swapped here. Another value is stored as it is, and ComputeMatrix
    // centres on whatever is neither kBottom nor kTop, so 7 centres just as 2 does.
    if (vertical == 0)
        vAlign = kTop;
    else if (vertical == 1)
        vAlign = kBottom;
    else
        vAlign = vertical;
}

void CTextState::SetRotation(double degrees)
{
    if (!std::isfinite(degrees))
        degrees = 0;
    // Whole turns go first, then a negative rest is lifted by one turn: -450 becomes -90, then
    // 270. ComputeMatrix picks its quadrant from the stored value and relies on this.
    if (degrees >= 360 || degrees <= -360)
        degrees -= 360 * std::trunc(degrees / 360);
    if (degrees < 0)
        degrees += 360;
    rotation = degrees;
}

void CTextState::ResetMatrix() { matrix = ASFixedMatrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0}; }

bool CTextState::GetSizeMatrix(ASFixedMatrix* out) const
{
    if (!out)
        return false;
    *out = ASFixedMatrix{FloatToFixed(hSize), 0, 0, FloatToFixed(vSize), 0, 0};
    return true;
}

// The matrix is usable only after true: a service that raises late can leave it holding a
// placement not yet mapped back to the page.
bool CTextState::ComputeMatrix()
{
    try {
        ResetMatrix();
        VqPDPageGetCropBox(page, &pageCropBox);
        viewCropBox = pageCropBox;
        ASFixedMatrix pageMatrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
        if (usePageRotation) {
            VqPDPageGetDefaultMatrix(page, &pageMatrix);
            // Only viewCropBox is turned into the displayed orientation. pageCropBox stays in page
            // coordinates, which CheckInsideCropBox needs.
            VqASFixedMatrixTransformRect(&viewCropBox, &pageMatrix, &pageCropBox);
        }
        // In 64 bits: a crop box across the whole fixed range is wider than
        // a fixed; the place is brought back into the range at the end.
        const ASInt64 L = viewCropBox.left, T = viewCropBox.top, R = viewCropBox.right, B = viewCropBox.bottom;

        const double theta = rotation * M_PI / 180.0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Half the box's diagonal, turned by the rotation, gives (x1, y1), the centre of the
        // rotated mark seen from its origin; (x2, y2) is the same for the opposite turn. Without
        // useExtent all four stay 0 and the origin itself is aligned.
        if (useExtent) {
            const double l = FixedToDouble(markBox.left), t = FixedToDouble(markBox.top);
            const double r = FixedToDouble(markBox.right), b = FixedToDouble(markBox.bottom);
            const double alpha = std::atan2(t - b, r - l);
            const double half = std::sqrt((r - l) * (r - l) + (t - b) * (t - b)) / 2;
            x1 = std::cos(alpha + theta) * half;
            y1 = std::sin(alpha + theta) * half;
            x2 = std::cos(alpha - theta) * half;
            y2 = std::sin(alpha - theta) * half;
        }
        const ASInt64 hw = (R - L) / 2;
        const ASInt64 hh = (T - B) / 2;
        const ASInt64 ox = FloatToFixed(hOffset);
        const ASInt64 oy = FloatToFixed(vOffset);
        // Quadrant of the rotation, each inclusive at its upper end.
        const int q = rotation <= 90 ? 0 : rotation <= 180 ? 1 : rotation <= 270 ? 2 : 3;

        ASInt64 tx = 0;
        if (hAlign == kLeft) {
            // The distance from the origin to the mark's leftmost point, which is a different
            // corner in each quadrant. A box 100 wide and 20 high at 90 degrees has x1 = -10 and
            // x2 = 10, so it moves right by 20 to touch the edge. The other three tables do this
            // for their edges.
            const double shift[4] = {x2 - x1, -2 * x1, -x1 - x2, 0};
            tx = L + FloatToFixed(shift[q]) + ox;
        } else if (hAlign == kRight) {
            const double shift[4] = {x1 + x2, 0, x1 - x2, 2 * x1};
            tx = R - FloatToFixed(shift[q]) - ox;
        } else {
            tx = L + hw + ox - FloatToFixed(x1);
        }
        ASInt64 ty = 0;
        if (vAlign == kBottom) {
            const double shift[4] = {0, -y1 - y2, -2 * y1, y2 - y1};
            ty = B + FloatToFixed(shift[q]) + oy;
        } else if (vAlign == kTop) {
            const double shift[4] = {2 * y1, y1 - y2, 0, y1 + y2};
            ty = T - FloatToFixed(shift[q]) - oy;
        } else {
            ty = B + hh + oy - FloatToFixed(y1);
        }

        const ASFixedMatrix rotate{FloatToFixed(std::cos(theta)), FloatToFixed(std::sin(theta)),
                                   FloatToFixed(std::sin(-theta)), FloatToFixed(std::cos(theta)), 0, 0};
        const ASFixedMatrix translate{ASFixedOne, 0, 0, ASFixedOne, SaturatedFixed(tx), SaturatedFixed(ty)};
        ASFixedMatrix scale{};
        GetSizeMatrix(&scale);
        // Scale first, then rotate, then move (Concat applies its second
        // matrix first).
        ASFixedMatrix scaledRotated{};
        VqASFixedMatrixConcat(&scaledRotated, &rotate, &scale);
        VqASFixedMatrixConcat(&matrix, &translate, &scaledRotated);
        if (usePageRotation) {
            ASFixedMatrix inverse{};
            // The placement was made in displayed orientation; applying the inverse last brings it
            // into page coordinates.
            VqASFixedMatrixInvert(&inverse, &pageMatrix);
            ASFixedMatrix placed = matrix;
            VqASFixedMatrixConcat(&matrix, &inverse, &placed);
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CTextState::CheckInsideCropBox(const ASFixedRect& b, ASFixedRect* overflow) const
{
    // Edges that touch the crop box count as inside. Differences are taken in 64 bits, because two
    // fixed values can lie further apart than a fixed holds.
    ASFixedRect o{};
    const ASFixedRect& c = pageCropBox;
    if (b.left < c.left)
        o.left = SaturatedFixed(static_cast<ASInt64>(c.left) - b.left);
    if (b.right > c.right)
        o.right = SaturatedFixed(static_cast<ASInt64>(b.right) - c.right);
    if (b.top > c.top)
        o.top = SaturatedFixed(static_cast<ASInt64>(b.top) - c.top);
    if (b.bottom < c.bottom)
        o.bottom = SaturatedFixed(static_cast<ASInt64>(c.bottom) - b.bottom);
    if (overflow)
        *overflow = o;
    return o.left == 0 && o.top == 0 && o.right == 0 && o.bottom == 0;
}

}  // namespace marks
