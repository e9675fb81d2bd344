#include "platform/render/CVqPageDrawer.h"

#include <cairo.h>

#include <algorithm>

#include "platform/render/VqRenderCore.h"

namespace vq::render {

namespace {

double FixedToDouble(ASFixed f)
{
    return static_cast<double>(f) / 65536.0;
}

// Page space to the rectangle: the crop box's corner at the rectangle's
// corner, turned clockwise by quarter turns.
cairo_matrix_t PageMatrix(const ASFixedRect& box, int turns, int left, int top, int width, int height)
{
    const double x0 = FixedToDouble(std::min(box.left, box.right));
    const double x1 = FixedToDouble(std::max(box.left, box.right));
    const double y0 = FixedToDouble(std::min(box.bottom, box.top));
    const double y1 = FixedToDouble(std::max(box.bottom, box.top));
    const double cw = std::max(x1 - x0, 1e-3), ch = std::max(y1 - y0, 1e-3);
    const bool sideways = turns % 2 == 1;
    const double sx = width / (sideways ? ch : cw);
    const double sy = height / (sideways ? cw : ch);
    cairo_matrix_t m;
    switch (turns) {
    case 1:
        cairo_matrix_init(&m, 0, sy, sx, 0, left - y0 * sx, top - x0 * sy);
        break;
    case 2:
        cairo_matrix_init(&m, -sx, 0, 0, sy, left + x1 * sx, top - y0 * sy);
        break;
    case 3:
        cairo_matrix_init(&m, 0, -sy, -sx, 0, left + y1 * sx, top + x1 * sy);
        break;
    default:
        cairo_matrix_init(&m, sx, 0, 0, -sy, left - x0 * sx, top + y1 * sy);
        break;
    }
    return m;
}

}  // namespace

void DrawPage(cairo_t* cr, const VqRenderPage& page, int left, int top, int width, int height, int quarterTurns)
{
    const int turns = (((page.rotate / 90 + quarterTurns) % 4) + 4) % 4;
    const cairo_matrix_t m = PageMatrix(page.cropBox, turns, left, top, width, height);
    cairo_save(cr);
    cairo_transform(cr, &m);
    const ASFixedRect& b = page.cropBox;
    cairo_rectangle(cr, FixedToDouble(b.left), FixedToDouble(b.bottom), FixedToDouble(b.right - b.left),
                    FixedToDouble(b.top - b.bottom));
    cairo_clip(cr);
    cairo_restore(cr);
}

void DrawFormAt(cairo_t* cr, const VqRenderForm& form, const float m[6])
{
    cairo_save(cr);
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m[0], m[1], m[2], m[3], m[4], m[5]);
    cairo_transform(cr, &cm);
    cairo_restore(cr);
}

bool IsFormXObject(CosObj obj)
{
    if (vq::hft::VqCosObjGetType(obj) != CosStream)
        return false;
    const CosObj dict = vq::hft::VqCosStreamDict(obj);
    const CosObj subtype = vq::hft::VqCosDictGet(dict, vq::hft::VqASAtomFromString("Subtype"));
    return vq::hft::VqCosObjGetType(subtype) == CosName &&
           vq::hft::VqCosNameValue(subtype) == vq::hft::VqASAtomFromString("Form");
}

void ReleaseFontCache() {}

}  // namespace vq::render
