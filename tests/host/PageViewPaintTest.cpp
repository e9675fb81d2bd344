// Painting the page view through a renderer that logs its calls: the page
// cache and what drops its entries, a page that fails to draw, failing
// drawing procedures and annotation handlers, the cache's bounds while
// scrolling a long document, and the view following real changes of the
// document's pages and saves.

#include <stdexcept>

#include "host/app/VqAVServices.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/RaisedCode.h"

namespace hosttest {
namespace {

using namespace vq::hft;

TEST_F(PageViewTest, APageIsLoadedOnceAndReusedAcrossZoomAndScroll)
{
    CVqAVPageView& v = OpenView(UniformPdf(3, 200, 300));
    Arrange(v, kAVLayoutOneColumn);
    FakeRenderer& r = FakeRenderer::Get();
    EXPECT_EQ(r.Count("load 0"), 1);
    // The log gives the page, the size in pixels and the number of quarter turns.
    EXPECT_EQ(r.Count("render 0 200x300 0"), 1);
    // With the view at the top, layout positions are also window positions, so the record can be
    // used to look up pixels.
    EXPECT_EQ(window.Pixel(v.Record(0)->x + 5, v.Record(0)->y + 5), 0x0000FF) << "the page as drawn";
    EXPECT_EQ(window.Pixel(2, 2), 0x646464) << "the ground around the pages";

    // Scrolling repaints from the cache.
    v.ScrollToPoint({0, 100});
    window.RedrawNow();
    // Page 0 reaches from 5 to 305 and is still partly in view at 100, so it was painted again,
    // but from its kept picture.
    EXPECT_EQ(r.Count("render 0 200x300"), 1);
    // A new zoom and a turn draw again from the same renderer page.
    v.ZoomTo(kAVFitNone, 2);
    // The zoom itself draws nothing; the new picture is made when the timer fires.
    window.Fire(CVqAVPageView::kRepaintTimer);
    v.SetRotation(90);
    window.Fire(CVqAVPageView::kRepaintTimer);
    EXPECT_EQ(r.Count("render 0 400x600 0"), 1);
    EXPECT_EQ(r.Count("render 0 600x400 1"), 1);
    EXPECT_EQ(r.Count("load 0"), 1);
    // Counts the closing of pages as well as of documents: pictures may be replaced, but the
    // loaded page behind them stays open.
    EXPECT_EQ(r.Count("close"), 0);
    // While the repaint timer is pending a paint changes nothing.
    v.RestartRepaintTimer();
    window.Fill(0xFF0000);
    // Paint reports that it drew nothing, and the red fill shows that not even the ground was
    // touched.
    EXPECT_FALSE(window.Paint());
    EXPECT_EQ(window.Pixel(2, 2), 0xFF0000);
}

// The repaint timer holds drawing back while sizes settle, but a view that
// shows nothing yet draws its pages at its first paint: a start waited for
// the timer through every layout of the frame before the page showed.
TEST_F(PageViewTest, AViewsFirstPaintDrawsItsPagesWhileLaterPaintsWaitForTheRepaintTimer)
{
    // Opened without OpenView, so that the view is met before its first paint and with the timer
    // still pending, as the assertion below makes sure.
    doc = Open(Write("first.pdf", UniformPdf(2, 200, 300)));
    ASSERT_NE(doc, nullptr);
    CVqAVPageView& v = *doc->GetPageView();
    window.Fill(0xFF0000);
    ASSERT_EQ(window.timers.count(CVqAVPageView::kRepaintTimer), 1u);
    // The timer has not fired, yet this paint goes through, because the view has nothing older to
    // leave on screen.
    EXPECT_TRUE(window.Paint());
    EXPECT_EQ(window.Pixel(v.Record(0)->x + 5, v.Record(0)->y + 5), 0x0000FF) << "the page at the first paint";

    v.ZoomTo(kAVFitNone, 2);
    window.Fill(0xFF0000);
    // Now there is an earlier picture to keep, so the same pending timer holds the paint back.
    EXPECT_FALSE(window.Paint()) << "a later paint waits for the timer";
    EXPECT_EQ(window.Pixel(2, 2), 0xFF0000);
    window.Fire(CVqAVPageView::kRepaintTimer);
    EXPECT_EQ(window.Pixel(2, 2), 0x646464);
}

// Each change drops the renderer page of page 0, so the next paint loads
// it again.
TEST_F(PageViewTest, ContentChangesPageChangesAndSavesDropCachedPages)
{
    struct Case {
        const char* name;
        std::function<void(CVqAVDoc&, PDPage)> change;
        bool painted;  // the window was painted by the change itself
    };
    const Case cases[] = {
        {"contents rewritten", [](CVqAVDoc&, PDPage page) { VqPDPageNotifyContentsDidChange(page); }, true},
        {"contents rewritten, no redraw", [](CVqAVDoc&, PDPage page) { VqPDPageNotifyContentsDidChangeEx(page, 0); },
         false},
        {"page turned", [](CVqAVDoc&, PDPage page) { VqPDPageSetRotate(page, 90); }, false},
        {"crop box changed",
         [](CVqAVDoc&, PDPage page) { VqPDPageSetCropBox(page, ASFixedRect{0, 200 << 16, 150 << 16, 0}); }, false},
        {"saved", [this](CVqAVDoc& d, PDPage) { ASSERT_TRUE(d.OnSaveDocument((dir.path() / "saved.pdf").string())); },
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh document under its own file name, so no change carries over to
        // the next.
        CVqAVPageView& v = OpenView(UniformPdf(2, 200, 300), "change" + std::to_string(n++) + ".pdf");
        Arrange(v, kAVLayoutOneColumn);
        FakeRenderer& r = FakeRenderer::Get();
        // Drops the calls made while opening, so the counts below belong to the change alone.
        r.log.clear();
        PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
        c.change(*doc, page);
        VqPDPageRelease(page);
        // The page is closed by the change itself, before a timer or a paint has had a chance to
        // run.
        EXPECT_EQ(r.Count("close 0"), 1);
        // True only if the change both redrew the window and loaded the page again; changes that
        // merely drop the page or wait for the timer must give false.
        EXPECT_EQ(window.redraws > 0 && r.Count("load 0") == 1, c.painted);
        // The timer and the redraw together bring up the changes that have not painted yet. For
        // those that have, they must not cause a second load.
        window.Fire(CVqAVPageView::kRepaintTimer);
        window.RedrawNow();
        EXPECT_EQ(r.Count("load 0"), 1) << "loaded again once";
        EXPECT_EQ(v.PageCount(), 2);
        app.DocTemplate().CloseAllDocuments();
        // The window outlives the documents, so its count has to be cleared by hand between cases.
        window.redraws = 0;
    }
}

TEST_F(PageViewTest, ASaveLetsGoOfThePagesBeforeTheFileIsReplaced)
{
    CVqAVPageView& v = OpenView(UniformPdf(3, 200, 300));
    Arrange(v, kAVLayoutOneColumn);
    FakeRenderer& r = FakeRenderer::Get();
    r.log.clear();
    // A full save to its own file puts a new Cos document under the pages.
    ASSERT_TRUE(doc->OnSaveDocument(doc->GetPathName()));
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.Count("closeDoc"), 1);
    EXPECT_EQ(r.Count("loadDoc"), 1);
    // The order is the point here: the renderer must let go of the old document before it opens
    // the new one. Both were counted just before, so the searches find them.
    EXPECT_LT(std::find(r.log.begin(), r.log.end(), "closeDoc"), std::find(r.log.begin(), r.log.end(), "loadDoc"));
    EXPECT_EQ(r.openDocs, 1);
    ASSERT_EQ(v.PageCount(), 3) << "each page listed once";
    for (ASInt32 i = 0; i < 3; ++i) {
        // The document object stays the same through the save, while the Cos document below it is
        // a new one.
        EXPECT_EQ(VqPDPageGetDoc(v.Record(i)->page), doc->GetPDDoc());
        EXPECT_EQ(VqPDPageGetNumber(v.Record(i)->page), i);
    }
    // The test's renderer hands out the Cos document's own handle as its document, which is why
    // the two can be compared.
    EXPECT_EQ(v.RenderDocument(), reinterpret_cast<VFRDocument>(VqPDDocGetCosDoc(doc->GetPDDoc())))
        << "the renderer document of the new Cos document";
    window.RedrawNow();
    EXPECT_GE(r.Count("render 0"), 1);
}

TEST_F(PageViewTest, TheViewFollowsPagesDeletedMovedAndInserted)
{
    // Page i is 100 + 10 i points wide, so each record shows which page it holds.
    std::vector<PageSpec> specs;
    for (int i = 0; i < 5; ++i)
        specs.push_back({100.0 + 10 * i, 300, ""});
    CVqAVPageView& v = OpenView(PagesPdf(specs));
    Arrange(v, kAVLayoutOneColumn);
    PDDoc pd = doc->GetPDDoc();
    auto widths = [&] {
        std::vector<int> w;
        for (ASInt32 i = 0; i < v.PageCount(); ++i)
            w.push_back(static_cast<int>(v.Record(i)->widthPts));
        return w;
    };
    // Puts the view on the last page, whose index no longer exists once two pages are gone.
    v.GoToPage(4);
    // Both ends are included: pages 1 and 2 go, and the widths 100, 130 and 140 remain.
    VqPDDocDeletePages(pd, 1, 2, nullptr, nullptr);
    EXPECT_EQ(widths(), (std::vector<int>{100, 130, 140}));
    EXPECT_EQ(v.CurrentPage(), 2) << "the current page went past the end: the last one";
    // The first number says after which page to insert, the second which page to move. -2 stands
    // for the last page and -1 for the place before the first.
    VqPDDocMovePage(pd, -2, 0);
    EXPECT_EQ(widths(), (std::vector<int>{130, 140, 100})) << "moved after the last page";
    VqPDDocMovePage(pd, -1, 1);
    EXPECT_EQ(widths(), (std::vector<int>{140, 130, 100})) << "moved before the first page";
    PDPage made = VqPDDocCreatePage(pd, -1, ASFixedRect{0, 300 << 16, 90 << 16, 0});
    // The caller holds a reference to the page it created and gives it back; the view's record
    // must go on working without it.
    VqPDPageRelease(made);
    EXPECT_EQ(widths(), (std::vector<int>{90, 140, 130, 100}));
    made = VqPDDocCreatePage(pd, -2, ASFixedRect{0, 300 << 16, 80 << 16, 0});
    VqPDPageRelease(made);
    EXPECT_EQ(widths(), (std::vector<int>{90, 140, 130, 100, 80}));
    // Widths show the order of the records; this shows that the pages they hold also know their
    // new numbers.
    for (ASInt32 i = 0; i < v.PageCount(); ++i)
        EXPECT_EQ(VqPDPageGetNumber(v.Record(i)->page), i);
}

TEST_F(PageViewTest, AFailedPageChangeRebuildsTheList)
{
    CVqAVPageView& v = OpenView(UniformPdf(4, 200, 300));
    Arrange(v, kAVLayoutOneColumn);
    struct Case {
        const char* name;
        ASInt32 code;
        ASInt32 first;
        ASInt32 last;
    } const cases[] = {
        {"delete", 1, 0, 1},
        {"move", 3, 2, 0},
        {"rotate", 4, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change was announced and then failed: the document is as it was.
        v.OnPagesWillChange(c.code, c.first, c.last);
        // For the move the second call carries 3 where the first had 2; the other two cases repeat
        // their numbers. The error code is what tells the view to read the list again.
        v.OnPagesDidChange(c.code, c.code == 3 ? c.first + 1 : c.first, c.last, kVqErrInternalError);
        // Stops the test here if the count is wrong, because the loop reads four records.
        ASSERT_EQ(v.PageCount(), 4);
        for (ASInt32 i = 0; i < 4; ++i) {
            ASSERT_NE(v.Record(i)->page, nullptr);
            EXPECT_EQ(VqPDPageGetNumber(v.Record(i)->page), i);
            EXPECT_DOUBLE_EQ(v.Record(i)->widthPts, 200);
        }
        EXPECT_GE(v.CurrentPage(), 0);
        EXPECT_LT(v.CurrentPage(), 4);
    }
}

TEST_F(PageViewTest, AFailingPageAlertsOnceAndStaysWhiteUntilItChanges)
{
    // Set before the view is opened, as opening already paints.
    FakeRenderer::Get().failing = {0};
    CVqAVPageView& v = OpenView(UniformPdf(2, 200, 300));
    Arrange(v, kAVLayoutOneColumn);
    // The alert may be put off as later work, so each round runs that too. If the failure were not
    // remembered, three rounds would give more renders and alerts.
    for (int i = 0; i < 3; ++i) {
        window.RedrawNow();
        window.RunLaterWork();
    }
    FakeRenderer& r = FakeRenderer::Get();
    EXPECT_EQ(r.Count("render 0"), 1) << "not drawn again";
    EXPECT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(window.Pixel(v.Record(0)->x + 5, v.Record(0)->y + 5), 0xFFFFFF) << "white";
    EXPECT_GE(r.Count("render 1"), 1) << "the other page is drawn";
    // New contents: drawn again, and it works now.
    r.failing.clear();
    PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    VqPDPageNotifyContentsDidChange(page);
    VqPDPageRelease(page);
    window.RedrawNow();
    // One failed attempt and one good one.
    EXPECT_EQ(r.Count("render 0"), 2);
    EXPECT_EQ(window.Pixel(v.Record(0)->x + 5, v.Record(0)->y + 5), 0x0000FF);
    EXPECT_EQ(ui.alerts.size(), 1u);
}

struct Drawn {
    std::vector<std::string> calls;
};
// Global because the handlers and procedures are plain function pointers and cannot capture a
// local log.
Drawn gDrawn;

ASAtom SquareType(AVAnnotHandler) { return VqASAtomFromString("Square"); }
ASAtom PolygonType(AVAnnotHandler) { return VqASAtomFromString("Polygon"); }
ASAtom CircleType(AVAnnotHandler) { return VqASAtomFromString("Circle"); }
// Notes the type and the object number, so the log tells apart two annotations of the same type.
void DrawAnnot(AVAnnotHandler handler, CosObj annot, AVPageView, void*)
{
    gDrawn.calls.push_back(std::string(VqASAtomGetString(handler->GetType(handler))) + " " +
                           std::to_string(VqCosObjGetID(annot)));
}
void RaiseDrawing(AVAnnotHandler, CosObj, AVPageView, void*) { VqASRaiseError(kVqErrInternalError); }

TEST_F(PageViewTest, FailingDrawingProceduresAndHandlersSkipOnlyThemselves)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Object 4 raises while drawing and comes first, so that 5 shows the painting went on. 6 is
    // hidden by flag 2, 7 is kept off the screen by flag 32, and 8 has no handler.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Polygon /Rect [0 0 10 10] >>");
    b.Object(5, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
    b.Object(6, "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /F 2 >>");
    b.Object(7, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 32 >>");
    b.Object(8, "<< /Type /Annot /Subtype /Line /Rect [0 0 10 10] >>");
    b.Section("/Root 1 0 R");

    AVAnnotHandlerRec square{}, polygon{}, circle{};
    for (auto [rec, type, draw] : {std::tuple{&square, &SquareType, &DrawAnnot},
                                   std::tuple{&polygon, &PolygonType, &RaiseDrawing},
                                   std::tuple{&circle, &CircleType, &DrawAnnot}}) {
        rec->size = sizeof(AVAnnotHandlerRec);
        rec->GetType = type;
        rec->Draw = reinterpret_cast<AVRecordProc>(draw);
        app.Registries().RegisterAnnotHandler(rec);
    }
    using Kind = CVqAVRegistries::ViewProcKind;
    // The plus turns each lambda into a plain function pointer, which the cast needs and which
    // gives the three one common type for the loop at the end.
    auto raising = +[](AVPageView, void*, void*) { VqASRaiseError(kVqErrInternalError); };
    auto throwing = +[](AVPageView, void*, void*) { throw std::runtime_error("plug-in fault"); };
    auto counting = +[](AVPageView view, void*, void*) {
        gDrawn.calls.push_back("proc page " + std::to_string(VqAVPageViewGetPageNum(view)));
    };
    // The raised error and the C++ exception are registered ahead of the counting procedure, so
    // its entry in the log shows that both were survived.
    app.Registries().RegisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(raising), nullptr);
    app.Registries().RegisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(throwing), nullptr);
    app.Registries().RegisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(counting), nullptr);

    // Cleared before opening, because the paint made while opening is the one examined.
    gDrawn = {};
    OpenView(b.Bytes());
    EXPECT_EQ(gDrawn.calls, (std::vector<std::string>{"Square 5", "proc page 0"}))
        << "hidden and no-view annotations and those without a handler are not drawn";
    gDrawn = {};
    window.RedrawNow();
    // The page's picture is reused, but annotations and procedures are not part of it and run
    // again, giving the same two entries.
    EXPECT_EQ(gDrawn.calls.size(), 2u) << "every paint";
    // A procedure is removed by the same pointer it was registered with.
    for (auto proc : {raising, throwing, counting})
        app.Registries().UnregisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(proc));
    // The handler records are locals of this test and the registry was given their addresses, so
    // it must be done with them before they go out of scope.
    app.Registries().ReleaseAtExit();
}

TEST_F(PageViewTest, ThePageCacheStaysWithinItsBudgetsScrollingEndToEnd)
{
    CVqAVPageView& v = OpenView(UniformPdf(120, 200, 300));
    Arrange(v, kAVLayoutOneColumn);
    // Four bytes a pixel, 240000 for each picture at 100 %.
    const std::size_t page = 200 * 300 * 4;
    // Room for three pictures by bytes and for four entries by count; the two limits are checked
    // separately below.
    v.PageCache().SetBudget(3 * page, 4);
    FakeRenderer& r = FakeRenderer::Get();
    std::size_t mostPictures = 0;
    int mostOpen = 0;
    // The 120 pages make about 37200 pixels, some 93 windows of 400, so 200 steps suffice. The
    // limit only keeps a view that stops moving from looping forever.
    for (int step = 0; step < 200 && v.LastVisible() < v.PageCount() - 1; ++step) {
        v.OnVScroll(CVqAVPageView::kPageDown);
        window.RedrawNow();
        // The peaks are taken after each paint, since a cache that overran midway could look fine
        // at the end.
        mostPictures = std::max(mostPictures, v.PageCache().ImageBytes());
        mostOpen = std::max(mostOpen, r.openPages);
    }
    EXPECT_EQ(v.LastVisible(), 119) << "scrolled to the end";
    // One load although the last page can be in reach for several paints.
    EXPECT_EQ(r.Count("load 119"), 1);
    // What is on screen (up to three pages in this window, and the one
    // before and after them) plus the budgets.
    EXPECT_LE(mostPictures, (5 + 3) * page);
    // Pages in use may not be dropped, so they come on top of the budget: 5 + 4 = 9 open pages at
    // most, however long the document.
    EXPECT_LE(mostOpen, 5 + 4);
    EXPECT_LE(v.PageCache().Entries(), 5u + 4u);
    app.DocTemplate().CloseAllDocuments();
    // Closing has to return what the cache still held, pages and renderer document alike.
    EXPECT_EQ(r.openPages, 0);
    EXPECT_EQ(r.openDocs, 0);
}

}  // namespace
}  // namespace hosttest
