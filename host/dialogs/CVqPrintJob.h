#pragma once
// A print job without windows: which pages print (range, subset, markup
// filter, reverse order), how they fill sheets (pages per sheet, cells in
// rows, placement with scaling and auto-rotation, the print rotation), in
// which order the sheets come out (copies, collation), and the run of the
// job on a print device, every step checked.
//
// Units: the device's units are points, with the sheet's printable area
// from (0, 0) at its top-left corner; pixels per millimetre are real
// numbers (72 / 25.4 on a printer), so a page's natural size is exact.

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CPageRangeList;

namespace vq::print {
class PrintDevice;
}

// The choices of the print dialog that shape a job.
struct PrintOptions {
    enum Scaling : ASInt32 { kScaleNone = 0, kScaleFit = 1, kScaleShrink = 2 };
    enum Subset : ASInt32 { kAllPages = 0, kOddPages = 1, kEvenPages = 2 };
    enum What : ASInt32 { kDocument = 0, kDocumentAndMarkups = 1, kDocumentAndStamps = 2 };

    ASInt32 columns = 1;
    ASInt32 rows = 1;
    ASInt32 copies = 1;
    bool collate = false;
    bool autoRotate = true;
    bool usePdfPageSize = false;
    ASInt32 scalingMode = kScaleNone;
    ASInt32 subset = kAllPages;
    bool reverse = false;
    ASInt32 printWhat = kDocument;
    bool onlyMarkedPages = false;
};

struct PagePlacement {
    ASInt32 turn = 0;  // the auto-rotate turn, 0 or 90
    ASInt32 page = 0;  // zero-based
    AVDevRect rect{};
};

struct PrintSheet {
    std::vector<PagePlacement> pages;
};

// A sheet of paper and the area of it the printer prints on, in points.
struct SheetGeometry {
    double widthPt = 0;
    double heightPt = 0;
    double leftPt = 0;  // margins the printer cannot print on
    double topPt = 0;
    double rightPt = 0;
    double bottomPt = 0;
    double PrintableWidth() const { return widthPt - leftPt - rightPt; }
    double PrintableHeight() const { return heightPt - topPt - bottomPt; }
    // The printable area as the device's rectangle (0, 0, width, height).
    AVDevRect Printable() const;
};

namespace printjob {

inline constexpr double kPointsPerMm = 72.0 / 25.4;

// Cell column, row (one-based) of a sheet divided into columns x rows.
AVDevRect GetCellRect(const AVDevRect& sheet, ASInt32 columns, ASInt32 rows, ASInt32 column, ASInt32 row);

// The largest rectangle of width / height ratio that fits box, centred on
// box's centre (whole pixels, halves truncated); single precision, as the
// placement rule has it.
AVDevRect FitCentred(const AVDevRect& box, float ratio);

// How a page takes its place on a sheet: fitted to its cell, kept at its
// size when it fits the cell ("Shrink to printable area"), or at its size
// alone on the sheet ("None").
enum class PageScale { Fit, Shrink, ActualSize };

// A page naturalW x naturalH (device units, already turned by its Rotate
// and the view's rotation) in a cell: at its natural size, centred, when
// natural is allowed and it fits strictly; otherwise turned a quarter when
// autoRotate is set and it is wider than high, then fitted and centred.
AVDevRect PlaceInCell(const AVDevRect& cell, double naturalW, double naturalH, bool natural, bool autoRotate,
                      ASInt32* turn);

// A page naturalW x naturalH (device units, already turned) alone on a
// sheet at its own size, as the scaling "None" prints it: centred on the
// paper's centre (centreX, centreY), turned a quarter when its orientation
// differs from the printable area's, when centred is set; else unturned
// with its top-left corner on the printable area's. What lies beyond the
// printable area is cut when the sheet is drawn, never shrunk.
AVDevRect PlaceAtActualSize(const AVDevRect& printable, double centreX, double centreY, double naturalW,
                            double naturalH, bool centred, ASInt32* turn);

// The rotation to print a page at (degrees, 0 to 270): the view's rotation,
// plus the auto-rotate turn unless that would print the page upside down.
ASInt32 GetPrintRotation(ASInt32 pageRotate, ASInt32 viewRotation, ASInt32 turn);

// The cell of the next page: along the row while the row has room, then
// the first cell of the next row (the last row takes the rest). A sheet
// starts at column 0, row 1.
void NextCell(ASInt32 columns, ASInt32 rows, ASInt32& column, ASInt32& row);

// The pages a job prints, in the order they print: from the range (all
// when null), of the subset, passing the filter, in order or reversed.
std::vector<ASInt32> PrintedPages(ASInt32 pageCount, const PrintOptions& options, const CPageRangeList* ranges,
                                  const std::function<bool(ASInt32 page)>& passes);

// pages in that order on sheets of columns x rows cells, filling each sheet
// row by row; sheetFor gives the printable area of the sheet a page starts
// (its paper may follow that page), place a page's placement in a cell.
// Sheets without pages are left out.
std::vector<PrintSheet> FillSheets(const std::vector<ASInt32>& pages, ASInt32 columns, ASInt32 rows,
                                   const std::function<PagePlacement(ASInt32 page, const AVDevRect& cell)>& place,
                                   const std::function<AVDevRect(ASInt32 firstPage)>& sheetFor);

// Where each page prints: PrintedPages on sheets as FillSheets fills them.
std::vector<PrintSheet> PlanSheets(ASInt32 pageCount, const PrintOptions& options, const CPageRangeList* ranges,
                                   const std::function<bool(ASInt32 page)>& passes,
                                   const std::function<PagePlacement(ASInt32 page, const AVDevRect& cell)>& place,
                                   const AVDevRect& sheet);

// The order sheets come out in: each sheet copies times in a row, or with
// collation the whole set copies times.
std::vector<ASInt32> PrintOrder(ASInt32 sheetCount, ASInt32 copies, bool collate);

// The paper nearest to a page of widthMm x heightMm among sizes: the first
// is the starting choice; each later one with a size replaces it when its
// distance (|dw| + |dh|) is strictly smaller. -1 for no sizes.
struct PaperSizeMm {
    double widthMm = 0;
    double heightMm = 0;
};
int NearestPaper(const std::vector<PaperSizeMm>& sizes, double widthMm, double heightMm);

// Runs a job: one device page per entry of order, each drawn by draw on
// the page's context (points, origin at the printable area's top-left,
// clipped to it).
// Every step is checked; the first that fails aborts the job. Empty when
// the job was handed over, else the reason for the user.
std::string RunJob(vq::print::PrintDevice& device, const std::string& jobName, const std::vector<ASInt32>& order,
                   const std::function<SheetGeometry(ASInt32 sheet)>& geometry,
                   const std::function<bool(ASInt32 sheet, cairo_t* cr, std::string& error)>& draw);

}  // namespace printjob

// The sizes in millimetres of the paper-size identifiers 0 to 118 (0 x 0
// where an identifier has no fixed size).
extern const printjob::PaperSizeMm PaperSizeTable[119];
// The identifier among ids nearest to widthMm x heightMm by the rule of
// NearestPaper; identifiers beyond the table are passed over. -1 for none.
int NearestPaperId(const std::vector<int>& ids, double widthMm, double heightMm);
