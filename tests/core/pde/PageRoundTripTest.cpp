// Every page of files made by outside tools (Ghostscript, cairo, qpdf),
// parsed into elements and written back into a copy of the file, renders as
// the original does: the proof that a round trip loses nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/pde/CVqPDEContent.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/PageTestSupport.h"
#include "tests/support/LongNamesPdf.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"

namespace {

using vqtest::Succeeds;

// Paths, colours of each family, dashes, joins, clips inside save levels,
// an image and, when `text`, text in three fonts (turned, spaced), over two
// pages.
std::string PostScript(bool text)
{
    std::string ps = R"(%!PS
<< /PageSize [300 300] >> setpagedevice
gsave 0.8 0.1 0.1 setrgbcolor 20 20 100 60 rectfill grestore
gsave 0 0 1 0.2 setcmykcolor 6 setlinewidth 1 setlinejoin [12 6] 3 setdash
  30 120 moveto 130 200 lineto 180 120 lineto closepath stroke grestore
gsave newpath 150 20 120 120 rectclip 0.5 setgray 140 10 80 0 360 arc fill
  0 0.6 0 setrgbcolor 200 60 40 0 360 arc fill grestore
gsave 220 220 translate 60 60 scale 4 4 8 [4 0 0 -4 0 4]
  <FF0000 00FF00 0000FF FFFF00 00FFFF FF00FF 000000 808080 FFFFFF 404040 C0C0C0 800000 008000 000080 808000 800080>
  false 3 colorimage grestore
)";
    if (text)
        ps += R"(/Helvetica findfont 18 scalefont setfont 20 250 moveto (Round trip) show
gsave 200 200 translate 30 rotate /Times-Roman findfont 14 scalefont setfont
  0 0 moveto (turned text) show grestore
/Helvetica findfont 12 scalefont setfont 20 225 moveto 2 0 (spaced words) ashow
)";
    ps += R"(showpage
<< /PageSize [200 150] >> setpagedevice
0.2 0.4 0.6 setrgbcolor 10 10 moveto 190 140 lineto 190 10 lineto closepath fill
)";
    if (text)
        ps += "/Courier findfont 16 scalefont setfont 1 1 1 setrgbcolor 20 20 moveto (page two) show\n";
    return ps + "showpage\n";
}

// Marked content, a form with a transparency group, a shading, an extended
// graphics state with transparency, a pattern fill and, when `text`, text
// with TJ gaps.
std::string MarkedFile(bool text)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
                "/XObject << /Fm1 6 0 R >> /Shading << /Sh1 7 0 R >> /ExtGState << /GS1 8 0 R >> "
                "/Pattern << /P1 9 0 R >> /Properties << /MC1 << /MCID 4 >> >> >> >>");
    b.Stream(4, "",
             std::string("/Artifact BMC 0.9 0.9 0.5 rg 0 0 300 300 re f EMC\n/P <</MCID 0>> BDC ") +
                 (text ? "0 g BT /F1 20 Tf 20 260 Td [(Hel) -300 (lo) 200 (!)] TJ ET " : "") +
                 "EMC\n"
                 "/Span /MC1 BDC q 1 0 0 1 150 150 cm /Fm1 Do Q EMC\n"
             "q 20 20 100 100 re W n 1 0 0 1 20 20 cm 100 0 0 100 0 0 cm /Sh1 sh Q\n"
             "q /GS1 gs 0 0 1 rg 60 60 150 60 re f Q 0 0 0 RG 4 w 60 60 150 60 re S\n"
             "q /Pattern cs /P1 scn 200 180 80 80 re f Q\n"
             "/Note MP\n");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /Type /Group /S /Transparency >> "
                "/Resources << /ExtGState << /G << /ca 0.5 >> >> >>",
             "/G gs 1 0 0 rg 0 0 100 100 re f 0 0 1 rg 50 50 m 100 50 l 75 100 l h f");
    b.Object(7, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
                "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>");
    b.Object(8, "<< /Type /ExtGState /ca 0.4 /CA 0.4 >>");
    b.Stream(9, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>",
             "1 0 0 rg 0 0 10 10 re f 0 1 0 rg 10 10 10 10 re f");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Page `index` parsed into elements and written back, then the document
// saved in full to `copy`.
void WriteBackAndSave(PDDoc doc, ASInt32 index, const std::string& copy)
{
    PDPage page = VqPDDocAcquirePage(doc, index);
    VqPDPageAcquirePDEContent(page, nullptr);
    EXPECT_EQ(VqPDPageSetPDEContent(page, nullptr), 1);
    VqPDPageReleasePDEContent(page, nullptr);
    VqPDPageRelease(page);
    VqASPathName path = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), copy.c_str(), nullptr);
    VqPDDocSaveWithFlags(doc, kPDSaveFull, path, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, path);
}

class PageRoundTrip : public vqtest::PDPagesTest {
protected:
    // Whether a text object parses into a text element.
    static bool ParserBuildsText()
    {
        const CosDoc doc = CVqCoreApp::Instance().GetScratchCosDoc();
        const std::string bytes = "BT /F1 12 Tf (x) Tj ET";
        VqASStm stm = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
        const CosObj contents = VqCosInitializeStream(doc, 1, stm, 0, 0, CosObj{}, CosObj{}, -1);
        VqASStmClose(stm);
        const CosObj resources = VqCosNewDict(doc, 0, 1);
        const CosObj fonts = VqCosNewDict(doc, 0, 1);
        const CosObj font = VqCosNewDict(doc, 0, 3);
        VqCosDictPut(font, VqASAtomFromString("Type"), VqCosNewName(doc, 0, VqASAtomFromString("Font")));
        VqCosDictPut(font, VqASAtomFromString("Subtype"), VqCosNewName(doc, 0, VqASAtomFromString("Type1")));
        VqCosDictPut(font, VqASAtomFromString("BaseFont"), VqCosNewName(doc, 0, VqASAtomFromString("Helvetica")));
        VqCosDictPut(fonts, VqASAtomFromString("F1"), font);
        VqCosDictPut(resources, VqASAtomFromString("Font"), fonts);
        try {
            PDEContent content = VqPDEContentCreateFromCosObj(&contents, &resources);
            const bool found = VqPDEContentGetNumElems(content) > 0 &&
                               VqPDEContentGetElem(content, 0)->GetType() == CVqPDEObject::kText;
            VqPDERelease(reinterpret_cast<PDEObject>(content));
            return found;
        } catch (const CVqException& e) {
            ADD_FAILURE() << "parsing a text object raised " << std::hex << e.Code() << " " << vqtest::LastReport();
            return false;
        }
    }
};

TEST_F(PageRoundTrip, EveryPageOfOutsideFilesWrittenBackRendersAsTheOriginal)
{
    if (!Succeeds("gs --version") || !Succeeds("qpdf --version") || !Succeeds("pdftocairo -v") ||
        !vqtest::HavePdftoppm())
        GTEST_SKIP() << "gs, qpdf, pdftocairo or pdftoppm missing";
    const std::string d = dir_.str();
    // Text takes part once the parser builds text elements.
    const bool text = ParserBuildsText();
    if (!text)
        std::fprintf(stderr, "The content parser builds no text elements: the files carry no text.\n");
    dir_.write("in.ps", PostScript(text));
    dir_.write("marked-in.pdf", MarkedFile(text));
    ASSERT_TRUE(Succeeds("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + d + "/gs.pdf " + d +
                         "/in.ps"));
    // The reader takes classic cross-reference sections only.
    ASSERT_TRUE(Succeeds("pdftocairo -pdf " + d + "/gs.pdf " + d + "/cairo-in.pdf"));
    ASSERT_TRUE(Succeeds("qpdf --object-streams=disable " + d + "/cairo-in.pdf " + d + "/cairo.pdf"));
    ASSERT_TRUE(Succeeds("qpdf --object-streams=disable " + d + "/marked-in.pdf " + d + "/qpdf.pdf"));

    for (const char* name : {"gs", "cairo", "qpdf"}) {
        SCOPED_TRACE(name);
        const std::string original = d + "/" + name + ".pdf";
        const std::string copy = d + "/" + name + "-copy.pdf";
        PDDoc doc = OpenPath(original);
        ASSERT_NE(doc, nullptr);
        const ASInt32 pages = VqPDDocGetNumPages(doc);
        for (ASInt32 i = 0; i < pages; ++i) {
            PDPage page = VqPDDocAcquirePage(doc, i);
            PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
            ASInt32 count = 0;
            content->GetChildCount(&count);
            EXPECT_GT(count, 0);
            EXPECT_EQ(VqPDPageSetPDEContent(page, nullptr), 1);
            VqPDPageReleasePDEContent(page, nullptr);
            VqPDPageRelease(page);
        }
        VqASPathName path =
            VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), copy.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc, kPDSaveFull, path, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, path);
        EXPECT_TRUE(Succeeds("qpdf --check " + copy));
        for (ASInt32 i = 1; i <= pages; ++i) {
            SCOPED_TRACE(i);
            vqtest::RgbImage before, after;
            ASSERT_TRUE(vqtest::RenderPage(original, i, 72, d + "/before", &before));
            ASSERT_TRUE(vqtest::RenderPage(copy, i, 72, d + "/after", &after));
            // Matrices pass through 16.16 fixed point and are written with five
            // decimals, so text may move by hundredths of a point: that turns a
            // few anti-aliased pixels along glyph edges, never a whole glyph.
            EXPECT_LE(vqtest::DifferingPixels(before, after), before.width * before.height / 2000);
        }
    }
}

// A page whose resources of every kind and whose marked-content tag have
// names beyond what an atom holds: parsed into elements and written back, it
// draws and reads as before, and the tag is written whole.
TEST_F(PageRoundTrip, NamesBeyondAnAtomWrittenBackDrawAndReadAsTheOriginal)
{
    if (!Succeeds("qpdf --version") || !Succeeds("pdftotext -v") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "qpdf, pdftotext or pdftoppm missing";
    const std::string d = dir_.str();
    for (const std::size_t length : {128, 300}) {
        SCOPED_TRACE(length);
        const std::string n = std::to_string(length);
        const std::string original = dir_.write("names" + n + ".pdf", vqtest::LongNamesPdf(length)).string();
        const std::string copy = d + "/names" + n + "-copy.pdf";
        PDDoc doc = OpenPath(original);
        ASSERT_NE(doc, nullptr);
        WriteBackAndSave(doc, 0, copy);
        EXPECT_TRUE(Succeeds("qpdf --check " + copy));
        const std::string written = vqtest::Output("qpdf --qdf --object-streams=disable " + copy + " -");
        EXPECT_NE(written.find("/" + vqtest::LongName("Tag", length) + " "), std::string::npos);
        EXPECT_EQ(vqtest::Output("pdftotext " + copy + " -"), vqtest::Output("pdftotext " + original + " -"));
        vqtest::RgbImage before, after;
        ASSERT_TRUE(vqtest::RenderPage(original, 1, 72, d + "/before", &before));
        ASSERT_TRUE(vqtest::RenderPage(copy, 1, 72, d + "/after", &after));
        EXPECT_LE(vqtest::DifferingPixels(before, after), before.width * before.height / 2000);
    }
}

}  // namespace

namespace {

class PageShapesRoundTrip : public vqtest::PDPagesTest {};

// Shapes that once lost what they drew when written back, or could not be
// read: text that clips what follows it, forms that rely on the resources
// of the page, turned lines of text whose next line is one line over,
// operators that cannot be read, a PostScript XObject, an inline image
// whose colour space the resources hold.
TEST_F(PageShapesRoundTrip, WrittenBackRendersAsTheOriginal)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm missing";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
    struct ShapeCase {
        const char* what;
        std::string content;
        std::string form;  // dictionary entries and data of /Fm, when drawn
        std::string formData;
        std::string resources = "";  // the page's resources, when not the usual ones
        // Further streams from number 7 on: number, dictionary entries, data.
        std::vector<std::tuple<int, std::string, std::string>> objects = {};
    };
    // Each row of a 2 x 3 grid fills a square with one tiling pattern.
    std::string tilings, tilingNames;
    for (int k = 0; k < 6; ++k) {
        const std::string name = "/T" + std::to_string(k);
        tilings += "q " + std::string(k % 2 ? "/Cu cs 0.1 0.5 0.9 " : "/Pattern cs ") + name + " scn " +
                   std::to_string(20 + (k % 2) * 140) + " " + std::to_string(20 + (k / 2) * 90) + " 120 80 re f Q\n";
        tilingNames += name + " " + std::to_string(7 + k) + " 0 R ";
    }
    std::vector<std::tuple<int, std::string, std::string>> tilingObjects;
    for (int k = 0; k < 6; ++k)
        tilingObjects.emplace_back(
            7 + k,
            "/PatternType 1 /PaintType " + std::to_string(k % 2 + 1) + " /TilingType " + std::to_string(k / 2 + 1) +
                " /BBox [0 0 14 10] /XStep 17 /YStep 13 /Matrix [0.9 0.3 -0.3 0.9 5 7] /Resources << >>",
            k % 2 ? "0 0 7 5 re f 7 5 7 5 re f" : "1 0 0 rg 0 0 7 5 re f 0 0 1 rg 7 5 7 5 re f 0 g 0 0 m 14 10 l S");
    const std::vector<ShapeCase> cases = {
        {"text in clipping mode 7 clips the fill after ET",
         "q BT 7 Tr /F1 72 Tf 20 100 Td (CLIP) Tj ET 0 0 1 rg 0 0 300 300 re f Q", "", ""},
        {"text in mode 5 fills and clips", "BT 5 Tr /F1 60 Tf 20 150 Td (AB) Tj ET 1 0 0 rg 0 0 300 300 re f", "", ""},
        {"a form without resources of its own", "q 1 0 0 1 10 10 cm /Fm Do Q",
         "/Type /XObject /Subtype /Form /BBox [0 0 300 300]", "BT /F1 30 Tf 20 200 Td (Form) Tj ET"},
        {"a form whose resources lack its font", "q 1 0 0 1 10 10 cm /Fm Do Q",
         "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /ProcSet [/PDF] >>",
         "BT /F1 30 Tf 20 200 Td (Form) Tj ET"},
        {"turned text whose next lines are one line over",
         "BT /F1 14 Tf 0 1 -1 0 100 20 Tm (Turned line one) Tj 20 TL (line two) ' (line three) ' ET", "", ""},
        {"operators that cannot be read among what draws",
         "/CS9 cs /Im9 Do 1 2 zz 0 0 1 rg 20 20 100 100 re f BT /F9 12 Tf 5 5 Td (lost) Tj ET "
         "BT /F1 30 Tf 20 200 Td (Kept) Tj ET EMC",
         "", ""},
        {"a PostScript XObject beside text", "/Fm Do BT /F1 30 Tf 20 200 Td (Kept) Tj ET",
         "/Type /XObject /Subtype /PS", "% drawn by no reader"},
        {"an inline image in an indexed space named in the resources",
         std::string("q 200 0 0 200 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /Cs1 ID ") + std::string("\x00\x01\x02\x00", 4) +
             " EI Q",
         "", ""},
        {"inline images whose samples run into EI, and what is drawn after them",
         std::string("q 100 0 0 100 20 20 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x80\xc0\xff" "EI Q ") +
             "q 60 0 0 60 150 30 cm BI /IM true /W 8 /H 1 ID \x5a" "EI Q 0 0 1 rg 160 160 60 60 re f",
         "", ""},
        {"many inline images of every kind",
         [] {
             std::string c;
             for (int i = 0; i < 120; ++i) {
                 const int x = 10 + (i % 12) * 23, y = 10 + (i / 12) * 28;
                 c += "q 20 0 0 20 " + std::to_string(x) + " " + std::to_string(y) + " cm ";
                 switch (i % 5) {
                 case 0: c += std::string("BI /W 2 /H 2 /BPC 8 /CS /RGB ID ") + std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x80", 12) + " EI"; break;
                 case 1: c += "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00FF80C0> EI"; break;
                 case 2: c += "0 0 1 rg BI /IM true /W 8 /H 2 /D [1 0] ID \x0f\xf0 EI"; break;
                 case 3: c += "BI /W 2 /H 1 /BPC 1 /CS /G /I true ID \x80 EI"; break;
                 default: c += "BI /W 1 /H 1 /BPC 8 /CS /CMYK ID " + std::string("\x00\xff\xff\x00", 4) + " EI"; break;
                 }
                 c += " Q\n";
             }
             return c;
         }(),
         "", ""},
        {"tiling patterns of each paint and tiling type", tilings, "", "",
         "<< /Pattern << " + tilingNames + ">> /ColorSpace << /Cu [/Pattern /DeviceRGB] >> >>", tilingObjects},
        {"images with soft masks, alone and under a group's soft mask",
         "0 0 1 rg 0 0 300 300 re f q 200 0 0 200 20 20 cm /Im Do Q q /Sm gs 200 0 0 200 80 80 cm /Im Do Q",
         "", "", "<< /XObject << /Im 7 0 R >> /ExtGState << /Sm << /SMask << /S /Luminosity /G 9 0 R >> /ca 0.8 >> >> >>",
         {{7, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
              "/SMask 8 0 R",
           std::string("\xff\x00\x00\x00\xff\x00\xff\xff\x00\x80\x00\x80", 12)},
          {8, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
           std::string("\xff\x40\x00\xc0", 4)},
          {9, "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Group << /S /Transparency /CS /DeviceGray >>",
           "1 g 0 0 150 300 re f 0.5 g 150 0 150 300 re f"}}},
        // As Ghostscript's PCLm pages: strips of one image, each in marked
        // content that is never closed.
        {"strips of a page image in marked content left open",
         "/P <</MCID 0>> BDC q 300 0 0 100 0 200 cm /Fm Do Q\n/P <</MCID 0>> BDC q 300 0 0 100 0 100 cm /Fm Do Q\n"
         "/P <</MCID 0>> BDC q 300 0 0 100 0 0 cm /Fm Do Q\n",
         "/Type /XObject /Subtype /Image /Width 600 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Filter /AHx",
         [] {
             std::string hex;
             for (int i = 0; i < 600 * 40; ++i)
                 hex += i % 600 < 300 ? "C02040" : (i / 600) % 8 < 4 ? "2040C0" : "FFFFFF";
             return hex + ">";
         }()},
        // A print pipeline's page: one sequence of marked content opened
        // for each of 300 strips and none closed.
        {"strips of a page image each opening marked content, far deeper than written",
         [] {
             std::string c;
             for (int i = 0; i < 300; ++i)
                 c += "/P <</MCID 0>> BDC q 300 0 0 1 0 " + std::to_string(299 - i) + " cm /Fm Do Q\n";
             return c;
         }(),
         "/Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         std::string("\xc0\x20\x40\xff\xff\xff\x20\x40\xc0", 9)},
        // More holders than one shared object could once count (each
        // image holds the page's clip and its colour space for fill and
        // stroke): image XObjects and a thousand inline images, each in a
        // save level.
        {"a page of images holding its shared objects more than 65535 times",
         [] {
             std::string c = "0 0 300 300 re W n\n";
             for (int i = 0; i < 34000; ++i) {
                 const std::string at = std::to_string(i % 300) + " " + std::to_string(i / 300 % 300);
                 c += i % 34 ? "q 1 0 0 1 " + at + " cm /Fm Do Q\n"
                            : "q 1 0 0 1 " + at + " cm BI /W 1 /H 1 /BPC 8 /CS /G ID " +
                                  std::string(1, static_cast<char>(i % 251)) + " EI Q\n";
             }
             return c;
         }(),
         "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         std::string("\x20\x40\xc0", 3)},
        // As scan and print pipelines place a page image: a scale into
        // pixel units, then the image's size in pixels, past what fixed
        // point holds; the product is an ordinary matrix.
        {"a page image placed in pixel units past the fixed-point range",
         "q 0.005 0 0 0.005 0 0 cm 50000 0 0 40000 5000 10000 cm /Fm Do Q",
         "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         std::string("\xc0\x20\x40\x20\x40\xc0\xff\xff\x00\x00\x00\x00\x20\xc0\x40\x80\x80\x80\x00\xff\xff\xff\x00\xff",
                     24)},
    };
    const std::string d = dir_.str();
    int n = 0;
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        const std::string resources = c.resources.empty()
                                          ? "<< /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R >> /ColorSpace << /Cs1 "
                                            "[/Indexed /DeviceRGB 2 <FF000000FF000000FF>] >> >>"
                                          : c.resources;
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources " + resources +
                        " >>");
        b.Stream(4, "", c.content);
        b.Object(5, helvetica);
        b.Stream(6, c.form.empty() ? "/Type /XObject /Subtype /Form /BBox [0 0 1 1]" : c.form, c.formData);
        for (const auto& [number, dict, data] : c.objects)
            b.Stream(number, dict, data);
        b.Section("/Root 1 0 R");
        const std::string original = dir_.write("shape" + std::to_string(n) + ".pdf", b.Bytes());
        const std::string copy = d + "/shape" + std::to_string(n++) + "-copy.pdf";
        PDDoc doc = OpenPath(original);
        ASSERT_NE(doc, nullptr);
        WriteBackAndSave(doc, 0, copy);
        vqtest::RgbImage before, after;
        ASSERT_TRUE(vqtest::RenderPage(original, 1, 72, d + "/before", &before));
        ASSERT_TRUE(vqtest::RenderPage(copy, 1, 72, d + "/after", &after));
        EXPECT_LE(vqtest::DifferingPixels(before, after), before.width * before.height / 2000);
    }
}

}  // namespace
