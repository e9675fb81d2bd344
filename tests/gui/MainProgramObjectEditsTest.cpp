// The object tool's selections and edits on the real program's view, undo
// manager and core, driven with the display's own mouse: the sample's first
// image grown by its bottom-right handle, then a path cut and pasted twice
// through the frame's Edit commands; the saved file read by qpdf, pdfimages
// and poppler. A second run makes the same edits and undoes them all.

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/PathSelection.h"
#include "tests/gui/ObjectToolInProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using guitest::ObjectToolSession;
using namespace vq::hft;

// Until the object tool has its own tool, a click on the page goes to the
// image selection as the tool's click will: the handle under the press is
// dragged with the mouse and applied.
ASInt32 gLastHit = -1;
ASAtom EditsToolType() { return VqASAtomFromString("ObjectEditsTestTool"); }
ASAtom EditsToolGetType(AVTool) { return EditsToolType(); }
void EditsToolActivate(AVTool, ASBool) {}
void EditsToolDeactivate(AVTool) {}
ASBool EditsToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    v5objtool::CVqImageSelection* s = v5objtool::GetImageSelection(VqAVPageViewGetAVDoc(view));
    if (!s)
        return 0;
    gLastHit = s->HandleHitTest(x, y);
    if (gLastHit < v5objtool::kHitInside)
        return 0;
    if (gLastHit == v5objtool::kHitRotation)
        s->DragRotation(view);
    else
        s->DragHandle(view, gLastHit);
    s->ApplyTransform(view, gLastHit);
    return 1;
}
AVToolRec gEditsTool{};

class MainProgramObjectEdits : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        fs::copy_file(VQ_SAMPLE_PDF, original);
        fs::copy_file(VQ_SAMPLE_PDF, file);
    }
    bool Render(const fs::path& pdf, vqtest::RgbImage* image)
    {
        return vqtest::RenderPage(pdf.string(), 1, 72, (dir.path() / "page").string(), image);
    }

    // The first image grown by 50 pixels at its bottom-right handle, then
    // the small square at (40, 40) cut and pasted twice.
    static void MakeTheEdits(ObjectToolSession& s, bool screenshot)
    {
        ASSERT_TRUE(s.BuildList());
        v5objtool::CVqPageObject* image = s.First(v5objtool::kImageObject);
        ASSERT_NE(image, nullptr);
        ASFixedRect box{};
        ASSERT_TRUE(image->GetBox(&box));
        ASSERT_EQ(box.right >> 16, 530);
        ASSERT_EQ(box.bottom >> 16, 40);
        gEditsTool = AVToolRec{};
        gEditsTool.size = sizeof(AVToolRec);
        gEditsTool.GetType = &EditsToolGetType;
        gEditsTool.Activate = &EditsToolActivate;
        gEditsTool.Deactivate = &EditsToolDeactivate;
        gEditsTool.DoClick = reinterpret_cast<AVRecordProc>(&EditsToolClick);
        if (!VqAVAppGetToolByType(EditsToolType()))
            VqAVAppRegisterTool(&gEditsTool);
        VqAVDocSetActiveTool(s.Doc()->Handle(), &gEditsTool, 1);
        // The page's foot in view.
        s.View().ScrollToPoint(AVDevPoint{0, s.View().Record(0)->y + 450});
        s.Repaint();
        ASSERT_NE(v5objtool::SelectImage(s.Doc()->Handle(), 0, image), nullptr);
        s.Repaint();

        gLastHit = -1;
        s.Drag(528.5, 41.5, 578.5, -8.5);
        EXPECT_EQ(gLastHit, 4) << "the press lands on the bottom-right handle";
        s.Repaint();
        ASFixedMatrix m{};
        VqPDEElementGetMatrix(image->element, &m);
        EXPECT_EQ(m.a, 250 << 16);
        EXPECT_EQ(m.d, 250 << 16);
        EXPECT_EQ(m.h, 330 << 16) << "the top-left corner stays";
        EXPECT_EQ(m.v, -10 << 16);
        if (screenshot) {
            // The whole page in view: the image now reaches past its foot.
            const double dpi = s.Window()->DpiX();
            s.View().ZoomTo(kAVFitNone, 54.0 / dpi);
            s.Repaint();
            guitest::KeepScreenshot("V5ObjectTool-image-handles");
            s.View().ZoomTo(kAVFitNone, 72.0 / dpi);
            s.Repaint();
        }

        v5objtool::CVqPageObject* square = nullptr;
        for (auto& e : v5objtool::PageObjects().entries) {
            ASFixedRect b{};
            if (e->kind == v5objtool::kPathObject && e->GetBox(&b) && b.left == 40 << 16 && b.bottom == 40 << 16)
                square = e.get();
        }
        ASSERT_NE(square, nullptr);
        ASSERT_NE(v5objtool::SelectPath(s.Doc()->Handle(), 0, square), nullptr);
        s.Repaint();
        s.run.Send(CVqAVAppFrame::kCmdEditCut);
        s.Repaint();
        EXPECT_EQ(v5objtool::GetPathSelection(s.Doc()->Handle()), nullptr);
        s.run.Send(CVqAVAppFrame::kCmdEditPaste);
        s.run.Send(CVqAVAppFrame::kCmdEditPaste);
        s.Repaint();
        v5objtool::CVqObjectSelection* pasted = v5objtool::GetObjectSelection(s.Doc()->Handle());
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->GetSize(), 1);
    }

    fs::path original = dir.path() / "original.pdf";
    fs::path file = dir.path() / "sample.pdf";
};

TEST_F(MainProgramObjectEdits, AnImageGrownByItsHandleAndAPathCutAndPastedTwiceSaveAndUndo)
{
    {
        ObjectToolSession s(dir.path(), file);
        ASSERT_TRUE(s.ToolReady());
        MakeTheEdits(s, true);
        ASSERT_TRUE(s.Save());
    }
    const std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    // The image keeps its pixels and is drawn larger: fewer pixels an inch.
    std::istringstream images(vqtest::CommandOutput("pdfimages -list -f 1 -l 1 '" + file.string() + "' 2>&1"));
    std::string row;
    bool found = false;
    while (std::getline(images, row)) {
        std::istringstream fields(row);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object, generation, xppi;
        fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >>
            generation >> xppi;
        if (width == "256" && height == "256") {
            found = true;
            EXPECT_EQ(xppi, "74") << row;
        }
    }
    EXPECT_TRUE(found);

    // poppler: the image reaches 50 points further right, the cut square is
    // gone, its two copies sit 10 and 20 points right and down, and nothing
    // outside those places changed.
    vqtest::RgbImage was, now;
    ASSERT_TRUE(Render(original, &was));
    ASSERT_TRUE(Render(file, &now));
    const int height = was.height;  // one pixel a point
    auto changedPlace = [height](int x, int y) {
        const int px = x, py = height - y;  // the page point of pixel (x, y)
        const bool image = px >= 328 && px <= 582 && py >= -12 && py <= 242;
        const bool squares = px >= 38 && px <= 92 && py >= 18 && py <= 72;
        return image || squares;
    };
    int outside = 0;
    for (int y = 0; y < was.height; ++y)
        for (int x = 0; x < was.width; ++x)
            if (!changedPlace(x, y) && !std::equal(was.At(x, y), was.At(x, y) + 3, now.At(x, y)))
                ++outside;
    EXPECT_EQ(outside, 0);
    auto white = [](const vqtest::RgbImage& img, int x, int y) {
        const auto* p = img.At(x, img.height - y);
        return p[0] > 250 && p[1] > 250 && p[2] > 250;
    };
    EXPECT_FALSE(white(now, 560, 120)) << "the grown image";
    EXPECT_TRUE(white(was, 560, 120));
    EXPECT_TRUE(white(now, 45, 65)) << "the square was cut";
    EXPECT_FALSE(white(now, 55, 35)) << "the first copy";
    EXPECT_FALSE(white(now, 85, 25)) << "the second copy";
    EXPECT_TRUE(white(was, 85, 25));

    // A save emptied the history: the same edits again, each group undone.
    fs::copy_file(original, file, fs::copy_options::overwrite_existing);
    {
        ObjectToolSession s(dir.path(), file);
        ASSERT_TRUE(s.ToolReady());
        MakeTheEdits(s, false);
        for (int i = 0; i < 4; ++i) {
            s.run.Send(guitest::kUndoCommand);
            s.Repaint();
        }
        ASSERT_TRUE(s.Save());
    }
    const std::string again = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(again.find("exit 0"), std::string::npos) << again;
    ASSERT_TRUE(Render(file, &now));
    EXPECT_EQ(vqtest::DifferingPixels(now, was), 0);
}

}  // namespace
