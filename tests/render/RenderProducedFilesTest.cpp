// Files made by other programs, drawn against poppler: cairo's PDF surface
// (subset TrueType and CFF fonts, gradients, images with alpha) and
// Ghostscript's pdfwrite (Type1C subsets, compressed content, images),
// and LibreOffice's export when it is installed.

#include <gtest/gtest.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/render/RenderCompare.h"
#include "tests/support/ProcessEnd.h"

namespace {

using namespace vqtest;

constexpr double kMaxMismatch = 0.02;

class RenderProducedFiles : public RenderTest {
protected:
    void ExpectEveryPageMatches(const std::string& file, int pages)
    {
        PDDoc doc = OpenFile(file);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(vq::hft::VqPDDocGetNumPages(doc), pages);
        for (int i = 0; i < pages; ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const RgbImage ours = RenderOurs(doc, i, 72);
            const RgbImage theirs = RenderPoppler(file, i + 1, 72, dir_.str());
            const double share = MismatchShare(ours, theirs);
            EXPECT_LE(share, kMaxMismatch);
            if (share > kMaxMismatch || std::getenv("VQ_RENDER_KEEP"))
                WriteSideBySide(ours, theirs, file + "." + std::to_string(i + 1) + ".png");
        }
        vq::hft::VqPDDocClose(doc);
    }
};

TEST_F(RenderProducedFiles, CairoPdfSurface)
{
    const std::string file = (dir_.path() / "cairo.pdf").string();
    cairo_surface_t* pdf = cairo_pdf_surface_create(file.c_str(), 300, 200);
    cairo_t* cr = cairo_create(pdf);
    // Page 1: text in two faces, strokes and a gradient.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 20);
    cairo_move_to(cr, 10, 30);
    cairo_show_text(cr, "Made by cairo: glyphs");
    cairo_select_font_face(cr, "Nimbus Roman", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD);
    cairo_move_to(cr, 10, 60);
    cairo_show_text(cr, "Serif bold italic");
    cairo_pattern_t* g = cairo_pattern_create_linear(10, 0, 290, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 10, 80, 280, 40);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    const double dash[] = {8, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgb(cr, 0, 0.5, 0);
    cairo_arc(cr, 150, 160, 30, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_show_page(cr);
    // Page 2: an image with alpha and translucent fills.
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* icr = cairo_create(img);
    cairo_pattern_t* rg = cairo_pattern_create_radial(16, 16, 2, 16, 16, 16);
    cairo_pattern_add_color_stop_rgba(rg, 0, 1, 1, 0, 1);
    cairo_pattern_add_color_stop_rgba(rg, 1, 0, 0.4, 1, 0);
    cairo_set_source(icr, rg);
    cairo_paint(icr);
    cairo_pattern_destroy(rg);
    cairo_destroy(icr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, 0, 0, 150, 200);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 50, 40);
    cairo_scale(cr, 4, 4);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
    cairo_rectangle(cr, 180, 20, 100, 100);
    cairo_fill(cr);
    cairo_surface_destroy(img);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    // cairo's font selection keeps fontconfig patterns until its caches go.
    cairo_debug_reset_static_data();
    FcFini();
    ExpectEveryPageMatches(file, 2);
}

TEST_F(RenderProducedFiles, GhostscriptPdfWrite)
{
    const std::string ps = dir_.write("in.ps", R"(%!PS
<< /PageSize [300 200] >> setpagedevice
/Times-Roman findfont 24 scalefont setfont
20 160 moveto (Ghostscript made this) show
/Helvetica-Bold findfont 16 scalefont setfont
20 130 moveto (Type 1C subsets, Flate content) show
0.1 0.4 0.8 setrgbcolor 20 20 moveto 120 20 lineto 70 100 lineto closepath fill
4 setlinewidth 1 0 0 setrgbcolor 150 20 moveto 280 100 lineto stroke
gsave 160 30 translate 80 60 scale
8 8 8 [8 0 0 -8 0 8] { <00204060 80A0C0E0 FFE0C0A0 80604020 00204060 80A0C0E0 FFE0C0A0 80604020> } image
grestore
showpage
/Courier findfont 30 scalefont setfont
20 100 moveto (Page two) show
showpage
)")
                                 .string();
    const std::string file = (dir_.path() / "gs.pdf").string();
    const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o '" + file + "' '" + ps + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ExpectEveryPageMatches(file, 2);
}

TEST_F(RenderProducedFiles, LibreOfficeExportWhenInstalled)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::string text = dir_.write("in.txt", "LibreOffice export\n\nA second paragraph of plain text.\n").string();
    const std::string cmd =
        "cd '" + dir_.str() + "' && " + vqtest::OfficeCommand(dir_.str()) + " --convert-to pdf '" + text + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ExpectEveryPageMatches((dir_.path() / "in.pdf").string(), 1);
}

}  // namespace

namespace {

// Manuals made by pdfTeX (subset Type1 fonts, dense small text), as Debian
// installs them; rewritten by qpdf with a classic cross-reference table.
TEST_F(RenderProducedFiles, PdfTexManualsWhenInstalled)
{
    const char* manuals[] = {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                             "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"};
    int found = 0;
    for (const char* manual : manuals) {
        if (!std::filesystem::exists(manual))
            continue;
        SCOPED_TRACE(manual);
        ++found;
        const std::string file = (dir_.path() / ("manual" + std::to_string(found) + ".pdf")).string();
        ASSERT_EQ(std::system(("qpdf --object-streams=disable '" + std::string(manual) + "' '" + file + "'").c_str()), 0);
        PDDoc doc = OpenFile(file);
        ASSERT_NE(doc, nullptr);
        for (int page = 0; page < 3; ++page) {
            const double share = MismatchShare(RenderOurs(doc, page, 72), RenderPoppler(file, page + 1, 72, dir_.str()));
            EXPECT_LE(share, kMaxMismatch) << "page " << page + 1;
        }
        vq::hft::VqPDDocClose(doc);
    }
    if (!found)
        GTEST_SKIP() << "no pdfTeX manual is installed";
}

}  // namespace
