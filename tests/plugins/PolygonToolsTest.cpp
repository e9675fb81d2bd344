// The polygon, cloud and polygon line tools against a recording host over
// the real core: the vertex-by-vertex state machine, the nearness rule, the
// menu's enable rule and its Cancel, the entries of each new shape, the
// shapes too small to make, the band and the vertices shown, and the
// notifications registered once.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/PolygonTools.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/StartedPlugIn.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

class PolygonTools : public plugintest::StartedPlugInTest {
protected:
    // Handlers, tools and the menu registered; the document shown; the tool
    // active (its activate procedure run).
    void Start(AnnotDoc& doc, const char* tool)
    {
        RegisterAnnotHandlers();
        RegisterCommentTools();
        CreatePolygonToolMenu();
        State().activePDDoc = doc.pd;
        State().viewPage = doc.page;
        active = CommentToolRecord(tool);
        State().activeTool = active;
        active->Activate(active, 1);
        State().log.clear();
    }
    ASBool Click(ASInt32 x, ASInt32 y, ASInt16 count = 1)
    {
        return reinterpret_cast<AVToolClickProc>(active->DoClick)(active, FakeView(), x, y, 0, count);
    }
    // A single click then the double click's second press, as the view
    // delivers a double click.
    ASBool DoubleClick(ASInt32 x, ASInt32 y)
    {
        Click(x, y, 1);
        return Click(x, y, 2);
    }
    ASBool RightClick(ASInt32 x, ASInt32 y)
    {
        return reinterpret_cast<AVToolClickProc>(active->DoRightClick)(active, FakeView(), x, y, 0, 1);
    }
    void MoveMouse(ASInt32 x, ASInt32 y)
    {
        State().mouseX = x;
        State().mouseY = y;
        reinterpret_cast<AVToolAdjustCursorProc>(active->AdjustCursor)(active, FakeView(), x, y);
    }
    static std::size_t Placed() { return PolygonShapeInProgress().vertices.size(); }
    static bool Logged(const std::string& prefix)
    {
        for (const std::string& line : State().log)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    AVTool active = nullptr;
};

ASInt32 PolygonPageAnnotCount(const AnnotDoc& doc) { return VqPDPageGetNumAnnots(doc.page); }

}  // namespace

TEST_F(PolygonTools, ClicksPlaceVerticesUntilADoubleClickOrANearClickFinishes)
{
    // At zoom 5 a pixel is 0.2 units: the first vertex is (100, 692) and the
    // last click lands dx units from it, level with it.
    struct Case {
        const char* name;
        ASInt32 lastX;  // device x of the last click
        bool finishes;
    };
    const Case cases[] = {
        {"9.4 units right: near", 547, true},
        {"9.6 units right: rounds to 10", 548, false},
        {"9.6 units left: rounds down to -10", 452, false},
        {"on the first vertex", 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AnnotDoc doc({});
        Start(doc, "Polygon");
        State().viewZoom = 5;
        EXPECT_EQ(Click(500, 500), 1);
        EXPECT_EQ(Click(1000, 500), 1);
        EXPECT_EQ(Click(1000, 1000), 1);
        EXPECT_EQ(PolygonShapeInProgress().page, 0);
        EXPECT_EQ(Click(c.lastX, 500), 1);
        EXPECT_EQ(PolygonPageAnnotCount(doc), c.finishes ? 1 : 0);
        EXPECT_EQ(Placed(), c.finishes ? 0u : 4u);
        EXPECT_EQ(Logged("active tool Hand"), c.finishes) << "a finished shape hands back to the default tool";
    }

    // A double click after three vertices finishes with the double-clicked
    // point as the last vertex.
    TearDown();
    SetUp();
    AnnotDoc doc({});
    Start(doc, "Polygon");
    Click(100, 100);
    Click(200, 100);
    Click(200, 200);
    EXPECT_EQ(DoubleClick(150, 250), 1);
    ASSERT_EQ(PolygonPageAnnotCount(doc), 1);
    EXPECT_EQ(Entry(doc.Annot(0), "Vertices"), "[100 692 200 692 200 592 150 542]");
    EXPECT_EQ(Placed(), 0u);
}

TEST_F(PolygonTools, OtherPagesViewChangesAndTheWindowsActivationLeaveOrAbandonTheShape)
{
    AnnotDoc doc({});
    Start(doc, "Cloud");
    Click(100, 100);
    Click(200, 100);

    // A click on another page is the host's; the shape stays.
    State().viewPageNum = 1;
    EXPECT_EQ(Click(300, 300), 0);
    EXPECT_EQ(Placed(), 2u);
    EXPECT_EQ(RightClick(300, 300), 0) << "no shape on the view's page: the host's menu";
    State().viewPageNum = 0;

    // A scroll keeps it, a new page drops it.
    PolygonToolViewChanged(FakeView(), 1, nullptr);
    EXPECT_EQ(Placed(), 2u);
    PolygonToolViewChanged(FakeView(), 2, nullptr);
    EXPECT_EQ(Placed(), 0u);
    EXPECT_EQ(PolygonShapeInProgress().page, -1);

    Click(100, 100);
    PolygonToolDocDeactivated(nullptr, nullptr);
    EXPECT_EQ(Placed(), 0u);
    EXPECT_EQ(PolygonPageAnnotCount(doc), 0);
}

TEST_F(PolygonTools, CompleteNeedsThreeVerticesForThePolygonOnlyAndCancelRepaintsOnlyTheShapesPage)
{
    for (const char* tool : {"Polygon", "Cloud", "PolyLine"}) {
        SCOPED_TRACE(tool);
        TearDown();
        SetUp();
        AnnotDoc doc({});
        Start(doc, tool);
        EXPECT_FALSE(MenuItemEnabled("Complete")) << "no shape";
        Click(100, 100);
        Click(200, 100);
        EXPECT_EQ(MenuItemEnabled("Complete"), std::string(tool) != "Polygon");
        Click(200, 200);
        EXPECT_TRUE(MenuItemEnabled("Complete"));
        State().viewPageNum = 1;
        EXPECT_FALSE(MenuItemEnabled("Complete")) << "the view shows another page";
        State().viewPageNum = 0;
        EXPECT_TRUE(MenuItemEnabled("Cancel"));

        // The right click shows the menu at the point.
        EXPECT_EQ(RightClick(120, 130), 1);
        EXPECT_TRUE(Logged("popup AVToolPolygonMenu at 120 130"));

        PolygonMenuComplete(nullptr);
        EXPECT_EQ(PolygonPageAnnotCount(doc), 1);
        EXPECT_EQ(Placed(), 0u);
    }

    // Cancel on the shape's page repaints around the vertices; on another
    // page it only empties the shape.
    TearDown();
    SetUp();
    AnnotDoc doc({});
    Start(doc, "Polygon");
    Click(100, 100);
    Click(200, 150);
    RefreshPolygonToolArea(nullptr);
    EXPECT_EQ(Placed(), 0u);
    EXPECT_TRUE(Logged("invalidate 98 98 202 152"));
    EXPECT_TRUE(Logged("flush"));
    State().log.clear();
    Click(100, 100);
    Click(200, 150);
    State().viewPageNum = 3;
    RefreshPolygonToolArea(nullptr);
    EXPECT_EQ(Placed(), 0u);
    EXPECT_FALSE(Logged("invalidate"));
    EXPECT_EQ(PolygonPageAnnotCount(doc), 0);
}

TEST_F(PolygonTools, FinishedShapesGetTheirEntries)
{
    struct Case {
        const char* tool;
        const char* subtype;
        const char* subject;
        const char* intent;
        const char* lastWritten;  // the writer whose notice builds the appearance
    };
    const Case cases[] = {
        {"Polygon", "/Polygon", "(Polygon)", "absent", "did BE"},
        {"Cloud", "/Polygon", "(Polygon)", "/PolygonCloud", "did BE"},
        {"PolyLine", "/PolyLine", "(Polygon Line)", "absent", "did LE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        TearDown();
        SetUp();
        AnnotDoc doc({"/Subtype /Text /Rect [0 0 20 20]"});
        Start(doc, c.tool);
        ChangeNotices notices;
        Click(300, 100);
        Click(100, 200);
        Click(250, 300);
        EXPECT_EQ(DoubleClick(320, 150), 1);
        ASSERT_EQ(PolygonPageAnnotCount(doc), 2) << "appended after the page's annotation";
        const CosObj annot = doc.Annot(1);
        EXPECT_EQ(Entry(annot, "Subtype"), c.subtype);
        EXPECT_EQ(Entry(annot, "Subj"), c.subject);
        EXPECT_EQ(Entry(annot, "IT"), c.intent);
        EXPECT_EQ(Entry(annot, "F"), "4");
        EXPECT_NE(Entry(annot, "T"), "absent");
        EXPECT_EQ(Entry(annot, "CreationDate").rfind("(D:", 0), 0u);
        EXPECT_EQ(Entry(annot, "Vertices"), "[300 692 100 592 250 492 320 642]") << "in click order";
        EXPECT_EQ(Entry(annot, "Rect"), "[100 492 320 692]") << "the vertices' box, no margin";
        EXPECT_NE(Entry(annot, "C"), "absent");
        EXPECT_NE(Entry(annot, "BS"), "absent");
        ASSERT_FALSE(notices.notices.empty());
        EXPECT_EQ(notices.notices.back(), c.lastWritten);
        EXPECT_TRUE(Logged("active tool Hand 1"));
    }
}

TEST_F(PolygonTools, ShapesWithTooFewDistinctVerticesAreAbandoned)
{
    struct Case {
        const char* tool;
        std::vector<std::pair<ASInt32, ASInt32>> singles;  // clicks before the last
        std::pair<ASInt32, ASInt32> last;
        bool doubleClick;  // the last is a double click (else a single one)
    };
    const Case cases[] = {
        {"Polygon", {}, {100, 100}, true},  // a double click alone
        {"Cloud", {}, {100, 100}, true},
        {"PolyLine", {}, {100, 100}, true},
        {"Polygon", {{100, 100}, {200, 100}}, {105, 102}, false},  // two vertices, then near the first
        {"Cloud", {{100, 100}, {200, 100}}, {100, 100}, false},
        {"PolyLine", {{100, 100}}, {100, 100}, true},  // one point, double clicked again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + std::string(" after ") + std::to_string(c.singles.size()));
        TearDown();
        SetUp();
        AnnotDoc doc({});
        Start(doc, c.tool);
        for (const auto& [x, y] : c.singles)
            Click(x, y);
        EXPECT_EQ(c.doubleClick ? DoubleClick(c.last.first, c.last.second) : Click(c.last.first, c.last.second), 1);
        EXPECT_EQ(PolygonPageAnnotCount(doc), 0);
        EXPECT_EQ(Placed(), 0u);
        EXPECT_TRUE(Logged("active tool Hand")) << "the tool still hands back";
    }

    // Complete with the cloud's two vertices makes nothing either; the
    // polygon line's two make a line.
    for (const char* tool : {"Cloud", "PolyLine"}) {
        TearDown();
        SetUp();
        AnnotDoc doc({});
        Start(doc, tool);
        Click(100, 100);
        Click(200, 100);
        PolygonMenuComplete(nullptr);
        EXPECT_EQ(PolygonPageAnnotCount(doc), std::string(tool) == "PolyLine" ? 1 : 0) << tool;
    }
}

TEST_F(PolygonTools, VerticesAndTheBandShowUntilTheShapeEnds)
{
    AnnotDoc doc({});
    Start(doc, "PolyLine");
    Click(100, 100);
    EXPECT_TRUE(State().drawn.empty()) << "one vertex draws nothing";
    MoveMouse(150, 120);
    EXPECT_EQ(State().outlines, std::vector<std::string>{"100,100 150,120"});
    MoveMouse(160, 130);
    EXPECT_EQ(State().outlines, std::vector<std::string>{"100,100 160,130"}) << "the band moves";
    Click(160, 130);
    EXPECT_TRUE(State().outlines.empty()) << "the placed edge replaces the band";
    ASSERT_FALSE(State().drawn.empty());
    EXPECT_EQ(State().drawn.back(), "solid 1 #000000: 100,100 160,130");

    // The host's paint asks the drawing procedure again.
    State().drawn.clear();
    ASSERT_EQ(State().drawProcs.size(), 1u);
    State().drawProcs[0].first(FakeView(), nullptr, State().drawProcs[0].second);
    EXPECT_EQ(State().drawn, std::vector<std::string>{"solid 1 #000000: 100,100 160,130"});
    State().viewPageNum = 2;
    State().drawn.clear();
    State().drawProcs[0].first(FakeView(), nullptr, State().drawProcs[0].second);
    EXPECT_TRUE(State().drawn.empty()) << "not on another page";
    State().viewPageNum = 0;

    // A page change takes the band away wherever the view is now.
    MoveMouse(200, 200);
    EXPECT_EQ(State().outlines.size(), 1u);
    State().viewPageNum = 1;
    PolygonToolViewChanged(FakeView(), 2, nullptr);
    EXPECT_TRUE(State().outlines.empty());
}

TEST_F(PolygonTools, ActivatingTwiceRegistersOnce)
{
    AnnotDoc doc({});
    Start(doc, "Polygon");
    const auto count = [](ASInt32 type) {
        const std::vector<ASInt32> live = RecordingHost::Get().LiveTypes();
        return std::count(live.begin(), live.end(), type);
    };
    active->Activate(active, 1);
    CommentToolRecord("Cloud")->Activate(CommentToolRecord("Cloud"), 1);
    EXPECT_EQ(count(1015), 1);
    EXPECT_EQ(count(1007), 1);
    EXPECT_EQ(State().drawProcs.size(), 1u);
    active->Deactivate(active);
    EXPECT_EQ(count(1015), 0);
    EXPECT_EQ(count(1007), 0);
    EXPECT_TRUE(State().drawProcs.empty());
    active->Deactivate(active);
    EXPECT_EQ(count(1015), 0) << "a second deactivation unregisters nothing";
}
