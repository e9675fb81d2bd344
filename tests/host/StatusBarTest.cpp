// The status bar without windows: the zoom slider's maps and steps, the zoom
// button's text, the zoom dialog's value and range, which groups fit, page
// labels as text and typed page-box texts, and the frame's navigation and
// zoom commands over real documents.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "host/viewer/CVqAVPageLabels.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "host/viewer/PageViewTracking.h"
#include "tests/host/PageViewSupport.h"

namespace {

using hosttest::PageViewTest;

// A status bar window that keeps what it is told.
struct FakeStatusWindow : CVqAVStatusBarWindow {
    // Where a setter and a getter exist they share one field, so a test can write pageText or
    // slider to play the user and then run the command that reads it. What the bar writes lands in
    // the same field, so a check sees the last value from either side.
    bool IsBarShown() override { return shown; }
    void ShowBar(bool show) override { shown = show; }
    void SetPageText(const std::string& text) override { pageText = text; }
    std::string GetPageText() override { return pageText; }
    void SetSliderPos(ASInt32 position) override { slider = position; }
    ASInt32 GetSliderPos() override { return slider; }
    ASInt32 PressedPart() override { return part; }
    void SetPressedPart(ASInt32 p) override { part = p; }
    void SetZoomText(const std::string& text) override { zoomText = text; }
    void SetFitImage(ASInt32 image) override { fitImage = image; }
    void SetLayoutImage(ASInt32 image) override { layoutImage = image; }
    bool FindGroupFits() override { return findFits; }
    bool FindGroupShown() override { return findShown; }
    void ShowFindGroup(bool show) override { findShown = show; }
    void FocusFindBox() override { ++focused; }
    std::string GetFindText() override { return findText; }
    void ShowFindHint(const std::string& text) override { hints.push_back(text); }
    // Plays the modal dialog in one call: it notes the percent it was opened at, then either
    // returns false and leaves value alone, as a cancelled dialog, or hands over dialogAnswer. The
    // opening percent is noted first, so a cancelled run records it too.
    bool RunZoomDialog(double percent, double& value) override
    {
        dialogOpenedAt = percent;
        if (!dialogAnswer)
            return false;
        value = *dialogAnswer;
        return true;
    }

    bool shown = true;
    std::string pageText;
    // 500 is the position that zoom 1 maps to, so the fake starts out like a slider at 100
    // percent.
    ASInt32 slider = 500;
    ASInt32 part = 0;
    std::string zoomText;
    // -1 is no image index, so a value of 0 or more shows that the bar has set the image.
    ASInt32 fitImage = -1, layoutImage = -1;
    bool findFits = true, findShown = false;
    int focused = 0;
    std::string findText;
    std::vector<std::string> hints;
    double dialogOpenedAt = 0;
    // Empty stands for a cancelled dialog. A value is in percent, not a zoom factor: 1600 means
    // zoom 16.
    std::optional<double> dialogAnswer;
};

// The two directions are checked apart because they are not exact inverses: zoom 1 goes to
// position 500, while 505 still reads as 1.0. Both answer -1 for input outside their range (zooms
// 0.125 to 16, positions 0 to 1000), so a caller has to test for that before using the result.
TEST(ZoomSlider, PositionsAndZoomsMapPieceByPiece)
{
    struct ToPos {
        const char* name;
        double zoom;
        ASInt32 position;
    };
    // The pieces do not join smoothly at zoom 4: 3.99 gives 699 and 4 gives 693. A larger zoom can
    // thus have a smaller position, and two zooms cannot be put in order by comparing their
    // positions.
    const ToPos toPos[] = {
        {"lowest", 0.125, 0},   {"half", 0.5, 300},   {"actual size", 1, 500},  {"just below 4", 3.99, 699},
        {"four starts low", 4, 693}, {"highest", 16, 1000}, {"below the range", 0.1, -1}, {"above the range", 16.5, -1},
    };
    for (const ToPos& c : toPos) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomToSliderPos(c.zoom), c.position);
    }
    struct ToZoom {
        const char* name;
        ASInt32 position;
        double zoom;
    };
    // The top of the scale is coarse: 995 reads as 15.5 and 1000 as 16, so five positions make a
    // difference of 50 percentage points.
    const ToZoom toZoom[] = {
        {"start", 0, 0.125}, {"middle", 505, 1.0},  {"near the end", 995, 15.5},
        {"end", 1000, 16},   {"past the end", 1010, -1}, {"negative tens", -10, -1},
    };
    for (const ToZoom& c : toZoom) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SliderPosToZoom(c.position), c.zoom);
    }
}

// A step goes to the nearest stop beyond the current zoom, so 110 percent, which is no stop
// itself, goes up to 125 just as 100 does. An empty result means that there is nothing to change.
// That differs from a value equal to the input, which is what 20 gives going up.
TEST(ZoomSlider, StepsGoByWholePercentsAndStopAtTheEnds)
{
    struct Case {
        const char* name;
        double zoom;
        ASInt32 part;
        std::optional<double> result;
    };
    // Below the range a step down raises the zoom: from 10 or 5 percent it gives 12.5, the lowest
    // stop, and not an empty result. Only at 12.5 itself is the result empty. A third is a little
    // over 33 percent, so the stop below it is 25.
    const Case cases[] = {
        {"up from 100", 1.0, kAVSliderStepUp, 1.25},
        {"up from 110", 1.1, kAVSliderStepUp, 1.25},
        {"up at 1600", 16, kAVSliderStepUp, std::nullopt},
        {"up past every step keeps the zoom", 20, kAVSliderStepUp, 20},
        {"down from 100", 1.0, kAVSliderStepDown, 0.75},
        {"down from a third", 1.0 / 3, kAVSliderStepDown, 0.25},
        {"down at 12.5", 0.125, kAVSliderStepDown, std::nullopt},
        {"down below the lowest step lands on it", 0.1, kAVSliderStepDown, 0.125},
        {"down from 5 percent", 0.05, kAVSliderStepDown, 0.125},
        {"the thumb takes its position", 1.0, kAVSliderThumb, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the slider position, which matters to the thumb case: 505 reads as
        // zoom 1.0, as the map test above has it.
        const std::optional<double> got = ZoomSliderStep(c.zoom, c.part, 505);
        // Both optionals must agree on being empty before either is read; after this check a value
        // in got guarantees one in c.result.
        ASSERT_EQ(got.has_value(), c.result.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.result);
        }
    }
}

TEST(ZoomSlider, ZoomTextsDialogValuesAndTheTypedRange)
{
    // One decimal is kept and a zero decimal is dropped: a third becomes 33.3 while 1.1 becomes
    // 110. The product 1.1 * 100 is not exactly 110 in a double, so the text has to come from a
    // rounded value.
    const std::pair<double, const char*> texts[] = {
        {1.0 / 3, "33.3%"}, {2.0 / 3, "66.7%"}, {0.125, "12.5%"}, {1.1, "110%"}, {1.25, "125%"}, {16, "1600%"},
    };
    for (const auto& [zoom, text] : texts)
        EXPECT_EQ(ZoomButtonText(zoom), text) << zoom;
    // The dialog's value is rounded to one decimal like the button's text, and it is raised to the
    // lowest accepted percent: zoom 0.1 would be 10 but opens the dialog at 12.5.
    const std::pair<double, double> values[] = {{1.0, 100}, {0.125, 12.5}, {0.1, 12.5}, {1.0 / 3, 33.3}, {2.0 / 3, 66.7}};
    for (const auto& [zoom, value] : values)
        EXPECT_DOUBLE_EQ(ZoomDialogValue(zoom), value) << zoom;
    const std::pair<double, const char*> dialogTexts[] = {{100, "100"}, {12.5, "12.5"}, {33.3, "33.3"}, {1600, "1600"}};
    for (const auto& [value, text] : dialogTexts)
        EXPECT_EQ(ZoomDialogText(value), text) << value;
    // Both ends of the range are accepted; a tenth of a percent beyond either end is refused.
    EXPECT_FALSE(ZoomPercentAccepted(12.4));
    EXPECT_TRUE(ZoomPercentAccepted(12.5));
    EXPECT_TRUE(ZoomPercentAccepted(1600));
    EXPECT_FALSE(ZoomPercentAccepted(1600.1));
    // The preset command ids run from the highest zoom down: 33051 is 1600 percent and 33061 is
    // 12.5 percent. The next id is no preset and gives 0, which is no valid zoom and so can serve
    // as the sign for that.
    EXPECT_DOUBLE_EQ(ZoomPreset(33051), 16);
    EXPECT_DOUBLE_EQ(ZoomPreset(33061), 0.125);
    EXPECT_EQ(ZoomPreset(33062), 0);
}

TEST(StatusBarLayout, TheSliderGoesFirstThenTheNavigationGroup)
{
    // The widths stay the same in all the cases and only the client width changes, so the groups
    // that vanish do so for want of room alone.
    StatusBarWidths w;
    w.grip = 17;
    w.find = 300;
    w.navigation = 250;
    w.slider = 100;
    w.zoom = 60;
    w.fit = 40;
    w.layout = 40;
    struct Case {
        const char* name;
        ASInt32 client;
        bool find, layout, fit, navigation, slider;
    };
    // Whether a group fits is not a matter of adding up widths. The seven widths come to 807, yet
    // at 900 the find group is already gone; without it they come to 507, yet at 560 the layout
    // and fit groups are gone too. A change to the placement has to keep these limits.
    const Case cases[] = {
        {"wide", 1400, true, true, true, true, true},
        {"no room for the find group", 900, false, true, true, true, true},
        {"the layout and fit groups give way to navigation", 560, false, false, false, true, true},
        {"the navigation group goes when it would start left of 61", 327, false, false, false, false, true},
        {"the slider goes when the zoom group would start left of 61", 200, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.client = c.client;
        const StatusBarPlacement p = LayOutStatusBar(w, true);
        EXPECT_EQ(p.findShown, c.find);
        EXPECT_EQ(p.layoutShown, c.layout);
        EXPECT_EQ(p.fitShown, c.fit);
        EXPECT_EQ(p.navigationShown, c.navigation);
        EXPECT_EQ(p.sliderShown, c.slider);
        if (!p.sliderShown) {
            // With no slider to its right the zoom group ends flush with the usable width, so its
            // left edge is that width less its own 60.
            EXPECT_EQ(p.zoomX, p.width - w.zoom) << "the zoom group takes the slider's place";
        }
    }
    // The last case left the client width at 200, so it is set back to one where the find group
    // has room. The two results then differ: findFits tells of the room alone, findShown also of
    // the wish passed as the second argument.
    w.client = 1400;
    EXPECT_FALSE(LayOutStatusBar(w, false).findShown) << "shown only when the find bar wants it";
    EXPECT_TRUE(LayOutStatusBar(w, false).findFits);
}

TEST(PageLabels, RomanNumeralsAndLetters)
{
    // Numbers above 3999 have no numeral beyond m, so 4000 repeats it four times. Zero and
    // negative numbers have no Roman form and give an empty text.
    const std::pair<ASInt32, const char*> roman[] = {{0, ""},         {4, "iv"},       {8, "viii"},
                                                     {14, "xiv"},     {49, "xlix"},    {944, "cmxliv"},
                                                     {1999, "mcmxcix"}, {4000, "mmmm"}, {-3, ""},
                                                     // A hostile start value makes no text of millions of letters.
                                                     {2147483647, ""}};
    for (const auto& [n, text] : roman) {
        PageNumberText t(n);
        t.ToRoman();
        EXPECT_EQ(t.GetText(), text) << n;
    }
    // Letters repeat and do not count on like spreadsheet columns: the letter is (n - 1) % 26 and
    // it stands (n - 1) / 26 + 1 times. 53 gives letter 0 three times, "aaa". The largest number
    // would need 82,595,525 letters and gives an empty text instead. Zero gives one space.
    const std::pair<ASInt32, const char*> letters[] = {{0, " "},  {1, "a"},   {26, "z"},         {27, "aa"},
                                                       {52, "zz"}, {53, "aaa"}, {2147483647, ""}};
    for (const auto& [n, text] : letters) {
        PageNumberText t(n);
        t.ToLetters();
        EXPECT_EQ(t.GetText(), text) << n;
    }
}

TEST(PageLabels, TypedPageBoxTexts)
{
    // The page box shows 3 (5 of 10): decimal labels, label 3, fifth page.
    struct Case {
        const char* typed;
        ASInt32 page;
        bool error;
    };
    // A bracket makes the entry relative if the label was changed: "6 (5 of 10)" is three labels
    // past 3, so page 5 + 3 = 8. With the label left at 3, the bracket's own number counts, as in
    // "3 (9 of 10)". Blanks between digits are dropped, and a number too large for the type stops
    // at its maximum without an error.
    const Case cases[] = {
        {"7", 7, false},           {"7 of 10", 7, false},      {" 1 2 ", 12, false},
        {"0", 0, false},           {"letters", 0, false},      {"6 (5 of 10)", 8, false},
        {"3 (9 of 10)", 9, false}, {"8 (5 of 10", 8, true},    {"iv (5 of 10", 0, true},
        {"3 (nine)", 0, true},     {"99999999999999", 2147483647, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The arguments after the text are the current label's number, the current page counted
        // from 0, and whether there is a document. The page in the result counts from 1, so 0
        // means that no page was read. An error can still come with a page: an unclosed bracket
        // gives the number before it.
        const PageBoxEntry e = ParsePageBoxText(c.typed, 3, 4, true);
        EXPECT_EQ(e.page, c.page);
        EXPECT_EQ(e.error, c.error);
    }
    // A Roman label reads as no number: the bracket decides.
    EXPECT_EQ(ParsePageBoxText("iv (5 of 10)", 4, 3, true).page, 5);
    EXPECT_EQ(ParsePageBoxText("6 (5 of 10)", 3, 4, false).page, -1) << "relative without a document";
}

// Ten pages with the catalog's PageLabels number tree nums.
std::string LabelledPdf(const std::string& nums)
{
    std::vector<hosttest::PageSpec> pages(10);
    vqtest::PdfBuilder b;
    std::string kids;
    // Object 1 is the catalog and 2 the page tree, so the ten pages take the numbers 3 to 12. The
    // same 3 + i has to be used here and where the page objects are written, or the Kids would
    // point at nothing.
    for (int i = 0; i < 10; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    // With nums empty the PageLabels key is left out altogether, which is a document without
    // labels and not one with an empty tree.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + (nums.empty() ? "" : "/PageLabels << /Nums [" + nums + "] >>") +
                    " >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 10 >>");
    for (int i = 0; i < 10; ++i)
        b.Object(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Puts the fake window behind the frame's real status bar for each test, so commands and page
// changes run through the real code and end in the fields of status.
class StatusBarTest : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        bar().AttachWindow(&status);
    }
    void TearDown() override
    {
        // The bar must let go of the window here: status belongs to this class and is destroyed
        // before the base fixture's members, so a bar still attached would be left pointing at a
        // dead object while the application closes.
        bar().AttachWindow(nullptr);
        PageViewTest::TearDown();
    }
    CVqAVStatusBar& bar() { return app.AppFrame().StatusBar(); }
    CVqAVCommandTable& commands() { return app.AppFrame().Commands(); }

    FakeStatusWindow status;
};

TEST_F(StatusBarTest, PageBoxTextsOfEveryLabelKind)
{
    struct Case {
        const char* name;
        std::string nums;
        ASInt32 page;
        const char* text;
        ASInt32 labelNumber;
    };
    // The bracket appears when the label differs from the page's number: decimal labels from the
    // first page give a plain "5 of 10". Numbering restarts at each entry of the tree, so the page
    // at index 4 in a range that starts at 2 has label 4 - 2 + 1 = 3. The label number is -1 where
    // there is no number to count from, as with no labels or a prefix alone.
    const Case cases[] = {
        {"no labels", "", 2, "3 of 10", -1},
        {"lower Roman from the first page", "0 << /S /r >>", 3, "iv (4 of 10)", 4},
        {"decimal from the third page", "0 << /S /r >> 2 << /S /D >>", 4, "3 (5 of 10)", 3},
        {"decimal from the first page", "0 << /S /D >>", 4, "5 of 10", 5},
        {"a prefix alone", "0 << /P (A-) >>", 4, "A- (5 of 10)", -1},
        {"upper Roman from 8", "0 << /S /R /St 8 >>", 0, "VIII (1 of 10)", 8},
        {"letters from 27", "0 << /S /a /St 27 >>", 0, "aa (1 of 10)", 27},
        {"letters from 0", "0 << /S /A /St 0 >>", 0, "  (1 of 10)", 0},
        {"an unknown style", "0 << /S /Q >>", 1, "2 of 10", 2},
        {"a Greek prefix in UTF-16", "0 << /S /r /P <FEFF039A03B503C6002D> >>", 2, "\xCE\x9A\xCE\xB5\xCF\x86-iii (3 of 10)", 3},
        {"a PDFDocEncoding prefix", "0 << /P (Seite \\351-) /S /D /St 1 >> 1 << /S /D >>", 0, "Seite \xC3\xA9- (1 of 10)", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVqAVPageView& view = OpenView(LabelledPdf(c.nums), "labels" + std::to_string(n++) + ".pdf");
        view.GoToPage(c.page);
        // The box is refreshed by hand because no repaint timer is fired here, and the page change
        // is not relied on to have reached the box.
        bar().UpdatePageBox();
        EXPECT_EQ(status.pageText, c.text);
        EXPECT_EQ(bar().LabelNumber(), c.labelNumber);
    }
}

TEST_F(StatusBarTest, ATypedLabelOrNumberGoesToItsPageAndARejectedOneIsReplaced)
{
    // Roman labels for the first four pages, then decimal from 1.
    CVqAVPageView& view = OpenView(LabelledPdf("0 << /S /r >> 4 << /S /D >>"));
    // Pages count from 0 here, so this is the third page, the third of the four Roman ones. From
    // index 4 on, the label is the index less 3.
    view.GoToPage(2);
    bar().UpdatePageBox();
    EXPECT_EQ(status.pageText, "iii (3 of 10)");

    // Writing the field plays the typing, and the command then reads it. A bare number is a page
    // number and not a label: 7 goes to index 6, whose label is 3.
    status.pageText = "7";
    ASSERT_TRUE(commands().Execute(kCmdPageBox));
    EXPECT_EQ(view.GetPageNum(), 6);
    EXPECT_EQ(status.pageText, "3 (7 of 10)");

    // The current label is 3, so 5 is two further on: page 7 + 2 = 9, index 8.
    status.pageText = "5 (7 of 10)";  // label 5: two pages on
    commands().Execute(kCmdPageBox);
    EXPECT_EQ(view.GetPageNum(), 8);

    status.pageText = "ii (9 of 10)";  // a Roman label: the bracket counts
    commands().Execute(kCmdPageBox);
    EXPECT_EQ(view.GetPageNum(), 8);

    // None of these names one of the ten pages. The view stays where it is and the box gets the
    // text of the current page again, without an alert; only a malformed bracket, as below, raises
    // one.
    for (const char* rejected : {"0", "letters", "11", "-4"}) {
        status.pageText = rejected;
        commands().Execute(kCmdPageBox);
        EXPECT_EQ(view.GetPageNum(), 8) << rejected;
        EXPECT_EQ(status.pageText, "5 (9 of 10)") << rejected;
    }
    EXPECT_TRUE(ui.alerts.empty());
    status.pageText = "2 (9 of 10";
    commands().Execute(kCmdPageBox);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0], "Error");
    EXPECT_EQ(view.GetPageNum(), 1) << "read as a page number after the alert";
}

TEST_F(StatusBarTest, NavigationStepsTwoPagesSideBySideAndStaysInTheDocument)
{
    CVqAVPageView& view = OpenView(hosttest::UniformPdf(8));
    Arrange(view, kAVLayoutTwoPageLeft);
    view.GoToPage(3);
    window.Fire(CVqAVPageView::kRepaintTimer);
    // The page is read back and not taken to be 3, since with two pages side by side the current
    // page may be the other one of the pair. The step of two is then measured from what the view
    // reports.
    const ASInt32 from = view.CurrentPage();
    commands().Execute(kCmdNextPage);
    EXPECT_EQ(view.CurrentPage(), from + 2);
    // A step of two from index 6 would give 8, past the last index 7, so it is cut short there.
    // Next and Last are disabled afterwards because there is nowhere left to go.
    view.GoToPage(6);
    commands().Execute(kCmdNextPage);
    EXPECT_EQ(view.GetPageNum(), 7) << "the last page, not past it";
    EXPECT_FALSE(commands().Update(kCmdNextPage).enabled);
    EXPECT_FALSE(commands().Update(kCmdLastPage).enabled);
    EXPECT_TRUE(commands().Update(kCmdPreviousPage).enabled);
    commands().Execute(kCmdFirstPage);
    EXPECT_EQ(view.CurrentPage(), 0);
    EXPECT_FALSE(commands().Update(kCmdFirstPage).enabled);
    Arrange(view, kAVLayoutSinglePage);
    commands().Execute(kCmdLastPage);
    EXPECT_EQ(view.GetPageNum(), 7);
    commands().Execute(kCmdPreviousPage);
    EXPECT_EQ(view.GetPageNum(), 6);
}

// Pages whose height at the zoom, with the gap, is no whole number of
// pixels (302 pixels down give a fit-page zoom rounded up): a long
// document's last page lies where every way there must still reach, and it
// is drawn at the view's zoom as soon as it shows.
TEST_F(StatusBarTest, LongDocumentsReachTheirLastPageByEveryRoute)
{
    constexpr ASInt32 kHeight = 302;
    window.Resize({600, kHeight});
    struct Layout {
        const char* name;
        ASInt32 mode;
        // The zoom in the next field counts only with kAVFitNone; the rows with a fit mode pass 1
        // as a filler.
        ASInt32 fit;  // kAVFitNone: the zoom below
        double zoom;
    } const layouts[] = {
        {"single page, fit width", kAVLayoutSinglePage, kAVFitWidth, 1},
        {"single page at 45 %", kAVLayoutSinglePage, kAVFitNone, 0.45},
        {"single page, fit page", kAVLayoutSinglePage, kAVFitPage, 1},
        {"one column at 45 %", kAVLayoutOneColumn, kAVFitNone, 0.45},
        {"two columns, fit width", kAVLayoutTwoColumnRight, kAVFitWidth, 1},
        {"two pages at 45 %", kAVLayoutTwoPageRight, kAVFitNone, 0.45},
    };
    struct Route {
        const char* name;
        std::function<void(int pages)> go;
    } const routes[] = {
        {"End", [&](int) { window.view->OnKeyDown(kVKEnd); }},
        {"Last Page", [&](int) { commands().Execute(kCmdLastPage); }},
        {"the page box", [&](int pages) {
             status.pageText = std::to_string(pages);
             commands().Execute(kCmdPageBox);
         }},
    };
    for (int pages : {2000, 10000}) {
        CVqAVPageView& v = OpenView(hosttest::UniformPdf(pages, 612, 792), "long" + std::to_string(pages) + ".pdf");
        const std::string last = std::to_string(pages) + " of " + std::to_string(pages);
        for (const Layout& l : layouts) {
            v.SetLayoutMode(l.mode);
            v.ZoomTo(l.fit, l.zoom);
            for (const Route& r : routes) {
                SCOPED_TRACE(std::to_string(pages) + " pages, " + l.name + ", " + r.name);
                // Going back to the first page makes each route do its own work. Without it the
                // second and third routes would start on the last page and pass without moving.
                commands().Execute(kCmdFirstPage);
                window.Fire(CVqAVPageView::kRepaintTimer);
                ASSERT_EQ(v.CurrentPage(), 0);
                r.go(pages);
                // The timer stands for the idle moment after scrolling; the current page, the
                // box's text and the drawn picture are checked only after it has fired.
                window.Fire(CVqAVPageView::kRepaintTimer);
                EXPECT_EQ(v.CurrentPage(), pages - 1);
                EXPECT_EQ(v.GetPageNum(), pages - 1);
                EXPECT_EQ(status.pageText, last);
                EXPECT_FALSE(commands().Update(kCmdLastPage).enabled);
                // The last page's top is in the window.
                const PageViewPage& p = *v.Record(pages - 1);
                // The top may lie exactly at the window's upper edge but must be above its lower
                // one, hence one check with an equals sign and one without.
                const AVDevPoint at = v.GetScrollPosition();
                EXPECT_LE(at.y, p.y);
                EXPECT_LT(p.y, at.y + kHeight);
                // Its picture is drawn at the zoom the view is at, not at
                // another page's cell size.
                EXPECT_TRUE(p.image.Matches(static_cast<ASInt32>(612 * v.GetZoom()),
                                            static_cast<ASInt32>(792 * v.GetZoom()), 0));
            }
        }
        // Ends the first long document before the second is opened. The reference v is dead from
        // here on.
        app.DocTemplate().CloseAllDocuments();
    }
}

TEST_F(StatusBarTest, SliderStepsPresetsAndTheZoomDialog)
{
    CVqAVPageView& view = OpenView(hosttest::UniformPdf(2));
    Arrange(view, kAVLayoutOneColumn, 1.0);
    commands().Execute(kCmdZoomStepIn);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.25);
    EXPECT_EQ(view.GetFitMode(), kAVFitNone);
    // The command also has to move the slider to the new zoom, so the position is compared with
    // the map's own result rather than with a number. An explicit zoom ends any fit mode.
    EXPECT_EQ(status.slider, ZoomToSliderPos(1.25));
    EXPECT_EQ(status.part, kAVSliderStepUp);
    commands().Execute(kCmdZoomStepOut);
    commands().Execute(kCmdZoomStepOut);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 0.75);

    // A thumb move takes both fields: the part says that the thumb was used, and the position
    // gives the zoom, 995 being 15.5.
    status.part = kAVSliderThumb;
    status.slider = 995;
    commands().Execute(kCmdZoomSlider);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 15.5);

    commands().Execute(33061);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 0.125);
    EXPECT_EQ(status.slider, 0);
    commands().Execute(kCmdZoomStepOut);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 0.125) << "nothing below the lowest step";
    // ZoomTo takes a zoom below the slider's and the dialog's range, which is how a step down from
    // outside can be tried on a real view.
    view.ZoomTo(kAVFitNone, 0.08);
    commands().Execute(kCmdZoomStepOut);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 0.125) << "from below the lowest step, onto it";

    view.ZoomTo(kAVFitNone, 1.0 / 3);
    // The button's text is written when the command is updated, not when the zoom changes, so the
    // update has to come before the check.
    commands().Update(kCmdZoomButton);
    EXPECT_EQ(status.zoomText, "33.3%");
    status.dialogAnswer = 12.4;
    commands().Execute(kCmdZoomTo);
    EXPECT_DOUBLE_EQ(status.dialogOpenedAt, 33.3);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0], "The value of the magnification must be between 12.5% and 1600%.");
    // The zoom set from a third is expected as 0.333, the value behind the 33.3 in the button and
    // the dialog. 1.0 / 3 would fail this check, which allows only the last few bits to differ.
    EXPECT_DOUBLE_EQ(view.GetZoom(), 0.333) << "unchanged";
    status.dialogAnswer = 1600;
    commands().Execute(kCmdZoomButton);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 16);
    EXPECT_EQ(status.slider, 1000);
    // An empty answer makes the fake dialog return false, so the zoom must stay at 16, and there
    // is no second alert to expect.
    status.dialogAnswer.reset();
    commands().Execute(kCmdZoomTo);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 16) << "cancelled";
}

TEST_F(StatusBarTest, TheBarShowsOnlyWithADocumentAndFollowsItsModes)
{
    // With no document the bar is hidden and its commands are disabled, but the zoom button still
    // gets a text, 100 percent, and not an empty one.
    app.RefreshBars();
    EXPECT_FALSE(status.shown);
    EXPECT_FALSE(commands().Update(kCmdZoomSlider).enabled);
    commands().Update(kCmdZoomButton);
    EXPECT_EQ(status.zoomText, "100%");
    CVqAVPageView& view = OpenView(hosttest::UniformPdf(3));
    EXPECT_TRUE(status.shown);
    EXPECT_TRUE(commands().Update(kCmdZoomSlider).enabled);
    EXPECT_EQ(status.pageText, "1 of 3");
    view.GoToPage(2);
    window.Fire(CVqAVPageView::kRepaintTimer);
    EXPECT_EQ(status.pageText, "3 of 3") << "the page change reached the page box";

    commands().Execute(kCmdStatusBar);
    EXPECT_FALSE(status.shown);
    // A refresh shows the bar for an open document, so it has to remember the user's choice
    // separately; otherwise the next refresh would bring the bar back.
    app.RefreshBars();
    EXPECT_FALSE(status.shown) << "hidden by the user stays hidden";
    commands().Execute(kCmdStatusBar);
    EXPECT_TRUE(status.shown);

    // The image numbers are the window's own, so they are checked as plain numbers and apart from
    // the mode constants.
    bar().SetFitModeImage(kAVFitWidth);
    bar().SetPageLayoutImage(kAVLayoutTwoPageRight);
    EXPECT_EQ(status.fitImage, 2);
    EXPECT_EQ(status.layoutImage, 3);

    app.DocTemplate().CloseAllDocuments();
    EXPECT_FALSE(status.shown);
    EXPECT_EQ(status.pageText, "");
}

}  // namespace
