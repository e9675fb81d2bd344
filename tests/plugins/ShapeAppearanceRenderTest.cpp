// A page with a shape annotation of every subtype and style the appearance
// rebuild writes, saved by the core and reopened: the file passes qpdf's
// check, and poppler draws the page as our renderer draws the page and
// each annotation's appearance.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/V5Annots/ShapeAppearance.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/AnnotPageImage.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"

using namespace plugintest;
using namespace vq::hft;

namespace {

// Every subtype and style, one to a cell of a 400 by 300 page.
const std::vector<std::string> kShapes = {
    "/Subtype /Square /Rect [20 200 90 280] /C [0 0 1] /BS << /W 2 >>",
    "/Subtype /Square /Rect [120 200 190 280] /C [0 0 0] /IC [1 0.8 0.8] /BS << /S /S /W 1 /D [3 3] >>",
    "/Subtype /Square /Rect [220 200 290 280] /C [0 0.4 0] /IC [0 0.6 0] /RD [1 1 1 1] /BS << /W 2 >> /CA 0.5",
    "/Subtype /Circle /Rect [320 200 390 280] /C [1 0 0] /IC [1 1 0] /BS << /W 3 >>",
    "/Subtype /Square /Rect [30 110 80 170] /C [0 0 1] /BE << /S /C /I 1 >>",
    "/Subtype /Circle /Rect [130 110 180 170] /C [0.5 0 0.5] /BS << /W 2 >> /BE << /S /C /I 2 >>",
    "/Subtype /Line /Rect [0 0 1 1] /C [1 0 0] /IC [1 0 0] /BS << /W 2 >> /L [220 110 290 170] "
    "/LE [/Circle /ClosedArrow]",
    "/Subtype /Polygon /Rect [0 0 1 1] /C [0 0 0] /IC [0.6 0.8 1] /Vertices [320 110 390 110 355 170]",
    "/Subtype /Polygon /Rect [0 0 1 1] /C [0 0.5 0] /Vertices [30 30 80 30 55 80] /BE << /S /C /I 1 >>",
    "/Subtype /PolyLine /Rect [0 0 1 1] /C [0 0 1] /IC [1 1 0] /Vertices [120 20 150 80 190 20] "
    "/LE [/Square /OpenArrow]",
    "/Subtype /Ink /Rect [0 0 1 1] /C [0.8 0 0] /BS << /W 3 >> /InkList [[220 20 240 70 260 30 290 80] [225 75 285 25]]",
    "/Subtype /Polygon /Rect [0 0 1 1] /C [0 0 0] /BS << /W 2 /S /D /D [4 3 2 3] >> /Vertices [320 20 390 20 390 80 320 80]",
};

// A pixel counts when any channel is below 200, which leaves out white paper and the faintest
// edges. The pale fill 1 0.8 0.8 comes to 204 in two channels and is not counted, while 0.6 0.8 1
// counts through its red of 153.
int InkedPixels(const vqtest::RgbImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.At(x, y);
            count += p[0] < 200 || p[1] < 200 || p[2] < 200;
        }
    }
    return count;
}

}  // namespace

TEST(ShapeAppearanceFile, EveryStyleSavedReopensCleanAndDrawsAsInPoppler)
{
    if (!vqtest::HavePdftoppm() || !vqtest::CommandSucceeds("qpdf --version"))
        GTEST_SKIP() << "poppler's pdftoppm and qpdf are test dependencies";
    // The host is shared by the whole process, so it is cleared before use and released at the
    // end.
    RecordingHost::Get().Reset();
    auto& r = vqtest::RenderLibrary::Get();
    ASSERT_NE(r.handle, nullptr) << dlerror();
    ASSERT_EQ(r.init(), 1);
    {
        // The inner block closes the document before the renderer is shut down and the host
        // released.
        AnnotDoc doc(kShapes, "", "", "0 0 400 300");
        // Rows with the rectangle 0 0 1 1 hold their real place in their points, so they land in
        // their cells only if the rebuild sets the rectangle too.
        for (std::size_t i = 0; i < kShapes.size(); ++i)
            v5annots::AnnotRefreshShapeAppearance(doc.Annot(static_cast<ASInt32>(i)));
        const std::string saved = doc.Path("shapes.pdf");
        const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), saved.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc.pd, kPDSaveFull | kPDSaveCollectGarbage, path, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, path);

        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + saved + "'"));
        // With this variable set, a copy outlives the test for looking at by eye. A failed copy
        // doesn't fail the test.
        if (std::getenv("VQ_RENDER_KEEP"))
            vqtest::CommandSucceeds("cp '" + saved + "' \"${TMPDIR:-/tmp}/vq-shape-appearances.pdf\"");
        constexpr int kScale = 2;
        vqtest::RgbImage poppler;
        // At 72 dots per inch a point is a pixel, so a scale of 2 means 144 and the page of 400 by
        // 300 becomes 800 by 600, the size our renderer must give too.
        ASSERT_TRUE(vqtest::RenderPage(saved, 1, 72 * kScale, doc.Path("poppler"), &poppler));
        const vqtest::RgbImage ours = DrawPageWithAppearances(saved, kScale);
        // Equal sizes are required before the images are compared pixel by pixel.
        ASSERT_EQ(ours.width, poppler.width);
        ASSERT_EQ(ours.height, poppler.height);

        // Both drew the shapes, and at the same places.
        EXPECT_GT(InkedPixels(poppler), ours.width * ours.height / 10);
        // At least a tenth, here more than 48000 of 480000 pixels, must be inked in both images.
        // Without this, two blank pages would agree perfectly.
        EXPECT_GT(InkedPixels(ours), ours.width * ours.height / 10);
        const int differing = vqtest::DifferingPixels(ours, poppler);
        // Fewer than one pixel in a hundred, 4800 here, may differ, which leaves room for the two
        // renderers to smooth edges differently.
        EXPECT_LT(differing, ours.width * ours.height / 100) << differing << " pixels differ";
    }
    r.exit();
    RecordingHost::Get().Release();
}
