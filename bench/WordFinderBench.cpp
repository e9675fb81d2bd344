// Finding every word of a generated 1,000-page text file, timed in one run
// beside pdftotext on the same file:
//   ours:       open, then acquire the word list of every page (host text);
//   pdftotext:  pdftotext -raw on the file, text to /dev/null.
// Two files: a text file as typesetting programs write them (fonts shared
// by all pages, kerned TJ arrays, two columns), and the large file the
// reading benchmarks share, whose every page has fonts of its own.
// Each time is the best of a few runs, every run on a freshly opened
// document.
//
// Usage: bench_words [pages] [file ...]  (default: 1000 pages; files named
// after the count, made by other programs, are timed the same way)
//        bench_words --small-file OUT   writes a one-page text file
//        bench_words --words FILE       a process of its own that prints the
//                                       words of every page of FILE, timed as
//                                       a whole beside pdftotext by
//                                       scripts/bench-words.sh

#include <unistd.h>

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

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using Clock = std::chrono::steady_clock;
using vqbench::Run;
using vqbench::Since;

void Compare(const char* what, const std::string& path)
{
    long long words = 0;
    long long bytes = 0;
    const double ours = vqbench::Best(
        [&] {
            words = 0;
            bytes = 0;
            const auto t0 = Clock::now();
            PDDoc doc = vqbench::OpenDoc(path);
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
    std::printf("%s\n  our word finder, every page:  %.3f s  (%lld words, %lld bytes)\n", what, ours, words, bytes);
    if (Run("pdftotext -v")) {
        const double poppler = vqbench::Best(
            [&] {
                const auto t0 = Clock::now();
                Run("pdftotext -raw '" + path + "' /dev/null");
                return Since(t0);
            },
            3);
        std::printf("  pdftotext -raw:               %.3f s  (ours takes %.2fx of its time; at most 1x wanted)\n",
                    poppler, ours / poppler);
    }
}

}  // namespace

// The words of every page, one a line, as a command that finds the words of
// a file would print them.
int PrintWords(const char* path)
{
    PDDoc doc = vqbench::OpenDoc(path);
    PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
    const ASInt32 count = VqPDDocGetNumPages(doc);
    char word[1024];
    for (ASInt32 p = 0; p < count; ++p) {
        PDWord* list = nullptr;
        ASInt32 n = 0;
        VqPDWordFinderAcquireWordList(finder, p, nullptr, &list, nullptr, &n);
        for (ASInt32 i = 0; i < n; ++i) {
            VqPDWordGetString(list[i], word, sizeof word);
            std::puts(word);
        }
        VqPDWordFinderReleaseWordList(finder, p);
    }
    VqPDWordFinderDestroy(finder);
    VqPDDocClose(doc);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--small-file") {
        std::ofstream(argv[2], std::ios::binary) << vqbench::GenerateTextPdf(1);
        return 0;
    }
    const bool wordsOfOneFile = argc == 3 && std::string(argv[1]) == "--words";
    const int pages = argc > 1 && !wordsOfOneFile ? std::atoi(argv[1]) : 1000;
    // Words need the whole core started (the built-in encodings and the font
    // managers too), not only what StartCore starts.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-words-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);
    if (InitializeApp() != 1) {
        std::fprintf(stderr, "the core did not start\n");
        return 1;
    }
    if (wordsOfOneFile) {
        const int status = PrintWords(argv[2]);
        TerminateApp();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return status;
    }
    const std::string text = (dir / "text.pdf").string();
    const std::string large = (dir / "large.pdf").string();
    std::ofstream(text, std::ios::binary) << vqbench::GenerateTextPdf(pages);
    std::ofstream(large, std::ios::binary) << vqbench::GenerateLargePdf(pages);

    std::printf("%d pages\n", pages);
    Compare("text file (shared fonts, kerned TJ, two columns):", text);
    Compare("large file of the reading benchmarks (fonts of its own on every page):", large);
    for (int i = 2; i < argc; ++i)
        Compare(argv[i], argv[i]);
    TerminateApp();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
