// The object tool's selections and edits on the real program's view, undo
// manager and core, driven with the display's own mouse through the tool a
// person picks (Edit Text and Images): the sample's first image grown by
// its bottom-right handle, then a path cut and pasted twice through the
// frame's Edit commands; the saved file read by qpdf, pdfimages and
// poppler. A second run makes the same edits and undoes them all. A table
// drags each kind of handle of a picture drawn on the page, one drawn
// through a form and one on a turned page: the matrix it leaves, one undo
// step that Undo and Redo take back and give again, no outline left
// behind, and the matrices a save keeps.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/uiaction.h>

#include "host/dialogs/CVqAVUndoManager.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/PathSelection.h"
#include "tests/gui/ObjectToolInProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"

// A namespace of its own: the suite shares a unity batch with others.
namespace objecteditsprogram {

namespace fs = std::filesystem;
using guitest::ObjectToolSession;
using namespace vq::hft;

constexpr int kEditTextAndImagesCommand = 33096;
constexpr unsigned kDragTimer = 4391;
constexpr const char* kImageSelection = "ImageSelectionServer";

// The screen point of a device point of the view's current page.
wxPoint ScreenOfDevice(ObjectToolSession& s, v5objtool::QuadPoint d)
{
    const PageViewPage& r = *s.View().Record(s.View().GetPageNum());
    const AVDevPoint scroll = s.View().GetScrollPosition();
    return s.Canvas()->ClientToScreen(wxPoint(r.x + d.x - scroll.x, r.y + d.y - scroll.y));
}

// The display's mouse pressed at one screen point, moved through the
// middle to the other and released (Shift held throughout when asked), a
// step every 60 ms from inside whatever modal loop the press started.
void DragOnScreen(ObjectToolSession& s, wxPoint from, wxPoint to, bool shift = false)
{
    const wxPoint middle((from.x + to.x) / 2, (from.y + to.y) / 2);
    wxUIActionSimulator person;
    person.MouseMove(from);
    guitest::Settle();
    if (shift)
        person.KeyDown(WXK_SHIFT);
    int ticks = 0;
    vq::ui::SetTimer(kDragTimer, 60, [&](unsigned) {
        ++ticks;
        if (ticks == 2)
            person.MouseMove(middle);
        else if (ticks == 4)
            person.MouseMove(to);
        else if (ticks == 6)
            person.MouseUp();
    });
    person.MouseDown();
    guitest::WaitWhile([&] { return ticks < 7 || s.Canvas()->HasCapture(); });
    vq::ui::KillTimer(kDragTimer);
    if (shift)
        person.KeyUp(WXK_SHIFT);
    s.Repaint();
}

// The view scrolled so that a point of its current page stands in the middle.
void CentreOn(ObjectToolSession& s, double x, double y)
{
    const ASFixedPoint p{static_cast<ASFixed>(x * 65536), static_cast<ASFixed>(y * 65536)};
    ASInt32 dx = 0, dy = 0;
    s.View().PagePointToDevice(&p, &dx, &dy);
    const PageViewPage& r = *s.View().Record(s.View().GetPageNum());
    const wxSize size = s.Canvas()->GetClientSize();
    s.View().ScrollToPoint(AVDevPoint{std::max(0, r.x + dx - size.x / 2), std::max(0, r.y + dy - size.y / 2)});
    s.Repaint();
}

// A double click of the display's mouse at a page point.
void DoubleClick(ObjectToolSession& s, double x, double y)
{
    wxUIActionSimulator person;
    person.MouseMove(s.ScreenOf(x, y));
    guitest::Settle();
    person.MouseDblClick();
    s.Repaint();
}

std::string SelectionType(ObjectToolSession& s)
{
    const ASAtom type = s.Doc()->GetSelectionType();
    return type == ASAtomNull ? "" : VqASAtomGetString(type);
}

// Outlines the view shows toggled (rubber bands), not drawn for one paint.
int ToggledOutlines(ObjectToolSession& s)
{
    int n = 0;
    for (const vq::ui::OverlayShape& shape : s.Canvas()->Overlays().Shapes())
        n += shape.kind == vq::ui::OverlayKind::Polyline && !shape.untilRepaint;
    return n;
}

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
        s.run.Send(kEditTextAndImagesCommand);
        ASSERT_EQ(s.ActiveTool(), "Object Selection");
        // The page's foot in view.
        s.View().ScrollToPoint(AVDevPoint{0, s.View().Record(0)->y + 450});
        s.Repaint();
        DoubleClick(s, 430, 140);
        ASSERT_EQ(SelectionType(s), kImageSelection) << "a double click on the image shows its handles";

        s.Drag(528.5, 41.5, 578.5, -8.5);
        EXPECT_EQ(ToggledOutlines(s), 0) << "the outline the drag showed is gone";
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
        ASFixedRect squareBox{};
        ASSERT_TRUE(square->GetBox(&squareBox));
        const double squareX = (squareBox.left + squareBox.right) / 131072.0;
        const double squareY = (squareBox.bottom + squareBox.top) / 131072.0;
        CentreOn(s, squareX, squareY);
        DoubleClick(s, squareX, squareY);
        ASSERT_NE(v5objtool::GetPathSelection(s.Doc()->Handle()), nullptr) << "a double click on the square";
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

// Three pages of one picture, 100 by 80 points with its corner at (200,
// 400): drawn on the page, drawn through a form, and on a page turned a
// quarter.
std::string PicturesPdf()
{
    std::string pixels;
    for (int i = 0; i < 16; ++i)
        pixels += i % 3 ? std::string("\x20\x60\xC0", 3) : std::string("\xC0\x40\x20", 3);
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
    b.Stream(3, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels);
    b.Stream(4, "/Type /XObject /Subtype /Form /BBox [0 0 100 80] /Resources << /XObject << /Im0 3 0 R >> >>",
             "q 100 0 0 80 0 0 cm /Im0 Do Q");
    const std::string resources = " /Resources << /XObject << /Im0 3 0 R /Fm0 4 0 R >> >>";
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 20 0 R" + resources + " >>");
    b.Object(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 21 0 R" + resources + " >>");
    b.Object(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 22 0 R" + resources +
                     " >>");
    b.Stream(20, "", "q 100 0 0 80 200 400 cm /Im0 Do Q");
    b.Stream(21, "", "q 1 0 0 1 200 400 cm /Fm0 Do Q");
    b.Stream(22, "", "q 100 0 0 80 200 400 cm /Im0 Do Q");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The matrix that draws the page's picture, through its form when it has
// one, as the core reads the page: [a b c d h v].
std::array<double, 6> PictureMatrix(PDDoc pd, ASInt32 pageNum)
{
    constexpr ASInt32 kImageElem = 3, kFormElem = 4;
    std::array<double, 6> out{};
    const PDPage page = VqPDDocAcquirePage(pd, pageNum);
    const PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
    auto of = [](PDEElement e) {
        ASFixedMatrix m{};
        VqPDEElementGetMatrix(e, &m);
        return std::array<double, 6>{m.a / 65536.0, m.b / 65536.0, m.c / 65536.0,
                                     m.d / 65536.0, m.h / 65536.0, m.v / 65536.0};
    };
    for (ASInt32 i = 0; i < VqPDEContentGetNumElems(content); ++i) {
        const PDEElement e = VqPDEContentGetElem(content, i);
        const ASInt32 type = VqPDEGetType(reinterpret_cast<PDEObject>(e));
        if (type == kImageElem) {
            out = of(e);
        } else if (type == kFormElem) {
            const PDEContent inner = VqPDEFormGetContent(reinterpret_cast<PDEForm>(e));
            const std::array<double, 6> f = of(e);
            for (ASInt32 j = 0; j < VqPDEContentGetNumElems(inner); ++j) {
                const PDEElement ie = VqPDEContentGetElem(inner, j);
                if (VqPDEGetType(reinterpret_cast<PDEObject>(ie)) != kImageElem)
                    continue;
                const std::array<double, 6> m = of(ie);
                // The picture's space to the form's, then the form's to the page's.
                out = {m[0] * f[0] + m[1] * f[2], m[0] * f[1] + m[1] * f[3], m[2] * f[0] + m[3] * f[2],
                       m[2] * f[1] + m[3] * f[3], m[4] * f[0] + m[5] * f[2] + f[4], m[4] * f[1] + m[5] * f[3] + f[5]};
            }
        }
    }
    VqPDPageReleasePDEContent(page, nullptr);
    VqPDPageRelease(page);
    return out;
}

std::string Text(const std::array<double, 6>& m)
{
    std::string t = "[";
    for (double v : m) {
        char n[32];
        std::snprintf(n, sizeof n, "%.2f", v);
        t += (t.size() > 1 ? " " : "") + std::string(n);
    }
    return t + "]";
}

// Entries a point apart count as equal: the outline the mouse drags is
// whole pixels, one a point here.
bool Near(const std::array<double, 6>& a, const std::array<double, 6>& b)
{
    for (std::size_t i = 0; i < 6; ++i)
        if (std::fabs(a[i] - b[i]) > 1.5)
            return false;
    return true;
}

TEST_F(MainProgramObjectEdits, EachHandleOfAPictureOnThePageInAFormAndOnATurnedPageIsOneUndoStep)
{
    const fs::path pictures = dir.path() / "pictures.pdf";
    {
        std::ofstream(pictures, std::ios::binary) << PicturesPdf();
    }
    const std::array<double, 6> upright{100, 0, 0, 80, 200, 400};
    // What the drags leave; the handle's place comes from the selection, the
    // pointer's way is in page points, so one matrix answers every page.
    const struct {
        const char* name;
        ASInt32 code;       // the handle (1: inside)
        double dx, dy;      // page points
        bool shift;
        std::array<double, 6> wanted;  // with Shift: only the proportions are checked
    } cases[] = {
        {"the corner at (1, 0) follows the pointer, the opposite corner stays", 4, 20, -10, false,
         {120, 0, 0, 90, 200, 390}},
        {"the same corner with Shift keeps the proportions", 4, 20, -10, true, {}},
        {"the edge at (1, 0.5) changes the width only", 5, 30, 7, false, {130, 0, 0, 80, 200, 400}},
        {"the turn handle turns a quarter about the centre", 10, 0, 0, false, {0, -100, 80, 0, 210, 490}},
        {"a press inside moves", 1, 40, -20, false, {100, 0, 0, 80, 240, 380}},
    };
    const char* const pages[] = {"a picture on the page", "a picture drawn through a form", "a turned page"};
    {
        ObjectToolSession s(dir.path(), pictures);
        ASSERT_TRUE(s.ToolReady());
        s.run.Send(kEditTextAndImagesCommand);
        ASSERT_EQ(s.ActiveTool(), "Object Selection");
        const PDDoc pd = s.Doc()->GetPDDoc();
        for (ASInt32 page = 0; page < 3; ++page) {
            s.View().GoTo(page);
            s.Repaint();
            ASSERT_EQ(s.View().GetPageNum(), page);
            CentreOn(s, 250, 440);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(pages[page]) + ": " + c.name);
                ASSERT_TRUE(Near(PictureMatrix(pd, page), upright)) << Text(PictureMatrix(pd, page));
                DoubleClick(s, 250, 440);
                ASSERT_EQ(SelectionType(s), kImageSelection) << "a double click on the picture shows its handles";
                v5objtool::CVqImageSelection* selection = v5objtool::GetImageSelection(s.Doc()->Handle());
                ASSERT_TRUE(selection->ComputeShapes(s.View().Handle()));
                v5objtool::QuadPoint press = selection->centre;
                if (c.code >= v5objtool::kHitFirstHandle) {
                    const AVDevRect h = v5objtool::QuadBounds(selection->handles[c.code - v5objtool::kHitFirstHandle]);
                    press = {(h.left + h.right) / 2, (h.top + h.bottom) / 2};
                }
                wxPoint to;
                if (c.code == v5objtool::kHitRotation) {
                    // A quarter turn clockwise on the screen, about the centre.
                    const v5objtool::QuadPoint o = selection->centre;
                    to = ScreenOfDevice(s, {o.x - (press.y - o.y), o.y + (press.x - o.x)});
                } else {
                    ASFixedPoint p{};
                    s.View().DevicePointToPage(press.x, press.y, &p);
                    to = s.ScreenOf(p.h / 65536.0 + c.dx, p.v / 65536.0 + c.dy);
                }
                const int groups = s.Doc()->GetUndoManager().GetUndoCount();
                DragOnScreen(s, ScreenOfDevice(s, press), to, c.shift);
                EXPECT_EQ(ToggledOutlines(s), 0) << "the outline the drag showed is gone";
                const std::array<double, 6> done = PictureMatrix(pd, page);
                if (c.shift) {
                    EXPECT_GT(done[0], 105) << Text(done);
                    EXPECT_NEAR(done[0] / done[3], 100.0 / 80.0, 0.03) << Text(done);
                    EXPECT_NEAR(done[5] + done[3], 480, 1.5) << "the top stays: " << Text(done);
                    EXPECT_NEAR(done[4], 200, 1.5) << "the left stays: " << Text(done);
                } else {
                    EXPECT_TRUE(Near(done, c.wanted)) << Text(done) << " against " << Text(c.wanted);
                }
                ASSERT_EQ(s.Doc()->GetUndoManager().GetUndoCount(), groups + 1) << "one undo step";
                EXPECT_EQ(s.Doc()->GetUndoManager().TopUndoGroup()->Title(), "Transform Image");
                s.run.Send(guitest::kUndoCommand);
                s.Repaint();
                EXPECT_TRUE(Near(PictureMatrix(pd, page), upright)) << "undone: " << Text(PictureMatrix(pd, page));
                s.run.Send(guitest::kRedoCommand);
                s.Repaint();
                EXPECT_TRUE(Near(PictureMatrix(pd, page), done)) << "redone: " << Text(PictureMatrix(pd, page));
                s.run.Send(guitest::kUndoCommand);
                s.Repaint();
            }
            // The first corner drag kept, for the save.
            DoubleClick(s, 250, 440);
            ASSERT_EQ(SelectionType(s), kImageSelection);
            v5objtool::CVqImageSelection* selection = v5objtool::GetImageSelection(s.Doc()->Handle());
            ASSERT_TRUE(selection->ComputeShapes(s.View().Handle()));
            const AVDevRect h = v5objtool::QuadBounds(selection->handles[2]);
            const v5objtool::QuadPoint press{(h.left + h.right) / 2, (h.top + h.bottom) / 2};
            ASFixedPoint p{};
            s.View().DevicePointToPage(press.x, press.y, &p);
            DragOnScreen(s, ScreenOfDevice(s, press), s.ScreenOf(p.h / 65536.0 + 20, p.v / 65536.0 - 10));
            if (page == 2)
                guitest::KeepScreenshot("V5ObjectTool-turned-page-picture");
        }
        ASSERT_TRUE(s.Save());
    }
    const std::string said = vqtest::CommandOutput("qpdf --check '" + pictures.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    ObjectToolSession s(dir.path(), pictures);
    ASSERT_TRUE(s.ToolReady());
    for (ASInt32 page = 0; page < 3; ++page) {
        SCOPED_TRACE(pages[page]);
        const std::array<double, 6> saved = PictureMatrix(s.Doc()->GetPDDoc(), page);
        EXPECT_TRUE(Near(saved, {120, 0, 0, 90, 200, 390})) << Text(saved);
    }
}

}  // namespace objecteditsprogram
