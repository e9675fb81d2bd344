// Pop-up notes without windows: where a new Popup goes, the pairing of
// markup annotations with their Popups when they come and go (in any open
// document, in any order of Annots), the note's rectangle on the view, the
// connector, the annotation texts, the thread of replies, writing an edited
// text back, and moving and resizing a note at any zoom.

#include <cstdlib>

#include "host/app/VqAVServices.h"
#include "host/dialogs/CVqCommentThread.h"
#include "host/dialogs/CVqPopupView.h"
#include "host/dialogs/VqAVPopupAnnots.h"
#include "tests/host/PageViewSupport.h"

namespace hosttest {
namespace {

using namespace vq::hft;

// ASFixed holds 16 bits of fraction, so 1.0 is 65536 and 612 is 40108032. The cast cuts toward
// zero. Whole and half points convert exactly, which lets the tests below compare many rectangles
// without a tolerance.
constexpr ASFixed F(double v) { return static_cast<ASFixed>(v * 65536); }
double D(ASFixed v) { return v / 65536.0; }

// Page space has y growing upwards, so top is the larger number: the whole page is FixedRect(0,
// 792, 612, 0). Device rectangles (AVDevRect) in these tests run the other way, with top the
// smaller one.
ASFixedRect FixedRect(double left, double top, double right, double bottom)
{
    return {F(left), F(top), F(right), F(bottom)};
}

// One 612 by 792 page with the annotations given as objects 10, 11, ...
std::string NotesPdf(const std::vector<std::string>& annots, const std::string& pageExtra = "")
{
    // Objects 1 to 3 are the catalog, the page tree and the page, which leaves 10 and up free for
    // the annotations. The texts passed in may therefore name each other by position: the second
    // one is always 11 0 R.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string refs;
    // Two annotations give "10 0 R 11 0 R ", and none gives an empty Annots array. The order here
    // is the index order that VqPDPageGetAnnot uses in the tests.
    for (std::size_t i = 0; i < annots.size(); ++i)
        refs += std::to_string(10 + i) + " 0 R ";
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] " + pageExtra + " >>");
    for (std::size_t i = 0; i < annots.size(); ++i)
        b.Object(static_cast<int>(10 + i), annots[i]);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// A note window of the tests' own: where it is, whether it shows, and the
// pointer's travels a drag follows.
struct FakeNote : CVqPopupViewWindow {
    // The new rectangle is always taken over, while the visibility goes through SetShown, so
    // Show::Keep moves a note without showing or hiding it.
    void Place(const AVDevRect& r, Show show) override
    {
        rect = r;
        ++placed;
        SetShown(show);
    }
    void SetShown(Show show) override
    {
        if (show != Show::Keep)
            shown = show == Show::Top;
    }
    AVDevRect Rect() override { return rect; }
    bool IsShown() override { return shown; }
    void Invalidate() override { ++invalidated; }
    void FocusText() override { ++focused; }
    // Plays the whole drag before returning, so a test can check the result as soon as
    // OnLButtonDown comes back. Travels must be filled before the press.
    void TrackDrag(const std::function<void(AVDevPoint)>& track) override
    {
        for (AVDevPoint d : travels)
            track(d);
    }
    AVDevRect rect{};
    bool shown = false;
    int placed = 0, invalidated = 0, focused = 0;
    // Each entry is the distance from the point of the press, not from the entry before: {5, 3}
    // followed by {20, 10} ends 20 right and 10 down, not 25 and 13.
    std::vector<AVDevPoint> travels;
};

// Gives each test a fake window of known resolution and size, a factory for fake notes and the
// registered Popup handler. Tests open a document, take pages through Page and then look at the
// notes the view has asked for.
class PopupAnnotsTest : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        // The expected pixel and point sizes in the tests rest on this resolution: one point is
        // 96/72 pixels, one pixel 0.75 points.
        window.dpi = 96;
        window.Resize({900, 700});
        // The caller owns the note it gets. The fixture keeps only a bare pointer, which must not
        // be used once the view has let the note go, for instance after its document was closed.
        window.makePopup = [this](CVqPopupView&) {
            auto note = std::make_unique<FakeNote>();
            notes.push_back(note.get());
            return note;
        };
        RegisterPopupAnnotHandler(app);
    }
    // Pages go back before the base class tears down, and the pop-up notifications stay registered
    // until that is done, so whatever the base class closes still reaches them.
    void TearDown() override
    {
        ReleasePages();
        PageViewTest::TearDown();
        UnregisterPopupNotifications();
    }

    // Every page taken here is remembered and released by ReleasePages. A test that closes its
    // documents itself has to call that first.
    PDPage Page(CVqAVDoc* d, ASInt32 n = 0)
    {
        PDPage page = VqPDDocAcquirePage(d->GetPDDoc(), n);
        acquired.push_back(page);
        return page;
    }
    void ReleasePages()
    {
        for (PDPage p : acquired)
            VqPDPageRelease(p);
        // Emptying the list makes a second call harmless: tests release midway and TearDown
        // releases again, and no page may be released twice.
        acquired.clear();
    }
    // Lists the subtypes in Annots order, so one comparison checks which annotations are there,
    // how many, and where each stands.
    std::vector<std::string> Subtypes(PDPage page)
    {
        std::vector<std::string> out;
        for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
            out.push_back(VqASAtomGetString(VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, i))));
        return out;
    }
    // Adds an annotation of subtype at rect (and extra entries) to page.
    CosObj Add(PDPage page, const char* subtype, const ASFixedRect& rect, const char* extraKey = nullptr)
    {
        // VqPDPageCreateAnnot takes a pointer to a rectangle that is not const, so it gets a copy
        // and the caller's stays as it was.
        ASFixedRect r = rect;
        const CosObj annot = VqPDPageCreateAnnot(page, VqASAtomFromString(subtype), &r);
        // The entry has to be in the dictionary before VqPDPageAddAnnot, because the pairing with
        // a Popup happens during that call. Its value is just the integer 0: what counts is that
        // the key is present.
        if (extraKey)
            VqCosDictPut(annot, VqASAtomFromString(extraKey), VqCosNewInteger(VqCosObjGetDoc(annot), 0, 0));
        // With -2 the annotation lands behind those already on the page. In the removal test, Ink
        // added to a page holding only Circle gets index 1, and its new Popup index 2.
        VqPDPageAddAnnot(page, -2, annot);
        return annot;
    }

    std::vector<PDPage> acquired;
    std::vector<FakeNote*> notes;
};

// The anchor is the Popup's top left corner. Unturned it is the crop box's right edge and the
// annotation's top (612, 500). At 90 it is the annotation's left and the crop box's top (100,
// 792), at 180 the crop box's left edge (0, 500), and at 270 the annotation's right and the crop
// box's bottom (200, 0). The size is 230 by 150 pixels turned into whole points: 230 * 72 / 96 is
// 172.5, cut to 172, and 150 gives 112. At 72 dpi it stays 230 by 150.
TEST(PopupGeometry, NewPopupSitsBesideTheCropBoxAsTheRotationTurnsIt)
{
    const ASFixedRect crop = FixedRect(0, 792, 612, 0);
    const ASFixedRect annot = FixedRect(100, 500, 200, 480);
    struct Case {
        ASInt32 rotation, dpi;
        double left, top, right, bottom;
    } cases[] = {
        {0, 96, 612, 500, 784, 388},   // 230 x 150 pixels: 172 x 112 points
        {90, 96, 100, 792, 272, 680},
        {450, 96, 100, 792, 272, 680}, // one turn more is the same
        {180, 96, 0, 500, 172, 388},
        {270, 96, 200, 0, 372, -112},
        {0, 72, 612, 500, 842, 350},
        {0, 0, 612, 500, 784, 388},    // no resolution: 96
    };
    for (const Case& c : cases) {
        const ASFixedRect r = PopupAnchorRect(crop, annot, c.rotation, c.dpi, c.dpi);
        EXPECT_DOUBLE_EQ(D(r.left), c.left) << c.rotation << " " << c.dpi;
        EXPECT_DOUBLE_EQ(D(r.top), c.top) << c.rotation << " " << c.dpi;
        EXPECT_DOUBLE_EQ(D(r.right), c.right) << c.rotation << " " << c.dpi;
        EXPECT_DOUBLE_EQ(D(r.bottom), c.bottom) << c.rotation << " " << c.dpi;
    }
}

// The rectangle is only shifted, never resized, and each direction is settled by itself. Between
// 80 and 120 against a right bound of 100 it moves 20 left, to 60 and 100. One too wide to fit,
// from -20 to 150, moves 50 left, so its left edge ends at -70.
TEST(PopupGeometry, NoteIsShiftedIntoItsBoundsTopAndRightWinning)
{
    const AVDevRect bounds{0, 0, 100, 100};
    struct Case {
        AVDevRect in, out;
    } cases[] = {
        {{10, 10, 50, 50}, {10, 10, 50, 50}},          // inside: stays
        {{80, 90, 120, 120}, {60, 70, 100, 100}},      // out right and below
        {{-10, -5, 30, 30}, {0, 0, 40, 35}},           // out left and above
        {{10, 20, 50, 150}, {10, -30, 50, 100}},       // taller, top inside: bottom meets bottom
        {{10, -20, 50, 150}, {10, 0, 50, 170}},        // taller, top above: tops meet
        {{-20, 10, 150, 50}, {-70, 10, 100, 50}},      // wider on both sides: right edges meet
    };
    for (const Case& c : cases) {
        const AVDevRect r = ShiftRectInto(c.in, bounds);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

// The first point is a corner of the annotation, the other two are the ends of the note's edge
// that faces it. In these cases the wider gap picks the edge: 10 across and 150 down gives the top
// edge, 150 across and 10 down the left edge, 60 across and 10 down the right edge of a note on
// the left.
TEST(PopupGeometry, ConnectorTriangleFacesTheNote)
{
    const AVDevRect a{100, 100, 150, 150};
    struct Case {
        AVDevRect b;
        bool drawn;
        AVDevPoint p[3];
    } cases[] = {
        // Right of it and far below: down from the bottom right to the top edge.
        {{160, 300, 260, 400}, true, {{150, 150}, {160, 300}, {260, 300}}},
        // Right and a little below: from the top right to the left edge.
        {{300, 160, 400, 260}, true, {{150, 100}, {300, 160}, {300, 260}}},
        // Right and far above: to the bottom edge.
        {{160, 0, 260, 20}, true, {{150, 100}, {160, 20}, {260, 20}}},
        // Overlapping across, far below: to the top edge.
        {{120, 300, 220, 400}, true, {{150, 150}, {120, 300}, {220, 300}}},
        // Left of it and below, nearer across: from the bottom left to its right edge.
        {{0, 160, 40, 260}, true, {{100, 150}, {40, 160}, {40, 260}}},
        // Overlapping both ways: nothing.
        {{120, 120, 220, 220}, false, {}},
    };
    // When nothing is drawn the points carry no meaning, so only the returned flag is checked for
    // that case.
    for (const Case& c : cases) {
        AVDevPoint p[3]{};
        ASSERT_EQ(ConnectorTriangle(a, c.b, p), c.drawn) << c.b.left << "," << c.b.top;
        if (!c.drawn)
            continue;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p[i], c.p[i]) << c.b.left << "," << c.b.top << " point " << i;
    }
}

// DragRect works from the rectangle at the press and the whole travel, so its result does not
// depend on the steps between. The start is 230 by 150, the smallest size allowed 200 by 130. Move
// keeps the size and stops at the area: 1000 to the right ends at right 800, left 800 - 230 = 570.
// ResizeLeft holds the right edge at 330 when pulled outwards, but pushed 1000 inwards it expects
// 600 to 800, the minimum width against the area's edge.
TEST(PopupGeometry, DragKeepsTheNoteInsideAndAtLeastItsMinimumSize)
{
    using Mode = CVqPopupView::HitArea;
    const AVDevRect area{0, 0, 800, 600};
    const AVDevRect start{100, 100, 330, 250};
    struct Case {
        Mode mode;
        AVDevPoint d;
        AVDevRect out;
    } cases[] = {
        {Mode::Move, {50, 20}, {150, 120, 380, 270}},
        {Mode::Move, {1000, 0}, {570, 100, 800, 250}},       // against the right edge
        {Mode::Move, {-500, -500}, {0, 0, 230, 150}},
        {Mode::ResizeRight, {-110, -70}, {100, 100, 300, 230}},  // 120 x 80 ends at 200 x 130
        {Mode::ResizeRight, {900, 900}, {100, 100, 800, 600}},
        {Mode::ResizeLeft, {1000, 0}, {600, 100, 800, 250}},  // stops 200 before the right edge
        {Mode::ResizeLeft, {-500, 10}, {0, 100, 330, 260}},
    };
    for (const Case& c : cases) {
        const AVDevRect r = CVqPopupView::DragRect(c.mode, start, c.d, area);
        EXPECT_EQ(r.left, c.out.left) << c.d.x << "," << c.d.y;
        EXPECT_EQ(r.top, c.out.top) << c.d.x << "," << c.d.y;
        EXPECT_EQ(r.right, c.out.right) << c.d.x << "," << c.d.y;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.d.x << "," << c.d.y;
    }
    // The hit areas: close box, the two grips (the right one wins), elsewhere a move.
    const AVDevSize size{230, 150};
    // Points are relative to the note's own top left corner, as they are in OnLButtonDown, so the
    // same place on a note hits the same area wherever the note lies.
    EXPECT_EQ(CVqPopupView::HitTest(size, {220, 5}), Mode::Close);
    EXPECT_EQ(CVqPopupView::HitTest(size, {5, 140}), Mode::ResizeLeft);
    EXPECT_EQ(CVqPopupView::HitTest(size, {220, 140}), Mode::ResizeRight);
    EXPECT_EQ(CVqPopupView::HitTest(size, {100, 60}), Mode::Move);
}

// The registry must hand back the very record PopupAnnotHandler returns, not a copy, and the
// record's size field has to match the structure it was built with.
TEST_F(PopupAnnotsTest, HandlerIsRegisteredForPopup)
{
    EXPECT_EQ(app.Registries().GetAnnotHandlerByType(VqASAtomFromString("Popup")), PopupAnnotHandler());
    EXPECT_EQ(PopupAnnotHandler()->size, sizeof(AVAnnotHandlerRec));
    EXPECT_EQ(PopupAnnotHandler()->GetType(PopupAnnotHandler()), VqASAtomFromString("Popup"));
}

TEST_F(PopupAnnotsTest, AddingAMarkupAnnotationMakesItsClosedPopup)
{
    OpenView(NotesPdf({}));
    PDPage page = Page(doc);
    // No test code makes the Popup: adding the Highlight raises the notification that does, so the
    // page has two annotations once this call returns.
    const CosObj highlight = Add(page, "Highlight", FixedRect(100, 500, 200, 480));
    ASSERT_EQ(Subtypes(page), (std::vector<std::string>{"Highlight", "Popup"}));
    const CosObj popup = VqPDPageGetAnnot(page, 1);
    EXPECT_TRUE(VqCosObjEqual(GetAnnotPopup(highlight), popup));
    EXPECT_TRUE(VqCosObjEqual(GetAnnotParent(popup), highlight));
    EXPECT_FALSE(VqPDAnnotIsOpen(popup));
    // A missing Open entry would also read as closed, so the type is checked to show that the
    // value is really written into the dictionary.
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(popup, VqASAtomFromString("Open"))), CosBoolean);
    // The same numbers as the unturned 96 dpi case of the anchor test: left at the crop box's
    // right edge 612, top at the Highlight's 500, size 172 by 112 points.
    ASFixedRect r{};
    VqPDAnnotGetRect(popup, &r);
    EXPECT_DOUBLE_EQ(D(r.left), 612);
    EXPECT_DOUBLE_EQ(D(r.right), 784);
    EXPECT_DOUBLE_EQ(D(r.top), 500);
    EXPECT_DOUBLE_EQ(D(r.bottom), 388);
    EXPECT_EQ(GetAnnotParentPageIndex(popup), 0);
    EXPECT_FALSE(IsReplyAnnot(popup));

    // No pop-up of their own, or one already named (even one that is no annotation).
    const char* none[][2] = {{"FreeText", nullptr}, {"Link", nullptr}, {"Popup", nullptr}, {"Square", "Popup"}};
    for (const auto& c : none)
        Add(page, c[0], FixedRect(10, 100, 50, 60), c[1]);
    // Two annotations from before and the four just added make 6. A Popup made for any of the four
    // would raise the count.
    EXPECT_EQ(VqPDPageGetNumAnnots(page), 6);

    // The saved file is sound.
    const std::string saved = (dir.path() / "saved.pdf").string();
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    // Needs the qpdf tool on the path: if it is missing, the shell's status is not 0 and the check
    // fails just as it does for a damaged file.
    EXPECT_EQ(std::system(("qpdf --check '" + saved + "' > /dev/null 2>&1").c_str()), 0);
}

// The page's own Rotate and the view's rotation add up. 270 + 180 is 450, which has to anchor like
// 90: left at the annotation's 100, top at the crop box's 792. Either angle taken alone would give
// another corner.
TEST_F(PopupAnnotsTest, ViewRotationCountsInTheAnchor)
{
    CVqAVPageView& v = OpenView(NotesPdf({}, "/Rotate 270"));
    v.SetRotation(180);  // 450 in all: as 90
    PDPage page = Page(doc);
    Add(page, "Text", FixedRect(100, 500, 120, 480));
    ASFixedRect r{};
    VqPDAnnotGetRect(VqPDPageGetAnnot(page, 1), &r);
    EXPECT_DOUBLE_EQ(D(r.left), 100);
    EXPECT_DOUBLE_EQ(D(r.top), 792);
}

TEST_F(PopupAnnotsTest, RemovingAMarkupAnnotationRemovesItsPopupInAnyDocumentAndOrder)
{
    // The Popup stands before its markup annotation in the second file:
    // removing it first would shift the index the remover holds.
    const std::string before = NotesPdf({"<< /Type /Annot /Subtype /Popup /Rect [612 680 784 792] /Parent 11 0 R >>",
                                         "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /Popup 10 0 R >>",
                                         "<< /Type /Annot /Subtype /Circle /Rect [60 60 90 90] >>"});
    CVqAVDoc* first = Open(Write("first.pdf", NotesPdf({})));
    // Opening the second document makes it the active one. The removal in the first then proves
    // that the pairing goes by the page's document and not by the active one.
    CVqAVDoc* second = Open(Write("second.pdf", before));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(app.ActiveDocument(), second);

    // In the document that is not active.
    PDPage page = Page(first);
    const CosObj square = Add(page, "Square", FixedRect(10, 50, 50, 10));
    const CosObj popup = GetAnnotPopup(square);
    ASSERT_EQ(VqPDPageGetNumAnnots(page), 2);
    VqPDPageRemoveAnnot(page, 0);
    EXPECT_EQ(VqPDPageGetNumAnnots(page), 0);
    // Both links are cut, so neither dictionary still points at an annotation that is off the
    // page. The objects themselves can still be read after the removal.
    EXPECT_FALSE(VqCosDictKnown(square, VqASAtomFromString("Popup")));
    EXPECT_FALSE(VqCosDictKnown(popup, VqASAtomFromString("Parent")));

    PDPage other = Page(second);
    // Popup, Square and Circle stand at 0, 1 and 2. If the Popup went first, Square would slide to
    // 0 and index 1 would mean Circle, so the wrong annotation would be lost.
    VqPDPageRemoveAnnot(other, 1);
    EXPECT_EQ(Subtypes(other), (std::vector<std::string>{"Circle"}));

    // A Popup removed alone leaves its markup annotation's link.
    const CosObj circle = VqPDPageGetAnnot(other, 0);
    Add(other, "Ink", FixedRect(100, 200, 150, 150));
    const CosObj ink = VqPDPageGetAnnot(other, 1);
    // Index 2 is the Popup made for Ink. Taking it away must neither remove Ink nor touch its
    // entry, unlike the removal of a markup annotation, which takes its Popup along.
    VqPDPageRemoveAnnot(other, 2);
    EXPECT_TRUE(VqCosDictKnown(ink, VqASAtomFromString("Popup")));
    EXPECT_EQ(Subtypes(other), (std::vector<std::string>{"Circle", "Ink"}));
    (void)circle;
}

// Follows one note through its life: made at the first paint, placed anew after a zoom, hidden and
// shown by the Popup's Open state, and gone when its document closes.
TEST_F(PopupAnnotsTest, OpenPopupGetsANoteThatFollowsTheViewAndGoesWithItsFrame)
{
    OpenView(NotesPdf({"<< /Type /Annot /Subtype /Text /Rect [100 680 120 700] /Popup 11 0 R /C [1 0 0] >>",
                       "<< /Type /Annot /Subtype /Popup /Rect [300 588 472 700] /Parent 10 0 R /Open true >>",
                       "<< /Type /Annot /Subtype /Text /Rect [100 580 120 600] /Popup 13 0 R /IRT 10 0 R >>",
                       "<< /Type /Annot /Subtype /Popup /Rect [300 488 472 600] /Parent 12 0 R /Open true >>"}));
    window.Paint();
    // The reply's Popup gets no note.
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(PopupWindowCount(), 1u);
    FakeNote& note = *notes[0];
    // 172 * 96 / 72 is 229.3 and 112 * 96 / 72 is 149.3, both cut to whole pixels.
    EXPECT_TRUE(note.shown);
    // 172 x 112 points at 96 dpi, whatever the zoom: 229 x 149 pixels.
    EXPECT_EQ(note.rect.right - note.rect.left, 229);
    EXPECT_EQ(note.rect.bottom - note.rect.top, 149);
    const AVDevRect atOne = note.rect;

    CVqAVPageView& v = *doc->GetPageView();
    v.ZoomTo(kAVFitNone, 2.0);
    // The tests have no running message loop, so the view's timer is fired by hand, and the paint
    // after it brings the note to its new place.
    window.Fire(CVqAVPageView::kRepaintTimer);
    window.Paint();
    EXPECT_EQ(note.rect.right - note.rect.left, atOne.right - atOne.left);
    EXPECT_NE(note.rect.left, atOne.left);

    // Closing writes Open false and hides the note; opening shows it with the caret in its text.
    PDPage page = Page(doc);
    OpenPopupEntry* entry = FindPopupWindow(doc, VqPDPageGetAnnot(page, 1));
    ASSERT_NE(entry, nullptr);
    // Ten pixels in from the right edge and 8 down lies in the close box, so the press closes the
    // Popup instead of starting a drag.
    entry->window->OnLButtonDown({note.rect.right - note.rect.left - 10, 8});
    EXPECT_FALSE(VqPDAnnotIsOpen(VqPDPageGetAnnot(page, 1)));
    EXPECT_FALSE(note.shown);
    VqPDAnnotSetOpen(VqPDPageGetAnnot(page, 1), 1);
    EXPECT_TRUE(note.shown);
    // The count is still 1 after two showings: the first, by painting, did not take the focus, and
    // only opening the Popup puts the caret into the text.
    EXPECT_EQ(note.focused, 1);

    // The pages must be given back while their document is still open. TearDown then finds an
    // empty list.
    ReleasePages();
    app.DocTemplate().CloseAllDocuments();
    EXPECT_EQ(PopupWindowCount(), 0u);
}

// Dragging turns the note's window rectangle back into page units. The corner goes through the
// zoom but the size goes by the resolution alone, or else a note moved at zoom 2 would come out
// with half its width.
TEST_F(PopupAnnotsTest, MovedNoteKeepsItsSizeAtAnyZoom)
{
    OpenView(NotesPdf({"<< /Type /Annot /Subtype /Text /Rect [100 680 120 700] /Popup 11 0 R >>",
                       "<< /Type /Annot /Subtype /Popup /Rect [200 588 372 700] /Parent 10 0 R /Open true >>"}));
    CVqAVPageView& v = *doc->GetPageView();
    PDPage page = Page(doc);
    const CosObj popup = VqPDPageGetAnnot(page, 1);
    std::vector<double> widths;
    for (double zoom : {1.0, 2.0}) {
        v.ZoomTo(kAVFitNone, zoom);
        window.Fire(CVqAVPageView::kRepaintTimer);
        window.Paint();
        ASSERT_FALSE(notes.empty());
        FakeNote& note = *notes.back();
        const AVDevRect start = note.rect;
        note.travels = {{0, 0}, {5, 3}, {20, 10}};
        // The point (100, 60) lies outside the close box and both grips, so this press is a move.
        // The drag has run and the Popup's Rect is written when the call returns.
        FindPopupWindow(doc, popup)->window->OnLButtonDown({100, 60});
        EXPECT_EQ(note.rect.left, start.left + 20);
        EXPECT_EQ(note.rect.top, start.top + 10);
        ASFixedRect r{};
        VqPDAnnotGetRect(popup, &r);
        widths.push_back(D(r.right) - D(r.left));
        // At 96 dpi a pixel is 0.75 points, so a note 149 pixels high is stored as 111.75 points.
        // The same factor holds in both passes of the loop.
        EXPECT_NEAR(D(r.top) - D(r.bottom), (start.bottom - start.top) * 0.75, 0.01);
        // The corner went where the note went, through the zoom.
        AVDevRect device{};
        v.WindowRectToDevice(&note.rect, &device);
        ASFixedPoint corner{};
        v.DevicePointToPage(device.left, device.top, &corner);
        EXPECT_EQ(r.left, corner.h);
        EXPECT_EQ(r.top, corner.v);
    }
    EXPECT_NEAR(widths[0], widths[1], 0.01);

    // A press that does not move changes nothing.
    FakeNote& note = *notes.back();
    // One step of no travel. Writing the rectangle anyway could shift it a little through the
    // rounding from page units to pixels and back, so the corner is compared exactly.
    note.travels = {{0, 0}};
    ASFixedRect before{}, after{};
    VqPDAnnotGetRect(popup, &before);
    FindPopupWindow(doc, popup)->window->OnLButtonDown({100, 60});
    VqPDAnnotGetRect(popup, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
}

TEST_F(PopupAnnotsTest, ConnectorIsATranslucentOverlayBetweenAnnotationAndNote)
{
    OpenView(NotesPdf({"<< /Type /Annot /Subtype /Text /Rect [100 680 120 700] /Popup 11 0 R /C [0 0 1] >>",
                       "<< /Type /Annot /Subtype /Popup /Rect [300 588 472 700] /Parent 10 0 R /Open true >>",
                       "<< /Type /Annot /Subtype /Square /Rect [100 200 200 300] >>"}));
    window.Paint();
    CVqAVPageView& v = *doc->GetPageView();
    PDPage page = Page(doc);
    const CosObj text = VqPDPageGetAnnot(page, 0);
    DrawPopupConnector(text, v);
    ASSERT_TRUE(PopupConnectorShown());
    ASSERT_EQ(window.overlays.Shapes().size(), 1u);
    // A copy, not a reference: the calls below may replace the stored shape, and the comparison
    // further down needs the first one.
    const vq::ui::OverlayShape shape = window.overlays.Shapes()[0];
    EXPECT_EQ(shape.kind, vq::ui::OverlayKind::TranslucentPolygon);
    EXPECT_EQ(shape.rgb, 0x0000FFu);
    EXPECT_EQ(shape.points.size(), 3u);
    // Drawn again for the same annotation: kept as it is.
    DrawPopupConnector(text, v);
    EXPECT_EQ(window.overlays.Shapes().size(), 1u);
    // From the Popup's side: the other way round, once.
    DrawPopupConnector(VqPDPageGetAnnot(page, 1), v);
    // Starting from the Popup, the old shape is replaced and not joined by a second: the count
    // stays at 1 while the shape differs.
    ASSERT_EQ(window.overlays.Shapes().size(), 1u);
    EXPECT_NE(window.overlays.Shapes()[0], shape);
    ErasePopupConnector(v, false);
    EXPECT_FALSE(PopupConnectorShown());
    EXPECT_TRUE(window.overlays.Shapes().empty());
    // An annotation without a Popup: none.
    DrawPopupConnector(VqPDPageGetAnnot(page, 2), v);
    EXPECT_FALSE(PopupConnectorShown());
}

// The date is laid out for display with its hours as they stand in the file: D:20090307140509Z
// reads 14:05:09, not shifted to a local time zone. An annotation without these entries still
// counts as read, with four empty texts.
TEST_F(PopupAnnotsTest, AnnotationTextsAreReadFieldByField)
{
    OpenView(NotesPdf({"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /T (Ann) /Subj (Re: plan) "
                       "/M (D:20090307140509Z) /Contents (Hello there) >>",
                       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>"}));
    PDPage page = Page(doc);
    std::string author, subject, date, contents;
    EXPECT_TRUE(ReadAnnotTexts(VqPDPageGetAnnot(page, 0), &author, &subject, &date, &contents));
    EXPECT_EQ(author, "Ann");
    EXPECT_EQ(subject, "Re: plan");
    EXPECT_EQ(date, "2009/03/07 14:05:09");
    EXPECT_EQ(contents, "Hello there");
    std::string a2, s2, d2, c2;
    EXPECT_TRUE(ReadAnnotTexts(VqPDPageGetAnnot(page, 1), &a2, &s2, &d2, &c2));
    EXPECT_TRUE(a2.empty() && s2.empty() && d2.empty() && c2.empty());
}

TEST_F(PopupAnnotsTest, RepliesFormATreeFromIRT)
{
    // 10 the note; 11 answers it, 12 answers 11, 13 answers 10; 14 and 15
    // answer each other; 16 answers 10 but lies on no page of this note.
    OpenView(NotesPdf({"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>",
                       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /IRT 10 0 R >>",
                       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /IRT 11 0 R >>",
                       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /IRT 10 0 R >>",
                       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /IRT 15 0 R >>",
                       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /IRT 14 0 R >>"}));
    PDPage page = Page(doc);
    const CosObj note = VqPDPageGetAnnot(page, 0);
    EXPECT_FALSE(IsReplyAnnot(note));
    EXPECT_TRUE(IsReplyAnnot(VqPDPageGetAnnot(page, 1)));
    // Replies are found by their IRT entry and keep the order of Annots: objects 11 and 13 come
    // directly under the note, and 12 sits under 11.
    const std::vector<CommentNode> tree = LoadReplies(page, note);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_TRUE(VqCosObjEqual(tree[0].annot, VqPDPageGetAnnot(page, 1)));
    ASSERT_EQ(tree[0].replies.size(), 1u);
    EXPECT_TRUE(VqCosObjEqual(tree[0].replies[0].annot, VqPDPageGetAnnot(page, 2)));
    EXPECT_TRUE(VqCosObjEqual(tree[1].annot, VqPDPageGetAnnot(page, 3)));
    // Replies that answer each other end where they start again.
    const std::vector<CommentNode> loop = LoadReplies(page, VqPDPageGetAnnot(page, 4));
    ASSERT_EQ(loop.size(), 1u);
    EXPECT_TRUE(loop[0].replies.empty());

    // Heights with every edit 16 high (empty): a reply with one nested reply
    // is 11 + 16 + 1 and 2 + 28 + 2.
    const CommentEditHeight empty = [](CosObj, ASInt32) { return CommentLayout::kEmptyEditHeight; };
    // A reply alone is 11 + 16 + 1 = 28. With its nested reply it is 28 + 2 + 28 + 2 = 60.
    EXPECT_EQ(ReplyTotalHeight(tree[0], 200, empty), 60);
    EXPECT_EQ(ReplyTotalHeight(tree[1], 200, empty), 28);
    CommentNode root{note, tree};
    // The note's edit runs from 1 to 17. The first reply begins at 17 + 1 + 2 = 20 and is 60 high,
    // so it ends at 80. The next begins 2 + 2 further at 84, and 84 + 28 + 2 gives the content
    // height of 114.
    const CommentPaneLayout l = LayOutCommentPane(root, 200, false, empty);
    EXPECT_EQ(l.edit.left, 1);
    EXPECT_EQ(l.edit.right, 199);
    EXPECT_EQ(l.edit.bottom, 17);
    ASSERT_EQ(l.replies.size(), 2u);
    EXPECT_EQ(l.replies[0].left, 6);
    EXPECT_EQ(l.replies[0].top, 20);
    EXPECT_EQ(l.replies[0].bottom, 80);
    EXPECT_EQ(l.replies[1].top, 84);
    EXPECT_EQ(l.contentHeight, 114);
    // A reply is laid out in its own coordinates, 200 - 6 = 194 wide. Its edit begins 11 down, the
    // same 11 that its total height counts, where the note's own begins near the top.
    const CommentPaneLayout inner = LayOutCommentPane(tree[0], 194, true, empty);
    EXPECT_EQ(inner.edit.top, 11);
    EXPECT_EQ(inner.replies[0].left, 6);
    EXPECT_EQ(inner.replies[0].right, 194);
}

TEST_F(PopupAnnotsTest, EditedTextIsWrittenOnlyWhenItChanged)
{
    OpenView(NotesPdf({"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (Same) /M (D:20090307140509Z) >>",
                       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 128 >>"}));
    PDPage page = Page(doc);
    const CosObj annot = VqPDPageGetAnnot(page, 0);
    // The return value says whether anything was written. With the text unchanged the modification
    // date must stay too, or merely looking at a note would mark it as edited.
    EXPECT_FALSE(WriteBackContents(annot, "Same"));
    std::string date;
    ReadAnnotTexts(annot, nullptr, nullptr, &date, nullptr);
    EXPECT_EQ(date, "2009/03/07 14:05:09");
    EXPECT_TRUE(WriteBackContents(annot, "Changed\nover two lines"));
    std::string contents;
    ReadAnnotTexts(annot, nullptr, nullptr, &date, &contents);
    EXPECT_EQ(contents, "Changed\nover two lines");
    // A real change replaces the old date, and the line break in the text survives being written
    // and read back.
    EXPECT_NE(date, "2009/03/07 14:05:09");
    EXPECT_FALSE(IsAnnotLocked(annot));
    // F 128 sets bit 8 of the annotation flags, which PDF defines as Locked. The first annotation
    // has no F entry and counts as unlocked.
    EXPECT_TRUE(IsAnnotLocked(VqPDPageGetAnnot(page, 1)));
}

// Comments brought in from FDF keep the pop-up each one had, whichever of
// a comment and its pop-up the file lists first: none gets a second one
// beside it, and the saved file holds one pop-up a comment.
TEST_F(PopupAnnotsTest, ImportedCommentsKeepOnePopupEach)
{
    struct Case {
        const char* name;
        std::vector<std::string> annots;
    };
    // Two orders of the file, since an importer adding annotations one by one meets either the
    // comment or its Popup first. The first case also has a reply with a Popup of its own.
    const Case cases[] = {
        {"each pop-up after its comment",
         {"<< /Type /Annot /Subtype /Square /Rect [50 600 150 700] /Popup 11 0 R /Contents (Box) >>",
          "<< /Type /Annot /Subtype /Popup /Rect [300 600 472 712] /Parent 10 0 R >>",
          "<< /Type /Annot /Subtype /Text /Rect [50 682 70 700] /IRT 10 0 R /Popup 13 0 R /Contents (Re) >>",
          "<< /Type /Annot /Subtype /Popup /Rect [300 500 472 612] /Parent 12 0 R >>"}},
        {"the pop-up first",
         {"<< /Type /Annot /Subtype /Popup /Rect [300 600 472 712] /Parent 11 0 R >>",
          "<< /Type /Annot /Subtype /Circle /Rect [50 600 150 700] /Popup 10 0 R /Contents (Ring) >>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVqAVDoc* source = Open(Write(std::string("source-") + c.name + ".pdf", NotesPdf(c.annots)));
        ASSERT_NE(source, nullptr);
        ASInt32 exported = 0;
        const CosDoc fdf =
            VqPDDocExportAnnotsToFDF(source->GetPDDoc(), nullptr, nullptr, nullptr, nullptr, nullptr, &exported);
        ASSERT_NE(fdf, nullptr);
        // Popups are exported as annotations too, so the count covers them: 4 in the first case, 2
        // in the second.
        ASSERT_EQ(exported, static_cast<ASInt32>(c.annots.size()));
        OpenView(NotesPdf({}), std::string("target-") + c.name + ".pdf");
        EXPECT_EQ(VqPDDocImportAnnotsFromFDF(doc->GetPDDoc(), fdf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr),
                  0);
        // The FDF document belongs to the test. It is closed before the checks, so the imported
        // comments have to stand without it.
        VqCosDocClose(fdf);

        PDPage page = Page(doc);
        // Import adds to the page and could set off the pairing again. One extra Popup for each
        // comment would make this 6 instead of 4, or 3 instead of 2.
        ASSERT_EQ(VqPDPageGetNumAnnots(page), static_cast<ASInt32>(c.annots.size()));
        for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i) {
            const CosObj annot = VqPDPageGetAnnot(page, i);
            if (!IsMarkupAnnotSubtype(VqPDAnnotGetSubtype(annot)))
                continue;
            int popups = 0;
            // Popups are counted from their side, by Parent, because the comment's own Popup entry
            // names just one and would hide a second beside it.
            for (ASInt32 k = 0; k < VqPDPageGetNumAnnots(page); ++k) {
                const CosObj other = VqPDPageGetAnnot(page, k);
                if (VqPDAnnotGetSubtype(other) == VqASAtomFromString("Popup") &&
                    VqCosObjEqual(GetAnnotParent(other), annot))
                    ++popups;
            }
            EXPECT_EQ(popups, 1) << "annotation " << i;
            // Goes from the comment to its Popup and back, which fails if the import left a link
            // to an object that is not its partner.
            EXPECT_TRUE(VqCosObjEqual(GetAnnotParent(GetAnnotPopup(annot)), annot)) << "annotation " << i;
        }
        ReleasePages();
        const std::string saved = (dir.path() / (std::string("saved-") + c.name + ".pdf")).string();
        ASSERT_TRUE(doc->OnSaveDocument(saved));
        // The file name carries the case's name with its spaces, so the quotes around the path are
        // needed for the shell to pass it on as one argument.
        EXPECT_EQ(std::system(("qpdf --check '" + saved + "' > /dev/null 2>&1").c_str()), 0);
    }
}

// A second call must return the menu already registered under its name, so that asking again never
// adds another.
TEST_F(PopupAnnotsTest, ContextMenuIsBuiltOnce)
{
    AVMenu menu = BuildPopupContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(BuildPopupContextMenu(), menu);
    EXPECT_EQ(app.Menus().FindMenu(VqASAtomFromString("gPopupAnnotContextMenu")), menu);
}

}  // namespace
}  // namespace hosttest
