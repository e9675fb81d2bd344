// A sticky note whose only appearance is the icon the plug-in builds, saved
// by the core: the file passes qpdf's check, and poppler draws the note as
// our renderer draws the page and the note's appearance.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "plugins/V5Annots/AppearanceBuilders.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/AnnotPageImage.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"

using namespace plugintest;
using namespace vq::hft;

namespace {

int PixelsNear(const vqtest::RgbImage& image, int r, int g, int b)
{
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.At(x, y);
            count += std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
        }
    }
    return count;
}

}  // namespace

TEST(NoteIcon, SavedNoteDrawsTheSameInPopplerAndOurs)
{
    if (!vqtest::HavePdftoppm() || !vqtest::CommandSucceeds("qpdf --version"))
        GTEST_SKIP() << "poppler's pdftoppm and qpdf are test dependencies";
    RecordingHost::Get().Reset();
    auto& r = vqtest::RenderLibrary::Get();
    ASSERT_NE(r.handle, nullptr) << dlerror();
    ASSERT_EQ(r.init(), 1);

    std::string saved;
    {
        AnnotDoc doc({"/Subtype /Text /Rect [10 10 30 28] /C [0 0.6 1] /F 4 /AP << /N 50 0 R >>"}, "", "",
                     "0 0 40 40", {{50, "/Subtype /Form /BBox [0 0 1 1]", ""}});
        ASSERT_TRUE(v5annots::AnnotBuildIconAppearance(doc.Annot(0), Atom("N"), std::nullopt));
        saved = doc.Path("note.pdf");
        const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), saved.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc.pd, kPDSaveFull | kPDSaveCollectGarbage, path, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, path);

        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + saved + "'"));
        constexpr int kScale = 4;
        vqtest::RgbImage poppler;
        ASSERT_TRUE(vqtest::RenderPage(saved, 1, 72 * kScale, doc.Path("poppler"), &poppler));
        const vqtest::RgbImage ours = DrawPageWithAppearances(saved, kScale);
        ASSERT_EQ(ours.width, poppler.width);
        ASSERT_EQ(ours.height, poppler.height);

        // The balloon's light blue and the lines' blue are there in both...
        for (const vqtest::RgbImage* image : {&std::as_const(poppler), &ours}) {
            EXPECT_GT(PixelsNear(*image, 204, 235, 255), 1200) << "the light balloon";
            EXPECT_GT(PixelsNear(*image, 0, 153, 255), 800) << "the lines and outline";
        }
        // ...at the same places.
        const int differing = vqtest::DifferingPixels(ours, poppler);
        EXPECT_LT(differing, ours.width * ours.height / 100) << differing << " pixels differ";
    }
    r.exit();
    RecordingHost::Get().Release();
}
