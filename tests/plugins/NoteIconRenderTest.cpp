// A sticky note whose only appearance is the icon the plug-in builds, saved
// by the core: the file passes qpdf's check, and poppler draws the note as
// our renderer draws the page and the note's appearance.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "plugins/V5Annots/AppearanceBuilders.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/render/RenderLibrary.h"
#include "tests/support/RenderCompare.h"

using namespace plugintest;
using namespace vq::hft;

namespace {

bool Succeeds(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// Our drawing of the note: the page, then its N appearance mapped onto its
// rectangle, at `scale` pixels a unit.
vqtest::RgbImage DrawOurs(const std::string& file, int scale)
{
    auto& r = vqtest::RenderLibrary::Get();
    vqtest::RgbImage image;
    const PDDoc doc = vqtest::OpenPdfFile(file);
    EXPECT_NE(doc, nullptr);
    if (!doc)
        return image;
    const PDPage page = VqPDDocAcquirePage(doc, 0);
    const CosObj annot = VqPDPageGetAnnot(page, 0);
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    ASFixedRect box{};
    VqPDPageGetCropBox(page, &box);
    const int width = (box.right >> 16) * scale;
    const int height = (box.top >> 16) * scale;

    vqtest::Canvas canvas(width, height);
    const VFRDocument rdoc = r.loadDocument(VqPDDocGetCosDoc(doc));
    const VFRPage rpage = r.loadPageEx(rdoc, page);
    r.renderPage(canvas.cr(), rpage, 0, 0, width, height, 0, 0);
    const CosObj normal = VqCosDictGet(VqCosDictGet(annot, Atom("AP")), Atom("N"));
    const VFRForm form = r.loadForm(rdoc, &normal);
    // The appearance's BBox starts at the origin and has the rectangle's size.
    const float m[6] = {static_cast<float>(scale), 0, 0, static_cast<float>(-scale),
                        static_cast<float>((rect.left >> 16) * scale),
                        static_cast<float>(((box.top - rect.bottom) >> 16) * scale)};
    r.renderForm(canvas.cr(), form, m);
    r.closeForm(form);
    r.closePage(rpage);
    r.closeDocument(rdoc);
    VqPDPageRelease(page);
    VqPDDocClose(doc);

    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = canvas.Pixel(x, y);
            image.pixels.push_back(static_cast<unsigned char>(p >> 16));
            image.pixels.push_back(static_cast<unsigned char>(p >> 8));
            image.pixels.push_back(static_cast<unsigned char>(p));
        }
    }
    return image;
}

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
    if (!vqtest::HavePdftoppm() || !Succeeds("qpdf --version"))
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

        EXPECT_TRUE(Succeeds("qpdf --check '" + saved + "'"));
        constexpr int kScale = 4;
        vqtest::RgbImage poppler;
        ASSERT_TRUE(vqtest::RenderPage(saved, 1, 72 * kScale, doc.Path("poppler"), &poppler));
        const vqtest::RgbImage ours = DrawOurs(saved, kScale);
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
