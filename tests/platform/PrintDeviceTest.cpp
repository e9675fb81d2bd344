// Print jobs written as files, and handed to a printer: every step checked,
// nothing left behind by a job that failed, and the desktop's printer
// system asked without a print server.

#include "platform/print/VqPrintDevice.h"

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/print/VqPrinters.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vq::print::FileDevice;


// Prints one sheet with a black square from 10 to 60 points on both axes, which fits even the 100
// by 100 sheets used below. A failed ASSERT here leaves this helper only; the calling test carries
// on.
void Sheet(vq::print::PrintDevice& d, double w, double h)
{
    cairo_t* cr = d.StartPage(w, h);
    ASSERT_NE(cr, nullptr) << d.Error();
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 10, 10, 50, 50);
    cairo_fill(cr);
    ASSERT_TRUE(d.EndPage()) << d.Error();
}

TEST(PrintDevice, SheetsKeepTheirOwnSizes)
{
    vqtest::TempDir dir("vqprintdev");
    // Nothing but the file name's extension tells the device which format to write.
    for (const char* name : {"sheets.pdf", "sheets.ps"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir.path() / name).string();
        FileDevice d(path);
        ASSERT_TRUE(d.StartDoc("Two papers"));
        // Sizes are in points of 1/72 inch: this is A4, and the next, 612 by 792, is 8.5 by 11
        // inches. Two different sizes in one job show that the second sheet does not inherit the
        // first one's.
        Sheet(d, 595.28, 841.89);
        Sheet(d, 612, 792);
        ASSERT_TRUE(d.EndDoc()) << d.Error();
        EXPECT_EQ(d.PagesWritten(), 2);
        if (std::string(name).ends_with(".pdf")) {
            const std::string info = vqtest::CommandOutput("pdfinfo -f 1 -l 2 '" + path + "'");
            EXPECT_NE(info.find("Page    1 size:  595.28 x 841.89 pts (A4)"), std::string::npos) << info;
            EXPECT_NE(info.find("Page    2 size:  612 x 792 pts (letter)"), std::string::npos) << info;
            EXPECT_NE(info.find("Title:           Two papers"), std::string::npos) << info;
        } else {
            std::ifstream in(path);
            std::string head(4, '\0');
            in.read(head.data(), 4);
            EXPECT_EQ(head, "%!PS");
        }
    }
    int left = 0;
    // rfind with position 0 can match at the start of the name only, so this counts the names
    // beginning with the prefix.
    for (const auto& e : fs::directory_iterator(dir.path()))
        left += e.path().filename().string().rfind(".print-", 0) == 0;
    EXPECT_EQ(left, 0) << "no temporary file stays";
}

// Each job sits in its own block, so its device is destroyed before the next one opens the same
// path.
TEST(PrintDevice, AFailedJobLeavesTheOldFile)
{
    vqtest::TempDir dir("vqprintdev");
    const fs::path path = dir.path() / "kept.pdf";
    std::ofstream(path) << "old";
    {
        FileDevice d(path.string());
        ASSERT_TRUE(d.StartDoc("job"));
        Sheet(d, 100, 100);
        d.Abort();
    }
    {
        FileDevice d(path.string());
        ASSERT_TRUE(d.StartDoc("job"));
        EXPECT_FALSE(d.EndDoc()) << "a job without sheets prints nothing";
        EXPECT_EQ(d.Error(), "Nothing was printed.");
    }
    {
        FileDevice d(path.string());
        EXPECT_EQ(d.StartPage(100, 100), nullptr) << "no sheet before the document";
        ASSERT_TRUE(d.StartDoc("job"));
        // A sheet of zero width is refused and leaves no page open, so the EndPage that follows
        // has nothing to end and fails too.
        EXPECT_EQ(d.StartPage(0, 100), nullptr);
        EXPECT_FALSE(d.EndPage());
        // Destroyed mid-job: aborted.
    }
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    // Exactly one entry, the old file itself, so the three failed jobs left no temporary file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A target that cannot be written is reported at StartDoc, before any sheet is drawn.
    FileDevice nowhere((dir.path() / "no-such-folder" / "x.pdf").string());
    EXPECT_FALSE(nowhere.StartDoc("job"));
    EXPECT_FALSE(nowhere.Error().empty());
}

// Stands in for the desktop's printers and records what Submit receives. The refuse flag chooses
// between a job that is accepted and one that fails with an error text.
class OnePrinter : public vq::print::PrinterSystem {
public:
    std::vector<vq::print::PrinterInfo> Printers() override { return {{"P", "", 0}}; }
    std::string DefaultPrinter() override { return "P"; }
    std::vector<vq::print::PaperInfo> Papers(const std::string&) override { return {}; }
    bool DefaultPaper(const std::string&, vq::print::PaperInfo&) override { return false; }
    bool Submit(const std::string& printer, const std::string& pdfPath, const std::string& title,
                const vq::print::JobOptions& options, std::string& error) override
    {
        submitted = pdfPath;
        // The pages are counted during the call, because the file is gone by the time the test can
        // look.
        pages = vqtest::CommandOutput("qpdf --show-npages '" + pdfPath + "'");
        // Reading the first option with at() throws if the job's options did not arrive.
        seen = printer + " " + title + " " + options.at(0).first + "=" + options.at(0).second;
        if (refuse)
            error = "refused";
        return !refuse;
    }
    bool refuse = false;
    std::string submitted, pages, seen;
};

TEST(PrintDevice, APrinterGetsTheFileWithTheJobsOptions)
{
    vqtest::TempDir dir("vqprintdev");
    const char* tmp = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = tmp ? tmp : "";
    setenv("TMPDIR", dir.str().c_str(), 1);
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        OnePrinter system;
        system.refuse = refuse;
        vq::print::PrinterDevice d(system, "P", {{"media", "iso_a4_210x297mm"}});
        ASSERT_TRUE(d.StartDoc("report.pdf"));
        Sheet(d, 595, 842);
        EXPECT_EQ(d.EndDoc(), !refuse);
        // The printer system's own error text has to reach the device's caller unchanged.
        EXPECT_EQ(d.Error(), refuse ? "refused" : "");
        // The line break belongs to what qpdf prints.
        EXPECT_EQ(system.pages, "1\n");
        EXPECT_EQ(system.seen, "P report.pdf media=iso_a4_210x297mm");
        EXPECT_FALSE(fs::exists(system.submitted)) << "the job's file goes once it was handed over";
    }
    // An unset and an empty variable were both saved as an empty text, so both end up unset.
    saved.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", saved.c_str(), 1);
}

TEST(PrintDevice, NoPrintServerMeansNoPrinter)
{
    vqtest::TempDir dir("vqprintdev");
    // Names a socket that does not exist, so connecting fails at once. All variables are changed
    // before the printer system is created.
    setenv("CUPS_SERVER", (dir.path() / "no-server.sock").c_str(), 1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // CUPS also takes a default printer from the user's own settings below HOME and from PRINTER
    // and LPDEST; with these out of the way the developer's setup cannot leak in.
    setenv("HOME", dir.str().c_str(), 1);
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    // A hang shows as the test's time limit: nothing here waits on more
    // than a refused connection.
    auto system = vq::print::NewCupsPrinterSystem();
    EXPECT_TRUE(system->Printers().empty());
    EXPECT_EQ(system->DefaultPrinter(), "");
    vq::print::PaperInfo paper;
    EXPECT_FALSE(system->DefaultPaper("nobody", paper));
    std::string error;
    EXPECT_FALSE(system->Submit("nobody", "/nonexistent.pdf", "job", {}, error));
    EXPECT_FALSE(error.empty());
    unsetenv("CUPS_SERVER");
    setenv("HOME", home.c_str(), 1);
}

}  // namespace
