/*
 * Keeps what painting would otherwise build again: colour spaces, LittleCMS transforms, masks and
 * a scratch document. Spaces and transforms sit in maps keyed by document and object number, and a
 * full map is emptied as a whole. Masks leave one at a time, least recently used first, through a
 * list and an index that must change together. Callers look up and store spaces and masks
 * themselves, while Transform does the lookup, the building and the storing in one call.
 */
#include "platform/render/paint/VqPaintCache.h"


#include <list>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/render/paint/VqPaintCos.h"
#include "platform/render/paint/VqPaintLibraries.h"

namespace vr {

namespace {

constexpr std::size_t kMaxKeptSpaces = 512;
constexpr std::size_t kMaxKeptTransforms = 64;
constexpr std::size_t kMaxProfileBytes = 32u << 20;
constexpr int kMaxScratchUses = 1024;

using Key = std::pair<CosDoc, ASUns32>;

// Indirect objects by their object number; the callers keep no direct ones.
Key KeyOf(CosObj obj) { return {obj.doc, ObjectNumber(obj)}; }

}  // namespace

struct PaintCache::Impl {
    std::map<Key, ColorSpacePtr> spaces;
    // A profile LittleCMS refused is kept as null so it is not parsed again.
    std::map<std::pair<Key, int>, std::shared_ptr<void>> transforms;
    CosDoc scratch = nullptr;
    int scratchUses = 0;
    // Masks, most recently used first.
    std::list<std::pair<MaskKey, std::shared_ptr<const Mask>>> masks;
    // Iterators into masks, which a list keeps valid while other entries move or go. maskBytes is
    // the sum of values.size() over that list.
    std::map<MaskKey, decltype(masks)::iterator> maskIndex;
    std::size_t maskBytes = 0;
};

bool PaintCache::MaskKey::operator<(const MaskKey& o) const
{
    // The target size is part of the key, so one object kept at two sizes makes two entries.
    return std::tie(doc, id, length, targetWidth, targetHeight) <
           std::tie(o.doc, o.id, o.length, o.targetWidth, o.targetHeight);
}

std::shared_ptr<const PaintCache::Mask> PaintCache::FindMask(const MaskKey& key)
{
    const auto it = impl_->maskIndex.find(key);
    if (it == impl_->maskIndex.end())
        return nullptr;
    // splice moves the node to the front without copying it, so the iterator in maskIndex stays
    // valid.
    impl_->masks.splice(impl_->masks.begin(), impl_->masks, it->second);
    return it->second->second;
}

void PaintCache::KeepMask(const MaskKey& key, std::shared_ptr<const Mask> mask)
{
    const std::size_t bytes = mask->values.size();
    // A mask over the whole budget would push out all the others and still not fit. For a key
    // already present the old mask stays, with its place in the order unchanged.
    if (bytes > kMaskBudget || impl_->maskIndex.count(key))
        return;
    while (impl_->maskBytes + bytes > kMaskBudget && !impl_->masks.empty()) {
        impl_->maskBytes -= impl_->masks.back().second->values.size();
        // The key is read from the list node, so the index entry goes first.
        impl_->maskIndex.erase(impl_->masks.back().first);
        impl_->masks.pop_back();
    }
    impl_->masks.emplace_front(key, std::move(mask));
    impl_->maskIndex[key] = impl_->masks.begin();
    impl_->maskBytes += bytes;
}

std::size_t PaintCache::MaskBytes() const
{
    return impl_->maskBytes;
}

PaintCache::PaintCache() : impl_(std::make_unique<Impl>()) {}

PaintCache::~PaintCache()
{
    if (impl_->scratch) {
        // An exception leaving a destructor would end the program.
        try {
            vq::hft::VqCosDocClose(impl_->scratch);
        } catch (const CVqException&) {
        }
    }
}

CosDoc PaintCache::ScratchDoc()
{
    // Destroying a temporary stream leaves its dictionary's objects behind:
    // a fresh document now and then keeps the scratch store small.
    if (impl_->scratch && ++impl_->scratchUses > kMaxScratchUses) {
        // The call that creates a document sets the count to 0 and the next 1024 reuse it; the one
        // after that closes it and starts another.
        try {
            vq::hft::VqCosDocClose(impl_->scratch);
        } catch (const CVqException&) {
        }
        impl_->scratch = nullptr;
    }
    if (!impl_->scratch) {
        impl_->scratchUses = 0;
        try {
            impl_->scratch = vq::hft::VqCosDocCreate(0);
        } catch (const CVqException&) {
            // Left null, so the next call tries again.
            impl_->scratch = nullptr;
        }
    }
    return impl_->scratch;
}

ColorSpacePtr PaintCache::FindSpace(CosObj obj) const
{
    const auto it = impl_->spaces.find(KeyOf(obj));
    return it == impl_->spaces.end() ? nullptr : it->second;
}

void PaintCache::KeepSpace(CosObj obj, ColorSpacePtr space)
{
    if (impl_->spaces.size() >= kMaxKeptSpaces)
        impl_->spaces.clear();
    impl_->spaces[KeyOf(obj)] = std::move(space);
}

std::shared_ptr<void> PaintCache::IccTransform(CosObj profile, int components)
{
    return Transform(profile, components, false);
}

std::shared_ptr<void> PaintCache::IccByteTransform(CosObj profile, int components)
{
    return Transform(profile, components, true);
}

std::shared_ptr<void> PaintCache::Transform(CosObj profile, int components, bool eight)
{
    // Adding 8 keeps float and byte transforms of one profile apart: 3 components give 3 and 11.
    const auto key = std::make_pair(KeyOf(profile), components + (eight ? 8 : 0));
    if (const auto it = impl_->transforms.find(key); it != impl_->transforms.end())
        return it->second;
    // Drops only the cache's share; a transform a caller still holds stays alive.
    if (impl_->transforms.size() >= kMaxKeptTransforms)
        impl_->transforms.clear();
    std::shared_ptr<void> made;
    std::vector<std::uint8_t> bytes;
    std::string error;
    const LcmsApi* cms = Lcms();
    if (cms && ReadStream(profile, true, kMaxProfileBytes, &bytes, &error) && !bytes.empty()) {
        cmsHPROFILE in = cms->openProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (in) {
            const cmsColorSpaceSignature sig = cms->getColorSpace(in);
            // Stays 0 when the profile's colour space does not match components, and for Lab with
            // byte input; then no transform is made.
            cmsUInt32Number format = 0;
            if (sig == cmsSigGrayData && components == 1)
                format = eight ? TYPE_GRAY_8 : TYPE_GRAY_FLT;
            else if (sig == cmsSigRgbData && components == 3)
                format = eight ? TYPE_RGB_8 : TYPE_RGB_FLT;
            else if (sig == cmsSigCmykData && components == 4)
                format = eight ? TYPE_CMYK_8 : TYPE_CMYK_FLT;
            else if (sig == cmsSigLabData && components == 3 && !eight)
                format = TYPE_Lab_FLT;
            if (format) {
                cmsHPROFILE srgb = cms->createSrgbProfile();
                cmsHTRANSFORM t = cms->createTransform(in, format, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                                          cmsFLAGS_BLACKPOINTCOMPENSATION);
                // A finished transform no longer needs its profiles, so both are closed here.
                cms->closeProfile(srgb);
                if (t)
                    made = std::shared_ptr<void>(t, [](void* p) { Lcms()->deleteTransform(static_cast<cmsHTRANSFORM>(p)); });
            }
            cms->closeProfile(in);
        }
    }
    // Null is stored too, also after a failed read, so the lookup above tests for the entry and
    // not for the pointer.
    impl_->transforms[key] = made;
    return made;
}

}  // namespace vr
