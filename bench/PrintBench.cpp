// Printing a generated 1,000-page file of text, paths and images through
// the print dialog's job (all pages, one per A4 sheet) into a PDF file,
// beside pdftocairo -pdf on the same file: pages per second of both, their
// ratio, and the peak memory of each (scripts/bench-print.sh builds and
// runs it).
//
//   bench_print [pages] [file] [--no-compare]
//
// --no-compare prints the file alone, as HostileRun.py does with damaged
// files: 0 when the job printed, 1 when the file or the job was refused.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchTimer.h"
#include "bench/HostBenchSupport.h"
#include "bench/SamplePdfGenerator.h"
#include "host/dialogs/CVqPrintDlgModel.h"
#include "platform/print/VqPrintDevice.h"

namespace {

using vqbench::PeakMegabytes;
using vqbench::Since;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One printer with A4 paper; jobs are written to a file by the factory.
class BenchPrinters : public vq::print::PrinterSystem {
public:
    std::vector<vq::print::PrinterInfo> Printers() override { return {{"bench", "", 0}}; }
    std::string DefaultPrinter() override { return "bench"; }
    std::vector<vq::print::PaperInfo> Papers(const std::string&) override { return {A4()}; }
    bool DefaultPaper(const std::string&, vq::print::PaperInfo& out) override
    {
        out = A4();
        return true;
    }
    bool Submit(const std::string&, const std::string&, const std::string&, const vq::print::JobOptions&,
                std::string&) override
    {
        return true;
    }
    static vq::print::PaperInfo A4() { return {"iso_a4_210x297mm", 210, 297, 0, 0, 0, 0}; }
};

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path dir = vqbench::ScratchFolder("print");
    const std::string file = argc > 2 ? argv[2] : (dir / "print.pdf").string();
    if (argc <= 2)
        std::ofstream(file, std::ios::binary) << GenerateSamplePdf(pages);

    vqbench::BenchUi ui;
    CVqAVApp app(ui);
    if (!vqbench::BindApp(app))
        return 1;
    // Documents close before the application goes, on every way out, as the
    // program's exit closes them.
    struct Unbind {
        CVqAVApp& app;
        ~Unbind() { vqbench::UnbindApp(app); }
    } unbind{app};
    CVqAVDoc* doc = app.DocTemplate().Find(app.OpenDocumentFile(file));
    if (!doc) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    BenchPrinters printers;
    CVqPrintDlgModel model(*doc, printers);
    model.Initialise();
    const int count = model.PageCount();
    const std::string ours = (dir / "ours.pdf").string();
    model.SetDeviceFactory([&](const std::string&, const vq::print::JobOptions&) {
        return std::make_unique<vq::print::FileDevice>(ours);
    });
    std::printf("printing %s (%d pages) to a PDF file, one page per A4 sheet\n", file.c_str(), count);
    const auto t0 = Clock::now();
    const bool printed = model.DoPrint();
    const double oursTime = Since(t0);
    const long oursPeak = PeakMegabytes(RUSAGE_SELF);
    if (!printed) {
        std::fprintf(stderr, "the job failed\n");
        return 1;
    }
    if (argc > 3 && std::string(argv[3]) == "--no-compare") {
        std::printf("printed in %.2f s\n", oursTime);
        if (!std::getenv("VQ_BENCH_KEEP"))
            fs::remove_all(dir);
        return 0;
    }

    const auto t1 = Clock::now();
    const std::string cmd = "pdftocairo -pdf '" + file + "' '" + (dir / "poppler.pdf").string() + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "pdftocairo failed: %s\n", cmd.c_str());
    const double popplerTime = Since(t1);

    std::printf("ours: %.2f s, %.0f pages/s, %lld KB written, peak memory %ld MB\n", oursTime, count / oursTime,
                static_cast<long long>(fs::file_size(ours) / 1024), oursPeak);
    std::printf("pdftocairo -pdf: %.2f s, %.0f pages/s, %lld KB written, peak memory %ld MB\n", popplerTime,
                count / popplerTime, static_cast<long long>(fs::file_size(dir / "poppler.pdf") / 1024),
                PeakMegabytes(RUSAGE_CHILDREN));
    std::printf("time ratio (ours / pdftocairo): %.2f\n", oursTime / popplerTime);

    if (!std::getenv("VQ_BENCH_KEEP"))
        fs::remove_all(dir);
    return 0;
}
