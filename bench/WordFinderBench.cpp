// Finding every word of a generated 1,000-page text file (the large file
// the reading benchmarks share: 30 lines of text on every page), timed in
// one run beside pdftotext on the same file:
//   ours:       open, then acquire the word list of every page (host text);
//   pdftotext:  pdftotext -raw on the file, text to /dev/null.
// Each is the best of a few runs, every run on a freshly opened document.
//
// Usage: bench_words [pages] [file]  (defaults: 1000 pages, a temporary file)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/LargePdfGenerator.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"

namespace {

using Clock = std::chrono::steady_clock;
using vqbench::Run;
using vqbench::Since;

PDDoc Open(const std::string& path)
{
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
    PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    return doc;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::filesystem::path dir = vqbench::StartCore("words");
    const std::string path = argc > 2 ? argv[2] : (dir / "words.pdf").string();
    std::ofstream(path, std::ios::binary) << vqbench::GenerateLargePdf(pages);

    long long words = 0;
    long long bytes = 0;
    const double ours = vqbench::Best(
        [&] {
            words = 0;
            bytes = 0;
            const auto t0 = Clock::now();
            PDDoc doc = Open(path);
            PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
            const ASInt32 count = VqPDDocGetNumPages(doc);
            for (ASInt32 p = 0; p < count; ++p) {
                PDWord* list = nullptr;
                ASInt32 n = 0;
                VqPDWordFinderAcquireWordList(finder, p, nullptr, &list, nullptr, &n);
                words += n;
                for (ASInt32 i = 0; i < n; ++i)
                    bytes += VqPDWordGetLength(list[i]);
                VqPDWordFinderReleaseWordList(finder, p);
            }
            VqPDWordFinderDestroy(finder);
            const double t = Since(t0);
            VqPDDocClose(doc);
            CVqLibError::EmptyList();
            return t;
        },
        3);

    std::printf("file: %s, %d pages\n", path.c_str(), pages);
    std::printf("our word finder, every page:  %.3f s  (%lld words, %lld bytes)\n", ours, words, bytes);
    if (Run("pdftotext -v")) {
        const double poppler = vqbench::Best(
            [&] {
                const auto t0 = Clock::now();
                Run("pdftotext -raw '" + path + "' /dev/null");
                return Since(t0);
            },
            3);
        std::printf("pdftotext -raw:               %.3f s  (ours takes %.2fx of its time; at most 1x wanted)\n",
                    poppler, ours / poppler);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
