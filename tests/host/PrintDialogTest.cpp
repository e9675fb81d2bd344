// The print dialog's logic over real documents: printers, choices and their
// corrections, the preview, failures that keep the dialog open, and real
// jobs written through the renderer and read back with poppler.

#include "host/dialogs/CVqPrintDlgModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/viewer/CVqAVAlert.h"
#include "tests/host/PageViewSupport.h"
#include "tests/host/PrintSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"

namespace hosttest {
namespace {

using vq::print::PrinterInfo;

// Pages of A4 filled with a colour each, a black bar at the top left, and
// on the first page a white square annotation with its appearance.
std::string ColouredPdf(int count, bool annotation = true)
{
    // Each entry is the operand list of a PDF rg operator. The index wraps at six, so a seventh
    // page would be red again.
    static const char* kColours[] = {"1 0 0", "0 1 0", "0 0 1", "1 1 0", "0 1 1", "1 0 1"};
    vqtest::PdfBuilder b;
    std::string kids;
    // Page objects are numbered 10, 20, 30 and so on. The step of ten leaves n + 1 for the
    // contents, n + 2 for the annotation and n + 3 for its appearance without touching the
    // neighbours, while 1 and 2 stay with the catalogue and the page tree.
    for (int i = 0; i < count; ++i)
        kids += std::to_string(10 + 10 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    for (int i = 0; i < count; ++i) {
        const int n = 10 + 10 * i;
        const bool annotated = annotation && i == 0;
        b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(n + 1) +
                        " 0 R" + (annotated ? " /Annots [" + std::to_string(n + 2) + " 0 R]" : std::string()) + " >>");
        // The first rectangle covers the whole MediaBox. The bar sits off centre, so a page that
        // comes out mirrored, turned or shifted differs from the source and not just one with a
        // wrong colour.
        b.Stream(n + 1, "", std::string(kColours[i % 6]) + " rg 0 0 595 842 re f 0 0 0 rg 40 700 200 100 re f");
        if (annotated) {
            // Flag value 4 is the Print bit, without which the annotation would stay off paper.
            // The 20 by 20 form has to be enlarged ten times to fill the 200-point Rect.
            b.Object(n + 2, "<< /Type /Annot /Subtype /Square /Rect [300 100 500 300] /F 4 /AP << /N " +
                                std::to_string(n + 3) + " 0 R >> >>");
            b.Stream(n + 3, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "1 1 1 rg 0 0 20 20 re f");
        }
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}


// Joins the messages in order, each closed by a bar, so that one string comparison checks their
// number, order and wording. An empty result means that no alert was raised.
std::string Alerts(const FakeUi& ui)
{
    std::string out;
    for (const auto& a : ui.alertRequests)
        out += a.message + "|";
    return out;
}

// Runs the model against faked printers and a faked renderer. A job ends in a StepDevice, whose
// log of steps the tests read after DoPrint returns.
class PrintDialogTest : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        // The system's order is A to D and the default is C. The model lists them in reverse,
        // which puts C at index 1. B and D have no driver name, for the case where the model must
        // show a substitute.
        printers.printers = {{"A", "Alpha driver", 0}, {"B", "", 0}, {"C", "Gamma", 0}, {"D", "", 0}};
        printers.defaultName = "C";
        for (const char* name : {"A", "B", "C", "D"})
            printers.papers[name] = {FakePrinters::A4(), FakePrinters::Letter()};
    }
    // Opens a document and builds an initialised model on it. When bytes are given they are the
    // document and the page count is ignored; otherwise a plain A4 document of that many pages is
    // made. The returned reference lasts until the next call, which replaces the model, so a test
    // that loops over cases must fetch it anew.
    CVqPrintDlgModel& Model(int pages = 5, const std::string& bytes = "")
    {
        OpenView(bytes.empty() ? UniformPdf(pages, 595, 842) : bytes, "print.pdf");
        model = std::make_unique<CVqPrintDlgModel>(*doc, printers);
        model->Initialise();
        // Runs when a job asks for its device, not when it is set here. A test can therefore
        // change the failing steps between two DoPrint calls on the same model.
        model->SetDeviceFactory([this](const std::string& printer, const vq::print::JobOptions& options) {
            printed.push_back(printer);
            jobOptions = options;
            // The fixture keeps the StepDevice and hands the job only a DeviceRef to it, so the
            // log can still be read when the job has dropped its device. The next job replaces it,
            // so a log covers a single job.
            held = std::make_unique<StepDevice>(failing);
            device = held.get();
            return std::make_unique<DeviceRef>(*held);
        });
        return *model;
    }

    // Declared before the model, which is built on it. Members are destroyed in reverse order, so
    // the model goes first.
    FakePrinters printers;
    std::unique_ptr<CVqPrintDlgModel> model;
    // Names of the steps the next device refuses, spelled as the log and the alert spell them:
    // "start", "page", "end page" or "end".
    std::vector<std::string> failing;
    // One printer name for each device made. It stays empty while no job has got as far as a
    // device.
    std::vector<std::string> printed;
    // The options of the latest job that asked for a device.
    vq::print::JobOptions jobOptions;
    std::unique_ptr<StepDevice> held;
    // Points into held and is renewed with it. It is null until a first job asks for a device, so
    // read it only after a DoPrint that got that far.
    StepDevice* device = nullptr;
};

TEST_F(PrintDialogTest, PrinterListDefaultAndStatus)
{
    CVqPrintDlgModel& m = Model();
    std::vector<std::string> names;
    for (const PrinterInfo& p : m.Printers())
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"D", "C", "B", "A", "Print to File"}))
        << "the reverse of the system's order, then the file";
    // Reversed, the list is D, C, B, A and then the file, so the default C is found at index 1.
    EXPECT_EQ(m.ChosenPrinter(), 1) << "the default printer";
    EXPECT_EQ(m.StatusText(), "Ready");
    EXPECT_EQ(m.DriverText(), "Gamma");
    // Index 2 is B, whose driver name is empty.
    m.ChoosePrinter(2);
    EXPECT_EQ(m.DriverText(), "Unknown");

    using namespace vq::print;
    struct Case {
        unsigned bits;
        const char* text;
    };
    // The pairs of bits fix which state wins when several are set: offline over paused, error over
    // busy, and not available over busy. No bits at all reads as ready.
    for (const Case& c : {Case{0, "Ready"}, Case{kPrinterPaused | kPrinterOffline, "The printer is offline."},
                          Case{kPrinterBusy | kPrinterError, "The printer is in an error state."},
                          Case{kPrinterPrinting, "The printer is printing."},
                          Case{kPrinterNotAvailable | kPrinterBusy, "The printer is not available for printing."}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CVqPrintDlgModel::StatusOf(c.bits), c.text);
    }
}

TEST_F(PrintDialogTest, WithoutAPrinterTheFileIsThePrinterAndThePreviewDraws)
{
    // The list is emptied before Model(), which initialises the model from it. What remains is the
    // entry for printing to a file.
    printers.printers.clear();
    printers.defaultName.clear();
    CVqPrintDlgModel& m = Model();
    ASSERT_EQ(m.Printers().size(), 1u);
    EXPECT_EQ(m.Printers()[0].name, "Print to File");
    EXPECT_TRUE(m.FilePrinterChosen());
    EXPECT_TRUE(m.OkEnabled());
    EXPECT_TRUE(m.PreviewEnabled());
    EXPECT_EQ(m.StatusText(), "Ready");
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 200);
    cairo_t* cr = cairo_create(s);
    // Emptied just before drawing, so that the count below holds only what this DrawPreview
    // rendered.
    FakeRenderer::Get().log.clear();
    m.DrawPreview(cr, {0, 0, 200, 200});
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    EXPECT_EQ(m.PaperText(), "8.3 x 11.7") << "A4, printable to the edge";
    EXPECT_EQ(m.PrintableWidthText(), "8.27");
    EXPECT_GT(FakeRenderer::Get().Count("render"), 0) << "the sheet is drawn";
    // Without a file chosen nothing prints, and a cancelled choice is no error.
    EXPECT_FALSE(m.DoPrint());
    // A chooser that returns false stands for a cancelled file dialog. DoPrint then fails too, but
    // quietly: there is no alert and no device was asked for.
    m.SetFileChooser([](std::string&) { return false; });
    EXPECT_FALSE(m.DoPrint());
    EXPECT_EQ(Alerts(ui), "");
    EXPECT_TRUE(printed.empty());
}

TEST_F(PrintDialogTest, CopiesLayoutAndTheRangeControls)
{
    CVqPrintDlgModel& m = Model();
    struct Copies {
        const char* text;
        const char* shown;  // "" when the box keeps the text
        ASInt32 copies;
        bool collate;
    };
    // OnCopiesText returns the text that should replace what was typed, or an empty string if the
    // box can stay as it is. The stored number is held within 1 to 100, so "0" gives 1 and "250"
    // gives 100, while "05" only loses its zero. Empty text counts as one copy. Collating makes
    // sense from two copies on.
    for (const Copies& c : {Copies{"0", "1", 1, false}, Copies{"250", "100", 100, true}, Copies{"05", "5", 5, true},
                            Copies{"2", "", 2, true}, Copies{"1", "", 1, false}, Copies{"", "1", 1, false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(m.OnCopiesText(c.text), c.shown);
        EXPECT_EQ(m.Options().copies, c.copies);
        EXPECT_EQ(m.CollateEnabled(), c.collate);
    }

    struct Grid {
        ASInt32 index, columns, rows;
    };
    // The layout index picks a fixed grid and is not a page count: 0 to 4 stand for 2, 4, 6, 9 and
    // 16 pages per sheet.
    for (const Grid& g : {Grid{0, 2, 1}, Grid{1, 2, 2}, Grid{2, 3, 2}, Grid{3, 3, 3}, Grid{4, 4, 4}}) {
        SCOPED_TRACE(g.index);
        m.SetLayout(true, g.index);
        EXPECT_EQ(m.Options().columns, g.columns);
        EXPECT_EQ(m.Options().rows, g.rows);
    }
    // With the first argument false the index has no effect. Index 3 would otherwise give the
    // three by three grid.
    m.SetLayout(false, 3);
    EXPECT_EQ(m.Options().columns * m.Options().rows, 1) << "the scaling radio prints one page per sheet";

    EXPECT_FALSE(m.OnlyMarkedEnabled());
    // Set while the box is still disabled. The setting is remembered but does not lock the range
    // until markups are chosen two lines on.
    m.SetOnlyMarkedPages(true);
    EXPECT_TRUE(m.RangeControlsEnabled()) << "the check box counts only with markups chosen";
    m.SetPrintWhat(PrintOptions::kDocumentAndMarkups);
    EXPECT_TRUE(m.OnlyMarkedEnabled());
    // Printing only the marked pages takes the place of a range, so the range controls go off
    // together.
    EXPECT_FALSE(m.RangeControlsEnabled());
    m.SetOnlyMarkedPages(false);
    EXPECT_TRUE(m.RangeControlsEnabled());
    // The edit field for page numbers follows the range choice and is open for the choice of
    // pages.
    m.SetRangeChoice(CVqPrintDlgModel::kRangePages);
    EXPECT_TRUE(m.PagesEditEnabled());
}

TEST_F(PrintDialogTest, PageBoxAndPreview)
{
    CVqPrintDlgModel& m = Model(20);
    EXPECT_EQ(m.PageBoxText(), "1/20");
    // The box shows "page/count", and such a text can be typed back: the number before the slash
    // is read. Typed numbers start at one while PreviewPage starts at zero, so 7 becomes 6.
    EXPECT_TRUE(m.GoToTypedPage("7/20"));
    EXPECT_EQ(m.PreviewPage(), 6);
    // No number before the slash, a number below the first page, one beyond the last, and empty
    // text. Each is refused with an alert of its own and leaves the preview on page 7.
    for (const char* bad : {"/5", "0", "21", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(m.GoToTypedPage(bad));
        EXPECT_EQ(m.PreviewPage(), 6);
    }
    EXPECT_EQ(Alerts(ui), "Invalid page number|Invalid page number|Invalid page number|Invalid page number|");
    m.LastPage();
    EXPECT_FALSE(m.CanGoForward());
    m.FirstPage();
    EXPECT_FALSE(m.CanGoBack());

    // With reverse pages and two per sheet, twenty pages print as (20, 19),
    // (18, 17) ... (6, 5): the preview of page 5 shows 6 and then 5.
    ASSERT_TRUE(m.GoToTypedPage("5"));
    // Reverse and the layout are set only after page 5 has been typed, because with several pages
    // per sheet a typed number means a sheet.
    m.Options().reverse = true;
    m.SetLayout(true, 0);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 300);
    cairo_t* cr = cairo_create(s);
    FakeRenderer::Get().log.clear();
    m.DrawPreview(cr, {0, 0, 300, 300});
    std::vector<std::string> renders;
    // Keeps the entries that begin with "render" and cuts them to eight characters, which is the
    // word, a space and one digit. That is enough here because the expected indices are 5 and 4; a
    // page index of two digits would be cut short.
    for (const auto& l : FakeRenderer::Get().log)
        if (l.rfind("render", 0) == 0)
            renders.push_back(l.substr(0, 8));
    EXPECT_EQ(renders, (std::vector<std::string>{"render 5", "render 4"}))
        << "the sheet the job prints page 5 on, zero-based";
    // A4 is 210 by 297 mm; divided by 25.4 that is 8.27 by 11.69 inches. The printable size is
    // shown with two decimals and the paper size with one.
    EXPECT_EQ(m.PrintableWidthText(), "8.27");
    EXPECT_EQ(m.PrintableHeightText(), "11.69");
    EXPECT_EQ(m.PaperText(), "8.3 x 11.7");
    EXPECT_EQ(m.DocumentSizeText(), "") << "several pages per sheet show no page size";

    // Back to one page per sheet, where a page size can be given again: 595 by 842 points divided
    // by 72 is 8.3 by 11.7 inches.
    m.SetLayout(false, 0);
    m.DrawPreview(cr, {0, 0, 300, 300});
    EXPECT_EQ(m.DocumentSizeText(), "8.3 x 11.7");
    EXPECT_EQ(m.ZoomText(), "100%");
    EXPECT_EQ(m.UnitsText(), "Units: Inches");
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// The preview draws the sheet the job prints the previewed page on, with
// the job's range, subset and pages per sheet, and moves among the pages
// the job prints.
TEST_F(PrintDialogTest, ThePreviewShowsTheJobsSheetOfThePreviewedPage)
{
    // One print setup, what the preview must draw for it at once, and what it must draw after one
    // step forward.
    struct Case {
        const char* name;
        ASInt32 range;
        const char* rangeText;
        ASInt32 subset;
        bool twoUp;
        const char* typed;  // a page typed in the page box first, or ""
        std::vector<std::string> renders;  // zero-based
        // The page box text after the first drawing. It counts document pages with one page per
        // sheet and sheets with several.
        const char* box;
        bool back, forward;
        std::vector<std::string> nextRenders;  // after Next, when it can go on
    };
    // In the first case pages 2 to 5 cut to the even ones leave 2 and 4, so the preview opens on
    // index 1, cannot go back, and steps to index 3. In the second, the typed 2 is the second
    // sheet, which holds indices 2 and 3. In the last, the range follows the view, which stands on
    // page 1, so typing 5 does not move the preview away from index 0, and two per sheet leaves
    // that page alone.
    const Case cases[] = {
        {"the even pages of a range", CVqPrintDlgModel::kRangePages, "2-5", PrintOptions::kEvenPages, false, "",
         {"render 1"}, "2/6", false, true, {"render 3"}},
        {"sheets of two as they print", CVqPrintDlgModel::kRangeAll, "", PrintOptions::kAllPages, true, "2",
         {"render 2", "render 3"}, "2/3", true, true, {"render 4", "render 5"}},
        {"a refused range prints nothing", CVqPrintDlgModel::kRangePages, "1-3,,7", PrintOptions::kAllPages, false,
         "", {}, "1/6", false, false, {}},
        {"the current page alone on its sheet", CVqPrintDlgModel::kRangeCurrent, "", PrintOptions::kAllPages, true,
         "5", {"render 0"}, "1/6", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document and model for each case, so that no setting or preview position carries
        // over from the case before.
        CVqPrintDlgModel& m = Model(6);
        m.SetRangeChoice(c.range);
        m.SetRangeText(c.rangeText);
        m.Options().subset = c.subset;
        // The range, subset and layout come before the typed page, since they decide whether the
        // number is a page or a sheet.
        m.SetLayout(c.twoUp, 0);
        if (*c.typed) {
            ASSERT_TRUE(m.GoToTypedPage(c.typed));
        }
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 300);
        cairo_t* cr = cairo_create(s);
        // Draws once and returns the pages that drawing rendered. The log is emptied first, so a
        // second call does not repeat the pages of the first.
        auto renders = [&] {
            FakeRenderer::Get().log.clear();
            m.DrawPreview(cr, {0, 0, 300, 300});
            std::vector<std::string> out;
            for (const auto& l : FakeRenderer::Get().log)
                if (l.rfind("render", 0) == 0)
                    out.push_back(l.substr(0, 8));
            return out;
        };
        EXPECT_EQ(renders(), c.renders);
        EXPECT_EQ(m.PageBoxText(), c.box);
        EXPECT_EQ(m.CanGoBack(), c.back);
        EXPECT_EQ(m.CanGoForward(), c.forward);
        if (c.forward) {
            m.NextPage();
            EXPECT_EQ(renders(), c.nextRenders);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        // Closes this case's document, as the next turn of the loop opens its own.
        EXPECT_TRUE(vq::hft::VqAVDocClose(doc->Handle()));
    }
}

// With several pages per sheet the preview counts the sheets the job
// prints and steps from one to the next, each showing its own pages; the
// job prints as many sheets as the page box counts.
TEST_F(PrintDialogTest, SeveralPagesPerSheetThePreviewStepsThroughTheJobsSheets)
{
    struct Case {
        const char* name;
        int pages;
        ASInt32 perSheetIndex;  // 0: 2, 1: 4, 4: 16 pages per sheet
        const char* range;      // "" for all pages
        ASInt32 subset;
        bool reverse;
        std::vector<std::vector<int>> sheets;  // zero-based pages of each
    };
    // Pages are filtered, ordered and then cut into groups, and the last group may be short. Odd
    // pages of nine are indices 0, 2, 4, 6 and 8, which make {0, 2}, {4, 6} and {8}. Reversing
    // comes before the grouping: five pages give {4, 3}, {2, 1} and {0}, so the short sheet holds
    // the first page.
    const Case cases[] = {
        {"two pages on one sheet", 2, 0, "", PrintOptions::kAllPages, false, {{0, 1}}},
        {"five pages, the last alone", 5, 0, "", PrintOptions::kAllPages, false, {{0, 1}, {2, 3}, {4}}},
        {"a range four to a sheet", 6, 1, "2-6", PrintOptions::kAllPages, false, {{1, 2, 3, 4}, {5}}},
        {"odd pages two to a sheet", 9, 0, "", PrintOptions::kOddPages, false, {{0, 2}, {4, 6}, {8}}},
        {"reversed, as they print", 5, 0, "", PrintOptions::kAllPages, true, {{4, 3}, {2, 1}, {0}}},
        {"sixteen to a sheet", 20, 4, "1-17", PrintOptions::kAllPages, false,
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {16}}},
    };
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 300);
    cairo_t* cr = cairo_create(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVqPrintDlgModel& m = Model(c.pages);
        // An empty range text selects all pages; otherwise the text is used as a range of pages.
        m.SetRangeChoice(*c.range ? CVqPrintDlgModel::kRangePages : CVqPrintDlgModel::kRangeAll);
        m.SetRangeText(c.range);
        m.Options().subset = c.subset;
        m.Options().reverse = c.reverse;
        m.SetLayout(true, c.perSheetIndex);
        const std::string count = std::to_string(c.sheets.size());
        // Reads the whole number after "render ", because the case with sixteen pages per sheet
        // reaches index 16. The order is kept, as it is part of what is compared.
        auto rendered = [&] {
            FakeRenderer::Get().log.clear();
            m.DrawPreview(cr, {0, 0, 300, 300});
            std::vector<int> out;
            for (const auto& l : FakeRenderer::Get().log)
                if (l.rfind("render ", 0) == 0)
                    out.push_back(std::stoi(l.substr(7)));
            return out;
        };
        // Needed for the reversed case, where page 1 of the document lies on the last sheet and
        // not on the first.
        m.FirstPage();
        for (std::size_t i = 0; i < c.sheets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(m.PageBoxText(), std::to_string(i + 1) + "/" + count);
            EXPECT_EQ(rendered(), c.sheets[i]);
            EXPECT_EQ(m.CanGoBack(), i > 0);
            EXPECT_EQ(m.CanGoForward(), i + 1 < c.sheets.size());
            // Also called on the last sheet, where going forward is not possible. The step must
            // then have no effect, which the check after the loop relies on.
            m.NextPage();
        }
        EXPECT_EQ(m.PageBoxText(), count + "/" + count) << "no step beyond the last sheet";
        m.PreviousPage();
        // With a single sheet there is none before it to compare with.
        if (c.sheets.size() > 1) {
            EXPECT_EQ(rendered(), c.sheets[c.sheets.size() - 2]);
        }
        // A number typed in the page box is a sheet's.
        ASSERT_TRUE(m.GoToTypedPage(count));
        EXPECT_EQ(rendered(), c.sheets.back());
        // One more than the last sheet is refused, and the box keeps the sheet it showed.
        EXPECT_FALSE(m.GoToTypedPage(std::to_string(c.sheets.size() + 1)));
        EXPECT_EQ(m.PageBoxText(), count + "/" + count);

        ASSERT_TRUE(m.DoPrint());
        // Only entries that begin with "page " are counted, one for each sheet started. An "end
        // page" entry contains the word but does not begin with it.
        EXPECT_EQ(std::count_if(device->log.begin(), device->log.end(),
                                [](const std::string& l) { return l.rfind("page ", 0) == 0; }),
                  static_cast<long>(c.sheets.size()))
            << "the job prints the sheets the preview counts";
        EXPECT_TRUE(vq::hft::VqAVDocClose(doc->Handle()));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST_F(PrintDialogTest, AFailingJobKeepsTheDialogOpen)
{
    CVqPrintDlgModel& m = Model(3);
    // The four steps at which a device can refuse, in the order in which a job reaches them. The
    // alert names the step, and the job must end with an abort wherever it stopped, even when it
    // was the start that failed.
    for (const char* step : {"start", "page", "end page", "end"}) {
        SCOPED_TRACE(step);
        ui.alertRequests.clear();
        // Set before DoPrint, because the factory passes the list on when the job makes its
        // device.
        failing = {step};
        EXPECT_FALSE(m.DoPrint());
        EXPECT_EQ(Alerts(ui), std::string("The printer refused: ") + step + ".|");
        EXPECT_EQ(device->log.back(), "abort");
    }
    failing.clear();
    ui.alertRequests.clear();
    // The renderer counts pages from zero, so failing on 1 is reported to the user as page 2.
    FakeRenderer::Get().failing = {1};
    EXPECT_FALSE(m.DoPrint()) << "a page the renderer cannot draw fails the job";
    // Compares only the beginning of the message, so its further wording is left open.
    EXPECT_EQ(Alerts(ui).rfind("Page 2 could not be drawn", 0), 0u) << Alerts(ui);
    EXPECT_EQ(device->log.back(), "abort");

    FakeRenderer::Get().failing.clear();
    ui.alertRequests.clear();
    m.SetRangeChoice(CVqPrintDlgModel::kRangePages);
    // The empty item between the two commas makes the range invalid.
    m.SetRangeText("1-3,,7");
    bool focus = false;
    // The flag passed in comes back true when the fault lies in the range text, so that the dialog
    // can put the cursor there.
    EXPECT_FALSE(m.DoPrint(&focus));
    EXPECT_TRUE(focus);
    EXPECT_EQ(Alerts(ui), "The page range '1-3,,7' must be well defined.|");

    ui.alertRequests.clear();
    // The same model prints after all these failures, so none of them leaves it stuck.
    m.SetRangeText("2-3");
    m.OnCopiesText("2");
    m.Options().collate = true;
    EXPECT_TRUE(m.DoPrint());
    EXPECT_EQ(Alerts(ui), "");
    // Two pages in two copies make four sheets. Copies are written out as sheets, and the options
    // checked below carry no copy count. The comparison is with the whole entry, so "end page" is
    // not counted.
    EXPECT_EQ(std::count(device->log.begin(), device->log.end(), "page 595x842"), 4);
    EXPECT_EQ(device->log.front(), "start print.pdf");
    EXPECT_EQ(device->log.back(), "end");
    EXPECT_EQ(printed.back(), "C");
    // Pages are already placed at their final size, so the print system is told not to scale them
    // again. The medium is named because the whole job uses one paper.
    EXPECT_EQ(jobOptions, (vq::print::JobOptions{{"print-scaling", "none"}, {"media", "iso_a4_210x297mm"}}));
}

TEST_F(PrintDialogTest, PaperByPageSizeAndTheCurrentPage)
{
    // The zero is ignored because the bytes are given. The three pages are A4, Letter and a 600 by
    // 800 page that matches no paper exactly.
    CVqPrintDlgModel& m = Model(0, PagesPdf({{595, 842, ""}, {612, 792, ""}, {600, 800, ""}}));
    m.SetUsePdfPageSize(true);
    m.NextPage();
    // Set again with page 2 in the preview, so the paper shown below has to be that of the Letter
    // page and not of the page before.
    m.SetUsePdfPageSize(true);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 200);
    cairo_t* cr = cairo_create(s);
    m.DrawPreview(cr, {0, 0, 200, 200});
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    EXPECT_EQ(m.PaperText(), "8.5 x 11.0") << "the previewed page's paper: Letter";
    ASSERT_TRUE(m.DoPrint());
    std::vector<std::string> sheets;
    for (const auto& l : device->log)
        if (l.rfind("page", 0) == 0)
            sheets.push_back(l);
    // The third page differs from Letter by 12 and 8 points and from A4 by 5 and 42, and it goes
    // on Letter.
    EXPECT_EQ(sheets, (std::vector<std::string>{"page 595x842", "page 612x792", "page 612x792"}))
        << "each sheet on the paper nearest its page, for this job alone";
    // With papers that change from sheet to sheet there is no single medium to name, so that
    // option is left out.
    EXPECT_EQ(jobOptions, (vq::print::JobOptions{{"print-scaling", "none"}}));
    // Fitted, each page fills the printable area of its own paper, not the
    // previewed page's.
    m.Options().scalingMode = PrintOptions::kScaleFit;
    // PlanJob decides which pages share a sheet and PlaceSheets gives each page its rectangle.
    // Calling them directly shows the placement without starting a job.
    const std::vector<PrintSheet> placed = m.PlaceSheets(m.PlanJob());
    ASSERT_EQ(placed.size(), 3u);
    const AVDevRect a4 = placed[0].pages.at(0).rect, letter = placed[1].pages.at(0).rect;
    // A4 measures 595.28 by 841.89 points. The page is 842 high, so height limits the scale to
    // about 0.9999, and the width comes to 594.9, which shows as 594 whole points. The Letter page
    // fits its paper exactly.
    EXPECT_EQ(std::vector<int>({a4.left, a4.top, a4.right, a4.bottom}), std::vector<int>({0, 0, 594, 841}));
    EXPECT_EQ(std::vector<int>({letter.left, letter.top, letter.right, letter.bottom}),
              std::vector<int>({0, 0, 612, 792}));
    // Two to a sheet, the previewed Letter page shares the A4 page's sheet,
    // which prints on A4: the preview shows that paper.
    m.SetLayout(true, 0);
    s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 200);
    cr = cairo_create(s);
    m.DrawPreview(cr, {0, 0, 200, 200});
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    EXPECT_EQ(m.PaperText(), "8.3 x 11.7");
    // Back to one page per sheet before the next job.
    m.SetLayout(false, 0);

    // The current page prints once per copy, under its own job name.
    m.SetUsePdfPageSize(false);
    // This range follows the page of the view, not the page the preview was moved to.
    m.SetRangeChoice(CVqPrintDlgModel::kRangeCurrent);
    m.OnCopiesText("2");
    ASSERT_TRUE(m.DoPrint());
    // Two copies appear as two page and end page pairs within a single job. The title differs from
    // the document's name, which the job for a page range used.
    EXPECT_EQ(device->log, (std::vector<std::string>{"start Velto5 Printing Test", "page 595x842", "end page",
                                                     "page 595x842", "end page", "end"}));
}

TEST_F(PrintDialogTest, MarkupsDecideWhichPagesPrint)
{
    // Three pages told apart by their annotations: page 1 has a link, free text and a form field,
    // page 2 an ink stroke, and page 3 a stamp. No content is needed, since only the filter is
    // asked.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R] >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [9 0 R] >>");
    b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>");
    b.Object(6, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
    b.Object(7, "<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] >>");
    b.Object(8, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>");
    b.Object(9, "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] >>");
    b.Object(10, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] >>");
    b.Section("/Root 1 0 R");
    CVqPrintDlgModel& m = Model(0, b.Bytes());
    // Asks the filter about each page and returns the numbers starting at one, as a user would
    // count them.
    auto passing = [&] {
        std::vector<int> pages;
        for (int p = 0; p < 3; ++p)
            if (m.PassesMarkupFilter(p))
                pages.push_back(p + 1);
        return pages;
    };
    m.SetOnlyMarkedPages(true);
    EXPECT_EQ(passing(), (std::vector<int>{1, 2, 3})) << "the document alone prints every page";
    m.SetPrintWhat(PrintOptions::kDocumentAndMarkups);
    EXPECT_EQ(passing(), (std::vector<int>{2, 3})) << "links, free text and fields are no markups";
    // Choosing stamps narrows the filter further: the ink stroke on page 2 no longer counts.
    m.SetPrintWhat(PrintOptions::kDocumentAndStamps);
    EXPECT_EQ(passing(), (std::vector<int>{3}));
    // With the box off the filter lets every page through, even though stamps are still chosen.
    m.SetOnlyMarkedPages(false);
    EXPECT_EQ(passing(), (std::vector<int>{1, 2, 3}));
}

// Plug-ins draw through the viewer table: a page with its annotations (a
// filter keeps stamps only), and one appearance form filling a rectangle.
TEST_F(PrintDialogTest, DrawingServicesOfTheViewerTable)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The page is 200 by 100 points and is drawn below into 400 by 200 pixels, which gives two
    // pixels a point.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R 5 0 R 6 0 R 8 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Square /Rect [0 0 100 50] /AP << /N 7 0 R >> >>");
    b.Object(5, "<< /Type /Annot /Subtype /Stamp /Rect [100 50 200 100] /AP << /N 7 0 R >> >>");
    // Flag value 2 is the Hidden bit. This stamp has a proper appearance, so nothing but the flag
    // can keep it from being drawn.
    b.Object(6, "<< /Type /Annot /Subtype /Stamp /F 2 /Rect [0 0 10 10] /AP << /N 7 0 R >> >>");
    // One form shared by all the annotations. At 20 by 10 it needs a factor of 5 to fill a 100 by
    // 50 Rect.
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 20 10]", "0 g 0 0 20 10 re f");
    // A check box shows the appearance of its state.
    b.Object(8, "<< /Type /Annot /Subtype /Widget /Rect [0 50 100 100] /AS /On /AP << /N << /On 7 0 R >> >> >>");
    b.Section("/Root 1 0 R");
    OpenView(b.Bytes());
    using DrawEx = void (*)(PDDoc, ASInt32, cairo_t*, AVDevRect, ASInt16, ASInt16, const ASAtom*, ASInt32);
    using DrawForm = void (*)(CosObj, cairo_t*, ASInt32, ASInt32, ASInt32, ASInt32);
    // A slot is an untyped entry, so these casts alone decide how it is called. The two signatures
    // above must match the functions in slots 658 and 630 exactly; the compiler cannot notice a
    // mismatch, and the call would be undefined.
    auto drawEx = reinterpret_cast<DrawEx>(vq::hft::Slot(vq::hft::kAVHFT, 658));
    auto drawForm = reinterpret_cast<DrawForm>(vq::hft::Slot(vq::hft::kAVHFT, 630));
    ASSERT_NE(drawEx, nullptr);
    ASSERT_NE(drawForm, nullptr);
    ASSERT_NE(vq::hft::Slot(vq::hft::kAVHFT, 620), nullptr);

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 200);
    cairo_t* cr = cairo_create(s);
    FakeRenderer& r = FakeRenderer::Get();
    r.formMatrices.clear();
    // A null filter with a count of zero means annotations of any subtype. Three are drawn: the
    // square, the visible stamp and the check box.
    drawEx(doc->GetPDDoc(), 0, cr, {0, 0, 400, 200}, 0, 0, nullptr, 0);
    ASSERT_EQ(r.formMatrices.size(), 3u) << "the hidden annotation is not drawn";
    // The square's form (20 x 10, no Matrix) fills its rectangle, the
    // page's lower left quarter, at two device pixels a point.
    EXPECT_EQ(r.formMatrices[0], (std::vector<float>{10, 0, 0, -10, 0, 200}));
    // The factor is 5 for the Rect times 2 pixels a point. The vertical factor is negative because
    // PDF counts upwards and the surface downwards. The lower edge of the Rect at 50 points lands
    // at (100 - 50) * 2 = 100 pixels.
    EXPECT_EQ(r.formMatrices[2], (std::vector<float>{10, 0, 0, -10, 0, 100})) << "the check box's On appearance";
    r.formMatrices.clear();
    const ASAtom stamp = vq::hft::VqASAtomFromString("Stamp");
    // With one subtype in the filter the square and the check box drop out. The hidden stamp
    // matches the filter but still stays out.
    drawEx(doc->GetPDDoc(), 0, cr, {0, 0, 400, 200}, 0, 0, &stamp, 1);
    ASSERT_EQ(r.formMatrices.size(), 1u);
    // The Rect starts at (100, 50) in points, which is pixel 200 across and (100 - 50) * 2 = 100
    // down.
    EXPECT_EQ(r.formMatrices[0], (std::vector<float>{10, 0, 0, -10, 200, 100}));
    r.formMatrices.clear();
    // The target is now 200 wide and 400 high, since a quarter turn swaps the sides of the page.
    drawEx(doc->GetPDDoc(), 0, cr, {0, 0, 200, 400}, 90, 0, &stamp, 1);
    ASSERT_EQ(r.formMatrices.size(), 1u);
    // A form point (x, y) goes to (10y + 100, 10x + 200). The form's origin at page point (100,
    // 50) therefore lands at (100, 200) and its far corner (20, 10) at (200, 400), the lower right
    // of the target.
    EXPECT_EQ(r.formMatrices[0], (std::vector<float>{0, 10, 10, 0, 100, 200})) << "a quarter turn";

    r.formMatrices.clear();
    // Walks from the first annotation, the square, through its AP dictionary to the normal
    // appearance, which is the form itself. The page is the one the view shows.
    CosObj form = vq::hft::VqCosDictGet(
        vq::hft::VqCosDictGet(vq::hft::VqPDAnnotGetCosObj(vq::hft::VqPDPageGetAnnot(doc->GetPageView()->GetPage(), 0)),
                              vq::hft::VqASAtomFromString("AP")),
        vq::hft::VqASAtomFromString("N"));
    drawForm(form, cr, 100, 200, 140, 220);
    ASSERT_EQ(r.formMatrices.size(), 1u);
    // A target 40 by 20 pixels for a form of 20 by 10 gives a factor of 2. The origin of the form
    // is its lower left corner, hence the offset (100, 220) and not the top of the rectangle.
    EXPECT_EQ(r.formMatrices[0], (std::vector<float>{2, 0, 0, -2, 100, 220}));
    // A null object stands in for a missing appearance. The count stays at the one matrix recorded
    // before.
    drawForm(vq::hft::VqCosNewNull(), cr, 0, 0, 10, 10);
    EXPECT_EQ(r.formMatrices.size(), 1u) << "a form without a box draws nothing and raises nothing";
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// An appearance's BBox, through its Matrix, fills the annotation's Rect;
// the renderer applies the Matrix itself, so the matrix it is handed
// leaves it out. Shape comments keep their box where they stand on the
// page, with a Matrix that brings it back to the origin.
TEST_F(PrintDialogTest, AppearancesFillTheirRectThroughTheirOwnMatrix)
{
    // One form box with its Matrix and the matrices the renderer must be handed when it is drawn
    // with its page and on its own.
    struct Case {
        const char* name;
        const char* form;  // the form's BBox and Matrix
        std::vector<float> onPage;  // drawn with the page, 2 pixels a point
        std::vector<float> inRect;  // drawn alone into (100, 200)-(140, 220)
    };
    // In the last case the Matrix sends (x, y) to (-y, x), so the 10 by 20 box becomes 20 wide and
    // 10 high and reaches from -20 to 0. To bring its left edge to the Rect, the offset is 20 * 10
    // = 200 on the page, and 100 + 20 * 2 = 140 in the small rectangle. In the second case the
    // Matrix moves the box to the origin, so the results equal those without a Matrix.
    const Case cases[] = {
        {"no Matrix", "/BBox [0 0 20 10]", {10, 0, 0, -10, 0, 200}, {2, 0, 0, -2, 100, 220}},
        {"a box where the comment stands, moved back", "/BBox [100 50 120 60] /Matrix [1 0 0 1 -100 -50]",
         {10, 0, 0, -10, 0, 200}, {2, 0, 0, -2, 100, 220}},
        {"a quarter turn", "/BBox [0 0 10 20] /Matrix [0 1 -1 0 0 0]", {10, 0, 0, -10, 200, 200},
         {2, 0, 0, -2, 140, 220}},
    };
    using DrawEx = void (*)(PDDoc, ASInt32, cairo_t*, AVDevRect, ASInt16, ASInt16, const ASAtom*, ASInt32);
    using DrawForm = void (*)(CosObj, cairo_t*, ASInt32, ASInt32, ASInt32, ASInt32);
    // The same two untyped slots as in the test above, with the same need for matching signatures.
    auto drawEx = reinterpret_cast<DrawEx>(vq::hft::Slot(vq::hft::kAVHFT, 658));
    auto drawForm = reinterpret_cast<DrawForm>(vq::hft::Slot(vq::hft::kAVHFT, 630));
    ASSERT_NE(drawEx, nullptr);
    ASSERT_NE(drawForm, nullptr);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 200);
    cairo_t* cr = cairo_create(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R] >>");
        b.Object(4, "<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 100 50] /AP << /N 5 0 R >> >>");
        // Only the box and the Matrix differ between the cases. The checks look at the recorded
        // matrices and not at pixels, so what the stream paints plays no part.
        b.Stream(5, std::string("/Type /XObject /Subtype /Form ") + c.form, "0 g 0 0 20 10 re f");
        b.Section("/Root 1 0 R");
        OpenView(b.Bytes());
        FakeRenderer& r = FakeRenderer::Get();
        r.formMatrices.clear();
        drawEx(doc->GetPDDoc(), 0, cr, {0, 0, 400, 200}, 0, 0, nullptr, 0);
        // The page has a single annotation, so a single matrix is expected, and index 0 below is
        // the right one.
        ASSERT_EQ(r.formMatrices.size(), 1u);
        EXPECT_EQ(r.formMatrices[0], c.onPage);
        r.formMatrices.clear();
        const CosObj annot = vq::hft::VqPDAnnotGetCosObj(vq::hft::VqPDPageGetAnnot(doc->GetPageView()->GetPage(), 0));
        drawForm(vq::hft::VqCosDictGet(vq::hft::VqCosDictGet(annot, vq::hft::VqASAtomFromString("AP")),
                                       vq::hft::VqASAtomFromString("N")),
                 cr, 100, 200, 140, 220);
        ASSERT_EQ(r.formMatrices.size(), 1u);
        EXPECT_EQ(r.formMatrices[0], c.inRect);
        EXPECT_TRUE(vq::hft::VqAVDocClose(doc->Handle()));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// Jobs through the real renderer into PDF files, read back with poppler.
class PrintJobFileTest : public DocumentTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the application and the folder used below belong to it.
        DocumentTest::SetUp();
        std::string error;
        // A fatal check: if the renderer cannot be loaded the test body is not run, and the error
        // text says why. Bind follows only after a successful load.
        ASSERT_TRUE(app.Renderer().Load(VQ_TEST_BIN_DIR "/", &error)) << error;
        app.Renderer().Bind();
        printers.printers = {{"Office", "", 0}};
        printers.papers["Office"] = {FakePrinters::A4()};
        // Jobs leave their files in the test's folder, so a test can open the file of a finished
        // job and compare it.
        printers.keepFolder = dir.path().string();
    }
    void TearDown() override
    {
        // The base fixture is taken down while the renderer is still bound; unbinding comes last.
        DocumentTest::TearDown();
        app.Renderer().Unbind();
    }
    FakePrinters printers;
};

TEST_F(PrintJobFileTest, PrintedPagesLookLikeTheDocument)
{
    // The comparison needs an outside tool. Where it is not installed the test is skipped and does
    // not fail.
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    const fs::path source = Write("colours.pdf", ColouredPdf(4));
    CVqAVDoc* d = Open(source);
    ASSERT_NE(d, nullptr);
    CVqPrintDlgModel m(*d, printers);
    m.Initialise();
    m.SetPrintWhat(PrintOptions::kDocumentAndMarkups);
    ASSERT_TRUE(m.DoPrint()) << Alerts(ui);
    ASSERT_EQ(printers.jobs.size(), 1u);
    const std::string out = printers.jobs[0].file;
    EXPECT_EQ(printers.jobs[0].title, "colours.pdf");
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + out + "'"), "4\n");
    // The sheet has the exact A4 size of 595.276 by 841.89 points, not the rounded 595 by 842 of
    // the source page.
    EXPECT_NE(vqtest::CommandOutput("pdfinfo '" + out + "'").find("595.276 x 841.89 pts (A4)"), std::string::npos);
    // The listing begins with two header lines, which tail drops. Anything left would be an image
    // in the output.
    EXPECT_EQ(vqtest::CommandOutput("pdfimages -list '" + out + "' | tail -n +3"), "") << "vector output, no page images";
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        vqtest::RgbImage ours, original;
        // Both files go through the same tool at 18 dpi, a quarter pixel a point, so differences
        // come from the printed file and not from the drawing program.
        ASSERT_TRUE(vqtest::RenderPage(out, page, 18, (dir.path() / "ours").string(), &ours));
        ASSERT_TRUE(vqtest::RenderPage(source.string(), page, 18, (dir.path() / "original").string(), &original));
        EXPECT_LE(vqtest::DifferingPixels(ours, original), ours.width) << "at most a line of edge pixels";
    }

    // The document alone leaves the square annotation out.
    m.SetPrintWhat(PrintOptions::kDocument);
    // The second job is added to the list, so index 1 is this one and index 0 is still the print
    // with markups.
    ASSERT_TRUE(m.DoPrint()) << Alerts(ui);
    vqtest::RgbImage plain;
    ASSERT_TRUE(vqtest::RenderPage(printers.jobs[1].file, 1, 18, (dir.path() / "plain").string(), &plain));
    // The centre of the annotation, (400, 200) in points, turned into a pixel at 18 dpi counted
    // from the top: 100 across and 160 down.
    const int ax = static_cast<int>(400 / 72.0 * 18), ay = static_cast<int>((842 - 200) / 72.0 * 18);
    // Green tells the two apart: it is 0 on the red page and 255 on the white square. Red would be
    // 255 in both.
    EXPECT_EQ(plain.At(ax, ay)[1], 0) << "red, not the white annotation";
    vqtest::RgbImage marked;
    ASSERT_TRUE(vqtest::RenderPage(printers.jobs[0].file, 1, 18, (dir.path() / "marked").string(), &marked));
    EXPECT_EQ(marked.At(ax, ay)[1], 255);
}

// On paper: a square and a file attachment without appearances are drawn
// from their entries, an annotation that does not ask to be printed stays
// off, and so does a hidden one that asks.
TEST_F(PrintJobFileTest, AnnotationsPrintByTheirFlagsThoseWithoutAppearancesToo)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>");
    b.Stream(4, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "1 0 0 rg 0 0 20 20 re f");
    // A green fill with a blue border 10 points wide and no AP entry, so whatever appears on paper
    // comes from these values.
    b.Object(5, "<< /Type /Annot /Subtype /Square /Rect [100 600 300 800] /F 4 /C [0 0 1] /IC [0 1 0] "
                "/BS << /W 10 >> >>");
    // No F entry, so the Print bit is not set. Its appearance is red, which would show at once if
    // it were drawn.
    b.Object(6, "<< /Type /Annot /Subtype /Square /Rect [100 100 300 300] /AP << /N 4 0 R >> >>");
    // Flag value 6 is Print and Hidden together. Hidden has to win.
    b.Object(7, "<< /Type /Annot /Subtype /Square /Rect [350 100 550 300] /F 6 /AP << /N 4 0 R >> >>");
    b.Object(8, "<< /Type /Annot /Subtype /FileAttachment /Rect [400 600 420 620] /F 4 /C [1 0 0] /Name /Paperclip "
                "/FS << /Type /Filespec /F (hello.txt) >> >>");
    b.Section("/Root 1 0 R");
    CVqAVDoc* d = Open(Write("flags.pdf", b.Bytes()));
    ASSERT_NE(d, nullptr);
    CVqPrintDlgModel m(*d, printers);
    m.Initialise();
    m.SetPrintWhat(PrintOptions::kDocumentAndMarkups);
    ASSERT_TRUE(m.DoPrint()) << Alerts(ui);
    ASSERT_EQ(printers.jobs.size(), 1u);
    vqtest::RgbImage sheet;
    ASSERT_TRUE(vqtest::RenderPage(printers.jobs[0].file, 1, 18, (dir.path() / "sheet").string(), &sheet));
    // Takes a point in PDF coordinates, counted from the bottom of the page, and returns the pixel
    // at 18 dpi, counted from the top.
    auto at = [&](double x, double y) {
        return sheet.At(static_cast<int>(x / 72 * 18), static_cast<int>((842 - y) / 72 * 18));
    };
    const unsigned char* drawn = at(200, 700);
    EXPECT_EQ(drawn[1], 255) << "the square drawn from its entries, filled green";
    // White paper also has full green, so red must be 0 as well to prove the green fill.
    EXPECT_EQ(drawn[0], 0);
    // The red appearance would give 0 here; 255 is bare paper.
    EXPECT_EQ(at(200, 200)[1], 255) << "no Print flag: not on paper";
    EXPECT_EQ(at(450, 200)[1], 255) << "hidden: not on paper";
    // The attachment's paper clip, red, in its Rect.
    vqtest::RgbImage fine;
    // The icon is only 20 points wide, which is 5 pixels at 18 dpi. At 72 dpi it has one pixel a
    // point.
    ASSERT_TRUE(vqtest::RenderPage(printers.jobs[0].file, 1, 72, (dir.path() / "fine").string(), &fine));
    int red = 0;
    // The Rect runs from 600 to 620 points above the bottom, which is rows 222 to 241 from the
    // top.
    for (int y = 842 - 620; y < 842 - 600; ++y)
        for (int x = 400; x < 420; ++x)
            red += fine.At(x, y)[0] > 200 && fine.At(x, y)[1] < 100;
    EXPECT_GT(red, 10) << "the attachment's icon on paper";
    EXPECT_FALSE(d->IsModified()) << "printing writes nothing into the document";
}

// A square and a pencil stroke whose appearances draw in page space, with
// their box where they stand and a Matrix that brings it back to the
// origin, as the annotations plug-in writes them, print where poppler
// draws them.
TEST_F(PrintJobFileTest, CommentsWhoseBoxLiesAwayFromTheOriginPrintWhereThePageShowsThem)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 6 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Square /F 4 /Rect [300 500 400 560] /AP << /N 5 0 R >> >>");
    b.Stream(5, "/Type /XObject /Subtype /Form /BBox [300 500 400 560] /Matrix [1 0 0 1 -300 -500]",
             "0 0 1 rg 300 500 100 60 re f");
    b.Object(6, "<< /Type /Annot /Subtype /Ink /F 4 /Rect [114 700 180 720] /AP << /N 7 0 R >> >>");
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [114 700 180 720] /Matrix [1 0 0 1 -114 -700]",
             "1 0 0 RG 4 w 116 702 m 178 718 l S");
    b.Section("/Root 1 0 R");
    const fs::path source = Write("shapes.pdf", b.Bytes());
    CVqAVDoc* d = Open(source);
    ASSERT_NE(d, nullptr);
    // Paper of the same size as the page, so the printed sheet and the source can be compared
    // pixel by pixel without an offset.
    printers.papers["Office"] = {FakePrinters::Letter()};
    CVqPrintDlgModel m(*d, printers);
    m.Initialise();
    m.SetPrintWhat(PrintOptions::kDocumentAndMarkups);
    ASSERT_TRUE(m.DoPrint()) << Alerts(ui);
    // The printed sheet, the source with its annotations, and the source without them. The last is
    // the common ground against which the other two are compared.
    vqtest::RgbImage printed, shown, plain;
    ASSERT_TRUE(vqtest::RenderPage(printers.jobs.at(0).file, 1, 72, (dir.path() / "printed").string(), &printed));
    ASSERT_TRUE(vqtest::RenderPage(source.string(), 1, 72, (dir.path() / "shown").string(), &shown));
    ASSERT_TRUE(vqtest::RenderPage(source.string(), 1, 72, (dir.path() / "plain").string(), &plain,
                                   "-hide-annotations"));
    ASSERT_EQ(printed.width, shown.width);
    ASSERT_EQ(printed.height, shown.height);
    const vqtest::PixelBox page{0, 0, shown.width, shown.height};
    struct Case {
        const char* name;
        vqtest::PixelBox area;  // around the comment, in 72 dpi pixels
    };
    // Each area is the Rect turned to rows from the top, with 10 pixels around it. The square's
    // top edge at 560 points is row 792 - 560 = 232, so its area starts at 222.
    for (const Case& c : {Case{"square", {290, 222, 410, 302}}, Case{"pencil", {104, 62, 190, 102}}}) {
        SCOPED_TRACE(c.name);
        const vqtest::PixelBox want = vqtest::ChangedBox(shown, plain, c.area);
        const vqtest::PixelBox got = vqtest::ChangedBox(printed, plain, c.area);
        // If the source itself showed no comment here, the comparison below would prove nothing.
        ASSERT_FALSE(want.Empty());
        EXPECT_NEAR(got.left, want.left, 2);
        EXPECT_NEAR(got.top, want.top, 2);
        EXPECT_NEAR(got.right, want.right, 2);
        EXPECT_NEAR(got.bottom, want.bottom, 2);
    }
    // Nothing lands anywhere else, such as the page's lower left corner.
    const vqtest::PixelBox all = vqtest::ChangedBox(printed, plain, page);
    const vqtest::PixelBox expected = vqtest::ChangedBox(shown, plain, page);
    // A comment drawn near the origin would pull the left edge out and the bottom edge down, so
    // these two sides are enough to find it.
    EXPECT_NEAR(all.left, expected.left, 2);
    EXPECT_NEAR(all.bottom, expected.bottom, 2);
}

// A form's fields in four states, a text box comment and a stamp, each
// saying its name, on the second of two pages; the first page is blue, and
// the second carries a large red square comment (colours a comparison that
// forgives anti-aliasing still sees).
std::string FieldsAndCommentsPdf()
{
    // Object numbers pair up: an annotation n has its appearance at n + 10, from field 10 with
    // form 20 to square 16 with form 26. Field 13 has none.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R] "
                "/DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Resources << /Font << "
                "/F1 5 0 R >> >> /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Stream(6, "", "0 0 1 rg 0 0 612 792 re f");
    b.Stream(7, "", "BT /F1 18 Tf 72 740 Td (The form) Tj ET");
    // A text field's appearance holding its words.
    const auto field = [&](int n, int y, const char* flags, const char* words) {
        // Writes a text field and its appearance with the same words. The flags are passed as
        // text, so the caller decides whether the field may print.
        b.Object(n, std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f") + std::to_string(n) + ") " + flags +
                        " /Rect [72 " + std::to_string(y) + " 272 " + std::to_string(y + 20) + "] /V (" + words +
                        ") /DA (/Helv 12 Tf 0 g) /AP << /N " + std::to_string(n + 10) + " 0 R >> >>");
        b.Stream(n + 10, "/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 5 0 R >> >>",
                 std::string("/Tx BMC BT /Helv 12 Tf 0 g 2 6 Td (") + words + ") Tj ET EMC");
    };
    // The three flags are Print, none, and Print with Hidden, so of these three fields only the
    // first belongs on paper.
    field(10, 680, "/F 4", "Alpha value");
    field(11, 640, "/F 0", "Bravo value");
    field(12, 600, "/F 6", "Charlie value");
    // Without an appearance: drawn from its value.
    b.Object(13, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f13) /F 4 /Rect [72 560 272 580] /V (Delta value) "
                 "/DA (/Helv 12 Tf 0 g) >>");
    // The box of this comment stands in page coordinates and its Matrix brings it back to the
    // origin, unlike the fields and the stamp, whose boxes start at zero.
    b.Object(14, "<< /Type /Annot /Subtype /FreeText /F 4 /Rect [320 680 520 700] /DA (/Helv 12 Tf 0 g) "
                 "/Contents (Echo comment) /AP << /N 24 0 R >> >>");
    b.Stream(24, "/Type /XObject /Subtype /Form /BBox [320 680 520 700] /Matrix [1 0 0 1 -320 -680] "
                 "/Resources << /Font << /Helv 5 0 R >> >>",
             "BT /Helv 12 Tf 0 g 322 686 Td (Echo comment) Tj ET");
    b.Object(15, "<< /Type /Annot /Subtype /Stamp /F 4 /Rect [320 600 520 640] /AP << /N 25 0 R >> >>");
    b.Stream(25, "/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /Helv 5 0 R >> >>",
             "0 0 1 RG 2 w 1 1 198 38 re S BT /Helv 14 Tf 0 0 1 rg 10 14 Td (Foxtrot stamp) Tj ET");
    b.Object(16, "<< /Type /Annot /Subtype /Square /F 4 /Rect [72 100 372 400] /AP << /N 26 0 R >> >>");
    b.Stream(26, "/Type /XObject /Subtype /Form /BBox [72 100 372 400] /Matrix [1 0 0 1 -72 -100]",
             "1 0 0 rg 72 100 300 300 re f");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// A filled form prints its values under every Print choice; a field that
// does not ask to be printed, or is hidden, stays off paper; comments print
// with the markups, stamps with the stamps, and the current page follows
// the choice as every other job does.
TEST_F(PrintJobFileTest, AFilledFormPrintsItsValuesWithEveryChoiceAndCommentsOnlyWithTheirs)
{
    // A window for the view, so that it can stand on the second page.
    FakePageWindow window;
    // Set before the document is opened, so that the window is attached when the frame is made.
    // The callback refers to a local variable and is therefore cleared at the end of the test.
    ui.onFrame = [&](CVqAVDoc& doc) {
        window.view = doc.GetPageView();
        doc.GetPageView()->AttachWindow(&window);
    };
    CVqAVDoc* d = Open(Write("fields.pdf", FieldsAndCommentsPdf()));
    ASSERT_NE(d, nullptr);
    CVqPrintDlgModel m(*d, printers);
    m.Initialise();
    struct Case {
        const char* name;
        ASInt32 what;
        ASInt32 range;
        std::vector<std::string> printed;
    };
    // The first word of each field or comment. They are searched in this order, so each expected
    // list must follow it too.
    const std::vector<std::string> words = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};
    // Bravo and Charlie are in no list, as one lacks the Print bit and the other is hidden. Delta
    // has no appearance and still prints. The stamp counts both as a markup and as a stamp.
    const Case cases[] = {
        {"document", PrintOptions::kDocument, CVqPrintDlgModel::kRangeAll, {"Alpha", "Delta"}},
        {"document and markups", PrintOptions::kDocumentAndMarkups, CVqPrintDlgModel::kRangeAll,
         {"Alpha", "Delta", "Echo", "Foxtrot"}},
        {"document and stamps", PrintOptions::kDocumentAndStamps, CVqPrintDlgModel::kRangeAll,
         {"Alpha", "Delta", "Foxtrot"}},
        {"the current page, document", PrintOptions::kDocument, CVqPrintDlgModel::kRangeCurrent, {"Alpha", "Delta"}},
    };
    ASSERT_NE(d->GetPageView(), nullptr);
    d->GetPageView()->GoToPage(1);
    // A second model, made after the view went to the second page, so that it starts there. The
    // first one was set up while the view still stood on the first page.
    CVqPrintDlgModel current(*d, printers);
    current.Initialise();
    ASSERT_EQ(current.PreviewPage(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVqPrintDlgModel& model = c.range == CVqPrintDlgModel::kRangeCurrent ? current : m;
        model.SetPrintWhat(c.what);
        model.SetRangeChoice(c.range);
        // Remembered so that the check below can show that this DoPrint added exactly one job, and
        // that the last entry is its file.
        const std::size_t jobs = printers.jobs.size();
        ASSERT_TRUE(model.DoPrint()) << Alerts(ui);
        ASSERT_EQ(printers.jobs.size(), jobs + 1);
        // The dash sends the text to standard output and not to a file beside the sheet.
        const std::string text = vqtest::CommandOutput("pdftotext '" + printers.jobs.back().file + "' -");
        std::vector<std::string> found;
        for (const std::string& w : words)
            if (text.find(w) != std::string::npos)
                found.push_back(w);
        // Equality catches both a missing word and one that should have stayed off paper.
        EXPECT_EQ(found, c.printed) << text;
    }
    // The view goes before its window.
    app.DocTemplate().CloseAllDocuments();
    ui.onFrame = nullptr;
}

// The preview draws the sheet the job prints: the range's page, not the
// page the view stood on, only what the Print choice puts on paper, and a
// Letter page on A4 at its own size, cut at the sides as on paper.
TEST_F(PrintJobFileTest, ThePreviewDrawsWhatTheJobPrints)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    CVqAVDoc* d = Open(Write("fields.pdf", FieldsAndCommentsPdf()));
    ASSERT_NE(d, nullptr);
    for (const vq::print::PaperInfo& paper : {FakePrinters::Letter(), FakePrinters::A4()}) {
        SCOPED_TRACE(paper.name);
        // Replaced before the model is made, so that it is initialised with this paper alone.
        printers.papers["Office"] = {paper};
        CVqPrintDlgModel m(*d, printers);
        m.Initialise();
        m.SetRangeChoice(CVqPrintDlgModel::kRangePages);
        // The view stands on the first page, which is plain blue, so a preview that followed the
        // view would be told apart at once.
        m.SetRangeText("2");
        ASSERT_TRUE(m.DoPrint()) << Alerts(ui);
        EXPECT_EQ(m.PageBoxText(), "2/2");

        constexpr int kFrameW = 400, kFrameH = 500;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFrameW, kFrameH);
        cairo_t* cr = cairo_create(surface);
        m.DrawPreview(cr, {0, 0, kFrameW, kFrameH});
        cairo_destroy(cr);
        // Drawing may still be pending inside cairo. It has to be flushed before the pixels are
        // read from memory directly.
        cairo_surface_flush(surface);
        // The sheet: what is not the grey ground around it.
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        auto pixel = [&](int x, int y) {
            // This format keeps a pixel in 32 bits of native order with the top byte unused, so
            // that byte is masked off. Rows are found by the stride, which may be larger than four
            // times the width.
            return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
        };
        constexpr std::uint32_t kGround = 0x646464;
        // Each side moves inwards along the middle row or column until it leaves the grey. The
        // right and bottom ends lie one past the last pixel, so the size is a plain difference.
        int left = 0, right = kFrameW, top = 0, bottom = kFrameH;
        while (left < kFrameW && pixel(left, kFrameH / 2) == kGround)
            ++left;
        while (right > left && pixel(right - 1, kFrameH / 2) == kGround)
            --right;
        while (top < kFrameH && pixel(kFrameW / 2, top) == kGround)
            ++top;
        while (bottom > top && pixel(kFrameW / 2, bottom - 1) == kGround)
            --bottom;
        vqtest::RgbImage preview;
        preview.width = right - left;
        preview.height = bottom - top;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const std::uint32_t p = pixel(x, y);
                preview.pixels.insert(preview.pixels.end(), {static_cast<unsigned char>(p >> 16),
                                                             static_cast<unsigned char>(p >> 8),
                                                             static_cast<unsigned char>(p)});
            }
        cairo_surface_destroy(surface);
        // Makes sure a real sheet was found before the sizes are used, below also as a divisor.
        ASSERT_GT(preview.width, 100);
        vqtest::RgbImage sheet;
        // The printed sheet is rendered to exactly the size of the preview, whatever its paper, so
        // the two images have matching pixels.
        ASSERT_TRUE(vqtest::RenderPage(printers.jobs.back().file, 1, 72, (dir.path() / "sheet").string(), &sheet,
                                       "-scale-to-x " + std::to_string(preview.width) + " -scale-to-y " +
                                           std::to_string(preview.height)));
        vqtest::EqualPartlyCovered(&preview, &sheet);
        const double share =
            static_cast<double>(vqtest::DifferingPixels(preview, sheet)) / (preview.width * preview.height);
        // Two in a hundred pixels may differ. The blue page and the red square cover far more than
        // that, so a wrong page or a missing comment goes over the limit.
        EXPECT_LE(share, 0.02) << share * 100 << " % of the preview's pixels differ from the printed sheet";
        EXPECT_EQ(m.ZoomText(), "100%");
    }
}

// A Letter page, an A4 page and a landscape Letter page, each a light grey
// field 36 points in from its edges with a black 100-point square at its
// centre.
std::string PaperSizesPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 20 0 R 30 0 R] /Count 3 >>");
    // Letter, A4 and landscape Letter, in points. Their order sets the page numbers used in the
    // test's cases.
    const int sizes[3][2] = {{612, 792}, {595, 842}, {792, 612}};
    for (int i = 0; i < 3; ++i) {
        const int n = 10 + 10 * i, w = sizes[i][0], h = sizes[i][1];
        b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
                        "] /Contents " + std::to_string(n + 1) + " 0 R >>");
        // The light grey has the value 204 and the square 0, so two thresholds can find them
        // apart. On the Letter page the square starts at 612 / 2 - 50 = 256 across and 792 / 2 -
        // 50 = 346 up.
        b.Stream(n + 1, "",
                 "0.8 g 36 36 " + std::to_string(w - 72) + " " + std::to_string(h - 72) + " re f 0 g " +
                     std::to_string(w / 2.0 - 50) + " " + std::to_string(h / 2.0 - 50) + " 100 100 re f");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The box of the pixels darker than `below` on some channel.
vqtest::PixelBox DarkBox(const vqtest::RgbImage& image, int below)
{
    // Starts inside out, with the left and top at their largest and the right and bottom at zero,
    // so that the first dark pixel sets all four sides. If none is found the box is still empty
    // and a zero box is returned.
    vqtest::PixelBox box{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.At(x, y);
            if (std::min({p[0], p[1], p[2]}) < below) {
                // Right and bottom lie one past the last dark pixel, so right minus left is the
                // width in pixels.
                box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
            }
        }
    return box.Empty() ? vqtest::PixelBox{} : box;
}

// Each scaling choice, centred or not, on paper smaller and larger than
// the page: the content's box on the printed sheet at 72 dpi (one pixel a
// point, from the paper's top-left) and its scale against the source's.
// "None" prints at the page's own size, centred on the paper or from the
// printable area's top-left corner, and what lies beyond the printable
// area is cut; "Fit" and "Shrink" scale the page into the printable area.
TEST_F(PrintJobFileTest, ScalingNonePrintsAtActualSizeFitAndShrinkScaleToThePrintableArea)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    const fs::path source = Write("sizes.pdf", PaperSizesPdf());
    CVqAVDoc* d = Open(source);
    ASSERT_NE(d, nullptr);
    using P = PrintOptions;
    // A4 whose printer keeps 5, 20, 15 and 10 mm free at the left, top,
    // right and bottom.
    const vq::print::PaperInfo a4Margins{"iso_a4_210x297mm", 210, 297, 5, 20, 15, 10};
    struct Case {
        const char* name;
        int page;  // 1 Letter, 2 A4, 3 landscape Letter
        vq::print::PaperInfo paper;
        ASInt32 scaling;
        bool centred;
        vqtest::PixelBox content;
        double scale;
    };
    const auto a4 = FakePrinters::A4(), letter = FakePrinters::Letter();
    // Letter centred on A4 is shifted by (595.28 - 612) / 2 = -8.4 points, so the grey field
    // starts at 36 - 8.4 = 28. Fitting gives 595.28 / 612 = 0.973. With margins, 190 mm or 538.6
    // points are left across, which gives 0.88, and unscaled content is cut at 595.28 - 42.5 =
    // 553. Fit and Shrink centre the page whichever way the option is set.
    const Case cases[] = {
        {"Letter on A4, None, centred: cut at the sides", 1, a4, P::kScaleNone, true, {28, 61, 568, 781}, 1},
        {"Letter on A4, None, from the top-left", 1, a4, P::kScaleNone, false, {36, 36, 576, 756}, 1},
        {"Letter on A4, Fit, centred", 1, a4, P::kScaleFit, true, {35, 70, 560, 770}, 0.972},
        {"Letter on A4, Fit, not centred", 1, a4, P::kScaleFit, false, {35, 70, 560, 770}, 0.972},
        {"Letter on A4, Shrink, centred", 1, a4, P::kScaleShrink, true, {35, 70, 560, 770}, 0.972},
        {"Letter on A4, Shrink, not centred", 1, a4, P::kScaleShrink, false, {35, 70, 560, 770}, 0.972},
        {"A4 on Letter, None, centred: cut at top and bottom", 2, letter, P::kScaleNone, true, {45, 11, 568, 781}, 1},
        {"A4 on Letter, None, from the top-left: cut at the bottom", 2, letter, P::kScaleNone, false,
         {36, 36, 559, 792}, 1},
        {"A4 on Letter, Fit, centred", 2, letter, P::kScaleFit, true, {61, 34, 552, 758}, 0.940},
        {"A4 on Letter, Fit, not centred", 2, letter, P::kScaleFit, false, {61, 34, 552, 758}, 0.940},
        {"A4 on Letter, Shrink, centred", 2, letter, P::kScaleShrink, true, {61, 34, 552, 758}, 0.940},
        {"A4 on Letter, Shrink, not centred", 2, letter, P::kScaleShrink, false, {61, 34, 552, 758}, 0.940},
        {"landscape on A4, None, centred: turned", 3, a4, P::kScaleNone, true, {28, 61, 568, 781}, 1},
        {"landscape on A4, None, from the top-left: cut at the right", 3, a4, P::kScaleNone, false,
         {36, 36, 595, 576}, 1},
        {"Letter on A4 with margins, None, centred on the paper, cut at the printable area", 1, a4Margins,
         P::kScaleNone, true, {27, 61, 553, 781}, 1},
        {"Letter on A4 with margins, None, from the printable area's top-left", 1, a4Margins, P::kScaleNone, false,
         {50, 93, 553, 813}, 1},
        {"Letter on A4 with margins, Fit", 1, a4Margins, P::kScaleFit, true, {46, 118, 521, 751}, 0.879},
    };
    // Indexed by page number less one. It holds the black square of each source page, against
    // which the printed scale is measured.
    vqtest::PixelBox sourceSquare[3];
    for (int page = 1; page <= 3; ++page) {
        vqtest::RgbImage original;
        ASSERT_TRUE(vqtest::RenderPage(source.string(), page, 72, (dir.path() / "source").string(), &original));
        sourceSquare[page - 1] = DarkBox(original, 60);
        // At 72 dpi the 100-point square must be 100 pixels wide. If the source were measured
        // wrongly, every ratio below would be wrong too.
        ASSERT_EQ(sourceSquare[page - 1].right - sourceSquare[page - 1].left, 100);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printers.papers["Office"] = {c.paper};
        CVqPrintDlgModel m(*d, printers);
        m.Initialise();
        m.Options().scalingMode = c.scaling;
        // One option stands for both centring and turning: with it the landscape page is turned to
        // suit the paper, and without it the page stays as it is and is cut at the right.
        m.Options().autoRotate = c.centred;
        m.SetRangeChoice(CVqPrintDlgModel::kRangePages);
        m.SetRangeText(std::to_string(c.page));
        ASSERT_TRUE(m.DoPrint()) << Alerts(ui);
        vqtest::RgbImage sheet;
        ASSERT_TRUE(vqtest::RenderPage(printers.jobs.back().file, 1, 72, (dir.path() / "sheet").string(), &sheet));
        // A limit of 230 takes in the grey field at 204 and leaves out white paper. The limit of
        // 60 further down leaves only the black square.
        const vqtest::PixelBox content = DarkBox(sheet, 230);
        EXPECT_NEAR(content.left, c.content.left, 2);
        EXPECT_NEAR(content.top, c.content.top, 2);
        EXPECT_NEAR(content.right, c.content.right, 2);
        EXPECT_NEAR(content.bottom, c.content.bottom, 2);
        const vqtest::PixelBox square = DarkBox(sheet, 60);
        const vqtest::PixelBox& original = sourceSquare[c.page - 1];
        // Measured on the square because the grey field may be cut at the printable area, which
        // would spoil its size. The tolerance of 0.02 is two pixels of a hundred.
        EXPECT_NEAR(static_cast<double>(square.right - square.left) / (original.right - original.left), c.scale, 0.02);
        EXPECT_NEAR(static_cast<double>(square.bottom - square.top) / (original.bottom - original.top), c.scale, 0.02);
    }
}

TEST_F(PrintJobFileTest, TwoPagesPerSheet)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    // No annotation, so that the first page is plain red where it is sampled. Three pages at two
    // to a sheet need two sheets, and the second has an empty cell.
    CVqAVDoc* d = Open(Write("three.pdf", ColouredPdf(3, false)));
    ASSERT_NE(d, nullptr);
    CVqPrintDlgModel m(*d, printers);
    m.Initialise();
    m.SetLayout(true, 0);
    ASSERT_TRUE(m.DoPrint()) << Alerts(ui);
    const std::string out = printers.jobs.at(0).file;
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + out + "'"), "2\n");
    vqtest::RgbImage first, second;
    ASSERT_TRUE(vqtest::RenderPage(out, 1, 18, (dir.path() / "s1").string(), &first));
    ASSERT_TRUE(vqtest::RenderPage(out, 2, 18, (dir.path() / "s2").string(), &second));
    const int y = first.height / 2;
    // Packs the three channels into a number: 4 for red, 2 for green and 1 for blue. White is
    // therefore 7 and black 0.
    auto colour = [](const vqtest::RgbImage& img, int x, int y) {
        const unsigned char* p = img.At(x, y);
        return (p[0] > 128 ? 4 : 0) | (p[1] > 128 ? 2 : 0) | (p[2] > 128 ? 1 : 0);
    };
    // A quarter and three quarters of the width are the centres of the two cells. The middle row
    // runs clear of the black bar near the top of each page.
    EXPECT_EQ(colour(first, first.width / 4, y), 4) << "page 1, red, on the left";
    EXPECT_EQ(colour(first, first.width * 3 / 4, y), 2) << "page 2, green, on the right";
    EXPECT_EQ(colour(second, second.width / 4, y), 1) << "page 3, blue";
    EXPECT_EQ(colour(second, second.width * 3 / 4, y), 7) << "an empty cell stays white";
    // Each page sits at half size in its cell, centred: the sheet's top
    // quarter is white above page 1.
    EXPECT_EQ(colour(first, first.width / 4, first.height / 10), 7);
}

// Three pages that each say which they are.
std::string NumberedTextPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 20 0 R 30 0 R] /Count 3 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The words share no part with one another, so a search in the extracted text cannot mistake
    // one page for another.
    const char* words[] = {"Alpha", "Bravo", "Charlie"};
    for (int i = 0; i < 3; ++i) {
        const int n = 10 + 10 * i;
        b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents " + std::to_string(n + 1) + " 0 R >>");
        b.Stream(n + 1, "", std::string("BT /F1 24 Tf 72 700 Td (Page ") + words[i] + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

TEST_F(PrintJobFileTest, PrintToFileWritesTheChosenPagesAndNeverTheDocumentsOwnFile)
{
    // With no printers left, the entry for a file is the chosen one from the start, and no test
    // step has to select it.
    printers.printers.clear();
    const fs::path source = Write("words.pdf", NumberedTextPdf());
    CVqAVDoc* d = Open(source);
    ASSERT_NE(d, nullptr);
    CVqPrintDlgModel m(*d, printers);
    m.Initialise();
    ASSERT_TRUE(m.FilePrinterChosen());
    m.SetRangeChoice(CVqPrintDlgModel::kRangePages);
    m.SetRangeText("1-2");
    std::string suggested;
    fs::path chosen = dir.path() / "out.pdf";
    // The path comes in holding the suggested name and goes out holding the chosen one. The chosen
    // path is captured by reference, so changing the variable later changes the answer for the
    // next job.
    m.SetFileChooser([&](std::string& path) {
        suggested = path;
        path = chosen.string();
        return true;
    });
    ASSERT_TRUE(m.DoPrint()) << Alerts(ui);
    // The suggestion lies beside the document and has an added word in its name, so accepting it
    // as it stands does not hit the source.
    EXPECT_EQ(suggested, (dir.path() / "words (printed).pdf").string());
    EXPECT_TRUE(printers.jobs.empty()) << "no printer was asked";
    // The tool's own output is thrown away and the shell prints its exit status, where 0 means
    // that it found nothing wrong with the file.
    EXPECT_EQ(vqtest::CommandOutput("qpdf --check '" + chosen.string() + "' >/dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + chosen.string() + "'"), "2\n");
    const std::string text = vqtest::CommandOutput("pdftotext '" + chosen.string() + "' -");
    EXPECT_NE(text.find("Page Alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("Page Bravo"), std::string::npos) << text;
    // The third page lies outside the range 1-2 and must not be in the file.
    EXPECT_EQ(text.find("Page Charlie"), std::string::npos) << text;

    // The document's own file is never written over.
    const std::string before = vqtest::CommandOutput("md5sum < '" + source.string() + "'");
    // The chooser set above now answers with the source file itself.
    chosen = source;
    EXPECT_FALSE(m.DoPrint());
    EXPECT_EQ(Alerts(ui), "The document cannot be printed into its own file. Choose another name.|");
    EXPECT_EQ(vqtest::CommandOutput("md5sum < '" + source.string() + "'"), before);
}

TEST_F(PrintJobFileTest, ThePrintCommandFollowsThePrintPermission)
{
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    EXPECT_FALSE(commands.Update(CVqAVAppFrame::kCmdFilePrint).enabled) << "no document";
    ASSERT_NE(Open(Copy("security/plain.pdf", "plain.pdf")), nullptr);
    EXPECT_TRUE(commands.Update(CVqAVAppFrame::kCmdFilePrint).enabled);
    // Queued before the file is opened, because opening asks for it. A document opened in this way
    // gets only the rights the file grants to users.
    ui.passwords = {"user"};
    ASSERT_NE(Open(Copy("security/r2-rc4-40.pdf", "noprint.pdf")), nullptr);
    // The first document is still open and may be printed, so the command follows the document
    // opened last.
    EXPECT_FALSE(commands.Update(CVqAVAppFrame::kCmdFilePrint).enabled) << "opened without the right to print";
}

}  // namespace
}  // namespace hosttest
