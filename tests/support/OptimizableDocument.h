#pragma once
// A document holding something of every kind the optimizer can remove,
// written at test time: on its first page a link to a destination (no
// action), a web link, a JavaScript link, a link to a named destination, a
// note with its pop-up, a form field's widget and a file attachment; a
// nested outline ("Part" over "Chapter 1", "Bad" whose target is an unknown
// name, and "Script", a JavaScript action; then "Named"); an open action to
// a named destination; the name trees of destinations (one of them
// unused), embedded files and JavaScript; the catalog's additional
// actions; a thumbnail on every page; a subset TrueType font with its font
// file, which every page's body text uses; and an object nothing refers
// to. The form field can be left out.

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/PdfBuilder.h"

namespace vqtest {

struct OptimizableSpec {
    int pages = 3;
    int embeddedFiles = 1;
    // Lines of body text per page.
    int lines = 1;
    // The form field and its widget (whose value is text on the page).
    bool formField = true;
};

inline const char* OptimizableFontFile() { return "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"; }

// The body text of page n (from 1), line k (from 0), as pdftotext reads it.
inline std::string OptimizableLine(int n, int k)
{
    return "Body line " + std::to_string(k + 1) + " of page " + std::to_string(n) + " in the subset font";
}

inline std::string OptimizablePdf(const OptimizableSpec& spec = {})
{
    const int pages = spec.pages < 3 ? 3 : spec.pages;
    auto pageRef = [](int i) { return std::to_string(100 + 3 * i) + " 0 R"; };
    PdfBuilder b;
    b.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /Outlines 40 0 R /Names 60 0 R"
                            " /OpenAction << /S /GoTo /D (chapter2) >>") +
                    (spec.formField ? " /AcroForm << /Fields [30 0 R] /DA (/Helv 0 Tf 0 g) >>" : "") +
                    " /AA << /WC << /S /JavaScript /JS (app.alert\\(1\\)) >> >> >>");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += pageRef(i) + " ";
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += "556 ";
    b.Object(4, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 32 /LastChar 126"
                " /Widths [" + widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>");
    b.Object(5, "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000]"
                " /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 6 0 R >>");
    std::ifstream in(OptimizableFontFile(), std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    b.Stream(6, "/Length1 " + std::to_string(font.size()), font);

    // Annotations of the first page.
    b.Object(20, "<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /Border [0 0 0] /Dest [" + pageRef(1) +
                     " /Fit] >>");
    b.Object(21, "<< /Type /Annot /Subtype /Link /Rect [72 570 200 590] /Border [0 0 0]"
                 " /A << /S /URI /URI (https://example.com/) >> >>");
    b.Object(22, "<< /Type /Annot /Subtype /Link /Rect [72 540 200 560] /Border [0 0 0]"
                 " /A << /S /JavaScript /JS (app.alert\\(2\\)) >> >>");
    b.Object(23, "<< /Type /Annot /Subtype /Link /Rect [72 510 200 530] /Border [0 0 0]"
                 " /A << /S /GoTo /D (chapter2) >> >>");
    b.Object(24, "<< /Type /Annot /Subtype /Text /Rect [300 700 320 720] /Contents (A note) /Popup 25 0 R >>");
    b.Object(25, "<< /Type /Annot /Subtype /Popup /Rect [320 600 500 700] /Parent 24 0 R >>");
    b.Object(26, "<< /Type /Annot /Subtype /FileAttachment /Rect [400 400 420 420] /FS 51 0 R"
                 " /Contents (attached) >>");
    if (spec.formField)
        b.Object(30, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [72 450 250 470] /P " +
                     pageRef(0) + " /DA (/Helv 10 Tf 0 g) >>");

    // The outline.
    b.Object(40, "<< /Type /Outlines /First 41 0 R /Last 45 0 R /Count 5 >>");
    b.Object(41, "<< /Title (Part) /Parent 40 0 R /Next 45 0 R /First 42 0 R /Last 44 0 R /Count 3 >>");
    b.Object(42, "<< /Title (Chapter 1) /Parent 41 0 R /Next 43 0 R /Dest [" + pageRef(0) + " /Fit] >>");
    b.Object(43, "<< /Title (Bad) /Parent 41 0 R /Prev 42 0 R /Next 44 0 R /A << /S /GoTo /D (missing) >> >>");
    b.Object(44, "<< /Title (Script) /Parent 41 0 R /Prev 43 0 R /A << /S /JavaScript /JS (app.alert\\(3\\)) >> >>");
    b.Object(45, "<< /Title (Named) /Parent 40 0 R /Prev 41 0 R /Dest (chapter2) >>");

    // Name trees and embedded files.
    b.Object(60, "<< /Dests 61 0 R /EmbeddedFiles 62 0 R /JavaScript 63 0 R >>");
    b.Object(61, "<< /Names [(chapter2) [" + pageRef(1) + " /Fit] (unused) [" + pageRef(2) + " /Fit]] >>");
    std::string files;
    const int embedded = spec.embeddedFiles < 1 ? 1 : spec.embeddedFiles;
    for (int f = 0; f < embedded; ++f) {
        const std::string name = std::string(1, static_cast<char>('a' + f % 26)) + std::to_string(f) + ".txt";
        files += "(" + name + ") " + std::to_string(51 + 2 * f) + " 0 R ";
        b.Object(51 + 2 * f, "<< /Type /Filespec /F (" + name + ") /EF << /F " + std::to_string(52 + 2 * f) +
                                 " 0 R >> >>");
        std::string data;
        for (int k = 0; k < 200; ++k)
            data += "Line " + std::to_string(k) + " of the attached file " + name + "\n";
        b.Stream(52 + 2 * f, "/Type /EmbeddedFile", data);
    }
    b.Object(62, "<< /Names [" + files + "] >>");
    b.Object(63, "<< /Names [(init) << /S /JavaScript /JS (app.alert\\(4\\)) >>] >>");
    std::string orphan(2048, 'x');
    b.Stream(90, "", orphan);

    for (int i = 0; i < pages; ++i) {
        const int n = i + 1;
        const int page = 100 + 3 * i;
        std::string content = "BT /F1 16 Tf 72 740 Td (Heading of page " + std::to_string(n) + ") Tj ET";
        for (int k = 0; k < spec.lines; ++k)
            content += " BT /F2 10 Tf 72 " + std::to_string(700 - 12 * (k % 50)) + " Td (" + OptimizableLine(n, k) +
                       ") Tj ET";
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                           " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Thumb " +
                           std::to_string(page + 2) + " 0 R" +
                           (i == 0 ? std::string(" /Annots [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R") +
                                         (spec.formField ? " 30 0 R]" : "]")
                                   : std::string()) +
                           " >>");
        b.Stream(page + 1, "", content);
        std::string thumb;
        for (int p = 0; p < 16 * 16; ++p)
            thumb += std::string{static_cast<char>(p), static_cast<char>(255 - p), static_cast<char>(n * 40)};
        b.Stream(page + 2, "/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8", thumb);
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

}  // namespace vqtest
