// The page-editing plug-in's operations on a generated 1,000-page file,
// each followed by a full save, against qpdf doing the same in one command,
// timed in one run on the same file:
//   delete:  ours deletes every odd page through the plug-in's operation
//            (one undo step a page, as in the program) and saves;
//            qpdf --empty --pages in.pdf 1-z:even -- out.pdf
//   rotate:  ours turns every page by 90 degrees and saves;
//            qpdf --rotate=+90 in.pdf out.pdf
//   insert:  ours inserts a second generated file of as many pages after
//            page 500 and saves;
//            qpdf a.pdf --pages a.pdf 1-500 b.pdf a.pdf 501-z -- out.pdf
//   extract: ours copies every odd page into a new document (as the
//            program's new window gets it) and saves that;
//            qpdf --empty --pages in.pdf 1-z:odd -- out.pdf
//   crop:    ours sets the crop box of every page by 72-point margins
//            (one undo step a page, the progress monitor moved a page at a
//            time) and saves; beside qpdf --rotate=+90 in.pdf out.pdf, the
//            nearest per-page rewrite an outside tool makes
// Each time is the best of a few runs; every output is checked with
// qpdf --check and its page count.
//
// Usage: bench_pageedit [pages]  (default 1000)
//        bench_pageedit make PAGES OUT | delete IN OUT | rotate IN OUT
//   (one step alone, for timing whole processes beside qpdf's commands)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "bench/LargePdfGenerator.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageCommands.h"
#include "plugins/V5PageEdit/PageCrop.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PageTransfer.h"
#include "bench/BenchTimer.h"

namespace {

using vqbench::Best;
using vqbench::Seconds;
using namespace vq::hft;
namespace fs = std::filesystem;

// The few host services the operations call: an undo list that keeps its
// steps (freed at the end), no progress bar, alerts printed.
struct Step {
    AVUndoFreeProc free;
    void* data;
};
std::vector<Step> gSteps;
int gDoc;
AVDoc ActiveDoc() { return reinterpret_cast<AVDoc>(&gDoc); }
ASBool BeginGroup(const char*) { return 1; }
ASBool AddClientStep(AVUndoProc, AVUndoProc, AVUndoFreeProc free, void* data)
{
    gSteps.push_back({free, data});
    return 1;
}
// The status bar's progress: the pages it was moved through, counted.
long gProgressValues = 0;
ASBool MonitorBegin(void*) { return 1; }
void MonitorEnd(void*) {}
void MonitorDuration(ASInt32, void*) {}
void MonitorValue(ASInt32, void*) { ++gProgressValues; }
void MonitorText(ASText, void*) {}
ASProgressMonitorRec gMonitor{sizeof(ASProgressMonitorRec), &MonitorBegin, &MonitorEnd, &MonitorDuration,
                              &MonitorValue, nullptr, nullptr, &MonitorText};
ASProgressMonitor Monitor(void** data)
{
    *data = nullptr;
    return &gMonitor;
}
ASInt32 Alert(const char* text)
{
    std::fprintf(stderr, "alert: %s\n", text);
    return 0;
}
// The new window of an extraction: its document is saved where the run
// says and closed, as a person would save the new window.
std::string gNewWindowPath;
AVDoc SaveNewWindow(PDDoc doc, void*)
{
    const VqASPathName to =
        VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), gNewWindowPath.c_str(), nullptr);
    VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, to, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, to);
    VqPDDocClose(doc);
    return ActiveDoc();
}
void FreeSteps()
{
    for (const Step& s : gSteps)
        s.free(s.data);
    gSteps.clear();
}

bool Quiet(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

VqASPathName Path(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
}

// Opens in, runs the operation with the request's range and angle, saves
// out fully; seconds, or a negative number when the operation refused.
double Ours(const std::string& in, const std::string& out, const char* range, ASInt32 angle,
            bool (*operation)(PDDoc, ASCab))
{
    bool ok = true;
    const double t = Seconds([&] {
        const VqASPathName name = Path(in);
        const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        const ASCab request = VqASCabNew();
        VqASCabPutInt(request, pageedit::kPageKeyDestPagesCount, VqPDDocGetNumPages(doc));
        pageedit::PutRequestText(request, pageedit::kPageKeyPageRange, range);
        VqASCabPutInt(request, pageedit::kPageKeyRotateAngle, angle);
        for (const char* key : {pageedit::kPageKeyCropTop, pageedit::kPageKeyCropBottom, pageedit::kPageKeyCropLeft,
                                pageedit::kPageKeyCropRight})
            VqASCabPutInt(request, key, 72 * 65536);
        ok = operation(doc, request);
        VqASCabDestroy(request);
        const VqASPathName to = Path(out);
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, to, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, to);
        FreeSteps();
        VqPDDocClose(doc);
    });
    return ok ? t : -1;
}

// Inserts the whole of source after page 500 of in and saves out.
double OursInsert(const std::string& in, const std::string& source, const std::string& out)
{
    bool ok = true;
    const double t = Seconds([&] {
        const VqASPathName name = Path(in);
        const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        const ASCab request = VqASCabNew();
        pageedit::PutRequestText(request, pageedit::kPageKeySourceFilePath, source);
        VqASCabPutInt(request, pageedit::kPageKeyDestPage, 499);
        ok = pageedit::InsertPages(doc, request);
        VqASCabDestroy(request);
        const VqASPathName to = Path(out);
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, to, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, to);
        VqPDDocClose(doc);
    });
    return ok ? t : -1;
}

// Extracts every odd page of in; the new document is saved as out.
double OursExtract(const std::string& in, const std::string& out)
{
    bool ok = true;
    gNewWindowPath = out;
    const double t = Seconds([&] {
        const VqASPathName name = Path(in);
        const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        const ASCab request = VqASCabNew();
        VqASCabPutInt(request, pageedit::kPageKeyDestPagesCount, VqPDDocGetNumPages(doc));
        pageedit::PutRequestText(request, pageedit::kPageKeyPageRange, "odd");
        ok = pageedit::ExtractPages(doc, request);
        VqASCabDestroy(request);
        VqPDDocClose(doc);
    });
    return ok ? t : -1;
}

void Check(const char* what, const std::string& file, int pages)
{
    const bool checks = Quiet("qpdf --check '" + file + "'");
    const int counted = std::atoi(Output("qpdf --show-npages '" + file + "' 2>/dev/null").c_str());
    std::printf("  %-28s qpdf --check %s, %d pages%s\n", what, checks ? "passes" : "FAILS", counted,
                counted == pages ? "" : " (WRONG)");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string step = argc == 4 ? argv[1] : "";
    if (step == "make") {
        std::ofstream(argv[3], std::ios::binary) << vqbench::GenerateLargePdf(std::atoi(argv[2]));
        return 0;
    }
    const int pages = argc == 2 ? std::atoi(argv[1]) : 1000;
    const fs::path dir = vqbench::StartCoreLibrary("pageedit");
    if (dir.empty())
        return 1;

    // The core's tables with a small viewer table of the benchmark's own.
    static HFTProc av[700] = {};
    av[12] = reinterpret_cast<HFTProc>(&ActiveDoc);
    av[5] = reinterpret_cast<HFTProc>(&Alert);
    av[15] = reinterpret_cast<HFTProc>(&Monitor);
    av[636] = reinterpret_cast<HFTProc>(&BeginGroup);
    av[640] = reinterpret_cast<HFTProc>(&AddClientStep);
    av[486] = reinterpret_cast<HFTProc>(&SaveNewWindow);
    HFT base[kCopiedEntryCount] = {};
    for (int i = 0; i < kCopiedEntryCount; ++i)
        base[i] = gTables[i].table;
    base[kAVHFT] = av;
    Bind(base);

    if (step == "delete" || step == "rotate") {
        const bool del = step == "delete";
        const double t = Ours(argv[2], argv[3], del ? "odd" : "", del ? 0 : 90,
                              del ? &pageedit::DeletePages : &pageedit::RotatePages);
        fs::remove_all(dir);
        return t < 0 ? 1 : 0;
    }

    const std::string in = (dir / "in.pdf").string();
    std::ofstream(in, std::ios::binary) << vqbench::GenerateLargePdf(pages);
    std::printf("page editing on a generated %d-page file, best of 3 runs each\n", pages);

    const std::string oursDeleted = (dir / "ours-deleted.pdf").string();
    const std::string qpdfDeleted = (dir / "qpdf-deleted.pdf").string();
    const double deleteOurs = Best([&] { return Ours(in, oursDeleted, "odd", 0, &pageedit::DeletePages); }, 3);
    const double deleteQpdf = Best(
        [&] {
            return Seconds([&] { Quiet("qpdf --empty --pages '" + in + "' 1-z:even -- '" + qpdfDeleted + "'"); });
        },
        3);

    const std::string oursTurned = (dir / "ours-rotated.pdf").string();
    const std::string qpdfTurned = (dir / "qpdf-rotated.pdf").string();
    const double rotateOurs = Best([&] { return Ours(in, oursTurned, "", 90, &pageedit::RotatePages); }, 3);
    const double rotateQpdf =
        Best([&] { return Seconds([&] { Quiet("qpdf --rotate=+90 '" + in + "' '" + qpdfTurned + "'"); }); }, 3);

    const std::string second = (dir / "second.pdf").string();
    std::ofstream(second, std::ios::binary) << vqbench::GenerateLargePdf(pages);
    const std::string oursInserted = (dir / "ours-inserted.pdf").string();
    const std::string qpdfInserted = (dir / "qpdf-inserted.pdf").string();
    const double insertOurs = Best([&] { return OursInsert(in, second, oursInserted); }, 3);
    const double insertQpdf = Best(
        [&] {
            return Seconds([&] {
                Quiet("qpdf '" + in + "' --pages '" + in + "' 1-500 '" + second + "' '" + in + "' 501-z -- '" +
                      qpdfInserted + "'");
            });
        },
        3);

    const std::string oursExtracted = (dir / "ours-extracted.pdf").string();
    const std::string qpdfExtracted = (dir / "qpdf-extracted.pdf").string();
    const double extractOurs = Best([&] { return OursExtract(in, oursExtracted); }, 3);
    const double extractQpdf = Best(
        [&] {
            return Seconds([&] { Quiet("qpdf --empty --pages '" + in + "' 1-z:odd -- '" + qpdfExtracted + "'"); });
        },
        3);

    const std::string oursCropped = (dir / "ours-cropped.pdf").string();
    gProgressValues = 0;
    const double cropOurs = Best([&] { return Ours(in, oursCropped, "", 0, &pageedit::CropPages); }, 3);
    const long cropProgress = gProgressValues / 3;

    std::printf("  delete every odd page and save:  ours %.3f s, qpdf %.3f s, ratio %.2f\n", deleteOurs, deleteQpdf,
                deleteOurs / deleteQpdf);
    std::printf("  rotate every page and save:      ours %.3f s, qpdf %.3f s, ratio %.2f\n", rotateOurs, rotateQpdf,
                rotateOurs / rotateQpdf);
    std::printf("  insert a file after page 500:    ours %.3f s, qpdf %.3f s, ratio %.2f\n", insertOurs, insertQpdf,
                insertOurs / insertQpdf);
    std::printf("  extract every odd page and save: ours %.3f s, qpdf %.3f s, ratio %.2f\n", extractOurs,
                extractQpdf, extractOurs / extractQpdf);
    std::printf("  crop every page and save:        ours %.3f s, qpdf --rotate %.3f s, ratio %.2f"
                " (progress moved %ld times a run)\n",
                cropOurs, rotateQpdf, cropOurs / rotateQpdf, cropProgress);
    Check("ours, deleted", oursDeleted, pages - (pages + 1) / 2);
    Check("qpdf, deleted", qpdfDeleted, pages / 2);
    Check("ours, rotated", oursTurned, pages);
    Check("qpdf, rotated", qpdfTurned, pages);
    Check("ours, inserted", oursInserted, 2 * pages);
    Check("qpdf, inserted", qpdfInserted, 2 * pages);
    Check("ours, extracted", oursExtracted, (pages + 1) / 2);
    Check("qpdf, extracted", qpdfExtracted, (pages + 1) / 2);
    Check("ours, cropped", oursCropped, pages);
    const std::string box = Output("pdfinfo -box -f " + std::to_string(pages) + " -l " + std::to_string(pages) + " '" +
                                   oursCropped + "' | grep CropBox");
    std::printf("  ours, cropped: last page %s", box.c_str());
    fs::remove_all(dir);
    return deleteOurs < 0 || rotateOurs < 0 || insertOurs < 0 || extractOurs < 0 || cropOurs < 0 ? 1 : 0;
}
