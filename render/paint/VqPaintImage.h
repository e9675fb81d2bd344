#pragma once
// Image XObjects and inline images decoded into cairo surfaces: ARGB32
// (premultiplied, masks and soft masks applied) or A8 for stencil masks.
// The core's filters decode through its stream reading; JPX, JBIG2 and
// RunLength (and every filter of an inline image) decode here.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/hft/VqCosTypes.h"

namespace vr {

class PaintCache;

// Bounds: larger images are decoded at a reduced size (every n-th sample),
// and one whose decoded data would pass kMaxImageSourceBytes is refused.
constexpr long kMaxImagePixels = 1L << 25;
constexpr int kMaxImageSide = 32767;  // cairo's limit per side
constexpr long long kMaxImageSourceBytes = 1LL << 29;

struct ImageInput {
    // An image XObject: its stream. An inline image: null.
    CosObj stream{};
    // An inline image: its dictionary (abbreviated keys and names allowed)
    // and its still encoded data.
    CosObj inlineDict{};
    const std::uint8_t* inlineData = nullptr;
    std::size_t inlineSize = 0;
    // For a named colour space of an inline image.
    CosObj resources{};
    // The device pixels the image's width and height cover where it is
    // drawn; an image much larger is decoded at about that size, each
    // output sample the average of the samples it covers (0: full size).
    int targetWidth = 0, targetHeight = 0;
};

struct DecodedImage {
    cairo_surface_t* surface = nullptr;  // owned by the caller once decoded
    bool stencil = false;                // A8: paint the fill colour through it
    bool interpolate = false;            // the Interpolate flag
    int width = 0, height = 0;           // the surface's size (reduced when huge)
    int sourceWidth = 0, sourceHeight = 0;
};

// Decodes the image; false with `error` when the image cannot be drawn
// (the caller goes on with the rest of the page). A surface's pixel (0,0) is
// the image's first sample: the top left corner of the unit square.
bool DecodeImage(PaintCache& cache, const ImageInput& in, DecodedImage* out, std::string* error);

// Paints a decoded image into the unit square of `cr`'s user space (the CTM
// being the image matrix): sample (0,0) at the square's top left. A
// stencil paints the context's current source through the mask.
void PaintImage(cairo_t* cr, const DecodedImage& image);

}  // namespace vr
