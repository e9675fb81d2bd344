// The page tree and its cache on a generated 40,000-page file (the large
// file the reading benchmarks share: a root over nodes of 50 pages), timed in
// one run:
//   in order:  acquire and release every page, first to last;
//   random:    the same in a random order (should cost no more than twice
//              as much: a page costs one walk down its own path, never a
//              walk of the whole tree);
//   ours:      open, count the pages, acquire and release every page;
//   qpdf:      qpdf --show-npages on the same file (reads the page tree).
// Each is the best of a few runs, every run on a freshly opened document.
//
// Usage: bench_pages [pages] [file]  (defaults: 40000 pages, a temporary file)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LargePdfGenerator.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"

namespace {

using Clock = std::chrono::steady_clock;
using vqbench::Run;
using vqbench::Since;

void AcquireAll(PDDoc doc, const std::vector<ASInt32>& order)
{
    for (ASInt32 i : order)
        VqPDPageRelease(VqPDDocAcquirePage(doc, i));
}

// Best of `times` runs of `run` on a fresh document; `whole` times the open
// too, else only what follows it.
double Best(const std::string& path, int times, bool whole, const std::function<void(PDDoc)>& run)
{
    return vqbench::Best(
        [&] {
            const auto t0 = Clock::now();
            PDDoc doc = vqbench::OpenDoc(path);
            const auto t1 = Clock::now();
            run(doc);
            const double t = Since(whole ? t0 : t1);
            VqPDDocClose(doc);
            CVqLibError::EmptyList();
            return t;
        },
        times);
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 40000;
    const std::filesystem::path dir = vqbench::StartCore("pages");
    const std::string path = argc > 2 ? argv[2] : (dir / "pages.pdf").string();

    const std::string file = vqbench::GenerateLargePdf(pages);
    std::ofstream(path, std::ios::binary) << file;

    std::vector<ASInt32> inOrder(static_cast<size_t>(pages));
    std::iota(inOrder.begin(), inOrder.end(), 0);
    std::vector<ASInt32> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));

    const double ordered = Best(path, 3, false, [&](PDDoc doc) { AcquireAll(doc, inOrder); });
    const double random = Best(path, 3, false, [&](PDDoc doc) { AcquireAll(doc, shuffled); });
    ASInt32 counted = 0;
    const double ours = Best(path, 3, true, [&](PDDoc doc) {
        counted = VqPDDocGetNumPages(doc);
        AcquireAll(doc, inOrder);
    });

    std::printf("file: %s, %.1f MB, %d pages (counted %d)\n", path.c_str(), file.size() / 1e6, pages, counted);
    std::printf("acquire every page in order:   %.3f s\n", ordered);
    std::printf("acquire every page at random:  %.3f s  (%.2fx the ordered time; at most 2x wanted)\n", random,
                random / ordered);
    std::printf("open + count + acquire all:    %.3f s\n", ours);
    if (Run("qpdf --version")) {
        const double qpdf = vqbench::Best(
            [&] {
                const auto t0 = Clock::now();
                Run("qpdf --show-npages '" + path + "'");
                return Since(t0);
            },
            3);
        std::printf("qpdf --show-npages:            %.3f s  (ours takes %.2fx of its time)\n", qpdf, ours / qpdf);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
