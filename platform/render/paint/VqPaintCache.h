#pragma once
// What the paint components keep per renderer document: loaded colour
// spaces of indirect objects and LittleCMS transforms of ICC profiles. Both
// bounded; dropped whole when full.

#include <memory>

#include "core/hft/VqCosTypes.h"
#include "platform/render/paint/VqPaintColorSpace.h"

namespace vr {

class PaintCache {
public:
    PaintCache();
    ~PaintCache();
    PaintCache(const PaintCache&) = delete;
    PaintCache& operator=(const PaintCache&) = delete;

    // A space loaded before from the indirect object `obj`, or null.
    ColorSpacePtr FindSpace(CosObj obj) const;
    void KeepSpace(CosObj obj, ColorSpacePtr space);

    // The transform to 8-bit sRGB of the ICC profile held by the stream
    // `profile` with `components` float inputs (an opaque cmsHTRANSFORM), or
    // null when LittleCMS cannot use the profile.
    std::shared_ptr<void> IccTransform(CosObj profile, int components);

    // A document of the cache's own for temporary streams (filters applied
    // to bytes that are no stream of the file), or null. What a caller
    // makes in it lasts until its next call.
    CosDoc ScratchDoc();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vr
