/*
 * Remembers slow painting results, keyed by document and object number, and decides whether an ICC
 * profile is exactly sRGB. Transforms and profile verdicts are computed on a miss and kept even
 * when they fail; spaces and masks are stored by the caller after a find returned null. The maps
 * of spaces, transforms and verdicts are emptied as a whole at their limit, while masks leave one
 * by one, the least recently used first. Nothing here locks, and even FindMask changes the shared
 * state, because it reorders the list.
 */
#include "render/paint/VqPaintCache.h"


#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "render/paint/VqPaintCos.h"
#include "render/paint/VqPaintLibraries.h"

namespace vr {

namespace {

constexpr std::size_t kMaxKeptSpaces = 512;
// Applies separately to the transforms and to the sRGB verdicts.
constexpr std::size_t kMaxKeptTransforms = 64;
constexpr std::size_t kMaxProfileBytes = 32u << 20;
constexpr int kMaxScratchUses = 1024;

using Key = std::pair<CosDoc, ASUns32>;

// Indirect objects by their object number; the callers keep no direct ones.
Key KeyOf(CosObj obj) { return {obj.doc, ObjectNumber(obj)}; }

// ICC numbers are big-endian: the bytes 00 02 66 66 read as 0x26666. The first byte is widened to
// unsigned before its shift, since a value of 0x80 or more would not fit a signed int.
std::uint32_t IccU32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
std::uint16_t IccU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
bool IccSig(const std::uint8_t* p, const char* sig) { return std::memcmp(p, sig, 4) == 0; }

// The sRGB transfer function, encoded value to linear.
double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// The tag `sig` of a profile whose tag table has been checked, or null.
const std::uint8_t* IccTag(const std::uint8_t* bytes, std::uint32_t count, const char* sig, std::uint32_t* size)
{
    // Entries of 12 bytes (signature, offset, size) follow the 128-byte header and the 4-byte
    // count. Offsets are not checked here, so the caller must have compared each one with the
    // profile's size.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes + 132 + 12 * i;
        if (IccSig(entry, sig)) {
            *size = IccU32(entry + 8);
            return bytes + IccU32(entry + 4);
        }
    }
    return nullptr;
}

bool IsSrgbCurve(const std::uint8_t* tag, std::uint32_t size)
{
    if (size >= 12 && IccSig(tag, "curv")) {
        const std::uint32_t n = IccU32(tag + 8);
        // A count of 0 or 1 means an identity or a plain gamma in a 'curv' tag, not samples, and 1
        // would also make the divisor n - 1 below zero. The upper bound keeps the loop inside the
        // tag.
        if (n < 2 || n > (size - 12) / 2)
            return false;
        // Each sample must equal the rounded curve value. With n = 3 the middle one stands for
        // 0.5, whose linear value is about 0.21404, so it must be 14027.
        for (std::uint32_t i = 0; i < n; ++i)
            if (IccU16(tag + 12 + 2 * i) != std::lround(65535 * SrgbToLinear(double(i) / (n - 1))))
                return false;
        return true;
    }
    // Function type 3 with gamma 2.4, a, b, c and d as s15.16 numbers.
    static const std::uint32_t kParameters[5] = {0x26666, 0xf2a7, 0x0d59, 0x13d0, 0x0a5b};
    // The 32 bytes are a 12-byte head and five 4-byte parameters. The first, 0x26666 / 65536, is
    // 2.4 to the precision of s15.16.
    if (size < 32 || !IccSig(tag, "para") || IccU16(tag + 8) != 3)
        return false;
    for (int i = 0; i < 5; ++i)
        if (IccU32(tag + 12 + 4 * i) != kParameters[i])
            return false;
    return true;
}

}  // namespace

bool IsSrgbProfile(const std::uint8_t* bytes, std::size_t size)
{
    // The length test comes first because the reads after it reach up to byte 131. A buffer longer
    // than the size the profile declares is accepted.
    if (size < 132 || IccU32(bytes) > size || !IccSig(bytes + 36, "acsp") || !IccSig(bytes + 16, "RGB ") ||
        !IccSig(bytes + 20, "XYZ "))
        return false;
    if (!IccSig(bytes + 12, "mntr") && !IccSig(bytes + 12, "scnr") && !IccSig(bytes + 12, "spac"))
        return false;
    const std::uint32_t count = IccU32(bytes + 128);
    // Dividing the room left avoids overflow in 12 * count: a 3144-byte profile has room for at
    // most (3144 - 132) / 12 = 251 entries.
    if (count > (size - 132) / 12)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes + 132 + 12 * i;
        // Summed in 64 bits, as an offset of 0xfffffff0 with a size of 0x20 would wrap to 0x10 in
        // 32 bits and pass the test. IccTag relies on this check of the whole table.
        const std::uint64_t end = std::uint64_t(IccU32(entry + 4)) + IccU32(entry + 8);
        if (end > size)
            return false;
        // Table-based transforms come before the colorants.
        for (const char* table : {"A2B0", "A2B1", "A2B2", "D2B0", "D2B1", "D2B2"})
            if (IccSig(entry, table))
                return false;
    }
    // wtpt, rXYZ, gXYZ, bXYZ as s15.16 numbers, in LittleCMS's encoding and
    // in that of sRGB IEC61966-2.1 profiles.
    static const std::uint32_t kEncodings[2][4][3] = {
        {{0xf6d6, 0x10000, 0xd32d}, {0x6fa0, 0x38f5, 0x0390}, {0x6297, 0xb787, 0x18d9}, {0x249f, 0x0f84, 0xb6c3}},
        {{0xf351, 0x10000, 0x116cc}, {0x6fa2, 0x38f5, 0x0390}, {0x6299, 0xb785, 0x18da}, {0x24a0, 0x0f84, 0xb6cf}},
    };
    static const char* const kXyzTags[4] = {"wtpt", "rXYZ", "gXYZ", "bXYZ"};
    bool matched = false;
    // All four tags must match within one encoding; a white point from one set with colorants from
    // the other is refused.
    for (const auto& encoding : kEncodings) {
        bool same = true;
        for (int t = 0; t < 4 && same; ++t) {
            std::uint32_t tagSize = 0;
            const std::uint8_t* tag = IccTag(bytes, count, kXyzTags[t], &tagSize);
            // An XYZ tag holds 8 bytes of head and three 4-byte numbers, hence 20.
            same = tag && tagSize >= 20 && IccSig(tag, "XYZ ");
            for (int k = 0; k < 3 && same; ++k)
                same = IccU32(tag + 8 + 4 * k) == encoding[t][k];
        }
        matched = matched || same;
    }
    if (!matched)
        return false;
    for (const char* sig : {"rTRC", "gTRC", "bTRC"}) {
        std::uint32_t tagSize = 0;
        const std::uint8_t* tag = IccTag(bytes, count, sig, &tagSize);
        if (!tag || !IsSrgbCurve(tag, tagSize))
            return false;
    }
    return true;
}


struct PaintCache::Impl {
    std::map<Key, ColorSpacePtr> spaces;
    // A profile LittleCMS refused is kept as null so it is not parsed again.
    std::map<std::pair<Key, int>, std::shared_ptr<void>> transforms;
    std::map<Key, bool> outputProfiles;
    CosDoc scratch = nullptr;
    int scratchUses = 0;
    // Masks, most recently used first.
    std::list<std::pair<MaskKey, std::shared_ptr<const Mask>>> masks;
    // Points into the list above. List iterators survive splicing and the removal of other nodes,
    // so an entry changes only when its own mask is added or evicted.
    std::map<MaskKey, decltype(masks)::iterator> maskIndex;
    // The sum of values.size() over the list; adding and evicting must both update it, or the
    // budget drifts.
    std::size_t maskBytes = 0;
};

// All five fields take part, so one mask drawn at two sizes has two entries.
bool PaintCache::MaskKey::operator<(const MaskKey& o) const
{
    return std::tie(doc, id, length, targetWidth, targetHeight) <
           std::tie(o.doc, o.id, o.length, o.targetWidth, o.targetHeight);
}

std::shared_ptr<const PaintCache::Mask> PaintCache::FindMask(const MaskKey& key)
{
    const auto it = impl_->maskIndex.find(key);
    if (it == impl_->maskIndex.end())
        return nullptr;
    // Moves the node to the front without copying it, which leaves the iterator in the index
    // valid.
    impl_->masks.splice(impl_->masks.begin(), impl_->masks, it->second);
    return it->second->second;
}

void PaintCache::KeepMask(const MaskKey& key, std::shared_ptr<const Mask> mask)
{
    const std::size_t bytes = mask->values.size();
    // A key already present keeps its first mask, and its place in the order does not change.
    if (bytes > kMaskBudget || impl_->maskIndex.count(key))
        return;
    // With 30 MiB kept and 5 MiB to add, masks leave from the back until at most 27 MiB remain. An
    // evicted mask lives on while a caller still holds its pointer.
    while (impl_->maskBytes + bytes > kMaskBudget && !impl_->masks.empty()) {
        impl_->maskBytes -= impl_->masks.back().second->values.size();
        // The index entry goes first, since its key is read from the node that pop_back destroys.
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

// A CVqException leaving a destructor would end the program, so one from closing the document is
// dropped.
PaintCache::~PaintCache()
{
    if (impl_->scratch) {
        try {
            vq::hft::VqCosDocClose(impl_->scratch);
        } catch (const CVqException&) {
        }
    }
}

// The call that creates the document is not counted, so one document serves 1 + 1024 calls and the
// next call replaces it. That closes the old one, so objects made in it must not be held across
// calls.
CosDoc PaintCache::ScratchDoc()
{
    // Destroying a temporary stream leaves its dictionary's objects behind:
    // a fresh document now and then keeps the scratch store small.
    if (impl_->scratch && ++impl_->scratchUses > kMaxScratchUses) {
        try {
            vq::hft::VqCosDocClose(impl_->scratch);
        } catch (const CVqException&) {
        }
        // Cleared even when closing failed, so that a new document is made below.
        impl_->scratch = nullptr;
    }
    if (!impl_->scratch) {
        impl_->scratchUses = 0;
        try {
            impl_->scratch = vq::hft::VqCosDocCreate(0);
        } catch (const CVqException&) {
            // Null is returned this time, and the next call tries to create the document again.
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

bool PaintCache::IsOutputProfile(CosObj profile)
{
    const Key key = KeyOf(profile);
    if (const auto it = impl_->outputProfiles.find(key); it != impl_->outputProfiles.end())
        return it->second;
    if (impl_->outputProfiles.size() >= kMaxKeptTransforms)
        impl_->outputProfiles.clear();
    std::vector<std::uint8_t> bytes;
    std::string error;
    const bool same = ReadStream(profile, true, kMaxProfileBytes, &bytes, &error) &&
                      IsSrgbProfile(bytes.data(), bytes.size());
    // An unreadable stream is remembered as false too, so it is not read again until the map is
    // emptied.
    impl_->outputProfiles[key] = same;
    return same;
}

std::shared_ptr<void> PaintCache::Transform(CosObj profile, int components, bool eight)
{
    // Byte transforms add 8 to the component count: RGB is 3 as floats and 11 as bytes. The usable
    // counts 1, 3 and 4 therefore never share a key.
    const auto key = std::make_pair(KeyOf(profile), components + (eight ? 8 : 0));
    if (const auto it = impl_->transforms.find(key); it != impl_->transforms.end())
        return it->second;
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
            // Stays 0 when the profile's colour space and the component count disagree, or for Lab
            // bytes; no transform is then made and null is kept.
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
                // A LittleCMS transform does not need its profiles once it is created, so both are
                // closed here and only the transform is kept.
                cms->closeProfile(srgb);
                // The deleter runs when the last holder lets go, which may be long after the map
                // was emptied.
                if (t)
                    made = std::shared_ptr<void>(t, [](void* p) { Lcms()->deleteTransform(static_cast<cmsHTRANSFORM>(p)); });
            }
            cms->closeProfile(in);
        }
    }
    // Stored on failure as well, including when the library is missing or the stream cannot be
    // read.
    impl_->transforms[key] = made;
    return made;
}

}  // namespace vr
