// Printing to a file through the desktop's printing, read back with outside
// tools.

#include "platform/ui/VqUiPrinting.h"

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace vq::ui;

// Prints short jobs to PDF and PostScript files through PrintToFile, then runs gs and qpdf over
// the results to see what landed in them. One kind of printout draws with cairo and notes each
// page it is asked for, so a test can compare the calls made with the pages found in the file.
// Another draws through wxDC alone, and a third reports a failure on its second page to show that
// the whole job then fails.
class TextPrintout : public Printout {
public:
    TextPrintout() : Printout("test job", 2) {}
    std::vector<int> drawn;
    double width = 0;

    bool DrawPage(int page, cairo_t* cr, double widthPt, double heightPt) override
    {
        // Noted before any drawing, so a page that later reports failure is still in the list.
        drawn.push_back(page);
        width = widthPt;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 24);
        cairo_move_to(cr, 72, 100);
        const std::string text = "Velto page " + std::to_string(page);
        cairo_show_text(cr, text.c_str());
        return true;
    }
};

std::string Output(const std::string& command)
{
    std::string out;
    // When the pipe cannot be opened or the tool prints nothing, the result is an empty string,
    // and the caller's expectation fails on that.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// A printout that draws through the toolkit's device context only.
class DcPrintout : public wxPrintout {
public:
    DcPrintout() : wxPrintout("dc job") {}
    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override { *minPage = *maxPage = *from = *to = 1; }
    bool OnPrintPage(int) override
    {
        wxDC* dc = GetDC();
        dc->SetFont(wxFontInfo(14).Family(wxFONTFAMILY_SWISS));
        dc->DrawText("drawn through the toolkit", 72, 72);
        return true;
    }
};

class FailingPrintout : public TextPrintout {
public:
    bool DrawPage(int page, cairo_t* cr, double w, double h) override
    {
        TextPrintout::DrawPage(page, cr, w, h);
        // Page 1 succeeds and page 2 fails, so the failure comes after a page that was already
        // drawn.
        return page < 2;
    }
};

// The text of each page of a PDF or PostScript file, read by an outside tool.
std::string TextOf(const std::string& path)
{
    // The text goes to standard output, which Output collects; -q and the dropped error stream
    // keep messages out of it.
    return Output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- '" + path + "' 2>/dev/null");
}

using PrintingTest = guitest::GuiTest;

TEST_F(PrintingTest, EveryPageReachesTheFile)
{
    vqtest::TempDir dir("vqprint");
    for (const char* name : {"out.pdf", "out.ps"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir.path() / name).string();
        TextPrintout printout;
        ASSERT_TRUE(PrintToFile(printout, path));
        EXPECT_EQ(printout.drawn, (std::vector<int>{1, 2}));
        // A4 is 595 points wide and Letter 612, 17 apart, so the tolerance of 20 takes either.
        EXPECT_NEAR(printout.width, 595, 20) << "A4 or Letter, in points";
        const std::string text = TextOf(path);
        const std::size_t first = text.find("Velto page 1");
        ASSERT_NE(first, std::string::npos) << text;
        // The search starts where page 1 was found, so pages in the wrong order fail too.
        EXPECT_NE(text.find("Velto page 2", first), std::string::npos) << text;
        std::ifstream file(path, std::ios::binary);
        // A file shorter than four bytes leaves zero bytes here, which match neither signature.
        std::string head(4, '\0');
        file.read(head.data(), 4);
        EXPECT_EQ(head, std::string(name).ends_with(".ps") ? "%!PS" : "%PDF");
    }
    // The count is compared with its newline, as qpdf prints it.
    EXPECT_EQ(Output("qpdf --show-npages '" + (dir.path() / "out.pdf").string() + "'"), "2\n");
}

TEST_F(PrintingTest, ToolkitDrawingAndFailures)
{
    vqtest::TempDir dir("vqprint");
    const std::string path = (dir.path() / "dc.pdf").string();
    DcPrintout plain;
    ASSERT_TRUE(PrintToFile(plain, path));
    EXPECT_NE(TextOf(path).find("drawn through the toolkit"), std::string::npos);

    FailingPrintout failing;
    EXPECT_FALSE(PrintToFile(failing, (dir.path() / "failing.pdf").string())) << "a page that fails fails the job";
    EXPECT_EQ(failing.drawn, (std::vector<int>{1, 2}));
    TextPrintout unwritable;
    // The folder is never created, so the file has nowhere to go.
    EXPECT_FALSE(PrintToFile(unwritable, (dir.path() / "no-such-folder" / "x.pdf").string()));
}

}  // namespace
