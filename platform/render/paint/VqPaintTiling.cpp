/*
 * Renders one step of a PDF tiling pattern into an image cell and wraps it as a repeating cairo
 * pattern. The dictionary's BBox and steps are checked first, then the caller's callback draws the
 * cell, once for every neighbouring copy that reaches into it. An uncoloured pattern's cell is
 * recoloured afterwards. Last comes the matrix from the caller's space to cell pixels, which must
 * agree with the scale the cell was drawn at. The error returns give null and set the error text.
 */
#include "platform/render/paint/VqPaintTiling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/hft/CVqException.h"
#include "platform/render/paint/VqPaintCos.h"

namespace vr {

namespace {

int TileSide(double v)
{
    if (!std::isfinite(v))
        return kMaxTileSide;
    return static_cast<int>(std::clamp(std::round(v), 1.0, static_cast<double>(kMaxTileSide)));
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
        // The corners may come in either order: [10 20 0 0] becomes 0..10 by 0..20.
        const double bx0 = std::min(box[0], box[2]), by0 = std::min(box[1], box[3]);
        const double bx1 = std::max(box[0], box[2]), by1 = std::max(box[1], box[3]);
        const double xs = std::fabs(NumberOr(Get(in.pattern, "XStep"), 0));
        const double ys = std::fabs(NumberOr(Get(in.pattern, "YStep"), 0));
        // The negated comparisons also refuse NaN, which a plain <= would let through.
        if (!(xs > 0) || !(ys > 0) || !std::isfinite(xs) || !std::isfinite(ys) || !(bx1 > bx0) || !(by1 > by0)) {
            *error = "tiling pattern with an empty BBox or step";
            return nullptr;
        }
        const bool uncoloured = IntOr(Get(in.pattern, "PaintType"), 1) == 2;
        const cairo_matrix_t& m = in.patternToDevice;
        // One step of the pattern in device pixels, within the bound.
        const int pw = TileSide(xs * std::hypot(m.xx, m.yx));
        // hypot measures a transformed unit axis, so rotation does not alter the cell's size: a
        // step of 10 at scale 2 gives 20 pixels.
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
        // With too many copies just the cell itself is drawn, and what neighbours would add is
        // lost.
        const bool copies = (2 * ni + 1) * (2 * nj + 1) <= kMaxTileCopies;
        cairo_t* cr = cairo_create(cell);
        bool drawn = false;
        for (int j = copies ? -nj : 0; j <= (copies ? nj : 0); ++j) {
            for (int i = copies ? -ni : 0; i <= (copies ? ni : 0); ++i) {
                const double ox = bx0 + i * xs, oy = by0 + j * ys;
                // Skips copies outside the tile. With a BBox of 0..15 and a step of 10, copy -1
                // covers -10..5 and is drawn, while copy 1 starts at 10 and is not.
                if (ox >= bx0 + xs || ox + (bx1 - bx0) <= bx0 || oy >= by0 + ys || oy + (by1 - by0) <= by0)
                    continue;
                cairo_save(cr);
                // Scaling by the rounded size makes one step fill the cell exactly, so repeats
                // meet without a gap.
                cairo_scale(cr, pw / xs, ph / ys);
                cairo_translate(cr, -bx0 + i * xs, -by0 + j * ys);
                cairo_rectangle(cr, bx0, by0, bx1 - bx0, by1 - by0);
                cairo_clip(cr);
                // draw stands first so that an earlier success does not short-circuit it.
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
        if (uncoloured) {
            // Only coverage counts: the colour paints through the cell.
            cairo_surface_t* tinted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
            cairo_t* t = cairo_create(tinted);
            cairo_set_source_rgb(t, in.colour.r, in.colour.g, in.colour.b);
            cairo_mask_surface(t, cell, 0, 0);
            cairo_destroy(t);
            cairo_surface_destroy(cell);
            cell = tinted;
        }
        cairo_pattern_t* p = cairo_pattern_create_for_surface(cell);
        // The pattern holds its own reference to the cell.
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
        // cairo applies the first factor first: inverse, then toCell.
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
