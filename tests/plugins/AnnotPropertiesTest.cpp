// The property model: annotation entries read into property cabs and the
// cab keys written back, with the change notices around each write.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "tests/plugins/AnnotFixture.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// Checks the property readers and writers against annotations built from short dictionary strings.
// Writer tests put keys in a cab, call the writer and compare the entry's printed text; reader
// tests go the other way and query the cab after a read. The fixture gives each of its tests a new
// cab that lives between the recording host's reset and its release, so the cab must be destroyed
// first. Within a test the cab is reused, and keys left from one step are still there in the next.
// The number and label checks need no cab and stand outside the fixture.
class AnnotProperties : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        cab = VqASCabNew();
    }
    void TearDown() override
    {
        VqASCabDestroy(cab);
        RecordingHost::Get().Release();
    }
    ASCab cab = nullptr;
};

// The trailing space lets a test append further entries directly.
const char* const kSquare = "/Subtype /Square /Rect [0 0 50 50] ";

}  // namespace

TEST_F(AnnotProperties, EveryStyleAndThicknessWritesExactBordersAndReadsBack)
{
    // Indexed by style: 0 is solid, 1 to 6 are dash patterns, and 7 and 8 are cloudy, which leave
    // only a width in BS because their look comes from BE. Style 5 with thickness 3 expects "<< /D
    // [4 3 16 3] /S /D /W 3 >>".
    const char* const borders[] = {
        "<< /S /S /W %d >>",           "<< /D [2 2] /S /D /W %d >>",    "<< /D [3 3] /S /D /W %d >>",
        "<< /D [4 4] /S /D /W %d >>",  "<< /D [4 3 2 3] /S /D /W %d >>", "<< /D [4 3 16 3] /S /D /W %d >>",
        "<< /D [8 4 4 4] /S /D /W %d >>", "<< /W %d >>",                "<< /W %d >>",
    };
    // Spelled exactly as Entry prints it, so the same text serves as input and as expected output.
    const char* const cloudy = "<< /I 1 /S /C >>";
    for (ASInt32 style = 0; style <= 8; ++style) {
        // Neither value is the default width 2 or the stale width 9, so a thickness that was not
        // taken from the cab shows up.
        for (const ASInt32 thickness : {1, 3}) {
            SCOPED_TRACE("style " + std::to_string(style) + ", thickness " + std::to_string(thickness));
            // A cloudy effect and a stale dash array to begin with.
            std::string annotBody = kSquare;
            // The dash array [1 1] belongs to no style, so any remnant of the old dictionary
            // breaks the exact comparison.
            annotBody += "/BS << /W 9 /S /D /D [1 1] >> /BE ";
            annotBody += cloudy;
            AnnotDoc doc({annotBody});
            const CosObj annot = doc.Annot(0);
            VqASCabPutInt(cab, kPropStyle, style);
            VqASCabPutInt(cab, kPropThickness, thickness);

            ASSERT_TRUE(AnnotWriteBorderProps(annot, cab, false));
            char expected[64];
            std::snprintf(expected, sizeof expected, borders[style], thickness);
            EXPECT_EQ(Entry(annot, "BS"), expected);
            // Writing a solid or dashed border removes BE at once. For 7 and 8 the old effect
            // remains, so style 7 still shows intensity 1 here and gets its 2 only from the next
            // call.
            EXPECT_EQ(Entry(annot, "BE"), style <= 6 ? "absent" : cloudy) << "the effect stays until it is written";

            ASSERT_TRUE(AnnotWriteBorderEffect(annot, cab, false));
            // Intensity runs against the style number: 7 is written as 2 and 8 as 1. The other
            // styles get an explicit plain effect, which puts back the BE entry the border write
            // removed.
            EXPECT_EQ(Entry(annot, "BE"), style == 7   ? "<< /I 2 /S /C >>"
                                          : style == 8 ? "<< /I 1 /S /C >>"
                                                       : "<< /S /S >>");

            // A separate cab, so the values checked come from the annotation and not from the keys
            // put in for writing.
            const ASCab read = VqASCabNew();
            ASSERT_TRUE(AnnotReadAppearanceProps(annot, read));
            EXPECT_EQ(VqASCabGetInt(read, kPropStyle, -1), style);
            EXPECT_EQ(VqASCabGetInt(read, kPropThickness, -1), thickness);
            VqASCabDestroy(read);
        }
    }
}

TEST_F(AnnotProperties, ReaderTakesBordersOnlyAsTheyAreMeant)
{
    struct Case {
        const char* name;
        const char* entries;
        ASInt32 style;
        ASInt32 thickness;
    };
    // Width 2 and style 0 are the fallbacks. Dashes are rounded before matching, so [2.4 1.6]
    // becomes [2 2], style 1. An unreadable W also loses the style, while an unreadable S keeps
    // the width. A cloudy effect wins over dashes only at intensity 1 or 2.
    const Case cases[] = {
        {"no border", "", 0, 2},
        {"a dash pattern of style 5", "/BS << /W 3 /S /D /D [4 3 16 3] >>", 5, 3},
        {"dashes count only under /D", "/BS << /S /S /D [3 3] >>", 0, 2},
        {"dashes without a style", "/BS << /D [3 3] >>", 0, 2},
        {"a pattern of no style", "/BS << /S /D /D [3 2] >>", 0, 2},
        {"a pattern of three", "/BS << /S /D /D [3 3 3] >>", 0, 2},
        {"real dashes read rounded", "/BS << /S /D /D [2.4 1.6] >>", 1, 2},
        {"a width of 1.5 reads as 2", "/BS << /W 1.5 >>", 0, 2},
        {"a width that is a name", "/BS << /W /Thick /S /D /D [2 2] >>", 0, 2},
        {"a style that is not a name keeps the width", "/BS << /W 4 /S 7 >>", 0, 4},
        {"cloudy intensity 1 over dashes", "/BS << /S /D /D [2 2] >> /BE << /S /C /I 1 >>", 8, 2},
        {"cloudy intensity 2", "/BE << /S /C /I 2 >>", 7, 2},
        {"intensity 0 keeps the dashes", "/BS << /S /D /D [2 2] >> /BE << /S /C /I 0 >>", 1, 2},
        {"intensity 3 keeps the dashes", "/BS << /S /D /D [2 2] >> /BE << /S /C /I 3 >>", 1, 2},
        {"a plain effect keeps the dashes", "/BS << /S /D /D [2 2] >> /BE << /S /S /I 1 >>", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({std::string(kSquare) + c.entries});
        // All cases share one cab, so each read must set both keys even for fallbacks. Otherwise
        // the second case's 5 and 3 would still be there in the third, which expects 0 and 2.
        ASSERT_TRUE(AnnotReadAppearanceProps(doc.Annot(0), cab));
        EXPECT_EQ(VqASCabGetInt(cab, kPropStyle, -1), c.style);
        EXPECT_EQ(VqASCabGetInt(cab, kPropThickness, -1), c.thickness);
    }
}

TEST_F(AnnotProperties, ReaderFillsColoursOpacityAndLineEndings)
{
    // In order: no optional entries, all of them, an IC one component short, and a C one component
    // short.
    AnnotDoc doc({std::string(kSquare),
                  std::string(kSquare) + "/C [0 0.5 1] /IC [0.25 0 1] /CA 0.5 /LE [/Circle /OpenArrow]",
                  std::string(kSquare) + "/IC [0.25 0.75]", std::string(kSquare) + "/C [1 0]"});

    // Keys of an earlier read must not survive a read of an annotation
    // without those entries.
    VqASCabPutAtom(cab, kPropStart, Atom("Square"));
    VqASCabPutAtom(cab, kPropEnd, Atom("Square"));
    VqASCabPutDouble(cab, kPropFillBlue, 0.125);
    ASSERT_TRUE(AnnotReadAppearanceProps(doc.Annot(0), cab));
    EXPECT_EQ(VqASCabGetDouble(cab, kPropRed, -1), 1.0) << "no C reads as yellow";
    EXPECT_EQ(VqASCabGetDouble(cab, kPropGreen, -1), 1.0);
    EXPECT_EQ(VqASCabGetDouble(cab, kPropBlue, -1), 0.0);
    // The default passed is the opposite of the expected value, so a missing key fails the check
    // too.
    EXPECT_FALSE(VqASCabGetBool(cab, kPropFillColor, true));
    EXPECT_EQ(VqASCabGetDouble(cab, kPropOpacity, -1), 1.0);
    EXPECT_FALSE(VqASCabKnown(cab, kPropStart));
    EXPECT_FALSE(VqASCabKnown(cab, kPropEnd));

    ASSERT_TRUE(AnnotReadAppearanceProps(doc.Annot(1), cab));
    EXPECT_EQ(VqASCabGetDouble(cab, kPropRed, -1), 0.0);
    EXPECT_EQ(VqASCabGetDouble(cab, kPropGreen, -1), 0.5);
    EXPECT_EQ(VqASCabGetDouble(cab, kPropBlue, -1), 1.0);
    EXPECT_TRUE(VqASCabGetBool(cab, kPropFillColor, false));
    EXPECT_EQ(VqASCabGetDouble(cab, kPropFillRed, -1), 0.25);
    EXPECT_EQ(VqASCabGetDouble(cab, kPropFillBlue, -1), 1.0);
    EXPECT_EQ(VqASCabGetDouble(cab, kPropOpacity, -1), 0.5);
    EXPECT_EQ(VqASCabGetAtom(cab, kPropStart), Atom("Circle"));
    EXPECT_EQ(VqASCabGetAtom(cab, kPropEnd), Atom("OpenArrow"));

    // A short IC: the components read are kept, the fill is on.
    VqASCabPutDouble(cab, kPropFillBlue, 0.125);
    ASSERT_TRUE(AnnotReadAppearanceProps(doc.Annot(2), cab));
    EXPECT_TRUE(VqASCabGetBool(cab, kPropFillColor, false));
    EXPECT_EQ(VqASCabGetDouble(cab, kPropFillGreen, -1), 0.75);
    // The 0.125 replaced the 1.0 left by the previous annotation, so finding it here shows that
    // the reader left the missing third component alone.
    EXPECT_EQ(VqASCabGetDouble(cab, kPropFillBlue, -1), 0.125);

    // A C that cannot be read reaches the caller.
    EXPECT_THROW(AnnotReadAppearanceProps(doc.Annot(3), cab), CVqException);
}

TEST_F(AnnotProperties, WritersUseTheirDefaultsAndNotifyAroundEachWrite)
{
    AnnotDoc doc({std::string(kSquare) + "/RD [1 1 1 1]"});
    const CosObj annot = doc.Annot(0);
    ChangeNotices notices;

    // An empty cab: the writer's dark blue, not the reader's yellow.
    ASSERT_TRUE(AnnotWriteColor(annot, cab));
    EXPECT_EQ(Entry(annot, "C"), "[0.1569 0.1882 0.3725]");
    // The notice pair is sent even though no IC entry results.
    ASSERT_TRUE(AnnotWriteFillColor(annot, cab, true));
    EXPECT_EQ(Entry(annot, "IC"), "absent") << "no fill without FillColor";
    ASSERT_TRUE(AnnotWriteLineEndings(annot, cab, true));
    EXPECT_EQ(Entry(annot, "LE"), "[/None /None]");
    ASSERT_TRUE(AnnotWriteOpacity(annot, cab, true));
    EXPECT_EQ(Entry(annot, "CA"), "1");
    ASSERT_TRUE(AnnotWriteBorderProps(annot, cab, true));
    EXPECT_EQ(Entry(annot, "BS"), "<< /S /S /W 2 >>");
    ASSERT_TRUE(AnnotWriteBorderEffect(annot, cab, true));
    ASSERT_TRUE(AnnotSetRectDiff(annot, cab, true, 2 * ASFixedOne));
    EXPECT_EQ(Entry(annot, "RD"), "[2 2 2 2]");
    EXPECT_EQ(notices.notices, (std::vector<std::string>{"will C", "did C", "will IC", "did IC", "will LE", "did LE",
                                                          "will CA", "did CA", "will BS", "did BS", "will BE",
                                                          "did BE"}))
        << "the rectangle difference sends none";

    notices.notices.clear();
    VqASCabPutBool(cab, kPropFillColor, true);
    ASSERT_TRUE(AnnotWriteFillColor(annot, cab, false));
    // Only the FillColor switch is in the cab, so all three components fall back to the fill's own
    // default, yellow.
    EXPECT_EQ(Entry(annot, "IC"), "[1 1 0]");
    // Both values lie outside 0 to 1. The writer still returns true, and CA still reads the 1 that
    // the empty cab gave.
    for (const double bad : {-0.1, 1.5}) {
        VqASCabPutDouble(cab, kPropOpacity, bad);
        ASSERT_TRUE(AnnotWriteOpacity(annot, cab, false));
        EXPECT_EQ(Entry(annot, "CA"), "1") << bad << " is ignored";
    }
    VqASCabPutDouble(cab, kPropOpacity, 0.25);
    ASSERT_TRUE(AnnotWriteOpacity(annot, cab, false));
    EXPECT_EQ(Entry(annot, "CA"), "0.25");
    VqASCabPutAtom(cab, kPropStart, Atom("ClosedArrow"));
    ASSERT_TRUE(AnnotWriteLineEndings(annot, cab, false));
    // Each end falls back to None separately, so setting the start alone is enough.
    EXPECT_EQ(Entry(annot, "LE"), "[/ClosedArrow /None]");
    EXPECT_TRUE(notices.notices.empty());

    // A write that fails still sends its did-change notice, and reports true.
    ASSERT_TRUE(AnnotWriteFillColor(annot, nullptr, true));
    EXPECT_EQ(notices.notices, (std::vector<std::string>{"will IC", "did IC"}));
    EXPECT_EQ(Entry(annot, "IC"), "[1 1 0]");
}

TEST(AnnotNumbers, FixedConversionsRoundHalvesAwayFromZeroAndSaturate)
{
    struct Case {
        double value;
        ASFixed fixed;
    };
    // One unit is 1/65536, so 1/131072 is half a unit and rounds to 1, while 1/262144 is a quarter
    // and rounds to 0. 32767.99999 gives about 2147483647.34 and still fits. 40000 exceeds the
    // 32-bit range and is clamped.
    const Case cases[] = {
        {0.5, 0x8000},       {-0.5, -0x8000},        {1.0 / 131072, 1},           {-1.0 / 131072, -1},
        {1.0 / 262144, 0},   {32767.99999, 0x7FFFFFFF}, {40000.0, ASFixedMax},   {-40000.0, ASFixedMin},
        {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToFixed(c.value), c.fixed) << c.value;
    EXPECT_EQ(FixedToDouble(0x18000), 1.5);
    EXPECT_EQ(BorderStyleLabel(0), std::string("Solid"));
    EXPECT_EQ(BorderStyleLabel(5), std::string("Dashed 5"));
    // The label's number is not the intensity: style 8 is written with intensity 1.
    EXPECT_EQ(BorderStyleLabel(8), std::string("Cloudy 2"));
    // A style past the last one gives an empty label.
    EXPECT_EQ(BorderStyleLabel(9), std::string(""));
}
