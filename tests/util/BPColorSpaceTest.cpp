// Colour-space codes of image dictionaries and page-content images, over the
// real core and small files whose profiles carry the header that decides.

#include <gtest/gtest.h>

#include <string>

#include "Libraries/ZURid/Utilities/pdf/BPColorSpace.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "core/hft/VqPDETypes.h"
#include "tests/util/PdfUtilSupport.h"

namespace {

using namespace vq::hft;
using utiltest::kNoLibError;
using utiltest::LibError;

// A profile's first 20 bytes: 16 of header, then the data colour space.
std::string Profile(const std::string& space)
{
    // The space has to be exactly four characters, hence the trailing blanks in "Lab " and "RGB ".
    // The result is then 16 + 4 + 12 = 32 bytes long.
    return std::string(16, 'h') + space + std::string(12, 'p');
}

// The fixture turns a list of colour-space texts into one document. Position i in the list becomes
// the catalog key C followed by i, and the tests fetch their image dictionaries by that key, so
// the order of a list is part of the test.
class ColorSpaces : public utiltest::CoreUtil {
protected:
    // Objects 2 to 9 are profiles and the like that the cases refer to;
    // each case's image dictionary is put into the catalog under its own key.
    CosDoc ReadCases(const std::vector<std::string>& colorSpaces)
    {
        vqtest::PdfBuilder b;
        std::string catalog = "<< /Type /Catalog";
        for (std::size_t i = 0; i < colorSpaces.size(); ++i) {
            catalog += " /C" + std::to_string(i) + " << /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8";
            // An empty text leaves the key out altogether, which is how the case without a
            // ColorSpace is made.
            if (!colorSpaces[i].empty())
                catalog += " /ColorSpace " + colorSpaces[i];
            catalog += " >>";
        }
        b.Object(1, catalog + " >>");
        // Several profiles differ in one thing only. Objects 3 and 5 share the Lab header, but 5
        // adds an Alternate of DeviceRGB, and the expected code moves from 12 to 1; objects 6 and
        // 7 do the same for grey, from 10 to 0.
        b.Stream(2, "/N 4", Profile("CMYK"));
        b.Stream(3, "/N 3", Profile("Lab "));
        b.Stream(4, "/N 3", Profile("RGB "));
        b.Stream(5, "/N 3 /Alternate /DeviceRGB", Profile("Lab "));
        b.Stream(6, "/N 1", Profile("GRAY"));
        b.Stream(7, "/N 1 /Alternate /DeviceGray", Profile("GRAY"));
        b.Stream(8, "/N 3 /Alternate [/CalRGB << /WhitePoint [1 1 1] >>]", Profile("RGB "));
        // Five bytes end before the colour space at offset 16, so the header cannot decide here;
        // the case expects the same code 11 as for an RGB profile.
        b.Stream(9, "/N 3", "short");
        // Object 10 is the CalRGB space of two cases and also fills the last place of the
        // Separation and DeviceN arrays. It is no function there, yet those cases still expect
        // their normal codes.
        b.Object(10, "[/CalRGB << /WhitePoint [1 1 1] >>]");
        b.Stream(11, "/N 4 /Alternate /DeviceCMYK", Profile("CMYK"));
        return Read(b);
    }
};

TEST_F(ColorSpaces, ImageDictionariesAreClassified)
{
    // Code 22 with 0 components is the answer for a space that is well formed but not supported. A
    // base has another code under Indexed than alone, DeviceRGB 3 instead of 1, and a supported
    // Indexed space has one component, the index.
    struct Case {
        const char* name;
        std::string colorSpace;
        ASInt32 code;
        ASInt32 components;
    } cases[] = {
        {"no ColorSpace", "", 0, 1},
        {"DeviceGray", "/DeviceGray", 0, 1},
        {"DeviceRGB", "/DeviceRGB", 1, 3},
        {"DeviceCMYK", "/DeviceCMYK", 2, 4},
        {"an unknown name, without error", "/Foo", 22, 0},
        {"Indexed over DeviceRGB", "[/Indexed /DeviceRGB 255 <00>]", 3, 1},
        {"Indexed over DeviceCMYK", "[/Indexed /DeviceCMYK 1 <00>]", 5, 1},
        {"Indexed over DeviceGray is not supported", "[/Indexed /DeviceGray 1 <00>]", 22, 0},
        {"Indexed over Lab", "[/Indexed [/Lab << /WhitePoint [1 1 1] >>] 1 <00>]", 4, 1},
        {"Indexed over CalRGB", "[/Indexed 10 0 R 1 <00>]", 8, 1},
        {"Indexed over a four-component profile", "[/Indexed [/ICCBased 2 0 R] 1 <00>]", 16, 1},
        {"Indexed over a Lab profile", "[/Indexed [/ICCBased 3 0 R] 1 <00>]", 15, 1},
        {"Indexed over an RGB profile", "[/Indexed [/ICCBased 4 0 R] 1 <00>]", 14, 1},
        {"Indexed over a profile with Alternate DeviceRGB", "[/Indexed [/ICCBased 5 0 R] 1 <00>]", 3, 1},
        {"Indexed over a profile with Alternate DeviceCMYK", "[/Indexed [/ICCBased 11 0 R] 1 <00>]", 5, 1},
        {"Indexed over DeviceN", "[/Indexed [/DeviceN [/A /B] /DeviceCMYK 10 0 R] 1 <00>]", 18, 1},
        {"ICCBased, Lab profile", "[/ICCBased 3 0 R]", 12, 3},
        {"ICCBased, RGB profile", "[/ICCBased 4 0 R]", 11, 3},
        {"ICCBased, a profile too short to say", "[/ICCBased 9 0 R]", 11, 3},
        {"ICCBased, four components", "[/ICCBased 2 0 R]", 13, 4},
        {"ICCBased, one component", "[/ICCBased 6 0 R]", 10, 1},
        {"ICCBased, Alternate DeviceRGB wins over the header", "[/ICCBased 5 0 R]", 1, 3},
        {"ICCBased, Alternate DeviceGray", "[/ICCBased 7 0 R]", 0, 1},
        {"ICCBased, Alternate of another kind", "[/ICCBased 8 0 R]", 22, 0},
        {"CalGray", "[/CalGray << /WhitePoint [1 1 1] >>]", 6, 1},
        {"CalRGB by reference", "10 0 R", 7, 3},
        {"Lab", "[/Lab << /WhitePoint [1 1 1] >>]", 9, 3},
        {"Pattern", "[/Pattern]", 20, 0},
        {"Separation", "[/Separation /Spot /DeviceCMYK 10 0 R]", 19, 1},
        {"DeviceN counts its colorants", "[/DeviceN [/A /B /C] /DeviceCMYK 10 0 R]", 17, 3},
        {"an array of an unknown family", "[/Unknown 1]", 22, 0},
    };
    // The texts are collected in the order of the cases, so that cases[i] meets the dictionary
    // under key C and i below.
    std::vector<std::string> spaces;
    for (const Case& c : cases)
        spaces.push_back(c.colorSpace);
    const CosDoc d = ReadCases(spaces);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The error list is global, so it is emptied for each case; otherwise the count of 0
        // checked at the end could fail for an earlier case's error.
        gBPErrors.Clear();
        CBPCosDict image(d, Entry(d, ("C" + std::to_string(i)).c_str()));
        // No case expects -1, so a code that was never assigned cannot pass for a result.
        ASInt32 code = -1;
        ASSERT_EQ(LibError([&] { code = GetColorSpaceCode(image); }), kNoLibError);
        EXPECT_EQ(code, c.code);
        // The count takes the dictionary as well as the code, because code 17 alone does not tell
        // it: [/A /B /C] gives 3 by counting the names.
        EXPECT_EQ(GetComponentCount(code, image), c.components);
        EXPECT_EQ(gBPErrors.GetCount(), 0);
    }
    // Without a dictionary the same code 17 has no names to count and gives 0, as do 21 and the
    // negative code.
    EXPECT_EQ(GetComponentCountForCode(17), 0);
    EXPECT_EQ(GetComponentCountForCode(21), 0);
    EXPECT_EQ(GetComponentCountForCode(-1), 0);
}

TEST_F(ColorSpaces, SpacesThatCannotBeReadStoreTheirErrorAndThrow)
{
    // These are malformed, unlike /Foo or [/Unknown 1] in the test above, which are proper names
    // of no known family and give 22 without an error.
    const char* unreadable[] = {
        "5",                        // no name or array
        "[5 /DeviceRGB]",           // a family that is no name
        "[/ICCBased 7]",            // a profile that is no stream
        "[/Indexed]",               // no base
    };
    std::vector<std::string> spaces(std::begin(unreadable), std::end(unreadable));
    const CosDoc d = ReadCases(spaces);
    for (std::size_t i = 0; i < spaces.size(); ++i) {
        SCOPED_TRACE(spaces[i]);
        gBPErrors.Clear();
        CBPCosDict image(d, Entry(d, ("C" + std::to_string(i)).c_str()));
        EXPECT_NE(LibError([&] { GetColorSpaceCode(image); }), kNoLibError);
        ExpectLast(18026, 0);
        EXPECT_EQ(gBPErrors.GetLast()->mText, "Unsuported color space.");
        // The DeviceN count swallows it.
        EXPECT_EQ(GetDeviceNComponentCount(image), 0);
    }

    struct Device {
        const char* name;
        ASInt32 count;
    } devices[] = {{"DeviceGray", 1}, {"DeviceRGB", 3}, {"DeviceCMYK", 4}};
    for (const Device& dev : devices)
        EXPECT_EQ(GetDeviceComponentCount(Atom(dev.name)), dev.count);
    // The loop over the unreadable spaces left the same error number in the list. Without this the
    // last check could pass on that old entry, even if the call for Lab stored nothing.
    gBPErrors.Clear();
    EXPECT_NE(LibError([&] { GetDeviceComponentCount(Atom("Lab")); }), kNoLibError);
    ExpectLast(18026, 0);
}

TEST_F(ColorSpaces, PageContentImagesAndSpacesAreClassifiedByTheirFamilies)
{
    const std::string indexedLab = "[/Indexed [/Lab << /WhitePoint [0.95 1 1.09] >>] 1 <000000FFFFFF>]";
    const CosDoc d = ReadCases({indexedLab, "[/DeviceN [/A /B /C] /DeviceCMYK 10 0 R]", "/DeviceRGB"});

    // The same Indexed space over Lab: 4 in a dictionary, 22 as page content.
    CBPCosDict dict(d, Entry(d, "C0"));
    EXPECT_EQ(GetColorSpaceCode(dict), 4);
    const CosObj space = dict.Get(Atom("ColorSpace"), true);
    // The page-content space is made from the very object the dictionary holds, so the two
    // different codes come from the two functions and not from the input.
    const PDEColorSpace inlineSpace = VqPDEColorSpaceCreateFromCosObj(&space);
    EXPECT_EQ(GetPDEColorSpaceCode(inlineSpace), 22);
    // Each object made by a create function is released once here, through a cast to the general
    // PDEObject type.
    VqPDERelease(reinterpret_cast<PDEObject>(inlineSpace));

    struct Family {
        const char* name;
        ASInt32 code;
    } families[] = {{"DeviceGray", 0}, {"DeviceRGB", 1}, {"DeviceCMYK", 2}};
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        const PDEColorSpace s = VqPDEColorSpaceCreateFromName(Atom(f.name));
        EXPECT_EQ(GetPDEColorSpaceCode(s), f.code);
        VqPDERelease(reinterpret_cast<PDEObject>(s));
    }

    // Image XObjects are classified by their dictionaries.
    struct Image {
        // Both images have three components, but by different routes: C1 counts the DeviceN names,
        // C2 has the fixed number of DeviceRGB.
        const char* key;
        ASInt32 code;
        ASInt32 components;
    } images[] = {{"C1", 17, 3}, {"C2", 1, 3}};
    for (const Image& i : images) {
        SCOPED_TRACE(i.key);
        // An image XObject of that dictionary.
        const CosObj attributes = VqCosObjCopy(Entry(d, i.key), d, 1);
        // Three bytes are exactly one pixel: the dictionary says 1 by 1 at 8 bits, and both spaces
        // have three components.
        CBPASStream data("\x01\x02\x03", 3);
        CBPCosStream stream(d, data.GetStm(), 0, false, attributes, CosObj{}, -1);
        const CosObj obj = stream.GetObj();
        const PDEImage image = VqPDEImageCreateFromCosObj(&obj, nullptr, nullptr, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(GetPDEImageColorSpaceCode(image), i.code);
        EXPECT_EQ(GetPDEImageComponentCount(image), i.components);
        VqPDERelease(reinterpret_cast<PDEObject>(image));
    }

    // An element that is no image.
    gBPErrors.Clear();
    // A real object of the wrong kind is passed under a cast, so the function has to find out at
    // run time that it is no image.
    const PDEColorSpace notImage = VqPDEColorSpaceCreateFromName(Atom("DeviceRGB"));
    // The flag is needed because the checks in the handler run only if something is thrown; a call
    // that simply returned would otherwise go unnoticed.
    bool thrown = false;
    try {
        GetPDEImageColorSpaceCode(reinterpret_cast<PDEImage>(notImage));
    } catch (const CBPError& e) {
        thrown = true;
        ASSERT_NE(e.GetLast(), nullptr);
        EXPECT_EQ(e.GetLast()->mMessageId, 18010u);
    }
    EXPECT_TRUE(thrown);
    // The error must be in the global list as well as in the exception, so both are checked for
    // 18010.
    ExpectLast(18010, 0);
    VqPDERelease(reinterpret_cast<PDEObject>(notImage));
}

}  // namespace
