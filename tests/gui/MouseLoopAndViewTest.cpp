// The modal mouse loop ends on release and on Escape; the page view draws
// its overlays on top of the cached image and toggles them as XOR would.

#include "platform/ui/VqUiMouseLoop.h"

#include <cairo.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "platform/ui/VqUiPageView.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using namespace vq::ui;

// Runs the modal mouse loop on scripted input and checks overlays by reading pixels of the
// composed picture. The fixture shows a frame with the view in it and lets events settle before a
// test asks for positions. In the tracking test a timer changes a few local variables, and the
// loop sees them through the functions in MouseLoopInput. The overlay tests give the view an image
// or a painter, add or toggle shapes, and look at what Compose returns.
class MouseLoopTest : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(0, 0), wxSize(400, 300));
        view = new OverlayView(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
        frame->Show();
        guitest::Settle();
    }
    void TearDown() override
    {
        // The timer's callback refers to a test's locals, so it must not outlive the test. Tests
        // that set no timer come through here too.
        KillTimer(1);
        GuiTest::TearDown();
    }

    wxFrame* frame = nullptr;
    OverlayView* view = nullptr;
};

TEST_F(MouseLoopTest, EndsAtOnceWhenTheButtonIsUp)
{
    int tracked = 0;
    // No input functions are passed, so the loop falls back on its defaults, and nothing in the
    // test presses the button.
    EXPECT_EQ(RunMouseLoop(view, [&](const wxPoint&) { ++tracked; }), MouseLoopEnd::Released);
    EXPECT_FALSE(view->HasCapture()) << "the capture ends with the loop";
}

TEST_F(MouseLoopTest, TracksWhileHeldAndEndsOnReleaseEscapeOrTheRightButton)
{
    // With both flags false the drag ends by release. The right button is reported as Escape, so a
    // caller cannot tell these two apart.
    struct Case {
        const char* name;
        bool escape;
        bool right;
        MouseLoopEnd end;
    } const cases[] = {
        {"release", false, false, MouseLoopEnd::Released},
        {"escape", true, false, MouseLoopEnd::Escape},
        {"right button", false, true, MouseLoopEnd::Escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop dispatches timers: one moves the mouse and then ends the drag.
        bool down = true;
        bool escape = false;
        bool right = false;
        // Kept in screen coordinates, as screenPosition has to return them; the loop turns them
        // into the view's.
        wxPoint where = view->ClientToScreen(wxPoint(50, 50));
        int ticks = 0;
        // Tick 2 moves the pointer and tick 4 ends the drag, which leaves the loop a round between
        // them to report the new place. Ticks 1 and 3 change nothing and so must add no position:
        // two are expected, (50, 50) and (120, 90).
        SetTimer(1, 0, [&](unsigned) {
            ++ticks;
            if (ticks == 2)
                where = view->ClientToScreen(wxPoint(120, 90));
            if (ticks == 4 && c.escape)
                escape = true;
            else if (ticks == 4 && c.right)
                right = true;
            else if (ticks == 4)
                down = false;
        });
        bool clicked = false;
        // The handler stays bound after its pass. wxWidgets calls the newest one first, and as
        // this one does not Skip, those of earlier passes, whose clicked no longer exists, are not
        // reached.
        view->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) { clicked = true; });
        // Only queued here. The loop must hold it back while it dispatches timers, and the Settle
        // after the loop delivers it.
        wxPostEvent(view, wxMouseEvent(wxEVT_LEFT_DOWN));
        MouseLoopInput input;
        input.leftDown = [&] { return down; };
        input.escapeDown = [&] { return escape; };
        input.rightDown = [&] { return right; };
        input.screenPosition = [&] { return where; };
        std::vector<wxPoint> seen;
        const MouseLoopEnd end = RunMouseLoop(view, [&](const wxPoint& p) { seen.push_back(p); }, input);
        // Stopped before the checks, so that ticks stays at the count the loop ended on.
        KillTimer(1);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(ticks, 4);
        EXPECT_FALSE(view->HasCapture()) << "the capture ends with the loop";
        EXPECT_EQ(seen, (std::vector<wxPoint>{wxPoint(50, 50), wxPoint(120, 90)}))
            << "positions come in the view's coordinates, once per change";
        EXPECT_FALSE(clicked) << "input events wait until the loop is over";
        guitest::Settle();
        EXPECT_TRUE(clicked);
    }
}

TEST_F(MouseLoopTest, OverlaysAreDrawnOverTheImageAndToggleOff)
{
    wxBitmap page(400, 300, 24);
    {
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
    view->SetImage(page);
    // The four numbers are the left, top, right and bottom; the last two fields are the colour and
    // the pen width. Colours here are 0xRRGGBB, so the band's 0xFF0000 is red.
    const OverlayShape selection{OverlayKind::Inverted, 10, 10, 19, 19, {}, 0, 1};
    const OverlayShape band{OverlayKind::Frame, 100, 100, 150, 150, {}, 0xFF0000, 1};
    // True means the shape was added, false that an equal one was found and removed.
    EXPECT_TRUE(view->ToggleOverlay(selection));
    EXPECT_TRUE(view->ToggleOverlay(band));
    wxImage shown = view->Compose();
    EXPECT_EQ(shown.GetRed(15, 15), 0) << "inverted white";
    EXPECT_EQ(shown.GetRed(25, 25), 255) << "outside the inversion";
    EXPECT_EQ(shown.GetRed(100, 125), 255);
    // Green tells the band from the page: red is 255 in both, while green is 0 on the band and 255
    // on white.
    EXPECT_EQ(shown.GetGreen(100, 125), 0) << "the band's left edge in red";
    EXPECT_EQ(shown.GetGreen(125, 125), 255) << "inside the band is the page";

    EXPECT_FALSE(view->ToggleOverlay(selection)) << "drawing it again takes it away";
    shown = view->Compose();
    EXPECT_EQ(shown.GetRed(15, 15), 255);
    // The band is left, so toggling took away the matching shape alone.
    EXPECT_EQ(view->Overlays().Shapes().size(), 1u);
    view->ClearOverlays();
    shown = view->Compose();
    EXPECT_EQ(shown.GetGreen(100, 125), 255);
}

TEST_F(MouseLoopTest, InvertedQuadsInvertTheirUnionOnceWhereverTheyOverlapOrTurn)
{
    wxBitmap page(400, 300, 24);
    {
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
    view->SetImage(page);
    // Two glyph quads overlapping in x 20..30, and a quad turned by 45
    // degrees, each in order around it.
    OverlayShape quads{OverlayKind::InvertedQuads, 0, 0, 0, 0, {}, 0, 1};
    // Read in fours: twelve points make three quads.
    quads.points = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {20, 10}, {40, 10},
                    {40, 30}, {20, 30}, {70, 10}, {80, 20}, {70, 30}, {60, 20}};
    EXPECT_TRUE(view->ToggleOverlay(quads));
    wxImage shown = view->Compose();
    // At (25, 20) two quads overlap, and inverting each in turn would give white again. The turned
    // quad reaches 10 from its centre (70, 20), counted as x and y distance together. (62, 12) is
    // 8 + 8 = 16 away, so it stays white although it lies in the quad's bounding box.
    const struct {
        const char* name;
        int x, y;
        bool inverted;
    } pixels[] = {
        {"first quad alone", 12, 20, true},  {"where the two overlap", 25, 20, true},
        {"second quad alone", 38, 20, true}, {"right of both", 45, 20, false},
        {"above both", 25, 5, false},        {"the turned quad's middle", 70, 20, true},
        {"outside its corner", 62, 12, false},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(shown.GetRed(p.x, p.y), p.inverted ? 0 : 255) << p.name;
    EXPECT_FALSE(view->ToggleOverlay(quads)) << "toggled twice: the view as it was";
    shown = view->Compose();
    EXPECT_EQ(shown.GetRed(25, 20), 255);
    EXPECT_TRUE(view->Overlays().Shapes().empty());
}

TEST_F(MouseLoopTest, DrawnShapesStayUntilThePictureIsPaintedAgainAndStippleEveryOtherPixel)
{
    int paints = 0;
    // Paints the whole picture black, so white pixels can come from the overlay alone.
    view->SetPainter([&](cairo_t* cr) {
        ++paints;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        return true;
    });
    // The first paint has to be over before the shape is added, since a paint still waiting would
    // take it away again.
    view->PaintNow();
    guitest::Settle();
    OverlayShape marks{OverlayKind::StippledPolyline, 0, 0, 0, 0, {{50, 100}, {150, 100}}, 0xFFFFFF, 8};
    // Ties the shape to the current picture: the next repaint drops it without a toggle.
    marks.untilRepaint = true;
    view->AddOverlay(marks);
    const wxImage shown = view->Compose();
    int white = 0, black = 0;
    // Starts and stops 10 pixels inside the line's ends, so the neighbour at x + 1 is on the line
    // as well. The 80 pixels must split into 40 white and 40 black.
    for (int x = 60; x < 140; ++x) {
        (shown.GetRed(x, 100) == 255 ? white : black) += 1;
        EXPECT_EQ(shown.GetRed(x, 100) == 255, shown.GetRed(x + 1, 100) != 255) << "a checker along the line, " << x;
    }
    EXPECT_EQ(white, black);
    // A pen 8 wide around y 100 reaches about 4 to each side, well short of y 110.
    EXPECT_EQ(shown.GetRed(100, 110), 0) << "outside the pen's width";
    EXPECT_EQ(shown.GetRed(45, 100), 0) << "flat ends";
    // AddOverlay does not look for an equal shape as ToggleOverlay does, so the list grows to two.
    view->AddOverlay(marks);
    EXPECT_EQ(view->Overlays().Shapes().size(), 2u) << "drawn twice is drawn, not taken away";
    view->PaintNow();
    guitest::Settle();
    EXPECT_TRUE(view->Overlays().Shapes().empty()) << "the repaint covers what was drawn";
    EXPECT_GE(paints, 2);
}

}  // namespace
