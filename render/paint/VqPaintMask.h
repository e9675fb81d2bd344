#pragma once
// Soft masks from rendered transparency groups: luminosity (over the
// backdrop colour BC) or alpha, through the transfer function TR.

#include <cairo.h>

#include "render/paint/VqPaintColorSpace.h"
#include "render/paint/VqPaintFunction.h"

namespace vr {

// An A8 surface of `group`'s size (ARGB32, premultiplied): the luminosity of
// the group composited over `backdrop`, mapped through `transfer` when
// given. Null when the surface cannot be made.
cairo_surface_t* LuminosityMask(cairo_surface_t* group, const Rgb& backdrop, const Function* transfer);
// An A8 surface of the group's alpha mapped through `transfer`.
cairo_surface_t* AlphaMask(cairo_surface_t* group, const Function* transfer);

}  // namespace vr
