// What the image readers share: the matrix that places an image in a
// rectangle, and the decode parameters a new image stream is made with.

#include <gtest/gtest.h>

#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPDecodeParms.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroJPEGImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosArray.h"
#include "tests/util/PdfUtilSupport.h"

namespace {

using namespace vq::hft;
using namespace ZURID_NS;

// Turns a whole number into 16.16 fixed: F(200) is 13107200. The argument must lie in -32768 to
// 32767; beyond that the int product overflows, which a constant expression refuses to compile.
constexpr ASFixed F(int v)
{
    return v * 65536;
}

TEST(ImagePlacement, TheMatrixMapsTheUnitSquareOntoTheRectangle)
{
    // The rectangle is given as left, top, right, bottom. The expected matrix has the width in a,
    // the height in d and the lower left corner in h and v: for the flat strip 90 - (-10) = 100
    // and 5 - 0 = 5, placed at (-10, 0).
    struct Case {
        const char* name;
        ASFixedRect rect;
        ASFixedMatrix m;
    };
    // In the last row right minus left is about twice what a fixed number can hold, so the width
    // has to stop at ASFixedMax instead of wrapping round to a negative one.
    const Case cases[] = {
        {"a square", {F(100), F(700), F(300), F(500)}, {F(200), 0, 0, F(200), F(100), F(500)}},
        {"a flat strip", {F(-10), F(5), F(90), F(0)}, {F(100), 0, 0, F(5), F(-10), 0}},
        {"a rectangle wider than fixed numbers reach", {ASFixedMin, F(1), ASFixedMax, F(0)},
         {ASFixedMax, 0, 0, F(1), ASFixedMin, 0}},
    };
    // No file is created under this name, so the matrix has to come from the rectangle alone.
    CBPFileSpec spec("unused.jpg");
    CBPAcroJPEGImage image(&spec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as ones, so an entry the call forgets to set, b and c above all, shows up as a
        // mismatch.
        ASFixedMatrix m{1, 1, 1, 1, 1, 1};
        const ASFixedMatrix& r = image.GetPlacementMatrix(c.rect, m);
        EXPECT_EQ(&r, &m);
        EXPECT_EQ(m.a, c.m.a);
        EXPECT_EQ(m.b, c.m.b);
        EXPECT_EQ(m.c, c.m.c);
        EXPECT_EQ(m.d, c.m.d);
        EXPECT_EQ(m.h, c.m.h);
        EXPECT_EQ(m.v, c.m.v);
    }
}

class DecodeParms : public utiltest::CoreUtil {
protected:
    // The text of a direct object, enough to compare results.
    std::string Text(CosObj obj)
    {
        switch (VqCosObjGetType(obj)) {
        case CosNull:
            return "null";
        case CosInteger:
            return std::to_string(VqCosIntegerValue(obj));
        case CosName:
            return "/" + std::string(VqASAtomGetString(VqCosNameValue(obj)));
        case CosArray: {
            std::string s = "[";
            for (ASInt32 i = 0; i < VqCosArrayLength(obj); ++i)
                s += (i ? " " : "") + Text(VqCosArrayGet(obj, i));
            return s + "]";
        }
        case CosDict: {
            std::string s = "<<";
            // Keys are looked up in this fixed order, so the text does not depend on how the
            // dictionary orders its entries.
            for (const char* key : {"Columns", "Rows", "Colors"})
                if (VqCosDictKnown(obj, Atom(key)))
                    s += " /" + std::string(key) + " " + Text(VqCosDictGet(obj, Atom(key)));
            return s + " >>";
        }
        default:
            return "?";
        }
    }
};

TEST_F(DecodeParms, FiltersGetTheirParametersAndCcittBecomesLzw)
{
    // An array of filters gets an array of parameters of the same length, with null for a filter
    // that needs none; a single filter gets a bare dictionary or null.
    struct Case {
        const char* name;
        std::string filter;  // "" none; "[...]" an array of names; else one name
        const char* space;
        std::string parms;
        std::string filterAfter;
    };
    const Case cases[] = {
        {"DCT over RGB", "DCTDecode", "DeviceRGB", "<< /Columns 640 /Rows 480 /Colors 3 >>", "/DCTDecode"},
        {"DCT over CMYK in an array", "[DCTDecode]", "DeviceCMYK", "[<< /Columns 640 /Rows 480 /Colors 4 >>]",
         "[/DCTDecode]"},
        {"CCITT then Flate", "[CCITTFaxDecode FlateDecode]", "DeviceGray", "[null null]", "[/LZWDecode /FlateDecode]"},
        {"CCITT alone", "CCITTFaxDecode", "DeviceGray", "null", "/LZWDecode"},
        {"Flate", "FlateDecode", "DeviceGray", "null", "/FlateDecode"},
        {"no filter", "", "DeviceGray", "null", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBPCosDict dict(doc, false, 6);
        dict.PutInteger(Atom("Width"), 640, false);
        dict.PutInteger(Atom("Height"), 480, false);
        dict.PutName(Atom("ColorSpace"), Atom(c.space), false);
        if (c.filter.rfind('[', 0) == 0) {
            CBPCosArray names(doc, false, 2);
            std::string list = c.filter.substr(1, c.filter.size() - 2);
            for (std::size_t at = 0; at < list.size();) {
                // For the last name find gives npos, which min turns into the length of the list.
                // "CCITTFaxDecode FlateDecode" splits at 14, goes on at 15, ends at 26, and 27
                // stops the loop.
                const std::size_t end = std::min(list.find(' ', at), list.size());
                // The current length as index appends, keeping the filters in their order.
                names.PutName(names.GetLength(), Atom(list.substr(at, end - at).c_str()));
                at = end + 1;
            }
            dict.Put(Atom("Filter"), names.GetObj());
        } else if (!c.filter.empty()) {
            dict.PutName(Atom("Filter"), Atom(c.filter.c_str()), false);
        }
        // This has to run before the next check: the call also rewrites the dictionary's Filter,
        // where CCITTFaxDecode becomes LZWDecode.
        EXPECT_EQ(Text(MakeDecodeParms(dict)), c.parms);
        EXPECT_EQ(Text(VqCosDictGet(dict.GetObj(), Atom("Filter"))), c.filterAfter);
    }
}

}  // namespace
