// The object tool's page object list, commit and undo steps on the real
// program's view, undo manager and core: the sample document's first image
// moved 100 points right and committed, the quick access toolbar's Undo
// and Redo acting on that group, and the saved files read by qpdf and
// poppler.

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/gui/ObjectToolInProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using guitest::ObjectToolSession;
using namespace vq::hft;

class MainProgramPageObjects : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        fs::copy_file(VQ_SAMPLE_PDF, original);
        fs::copy_file(VQ_SAMPLE_PDF, file);
    }
    static bool QpdfChecks(const fs::path& pdf, std::string* said)
    {
        *said = vqtest::CommandOutput("qpdf --check '" + pdf.string() + "' 2>&1; echo exit $?");
        return said->find("exit 0") != std::string::npos;
    }
    bool Render(const fs::path& pdf, vqtest::RgbImage* image)
    {
        return vqtest::RenderPage(pdf.string(), 1, 72, (dir.path() / "page").string(), image);
    }
    // Moves the first image of page 1 by 100 points to the right through
    // the list and commits it; its box before, in page space.
    static bool MoveFirstImage(ObjectToolSession& s, ASFixedRect* box)
    {
        if (!s.BuildList())
            return false;
        v5objtool::CVqPageObject* image = s.First(v5objtool::kImageObject);
        if (!image || !image->GetBox(box) || !image->Move(100 << 16, 0))
            return false;
        v5objtool::CommitPageContent("Drag Objects");
        // The content was rewritten: the tool lets its list go.
        v5objtool::ReleasePageObjectList();
        s.Repaint();
        return true;
    }

    fs::path original = dir.path() / "original.pdf";
    fs::path file = dir.path() / "sample.pdf";
};

TEST_F(MainProgramPageObjects, AnImageMovedThroughTheListUndoesRedoesAndSaves)
{
    ASFixedRect box{};
    {
        ObjectToolSession s(dir.path(), file);
        ASSERT_TRUE(s.ToolReady());
        const CosObj before = s.PageKey("Contents");
        ASSERT_TRUE(MoveFirstImage(s, &box));
        const CosObj after = s.PageKey("Contents");
        EXPECT_FALSE(VqCosObjEqual(before, after));
        EXPECT_TRUE(s.Doc()->IsModified());
        // The foot of the page in view, where the image now lies.
        s.View().ScrollToPoint(AVDevPoint{0, s.View().Record(0)->y + 450});
        s.Repaint();
        guitest::KeepScreenshot("VeltoPDF-object-moved");

        s.run.Send(guitest::kUndoCommand);
        s.Repaint();
        EXPECT_TRUE(VqCosObjEqual(s.PageKey("Contents"), before)) << "Undo puts the old contents back";
        s.run.Send(guitest::kRedoCommand);
        s.Repaint();
        EXPECT_TRUE(VqCosObjEqual(s.PageKey("Contents"), after)) << "Redo puts the new ones back";
        ASSERT_TRUE(s.Save());
    }
    std::string said;
    EXPECT_TRUE(QpdfChecks(file, &said)) << said;

    // poppler draws the image 100 pixels further right and nothing else
    // changed: the original's drawing with the image's square painted over
    // by the page's white and drawn again 100 pixels on (a pixel around it
    // too: poppler's edges of the image reach a row beyond its box).
    vqtest::RgbImage was, now;
    ASSERT_TRUE(Render(original, &was));
    ASSERT_TRUE(Render(file, &now));
    const int left = std::max(0, (box.left >> 16) - 1), right = (box.right >> 16) + 1;
    const int top = std::max(0, was.height - (box.top >> 16) - 1);
    const int bottom = std::min(was.height, was.height - (box.bottom >> 16) + 1);
    ASSERT_GT(right - left, 50);
    vqtest::RgbImage wanted = was;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right && x < was.width; ++x)
            std::fill_n(&wanted.pixels[(static_cast<std::size_t>(y) * was.width + x) * 3], 3, 255);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right && x + 100 < was.width; ++x)
            std::copy_n(was.At(x, y), 3, &wanted.pixels[(static_cast<std::size_t>(y) * was.width + x + 100) * 3]);
    EXPECT_EQ(vqtest::DifferingPixels(now, wanted), 0);
    EXPECT_GT(vqtest::DifferingPixels(now, was), 0);
}

TEST_F(MainProgramPageObjects, AnUndoneMoveSavesThePageAsItWas)
{
    {
        ObjectToolSession s(dir.path(), file);
        ASSERT_TRUE(s.ToolReady());
        ASFixedRect box{};
        ASSERT_TRUE(MoveFirstImage(s, &box));
        // A save empties the history: Undo comes before it.
        s.run.Send(guitest::kUndoCommand);
        s.Repaint();
        ASSERT_TRUE(s.Save());
    }
    std::string said;
    EXPECT_TRUE(QpdfChecks(file, &said)) << said;
    vqtest::RgbImage was, now;
    ASSERT_TRUE(Render(original, &was));
    ASSERT_TRUE(Render(file, &now));
    EXPECT_EQ(vqtest::DifferingPixels(now, was), 0);
}

}  // namespace
