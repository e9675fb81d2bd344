// The PDF-to-Word engine over generated files of text and pictures: each
// page's words, lines, picture and page setup written as a .docx package.
//
//   bench_pdf2word [pages]              times 100 (or pages) and twice as many
//                                       pages in-process, median of 3 runs
//   bench_pdf2word --make pages file    writes the generated file
//   bench_pdf2word --convert file out   one conversion, for whole-process timing
//   bench_pdf2word --flow file out      the same with text flowing (no text boxes)
//
// After the timings, two pages of many small text runs (each word drawn on
// its own, in four fonts) are converted in both layouts, seconds per page.
//
// The conversion runs with the command's default options: text boxes,
// pictures, page size and margins; in the program's own application bound
// to the core and the renderer, whose drawing service draws the pictures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/HostBenchSupport.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPdf2WordPrefs.h"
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
    // As the program converts with the preferences' first values.
    c.SetOptions(textBoxes, kVqPrefPdf2WordIncludeImages.firstValue != 0,
                 kVqPrefPdf2WordRetainSizeAndMargins.firstValue != 0, kVqPrefPdf2WordSupportUnicode.firstValue != 0,
                 false);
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

// Pages of small text runs: every word placed on its own, 3 points high,
// lines 4 points apart, in four fonts taking turns.
std::string SmallRunsPdf(int pages)
{
    static const char* const kWords[] = {"small", "runs", "of", "text", "each", "placed", "alone"};
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    std::string fonts;
    for (int f = 0; f < 4; ++f) {
        static const char* const kFaces[] = {"Helvetica", "Times-Roman", "Courier", "Helvetica-Bold"};
        objects.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + kFaces[f] +
                          " /Encoding /WinAnsiEncoding >>");
        fonts += "/F" + std::to_string(f) + " " + std::to_string(objects.size()) + " 0 R ";
    }
    int k = 0;
    for (int p = 0; p < pages; ++p) {
        std::string content = "BT\n";
        char op[128];
        for (int y = 785; y > 8; y -= 4)
            for (double x = 8; x < 590; k++) {
                const char* w = kWords[k % 7];
                std::snprintf(op, sizeof op, "/F%d 3 Tf 1 0 0 1 %.1f %d Tm (%s) Tj\n", k % 4, x, y, w);
                content += op;
                x += 1.8 * static_cast<double>(std::strlen(w)) + 2;
            }
        content += "ET\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
                          ">> >> /Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
        kids += std::to_string(objects.size()) + " 0 R ";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir = vqbench::ScratchFolder("pdf2word");
    vqbench::BenchUi ui;
    CVqAVApp app(ui);
    if (!vqbench::BindApp(app)) {
        std::filesystem::remove_all(dir);
        return 1;
    }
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
        const std::string runs = (dir / "small-runs.pdf").string();
        std::ofstream(runs, std::ios::binary) << SmallRunsPdf(2);
        for (bool boxes : {true, false}) {
            const auto start = std::chrono::steady_clock::now();
            if (!Convert(runs, (dir / "runs.docx").string(), boxes))
                return 1;
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("2 pages of small text runs (%s): %.3f s per page\n", boxes ? "text boxes" : "flowing",
                        s / 2);
        }
    }
    vqbench::UnbindApp(app);
    std::filesystem::remove_all(dir);
    return status;
}
