// Colour spaces of page content to sRGB: every family against values worked
// out by hand or by LittleCMS, named spaces through resources, and spaces
// that cannot be used.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/paint/VqPaintCache.h"
#include "render/paint/VqPaintColorSpace.h"
#include "tests/render/PaintTestSupport.h"

namespace {

using vqtest::PaintTest;
using vqtest::PdfBuilder;

// Each test writes colour space objects into a small PDF, opens it, loads a space by object number
// and compares what the space returns with fixed values. The objects have to be in the builder
// before Open, and the tests use Obj and cache_ only after it. ICC cases take their bytes from
// Profile, which the profile recognition test then edits at known byte offsets. Loading reports
// failure through a null pointer and an error string, so the tests assert on the pointer before
// they use it.
class PaintColorSpace : public PaintTest {
protected:
    // An sRGB (or gray, with gamma 1) profile as LittleCMS writes it.
    static std::string Profile(bool gray)
    {
        cmsHPROFILE p = nullptr;
        cmsToneCurve* linear = nullptr;
        if (gray) {
            linear = cmsBuildGamma(nullptr, 1.0);
            // With gamma 1 the gray sample is linear light, so 0.5 comes out as 188 in sRGB and
            // not 128: 1.055 * 0.5^(1/2.4) - 0.055 is about 0.735, times 255.
            p = cmsCreateGrayProfile(cmsD50_xyY(), linear);
        } else {
            p = cmsCreate_sRGBProfile();
        }
        // LittleCMS saves in two calls: a null buffer only yields the size, then the same call
        // fills a buffer of that size.
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(p, nullptr, &size);
        std::string bytes(size, '\0');
        cmsSaveProfileToMem(p, bytes.data(), &size);
        cmsCloseProfile(p);
        // The profile holds its own copy of the curve, so closing it leaves this one to be freed
        // here. In the sRGB branch there is no curve and the pointer is still null.
        if (linear)
            cmsFreeToneCurve(linear);
        return bytes;
    }
};

struct SpaceCase {
    const char* what;
    std::string space;                   // object 3 (a name is written as is)
    std::vector<double> comps;
    int r, g, b;                         // expected 8-bit sRGB, within 2
    // Number of inputs the space must report. It is 1 for Indexed and Separation whatever their
    // base has, and the base's own count for a Pattern over a base.
    int components;
};

TEST_F(PaintColorSpace, ConvertsEachFamilyToSrgb)
{
    // Some values by hand. Lab L 53.39 gives Y = ((53.39 + 16) / 116)^3, about 0.214, which sRGB
    // encodes as 0.5, so 128. The half tint runs from C0 1 to C1 0, so 0.5 gives gray 0.5. In the
    // function array, two functions use the default C1 of 1 and the third sets 0, so tint 1 gives
    // 1 1 0, yellow. An index of 7 is held to hival 1, the green entry, and an entry beyond the
    // end of a short table reads as black.
    const std::vector<SpaceCase> cases = {
        {"gray", "/DeviceGray", {0.5}, 128, 128, 128, 1},
        {"rgb", "/DeviceRGB", {1, 0.5, 0}, 255, 128, 0, 3},
        {"rgb clipped", "/DeviceRGB", {2, -1, 0.2}, 255, 0, 51, 3},
        {"cmyk white", "/DeviceCMYK", {0, 0, 0, 0}, 255, 255, 255, 4},
        {"cmyk black ink", "/DeviceCMYK", {0, 0, 0, 1}, 35, 31, 32, 4},
        {"cmyk cyan", "/DeviceCMYK", {1, 0, 0, 0}, 0, 173, 239, 4},
        {"cmyk half magenta", "/DeviceCMYK", {0, 0.5, 0, 0}, 246, 128, 198, 4},
        {"cmyk cyan and black", "/DeviceCMYK", {1, 0, 0, 1}, 0, 15, 36, 4},
        {"cmyk mixture", "/DeviceCMYK", {0.2, 0.3, 0.4, 0.1}, 185, 154, 128, 4},
        {"calgray, gamma 1 in D65 white", "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {0.5}, 188, 188, 188, 1},
        {"calgray, gamma 2.2 white", "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]", {1}, 255, 255, 255, 1},
        {"calrgb, identity matrix on the D65 primaries",
         "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 "
         "0.9505] >>]",
         {1, 0, 0}, 255, 0, 0, 3},
        {"lab white", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {100, 0, 0}, 255, 255, 255, 3},
        {"lab mid grey", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {53.39, 0, 0}, 128, 128, 128, 3},
        {"lab in D50, adapted", "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]", {100, 0, 0}, 255, 255, 255, 3},
        {"indexed", "[/Indexed /DeviceRGB 1 <FF000000FF00>]", {1}, 0, 255, 0, 1},
        {"indexed past hival", "[/Indexed /DeviceRGB 1 <FF000000FF00>]", {7}, 0, 255, 0, 1},
        {"indexed with a short table", "[/Indexed /DeviceRGB 2 <FF0000>]", {2}, 0, 0, 0, 1},
        {"separation through an exponential", "[/Separation /Spot /DeviceCMYK "
                                              "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>]",
         {1}, 0, 173, 239, 1},
        {"separation, half tint", "[/Separation /Spot /DeviceGray "
                                  "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",
         {0.5}, 128, 128, 128, 1},
        {"separation through an array of functions",
         "[/Separation /S /DeviceRGB [<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] "
         "/N 1 >> << /FunctionType 2 /Domain [0 1] /C1 [0] /N 1 >>]]",
         {1}, 255, 255, 0, 1},
        {"pattern over rgb", "[/Pattern /DeviceRGB]", {0, 0, 1}, 0, 0, 255, 3},
    };
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        PdfBuilder b = Builder();
        b.Object(3, c.space);
        Open(b);
        std::string error;
        // The empty CosObj stands where other tests pass a resource dictionary, so device names
        // here meet no Default spaces.
        vr::ColorSpacePtr cs = vr::LoadColorSpace(*cache_, Obj(3), CosObj{}, &error);
        // A failed assert leaves the whole test, so the cases after it do not run. It has to come
        // before the first use of cs, which would be null.
        ASSERT_TRUE(cs) << error;
        EXPECT_EQ(cs->Components(), c.components);
        const vr::Rgb v = cs->ToRgb(c.comps.data());
        EXPECT_NEAR(vr::ToByte(v.r), c.r, 2);
        EXPECT_NEAR(vr::ToByte(v.g), c.g, 2);
        EXPECT_NEAR(vr::ToByte(v.b), c.b, 2);
        // The row path gives the same colour.
        std::vector<float> row(c.comps.begin(), c.comps.end());
        std::uint8_t rgb[3];
        // The second argument counts pixels, not values: one pixel reads Components() floats and
        // writes three bytes.
        cs->RowToRgb(row.data(), 1, rgb);
        EXPECT_NEAR(rgb[0], vr::ToByte(v.r), 1);
        EXPECT_NEAR(rgb[1], vr::ToByte(v.g), 1);
        EXPECT_NEAR(rgb[2], vr::ToByte(v.b), 1);
    }
}

// The four pixels form two runs of equal tints, (1,0) twice and then (0,1) twice. A row path that
// carried the first pixel's result on, or let values from one pixel reach the next, would fail at
// the third pixel.
TEST_F(PaintColorSpace, DevicenKeepsTheTintOfEachPixelInARow)
{
    PdfBuilder b = Builder();
    // The program pushes 0 above the two tints already on the stack, which leaves a, b and 0 as
    // the three outputs that Range and DeviceRGB call for.
    b.Stream(3, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }");
    b.Object(4, "[/DeviceN [/A /B] /DeviceRGB 3 0 R]");
    Open(b);
    std::string error;
    vr::ColorSpacePtr cs = vr::LoadColorSpace(*cache_, Obj(4), CosObj{}, &error);
    ASSERT_TRUE(cs) << error;
    // {a b 0}: red and green follow the pixel's tints.
    const float row[] = {1, 0, 1, 0, 0, 1, 0, 1};
    std::uint8_t rgb[12];
    cs->RowToRgb(row, 4, rgb);
    const std::uint8_t want[12] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rgb[i], want[i]) << i;
}

// The expected family tells which route was taken: ICCBased when the profile is usable, otherwise
// the family of the space that replaced it.
TEST_F(PaintColorSpace, IccProfilesGoThroughLittleCmsOrTheirAlternate)
{
    PdfBuilder b = Builder();
    b.Stream(3, "/N 3", Profile(false));
    b.Object(4, "[/ICCBased 3 0 R]");
    b.Stream(5, "/N 1", Profile(true));
    b.Object(6, "[/ICCBased 5 0 R]");
    // The alternate has four components but N is 3, so it is passed over and N alone picks
    // DeviceRGB.
    b.Stream(7, "/N 3 /Alternate /DeviceCMYK", "not a profile");  // alternate of the wrong size
    b.Object(8, "[/ICCBased 7 0 R]");
    // Here the alternate has one component, as N says, so it is used, and sample 0 is an index
    // into its table: green.
    b.Stream(9, "/N 1 /Alternate [/Indexed /DeviceRGB 0 <00FF00>]", "not a profile");
    b.Object(10, "[/ICCBased 9 0 R]");
    // There is no alternate to fall back on, so N 4 picks DeviceCMYK, and full black ink gives the
    // same 35 31 32 as in the device test.
    b.Stream(11, "/N 4", Profile(false));  // an RGB profile said to have four components
    b.Object(12, "[/ICCBased 11 0 R]");
    Open(b);
    struct {
        int object;
        std::vector<double> comps;
        int r, g, b;
        vr::ColorFamily family;
    } cases[] = {
        {4, {1, 0.5, 0}, 255, 128, 0, vr::ColorFamily::ICCBased},
        {6, {0.5}, 188, 188, 188, vr::ColorFamily::ICCBased},
        {8, {0, 0, 1}, 0, 0, 255, vr::ColorFamily::DeviceRGB},
        {10, {0}, 0, 255, 0, vr::ColorFamily::Indexed},
        {12, {0, 0, 0, 1}, 35, 31, 32, vr::ColorFamily::DeviceCMYK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        std::string error;
        vr::ColorSpacePtr cs = vr::LoadColorSpace(*cache_, Obj(c.object), CosObj{}, &error);
        ASSERT_TRUE(cs) << error;
        EXPECT_EQ(cs->Family(), c.family);
        const vr::Rgb v = cs->ToRgb(c.comps.data());
        EXPECT_NEAR(vr::ToByte(v.r), c.r, 2);
        EXPECT_NEAR(vr::ToByte(v.g), c.g, 2);
        EXPECT_NEAR(vr::ToByte(v.b), c.b, 2);
    }
}

namespace {

// Where the data of tag `sig` starts in a profile, or npos.
std::size_t TagAt(const std::string& icc, const char* sig)
{
    // ICC numbers are big-endian. The cast to an unsigned byte keeps bytes of 0x80 and above from
    // being sign-extended and spoiling the higher bits.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(icc[at])) << 24 | std::uint8_t(icc[at + 1]) << 16 |
               std::uint8_t(icc[at + 2]) << 8 | std::uint8_t(icc[at + 3]);
    };
    // The tag count sits at byte 128, after the header, and the table begins at 132. An entry is
    // 12 bytes: signature, offset, size. Entry 2, for example, is at 156 and its offset field at
    // 160.
    for (std::uint32_t i = 0; i < u32(128); ++i)
        if (icc.compare(132 + 12 * i, 4, sig) == 0)
            return u32(132 + 12 * i + 4);
    // Callers add a field offset to the result without testing for npos, so they may ask only for
    // tags that the profile has.
    return std::string::npos;
}

// Overwrites four bytes in place, high byte first, so the length and other offsets stay as they
// were. 0x26667 is written as 00 02 66 67.
void PutU32(std::string* icc, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        (*icc)[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// LittleCMS's sRGB with its curves written as a table of `n` samples of the
// sRGB curve, one of them moved by `nudge`.
std::string TabulatedSrgb(int n, int nudge)
{
    std::vector<cmsUInt16Number> table(n);
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the first sample at 0 and the last at exactly 1, which becomes
        // 65535. This needs n of at least 2.
        const double v = double(i) / (n - 1);
        table[i] = static_cast<cmsUInt16Number>(
            std::lround(65535 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4))));
    }
    // Moves only the middle sample, index 512 of 1024, after the curve has been rounded, so a
    // nudge of 1 is one 16-bit unit.
    table[n / 2] = static_cast<cmsUInt16Number>(table[n / 2] + nudge);
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, n, table.data());
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    // Replaces the three channel curves with the same table. The profile keeps copies, so the
    // curve is still freed separately below.
    for (cmsTagSignature sig : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        cmsWriteTag(p, sig, curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    cmsFreeToneCurve(curve);
    return bytes;
}

}  // namespace

// Only the sRGB pages are drawn into is taken as it stands: its two common
// encodings exactly, nothing one unit away from them.
TEST_F(PaintColorSpace, OnlyTheOutputSrgbProfileSkipsLittleCms)
{
    const std::string srgb = Profile(false);
    // The white and colorants sRGB IEC61966-2.1 profiles carry.
    const auto iec = [](std::string* icc) {
        // Values are 16.16 fixed point: 0x10000 is 1.0 and 0xf351 is 62289 / 65536, about 0.9505,
        // the X of the D65 white used in the cases above.
        const std::uint32_t xyz[4][3] = {{0xf351, 0x10000, 0x116cc}, {0x6fa2, 0x38f5, 0x0390},
                                         {0x6299, 0xb785, 0x18da}, {0x24a0, 0x0f84, 0xb6cf}};
        const char* tags[4] = {"wtpt", "rXYZ", "gXYZ", "bXYZ"};
        // An XYZ tag starts with a four-byte type and four reserved bytes, so X is at offset 8, Y
        // at 12 and Z at 16.
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < 3; ++k)
                PutU32(icc, TagAt(*icc, tags[t]) + 8 + 4 * k, xyz[t][k]);
    };
    // The edits change one thing at a time. Offset 12 in a parametric curve tag is its gamma, and
    // 0x26667 is one unit above 2.4. Bytes 12 and 20 of the header hold the device class and the
    // connection space. The table transform case renames the signature of entry 10. The last three
    // break the sizes: data cut to 300 bytes, a first tag whose size field is huge, and a tag
    // count that the data cannot hold.
    struct {
        const char* what;
        std::function<void(std::string*)> change;
        std::string base;
        bool same;
    } cases[] = {
        {"LittleCMS's sRGB", [](std::string*) {}, srgb, true},
        {"IEC61966-2.1 colorants", iec, srgb, true},
        {"sampled curves", [](std::string*) {}, TabulatedSrgb(1024, 0), true},
        {"a sample one off", [](std::string*) {}, TabulatedSrgb(1024, 1), false},
        {"IEC colorants, LittleCMS white",
         [&](std::string* icc) {
             iec(icc);
             // Puts back only the X of the white, 0xf6d6 or about 0.9642 as in D50, so the white
             // no longer belongs with the colorants written just before.
             PutU32(icc, TagAt(*icc, "wtpt") + 8, 0xf6d6);
         },
         srgb, false},
        {"red X one unit off", [](std::string* icc) { PutU32(icc, TagAt(*icc, "rXYZ") + 8, 0x6fa1); }, srgb, false},
        {"blue Z between the two", [](std::string* icc) { PutU32(icc, TagAt(*icc, "bXYZ") + 16, 0xb6c9); }, srgb,
         false},
        {"gamma one unit off", [](std::string* icc) { PutU32(icc, TagAt(*icc, "rTRC") + 12, 0x26667); }, srgb, false},
        {"a table transform", [](std::string* icc) { icc->replace(132 + 12 * 10, 4, "A2B0"); }, srgb, false},
        {"Lab connection", [](std::string* icc) { icc->replace(20, 4, "Lab "); }, srgb, false},
        {"a device link", [](std::string* icc) { icc->replace(12, 4, "link"); }, srgb, false},
        {"cut short", [](std::string* icc) { icc->resize(300); }, srgb, false},
        {"tag past the end", [](std::string* icc) { PutU32(icc, 132 + 8, 0x7fffffff); }, srgb, false},
        {"tag count past the end", [](std::string* icc) { PutU32(icc, 128, 0x10000000); }, srgb, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Edits a copy, since c is const and change writes through its pointer.
        std::string icc = c.base;
        c.change(&icc);
        EXPECT_EQ(vr::IsSrgbProfile(reinterpret_cast<const std::uint8_t*>(icc.data()), icc.size()), c.same);
    }
    // In a page such samples stand as they are, where LittleCMS moves some
    // of the other encoding's by a level.
    std::string iecSrgb = srgb;
    iec(&iecSrgb);
    PdfBuilder b = Builder();
    b.Stream(3, "/N 3", iecSrgb);
    b.Object(4, "[/ICCBased 3 0 R]");
    Open(b);
    std::string error;
    vr::ColorSpacePtr cs = vr::LoadColorSpace(*cache_, Obj(4), CosObj{}, &error);
    ASSERT_TRUE(cs) << error;
    // The family stays ICCBased even though the samples pass straight through, so the shortcut
    // does not show up as DeviceRGB.
    EXPECT_EQ(cs->Family(), vr::ColorFamily::ICCBased);
    // Each level against each other channel at 0, 128 or 255.
    std::vector<std::uint8_t> samples;
    // One channel c takes the level v and the other two take the same fixed value: v 10, other
    // 128, c 1 gives 128 10 128. That makes 256 * 3 * 3 = 2304 pixels.
    for (int v = 0; v < 256; ++v)
        for (int other : {0, 128, 255})
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    samples.push_back(static_cast<std::uint8_t>(k == c ? v : other));
    std::vector<std::uint8_t> rgb(samples.size());
    // The 8-bit row path reports through its result whether it did the conversion, so rgb is worth
    // comparing only after true.
    ASSERT_TRUE(cs->Row8ToRgb(samples.data(), static_cast<int>(samples.size() / 3), rgb.data()));
    EXPECT_EQ(rgb, samples);
    // Exact this time, with no tolerance: 0.2 * 255 is 51, and 0.5 * 255 is 127.5, which rounds to
    // 128.
    const double comps[3] = {0.2, 0.5, 1};
    const vr::Rgb v = cs->ToRgb(comps);
    EXPECT_EQ(vr::ToByte(v.r), 51);
    EXPECT_EQ(vr::ToByte(v.g), 128);
    EXPECT_EQ(vr::ToByte(v.b), 255);
}

TEST_F(PaintColorSpace, NamedSpacesComeFromTheResources)
{
    PdfBuilder b = Builder();
    // DefaultGray is Indexed, with one component like DeviceGray, so it can stand in for it.
    // DefaultRGB is a Pattern, which cannot take three RGB samples. Loop names itself, while A and
    // B name each other.
    b.Object(3, "<< /ColorSpace << /Spot [/Indexed /DeviceGray 1 <00FF>] /DefaultRGB [/Pattern] "
                "/DefaultGray [/Indexed /DeviceRGB 0 <0000FF>] /Loop /Loop /A /B /B /A >> >>");
    b.Object(4, "/Spot");
    b.Object(5, "/DeviceGray");
    b.Object(6, "/DeviceRGB");
    b.Object(7, "/Missing");
    b.Object(8, "/Loop");
    b.Object(9, "/A");
    Open(b);
    std::string error;
    vr::ColorSpacePtr spot = vr::LoadColorSpace(*cache_, Obj(4), Obj(3), &error);
    ASSERT_TRUE(spot) << error;
    EXPECT_EQ(spot->Family(), vr::ColorFamily::Indexed);
    // DefaultGray replaces DeviceGray; a default of the wrong kind is ignored.
    vr::ColorSpacePtr gray = vr::LoadColorSpace(*cache_, Obj(5), Obj(3), &error);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->Family(), vr::ColorFamily::Indexed);
    vr::ColorSpacePtr rgb = vr::LoadColorSpace(*cache_, Obj(6), Obj(3), &error);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->Family(), vr::ColorFamily::DeviceRGB);
    // A name that is not in the resources, one that leads to itself and a cycle of two. All must
    // end in an error and not in endless lookup.
    for (int bad : {7, 8, 9}) {
        SCOPED_TRACE(bad);
        // The string is shared with the loads above, so it is emptied first. Otherwise text from
        // an earlier call could satisfy the check that this one set a message.
        error.clear();
        EXPECT_FALSE(vr::LoadColorSpace(*cache_, Obj(bad), Obj(3), &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(PaintColorSpace, UnusableSpacesAreRefused)
{
    // The other reasons, in order: hival above 255, a Pattern as the base, no colorant names, no
    // WhitePoint, an unknown family and a number where a space belongs.
    const std::vector<std::string> spaces = {
        "[/Indexed /DeviceRGB 300 <00>]",
        "[/Indexed [/Pattern] 1 <00>]",
        "[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 >>]",  // one output for three components
        "[/DeviceN [] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]",
        "[/CalRGB << /Gamma [1 1 1] >>]",
        "[/Frobnicate]",
        "42",
        "[/Indexed 3 0 R 1 <00>]",  // itself as its base
    };
    for (const std::string& s : spaces) {
        SCOPED_TRACE(s);
        PdfBuilder b = Builder();
        // The number must stay 3, because the last case refers to 3 0 R to become its own base.
        b.Object(3, s);
        Open(b);
        std::string error;
        EXPECT_FALSE(vr::LoadColorSpace(*cache_, Obj(3), CosObj{}, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(PaintColorSpace, InitialColoursAndImageDecodeRanges)
{
    PdfBuilder b = Builder();
    b.Object(3, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 10 60] >>]");
    b.Object(4, "[/Indexed /DeviceRGB 3 <000000111111222222333333>]");
    b.Object(5, "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]");
    Open(b);
    std::string error;
    // Room for four components, the most any space in this test writes: DeviceCMYK at the end.
    double c[4];
    double lo = 0, hi = 0;
    vr::ColorSpacePtr lab = vr::LoadColorSpace(*cache_, Obj(3), CosObj{}, &error);
    ASSERT_TRUE(lab) << error;
    // Initial components are 0 moved into the range. For a, 0 lies within -50 to 50 and stays; for
    // b, the range 10 to 60 lifts it to 10.
    lab->Initial(c);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 10);
    // Component 2 is b, and its default decode is its Range, not 0 to 1.
    lab->DefaultDecode(2, 8, &lo, &hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 60);
    vr::ColorSpacePtr indexed = vr::LoadColorSpace(*cache_, Obj(4), CosObj{}, &error);
    ASSERT_TRUE(indexed) << error;
    // For Indexed the upper end comes from the bit depth, 2^4 - 1 = 15, and not from hival 3, so
    // that samples decode to themselves as indices.
    indexed->DefaultDecode(0, 4, &lo, &hi);
    EXPECT_EQ(hi, 15);
    vr::ColorSpacePtr sep = vr::LoadColorSpace(*cache_, Obj(5), CosObj{}, &error);
    ASSERT_TRUE(sep) << error;
    // A tint starts at 1, full colorant, unlike the 0 of most components. Initial CMYK is likewise
    // black, through its fourth component.
    sep->Initial(c);
    EXPECT_EQ(c[0], 1);
    vr::DeviceSpace(4)->Initial(c);
    EXPECT_EQ(c[3], 1);
}

// NoMarks holds when every colorant is None. One real name beside None is enough to clear it, and
// All is not treated as None.
TEST_F(PaintColorSpace, ColorantsNamedNoneLeaveNoMarks)
{
    PdfBuilder b = Builder();
    b.Object(3, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    // Two tints go in and pop drops the upper one, which leaves the single output that DeviceGray
    // needs.
    b.Stream(4, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }");
    b.Object(5, "[/Separation /None /DeviceGray 3 0 R]");
    b.Object(6, "[/DeviceN [/None /None] /DeviceGray 4 0 R]");
    b.Object(7, "[/DeviceN [/None /Cyan] /DeviceGray 4 0 R]");
    b.Object(8, "[/Separation /All /DeviceGray 3 0 R]");
    Open(b);
    // The first element spells out std::pair so that the type of the list can be deduced; the bare
    // braces after it convert to that type.
    for (const auto& [object, none] : {std::pair{5, true}, {6, true}, {7, false}, {8, false}}) {
        std::string error;
        vr::ColorSpacePtr cs = vr::LoadColorSpace(*cache_, Obj(object), CosObj{}, &error);
        ASSERT_TRUE(cs) << error;
        EXPECT_EQ(cs->NoMarks(), none) << object;
    }
}

}  // namespace
