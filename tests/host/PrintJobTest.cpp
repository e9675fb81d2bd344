// Print jobs without a printer: which pages print on which sheets and in
// which order, where a page lands in its cell and how it turns, the page's
// mapping onto a device rectangle, the annotation filter, and the paper
// nearest to a page.

#include "host/dialogs/CVqPrintJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/PageRange/CPageRangeList.h"
#include "host/app/VqAVPageRangeTexts.h"
#include "host/dialogs/CVqAVDeviceDraw.h"
#include "tests/host/PrintSupport.h"

namespace {

using namespace printjob;
using Sheets = std::vector<std::vector<int>>;  // one-based page numbers per sheet

// Runs the planner without loading a page: the placement callback hands back the cell it is given,
// and the result is cut down to page numbers. A null range plans the whole document and a null
// passes lets each page through.
Sheets Plan(int pageCount, const PrintOptions& options, const char* range = nullptr,
            std::function<bool(ASInt32)> passes = nullptr)
{
    CPageRangeList list(pageCount, AVPageRangeMessages());
    if (range) {
        // A failed parse is reported but does not stop the helper, so a wrong range string shows
        // up as this failure plus a wrong list of sheets.
        EXPECT_TRUE(list.ParseRanges(range));
    }
    // The list goes in only when a range was given. Null is what tells the planner that there is
    // no range to keep to.
    const auto sheets = PlanSheets(
        pageCount, options, range ? &list : nullptr, passes,
        [](ASInt32 page, const AVDevRect& cell) { return PagePlacement{0, page, cell}; }, {0, 0, 1000, 1000});
    Sheets out;
    for (const auto& s : sheets) {
        out.emplace_back();
        // The planner counts pages from 0 while the tables below count from 1 as a user does,
        // hence the one added here.
        for (const auto& p : s.pages)
            out.back().push_back(p.page + 1);
    }
    return out;
}

// Sets the grid alone and leaves the other options at their defaults, which the cases below rely
// on for forward order and no odd or even subset.
PrintOptions Grid(ASInt32 columns, ASInt32 rows)
{
    PrintOptions o;
    o.columns = columns;
    o.rows = rows;
    return o;
}

TEST(PrintJob, PagesOnSheets)
{
    struct Case {
        const char* name;
        int pageCount;
        PrintOptions options;
        const char* range;
        Sheets sheets;
    };
    PrintOptions reversed2 = Grid(2, 1);
    reversed2.reverse = true;
    // Copied from reversed2, so it keeps the 2 by 1 grid and the reversal and adds the subset to
    // them.
    PrintOptions reversedOdd2 = reversed2;
    reversedOdd2.subset = PrintOptions::kOddPages;
    PrintOptions even1 = Grid(1, 1);
    even1.subset = PrintOptions::kEvenPages;
    // Pages are picked first, then ordered, then dealt onto sheets. With the odd pages of five
    // reversed two up, 1, 3, 5 becomes 5, 3, 1 and fills the sheets {5, 3} and {1}; pages left out
    // leave no empty cell behind. The subset goes by the page's number in the document, not its
    // position in the range, so "2-3" keeps page 2. When nothing is left there is no sheet at all.
    const Case cases[] = {
        {"five pages two up reversed", 5, reversed2, nullptr, {{5, 4}, {3, 2}, {1}}},
        {"odd pages two up reversed", 5, reversedOdd2, nullptr, {{5, 3}, {1}}},
        {"even pages of a range", 5, even1, "2-3", {{2}}},
        {"an exact fill prints no blank sheet", 4, Grid(2, 1), nullptr, {{1, 2}, {3, 4}}},
        {"nine up", 10, Grid(3, 3), nullptr, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10}}},
        {"a range out of order prints in page order", 6, Grid(1, 1), "5,2", {{2}, {5}}},
        {"nothing in the range's subset", 3, even1, "1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Plan(c.pageCount, c.options, c.range), c.sheets);
    }
    // The filter gets the zero-based page, so refusing 1 drops page 2 and leaves 1, 3 and 4. The
    // parentheses around the expected sheets keep the macro from splitting them at their commas.
    EXPECT_EQ(Plan(4, Grid(1, 1), nullptr, [](ASInt32 page) { return page != 1; }), (Sheets{{1}, {3}, {4}}))
        << "the markup filter passes pages over";
}

TEST(PrintJob, CellsFillRowByRow)
{
    // The side of 1001 does not divide by two: 1001 / 2 gives cells of 500, and the pixel left
    // over stays unused at the right and bottom, so the last cell ends at 1000.
    const auto sheets = PlanSheets(
        4, Grid(2, 2), nullptr, nullptr,
        [](ASInt32 page, const AVDevRect& cell) { return PagePlacement{0, page, cell}; }, {0, 0, 1001, 1001});
    // Has to stop the test on failure, because the loop below indexes the first sheet.
    ASSERT_EQ(sheets.size(), 1u);
    // Page order across the grid: left to right along the top row, then the row beneath it.
    const AVDevRect expected[] = {{0, 0, 500, 500}, {500, 0, 1000, 500}, {0, 500, 500, 1000}, {500, 500, 1000, 1000}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const AVDevRect& r = sheets[0].pages[static_cast<std::size_t>(i)].rect;
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{expected[i].left, expected[i].top, expected[i].right, expected[i].bottom}));
    }
}

TEST(PrintJob, CopiesAndCollation)
{
    // The arguments are the sheet count, the copies and whether to collate. Uncollated, a sheet is
    // repeated before the next one starts (0, 0, 1, 1); collated, the whole set is repeated (0, 1,
    // 0, 1).
    EXPECT_EQ(PrintOrder(2, 2, false), (std::vector<ASInt32>{0, 0, 1, 1}));
    EXPECT_EQ(PrintOrder(2, 2, true), (std::vector<ASInt32>{0, 1, 0, 1}));
    // Three sheets and two copies differ, so swapping the first two arguments would show here,
    // which the 2, 2 cases cannot reveal.
    EXPECT_EQ(PrintOrder(3, 2, true), (std::vector<ASInt32>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(PrintOrder(2, 1, true), (std::vector<ASInt32>{0, 1}));
    EXPECT_EQ(PrintOrder(0, 5, false), (std::vector<ASInt32>{}));
}

// Turns a rectangle into a vector so that EXPECT_EQ can compare it in one go and print its four
// edges on a failure.
std::vector<int> Rect(const AVDevRect& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(PrintJob, PlacementInACell)
{
    // With natural set, a page that fits keeps its own size and is merely centred; otherwise it is
    // scaled to the cell. autoRotate allows a quarter turn when the page is to be fitted.
    struct Case {
        const char* name;
        double w, h;
        bool natural, autoRotate;
        std::vector<int> rect;
        ASInt32 turn;
    };
    const AVDevRect cell{0, 0, 600, 800};
    // Unturned, 800 x 600 is scaled by 600 / 800 = 0.75 to 600 x 450 and centred from (800 - 450)
    // / 2 = 175. The 700 x 100 page is turned to 100 x 700 and scaled by 800 / 700 to about 114.3
    // wide, so its edges round to 243 and 357. The 200 x 100 page fits as it is and is therefore
    // not turned, although autoRotate is on. The page without height comes out as a 600 x 600
    // square, centred from 100.
    const Case cases[] = {
        {"landscape page turned to fill a portrait cell", 800, 600, false, true, {0, 0, 600, 800}, 90},
        {"landscape page fitted to the width", 800, 600, false, false, {0, 175, 600, 625}, 0},
        {"portrait page fitted", 300, 800, false, true, {150, 0, 450, 800}, 0},
        {"a smaller page keeps its size when shrinking", 200, 100, true, true, {200, 350, 400, 450}, 0},
        {"a page wider than the cell is fitted when shrinking", 700, 100, true, true, {243, 0, 357, 800}, 90},
        {"a page as large as the cell is fitted", 600, 800, true, true, {0, 0, 600, 800}, 0},
        {"a page without height does not divide by zero", 100, 0, false, false, {0, 100, 600, 700}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value that is no turn, so a call that leaves the output unset fails the
        // check.
        ASInt32 turn = -1;
        EXPECT_EQ(Rect(PlaceInCell(cell, c.w, c.h, c.natural, c.autoRotate, &turn)), c.rect);
        EXPECT_EQ(turn, c.turn);
    }
}

TEST(PrintJob, ActualSizeOnTheSheet)
{
    struct Case {
        const char* name;
        double w, h;
        bool centred;
        std::vector<int> rect;
        ASInt32 turn;
    };
    // A portrait printable area 10 points in from a 620 x 820 sheet's left
    // and top, its paper's centre at (300, 400).
    const AVDevRect printable{0, 0, 580, 780};
    // Centring uses the paper's centre, not that of the printable area, which would be (290, 390).
    // For 100 x 200 the left edge is 300 - 50 = 250 and the top 400 - 100 = 300. A page of 700 x
    // 900 starts at 300 - 350 = -50: the size is kept and the rectangle may run outside the
    // printable area.
    const Case cases[] = {
        {"a smaller page centred on the paper", 100, 200, true, {250, 300, 350, 500}, 0},
        {"a larger page centred, not shrunk", 700, 900, true, {-50, -50, 650, 850}, 0},
        {"a landscape page turned to the paper", 900, 700, true, {-50, -50, 650, 850}, 90},
        {"not centred: from the printable area's corner, never turned", 900, 700, false, {0, 0, 900, 700}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASInt32 turn = -1;
        EXPECT_EQ(Rect(PlaceAtActualSize(printable, 300, 400, c.w, c.h, c.centred, &turn)), c.rect);
        EXPECT_EQ(turn, c.turn);
    }
    ASInt32 turn = -1;
    // The same landscape page with paper and page both lying wide: 400 - 450 = -50 and 300 - 350 =
    // -50, with no turn because the orientations already agree.
    EXPECT_EQ(Rect(PlaceAtActualSize({0, 0, 780, 580}, 400, 300, 900, 700, true, &turn)),
              (std::vector<int>{-50, -50, 850, 650}))
        << "a landscape page on landscape paper stays as it is";
    EXPECT_EQ(turn, 0);
}

TEST(PrintJob, PrintRotationNeverUpsideDown)
{
    struct Case {
        const char* name;
        ASInt32 pageRotate, viewRotation, turn, result;
    };
    // The result is added to the page's own rotation when the page is drawn. A page rotated by 90
    // that needs a turn gets 270, since 90 + 270 is a full circle, whereas adding 90 would leave
    // it upside down at 180. When a turn is asked for, the view's rotation does not carry into the
    // result; without one it is returned as it is.
    const Case cases[] = {
        {"turned page", 0, 0, 90, 90},
        {"page rotated a quarter", 90, 0, 90, 270},
        {"page rotated three quarters", 270, 0, 90, 90},
        {"view rotated three quarters", 0, 270, 90, 0},
        {"view rotated a quarter", 0, 90, 90, 0},
        {"upside-down page", 180, 0, 90, 90},
        {"no turn keeps the view's rotation", 90, 180, 0, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetPrintRotation(c.pageRotate, c.viewRotation, c.turn), c.result);
    }
}

// Takes the corners in the PDF order left, bottom, right, top and stores them as left, top, right,
// bottom. Values become 16.16 fixed point, so 612 is kept as 612 * 65536 = 40108032.
ASFixedRect Box(double l, double b, double r, double t)
{
    auto f = [](double v) { return static_cast<ASFixed>(v * 65536); };
    return {f(l), f(t), f(r), f(b)};
}

TEST(DeviceDraw, PageCornersOnTheDestination)
{
    // A page's top-left corner and its bottom-left one, through each turn.
    struct Case {
        const char* name;
        ASInt32 pageRotate, rotation;
        std::vector<double> topLeft, bottomLeft;
    };
    const AVDevRect dest{10, 20, 1285, 1670};
    // The page's rotation and the view's add up, so 90 and 90 make the half turn and 90 and 270
    // come back to upright. The destination's y grows downwards: a quarter turn is clockwise and
    // takes the top-left corner to the top right at (1285, 20).
    const Case cases[] = {
        {"upright", 0, 0, {10, 20}, {10, 1670}},
        {"a quarter turn", 0, 90, {1285, 20}, {10, 20}},
        {"a half turn", 90, 90, {1285, 1670}, {1285, 20}},
        {"three quarters", 270, 0, {10, 1670}, {1285, 1670}},
        {"a full turn", 90, 270, {10, 20}, {10, 1670}},
    };
    // Both boxes measure 612 x 792 and the second starts at (100, 200). Equal results for the two
    // show that the crop box's origin is taken off before scaling.
    for (const ASFixedRect& crop : {Box(0, 0, 612, 792), Box(100, 200, 712, 992)}) {
        const double l = crop.left / 65536.0, t = crop.top / 65536.0, b = crop.bottom / 65536.0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(l));
            const ASDoubleMatrix m = vq::print::PageToDestination(crop, c.pageRotate, c.rotation, dest);
            double x = 0, y = 0;
            vq::print::Transform(m, l, t, x, y);
            EXPECT_NEAR(x, c.topLeft[0], 1e-6);
            EXPECT_NEAR(y, c.topLeft[1], 1e-6);
            vq::print::Transform(m, l, b, x, y);
            EXPECT_NEAR(x, c.bottomLeft[0], 1e-6);
            EXPECT_NEAR(y, c.bottomLeft[1], 1e-6);
        }
    }
}

TEST(DeviceDraw, WhichAnnotationsPrint)
{
    struct Flags {
        ASInt32 flags;
        bool prints;
    };
    // With 2 set, an annotation prints only if 4 is set as well: 6 prints, 2 and 34 do not.
    // Without 2 it prints whether or not 4 is there.
    for (const Flags& f : {Flags{2, false}, Flags{6, true}, Flags{0, true}, Flags{4, true}, Flags{2 | 32, false}}) {
        SCOPED_TRACE(f.flags);
        EXPECT_EQ(vq::print::AnnotFlagsPrint(f.flags), f.prints);
    }
    // Two arbitrary but different atoms; the filter compares them and does not need their names.
    const ASAtom stamp = 41, square = 42;
    const ASAtom none = vq::print::kNoSubtypeAtom;
    EXPECT_TRUE(vq::print::AnnotPassesFilter(square, nullptr, 0)) << "no filter";
    EXPECT_TRUE(vq::print::AnnotPassesFilter(stamp, &stamp, 1));
    EXPECT_FALSE(vq::print::AnnotPassesFilter(square, &stamp, 1));
    EXPECT_TRUE(vq::print::AnnotPassesFilter(none, &none, 1)) << "the document alone: annotations without a subtype";
    EXPECT_FALSE(vq::print::AnnotPassesFilter(square, &none, 1));
}

TEST(PrintJob, NearestPaper)
{
    // The answer is the id from the list, not its position: 1 stands second here.
    EXPECT_EQ(NearestPaperId({9, 1, 8}, 215.9, 279.4), 1) << "Letter";
    EXPECT_EQ(NearestPaperId({9, 1, 8}, 212, 300), 9) << "A4";
    EXPECT_EQ(NearestPaperId({9, 10}, 210, 297), 9) << "the earliest of equal distances";
    EXPECT_EQ(NearestPaperId({200, 0, 9}, 210, 297), 9) << "beyond the table and sizeless rows are passed over";
    EXPECT_EQ(NearestPaperId({300}, 210, 297), -1);
    // Pins two rows by index, the second far down, to notice rows that have shifted in the table.
    EXPECT_EQ(PaperSizeTable[19].widthMm, 77);
    EXPECT_EQ(PaperSizeTable[118].heightMm, 324);
    // Unlike NearestPaperId this answers a position in the list, here 1 for the second size.
    EXPECT_EQ(NearestPaper({{0, 0}, {210, 297}}, 200, 290), 1);
}

TEST(PrintJob, EveryStepIsCheckedAndAFailureAborts)
{
    // Gives each sheet the same 100 x 200 points, which the device's log shows as "page 100x200".
    auto geometry = [](ASInt32) {
        SheetGeometry g;
        g.widthPt = 100;
        g.heightPt = 200;
        return g;
    };
    int drawn = 0;
    auto draw = [&](ASInt32, cairo_t*, std::string&) {
        ++drawn;
        return true;
    };
    {
        hosttest::StepDevice device;
        // An empty string means success. The log shows the pairing the device needs: one start, a
        // page and its end per sheet, then one end.
        EXPECT_EQ(RunJob(device, "job", {0, 1}, geometry, draw), "");
        EXPECT_EQ(device.log, (std::vector<std::string>{"start job", "page 100x200", "end page", "page 100x200",
                                                        "end page", "end"}));
    }
    // Fails one step at a time. The device logs a step before refusing it, so "end" is counted
    // once when that step itself fails and not at all when an earlier one stopped the job. The
    // abort comes last in each case, even when the start was refused.
    for (const char* step : {"start", "page", "end page", "end"}) {
        SCOPED_TRACE(step);
        hosttest::StepDevice device({step});
        EXPECT_EQ(RunJob(device, "job", {0, 1}, geometry, draw), std::string("The printer refused: ") + step + ".");
        EXPECT_EQ(device.log.back(), "abort");
        EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "end"), step == std::string("end") ? 1 : 0);
    }
    hosttest::StepDevice device;
    // When drawing fails, the reason written by the callback becomes the job's result, and the
    // open page is aborted without an end page.
    EXPECT_EQ(RunJob(device, "job", {0}, geometry,
                     [](ASInt32, cairo_t*, std::string& why) {
                         why = "Page 1 could not be drawn.";
                         return false;
                     }),
              "Page 1 could not be drawn.");
    EXPECT_EQ(device.log, (std::vector<std::string>{"start job", "page 100x200", "abort"}));
    hosttest::StepDevice idle;
    // An empty sheet list is turned down before the device is touched, so no empty job is started
    // and there is nothing to abort.
    EXPECT_EQ(RunJob(idle, "job", {}, geometry, draw), "There are no pages to print.");
    EXPECT_TRUE(idle.log.empty());
}

}  // namespace
