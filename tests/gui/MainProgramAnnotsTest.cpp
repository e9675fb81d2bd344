// Annotations of every subtype the annotations plug-in handles, written by
// MuPDF at test time, in the program's page view with the plug-in loaded:
// the page with its annotations against poppler's drawing of it (kept as
// build-asan/screenshots/VeltoPDF-annots.png).

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

using MainProgramAnnots = ProgramFixture;

TEST_F(MainProgramAnnots, EverySubtypeIsDrawnFromItsAppearanceAsPopplerDrawsIt)
{
    if (!vqtest::HavePdftoppm() || std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm or mutool is not installed";
    const fs::path pdf = dir.path() / "annots.pdf";
    const std::string make = "mutool run '" + (fs::path(VQ_TEST_FIXTURES) / "annots/all-subtypes.js").string() +
                             "' '" + pdf.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    fs::copy_file(fs::path(VQ_TEST_BIN_DIR) / "plug_ins/V5Annots.vpp", dir.path() / "plug_ins/V5Annots.vpp");

    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    for (const char* subtype : {"Circle", "FileAttachment", "FreeText", "Highlight", "Ink", "Line", "Polygon",
                                "PolyLine", "Square", "StrikeOut", "Underline", "Text", "Stamp"})
        EXPECT_NE(run.app.Registries().GetAnnotHandlerByType(vq::hft::VqASAtomFromString(subtype)), nullptr) << subtype;

    CVqAVPageView& v = *doc->GetPageView();
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    // 40 pixels an inch, so the whole page shows in the window.
    constexpr int kDpi = 40;
    const double dpi = window->DpiX();
    v.ZoomTo(kAVFitNone, kDpi / dpi);
    guitest::Settle(30);
    window->Canvas()->Update();
    guitest::Settle(30);
    guitest::KeepScreenshot("VeltoPDF-annots");

    const wxImage shown = window->Canvas()->Compose();
    const PageViewPage& r = *v.Record(0);
    const AVDevPoint scroll = v.GetScrollPosition();
    vqtest::RgbImage theirs;
    ASSERT_TRUE(vqtest::RenderPage(pdf.string(), 1, kDpi, (dir.path() / "poppler").string(), &theirs));
    const int left = std::max(0, r.x - scroll.x), top = std::max(0, r.y - scroll.y);
    const int width = std::min({shown.GetWidth() - left, r.cx, theirs.width});
    const int height = std::min({shown.GetHeight() - top, r.cy, theirs.height});
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);
    vqtest::RgbImage ours;
    ours.width = width;
    ours.height = height;
    vqtest::RgbImage part = ours;
    int inked = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char red = shown.GetRed(left + x, top + y), green = shown.GetGreen(left + x, top + y),
                                blue = shown.GetBlue(left + x, top + y);
            ours.pixels.insert(ours.pixels.end(), {red, green, blue});
            inked += red < 200 || green < 200 || blue < 200;
            const int px = x + left - (r.x - scroll.x), py = y + top - (r.y - scroll.y);
            const unsigned char* p = theirs.At(px, py);
            part.pixels.insert(part.pixels.end(), {p[0], p[1], p[2]});
        }
    EXPECT_GE(height, theirs.height - 1) << "the whole page shows";
    EXPECT_GT(inked, 1500) << "the annotations show";
    const double share = static_cast<double>(vqtest::DifferingPixels(ours, part)) / (width * height);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
}

}  // namespace
