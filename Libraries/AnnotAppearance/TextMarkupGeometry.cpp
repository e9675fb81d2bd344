/*
 * Computes the fill or line that marks one quadrilateral and formats it in a single call, with the
 * arguments in the order of the pattern's placeholders.
 */
#include "Libraries/AnnotAppearance/TextMarkupGeometry.h"

#include "Libraries/AnnotAppearance/ContentFormat.h"

namespace vq::appearance {

namespace {

constexpr const char* kHighlightPattern =
    "%f %f %f rg\n%f w\n%f %f m\n%f %f %f %f %f %f c\n%f %f l\n%f %f %f %f %f %f c\nf ";
constexpr const char* kMarkupLinePattern = "%f %f %f RG\n%f w\n%f %f m\n%f %f l\nS ";

}  // namespace

std::string MarkupQuadContent(MarkupKind kind, const double rgb[3], const double quad[8])
{
    const double x1 = quad[0], y1 = quad[1], x2 = quad[2], y2 = quad[3];
    const double x3 = quad[4], y3 = quad[5], x4 = quad[6], y4 = quad[7];
    // Taken as upper minus lower: a height of 20 gives a width of 1.25 and a bulge of 4.8.
    const double h = y1 - y3;
    const double w = h * 0.0625;
    if (kind == MarkupKind::Highlight) {
        const double q = h * kHighlightBulge;
        return FormatContent(kHighlightPattern, {rgb[0], rgb[1], rgb[2], w, x3, y3, x3 - q, y3 + q, x1 - q, y1 - q, x1,
                                                 y1, x2, y2, x2 + q, y2 - q, x4 + q, y4 + q, x4, y4});
    }
    // The offset is added to both lower corners, so the line runs parallel to the bottom edge. A
    // right side of 20 puts it 9 up for StrikeOut and 2 for Underline.
    const double d = (y2 - y4) * (kind == MarkupKind::StrikeOut ? 0.45 : 0.1);
    return FormatContent(kMarkupLinePattern, {rgb[0], rgb[1], rgb[2], w, x3, y3 + d, x4, y4 + d});
}

}  // namespace vq::appearance
