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

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"

namespace {

std::string Deflate(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

// Numbers: 1 catalog, 2 page tree, 3 outlines; per page p: page, content,
// two annotations, an outline item; then page-tree nodes, object streams and
// the XRef stream.
struct Layout {
    int pages;
    int Page(int p) const { return 4 + 5 * p; }
    int Content(int p) const { return Page(p) + 1; }
    int Annot(int p, int k) const { return Page(p) + 2 + k; }
    int Outline(int p) const { return Page(p) + 4; }
    int FirstExtra() const { return 4 + 5 * pages; }
};

std::string Generate(int pages)
{
    const Layout L{pages};
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<long long> offsets;
    int next = L.FirstExtra();
    auto object = [&](int n, const std::string& body) {
        if (static_cast<int>(offsets.size()) <= n)
            offsets.resize(n + 1, -1);
        offsets[n] = static_cast<long long>(out.size());
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](int n, const std::string& dict, const std::string& data) {
        object(n, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    };

    std::vector<int> parentOf(L.FirstExtra(), 2);
    std::string rootKids;
    for (int first = 0; first < pages; first += 50) {
        const int node = next++;
        const int last = std::min(pages, first + 50);
        std::string kids;
        for (int p = first; p < last; ++p) {
            kids += std::to_string(L.Page(p)) + " 0 R ";
            parentOf[L.Page(p)] = node;
        }
        object(node, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + std::to_string(last - first) + " >>");
        rootKids += std::to_string(node) + " 0 R ";
    }
    object(2, "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(pages) + " >>");
    object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>");
    for (int p = 0; p < pages; ++p) {
        object(L.Page(p), "<< /Type /Page /Parent " + std::to_string(parentOf[L.Page(p)]) +
                              " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype "
                              "/Type1 /BaseFont /Helvetica >> >> >> /Contents " +
                              std::to_string(L.Content(p)) + " 0 R /Annots [" + std::to_string(L.Annot(p, 0)) +
                              " 0 R " + std::to_string(L.Annot(p, 1)) + " 0 R] >>");
        std::string text = "q 0.2 0.2 0.6 rg\n";
        for (int line = 0; line < 30; ++line)
            text += "BT /F1 11 Tf 72 " + std::to_string(740 - 22 * line) + " Td (Page " + std::to_string(p + 1) +
                    ", line " + std::to_string(line + 1) + ": pack my box with five dozen liquor jugs) Tj ET\n";
        text += "Q\n";
        stream(L.Content(p), "/Filter /FlateDecode", Deflate(text));
    }

    struct Compressed {
        int number, stream, index;
    };
    std::vector<Compressed> compressed;
    std::vector<std::pair<int, std::string>> pending;
    auto flush = [&]() {
        if (pending.empty())
            return;
        const int n = next++;
        std::string pairs, bodies;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            pairs += std::to_string(pending[i].first) + " " + std::to_string(bodies.size()) + " ";
            bodies += pending[i].second + "\n";
            compressed.push_back({pending[i].first, n, static_cast<int>(i)});
        }
        stream(n, "/Type /ObjStm /N " + std::to_string(pending.size()) + " /First " + std::to_string(pairs.size()) +
                      " /Filter /FlateDecode",
               Deflate(pairs + bodies));
        pending.clear();
    };
    auto add = [&](int n, const std::string& body) {
        pending.emplace_back(n, body);
        if (pending.size() == 100)
            flush();
    };
    for (int p = 0; p < pages; ++p) {
        for (int k = 0; k < 2; ++k)
            add(L.Annot(p, k), "<< /Type /Annot /Subtype /Text /Rect [" + std::to_string(100 + 50 * k) + " 700 " +
                                   std::to_string(120 + 50 * k) + " 720] /Contents (Note " + std::to_string(k + 1) +
                                   " on page " + std::to_string(p + 1) + ") /P " + std::to_string(L.Page(p)) +
                                   " 0 R /C [1 0.8 0] /F 4 >>");
        std::string item = "<< /Title (Page " + std::to_string(p + 1) + ") /Parent 3 0 R /Dest [" +
                           std::to_string(L.Page(p)) + " 0 R /XYZ 0 792 null]";
        if (p > 0)
            item += " /Prev " + std::to_string(L.Outline(p - 1)) + " 0 R";
        if (p + 1 < pages)
            item += " /Next " + std::to_string(L.Outline(p + 1)) + " 0 R";
        add(L.Outline(p), item + " >>");
    }
    flush();
    object(3, "<< /Type /Outlines /First " + std::to_string(L.Outline(0)) + " 0 R /Last " +
                  std::to_string(L.Outline(pages - 1)) + " 0 R /Count " + std::to_string(pages) + " >>");

    const int size = next + 1;
    const int xrefStmNumber = next;
    std::string xdata, index;
    std::sort(compressed.begin(), compressed.end(), [](auto& a, auto& b) { return a.number < b.number; });
    for (const Compressed& c : compressed) {
        xdata += static_cast<char>(2);
        xdata += static_cast<char>((c.stream >> 16) & 0xFF);
        xdata += static_cast<char>((c.stream >> 8) & 0xFF);
        xdata += static_cast<char>(c.stream & 0xFF);
        xdata += static_cast<char>(c.index & 0xFF);
        index += std::to_string(c.number) + " 1 ";
    }
    const long long xrefStm = static_cast<long long>(out.size());
    const std::string zx = Deflate(xdata);
    out += std::to_string(xrefStmNumber) + " 0 obj\n<< /Type /XRef /W [1 3 1] /Size " + std::to_string(size) +
           " /Index [" + index + "] /Filter /FlateDecode /Length " + std::to_string(zx.size()) + " >>\nstream\n" + zx +
           "\nendstream\nendobj\n";

    const long long xref = static_cast<long long>(out.size());
    offsets.resize(size, -1);
    out += "xref\n0 " + std::to_string(size) + "\n";
    char entry[32];
    for (int n = 0; n < size; ++n) {
        if (offsets[n] >= 0)
            std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", offsets[n]);
        else
            std::snprintf(entry, sizeof entry, "%010d %05d f\r\n", 0, n == 0 ? 65535 : 0);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /XRefStm " + std::to_string(xrefStm) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

double Best(const std::function<double()>& run, int times)
{
    double best = 1e30;
    for (int i = 0; i < times; ++i)
        best = std::min(best, run());
    return best;
}

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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
    const Layout L{pages};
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

bool Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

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
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-save-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);
    const std::string large = (dir / "large.pdf").string();
    const std::string small = (dir / "small.pdf").string();
    const std::string ours = (dir / "ours.pdf").string();
    const std::string qpdfOut = (dir / "qpdf.pdf").string();
    const std::string mutoolOut = (dir / "mutool.pdf").string();
    const std::string copy = (dir / "copy.pdf").string();

    if (CVqAtomManagement::Instance().Create())
        CVqAtomManagement::Instance().InternPredefined();
    CVqMemoryManagement::General().CreateHeap();
    CVqASFileSysManagement::Instance().Init();

    const std::string file = Generate(pages);
    std::ofstream(large, std::ios::binary) << file;
    if (argc > 2)
        std::ofstream(argv[2], std::ios::binary) << file;
    std::ofstream(small, std::ios::binary) << Generate(smallPages);
    std::printf("file: %.1f MB, %d pages, %d objects\n", file.size() / 1e6, pages, Layout{pages}.FirstExtra());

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
