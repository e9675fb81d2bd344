#pragma once
// Colour spaces of page content, loaded from a name or an array (named
// spaces through the resources' ColorSpace dictionary), converting their
// components to sRGB.

#include <cstdint>
#include <memory>
#include <string>

#include "core/hft/VqCosTypes.h"

namespace vr {

class PaintCache;

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0..1
};

enum class ColorFamily {
    DeviceGray,
    DeviceRGB,
    DeviceCMYK,
    CalGray,
    CalRGB,
    Lab,
    ICCBased,
    Indexed,
    Separation,
    DeviceN,
    Pattern
};

constexpr int kMaxColorComponents = 32;
constexpr int kMaxColorSpaceDepth = 8;

class ColorSpace {
public:
    virtual ~ColorSpace() = default;
    ColorFamily Family() const { return family_; }
    int Components() const { return components_; }
    // The initial colour a `cs` operator sets (Components() values).
    virtual void Initial(double* comps) const;
    // The default Decode range of component i for images of `bitsPerComponent`.
    virtual void DefaultDecode(int i, int bitsPerComponent, double* lo, double* hi) const;
    virtual Rgb ToRgb(const double* comps) const = 0;
    // `count` pixels of Components() values each to 8-bit RGB triples; spaces
    // with a whole-row path (ICC, device spaces) override it.
    virtual void RowToRgb(const float* comps, int count, std::uint8_t* rgb) const;
    // `count` pixels of Components() 8-bit samples each, read through the
    // Decode range [0 1], to 8-bit RGB triples as RowToRgb gives them;
    // false (nothing written) for a space with no such path.
    virtual bool Row8ToRgb(const std::uint8_t* samples, int count, std::uint8_t* rgb) const;
    // The underlying space of an uncoloured Pattern space (may be null), or
    // the base of an Indexed space.
    virtual const ColorSpace* Base() const { return nullptr; }
    // A Separation or DeviceN space whose colorants are all None: painting
    // in it leaves no marks.
    bool NoMarks() const { return noMarks_; }
    // About how many steps RowToRgb spends on a pixel (a tint transform's
    // cost), so that images can bound their work.
    long PixelCost() const { return pixelCost_; }

protected:
    ColorFamily family_ = ColorFamily::DeviceGray;
    int components_ = 1;
    bool noMarks_ = false;
    long pixelCost_ = 1;
};

using ColorSpacePtr = std::shared_ptr<const ColorSpace>;

// `obj` is a name (device families, Pattern, or a key of `resources`'
// ColorSpace dictionary) or an array. Null, with `error`, when it names
// nothing usable; an ICC profile that LittleCMS cannot use falls back to
// its Alternate (or the device space of its component count).
ColorSpacePtr LoadColorSpace(PaintCache& cache, CosObj obj, CosObj resources, std::string* error);
// The device space of `n` components (1, 3, 4), as images without a space use.
ColorSpacePtr DeviceSpace(int n);

std::uint8_t ToByte(double v);

}  // namespace vr
