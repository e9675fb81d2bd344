// The drawn shapes' handlers and the vertex editor, against the recording
// host: hit tests, the vertex editor's classification and drags in the
// host's mouse loop (scripted), lines and polygons written back, squares
// and circles resized with RD kept, ink moved, scaled and mirrored, and the
// editor following the view's changes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/ShapeHandlers.h"
#include "plugins/V5Annots/VertexEditor.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

// Drives the handlers of drawn annotations the way a host does, through the function pointers in
// their handler records, and checks hit tests, written entries and the host's log. For lines and
// polygons, taking the focus creates the shared vertex editor and a later click drags a point in
// it, so Focus has to come before Click. Mouse movement is scripted: trackPoints and trackEnd feed
// the vertex editor's loop, while dragSet and dragResult answer the rectangle drags. Device
// coordinates grow downwards on a page 792 high, so page y 650 is device y 142.
class ShapeHandlers : public plugintest::StartedPlugInTest {
protected:
    void TearDown() override
    {
        // Dropping an editor also takes its outline off the view, so it goes before the base class
        // takes the rest down.
        CurrentVertexEditor().reset();
        StartedPlugInTest::TearDown();
    }
    void Start(AnnotDoc& doc)
    {
        // The page and document must be set before a handler converts coordinates. The log is
        // cleared last, so that a test sees only what its own calls add.
        RegisterAnnotHandlers();
        State().activePDDoc = doc.pd;
        State().viewPage = doc.page;
        State().log.clear();
    }
};

AVAnnotHandler H(CosObj annot) { return AnnotHandlerRecord(VqASAtomGetString(VqPDAnnotGetSubtype(annot))); }

// Positions are device pixels. The click procedure takes the annotation before the view, while the
// hit test below takes the view first.
ASBool Click(CosObj annot, ASInt32 x, ASInt32 y, ASInt16 count = 1)
{
    AVAnnotHandler h = H(annot);
    AVMouseEventRec event{sizeof(AVMouseEventRec), x, y, 0, count, ASAtomNull, 0};
    return reinterpret_cast<AVAnnotHandlerClickProc>(h->Click)(h, annot, FakeView(), &event);
}

ASBool Hit(CosObj annot, ASInt32 x, ASInt32 y)
{
    AVAnnotHandler h = H(annot);
    return reinterpret_cast<AVAnnotHandlerHitTestProc>(h->HitTest)(h, FakeView(), annot, x, y);
}

// The host's focus state is set before the handler is told, so that a handler asking the host gets
// the same answer. The ink hit test depends on that state.
void Focus(CosObj annot)
{
    AVAnnotHandler h = H(annot);
    State().hasFocus = true;
    State().focus = annot;
    reinterpret_cast<AVAnnotHandlerNotifyProc>(h->GetFocus)(h, annot, FakeView());
}

// Compares the start of each line only, and finds lines from any time since the log was last
// cleared. Clear the log first where an earlier line could match.
bool Logged(const std::string& prefix)
{
    for (const std::string& line : State().log)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Two sides of a right angle. Closing it adds the diagonal from 200,200 back to 100,100, so a
// point near that diagonal tells open and closed shapes apart.
std::vector<VertexPoint> Corner() { return {{100, 100}, {200, 100}, {200, 200}}; }

ASFixed F(double v) { return FloatToFixed(v); }

}  // namespace

TEST_F(ShapeHandlers, VertexEditorTellsHandlesSegmentsAndNothingApart)
{
    struct Case {
        const char* name;
        std::vector<VertexPoint> points;
        bool closed;
        ASInt32 x, y;
        ASInt32 expected;
    };
    // A segment is still hit 7 pixels away and no longer at 11. The point 140,145 is about 3.5
    // pixels from the diagonal, well within reach, so only the closed flag decides there. A single
    // point has no segment and is not found even when hit exactly. Two equal points make a segment
    // of no length, which has no direction to measure along; on the handle, the first vertex wins.
    const std::vector<Case> cases = {
        {"first vertex", Corner(), false, 100, 100, kVertexFirst},
        {"inside the first handle", Corner(), false, 103, 97, kVertexFirst},
        {"last vertex", Corner(), false, 200, 200, kVertexLast},
        {"inner vertex", Corner(), false, 200, 100, kVertexInner},
        {"7 pixels off a segment", Corner(), false, 150, 107, kVertexSegment},
        {"11 pixels off a segment", Corner(), false, 150, 111, kVertexNone},
        {"near the closing segment, open", Corner(), false, 140, 145, kVertexNone},
        {"near the closing segment, closed", Corner(), true, 140, 145, kVertexSegment},
        {"line start", {{100, 100}, {200, 150}}, false, 100, 100, kVertexFirst},
        {"line end", {{100, 100}, {200, 150}}, false, 200, 150, kVertexLast},
        {"one point", {{100, 100}}, false, 100, 100, kVertexNone},
        {"segment of no length, off its handles", {{100, 100}, {100, 100}}, false, 100, 108, kVertexNone},
        {"segment of no length, on its handle", {{100, 100}, {100, 100}}, false, 101, 101, kVertexFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty annotation is enough here, since the editor works on the points it is given.
        VertexEditor editor(FakeView(), c.points, CosObj{});
        editor.SetClosed(c.closed);
        EXPECT_EQ(editor.HitTest(c.x, c.y), c.expected);
    }
    // An inner vertex is found in the segment before it: the drag moves
    // vertex hitIndex + 1.
    VertexEditor editor(FakeView(), Corner(), CosObj{});
    ASSERT_EQ(editor.HitTest(200, 100), kVertexInner);
    EXPECT_EQ(editor.HitIndex(), 0);
}

TEST_F(ShapeHandlers, VertexDragsFollowThePointerAndCancelOrStayPutChangeNothing)
{
    // The moves are the pointer positions the scripted loop reports, in order, and end is how the
    // loop finishes. changed is what Track must return.
    struct Case {
        const char* name;
        ASInt32 x, y;
        std::vector<std::pair<ASInt32, ASInt32>> moves;
        ASInt32 end;
        ASBool changed;
        std::vector<VertexPoint> points;
    };
    // A dragged vertex ends at the last pointer position. A dragged segment moves every point by
    // the whole distance: from 150,107 to 160,117 is 10 each way, so 100,100 becomes 110,110.
    // Going away and coming back to the start counts as no change, just as escape does.
    const std::vector<Case> cases = {
        {"inner vertex", 200, 100, {{210, 120}, {220, 130}}, kAVTrackMouseReleased, 1,
         {{100, 100}, {220, 130}, {200, 200}}},
        {"first vertex only", 100, 100, {{90, 80}}, kAVTrackMouseReleased, 1, {{90, 80}, {200, 100}, {200, 200}}},
        {"segment moves the shape", 150, 107, {{155, 110}, {160, 117}}, kAVTrackMouseReleased, 1,
         {{110, 110}, {210, 110}, {210, 210}}},
        {"escape", 200, 100, {{220, 130}}, kAVTrackMouseCancelled, 0, Corner()},
        {"back where it began", 200, 100, {{220, 130}, {200, 100}}, kAVTrackMouseReleased, 0, Corner()},
        {"nothing under the pointer", 150, 150, {{170, 170}}, kAVTrackMouseReleased, 0, Corner()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexEditor editor(FakeView(), Corner(), CosObj{});
        editor.Show(true);
        EXPECT_EQ(State().outlines, std::vector<std::string>{"100,100 200,100 200,200"});
        State().trackPoints = c.moves;
        State().trackEnd = c.end;
        EXPECT_EQ(editor.Track(c.x, c.y), c.changed);
        EXPECT_EQ(editor.Points(), c.points);
        // With nothing hit no loop starts, so the outline put up by Show stays. In the other cases
        // it is gone when Track returns, even after escape.
        if (std::string(c.name) == "nothing under the pointer") {
            EXPECT_EQ(State().outlines, std::vector<std::string>{"100,100 200,100 200,200"}) << "no drag, as shown";
        } else {
            EXPECT_TRUE(State().outlines.empty()) << "the drag's outline goes when the loop ends";
        }
    }
    // Points are kept inside the view's visible area.
    State().trackPoints = {{-50, 5000}};
    State().trackEnd = kAVTrackMouseReleased;
    // Puts a visible area of 300 by 400 in place of the host's own answer. The plus sign turns the
    // lambda into a plain function pointer, which the cast needs.
    RecordingHost::Get().Base()[kAVHFT][406] = reinterpret_cast<HFTProc>(+[](AVPageView, AVDevRect* r) {
        *r = AVDevRect{0, 0, 300, 400};
    });
    VertexEditor editor(FakeView(), Corner(), CosObj{});
    EXPECT_EQ(editor.Track(200, 200), 1);
    // The pointer went to -50,5000; each coordinate is held to the nearest edge by itself, giving
    // 0 and 400.
    EXPECT_EQ(editor.Points()[2], (VertexPoint{0, 400}));
}

TEST_F(ShapeHandlers, LinesAndPolygonsWriteTheirDraggedPointsBack)
{
    // On screen the first line runs from 100,142 to 200,142. The last line has no L, for the check
    // at the end.
    AnnotDoc doc({"/Subtype /Line /Rect [90 600 210 700] /L [100 650 200 650]",
                  "/Subtype /Polygon /Rect [90 590 210 710] /Vertices [100 600 200 600 150 700]",
                  "/Subtype /Line /Rect [90 600 210 700]"});
    Start(doc);
    const CosObj line = doc.Annot(0), polygon = doc.Annot(1);

    Focus(line);
    ASSERT_NE(CurrentVertexEditor(), nullptr);
    // The Rect 90 600 210 700 in device coordinates: its top is 792 - 700 = 92 and its bottom 792
    // - 600 = 192.
    EXPECT_TRUE(Logged("invalidate edges 90 92 210 192 width 1"));
    State().trackPoints = {{220, 162}};
    {
        ChangeNotices notices;
        EXPECT_EQ(Click(line, 200, 142), 1);
        EXPECT_EQ(notices.notices, (std::vector<std::string>{"will L", "did L"}));
    }
    // The pointer let go at 220,162, and 792 - 162 = 630. The other end keeps its values.
    EXPECT_EQ(Entry(line, "L"), "[100 650 220 630]");

    State().trackPoints = {{0, 0}};
    State().trackEnd = kAVTrackMouseCancelled;
    // A cancelled drag still reports the click as taken; only the entry stays as it was.
    EXPECT_EQ(Click(line, 100, 142), 1);
    EXPECT_EQ(Entry(line, "L"), "[100 650 220 630]") << "escape keeps the old L";

    // Another line has the focus now: a click on the first is not taken.
    Focus(polygon);
    EXPECT_FALSE(CurrentVertexEditor()->IsFor(FakeView(), line));
    EXPECT_TRUE(CurrentVertexEditor()->Closed());
    EXPECT_EQ(Click(line, 200, 142), 0);

    // The polygon moves whole from its closing segment.
    State().trackPoints = {{135, 150}};
    // The cancelled end set above would otherwise still apply to this drag.
    State().trackEnd = kAVTrackMouseReleased;
    // The closing segment runs on screen from 150,92 to 100,192, and 125,142 is its middle. The
    // pointer moves 10 right and 8 down, so x grows by 10 and page y falls by 8: 600 becomes 592.
    EXPECT_EQ(Click(polygon, 125, 142), 1);
    EXPECT_EQ(Entry(polygon, "Vertices"), "[110 592 210 592 160 692]");

    // An arrow key moves the polygon, and its editor's points with it.
    AVAnnotHandler h = H(polygon);
    EXPECT_EQ(reinterpret_cast<AVAnnotHandlerKeyDownProc>(h->KeyDown)(h, polygon, FakeView(), 29, 0), 1);
    EXPECT_EQ(Entry(polygon, "Vertices"), "[111 592 211 592 161 692]");
    // The key added 1 to each x. The editor has to follow, or the next drag would start from the
    // old points and undo the move; 792 - 592 gives the 200 seen here.
    EXPECT_EQ(CurrentVertexEditor()->Points(), (std::vector<VertexPoint>{{111, 200}, {211, 200}, {161, 100}}));

    Focus(doc.Annot(2));
    EXPECT_EQ(CurrentVertexEditor(), nullptr) << "a line without L gets no editor";
}

TEST_F(ShapeHandlers, PolyLineEditorsAreOpenAndLineHitTestsUseTheSegment)
{
    AnnotDoc doc({"/Subtype /PolyLine /Rect [90 590 210 710] /Vertices [100 600 200 600 150 700]",
                  "/Subtype /Line /Rect [90 600 210 700] /L [100 650 200 650]"});
    Start(doc);
    Focus(doc.Annot(0));
    ASSERT_NE(CurrentVertexEditor(), nullptr);
    EXPECT_FALSE(CurrentVertexEditor()->Closed());

    const CosObj line = doc.Annot(1);
    // The line lies at device y 142 and its rectangle covers 92 to 192. So 149 is 7 pixels off and
    // hit, 160 is 18 off but still inside the rectangle, and 220 is outside it.
    EXPECT_EQ(Hit(line, 150, 142), 1);
    EXPECT_EQ(Hit(line, 150, 149), 1);
    EXPECT_EQ(Hit(line, 150, 160), 0) << "inside the rectangle, away from the line";
    EXPECT_EQ(Hit(line, 150, 220), 0) << "outside the rectangle";
}

TEST_F(ShapeHandlers, ZoomRefocusesTheEditedShapeAndAPageChangeDropsTheEditor)
{
    AnnotDoc doc({"/Subtype /Line /Rect [90 600 210 700] /L [100 650 200 650]"});
    Start(doc);
    const CosObj line = doc.Annot(0);
    Focus(line);
    CurrentVertexEditor()->Show(true);
    ASSERT_EQ(State().outlines, std::vector<std::string>{"100,142 200,142"});

    // Cleared so that the focus entry found below must come from the view change, not from what
    // went before.
    State().log.clear();
    VertexEditorPageViewDidChange(FakeView(), 8, nullptr);
    EXPECT_TRUE(Logged("set focus")) << "the annotation gets the focus again";
    EXPECT_EQ(State().outlines, std::vector<std::string>{"100,142 200,142"}) << "shown again";

    // The view is moved to another page before the callback runs, so the edited line is no longer
    // on the page shown.
    State().viewPageNum = 1;
    VertexEditorPageViewDidChange(FakeView(), 2, nullptr);
    EXPECT_EQ(CurrentVertexEditor(), nullptr);
    EXPECT_TRUE(State().outlines.empty()) << "its outline goes with it";
}

TEST_F(ShapeHandlers, SquaresAreHitOnTheirBorderOrFillAndResizeWithRDKept)
{
    AnnotDoc doc({"/Subtype /Square /Rect [100 600 200 700]", "/Subtype /Square /Rect [100 600 200 700] /IC [1 0 0]",
                  "/Subtype /Circle /Rect [100 600 200 700] /RD [10 10 10 10]",
                  "/Subtype /Square /Rect [100 600 200 700] /RD [5 5 5 5]"});
    Start(doc);
    const CosObj unfilled = doc.Annot(0), filled = doc.Annot(1);
    struct Case {
        ASInt32 x, y;
        ASBool unfilled, filled;
    };
    // On screen the square covers 100 to 200 by 92 to 192. One pixel either side of the left edge
    // is a hit and two pixels outside is not, filled or unfilled. The centre belongs to the filled
    // square alone. The last point is 6 pixels above the middle of the bottom edge and still
    // counts for both.
    for (const Case c : {Case{110, 142, 0, 1}, Case{150, 142, 0, 1}, Case{101, 142, 1, 1}, Case{99, 142, 1, 1},
                         Case{98, 142, 0, 0}, Case{150, 186, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        EXPECT_EQ(Hit(unfilled, c.x, c.y), c.unfilled);
        EXPECT_EQ(Hit(filled, c.x, c.y), c.filled);
    }

    // Inside the circle's RD margin there is nothing to grab.
    const CosObj circle = doc.Annot(2);
    // With RD 10 the circle begins at x 110, so 104 is inside Rect but outside the shape. The
    // click is taken all the same, without a drag.
    EXPECT_EQ(Click(circle, 104, 142), 1);
    EXPECT_FALSE(Logged("drag"));
    EXPECT_EQ(Entry(circle, "Rect"), "[100 600 200 700]");

    // The square's shape is 5 inside Rect; its corner dragged out by 20 gives
    // a Rect 5 larger than the new shape on every side.
    const CosObj square = doc.Annot(3);
    State().dragSet = true;
    // The drag works on the shape without its RD: 105 to 195 across and 97 to 187 down. The result
    // gives 105 to 215 across and, from 792 - 207 and 792 - 97, 585 to 695 in page y. Adding 5 on
    // each side makes the Rect below.
    State().dragResult = AVDevRect{105, 97, 215, 207};
    EXPECT_EQ(Click(square, 195, 187), 1);
    EXPECT_TRUE(Logged("drag 3 from 195 187"));
    EXPECT_EQ(Entry(square, "Rect"), "[100 580 220 700]");

    // An unmoved drag changes nothing.
    State().dragResult = AVDevRect{105, 97, 215, 207};
    // The square now has exactly the rectangle that the drag returns, so there is nothing to
    // write.
    EXPECT_EQ(Click(square, 150, 150), 1);
    EXPECT_EQ(Entry(square, "Rect"), "[100 580 220 700]");
}

TEST_F(ShapeHandlers, InkIsHitNearItsPointsOrAnywhereWhenFocused)
{
    AnnotDoc doc({"/Subtype /Ink /Rect [90 590 210 710] /InkList [[100 600 200 700]]"});
    Start(doc);
    const CosObj ink = doc.Annot(0);
    // The points are at 100,192 and 200,92 on screen. A distance of 7 pixels is a hit and 9 is
    // not. The point 150,142 lies on the segment between them but near neither end, so without the
    // focus it is no hit.
    EXPECT_EQ(Hit(ink, 107, 192), 1);
    EXPECT_EQ(Hit(ink, 109, 192), 0) << "9 pixels from every vertex";
    EXPECT_EQ(Hit(ink, 150, 142), 0);
    State().hasFocus = true;
    State().focus = ink;
    EXPECT_EQ(Hit(ink, 109, 192), 1);
    EXPECT_EQ(Hit(ink, 150, 142), 1);
    EXPECT_EQ(Hit(ink, 250, 142), 0) << "outside the rectangle";
}

TEST_F(ShapeHandlers, InkPointsFollowTheirRectangle)
{
    const ASFixedRect p{F(100), F(200), F(200), F(100)};
    const AVDevRect r{100, 592, 200, 692};
    // r and n are the old and new rectangles on screen, p and q the same two on the page. in is a
    // page point of the old shape and out is where it must land.
    struct Case {
        const char* name;
        AVDevRect r, n;
        ASFixedRect p, q;
        ASFixedPoint in, out;
    };
    // A point keeps its relative place in the rectangle. With the width doubled, 150 lies halfway,
    // so it goes to 100 + 0.5 * 200 = 200; with 200 to 250 as the new width it goes to 225. A
    // rectangle without width has nothing to scale by, so its points are shifted: 100 + 20 = 120.
    const std::vector<Case> cases = {
        {"move", r, {110, 582, 210, 682}, p, {F(110), F(210), F(210), F(110)}, {F(150), F(150)}, {F(160), F(160)}},
        {"right edge to twice the width", r, {100, 592, 300, 692}, p, {F(100), F(200), F(300), F(100)},
         {F(150), F(150)}, {F(200), F(150)}},
        {"left edge past the right one", r, {200, 592, 250, 692}, p, {F(200), F(200), F(250), F(100)},
         {F(150), F(150)}, {F(225), F(150)}},
        {"no width moves", {100, 592, 100, 692}, {120, 582, 120, 682}, {F(100), F(200), F(100), F(100)},
         {F(120), F(210), F(120), F(110)}, {F(100), F(150)}, {F(120), F(160)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InkMapping m = ComputeInkMapping(c.r, c.n, c.p, c.q);
        const ASFixedPoint out = MapInkPoint(m, c.in);
        EXPECT_EQ(out.h, c.out.h);
        EXPECT_EQ(out.v, c.out.v);
    }
}

TEST_F(ShapeHandlers, InkClickScalesEveryPathBetweenTheChangeNotices)
{
    AnnotDoc doc({"/Subtype /Ink /Rect [100 100 200 200] /InkList [[100 100 150 150] [200 200]]"});
    Start(doc);
    const CosObj ink = doc.Annot(0);
    State().dragSet = true;
    // The right edge goes from 200 to 300, so x is stretched to twice its distance from 100: 150
    // becomes 200 and 200 becomes 300. The heights are equal, so y stays.
    State().dragResult = AVDevRect{100, 592, 300, 692};
    {
        ChangeNotices notices;
        EXPECT_EQ(Click(ink, 200, 642), 1);
        // One pair of notices covers both paths; a pair for each would tell listeners of a half
        // changed InkList.
        EXPECT_EQ(notices.notices, (std::vector<std::string>{"will InkList", "did InkList"}));
    }
    EXPECT_TRUE(Logged("drag 6 from 200 642 in 0 0 612 792"));
    EXPECT_EQ(Entry(ink, "InkList"), "[[100 100 200 150] [300 200]]");
}
