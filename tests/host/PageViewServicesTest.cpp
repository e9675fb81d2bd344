// The page view's services for plug-ins: view definitions of every fit type
// and their round trips through destinations, zoom with the centre kept,
// rotation, the focus notifications, window coordinates, invalidation of
// frames and handles; the view history across documents; and the small
// services (grab handles, view definition release, special file paths).

#include <cmath>

#include "host/app/VqAVServices.h"
#include "host/app/CVqAVSpecialFolders.h"
#include "host/viewer/PageViewTracking.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/RaisedCode.h"

namespace hosttest {
namespace {

using namespace vq::hft;

constexpr ASFixed Fx(double v) { return static_cast<ASFixed>(v * 65536.0); }
ASAtom Atom(const char* s) { return VqASAtomFromString(s); }

PageViewDef Def(const char* fit, ASInt32 page, ASFixed left = kPageViewDefUnset, ASFixed top = kPageViewDefUnset,
                ASFixed right = kPageViewDefUnset, ASFixed bottom = kPageViewDefUnset, ASFixed zoom = 0)
{
    PageViewDef d{};
    d.size = sizeof d;
    d.pageNum = page;
    d.fitType = Atom(fit);
    d.left = left;
    d.top = top;
    d.right = right;
    d.bottom = bottom;
    d.zoom = zoom;
    return d;
}

// The page view with the application's view history running, started as
// start-up starts it (before the application's own procedures, so the
// application has taken an activation when the history hears of it).
class PageViewServicesTest : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        app.RegisterOwnNotifications(false);
        app.History().Start();
        app.RegisterOwnNotifications(true);
        app.Notifications().Register(1015, this, reinterpret_cast<VqAVNotificationProc>(&OnChange), this);
        app.Notifications().Register(1028, this, reinterpret_cast<VqAVNotificationProc>(&OnFocus), this);
    }
    void TearDown() override
    {
        app.Notifications().Unregister(1015, this, reinterpret_cast<VqAVNotificationProc>(&OnChange), this);
        app.Notifications().Unregister(1028, this, reinterpret_cast<VqAVNotificationProc>(&OnFocus), this);
        PageViewTest::TearDown();
        app.History().Stop();
    }

    // A view opened and settled: painted, and its first history timer run.
    CVqAVPageView& Settled(const std::string& bytes, const std::string& name)
    {
        CVqAVPageView& v = OpenView(bytes, name);
        window.Fire(CVqAVPageView::kHistoryTimer);
        return v;
    }
    // Where a page point of page shows in the window.
    AVDevPoint WindowPointOf(CVqAVPageView& v, ASInt32 page, double h, double vv)
    {
        const ASInt32 previous = v.SetPageNum(page);
        const ASFixedPoint p{Fx(h), Fx(vv)};
        ASInt32 x = 0, y = 0, wx = 0, wy = 0;
        v.PagePointToDevice(&p, &x, &y);
        VqAVPageViewDevicePointToWindow(v.Handle(), x, y, &wx, &wy);
        v.SetPageNum(previous);
        return {wx, wy};
    }

    static void OnChange(AVPageView, ASUns16 flags, void* self)
    {
        static_cast<PageViewServicesTest*>(self)->changes.push_back(flags);
    }
    static void OnFocus(AVPageView, CosObj annot, ASInt32 lost, void* self)
    {
        static_cast<PageViewServicesTest*>(self)->focus.push_back(std::to_string(VqCosObjGetID(annot)) +
                                                                   (lost ? " lost" : " gained"));
    }

    std::vector<ASUns16> changes;
    std::vector<std::string> focus;
};

TEST_F(PageViewServicesTest, ViewDefinitionsOfEveryFitTypeMoveTheView)
{
    CVqAVPageView& v = Settled(UniformPdf(3, 400, 600), "fits.pdf");
    Arrange(v, kAVLayoutOneColumn, 2.0);

    // XYZ with zoom 0 keeps the zoom and the fit mode; unset corners show
    // the page's edge 5 pixels inside the window.
    PageViewDef d = Def("XYZ", 1);
    VqAVPageViewUseViewDef(v.Handle(), &d);
    EXPECT_EQ(v.GetZoom(), 2.0);
    EXPECT_EQ(v.GetFitMode(), kAVFitNone);
    EXPECT_EQ(v.GetPageNum(), 1);
    EXPECT_EQ(WindowPointOf(v, 1, 0, 600), (AVDevPoint{5, 5}));
    // With a zoom and a corner: that corner at the window's top-left.
    d = Def("XYZ", 1, Fx(10), Fx(500), kPageViewDefUnset, kPageViewDefUnset, Fx(1.5));
    VqAVPageViewUseViewDef(v.Handle(), &d);
    EXPECT_EQ(v.GetZoom(), 1.5);
    EXPECT_EQ(v.GetPageNum(), 1);
    EXPECT_EQ(WindowPointOf(v, 1, 10, 500), (AVDevPoint{0, 0}));

    // FitR at 200 %: a rectangle half the visible width and a third of its
    // height (146 by 66.5 points: 292 by 133 pixels) zooms by the smaller
    // ratio to 400 %, and its top-left corner comes to the window's.
    struct FitR {
        const char* name;
        ASFixedRect rect;
        double zoom;
    };
    const FitR fitRs[] = {
        {"half the width, a third of the height", {Fx(100), Fx(400), Fx(246), Fx(333.5)}, 4.0},
        {"a pixel", {Fx(100), Fx(400), Fx(100.5), Fx(399.5)}, 16.0},
        {"far larger than the page", {Fx(-9000), Fx(9000), Fx(9000), Fx(-9000)}, 0.125},
    };
    for (const FitR& c : fitRs) {
        SCOPED_TRACE(c.name);
        v.ZoomTo(kAVFitNone, 2.0);
        d = Def("FitR", 1, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        VqAVPageViewUseViewDef(v.Handle(), &d);
        EXPECT_NEAR(v.GetZoom(), c.zoom, 0.02);
        EXPECT_EQ(v.GetFitMode(), kAVFitNone);
        EXPECT_EQ(v.GetPageNum(), 1);
    }
    v.ZoomTo(kAVFitNone, 2.0);
    d = Def("FitR", 1, Fx(100), Fx(400), Fx(246), Fx(333.5));
    VqAVPageViewUseViewDef(v.Handle(), &d);
    EXPECT_EQ(WindowPointOf(v, 1, 100, 400), (AVDevPoint{0, 0}));

    // FitH: the fit mode is set before the page is gone to, and a page out
    // of range is swallowed; a set top comes to the window's top.
    v.ZoomTo(kAVFitNone, 1.0);
    v.GoTo(0);
    d = Def("FitH", 99, kPageViewDefUnset, Fx(300));
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewUseViewDef(v.Handle(), &d); }), 0);
    EXPECT_EQ(v.GetFitMode(), kAVFitWidth);
    EXPECT_EQ(v.CurrentPage(), 0);
    d = Def("FitBH", 1, kPageViewDefUnset, Fx(300));
    VqAVPageViewUseViewDef(v.Handle(), &d);
    EXPECT_EQ(WindowPointOf(v, 1, 0, 300).y, 0);
    EXPECT_EQ(v.GetPageNum(), 1);

    struct Fit {
        const char* fit;
        ASInt32 mode;
    };
    for (const Fit& c : {Fit{"Fit", kAVFitPage}, Fit{"FitB", kAVFitPage}, Fit{"FitV", kAVFitHeight},
                         Fit{"FitBV", kAVFitHeight}}) {
        SCOPED_TRACE(c.fit);
        v.ZoomTo(kAVFitNone, 1.0);
        d = Def(c.fit, 2, Fx(0), Fx(600), Fx(400), Fx(0));
        VqAVPageViewUseViewDef(v.Handle(), &d);
        EXPECT_EQ(v.GetFitMode(), c.mode);
        EXPECT_EQ(v.CurrentPage(), 2);
    }
    // A destination's unset corners take part as the values they hold.
    d = Def("FitV", 1);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewUseViewDef(v.Handle(), &d); }), 0);
    EXPECT_EQ(v.CurrentPage(), 1);

    // Other pages than the list holds raise from going there; the fit mode
    // set before stays.
    v.ZoomTo(kAVFitNone, 1.0);
    d = Def("Fit", 3);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewUseViewDef(v.Handle(), &d); }), kVqErrViewerBadRecord);
    EXPECT_EQ(v.GetFitMode(), kAVFitPage);

    // A fit type the view does not know changes nothing; a record of
    // another size, or none, is refused.
    v.ZoomTo(kAVFitNone, 1.0);
    const AVDevPoint at = v.GetScrollPosition();
    d = Def("Sideways", 2);
    VqAVPageViewUseViewDef(v.Handle(), &d);
    EXPECT_EQ(v.GetScrollPosition(), at);
    d = Def("Fit", 2);
    d.size = 36;
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewUseViewDef(v.Handle(), &d); }), kVqErrViewerBadRecord);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewUseViewDef(v.Handle(), nullptr); }), kVqErrViewerBadRecord);
    EXPECT_EQ(v.GetFitMode(), kAVFitNone);
}

TEST_F(PageViewServicesTest, AcquiredDefinitionsAndDestinationsBringTheViewBack)
{
    CVqAVPageView& v = Settled(UniformPdf(3, 400, 600), "trips.pdf");
    Arrange(v, kAVLayoutOneColumn, 1.5);
    v.GoTo(1);
    v.ScrollToPoint({v.GetScrollPosition().x + 40, v.GetScrollPosition().y + 120});
    const AVDevPoint at = v.GetScrollPosition();
    const ASInt32 page = v.CurrentPage();

    PageViewDef* def = VqAVPageViewAcquireViewDef(v.Handle(), Atom("XYZ"));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->size, static_cast<ASInt32>(sizeof(PageViewDef)));
    EXPECT_EQ(def->pageNum, page);
    EXPECT_EQ(def->zoom, Fx(1.5));
    EXPECT_EQ(def->right, kPageViewDefUnset);
    EXPECT_EQ(def->bottom, kPageViewDefUnset);
    EXPECT_NE(def->top, kPageViewDefUnset);

    // The corner is the current page's, whichever page was active.
    v.SetPageNum(page == 0 ? 1 : 0);
    PageViewDef* again = VqAVPageViewAcquireViewDef(v.Handle(), Atom("XYZ"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pageNum, page);
    EXPECT_EQ(again->left, def->left);
    EXPECT_EQ(again->top, def->top);
    VqAVViewDefRelease(again);

    v.ZoomTo(kAVFitWidth, 1.0);
    v.GoTo(2);
    VqAVPageViewUseViewDef(v.Handle(), def);
    EXPECT_EQ(v.GetZoom(), 1.5);
    EXPECT_EQ(v.CurrentPage(), page);
    EXPECT_NEAR(v.GetScrollPosition().x, at.x, 1);
    EXPECT_NEAR(v.GetScrollPosition().y, at.y, 1);
    VqAVViewDefRelease(def);

    // Acquired at the page's top-left edge: left and top stay unset.
    v.GoTo(0);
    def = VqAVPageViewAcquireViewDef(v.Handle(), Atom("FitH"));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->fitType, Atom("FitH"));
    EXPECT_EQ(def->left, kPageViewDefUnset);
    EXPECT_EQ(def->top, kPageViewDefUnset);
    VqAVViewDefRelease(def);

    // A destination of each fit type holds the active page, the visible
    // area and the zoom; used again, it shows that page.
    for (const char* fit : {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"}) {
        SCOPED_TRACE(fit);
        v.ZoomTo(kAVFitNone, 1.5);
        v.GoTo(1);
        CosObj dest{};
        ASSERT_EQ(vqtest::RaisedCode([&] { dest = VqAVPageViewToViewDest(v.Handle(), Atom(fit)); }), 0);
        ASSERT_TRUE(VqPDViewDestIsValid(dest));
        ASInt32 destPage = -1;
        ASAtom destFit = ASAtomNull;
        ASFixedRect rect{};
        ASFixed zoom = 0;
        VqPDViewDestGetAttr(dest, &destPage, &destFit, &rect, &zoom);
        EXPECT_EQ(destPage, 1);
        EXPECT_EQ(destFit, Atom(fit));
        v.GoTo(0);
        ASSERT_EQ(vqtest::RaisedCode([&] { VqAVPageViewUseDest(v.Handle(), dest, Fx(1.5)); }), 0);
        EXPECT_EQ(v.GetPageNum(), 1);
    }

    // What is not a destination changes nothing (the core may say why).
    v.GoTo(0);
    const AVDevPoint before = v.GetScrollPosition();
    for (const CosObj notOne : {VqCosNewInteger(VqPDDocGetCosDoc(doc->GetPDDoc()), false, 7),
                                VqCosNewName(VqPDDocGetCosDoc(doc->GetPDDoc()), false, Atom("Nowhere"))}) {
        vqtest::RaisedCode([&] { VqAVPageViewUseDest(v.Handle(), notOne, 0); });
        EXPECT_EQ(v.GetScrollPosition(), before);
        EXPECT_EQ(v.CurrentPage(), 0);
    }

    // Releasing: only a record with its size word, and nothing else.
    PageViewDef wrong = Def("XYZ", 0);
    wrong.size = 36;
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVViewDefRelease(&wrong); }), kVqErrViewerBadRecord);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVViewDefRelease(nullptr); }), kVqErrViewerBadRecord);
    PageViewDef own = Def("XYZ", 0);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVViewDefRelease(&own); }), kVqErrViewerBadRecord)
        << "a record the caller made itself is not the host's to free";
}

// A destination of the view (what a new bookmark takes) names the top-left
// point of the page in sight, never the grey gap beside or above the page,
// and leaves the zoom to the reader.
TEST_F(PageViewServicesTest, ViewDestinationTakesTheVisiblePagePointAndNoZoom)
{
    CVqAVPageView& v = Settled(UniformPdf(3, 400, 600), "dest.pdf");
    struct Row {
        const char* name;
        double zoom;
        AVDevPoint intoPage;  // the window's top-left in the page's pixels
        double left, top;
    };
    const Row rows[] = {
        {"page narrower than the window, the gap above it in sight", 1.0, {-92, -30}, 0, 600},
        {"window inside the page at 200 %", 2.0, {100, 300}, 50, 450},
        {"window left of the page, its top inside", 1.5, {-40, 150}, 0, 500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Arrange(v, kAVLayoutOneColumn, row.zoom);
        v.GoTo(1);
        const PageViewPage* r = v.Record(1);
        ASSERT_NE(r, nullptr);
        v.ScrollToPoint({r->x + row.intoPage.x, r->y + row.intoPage.y});
        ASSERT_EQ(v.GetPageNum(), 1);
        const CosObj dest = VqAVPageViewToViewDest(v.Handle(), Atom("XYZ"));
        ASSERT_EQ(VqCosObjGetType(dest), CosArray);
        ASSERT_EQ(VqCosArrayLength(dest), 5);
        EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(dest, 2)) / 65536.0, row.left, 0.6);
        EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(dest, 3)) / 65536.0, row.top, 0.6);
        EXPECT_EQ(VqCosObjGetType(VqCosArrayGet(dest, 4)), CosNull) << "the reader's zoom stays";
    }
}

TEST_F(PageViewServicesTest, ZoomKeepsTheCentreAndDoesNothingWhenNothingChanges)
{
    CVqAVPageView& v = Settled(UniformPdf(3, 400, 600), "zoom.pdf");
    Arrange(v, kAVLayoutOneColumn, 1.0);
    v.GoTo(1);
    v.ScrollToPoint({v.GetScrollPosition().x, v.GetScrollPosition().y + 100});
    const ASInt32 entries = app.History().Count();

    // The page point under the window's centre before and after.
    auto centre = [&] {
        const PageViewPage& r = *v.Record(1);
        const AVDevPoint s = v.GetScrollPosition();
        ASFixedPoint p{};
        v.SetPageNum(1);
        v.DevicePointToPage(s.x + 300 - r.x, s.y + 200 - r.y, &p);
        return p;
    };
    const ASFixedPoint was = centre();
    changes.clear();
    VqAVPageViewZoomTo(v.Handle(), kAVFitNone, Fx(2.0));
    const ASFixedPoint is = centre();
    EXPECT_EQ(v.GetZoom(), 2.0);
    EXPECT_NEAR(is.h / 65536.0, was.h / 65536.0, 1.0);
    EXPECT_NEAR(is.v / 65536.0, was.v / 65536.0, 1.0);
    EXPECT_NE(std::find(changes.begin(), changes.end(), kAVViewZoomChanged), changes.end());
    // The zoom's step, and before it the view it left: scrolled since the
    // page's step without a step of its own.
    EXPECT_EQ(app.History().Count(), entries + 2);

    changes.clear();
    const int infos = window.scrollInfos;
    VqAVPageViewZoomTo(v.Handle(), kAVFitNone, Fx(2.0));
    EXPECT_TRUE(changes.empty()) << "no relayout, no notification";
    EXPECT_EQ(window.scrollInfos, infos);
    EXPECT_EQ(app.History().Count(), entries + 2);

    // A fit mode the layout does not know, or a zoom of its own that is not
    // positive, is refused and changes nothing.
    for (const auto& [fit, zoom] : {std::pair{4, Fx(1.0)}, std::pair{-1, Fx(1.0)}, std::pair{0, Fx(0)},
                                    std::pair{0, Fx(-2.0)}}) {
        SCOPED_TRACE(std::to_string(fit) + " " + std::to_string(zoom));
        EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewZoomTo(v.Handle(), fit, zoom); }), kVqErrViewerBadRecord);
        EXPECT_EQ(v.GetZoom(), 2.0);
        EXPECT_EQ(v.GetFitMode(), kAVFitNone);
    }

    // Suspended, the view announces nothing, and resuming sends nothing late.
    VqAVPageViewSuspendNotifications(v.Handle());
    VqAVPageViewZoomTo(v.Handle(), kAVFitNone, Fx(3.0));
    VqAVPageViewResumeNotifications(v.Handle());
    EXPECT_TRUE(changes.empty());
}

TEST_F(PageViewServicesTest, RotationFoldsIntoQuarterTurnsAndLayoutAndPagesAreRecorded)
{
    CVqAVPageView& v = Settled(UniformPdf(3, 400, 600), "turns.pdf");
    Arrange(v, kAVLayoutOneColumn, 1.0);
    struct Case {
        const char* name;
        ASInt16 degrees;
        ASInt32 reads;
        bool recorded;
    };
    const Case cases[] = {
        {"450 is a quarter turn", 450, 90, true},
        {"-90 is three", -90, 270, true},
        {"300 counts its whole quarters", 300, 270, true},
        {"270 again records nothing", 270, 270, false},
        {"0 turns back", 0, 0, true},
        {"360 at 0 records without turning", 360, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ASInt32 entries = app.History().Count();
        VqAVPageViewSetRotation(v.Handle(), c.degrees);
        EXPECT_EQ(VqAVPageViewGetRotation(v.Handle()), c.reads);
        EXPECT_EQ(app.History().Count(), entries + (c.recorded ? 1 : 0));
        if (c.recorded) {
            EXPECT_EQ(app.History().Entry(app.History().Count() - 1)->reason, kViewHistoryRotation);
        }
    }

    // Layout mode and page changes are recorded only when something changed.
    ASInt32 entries = app.History().Count();
    VqAVPageViewSetLayoutMode(v.Handle(), kAVLayoutOneColumn);
    EXPECT_EQ(app.History().Count(), entries);
    VqAVPageViewSetLayoutMode(v.Handle(), kAVLayoutSinglePage);
    EXPECT_EQ(app.History().Count(), ++entries);
    EXPECT_EQ(app.History().Entry(entries - 1)->layoutMode, kAVLayoutSinglePage);
    VqAVPageViewGoTo(v.Handle(), 2);
    EXPECT_EQ(app.History().Count(), ++entries);
    EXPECT_EQ(app.History().Entry(entries - 1)->reason, kViewHistoryPage);
    EXPECT_EQ(app.History().Entry(entries - 1)->viewDef->pageNum, 2);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewGoTo(v.Handle(), 3); }), kVqErrViewerBadRecord);
    EXPECT_EQ(VqAVPageViewSetPageNum(v.Handle(), 0), 2);
    EXPECT_EQ(app.History().Count(), entries) << "setting the page without moving records nothing";

    // The rotation matrix of the active page turns with the view.
    VqAVPageViewSetRotation(v.Handle(), 90);
    ASFixedRect box{0, Fx(600), Fx(400), 0};
    ASFixedMatrix m{};
    ASSERT_TRUE(VqAVPageViewGetRotationMatrix(v.Handle(), &box, &m));
    EXPECT_EQ(m.b != 0 || m.c != 0, true);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewGetRotationMatrix(v.Handle(), nullptr, &m); }),
              kVqErrViewerBadRecord);
}

TEST_F(PageViewServicesTest, FocusChangesAreAnnouncedLostBeforeGained)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Annots [4 0 R 5 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>");
    b.Object(5, "<< /Type /Annot /Subtype /Square /Rect [60 60 90 90] >>");
    b.Section("/Root 1 0 R");
    CVqAVPageView& v = Settled(b.Bytes(), "focus.pdf");
    PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    const CosObj a = VqPDPageGetAnnot(page, 0), c = VqPDPageGetAnnot(page, 1);
    VqPDPageRelease(page);

    EXPECT_TRUE(VqAVPageViewSetFocusAnnot(v.Handle(), a, 0));
    EXPECT_TRUE(VqAVPageViewSetFocusAnnot(v.Handle(), c, 0));
    EXPECT_TRUE(VqAVPageViewSetFocusAnnot(v.Handle(), c, 0)) << "the same one again repeats both halves";
    EXPECT_FALSE(VqAVPageViewSetFocusAnnot(v.Handle(), VqCosNewNull(), 0));
    CosObj now{};
    ASSERT_TRUE(VqAVPageViewGetFocusAnnot(v.Handle(), &now));
    EXPECT_EQ(VqCosObjGetID(now), 5u) << "an annotation that is not one leaves the focus";
    EXPECT_TRUE(VqAVPageViewClearFocusAnnot(v.Handle()));
    EXPECT_EQ(focus, (std::vector<std::string>{"4 gained", "4 lost", "5 gained", "5 lost", "5 gained"}))
        << "clearing announces nothing";
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewGetFocusAnnot(v.Handle(), nullptr); }), kVqErrViewerBadRecord);
}

TEST_F(PageViewServicesTest, WindowCoordinatesRoundTripAndFramesAndHandlesAreInvalidated)
{
    CVqAVPageView& v = Settled(UniformPdf(3, 400, 600), "window.pdf");
    Arrange(v, kAVLayoutOneColumn, 1.0);
    v.GoTo(1);
    v.ScrollToPoint({v.GetScrollPosition().x + 7, v.GetScrollPosition().y + 33});
    v.SetPageNum(1);
    const PageViewPage& r = *v.Record(1);
    const AVDevPoint s = v.GetScrollPosition();

    ASInt32 wx = 0, wy = 0, dx = 0, dy = 0;
    VqAVPageViewDevicePointToWindow(v.Handle(), 10, 20, &wx, &wy);
    EXPECT_EQ(wx, 10 + r.x - s.x);
    EXPECT_EQ(wy, 20 + r.y - s.y);
    VqAVPageViewWindowPointToDevice(v.Handle(), wx, wy, &dx, &dy);
    EXPECT_EQ(dx, 10);
    EXPECT_EQ(dy, 20);
    AVDevRect rect{10, 20, 110, 220};
    VqAVPageViewDeviceRectToWindow(v.Handle(), &rect, &rect);  // in place
    EXPECT_EQ(rect.left, wx);
    EXPECT_EQ(rect.bottom, 220 + r.y - s.y);
    VqAVPageViewWindowRectToDevice(v.Handle(), &rect, &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 110);
    EXPECT_EQ(rect.bottom, 220);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewDevicePointToWindow(v.Handle(), 0, 0, nullptr, &wy); }),
              kVqErrViewerBadRecord);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewWindowRectToDevice(v.Handle(), nullptr, &rect); }),
              kVqErrViewerBadRecord);

    // Pending invalid rectangles are kept until the flush, which hands the
    // window each one a pixel wider and taller.
    auto pending = [&](auto call) {
        window.invalidated.clear();
        call();
        VqAVPageViewFlushInvalidRects(v.Handle());
        std::vector<AVDevRect> out;
        for (const AVDevRect& i : window.invalidated)
            out.push_back({i.left - r.x + s.x, i.top - r.y + s.y, i.right - 1 - r.x + s.x, i.bottom - 1 - r.y + s.y});
        return out;
    };
    auto contains = [](const std::vector<AVDevRect>& all, AVDevRect want) {
        return std::any_of(all.begin(), all.end(), [&](const AVDevRect& a) {
            return a.left == want.left && a.top == want.top && a.right == want.right && a.bottom == want.bottom;
        });
    };
    const AVDevRect frame{10, 20, 110, 220};
    const auto edges = pending([&] { VqAVPageViewInvalidateRectEdges(v.Handle(), &frame, 2); });
    for (AVDevRect want : {AVDevRect{10, 20, 12, 220}, AVDevRect{10, 20, 110, 22}, AVDevRect{108, 20, 110, 220},
                           AVDevRect{10, 218, 110, 220}})
        EXPECT_TRUE(contains(edges, want)) << want.left << "," << want.top << "," << want.right << "," << want.bottom;
    const auto corners = pending([&] { VqAVPageViewInvalidateRectHandles(v.Handle(), &frame, 1, false); });
    EXPECT_TRUE(contains(corners, {11, 21, 16, 26}));
    EXPECT_TRUE(contains(corners, {104, 214, 109, 219}));
    EXPECT_FALSE(contains(corners, {57, 21, 63, 26})) << "no middles without the flag";
    const auto middles = pending([&] { VqAVPageViewInvalidateRectHandles(v.Handle(), &frame, 1, true); });
    for (AVDevRect want : {AVDevRect{11, 117, 16, 123}, AVDevRect{104, 117, 109, 123}, AVDevRect{57, 21, 63, 26},
                           AVDevRect{57, 214, 63, 219}, AVDevRect{10, 20, 11, 220}})
        EXPECT_TRUE(contains(middles, want)) << want.left << "," << want.top << "," << want.right << "," << want.bottom;

    // The services that only check their view.
    EXPECT_EQ(VqAVPageViewCheckReturnZero(v.Handle()), 0);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewCheckOnly(nullptr); }), kVqErrViewerBadRecord);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewAnnotNoOp(v.Handle(), VqCosNewNull()); }), 0);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVPageViewSetColor(v.Handle(), nullptr); }), kVqErrViewerBadRecord);
}

// Two documents side by side: the history's rules as a user meets them.
TEST_F(PageViewServicesTest, TheHistoryGoesBackAcrossDocumentsAndReopensClosedOnes)
{
    ViewHistory& h = app.History();
    const fs::path aPath = Write("a.pdf", UniformPdf(4, 400, 600));
    doc = Open(aPath);
    ASSERT_NE(doc, nullptr);
    CVqAVPageView* a = doc->GetPageView();
    a->SetLayoutMode(kAVLayoutOneColumn);
    window.Fire(CVqAVPageView::kRepaintTimer);
    EXPECT_EQ(h.Count(), 0) << "the first view of a document is not recorded";
    window.Fire(CVqAVPageView::kHistoryTimer);
    const ASInt32 opened = h.Count();

    // Scrolls coalesce into one entry; a zoom then adds one.
    a->OnVScroll(CVqAVPageView::kPageDown);
    a->OnVScroll(CVqAVPageView::kPageDown);
    a->OnVScroll(CVqAVPageView::kPageDown);
    EXPECT_EQ(h.Count(), opened + 1);
    EXPECT_EQ(h.Entry(h.Count() - 1)->reason, kViewHistoryScroll);
    a->ZoomTo(kAVFitNone, 1.25);
    EXPECT_EQ(h.Count(), opened + 2);
    VqAVPageViewGoTo(a->Handle(), 2);
    const ASInt32 leftAt = a->CurrentPage();
    EXPECT_EQ(h.Count(), opened + 3);

    // Back, then a change: the entries ahead are dropped.
    h.GoBack();
    EXPECT_EQ(h.Current(), opened + 1);
    EXPECT_EQ(a->GetZoom(), 1.25);
    EXPECT_TRUE(h.CanGoForward());
    // The browser's keys move as the commands do.
    EXPECT_TRUE(a->OnKeyDown(kVKBrowserForward));
    EXPECT_EQ(a->CurrentPage(), leftAt);
    EXPECT_EQ(h.Current(), opened + 2);
    EXPECT_TRUE(a->OnKeyDown(kVKBrowserBack));
    EXPECT_EQ(h.Current(), opened + 1);
    a->ZoomTo(kAVFitNone, 2.0);
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_EQ(h.Count(), opened + 3);
    VqAVPageViewGoTo(a->Handle(), leftAt);

    // A second document: its activations are recorded once it was seen.
    FakePageWindow second;
    ui.onFrame = [&](CVqAVDoc& d) {
        second.view = d.GetPageView();
        d.GetPageView()->AttachWindow(&second);
    };
    CVqAVDoc* b = Open(Write("b.pdf", UniformPdf(2)));
    ASSERT_NE(b, nullptr);
    second.Fire(CVqAVPageView::kRepaintTimer);
    second.Fire(CVqAVPageView::kHistoryTimer);
    const ASInt32 withB = h.Count();
    ui.ActivateDocumentFrame(*doc);
    EXPECT_EQ(h.Count(), withB + 1);
    EXPECT_EQ(h.Entry(withB)->reason, kViewHistoryActivated);
    EXPECT_EQ(h.Entry(withB)->path, aPath.string());
    ui.ActivateDocumentFrame(*b);
    EXPECT_EQ(h.Count(), withB + 2);

    // Close a; going back reopens it by its path at the page it was left on.
    ui.onFrame = [this](CVqAVDoc& d) {
        window.view = d.GetPageView();
        d.GetPageView()->AttachWindow(&window);
    };
    app.DocTemplate().CloseDocument(*doc);
    doc = nullptr;
    ASSERT_TRUE(h.CanGoBack());
    const auto commands = app.AppFrame().Commands().Update(CVqAVAppFrame::kCmdPreviousView);
    EXPECT_TRUE(commands.enabled);
    EXPECT_TRUE(app.AppFrame().Commands().Execute(CVqAVAppFrame::kCmdPreviousView));
    CVqAVDoc* reopened = app.ActiveDocument();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetPathName(), aPath.string());
    EXPECT_EQ(reopened->GetPageView()->CurrentPage(), leftAt);
    EXPECT_EQ(reopened->GetPageView()->GetZoom(), 2.0);
    // Its first view after reopening is not recorded.
    const ASInt32 now = h.Count();
    window.Fire(CVqAVPageView::kHistoryTimer);
    EXPECT_EQ(h.Count(), now);
    // Forward goes to b, which is open: brought forward, not opened again.
    const std::size_t frames = ui.frames.size();
    EXPECT_TRUE(app.AppFrame().Commands().Update(CVqAVAppFrame::kCmdNextView).enabled);
    app.AppFrame().Commands().Execute(CVqAVAppFrame::kCmdNextView);
    EXPECT_EQ(app.ActiveDocument(), b);
    EXPECT_EQ(ui.frames.size(), frames);
    EXPECT_FALSE(app.AppFrame().Commands().Update(CVqAVAppFrame::kCmdNextView).enabled);

    // A file gone meanwhile cannot be opened: the history stays where it was.
    app.DocTemplate().CloseDocument(*reopened);
    fs::remove(aPath);
    const ASInt32 at = h.Current();
    ASSERT_TRUE(h.CanGoBack());
    h.GoBack();
    EXPECT_EQ(h.Current(), at);
    EXPECT_EQ(app.ActiveDocument(), b);
    EXPECT_TRUE(h.IsRecording());
    app.DocTemplate().CloseDocument(*b);  // before its window goes
}

// The opening view is not recorded as such, but the view the first jump
// leaves is: Back after following a link returns to the first page at its
// zoom. In the program the tab's window gets its size after the view's
// history timer ran, when the opening view could not be recorded; the test
// runs that order and the other.
TEST_F(PageViewServicesTest, BackAfterTheFirstJumpReturnsToWhereTheReaderWas)
{
    ViewHistory& h = app.History();
    struct Case {
        const char* name;
        bool sizedLate;  // the window has no size until the history's timer ran
    } const cases[] = {
        {"the window sized after the history's timer", true},
        {"the window sized from the start", false},
    };
    const AVDevSize full = window.size;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Write(std::string(c.sizedLate ? "late" : "early") + ".pdf", UniformPdf(12, 400, 600));
        window.Resize(c.sizedLate ? AVDevSize{0, 0} : full);
        doc = Open(path);
        ASSERT_NE(doc, nullptr);
        CVqAVPageView& v = *doc->GetPageView();
        window.Fire(CVqAVPageView::kHistoryTimer);
        if (c.sizedLate) {
            window.Resize(full);
            v.OnSize(full.cx, full.cy);
        }
        window.Fire(CVqAVPageView::kRepaintTimer);
        ASSERT_EQ(v.CurrentPage(), 0);
        const double zoom = v.GetZoom();
        auto back = [&] {
            EXPECT_TRUE(app.AppFrame().Commands().Update(CVqAVAppFrame::kCmdPreviousView).enabled);
            app.AppFrame().Commands().Execute(CVqAVAppFrame::kCmdPreviousView);
        };
        // Back stands at the document's first entry, never at one from
        // before it was opened (another case's file).
        auto atItsFirstEntry = [&] {
            if (h.Entry(h.Current())->path != path.string())
                return false;
            for (ASInt32 i = 0; i < h.Current(); ++i)
                if (h.Entry(i)->path == path.string())
                    return false;
            return true;
        };

        // A link to page 9, as the GoTo action uses its destination.
        PageViewDef link = Def("Fit", 8);
        VqAVPageViewUseViewDef(v.Handle(), &link);
        ASSERT_EQ(v.CurrentPage(), 8);
        back();
        EXPECT_EQ(v.CurrentPage(), 0);
        EXPECT_EQ(v.GetZoom(), zoom);
        EXPECT_TRUE(atItsFirstEntry());

        // Two bookmarks, to pages 4 and 10: Back twice reaches the first page.
        for (ASInt32 page : {3, 9}) {
            PageViewDef bookmark = Def("XYZ", page, 0, Fx(600));
            VqAVPageViewUseViewDef(v.Handle(), &bookmark);
        }
        ASSERT_EQ(v.CurrentPage(), 9);
        back();
        EXPECT_EQ(v.CurrentPage(), 3);
        back();
        EXPECT_EQ(v.CurrentPage(), 0);
        EXPECT_EQ(v.GetZoom(), zoom);
        EXPECT_TRUE(atItsFirstEntry());
        app.DocTemplate().CloseDocument(*doc);
        doc = nullptr;
    }
}

// A new window size refits the page without a step of the history: Back
// after the next jump returns to the view as it stood at the jump, with the
// zoom the new size gave, not to the view the last recorded step left.
TEST_F(PageViewServicesTest, BackAfterAResizeReturnsToTheViewAsItStoodAtTheJump)
{
    ViewHistory& h = app.History();
    struct Case {
        const char* name;
        ASInt32 fit;
        AVDevSize resized;
        bool stepFirst;  // a recorded step (a page turned and back) before the resize
    } const cases[] = {
        {"fit width, the window widened", kAVFitWidth, {900, 400}, false},
        {"fit width, widened after a step", kAVFitWidth, {900, 400}, true},
        {"fit page, the window made smaller", kAVFitPage, {300, 250}, true},
    };
    const AVDevSize first = window.size;
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Resize(first);
        CVqAVPageView& v = Settled(UniformPdf(12, 400, 600), "resized" + std::to_string(++file) + ".pdf");
        v.ZoomTo(c.fit, 1.0);
        if (c.stepFirst) {
            VqAVPageViewGoTo(v.Handle(), 1);
            VqAVPageViewGoTo(v.Handle(), 0);
        }
        window.Fire(CVqAVPageView::kRepaintTimer);
        const double opened = v.GetZoom();
        const ASInt32 entries = h.Count();
        window.Resize(c.resized);
        v.OnSize(c.resized.cx, c.resized.cy);
        window.Fire(CVqAVPageView::kRepaintTimer);
        const double resized = v.GetZoom();
        ASSERT_NE(resized, opened) << "the new size refits the page";
        EXPECT_EQ(h.Count(), entries) << "a new size is no step of its own";

        // A bookmark to page 7 that keeps the zoom.
        PageViewDef bookmark = Def("XYZ", 6, 0, Fx(600));
        VqAVPageViewUseViewDef(v.Handle(), &bookmark);
        ASSERT_EQ(v.CurrentPage(), 6);
        app.AppFrame().Commands().Execute(CVqAVAppFrame::kCmdPreviousView);
        EXPECT_EQ(v.CurrentPage(), 0);
        EXPECT_EQ(v.GetZoom(), resized);
        // Forward again, and Back once more: the same view.
        app.AppFrame().Commands().Execute(CVqAVAppFrame::kCmdNextView);
        EXPECT_EQ(v.CurrentPage(), 6);
        app.AppFrame().Commands().Execute(CVqAVAppFrame::kCmdPreviousView);
        EXPECT_EQ(v.GetZoom(), resized);
        app.DocTemplate().CloseDocument(*doc);
        doc = nullptr;
    }
}

// Save As gives the document another name, not another view history: Back
// after following a link stays in the saved document, and once it is closed
// Back opens the file it was saved as, never the one it was read from.
TEST_F(PageViewServicesTest, BackAfterSaveAsStaysInTheSavedDocument)
{
    ViewHistory& h = app.History();
    const fs::path original = Write("tm.pdf", UniformPdf(4, 400, 600));
    doc = Open(original);
    ASSERT_NE(doc, nullptr);
    CVqAVDoc* const opened = doc;
    window.Fire(CVqAVPageView::kRepaintTimer);
    window.Fire(CVqAVPageView::kHistoryTimer);
    ASSERT_EQ(doc->GetPageView()->CurrentPage(), 0);

    const fs::path saved = dir.path() / "links.pdf";
    ui.savePath = saved.string();
    ASSERT_TRUE(doc->DoSaveAs());
    ASSERT_EQ(doc->GetPathName(), saved.string());

    // A link to the third page, as the GoTo action uses its destination.
    PageViewDef link = Def("Fit", 2);
    VqAVPageViewUseViewDef(doc->GetPageView()->Handle(), &link);
    ASSERT_EQ(doc->GetPageView()->CurrentPage(), 2);
    ASSERT_TRUE(h.CanGoBack());

    const std::size_t frames = ui.frames.size();
    EXPECT_TRUE(app.AppFrame().Commands().Execute(CVqAVAppFrame::kCmdPreviousView));
    EXPECT_EQ(app.ActiveDocument(), opened) << "the same tab";
    EXPECT_EQ(ui.frames.size(), frames) << "no tab opened from the disk";
    EXPECT_EQ(opened->GetPathName(), saved.string());
    EXPECT_EQ(opened->GetPageView()->CurrentPage(), 0);

    // Closed, the document's entries lead to the file it was saved as.
    ASSERT_TRUE(h.CanGoForward());
    h.GoForward();
    ASSERT_EQ(opened->GetPageView()->CurrentPage(), 2);
    app.DocTemplate().CloseDocument(*opened);
    doc = nullptr;
    ASSERT_TRUE(h.CanGoBack());
    h.GoBack();
    CVqAVDoc* reopened = app.ActiveDocument();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetPathName(), saved.string());
    EXPECT_EQ(reopened->GetPageView()->CurrentPage(), 0);
    app.DocTemplate().CloseDocument(*reopened);
}

// Through the table, as a plug-in asks.
class GrabHandles : public HostTest {};

TEST_F(GrabHandles, TheFirstHandleUnderThePointDecides)
{
    struct Case {
        const char* name;
        AVDevRect rect;
        bool midpoints;
        ASInt32 x, y;
        ASInt16 code;
    };
    const AVDevRect r{100, 100, 200, 160};
    const Case cases[] = {
        {"bottom-left corner", r, false, 100, 159, 4},
        {"bottom-right corner", r, false, 199, 155, 3},
        {"top-left corner", r, false, 105, 100, 1},
        {"top-right corner", r, false, 194, 105, 2},
        {"top middle without the flag is inside", r, false, 150, 102, 0},
        {"top middle", r, true, 150, 102, 5},
        {"bottom middle", r, true, 147, 157, 7},
        {"right middle", r, true, 197, 130, 6},
        {"left middle", r, true, 101, 127, 8},
        {"on the right edge: not the corner, but inside the grown rectangle", r, false, 200, 155, 0},
        {"a pixel outside the left edge is inside", r, false, 99, 130, 0},
        {"two pixels outside is elsewhere", r, false, 98, 130, -1},
        {"a small rectangle answers its bottom-left corner everywhere", {10, 10, 14, 14}, true, 13, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VqAVRectGetGrabHandle(&c.rect, c.midpoints, c.x, c.y), c.code);
    }
}

class SpecialFilePaths : public HostTest {
protected:
    std::string Text(VqASFileSys fs, VqASPathName path)
    {
        char* text = VqASFileSysDisplayStringFromPath(fs, path);
        std::string out = text ? text : "";
        VqASMemFree(text);
        return out;
    }
};

TEST_F(SpecialFilePaths, TheNameIsAppendedToTheFolderOnce)
{
    VqASFileSys fs = nullptr;
    VqASPathName path = nullptr;
    ASSERT_EQ(VqAVAcquireSpecialFilePathName(kAVSCUser, 2, "prefs.txt", &fs, &path), kAVSEOkay);
    std::string folder;
    ASSERT_EQ(SpecialFolderPath(kAVSCUser, 2, folder), kAVSEOkay);
    EXPECT_EQ(Text(fs, path), folder + "prefs.txt") << "the folder ends with a slash: none is added";
    VqASFileSysReleasePath(fs, path);

    EXPECT_EQ(VqAVAcquireSpecialFilePathName(77, 2, "x", &fs, &path), kAVSEDoesntExist);
    EXPECT_EQ(VqAVAcquireSpecialFilePathName(kAVSCUser, 99, "x", &fs, &path), kAVSEDoesntExist);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVAcquireSpecialFilePathName(kAVSCUser, 2, "x", nullptr, &path); }),
              kVqErrBadParameter);

    // A name that would carry the path past the platform's limit is refused,
    // never passed on as the folder's path.
    path = reinterpret_cast<VqASPathName>(1);
    EXPECT_EQ(VqAVAcquireSpecialFilePathName(kAVSCUser, 2, std::string(5000, 'n').c_str(), &fs, &path), kAVSEError);
    EXPECT_EQ(path, nullptr);
}

}  // namespace
}  // namespace hosttest
