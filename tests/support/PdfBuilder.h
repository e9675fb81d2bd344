#pragma once
// Assembles a PDF file from object bodies and computes its offsets, so that a
// fixture is a few readable lines inside a test:
//
//   PdfBuilder b;
//   b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
//   b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
//   b.Section("/Root 1 0 R");
//   std::string file = b.Bytes();
//
// Each Section writes a classic cross-reference section for the objects
// written since the previous one, a trailer (Size, Prev to the previous
// section, the caller's entries) and startxref; a StreamSection writes the
// same as a cross-reference stream, as writers since PDF 1.5 do. Object
// streams and a cross-reference stream for them make a hybrid file
// (XRefStm). Over() appends updates to a file made elsewhere (qpdf's,
// Ghostscript's). Offsets count from the "%PDF-" header, whatever leading
// bytes come before it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vqtest {

// How a classic section is written.
struct PdfSectionOptions {
    std::string entryEnd = "\r\n";  // the two bytes that end every entry
    std::string headerEnd = "\n";    // the end of "xref" and subsection header lines
    long long xrefStm = -1;          // an XRefStm entry for the trailer when >= 0
    bool freeHead = true;            // entry 0 (free) in the first section
};

class PdfBuilder {
public:
    using SectionOptions = PdfSectionOptions;

    explicit PdfBuilder(const std::string& header = "%PDF-1.4", const std::string& leading = "")
        : leading_(leading)
    {
        body_ = header + "\n%\xE2\xE3\xCF\xD3\n";
    }

    // Position of the next byte, counted from the header.
    long long Here() const { return static_cast<long long>(body_.size()); }
    long long Offset(int number) const { return offsets_.at(number); }

    // "N G obj" body "endobj".
    PdfBuilder& Object(int number, const std::string& body, int generation = 0)
    {
        offsets_[number] = Here();
        pending_.push_back({number, generation});
        body_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
        return *this;
    }

    // A stream object whose dictionary gets the data's Length.
    PdfBuilder& Stream(int number, const std::string& dictEntries, const std::string& data)
    {
        return Object(number, "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
                                  data + "\nendstream");
    }

    // An object stream holding (number, body) objects, uncompressed, or
    // with its data through encode under the dictionary's entries filter
    // ("/Filter /FlateDecode").
    PdfBuilder& ObjectStream(int number, const std::vector<std::pair<int, std::string>>& objects,
                             const std::function<std::string(const std::string&)>& encode = {},
                             const std::string& filter = "")
    {
        std::string pairs;
        std::string bodies;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            pairs += std::to_string(objects[i].first) + " " + std::to_string(bodies.size()) + " ";
            bodies += objects[i].second + "\n";
            compressed_.push_back({objects[i].first, number, static_cast<int>(i)});
            maxCompressed_ = std::max(maxCompressed_, objects[i].first);
        }
        return Stream(number,
                      "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                          std::to_string(pairs.size()) + (filter.empty() ? "" : " " + filter),
                      encode ? encode(pairs + bodies) : pairs + bodies);
    }

    // A cross-reference stream (uncompressed, W [1 4 2]) for the objects put
    // in object streams since the last one; its offset goes into the
    // trailer's XRefStm of the next Section.
    long long XRefStream(int number, const std::string& extra = "")
    {
        std::sort(compressed_.begin(), compressed_.end());
        std::string data;
        std::string index;
        for (const Compressed& c : compressed_) {
            index += std::to_string(c.number) + " 1 ";
            data += static_cast<char>(2);
            for (int shift = 24; shift >= 0; shift -= 8)
                data += static_cast<char>((c.stream >> shift) & 0xFF);
            data += static_cast<char>((c.index >> 8) & 0xFF);
            data += static_cast<char>(c.index & 0xFF);
        }
        compressed_.clear();
        const long long at = Here();
        Stream(number, "/Type /XRef /W [1 4 2] /Size " + std::to_string(MaxNumber() + 1) + " /Index [" + index +
                           "]" + extra,
               data);
        // The stream itself is not in the classic section.
        pending_.pop_back();
        return at;
    }

    // A hybrid file's section: the cross-reference stream (XRefStream, as
    // object xrefNumber) for the objects put in object streams, then the
    // classic section whose trailer names it (XRefStm).
    PdfBuilder& HybridSection(int xrefNumber, const std::string& trailerEntries)
    {
        SectionOptions o;
        o.xrefStm = XRefStream(xrefNumber);
        return Section(trailerEntries, o);
    }

    // A cross-reference stream section (object xrefNumber, W [1 4 2]) for
    // the objects written and put in object streams since the last section,
    // itself included, with Prev to the last section and the caller's
    // trailer entries in its dictionary; then startxref. The data go
    // through encode, when given, under the dictionary entries of filter
    // ("/Filter /Fl").
    PdfBuilder& StreamSection(int xrefNumber, const std::string& trailerEntries, const std::string& filter = "",
                              const std::function<std::string(const std::string&)>& encode = {})
    {
        struct Row {
            int number;
            int type;
            long long second;
            int third;
        };
        std::vector<Row> rows;
        if (sections_.empty())
            rows.push_back({0, 0, 0, 65535});
        const long long at = Here();
        for (const auto& [number, generation] : pending_)
            rows.push_back({number, 1, offsets_[number], generation});
        for (const Compressed& c : compressed_)
            rows.push_back({c.number, 2, c.stream, c.index});
        rows.push_back({xrefNumber, 1, at, 0});
        pending_.clear();
        compressed_.clear();
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.number < b.number; });
        std::string data;
        std::string index;
        for (std::size_t i = 0; i < rows.size();) {
            std::size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1].number == rows[j].number + 1)
                ++j;
            index += std::to_string(rows[i].number) + " " + std::to_string(j - i + 1) + " ";
            i = j + 1;
        }
        for (const Row& r : rows) {
            data += static_cast<char>(r.type);
            for (int shift = 24; shift >= 0; shift -= 8)
                data += static_cast<char>((r.second >> shift) & 0xFF);
            data += static_cast<char>((r.third >> 8) & 0xFF);
            data += static_cast<char>(r.third & 0xFF);
        }
        const int size = std::max(std::max(MaxNumber(), xrefNumber) + 1, minSize_);
        std::string entries = "/Type /XRef /W [1 4 2] /Size " + std::to_string(size) + " /Index [" + index + "]";
        if (!sections_.empty())
            entries += " /Prev " + std::to_string(sections_.back());
        entries += " " + trailerEntries + (filter.empty() ? "" : " " + filter);
        Stream(xrefNumber, entries, encode ? encode(data) : data);
        pending_.clear();
        body_ += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        sections_.push_back(at);
        return *this;
    }

    // Updates of a file made elsewhere, whose header stands at its start:
    // the sections written next name its newest section (its last
    // startxref) as Prev, and their Size covers its own.
    static PdfBuilder Over(const std::string& file)
    {
        PdfBuilder b;
        b.body_ = file;
        const std::size_t startxref = file.rfind("startxref");
        if (startxref != std::string::npos)
            b.sections_.push_back(std::atoll(file.c_str() + startxref + 9));
        for (std::size_t at = file.find("/Size"); at != std::string::npos; at = file.find("/Size", at + 1))
            b.minSize_ = std::max(b.minSize_, std::atoi(file.c_str() + at + 5));
        return b;
    }

    // A classic section for the objects written since the last one, its
    // trailer and startxref.
    PdfBuilder& Section(const std::string& trailerEntries, const SectionOptions& o = SectionOptions())
    {
        const long long at = Here();
        std::vector<std::pair<int, int>> items = pending_;
        pending_.clear();
        std::sort(items.begin(), items.end());
        std::string s = "xref" + o.headerEnd;
        if (o.freeHead && sections_.empty())
            s += "0 1" + o.headerEnd + "0000000000 65535 f" + o.entryEnd;
        for (std::size_t i = 0; i < items.size();) {
            std::size_t j = i;
            while (j + 1 < items.size() && items[j + 1].first == items[j].first + 1)
                ++j;
            s += std::to_string(items[i].first) + " " + std::to_string(j - i + 1) + o.headerEnd;
            for (std::size_t k = i; k <= j; ++k)
                s += Entry(offsets_[items[k].first], items[k].second, 'n') + o.entryEnd;
            i = j + 1;
        }
        s += "trailer\n<< /Size " + std::to_string(std::max(MaxNumber() + 1, minSize_));
        if (!sections_.empty())
            s += " /Prev " + std::to_string(sections_.back());
        if (o.xrefStm >= 0)
            s += " /XRefStm " + std::to_string(o.xrefStm);
        s += " " + trailerEntries + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        body_ += s;
        sections_.push_back(at);
        return *this;
    }

    PdfBuilder& Raw(const std::string& bytes)
    {
        body_ += bytes;
        return *this;
    }

    // The whole file: leading bytes, then everything from the header on.
    std::string Bytes() const { return leading_ + body_; }

    // A 20-byte entry without its end of line: 18 bytes.
    static std::string Entry(long long offset, int generation, char type)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%010lld %05d %c", offset, generation, type);
        return buf;
    }

private:
    struct Compressed {
        int number;
        int stream;
        int index;
        bool operator<(const Compressed& o) const { return number < o.number; }
    };

    int MaxNumber() const
    {
        int n = 0;
        for (const auto& [number, offset] : offsets_)
            n = std::max(n, number);
        for (const Compressed& c : compressed_)
            n = std::max(n, c.number);
        return std::max(n, maxCompressed_);
    }

    std::string leading_;
    std::string body_;
    std::map<int, long long> offsets_;
    std::vector<std::pair<int, int>> pending_;
    std::vector<Compressed> compressed_;
    std::vector<long long> sections_;
    int maxCompressed_ = 0;
    int minSize_ = 0;  // the Size of the file an update goes over
};

// A file of pages 612 by 792, page n (from 1) drawing content(n) with
// Helvetica as /F1. The catalog is object 1, the page tree 2, the font 3,
// page n object 10 + 2 (n - 1) and its content the object after it.
inline std::string HelveticaPagesPdf(int pages, const std::function<std::string(int)>& content)
{
    PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i) {
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        b.Stream(11 + 2 * i, "", content(i + 1));
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

}  // namespace vqtest
