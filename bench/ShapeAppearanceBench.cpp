// Rebuilding the appearances of shape annotations: generates a file of
// Square, Circle, Line, Polygon (straight and cloudy) and Ink annotations,
// 50 to a page, then times, in one run and on the same file,
//   ours:   open, rebuild every annotation's appearance through the
//           annotations plug-in's writer (as a change through the document
//           layer does), and a full save;
//   mutool: a `mutool run` script that marks every annotation changed,
//           updates its appearance and saves;
// at 1,000 and at 10,000 annotations, with the rebuild's time per
// annotation at both sizes (it must not grow with the file). Each time is
// the best of a few runs (mutool's once when it takes more than
// five seconds); both outputs are checked with qpdf --check.
//
// Usage: bench_shapes [annotations]  (default 10000; the small file has a
// tenth of them)

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/ShapeAppearance.h"
#include "bench/BenchTimer.h"

namespace {

using vqbench::Best;
using vqbench::Since;
using namespace vq::hft;

constexpr int kPerPage = 50;

bool Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// The annotation k of a page, in cell (col, row) of a 5 by 10 grid.
std::string Annotation(int k, int page)
{
    const int col = k % 5, row = k / 5;
    const int x = 20 + col * 118, y = 20 + row * 76;
    const std::string p = " /P " + std::to_string(3 + page * 2) + " 0 R";
    auto n = [](int v) { return std::to_string(v); };
    switch (k % 6) {
    case 0:
        return "/Subtype /Square /Rect [" + n(x) + " " + n(y) + " " + n(x + 90) + " " + n(y + 60) +
               "] /C [0 0 1] /IC [1 1 0.6] /BS << /W 2 >>" + p;
    case 1:
        return "/Subtype /Circle /Rect [" + n(x) + " " + n(y) + " " + n(x + 90) + " " + n(y + 60) +
               "] /C [1 0 0] /BS << /W 1 /S /D /D [3 3] >> /CA 0.5" + p;
    case 2:
        return "/Subtype /Line /Rect [" + n(x) + " " + n(y) + " " + n(x + 90) + " " + n(y + 60) + "] /L [" +
               n(x + 5) + " " + n(y + 5) + " " + n(x + 85) + " " + n(y + 55) +
               "] /LE [/Circle /ClosedArrow] /C [0 0.5 0] /BS << /W 2 >>" + p;
    case 3:
        return "/Subtype /Polygon /Rect [" + n(x) + " " + n(y) + " " + n(x + 90) + " " + n(y + 60) + "] /Vertices [" +
               n(x + 5) + " " + n(y + 5) + " " + n(x + 85) + " " + n(y + 5) + " " + n(x + 60) + " " + n(y + 55) +
               " " + n(x + 20) + " " + n(y + 50) + "] /C [0 0 0] /IC [0.6 0.8 1]" + p;
    case 4:
        return "/Subtype /Polygon /Rect [" + n(x) + " " + n(y) + " " + n(x + 90) + " " + n(y + 60) + "] /Vertices [" +
               n(x + 10) + " " + n(y + 10) + " " + n(x + 80) + " " + n(y + 10) + " " + n(x + 45) + " " + n(y + 50) +
               "] /C [0 0 1] /BE << /S /C /I 1 >>" + p;
    default: {
        std::string ink = "[";
        for (int i = 0; i <= 16; ++i)
            ink += n(x + 5 + i * 5) + " " + n(y + 10 + (i % 4) * 12) + " ";
        return "/Subtype /Ink /Rect [" + n(x) + " " + n(y) + " " + n(x + 90) + " " + n(y + 60) + "] /InkList [" +
               ink + "]] /C [0.8 0 0] /BS << /W 3 >>" + p;
    }
    }
}

// A file of `count` annotations, kPerPage to a page. Objects: 1 catalog, 2
// pages, page i at 3 + 2i and its content at 4 + 2i, annotations after.
std::string Generate(int count)
{
    const int pages = (count + kPerPage - 1) / kPerPage;
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int firstAnnot = 3 + 2 * pages;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        std::string annots;
        for (int k = 0; k < kPerPage && i * kPerPage + k < count; ++k)
            annots += std::to_string(firstAnnot + i * kPerPage + k) + " 0 R ";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(4 + 2 * i) +
               " 0 R /Annots [" + annots + "] >>");
        const std::string content = "BT /F1 1 Tf ET";
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    for (int a = 0; a < count; ++a)
        object("<< /Type /Annot /F 4 " + Annotation(a % kPerPage, a / kPerPage) + " >>");
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (const std::size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

VqASPathName PathOf(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
}

struct OurTimes {
    double total = 0;
    double rebuild = 0;
    int annotations = 0;
};

// Open, rebuild every appearance, save in full.
OurTimes Ours(const std::string& in, const std::string& out)
{
    OurTimes t;
    const auto t0 = std::chrono::steady_clock::now();
    VqASPathName name = PathOf(in);
    const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    const auto r0 = std::chrono::steady_clock::now();
    const ASInt32 pages = VqPDDocGetNumPages(doc);
    for (ASInt32 i = 0; i < pages; ++i) {
        const PDPage page = VqPDDocAcquirePage(doc, i);
        const ASInt32 n = VqPDPageGetNumAnnots(page);
        for (ASInt32 k = 0; k < n; ++k) {
            v5annots::AnnotRefreshShapeAppearance(VqPDPageGetAnnot(page, k));
            ++t.annotations;
        }
        VqPDPageRelease(page);
    }
    t.rebuild = Since(r0);
    name = PathOf(out);
    VqPDDocSaveWithFlags(doc, kPDSaveFull, name, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, name);
    VqPDDocClose(doc);
    t.total = Since(t0);
    return t;
}

const char* kMutoolScript = R"(var doc = new PDFDocument(scriptArgs[0]);
var n = doc.countPages();
for (var i = 0; i < n; ++i) {
  var annots = doc.loadPage(i).getAnnotations();
  for (var j = 0; j < annots.length; ++j) {
    annots[j].setColor(annots[j].getColor());
    annots[j].update();
  }
}
doc.save(scriptArgs[1], "");
)";

const char* Check(const std::string& path)
{
    const int status = std::system(("qpdf --check '" + path + "' > /dev/null 2>&1").c_str());
    return status == 0 ? "clean" : WEXITSTATUS(status) == 3 ? "warnings" : "ERRORS";
}

}  // namespace

int main(int argc, char** argv)
{
    const int large = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::filesystem::path dir = vqbench::StartCoreLibrary("shapes");
    if (dir.empty())
        return 1;

    const std::string script = (dir / "update.js").string();
    std::ofstream(script) << kMutoolScript;
    const bool haveMutool = Run("mutool -v");

    double perAnnotation[2] = {0, 0};
    int index = 0;
    for (const int count : {large / 10, large}) {
        const std::string in = (dir / ("in" + std::to_string(count) + ".pdf")).string();
        const std::string ours = (dir / "ours.pdf").string();
        const std::string theirs = (dir / "mutool.pdf").string();
        std::ofstream(in, std::ios::binary) << Generate(count);

        OurTimes best;
        best.total = 1e30;
        for (int i = 0; i < 3; ++i) {
            const OurTimes t = Ours(in, ours);
            if (t.total < best.total)
                best = t;
        }
        perAnnotation[index++] = best.rebuild / best.annotations;
        std::printf("%d annotations, %d pages:\n", best.annotations, (count + kPerPage - 1) / kPerPage);
        std::printf("  ours, open, rebuild and full save:  %.3f s  (rebuild %.3f s, %.1f us an annotation); qpdf --check: %s\n",
                    best.total, best.rebuild, 1e6 * best.rebuild / best.annotations, Check(ours));
        if (haveMutool) {
            auto mutool = [&] {
                const auto t0 = std::chrono::steady_clock::now();
                Run("mutool run '" + script + "' '" + in + "' '" + theirs + "'");
                return Since(t0);
            };
            // A run of many seconds is not repeated.
            const double first = mutool();
            const double m = first > 5 ? first : std::min(first, Best(mutool, 2));
            std::printf("  mutool run (update every annotation, save):  %.3f s; qpdf --check: %s\n", m, Check(theirs));
            std::printf("  ours takes %.2fx of mutool's time\n", best.total / m);
        }
    }
    std::printf("rebuild time per annotation, %d vs %d annotations: %.2fx\n", large, large / 10,
                perAnnotation[1] / perAnnotation[0]);
    std::filesystem::remove_all(dir);
    return 0;
}
