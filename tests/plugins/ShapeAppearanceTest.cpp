// Appearances of Square, Circle, Line, Polygon, PolyLine and Ink
// annotations rebuilt from their entries: the content, Rect and RD they get,
// what the rebuild writes and what it leaves, entries it cannot read, the
// rebuild on a change through the document layer, and a saved page of every
// style checked by qpdf and drawn by poppler and by our renderer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Libraries/AnnotAppearance/CloudBorder.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/ShapeAppearance.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/render/RenderLibrary.h"
#include "tests/support/RenderCompare.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// Builds small documents whose annotations hold chosen entries, runs the rebuild on them and
// compares the content stream, Rect, BBox, RD and resources that come out. Several tests call
// AnnotRefreshShapeAppearance directly; others call ShapeAnnotDidChange, or register it as a
// notification and change Rect through the document layer, so the path from a change to a rebuild
// is covered too. Expected numbers are written out by hand, except for clouds, where the cloud
// builder is called a second time with the inputs the rebuild should have used. The recording host
// is one shared object, so the fixture resets it before a test and releases it afterwards.
class ShapeAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::Get().Reset(); }
    void TearDown() override { RecordingHost::Get().Release(); }
};

// Looks the stream up afresh on each call, so a test that asks after a rebuild gets the stream now
// in AP, not one fetched earlier.
CosObj Normal(CosObj annot) { return VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N")); }
std::string Content(CosObj annot) { return StreamData(Normal(annot)); }


}  // namespace

TEST_F(ShapeAppearanceTest, LineWithOpenArrowIsWrittenAsGiven)
{
    // The given Rect does not even touch the line, so a right Rect afterwards can only have come
    // from L, the width and the arrow.
    AnnotDoc doc({"/Subtype /Line /Rect [0 0 10 10] /C [1 0 0] /BS << /W 2 >> /L [100 100 200 150] "
                  "/LE [/None /OpenArrow]"});
    const CosObj annot = doc.Annot(0);
    AnnotRefreshShapeAppearance(annot);

    // The second path is the arrow: wing, tip, wing. Both wings are about 19.18 long and lie about
    // 31.4 degrees either side of the line, which itself rises at 26.6 degrees.
    EXPECT_EQ(Content(annot),
              "1.000000 0.000000 0.000000 RG\n2 w\n100.000000 100.000000 m\n200.000000 150.000000 l\nS\n"
              " 180.888641 151.624660 m\n200.000000 150.000000 l\n189.832913 133.736117 l\nS\n");
    // The line's box grown by w + 4, then around the arrow's wings.
    EXPECT_EQ(Entry(annot, "Rect"), "[94 94 206 157.6247]");
    // The margin is 2 + 4 = 6, so the line alone would end at 150 + 6 = 156. The upper wing
    // reaches 151.6247, which lifts the top to 157.6247. BBox equals Rect because the content is
    // written in page coordinates.
    EXPECT_EQ(Entry(Normal(annot), "BBox"), "[94 94 206 157.6247]");
    // Moves the lower left corner of BBox, 94 94, to the origin.
    EXPECT_EQ(Entry(Normal(annot), "Matrix"), "[1 0 0 1 -94 -94]");
    EXPECT_EQ(Entry(annot, "RD"), "absent") << "only squares and circles get RD";
}

TEST_F(ShapeAppearanceTest, OperatorsRectAndDifferencesFollowTheEntries)
{
    // The strings in present and absent are looked for anywhere in the content. An empty rect
    // means that Rect is not checked, and an rd of "absent" means that the annotation must have no
    // RD entry.
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        std::string rect;
        std::string rd;
    };
    // For squares and circles the outer edge of the border is Rect less RD, and the path runs half
    // a width inside that edge. Rect is then written half a width outside the edge, with that half
    // width as RD. With /W 6 and no RD the edge is 100 to 200, the path starts at 103 and is 94
    // wide, Rect becomes 97 to 203 and RD 3.
    const std::string square = "/Subtype /Square /Rect [100 100 200 200] ";
    // With RD 1 and width 2 the edge is 101 to 199, the path 102 to 198 and Rect 100 to 200 again,
    // so a repeated rebuild does not let the annotation grow. Polygons and polylines take the box
    // of their vertices plus w + 4: at the default width of 1, 10 to 90 becomes 5 to 95. Ink adds
    // the width alone, so 10 to 40 at width 3 becomes 7 to 43.
    const std::vector<Case> cases = {
        // A D beside a solid style is left unused, as other readers leave it.
        {"dash under a solid style", square + "/BS << /W 6 /S /S /D [2 2] >>",
         {"6 w\n", "103.000000 103.000000 94.000000 94.000000 re\nS\n"}, {"] 0 d\n", "rg\n", "B\n"},
         "[97 97 203 203]", "[3 3 3 3]"},
        {"dashed style", square + "/BS << /S /D /D [3 3] >>", {"[3 3 ] 0 d\n"}, {}, "[99.5 99.5 200.5 200.5]",
         "[0.5 0.5 0.5 0.5]"},
        {"dashes of a Border array", square + "/Border [0 0 2 [4 1]]", {"2 w\n[4 1 ] 0 d\n"}, {},
         "[99 99 201 201]", "[1 1 1 1]"},
        {"square created with RD 1 and width 2 keeps its Rect", square + "/RD [1 1 1 1] /BS << /W 2 >> /IC [0 1 0]",
         {"0.000000 1.000000 0.000000 rg\n2 w\n", "102.000000 102.000000 96.000000 96.000000 re\nB\n"}, {},
         "[100 100 200 200]", "[1 1 1 1]"},
        {"polyline with IC strokes only", "/Subtype /PolyLine /Rect [0 0 1 1] /Vertices [10 10 50 80 90 10] /IC [0 0 1]",
         {"0.000000 0.000000 1.000000 rg\n", "10.000000 10.000000 m\n50.000000 80.000000 l\n90.000000 10.000000 l\nS\n"},
         {"h\n", "B\n"}, "[5 5 95 85]", "absent"},
        {"polygon with IC fills and strokes", "/Subtype /Polygon /Rect [0 0 1 1] /Vertices [10 10 50 80 90 10] /IC [0 0 1]",
         {"90.000000 10.000000 l\nh\nB\n"}, {"S\n"}, "[5 5 95 85]", "absent"},
        {"line margin w + 4", "/Subtype /Line /Rect [0 0 1 1] /BS << /W 3 >> /L [100 100 200 150]",
         {"3 w\n100.000000 100.000000 m\n200.000000 150.000000 l\nS\n"}, {}, "[93 93 207 157]", "absent"},
        {"ink margin w", "/Subtype /Ink /Rect [0 0 1 1] /BS << /W 3 >> /InkList [[10 10 20 30 40 15]]",
         {"3 w\n10.000000 10.000000 m\n", " c\nS\n"}, {" l\n"}, "[7 7 43 33]", "absent"},
        {"opacity", square + "/CA 0.5", {"RG\n/R0 gs\n"}, {}, "[99.5 99.5 200.5 200.5]", "[0.5 0.5 0.5 0.5]"},
        {"circle", "/Subtype /Circle /Rect [100 100 200 200]",
         {"150.000000 199.500000 m\n", "h\nS\n"}, {" re\n"}, "[99.5 99.5 200.5 200.5]", "[0.5 0.5 0.5 0.5]"},
        {"cloudy BE with intensity 0 draws the straight shape", square + "/BE << /S /C /I 0 >>",
         {" re\nS\n"}, {" c\n"}, "[99.5 99.5 200.5 200.5]", "[0.5 0.5 0.5 0.5]"},
        {"cloudy polygon has no straight path",
         "/Subtype /Polygon /Rect [0 0 1 1] /Vertices [100 100 150 200 200 100] /BE << /S /C /I 1 >>",
         {" c\n", "h\nS\n"}, {" l\n"}, "", "absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({c.body});
        const CosObj annot = doc.Annot(0);
        AnnotRefreshShapeAppearance(annot);
        const std::string content = Content(annot);
        for (const std::string& p : c.present)
            EXPECT_NE(content.find(p), std::string::npos) << "missing " << p << " in\n" << content;
        for (const std::string& a : c.absent)
            EXPECT_EQ(content.find(a), std::string::npos) << "unexpected " << a << " in\n" << content;
        // The cloudy polygon leaves rect empty. Cloud margins are compared for squares and circles
        // in the next test.
        if (!c.rect.empty()) {
            EXPECT_EQ(Entry(annot, "Rect"), c.rect);
        }
        EXPECT_EQ(Entry(annot, "RD"), c.rd);
        // The operator in the content and the graphics state in Resources have to come together: a
        // name used without its resource cannot be drawn, and an opaque shape should carry
        // neither.
        const bool opacity = content.find("/R0 gs") != std::string::npos;
        EXPECT_EQ(Entry(VqCosDictGet(Normal(annot), Atom("Resources")), "ExtGState"),
                  opacity ? "<< /R0 << /AIS false /CA 0.5 /Type /ExtGState /ca 0.5 >> >>" : "absent");
    }
}

TEST_F(ShapeAppearanceTest, CloudsTakeTheirMarginsFromTheCloudBuilder)
{
    for (const char* subtype : {"Square", "Circle"}) {
        SCOPED_TRACE(subtype);
        // Rect less the RD of 2 gives an outer edge of 102 to 198 by 102 to 178. Half the width of
        // 2 brings the path to 103 to 197 by 103 to 177, the corners used below.
        AnnotDoc doc({std::string("/Subtype /") + subtype +
                      " /Rect [100 100 200 180] /RD [2 2 2 2] /BS << /W 2 >> /BE << /S /C /I 2 >>"});
        const CosObj annot = doc.Annot(0);
        AnnotRefreshShapeAppearance(annot);

        // The cloud around the corners of the shape inset by half the width.
        const ASFixed one = ASFixedOne;
        // The corners run from lower left to upper left, upper right and lower right. The path
        // text depends on where it starts and which way it goes, so the order matters for the
        // comparison.
        const std::vector<ASFixedPoint> corners = {{103 * one, 103 * one}, {103 * one, 177 * one},
                                                   {197 * one, 177 * one}, {197 * one, 103 * one}};
        ASFixedRect rect{102 * one, 178 * one, 198 * one, 102 * one};
        ASFixedRect diffs{2 * one, 2 * one, 2 * one, 2 * one};
        // rect and diffs are passed by address and read again below, so the expected Rect and RD
        // are made from what they hold after this call.
        const std::string cloud = BuildCloudPath(subtype, corners, 5, 2, &rect, &diffs);
        ASSERT_FALSE(cloud.empty());
        const std::string content = Content(annot);
        // The builder's text is expected unchanged, with the closing and stroking operators added
        // after it by the rebuild.
        EXPECT_NE(content.find(" " + cloud + "h\nS\n"), std::string::npos) << content;
        EXPECT_EQ(content.find(" re\n"), std::string::npos);

        // Page coordinates grow upwards, so the top margin is added while the bottom one is
        // subtracted.
        const ASFixedRect expected{rect.left - diffs.left, rect.top + diffs.top, rect.right + diffs.right,
                                   rect.bottom - diffs.bottom};
        ASFixedRect written{};
        VqPDAnnotGetRect(annot, &written);
        EXPECT_EQ(written.left, expected.left);
        EXPECT_EQ(written.top, expected.top);
        EXPECT_EQ(written.right, expected.right);
        EXPECT_EQ(written.bottom, expected.bottom);
        const CosObj rd = VqCosDictGet(annot, Atom("RD"));
        EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(rd, 0)), diffs.left);
        EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(rd, 3)), diffs.bottom);
        EXPECT_GT(diffs.left, 2 * one) << "the bump radius, not the old margin";
    }
}

TEST_F(ShapeAppearanceTest, RebuildReplacesOnlyWhatItOwnsAndRaisesNoNotice)
{
    // Objects 50 to 52 are three streams that can be told apart by their data: one under a stray N
    // on the annotation itself, one as the old normal appearance and one as the down appearance.
    // The circle's AP refers straight to a stream, where a dictionary is expected.
    AnnotDoc doc({"/Subtype /Square /Rect [10 10 60 60] /N 50 0 R /AP << /N 51 0 R /D 52 0 R >> /M (old)",
                  "/Subtype /Circle /Rect [10 10 60 60] /AP 51 0 R"},
                 "", "", "0 0 612 792",
                 {{50, "/Subtype /Form /BBox [0 0 1 1]", "stray"},
                  {51, "/Subtype /Form /BBox [0 0 1 1]", "old"},
                  {52, "/Subtype /Form /BBox [0 0 1 1]", "down"}});
    const CosObj square = doc.Annot(0);
    const CosObj circle = doc.Annot(1);
    // Taken before the rebuild, so that D can be compared with the same object afterwards and not
    // just with equal data.
    const CosObj down = VqCosDictGet(VqCosDictGet(square, Atom("AP")), Atom("D"));
    {
        // The rebuild is itself run from a change notice, so a notice of its own could set it off
        // again.
        ChangeNotices notices;
        AnnotRefreshShapeAppearance(square);
        AnnotRefreshShapeAppearance(circle);
        EXPECT_TRUE(notices.notices.empty()) << notices.notices.front();
    }
    EXPECT_EQ(Entry(square, "N"), "absent") << "the stray appearance goes";
    EXPECT_NE(Content(square).find(" re\n"), std::string::npos);
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(VqCosDictGet(square, Atom("AP")), Atom("D")), down)) << "D stays";
    EXPECT_EQ(StreamData(down), "down");
    EXPECT_EQ(Entry(square, "M").substr(0, 3), "(D:");
    EXPECT_EQ(Entry(Normal(square), "Subtype"), "/Form");
    EXPECT_EQ(Entry(Normal(square), "Resources"), "<< /ProcSet [/PDF] >>");

    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(circle, Atom("AP"))), CosDict) << "a stream as AP becomes a dictionary";
    EXPECT_NE(Content(circle).find(" c\n"), std::string::npos);
}

TEST_F(ShapeAppearanceTest, EntriesItCannotReadFallBackToDefaults)
{
    struct Case {
        const char* name;
        std::string body;
        std::string present;
        std::string rect;
    };
    const std::string square = "/Subtype /Square /Rect [100 100 200 200] ";
    // The fallbacks are yellow, width 1 and no RD, which gives 99.5 to 200.5 for the common
    // square. A line or ink without usable points keeps its Rect and gets no path. In the last
    // case the inset of 5 gives -32762 and a size of 65524, too large for a signed 16.16 number,
    // and the outer Rect would be 32772 but stops at the end of the range.
    const std::vector<Case> cases = {
        {"C of one number", square + "/C [0.5]", "1.000000 1.000000 0.000000 RG\n", "[99.5 99.5 200.5 200.5]"},
        {"C not an array", square + "/C (red)", "1.000000 1.000000 0.000000 RG\n", "[99.5 99.5 200.5 200.5]"},
        {"RD of two numbers", square + "/RD [5 5]", " re\nS\n", "[99.5 99.5 200.5 200.5]"},
        {"RD of a name", square + "/RD /Wide", " re\nS\n", "[99.5 99.5 200.5 200.5]"},
        {"RD with a string", square + "/RD [1 (a) 1 1]", " re\nS\n", "[99.5 99.5 200.5 200.5]"},
        {"RD of five numbers", square + "/RD [5 5 5 5 5]", "100.500000 100.500000 99.000000 99.000000 re\nS\n",
         "[99.5 99.5 200.5 200.5]"},
        {"line without L", "/Subtype /Line /Rect [10 10 50 50] /C [0 0 0]", "0.000000 0.000000 0.000000 RG\n ",
         "[10 10 50 50]"},
        {"line with a short L", "/Subtype /Line /Rect [10 10 50 50] /L [1 2 3]", "RG\n ", "[10 10 50 50]"},
        {"dash with a name", square + "/BS << /W 2 /D [3 /x] >>", "2 w\n101.000000 101.000000 98.000000 98.000000 re", "[99 99 201 201]"},
        {"ink without points", "/Subtype /Ink /Rect [10 10 50 50] /InkList [[]]", "RG\n ", "[10 10 50 50]"},
        {"rectangle at the ends of the range", "/Subtype /Square /Rect [-32767 -32767 32767 32767] /BS << /W 10 >>",
         "-32762.000000 -32762.000000 65524.000000 65524.000000 re\n", "[-32768 -32768 32768 32768]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({c.body});
        const CosObj annot = doc.Annot(0);
        // Runs the rebuild through the change callback, so the test also covers that no exception
        // leaves it on bad entries.
        EXPECT_NO_THROW(ShapeAnnotDidChange(annot, Atom("C"), 0, nullptr));
        const std::string content = Content(annot);
        EXPECT_NE(content.find(c.present), std::string::npos) << content;
        // A dash operator is the one thing in this content that would open an array, so a single
        // bracket shows that an unreadable D was partly written.
        EXPECT_EQ(content.find('['), std::string::npos) << "no half dash operator";
        EXPECT_EQ(Entry(annot, "Rect"), c.rect);
    }
}

TEST_F(ShapeAppearanceTest, ChangesThroughTheDocumentLayerRebuildTheShapesOnly)
{
    AnnotDoc doc({"/Subtype /Square /Rect [10 10 60 60]", "/Subtype /Text /Rect [10 10 30 30]"});
    // The address serves as a key: the same owner and proc are given again when the callback is
    // unregistered.
    void* owner = &doc;
    const auto proc = reinterpret_cast<VqAVNotificationProc>(&ShapeAnnotDidChange);
    VqAVAppRegisterNotification(27, owner, proc, nullptr);
    std::vector<std::string> seen;
    {
        ChangeNotices notices;
        const ASFixedRect moved{20 * ASFixedOne, 80 * ASFixedOne, 90 * ASFixedOne, 20 * ASFixedOne};
        VqPDAnnotSetRect(doc.Annot(0), &moved);
        VqPDAnnotSetRect(doc.Annot(1), &moved);
        // Copied out because the recorder ends with this block.
        seen = notices.notices;
    }
    // Without this the callback would stay registered after doc, whose address is its owner, is
    // gone.
    VqAVAppUnregisterNotification(27, owner, proc, nullptr);

    EXPECT_EQ(seen, (std::vector<std::string>{"will Rect", "did Rect", "will Rect", "did Rect"}))
        << "the rebuild adds no notice of its own";
    // The new Rect of 20 to 90 by 20 to 80 is taken as the outer edge and grown by half the
    // default width. The path lies the same half inside it, hence 20.5 and a size of 69 by 59.
    EXPECT_EQ(Entry(doc.Annot(0), "Rect"), "[19.5 19.5 90.5 80.5]");
    EXPECT_NE(Content(doc.Annot(0)).find("20.500000 20.500000 69.000000 59.000000 re\n"), std::string::npos);
    EXPECT_EQ(Entry(doc.Annot(1), "AP"), "absent") << "a note is not a shape";
    EXPECT_EQ(Entry(doc.Annot(1), "Rect"), "[20 20 90 80]");
}

TEST_F(ShapeAppearanceTest, RepaintsTheViewOfTheAnnotationsOwnDocument)
{
    AnnotDoc shown({"/Subtype /Square /Rect [10 10 60 60]"});
    AnnotDoc hidden({"/Subtype /Square /Rect [10 10 60 60]"});
    State().viewPDDoc = shown.pd;
    // The active document is another one: the view of the annotation's own
    // document repaints, old place and new.
    State().activePDDoc = hidden.pd;

    State().log.clear();
    AnnotRefreshShapeAppearance(shown.Annot(0));
    // On a page 792 high, the old Rect of 10 to 60 covers 732 to 782 on screen. The new one, 9.5
    // to 60.5, gives 731.5 to 782.5, and each edge loses its fraction. The old place has to be
    // invalidated as well, or a shape that shrank would leave its old edge on screen.
    EXPECT_EQ(State().log, (std::vector<std::string>{"invalidate 10 732 60 782", "invalidate 9 731 60 782", "flush"}));

    State().log.clear();
    // This document is the active one but has no view, so it shows that the view's document
    // decides about repainting. The appearance is still rebuilt.
    AnnotRefreshShapeAppearance(hidden.Annot(0));
    EXPECT_TRUE(State().log.empty()) << "a document without a view repaints nothing";
    EXPECT_NE(Content(hidden.Annot(0)).find(" re\n"), std::string::npos);
}
