#include "render/paint/VqPaintTiling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/hft/CVqException.h"
#include "render/paint/VqPaintCos.h"

namespace vr {

namespace {

int TileSide(double v)
{
    if (!std::isfinite(v))
        return kMaxTileSide;
    return static_cast<int>(std::clamp(std::round(v), 1.0, static_cast<double>(kMaxTileSide)));
}

// An uncoloured pattern's drawing: only coverage counts, the colour paints
// through it. Takes the surface.
cairo_surface_t* Tinted(cairo_surface_t* cell, const Rgb& colour)
{
    cairo_surface_t* tinted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(cell),
                                                         cairo_image_surface_get_height(cell));
    cairo_t* t = cairo_create(tinted);
    cairo_set_source_rgb(t, colour.r, colour.g, colour.b);
    cairo_mask_surface(t, cell, 0, 0);
    cairo_destroy(t);
    cairo_surface_destroy(cell);
    return tinted;
}

// A step wider or taller on the device than a cell may be shows few copies
// in the painted area: they are drawn there one by one at full resolution
// rather than into a cell drawn coarser. Null, with `error` empty, when the
// steps fit a cell or the area is unknown or needs too many copies.
cairo_pattern_t* CopiesOverArea(const TilingInput& in, double bx0, double by0, double bx1, double by1, double xs,
                                double ys, bool uncoloured, DrawCellProc draw, void* client, std::string* error)
{
    const cairo_matrix_t& m = in.patternToDevice;
    const double stepX = xs * std::hypot(m.xx, m.yx), stepY = ys * std::hypot(m.xy, m.yy);
    if (!in.hasArea || (stepX <= kMaxTileSide && stepY <= kMaxTileSide))
        return nullptr;
    const double ax = std::floor(in.area[0]), ay = std::floor(in.area[1]);
    const double aw = std::ceil(in.area[0] + in.area[2]) - ax, ah = std::ceil(in.area[1] + in.area[3]) - ay;
    if (!(aw >= 1 && ah >= 1 && aw <= kMaxAreaSide && ah <= kMaxAreaSide) || !std::isfinite(ax) || !std::isfinite(ay))
        return nullptr;
    // The area's corners in pattern space give the copies that reach it.
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    double px0 = INFINITY, py0 = INFINITY, px1 = -INFINITY, py1 = -INFINITY;
    for (const auto& [cx, cy] : {std::pair{ax, ay}, {ax + aw, ay}, {ax, ay + ah}, {ax + aw, ay + ah}}) {
        double x = cx, y = cy;
        cairo_matrix_transform_point(&inverse, &x, &y);
        px0 = std::min(px0, x), px1 = std::max(px1, x), py0 = std::min(py0, y), py1 = std::max(py1, y);
    }
    const double i0 = std::floor((px0 - bx1) / xs), i1 = std::ceil((px1 - bx0) / xs);
    const double j0 = std::floor((py0 - by1) / ys), j1 = std::ceil((py1 - by0) / ys);
    if (!(std::isfinite(i0) && std::isfinite(i1) && std::isfinite(j0) && std::isfinite(j1)) ||
        (i1 - i0 + 1) * (j1 - j0 + 1) > kMaxAreaCopies)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(aw), static_cast<int>(ah));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        *error = "no memory for the pattern";
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    for (double j = j0; j <= j1; ++j)
        for (double i = i0; i <= i1; ++i) {
            cairo_save(cr);
            cairo_translate(cr, -ax, -ay);
            cairo_transform(cr, &m);
            cairo_translate(cr, i * xs, j * ys);
            cairo_rectangle(cr, bx0, by0, bx1 - bx0, by1 - by0);
            cairo_clip(cr);
            double cx0, cy0, cx1, cy1;
            cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
            if (cx1 > cx0 && cy1 > cy0)
                draw(cr, client);
            cairo_restore(cr);
        }
    cairo_destroy(cr);
    if (uncoloured)
        surface = Tinted(surface, in.colour);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
    cairo_surface_destroy(surface);
    // Device space to the area's pixels; nothing repeats beyond it.
    cairo_matrix_t toArea;
    cairo_matrix_init_translate(&toArea, -ax, -ay);
    cairo_pattern_set_matrix(p, &toArea);
    return p;
}

}  // namespace

cairo_pattern_t* MakeTilingPattern(const TilingInput& in, DrawCellProc draw, void* client, std::string* error)
{
    try {
        std::vector<double> box;
        if (!Numbers(Get(in.pattern, "BBox"), &box, 4) || box.size() != 4) {
            *error = "tiling pattern without a BBox";
            return nullptr;
        }
        const double bx0 = std::min(box[0], box[2]), by0 = std::min(box[1], box[3]);
        const double bx1 = std::max(box[0], box[2]), by1 = std::max(box[1], box[3]);
        const double xs = std::fabs(NumberOr(Get(in.pattern, "XStep"), 0));
        const double ys = std::fabs(NumberOr(Get(in.pattern, "YStep"), 0));
        if (!(xs > 0) || !(ys > 0) || !std::isfinite(xs) || !std::isfinite(ys) || !(bx1 > bx0) || !(by1 > by0)) {
            *error = "tiling pattern with an empty BBox or step";
            return nullptr;
        }
        const bool uncoloured = IntOr(Get(in.pattern, "PaintType"), 1) == 2;
        const cairo_matrix_t& m = in.patternToDevice;
        if (cairo_pattern_t* p = CopiesOverArea(in, bx0, by0, bx1, by1, xs, ys, uncoloured, draw, client, error))
            return p;
        if (!error->empty())
            return nullptr;
        // One step of the pattern in device pixels, within the bound.
        const int pw = TileSide(xs * std::hypot(m.xx, m.yx));
        const int ph = TileSide(ys * std::hypot(m.xy, m.yy));
        cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        if (cairo_surface_status(cell) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(cell);
            *error = "no memory for the pattern cell";
            return nullptr;
        }
        // Copies of the cell whose BBox reaches into the tile: a BBox wider
        // than a step draws into the neighbours' tiles as well.
        const int ni = static_cast<int>(std::min(64.0, std::ceil((bx1 - bx0) / xs)));
        const int nj = static_cast<int>(std::min(64.0, std::ceil((by1 - by0) / ys)));
        const bool copies = (2 * ni + 1) * (2 * nj + 1) <= kMaxTileCopies;
        cairo_t* cr = cairo_create(cell);
        bool drawn = false;
        for (int j = copies ? -nj : 0; j <= (copies ? nj : 0); ++j) {
            for (int i = copies ? -ni : 0; i <= (copies ? ni : 0); ++i) {
                const double ox = bx0 + i * xs, oy = by0 + j * ys;
                if (ox >= bx0 + xs || ox + (bx1 - bx0) <= bx0 || oy >= by0 + ys || oy + (by1 - by0) <= by0)
                    continue;
                cairo_save(cr);
                cairo_scale(cr, pw / xs, ph / ys);
                cairo_translate(cr, -bx0 + i * xs, -by0 + j * ys);
                cairo_rectangle(cr, bx0, by0, bx1 - bx0, by1 - by0);
                cairo_clip(cr);
                drawn = draw(cr, client) || drawn;
                cairo_restore(cr);
            }
        }
        cairo_destroy(cr);
        if (!drawn) {
            cairo_surface_destroy(cell);
            *error = "pattern cell could not be drawn";
            return nullptr;
        }
        if (uncoloured)
            cell = Tinted(cell, in.colour);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(cell);
        cairo_surface_destroy(cell);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        // The caller's space to pattern space, then to the cell's pixels.
        cairo_matrix_t inverse = m, toCell, full;
        if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
            cairo_pattern_destroy(p);
            *error = "tiling pattern with a singular matrix";
            return nullptr;
        }
        cairo_matrix_init(&toCell, pw / xs, 0, 0, ph / ys, -bx0 * pw / xs, -by0 * ph / ys);
        cairo_matrix_multiply(&full, &inverse, &toCell);
        cairo_pattern_set_matrix(p, &full);
        // A pattern in error would put the caller's context in error for good.
        if (cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS) {
            cairo_pattern_destroy(p);
            *error = "tiling pattern with an unusable matrix";
            return nullptr;
        }
        return p;
    } catch (const CVqException&) {
        *error = LastCoreError();
    } catch (const std::bad_alloc&) {
        *error = "no memory for the pattern";
    }
    return nullptr;
}

}  // namespace vr
