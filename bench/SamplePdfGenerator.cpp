/*
 * Builds a complete PDF in memory as one string, object by object. The numbering is fixed
 * beforehand: 1 to 5 are the catalog, page tree, two fonts and shared image, and page p takes
 * three numbers from 6 + 3p for its page, content and own image. Each object's byte offset is
 * noted as it is appended and goes into the cross-reference table at the end, so nothing may be
 * inserted into the earlier text afterwards.
 */
#include "bench/SamplePdfGenerator.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

std::string Deflate(const std::string& data)
{
    // compressBound gives the largest size the result can reach, so one call is enough. size goes
    // in as the room in out and comes back as the bytes written, to which out is then cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

}  // namespace

std::string GenerateSamplePdf(int pages)
{
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    // Indexed by object number: with 2 pages the last object is 11, so there are 12 entries. Entry
    // 0 is the free-list head and has no object.
    std::vector<long long> offsets(6 + 3 * pages, 0);
    auto object = [&](int n, const std::string& body) {
        offsets[n] = static_cast<long long>(out.size());
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Length counts the data alone, not the newline put before endstream.
    auto stream = [&](int n, const std::string& dict, const std::string& data) {
        object(n, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    };
    std::string kids;
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(6 + 3 * p) + " 0 R ";
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    std::string photo;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            photo += static_cast<char>((x * 7 + y * 3) & 255);
            photo += static_cast<char>((x ^ y) & 255);
            photo += static_cast<char>((x * y / 64) & 255);
        }
    stream(5, "/Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
              "/Filter /FlateDecode",
           Deflate(photo));
    const char* words[] = {"render", "page", "glyph", "stroke", "fill", "image", "matrix", "font", "clip", "colour"};
    for (int p = 0; p < pages; ++p) {
        const int page = 6 + 3 * p, content = page + 1, own = page + 2;
        std::string c = "BT /F1 10 Tf 12 TL 40 800 Td\n";
        for (int line = 0; line < 40; ++line) {
            std::string text;
            for (int w = 0; w < 12; ++w)
                text += std::string(words[(p + line * 3 + w) % 10]) + " ";
            // The ' operator moves down by the 12 of TL before it shows the text, so the first
            // line stands at 788 and the last at 320.
            c += "(" + text + ") '\n";
            if (line == 20)
                c += "/F2 11 Tf\n";
        }
        c += "ET\n";
        for (int i = 0; i < 30; ++i) {
            c += std::to_string(0.1 + 0.02 * i) + " 0.3 0.6 RG " + std::to_string(0.5 + i % 3) + " w ";
            c += std::to_string(320 + i * 8) + " 300 m " + std::to_string(560 - i * 5) + " 500 l " +
                 std::to_string(400 + i) + " 560 " + std::to_string(330 + i * 7) + " 600 420 520 c S\n";
            c += "0.9 " + std::to_string(0.03 * i) + " 0.2 rg " + std::to_string(40 + (i % 6) * 40) + " " +
                 std::to_string(40 + (i / 6) * 40) + " 30 30 re f\n";
        }
        c += "q 200 0 0 200 330 40 cm /Im Do Q q 60 0 0 60 480 700 cm /Own Do Q\n";
        std::string small;
        for (int i = 0; i < 32 * 32; ++i)
            small += static_cast<char>((i * (p + 1)) & 255);
        object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R /F2 4 0 R "
                     ">> /XObject << /Im 5 0 R /Own " + std::to_string(own) + " 0 R >> >> /Contents " +
                         std::to_string(content) + " 0 R >>");
        stream(content, "/Filter /FlateDecode", Deflate(c));
        stream(own, "/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 8",
               small);
    }
    const long long xref = static_cast<long long>(out.size());
    out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        char entry[32];
        // Readers find an entry by multiplication, so each must be exactly 20 bytes, the space
        // before the newline included. Object 1 gives 0000000015, after header lines of 9 and 6
        // bytes.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offsets[i]);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

