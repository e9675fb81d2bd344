/*
 * Turns the choices of a print dialog into sheets, and draws those sheets either into a preview or
 * onto a print device. PlanJob decides which pages print and in what order; PlaceSheets lays them
 * out on paper, and DrawSheet renders a sheet, so the preview and the job share one path. The plan
 * is worked out again on each request from the current choices, while the printer list, paper and
 * preview position are kept as state. Initialise fills the printer list and has to run before a
 * printer can be chosen. Page indices count from 0; the texts the user sees count from 1.
 */
#include "host/dialogs/CVqPrintDlgModel.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVPageRangeTexts.h"
#include "host/app/VqAVStrings.h"
#include "Libraries/PageRange/CPageRangeList.h"
#include "host/dialogs/CVqAVDeviceDraw.h"
#include "host/viewer/CVqAVPageView.h"

using namespace vq::hft;

namespace {

constexpr ASUns32 kStrInvalidPageNumber = 292;
// The grey behind the preview's sheet, as cairo's 0 to 1 colour share: 100 / 255 is about 0.39.
constexpr double kGround = 100.0 / 255.0;
constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
// A4, for a printer that cannot tell its paper.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;

// The papers a file takes: the common sizes, printable to the edge.
const std::vector<vq::print::PaperInfo>& FilePapers()
{
    // The order matters: UpdatePaper takes the first entry as the file printer's paper when the
    // paper does not follow the page size.
    static const std::vector<vq::print::PaperInfo> papers = {
        {"iso_a4_210x297mm", kA4WidthMm, kA4HeightMm, 0, 0, 0, 0},
        {"na_letter_8.5x11in", 215.9, 279.4, 0, 0, 0, 0},
        {"na_legal_8.5x14in", 215.9, 355.6, 0, 0, 0, 0},
        {"iso_a3_297x420mm", 297.0, 420.0, 0, 0, 0, 0},
        {"iso_a5_148x210mm", 148.0, 210.0, 0, 0, 0, 0},
    };
    return papers;
}

// The same file, as far as the names tell: a job must never write over
// the document it prints, which is still read from its file.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // This answers false with an error set when a file does not exist, which is the usual case for
    // a new output file, so the names are compared next.
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    // Resolves links and dots in the part of the path that exists and tidies the rest, so
    // "/a/b/../x.pdf" and "/a/x.pdf" compare equal even before the file is there. A path that
    // cannot be resolved counts as a different file.
    const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ec);
    if (ec)
        return false;
    const std::filesystem::path cb = std::filesystem::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

std::string Printf(const char* format, double a, double b)
{
    // Longer results are cut to 63 characters by snprintf rather than running past the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

std::string Printf(const char* format, double a)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

// Whether the page carries an annotation of one of the named subtypes. The first match ends the
// search; a failure while reading the annotations answers false, the same as a page without them.
bool PageHasAnyOf(PDPage page, std::initializer_list<const char*> names)
{
    try {
        const ASInt32 n = VqPDPageGetNumAnnots(page);
        for (ASInt32 i = 0; i < n; ++i) {
            const ASAtom subtype = VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, i));
            for (const char* name : names)
                if (subtype == VqASAtomFromString(name))
                    return true;
        }
    } catch (...) {
    }
    return false;
}

}  // namespace

// Takes over what the viewer shows at this moment: page count, rotation and current page. A
// document that cannot be read counts as having no pages, so the dialog can still be built.
CVqPrintDlgModel::CVqPrintDlgModel(CVqAVDoc& doc, vq::print::PrinterSystem& printers)
    : mDoc(doc), mSystem(printers), mPDDoc(doc.GetPDDoc())
{
    try {
        mPageCount = mPDDoc ? VqPDDocGetNumPages(mPDDoc) : 0;
    } catch (...) {
        mPageCount = 0;
    }
    if (CVqAVPageView* view = doc.GetPageView()) {
        mViewRotation = view->GetRotationDegrees();
        mCurrentPage = std::max(0, view->CurrentPage());
    }
    // With no pages the inner maximum turns -1 into 0, so the preview index never becomes
    // negative.
    mPreviewPage = std::min(mCurrentPage, std::max(0, mPageCount - 1));
    try {
        ASCab prefs = VqAVAppGetPreferenceSection("kPreferences");
        if (prefs && VqASCabKnown(prefs, "kPrefAppDefaultUnits"))
            mUnits = VqASCabGetInt(prefs, "kPrefAppDefaultUnits", 0);
    } catch (...) {
        mUnits = kInches;
    }
    // The stored preference may hold any number; one outside the known units falls back to inches,
    // since UnitsText and Size both depend on it.
    if (mUnits < kInches || mUnits > kPoints)
        mUnits = kInches;
}

// Lists the system's printers in reverse and puts the file printer behind them. With A, B and C
// the list becomes C, B, A, file, and mFilePrinter is 3. Without system printers the file printer
// stands at 0 and is the one chosen.
void CVqPrintDlgModel::Initialise()
{
    mPrinters = mSystem.Printers();
    std::reverse(mPrinters.begin(), mPrinters.end());
    // Has to be read before the push below, while the size is still the index the new entry will
    // get.
    mFilePrinter = static_cast<ASInt32>(mPrinters.size());
    mPrinters.push_back({kFilePrinterName, "PDF or PostScript file", 0});
    mChosen = 0;
    UpdatePrinterStatus(true);
}

// An index outside the list leaves the choice as it was. A valid one refreshes status, driver and
// papers without going back to the default printer.
void CVqPrintDlgModel::ChoosePrinter(ASInt32 index)
{
    if (index < 0 || index >= static_cast<ASInt32>(mPrinters.size()))
        return;
    mChosen = index;
    UpdatePrinterStatus(false);
}

// One text for a set of status bits. A printer that is both busy and offline reads "The printer is
// offline.", because offline comes later in the table; no known bit leaves "Ready".
std::string CVqPrintDlgModel::StatusOf(unsigned status)
{
    using namespace vq::print;
    // A later bit wins.
    std::string text = "Ready";
    const std::pair<unsigned, const char*> bits[] = {
        {kPrinterBusy, "The printer is busy."},
        {kPrinterError, "The printer is in an error state."},
        {kPrinterNotAvailable, "The printer is not available for printing."},
        {kPrinterPrinting, "The printer is printing."},
        {kPrinterPaused, "The printer is paused."},
        {kPrinterOffline, "The printer is offline."},
    };
    for (const auto& [bit, words] : bits)
        if (status & bit)
            text = words;
    return text;
}

// Brings everything that depends on the chosen printer up to date. With selectDefault it first
// chooses the system's default printer, or the first in the list when there is no default or its
// name is not listed.
void CVqPrintDlgModel::UpdatePrinterStatus(bool selectDefault)
{
    if (mPrinters.empty()) {
        mChosen = -1;
        mStatus.clear();
        mDriver.clear();
        UpdatePaper();
        return;
    }
    if (selectDefault) {
        const std::string name = mSystem.DefaultPrinter();
        mChosen = 0;
        for (std::size_t i = 0; i < mPrinters.size(); ++i)
            if (!name.empty() && mPrinters[i].name == name)
                mChosen = static_cast<ASInt32>(i);
    }
    const vq::print::PrinterInfo& p = mPrinters[static_cast<std::size_t>(mChosen)];
    mStatus = StatusOf(p.status);
    mDriver = p.driver.empty() ? "Unknown" : p.driver;
    // The paper list must be replaced before UpdatePaper runs, because NearestPaper searches it
    // and would otherwise pick from the previous printer's papers.
    mPapers = FilePrinterChosen() ? FilePapers() : mSystem.Papers(p.name);
    UpdatePaper();
}

// Finds the paper in this order: the one nearest to the previewed page if paper follows page size,
// then A4 for the file printer, then the printer's own default. If none is found mHasPaper stays
// false, and GeometryForPage works with A4 instead.
void CVqPrintDlgModel::UpdatePaper()
{
    mHasPaper = false;
    mPaper = {};
    if (!HasPrinter())
        return;
    const std::string& name = mPrinters[static_cast<std::size_t>(mChosen)].name;
    if (mOptions.usePdfPageSize) {
        // The paper of the previewed sheet: its first page's.
        const PreviewStops stops = Stops();
        const ASInt32 first = stops.at < stops.pages.size() ? stops.pages[stops.at] : PreviewPage();
        if (const vq::print::PaperInfo* nearest = NearestPaper(first)) {
            mPaper = *nearest;
            mHasPaper = true;
            return;
        }
    }
    if (FilePrinterChosen()) {
        mPaper = FilePapers().front();
        mHasPaper = true;
        return;
    }
    mHasPaper = mSystem.DefaultPaper(name, mPaper);
}

void CVqPrintDlgModel::ShowPrinterProperties()
{
    if (!HasPrinter())
        VqAVAlertNote("Please select a printer");
}

// Translates the list position of "pages per sheet" into a grid: 0 gives 2 by 1, 3 gives 3 by 3,
// which is 9 pages. Positions outside 0 to 4 are moved to the nearest end.
void CVqPrintDlgModel::ColumnsAndRows(ASInt32 index, ASInt32& columns, ASInt32& rows)
{
    static constexpr ASInt32 kGrid[5][2] = {{2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 4}};
    index = std::clamp(index, 0, 4);
    columns = kGrid[index][0];
    rows = kGrid[index][1];
}

// Without multiple pages the grid goes back to 1 by 1. The flag is kept beside the grid because
// ScaleFor needs it even where a sheet holds one page.
void CVqPrintDlgModel::SetLayout(bool multiple, ASInt32 pagesPerSheetIndex)
{
    mMultiple = multiple;
    if (multiple)
        ColumnsAndRows(pagesPerSheetIndex, mOptions.columns, mOptions.rows);
    else
        mOptions.columns = mOptions.rows = 1;
}

// Reads the copies box and returns the text to put into it, or an empty string to leave it alone.
// Empty text, letters and 0 become "1", and 250 becomes "100". For "007" the count is 7 at once,
// while the box goes to "07", then "7".
std::string CVqPrintDlgModel::OnCopiesText(const std::string& text)
{
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (n < 1) {
        mOptions.copies = 1;
        return "1";
    }
    if (n > 100) {
        mOptions.copies = 100;
        return "100";
    }
    mOptions.copies = static_cast<ASInt32>(n);
    // Leading zeros leave the box one at a time; each change comes back.
    if (!text.empty() && text[0] == '0')
        return text.substr(1);
    return {};
}

void CVqPrintDlgModel::SetUsePdfPageSize(bool on)
{
    mOptions.usePdfPageSize = on;
    UpdatePaper();
}

// The page the preview really shows: the first planned page at or after mPreviewPage, or the last
// one when none follows. With pages 2, 5 and 9 planned, position 6 shows 9 and position 12 also
// shows 9. mPreviewPage itself is not changed, so the position returns when the range is widened
// again.
ASInt32 CVqPrintDlgModel::PreviewPage() const
{
    std::vector<ASInt32> pages = PlanJob().pages;
    // The plan is in printing order, which need not be ascending, and lower_bound needs sorted
    // input.
    std::sort(pages.begin(), pages.end());
    if (pages.empty())
        return std::clamp(mPreviewPage, 0, std::max(0, mPageCount - 1));
    const auto at = std::lower_bound(pages.begin(), pages.end(), mPreviewPage);
    return at == pages.end() ? pages.back() : *at;
}

std::size_t CVqPrintDlgModel::PagesPerSheet(const JobPlan& plan) const
{
    // The current page fills a whole sheet, whatever the pages per sheet.
    if (plan.currentPage)
        return 1;
    return static_cast<std::size_t>(std::max(1, mOptions.columns)) * static_cast<std::size_t>(std::max(1, mOptions.rows));
}

// The places the preview can step through and which of them it is on. With several pages per sheet
// each stop is a sheet, named by its first page; otherwise each stop is a page.
CVqPrintDlgModel::PreviewStops CVqPrintDlgModel::Stops() const
{
    PreviewStops out;
    const JobPlan plan = PlanJob();
    const ASInt32 page = PreviewPage();
    const std::size_t perSheet = PagesPerSheet(plan);
    out.bySheet = perSheet > 1;
    if (out.bySheet) {
        // Printing order is kept here, since it decides which pages share a sheet. Pages 0 to 9 at
        // four per sheet give the stops 0, 4 and 8, and page 5 is on stop 5 / 4 = 1.
        for (std::size_t i = 0; i < plan.pages.size(); i += perSheet)
            out.pages.push_back(plan.pages[i]);
        const auto at = std::find(plan.pages.begin(), plan.pages.end(), page);
        if (at != plan.pages.end())
            out.at = static_cast<std::size_t>(at - plan.pages.begin()) / perSheet;
        return out;
    }
    out.pages = plan.pages;
    std::sort(out.pages.begin(), out.pages.end());
    const auto at = std::find(out.pages.begin(), out.pages.end(), page);
    // PreviewPage answers with a planned page whenever there is one, so the search fails only for
    // an empty plan, where this gives 0.
    out.at = static_cast<std::size_t>(at - out.pages.begin());
    return out;
}

void CVqPrintDlgModel::FirstPage()
{
    const PreviewStops s = Stops();
    if (!s.pages.empty())
        mPreviewPage = s.pages.front();
}

void CVqPrintDlgModel::LastPage()
{
    const PreviewStops s = Stops();
    if (!s.pages.empty())
        mPreviewPage = s.pages.back();
}

void CVqPrintDlgModel::NextPage()
{
    const PreviewStops s = Stops();
    // Adding to the position instead of subtracting from the size keeps the test right for an
    // empty list, where size minus 1 would wrap around.
    if (s.at + 1 < s.pages.size())
        mPreviewPage = s.pages[s.at + 1];
}

void CVqPrintDlgModel::PreviousPage()
{
    if (CanGoBack()) {
        const PreviewStops s = Stops();
        mPreviewPage = s.pages[s.at - 1];
    }
}

// The upper bound matters as much as the lower one: PreviousPage indexes the stops with at - 1
// once this answers true.
bool CVqPrintDlgModel::CanGoBack() const
{
    const PreviewStops s = Stops();
    return s.at > 0 && s.at < s.pages.size();
}

bool CVqPrintDlgModel::CanGoForward() const
{
    const PreviewStops s = Stops();
    return s.at + 1 < s.pages.size();
}

// One page per sheet shows the document's own page number and count, so page 5 of 10 reads "5/10"
// even if only that page prints. Several per sheet shows sheet numbers, with "0/0" for an empty
// plan.
std::string CVqPrintDlgModel::PageBoxText() const
{
    const PreviewStops s = Stops();
    if (!s.bySheet)
        return std::to_string(PreviewPage() + 1) + "/" + std::to_string(mPageCount);
    return s.pages.empty() ? "0/0" : std::to_string(s.at + 1) + "/" + std::to_string(s.pages.size());
}

// Accepts the box's own format: "3/10" is cut to "3", while "/10" counts as 0 and is refused. The
// number means a sheet or a page of the document, as in PageBoxText. A refused number alerts the
// user and leaves the preview where it was.
bool CVqPrintDlgModel::GoToTypedPage(const std::string& typed)
{
    std::string text = typed;
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos && slash > 0)
        text.erase(slash);
    const long n = text.empty() || text[0] == '/' ? 0 : std::strtol(text.c_str(), nullptr, 10);
    const PreviewStops s = Stops();
    const long last = s.bySheet ? static_cast<long>(s.pages.size()) : mPageCount;
    if (n >= 1 && n <= last) {
        // A document page outside the plan is accepted too; PreviewPage then shows the nearest
        // planned page after it, or the last.
        mPreviewPage = s.bySheet ? s.pages[static_cast<std::size_t>(n - 1)] : static_cast<ASInt32>(n - 1);
        if (mOptions.usePdfPageSize)
            UpdatePaper();
        return true;
    }
    VqAVAlertNote(AVLoadString(kStrInvalidPageNumber));
    return false;
}

std::string CVqPrintDlgModel::UnitsText() const
{
    switch (mUnits) {
    case kCentimetres: return "Units: cm";
    case kMillimetres: return "Units: mm";
    case kPoints: return "Units: Points";
    default: return "Units: Inches";
    }
}

// Millimetres in the chosen unit.
std::string CVqPrintDlgModel::Size(double a, double b) const
{
    // Millimetres per unit, used as a divisor: A4 in inches is 210 / 25.4 by 297 / 25.4, shown as
    // "8.3 x 11.7".
    const double per = mUnits == kInches ? kMmPerInch : mUnits == kCentimetres ? 10.0
                       : mUnits == kPoints ? kMmPerInch / kPointsPerInch : 1.0;
    return Printf("%.1f x %.1f", a / per, b / per);
}

bool CVqPrintDlgModel::Geometry(SheetGeometry& out) const
{
    if (!HasPrinter())
        return false;
    // Page -1 stands for no particular page, so the geometry comes from the paper UpdatePaper
    // settled on.
    out = GeometryForPage(-1);
    return true;
}

// The paper's size and margins in points. A page index of 0 or more may replace the current paper
// by the one nearest to that page, which lets the sheets of one job differ in size.
SheetGeometry CVqPrintDlgModel::GeometryForPage(ASInt32 page) const
{
    vq::print::PaperInfo paper = mPaper;
    if (!mHasPaper)
        paper = {"iso_a4_210x297mm", kA4WidthMm, kA4HeightMm, 0, 0, 0, 0};
    if (page >= 0 && mOptions.usePdfPageSize)
        if (const vq::print::PaperInfo* nearest = NearestPaper(page))
            paper = *nearest;
    const double k = printjob::kPointsPerMm;
    SheetGeometry g;
    g.widthPt = paper.widthMm * k;
    g.heightPt = paper.heightMm * k;
    g.leftPt = paper.leftMm * k;
    g.topPt = paper.topMm * k;
    g.rightPt = paper.rightMm * k;
    g.bottomPt = paper.bottomMm * k;
    // Margins that leave nothing to print on are not believed.
    if (!(g.PrintableWidth() > 1) || !(g.PrintableHeight() > 1))
        g.leftPt = g.topPt = g.rightPt = g.bottomPt = 0;
    return g;
}

// The printer's paper nearest to a page's size; null when it lists none.
const vq::print::PaperInfo* CVqPrintDlgModel::NearestPaper(ASInt32 page) const
{
    // The pointer returned leads into mPapers and is good only until another printer's papers
    // replace them; the callers copy the paper at once.
    if (mPapers.empty())
        return nullptr;
    double w = 0, h = 0;
    ASInt32 rotate = 0;
    PageSize(page, w, h, rotate);
    std::vector<printjob::PaperSizeMm> sizes;
    for (const auto& p : mPapers)
        sizes.push_back({p.widthMm, p.heightMm});
    // Points become millimetres here: a page 612 points wide is 612 / 72 * 25.4 = 215.9 mm, the
    // width of Letter.
    const int i = printjob::NearestPaper(sizes, w / kPointsPerInch * kMmPerInch, h / kPointsPerInch * kMmPerInch);
    return i < 0 ? nullptr : &mPapers[static_cast<std::size_t>(i)];
}

// The crop box of a page rounded to whole points, its Rotate, and its size
// turned by Rotate and the view's rotation.
void CVqPrintDlgModel::PageSize(ASInt32 page, double& w, double& h, ASInt32& rotate) const
{
    // The results start at 0 and stay so when the page cannot be read, which DrawPreview uses to
    // leave out the document's size and zoom.
    w = h = 0;
    rotate = 0;
    try {
        vq::print::PageHold hold(mPDDoc, page);
        ASFixedRect crop{};
        VqPDPageGetCropBox(hold.Get(), &crop);
        // The remainder of a negative angle is negative in C++, so 360 is added before the second
        // one: -90 becomes 270.
        rotate = ((VqPDPageGetRotate(hold.Get()) % 360) + 360) % 360;
        // Rounds 16.16 fixed point to the nearest whole by adding a half before the shift, so
        // 612.5 becomes 613. The sum is made in 64 bits, where the largest coordinate cannot
        // overflow.
        auto whole = [](ASFixed v) { return static_cast<double>((static_cast<std::int64_t>(v) + 0x8000) >> 16); };
        w = std::fabs(whole(crop.right) - whole(crop.left));
        h = std::fabs(whole(crop.top) - whole(crop.bottom));
        const ASInt32 t = (rotate + mViewRotation) % 360;
        if (t == 90 || t == 270)
            std::swap(w, h);
    } catch (...) {
    }
}

// Works out a page's rectangle and whether it is turned to suit the paper. The turn is stored with
// the rectangle because DrawSheet needs both to draw the page the right way round. At actual size
// the cell is ignored and the whole sheet counts.
PagePlacement CVqPrintDlgModel::PlacePageInCell(const AVDevRect& cell, ASInt32 page, printjob::PageScale scale) const
{
    double w = 0, h = 0;
    ASInt32 rotate = 0;
    PageSize(page, w, h, rotate);
    PagePlacement p;
    p.page = page;
    // One device unit is one point, so a page's natural size is its size in
    // points.
    if (scale == printjob::PageScale::ActualSize) {
        // The centre of the sheet's paper, from the printable area's corner:
        // a printer's margins need not be even.
        const SheetGeometry g = GeometryForPage(page);
        p.rect = printjob::PlaceAtActualSize(g.Printable(), g.widthPt / 2 - g.leftPt, g.heightPt / 2 - g.topPt, w, h,
                                             mOptions.autoRotate, &p.turn);
        return p;
    }
    p.rect = printjob::PlaceInCell(cell, w, h, scale == printjob::PageScale::Shrink, mOptions.autoRotate, &p.turn);
    return p;
}

// Actual size needs a sheet that is meant for one page. The current page also gets a sheet to
// itself under a multiple layout, so testing perSheet alone would let it through; mMultiple makes
// it fit the sheet instead.
printjob::PageScale CVqPrintDlgModel::ScaleFor(std::size_t perSheet) const
{
    if (mOptions.scalingMode == PrintOptions::kScaleShrink)
        return printjob::PageScale::Shrink;
    if (mOptions.scalingMode == PrintOptions::kScaleNone && perSheet == 1 && !mMultiple)
        return printjob::PageScale::ActualSize;
    return printjob::PageScale::Fit;
}

ASInt32 CVqPrintDlgModel::GetPrintRotation(ASInt32 page, ASInt32 turn) const
{
    double w = 0, h = 0;
    ASInt32 rotate = 0;
    PageSize(page, w, h, rotate);
    return printjob::GetPrintRotation(rotate, mViewRotation, turn);
}

// The subtypes that count as markups. Form fields and links are not among them, so a page with
// nothing else is left out when only marked pages print.
bool CVqPrintDlgModel::PageHasMarkups(PDPage page)
{
    return PageHasAnyOf(page, {"Text", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
                               "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink"});
}

bool CVqPrintDlgModel::PageHasStamps(PDPage page) { return PageHasAnyOf(page, {"Stamp"}); }

bool CVqPrintDlgModel::PassesMarkupFilter(ASInt32 page) const
{
    // Settled before the page is opened, so a job without the filter does not pay for loading
    // every page.
    if (mOptions.printWhat == PrintOptions::kDocument || !mOptions.onlyMarkedPages)
        return true;
    try {
        vq::print::PageHold hold(mPDDoc, page);
        return mOptions.printWhat == PrintOptions::kDocumentAndMarkups ? PageHasMarkups(hold.Get())
                                                                       : PageHasStamps(hold.Get());
    } catch (...) {
        // A page that cannot be examined is left out of the job.
        return false;
    }
}

// The pages to print, in order, from the range choice. When the range controls are disabled a
// chosen range is ignored and the whole document is planned. A range text that does not parse
// gives a message and no pages.
CVqPrintDlgModel::JobPlan CVqPrintDlgModel::PlanJob() const
{
    JobPlan plan;
    if (mRangeChoice == kRangeCurrent && RangeControlsEnabled()) {
        // The current page bypasses the markup filter and the other page options; the flag also
        // tells the layout to use one page per sheet.
        plan.currentPage = true;
        if (mCurrentPage < mPageCount)
            plan.pages = {mCurrentPage};
        return plan;
    }
    const auto passes = [this](ASInt32 page) { return PassesMarkupFilter(page); };
    if (mRangeChoice == kRangePages && RangeControlsEnabled()) {
        CPageRangeList list(mPageCount, AVPageRangeMessages());
        list.ParseRanges(mRangeText.c_str());
        plan.rangeError = list.Message();
        if (plan.rangeError.empty())
            plan.pages = printjob::PrintedPages(mPageCount, mOptions, &list, passes);
        return plan;
    }
    plan.pages = printjob::PrintedPages(mPageCount, mOptions, nullptr, passes);
    return plan;
}

// Lays out count sheets, starting at the page with index first in the plan. To get the same sheets
// as the full job, first must be a multiple of the pages per sheet.
std::vector<PrintSheet> CVqPrintDlgModel::PlaceSheets(const JobPlan& plan, std::size_t first, std::size_t count) const
{
    SheetGeometry g;
    if (!Geometry(g) || first >= plan.pages.size())
        return {};
    // The current page fills a whole sheet, whatever the pages per sheet.
    const ASInt32 columns = plan.currentPage ? 1 : std::max(1, mOptions.columns);
    const ASInt32 rows = plan.currentPage ? 1 : std::max(1, mOptions.rows);
    const std::size_t perSheet = PagesPerSheet(plan);
    std::size_t end = plan.pages.size();
    // Compares in sheets, rounded up, before multiplying, so a huge count meaning "all" cannot
    // overflow. With 10 pages, first 4 and four per sheet, 2 sheets remain; a count of 1 then ends
    // at page index 8.
    if (count < (end - first + perSheet - 1) / perSheet)
        end = first + count * perSheet;
    const std::vector<ASInt32> pages(plan.pages.begin() + static_cast<std::ptrdiff_t>(first),
                                     plan.pages.begin() + static_cast<std::ptrdiff_t>(end));
    const printjob::PageScale scale = ScaleFor(perSheet);
    // Each sheet is laid out on the paper it prints on, which with paper by
    // page size is its first page's.
    return printjob::FillSheets(
        pages, columns, rows, [&](ASInt32 page, const AVDevRect& cell) { return PlacePageInCell(cell, page, scale); },
        [&](ASInt32 firstPage) { return GeometryForPage(firstPage).Printable(); });
}

// The annotation kinds to draw with the page. For document and markups the list is empty, which
// DrawSheet passes on as a null pointer and a count of 0.
std::vector<ASAtom> CVqPrintDlgModel::PrintedSubtypes() const
{
    if (mOptions.printWhat == PrintOptions::kDocumentAndMarkups)
        return {};
    // A form's fields are part of the document: a filled form prints its
    // values with every choice.
    std::vector<ASAtom> kinds{vq::print::kNoSubtypeAtom, VqASAtomFromString("Widget")};
    if (mOptions.printWhat == PrintOptions::kDocumentAndStamps)
        kinds.push_back(VqASAtomFromString("Stamp"));
    return kinds;
}

// The file name without its folders, with either kind of slash as separator; a path without one is
// used whole.
std::string CVqPrintDlgModel::JobName() const
{
    std::string path = mDoc.GetPathName();
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The device for the chosen printer, null when there is none. An installed factory goes first,
// even for the file printer. Without one, printing to a file relies on ChoosePrintFile having set
// mFilePath.
std::unique_ptr<vq::print::PrintDevice> CVqPrintDlgModel::MakeDevice(const vq::print::JobOptions& options)
{
    if (!HasPrinter())
        return nullptr;
    const std::string& name = mPrinters[static_cast<std::size_t>(mChosen)].name;
    if (mFactory)
        return mFactory(name, options);
    if (FilePrinterChosen())
        return std::make_unique<vq::print::FileDevice>(mFilePath);
    return std::make_unique<vq::print::PrinterDevice>(mSystem, name, options);
}

// Draws the sheet's pages in the printable area's coordinates, in points. The first page that
// fails ends the sheet with false, and the pages before it stay drawn.
bool CVqPrintDlgModel::DrawSheet(const PrintSheet& sheet, cairo_t* cr, std::string* why) const
{
    CVqAVApp* app = CVqAVApp::Current();
    if (!app) {
        if (why)
            *why = "The page renderer is not loaded.";
        return false;
    }
    const std::vector<ASAtom> kinds = PrintedSubtypes();
    for (const PagePlacement& p : sheet.pages) {
        if (!vq::print::DrawPageToDevice(app->Renderer(), &app->Registries(), mPDDoc, p.page, cr, p.rect,
                                         GetPrintRotation(p.page, p.turn), kinds.empty() ? nullptr : kinds.data(),
                                         static_cast<ASInt32>(kinds.size()), why, vq::print::AnnotsFor::Paper))
            return false;
    }
    return true;
}

std::string CVqPrintDlgModel::RunSheets(const std::vector<PrintSheet>& sheets, const std::string& jobName,
                                        const std::vector<ASInt32>& order)
{
    // Each sheet's paper (by page size, its first page's) goes into the
    // file, and to the printer as the job's media when every sheet shares
    // it.
    vq::print::JobOptions options{{"print-scaling", "none"}};
    if (mHasPaper && !mOptions.usePdfPageSize)
        options.emplace_back("media", mPaper.name);
    auto device = MakeDevice(options);
    if (!device)
        return "Please select a printer";
    CVqAVApp* app = CVqAVApp::Current();
    if (!app)
        return "The page renderer is not loaded.";
    app->Ui().BeginWaitCursor();
    // The order holds indices into sheets, and one index may come several times for copies. Both
    // callbacks look the sheet up by it, so paper and drawing stay matched.
    const std::string error = printjob::RunJob(
        *device, jobName, order,
        [&](ASInt32 sheet) {
            const auto& pages = sheets[static_cast<std::size_t>(sheet)].pages;
            return GeometryForPage(pages.empty() ? -1 : pages.front().page);
        },
        [&](ASInt32 sheet, cairo_t* cr, std::string& why) {
            return DrawSheet(sheets[static_cast<std::size_t>(sheet)], cr, &why);
        });
    app->Ui().EndWaitCursor();
    return error;
}

// Returns an empty string on success and otherwise the text for the user, which DoPrint shows.
std::string CVqPrintDlgModel::Print(const JobPlan& plan)
{
    if (!HasPrinter())
        return "Please select a printer";
    const std::vector<PrintSheet> sheets = PlaceSheets(plan);
    const auto n = static_cast<ASInt32>(sheets.size());
    // The current page prints once per copy, under a name of its own.
    if (plan.currentPage)
        return RunSheets(sheets, "Velto5 Printing Test", printjob::PrintOrder(n, mOptions.copies, false));
    return RunSheets(sheets, JobName(), printjob::PrintOrder(n, mOptions.copies, mOptions.collate));
}

// Runs the whole job behind the dialog's Print button. False means nothing more is to be done and
// the dialog stays; focusPages becomes true only for a bad page range, so the caller can move the
// focus to that box.
bool CVqPrintDlgModel::DoPrint(bool* focusPages)
{
    if (focusPages)
        *focusPages = false;
    if (!HasPrinter()) {
        VqAVAlertNote("Please select a printer");
        return false;
    }
    // The output file is asked for before the range is checked; a cancelled file dialog ends here
    // without an alert.
    if (FilePrinterChosen() && !ChoosePrintFile())
        return false;
    const JobPlan plan = PlanJob();
    if (!plan.rangeError.empty()) {
        VqAVAlertNote(plan.rangeError.c_str());
        if (focusPages)
            *focusPages = true;
        return false;
    }
    const std::string error = Print(plan);
    if (!error.empty()) {
        // The job did not reach the printer: the user is told and the
        // dialog stays open with the choices as they were.
        VqAVAlertNote(error.c_str());
        return false;
    }
    return true;
}

bool CVqPrintDlgModel::ChoosePrintFile()
{
    std::string path = mDoc.GetPathName();
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot counts as an extension only after the last slash: "/a/doc.pdf" suggests "/a/doc
    // (printed).pdf", while "/a.b/doc" keeps its folder name whole.
    path = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path) +
           " (printed).pdf";
    // The chooser gets the suggestion and writes the user's choice into the same string. mFilePath
    // changes only after every check has passed.
    if (!mFileChooser || !mFileChooser(path) || path.empty())
        return false;
    if (!mDoc.GetPathName().empty() && SameFile(path, mDoc.GetPathName())) {
        VqAVAlertNote("The document cannot be printed into its own file. Choose another name.");
        return false;
    }
    mFilePath = path;
    return true;
}

// Draws the preview and fills the label texts beside it. The labels are cleared first, so that
// each early return leaves empty ones rather than those of the page shown before.
void CVqPrintDlgModel::DrawPreview(cairo_t* cr, const AVDevRect& frameIn)
{
    cairo_save(cr);
    cairo_rectangle(cr, frameIn.left, frameIn.top, frameIn.right - frameIn.left, frameIn.bottom - frameIn.top);
    cairo_set_source_rgb(cr, kGround, kGround, kGround);
    cairo_fill(cr);
    cairo_restore(cr);
    mPrintableWidth.clear();
    mPrintableHeight.clear();
    mPaperText.clear();
    mDocumentSize.clear();
    mZoom.clear();
    // Paper by page size follows the page the preview moved to.
    if (mOptions.usePdfPageSize)
        UpdatePaper();
    SheetGeometry g;
    if (!Geometry(g)) {
        mPaperText = "no printer";
        return;
    }
    const AVDevRect frame{frameIn.left + 2, frameIn.top + 2, frameIn.right - 2, frameIn.bottom - 2};
    const double resX = g.PrintableWidth();
    const double resY = g.PrintableHeight();
    const double aspect = resX / resY;
    // The printable area's labels.
    const double widthMm = resX / printjob::kPointsPerMm;
    const double heightMm = resY / printjob::kPointsPerMm;
    const double per = mUnits == kInches ? kMmPerInch : mUnits == kCentimetres ? 10.0
                       : mUnits == kPoints ? kMmPerInch / kPointsPerInch : 1.0;
    mPrintableWidth = Printf("%.2f", widthMm / per);
    mPrintableHeight = Printf("%.2f", heightMm / per);
    mPaperText = mHasPaper ? Size(mPaper.widthMm, mPaper.heightMm) : std::string(" unknown format");

    const ASInt32 fw = frame.right - frame.left;
    const ASInt32 fh = frame.bottom - frame.top;
    if (fw <= 0 || fh <= 0)
        return;
    const AVDevRect sheet = printjob::FitCentred(frame, static_cast<float>(aspect));
    const ASInt32 sw = sheet.right - sheet.left;
    const ASInt32 sh = sheet.bottom - sheet.top;
    if (sw <= 0 || sh <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, sheet.left, sheet.top, sw, sh);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_restore(cr);
    // One factor serves both directions because the sheet keeps the printable area's proportions:
    // 600 points across 200 pixels give 3, and drawing is scaled by a third.
    const double scale = resX / sw;  // printer points per preview pixel

    // The sheet the job prints the previewed page on, drawn as the job draws
    // it and scaled down onto the preview's sheet.
    const JobPlan plan = PlanJob();
    const auto at = std::find(plan.pages.begin(), plan.pages.end(), PreviewPage());
    if (at == plan.pages.end())
        return;
    const std::size_t perSheet = PagesPerSheet(plan);
    const auto index = static_cast<std::size_t>(at - plan.pages.begin());
    // Goes back to the first page of the sheet: index 6 at four per sheet gives 6 - 2 = 4.
    // Starting at the page itself would group the pages differently from the job.
    const std::vector<PrintSheet> sheets = PlaceSheets(plan, index - index % perSheet, 1);
    if (sheets.empty())
        return;
    cairo_save(cr);
    cairo_rectangle(cr, sheet.left, sheet.top, sw, sh);
    // The clip is set while coordinates are still those of the frame; after the move and scale
    // below, the same numbers would mark another area.
    cairo_clip(cr);
    cairo_translate(cr, sheet.left, sheet.top);
    cairo_scale(cr, 1 / scale, 1 / scale);
    // The reason for a failure is not asked for: the preview then shows as much of the sheet as
    // was drawn.
    DrawSheet(sheets.front(), cr, nullptr);
    cairo_restore(cr);
    if (perSheet == 1) {
        const PagePlacement& p = sheets.front().pages.front();
        double w = 0, h = 0;
        ASInt32 rotate = 0;
        PageSize(p.page, w, h, rotate);
        if (w > 0) {
            mDocumentSize = Size(w / kPointsPerInch * kMmPerInch, h / kPointsPerInch * kMmPerInch);
            // For a turned page its width runs along the rectangle's height. A page 612 points
            // wide placed over 306 points gives 50%; the half added below rounds to the nearest
            // percent.
            const double placed = p.turn ? p.rect.bottom - p.rect.top : p.rect.right - p.rect.left;
            mZoom = std::to_string(static_cast<int>(placed / w * 100 + 0.5)) + "%";
        }
    }
}
