#pragma once
// The large hybrid file the reading and saving benchmarks run on: pages with
// Flate-compressed content, two annotations and an outline item per page, the
// latter two in object streams named by an XRefStm beside the classic table.

#include <string>

namespace vqbench {

// Object numbers: 1 catalog, 2 page tree root, 3 outline root, then per page
// p (from 0): page, content, two annotations, one outline item; then the
// intermediate page-tree nodes, the object streams and the XRef stream.
struct LargePdfLayout {
    int pages;
    int Page(int p) const { return 4 + 5 * p; }
    int Content(int p) const { return Page(p) + 1; }
    int Annot(int p, int k) const { return Page(p) + 2 + k; }
    int Outline(int p) const { return Page(p) + 4; }
    int FirstExtra() const { return 4 + 5 * pages; }
};

// The whole file, laid out as LargePdfLayout says.
std::string GenerateLargePdf(int pages);

// A text file as typesetting programs write them: two fonts shared by every
// page, 45 lines a page set with TJ kerning and Td line moves, a second
// column beside the first on every other line. Classic cross-reference
// table, Flate-compressed content. lastPageWord, when given, is set once
// more at the foot of the last page (a word to search for).
std::string GenerateTextPdf(int pages, const std::string& lastPageWord = {});
// The same text pages, each with a Flate-compressed RGB picture of its own
// (120 x 80 samples shown 240 x 160 points) below the text.
std::string GenerateTextImagePdf(int pages);
// Pages of one line of text, each with linksPerPage Link annotations going
// to pages spread over the file, and an outline item per page: a file whose
// split has navigation to repair. Classic cross-reference table.
std::string GenerateLinkedPdf(int pages, int linksPerPage);

}  // namespace vqbench
