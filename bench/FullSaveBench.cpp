// What a full save of an unchanged file keeps, held against poppler: every
// file that qpdf --check passes is opened, saved in full to a new file, and
// the copy must draw its first pages exactly as the original does (pdftoppm,
// every pixel equal) and give the same text (pdftotext of the whole file).
// Files qpdf finds fault with are counted apart, as are files that do not
// open. Every file that differs is listed with what differs.
//
// Usage: bench_full_save [--pages N] [--dpi D] [--report FILE] file.pdf ...
// (defaults: 3 pages at 50 dpi). VQ_FULL_SAVE_KEEP=folder keeps the copies.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"
#include "tests/support/RenderCompare.h"

namespace {

using vqbench::Capture;
using vqbench::Hex;
using vqbench::Quote;

struct Figures {
    int files = 0, unclean = 0, unopened = 0, unsaved = 0, same = 0, drawDiffers = 0, textDiffers = 0;
};

void CheckFile(const std::string& path, int maxPages, int dpi, const std::filesystem::path& scratch, Figures* f,
               std::ostream& report)
{
    ++f->files;
    // qpdf: 0 clean, 3 warnings only, 2 errors.
    if (std::system(("qpdf --check " + Quote(path) + " >/dev/null 2>&1").c_str()) != 0) {
        ++f->unclean;
        return;
    }
    const std::string copy = (scratch / "copy.pdf").string();
    std::filesystem::remove(copy);
    PDDoc doc = nullptr;
    try {
        doc = vqbench::OpenDoc(path);
    } catch (const CVqException& e) {
        ++f->unopened;
        report << path << ": does not open (" << Hex(e.Code()) << ")\n";
        CVqLibError::EmptyList();
        return;
    }
    bool saved = false;
    try {
        VqASPathName name =
            VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), copy.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc, kPDSaveFull, name, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, name);
        saved = true;
    } catch (const CVqException& e) {
        report << path << ": the full save raises " << Hex(e.Code()) << "\n";
    }
    try {
        VqPDDocClose(doc);
    } catch (const CVqException&) {
    }
    CVqLibError::EmptyList();
    if (!saved) {
        ++f->unsaved;
        return;
    }
    if (const char* keep = std::getenv("VQ_FULL_SAVE_KEEP")) {
        std::error_code ec;
        std::filesystem::copy_file(copy, std::filesystem::path(keep) / std::filesystem::path(path).filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }

    bool draws = true;
    const std::string info = Capture("pdfinfo " + Quote(path) + " 2>/dev/null");
    int pages = 0;
    if (const auto at = info.find("Pages:"); at != std::string::npos)
        pages = std::atoi(info.c_str() + at + 6);
    for (int p = 1; p <= std::min(pages, maxPages); ++p) {
        vqtest::RgbImage before, after;
        const std::string prefix = (scratch / "page").string();
        const bool a = vqtest::RenderPage(path, p, dpi, prefix + "-a", &before);
        const bool b = vqtest::RenderPage(copy, p, dpi, prefix + "-b", &after);
        if (a != b || (a && (before.width != after.width || before.height != after.height ||
                             before.pixels != after.pixels))) {
            draws = false;
            std::size_t differing = 0;
            if (a && b && before.pixels.size() == after.pixels.size())
                for (std::size_t i = 0; i < before.pixels.size(); i += 3)
                    differing += before.pixels[i] != after.pixels[i] || before.pixels[i + 1] != after.pixels[i + 1] ||
                                         before.pixels[i + 2] != after.pixels[i + 2]
                                     ? 1
                                     : 0;
            report << path << " page " << p << ": draws differently ("
                   << (a && b ? std::to_string(differing) + " pixels" : std::string(a ? "the copy" : "the original") +
                                                                            " does not draw")
                   << ")\n";
        }
    }
    const bool text = Capture("pdftotext -q -enc UTF-8 " + Quote(path) + " - 2>/dev/null") ==
                      Capture("pdftotext -q -enc UTF-8 " + Quote(copy) + " - 2>/dev/null");
    if (!text)
        report << path << ": pdftotext gives other text\n";
    f->drawDiffers += draws ? 0 : 1;
    f->textDiffers += text ? 0 : 1;
    f->same += draws && text ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const vqbench::CorpusArgs args = vqbench::ParseCorpusArgs(argc, argv, {3, 50, "full-save-report.txt", {}});
    Figures f;
    const bool started = vqbench::CheckCorpus("full-save", args, [&](const std::string& file, const std::filesystem::path& dir,
                                                             std::ofstream& report) { CheckFile(file, args.pages, args.dpi, dir, &f, report); });
    if (!started)
        return 1;
    const int clean = f.files - f.unclean;
    std::printf("%d files, %d qpdf-clean (%d do not open, %d do not save)\n", f.files, clean, f.unopened,
                f.unsaved);
    std::printf("saved in full, drawn (pages 1-%d at %d dpi) and read as the original: %d of %d clean files\n",
                args.pages, args.dpi, f.same, clean);
    std::printf("drawn differently: %d; other text: %d\n", f.drawDiffers, f.textDiffers);
    std::printf("report of every file that differs: %s\n", args.report.c_str());
    return 0;
}
