// The comments list: generates a 500-page file of 10,000 comments (notes,
// highlights and squares by 25 authors over 40 days, a third of them
// replies) and times, in one run and on the same file,
//   ours:   open, fill the list in each of the four sort orders, then add,
//           change and remove 100 comments through the list's operations;
//   mutool: a `mutool run` script that prints every annotation's subtype,
//           author and page;
// then the same at twice the comments, for how the time grows.
//
// Usage: bench_comments [comments]  (default 10000)

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/CommentsList.h"
#include "bench/BenchTimer.h"

namespace {

using vqbench::Since;
using namespace vq::hft;

// The page count stays fixed when the comments double, so the pages get denser instead: 20
// comments each for 10,000, 40 for 20,000.
constexpr int kPages = 500;

// count comments over kPages pages; every third one answers the comment
// before it on its page. Objects: 1 catalog, 2 pages, page i at 3 + i,
// annotations after.
std::string Generate(int count)
{
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    // Objects are numbered in the order they are written, so catalog, page tree, pages and
    // annotations must follow in just that order.
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Rounded up so that all comments find a page: 10,001 comments give 21 a page, and the last
    // pages then hold fewer or none.
    const int perPage = (count + kPages - 1) / kPages;
    const int firstAnnot = 3 + kPages;
    std::string kids;
    for (int i = 0; i < kPages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    for (int i = 0; i < kPages; ++i) {
        std::string annots;
        // The second condition stops at the last comment, so no page refers to an annotation that
        // is not written.
        for (int k = 0; k < perPage && i * perPage + k < count; ++k)
            annots += std::to_string(firstAnnot + i * perPage + k) + " 0 R ";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    }
    static const char* const kSubtypes[] = {"Text", "Highlight", "Square"};
    for (int a = 0; a < count; ++a) {
        // This must split the comments as the Annots arrays above do, or /P would name a page that
        // does not list the annotation.
        const int page = a / perPage, k = a % perPage;
        char date[32];
        // The day stays within 1 to 28, valid in every month, and the month moves on every 28
        // comments: comment 30 gets 20240203.
        std::snprintf(date, sizeof date, "D:2024%02d%02d120000", 1 + (a / 28) % 12, 1 + a % 28);
        std::string body = "<< /Type /Annot /P " + std::to_string(3 + page) + " 0 R /Rect [" +
                           std::to_string(20 + k * 20) + " 100 " + std::to_string(38 + k * 20) +
                           " 118] /T (Author " + std::to_string(a % 25) + ") /M (" + date +
                           ") /Subj (Subject) /Contents (Comment number " + std::to_string(a) + ")";
        // A reply needs a predecessor on its own page, hence k > 0. Comment 2 answers object 503 +
        // 2 - 1 = 504, which is comment 1; comment 20, first on its page at 20 a page, becomes a
        // Square instead.
        if (a % 3 == 2 && k > 0)
            body += " /Subtype /Text /IRT " + std::to_string(firstAnnot + a - 1) + " 0 R";
        else
            body += std::string(" /Subtype /") + kSubtypes[a % 3];
        object(body + " >>");
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (const std::size_t o : offsets) {
        // Ten digits, the generation, the letter and the two closing characters make the 20 bytes
        // that the format demands.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

struct OurTimes {
    // fill is indexed by sort order; total runs from opening to closing and so includes the fills
    // and the edits.
    double total = 0, fill[4] = {0, 0, 0, 0}, edits = 0;
    int rows = 0;
};

OurTimes Ours(const std::string& in)
{
    OurTimes t;
    const auto t0 = std::chrono::steady_clock::now();
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), in.c_str(), nullptr);
    const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    v5annots::CVqCommentsList list;
    // One list object is refilled for each order, and the edits below then work on the list as
    // order 3 left it.
    for (ASInt16 order = 0; order < 4; ++order) {
        const auto f0 = std::chrono::steady_clock::now();
        list.SetOrder(order);
        list.Fill(doc);
        t.fill[order] = Since(f0);
    }
    // Read before the edits, so it counts the rows of the generated file alone.
    t.rows = list.RowCount();
    // 100 comments added on pages spread over the file, changed, removed.
    const auto e0 = std::chrono::steady_clock::now();
    const ASAtom text = VqASAtomFromString("Text");
    std::vector<CosObj> added;
    for (int i = 0; i < 100; ++i) {
        // With 500 pages this gives pages 0, 5, 10 up to 495, a different page for each of the 100
        // comments.
        const PDPage page = VqPDDocAcquirePage(doc, (i * 5) % kPages);
        ASFixedRect rect{0, 0, 20 * ASFixedOne, 20 * ASFixedOne};
        const CosObj annot = VqPDPageCreateAnnot(page, text, &rect);
        VqCosDictPut(annot, VqASAtomFromString("T"), VqCosNewString(VqPDDocGetCosDoc(doc), 0, "New", 3));
        VqCosDictPut(annot, VqASAtomFromString("P"), VqPDPageGetCosObj(page));
        // The index passed is that of the last annotation already on the page, 19 when it holds
        // 20.
        VqPDPageAddAnnot(page, VqPDPageGetNumAnnots(page) - 1, annot);
        // The row is added once the annotation has its author and page and is on the page.
        list.AddAnnotRow(annot);
        added.push_back(annot);
        VqPDPageRelease(page);
    }
    for (const CosObj annot : added) {
        VqPDAnnotSetContents(annot, "changed", 7);
        list.UpdateAnnotRow(annot);
    }
    for (const CosObj annot : added) {
        // The row is removed while its annotation still exists; the comment itself is deleted
        // after that.
        list.RemoveAnnotRow(annot);
        v5annots::DeleteComment(annot);
    }
    t.edits = Since(e0);
    VqPDDocClose(doc);
    // Taken after the close but before the list is destroyed, so the list's own clean-up is not
    // timed.
    t.total = Since(t0);
    return t;
}

const char* kMutoolScript = R"(var doc = new PDFDocument(scriptArgs[0]);
var n = doc.countPages();
for (var i = 0; i < n; ++i) {
  var annots = doc.loadPage(i).getAnnotations();
  for (var j = 0; j < annots.length; ++j)
    print(annots[j].getType() + "\t" + annots[j].getAuthor() + "\t" + (i + 1));
}
)";

}  // namespace

int main(int argc, char** argv)
{
    const int base = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::filesystem::path dir = vqbench::StartCoreLibrary("comments");
    if (dir.empty())
        return 1;

    const std::string script = (dir / "list.js").string();
    std::ofstream(script) << kMutoolScript;
    // Without a working mutool the comparison is left out and our own times are still printed.
    const bool haveMutool = std::system("mutool -v > /dev/null 2>&1") == 0;

    double totals[2] = {0, 0};
    int index = 0;
    for (const int count : {base, 2 * base}) {
        const std::string in = (dir / ("in" + std::to_string(count) + ".pdf")).string();
        std::ofstream(in, std::ios::binary) << Generate(count);
        OurTimes best;
        best.total = 1e30;
        for (int i = 0; i < 3; ++i) {
            const OurTimes t = Ours(in);
            // The whole record of the fastest run is kept, so the fill and edit times printed
            // belong to the same run as the total.
            if (t.total < best.total)
                best = t;
        }
        totals[index++] = best.total;
        std::printf("%d comments, %d pages (%d rows listed):\n", count, kPages, best.rows);
        // The labels follow the order numbers 0 to 3 that index fill.
        std::printf("  ours, open, fill by type %.3f s, page %.3f s, author %.3f s, date %.3f s, 100 added, changed "
                    "and removed %.3f s: %.3f s\n",
                    best.fill[0], best.fill[1], best.fill[2], best.fill[3], best.edits, best.total);
        if (haveMutool) {
            double m = 1e30;
            for (int i = 0; i < 3; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                // This time includes starting the shell and mutool, while ours is measured inside
                // the running process.
                std::system(("mutool run '" + script + "' '" + in + "' > /dev/null 2>&1").c_str());
                m = std::min(m, Since(t0));
            }
            std::printf("  mutool run (subtype, author and page of every annotation): %.3f s\n", m);
            std::printf("  ours takes %.2fx of mutool's time\n", best.total / m);
        }
    }
    // A figure near 2 means that the time grows in line with the number of comments.
    std::printf("%d comments take %.2fx the time of %d\n", 2 * base, totals[1] / totals[0], base);
    std::filesystem::remove_all(dir);
    return 0;
}
