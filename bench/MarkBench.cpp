// Writing marks into every page of a document and saving it: generates a
// 1,000-page file (bench/LargePdfGenerator) and times, in one run and on
// the same file,
//   ours: open, a two-line text mark in front of every page's content
//         through the mark writer, and a full save;
//   qpdf: --overlay of a one-page PDF holding the same two lines on every
//         page (--repeat=1), written to a new file.
// Each time is the best of three runs; both outputs are checked with
// qpdf --check.
//
// Usage: bench_marks [pages]            (default 1000)
//        bench_marks --make DIR [pages] (writes DIR/in.pdf and DIR/mark.pdf)
//        bench_marks --text IN OUT      (one run of ours, for a timer that
//                                        measures the whole process)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/CoreLibraryBench.h"
#include "bench/LargePdfGenerator.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CTextMarkWriter.h"
#include "plugins/marks/CTextState.h"

namespace {

using namespace vq::hft;

const char kMarkText[] = "CONFIDENTIAL\r\nPage mark";

bool Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Best(const std::function<double()>& run, int times)
{
    double best = 1e30;
    for (int i = 0; i < times; ++i)
        best = std::min(best, run());
    return best;
}

// One page with the same two lines at the bottom right, for qpdf to lay
// over every page.
std::string MarkPdf()
{
    const std::string content =
        "q BT /F1 12 Tf 1 0 0 1 480 50 Tm (CONFIDENTIAL) Tj 0 -12 Td (Page mark) Tj ET Q";
    std::string out = "%PDF-1.4\n";
    std::size_t offsets[5];
    auto object = [&](int n, const std::string& body) {
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
              "/Encoding /WinAnsiEncoding >> >> >> >>");
    object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const std::size_t xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f \n";
    char line[32];
    for (int n = 1; n <= 4; ++n) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void Make(const std::filesystem::path& dir, int pages)
{
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in.pdf", std::ios::binary) << vqbench::GenerateLargePdf(pages);
    std::ofstream(dir / "mark.pdf", std::ios::binary) << MarkPdf();
}

// Open, mark every page, save in full; false when a step failed.
bool Ours(const std::string& in, const std::string& out)
{
    marks::CBPDoc doc;
    if (!doc.OpenFile(in.c_str()))
        return false;
    marks::CTextState state;
    state.SetFontSize(12, 12);
    state.SetAlignment(1, 1);  // right, bottom
    state.SetOffset(36, 36);
    marks::CTextMarkWriter writer;
    writer.SetDocument(&doc);
    writer.SetTextState(&state);
    writer.SetText(kMarkText);
    const ASInt32 pages = doc.GetPageCount();
    for (ASInt32 i = 0; i < pages; ++i)
        if (!writer.WriteToPage(i))
            return false;
    return doc.Save(out.c_str());
}

const char* Check(const std::string& path)
{
    const int status = std::system(("qpdf --check '" + path + "' > /dev/null 2>&1").c_str());
    return status == 0 ? "clean" : WEXITSTATUS(status) == 3 ? "warnings" : "ERRORS";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        Make(argv[2], argc > 3 ? std::atoi(argv[3]) : 1000);
        return 0;
    }
    const std::filesystem::path dir = vqbench::StartCoreLibrary("marks");
    if (dir.empty())
        return 1;
    if (argc == 4 && std::strcmp(argv[1], "--text") == 0) {
        const bool ok = Ours(argv[2], argv[3]);
        std::filesystem::remove_all(dir);
        return ok ? 0 : 1;
    }
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    Make(dir, pages);
    const std::string in = (dir / "in.pdf").string();
    const std::string ours = (dir / "ours.pdf").string();
    const std::string theirs = (dir / "qpdf.pdf").string();

    bool ok = true;
    const double t = Best(
        [&] {
            const auto t0 = std::chrono::steady_clock::now();
            ok = Ours(in, ours) && ok;
            return Since(t0);
        },
        3);
    std::printf("%d pages, a two-line text mark on each:\n", pages);
    std::printf("  ours, open, mark every page and full save:  %.3f s%s; qpdf --check: %s\n", t,
                ok ? "" : " (FAILED)", Check(ours));
    const std::string overlay =
        "qpdf --overlay '" + (dir / "mark.pdf").string() + "' --repeat=1 -- '" + in + "' '" + theirs + "'";
    if (Run("qpdf --version")) {
        const double q = Best(
            [&] {
                const auto t0 = std::chrono::steady_clock::now();
                Run(overlay);
                return Since(t0);
            },
            3);
        std::printf("  qpdf --overlay of a one-page mark:  %.3f s; qpdf --check: %s\n", q, Check(theirs));
        std::printf("  ours takes %.2fx of qpdf's time\n", t / q);
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
