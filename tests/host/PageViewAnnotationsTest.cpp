// Annotations no plug-in handles, painted by the page view through the real
// renderer and held against poppler's drawing of the same file: each kind
// with its appearance and without one (drawn from its entries), form
// fields of every type, and the flags that keep an annotation off the
// screen. Drawing one without an appearance writes nothing into the file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Libraries/AnnotAppearance/AnnotAppearance.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/RenderCompare.h"

namespace hosttest {
namespace {

using namespace vq::hft;

// A form XObject of the given size whose content draws the appearance.
std::string FormStream(double w, double h, const std::string& content, const std::string& extra = "")
{
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 " + std::to_string(w) + " " + std::to_string(h) + "] " +
           extra + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// One page of 200 by 200 points on a light grey ground with the
// annotations given, objects from 10 on (each annotation's own objects
// follow it).
struct AnnotPage {
    std::vector<std::string> annots;                   // dictionaries
    std::vector<std::pair<int, std::string>> objects;  // further objects, numbered from 40
    bool needAppearances = false;                      // the form asks readers to draw its fields
};

std::string AnnotPagePdf(const AnnotPage& p)
{
    vqtest::PdfBuilder b;
    std::string refs;
    for (std::size_t i = 0; i < p.annots.size(); ++i)
        refs += std::to_string(10 + i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Helv 5 0 R >> >> " +
                    std::string(p.needAppearances ? "/NeedAppearances true " : "") + ">> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [" + refs + "] >>");
    b.Stream(4, "", "0.9 g 0 0 200 200 re f");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < p.annots.size(); ++i)
        b.Object(static_cast<int>(10 + i), p.annots[i]);
    for (const auto& [n, body] : p.objects)
        b.Object(n, body);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The box of the pixels where two pictures of a page differ by more than
// a little.
AVDevRect ChangedBox(const vqtest::RgbImage& a, const vqtest::RgbImage& b)
{
    AVDevRect box{a.width, a.height, -1, -1};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned char *p = a.At(x, y), *q = b.At(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
        }
    return box;
}

class PageViewAnnotations : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        app.Renderer() = CVqAVRenderer{};
        std::string error;
        ASSERT_TRUE(app.Renderer().Load(VQ_TEST_BIN_DIR "/", &error)) << error;
        app.Renderer().Bind();
        window.Resize({300, 300});
    }
    void TearDown() override
    {
        app.DocTemplate().CloseAllDocuments();
        app.Renderer().Unbind();
        PageViewTest::TearDown();
    }

    // The page as the view shows it, at 72 dpi and 100 %.
    vqtest::RgbImage Shown(CVqAVPageView& v)
    {
        window.Fire(CVqAVPageView::kRepaintTimer);
        window.Paint();
        const PageViewPage* r = v.Record(0);
        const AVDevPoint scroll = v.GetScrollPosition();
        vqtest::RgbImage image;
        image.width = r->cx;
        image.height = r->cy;
        for (int y = 0; y < r->cy; ++y)
            for (int x = 0; x < r->cx; ++x) {
                const std::uint32_t p = window.Pixel(r->x - scroll.x + x, r->y - scroll.y + y);
                image.pixels.push_back(static_cast<unsigned char>(p >> 16));
                image.pixels.push_back(static_cast<unsigned char>(p >> 8));
                image.pixels.push_back(static_cast<unsigned char>(p));
            }
        return image;
    }
    vqtest::RgbImage Poppler(const fs::path& pdf, const std::string& options = "")
    {
        vqtest::RgbImage image;
        EXPECT_TRUE(vqtest::RenderPage(pdf.string(), 1, 72, (dir.path() / "poppler").string(), &image, options));
        return image;
    }
};

TEST_F(PageViewAnnotations, KindsWithoutAHandlerLookAsPopplerDrawsThem)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    const std::string square = FormStream(60, 40, "0 0.6 0 rg 0 0 60 40 re f 1 0 0 RG 4 w 2 2 56 36 re S");
    const std::string checked = FormStream(20, 20, "0.8 1 0.8 rg 0 0 20 20 re f 0 g 1.5 w 4 10 m 8 4 l 16 16 l S");
    const std::string unchecked = FormStream(20, 20, "0.8 1 0.8 rg 0 0 20 20 re f 0 G 1 w 0.5 0.5 19 19 re S");
    const std::string field = FormStream(
        120, 20, "0.6 0.9 0.6 rg 0 0 120 20 re f BT /Helv 12 Tf 0 g 3 5 Td (Hello field) Tj ET",
        "/Resources << /Font << /Helv 5 0 R >> >>");
    struct Case {
        const char* name;
        AnnotPage page;
        // At most this share of the pixels poppler's annotations change may
        // differ in ours (a drawing from entries is drawn in our own way).
        double budget;
    };
    const Case cases[] = {
        {"square with its appearance",
         {{"<< /Type /Annot /Subtype /Square /Rect [30 30 90 70] /AP << /N 40 0 R >> >>"}, {{40, square}}}, 0.05},
        {"an unknown kind with its appearance",
         {{"<< /Type /Annot /Subtype /Watermark /Rect [30 30 90 70] /AP << /N 40 0 R >> >>"}, {{40, square}}}, 0.05},
        {"square without an appearance",
         {{"<< /Type /Annot /Subtype /Square /Rect [30 30 150 120] /C [1 0 0] /IC [0 0 1] /BS << /W 4 >> >>"}, {}},
         0.1},
        {"square without colour or appearance",
         {{"<< /Type /Annot /Subtype /Square /Rect [30 30 150 120] /Border [0 0 2] >>"}, {}}, 0.1},
        {"dashed circle without an appearance",
         {{"<< /Type /Annot /Subtype /Circle /Rect [30 30 170 150] /C [0 0 1] /IC [0 1 0] "
           "/BS << /W 3 /S /D /D [6 3] >> >>"}, {}},
         0.05},
        {"line with arrows without an appearance",
         {{"<< /Type /Annot /Subtype /Line /Rect [10 10 190 190] /L [30 40 170 160] /C [0 0 0] /IC [1 0 0] "
           "/LE [/OpenArrow /ClosedArrow] /BS << /W 2 >> >>"}, {}},
         0.35},
        {"ink without an appearance",
         {{"<< /Type /Annot /Subtype /Ink /Rect [10 10 190 190] /C [0 0.5 0] /BS << /W 3 >> "
           "/InkList [[20 30 60 150 100 40 140 160 180 50]] >>"}, {}},
         0.05},
        {"highlight without an appearance",
         {{"<< /Type /Annot /Subtype /Highlight /Rect [30 80 170 110] /C [1 1 0] "
           "/QuadPoints [30 110 170 110 30 80 170 80] >>"}, {}},
         0.05},
        {"underline and strike-out without appearances",
         {{"<< /Type /Annot /Subtype /Underline /Rect [30 40 170 60] /C [0 0 1] "
           "/QuadPoints [30 60 170 60 30 40 170 40] >>",
           "<< /Type /Annot /Subtype /StrikeOut /Rect [30 120 170 140] /C [1 0 0] "
           "/QuadPoints [30 140 170 140 30 120 170 120] >>"}, {}},
         0.1},
        {"squiggly without an appearance",
         {{"<< /Type /Annot /Subtype /Squiggly /Rect [30 80 170 110] /C [0 0.6 0] "
           "/QuadPoints [30 110 170 110 30 80 170 80] >>"}, {}},
         0.1},
        {"polygon without an appearance",
         {{"<< /Type /Annot /Subtype /Polygon /Rect [20 20 180 180] /C [0 0 0] /IC [0.6 0.8 1] "
           "/Vertices [30 30 100 170 170 30] >>"}, {}},
         0.05},
        // Each viewer draws a note's icon in its own way: where it stands
        // and its size must agree (budget -1).
        {"note without an appearance",
         {{"<< /Type /Annot /Subtype /Text /Rect [80 80 100 100] /C [1 0.8 0] >>"}, {}}, -1},
        // (poppler draws a highlight of its own whatever its appearance)
        {"every other kind with its appearance",
         {{"<< /Type /Annot /Subtype /Circle /Rect [10 10 50 40] /AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Line /Rect [60 10 100 40] /L [60 10 100 40] /AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Ink /Rect [110 10 150 40] /InkList [[110 10 150 40]] /AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Underline /Rect [60 60 100 90] /QuadPoints [60 90 100 90 60 60 100 60] "
           "/AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /StrikeOut /Rect [110 60 150 90] /QuadPoints [110 90 150 90 110 60 150 60] "
           "/AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Squiggly /Rect [10 110 50 140] /QuadPoints [10 140 50 140 10 110 50 110] "
           "/AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Text /Rect [60 110 100 140] /AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Polygon /Rect [110 110 150 140] /Vertices [110 110 150 140 110 140] "
           "/AP << /N 40 0 R >> >>"},
          {{40, square}}},
         0.05},
        {"text field", {{"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Hello field) /Rect [40 90 160 110] "
                          "/F 4 /AP << /N 40 0 R >> >>"}, {{40, field}}}, 0.05},
        {"check box checked and unchecked",
         {{"<< /Type /Annot /Subtype /Widget /FT /Btn /T (a) /V /Yes /AS /Yes /Rect [40 40 60 60] "
           "/AP << /N << /Yes 40 0 R /Off 41 0 R >> >> >>",
           "<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /V /Off /AS /Off /Rect [100 40 120 60] "
           "/AP << /N << /Yes 40 0 R /Off 41 0 R >> >> >>"},
          {{40, checked}, {41, unchecked}}},
         0.05},
        {"radio buttons",
         {{"<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 49152 /T (r) /AS /One /Rect [40 120 60 140] "
           "/AP << /N << /One 40 0 R /Off 41 0 R >> >> >>",
           "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 49152 /T (s) /AS /Off /Rect [80 120 100 140] "
           "/AP << /N << /Two 40 0 R /Off 41 0 R >> >> >>"},
          {{40, checked}, {41, unchecked}}},
         0.05},
        {"combo and list boxes and a push button",
         {{"<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /V (Hello field) /Rect [40 150 160 170] "
           "/AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Widget /FT /Ch /T (l) /V (Hello field) /Rect [40 110 160 130] "
           "/AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (p) /Rect [40 40 160 60] "
           "/AP << /N 40 0 R >> >>"},
          {{40, field}}},
         0.05},
        // Without appearances, in a form that does not ask readers to draw
        // its fields, the values show as the form filler would draw them.
        {"text field and combo box without appearances",
         {{"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Hello field) /Rect [40 130 160 150] /F 4 "
           "/DA (/Helv 12 Tf 0 g) >>",
           "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Opt [(One) (Two)] /V (Two) "
           "/Rect [40 60 160 80] /F 4 /DA (/Helv 12 Tf 0 0 1 rg) >>"},
          {}},
         0.35},
        // A form that asks readers to draw its fields, with the empty
        // appearances office programs write for them: the values show, as
        // other readers draw them.
        {"text field and combo box of a form that asks readers to draw them",
         {{"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Hello field) /Rect [40 130 160 150] /F 4 "
           "/DA (/Helv 12 Tf 0 g) /AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Opt [(One) (Two)] /V (Two) "
           "/Rect [40 60 160 80] /F 4 /DA (/Helv 12 Tf 0 0 1 rg) /AP << /N 41 0 R >> >>"},
          {{40, FormStream(120, 20, "/Tx BMC EMC")}, {41, FormStream(120, 20, "/Tx BMC EMC")}},
          true},
         0.35},
        {"signature field",
         {{"<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [40 90 160 110] /F 4 "
           "/AP << /N 40 0 R >> >>"},
          {{40, field}}},
         0.05},
        {"hidden and no-view annotations stay off the screen",
         {{"<< /Type /Annot /Subtype /Square /F 2 /Rect [30 30 90 70] /AP << /N 40 0 R >> >>",
           "<< /Type /Annot /Subtype /Square /F 32 /Rect [100 100 160 140] /C [1 0 0] >>"},
          {{40, square}}},
         0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "annots" + std::to_string(n++) + ".pdf";
        CVqAVPageView& v = OpenView(AnnotPagePdf(c.page), name);
        const fs::path file = dir.path() / name;
        Arrange(v, kAVLayoutSinglePage);
        const ASUns32 edits = VqCosDocGetEditCount(VqPDDocGetCosDoc(doc->GetPDDoc()));
        const vqtest::RgbImage ours = Shown(v);
        const vqtest::RgbImage theirs = Poppler(file);
        const vqtest::RgbImage bare = Poppler(file, "-hide-annotations");
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        const int footprint = vqtest::DifferingPixels(bare, theirs);
        const int differing = vqtest::DifferingPixels(ours, theirs);
        if (std::getenv("VQ_ANNOT_KEEP")) {
            // Ours beside poppler's, for a look at a row that fails.
            std::ofstream out(dir.path().parent_path() / (name + ".ppm"), std::ios::binary);
            out << "P6\n" << 2 * ours.width << " " << ours.height << "\n255\n";
            for (int y = 0; y < ours.height; ++y)
                for (const vqtest::RgbImage* image : {&ours, &theirs})
                    out.write(reinterpret_cast<const char*>(image->At(0, y)), 3 * image->width);
        }
        if (c.budget < 0) {
            const AVDevRect mine = ChangedBox(bare, ours), poppler = ChangedBox(bare, theirs);
            EXPECT_LE(std::abs(mine.left - poppler.left), 4);
            EXPECT_LE(std::abs(mine.top - poppler.top), 4);
            EXPECT_GE(mine.right - mine.left, 16);
            EXPECT_GE(mine.bottom - mine.top, 14);
            EXPECT_LE(mine.right, poppler.right + 2);
            EXPECT_LE(mine.bottom, poppler.bottom + 2);
        } else {
            EXPECT_LE(differing, c.budget * footprint + 20) << "of " << footprint << " pixels the annotations change";
        }
        EXPECT_FALSE(doc->IsModified()) << "drawing writes nothing into the document";
        // Nor does it move the edit count, which the undo history reads.
        EXPECT_EQ(VqCosDocGetEditCount(VqPDDocGetCosDoc(doc->GetPDDoc())), edits);
        app.DocTemplate().CloseAllDocuments();
    }
}

// A file attachment whose appearance was taken away (AP null, as a file
// made by one program and edited by another has it) shows the attachment
// icon inside its Rect, where poppler draws its own icon; nothing is drawn
// outside it.
TEST_F(PageViewAnnotations, AnAttachmentWithoutAnAppearanceShowsItsIcon)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    CVqAVPageView& v = OpenView(AnnotPagePdf({{"<< /Type /Annot /Subtype /FileAttachment /Rect [80 80 100 100] "
                                               "/Name /PushPin /C [0 0 1] /Contents (hello.txt) /AP null "
                                               "/FS << /Type /Filespec /F (hello.txt) >> >>"}, {}}),
                                "attachment.pdf");
    Arrange(v, kAVLayoutSinglePage);
    const fs::path file = dir.path() / "attachment.pdf";
    const vqtest::RgbImage ours = Shown(v), theirs = Poppler(file), bare = Poppler(file, "-hide-annotations");
    ASSERT_EQ(ours.width, bare.width);
    ASSERT_EQ(ours.height, bare.height);
    // The Rect in pixels of the 200-point page at 72 dpi.
    const AVDevRect rect{80, 100, 100, 120};
    const auto changed = [&](const vqtest::RgbImage& image, bool inside) {
        int count = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                const unsigned char *p = image.At(x, y), *q = bare.At(x, y);
                if (in == inside && std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(changed(theirs, true), 20) << "poppler draws an icon there";
    EXPECT_GT(changed(ours, true), 20) << "ours draws the attachment icon there";
    EXPECT_EQ(changed(ours, false), 0);
    EXPECT_FALSE(doc->IsModified()) << "drawing writes nothing into the document";
}

TEST_F(PageViewAnnotations, ADrawingFromEntriesLeavesTheAnnotationAsItWas)
{
    CVqAVPageView& v = OpenView(AnnotPagePdf({{"<< /Type /Annot /Subtype /Circle /Rect [30 30 150 120] "
                                               "/C [1 0 0] /BS << /W 5 >> >>"}, {}}),
                                "plain.pdf");
    Arrange(v, kAVLayoutSinglePage);
    const vqtest::RgbImage ours = Shown(v);
    // The circle's left edge, half way up, is red.
    const unsigned char* edge = ours.At(32, 200 - 75);
    EXPECT_GT(edge[0], 200);
    EXPECT_LT(edge[1], 80);
    PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    const CosObj annot = VqPDPageGetAnnot(page, 0);
    EXPECT_FALSE(VqCosDictKnown(annot, VqASAtomFromString("AP"))) << "no appearance was written";
    VqPDPageRelease(page);
    EXPECT_FALSE(doc->IsModified());
}

}  // namespace
}  // namespace hosttest
