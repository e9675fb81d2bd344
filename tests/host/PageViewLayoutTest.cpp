// The page view's model: layouts of every mode and page count, both ways
// round, the fit zooms, the conversions between page space and the device
// in every rotation, the current page, scrolling and its limits, and going
// to a page.

#include "tests/host/PageViewSupport.h"
#include "tests/support/RaisedCode.h"

namespace hosttest {
namespace {

// The cast drops the fraction below 1/65536 of a point, toward zero: 10.49 becomes 687472, a hair
// under the exact value. Halves and quarters come out exact.
constexpr ASFixed Fx(double v) { return static_cast<ASFixed>(v * 65536.0); }

// Pages of 300 by 500 points at 72 dpi and 100 %, in a 600 by 400 window
// (584 pixels wide beside the vertical bar). The expected extents follow
// from the rows of pages each layout makes.
TEST_F(PageViewTest, LayoutsOfEveryModeAndPageCountBothWaysRound)
{
    // The arrangement a mode and a page count really give. The side-by-side ones must stay behind
    // Column, as twoUp is decided by comparing with TwoColumnLeft.
    enum Effective { Single = 1, Column = 2, TwoColumnLeft = 3, TwoColumnRight = 4, TwoPageLeft = 5, TwoPageRight = 6 };
    struct Case {
        ASInt32 mode;
        int pages;
        Effective effective;
        int rows;
    };
    // In modes 3 to 6 one page falls back to Single and two pages share one row. From three pages
    // on the first stands alone, so the rows are one plus half the remaining pages: 5 pages give 1
    // + 2 = 3.
    const Case cases[] = {
        {1, 1, Single, 1},        {1, 2, Single, 2},        {1, 3, Single, 3},        {1, 5, Single, 5},
        {2, 1, Column, 1},        {2, 2, Column, 2},        {2, 3, Column, 3},        {2, 5, Column, 5},
        {3, 1, Single, 1},        {3, 2, TwoColumnLeft, 1}, {3, 3, TwoColumnRight, 2}, {3, 5, TwoColumnRight, 3},
        {4, 1, Single, 1},        {4, 2, TwoColumnLeft, 1}, {4, 3, TwoColumnRight, 2}, {4, 5, TwoColumnRight, 3},
        {5, 1, Single, 1},        {5, 2, TwoPageLeft, 1},   {5, 3, TwoPageRight, 2},   {5, 5, TwoPageRight, 3},
        {6, 1, Single, 1},        {6, 2, TwoPageLeft, 1},   {6, 3, TwoPageRight, 2},   {6, 5, TwoPageRight, 3},
    };
    // One document serves all modes of its page count, so the same view is arranged over and over
    // and nothing of an earlier mode or turn may linger.
    for (int pages : {1, 2, 3, 5}) {
        CVqAVPageView& v = OpenView(UniformPdf(pages, 300, 500), "p" + std::to_string(pages) + ".pdf");
        for (const Case& c : cases) {
            if (c.pages != pages)
                continue;
            for (int turn : {0, 90}) {
                SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(pages) + " pages, turned " +
                             std::to_string(turn));
                v.SetRotation(turn);
                Arrange(v, c.mode);
                // A quarter turn swaps the sides. At 72 dpi and 100 % a point is a pixel, so these
                // are pixel sizes as well.
                const int w = turn ? 500 : 300, h = turn ? 300 : 500;
                const bool twoUp = c.effective >= TwoColumnLeft;
                const int wide = twoUp ? 2 * w + 5 : w;
                // Upright pages side by side need 2 * 300 + 5 + 10 = 615 pixels and turned ones
                // 1015, both over 584. Single pages need 310 or 510, so they get no horizontal
                // bar.
                const bool bar = wide + 10 > 584;
                int extentY = 0;
                switch (c.effective) {
                // Each page has a cell at least as high as the window. Two upright pages give 2 *
                // 510 - 400 = 620; two turned ones, only 310 high with margins, still count 400
                // each and give 400.
                case Single: extentY = std::max(h + 10, 400) * pages - 400; break;
                // Here the pages follow each other without being stretched to the window: one
                // upright page gives 5 + 510 - 400 = 115, one turned page would give -85 and is
                // held at 0.
                case Column: extentY = std::max(0, 5 + pages * (h + 10) - 400); break;
                case TwoColumnLeft:
                // Rows are 5 pixels apart here, not 10 as in the single column: two upright rows
                // give 5 + 2 * 505 - 400 = 615.
                case TwoColumnRight: extentY = std::max(0, 5 + c.rows * (h + 5) - 400); break;
                // As with single pages, a row fills at least the window: three upright rows give 3
                // * 510 - 400 = 1130, one turned row gives 0.
                default: extentY = std::max(0, c.rows * std::max(h + 10, 400) - 400); break;
                }
                // The horizontal bar hides 16 pixels of height, which must stay reachable. They
                // are added after the clamp, so a lone turned row that would need no scrolling
                // expects 16, not 0.
                if (bar)
                    extentY += 16;
                // Upright pairs leave 615 - 584 = 31 pixels to scroll across and turned pairs 431.
                // The floor of 568 lies under 584, so narrower layouts come out at 0.
                EXPECT_EQ(v.Scroller().Extent().cx, std::max(0, std::max(wide + 10, 568) - 584));
                EXPECT_EQ(v.Scroller().Extent().cy, extentY);
                EXPECT_EQ(window.horzBar.shown, bar);
                EXPECT_EQ(window.corner.shown, bar);
                const PageViewPage& p0 = *v.Record(0);
                EXPECT_EQ(p0.cx, w);
                EXPECT_EQ(p0.cy, h);
                // A document of one page has no second record to compare with.
                if (pages < 2)
                    continue;
                const PageViewPage& p1 = *v.Record(1);
                switch (c.effective) {
                case TwoColumnLeft:
                case TwoPageLeft:
                    EXPECT_EQ(p0.y, p1.y) << "the first two pages share a row";
                    EXPECT_LT(p0.x, p1.x) << "the first page on the left";
                    break;
                case TwoColumnRight:
                case TwoPageRight:
                    EXPECT_LT(p0.y, p1.y) << "the first page alone in its row";
                    // Although alone in its row, the first page keeps to the right-hand column,
                    // and the second one starts the next row on the left.
                    EXPECT_GT(p0.x, p1.x) << "the first page on the right";
                    break;
                case Column:
                    EXPECT_EQ(p1.y, p0.y + h + 10);
                    EXPECT_EQ(p0.x, p1.x);
                    break;
                case Single:
                    // The pages still have rising positions in one common layout, even though this
                    // mode scrolls within one page's cell at a time.
                    EXPECT_GT(p1.y, p0.y);
                    break;
                }
            }
        }
        v.SetRotation(0);
        app.DocTemplate().CloseAllDocuments();
    }
}

TEST_F(PageViewTest, FitModesSetTheZoomToThreeDecimals)
{
    // A 600 by 800 point page at 72 dpi in a 526 by 410 window: 500 pixels
    // across and 400 down are free beside the bar and the margins.
    window.Resize({526, 410});
    CVqAVPageView& v = OpenView(UniformPdf(2, 600, 800));
    struct Case {
        const char* name;
        ASInt32 fit;
        // The fit cases ask for 1 and expect something else, which shows that the zoom then comes
        // from the window and not from the argument.
        double zoom;  // asked for
        double expected;
    } const cases[] = {
        {"width", kAVFitWidth, 1, 0.833},
        {"height", kAVFitHeight, 1, 0.5},
        {"page", kAVFitPage, 1, 0.5},
        {"none rounds too", kAVFitNone, 1.23456, 1.235},
        {"none keeps", kAVFitNone, 2, 2},
    };
    v.SetLayoutMode(kAVLayoutOneColumn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.ZoomTo(c.fit, c.zoom);
        EXPECT_DOUBLE_EQ(v.GetZoom(), c.expected);
        EXPECT_EQ(v.GetFitMode(), c.fit);
    }
    // Relies on the last case having left the zoom at 2, which is 2 * 65536 in fixed point. A case
    // added behind it changes this value.
    EXPECT_EQ(v.GetZoomFixed(), 0x20000);
}

TEST_F(PageViewTest, CropBoxesMapOntoThePageInEveryRotation)
{
    window.dpi = 96;
    std::vector<PageSpec> pages;
    // The crop box starts at 50, 60 and not at the media box's corner, so a conversion that left
    // out that offset would miss by far more than the tolerances.
    for (int rotate : {0, 90, 180, 270})
        pages.push_back({0, 0, "/MediaBox [0 0 600 800] /CropBox [50 60 350 460] /Rotate " + std::to_string(rotate)});
    CVqAVPageView& v = OpenView(PagesPdf(pages));
    Arrange(v, kAVLayoutOneColumn);
    const ASFixedRect crop{Fx(50), Fx(460), Fx(350), Fx(60)};
    for (int view : {0, 90}) {
        v.SetRotation(view);
        Arrange(v, kAVLayoutOneColumn);
        for (int i = 0; i < 4; ++i) {
            // The page's own Rotate and the view's turn add up and wrap: a page at 270 in a view
            // at 90 stands upright again.
            const int total = (90 * i + view) % 360;
            SCOPED_TRACE("page turned " + std::to_string(90 * i) + ", view turned " + std::to_string(view));
            // The conversions take no page argument and work on the current page, so it has to be
            // chosen before they are called.
            v.SetPageNum(i);
            const PageViewPage& r = *v.Record(i);
            // The crop box is 300 by 400 points, at 96 dpi 400 by 533.33 pixels, cut to 533. An
            // odd number of quarter turns swaps the two.
            EXPECT_EQ(r.cx, total % 180 ? 533 : 400);
            EXPECT_EQ(r.cy, total % 180 ? 400 : 533);
            AVDevRect device{};
            v.PageRectToDevice(&crop, &device);
            // Device coordinates count from the top left corner of the current page as shown, so
            // this is 0 for each page, however far down the layout it lies.
            EXPECT_EQ(device.left, 0);
            EXPECT_EQ(device.top, 0);
            EXPECT_NEAR(device.right, r.cx, 1);
            EXPECT_NEAR(device.bottom, r.cy, 1);
            // The crop box's bottom-left corner lands where the turn puts it.
            const ASFixedPoint corner{Fx(50), Fx(60)};
            ASInt32 x = 0, y = 0;
            v.PagePointToDevice(&corner, &x, &y);
            // Indexed by clockwise quarter turns: the bottom-left corner moves to the top left at
            // 90, the top right at 180 and the bottom right at 270.
            const std::pair<int, int> expectedCorner[] = {{0, r.cy}, {0, 0}, {r.cx, 0}, {r.cx, r.cy}};
            EXPECT_NEAR(x, expectedCorner[total / 90].first, 1);
            EXPECT_NEAR(y, expectedCorner[total / 90].second, 1);
            // And back: a page point through the device and home again.
            const ASFixedPoint inside{Fx(125), Fx(210)};
            v.PagePointToDevice(&inside, &x, &y);
            ASFixedPoint home{};
            v.DevicePointToPage(x, y, &home);
            // A pixel at 96 dpi is 0.75 point, so a trip through whole pixels can be off by that
            // much; 0.76 leaves a little slack.
            EXPECT_NEAR(home.h / 65536.0, 125, 0.76);
            EXPECT_NEAR(home.v / 65536.0, 210, 0.76);
            ASFixedRect back{};
            // Whatever the turn, the rectangle has to come back with left below right and bottom
            // below top, not with the corners in the order the turn left them.
            v.DeviceRectToPage(&device, &back);
            EXPECT_NEAR(back.left / 65536.0, 50, 0.76);
            EXPECT_NEAR(back.bottom / 65536.0, 60, 0.76);
            EXPECT_NEAR(back.right / 65536.0, 350, 0.76);
            EXPECT_NEAR(back.top / 65536.0, 460, 0.76);
        }
    }
}

TEST_F(PageViewTest, DeviceCoordinatesRoundHalvesUpAndLayoutTruncates)
{
    CVqAVPageView& v = OpenView(UniformPdf(1, 200, 300));
    Arrange(v, kAVLayoutSinglePage);
    const PageViewPage& r = *v.Record(0);
    struct Case {
        double px;
        // The rule is floor(px + 0.5), not rounding away from zero: -10.5 gives -10 and -0.5 gives
        // 0, while -0.51 falls to -1.
        ASInt32 device;
    } const cases[] = {{10.5, 11}, {-10.5, -10}, {10.49, 10}, {0, 0}, {-0.5, 0}, {-0.51, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.px);
        // The point lies px to the right of the page's left edge and px below its top, 300 being
        // the page height, so both axes must give the same number.
        const ASFixedPoint p{Fx(c.px), Fx(300 - c.px)};
        // Starting at 99 shows that the call really writes both outputs, even where 0 is expected.
        ASInt32 x = 99, y = 99;
        v.PagePointToDevice(&p, &x, &y);
        EXPECT_EQ(x, c.device);
        EXPECT_EQ(y, c.device);
    }
    // Layout to device: truncated toward zero on both sides of the page.
    const ASFixedPoint left{Fx(r.x - 2.75), Fx(r.y + 2.75)};
    ASInt32 x = 0, y = 0;
    v.LayoutPointToDevice(&left, &x, &y);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 2);
    ASFixedPoint layout{};
    // The way back needs no rounding, since whole pixels are added to the page's origin in the
    // layout.
    v.DevicePointToLayout(7, -3, &layout);
    EXPECT_EQ(layout.h, Fx(r.x + 7));
    EXPECT_EQ(layout.v, Fx(r.y - 3));
    // Null outputs are refused.
    EXPECT_EQ(vqtest::RaisedCode([&] { v.PagePointToDevice(&left, nullptr, &y); }), 0x40060003);
    EXPECT_EQ(vqtest::RaisedCode([&] { v.DevicePointToPage(0, 0, nullptr); }), 0x40060003);
}

TEST_F(PageViewTest, TheCurrentPageHasTheLargestVisibleAreaTheEarlierOnATie)
{
    // Two tall pages in a short window: never one wholly in view.
    window.Resize({300, 200});
    CVqAVPageView& v = OpenView(UniformPdf(3, 100, 300));
    Arrange(v, kAVLayoutOneColumn);
    // The scroll positions below are worked out from these offsets (5 + 300 + 10 = 315), so the
    // cases mean nothing if they differ.
    ASSERT_EQ(v.Record(0)->y, 5);
    ASSERT_EQ(v.Record(1)->y, 315);
    struct Case {
        const char* name;
        ASInt32 scrollY;
        ASInt32 current;
        ASInt32 first;
        ASInt32 last;
    } const cases[] = {
        {"page 0 alone", 0, 0, 0, 1},
        {"a tie goes to the earlier", 210, 0, 0, 2},
        {"the larger part", 220, 1, 0, 2},
        {"page 1 alone", 320, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.ScrollToPoint({v.GetScrollPosition().x, c.scrollY});
        EXPECT_EQ(v.GetScrollPosition().y, c.scrollY);
        EXPECT_EQ(v.CurrentPage(), c.current);
        EXPECT_EQ(v.GetPageNum(), c.current);
        EXPECT_EQ(v.FirstVisible(), c.first);
        EXPECT_EQ(v.LastVisible(), c.last);
    }
    // Pages wholly in view: the first of them is the current one.
    window.Resize({300, 1000});
    // Resize gives the window its size and OnSize passes the same numbers to the view. At zoom 0.5
    // the three pages are 150 high and all fit into 1000 pixels.
    v.OnSize(300, 1000);
    v.ZoomTo(kAVFitNone, 0.5);
    v.ScrollToPoint({0, 0});
    EXPECT_EQ(v.CurrentPage(), 0);
}

TEST_F(PageViewTest, ScrollingStaysInTheAllowedRange)
{
    CVqAVPageView& v = OpenView(UniformPdf(4, 300, 500));
    Arrange(v, kAVLayoutSinglePage);
    // One page at a time: the range is the active page's cell.
    const AVDevPoint min = v.Scroller().Min(), max = v.Scroller().Max();
    // A cell of 510 pixels in a window of 400 leaves 110 to scroll, room enough for the 7 of the
    // last case.
    ASSERT_LT(min.y, max.y);
    struct Case {
        const char* name;
        AVDevPoint target;
        AVDevPoint reached;
    } const cases[] = {
        {"below zero", {-50, -50}, {0, min.y}},
        {"past the end of everything", {10000, 100000}, {max.x, max.y}},
        {"inside", {0, min.y + 7}, {0, min.y + 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.ScrollToPoint(c.target);
        EXPECT_EQ(v.GetScrollPosition(), c.reached);
        // The bar is set to the position reached after the clamp, not to the one asked for.
        EXPECT_EQ(window.vertInfo.pos, c.reached.y) << "the bar follows";
    }
    // Scrolling to where the view is moves nothing.
    const std::size_t moves = window.scrolls.size();
    v.ScrollToPoint(v.GetScrollPosition());
    EXPECT_EQ(window.scrolls.size(), moves);

    // A scroll past the end of the page goes on to the next one, and back.
    v.ScrollToPoint({0, max.y});
    // At the lower limit a line down has nowhere to go within the cell, and that is what turns the
    // page.
    v.OnVScroll(CVqAVPageView::kLineDown);
    EXPECT_EQ(v.CurrentPage(), 1);
    // Turning back works from the upper limit only, so the view is first put at the top of page 1.
    v.ScrollToPoint({0, v.Scroller().Min().y});
    v.OnVScroll(CVqAVPageView::kLineUp);
    EXPECT_EQ(v.CurrentPage(), 0);
    EXPECT_EQ(v.GetScrollPosition().y, v.Scroller().Max().y) << "the previous page shows its bottom";
    // This goes to the end of the document, not of the active page.
    v.OnVScroll(CVqAVPageView::kBottom);
    EXPECT_EQ(v.CurrentPage(), 3);
}

TEST_F(PageViewTest, GoingToAPageOutOfRangeRaisesAndChangesNothing)
{
    CVqAVPageView& v = OpenView(UniformPdf(3));
    Arrange(v, kAVLayoutOneColumn);
    // Starting from the middle page tells a refusal from a clamp: -1 clamped would show page 0,
    // and 3 or 1000 page 2.
    v.GoToPage(1);
    const AVDevPoint at = v.GetScrollPosition();
    for (ASInt32 page : {-1, 3, 1000}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(vqtest::RaisedCode([&] { v.GoToPage(page); }), 0x40060003);
        EXPECT_EQ(vqtest::RaisedCode([&] { v.SetPageNum(page); }), 0x40060003);
        EXPECT_EQ(v.GetScrollPosition(), at);
        EXPECT_EQ(v.GetPageNum(), 1);
        EXPECT_EQ(v.CurrentPage(), 1);
    }
    const PageViewPage& r = *v.Record(2);
    v.GoToPage(2);
    // The cell's top, given relative to the page, comes to the window's top, unless the document
    // ends sooner and the scroll limit holds it back.
    EXPECT_EQ(v.GetScrollPosition().y, std::min(r.y + r.cell.top, v.Scroller().Max().y));
}

TEST_F(PageViewTest, PagesWhoseCropBoxCannotBeReadCountAsAHundredPoints)
{
    CVqAVPageView& v = OpenView(PagesPdf({{400, 600, ""}, {0, 0, "/MediaBox [0 0 150 250] /CropBox (broken)"},
                                          {200, 300, "/Rotate 90"}}));
    EXPECT_DOUBLE_EQ(v.Record(0)->widthPts, 400);
    // An unreadable crop box does not fall back to the media box of 150 by 250; the page gets 100
    // by 100. A box that can be read but is empty is treated differently, as the next test shows.
    EXPECT_DOUBLE_EQ(v.Record(1)->widthPts, 100);
    EXPECT_DOUBLE_EQ(v.Record(1)->heightPts, 100);
    EXPECT_DOUBLE_EQ(v.Record(2)->widthPts, 300) << "turned by its Rotate";
    EXPECT_DOUBLE_EQ(v.Record(2)->heightPts, 200);
    // The two maxima are taken from the turned sizes: widths 400, 100 and 300, heights 600, 100
    // and 200.
    EXPECT_DOUBLE_EQ(v.MaxPageWidth(), 400);
    EXPECT_DOUBLE_EQ(v.MaxPageHeight(), 600);
}

// A crop box that leaves nothing is reported as the file gives it; the view
// lays out and maps the page by its media box, as readers show it.
TEST_F(PageViewTest, APageWhoseCropBoxHasNoAreaIsShownByItsMediaBox)
{
    window.dpi = 72;
    CVqAVPageView& v = OpenView(PagesPdf({{0, 0, "/MediaBox [0 0 200 300] /CropBox [40 50 40 250]"},
                                          {0, 0, "/MediaBox [0 0 200 300] /CropBox [0 0 0 0] /Rotate 90"}}));
    Arrange(v, kAVLayoutOneColumn);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const PageViewPage& r = *v.Record(i);
        EXPECT_DOUBLE_EQ(r.widthPts, i ? 300 : 200);
        EXPECT_DOUBLE_EQ(r.heightPts, i ? 200 : 300);
        v.SetPageNum(i);
        // Given in the page's own unturned coordinates, so the same rectangle has to cover both
        // pages, the turned one too.
        const ASFixedRect media{Fx(0), Fx(300), Fx(200), Fx(0)};
        AVDevRect device{};
        v.PageRectToDevice(&media, &device);
        EXPECT_EQ(device.left, 0);
        EXPECT_EQ(device.top, 0);
        EXPECT_NEAR(device.right, r.cx, 1);
        EXPECT_NEAR(device.bottom, r.cy, 1);
        ASFixedRect crop{};
        VqPDPageGetCropBox(r.page, &crop);
        // The crop box call still answers with the empty box, 40 to 40 and 0 to 0, so code that
        // divides by its width must look out for it.
        EXPECT_EQ(crop.left, crop.right);
    }
}

TEST_F(PageViewTest, AViewFirstLaidOutWithoutASizeIsLaidOutAtItsFirstSize)
{
    window.Resize({0, 0});
    CVqAVPageView& v = OpenView(UniformPdf(2));
    // No page is current until a layout has been made, and callers have to expect -1.
    EXPECT_EQ(v.CurrentPage(), -1);
    window.Resize({500, 400});
    v.OnSize(500, 400);
    EXPECT_EQ(v.CurrentPage(), 0);
    EXPECT_GT(v.Record(0)->cx, 0);
    window.Fire(CVqAVPageView::kRepaintTimer);
    EXPECT_GT(FakeRenderer::Get().Count("render 0"), 0) << "and painted";
}

TEST_F(PageViewTest, AResizeKeepsThePagePointAtTheTopLeft)
{
    CVqAVPageView& v = OpenView(UniformPdf(3, 300, 500));
    Arrange(v, kAVLayoutOneColumn);
    v.OnSize(600, 400);
    v.ScrollToPoint({0, 700});
    AVDevRect before{};
    v.GetAperture(&before);
    ASFixedPoint point{};
    // The top left of the visible area is kept as a point on the current page, because scroll
    // positions before and after the resize need not compare.
    v.DevicePointToPage(before.left, before.top, &point);
    const ASInt32 page = v.CurrentPage();
    window.Resize({500, 300});
    v.OnSize(500, 300);
    // Without the same current page the two page points would refer to different pages, and the
    // comparison below would say nothing.
    EXPECT_EQ(v.CurrentPage(), page);
    AVDevRect after{};
    v.GetAperture(&after);
    ASFixedPoint now{};
    v.DevicePointToPage(after.left, after.top, &now);
    EXPECT_NEAR(now.v / 65536.0, point.v / 65536.0, 1) << "the same line of the page at the top";
    EXPECT_EQ(v.GetScrollPosition().x, v.HorzBar().Low()) << "an axis at its start stays there";
}

}  // namespace
}  // namespace hosttest
