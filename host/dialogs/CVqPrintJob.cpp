/*
 * Turns a print job's choices into rectangles, rotations and an order of sheets, and then drives a
 * print device through them. PrintedPages picks the pages, FillSheets walks them through the cells
 * with NextCell and GetCellRect and asks a callback where each page stands, and PrintOrder repeats
 * the sheet indexes for the copies. RunJob takes those indexes and gets geometry and drawing from
 * callbacks, so the planning never touches a device. No state is kept between calls. Placement
 * works in whole units, while sheet geometry stays in real points.
 */
#include "host/dialogs/CVqPrintJob.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Libraries/PageRange/CPageRangeList.h"
#include "platform/print/VqPrintDevice.h"

AVDevRect SheetGeometry::Printable() const
{
    return {0, 0, static_cast<ASInt32>(std::floor(PrintableWidth())),
            static_cast<ASInt32>(std::floor(PrintableHeight()))};
}

namespace printjob {

// Whole division makes all cells the same size and leaves the remainder unused at the right and
// bottom: a sheet 595 wide in 2 columns gives cells 0 to 297 and 297 to 594. A column or row count
// below one is taken as one, which avoids dividing by zero.
AVDevRect GetCellRect(const AVDevRect& sheet, ASInt32 columns, ASInt32 rows, ASInt32 column, ASInt32 row)
{
    const ASInt32 w = (sheet.right - sheet.left) / (columns > 0 ? columns : 1);
    const ASInt32 h = (sheet.bottom - sheet.top) / (rows > 0 ? rows : 1);
    return {sheet.left + (column - 1) * w, sheet.top + (row - 1) * h, sheet.left + column * w, sheet.top + row * h};
}

AVDevRect FitCentred(const AVDevRect& box, float ratio)
{
    const ASInt32 bw = box.right - box.left;
    const ASInt32 bh = box.bottom - box.top;
    ASInt32 w = 0, h = 0;
    // The box's width is the limit when it is smaller than the width the ratio asks for at full
    // height; otherwise the height is. A 300 x 400 box with ratio 0.5 needs only 200 of width, so
    // the result is 200 x 400.
    if (bw < bh * ratio) {
        w = bw;
        h = static_cast<ASInt32>(bw / ratio);
    } else {
        h = bh;
        w = static_cast<ASInt32>(bh * ratio);
    }
    const ASInt32 cx = (box.left + box.right) / 2;
    const ASInt32 cy = (box.top + box.bottom) / 2;
    // The far edges are the near edges plus w and h, not the centre plus half, so an odd size does
    // not lose a unit.
    return {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
}

AVDevRect PlaceInCell(const AVDevRect& cell, double naturalW, double naturalH, bool natural, bool autoRotate,
                      ASInt32* turn)
{
    ASInt32 t = 0;
    const ASInt32 cw = cell.right - cell.left;
    const ASInt32 ch = cell.bottom - cell.top;
    const ASInt32 cx = (cell.left + cell.right) / 2;
    const ASInt32 cy = (cell.top + cell.bottom) / 2;
    ASInt32 W = static_cast<ASInt32>(naturalW);
    ASInt32 H = static_cast<ASInt32>(naturalH);
    AVDevRect out{};
    // Tested with the page unturned, so a page that keeps its natural size is never rotated here.
    if (natural && W < cw && H < ch) {
        out = {cx - W / 2, cy - H / 2, cx - W / 2 + W, cy - H / 2 + H};
    } else {
        // Only the page's own shape decides the turn. An 800 x 400 page in a 300 x 400 cell
        // becomes 400 x 800, ratio 0.5, and lands at 50 to 250 across the full height with turn
        // 90.
        if (W > H && autoRotate) {
            std::swap(W, H);
            t = 90;
        }
        // A page with no height is fitted as a square rather than dividing
        // by zero.
        out = FitCentred(cell, H > 0 ? static_cast<float>(W) / static_cast<float>(H) : 1.0f);
    }
    if (turn)
        *turn = t;
    return out;
}

AVDevRect PlaceAtActualSize(const AVDevRect& printable, double centreX, double centreY, double naturalW,
                            double naturalH, bool centred, ASInt32* turn)
{
    ASInt32 t = 0;
    ASInt32 W = static_cast<ASInt32>(naturalW);
    ASInt32 H = static_cast<ASInt32>(naturalH);
    // The result when centred is off. It may run past the right and bottom edges, since RunJob
    // clips to the printable area.
    AVDevRect out{printable.left, printable.top, printable.left + W, printable.top + H};
    if (centred) {
        const ASInt32 aw = printable.right - printable.left;
        const ASInt32 ah = printable.bottom - printable.top;
        // A landscape page on portrait paper (or the other way round) loses
        // less to the edges once turned.
        if ((W > H && aw < ah) || (W < H && aw > ah)) {
            std::swap(W, H);
            t = 90;
        }
        // Half the size is taken as a real number and rounded once: centre 297.5 with width 595
        // gives exactly 0, where a truncated half would give 1. A page larger than the paper gets
        // a negative edge, so it is cut evenly on both sides.
        const auto left = static_cast<ASInt32>(std::lround(centreX - W / 2.0));
        const auto top = static_cast<ASInt32>(std::lround(centreY - H / 2.0));
        out = {left, top, left + W, top + H};
    }
    if (turn)
        *turn = t;
    return out;
}

ASInt32 GetPrintRotation(ASInt32 p, ASInt32 v, ASInt32 turn)
{
    ASInt32 r = v;
    if (turn != 0) {
        r = v + turn;
        // The page's own rotation counts in this test although it is not part of the result. With
        // p 90, v 0 and turn 90 the sum is 180, so 270 is returned instead of 90 and the page's
        // total comes to 360, upright.
        if ((((v + p + turn) % 360) + 360) % 360 == 180)
            r = p == 90 ? 270 : p == 270 ? 90 : 0;
    }
    // Brings negative and large angles into 0 to 359, as % keeps the sign in C++: -90 becomes 270.
    return ((r % 360) + 360) % 360;
}

// On 2 x 2 cells the steps from (0, 1) are (1, 1), (2, 1), (1, 2), (2, 2). After the last cell it
// would go back to column 1 of the last row, so FillSheets resets the position before that
// happens.
void NextCell(ASInt32 columns, ASInt32 rows, ASInt32& column, ASInt32& row)
{
    if (column < columns) {
        ++column;
    } else {
        column = 1;
        if (row < rows)
            ++row;
    }
}

std::vector<ASInt32> PrintedPages(ASInt32 pageCount, const PrintOptions& options, const CPageRangeList* ranges,
                                  const std::function<bool(ASInt32 page)>& passes)
{
    std::vector<ASInt32> pages;
    for (ASInt32 i = 0; i < pageCount; ++i) {
        const ASInt32 page = options.reverse ? pageCount - 1 - i : i;
        // Odd and even follow the one-based page number, not the position in the job, so reversing
        // does not change the subset: 5 pages, odd, reversed gives indexes 4, 2, 0.
        const bool odd = (page + 1) % 2 == 1;
        if (ranges && !ranges->ContainsPage(page))
            continue;
        if (options.subset == PrintOptions::kEvenPages && odd)
            continue;
        if (options.subset == PrintOptions::kOddPages && !odd)
            continue;
        // Asked last, so the filter runs only for pages the range and subset let through.
        if (passes && !passes(page))
            continue;
        pages.push_back(page);
    }
    return pages;
}

std::vector<PrintSheet> FillSheets(const std::vector<ASInt32>& pages, ASInt32 columns, ASInt32 rows,
                                   const std::function<PagePlacement(ASInt32 page, const AVDevRect& cell)>& place,
                                   const std::function<AVDevRect(ASInt32 firstPage)>& sheetFor)
{
    // Starts with one empty sheet so that back() is valid from the first page on.
    std::vector<PrintSheet> sheets(1);
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    ASInt32 column = 0, row = 1;
    AVDevRect sheet{};
    for (const ASInt32 page : pages) {
        // The area is asked for once per sheet, and its later pages share it, even if their own
        // paper would differ.
        if (sheets.back().pages.empty())
            sheet = sheetFor(page);
        NextCell(columns, rows, column, row);
        PagePlacement p = place(page, GetCellRect(sheet, columns, rows, column, row));
        // Set after the callback, so place need not fill in the page index.
        p.page = page;
        sheets.back().pages.push_back(p);
        // Column 0 is the position before the first cell, so the next NextCell call lands on (1,
        // 1) of the new sheet.
        if (column == columns && row == rows) {
            column = 0;
            row = 1;
            sheets.emplace_back();
        }
    }
    // The sheet started after an exactly filled one stays blank: no sheet.
    if (sheets.back().pages.empty())
        sheets.pop_back();
    return sheets;
}

std::vector<PrintSheet> PlanSheets(ASInt32 pageCount, const PrintOptions& options, const CPageRangeList* ranges,
                                   const std::function<bool(ASInt32 page)>& passes,
                                   const std::function<PagePlacement(ASInt32 page, const AVDevRect& cell)>& place,
                                   const AVDevRect& sheet)
{
    // Every sheet gets the same area here; paper that follows the page needs FillSheets directly.
    return FillSheets(PrintedPages(pageCount, options, ranges, passes), options.columns, options.rows, place,
                      [&](ASInt32) { return sheet; });
}

// For 3 sheets and 2 copies, collated gives 0 1 2 0 1 2 and uncollated 0 0 1 1 2 2. No sheets give
// an empty order, which RunJob reports as nothing to print.
std::vector<ASInt32> PrintOrder(ASInt32 sheetCount, ASInt32 copies, bool collate)
{
    std::vector<ASInt32> order;
    copies = std::max(1, copies);
    if (collate) {
        for (ASInt32 c = 0; c < copies; ++c)
            for (ASInt32 s = 0; s < sheetCount; ++s)
                order.push_back(s);
    } else {
        for (ASInt32 s = 0; s < sheetCount; ++s)
            for (ASInt32 c = 0; c < copies; ++c)
                order.push_back(s);
    }
    return order;
}

// Width is compared with width and height with height, so a landscape page does not match the
// portrait form of its paper. For a 210 x 297 page, 215.9 x 279.4 is 23.5 away.
int NearestPaper(const std::vector<PaperSizeMm>& sizes, double widthMm, double heightMm)
{
    if (sizes.empty())
        return -1;
    auto distance = [&](const PaperSizeMm& s) {
        return std::fabs(s.widthMm - widthMm) + std::fabs(s.heightMm - heightMm);
    };
    int best = 0;
    // The first entry is measured even when it is 0 x 0; its distance is then the page's width
    // plus height.
    double bestDistance = distance(sizes[0]);
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        if (sizes[i].widthMm == 0 && sizes[i].heightMm == 0)
            continue;
        const double d = distance(sizes[i]);
        if (d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

std::string RunJob(vq::print::PrintDevice& device, const std::string& jobName, const std::vector<ASInt32>& order,
                   const std::function<SheetGeometry(ASInt32 sheet)>& geometry,
                   const std::function<bool(ASInt32 sheet, cairo_t* cr, std::string& error)>& draw)
{
    auto failed = [&](const std::string& fallback) {
        // The device's message is read before Abort, in case aborting changes it.
        std::string why = device.Error();
        device.Abort();
        return why.empty() ? fallback : why;
    };
    // Returns before StartDoc, so there is no job to abort.
    if (order.empty())
        return "There are no pages to print.";
    if (!device.StartDoc(jobName))
        return failed("The print job could not be started.");
    for (ASInt32 sheet : order) {
        const SheetGeometry g = geometry(sheet);
        cairo_t* cr = device.StartPage(g.widthPt, g.heightPt);
        if (!cr)
            return failed("A sheet could not be started.");
        std::string error;
        // The matching restore drops the shift and the clip before EndPage, whether or not drawing
        // succeeded.
        cairo_save(cr);
        cairo_translate(cr, g.leftPt, g.topPt);
        // A page printed at its own size may be larger than the paper: it
        // is cut at the printable area, as the preview shows it.
        cairo_rectangle(cr, 0, 0, g.PrintableWidth(), g.PrintableHeight());
        cairo_clip(cr);
        const bool drawn = draw(sheet, cr, error);
        cairo_restore(cr);
        // The reason comes from draw here, not from the device, so the failed helper is not used.
        if (!drawn) {
            device.Abort();
            return error.empty() ? "A page could not be drawn." : error;
        }
        if (!device.EndPage())
            return failed("A sheet could not be printed.");
    }
    if (!device.EndDoc())
        return failed("The print job could not be completed.");
    return {};
}

}  // namespace printjob

// The position in the table is the identifier, so entries must keep their places: entry 9 is 210 x
// 297. The header's extern declaration makes this const table visible to other sources.
const printjob::PaperSizeMm PaperSizeTable[119] = {
    {0, 0},           {215.9, 279.4},   {215.9, 279.4}, {279.4, 431.8}, {431.8, 279.4}, {215.9, 355.6},
    {139.7, 215.9},   {184.15, 266.7},  {297, 420},     {210, 297},     {210, 297},     {148, 210},
    {250, 354},       {182, 257},       {215.9, 330.2}, {215, 275},     {254, 355.6},   {279.4, 431.8},
    {215.9, 279.4},   {77, 225.4},      {104.7, 241.3}, {114.3, 263.5}, {101.6, 279.4}, {127, 292.1},
    {0, 0},           {0, 0},           {0, 0},         {110, 220},     {162, 229},     {324, 458},
    {229, 324},       {114, 162},       {114, 229},     {250, 353},     {176, 250},     {176, 125},
    {110, 230},       {98.4, 190.5},    {92, 165.1},    {356.4, 279.4}, {215.9, 304.8}, {215.9, 330.2},
    {250, 353},       {100, 148},       {228.6, 279.4}, {254, 279.4},   {381, 279.4},   {220, 220},
    {0, 0},           {0, 0},           {228.6, 304.8}, {228.6, 381},   {296.9, 457.2}, {235.4, 322.3},
    {203.2, 279.4},   {210, 297},       {228.6, 304.8}, {227, 356},     {305, 487},     {215.9, 322.3},
    {210, 330},       {148, 210},       {182, 257},     {322, 445},     {174, 235},     {201, 276},
    {420, 594},       {297, 420},       {322, 445},     {200, 148},     {105, 148},     {0, 0},
    {0, 0},           {0, 0},           {0, 0},         {279.4, 215.9}, {420, 297},     {297, 210},
    {210, 148},       {364, 257},       {257, 182},     {148, 100},     {148, 200},     {148, 105},
    {0, 0},           {0, 0},           {0, 0},         {0, 0},         {128, 182},     {182, 128},
    {304.8, 279.4},   {0, 0},           {0, 0},         {146, 215},     {97, 151},      {97, 151},
    {102, 165},       {102, 176},       {125, 176},     {110, 208},     {110, 220},     {120, 230},
    {160, 230},       {120, 309},       {229, 324},     {324, 458},     {0, 0},         {0, 0},
    {0, 0},           {165, 102},       {176, 102},     {176, 125},     {208, 110},     {220, 110},
    {230, 120},       {230, 160},       {309, 120},     {324, 229},     {458, 324},
};

int NearestPaperId(const std::vector<int>& ids, double widthMm, double heightMm)
{
    std::vector<printjob::PaperSizeMm> sizes;
    // Runs parallel to sizes, because skipped identifiers shift the positions: ids 200, 9, 1 keep
    // 9 and 1, and index 1 then means identifier 1.
    std::vector<int> kept;
    for (int id : ids) {
        if (id < 0 || id > 118)
            continue;
        sizes.push_back(PaperSizeTable[id]);
        kept.push_back(id);
    }
    const int i = printjob::NearestPaper(sizes, widthMm, heightMm);
    return i < 0 ? -1 : kept[static_cast<std::size_t>(i)];
}
