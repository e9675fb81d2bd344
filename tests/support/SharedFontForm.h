#pragma once
// A form as office programs write them: every page's resources, every
// field's appearance and the form's own resources (DR) name one embedded
// font (object 5, its descriptor 6 and program 7). A copy of some of its
// pages that holds each object once holds the program once; one that copies
// each reference on its own holds it once a field.

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"

namespace vqtest {

// The program's length: bytes that no compression makes smaller, so a
// file's size shows how often it holds them.
inline constexpr int kSharedFontProgramBytes = 9000;

// `pages` pages (objects 20 + 2i, contents 21 + 2i) showing "Page n", with
// `fieldsPerPage` text fields each (widgets 100 + 3k, appearances 101 + 3k).
inline std::string SharedFontForm(int pages, int fieldsPerPage)
{
    PdfBuilder b;
    std::string kids;
    std::string fields;
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(20 + 2 * p) + " 0 R ";
    for (int k = 0; k < pages * fieldsPerPage; ++k)
        fields += std::to_string(100 + 3 * k) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
                    "] /DR << /Font << /Sh 5 0 R >> >> /DA (/Sh 10 Tf 0 g) >> >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                    " /MediaBox [0 0 300 400] >>");
    b.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Shared /FirstChar 32 /LastChar 122 /Widths [" +
                    [] {
                        std::string w;
                        for (int c = 32; c <= 122; ++c)
                            w += "500 ";
                        return w;
                    }() +
                    "] /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>");
    b.Object(6, "<< /Type /FontDescriptor /FontName /Shared /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
                "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
    std::string program(kSharedFontProgramBytes, '\0');
    std::uint32_t state = 0x9E3779B9u;
    for (char& c : program) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    b.Stream(7, "/Length1 " + std::to_string(kSharedFontProgramBytes), program);
    for (int p = 0; p < pages; ++p) {
        std::string annots;
        for (int f = 0; f < fieldsPerPage; ++f)
            annots += std::to_string(100 + 3 * (p * fieldsPerPage + f)) + " 0 R ";
        b.Object(20 + 2 * p, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents " +
                                 std::to_string(21 + 2 * p) + " 0 R /Annots [" + annots + "] >>");
        b.Stream(21 + 2 * p, "", "BT /F1 24 Tf 20 360 Td (Page " + std::to_string(p + 1) + ") Tj ET");
        for (int f = 0; f < fieldsPerPage; ++f) {
            const int k = p * fieldsPerPage + f;
            const std::string y = std::to_string(320 - 30 * f);
            b.Object(100 + 3 * k, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Field" + std::to_string(k) +
                                      ") /V (v" + std::to_string(k) + ") /Rect [20 " + y + " 280 " +
                                      std::to_string(320 - 30 * f + 20) + "] /F 4 /P " + std::to_string(20 + 2 * p) +
                                      " 0 R /DA (/Sh 10 Tf 0 g) /AP << /N " + std::to_string(101 + 3 * k) +
                                      " 0 R >> >>");
            b.Stream(101 + 3 * k,
                     "/Type /XObject /Subtype /Form /BBox [0 0 260 20] /Resources << /Font << /Sh 5 0 R >> >>",
                     "/Tx BMC BT /Sh 10 Tf 2 6 Td (v" + std::to_string(k) + ") Tj ET EMC");
        }
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// How many copies of the font program a file holds, as qpdf reads it.
inline int SharedFontCopies(const std::string& pdf)
{
    const std::string said = CommandOutput("qpdf --json --json-key=qpdf '" + pdf + "' | grep -c '\"/Length1\": " +
                                           std::to_string(kSharedFontProgramBytes) + "'");
    return said.empty() ? -1 : std::stoi(said);
}

// The size of the file qpdf makes of the same pages (one-based, "1,3"),
// written to out: every object its pages need, once.
inline std::uintmax_t QpdfPagesSize(const std::string& source, const std::string& pages, const std::string& out)
{
    CommandOutput("qpdf --empty --pages '" + source + "' " + pages + " -- '" + out + "'");
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(out, ec);
    return ec ? 0 : size;
}

}  // namespace vqtest
