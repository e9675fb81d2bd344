// A line in the program's page view with the annotations plug-in loaded:
// the focus shows the vertex editor's outline as one overlay of the view,
// dragging the end vertex in the view's mouse loop writes the new L, the
// appearance and Rect follow, and the outline is shown once, at the new
// place (kept as build-asan/screenshots/VeltoPDF-vertex-editor.png).

#include <filesystem>
#include <fstream>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVServices.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

using MainProgramShapes = ProgramFixture;

// Copies the view's polyline overlays and leaves out shapes of other kinds. Because the result is
// a copy, it still holds what was shown at the time of the call after the canvas updates again, so
// the test calls it once before the drag and once after.
std::vector<vq::ui::OverlayShape> Outlines(CVqAVPageViewUi& window)
{
    std::vector<vq::ui::OverlayShape> lines;
    for (const vq::ui::OverlayShape& s : window.Canvas()->Overlays().Shapes())
        if (s.kind == vq::ui::OverlayKind::Polyline)
            lines.push_back(s);
    return lines;
}

// Cos fixed values are 16.16, so 65536 stands for 1.0. The index counts from 0: in /L [100 600 300
// 700], items 2 and 3 are the end vertex, 300 and 700.
double Number(CosObj array, ASInt32 i)
{
    return vq::hft::VqCosFixedValue(vq::hft::VqCosArrayGet(array, i)) / 65536.0;
}

TEST_F(MainProgramShapes, FocusedLineShowsItsVerticesAndItsEndIsDragged)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R] >>");
    // /Rect lies 10 points outside the line's ends on each side, so its right edge starts at 310.
    // The checks after the drag use that number as the bound both must pass.
    b.Object(10, "<< /Type /Annot /Subtype /Line /Rect [90 590 310 710] /L [100 600 300 700] /C [1 0 0] "
                 "/BS << /W 2 >> /F 4 /P 3 0 R >>");
    b.Section("/Root 1 0 R");
    const fs::path pdf = dir.path() / "line.pdf";
    std::ofstream(pdf, std::ios::binary) << b.Bytes();
    vqtest::LinkOrCopy(fs::path(VQ_TEST_BIN_DIR) / "plug_ins/V5Annots.vpp", dir.path() / "plug_ins/V5Annots.vpp");

    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    CVqAVPageView& v = *doc->GetPageView();
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    const AVPageView view = v.Handle();
    // The page is needed only to reach the annotation and is released at once; the Cos object is
    // used for the rest of the test.
    const PDPage page = vq::hft::VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    const CosObj line = vq::hft::VqPDPageGetAnnot(page, 0);
    vq::hft::VqPDPageRelease(page);

    ASSERT_TRUE(VqAVPageViewSetFocusAnnot(view, line, 0));
    guitest::Settle();
    window->Canvas()->Update();
    guitest::Settle();
    // The count must be asserted before the next line indexes the first outline.
    ASSERT_EQ(Outlines(*window).size(), 1u) << "the editor's outline";
    EXPECT_EQ(Outlines(*window)[0].points.size(), 2u);

    // The end vertex, pressed and dragged 30 pixels right and 20 down.
    const ASFixedPoint end{300 * ASFixedOne, 700 * ASFixedOne};
    ASInt32 x = 0, y = 0;
    // The vertex goes from page to device, then to window, then to screen coordinates. The event
    // below takes the device point, while the loop input takes the screen point.
    VqAVPageViewPointToDevice(view, &end, &x, &y);
    ASInt32 wx = 0, wy = 0;
    VqAVPageViewDevicePointToWindow(view, x, y, &wx, &wy);
    const wxPoint press = window->Canvas()->ClientToScreen(wxPoint(wx, wy));
    // The first callback adds one to step on each call and returns true five times, then false on
    // the sixth. The pointer stays at the press while step is below 2, then sits 30 right and 20
    // down.
    int step = 0;
    window->SetMouseLoopInput({[&] { return ++step < 6; }, [] { return false; },
                               [&] { return step < 2 ? press : press + wxPoint(30, 20); }, [] { return false; }});
    AVAnnotHandler handler = run.app.Registries().GetAnnotHandlerByType(vq::hft::VqASAtomFromString("Line"));
    ASSERT_NE(handler, nullptr);
    AVMouseEventRec event{sizeof(AVMouseEventRec), x, y, 0, 1, ASAtomNull, 0};
    // The handler is called directly, and the new L is read straight after it returns, so the
    // whole drag has to run inside this call.
    EXPECT_EQ(reinterpret_cast<AVAnnotHandlerClickProc>(handler->Click)(handler, line, view, &event), 1);
    // The callbacks hold step and press by reference, so they are taken out before those locals
    // end.
    window->SetMouseLoopInput({});

    const CosObj l = vq::hft::VqCosDictGet(line, vq::hft::VqASAtomFromString("L"));
    ASFixedPoint moved{};
    // The expected vertex is worked out by the view from the dragged device point, so the check
    // holds at whatever zoom the page opened with.
    VqAVPageViewDevicePointToPage(view, x + 30, y + 20, &moved);
    EXPECT_NEAR(Number(l, 2), moved.h / 65536.0, 0.01);
    EXPECT_NEAR(Number(l, 3), moved.v / 65536.0, 0.01);
    EXPECT_GT(Number(l, 2), 310);
    const CosObj rect = vq::hft::VqCosDictGet(line, vq::hft::VqASAtomFromString("Rect"));
    EXPECT_GT(Number(rect, 2), 310) << "the appearance and Rect followed";

    guitest::Settle();
    window->Canvas()->Update();
    guitest::Settle();
    guitest::KeepScreenshot("VeltoPDF-vertex-editor");
    const std::vector<vq::ui::OverlayShape> outlines = Outlines(*window);
    ASSERT_EQ(outlines.size(), 1u) << "one outline, at the new place";
    // points[1] is the end vertex, compared in window pixels with 2 to spare for rounding.
    EXPECT_NEAR(outlines[0].points[1].x, wx + 30, 2);
    EXPECT_NEAR(outlines[0].points[1].y, wy + 20, 2);
}

}  // namespace
