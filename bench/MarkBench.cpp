// Writing marks into every page of a document and saving it: generates a
// 1,000-page file (bench/LargePdfGenerator) and times, in one run and on
// the same file, each of ours beside qpdf doing the like:
//   text:       a two-line text mark in front of every page through the
//               mark writer, beside qpdf --overlay of a one-page PDF of the
//               same two lines (--repeat=1);
//   letterhead: page 1 of a three-page letterhead PDF under every page as
//               a form, beside qpdf --underlay of that page;
//   Bates:      the mark engine numbering every page (ABC000001, ...),
//               beside qpdf --overlay of a one-page mark;
//   Bates over 20 files of 50 pages, the counter carried from file to
//               file, each saved, beside qpdf --overlay on each file;
//   profile:    a watermark profile (a rotated text watermark and a
//               footer "Page $PageNo[1] of $TotalPages") applied to every
//               page, beside qpdf --overlay of a one-page mark.
// Ours opens, marks and saves in full; each time is the best of three
// runs; every output is checked with qpdf --check.
//
// Usage: bench_marks [pages]            (default 1000)
//        bench_marks --make DIR [pages] (writes DIR/in.pdf, DIR/mark.pdf and
//                                        DIR/letterhead.pdf)
//        bench_marks --text IN OUT      (one run of ours, for a timer that
//        bench_marks --letterhead IN LETTERHEAD OUT   measures the whole
//        bench_marks --profile IN PROFILE OUT          process)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "bench/LargePdfGenerator.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Stamper/CApplyStamp.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/CPageMarkWriter.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/CTextMarkWriter.h"
#include "plugins/marks/CTextState.h"
#include "plugins/marks/DynamicText.h"
#include "bench/BenchTimer.h"

namespace {

using vqbench::Best;
using vqbench::Since;
using namespace vq::hft;

const char kMarkText[] = "CONFIDENTIAL\r\nPage mark";

bool Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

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

// Three pages; the first a red band and "CONFIDENTIAL" at its top.
std::string LetterheadPdf()
{
    const std::string band = "0.8 0 0 rg 0 742 612 50 re f BT /F1 24 Tf 1 1 1 rg 200 755 Td (CONFIDENTIAL) Tj ET";
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets(10, 0);
    auto object = [&](int n, const std::string& body) {
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 /MediaBox [0 0 612 792] "
              "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >> >>");
    object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    object(4, "<< /Length " + std::to_string(band.size()) + " >>\nstream\n" + band + "\nendstream");
    object(5, "<< /Type /Page /Parent 2 0 R >>");
    object(6, "<< /Type /Page /Parent 2 0 R >>");
    const std::size_t xref = out.size();
    out += "xref\n0 7\n0000000000 65535 f \n";
    char line[32];
    for (int n = 1; n <= 6; ++n) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void Make(const std::filesystem::path& dir, int pages)
{
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in.pdf", std::ios::binary) << vqbench::GenerateLargePdf(pages);
    std::ofstream(dir / "mark.pdf", std::ios::binary) << MarkPdf();
    std::ofstream(dir / "letterhead.pdf", std::ios::binary) << LetterheadPdf();
}

void WriteProfile(const std::string& path);

// The profile needs the core's cabs: written once the core runs.
void MakeProfile(const std::filesystem::path& dir) { WriteProfile((dir / "profile.vqp").string()); }

// Open, page 1 of the letterhead under every page, save in full.
bool Letterhead(const std::string& in, const std::string& letterhead, const std::string& out)
{
    marks::CBPDoc doc;
    if (!doc.OpenFile(in.c_str()))
        return false;
    marks::CTextState state;
    marks::CPageMarkWriter writer;
    if (!writer.Source().OpenFile(letterhead.c_str()))
        return false;
    writer.SetDocument(&doc);
    writer.SetTextState(&state);
    writer.SetUnderlay(true);
    writer.SetSourcePage(0);
    if (!writer.LoadSourceContents(0) || !writer.CopySourceResources())
        return false;
    const ASInt32 pages = doc.GetPageCount();
    for (ASInt32 i = 0; i < pages; ++i)
        if (!writer.WriteToPage(i))
            return false;
    return doc.Save(out.c_str());
}

// Bates numbers at the bottom right of every page of each file, the counter
// carried from one file to the next; each saved as out + index.
bool NumberFiles(const std::vector<std::string>& files, const std::string& out)
{
    marks::CSettingsCab cab;
    VqASCabPutInt(cab.Get(), "kOpacityS", 100);
    VqASCabPutBool(cab.Get(), "kOverlay", 1);
    VqASCabPutInt(cab.Get(), "kUnitC", 3);
    VqASCabPutDouble(cab.Get(), "kHorizontalS", 36);
    VqASCabPutDouble(cab.Get(), "kVerticalS", 36);
    VqASCabPutInt(cab.Get(), "kHorizontalC", 1);
    VqASCabPutInt(cab.Get(), "kVerticalC", 1);
    VqASCabPutBool(cab.Get(), "kCounter", 1);
    cab.PutString("kPrefix", "ABC");
    cab.PutString("kStartAt", "000001");
    marks::Bates() = marks::BatesState{};
    for (std::size_t i = 0; i < files.size(); ++i) {
        marks::CBPDoc doc;
        if (!doc.OpenFile(files[i].c_str()))
            return false;
        // The Bates command's own driver: counter state, brackets, engine.
        if (!stamper::CApplyStamp::ApplyStamp(doc.GetPDDoc(), cab.Get(), false))
            return false;
        if (!doc.Save((out + std::to_string(i) + ".pdf").c_str()))
            return false;
    }
    return true;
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

// A profile of two marks: "DRAFT" turned 45 degrees at the centre, half
// opaque, and the page-number footer at the bottom right.
void WriteProfile(const std::string& path)
{
    marks::CSettingsCab profile;
    const auto mark = [&](int i, const char* text, ASInt32 size, ASInt32 h, ASInt32 v, double offset,
                          ASInt32 rotation, ASInt32 opacity) {
        const ASCab c = VqASCabNew();
        VqASCabPutCab(profile.Get(), ("kStamp" + std::to_string(i)).c_str(), c);
        marks::CSettingsCab cab(c);
        cab.PutString("kTextE", text);
        VqASCabPutInt(c, "kSizeE", size);
        VqASCabPutInt(c, "kColorFontC", 0x0000FF);
        VqASCabPutInt(c, "kHorizontalC", h);
        VqASCabPutInt(c, "kVerticalC", v);
        VqASCabPutInt(c, "kUnitC", 3);
        VqASCabPutDouble(c, "kHorizontalS", offset);
        VqASCabPutDouble(c, "kVerticalS", offset);
        VqASCabPutInt(c, "kRotationS", rotation);
        VqASCabPutInt(c, "kOpacityS", opacity);
        VqASCabPutBool(c, "kOverlay", 1);
    };
    mark(0, "DRAFT", 96, 2, 2, 0, 45, 50);
    mark(1, "Page $PageNo[1] of $TotalPages", 10, 1, 1, 36, 0, 100);
    VqASCabPutInt(profile.Get(), "kNumberOfStamps", 2);
    profile.WriteToFile(path);
}

// Open, the profile on every page as the Watermark command applies it
// (without undo: no viewer here), save in full.
bool ApplyProfile(const std::string& in, const std::string& profilePath, const std::string& out)
{
    marks::SetMarkPolicy(&watermarks::WatermarkPolicy());
    marks::CBPDoc doc;
    if (!doc.OpenFile(in.c_str()))
        return false;
    marks::BatesState& s = marks::Bates();
    s = marks::BatesState{};
    s.currentDoc = doc.GetPDDoc();
    s.batchTotal = s.totalPages = doc.GetPageCount();
    if (!doc.BracketAllPageContents(false))
        return false;
    watermarks::CWatermarkProfile profile(profilePath.c_str());
    if (!profile.ApplyToDocument(doc.GetPDDoc(), false))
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
    if (argc == 3 && std::strcmp(argv[1], "--make-profile") == 0) {
        MakeProfile(argv[2]);
        std::filesystem::remove_all(dir);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--profile") == 0) {
        const bool ok = ApplyProfile(argv[2], argv[3], argv[4]);
        std::filesystem::remove_all(dir);
        return ok ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "--letterhead") == 0) {
        const bool ok = Letterhead(argv[2], argv[3], argv[4]);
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

    // Times ours and qpdf's command, best of three each, and prints both.
    const auto compare = [&](const char* what, const std::function<bool()>& ours, const std::string& qpdf,
                             const std::vector<std::string>& outputs) {
        bool fine = true;
        const double t = Best(
            [&] {
                const auto t0 = std::chrono::steady_clock::now();
                fine = ours() && fine;
                return Since(t0);
            },
            3);
        std::printf("%s:\n  ours:  %.3f s%s; qpdf --check: %s\n", what, t, fine ? "" : " (FAILED)",
                    Check(outputs.front()));
        const double q = Best(
            [&] {
                const auto t0 = std::chrono::steady_clock::now();
                Run(qpdf);
                return Since(t0);
            },
            3);
        std::printf("  qpdf:  %.3f s; qpdf --check: %s\n  ours takes %.2fx of qpdf's time\n", q,
                    Check(outputs.back()), t / q);
        ok = ok && fine;
    };
    const std::string letterhead = (dir / "letterhead.pdf").string();
    compare(
        "page 1 of a letterhead under every page", [&] { return Letterhead(in, letterhead, ours); },
        "qpdf --underlay '" + letterhead + "' --from=1 --repeat=1 -- '" + in + "' '" + theirs + "'", {ours, theirs});
    MakeProfile(dir);
    compare(
        "a watermark profile: rotated DRAFT and \"Page n of N\" on every page",
        [&] { return ApplyProfile(in, (dir / "profile.vqp").string(), ours); }, overlay, {ours, theirs});
    const std::string bates = (dir / "bates").string();
    compare(
        "Bates numbers on every page", [&] { return NumberFiles({in}, bates); }, overlay, {bates + "0.pdf", theirs});
    std::vector<std::string> files;
    std::string qpdfEach = "sh -c '";
    for (int i = 0; i < 20; ++i) {
        const std::string file = (dir / ("part" + std::to_string(i) + ".pdf")).string();
        std::ofstream(file, std::ios::binary) << vqbench::GenerateLargePdf(50);
        files.push_back(file);
        qpdfEach += "qpdf --overlay " + (dir / "mark.pdf").string() + " --repeat=1 -- " + file + " " +
                    (dir / ("qpdf-part" + std::to_string(i) + ".pdf")).string() + "; ";
    }
    qpdfEach += "'";
    compare(
        "Bates numbers over 20 files of 50 pages, the counter carried", [&] { return NumberFiles(files, bates); },
        qpdfEach, {bates + "19.pdf", (dir / "qpdf-part19.pdf").string()});
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
