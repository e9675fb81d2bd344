// The pencil and the pencil eraser against a recording host over the real
// core: strokes played through the host's mouse loop, the annotation later
// strokes join (and when they start a new one), the preview pen, the
// eraser's marks on the smoothed curve and their cutting, and the drawings
// the eraser must leave alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/PencilEraser.h"
#include "plugins/V5Annots/PencilTool.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

class PencilTools : public plugintest::StartedPlugInTest {
protected:
    void Start(AnnotDoc& doc, const char* tool)
    {
        RegisterAnnotHandlers();
        RegisterCommentTools();
        Show(doc.pd, doc.page);
        active = CommentToolRecord(tool);
        State().activeTool = active;
        if (active->Activate)
            active->Activate(active, 1);
        State().log.clear();
    }
    static void Show(PDDoc pd, PDPage page)
    {
        State().activePDDoc = pd;
        State().viewPDDoc = pd;
        State().viewPage = page;
    }
    // Presses at the first point and moves through the rest.
    ASBool Stroke(const std::vector<std::pair<ASInt32, ASInt32>>& path)
    {
        State().trackPoints.assign(path.begin() + 1, path.end());
        return reinterpret_cast<AVToolClickProc>(active->DoClick)(active, FakeView(), path[0].first, path[0].second, 0,
                                                                  1);
    }

    AVTool active = nullptr;
};

ASInt32 PencilPageAnnotCount(PDPage page) { return VqPDPageGetNumAnnots(page); }

// An Ink annotation body with these strokes (page numbers).
std::string InkAnnotBody(const std::string& strokes, const std::string& extra = "")
{
    return "/Subtype /Ink /Rect [0 0 612 792] /C [1 0 0] /InkList [" + strokes + "] " + extra;
}

// A straight stroke of count points one unit apart from (x, y) rightwards.
std::string StraightInkStroke(int x, int y, int count)
{
    std::string s = "[";
    for (int i = 0; i < count; ++i)
        s += std::to_string(x + i) + " " + std::to_string(y) + " ";
    return s + "]";
}

std::vector<std::size_t> MarkedPointIndexes(const EraserStroke& stroke)
{
    std::vector<std::size_t> marked;
    for (std::size_t j = 0; j < stroke.points.size(); ++j)
        if (stroke.points[j].erased)
            marked.push_back(j);
    return marked;
}

std::vector<std::size_t> IndexRange(std::size_t from, std::size_t to)
{
    std::vector<std::size_t> r;
    for (std::size_t i = from; i <= to; ++i)
        r.push_back(i);
    return r;
}

}  // namespace

TEST_F(PencilTools, StrokesMakeOneInkAnnotationWithAPathEach)
{
    AnnotDoc doc({});
    Start(doc, "Ink");

    // Press and one move: too short, nothing is made.
    EXPECT_EQ(Stroke({{100, 100}, {110, 100}}), 0);
    EXPECT_EQ(PencilPageAnnotCount(doc.page), 0);
    EXPECT_EQ(State().log.back(), "flush");

    ChangeNotices notices;
    EXPECT_EQ(Stroke({{100, 100}, {110, 105}, {110, 105}, {120, 110}, {130, 100}}), 1);
    ASSERT_EQ(PencilPageAnnotCount(doc.page), 1);
    const CosObj ink = doc.Annot(0);
    EXPECT_EQ(Entry(ink, "Subtype"), "/Ink");
    EXPECT_EQ(Entry(ink, "Subj"), "(Pencil)");
    EXPECT_EQ(Entry(ink, "F"), "4");
    EXPECT_NE(Entry(ink, "T"), "absent");
    EXPECT_EQ(Entry(ink, "InkList"), "[[100 692 110 687 120 682 130 692]]") << "a repeated position is read once";
    EXPECT_EQ(Entry(ink, "Rect"), "[100 682 130 692]");
    ASSERT_FALSE(notices.notices.empty());
    EXPECT_EQ(notices.notices.back(), "did CA") << "the opacity writer's notice builds the appearance";
    // The preview starts at the fourth point, from the press point.
    EXPECT_EQ(State().drawn, (std::vector<std::string>{"solid 3 #28305f: 100,100 130,100"}));

    // A second stroke joins the first annotation and widens its Rect.
    EXPECT_EQ(Stroke({{300, 400}, {310, 410}, {320, 390}}), 1);
    ASSERT_EQ(PencilPageAnnotCount(doc.page), 1);
    EXPECT_EQ(Entry(ink, "InkList"), "[[100 692 110 687 120 682 130 692] [300 392 310 382 320 402]]");
    EXPECT_EQ(Entry(ink, "Rect"), "[100 382 320 692]");
    EXPECT_EQ(notices.notices.back(), "did Rect");
    EXPECT_TRUE(VqCosObjEqual(CurrentPencilAnnot(), ink));
}

TEST_F(PencilTools, ANewAnnotationAfterARemovalAPageChangeOrAnotherDocument)
{
    AnnotDoc doc({"/Subtype /Square /Rect [500 500 520 520]"});
    AnnotDoc other({});
    Start(doc, "Ink");
    const std::vector<std::pair<ASInt32, ASInt32>> path = {{100, 100}, {110, 110}, {120, 100}};

    Stroke(path);
    ASSERT_EQ(PencilPageAnnotCount(doc.page), 2);
    // Removing any annotation forgets the current one.
    VqPDPageRemoveAnnot(doc.page, 0);
    Stroke(path);
    EXPECT_EQ(PencilPageAnnotCount(doc.page), 2) << "the square went, a second drawing came";
    EXPECT_EQ(Entry(doc.Annot(1), "InkList"), "[[100 692 110 682 120 692]]");

    // Another document: its own annotation, the first document untouched.
    Show(other.pd, other.page);
    Stroke(path);
    EXPECT_EQ(PencilPageAnnotCount(other.page), 1);
    EXPECT_EQ(Entry(doc.Annot(1), "InkList"), "[[100 692 110 682 120 692]]");

    // Another page of the first document.
    const PDPage second = VqPDDocCreatePage(doc.pd, 0, ASFixedRect{0, 792 * ASFixedOne, 612 * ASFixedOne, 0});
    Show(doc.pd, doc.page);
    Stroke(path);
    ASSERT_EQ(PencilPageAnnotCount(doc.page), 3) << "back on the first page: a new drawing, not the other document's";
    Show(doc.pd, second);
    Stroke(path);
    EXPECT_EQ(PencilPageAnnotCount(second), 1);
    EXPECT_EQ(PencilPageAnnotCount(doc.page), 3);
    VqPDPageRelease(second);

    // Activating the tool again starts afresh too.
    Show(doc.pd, doc.page);
    active->Deactivate(active);
    active->Activate(active, 1);
    Stroke(path);
    EXPECT_EQ(PencilPageAnnotCount(doc.page), 4);
}

TEST_F(PencilTools, PenWidthFollowsThicknessZoomAndTheScreensResolution)
{
    AnnotDoc doc({});
    Start(doc, "Ink");
    struct Case {
        double thickness, zoom;
        ASInt32 dpi;
        ASInt32 width;
    };
    const Case cases[] = {{3, 1, 96, 4}, {2, 1, 96, 3}, {3, 2, 96, 8}, {1, 1, 72, 1}, {2, 0.5, 144, 2}};
    for (const Case& c : cases) {
        State().viewZoom = c.zoom;
        State().dpiX = State().dpiY = c.dpi;
        EXPECT_EQ(ViewPenWidth(FakeView(), c.thickness), c.width) << c.thickness << " at " << c.zoom << ", " << c.dpi;
    }

    // The preview's pen and colour come from the Ink section.
    State().viewZoom = 1;
    State().dpiX = State().dpiY = 96;
    const ASCab section = PreferenceSection(kInkSection);
    VqASCabPutInt(section, "Thickness", 3);
    VqASCabPutDouble(section, "RedValue", 1.0);
    VqASCabPutDouble(section, "GreenValue", 0.5);
    VqASCabPutDouble(section, "BlueValue", 0.0);
    Stroke({{100, 100}, {101, 100}, {102, 100}, {103, 100}});
    EXPECT_EQ(State().drawn, (std::vector<std::string>{"solid 4 #ff7f00: 100,100 103,100"}));
}

TEST_F(PencilTools, RegistersItsRemovalWatchOnceAndClicksOnAnnotationsAreTheInkHandlers)
{
    AnnotDoc doc({"/Subtype /Square /Rect [90 680 140 700]"});
    Start(doc, "Ink");
    // Other parts (the notes' reply removal) may watch removals too: the
    // pencil's watch is the one that comes and goes with it.
    const auto removalWatches = [] {
        const std::vector<ASInt32> live = RecordingHost::Get().LiveTypes();
        return std::count(live.begin(), live.end(), 23);
    };
    active->Deactivate(active);
    const auto others = removalWatches();
    active->Activate(active, 1);
    active->Activate(active, 1);
    EXPECT_EQ(removalWatches(), others + 1);
    active->Deactivate(active);
    EXPECT_EQ(removalWatches(), others);
    active->Activate(active, 1);

    // Over an annotation the pencil does not draw.
    State().annotAtPoint = true;
    State().atPoint = doc.Annot(0);
    Stroke({{100, 100}, {110, 110}, {120, 100}, {130, 110}});
    EXPECT_EQ(PencilPageAnnotCount(doc.page), 1);
    EXPECT_TRUE(State().drawn.empty());
}

TEST_F(PencilTools, ASweepMarksThePointNearestThePointerWithItsPieceOfCurve)
{
    // A straight stroke of 50 points: smoothing keeps 0, 11, 22, 33 and 49,
    // so four segments; a shared point belongs to the later segment.
    AnnotDoc doc({InkAnnotBody(StraightInkStroke(100, 500, 50))});
    EraserRecord record;
    record.view = FakeView();
    record.annot = doc.Annot(0);
    ASSERT_TRUE(PrepareEraserRecord(record));
    ASSERT_EQ(record.strokes.size(), 1u);
    ASSERT_EQ(record.strokes[0].segments.size(), 4u);

    struct Case {
        const char* name;
        DPoint at;
        std::vector<std::size_t> marked;
        std::size_t controlPoints;
    };
    const Case cases[] = {
        {"an inner point: its segment's inner points", {105, 503}, IndexRange(1, 10), 4},
        {"a segment's first point: the neighbour's inner points too", {122, 500},
         [] {
             auto r = IndexRange(12, 21);
             r.push_back(22);
             for (std::size_t i = 23; i <= 32; ++i)
                 r.push_back(i);
             return r;
         }(),
         7},
        {"the stroke's first point", {99, 500}, IndexRange(0, 10), 4},
        {"the stroke's last point", {149, 500}, IndexRange(34, 49), 4},
        {"nothing within 10 units", {120, 510}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EraserRecord fresh = record;
        const std::vector<DPoint> q = EraseNear(fresh, c.at);
        EXPECT_EQ(MarkedPointIndexes(fresh.strokes[0]), c.marked);
        EXPECT_EQ(q.size(), c.controlPoints);
    }

    // Marked points are passed over: the next nearest is taken.
    EraserRecord again = record;
    EraseNear(again, {105, 500});
    EraseNear(again, {105, 500});
    EXPECT_EQ(MarkedPointIndexes(again.strokes[0]), IndexRange(0, 10)) << "then the first point, the nearest left";
}

TEST_F(PencilTools, MarksAreCutOutOfTheStrokes)
{
    // Strokes of six points; the marks given per case.
    struct Case {
        const char* name;
        std::vector<std::size_t> marks;
        std::string inkList;
    };
    const Case cases[] = {
        {"a run at the start", {0, 1}, "[[20 0 30 0 40 0 50 0]]"},
        {"a run at the end", {4, 5}, "[[0 0 10 0 20 0 30 0]]"},
        {"a middle cut makes a new last path", {2, 3}, "[[0 0 10 0] [40 0 50 0]]"},
        {"a cut that leaves one point after it", {2, 3, 4}, "[[0 0 10 0]]"},
        {"one point left", {1, 2, 3, 4, 5}, "[]"},
        {"no mark", {}, "[[0 0 10 0 20 0 30 0 40 0 50 0]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotDoc doc({InkAnnotBody("[0 0 10 0 20 0 30 0 40 0 50 0]"), InkAnnotBody("[0 0 10 0 20 0]")});
        State().viewPage = doc.page;
        EraserRecord record;
        record.view = FakeView();
        record.annot = doc.Annot(0);
        ASSERT_TRUE(PrepareEraserRecord(record));
        for (std::size_t m : c.marks)
            record.strokes[0].points[m].erased = true;
        ChangeNotices notices;
        const bool emptied = c.inkList == "[]";
        EXPECT_EQ(ApplyEraserMarks(record), emptied);
        // An emptied drawing leaves the page as it was drawn, so undo can
        // bring it back whole; one the sweep did not reach is not touched.
        const std::vector<std::string> cut{"will InkList", "did InkList"};
        EXPECT_EQ(notices.notices, emptied || c.marks.empty() ? std::vector<std::string>() : cut);
        ASSERT_EQ(PencilPageAnnotCount(doc.page), emptied ? 1 : 2) << "an emptied drawing leaves the page";
        if (!emptied) {
            EXPECT_EQ(Entry(doc.Annot(0), "InkList"), c.inkList);
        }
        EXPECT_EQ(Entry(doc.Annot(emptied ? 0 : 1), "InkList"), "[[0 0 10 0 20 0]]") << "the other drawing";
    }

    // A drawing that had no strokes is not removed by a sweep.
    AnnotDoc empty({InkAnnotBody("")});
    State().viewPage = empty.page;
    EraserRecord none;
    none.view = FakeView();
    none.annot = empty.Annot(0);
    ASSERT_TRUE(PrepareEraserRecord(none));
    ApplyEraserMarks(none);
    EXPECT_EQ(PencilPageAnnotCount(empty.page), 1);
}

TEST_F(PencilTools, TheEraserSweepsEditableInkOfTheViewsPageOnly)
{
    const std::string stroke = "[100 700 110 700 120 700 130 700 140 700 150 700]";
    AnnotDoc doc({InkAnnotBody(stroke), InkAnnotBody(stroke, "/F 128"), InkAnnotBody(stroke, "/BS << /W 1.5 >>"),
                  "/Subtype /Square /Rect [100 690 150 710]"});
    AnnotDoc other({InkAnnotBody(stroke)});
    Start(doc, "Eraser");
    ChangeNotices notices;
    // From the stroke's first point along its whole length (device y 92 is
    // page y 700).
    State().trackPoints = {{110, 92}, {120, 92}, {130, 92}, {140, 92}, {150, 92}};
    EXPECT_EQ(reinterpret_cast<AVToolClickProc>(active->DoClick)(active, FakeView(), 100, 92, 0, 1), 1);

    ASSERT_EQ(PencilPageAnnotCount(doc.page), 2) << "both editable drawings were erased away";
    EXPECT_EQ(Entry(doc.Annot(0), "F"), "128");
    EXPECT_EQ(Entry(doc.Annot(0), "InkList"), "[" + stroke + "]") << "the locked drawing is untouched";
    EXPECT_EQ(Entry(doc.Annot(1), "Subtype"), "/Square");
    EXPECT_EQ(Entry(other.Annot(0), "InkList"), "[" + stroke + "]") << "another document's page";
    // Both emptied drawings left the page untouched, in one undo step.
    EXPECT_TRUE(notices.notices.empty());
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups.back().steps.size(), 2u);
    // The marks: stippled, the drawings' widths (W 1.5 read as 2) on the
    // 96 dpi screen.
    ASSERT_FALSE(State().drawn.empty());
    for (const std::string& line : State().drawn)
        EXPECT_EQ(line.rfind("stippled 3 #ffffff: ", 0), 0u) << line;

    // Without permission to annotate nothing is erased.
    AnnotDoc locked({InkAnnotBody(stroke)});
    Show(locked.pd, locked.page);
    State().permissions = 0;
    reinterpret_cast<AVToolClickProc>(active->DoClick)(active, FakeView(), 100, 92, 0, 1);
    EXPECT_EQ(PencilPageAnnotCount(locked.page), 1);
}
