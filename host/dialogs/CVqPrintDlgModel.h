#pragma once
// The logic of the Print dialog, without windows: the printers and their
// state, the page range, the page handling choices (scaling or pages per
// sheet, copies and collation, auto-rotation, paper by page size), what is
// printed of the annotations, the preview of one sheet with its labels, and
// printing on OK. The dialog's window shows and collects these values.
//
// Printer settings a job needs (the paper) go with the job alone: nothing
// here changes a printer's defaults, which every program shares. The list
// always ends with "Print to File", which writes the sheets as a PDF file
// (PostScript when the chosen name ends in ".ps"), so a machine without a
// printer still previews and prints.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "host/dialogs/CVqPrintJob.h"
#include "platform/print/VqPrinters.h"

class CVqAVDoc;
class CPageRangeList;

class CVqPrintDlgModel {
public:
    // Radio buttons of the page range.
    enum RangeChoice : ASInt32 { kRangeAll = 0, kRangeCurrent = 1, kRangePages = 2 };
    // Units of the size labels.
    enum Units : ASInt32 { kInches = 0, kCentimetres = 1, kMillimetres = 2, kPoints = 3 };

    // The last entry of the printer list.
    static constexpr const char* kFilePrinterName = "Print to File";

    // Asks the user for the file a "Print to File" job writes (path holds
    // a suggestion); false when the user cancelled.
    using FileChooser = std::function<bool(std::string& path)>;

    // Makes a print device for a printer with the job's options; tests
    // hand in devices of their own.
    using DeviceFactory = std::function<std::unique_ptr<vq::print::PrintDevice>(
        const std::string& printer, const vq::print::JobOptions& options)>;

    // The model of the active document's dialog; units from the preference
    // "kPrefAppDefaultUnits" (inches when it cannot be read).
    CVqPrintDlgModel(CVqAVDoc& doc, vq::print::PrinterSystem& printers);

    // Fills the printer list (the reverse of the system's order) and chooses
    // the default printer.
    void Initialise();

    // ---- printer
    const std::vector<vq::print::PrinterInfo>& Printers() const { return mPrinters; }
    bool HasPrinter() const { return mChosen >= 0; }
    bool FilePrinterChosen() const { return mChosen >= 0 && mChosen == mFilePrinter; }
    ASInt32 ChosenPrinter() const { return mChosen; }
    void ChoosePrinter(ASInt32 index);
    // The status and driver labels; both empty without a printer.
    const std::string& StatusText() const { return mStatus; }
    const std::string& DriverText() const { return mDriver; }
    // The status text of a printer's status bits.
    static std::string StatusOf(unsigned status);
    // "Please select a printer" without one.
    void ShowPrinterProperties();

    // ---- page range
    ASInt32 RangeChoice() const { return mRangeChoice; }
    void SetRangeChoice(ASInt32 choice) { mRangeChoice = choice; }
    bool PagesEditEnabled() const { return mRangeChoice == kRangePages; }
    void SetRangeText(const std::string& text) { mRangeText = text; }
    const std::string& RangeText() const { return mRangeText; }
    // The range controls (All, Current page, Pages, the pages edit, Subset,
    // Reverse) are disabled while only pages with markups print.
    bool RangeControlsEnabled() const { return !OnlyMarkedEnabled() || !mOptions.onlyMarkedPages; }

    // ---- page handling
    PrintOptions& Options() { return mOptions; }
    const PrintOptions& Options() const { return mOptions; }
    // The scaling radio (false) or the pages-per-sheet radio (true) and the
    // pages-per-sheet choice 0 to 4 (2, 4, 6, 9, 16 pages).
    void SetLayout(bool multiple, ASInt32 pagesPerSheetIndex);
    bool MultiplePages() const { return mMultiple; }
    static void ColumnsAndRows(ASInt32 pagesPerSheetIndex, ASInt32& columns, ASInt32& rows);
    // The copies box's text changed: the text the box must show instead
    // (empty when it stays), with copies between 1 and 100.
    std::string OnCopiesText(const std::string& text);
    bool CollateEnabled() const { return mOptions.copies > 1; }
    // The Print choice 0 to 2; "Only print pages with markups" counts only
    // when it is not 0.
    void SetPrintWhat(ASInt32 choice) { mOptions.printWhat = choice; }
    bool OnlyMarkedEnabled() const { return mOptions.printWhat != PrintOptions::kDocument; }
    void SetOnlyMarkedPages(bool on) { mOptions.onlyMarkedPages = on; }
    // Paper by page size: the printer's paper nearest to the previewed page
    // is used for the preview and the labels (a job picks it per sheet).
    void SetUsePdfPageSize(bool on);

    // ---- preview
    // The preview shows the sheet the job prints the previewed page on, as
    // the job draws it. With one page per sheet it moves among the pages the
    // job prints (document order) and the page box shows the page's number
    // in the document; with several it moves from sheet to sheet as they
    // print, and the page box counts the job's sheets ("2/3"), which is
    // also what a number typed there means.
    // The previewed page: the one asked for when it prints, else the next
    // one that does, else the last one before it.
    ASInt32 PreviewPage() const;
    ASInt32 PageCount() const { return mPageCount; }
    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    bool CanGoBack() const;
    bool CanGoForward() const;
    std::string PageBoxText() const;
    // A page (or sheet) typed in the page box ("7" or "7/20"); false (after
    // the alert "Invalid page number") outside the document (or the job).
    bool GoToTypedPage(const std::string& text);
    // Draws the preview of one sheet into frame (window pixels) and updates
    // the labels; grey alone without a printer, a blank sheet when no page
    // prints.
    void DrawPreview(cairo_t* cr, const AVDevRect& frame);
    bool PreviewEnabled() const { return HasPrinter(); }
    const std::string& PrintableWidthText() const { return mPrintableWidth; }
    const std::string& PrintableHeightText() const { return mPrintableHeight; }
    const std::string& PaperText() const { return mPaperText; }
    const std::string& DocumentSizeText() const { return mDocumentSize; }
    const std::string& ZoomText() const { return mZoom; }
    std::string UnitsText() const;
    ASInt32 GetUnits() const { return mUnits; }

    // ---- printing
    bool OkEnabled() const { return HasPrinter(); }
    // Prints the choices; false keeps the dialog open: a page range the
    // parser refused (focusPages is set) or a job that failed, both told
    // to the user in an alert.
    bool DoPrint(bool* focusPages = nullptr);
    void SetDeviceFactory(DeviceFactory factory) { mFactory = std::move(factory); }
    void SetFileChooser(FileChooser chooser) { mFileChooser = std::move(chooser); }

    // ---- parts of a job, open to tests
    // The sheet's printable area of the chosen printer and paper; false
    // without a printer.
    bool Geometry(SheetGeometry& out) const;
    // The geometry of a sheet whose first page is page (paper by page size).
    SheetGeometry GeometryForPage(ASInt32 page) const;
    bool PassesMarkupFilter(ASInt32 page) const;
    static bool PageHasMarkups(PDPage page);
    static bool PageHasStamps(PDPage page);
    // A page's placement in a cell of the printer's sheet; at its own size
    // it stands on the whole sheet of its paper, whatever the cell.
    PagePlacement PlacePageInCell(const AVDevRect& cell, ASInt32 page, printjob::PageScale scale) const;
    // How the choices scale pages on sheets of perSheet pages: "None" keeps
    // a page's size only alone on a sheet chosen by the scaling radio; pages
    // that share a sheet are fitted to their cells.
    printjob::PageScale ScaleFor(std::size_t perSheet) const;
    ASInt32 GetPrintRotation(ASInt32 page, ASInt32 turn) const;
    // What a job of the choices prints: the current page alone on a whole
    // sheet, or the pages of the range (every page, or those typed) of the
    // subset that pass the markup filter, in print order.
    struct JobPlan {
        std::vector<ASInt32> pages;
        bool currentPage = false;
        // The range parser's message for a typed range it refused: nothing
        // prints.
        std::string rangeError;
    };
    JobPlan PlanJob() const;
    // The sheets of the plan's pages from first (a sheet's first page), at
    // most count sheets, placed on the printer's sheet.
    std::vector<PrintSheet> PlaceSheets(const JobPlan& plan, std::size_t first = 0,
                                        std::size_t count = static_cast<std::size_t>(-1)) const;
    // The annotation subtypes the Print choice puts on paper over the page,
    // the entry for "no subtype" among them; empty for every kind.
    std::vector<ASAtom> PrintedSubtypes() const;
    // Runs the plan's job; empty when it was handed over, else the reason.
    std::string Print(const JobPlan& plan);
    // The job's name: the document's file name.
    std::string JobName() const;

private:
    void UpdatePrinterStatus(bool selectDefault);
    // Asks for the file of a "Print to File" job; false when there is none.
    bool ChoosePrintFile();
    void UpdatePaper();
    std::string RunSheets(const std::vector<PrintSheet>& sheets, const std::string& jobName,
                          const std::vector<ASInt32>& order);
    // Draws a sheet's pages as the job does, on a context in the printer's
    // points; false with the reason when a page could not be drawn.
    bool DrawSheet(const PrintSheet& sheet, cairo_t* cr, std::string* why) const;
    // Pages on each sheet of the plan's job.
    std::size_t PagesPerSheet(const JobPlan& plan) const;
    // Where the preview can stand: with one page per sheet, the pages the
    // job prints in document order; with several, the first page of each
    // sheet the job prints, in print order. at is where it stands.
    struct PreviewStops {
        bool bySheet = false;
        std::vector<ASInt32> pages;
        std::size_t at = 0;
    };
    PreviewStops Stops() const;
    std::unique_ptr<vq::print::PrintDevice> MakeDevice(const vq::print::JobOptions& options);
    void PageSize(ASInt32 page, double& w, double& h, ASInt32& rotate) const;
    const vq::print::PaperInfo* NearestPaper(ASInt32 page) const;
    std::string Size(double a, double b) const;

    CVqAVDoc& mDoc;
    vq::print::PrinterSystem& mSystem;
    DeviceFactory mFactory;
    FileChooser mFileChooser;
    std::string mFilePath;  // the file of the "Print to File" job under way
    PDDoc mPDDoc = nullptr;
    ASInt32 mPreviewPage = 0;
    ASInt32 mPageCount = 0;
    ASInt32 mViewRotation = 0;
    ASInt32 mCurrentPage = 0;
    PrintOptions mOptions;
    bool mMultiple = false;
    ASInt32 mUnits = kInches;
    ASInt32 mRangeChoice = kRangeAll;
    std::string mRangeText;

    std::vector<vq::print::PrinterInfo> mPrinters;
    ASInt32 mChosen = -1;
    ASInt32 mFilePrinter = -1;
    std::string mStatus;
    std::string mDriver;
    std::vector<vq::print::PaperInfo> mPapers;
    vq::print::PaperInfo mPaper;  // the paper of the preview and the labels
    bool mHasPaper = false;

    std::string mPrintableWidth, mPrintableHeight, mPaperText, mDocumentSize, mZoom;
};
