// Annotations of every subtype the annotations plug-in handles, written by
// MuPDF at test time, in the program's page view with the plug-in loaded:
// the page with its annotations against poppler's drawing of it (kept as
// build-asan/screenshots/VeltoPDF-annots.png); carets, whose Rect or
// appearance BBox give their corners in either order, the same way
// (VeltoPDF-carets.png).

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

using MainProgramAnnots = ProgramFixture;

// Has mutool write the annotated PDF, opens it in the program at 40 pixels an inch, and compares
// the composed canvas pixel by pixel with pdftoppm's rendering of page 1 at the same resolution.
// Three checks go with the comparison: each subtype has a handler, the page is not cut off, and
// something is really drawn.
TEST_F(MainProgramAnnots, EverySubtypeIsDrawnFromItsAppearanceAsPopplerDrawsIt)
{
    if (!vqtest::HavePdftoppm() || std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm or mutool is not installed";
    const fs::path pdf = dir.path() / "annots.pdf";
    // The single quotes keep a path with blanks as one argument of the shell.
    const std::string make = "mutool run '" + (fs::path(VQ_TEST_FIXTURES) / "annots/all-subtypes.js").string() +
                             "' '" + pdf.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // In place before the program starts, so that the handlers looked up below can be there.
    vqtest::LinkOrCopy(fs::path(VQ_TEST_BIN_DIR) / "plug_ins/V5Annots.vpp", dir.path() / "plug_ins/V5Annots.vpp");

    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    // Asked first, so that a missing handler is reported by its subtype and not only as a pixel
    // difference.
    for (const char* subtype : {"Circle", "FileAttachment", "FreeText", "Highlight", "Ink", "Line", "Polygon",
                                "PolyLine", "Square", "StrikeOut", "Underline", "Text", "Stamp"})
        EXPECT_NE(run.app.Registries().GetAnnotHandlerByType(vq::hft::VqASAtomFromString(subtype)), nullptr) << subtype;

    CVqAVPageView& v = *doc->GetPageView();
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    // 40 pixels an inch, so the whole page shows in the window.
    constexpr int kDpi = 40;
    const double dpi = window->DpiX();
    // The zoom is relative to the window's own resolution: at 96 pixels an inch it is 40 / 96,
    // about 0.417, and a page 612 points wide comes out 340 pixels wide.
    v.ZoomTo(kAVFitNone, kDpi / dpi);
    guitest::Settle();
    window->Canvas()->Update();
    guitest::Settle();
    guitest::KeepScreenshot("VeltoPDF-annots");

    const wxImage shown = window->Canvas()->Compose();
    const PageViewPage& r = *v.Record(0);
    const AVDevPoint scroll = v.GetScrollPosition();
    vqtest::RgbImage theirs;
    ASSERT_TRUE(vqtest::RenderPage(pdf.string(), 1, kDpi, (dir.path() / "poppler").string(), &theirs));
    // The page's corner on the canvas, held at 0 when the page begins left of or above it.
    const int left = std::max(0, r.x - scroll.x), top = std::max(0, r.y - scroll.y);
    // The smallest of the room on the canvas, the page as laid out and poppler's image, so
    // rounding to different sizes does not lead to reads past an edge.
    const int width = std::min({shown.GetWidth() - left, r.cx, theirs.width});
    const int height = std::min({shown.GetHeight() - top, r.cy, theirs.height});
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);
    vqtest::RgbImage ours;
    ours.width = width;
    ours.height = height;
    // Copied while ours has its size but no pixels yet; the loop appends to both in the same row
    // order.
    vqtest::RgbImage part = ours;
    int inked = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char red = shown.GetRed(left + x, top + y), green = shown.GetGreen(left + x, top + y),
                                blue = shown.GetBlue(left + x, top + y);
            ours.pixels.insert(ours.pixels.end(), {red, green, blue});
            // One dark channel is enough: yellow (255, 255, 0) counts, a pale grey of 220 does
            // not.
            inked += red < 200 || green < 200 || blue < 200;
            // Back from the canvas to the page: with r.x 10 and scroll.x 30, left is 0 and x = 0
            // is the page's column 20.
            const int px = x + left - (r.x - scroll.x), py = y + top - (r.y - scroll.y);
            const unsigned char* p = theirs.At(px, py);
            part.pixels.insert(part.pixels.end(), {p[0], p[1], p[2]});
        }
    // The comparison covers only the common part, so a page cut off below would otherwise go
    // unnoticed; one row is left for rounding.
    EXPECT_GE(height, theirs.height - 1) << "the whole page shows";
    // Two blank pages would agree perfectly, hence a least amount of ink.
    EXPECT_GT(inked, 1500) << "the annotations show";
    const double share = static_cast<double>(vqtest::DifferingPixels(ours, part)) / (width * height);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
}

// All three carets should look alike: each is checked for enough blue inside its device rectangle,
// then compared there with poppler's drawing.
TEST_F(MainProgramAnnots, ACaretIsDrawnFromItsAppearanceWhicheverWayItsCornersRun)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is not installed";
    // Three carets with the same blue mark: one as most producers write it,
    // one whose Rect runs from its upper right corner to its lower left, one
    // whose appearance BBox does.
    const std::string mark = "0 0 1 rg 10 10 m 50 90 l 90 10 l f";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R] >>");
    b.Object(10, "<< /Type /Annot /Subtype /Caret /Rect [60 600 160 700] /C [0 0 1] /AP << /N 20 0 R >> >>");
    // The same kind of square as the first, 100 points a side, from 260 to 360 across and 600 to
    // 700 up, with its corners swapped.
    b.Object(11, "<< /Type /Annot /Subtype /Caret /Rect [360 700 260 600] /C [0 0 1] /AP << /N 20 0 R >> >>");
    b.Object(12, "<< /Type /Annot /Subtype /Caret /Rect [460 600 560 700] /C [0 0 1] /AP << /N 21 0 R >> >>");
    b.Stream(20, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]", mark);
    b.Stream(21, "/Type /XObject /Subtype /Form /BBox [100 100 0 0]", mark);
    b.Section("/Root 1 0 R");
    const fs::path pdf = dir.path() / "carets.pdf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // session opens it.
    std::ofstream(pdf, std::ios::binary) << b.Bytes();
    guitest::InstallPlugIns(dir.path(), {"V5Annots"});

    guitest::CommentSession s(dir.path(), pdf);
    ASSERT_TRUE(s.Ready());
    guitest::KeepScreenshot("VeltoPDF-carets");
    const PDPage page = vq::hft::VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    const char* const names[] = {"corners in order", "Rect from its upper right corner", "BBox from its upper right corner"};
    for (ASInt32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        // The index follows the page's Annots array (objects 10, 11, 12), which is also the order
        // of the names.
        const CosObj caret = vq::hft::VqPDPageGetAnnot(page, i);
        const AVDevRect d = s.DeviceRectOf(caret, 3);
        // The mark is drawn: blue pixels inside the rectangle.
        s.Repaint();
        const wxImage shown = s.Canvas()->Compose();
        const PageViewPage& r = *s.View().Record(0);
        const AVDevPoint scroll = s.View().GetScrollPosition();
        int blue = 0;
        for (int y = d.top; y < d.bottom; ++y)
            for (int x = d.left; x < d.right; ++x) {
                // The rectangle is relative to the page; the page's place and the scroll position
                // turn it into canvas pixels.
                const int sx = r.x - scroll.x + x, sy = r.y - scroll.y + y;
                // The bounds are tested before the pixel is read. Red must be low as well, since
                // white also has a high blue value.
                blue += sx < shown.GetWidth() && sy < shown.GetHeight() && shown.GetBlue(sx, sy) > 200 &&
                        shown.GetRed(sx, sy) < 60;
            }
        // The triangle covers 80 * 80 / 2 = 3200 square points, so at one pixel a point about half
        // of it must show.
        EXPECT_GT(blue, 1500) << "the caret's mark shows";
        const double share = s.DifferingShareInside(d, pdf, dir.path() / ("poppler" + std::to_string(i)), true);
        // A negative share would pass the upper limit alone.
        EXPECT_GE(share, 0);
        EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ from poppler's";
    }
    // Pairs with the acquire above; the loop uses only EXPECT checks, which do not return early,
    // so this line is reached when one fails.
    vq::hft::VqPDPageRelease(page);
}

}  // namespace
