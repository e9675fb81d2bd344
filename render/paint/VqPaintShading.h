#pragma once
// Shadings as cairo patterns: function-based ones as a sampled image,
// axial and radial ones as cairo gradients, triangle meshes and patches as
// cairo mesh patterns. Patterns are in shading space: the caller sets the
// context's matrix to shading space (the CTM for `sh`, the pattern matrix
// times the default space for a shading pattern) when it calls
// cairo_set_source, since cairo locks a source to the user space of then.

#include <cairo.h>

#include <string>

#include "core/hft/VqCosTypes.h"
#include "render/paint/VqPaintColorSpace.h"

namespace vr {

class PaintCache;

constexpr long kMaxShadingPatches = 1L << 17;      // triangles or patches of a mesh
constexpr long long kMaxShadingDataBytes = 1LL << 26;
constexpr int kMaxShadingRaster = 1024;            // side of a sampled type 1 shading

struct ShadingPaint {
    cairo_pattern_t* pattern = nullptr;  // owned by the caller
    bool hasBackground = false;          // Background: paint it first, for shading patterns only
    Rgb background;
    bool hasBBox = false;                // BBox in shading space: clip to it
    double bbox[4] = {0, 0, 0, 0};
    bool antiAlias = false;
};

// `shading` is a shading dictionary or stream. `shadingToDevice` maps
// shading space to device pixels; it chooses the sampling density of type 1
// shadings. False with `error` when the shading cannot be drawn.
bool MakeShading(PaintCache& cache, CosObj shading, CosObj resources, const cairo_matrix_t& shadingToDevice,
                 ShadingPaint* out, std::string* error);

// The `sh` operator: the shading painted over the current clip, `cr`'s user
// space being shading space, within its BBox and without its Background.
void PaintShading(cairo_t* cr, const ShadingPaint& shading);

}  // namespace vr
