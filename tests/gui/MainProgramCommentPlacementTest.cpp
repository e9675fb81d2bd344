// Where comments stand, in the program's own windows against poppler's
// drawing: comments another program made (MuPDF, at test time) moved with
// the display's mouse look as before at their new place once saved, and a
// sticky note on a page turned by Rotate 90 stands where poppler draws it.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using namespace vq::hft;

// The part of image inside [x, x + width) × [y, y + height); black where it
// lies outside the image, so a shifted crop that left the page differs.
vqtest::RgbImage Crop(const vqtest::RgbImage& image, int x, int y, int width, int height)
{
    vqtest::RgbImage part;
    part.width = width;
    part.height = height;
    part.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (x + i >= 0 && y + j >= 0 && x + i < image.width && y + j < image.height)
                std::copy_n(image.At(x + i, y + j), 3, &part.pixels[(static_cast<std::size_t>(j) * width + i) * 3]);
    return part;
}

// The smallest box holding every pixel darker than near-white.
struct InkBox {
    bool found = false;
    int left = 0, top = 0, right = 0, bottom = 0;
};

InkBox InkBoxOf(const vqtest::RgbImage& image)
{
    InkBox box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.At(x, y);
            if (std::min({p[0], p[1], p[2]}) >= 230)
                continue;
            if (!box.found)
                box = InkBox{true, x, y, x + 1, y + 1};
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
}

using MainProgramCommentPlacement = guitest::CommentToolCheck;

TEST_F(MainProgramCommentPlacement, OtherProducersCommentsMovedLookAsBeforeAtTheirNewPlace)
{
    if (!vqtest::HavePdftoppm() || std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm or mutool is not installed";
    const std::string make = "mutool run '" + (fs::path(VQ_TEST_FIXTURES) / "annots/other-producers.js").string() +
                             "' '" + file.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    vqtest::RgbImage before;
    ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "before").string(), &before));

    // Each comment by a point it is taken at (page points), in the order
    // the file lists them, moved by the same offset.
    struct Row {
        const char* name;
        double x, y;
    };
    const Row rows[] = {
        {"FreeText in DA's blue, no fill", 150, 700},
        {"Square with a solid style beside a dash array", 62, 530},
        {"Circle filled and dashed", 420, 560},
        {"FreeText centred", 440, 700},
    };
    constexpr double kDx = 30, kDy = -40;
    ASFixedRect was[4]{};
    {
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
        ASSERT_EQ(VqPDPageGetNumAnnots(page), 4);
        for (ASInt32 i = 0; i < 4; ++i) {
            SCOPED_TRACE(rows[i].name);
            const CosObj annot = VqPDPageGetAnnot(page, i);
            VqPDAnnotGetRect(annot, &was[i]);
            s.Drag(rows[i].x, rows[i].y, rows[i].x + kDx, rows[i].y + kDy);
            ASFixedRect now{};
            VqPDAnnotGetRect(annot, &now);
            EXPECT_EQ(now.left - was[i].left, static_cast<ASFixed>(kDx * 65536)) << "moved by the drag";
            EXPECT_EQ(now.top - was[i].top, static_cast<ASFixed>(kDy * 65536));
            EXPECT_EQ(now.right - now.left, was[i].right - was[i].left) << "its size kept";
        }
        VqPDPageRelease(page);
        s.Repaint();
        guitest::KeepScreenshot("VeltoPDF-moved-comments");
        ASSERT_TRUE(s.Save());
    }
    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;

    vqtest::RgbImage after;
    ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "after").string(), &after));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        // The box and a margin around it, at the old place in the original
        // and at the new one in the saved file.
        constexpr int kMargin = 4;
        const int x = static_cast<int>(was[i].left / 65536) - kMargin;
        const int y = before.height - static_cast<int>(was[i].top / 65536) - kMargin;
        const int width = static_cast<int>((was[i].right - was[i].left) / 65536) + 2 * kMargin;
        const int height = static_cast<int>((was[i].top - was[i].bottom) / 65536) + 2 * kMargin;
        const vqtest::RgbImage old = Crop(before, x, y, width, height);
        const vqtest::RgbImage moved =
            Crop(after, x + static_cast<int>(kDx), y - static_cast<int>(kDy), width, height);
        EXPECT_EQ(vqtest::DifferingPixels(old, moved), 0) << "poppler draws it as before, where it was moved";
    }
}

TEST_F(MainProgramCommentPlacement, ANoteOnATurnedPageStandsWherePopplerDrawsIt)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is not installed";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Stream(4, "", "BT /F1 18 Tf 72 740 Td (A turned page) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Section("/Root 1 0 R");
    std::ofstream(file, std::ios::binary) << b.Bytes();

    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowReviewTab();
    ASSERT_TRUE(s.Choose("AVRibbon:Review:Comment", "AVRibbon:Review:Comment:Note"));
    s.Click(200, 300);
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    ASSERT_EQ(VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, 0)), VqASAtomFromString("Text"));
    const CosObj note = VqPDPageGetAnnot(page, 0);
    VqPDPageRelease(page);
    // The note's pop-up is closed, so only the icon shows there.
    VqPDAnnotSetOpen(note, 0);
    ASSERT_TRUE(s.Save());
    s.Repaint();
    guitest::KeepScreenshot("VeltoPDF-turned-note");
    // Wherever either drawing put the icon: its Rect on the turned page and
    // an icon's size around it. The icon's ink stands in the same box in
    // both, to a pixel (its orange counts as ink, white and near-white not).
    vqtest::RgbImage ours, theirs;
    const AVDevRect around = s.DeviceRectOf(note, 24);
    ASSERT_TRUE(s.ShownAndPoppler(around, file, dir.path() / "poppler", &ours, &theirs));
    const InkBox mine = InkBoxOf(ours), poppler = InkBoxOf(theirs);
    ASSERT_TRUE(poppler.found && mine.found);
    EXPECT_NEAR(mine.left, poppler.left, 1);
    EXPECT_NEAR(mine.top, poppler.top, 1);
    EXPECT_NEAR(mine.right, poppler.right, 1);
    EXPECT_NEAR(mine.bottom, poppler.bottom, 1);
}

}  // namespace
