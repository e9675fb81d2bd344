#pragma once
// A report of pages and a three-mark watermark profile for it, and what
// outside readers must find in the marked file: qpdf passes it, pdftotext
// places the header in the top inch and "Page k of n" in the bottom-right
// inch of every page, and pdftoppm draws the red "DRAFT" under the page's
// own black text at the centre and nothing red in the corners (and, with an
// image mark, its green pixels only inside its box). Used by the plug-in's
// tests and by the program's; the profile is written through the core's
// tables, so the caller's tables must be bound.

#include <regex>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"

namespace vqtest {

// pages pages of 612 by 792 titled "Quarterly", each with a black line of
// text across its centre and its number at the top left.
inline std::string ReportPdf(int pages)
{
    PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(4, "<< /Title (Quarterly) >>");
    for (int i = 0; i < pages; ++i) {
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        b.Stream(11 + 2 * i, "", "BT /F1 28 Tf 200 388 Td (Centre line " + std::to_string(i + 1) +
                                     ") Tj ET BT /F1 10 Tf 150 600 Td (Body " + std::to_string(i + 1) + ") Tj ET");
    }
    b.Section("/Root 1 0 R /Info 4 0 R");
    return b.Bytes();
}

// The image mark's box in pixels at 72 dpi, top down.
struct ImageMarkBox {
    int left = 100, top = 100, width = 60, height = 30;
};

// Puts text as a string entry, whatever the key held.
inline void PutMarkText(ASCab cab, const char* key, const std::string& text)
{
    using namespace vq::hft;
    if (VqASCabKnown(cab, key))
        VqASCabRemove(cab, key);
    char* copy = static_cast<char*>(VqASMemAlloc(text.size() + 1));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    VqASCabPutString(cab, key, copy);
}

// The profile: a red 50 % "DRAFT" at 45 degrees centred under the page; a
// header "Report $PDInfoTitle" at the top centre; a footer "Page
// $PageNo[1] of $TotalPages" at the bottom right; with image, a JPEG mark
// at the ImageMarkBox.
inline bool WriteDraftProfile(const std::string& path, const std::string& image = "")
{
    using namespace vq::hft;
    const ASCab profile = VqASCabNew();
    int n = 0;
    const auto text = [&](const std::string& words, ASInt32 size, ASInt32 color, ASInt32 h, ASInt32 v, double ho,
                          double vo) {
        const ASCab c = VqASCabNew();
        VqASCabPutInt(c, "kStampType", 0);
        PutMarkText(c, "kStampNameE", "Mark " + std::to_string(n));
        PutMarkText(c, "kTextE", words);
        VqASCabPutInt(c, "kSizeE", size);
        VqASCabPutInt(c, "kColorFontC", color);
        VqASCabPutInt(c, "kStyleStandardC", 4);
        VqASCabPutInt(c, "kHorizontalC", h);
        VqASCabPutInt(c, "kVerticalC", v);
        VqASCabPutInt(c, "kUnitC", 3);
        VqASCabPutDouble(c, "kHorizontalS", ho);
        VqASCabPutDouble(c, "kVerticalS", vo);
        VqASCabPutInt(c, "kOpacityS", 100);
        VqASCabPutBool(c, "kOverlay", 1);
        VqASCabPutCab(profile, ("kStamp" + std::to_string(n++)).c_str(), c);
        return c;
    };
    const ASCab draft = text("DRAFT", 150, 0x0000FF, 2, 2, 0, 0);
    VqASCabPutInt(draft, "kStyleStandardC", 5);
    VqASCabPutInt(draft, "kOpacityS", 50);
    VqASCabPutInt(draft, "kRotationS", 45);
    VqASCabPutBool(draft, "kOverlay", 0);
    text("Report $PDInfoTitle", 12, 0, 2, 0, 0, 24);
    text("Page $PageNo[1] of $TotalPages", 10, 0, 1, 1, 8, 8);
    if (!image.empty()) {
        const ImageMarkBox box;
        const ASCab c = VqASCabNew();
        VqASCabPutInt(c, "kStampType", 1);
        PutMarkText(c, "kStampNameE", "Logo");
        PutMarkText(c, "kSelectFileE", image);
        VqASCabPutInt(c, "kUnitC", 3);
        VqASCabPutDouble(c, "kHorizontalS", box.left);
        VqASCabPutDouble(c, "kVerticalS", box.top);
        VqASCabPutInt(c, "kOpacityS", 100);
        VqASCabPutBool(c, "kOverlay", 1);
        VqASCabPutCab(profile, ("kStamp" + std::to_string(n++)).c_str(), c);
    }
    VqASCabPutInt(profile, "kNumberOfStamps", n);
    bool written = true;
    try {
        VqASCabWriteToFile(profile, path.c_str());
    } catch (...) {
        written = false;
    }
    VqASCabDestroy(profile);
    return written;
}

// A JPEG of w by h green pixels at 72 dpi, painted by Ghostscript.
inline std::string GreenJpeg(const std::string& path, int w, int h)
{
    CommandOutput("gs -q -dNOPAUSE -dBATCH -sDEVICE=jpeg -g" + std::to_string(w) + "x" + std::to_string(h) +
                  " -r72 -sOutputFile='" + path + "' -c '0 0.8 0 setrgbcolor 0 0 " + std::to_string(w) + " " +
                  std::to_string(h) + " rectfill showpage' 2>&1");
    return path;
}

struct WordBox {
    std::string text;
    double xMin, yMin, xMax, yMax;  // points, y down from the top
};

inline std::vector<WordBox> PageWordBoxes(const std::string& pdf, int page)
{
    const std::string k = std::to_string(page);
    const std::string out = CommandOutput("pdftotext -q -f " + k + " -l " + k + " -bbox '" + pdf + "' - 2>/dev/null");
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<WordBox> words;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back(WordBox{(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                                std::stod((*it)[4])});
    return words;
}

inline bool RedTinted(const unsigned char* p) { return p[0] > 180 && p[0] - p[1] > 40 && p[0] - p[2] > 40; }
inline bool Green(const unsigned char* p) { return p[1] > 120 && p[1] - p[0] > 60 && p[1] - p[2] > 60; }
inline bool Black(const unsigned char* p) { return p[0] < 50 && p[1] < 50 && p[2] < 50; }

// What is wrong with the marked file of a ReportPdf(pages) under the
// profile; empty when nothing is. scratch is a file prefix for images.
inline std::string MarkedFileProblems(const std::string& pdf, int pages, const std::string& scratch,
                                      bool withImage)
{
    std::string problems;
    const std::string qpdf = CommandOutput("qpdf --check '" + pdf + "' 2>&1; echo \"exit $?\"");
    if (qpdf.find("exit 0") == std::string::npos || qpdf.find("WARNING") != std::string::npos)
        problems += "qpdf: " + qpdf + "\n";
    const std::string total = std::to_string(pages);
    for (int k = 1; k <= pages; ++k) {
        const std::string page = "page " + std::to_string(k) + ": ";
        const std::vector<WordBox> words = PageWordBoxes(pdf, k);
        bool header = false, footer = false;
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i].text == "Report" && words[i + 1].text == "Quarterly" && words[i].yMax <= 72 &&
                words[i + 1].yMax <= 72 && words[i].xMin > 200 && words[i + 1].xMax < 412)
                header = true;
        for (std::size_t i = 0; i + 3 < words.size(); ++i)
            if (words[i].text == "Page" && words[i + 1].text == std::to_string(k) && words[i + 2].text == "of" &&
                words[i + 3].text == total && words[i].xMin >= 540 && words[i].yMin >= 720 &&
                words[i + 3].xMax <= 612 && words[i + 3].yMax <= 792)
                footer = true;
        if (!header)
            problems += page + "no \"Report Quarterly\" in the top 72 pt\n";
        if (!footer)
            problems += page + "no \"Page " + std::to_string(k) + " of " + total + "\" in the bottom-right 72 pt\n";

        RgbImage image;
        if (!RenderPage(pdf, k, 72, scratch, &image)) {
            problems += page + "pdftoppm failed\n";
            continue;
        }
        int red = 0, black = 0;
        for (int y = 336; y < 456; ++y)
            for (int x = 246; x < 366; ++x) {
                red += RedTinted(image.At(x, y)) ? 1 : 0;
                black += Black(image.At(x, y)) ? 1 : 0;
            }
        if (red < 200)
            problems += page + "only " + std::to_string(red) + " red-tinted pixels about the centre\n";
        if (black < 50)
            problems += page + "the page's black text about the centre is not black (" + std::to_string(black) +
                        " black pixels)\n";
        int cornerRed = 0;
        for (const auto& [cx, cy] : {std::pair{0, 0}, std::pair{image.width - 60, 0}, std::pair{0, image.height - 60},
                                     std::pair{image.width - 60, image.height - 60}})
            for (int y = cy; y < cy + 60; ++y)
                for (int x = cx; x < cx + 60; ++x)
                    cornerRed += RedTinted(image.At(x, y)) ? 1 : 0;
        if (cornerRed > 0)
            problems += page + std::to_string(cornerRed) + " red-tinted pixels in the corners\n";
        if (withImage) {
            const ImageMarkBox box;
            int inside = 0, outside = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (Green(image.At(x, y))) {
                        const bool in = x >= box.left - 1 && x <= box.left + box.width && y >= box.top - 1 &&
                                        y <= box.top + box.height;
                        (in ? inside : outside) += 1;
                    }
            if (inside < box.width * box.height * 8 / 10 || outside > 0)
                problems += page + "image pixels: " + std::to_string(inside) + " inside its box, " +
                            std::to_string(outside) + " outside\n";
        }
    }
    return problems;
}

}  // namespace vqtest
