// The program started with "c" and a picture: the create-PDF plug-in
// converts it without a dialog and the program shows it; saved through
// Save As, the file is read back by qpdf and poppler.

#include <fstream>
#include <string>
#include <vector>

#include "host/app/CVqAVAppFrame.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;

class MainProgramCreatePDF : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5CreatePDF"});
    }
};

TEST_F(MainProgramCreatePDF, CommandLinePictureOpensAndSavesWithItsSource)
{
    if (!vqtest::CommandSucceeds("command -v convert") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdftoppm is missing";
    const fs::path png = dir.path() / "photo.png";
    ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 300x150 gradient:red-blue -units PixelsPerInch -density 150 '" +
                                        png.string() + "'"));

    guitest::ProgramRun run(dir.path(), {"c", png});
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.app.Documents().size(), 1u);
    ASSERT_NE(run.app.ActiveDocument(), nullptr);
    const PDDoc pd = run.app.ActiveDocument()->GetPDDoc();
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(pd), 1);
    guitest::Settle(300);
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("CreatePDF-converted")));

    const fs::path saved = dir.path() / "saved.pdf";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_TRUE(o.save);
        paths = {saved.string()};
        return true;
    });
    run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle(200);
    vq::ui::SetFileDialogHook(nullptr);
    ASSERT_TRUE(fs::exists(saved));
    const std::string q = "'" + saved.string() + "'";
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + q + " 2>&1; echo exit $?").find("exit 0"), std::string::npos);
    const std::string info = vqtest::CommandOutput("pdfinfo " + q);
    EXPECT_NE(info.find("144 x 72 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Velto PDF Professional\n"), std::string::npos) << info;
    const std::string images = vqtest::CommandOutput("pdfimages -list " + q);
    EXPECT_NE(images.find("   300   150 "), std::string::npos) << images;
    EXPECT_NE(vqtest::CommandOutput("pdfdetach -list " + q).find("photo.png"), std::string::npos);

    // What poppler draws at the picture's own resolution is the picture.
    vqtest::RgbImage page;
    ASSERT_TRUE(vqtest::RenderPage(saved.string(), 1, 150, (dir.path() / "page").string(), &page));
    ASSERT_TRUE(vqtest::CommandSucceeds("convert '" + png.string() + "' -depth 8 '" + (dir.path() / "photo.ppm").string() + "'"));
    std::ifstream in(dir.path() / "photo.ppm", std::ios::binary);
    vqtest::RgbImage picture;
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get();
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
    in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
    ASSERT_EQ(page.width, picture.width);
    ASSERT_EQ(page.height, picture.height);
    EXPECT_EQ(vqtest::DifferingPixels(page, picture), 0);
}

}  // namespace
