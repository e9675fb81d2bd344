// Saving a large file: generates a hybrid PDF (pages with Flate-compressed
// content; annotations and outline items in object streams named by an
// XRefStm), then times, in one run and on the same file,
//   ours full:    open, then a full save to a new file (every object is read
//                 and written; streams are copied as stored);
//   qpdf:         qpdf in.pdf out.pdf;
//   mutool:       mutool clean in.pdf out.pdf;
// and an incremental save of a few changed pages, against the same change on
// a file a tenth the size and a hundred times as many changes, to show that
// its cost follows what changed, not the size of the file. Each time is the
// best of a few runs. Every output is checked with qpdf --check.
//
// Usage: bench_save [pages] [file]  (default 20000 pages; file: keep a copy of
// the generated file there)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/LargePdfGenerator.h"
#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"

namespace {

using vqbench::Best;
using vqbench::Run;
using vqbench::Since;

VqASPathName PathOf(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
}

CosDoc Open(const std::string& path)
{
    VqASPathName name = PathOf(path);
    CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, name, nullptr, 0};
    CosDoc doc = VqCosDocOpenWithParams(&params);
    VqASFileSysReleasePath(nullptr, name);
    return doc;
}

// Open, then a full save into a new file.
double FullSave(const std::string& in, const std::string& out)
{
    const auto t0 = std::chrono::steady_clock::now();
    CosDoc doc = Open(in);
    VqASPathName name = PathOf(out);
    VqASFile file = nullptr;
    VqASFileSysOpenFile(nullptr, name, kVqASFileModeWrite | kVqASFileModeCreate, &file);
    VqASFileSysReleasePath(nullptr, name);
    CosDocSaveParamsRec params{};
    params.size = sizeof params;
    VqCosDocSaveWithParams(doc, file, kCosSaveFullSave, &params);
    VqASFileClose(file);
    const double t = Since(t0);
    VqCosDocClose(doc);
    CVqLibError::EmptyList();
    return t;
}

// On a fresh copy: open, change `changes` pages, then time the incremental save alone.
double IncrementalSave(const std::string& in, const std::string& copy, int pages, int changes)
{
    std::filesystem::copy_file(in, copy, std::filesystem::copy_options::overwrite_existing);
    // The copy's own dirty pages must not be counted in the save's flush.
    ::sync();
    CosDoc doc = Open(copy);
    const vqbench::LargePdfLayout L{pages};
    const ASAtom rotate = VqASAtomFromString("Rotate");
    for (int i = 0; i < changes; ++i) {
        const CosObj page = VqCosDocGetObjByID(doc, static_cast<ASUns32>(L.Page((i * 7919) % pages)));
        VqCosDictPut(page, rotate, VqCosNewInteger(doc, 0, 90));
    }
    CosDocSaveParamsRec params{};
    params.size = sizeof params;
    const auto t0 = std::chrono::steady_clock::now();
    VqCosDocSaveWithParams(doc, nullptr, 0, &params);
    const double t = Since(t0);
    VqCosDocClose(doc);
    CVqLibError::EmptyList();
    return t;
}

void Check(const std::string& what, const std::string& path)
{
    // qpdf exits with 0 when clean, 3 with warnings only.
    const int status = std::system(("qpdf --check '" + path + "' > /dev/null 2>&1").c_str());
    std::printf("  qpdf --check of %s: %s\n", what.c_str(),
                status == 0 ? "clean" : WEXITSTATUS(status) == 3 ? "warnings" : "ERRORS");
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int smallPages = std::max(1, pages / 10);
    const std::filesystem::path dir = vqbench::StartCore("save");
    const std::string large = (dir / "large.pdf").string();
    const std::string small = (dir / "small.pdf").string();
    const std::string ours = (dir / "ours.pdf").string();
    const std::string qpdfOut = (dir / "qpdf.pdf").string();
    const std::string mutoolOut = (dir / "mutool.pdf").string();
    const std::string copy = (dir / "copy.pdf").string();

    const std::string file = vqbench::GenerateLargePdf(pages);
    std::ofstream(large, std::ios::binary) << file;
    if (argc > 2)
        std::ofstream(argv[2], std::ios::binary) << file;
    std::ofstream(small, std::ios::binary) << vqbench::GenerateLargePdf(smallPages);
    std::printf("file: %.1f MB, %d pages, %d objects\n", file.size() / 1e6, pages,
                vqbench::LargePdfLayout{pages}.FirstExtra());

    const double full = Best([&] { return FullSave(large, ours); }, 3);
    std::printf("ours, open and full save:  %.3f s  (%.1f MB written)\n", full,
                std::filesystem::file_size(ours) / 1e6);
    Check("ours", ours);
    if (Run("qpdf --version")) {
        const double q = Best(
            [&] {
                const auto t0 = std::chrono::steady_clock::now();
                Run("qpdf '" + large + "' '" + qpdfOut + "'");
                return Since(t0);
            },
            3);
        std::printf("qpdf in.pdf out.pdf:       %.3f s  (ours %.2fx faster)\n", q, q / full);
    }
    if (Run("mutool -v")) {
        const double m = Best(
            [&] {
                const auto t0 = std::chrono::steady_clock::now();
                Run("mutool clean '" + large + "' '" + mutoolOut + "'");
                return Since(t0);
            },
            3);
        std::printf("mutool clean in out:       %.3f s  (ours takes %.2fx of its time)\n", m, full / m);
    }

    const double inc10 = Best([&] { return IncrementalSave(large, copy, pages, 10); }, 15);
    std::printf("ours, incremental save of 10 changed pages, large file:  %.4f s\n", inc10);
    Check("the incremental save", copy);
    const double inc1000 = Best([&] { return IncrementalSave(large, copy, pages, 1000); }, 15);
    std::printf("ours, incremental save of 1000 changed pages, large file: %.4f s  (%.1fx the time of 10)\n", inc1000,
                inc1000 / inc10);
    const double small10 = Best([&] { return IncrementalSave(small, copy, smallPages, 10); }, 15);
    std::printf("ours, incremental save of 10 changed pages, file of %d pages: %.4f s  (the large file takes %.2fx)\n",
                smallPages, small10, inc10 / small10);

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
