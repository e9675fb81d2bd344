// The page view's tracking: the drag geometry and the run of words a text
// drag covers as plain functions, and the modal loops (rubber band, free and
// snapped rectangle drags, text tracking) run through the tests' window,
// ended by release and by Escape, with their feedback as overlays.

#include <functional>
#include <vector>

#include "host/app/VqAVServices.h"
#include "host/viewer/PageViewTracking.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/RaisedCode.h"

namespace hosttest {
namespace {

using namespace vq::hft;

// Converts to 16.16 fixed point, so 12 becomes 786432. The cast drops any finer fraction, while
// the whole coordinates used below convert exactly.
constexpr ASFixed Fx(double v) { return static_cast<ASFixed>(v * 65536.0); }

// Compares edge by edge without normalising, so a rectangle whose left and right are swapped does
// not count as equal.
bool Same(const AVDevRect& a, const AVDevRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Text(const AVDevRect& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

TEST(PageViewTracking, DragsFollowThePointerInsideTheirBounds)
{
    const AVDevRect bounds{0, 0, 200, 300};
    const AVDevRect start{50, 50, 100, 80};  // 50 by 30
    // Rectangles read left, top, right, bottom. In the flip case the top-left corner (50, 50)
    // moves by (70, 50) to (120, 100), past the fixed corner (100, 80). Sorting the edges gives
    // {100, 80, 120, 100}.
    struct Case {
        const char* name;
        bool snapped;
        ASInt32 kind;
        // dx and dy are distances from where the drag began, while pointerY is a position. Only
        // the snapped step takes pointerY, so the plain cases leave it 0.
        ASInt32 dx, dy, pointerY;
        AVDevRect result;
    } const cases[] = {
        {"a move", false, kAVDragMove, 10, 20, 0, {60, 70, 110, 100}},
        {"a move against the left bound keeps the size", false, kAVDragMove, -80, 0, 0, {0, 50, 50, 80}},
        {"a move past the bottom-right corner", false, kAVDragMove, 200, 300, 0, {150, 270, 200, 300}},
        {"a corner past the bounds is clipped", false, kAVDragTopLeft, -80, -80, 0, {0, 0, 100, 80}},
        {"a corner past the opposite one flips", false, kAVDragTopLeft, 70, 50, 0, {100, 80, 120, 100}},
        {"the right edge", false, kAVDragRight, 30, 99, 0, {50, 50, 130, 80}},
        {"the bottom edge past the bound", false, kAVDragBottom, 0, 400, 0, {50, 50, 100, 300}},
        {"an unknown kind", false, 9, 30, 30, 0, start},
        {"a snapped move", true, kAVDragMove, -80, 0, 0, {0, 50, 50, 80}},
        {"the bottom-right corner keeps the proportions", true, kAVDragBottomRight, 50, 0, 200, {50, 50, 150, 110}},
        {"the top-left corner grows upwards", true, kAVDragTopLeft, -50, 0, 20, {0, 20, 100, 80}},
        {"the top-left corner below the bottom turns over", true, kAVDragTopLeft, 30, 0, 200, {80, 80, 100, 92}},
        {"the corner stops at the bound across", true, kAVDragBottomRight, 200, 0, 200, {50, 50, 200, 140}},
        {"an edge handle leaves the rectangle", true, kAVDragTop, 30, 30, 0, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A snapped corner takes its width from dx and derives the height from the start's 50 by
        // 30. With dx 50 the width is 100 and the height 100 * 30 / 50 = 60, so the bottom is 110.
        // With dx 200 the right edge stops at 200 first, so the width is 150 and the height 90.
        // For the top-left corner pointerY picks the side: at 20 the rectangle grows up from the
        // bottom edge 80, at 200 it hangs below it.
        const AVDevRect r = c.snapped ? SnappedRectStep(start, c.kind, c.dx, c.dy, c.pointerY, bounds)
                                      : DragRectStep(start, c.kind, c.dx, c.dy, bounds);
        EXPECT_TRUE(Same(r, c.result)) << Text(r);
    }
    // A start without height or width has no proportions to keep: the
    // height stays (no division by nothing).
    EXPECT_TRUE(Same(SnappedRectStep({50, 50, 100, 50}, kAVDragBottomRight, 50, 0, 200, bounds), {50, 50, 150, 50}));
    // With no width the ratio would divide by zero. The right edge still follows the pointer to 70
    // and the height stays 30.
    EXPECT_TRUE(Same(SnappedRectStep({50, 50, 50, 80}, kAVDragBottomRight, 20, 0, 200, bounds), {50, 50, 70, 80}));
    // Far pointers neither wrap nor overflow.
    const AVDevRect far = DragRectStep(start, kAVDragRight, 2147483647, 0, {0, 0, 2147483647, 300});
    // 100 plus the largest 32-bit value does not fit in 32 bits. The sum has to be clamped to the
    // bound, not wrapped to a negative edge.
    EXPECT_EQ(far.right, 2147483647);
}

TEST(PageViewTracking, APressSoonAfterADoubleClickAndNearItIsTheThirdClick)
{
    // One button press as the window reports it, with the click count expected after it.
    struct Press {
        bool doubleClick;
        long long time;
        int x, y;
        int count;
    };
    // The third click is measured from the double click: 1400 is 200 after 1200 and counts, 1700
    // is 500 after it and does not. Two plain presses 100 apart stay single, because the count of
    // two comes from the double-click flag and not from timing.
    struct Case {
        const char* name;
        std::vector<Press> presses;
    } const cases[] = {
        {"a triple click", {{false, 1000, 10, 10, 1}, {true, 1200, 10, 10, 2}, {false, 1400, 11, 9, 3}}},
        {"too late for a third", {{false, 1000, 10, 10, 1}, {true, 1200, 10, 10, 2}, {false, 1700, 10, 10, 1}}},
        {"too far for a third", {{false, 1000, 10, 10, 1}, {true, 1200, 10, 10, 2}, {false, 1300, 30, 10, 1}}},
        {"a fourth press starts again", {{true, 1200, 10, 10, 2}, {false, 1300, 10, 10, 3}, {false, 1350, 10, 10, 1}}},
        {"single presses stay single", {{false, 1000, 10, 10, 1}, {false, 1100, 10, 10, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new counter for each case, since it carries the last press from one call to the next.
        ClickCounter counter;
        // The last two arguments are the time limit and the distance limit. A shift of one pixel
        // is within 4, a shift of 20 is not.
        for (const Press& p : c.presses)
            EXPECT_EQ(counter.Press(p.doubleClick, p.time, p.x, p.y, 400, 4), p.count);
    }
}

TEST(PageViewTracking, ATextDragCoversTheWordsBetweenAnchorAndPointer)
{
    // Three lines of three words, each 40 wide and 12 tall; lines from the
    // top at v = 100, 80 and 60.
    std::vector<AVWordBounds> words;
    // Words are added in reading order, so a run can be given as a first index and a count:
    // indexes 0 to 2 are the top line and 6 to 8 the bottom one. In page coordinates v grows
    // upwards, hence a top of bottom + 12.
    for (double bottom : {100.0, 80.0, 60.0})
        for (double left : {0.0, 50.0, 100.0})
            words.push_back({left, bottom + 12, left + 40, bottom});
    struct Case {
        const char* name;
        // The anchor (ah, av) is where the drag began, and (ch, cv) is where the pointer is now.
        double ah, av, ch, cv;
        // Moving right, a word joins once a quarter of it is passed. The second word starts at 50
        // and is 40 wide, so the threshold is 60: 55 leaves it out and 61 takes it in. Moving down
        // from index 1 to index 7 covers seven words, and the same drag upwards gives the same
        // run.
        AVTextRun run;
    } const cases[] = {
        {"no movement", 10, 106, 10, 106, {0, 0}},
        {"a movement too small for a word", 10, 106, 13, 106, {0, 0}},
        {"right, short of a quarter of the next word", 10, 106, 55, 106, {0, 1}},
        {"right, past a quarter of it", 10, 106, 61, 106, {0, 2}},
        {"left, every word touched", 120, 106, 85, 106, {1, 2}},
        {"down from the middle of a line", 60, 106, 60, 66, {1, 7}},
        {"up from the middle of a line", 60, 66, 60, 106, {1, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AVTextRun run = TextRunForDrag(words, {Fx(c.ah), Fx(c.av)}, {Fx(c.ch), Fx(c.cv)});
        EXPECT_EQ(run.first, c.run.first);
        EXPECT_EQ(run.count, c.run.count);
    }
    // Two columns of three lines of two words, listed column by column as
    // they are read: a drag down the right column keeps to it, although the
    // left column's lines lie between its two lines as well.
    std::vector<AVWordBounds> columns;
    // The left column gets indexes 0 to 5 and the right one 6 to 11, two for each line.
    for (double left : {0.0, 200.0})
        for (double bottom : {100.0, 80.0, 60.0})
            for (double offset : {0.0, 50.0})
                columns.push_back({left + offset, bottom + 12, left + offset + 40, bottom});
    // In the right column, (210, 86) lies on word 8 and (220, 66) on word 10, so the run is 8, 9
    // and 10. Going from word 5, the last on the left, to word 6, the first on the right, gives
    // two neighbouring words although they lie far apart on the page.
    const Case columnCases[] = {
        {"down the right column", 210, 86, 220, 66, {8, 3}},
        {"up the right column", 220, 66, 210, 86, {8, 3}},
        {"down the left column", 10, 106, 60, 66, {0, 6}},
        {"from the left column into the right one", 60, 66, 210, 106, {5, 2}},
    };
    for (const Case& c : columnCases) {
        SCOPED_TRACE(c.name);
        const AVTextRun run = TextRunForDrag(columns, {Fx(c.ah), Fx(c.av)}, {Fx(c.ch), Fx(c.cv)});
        EXPECT_EQ(run.first, c.run.first);
        EXPECT_EQ(run.count, c.run.count);
    }
    // A slanted quad's bounds: the outer corners across, the higher top,
    // the lower bottom.
    const ASFixedQuad quad{{Fx(0), Fx(12)}, {Fx(40), Fx(14)}, {Fx(2), Fx(0)}, {Fx(42), Fx(1)}};
    // The left is the smaller of 0 and 2, the right the larger of 40 and 42, the top the larger of
    // 12 and 14, and the bottom the smaller of 0 and 1.
    const AVWordBounds b = WordBoundsOfQuad(quad);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 42);
    EXPECT_EQ(b.top, 14);
    EXPECT_EQ(b.bottom, 0);
}

// Three words of Helvetica 10 on one line (baseline 250, at x = 20, 70 and
// 120) and a fourth below, on a 200 by 300 page.
std::string TextPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents 5 0 R >>");
    b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Td moves relative to the start of the current line, so the two steps of 50 lead from x 20 to
    // 70 and 120. A new BT resets the position, which makes 20 200 absolute again. On a page 300
    // high, baseline 250 is 50 units below the top.
    b.Stream(5, "", "BT /F1 10 Tf 20 250 Td (aaa) Tj 50 0 Td (bbb) Tj 50 0 Td (ccc) Tj ET "
                    "BT /F1 10 Tf 20 200 Td (ddd) Tj ET");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Lists the selection's words in the order the enumeration reports them. The selection stays the
// caller's to destroy.
std::vector<std::string> WordsOf(PDTextSelect selection)
{
    std::vector<std::string> words;
    // The lambda captures nothing, so that it converts to a plain function pointer. The vector
    // reaches it through the data argument instead.
    VqPDTextSelectEnumText(
        selection,
        [](void* data, PDFont, ASFixed, PDColorValue, const char* text, ASInt32 length) -> ASBool {
            // Copies exactly length bytes, so the text need not end in a null byte.
            static_cast<std::vector<std::string>*>(data)->emplace_back(text, static_cast<std::size_t>(length));
            return true;
        },
        &words);
    return words;
}

class PageViewLoopTest : public PageViewTest {
protected:
    // Opens a document in a known state: zoom 1 at the window's 72 dpi, scrolled to the origin,
    // with page 0 active. One point is then one device unit, which the numbers in the tests rely
    // on.
    CVqAVPageView& OpenPages(const std::string& bytes, ASInt32 layout = kAVLayoutOneColumn)
    {
        CVqAVPageView& v = OpenView(bytes, "loops.pdf");
        Arrange(v, layout);
        v.ScrollToPoint({0, 0});
        // At measures from the active page, so it has to be page 0 before a test works out window
        // points.
        v.SetPageNum(0);
        return v;
    }
    // The window point of a device point of the active page.
    AVDevPoint At(CVqAVPageView& v, ASInt32 x, ASInt32 y)
    {
        // The record is dereferenced unchecked, so the active page must exist in the current
        // layout.
        const PageViewPage& r = *v.Record(v.GetPageNum());
        // The record holds the page's place in the scrolled content. For a page at x 200 and a
        // scroll position of 50, device x 10 is window x 160. The result goes stale after a
        // scroll, so points have to be worked out again.
        return {r.x + x - v.GetScrollPosition().x, r.y + y - v.GetScrollPosition().y};
    }
};

TEST_F(PageViewLoopTest, ARubberBandIsTheDraggedRectangleOrNothingAfterEscape)
{
    CVqAVPageView& v = OpenPages(UniformPdf(2));
    struct Case {
        const char* name;
        // Device points, turned into window points in the loop below because the window reports
        // the pointer in its own coordinates.
        std::vector<std::pair<ASInt32, ASInt32>> path;  // device points
        AVTrackEnd end;
        AVDevRect result;
    } const cases[] = {
        {"down and right", {{60, 80}, {100, 120}}, AVTrackEnd::Released, {20, 30, 100, 120}},
        {"up and left is normalised", {{5, 10}}, AVTrackEnd::Released, {5, 10, 20, 30}},
        {"released where pressed", {}, AVTrackEnd::Released, {20, 30, 20, 30}},
        {"Escape", {{60, 80}, {100, 120}}, AVTrackEnd::Escape, {20, 30, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is shared by the cases, so the path of the one before has to go.
        window.path.clear();
        for (const auto& [x, y] : c.path)
            window.path.push_back(At(v, x, y));
        window.trackEnd = c.end;
        AVDevRect out{};
        // The press is at (20, 30). A release at (5, 10) gives {5, 10, 20, 30}, with the edges
        // sorted, and Escape gives an empty rectangle at the press point whatever the path was.
        VqAVPageViewTrackRubberBand(v.Handle(), 20, 30, &out);
        EXPECT_TRUE(Same(out, c.result)) << Text(out);
        // The window keeps the overlays after each step of the path. More than one would mean that
        // the previous frame had not been taken away.
        for (const auto& shown : window.steps)
            EXPECT_EQ(shown.size(), 1u) << "one frame while it drags";
        EXPECT_TRUE(window.overlays.Shapes().empty()) << "and none after";
    }
    // A rubber band asks for no repeat interval, unlike moving a rectangle.
    EXPECT_EQ(window.lastRepeatMs, 0u);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewTrackRubberBand(v.Handle(), 0, 0, nullptr); }), kVqErrViewerBadRecord);
}

TEST_F(PageViewLoopTest, RectanglesAreDraggedMovedOnToOtherPagesAndPutBackOnEscape)
{
    CVqAVPageView& v = OpenPages(UniformPdf(3), kAVLayoutSinglePage);
    const AVDevRect start{10, 10, 50, 40};
    const AVDevRect bounds{0, 0, 200, 300};
    // The drag starts from the window's pointer, not from the two zeros passed below. From (20,
    // 20) to (40, 50) is a shift of (20, 30), which turns {10, 10, 50, 40} into {30, 40, 70, 70}.
    window.pointer = At(v, 20, 20);
    window.path = {At(v, 40, 50)};
    AVDevRect out{};
    // The return value is the caller's own out pointer.
    EXPECT_EQ(VqAVPageViewDragRect(v.Handle(), 0, 0, &start, &out, kAVDragMove, &bounds), &out);
    EXPECT_TRUE(Same(out, {30, 40, 70, 70})) << Text(out);
    EXPECT_TRUE(window.trackingSeen) << "the cursor is left alone while it drags";
    // The tracking state must end with the loop, whose window saw it set when the loop began.
    EXPECT_FALSE(v.IsTracking());
    EXPECT_TRUE(window.overlays.Shapes().empty());
    EXPECT_EQ(window.lastRepeatMs, 50u) << "a move scrolls while the pointer is held outside";

    // Escape puts it back, on the page it started on.
    window.trackEnd = AVTrackEnd::Escape;
    VqAVPageViewDragRect(v.Handle(), 0, 0, &start, &out, kAVDragMove, &bounds);
    EXPECT_TRUE(Same(out, start));
    window.trackEnd = AVTrackEnd::Released;

    // Held above the window at the top of page 2, the view turns back a
    // page; the rectangle goes on relative to the page now current.
    v.GoToPage(1);
    // At the top of the scroll range there is nothing left to scroll, so holding the pointer above
    // the window has to turn the page.
    v.ScrollToPoint({0, v.Scroller().Min().y});
    v.SetPageNum(1);
    // The loop leaves the pointer at the last point of its path, so a drag that needs a known
    // start sets it again.
    window.pointer = At(v, 20, 20);
    // The window's top edge is y 0, so -5 is just above it. The first point stays at the start and
    // leaves the view alone.
    window.path = {window.pointer, {window.pointer.x, -5}};
    VqAVPageViewDragRect(v.Handle(), 0, 0, &start, &out, kAVDragMove, nullptr);
    EXPECT_EQ(v.CurrentPage(), 0);
    EXPECT_EQ(v.GetPageNum(), 0) << "the page the rectangle now lies on";
    EXPECT_TRUE(window.overlays.Shapes().empty());
    // An edge never scrolls.
    window.path = {};
    // With an empty path the loop still records the repeat interval it was given, which is what
    // the next check reads.
    VqAVPageViewDragRect(v.Handle(), 0, 0, &start, &out, kAVDragBottom, nullptr);
    EXPECT_EQ(window.lastRepeatMs, 0u);

    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewDragRect(v.Handle(), 0, 0, nullptr, &out, 0, nullptr); }),
              kVqErrViewerBadRecord);
}

TEST_F(PageViewLoopTest, ASnappedResizeKeepsTheProportionsAndEscapeKeepsTheStart)
{
    CVqAVPageView& v = OpenPages(UniformPdf(2));
    const AVDevRect start{10, 10, 60, 40};  // 5 by 3
    // The pointer starts on the corner being dragged, so its shift is also the change in width.
    window.pointer = At(v, 60, 40);
    // The last point is 50 further right, so the width is 100 and the height 100 * 30 / 50 = 60,
    // giving {10, 10, 110, 70}. The first point, 20 further right, makes it 70 by 42, although the
    // pointer itself went down by only 5.
    window.path = {At(v, 80, 45), At(v, 110, 70)};
    AVDevRect out{};
    VqAVPageViewDragRectSnapped(v.Handle(), 0, 0, &start, &out, kAVDragBottomRight, nullptr);
    EXPECT_TRUE(Same(out, {10, 10, 110, 70})) << Text(out);
    EXPECT_EQ(window.steps.size(), 2u);
    EXPECT_TRUE(window.overlays.Shapes().empty());

    window.trackEnd = AVTrackEnd::Escape;
    VqAVPageViewDragRectSnapped(v.Handle(), 0, 0, &start, &out, kAVDragBottomRight, nullptr);
    EXPECT_TRUE(Same(out, start));
}

TEST_F(PageViewLoopTest, DragFramesToggleAsInvertedFrames)
{
    CVqAVPageView& v = OpenPages(UniformPdf(1));
    const AVDevRect a{10, 10, 50, 40}, b{20, 20, 60, 50};
    // The arguments after the view are the frame to show and the frame to take away, either of
    // which may be null, but not both.
    VqAVPageViewDragRectFeedback(v.Handle(), &a, nullptr);
    ASSERT_EQ(window.overlays.Shapes().size(), 1u);
    EXPECT_EQ(window.overlays.Shapes()[0].kind, vq::ui::OverlayKind::InvertedRegion);
    VqAVPageViewDragRectFeedback(v.Handle(), &b, &a);
    ASSERT_EQ(window.overlays.Shapes().size(), 1u) << "a drawn, b taken away in one step";
    // Taking b away empties the list, so b was the one frame left after the step before.
    VqAVPageViewDragRectFeedback(v.Handle(), nullptr, &b);
    EXPECT_TRUE(window.overlays.Shapes().empty());
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewDragRectFeedback(v.Handle(), nullptr, nullptr); }),
              kVqErrViewerBadRecord);
}

TEST_F(PageViewLoopTest, TextTrackingSelectsTheWordsDraggedAcross)
{
    CVqAVPageView& v = OpenPages(TextPdf());
    // Pressed on the first word, dragged past the third.
    window.pointer = At(v, 21, 46);
    // The press at x 21 is just inside the first word. The first step ends in the gap before the
    // second word at 70, the last one beyond the third word, which starts at 120.
    window.path = {At(v, 60, 46), At(v, 150, 46)};
    PDTextSelect selection = VqAVPageViewTrackText(v.Handle(), 0, 0, nullptr);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(WordsOf(selection), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
    ASSERT_EQ(window.steps.size(), 2u);
    ASSERT_EQ(window.steps[1].size(), 1u);
    // Each word adds two points to a single shape, so three words make six.
    EXPECT_EQ(window.steps[1][0].points.size(), 6u) << "three words inverted while it drags";
    EXPECT_TRUE(window.overlays.Shapes().empty()) << "and nothing after";

    // The selection's words hold their points.
    EXPECT_TRUE(VqAVPageViewPointInText(v.Handle(), 75, 46, selection));
    EXPECT_FALSE(VqAVPageViewPointInText(v.Handle(), 75, 90, selection));
    EXPECT_FALSE(VqAVPageViewPointInText(v.Handle(), 75, 46, nullptr));
    // The caller owns the selection that tracking returns and has to destroy it.
    VqPDTextSelectDestroy(selection);

    // A click without movement selects no words; Escape selects nothing.
    window.path = {};
    selection = VqAVPageViewTrackText(v.Handle(), 0, 0, nullptr);
    // A click gives a selection without words, which still has to be destroyed, while Escape gives
    // null. Callers have to tell the two apart.
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(WordsOf(selection).empty());
    VqPDTextSelectDestroy(selection);
    window.path = {At(v, 150, 46)};
    window.trackEnd = AVTrackEnd::Escape;
    EXPECT_EQ(VqAVPageViewTrackText(v.Handle(), 0, 0, nullptr), nullptr);
    EXPECT_TRUE(window.overlays.Shapes().empty());
}

}  // namespace
TEST_F(PageViewLoopTest, PlugInsTrackThePointerInDeviceUnitsAndToggleOutlinesWhereTheyWereShown)
{
    CVqAVPageView& v = OpenPages(UniformPdf(2));
    window.path = {At(v, 60, 80), At(v, 100, 120)};
    window.trackEnd = AVTrackEnd::Escape;
    std::vector<std::pair<ASInt32, ASInt32>> seen;
    const AVTrackMouseProc proc = [](ASInt32 x, ASInt32 y, void* data) {
        static_cast<std::vector<std::pair<ASInt32, ASInt32>>*>(data)->emplace_back(x, y);
    };
    // Escape changes only the result. The procedure has already been called for both points by
    // then.
    EXPECT_EQ(VqAVPageViewTrackMouse(v.Handle(), proc, &seen), kAVTrackMouseCancelled);
    // The path was given in window points, so getting the original numbers back shows that the
    // view converts them to device units of the active page.
    EXPECT_EQ(seen, (std::vector<std::pair<ASInt32, ASInt32>>{{60, 80}, {100, 120}}));
    window.trackEnd = AVTrackEnd::Released;
    // The procedure appends to the same vector again, so seen is compared only before this call.
    EXPECT_EQ(VqAVPageViewTrackMouse(v.Handle(), proc, &seen), kAVTrackMouseReleased);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewTrackMouse(v.Handle(), nullptr, nullptr); }), kVqErrViewerBadRecord);

    // A closed outline through three device points, in window coordinates.
    const ASInt32 points[] = {10, 10, 50, 10, 50, 40};
    // Three points are six numbers, and the final 1 closes the outline.
    VqAVPageViewToggleOutline(v.Handle(), points, 3, 1);
    ASSERT_EQ(window.overlays.Shapes().size(), 1u);
    const vq::ui::OverlayShape shown = window.overlays.Shapes()[0];
    EXPECT_EQ(shown.kind, vq::ui::OverlayKind::Polyline);
    // Closing repeats the first point at the end, so three points become four.
    ASSERT_EQ(shown.points.size(), 4u);
    const AVDevPoint first = At(v, 10, 10);
    EXPECT_EQ(shown.points[0], (vq::ui::OverlayPoint{first.x, first.y}));
    EXPECT_EQ(shown.points[3], shown.points[0]);
    // After a scroll the same outline still goes from where it was shown.
    v.ScrollToPoint({0, 30});
    // Worked out afresh after the scroll, the outline would lie elsewhere and the toggle would add
    // a second shape. An empty list shows that the position from the first toggle was used.
    VqAVPageViewToggleOutline(v.Handle(), points, 3, 1);
    EXPECT_TRUE(window.overlays.Shapes().empty());
    // One point makes no line, so an outline needs at least two.
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewToggleOutline(v.Handle(), points, 1, 0); }), kVqErrViewerBadRecord);
}

TEST_F(PageViewLoopTest, PlugInsToggleInvertedQuadsOnceOverTheirUnionWhereTheyWereShown)
{
    CVqAVPageView& v = OpenPages(UniformPdf(2));
    // Two glyph quads overlapping in x 20..30, in order around each.
    const ASInt32 points[] = {10, 10, 30, 10, 30, 30, 10, 30, 20, 10, 40, 10, 40, 30, 20, 30};
    // The count is of quads: two quads are eight points, or sixteen numbers. They go into one
    // shape, so that the overlap is inverted once and not turned back by the second quad.
    VqAVPageViewToggleInvertedQuads(v.Handle(), points, 2);
    ASSERT_EQ(window.overlays.Shapes().size(), 1u);
    const vq::ui::OverlayShape shown = window.overlays.Shapes()[0];
    EXPECT_EQ(shown.kind, vq::ui::OverlayKind::InvertedQuads);
    ASSERT_EQ(shown.points.size(), 8u);
    const AVDevPoint first = At(v, 10, 10);
    EXPECT_EQ(shown.points[0], (vq::ui::OverlayPoint{first.x, first.y}));

    // After a scroll the same quads still go from where they were shown.
    v.ScrollToPoint({0, 30});
    VqAVPageViewToggleInvertedQuads(v.Handle(), points, 2);
    EXPECT_TRUE(window.overlays.Shapes().empty());
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewToggleInvertedQuads(v.Handle(), points, 0); }),
              kVqErrViewerBadRecord);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewToggleInvertedQuads(v.Handle(), nullptr, 1); }),
              kVqErrViewerBadRecord);
}

// A toggle that makes the window paint may let a plug-in toggle shapes of
// its own before it returns (a typed character replacing selected text did):
// the shape toggled off goes, the one toggled on meanwhile stays.
TEST_F(PageViewLoopTest, ShapesToggledWhileTheWindowShowsAToggleAreKept)
{
    CVqAVPageView& v = OpenPages(UniformPdf(2));
    const ASInt32 a[] = {10, 10, 30, 10, 30, 30, 10, 30};
    const ASInt32 b[] = {50, 10, 70, 10, 70, 30, 50, 30};
    struct Kind {
        const char* name;
        // Both calls take the same eight numbers, as one quad or as a closed outline of four
        // points, so the same steps can test either.
        std::function<void(const ASInt32*)> toggle;
    } const kinds[] = {
        {"inverted quads", [&](const ASInt32* q) { VqAVPageViewToggleInvertedQuads(v.Handle(), q, 1); }},
        {"outlines", [&](const ASInt32* q) { VqAVPageViewToggleOutline(v.Handle(), q, 4, 1); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.toggle(a);
        ASSERT_EQ(window.overlays.Shapes().size(), 1u);
        // The window clears this hook before running it, so the nested toggle of b does not run it
        // again.
        window.onToggle = [&] { kind.toggle(b); };
        // Takes a away, and b is added before this call returns. If the view recorded its shapes
        // only afterwards, it could overwrite what the nested call had recorded.
        kind.toggle(a);
        ASSERT_EQ(window.overlays.Shapes().size(), 1u);
        EXPECT_EQ(window.overlays.Shapes()[0].points[0], (vq::ui::OverlayPoint{At(v, 50, 10).x, At(v, 50, 10).y}));
        // This removes b only if the view still remembers it as shown. The list is then empty for
        // the next kind.
        kind.toggle(b);
        EXPECT_TRUE(window.overlays.Shapes().empty());
    }
}

TEST_F(PageViewLoopTest, PlugInsDrawLinesUntilTheNextRepaintAndReadTheResolution)
{
    CVqAVPageView& v = OpenPages(UniformPdf(2));
    const ASInt32 points[] = {10, 10, 50, 10, 50, 40};
    // Drawn lines are added, not toggled, so an identical second call leaves two shapes.
    VqAVPageViewDrawPolyline(v.Handle(), points, 3, 4, 0x123456, kAVPolylineSolid);
    VqAVPageViewDrawPolyline(v.Handle(), points, 3, 4, 0x123456, kAVPolylineSolid);
    ASSERT_EQ(window.overlays.Shapes().size(), 2u) << "drawn twice is drawn, not taken away";
    const vq::ui::OverlayShape solid = window.overlays.Shapes()[0];
    EXPECT_EQ(solid.kind, vq::ui::OverlayKind::Polyline);
    EXPECT_TRUE(solid.untilRepaint);
    EXPECT_EQ(solid.penWidth, 4);
    EXPECT_EQ(solid.rgb, 0x123456u);
    // The line stays open: three points remain three, without the first one repeated as in a
    // closed outline.
    ASSERT_EQ(solid.points.size(), 3u);
    const AVDevPoint first = At(v, 10, 10);
    EXPECT_EQ(solid.points[0], (vq::ui::OverlayPoint{first.x, first.y}));
    VqAVPageViewDrawPolyline(v.Handle(), points, 1, 9, 0xFFFFFF, kAVPolylineStippled);
    // Copied, because the shape is gone from the list once the drawn lines are dropped below.
    const vq::ui::OverlayShape dot = window.overlays.Shapes().back();
    EXPECT_EQ(dot.kind, vq::ui::OverlayKind::StippledPolyline);
    EXPECT_EQ(dot.points.size(), 2u) << "a single point is a dot of the pen";
    // Drops what was marked to last until a repaint, without running a paint.
    window.overlays.DropUntilRepaint();
    EXPECT_TRUE(window.overlays.Shapes().empty());
    // The refused calls in turn: no points array, a count of zero, a pen width of zero, and a
    // style that is neither solid nor stippled.
    for (const auto& bad : std::vector<std::function<void()>>{
             [&] { VqAVPageViewDrawPolyline(v.Handle(), nullptr, 1, 1, 0, kAVPolylineSolid); },
             [&] { VqAVPageViewDrawPolyline(v.Handle(), points, 0, 1, 0, kAVPolylineSolid); },
             [&] { VqAVPageViewDrawPolyline(v.Handle(), points, 2, 0, 0, kAVPolylineSolid); },
             [&] { VqAVPageViewDrawPolyline(v.Handle(), points, 2, 1, 0, 7); }})
        EXPECT_EQ(vqtest::RaisedCode(bad), kVqErrViewerBadRecord);

    // Differs from the fixture's 72, so the values read below must come from the window at the
    // time of the call.
    window.dpi = 120;
    ASInt32 x = 0, y = 0;
    VqAVPageViewGetResolution(v.Handle(), &x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 120);
}

}  // namespace hosttest
