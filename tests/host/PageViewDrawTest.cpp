// The page view's drawing services: form XObjects through the renderer and
// their matrices, appearance matrices, rectangles, outlines, dashes and
// handles on the window's picture, inversions as overlays, invalidation,
// machine ports, the text box and the services' handle checks.

#include <cmath>

#include "host/app/VqAVServices.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/RaisedCode.h"

namespace hosttest {
namespace {

using namespace vq::hft;

// Converts to 16.16 fixed point, cutting off any remainder rather than rounding. The values used
// here convert exactly: Fx(1) is 65536.
constexpr ASFixed Fx(double v) { return static_cast<ASFixed>(v * 65536.0); }
// Colours are 0xRRGGBB, the form in which the test window hands back its pixels.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Pages turned by 0, 90 and 270 degrees and five forms: a plain one, one
// without a Matrix, one without a BBox, one whose BBox is off its origin and
// one whose BBox is no whole number of units.
std::string FormsPdf()
{
    // The tests depend on the numbering: objects 3, 4 and 5 are page indexes 0, 1 and 2, and 6 to
    // 10 are the numbers passed to Form(). The streams are empty because the tests look at the
    // matrices that reach the fake renderer, not at painted content.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Rotate 90 >>");
    b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Rotate 270 >>");
    b.Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Matrix [1 0 0 1 0 0]", "");
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 200 100]", "");
    b.Stream(8, "/Type /XObject /Subtype /Form /Matrix [1 0 0 1 0 0]", "");
    b.Stream(9, "/Type /XObject /Subtype /Form /BBox [50 60 250 160]", "");
    b.Stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 100.3 50.7]", "");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Works in device points of the active page, so a test sets the page number before it draws or
// calls At() and PixelAt(). OpenForms() has to run first, since Form() reads from the document it
// opens.
class PageViewDrawTest : public PageViewTest {
protected:
    CVqAVPageView& OpenForms()
    {
        CVqAVPageView& v = OpenView(FormsPdf(), "forms.pdf");
        Arrange(v, kAVLayoutOneColumn);
        v.ScrollToPoint({0, 0});
        return v;
    }
    CosObj Form(ASUns32 number) { return VqCosDocGetObjByID(VqPDDocGetCosDoc(doc->GetPDDoc()), number); }
    // The window point of a device point of the active page.
    std::pair<int, int> At(CVqAVPageView& v, int x, int y)
    {
        // Records hold page positions in layout coordinates, so the scroll position comes off to
        // reach the window: a page at y 10, scrolled by 40, puts its device point 20 at window y
        // -10.
        const PageViewPage& r = *v.Record(v.GetPageNum());
        return {r.x + x - v.GetScrollPosition().x, r.y + y - v.GetScrollPosition().y};
    }
    std::uint32_t PixelAt(CVqAVPageView& v, int x, int y)
    {
        const auto [wx, wy] = At(v, x, y);
        return window.Pixel(wx, wy);
    }
};

// Checks the matrices the fake renderer records. Scale is the rectangle's size over the BBox's:
// 100 by 50 over 200 by 100 gives 0.5, and the fourth entry is negative because device y runs
// downward. A caller's matrix of 2 multiplies that to 1.
TEST_F(PageViewDrawTest, FormsFillTheirRectangleTurnedWithThePage)
{
    CVqAVPageView& v = OpenForms();
    struct Case {
        const char* name;
        ASInt32 page;
        AVDevRect rect;
        ASFixedMatrix caller;
        // On the page turned a quarter the form's width runs down the device: 200 units over 100
        // pixels give the second entry 0.5, and its height of 100 over 50 pixels gives the third.
        // Both are positive, so the form's origin lands at the top left of the rectangle instead
        // of the bottom left.
        std::vector<float> matrix;  // without the offset, which is the anchor corner
        std::pair<int, int> anchor;  // device point of the rectangle the form's origin goes to
    } const cases[] = {
        {"half scale at the bottom-left", 0, {10, 20, 110, 70}, {Fx(1), 0, 0, Fx(1), 0, 0}, {0.5f, 0, 0, -0.5f}, {10, 70}},
        {"the caller's matrix first", 0, {10, 20, 110, 70}, {Fx(2), 0, 0, Fx(2), 0, 0}, {1, 0, 0, -1}, {10, 70}},
        {"page turned a quarter", 1, {10, 20, 60, 120}, {Fx(1), 0, 0, Fx(1), 0, 0}, {0, 0.5f, 0.5f, 0}, {10, 20}},
    };
    FakeRenderer& r = FakeRenderer::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.SetPageNum(c.page);
        // Emptied for each row so that the size check counts this drawing alone. The renderer's
        // log is left to run on, which is why the load and close counts after the loop are 3.
        r.formMatrices.clear();
        v.DrawCosObjEx(Form(6), &c.rect, &c.caller);
        ASSERT_EQ(r.formMatrices.size(), 1u);
        const std::vector<float>& m = r.formMatrices[0];
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(m[i], c.matrix[i], 1e-4) << "entry " << i;
        // The offset is compared in window coordinates, so the anchor goes through At() with the
        // row's page already active.
        const auto [ax, ay] = At(v, c.anchor.first, c.anchor.second);
        EXPECT_NEAR(m[4], ax, 1e-3);
        EXPECT_NEAR(m[5], ay, 1e-3);
    }
    EXPECT_EQ(r.Count("loadForm"), 3);
    EXPECT_EQ(r.Count("closeForm"), 3);
    EXPECT_EQ(r.Count("loadDoc"), 1) << "forms of the document use the view's renderer document";
    EXPECT_EQ(window.acquired, window.released) << "drawn outside a paint into the window's picture";

    // Without a BBox nothing is drawn; without a Matrix the identity holds.
    v.SetPageNum(0);
    r.formMatrices.clear();
    const AVDevRect rect{0, 0, 100, 50};
    // The load count staying at 3 shows that a form without a BBox is turned away before the
    // renderer is asked to load it.
    v.DrawCosObj(Form(8), &rect);
    EXPECT_TRUE(r.formMatrices.empty());
    EXPECT_EQ(r.Count("loadForm"), 3);
    v.DrawCosObj(Form(7), &rect);
    ASSERT_EQ(r.formMatrices.size(), 1u);
    EXPECT_NEAR(r.formMatrices[0][0], 0.5f, 1e-4);

    // The BBox's lower-left corner, wherever it lies, goes to the anchor.
    r.formMatrices.clear();
    // This BBox starts at (50, 60) and is 200 by 100, so the scale is again 0.5. The corner moves
    // by 25 across and 30 up from the matrix offset, and adding that movement back has to give the
    // rectangle's bottom-left corner, (0, 50).
    v.DrawCosObj(Form(9), &rect);
    ASSERT_EQ(r.formMatrices.size(), 1u);
    const auto [ax, ay] = At(v, 0, 50);
    EXPECT_NEAR(r.formMatrices[0][4] + 0.5f * 50, ax, 1e-3);
    EXPECT_NEAR(r.formMatrices[0][5] - 0.5f * 60, ay, 1e-3);

    // A box of no whole size covers the rectangle exactly: a fraction of a
    // pixel past it would stay on the screen after the rectangle repaints.
    for (ASInt32 page : {0, 1}) {
        SCOPED_TRACE(page ? "page turned a quarter" : "upright page");
        v.SetPageNum(page);
        r.formMatrices.clear();
        // The box is 100 by 50 pixels. Rounding the BBox to 100 by 50 would give a scale of 1 and
        // cover 100.3 pixels, far outside the tolerance; the right scale is 100 / 100.3 across and
        // 50 / 50.7 down.
        const AVDevRect box{10, 20, 110, 70};
        v.DrawCosObj(Form(10), &box);
        ASSERT_EQ(r.formMatrices.size(), 1u);
        const std::vector<float>& m = r.formMatrices[0];
        // Across and down the rectangle: the box's width and height, upright
        // or turned (its width then runs down the device).
        const double across = page ? std::fabs(m[2]) * 50.7 : std::fabs(m[0]) * 100.3;
        // On the turned page the scales are 50 / 100.3 down and 100 / 50.7 across, so the two
        // directions differ and swapped entries would show.
        const double down = page ? std::fabs(m[1]) * 100.3 : std::fabs(m[3]) * 50.7;
        EXPECT_NEAR(across, box.right - box.left, 1e-3);
        EXPECT_NEAR(down, box.bottom - box.top, 1e-3);
    }
}

// Uses a form built in memory in a second document, for which the view has no renderer document
// open.
TEST_F(PageViewDrawTest, AFormOfAnotherDocumentIsLoadedAndClosedAroundItsDrawing)
{
    CVqAVPageView& v = OpenForms();
    PDDoc other = VqPDDocCreate();
    CosDoc cos = VqPDDocGetCosDoc(other);
    CosObj form = VqCosNewDict(cos, 1, 4);
    VqCosDictPut(form, VqASAtomFromString("BBox"), [&] {
        CosObj a = VqCosNewArray(cos, 0, 4);
        // Gives the BBox [0 0 100 100].
        for (int i = 0; i < 4; ++i)
            VqCosArrayInsert(a, i, VqCosNewInteger(cos, 0, i < 2 ? 0 : 100));
        return a;
    }());
    VqCosDictPut(form, VqASAtomFromString("Matrix"), [&] {
        CosObj a = VqCosNewArray(cos, 0, 6);
        const int m[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; ++i)
            VqCosArrayInsert(a, i, VqCosNewInteger(cos, 0, m[i]));
        return a;
    }());
    FakeRenderer& r = FakeRenderer::Get();
    // Cleared after the view has opened, so the exact sequence below holds only what this one
    // drawing does.
    r.log.clear();
    const AVDevRect rect{0, 0, 50, 50};
    v.DrawCosObj(form, &rect);
    // The order matters as much as the calls: the form is closed before the document it came from,
    // and both before the drawing returns.
    EXPECT_EQ(r.log, (std::vector<std::string>{"loadDoc", "loadForm", "closeForm", "closeDoc"}));
    ASSERT_EQ(r.formDocs.size(), 1u);
    EXPECT_EQ(r.formDocs[0], cos);
    // The test owns this document and closes it only after the drawing, when the renderer has
    // already let go of it.
    VqPDDocClose(other);
}

// The turn depends on the sum of page and view rotation, modulo 360: 270 + 180 is 450, which is
// 90, so the last row expects the same matrix as a page turned 90 in an upright view. Without 0x10
// in the flags the identity comes back even on a turned page.
TEST_F(PageViewDrawTest, AppearanceMatricesTurnWithThePageAndTheView)
{
    CVqAVPageView& v = OpenForms();
    struct Case {
        const char* name;
        ASInt32 page;
        ASInt32 view;
        ASInt32 flags;
        ASFixedMatrix expected;
    } const cases[] = {
        {"no flag", 1, 0, 0, {Fx(1), 0, 0, Fx(1), 0, 0}},
        {"upright page", 0, 0, 0x10, {Fx(1), 0, 0, Fx(1), 0, 0}},
        {"page turned 90", 1, 0, 0x10, {0, Fx(1), Fx(-1), 0, 0, 0}},
        {"page 270 in a view turned 180", 2, 180, 0x10, {0, Fx(1), Fx(-1), 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each row, so the rotation of the row before does not carry over. The matrix is
        // pure rotation; its offsets stay 0.
        v.SetRotation(c.view);
        v.SetPageNum(c.page);
        ASFixedMatrix m{};
        v.GetAppearanceMatrix(c.flags, Form(6), &m);
        EXPECT_EQ(m.a, c.expected.a);
        EXPECT_EQ(m.b, c.expected.b);
        EXPECT_EQ(m.c, c.expected.c);
        EXPECT_EQ(m.d, c.expected.d);
        EXPECT_EQ(m.h, 0);
        EXPECT_EQ(m.v, 0);
    }
    ASFixedMatrix m{};
    // The BBox is demanded even with no flag set, when the matrix would be the identity. This
    // check accepts any error code, while the null result below must raise one exact code.
    EXPECT_NE(vqtest::RaisedCode([&] { v.GetAppearanceMatrix(0, Form(8), &m); }), 0) << "no BBox";
    EXPECT_EQ(vqtest::RaisedCode([&] { v.GetAppearanceMatrix(0, Form(6), nullptr); }), 0x40060003);
}

TEST_F(PageViewDrawTest, RectanglesOutlinesDashesAndHandlesLandOnTheirPixels)
{
    CVqAVPageView& v = OpenForms();
    v.SetPageNum(0);
    // Probes come in pairs on either side of an edge, a black pixel and its white neighbour, so a
    // shape one pixel too large or too small fails.
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<Probe> probes;  // device points of page 0
    };
    // Along an edge starting at 10 this draws pixels 10 to 12, leaves 13 and 14, and draws again
    // from 15. The right edge starts afresh at its top, so 12 is drawn and 13 is not.
    const ASFixed dash[] = {Fx(3), Fx(2)};
    // Taken literally, these lengths would never move the walk along the edge. Counted as one
    // pixel each, they draw 10, leave 11 and draw 12.
    const ASFixed nothing[] = {0, 0};
    // Edges are inclusive: an outline from 10 to 20 never reaches 21. Width 3 takes 10 to 12 on
    // the left and 18 to 20 on the right. Handles also lie inside the rectangle: for a corner at
    // 40, pixel 46 is the last one drawn on the diagonal, and 47 is white.
    const Case cases[] = {
        {"a rectangle of nothing fills one pixel",
         [&] { const AVDevRect r{5, 5, 5, 5}; v.DrawRect(&r); },
         {{5, 5, kBlack}, {6, 5, kWhite}, {5, 6, kWhite}}},
        {"right and bottom edges included",
         [&] { const AVDevRect r{5, 5, 8, 9}; v.DrawRect(&r); },
         {{8, 9, kBlack}, {9, 9, kWhite}, {8, 10, kWhite}}},
        {"width 0 draws nothing",
         [&] { const AVDevRect r{10, 10, 20, 20}; v.DrawRectOutline(&r, 0, nullptr, 0); },
         {{10, 10, kWhite}, {20, 20, kWhite}}},
        {"width 1",
         [&] { const AVDevRect r{10, 10, 20, 20}; v.DrawRectOutline(&r, 1, nullptr, 0); },
         {{10, 10, kBlack}, {20, 20, kBlack}, {11, 15, kWhite}, {15, 15, kWhite}}},
        {"width 2 grows inward at the top and left",
         [&] { const AVDevRect r{10, 10, 20, 20}; v.DrawRectOutline(&r, 2, nullptr, 0); },
         {{11, 15, kBlack}, {12, 15, kWhite}, {19, 15, kBlack}, {21, 15, kWhite}}},
        {"width 3 inward on every side",
         [&] { const AVDevRect r{10, 10, 20, 20}; v.DrawRectOutline(&r, 3, nullptr, 0); },
         {{12, 15, kBlack}, {13, 15, kWhite}, {18, 15, kBlack}, {17, 15, kWhite}, {21, 15, kWhite}}},
        {"dashes 3 on, 2 off, each edge starting drawn",
         [&] { const AVDevRect r{10, 10, 30, 30}; v.DrawRectOutline(&r, 1, dash, 2); },
         {{10, 10, kBlack}, {12, 10, kBlack}, {13, 10, kWhite}, {14, 10, kWhite}, {15, 10, kBlack},
          {10, 30, kBlack}, {13, 30, kWhite}, {30, 12, kBlack}, {30, 13, kWhite}}},
        {"dashes of no length count as one pixel, so the walk ends",
         [&] { const AVDevRect r{10, 10, 30, 30}; v.DrawRectOutline(&r, 1, nothing, 2); },
         {{10, 10, kBlack}, {11, 10, kWhite}, {12, 10, kBlack}}},
        {"corner handles only",
         [&] { const AVDevRect r{40, 40, 80, 80}; v.DrawRectWithHandles(&r, false, true, nullptr, 0); },
         {{43, 43, kBlack}, {77, 77, kBlack}, {60, 43, kWhite}, {43, 60, kWhite}, {46, 46, kBlack}, {47, 47, kWhite}}},
        {"and the midpoints",
         [&] { const AVDevRect r{40, 40, 80, 80}; v.DrawRectWithHandles(&r, true, true, nullptr, 0); },
         {{60, 43, kBlack}, {43, 60, kBlack}, {77, 60, kBlack}, {60, 77, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts on a white picture; otherwise black pixels of an earlier row could
        // satisfy or spoil its probes.
        window.Fill(kWhite);
        c.draw();
        for (const Probe& p : c.probes)
            EXPECT_EQ(PixelAt(v, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    EXPECT_EQ(window.acquired, window.released);
}

TEST_F(PageViewDrawTest, InversionsToggleOverlaysAndTheNudgeMovesThePicture)
{
    CVqAVPageView& v = OpenForms();
    v.SetPageNum(0);
    const AVDevRect rect{10, 10, 20, 20};
    v.InvertRect(&rect);
    v.InvertRectOutline(&rect);
    // The quad is in page space, where y runs up: on a page 300 points high, 290 is device y 10
    // and 270 is device y 30. Its corners are stored top-left, top-right, bottom-left,
    // bottom-right.
    const ASFixedQuad quad{{Fx(10), Fx(290)}, {Fx(30), Fx(290)}, {Fx(10), Fx(270)}, {Fx(30), Fx(270)}};
    v.InvertQuad(&quad);
    ASSERT_EQ(window.overlays.Shapes().size(), 3u);
    const auto [wx, wy] = At(v, 10, 10);
    // Refers into the overlay list, so it is read before the second round of inversions takes the
    // shapes away.
    const vq::ui::OverlayShape& inverted = window.overlays.Shapes()[0];
    EXPECT_EQ(inverted.kind, vq::ui::OverlayKind::InvertedRegion);
    EXPECT_EQ(inverted.points, (std::vector<vq::ui::OverlayPoint>{{wx, wy}, {wx + 10, wy + 10}}));
    EXPECT_EQ(window.overlays.Shapes()[2].kind, vq::ui::OverlayKind::InvertedPolygon);
    // Joined in stored order, the corners would make a polygon that crosses itself; the last two
    // are therefore swapped.
    EXPECT_EQ(window.overlays.Shapes()[2].points,
              (std::vector<vq::ui::OverlayPoint>{{wx, wy}, {wx + 20, wy}, {wx + 20, wy + 20}, {wx, wy + 20}}))
        << "around the quad: first, second, fourth, third corner";
    // Inverting again takes each away, as XOR drawing would.
    v.InvertRect(&rect);
    // Removal needs the same rectangle or quad passed to the same method, as it is here.
    v.InvertRectOutline(&rect);
    v.InvertQuad(&quad);
    EXPECT_TRUE(window.overlays.Shapes().empty());

    // Pressed: the picture moves two pixels right and down, a black band left behind.
    window.Fill(kWhite);
    const AVDevRect dot{30, 30, 30, 30};
    // One black pixel at (30, 30), inside the button, serves as the mark whose movement is
    // checked.
    v.DrawRect(&dot);
    const AVDevRect button{20, 20, 40, 40};
    v.NudgeRectImage(&button, true);
    // The mark moves from 30 to 32, and its old place takes the white pixel from (28, 28). Columns
    // 20 and 21 have nothing to move into them and turn black.
    EXPECT_EQ(PixelAt(v, 32, 32), kBlack);
    EXPECT_EQ(PixelAt(v, 30, 30), kWhite);
    EXPECT_EQ(PixelAt(v, 21, 30), kBlack) << "the band at the left";
    EXPECT_EQ(PixelAt(v, 23, 30), kWhite);
    EXPECT_EQ(PixelAt(v, 19, 30), kWhite) << "outside the rectangle";
}

TEST_F(PageViewDrawTest, InvalidRectanglesWaitForTheFlushInLayoutCoordinates)
{
    CVqAVPageView& v = OpenForms();
    v.SetPageNum(1);
    const PageViewPage& r = *v.Record(1);
    const AVDevRect rect{1, 2, 3, 4};
    // Recorded while the view is scrolled to the top but flushed after a scroll of 30. Window
    // coordinates fixed at this point would be 30 pixels off by the time of the flush.
    v.InvalidateRect(&rect);
    v.ScrollToPoint({0, 30});
    // Selected again after the scroll, so the flush runs with page 1 active whatever the scroll
    // did to the page number.
    v.SetPageNum(1);
    // Drops whatever the scroll itself invalidated, leaving only the flush to be counted.
    window.invalidated.clear();
    v.FlushInvalidRects();
    ASSERT_EQ(window.invalidated.size(), 1u);
    const AVDevRect& w = window.invalidated[0];
    EXPECT_EQ(w.left, r.x + 1);
    EXPECT_EQ(w.top, r.y + 2 - 30);
    // Right and bottom grow by one pixel, 3 to 4 and 4 to 5, because the given rectangle includes
    // its edges while the window's does not.
    EXPECT_EQ(w.right, r.x + 4);
    EXPECT_EQ(w.bottom, r.y + 5 - 30);
    window.invalidated.clear();
    v.FlushInvalidRects();
    EXPECT_TRUE(window.invalidated.empty()) << "emptied";
}

TEST_F(PageViewDrawTest, AMachinePortReleasesWhatItAcquired)
{
    CVqAVPageView& v = OpenForms();
    AVMachinePort port = VqAVPageViewAcquireMachinePort(v.Handle());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->window, window.Handle());
    EXPECT_NE(port->deviceContext, nullptr);
    EXPECT_EQ(window.acquired, 1);
    VqAVPageViewReleaseMachinePort(v.Handle(), port);
    EXPECT_EQ(window.released, 1) << "the context fetched outside a paint goes with the port";

    // During a paint the port borrows the paint's context.
    static AVMachinePort painted = nullptr;
    // Static because the callback is a plain function pointer, which the unary plus makes from the
    // lambda, and so cannot capture locals.
    static void* paintContext = nullptr;
    auto proc = +[](AVPageView view, void*, void*) {
        painted = VqAVPageViewAcquireMachinePort(view);
        paintContext = painted->deviceContext;
        VqAVPageViewReleaseMachinePort(view, painted);
    };
    using Kind = CVqAVRegistries::ViewProcKind;
    app.Registries().RegisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(proc), nullptr);
    // The paint runs the callback synchronously, so the results can be read as soon as this
    // returns.
    window.RedrawNow();
    app.Registries().UnregisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(proc));
    EXPECT_NE(paintContext, nullptr);
    // Both counts are still those of the first port: the port taken during the paint neither
    // fetched a context nor released the one it borrowed.
    EXPECT_EQ(window.acquired, 1);
    EXPECT_EQ(window.released, 1);

    // A port the view never gave out is not freed.
    AVMachinePortRec stranger{};
    // The record lives on the stack, so freeing it would be an error in itself. It must be refused
    // with the same code as a null port.
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewReleaseMachinePort(v.Handle(), &stranger); }), 0x40060003);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewReleaseMachinePort(v.Handle(), nullptr); }), 0x40060003);
}

TEST_F(PageViewDrawTest, ServicesCheckTheViewAndOpenTheTextBoxInWindowCoordinates)
{
    CVqAVPageView& v = OpenForms();
    AVPageView handle = v.Handle();
    EXPECT_EQ(VqAVPageViewGetAVDoc(handle), doc->Handle());
    EXPECT_EQ(VqAVPageViewGetLayoutMode(handle), kAVLayoutOneColumn);
    EXPECT_EQ(VqAVPageViewGetZoom(handle), Fx(1));
    v.ScrollToPoint({0, 40});
    v.SetPageNum(0);
    // A null body is accepted and arrives at the window as an empty string.
    EXPECT_TRUE(VqAVPageViewOpenTextBox(handle, 10, 20, "Author", nullptr, 0));
    EXPECT_EQ(window.textBox.x, v.Record(0)->x + 10);
    // The box is placed in window coordinates, so the scroll of 40 comes off the page's position
    // plus 20.
    EXPECT_EQ(window.textBox.y, v.Record(0)->y + 20 - 40);
    EXPECT_EQ(window.textBox.title, "Author");
    EXPECT_EQ(window.textBox.body, "");
    VqAVPageViewHideTextBox(handle);
    EXPECT_EQ(window.textBox.title, "hidden");

    ASFixedPoint p{};
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewGetPageNum(nullptr); }), 0x40060003);
    // Checked while the view is still open, so the null result is the only possible cause of the
    // error.
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewDevicePointToPage(handle, 0, 0, nullptr); }), 0x40060003);
    app.DocTemplate().CloseAllDocuments();
    // Here the result pointer is valid, which leaves the handle of the closed view as the cause.
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewDevicePointToPage(handle, 0, 0, &p); }), 0x40060003)
        << "the view of a closed document is gone";
}

// The margin is 3 on each side and the gap between title and body is 5. With both texts the width
// is 120 + 6 = 126, the wider text deciding, and the height 3 + 16 + 5 + 32 + 3 = 59. A title 10
// wide would give 16, but the width does not go below 50. A body alone starts at 3 with no gap,
// and with no text at all the size is 0 by 0 in spite of the minimum.
TEST(PageViewTextBox, TheBoxIsLaidOutAroundItsTexts)
{
    struct Case {
        const char* name;
        AVDevSize title, body;
        AVDevSize size;
        AVDevRect bodyRect;
    } const cases[] = {
        {"both", {80, 16}, {120, 32}, {126, 59}, {3, 24, 123, 56}},
        {"a short title", {10, 16}, {}, {50, 22}, {}},
        {"a body alone", {}, {60, 16}, {66, 22}, {3, 3, 63, 19}},
        {"nothing", {}, {}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AVTextBoxLayout l = LayOutTextBox(c.title, c.body);
        EXPECT_EQ(l.size, c.size);
        EXPECT_EQ(l.body.left, c.bodyRect.left);
        EXPECT_EQ(l.body.top, c.bodyRect.top);
        EXPECT_EQ(l.body.right, c.bodyRect.right);
        EXPECT_EQ(l.body.bottom, c.bodyRect.bottom);
    }
}

}  // namespace
}  // namespace hosttest
