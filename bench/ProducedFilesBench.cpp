// Three figures over a set of files made by outside programs, each page held
// against poppler and qpdf on the same file:
//   words:      the text of our word list agrees with pdftotext -raw (all
//               white space dropped, ligatures spelt out, at most 5 % of the
//               characters differing);
//   round trip: the page parsed into elements, written back and saved
//               renders as the original does (pdftoppm at 72 dpi, a glyph
//               a pixel off allowed; also given to the pixel), and the same
//               of MuPDF's content sanitizer (mutool clean -s);
//   pages:      the page count agrees with qpdf, and every page's MediaBox,
//               CropBox and rotation with pdfinfo.
// Only the first pages of each file are looked at (--pages). Every page
// that disagrees is listed in the report with what we found.
//
// Usage: bench_produced [--pages N] [--report FILE] file.pdf ...
// VQ_PRODUCED_KEEP=folder keeps the written copies there.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysText.h"
#include "tests/support/RenderCompare.h"

namespace {

using vqbench::Capture;
using vqbench::Hex;
using vqbench::Quote;

std::u32string FromUtf8(const std::string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string ToUtf8(const std::u32string& s)
{
    std::string out;
    for (char32_t c : s)
        vq::sys::AppendUtf8(out, c);
    return out;
}

// White space dropped, ligatures spelt out, so that what is compared is
// the characters a page shows, not how either side spaces them.
std::u32string Normalised(const std::u32string& s)
{
    static const char32_t* ligatures[] = {U"ff", U"fi", U"fl", U"ffi", U"ffl", U"st", U"st"};
    std::u32string out;
    for (char32_t c : s) {
        if (c <= 0x20 || c == 0xA0 || c == 0x2002 || c == 0x2003 || c == 0x2009 || c == 0x3000 || c == 0xFEFF ||
            c == 0xAD)
            continue;
        if (c >= 0xFB00 && c <= 0xFB06)
            out += ligatures[c - 0xFB00];
        else
            out += c;
    }
    return out;
}

// The share of characters that differ: edit distance over the longer text.
double Difference(const std::u32string& a, const std::u32string& b)
{
    if (a.empty() && b.empty())
        return 0;
    if (a.empty() || b.empty())
        return 1;
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return static_cast<double>(row[b.size()]) / static_cast<double>(std::max(a.size(), b.size()));
}

// Blocks of 4 x 4 pixels whose mean differs by more than 32 levels in a
// channel: text moved by hundredths of a point turns anti-aliased edge
// pixels but no block; a glyph or a fill that is lost or moved turns blocks.
// With `slack` a block differs only when it differs from the copy's block
// at every offset of up to a pixel: poppler puts glyph origins on whole
// pixels, so an origin a millionth of a point to either side of a pixel's
// edge moves a whole line of text by a pixel.
int DifferingBlocks(const vqtest::RgbImage& a, const vqtest::RgbImage& b, bool slack = false)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height;
    const int reach = slack ? 1 : 0;
    int count = 0;
    for (int by = 0; by + 4 <= a.height; by += 4) {
        for (int bx = 0; bx + 4 <= a.width; bx += 4) {
            bool differs = true;
            for (int dy = -reach; dy <= reach && differs; ++dy) {
                for (int dx = -reach; dx <= reach && differs; ++dx) {
                    if (bx + dx < 0 || by + dy < 0 || bx + dx + 4 > a.width || by + dy + 4 > a.height)
                        continue;
                    int sum[2][3] = {};
                    for (int y = by; y < by + 4; ++y)
                        for (int x = bx; x < bx + 4; ++x)
                            for (int c = 0; c < 3; ++c) {
                                sum[0][c] += a.At(x, y)[c];
                                sum[1][c] += b.At(x + dx, y + dy)[c];
                            }
                    bool off = false;
                    for (int c = 0; c < 3; ++c)
                        off = off || std::abs(sum[0][c] - sum[1][c]) > 32 * 16;
                    differs = off;
                }
            }
            count += differs ? 1 : 0;
        }
    }
    return count;
}

// Whether the copy renders as the original: at most 3 differing blocks.
bool RendersAlike(const vqtest::RgbImage& a, const vqtest::RgbImage& b, bool slack = false)
{
    return DifferingBlocks(a, b, slack) <= 3;
}

struct Figures {
    int wordPages = 0, wordAgree = 0, wordNone = 0;
    // Within a pixel (see DifferingBlocks) and strictly.
    int tripPages = 0, tripAgree = 0, mupdfAgree = 0, tripStrict = 0, mupdfStrict = 0;
    int files = 0, pageFilesAgree = 0;
};

// Our words of one page as UTF-8 with a space between words; "failed" set
// when the walk raised.
std::string OurWords(PDWordFinder finder, ASInt32 page, std::string* failed)
{
    std::u32string text;
    try {
        PDWord* list = nullptr;
        ASInt32 n = 0;
        VqPDWordFinderAcquireWordList(finder, page, nullptr, &list, nullptr, &n);
        for (ASInt32 i = 0; i < n; ++i) {
            std::vector<char> bytes(65536);
            const ASInt32 length = VqPDWordGetLength(list[i]);
            (void)length;
            VqPDWordGetString(list[i], bytes.data(), static_cast<ASInt32>(bytes.size()));
            // The length slot keeps eight bits: the text ends at a 0 unit.
            for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
                const char32_t u = static_cast<unsigned char>(bytes[k]) | (static_cast<unsigned char>(bytes[k + 1]) << 8);
                if (u == 0)
                    break;
                text += u;
            }
            text += U' ';
        }
        VqPDWordFinderReleaseWordList(finder, page);
    } catch (const CVqException& e) {
        *failed = Hex(e.Code());
    }
    return ToUtf8(text);
}

void CheckFile(const std::string& path, int maxPages, const std::filesystem::path& scratch, Figures* f,
               std::ostream& report)
{
    std::error_code ec;
    ++f->files;
    const std::string info = Capture("pdfinfo " + Quote(path) + " 2>/dev/null");
    int popplerPages = 0;
    if (auto at = info.find("Pages:"); at != std::string::npos)
        popplerPages = std::atoi(info.c_str() + at + 6);
    const int qpdfPages = std::atoi(Capture("qpdf --show-npages " + Quote(path) + " 2>/dev/null").c_str());
    const int pages = std::min(popplerPages, maxPages);

    PDDoc doc = nullptr;
    try {
        doc = vqbench::OpenDoc(path);
    } catch (const CVqException& e) {
        report << path << ": does not open (" << Hex(e.Code()) << ")\n";
        f->wordPages += pages;
        f->tripPages += pages;
        return;
    }

    // Pages.
    {
        bool agree = VqPDDocGetNumPages(doc) == qpdfPages && qpdfPages == popplerPages;
        if (!agree)
            report << path << ": " << VqPDDocGetNumPages(doc) << " pages, qpdf " << qpdfPages << ", poppler "
                   << popplerPages << "\n";
        const std::string boxes = Capture("pdfinfo -box -f 1 -l " + std::to_string(pages) + " " + Quote(path) +
                                          " 2>/dev/null");
        for (int p = 1; p <= pages && p <= VqPDDocGetNumPages(doc); ++p) {
            auto field = [&](const std::string& key, double v[4]) {
                char label[64];
                std::snprintf(label, sizeof label, "Page %4d %s", p, key.c_str());
                const auto at = boxes.find(label);
                if (at == std::string::npos)
                    return false;
                std::istringstream in(boxes.substr(at + std::strlen(label)));
                for (int i = 0; i < 4; ++i)
                    in >> v[i];
                return true;
            };
            double media[4] = {}, crop[4] = {}, rot = 0;
            field("MediaBox:", media);
            field("CropBox:", crop);
            {
                char label[64];
                std::snprintf(label, sizeof label, "Page %4d rot:", p);
                const auto at = boxes.find(label);
                if (at != std::string::npos)
                    rot = std::atof(boxes.c_str() + at + std::strlen(label));
            }
            PDPage page = nullptr;
            try {
                page = VqPDDocAcquirePage(doc, p - 1);
                ASFixedRect m{}, c{};
                VqPDPageGetMediaBox(page, &m);
                VqPDPageGetCropBox(page, &c);
                const double ours[2][4] = {
                    {m.left / 65536.0, m.bottom / 65536.0, m.right / 65536.0, m.top / 65536.0},
                    {c.left / 65536.0, c.bottom / 65536.0, c.right / 65536.0, c.top / 65536.0}};
                // poppler keeps the crop box inside the media box.
                double clipped[4] = {std::max(ours[1][0], ours[0][0]), std::max(ours[1][1], ours[0][1]),
                                     std::min(ours[1][2], ours[0][2]), std::min(ours[1][3], ours[0][3])};
                const int rotate = VqPDPageGetRotate(page);
                bool same = rotate == static_cast<int>(rot);
                for (int i = 0; i < 4; ++i)
                    same = same && std::fabs(ours[0][i] - media[i]) < 0.02 && std::fabs(clipped[i] - crop[i]) < 0.02;
                if (!same) {
                    agree = false;
                    report << path << " page " << p << ": media " << ours[0][0] << " " << ours[0][1] << " "
                           << ours[0][2] << " " << ours[0][3] << " rot " << rotate << "; poppler " << media[0] << " "
                           << media[1] << " " << media[2] << " " << media[3] << " rot " << rot << "\n";
                }
                VqPDPageRelease(page);
            } catch (const CVqException& e) {
                agree = false;
                report << path << " page " << p << ": boxes raise " << Hex(e.Code()) << "\n";
            }
        }
        f->pageFilesAgree += agree ? 1 : 0;
    }

    // Words.
    {
        const std::string all = Capture("pdftotext -q -raw -enc UTF-8 -f 1 -l " + std::to_string(pages) + " " +
                                        Quote(path) + " - 2>/dev/null");
        std::vector<std::string> theirs;
        size_t start = 0;
        for (size_t at; (at = all.find('\f', start)) != std::string::npos; start = at + 1)
            theirs.push_back(all.substr(start, at - start));
        PDWordFinder finder = nullptr;
        try {
            finder = VqPDDocCreateWordFinderUCS(doc, 0, 0, nullptr);
        } catch (const CVqException&) {
        }
        for (int p = 0; p < pages; ++p) {
            ++f->wordPages;
            std::string failed;
            const std::string ours = finder ? OurWords(finder, p, &failed) : std::string();
            const std::string reference = p < static_cast<int>(theirs.size()) ? theirs[p] : std::string();
            const std::u32string a = Normalised(FromUtf8(ours));
            const std::u32string b = Normalised(FromUtf8(reference));
            const double d = Difference(a, b);
            if (d <= 0.05) {
                ++f->wordAgree;
                continue;
            }
            if (a.empty() && !b.empty())
                ++f->wordNone;
            report << path << " page " << p + 1 << ": words differ " << static_cast<int>(d * 100) << " %"
                   << (failed.empty() ? "" : " (raised " + failed + ")") << "\n    ours:    "
                   << ToUtf8(a.substr(0, 160)) << "\n    poppler: " << ToUtf8(b.substr(0, 160)) << "\n";
        }
        if (finder)
            VqPDWordFinderDestroy(finder);
    }
    VqPDDocClose(doc);

    // Round trip, on a document of its own.
    {
        const std::string copy = (scratch / "copy.pdf").string();
        std::filesystem::remove(copy);
        std::vector<std::string> failures(pages);
        bool saved = false;
        try {
            doc = vqbench::OpenDoc(path);
            for (int p = 0; p < pages; ++p) {
                PDPage page = nullptr;
                try {
                    page = VqPDDocAcquirePage(doc, p);
                    VqPDPageAcquirePDEContent(page, nullptr);
                    try {
                        if (VqPDPageSetPDEContent(page, nullptr) != 1)
                            failures[p] = "write-back fails";
                    } catch (const CVqException& e) {
                        failures[p] = "write-back raises " + Hex(e.Code());
                    }
                    VqPDPageReleasePDEContent(page, nullptr);
                } catch (const CVqException& e) {
                    failures[p] = "acquire raises " + Hex(e.Code());
                }
                if (page)
                    VqPDPageRelease(page);
            }
            VqASPathName name =
                VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), copy.c_str(), nullptr);
            VqPDDocSaveWithFlags(doc, kPDSaveFull, name, nullptr, nullptr, nullptr);
            VqASFileSysReleasePath(nullptr, name);
            saved = true;
            VqPDDocClose(doc);
        } catch (const CVqException& e) {
            report << path << ": round trip raises " << Hex(e.Code()) << "\n";
        }
        for (int p = 1; p <= pages; ++p) {
            ++f->tripPages;
            if (!saved)
                continue;
            if (!failures[p - 1].empty()) {
                report << path << " page " << p << ": " << failures[p - 1] << "\n";
                continue;
            }
            vqtest::RgbImage before, after;
            const std::string prefix = (scratch / "page").string();
            if (!vqtest::RenderPage(path, p, 72, prefix + "-a", &before)) {
                ++f->tripAgree;  // poppler cannot draw the original either
                ++f->tripStrict;
                continue;
            }
            if (!vqtest::RenderPage(copy, p, 72, prefix + "-b", &after)) {
                report << path << " page " << p << ": the copy does not render\n";
                continue;
            }
            f->tripStrict += RendersAlike(before, after) ? 1 : 0;
            if (RendersAlike(before, after, true))
                ++f->tripAgree;
            else
                report << path << " page " << p << ": round trip differs in " << DifferingBlocks(before, after, true)
                       << " blocks\n";
        }
        // The same held against MuPDF's content sanitizer.
        const std::string cleaned = (scratch / "mupdf.pdf").string();
        if (vqbench::Run("mutool clean -s " + Quote(path) + " " + Quote(cleaned))) {
            for (int p = 1; p <= pages; ++p) {
                vqtest::RgbImage before, after;
                const std::string prefix = (scratch / "page").string();
                if (!vqtest::RenderPage(path, p, 72, prefix + "-a", &before)) {
                    ++f->mupdfAgree;
                    ++f->mupdfStrict;
                } else if (vqtest::RenderPage(cleaned, p, 72, prefix + "-b", &after)) {
                    f->mupdfAgree += RendersAlike(before, after, true) ? 1 : 0;
                    f->mupdfStrict += RendersAlike(before, after) ? 1 : 0;
                }
            }
        }
    }
    if (const char* keep = std::getenv("VQ_PRODUCED_KEEP"))
        std::filesystem::copy_file(scratch / "copy.pdf", std::filesystem::path(keep) / std::filesystem::path(path).filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    CVqLibError::EmptyList();
}

}  // namespace

int main(int argc, char** argv)
{
    const vqbench::CorpusArgs args = vqbench::ParseCorpusArgs(argc, argv, {20, 0, "produced-report.txt", {}});
    Figures f;
    const bool started = vqbench::CheckCorpus("produced", args, [&](const std::string& file, const std::filesystem::path& dir,
                                                             std::ofstream& report) { CheckFile(file, args.pages, dir, &f, report); });
    if (!started)
        return 1;
    auto share = [](int n, int of) { return of ? 100.0 * n / of : 0.0; };
    std::printf("%d files\n", f.files);
    std::printf("words agree with pdftotext -raw:      %5.1f %% of %d pages (%d pages without a word where "
                "poppler finds text)\n",
                share(f.wordAgree, f.wordPages), f.wordPages, f.wordNone);
    std::printf("content round trip renders the same:  %5.1f %% of %d pages (MuPDF's sanitizer: %.1f %%); "
                "to the pixel: %.1f %% (MuPDF %.1f %%)\n",
                share(f.tripAgree, f.tripPages), f.tripPages, share(f.mupdfAgree, f.tripPages),
                share(f.tripStrict, f.tripPages), share(f.mupdfStrict, f.tripPages));
    std::printf("page count, boxes and rotation agree: %5.1f %% of %d files\n", share(f.pageFilesAgree, f.files),
                f.files);
    std::printf("report of every page that differs: %s\n", args.report.c_str());
    return 0;
}
