// Parsing every page of a generated file of dense text, paths and images
// into element trees, against pdftotext reading the same file, in one run:
//   ours:      open, then for every page acquire its content object (the
//              whole tree built), release it and the page;
//   pdftotext: pdftotext file /dev/null.
// Each is the best of a few runs. The peak memory after the first tenth of
// the pages and after all of them shows whether a page's tree goes with it.
//
// Usage: bench_content [pages] [file]  (defaults: 1000 pages, a temporary file)

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"
#include "tests/support/PdfBuilder.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vqbench::PeakKilobytes;
using Clock = std::chrono::steady_clock;

std::string Deflate(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

// One page: 60 lines of kerned text in two fonts, a hundred paths with
// curves and clips, a shared image drawn twice and a small inline image.
std::string PageContent(int page)
{
    std::string c;
    char line[256];
    c += "q 0.1 0.2 0.3 rg 1 w\n";
    for (int i = 0; i < 100; ++i) {
        std::snprintf(line, sizeof line, "%d %d m %d %d l %d %d %d %d %d %d c h S\n", 30 + i * 5, 40, 60 + i * 5,
                      90, 70 + i, 100, 80 + i, 120, 90 + i, 60);
        c += line;
        if (i % 10 == 0) {
            std::snprintf(line, sizeof line, "q %d 20 50 50 re W n 0.5 g 0 0 612 792 re f Q\n", i * 5);
            c += line;
        }
    }
    c += "Q\nBT /F1 9 Tf 11 TL 40 760 Td\n";
    for (int i = 0; i < 60; ++i) {
        std::snprintf(line, sizeof line,
                      "[(Page %d line %d: the quick brown fox) -250 (jumps over) 120 (the lazy dog, 0123456789)] TJ T*\n",
                      page, i);
        c += line;
        if (i % 15 == 14)
            c += "/F2 10 Tf (A heading in Times) ' /F1 9 Tf\n";
    }
    c += "ET\nq 100 0 0 80 400 300 cm /Im0 Do Q q 50 0 0 40 400 200 cm /Im0 Do Q\n";
    c += "q 8 0 0 8 300 300 cm BI /W 4 /H 4 /BPC 8 /CS /G ID ";
    c += std::string(16, '\x80');
    c += "\nEI Q\n";
    return c;
}

std::string Generate(int pages)
{
    vqtest::PdfBuilder b("%PDF-1.5");
    const int first = 10;
    std::string kids;
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(first + 2 * p) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    std::string pixels;
    for (int i = 0; i < 64 * 64; ++i)
        pixels += std::string{static_cast<char>(i % 256), static_cast<char>(i / 16 % 256), static_cast<char>(99)};
    b.Stream(5, "/Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                "/Filter /FlateDecode",
             Deflate(pixels));
    b.Object(6, "<< /Font << /F1 3 0 R /F2 4 0 R >> /XObject << /Im0 5 0 R >> >>");
    for (int p = 0; p < pages; ++p) {
        b.Object(first + 2 * p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 6 0 R /Contents " +
                                    std::to_string(first + 2 * p + 1) + " 0 R >>");
        b.Stream(first + 2 * p + 1, "/Filter /FlateDecode", Deflate(PageContent(p)));
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Opens the file and builds every page's tree; the peak memory after the
// first tenth of the pages goes to *early.
double ParseAll(const std::string& path, long* early, ASInt32* elements)
{
    const auto t0 = Clock::now();
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
    PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    const ASInt32 pages = VqPDDocGetNumPages(doc);
    *elements = 0;
    for (ASInt32 i = 0; i < pages; ++i) {
        PDPage page = VqPDDocAcquirePage(doc, i);
        PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
        *elements += VqPDEContentGetNumElems(content);
        VqPDPageReleasePDEContent(page, nullptr);
        VqPDPageRelease(page);
        if (i == pages / 10)
            *early = PeakKilobytes();
    }
    VqPDDocClose(doc);
    CVqLibError::EmptyList();
    return vqbench::Since(t0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-content-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);
    setenv("VELTOPDF_DATA_DIR", dir.c_str(), 1);
    if (InitializeApp() != 1) {
        std::fprintf(stderr, "the core did not start\n");
        return 1;
    }
    const std::string path = argc > 2 ? argv[2] : (dir / "content.pdf").string();
    const std::string file = Generate(pages);
    std::ofstream(path, std::ios::binary) << file;

    long early = 0;
    ASInt32 elements = 0;
    const double ours = vqbench::Best([&] { return ParseAll(path, &early, &elements); }, 3);
    const long peak = PeakKilobytes();
    std::printf("file: %s, %.1f MB, %d pages, %d top-level elements\n", path.c_str(), file.size() / 1e6, pages,
                elements);
    std::printf("parse every page into a tree:  %.3f s\n", ours);
    std::printf("peak memory after %d pages: %ld kB, after all (three runs): %ld kB\n", pages / 10 + 1, early, peak);
    if (vqbench::Run("pdftotext -v")) {
        const double text = vqbench::Best(
            [&] {
                const auto t0 = Clock::now();
                vqbench::Run("pdftotext '" + path + "' /dev/null");
                return vqbench::Since(t0);
            },
            3);
        std::printf("pdftotext:                     %.3f s  (ours takes %.2fx of its time)\n", text, ours / text);
    }
    TerminateApp();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
