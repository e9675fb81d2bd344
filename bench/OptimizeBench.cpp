// The optimizer on one file, as one process, for timing beside Ghostscript
// and qpdf (scripts/bench-optimize.sh):
//   bench_optimize make-text PAGES OUT    a text file with two fonts a page
//   bench_optimize make-annots PAGES OUT  two annotations and an outline
//                                         item a page, objects in object
//                                         streams
//   bench_optimize none|all|default IN OUT
//                                         copies IN to OUT and optimises OUT
//                                         with every option off, every option
//                                         on (images at 50 %), or as the
//                                         dialog first offers (nothing
//                                         removed, images at 50 %), as the
//                                         program's driver does, and prints
//                                         the progress steps it reported.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/CoreLibraryBench.h"
#include "bench/LargePdfGenerator.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Velto5_Optimizer/COptimizer.h"
#include "plugins/Velto5_Optimizer/OptimizeSettings.h"

namespace {

using namespace vq::hft;
namespace fs = std::filesystem;

// The status bar's progress: the steps it was moved through, counted.
long gProgressValues = 0;
ASInt32 gDuration = 0;
int gDoc;
AVDoc ActiveDoc() { return reinterpret_cast<AVDoc>(&gDoc); }
ASBool MonitorBegin(void*) { return 1; }
void MonitorEnd(void*) {}
void MonitorDuration(ASInt32 duration, void*) { gDuration = duration; }
void MonitorValue(ASInt32, void*) { ++gProgressValues; }
void MonitorText(ASText, void*) {}
ASProgressMonitorRec gMonitor{sizeof(ASProgressMonitorRec), &MonitorBegin, &MonitorEnd, &MonitorDuration,
                              &MonitorValue, nullptr, nullptr, &MonitorText};
ASProgressMonitor Monitor(void** data)
{
    *data = nullptr;
    return &gMonitor;
}

int Optimize(const std::string& mode, const std::string& in, const std::string& out)
{
    fs::copy_file(in, out, fs::copy_options::overwrite_existing);
    const VqASPathName path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), out.c_str(), nullptr);
    const PDDoc doc = VqPDDocOpen(path, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, path);
    const ASCab section = VqASCabNew();
    if (mode == "all") {
        for (const optimizer::OptimizeBox& box : optimizer::kOptimizeBoxes)
            if (std::string(box.key) != optimizer::kKeyRemoveInvalid)
                VqASCabPutBool(section, box.key, 1);
        VqASCabPutInt(section, optimizer::kKeyCompressionPercent, 50);
    } else if (mode == "default") {
        VqASCabPutInt(section, optimizer::kKeyCompressionPercent, optimizer::kDefaultDialogPercent);
    }
    bool ok = false;
    {
        optimizer::COptimizer run(section, doc);
        ok = run.Run();
        if (!ok)
            std::fprintf(stderr, "optimizer: %s\n", run.GetErrorText().c_str());
    }
    VqPDDocClose(doc);
    VqASCabDestroy(section);
    std::printf("progress: %ld steps shown of %d\n", gProgressValues, static_cast<int>(gDuration));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string step = argc == 4 ? argv[1] : "";
    if (step == "make-text" || step == "make-annots") {
        const int pages = std::atoi(argv[2]);
        std::ofstream(argv[3], std::ios::binary)
            << (step == "make-text" ? vqbench::GenerateTextPdf(pages) : vqbench::GenerateLargePdf(pages));
        return 0;
    }
    if (step != "none" && step != "all" && step != "default") {
        std::fprintf(stderr, "usage: bench_optimize make-text|make-annots PAGES OUT | none|all|default IN OUT\n");
        return 2;
    }
    const fs::path dir = vqbench::StartCoreLibrary("optimize");
    if (dir.empty())
        return 1;
    static HFTProc av[700] = {};
    av[12] = reinterpret_cast<HFTProc>(&ActiveDoc);
    av[15] = reinterpret_cast<HFTProc>(&Monitor);
    HFT base[kCopiedEntryCount] = {};
    for (int i = 0; i < kCopiedEntryCount; ++i)
        base[i] = gTables[i].table;
    base[kAVHFT] = av;
    Bind(base);
    const int result = Optimize(step, argv[2], argv[3]);
    fs::remove_all(dir);
    return result;
}
