// The split engine on a generated file, one process a run, for timing whole
// processes beside qpdf (scripts/bench-split.sh):
//   bench_split make PAGES OUT [LINKS]    writes the generated file; with
//                                         LINKS, that many links a page
//   bench_split pages IN FOLDER N         parts of N pages into FOLDER
//   bench_split ranges IN FOLDER TEXT     the page ranges of TEXT ("1-200;...")
// Each run opens IN, splits it (every part saved, not linearized) and ends;
// it fails when a part is missing.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/CoreLibraryBench.h"
#include "bench/LargePdfGenerator.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/SplitEngine.h"
#include "plugins/V5PageEdit/SplitEngineByRange.h"

namespace {

using namespace vq::hft;
namespace fs = std::filesystem;

// The few host services the engine calls: an active document without a
// progress bar, alerts printed.
int gDoc;
AVDoc ActiveDoc() { return reinterpret_cast<AVDoc>(&gDoc); }
ASProgressMonitor NoMonitor(void** data)
{
    *data = nullptr;
    return nullptr;
}
ASInt32 AlertNote(const char* text)
{
    std::fprintf(stderr, "alert: %s\n", text);
    return 0;
}
ASInt32 Alert(ASInt32, const char* text, const char*, const char*, const char*, ASBool)
{
    std::fprintf(stderr, "alert: %s\n", text);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string step = argc >= 4 ? argv[1] : "";
    if (step == "make") {
        const int pages = std::atoi(argv[2]);
        std::ofstream(argv[3], std::ios::binary)
            << (argc > 4 ? vqbench::GenerateLinkedPdf(pages, std::atoi(argv[4])) : vqbench::GenerateLargePdf(pages));
        return 0;
    }
    if ((step != "pages" && step != "ranges") || argc != 5) {
        std::fprintf(stderr, "usage: bench_split make PAGES OUT [LINKS] | pages IN FOLDER N | ranges IN FOLDER TEXT\n");
        return 2;
    }
    const fs::path dir = vqbench::StartCoreLibrary("split");
    if (dir.empty())
        return 1;
    static HFTProc av[700] = {};
    av[4] = reinterpret_cast<HFTProc>(&Alert);
    av[5] = reinterpret_cast<HFTProc>(&AlertNote);
    av[12] = reinterpret_cast<HFTProc>(&ActiveDoc);
    av[15] = reinterpret_cast<HFTProc>(&NoMonitor);
    HFT base[kCopiedEntryCount] = {};
    for (int i = 0; i < kCopiedEntryCount; ++i)
        base[i] = gTables[i].table;
    base[kAVHFT] = av;
    Bind(base);

    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), argv[2], nullptr);
    const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    const ASCab cab = VqASCabNew();
    const bool byPages = step == "pages";
    VqASCabPutInt(cab, pageedit::kOLMPSMSplitOperation, byPages ? pageedit::kSplitByPages : pageedit::kSplitByRange);
    if (byPages)
        VqASCabPutInt(cab, pageedit::kOLMPSMPagesPerFile, std::atoi(argv[4]));
    else
        pageedit::PutRequestText(cab, pageedit::kOLMPSMPageRange, argv[4]);
    VqASCabPutInt(cab, pageedit::kOLMPSMOutputFilenameOptions, pageedit::kNameNumber);
    VqASCabPutInt(cab, pageedit::kOLMPSMFirstFileNumber, 1);
    VqASCabPutBool(cab, pageedit::kOLMPSMFastWebView, 0);
    pageedit::PutRequestText(cab, pageedit::kOLMPSMTargetFolderName, argv[3]);
    pageedit::PutRequestText(cab, pageedit::kOLMPSMBaseFileName, "out");
    bool ok = false;
    {
        std::unique_ptr<pageedit::SplitEngine> engine;
        if (byPages)
            engine = std::make_unique<pageedit::SplitEngineByPages>();
        else
            engine = std::make_unique<pageedit::SplitEngineByRange>();
        ok = engine->Init(cab, doc) && engine->Run();
    }
    VqASCabDestroy(cab);
    VqPDDocClose(doc);
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
