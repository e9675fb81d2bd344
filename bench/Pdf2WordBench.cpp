// The PDF-to-Word engine over generated files of text and pictures: each
// page's words, lines, picture and page setup written as a .docx package.
//
//   bench_pdf2word [pages]              times 100 (or pages) and twice as many
//                                       pages in-process, median of 3 runs
//   bench_pdf2word --make pages file    writes the generated file
//   bench_pdf2word --convert file out   one conversion, for whole-process timing
//   bench_pdf2word --flow file out      the same with text flowing (no text boxes)
//
// The conversion runs with the command's default options: text boxes,
// pictures, page size and margins.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "bench/LargePdfGenerator.h"
#include "plugins/V5PDF2Word/DocxWriter.h"
#include "plugins/V5PDF2Word/Pdf2WordConverter.h"

namespace {

using namespace vq::hft;

PDDoc Open(const std::string& file)
{
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), file.c_str(), nullptr);
    PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    return doc;
}

bool Convert(const std::string& file, const std::string& out, bool textBoxes = true)
{
    PDDoc doc = Open(file);
    if (!doc)
        return false;
    v5pdf2word::CPdf2WordConverter c(
        std::make_unique<v5pdf2word::DocxWriter>([](const std::string&) { return true; }));
    c.SetPump([] {});
    c.SetOptions(textBoxes, true, true, false, false);
    const bool ok = c.Run(doc, -1, out.c_str());
    VqPDDocClose(doc);
    return ok && std::filesystem::exists(out);
}

bool Write(const std::string& file, int pages)
{
    std::ofstream f(file, std::ios::binary);
    f << vqbench::GenerateTextImagePdf(pages);
    return static_cast<bool>(f);
}

double Seconds(const std::string& file, const std::string& out)
{
    const auto start = std::chrono::steady_clock::now();
    if (!Convert(file, out)) {
        std::fprintf(stderr, "conversion of %s failed\n", file.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir = vqbench::StartCoreLibrary("pdf2word");
    if (dir.empty())
        return 1;
    int status = 0;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--make" && argc == 4) {
        status = Write(argv[3], std::atoi(argv[2])) ? 0 : 1;
    } else if (mode == "--convert" && argc == 4) {
        status = Convert(argv[2], argv[3]) ? 0 : 1;
    } else if (mode == "--flow" && argc == 4) {
        status = Convert(argv[2], argv[3], false) ? 0 : 1;
    } else {
        const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
        double first = 0;
        for (int n : {pages, 2 * pages}) {
            const std::string file = (dir / ("text-" + std::to_string(n) + ".pdf")).string();
            const std::string out = (dir / "out.docx").string();
            if (!Write(file, n))
                return 1;
            std::vector<double> runs;
            for (int i = 0; i < 3; ++i)
                runs.push_back(Seconds(file, out));
            std::sort(runs.begin(), runs.end());
            const double median = runs[1];
            std::printf("%4d pages of text and pictures to .docx: %.3f s median of 3 (%.1f pages/s), %.0f KB\n", n,
                        median, n / median, std::filesystem::file_size(out) / 1024.0);
            if (first > 0)
                std::printf("%d pages take %.2f times as long as %d\n", n, median / first, pages);
            first = median;
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}
