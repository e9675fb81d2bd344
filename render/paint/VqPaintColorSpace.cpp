/*
 * Turns a page's colour space description into a ColorSpace object and converts that space's
 * components to sRGB. LoadColorSpace runs a Loader, which follows names, arrays and nested spaces
 * recursively until it reaches a space built on a profile, a calibration or one of the shared
 * device spaces. Indexed, Separation, DeviceN and Pattern spaces hold the space beneath them and
 * convert through it. A loaded space offers ToRgb for one colour, RowToRgb for float rows and, for
 * some spaces, Row8ToRgb for untouched 8-bit rows. Spaces are not changed after construction, so
 * one object can be shared through the cache and between other spaces.
 */
#include "render/paint/VqPaintColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "render/paint/VqPaintCache.h"
#include "render/paint/VqPaintCos.h"
#include "render/paint/VqPaintFunction.h"
#include "render/paint/VqPaintLibraries.h"

namespace vr {

// Rounds to the nearest of 256 levels after clamping to 0..1, so 0.5 gives 127.5 + 0.5 = 128. Rows
// can therefore pass components that are out of range.
std::uint8_t ToByte(double v)
{
    // Written as a negated test so that NaN also gives 0; converting NaN to an integer type would
    // be undefined.
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    return static_cast<std::uint8_t>(v * 255 + 0.5);
}

void ColorSpace::Initial(double* comps) const
{
    for (int i = 0; i < components_; ++i)
        comps[i] = 0;
}

void ColorSpace::DefaultDecode(int, int, double* lo, double* hi) const
{
    *lo = 0;
    *hi = 1;
}

// Fallback for spaces without a row path of their own: each pixel is widened to double and goes
// through the virtual ToRgb. It gives the same bytes as ToRgb followed by ToByte.
void ColorSpace::RowToRgb(const float* comps, int count, std::uint8_t* rgb) const
{
    // components_ must not exceed kMaxColorComponents, or the copy below runs past this array.
    double c[kMaxColorComponents];
    for (int p = 0; p < count; ++p) {
        for (int i = 0; i < components_; ++i)
            c[i] = comps[static_cast<std::size_t>(p) * components_ + i];
        const Rgb v = ToRgb(c);
        rgb[3 * p] = ToByte(v.r);
        rgb[3 * p + 1] = ToByte(v.g);
        rgb[3 * p + 2] = ToByte(v.b);
    }
}

bool ColorSpace::Row8ToRgb(const std::uint8_t*, int, std::uint8_t*) const
{
    // The caller then has to decode the samples to floats and use RowToRgb.
    return false;
}

namespace {

// Clamps to 0..1. NaN fails both comparisons and comes back unchanged, to be turned into 0 by
// ToByte if it gets that far.
double Unit(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

class GraySpace : public ColorSpace {
public:
    GraySpace() { family_ = ColorFamily::DeviceGray; }
    Rgb ToRgb(const double* c) const override
    {
        const double g = Unit(c[0]);
        return {g, g, g};
    }
    void RowToRgb(const float* c, int count, std::uint8_t* rgb) const override
    {
        // No Unit here, as ToByte clamps by itself.
        for (int p = 0; p < count; ++p)
            rgb[3 * p] = rgb[3 * p + 1] = rgb[3 * p + 2] = ToByte(c[p]);
    }
    bool Row8ToRgb(const std::uint8_t* samples, int count, std::uint8_t* rgb) const override
    {
        // A byte s stands for s / 255, and ToByte would turn that back into s, so the sample can
        // be copied as it is.
        for (int p = 0; p < count; ++p)
            rgb[3 * p] = rgb[3 * p + 1] = rgb[3 * p + 2] = samples[p];
        return true;
    }
};

class RgbSpace : public ColorSpace {
public:
    RgbSpace()
    {
        family_ = ColorFamily::DeviceRGB;
        components_ = 3;
    }
    Rgb ToRgb(const double* c) const override { return {Unit(c[0]), Unit(c[1]), Unit(c[2])}; }
    void RowToRgb(const float* c, int count, std::uint8_t* rgb) const override
    {
        for (int i = 0; i < 3 * count; ++i)
            rgb[i] = ToByte(c[i]);
    }
    bool Row8ToRgb(const std::uint8_t* samples, int count, std::uint8_t* rgb) const override
    {
        std::memcpy(rgb, samples, static_cast<std::size_t>(count) * 3);
        return true;
    }
};

// Process colours of a typical press as they look on screen, at the corners
// of the CMYK hypercube. Interpolating between the corners keeps pure cyan,
// magenta and yellow (and their mixtures with black) the colours readers
// expect, where 1 - c - k would give a harsh, too bright cyan.
class CmykSpace : public ColorSpace {
public:
    CmykSpace()
    {
        family_ = ColorFamily::DeviceCMYK;
        components_ = 4;
    }
    void Initial(double* c) const override
    {
        // No ink but full black. Convert picks corner 8 for it, which is the dark grey 35, 31, 32
        // in bytes and not pure zero.
        c[0] = c[1] = c[2] = 0;
        c[3] = 1;
    }
    Rgb ToRgb(const double* c) const override
    {
        double out[3];
        Convert(Unit(c[0]), Unit(c[1]), Unit(c[2]), Unit(c[3]), out);
        return {out[0], out[1], out[2]};
    }
    void RowToRgb(const float* c, int count, std::uint8_t* rgb) const override
    {
        for (int p = 0; p < count; ++p, c += 4) {
            double out[3];
            Convert(Unit(c[0]), Unit(c[1]), Unit(c[2]), Unit(c[3]), out);
            rgb[3 * p] = ToByte(out[0]);
            rgb[3 * p + 1] = ToByte(out[1]);
            rgb[3 * p + 2] = ToByte(out[2]);
        }
    }

private:
    // Weighted mean of the 16 corners, each weighted by how near the colour lies to it along the
    // four axes. The weights sum to 1 as long as every input is in 0..1, which is why the callers
    // apply Unit first. Half cyan alone gives corners 0 and 1 a weight of 0.5 each, so red is 0.5
    // and green is (1 + 0.6784) / 2 = 0.8392.
    static void Convert(double c, double m, double y, double k, double* out)
    {
        // Corners indexed by c + 2m + 4y + 8k.
        static const double kCorner[16][3] = {
            {1, 1, 1},                {0, 0.6784, 0.9373},      {0.9255, 0, 0.5490},      {0.1804, 0.1922, 0.5725},
            {1, 0.9490, 0},           {0, 0.6510, 0.3137},      {0.9294, 0.1098, 0.1412}, {0.2118, 0.2118, 0.2235},
            {0.1373, 0.1216, 0.1255}, {0, 0.0588, 0.1412},      {0.1412, 0, 0},           {0, 0, 0.0078},
            {0.1098, 0.1020, 0},      {0, 0.0745, 0},           {0.1333, 0, 0},           {0, 0, 0}};
        out[0] = out[1] = out[2] = 0;
        for (int i = 0; i < 16; ++i) {
            // The bits of i say which inks are full at that corner: i = 3 is cyan and magenta,
            // with weight c * m * (1 - y) * (1 - k).
            const double w = ((i & 1) ? c : 1 - c) * ((i & 2) ? m : 1 - m) * ((i & 4) ? y : 1 - y) *
                             ((i & 8) ? k : 1 - k);
            // An ink at exactly 0 or 1 zeroes half the corners, so a solid colour adds up just one
            // of them.
            if (w == 0)
                continue;
            for (int j = 0; j < 3; ++j)
                out[j] += w * kCorner[i][j];
        }
    }
};

// CIE XYZ relative to `white` to sRGB: Bradford adaptation to D65, the sRGB
// matrix and transfer curve.
Rgb XyzToRgb(double x, double y, double z, const double* white)
{
    static const double kB[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    static const double kBi[3][3] = {{0.9869929, -0.1470543, 0.1599627},
                                     {0.4323053, 0.5183603, 0.0492912},
                                     {-0.0085287, 0.0400428, 0.9684867}};
    static const double kD65[3] = {0.95047, 1.0, 1.08883};
    // ws and wd are the cone responses of the source white and of D65; cone holds the colour's own
    // response after scaling.
    double ws[3], wd[3], v[3] = {x, y, z}, cone[3];
    for (int i = 0; i < 3; ++i) {
        ws[i] = kB[i][0] * white[0] + kB[i][1] * white[1] + kB[i][2] * white[2];
        wd[i] = kB[i][0] * kD65[0] + kB[i][1] * kD65[1] + kB[i][2] * kD65[2];
    }
    // Scaling each cone response by wd / ws carries the source white exactly onto D65, so a colour
    // equal to `white` ends as R = G = B = 1 up to rounding. The matrix has negative entries, so a
    // response can be zero even for a positive white; the factor is then 1 to avoid dividing by
    // zero.
    for (int i = 0; i < 3; ++i)
        cone[i] = (kB[i][0] * v[0] + kB[i][1] * v[1] + kB[i][2] * v[2]) * (ws[i] != 0 ? wd[i] / ws[i] : 1);
    double a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = kBi[i][0] * cone[0] + kBi[i][1] * cone[1] + kBi[i][2] * cone[2];
    double lin[3] = {3.2404542 * a[0] - 1.5371385 * a[1] - 0.4985314 * a[2],
                     -0.9692660 * a[0] + 1.8760108 * a[1] + 0.0415560 * a[2],
                     0.0556434 * a[0] - 0.2040259 * a[1] + 1.0572252 * a[2]};
    // Colours outside the sRGB gamut are clipped channel by channel. This has to come before the
    // curve, as pow of a negative base with a fractional exponent is NaN. A linear 0.5 comes out
    // as about 0.735.
    for (double& c : lin) {
        c = Unit(c);
        c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    }
    return {lin[0], lin[1], lin[2]};
}

// Reads the WhitePoint that the CIE-based spaces cannot do without. On failure `error` is set,
// `white` is left alone and the space is rejected by its Load.
bool WhitePoint(CosObj dict, double* white, std::string* error)
{
    std::vector<double> w;
    // Numbers accepts arrays shorter than its limit, so the size is checked before the elements
    // are read.
    if (!Numbers(Get(dict, "WhitePoint"), &w, 3) || w.size() != 3 || !(w[1] > 0) || !(w[0] > 0) || !(w[2] > 0)) {
        *error = "CIE-based colour space without a usable WhitePoint";
        return false;
    }
    std::copy(w.begin(), w.end(), white);
    return true;
}

class CalGraySpace : public ColorSpace {
public:
    bool Load(CosObj dict, std::string* error)
    {
        family_ = ColorFamily::CalGray;
        gamma_ = NumberOr(Get(dict, "Gamma"), 1);
        // A zero or negative exponent would make pow send black to 1 or to infinity, so such a
        // Gamma counts as absent.
        if (!(gamma_ > 0))
            gamma_ = 1;
        return WhitePoint(dict, white_, error);
    }
    Rgb ToRgb(const double* c) const override
    {
        const double a = std::pow(Unit(c[0]), gamma_);
        // A grey is a scaled copy of the white point, so the adaptation in XyzToRgb leaves it
        // neutral whatever the white is.
        return XyzToRgb(a * white_[0], a * white_[1], a * white_[2], white_);
    }

private:
    double gamma_ = 1, white_[3] = {};
};

class CalRgbSpace : public ColorSpace {
public:
    bool Load(CosObj dict, std::string* error)
    {
        family_ = ColorFamily::CalRGB;
        components_ = 3;
        std::vector<double> v;
        // Gamma and Matrix are optional: one of the wrong length or with a non-number in it leaves
        // the defaults standing. Numbers clears v first, so nothing carries over between the two
        // calls.
        if (Numbers(Get(dict, "Gamma"), &v, 3) && v.size() == 3)
            std::copy(v.begin(), v.end(), gamma_);
        if (Numbers(Get(dict, "Matrix"), &v, 9) && v.size() == 9)
            std::copy(v.begin(), v.end(), matrix_);
        return WhitePoint(dict, white_, error);
    }
    Rgb ToRgb(const double* c) const override
    {
        double g[3];
        for (int i = 0; i < 3; ++i)
            g[i] = std::pow(Unit(c[i]), gamma_[i] > 0 ? gamma_[i] : 1);
        // The matrix is stored by component: its first three entries are the X, Y and Z of the
        // first component, the next three those of the second. Reading it by rows would transpose
        // it.
        const double x = matrix_[0] * g[0] + matrix_[3] * g[1] + matrix_[6] * g[2];
        const double y = matrix_[1] * g[0] + matrix_[4] * g[1] + matrix_[7] * g[2];
        const double z = matrix_[2] * g[0] + matrix_[5] * g[1] + matrix_[8] * g[2];
        return XyzToRgb(x, y, z, white_);
    }

private:
    double gamma_[3] = {1, 1, 1}, matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, white_[3] = {};
};

class LabSpace : public ColorSpace {
public:
    bool Load(CosObj dict, std::string* error)
    {
        family_ = ColorFamily::Lab;
        components_ = 3;
        std::vector<double> v;
        // A range is taken only with both pairs in order, because std::clamp below requires low <=
        // high.
        if (Numbers(Get(dict, "Range"), &v, 4) && v.size() == 4 && v[0] <= v[1] && v[2] <= v[3])
            std::copy(v.begin(), v.end(), range_);
        return WhitePoint(dict, white_, error);
    }
    void Initial(double* c) const override
    {
        c[0] = 0;
        // Zero is the natural start for a and b, but a Range such as 10 to 50 excludes it, and the
        // nearest allowed value, 10, is used.
        c[1] = std::clamp(0.0, range_[0], range_[1]);
        c[2] = std::clamp(0.0, range_[2], range_[3]);
    }
    // Component 0 always spans 0 to 100. Components 1 and 2 take their pair from range_: i = 2
    // reads range_[2] and range_[3].
    void DefaultDecode(int i, int, double* lo, double* hi) const override
    {
        *lo = i == 0 ? 0 : range_[2 * i - 2];
        *hi = i == 0 ? 100 : range_[2 * i - 1];
    }
    Rgb ToRgb(const double* c) const override
    {
        const double l = std::clamp(c[0], 0.0, 100.0);
        const double a = std::clamp(c[1], range_[0], range_[1]);
        const double b = std::clamp(c[2], range_[2], range_[3]);
        // m carries the lightness, and a and b shift it for X and Z. For L = 100 with a = b = 0
        // all three are 1 and the result is the white point; for L = 50, m is 0.569 and Y is 0.569
        // cubed, about 0.184 of the white's.
        const double m = (l + 16) / 116, ll = m + a / 500, n = m - b / 200;
        // Inverse of the CIE Lab curve: a cube, with a straight line near black that reaches 0 at
        // 4/29, the value m has for L = 0.
        const auto g = [](double x) { return x >= 6.0 / 29 ? x * x * x : 108.0 / 841 * (x - 4.0 / 29); };
        return XyzToRgb(white_[0] * g(ll), white_[1] * g(m), white_[2] * g(n), white_);
    }

private:
    double range_[4] = {-100, 100, -100, 100}, white_[3] = {};
};

// An ICC profile through a LittleCMS transform to sRGB.
class IccSpace : public ColorSpace {
public:
    // Without a transform the samples are sRGB already.
    IccSpace(std::shared_ptr<void> transform, std::shared_ptr<void> bytes, int n, bool lab, std::vector<double> range)
        : transform_(std::move(transform)), bytes_(std::move(bytes)), srgb_(!transform_), lab_(lab),
          range_(std::move(range))
    {
        // A null transform makes the conversions read three components a pixel, so it may only
        // come with n == 3, as Icc passes it.
        family_ = ColorFamily::ICCBased;
        components_ = n;
        // The byte transform takes samples as 0..1 spread over 0..255. One component with another
        // range makes it unusable, so it is dropped and rows go through the float transform. The
        // test on bytes_ also ends the loop after the reset.
        for (int i = 0; i < n && bytes_; ++i)
            if (range_[2 * i] != 0 || range_[2 * i + 1] != 1)
                bytes_.reset();
    }
    void Initial(double* c) const override
    {
        for (int i = 0; i < components_; ++i)
            c[i] = std::clamp(0.0, range_[2 * i], range_[2 * i + 1]);
    }
    void DefaultDecode(int i, int, double* lo, double* hi) const override
    {
        *lo = range_[2 * i];
        *hi = range_[2 * i + 1];
    }
    // Runs a row of one pixel, so a single colour gets exactly the bytes an image pixel of the
    // same value gets. The result is therefore in steps of 1/255, except on the sRGB path.
    Rgb ToRgb(const double* c) const override
    {
        if (srgb_)
            return {Unit(c[0]), Unit(c[1]), Unit(c[2])};
        // Four floats are enough because Icc admits only 1, 3 or 4 components.
        float f[4];
        for (int i = 0; i < components_; ++i)
            f[i] = static_cast<float>(c[i]);
        std::uint8_t rgb[3];
        RowToRgb(f, 1, rgb);
        return {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
    }
    void RowToRgb(const float* c, int count, std::uint8_t* rgb) const override
    {
        if (srgb_) {
            for (int i = 0; i < 3 * count; ++i)
                rgb[i] = ToByte(c[i]);
            return;
        }
        // Components of 0 to 1 go through the precomputed 8-bit transform:
        // what is drawn has 8 bits a channel.
        if (bytes_) {
            std::vector<std::uint8_t> in(static_cast<std::size_t>(count) * components_);
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<std::uint8_t>(std::clamp(c[i], 0.f, 1.f) * 255.f + 0.5f);
            Lcms()->doTransform(static_cast<cmsHTRANSFORM>(bytes_.get()), in.data(), rgb,
                           static_cast<cmsUInt32Number>(count));
            return;
        }
        // LittleCMS reads CMYK floats in percent and Lab in its own units.
        std::vector<float> in(c, c + static_cast<std::size_t>(count) * components_);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // The row is one flat array, so the remainder gives the component: with three
            // components, value 5 is the third component of the second pixel and uses the third
            // range pair.
            const int k = static_cast<int>(i % components_);
            float v = std::clamp(in[i], static_cast<float>(range_[2 * k]), static_cast<float>(range_[2 * k + 1]));
            // Clamped first in the range of the file, then scaled: 0.25 becomes 25.
            if (components_ == 4 && !lab_)
                v *= 100;
            in[i] = v;
        }
        Lcms()->doTransform(static_cast<cmsHTRANSFORM>(transform_.get()), in.data(), rgb,
                       static_cast<cmsUInt32Number>(count));
    }
    bool Row8ToRgb(const std::uint8_t* samples, int count, std::uint8_t* rgb) const override
    {
        if (srgb_) {
            std::memcpy(rgb, samples, static_cast<std::size_t>(count) * 3);
            return true;
        }
        // Lab profiles and those with a Range other than 0..1 have no byte transform, and the
        // caller must decode the samples and use RowToRgb.
        if (!bytes_)
            return false;
        Lcms()->doTransform(static_cast<cmsHTRANSFORM>(bytes_.get()), samples, rgb, static_cast<cmsUInt32Number>(count));
        return true;
    }

private:
    // Shared ownership keeps both transforms alive for as long as the space is in use. The two are
    // alternatives for the same profile: floats in, or bytes in.
    std::shared_ptr<void> transform_, bytes_;
    bool srgb_, lab_;
    std::vector<double> range_;
};

// A palette whose colours were converted to sRGB at loading, so drawing a pixel is a table lookup.
// Its single component is the index itself.
class IndexedSpace : public ColorSpace {
public:
    IndexedSpace(ColorSpacePtr base, std::vector<Rgb> table) : base_(std::move(base)), table_(std::move(table))
    {
        family_ = ColorFamily::Indexed;
    }
    // Makes a sample decode to its own value: 4-bit samples get 0..15, so sample 7 is index 7 and
    // not 7/15.
    void DefaultDecode(int, int bpc, double* lo, double* hi) const override
    {
        *lo = 0;
        *hi = std::ldexp(1.0, bpc) - 1;
    }
    Rgb ToRgb(const double* c) const override { return table_[Index(c[0])]; }
    void RowToRgb(const float* c, int count, std::uint8_t* rgb) const override
    {
        for (int p = 0; p < count; ++p) {
            const Rgb& v = table_[Index(c[p])];
            rgb[3 * p] = ToByte(v.r);
            rgb[3 * p + 1] = ToByte(v.g);
            rgb[3 * p + 2] = ToByte(v.b);
        }
    }
    const ColorSpace* Base() const override { return base_.get(); }

private:
    // Rounds to the nearest entry and limits it to the table: with 16 entries 2.5 gives 3 and 40
    // gives 15. Negative values and NaN give 0. The table must not be empty; Indexed always builds
    // at least one entry.
    std::size_t Index(double v) const
    {
        const double hi = static_cast<double>(table_.size() - 1);
        if (!(v > 0))
            return 0;
        return static_cast<std::size_t>(std::min(hi, std::floor(v + 0.5)));
    }
    ColorSpacePtr base_;
    std::vector<Rgb> table_;
};

// Separation and DeviceN: tints through the tint transform into the
// alternate space. One-component spaces keep a table of 256 tints.
class TintSpace : public ColorSpace {
public:
    TintSpace(ColorFamily family, int n, ColorSpacePtr alternate, FunctionPtr tint, bool noMarks)
        : alternate_(std::move(alternate)), tint_(std::move(tint))
    {
        // The fields are set before the table is filled, because Convert reads components_, tint_
        // and alternate_.
        family_ = family;
        components_ = n;
        noMarks_ = noMarks;
        // One component goes through a table; more evaluate per pixel.
        pixelCost_ = n == 1 ? 1 : tint_->Cost() + alternate_->PixelCost();
        if (n == 1) {
            table_.resize(256);
            for (int i = 0; i < 256; ++i) {
                const double t = i / 255.0;
                table_[i] = Convert(&t);
            }
        }
    }
    // Full tint of every colorant, unlike the zeros of the base class.
    void Initial(double* c) const override
    {
        for (int i = 0; i < components_; ++i)
            c[i] = 1;
    }
    Rgb ToRgb(const double* c) const override { return Convert(c); }
    void RowToRgb(const float* c, int count, std::uint8_t* rgb) const override
    {
        if (components_ == 1) {
            for (int p = 0; p < count; ++p) {
                // Rows round the tint to the nearest of the 256 entries, so 0.5 uses entry 128,
                // which was computed for 128/255 = 0.502. ToRgb evaluates the exact tint instead,
                // so the two may differ slightly.
                const Rgb& v = table_[ToByte(c[p])];
                rgb[3 * p] = ToByte(v.r);
                rgb[3 * p + 1] = ToByte(v.g);
                rgb[3 * p + 2] = ToByte(v.b);
            }
            return;
        }
        // Images repeat colours: convert a pixel only when it differs from the last.
        double in[kMaxColorComponents];
        bool have = false;
        Rgb last;
        for (int p = 0; p < count; ++p) {
            const float* px = c + static_cast<std::size_t>(p) * components_;
            // Starting from `have` makes the first pixel count as different, and in[] is not read
            // before it has been filled.
            bool same = have;
            // The loop must not stop at the first difference, since it also copies the whole pixel
            // into in[] for the conversion and for the next comparison.
            for (int i = 0; i < components_; ++i) {
                same = same && in[i] == px[i];
                in[i] = px[i];
            }
            if (!same)
                last = Convert(in);
            have = true;
            rgb[3 * p] = ToByte(last.r);
            rgb[3 * p + 1] = ToByte(last.g);
            rgb[3 * p + 2] = ToByte(last.b);
        }
    }

private:
    // Clamps the tints, runs the tint transform and hands its outputs to the alternate space. The
    // outputs are passed on unclamped; the families that Tint admits as alternates clamp their own
    // components.
    Rgb Convert(const double* c) const
    {
        double in[kMaxFunctionInputs > kMaxColorComponents ? kMaxFunctionInputs : kMaxColorComponents] = {};
        double out[kMaxFunctionOutputs] = {};
        for (int i = 0; i < components_; ++i)
            in[i] = Unit(c[i]);
        tint_->Eval(in, out);
        return alternate_->ToRgb(out);
    }
    ColorSpacePtr alternate_;
    FunctionPtr tint_;
    std::vector<Rgb> table_;
};

// Without a base it has no components, Initial writes nothing and ToRgb gives black without
// reading its argument. With one, the components are the base's, for the colour that goes with an
// uncoloured pattern.
class PatternSpace : public ColorSpace {
public:
    explicit PatternSpace(ColorSpacePtr base) : base_(std::move(base))
    {
        family_ = ColorFamily::Pattern;
        components_ = base_ ? base_->Components() : 0;
    }
    void Initial(double* c) const override
    {
        if (base_)
            base_->Initial(c);
    }
    Rgb ToRgb(const double* c) const override { return base_ ? base_->ToRgb(c) : Rgb{}; }
    const ColorSpace* Base() const override { return base_.get(); }

private:
    ColorSpacePtr base_;
};

// State of one LoadColorSpace call. Each nested space goes back through Load with depth + 1, while
// failures return null and leave their reason in `error`.
struct Loader {
    PaintCache& cache;
    CosObj resources;
    std::string* error;

    ColorSpacePtr Load(CosObj obj, int depth)
    {
        // Also what ends a cycle of names or arrays that refer to each other, which the check for
        // a space naming itself does not see.
        if (depth > kMaxColorSpaceDepth) {
            *error = "colour spaces nested too deeply";
            return nullptr;
        }
        const CosType type = TypeOf(obj);
        // Names return before the cache is asked, as their meaning depends on the resources of
        // this load.
        if (type == CosName)
            return ByName(NameOf(obj), depth);
        if (type != CosArray || Length(obj) < 1) {
            *error = "colour space is neither a name nor an array";
            return nullptr;
        }
        // Only indirect objects are kept: a direct one (an inline image's)
        // may be gone and its place reused by the next lookup.
        bool indirect = false;
        // If the question itself fails, the object counts as direct and the space is built without
        // being kept.
        try {
            indirect = vq::hft::VqCosObjIsIndirect(obj) != 0;
        } catch (const CVqException&) {
        }
        if (indirect)
            if (ColorSpacePtr kept = cache.FindSpace(obj))
                return kept;
        ColorSpacePtr made = FromArray(obj, depth);
        // Failures are not kept, so a later load of the same object tries again and reports its
        // reason again.
        if (made && indirect)
            cache.KeepSpace(obj, made);
        return made;
    }

    // Device names are tested first, so an entry under such a name in the resources' ColorSpace
    // dictionary is not consulted. G, RGB and CMYK are the short forms used by inline images.
    ColorSpacePtr ByName(const std::string& name, int depth)
    {
        int device = 0;
        if (name == "DeviceGray" || name == "G")
            device = 1;
        else if (name == "DeviceRGB" || name == "RGB")
            device = 3;
        else if (name == "DeviceCMYK" || name == "CMYK")
            device = 4;
        if (device) {
            // The resources' DefaultGray, DefaultRGB or DefaultCMYK stand in for a device space.
            if (depth == 0) {
                const char* key = device == 1 ? "DefaultGray" : (device == 3 ? "DefaultRGB" : "DefaultCMYK");
                const CosObj def = Get(Get(resources, "ColorSpace"), key);
                if (!IsNull(def)) {
                    std::string ignored;
                    // Errors go to a scratch string meanwhile, since a default that does not load
                    // is no failure: the device space is used. If an exception skips the restore,
                    // LoadColorSpace still writes to its own pointer.
                    std::string* keep = error;
                    error = &ignored;
                    ColorSpacePtr s = Load(def, depth + 1);
                    error = keep;
                    // The colour operands were written for the device space, so a default with
                    // another number of components would misread them.
                    if (s && s->Components() == device && s->Family() != ColorFamily::Pattern)
                        return s;
                }
            }
            return DeviceSpace(device);
        }
        if (name == "Pattern")
            return std::make_shared<PatternSpace>(nullptr);
        if (name.empty()) {
            *error = "colour space is neither a name nor an array";
            return nullptr;
        }
        const CosObj named = Get(Get(resources, "ColorSpace"), name.c_str());
        if (IsNull(named)) {
            *error = "unknown colour space " + name;
            return nullptr;
        }
        if (TypeOf(named) == CosName && NameOf(named) == name) {
            *error = "colour space names itself";
            return nullptr;
        }
        return Load(named, depth + 1);
    }

    ColorSpacePtr FromArray(CosObj array, int depth)
    {
        // At gives a null object past the end and NameOf an empty string for anything but a name,
        // so a short or malformed array ends in one of the errors below and needs no length check
        // here.
        const std::string family = NameOf(At(array, 0));
        const CosObj param = At(array, 1);
        if (family == "DeviceGray" || family == "DeviceRGB" || family == "DeviceCMYK" || family == "G" ||
            family == "RGB" || family == "CMYK")
            return ByName(family, depth);
        if (family == "CalGray") {
            auto s = std::make_shared<CalGraySpace>();
            return s->Load(param, error) ? s : nullptr;
        }
        if (family == "CalRGB") {
            auto s = std::make_shared<CalRgbSpace>();
            return s->Load(param, error) ? s : nullptr;
        }
        if (family == "Lab") {
            auto s = std::make_shared<LabSpace>();
            return s->Load(param, error) ? s : nullptr;
        }
        if (family == "ICCBased")
            return Icc(param, depth);
        if (family == "Indexed" || family == "I")
            return Indexed(array, depth);
        if (family == "Separation")
            return Tint(ColorFamily::Separation, 1, At(array, 2), At(array, 3), depth, NameOf(param) == "None");
        if (family == "DeviceN") {
            // Its tint transform takes one input a colorant, so the bound on
            // function inputs keeps a colour within its array.
            static_assert(kMaxFunctionInputs <= kMaxColorComponents);
            const int n = Length(param);
            // An empty list must be refused before the loop below, which would otherwise count it
            // as all None. Colorants beyond what the tint transform takes are refused in Tint.
            if (n < 1) {
                *error = "DeviceN colour space with a bad number of colorants";
                return nullptr;
            }
            bool none = true;
            for (int i = 0; i < n; ++i)
                none = none && NameOf(At(param, i)) == "None";
            return Tint(ColorFamily::DeviceN, n, At(array, 2), At(array, 3), depth, none);
        }
        if (family == "Pattern") {
            if (Length(array) < 2)
                return std::make_shared<PatternSpace>(nullptr);
            ColorSpacePtr base = Load(param, depth + 1);
            if (!base)
                return nullptr;
            return std::make_shared<PatternSpace>(std::move(base));
        }
        *error = "unknown colour space family " + family;
        return nullptr;
    }

    // Tries in turn the sRGB shortcut, a LittleCMS transform, the Alternate and the device space
    // for n. Only a bad stream or N makes it fail.
    ColorSpacePtr Icc(CosObj stream, int depth)
    {
        const int n = IntOr(Get(stream, "N"), 0);
        if (TypeOf(stream) != CosStream || (n != 1 && n != 3 && n != 4)) {
            *error = "ICCBased colour space with a bad profile or N";
            return nullptr;
        }
        std::vector<double> range;
        // A Range that is missing, of the wrong length or with a pair out of order is dropped as a
        // whole, and the defaults of the profile's kind are filled in later.
        if (!Numbers(Get(stream, "Range"), &range, 2 * n) || static_cast<int>(range.size()) != 2 * n)
            range.clear();
        // std::clamp requires low <= high. Clearing the vector also ends the loop, as the size is
        // then 0.
        for (std::size_t i = 0; i + 1 < range.size(); i += 2)
            if (!(range[i] <= range[i + 1]))
                range.clear();
        // Samples already in the sRGB drawn into stand as they are, with no
        // LittleCMS transform (nor LittleCMS loaded) for them.
        const bool unitRange = range.empty() || range == std::vector<double>{0, 1, 0, 1, 0, 1};
        if (n == 3 && unitRange && cache.IsOutputProfile(stream))
            return std::make_shared<IccSpace>(nullptr, nullptr, n, false, std::vector<double>{0, 1, 0, 1, 0, 1});
        if (std::shared_ptr<void> t = cache.IccTransform(stream, n)) {
            const bool lab =
                T_COLORSPACE(Lcms()->getTransformInputFormat(static_cast<cmsHTRANSFORM>(t.get()))) == PT_Lab;
            // IccSpace reads a pair for each component, so the range is completed here: 0..100 and
            // -128..127 twice for Lab, 0..1 otherwise.
            if (range.empty()) {
                for (int i = 0; i < n; ++i) {
                    range.push_back(lab && i > 0 ? -128 : 0);
                    range.push_back(lab ? (i == 0 ? 100 : 127) : 1);
                }
            }
            return std::make_shared<IccSpace>(t, lab ? nullptr : cache.IccByteTransform(stream, n), n, lab,
                                              std::move(range));
        }
        const CosObj alternate = Get(stream, "Alternate");
        if (!IsNull(alternate)) {
            // An Alternate with a different number of components cannot take the operands written
            // for this space, so it is passed over.
            ColorSpacePtr s = Load(alternate, depth + 1);
            if (s && s->Components() == n)
                return s;
        }
        return DeviceSpace(n);
    }

    // Converts the whole palette at once. With hival 255 over an RGB base the table is 256 * 3 =
    // 768 bytes, one group of base components for each entry.
    ColorSpacePtr Indexed(CosObj array, int depth)
    {
        ColorSpacePtr base = Load(At(array, 1), depth + 1);
        if (!base)
            return nullptr;
        if (base->Family() == ColorFamily::Pattern || base->Family() == ColorFamily::Indexed) {
            *error = "Indexed colour space over a Pattern or Indexed base";
            return nullptr;
        }
        // hival is the highest index, not the number of entries, so 0 is valid and means one
        // colour. A missing or non-numeric value becomes -1 and is refused.
        const int hival = IntOr(At(array, 2), -1);
        if (hival < 0 || hival > 255) {
            *error = "Indexed colour space with a bad hival";
            return nullptr;
        }
        const int nb = base->Components();
        const std::size_t need = static_cast<std::size_t>(hival + 1) * nb;
        std::vector<std::uint8_t> bytes;
        const CosObj lookup = At(array, 3);
        std::string text;
        if (StringBytes(lookup, &text)) {
            bytes.assign(text.begin(), text.end());
        } else if (TypeOf(lookup) == CosStream) {
            std::string ignored;
            // The result is ignored on purpose: a longer stream reports an error but leaves its
            // first `need` bytes, and a broken one leaves what could be read.
            ReadStream(lookup, true, need, &bytes, &ignored);
        } else {
            *error = "Indexed colour space without a lookup table";
            return nullptr;
        }
        // A short table reads as zeros past its end.
        bytes.resize(need, 0);
        std::vector<Rgb> table(static_cast<std::size_t>(hival + 1));
        double c[kMaxColorComponents];
        for (int i = 0; i <= hival; ++i) {
            for (int k = 0; k < nb; ++k) {
                double lo = 0, hi = 1;
                base->DefaultDecode(k, 8, &lo, &hi);
                // Bytes are spread over the base's own range: 51 is 0.2 for an RGB component,
                // while 255 is 100 for the lightness of a Lab base.
                c[k] = lo + bytes[static_cast<std::size_t>(i) * nb + k] / 255.0 * (hi - lo);
            }
            table[static_cast<std::size_t>(i)] = base->ToRgb(c);
        }
        return std::make_shared<IndexedSpace>(std::move(base), std::move(table));
    }

    // Shared by Separation, with n = 1, and DeviceN.
    ColorSpacePtr Tint(ColorFamily family, int n, CosObj alternate, CosObj tint, int depth, bool noMarks)
    {
        ColorSpacePtr alt = Load(alternate, depth + 1);
        if (!alt)
            return nullptr;
        // Refusing these families keeps tint spaces from being chained, so a conversion runs one
        // tint transform and then one plain space.
        if (alt->Family() == ColorFamily::Pattern || alt->Family() == ColorFamily::Separation ||
            alt->Family() == ColorFamily::DeviceN || alt->Family() == ColorFamily::Indexed) {
            *error = "tint alternate space of a special family";
            return nullptr;
        }
        FunctionPtr f = LoadFunction(tint, error);
        if (!f)
            return nullptr;
        // One input for each colorant, and at least as many outputs as the alternate reads.
        // Further outputs are computed but not used.
        if (f->Inputs() != n || f->Outputs() < alt->Components()) {
            *error = "tint transform does not fit its colour space";
            return nullptr;
        }
        return std::make_shared<TintSpace>(family, n, std::move(alt), std::move(f), noMarks);
    }
};

}  // namespace

// The three spaces are created at the first call and shared from then on. A count other than 3 or
// 4 gives grey.
ColorSpacePtr DeviceSpace(int n)
{
    static const ColorSpacePtr gray = std::make_shared<GraySpace>();
    static const ColorSpacePtr rgb = std::make_shared<RgbSpace>();
    static const ColorSpacePtr cmyk = std::make_shared<CmykSpace>();
    return n == 4 ? cmyk : (n == 3 ? rgb : gray);
}

ColorSpacePtr LoadColorSpace(PaintCache& cache, CosObj obj, CosObj resources, std::string* error)
{
    try {
        Loader loader{cache, resources, error};
        // Depth 0 is what lets ByName put the resources' default spaces in place of the device
        // spaces.
        return loader.Load(obj, 0);
    } catch (const CVqException&) {
        *error = LastCoreError();
    } catch (const std::bad_alloc&) {
        *error = "out of memory loading a colour space";
    }
    return nullptr;
}

}  // namespace vr
