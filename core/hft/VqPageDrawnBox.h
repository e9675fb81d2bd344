#pragma once
// The box a page is drawn in: its crop box, or its media box when the crop
// box leaves no area (readers then show the whole page). The crop box the
// page reports stays as the file gives it; only drawing falls back.

#include "core/hft/VqHFTCall.h"

namespace vq {

inline bool BoxHasArea(const ASFixedRect& r) { return r.left != r.right && r.top != r.bottom; }

inline void PageDrawnBox(PDPage page, ASFixedRect* box)
{
    vq::hft::VqPDPageGetCropBox(page, box);
    if (!BoxHasArea(*box))
        vq::hft::VqPDPageGetMediaBox(page, box);
}

}  // namespace vq
