// Reading a large file: generates a hybrid PDF of 100,000+ objects (pages
// with Flate-compressed content, annotations and outline items, the latter
// two in object streams), then times, in one run,
//   ours:   open, load every object, read every stream decoded;
//   qpdf:   qpdf --check (parses every object, decodes every stream);
//   mutool: mutool clean -d (parses everything, writes it decompressed);
// and prints the times and the ratios. Each is the best of a few runs.
//
// Usage: bench_reader [pages] [file]  (defaults: 20000 pages, a temporary file)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LargePdfGenerator.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"

namespace {

using vqbench::Run;

double Seconds(const std::function<void()>& run, int times)
{
    return vqbench::Best(
        [&] {
            const auto t0 = std::chrono::steady_clock::now();
            run();
            return vqbench::Since(t0);
        },
        times);
}

struct Totals {
    long long objects = 0;
    long long streams = 0;
    long long bytes = 0;
};

Totals ReadAll(const std::string& path)
{
    Totals t;
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
    CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, name, nullptr, 0};
    CosDoc doc = VqCosDocOpenWithParams(&params);
    VqASFileSysReleasePath(nullptr, name);
    const ASUns32 count = doc->GetXRef()->GetCount();
    std::vector<char> buf(256 * 1024);
    for (ASUns32 n = 1; n < count; ++n) {
        const CosObj obj = VqCosDocGetObjByID(doc, n);
        if (obj.id == 0)
            continue;
        ++t.objects;
        if (VqCosObjGetType(obj) == CosStream) {
            ++t.streams;
            VqASStm s = VqCosStreamOpenStm(obj, 2);
            while (ASUns32 got = VqASStmRead(buf.data(), 1, static_cast<ASUns32>(buf.size()), s))
                t.bytes += got;
            VqASStmClose(s);
        }
    }
    VqCosDocClose(doc);
    CVqLibError::EmptyList();
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::filesystem::path dir = vqbench::StartCore("reader");
    const std::string path = argc > 2 ? argv[2] : (dir / "large.pdf").string();
    const std::string cleaned = (dir / "cleaned.pdf").string();

    const std::string file = vqbench::GenerateLargePdf(pages);
    std::ofstream(path, std::ios::binary) << file;

    Totals t;
    const double ours = Seconds([&] { t = ReadAll(path); }, 3);
    std::printf("file: %s, %.1f MB, %d pages\n", path.c_str(), file.size() / 1e6, pages);
    std::printf("ours:   %.3f s  (%lld objects, %lld streams, %.1f MB decoded)\n", ours, t.objects, t.streams,
                t.bytes / 1e6);

    const bool haveQpdf = Run("qpdf --version");
    const bool haveMutool = Run("mutool -v");
    double qpdf = 0, mutool = 0;
    if (haveQpdf) {
        qpdf = Seconds([&] { Run("qpdf --check '" + path + "'"); }, 3);
        std::printf("qpdf --check:      %.3f s  (ours %.2fx faster)\n", qpdf, qpdf / ours);
    }
    if (haveMutool) {
        mutool = Seconds([&] { Run("mutool clean -d '" + path + "' '" + cleaned + "'"); }, 3);
        std::printf("mutool clean -d:   %.3f s  (ours takes %.2fx of its time)\n", mutool, ours / mutool);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
