#pragma once
// Decoded 8-bit pixels as an image XObject under Flate. A picture whose
// pixels are all grey is written as a grey image. A picture with
// transparency keeps it as a soft mask (SMask) of its alpha, so that what
// lies under a clear pixel shows through; one whose pixels are all opaque
// gets no mask.

#include <string>

#include "core/hft/VqCosTypes.h"

namespace ZURID_NS {

struct BPPixels {
    ASInt32 width = 0;
    ASInt32 height = 0;
    // 1 (grey) or 3 (RGB) samples a pixel, rows from the top.
    ASInt32 components = 3;
    std::string samples;
    // One byte a pixel (0 clear, 255 opaque), or empty for an opaque picture.
    std::string alpha;
};

// A new indirect image XObject of doc. The pixels are consumed (the samples
// may be reduced to grey in place). Raises CVqException when a size does not
// match or the core refuses a stream.
CosObj BPImageXObjectFromPixels(CosDoc doc, BPPixels& pixels);

}  // namespace ZURID_NS
