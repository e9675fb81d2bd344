#pragma once
// What the paint components keep per renderer document: loaded colour
// spaces of indirect objects and LittleCMS transforms of ICC profiles. Both
// bounded; dropped whole when full.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/hft/VqCosTypes.h"
#include "render/paint/VqPaintColorSpace.h"

namespace vr {

// Whether an ICC profile is a matrix/curve RGB profile whose colorants and
// white are one of the two common encodings of sRGB (LittleCMS's own, the
// one sRGB IEC61966-2.1 profiles carry) exactly, and whose curves are the
// sRGB curve exactly (a table of its rounded samples or its parameters).
// Converting such samples to the sRGB the renderer draws into only adds
// rounding, so any other profile, however close, goes through LittleCMS.
bool IsSrgbProfile(const std::uint8_t* bytes, std::size_t size);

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
    // The same from 8-bit samples (gray, RGB, CMYK; null for Lab): LittleCMS
    // precomputes it, where a float transform evaluates the curves for each
    // sample, the most of a photograph's drawing.
    std::shared_ptr<void> IccByteTransform(CosObj profile, int components);
    // Whether the stream `profile` holds the sRGB profile pages are drawn
    // into (see IsSrgbProfile): its samples then stand as they are.
    bool IsOutputProfile(CosObj profile);

    // Soft masks of images decoded for a drawn size: what images sharing
    // one mask reuse. At most kMaskBudget bytes, the least recently used
    // going first; a mask larger than that is not kept.
    static constexpr std::size_t kMaskBudget = 32u << 20;
    struct MaskKey {
        CosDoc doc;
        ASUns32 id;
        ASInt32 length;  // a mask rewritten in place is decoded again
        int targetWidth, targetHeight;
        bool operator<(const MaskKey& o) const;
    };
    struct Mask {
        int width = 0, height = 0;
        std::vector<std::uint8_t> values;
    };
    std::shared_ptr<const Mask> FindMask(const MaskKey& key);
    void KeepMask(const MaskKey& key, std::shared_ptr<const Mask> mask);
    std::size_t MaskBytes() const;

    // A document of the cache's own for temporary streams (filters applied
    // to bytes that are no stream of the file), or null. What a caller
    // makes in it lasts until its next call.
    CosDoc ScratchDoc();

    struct Impl;

private:
    std::shared_ptr<void> Transform(CosObj profile, int components, bool eight);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vr
