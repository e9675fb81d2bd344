/*
 * Builds whole PDF files as strings in memory, without a PDF library. Object numbers follow from
 * arithmetic on the page number, so one object can refer to another that is not written yet.
 * Writing an object records the length of the output so far as its byte offset, so the
 * cross-reference table can only be appended after the objects, and the trailer after the table.
 * The hybrid generator holds annotations and outline items back, packs them into object streams
 * and lists them in an XRef stream; the text and link generators write their objects directly.
 * Nothing random or dated goes in, so equal arguments give the same objects.
 */
#include "bench/LargePdfGenerator.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vqbench {

namespace {

// Returns data in the zlib format, which is what the FlateDecode filter of a PDF stream expects.
std::string Deflate(const std::string& data)
{
    // compressBound gives the largest size the result can have, so the buffer has room for data
    // that does not shrink. The call takes size as the capacity and sets it to the bytes really
    // written, to which the string is then cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

// A classic cross-reference table of objects 0 to offsets.size() - 1; an
// offset below 0 is a free entry.
void AppendXrefTable(std::string& out, const std::vector<long long>& offsets)
{
    out += "xref\n0 " + std::to_string(offsets.size()) + "\n";
    char entry[32];
    for (size_t n = 0; n < offsets.size(); ++n) {
        // An entry must be exactly 20 bytes, since readers find entry n by multiplication: 10
        // digits, a space, 5 digits, a space, the letter and the two-byte line end. Object 0 heads
        // the free list with generation 65535.
        if (offsets[n] >= 0)
            std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", offsets[n]);
        else
            std::snprintf(entry, sizeof entry, "%010d %05d f\r\n", 0, n == 0 ? 65535 : 0);
        out += entry;
    }
}

}  // namespace

// With 120 pages, objects 4 to 603 belong to the pages, 604 to 606 are the page-tree nodes, 607 to
// 610 the object streams and 611 the XRef stream. The numbers from 604 on are handed out by next
// in the order of the code, so moving a block renumbers them.
std::string GenerateLargePdf(int pages)
{
    const LargePdfLayout L{pages};
    // Object streams and XRef streams need PDF 1.5. The comment line of bytes above 127 tells
    // other programs that the file is binary.
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<long long> offsets;
    int next = L.FirstExtra();
    // Writes object n and notes where it starts; the offset must be taken before the text is
    // appended. Objects may come in any order, as the table grows on demand and numbers not
    // written yet stay at -1, which is a free entry.
    auto object = [&](int n, const std::string& body) {
        if (static_cast<int>(offsets.size()) <= n)
            offsets.resize(n + 1, -1);
        offsets[n] = static_cast<long long>(out.size());
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    // The data must already be encoded as dict says, since Length counts the bytes as stored. The
    // line end before endstream is not part of that count.
    auto stream = [&](int n, const std::string& dict, const std::string& data) {
        object(n, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    };

    // Page tree: the root over nodes of 50 pages each.
    std::vector<int> parentOf(L.FirstExtra(), 2);
    std::string rootKids;
    for (int first = 0; first < pages; first += 50) {
        // The node takes its number before its pages are listed, so that parentOf can give each
        // page its Parent when the pages are written further down. 120 pages make nodes of 50, 50
        // and 20.
        const int node = next++;
        const int last = std::min(pages, first + 50);
        std::string kids;
        for (int p = first; p < last; ++p) {
            kids += std::to_string(L.Page(p)) + " 0 R ";
            parentOf[L.Page(p)] = node;
        }
        object(node, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + std::to_string(last - first) +
                         " >>");
        rootKids += std::to_string(node) + " 0 R ";
    }
    object(2, "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(pages) + " >>");
    object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>");

    // Pages and their content.
    for (int p = 0; p < pages; ++p) {
        object(L.Page(p), "<< /Type /Page /Parent " + std::to_string(parentOf[L.Page(p)]) +
                              " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype "
                              "/Type1 /BaseFont /Helvetica >> >> >> /Contents " +
                              std::to_string(L.Content(p)) + " 0 R /Annots [" + std::to_string(L.Annot(p, 0)) +
                              " 0 R " + std::to_string(L.Annot(p, 1)) + " 0 R] >>");
        std::string text = "q 0.2 0.2 0.6 rg\n";
        for (int line = 0; line < 30; ++line)
            text += "BT /F1 11 Tf 72 " + std::to_string(740 - 22 * line) + " Td (Page " + std::to_string(p + 1) +
                    ", line " + std::to_string(line + 1) + ": the quick brown fox jumps over the lazy dog) Tj ET\n";
        text += "Q\n";
        stream(L.Content(p), "/Filter /FlateDecode", Deflate(text));
    }

    // Annotations and outline items in object streams of 100 objects.
    struct Compressed {
        int number, stream, index;
    };
    std::vector<Compressed> compressed;
    std::vector<std::pair<int, std::string>> pending;
    // Writes the pending objects as one object stream and remembers for each its stream and its
    // place there, which the XRef stream needs later. With nothing pending it takes no number: 100
    // pages make 300 objects, three full streams, and the last call does nothing.
    auto flush = [&]() {
        if (pending.empty())
            return;
        const int n = next++;
        std::string pairs, bodies;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            // Each pair is an object number and where its body starts, counted from the first body
            // and not from the start of the stream. The size of bodies must therefore be read
            // before the body is added.
            pairs += std::to_string(pending[i].first) + " " + std::to_string(bodies.size()) + " ";
            bodies += pending[i].second + "\n";
            compressed.push_back({pending[i].first, n, static_cast<int>(i)});
        }
        // First is the length of the pairs, which is where the bodies begin in the data before
        // compression.
        stream(n, "/Type /ObjStm /N " + std::to_string(pending.size()) + " /First " + std::to_string(pairs.size()) +
                      " /Filter /FlateDecode",
               Deflate(pairs + bodies));
        pending.clear();
    };
    // Bodies go in without the obj and endobj lines, which objects inside an object stream do not
    // have. Flushing at 100 also keeps each index at 99 or less, so it fits the single byte it
    // gets in the XRef stream.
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
    // Writes the last, partly filled stream. It must run before the XRef stream takes its number
    // and before compressed is read.
    flush();
    object(3, "<< /Type /Outlines /First " + std::to_string(L.Outline(0)) + " 0 R /Last " +
                  std::to_string(L.Outline(pages - 1)) + " 0 R /Count " + std::to_string(pages) + " >>");

    // The XRef stream of the compressed objects, then the classic table.
    const int size = next + 1;
    // The XRef stream takes the last number, and Size is one above the highest number in use.
    const int xrefStmNumber = next;
    std::string xdata, index;
    std::sort(compressed.begin(), compressed.end(), [](auto& a, auto& b) { return a.number < b.number; });
    for (const Compressed& c : compressed) {
        // One row of 1, 3 and 1 bytes, as W says: type 2 for a compressed object, its stream's
        // number with the high byte first, and its index there. With 120 pages, object 603 is the
        // 360th one added, so it lies in stream 610 at index 59: 02 00 02 62 3B.
        xdata += static_cast<char>(2);
        xdata += static_cast<char>((c.stream >> 16) & 0xFF);
        xdata += static_cast<char>((c.stream >> 8) & 0xFF);
        xdata += static_cast<char>(c.stream & 0xFF);
        xdata += static_cast<char>(c.index & 0xFF);
        // Every object is a range of its own with a count of 1, so the ranges must stand in the
        // same order as the rows.
        index += std::to_string(c.number) + " 1 ";
    }
    // This object is written by hand and not through object(), so its offset stays out of the
    // classic table; XRefStm in the trailer leads to it.
    const long long xrefStm = static_cast<long long>(out.size());
    out += std::to_string(xrefStmNumber) + " 0 obj\n<< /Type /XRef /W [1 3 1] /Size " + std::to_string(size) +
           " /Index [" + index + "] /Filter /FlateDecode /Length ";
    const std::string zx = Deflate(xdata);
    out += std::to_string(zx.size()) + " >>\nstream\n" + zx + "\nendstream\nendobj\n";

    const long long xref = static_cast<long long>(out.size());
    // Makes room for the number of the XRef stream. The compressed objects and the XRef stream
    // itself are still at -1, so the classic table shows them as free.
    offsets.resize(size, -1);
    AppendXrefTable(out, offsets);
    // startxref leads to the classic table. Readers that know XRefStm look there for the objects
    // that the table calls free.
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /XRefStm " + std::to_string(xrefStm) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

namespace {

std::string TextPdf(int pages, const std::string& lastPageWord, bool images)
{
    // None of the words holds a parenthesis or a backslash, so they can stand in a PDF string
    // without escapes, even when cut in two.
    static const char* const kWords[] = {"the",   "quick",  "brown", "fox",    "jumps",  "over",  "lazy",
                                         "dog",   "pack",   "my",    "box",    "with",   "five",  "dozen",
                                         "liquor", "jugs",  "sphinx", "of",    "black",  "quartz", "judge",
                                         "vow",   "and/or", "don't", "e-mail", "2026,",  "page;", "words."};
    constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Sized once and never grown, so each number passed to object() must be below this. Three
    // pages with pictures need 14 entries: 0 to 4, pages and contents at 5 to 10, pictures at 11
    // to 13.
    std::vector<long long> offsets(static_cast<size_t>(5 + 2 * pages + (images ? pages : 0)), -1);
    auto object = [&](int n, const std::string& body) {
        offsets[static_cast<size_t>(n)] = static_cast<long long>(out.size());
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1 catalog, 2 pages, 3 and 4 the fonts, then a page and its content per page.
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(5 + 2 * p) + " 0 R ";
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    // A fixed seed gives the same words on every run. The unsigned product wraps, and the word is
    // chosen from the upper bits, as the low bits of such a generator repeat quickly. The first
    // step picks the word at index 0.
    unsigned seed = 12345;
    auto word = [&]() {
        seed = seed * 1103515245u + 12345u;
        return kWords[(seed >> 16) % kWordCount];
    };
    for (int p = 0; p < pages; ++p) {
        std::string text = "BT /F1 10 Tf 12 TL 72 750 Td\n";
        for (int line = 0; line < 45; ++line) {
            if (line == 20)
                text += "/F2 11 Tf\n";
            // A TJ array of words with kerning inside them and word spaces.
            text += "[(";
            for (int w = 0; w < 6; ++w) {
                // Cuts the word in half around a kerning number, while the string stays open for
                // the next word: "the" gives (t) -20 (he followed by a space. TJ subtracts
                // thousandths of the font size, so -20 widens the gap slightly.
                const std::string s = word();
                text += s.substr(0, s.size() / 2) + ") -20 (" + s.substr(s.size() / 2) + (w < 5 ? " " : "");
            }
            text += ")] TJ\n";
            // Td counts from the start of the current line, so -300 -12 undoes the step to the
            // right and goes down as far as T* does with the leading of 12.
            if (line % 2 == 0) {
                // A second column on the same line.
                text += "300 0 Td (" + std::string(word()) + " " + word() + ") Tj -300 -12 Td\n";
            } else {
                text += "T*\n";
            }
        }
        // After 45 lines the position is 72, 210, so the word stands on a line of its own above
        // the picture's area, which ends at 180.
        if (p == pages - 1 && !lastPageWord.empty())
            text += "(" + lastPageWord + ") Tj\n";
        text += "ET\n";
        std::string xobjects;
        if (images) {
            // A 120 x 80 RGB picture of its own per page, at the page's foot.
            const int n = 5 + 2 * pages + p;
            std::string samples;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 120; ++x) {
                    // Three bytes a sample, row by row, 28800 in all. The page number shifts red
                    // and blue, so neighbouring pages differ; the masks make the pattern return
                    // after 256 pages.
                    samples += static_cast<char>((x * 2 + p) & 0xFF);
                    samples += static_cast<char>((y * 3) & 0xFF);
                    samples += static_cast<char>((x + y + 7 * p) & 0xFF);
                }
            const std::string image = Deflate(samples);
            object(n, "<< /Type /XObject /Subtype /Image /Width 120 /Height 80 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                          std::to_string(image.size()) + " >>\nstream\n" + image + "\nendstream");
            // Scales the unit square of the image to 240 x 160 points with its corner at 300, 20.
            // It must be added before the text is compressed below.
            text += "q 240 0 0 160 300 20 cm /Im1 Do Q\n";
            xobjects = " /XObject << /Im1 " + std::to_string(n) + " 0 R >>";
        }
        const std::string data = Deflate(text);
        object(5 + 2 * p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                          "/F2 4 0 R >>" + xobjects + " >> /Contents " +
                              std::to_string(6 + 2 * p) + " 0 R >>");
        object(6 + 2 * p, "<< /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                              "\nendstream");
    }
    const long long xref = static_cast<long long>(out.size());
    const size_t size = offsets.size();
    AppendXrefTable(out, offsets);
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

}  // namespace

std::string GenerateTextPdf(int pages, const std::string& lastPageWord) { return TextPdf(pages, lastPageWord, false); }

std::string GenerateTextImagePdf(int pages) { return TextPdf(pages, {}, true); }

std::string GenerateLinkedPdf(int pages, int linksPerPage)
{
    // 1 catalog, 2 page tree, 3 outline root, 4 font; per page p: page,
    // content, outline item, then its links.
    const int perPage = 3 + linksPerPage;
    // With two links a page takes five numbers: page 0 is object 5, its content 6, its outline
    // item 7 and its links 8 and 9, and page 1 is object 10.
    auto page = [&](int p) { return 5 + perPage * p; };
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<long long> offsets(static_cast<size_t>(5 + perPage * pages), -1);
    auto object = [&](int n, const std::string& body) {
        offsets[static_cast<size_t>(n)] = static_cast<long long>(out.size());
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(page(p)) + " 0 R ";
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object(3, "<< /Type /Outlines /First " + std::to_string(page(0) + 2) + " 0 R /Last " +
                  std::to_string(page(pages - 1) + 2) + " 0 R /Count " + std::to_string(pages) + " >>");
    object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int p = 0; p < pages; ++p) {
        const int n = page(p);
        std::string annots;
        for (int k = 0; k < linksPerPage; ++k)
            annots += std::to_string(n + 3 + k) + " 0 R ";
        object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(n + 1) +
                      " 0 R /Resources << /Font << /F1 4 0 R >> >> /Annots [" + annots + "] >>");
        const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(p + 1) + ") Tj ET";
        object(n + 1, "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
        std::string item = "<< /Title (Page " + std::to_string(p + 1) + ") /Parent 3 0 R /Dest [" +
                           std::to_string(n) + " 0 R /Fit]";
        if (p > 0)
            item += " /Prev " + std::to_string(page(p - 1) + 2) + " 0 R";
        if (p + 1 < pages)
            item += " /Next " + std::to_string(page(p + 1) + 2) + " 0 R";
        object(n + 2, item + " >>");
        for (int k = 0; k < linksPerPage; ++k) {
            // The remainder keeps the target between 0 and pages - 1. Of 100 pages, page index 3
            // links to 152 % 100 = 52 and then to 283 % 100 = 83.
            const int target = (p * 7 + 131 * (k + 1)) % pages;
            object(n + 3 + k, "<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(600 - 30 * k) + " 300 " +
                                  std::to_string(620 - 30 * k) + "] /Border [0 0 0] /Dest [" +
                                  std::to_string(page(target)) + " 0 R /Fit] >>");
        }
    }
    const long long xref = static_cast<long long>(out.size());
    AppendXrefTable(out, offsets);
    out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace vqbench
