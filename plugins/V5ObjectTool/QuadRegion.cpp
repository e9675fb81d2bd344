/*
 * Collects character quads as device-pixel polygons in one flat list, which serves both for hit
 * tests and for inverting the selection on the view. The quads stay separate in the list; a point
 * belongs to the region as soon as one of them holds it.
 */
#include "plugins/V5ObjectTool/QuadRegion.h"

#include "core/hft/VqHFTCall.h"

namespace v5objtool {

namespace {

void ViewPointToDevice(AVPageView view, const ASFixedPoint* point, ASInt32* x, ASInt32* y)
{
    vq::hft::VqAVPageViewPointToDevice(view, point, x, y);
}

// Crossings of a ray to the right of (x, y) with the polygon's edges.
bool InsideAlternate(const ASInt32* p, int count, double x, double y)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const double xi = p[2 * i], yi = p[2 * i + 1];
        const double xj = p[2 * j], yj = p[2 * j + 1];
        // The half-open test skips horizontal edges, so the division never sees yj equal to yi,
        // and a vertex level with y is not counted twice.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

}  // namespace

bool QuadRegion::Contains(double x, double y) const
{
    for (std::size_t i = 0; i + 8 <= mPoints.size(); i += 8)
        if (InsideAlternate(mPoints.data() + i, 4, x, y))
            return true;
    return false;
}

void QuadRegion::AddQuad(const ASInt32 (&corners)[8]) { mPoints.insert(mPoints.end(), corners, corners + 8); }

QuadRegion RgnFromQuadList(AVPageView view, const std::vector<ASFixedQuad>& quads, PagePointToDevice toDevice)
{
    if (!toDevice)
        toDevice = &ViewPointToDevice;
    QuadRegion region;
    for (const ASFixedQuad& q : quads) {
        // The corners go round the quad; in the stored order, bottom-left before bottom-right, the
        // polygon would cross itself.
        const ASFixedPoint around[] = {q.tl, q.tr, q.br, q.bl};
        ASInt32 corners[8] = {};
        for (int k = 0; k < 4; ++k)
            toDevice(view, &around[k], &corners[2 * k], &corners[2 * k + 1]);
        region.AddQuad(corners);
    }
    return region;
}

// Inverting is its own undo, so the region that was shown must be passed again to take it away.
void ToggleQuadRegion(AVPageView view, const QuadRegion& region)
{
    if (view && !region.Empty())
        vq::hft::VqAVPageViewToggleInvertedQuads(view, region.Points().data(), region.QuadCount());
}

}  // namespace v5objtool
