// The bookmark builder on a generated file with a chapter, a section and a
// subsection heading on every page among body lines, three levels, against
// pdftotext -bbox-layout reading the same file, timed in one run. Each
// time is the best of three; the builder's outline is checked (one
// bookmark per heading) and the file of twice the pages is timed too.
//
// Usage: bench_builder [pages]  (default 1000)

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
#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Bookmarks/BookmarkBuilder.h"
#include "bench/BenchTimer.h"

namespace {

using vqbench::Best;
using vqbench::Seconds;
using namespace vq::hft;
namespace fs = std::filesystem;

// The few host services the build calls: an undo list that keeps its
// steps (freed after each run), no progress bar.
struct Step {
    AVUndoFreeProc free;
    void* data;
};
// AddClientStep fills this during a build and FreeSteps empties it, so each run starts with no
// steps.
std::vector<Step> gSteps;
// Just the address is used, as a non-null document handle.
int gDoc;
AVDoc ActiveDoc() { return reinterpret_cast<AVDoc>(&gDoc); }
ASBool BeginGroup(const char*) { return 1; }
// The undo and redo procedures are dropped because nothing is undone here; the free procedure and
// its data are kept so that the step can be released later.
ASBool AddClientStep(AVUndoProc, AVUndoProc, AVUndoFreeProc free, void* data)
{
    gSteps.push_back({free, data});
    return 1;
}
ASProgressMonitor NoMonitor(void** data)
{
    *data = nullptr;
    return nullptr;
}
void FreeSteps()
{
    // The list must be cleared after this loop, or the next run would free the same data again.
    for (const Step& s : gSteps)
        s.free(s.data);
    gSteps.clear();
}

// A file of pages each with a chapter (Helvetica-Bold 18), a section
// (Helvetica-Bold 13 at 72), a subsection (Times-Italic 11 at 90) and
// thirty body lines (Times-Roman 10).
std::string GenerateReport(int pages)
{
    std::string out = "%PDF-1.4\n";
    std::vector<long> offsets;
    // An object's number is its place in offsets plus one, so objects must be written in the order
    // that the references assume.
    auto object = [&](const std::string& body) {
        offsets.push_back(static_cast<long>(out.size()));
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    // Seven fixed objects come first, then page and content alternate: the first page is object 8
    // with content 9, the second page is object 10.
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(8 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object("<< /F1 4 0 R /F2 5 0 R /F3 6 0 R >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding /WinAnsiEncoding >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    // Object 7 is empty and fills the place before the first page; without it the numbers in Kids
    // would be off by one.
    object("<< >>");
    for (int i = 1; i <= pages; ++i) {
        const std::string n = std::to_string(i);
        std::string content = "BT 0 0 0.5 rg /F1 18 Tf 72 740 Td (" + n + " Chapter number " + n + ") Tj ET\n" +
                              "BT 0 g /F1 13 Tf 72 710 Td (" + n + ".1 Section of chapter " + n + ") Tj ET\n" +
                              "BT 0 g /F2 11 Tf 90 690 Td (" + n + ".1.1 Subsection of section " + n + ") Tj ET\n";
        // The lines run from y 670 down to 670 - 14 * 29 = 264, below the headings and inside the
        // page.
        for (int l = 0; l < 30; ++l)
            content += "BT 0 g /F3 10 Tf 72 " + std::to_string(670 - 14 * l) +
                       " Td (Body text of the page in plain words, line " + std::to_string(l + 1) + ".) Tj ET\n";
        // The content's number is computed before the page itself is recorded: for the first page
        // offsets holds 7 entries, the page becomes 8 and its content 7 + 2 = 9.
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font 3 0 R >> /Contents " +
               std::to_string(offsets.size() + 2) + " 0 R >>");
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const long xref = static_cast<long>(out.size());
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (long o : offsets) {
        // A cross-reference entry must be exactly 20 bytes, hence the space before the newline.
        std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", o);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

ASCab Settings()
{
    const ASCab cab = VqASCabNew();
    const struct {
        double size, left;
    } levels[] = {{18, -1}, {13, 72}, {11, 90}};
    for (int n = 1; n <= 3; ++n) {
        const std::string d = std::to_string(n);
        VqASCabPutInt(cab, ("mtype" + d).c_str(), 0);
        VqASCabPutBool(cab, ("misFontSize" + d).c_str(), 1);
        VqASCabPutDouble(cab, ("mfontSize" + d).c_str(), levels[n - 1].size);
        // Half the gap between the smallest heading, 11, and the body text, 10.
        VqASCabPutDouble(cab, ("mfontSizeTol" + d).c_str(), 0.5);
        // Level 1 has a left of -1, which turns this flag off; levels 2 and 3 turn it on with 72
        // and 90.
        VqASCabPutBool(cab, ("misFontRectLeft" + d).c_str(), levels[n - 1].left >= 0);
        VqASCabPutDouble(cab, ("mrectLeft" + d).c_str(), levels[n - 1].left);
    }
    VqASCabPutInt(cab, "mmagnification", 1);
    return cab;
}

// Opens the file, builds, counts the bookmarks; seconds.
double Ours(const std::string& file, int* made)
{
    // The time covers opening, settings, build, freeing the steps and closing. Each run overwrites
    // *made, so the caller sees the count of the last one.
    return Seconds([&] {
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), file.c_str(), nullptr);
        const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        const ASCab cab = Settings();
        *made = bookmarks::BuildBookmarks(cab, doc).bookmarks;
        VqASCabDestroy(cab);
        FreeSteps();
        VqPDDocClose(doc);
    });
}

double Theirs(const std::string& file)
{
    // Starting the shell and the process is part of this time; the output is discarded, so no
    // result file is written.
    return Seconds([&] { std::system(("pdftotext -bbox-layout '" + file + "' /dev/null 2>/dev/null").c_str()); });
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc == 2 ? std::atoi(argv[1]) : 1000;
    const fs::path dir = vqbench::StartCoreLibrary("builder");
    if (dir.empty())
        return 1;
    // Four slots are filled and the rest stay null, so a build that comes to call another entry of
    // this table needs a function added here.
    static HFTProc av[700] = {};
    av[12] = reinterpret_cast<HFTProc>(&ActiveDoc);
    av[15] = reinterpret_cast<HFTProc>(&NoMonitor);
    av[636] = reinterpret_cast<HFTProc>(&BeginGroup);
    av[640] = reinterpret_cast<HFTProc>(&AddClientStep);
    HFT base[kCopiedEntryCount] = {};
    // The other tables are taken over as they are; the viewer's entry must be replaced before Bind
    // receives the array.
    for (int i = 0; i < kCopiedEntryCount; ++i)
        base[i] = gTables[i].table;
    base[kAVHFT] = av;
    Bind(base);

    std::printf("bookmark builder, three levels, best of 3 runs each\n");
    double first = 0;
    for (int n : {pages, 2 * pages}) {
        const std::string file = (dir / ("report" + std::to_string(n) + ".pdf")).string();
        std::ofstream(file, std::ios::binary) << GenerateReport(n);
        int made = 0;
        const double ours = Best([&] { return Ours(file, &made); }, 3);
        const double theirs = Best([&] { return Theirs(file); }, 3);
        // Three headings a page are expected, so 1000 pages must give 3000 bookmarks. A ratio
        // above 1 means that the builder took longer than pdftotext.
        std::printf("  %5d pages: ours %.3f s (%d bookmarks%s), pdftotext -bbox-layout %.3f s, ratio %.2f\n", n, ours,
                    made, made == 3 * n ? "" : ", WRONG", theirs, ours / theirs);
        // The first pass leaves its time for the second to divide by; a result near 2 means that
        // the time grows in line with the pages.
        if (n == pages)
            first = ours;
        else
            std::printf("  twice the pages take %.2f times as long\n", ours / first);
    }
    fs::remove_all(dir);
    return 0;
}
