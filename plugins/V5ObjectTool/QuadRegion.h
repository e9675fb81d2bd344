#pragma once
// The region of a list of character quads on the view: each quad turned
// from page space into device pixels as a polygon (top-left, top-right,
// bottom-right, bottom-left), their union the region. The view inverts it
// once (ReservedHFT 20), however neighbouring glyph quads overlap.

#include <vector>

#include "core/hft/VqTypes.h"

namespace v5objtool {

class QuadRegion {
public:
    // Eight values a quad: four device points in order around it.
    const std::vector<ASInt32>& Points() const { return mPoints; }
    ASInt32 QuadCount() const { return static_cast<ASInt32>(mPoints.size() / 8); }
    bool Empty() const { return mPoints.empty(); }
    // Whether a device point lies in the union; each quad is filled
    // alternately, as the view fills it.
    bool Contains(double x, double y) const;
    void AddQuad(const ASInt32 (&corners)[8]);
    bool operator==(const QuadRegion&) const = default;

private:
    std::vector<ASInt32> mPoints;
};

// Page to device through the view (tests hand in their own).
using PagePointToDevice = void (*)(AVPageView view, const ASFixedPoint* point, ASInt32* x, ASInt32* y);

// The region of quads (page space, corners as the content layer gives them:
// top-left, top-right, bottom-left, bottom-right) on the view.
QuadRegion RgnFromQuadList(AVPageView view, const std::vector<ASFixedQuad>& quads,
                           PagePointToDevice toDevice = nullptr);

// Shows or takes away the region on the view, as an overlay inverted once.
void ToggleQuadRegion(AVPageView view, const QuadRegion& region);

}  // namespace v5objtool
