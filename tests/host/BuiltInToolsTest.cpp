// The viewer's own tools and the frame's view, tool, comment, edit and help
// commands, on real documents in a window of the tests' own: zoom steps and
// bands, panning, the snapshot's image, selecting words and the select
// tool's menus, the page-text cache following page changes, the focus
// annotation's commands, the edit commands' fall-backs, and the help menu.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/PageText/PageText.h"
#include "core/hft/VqBookmarkServices.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/VqAVPopupAnnots.h"
#include "host/dialogs/VqAVSelectionServers.h"
#include "host/viewer/CVqAVMenu.h"
#include "host/viewer/CVqAVTools.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PageAnnotIds.h"

namespace hosttest {
namespace {

using namespace vq::hft;
using Frame = CVqAVAppFrame;

TEST(BuiltInToolLogic, ZoomStepsBandsRotationAndPermissions)
{
    struct Step {
        double from;
        std::optional<double> in, out;
    };
    // Each step goes to the next fixed zoom above or below: 0.7 lies between 0.667 and 0.75 and
    // gives these two. 0.6666 counts as standing on 0.667, so zooming in goes on to 0.75 and not
    // to 0.667. At 16 and 0.125 one direction has ended, and outside these limits neither
    // direction gives a step.
    const Step steps[] = {
        {1.0, 1.25, 0.75},   {0.7, 0.75, 0.667},   {0.3, 0.333, 0.25},  {0.6666, 0.75, 0.5},
        {16.0, {}, 12.0},    {0.125, 0.25, {}},    {0.1, {}, {}},       {20.0, {}, {}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(vq::tools::ZoomStepIn(s.from), s.in) << s.from;
        EXPECT_EQ(vq::tools::ZoomStepOut(s.from), s.out) << s.from;
    }

    // One side of 15 pixels or less is enough to make the band a click, however long the other
    // side is.
    EXPECT_TRUE(vq::tools::BandIsClick({0, 0, 15, 300}));
    EXPECT_TRUE(vq::tools::BandIsClick({0, 0, 300, 15}));
    EXPECT_FALSE(vq::tools::BandIsClick({0, 0, 16, 16}));
    const AVDevRect aperture{0, 0, 400, 300};
    // The zoom grows by the smaller ratio of view to band, so that the whole band fits. 400 / 200
    // and 300 / 150 are both 2. In the next line the ratios are 20 and 15, and 8 x 15 = 120 is cut
    // to 16.
    EXPECT_DOUBLE_EQ(vq::tools::BandZoom(1.0, aperture, {50, 50, 250, 200}), 2.0);
    EXPECT_DOUBLE_EQ(vq::tools::BandZoom(8.0, aperture, {0, 0, 20, 20}), 16.0) << "held at the largest zoom";

    // The sum is brought back into 0 to 270: 0 - 90 gives 270 and 270 + 90 gives 0.
    const ASInt32 rotations[][3] = {{0, -90, 270}, {270, 90, 0}, {90, 90, 180}, {180, -90, 90}};
    for (const auto& r : rotations)
        EXPECT_EQ(vq::tools::TurnedRotation(r[0], r[1]), r[2]);

    // Permissions -1 (no security), with and without annotate (0x20).
    struct Perm {
        bool doc;
        ASInt32 perms;
        bool selection;
        ASInt32 flags;
        bool permission, selectionTest;
    };
    // Without a document both tests fail. The flags 0x28 ask for 0x20, which the permissions 0x04
    // do not hold but 0x24 and -1 do. Flag 8 alone passes with 0x04, so it is not compared with
    // the document's permissions. The selection test needs a selection on top of all this, as the
    // second case shows.
    const Perm perms[] = {
        {false, -1, true, 8, false, false}, {true, -1, false, 0x28, true, false}, {true, -1, true, 0x28, true, true},
        {true, 0x04, true, 0x28, false, false}, {true, 0x04, true, 8, true, true}, {true, 0x24, true, 0x28, true, true},
    };
    for (const Perm& p : perms) {
        EXPECT_EQ(vq::tools::PermissionTest(p.doc, p.perms, p.flags), p.permission) << p.perms << " " << p.flags;
        EXPECT_EQ(vq::tools::SelectionTest(p.doc, p.perms, p.selection, p.flags), p.selectionTest)
            << p.perms << " " << p.flags;
    }

    EXPECT_TRUE(vq::tools::SetZoomToolMode(2));
    // An unknown mode is refused and the one set before stays.
    EXPECT_FALSE(vq::tools::SetZoomToolMode(3));
    EXPECT_EQ(vq::tools::GetZoomToolMode(), 2);
    // The mode is shared by the whole process, so it goes back to 1 for the tests that follow.
    vq::tools::SetZoomToolMode(1);
}

TEST(BuiltInToolLogic, BookmarkTitlesAreTheHostEncoding)
{
    // The literal is split before "ber" because a hex escape takes in every hex digit after it,
    // and b and e are such digits.
    EXPECT_EQ(vq::tools::BookmarkTitle(u"Caf\u00E9 \u00FCber"), "Caf\xC3\xA9 \xC3\xBC" "ber");
    EXPECT_EQ(vq::tools::BookmarkTitle(u"\u03B1\u03B2"), "\xCE\xB1\xCE\xB2");
    const std::string longTitle = vq::tools::BookmarkTitle(std::u16string(1500, u'\u03B1'));
    // The limit counts characters and not bytes. Each alpha takes two bytes in UTF-8, so 1024 of
    // them make 2048 bytes and no character is cut in half.
    EXPECT_EQ(longTitle.size(), 2u * 1024) << "cut to 1024 characters";
}

// Two pages of words ("aaa bbb" high on each, "ccc" lower), the first with a
// note (4) without a pop-up and a locked note (5) with its pop-up (6).
std::string ToolsPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 7 0 R >> >> "
                "/Contents 8 0 R /Annots [4 0 R 5 0 R 6 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Text /Rect [20 40 40 60] /Contents (one) >>");
    // Flag 128 is the Locked bit of the PDF annotation flags, and tests below rely on it to keep
    // this note from being deleted or having its pop-up moved.
    b.Object(5, "<< /Type /Annot /Subtype /Text /Rect [60 40 80 60] /F 128 /Popup 6 0 R >>");
    b.Object(6, "<< /Type /Annot /Subtype /Popup /Rect [100 20 200 60] /Parent 5 0 R >>");
    b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Both pages use this stream, so they carry the same words. The second Td is relative to the
    // first, which puts "bbb" at x 100. The page is 400 high, so the baseline at 350 lies 50
    // pixels from the top at zoom 1, and that of "ccc" 150 pixels.
    b.Stream(8, "", "BT /F1 20 Tf 20 350 Td (aaa) Tj 80 0 Td (bbb) Tj ET BT /F1 20 Tf 20 250 Td (ccc) Tj ET");
    b.Object(9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 7 0 R >> >> "
                "/Contents 8 0 R >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Runs the tools on a real page view with a fake window and user interface. A test sets
// window.pointer and window.path and then calls the view's mouse handler, which goes through the
// whole drag before it returns, so the result can be checked on the next line.
class BuiltInTools : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        RegisterTextSelectionServer(app);
        // The global menu is made before the tools register their own menus. A test below expects
        // the application's Copy item in the select tool's menu.
        app.CreateGlobalMenu();
        vq::tools::RegisterBuiltInTools(app);
    }
    void TearDown() override
    {
        PageViewTest::TearDown();
        // Runs after the base class has torn down, so app must still be usable at this point.
        vq::tools::UnregisterBuiltInTools(app);
    }

    // Starts each test from a known layout, one continuous column scrolled to the origin, so that
    // points on the page can be worked out from their PDF coordinates.
    CVqAVPageView& OpenTools(double zoom = 1.0)
    {
        CVqAVPageView& v = OpenView(ToolsPdf(), "tools.pdf");
        Arrange(v, kAVLayoutOneColumn, zoom);
        v.ScrollToPoint({0, 0});
        return v;
    }
    AVTool Tool(const char* type) { return app.Registries().GetToolByType(VqASAtomFromString(type)); }
    // The pointer at a device point of a page, which becomes the active one.
    void PointAt(CVqAVPageView& v, ASInt32 x, ASInt32 y, ASInt32 page = 0)
    {
        // Comes before the scroll position is read, because turning to a page may scroll the view.
        v.SetPageNum(page);
        const PageViewPage& r = *v.Record(page);
        // r.x and r.y place the page within the scrolled area, and taking off the scroll position
        // gives client coordinates. For a page at x 10 and a scroll of 4, the device point 100
        // becomes 10 + 100 - 4 = 106.
        window.pointer = {r.x + x - v.GetScrollPosition().x, r.y + y - v.GetScrollPosition().y};
    }
    // A drag's path in client coordinates from a device point of page 0.
    std::vector<AVDevPoint> Drag(CVqAVPageView& v, ASInt32 x, ASInt32 y, ASInt32 dx, ASInt32 dy)
    {
        // Gives only the halfway point and the end point, since the start is where PointAt has put
        // the pointer. Both must therefore be called with the same x and y, and with no scrolling
        // in between.
        const PageViewPage& r = *v.Record(0);
        const AVDevPoint s = v.GetScrollPosition();
        return {{r.x + x - s.x + dx / 2, r.y + y - s.y + dy / 2}, {r.x + x - s.x + dx, r.y + y - s.y + dy}};
    }
    CosObj Annot(ASUns32 number)
    {
        // Finds an annotation of the first page by its object number, or returns a
        // zero-initialised object if there is none. The page is held only during the search, and
        // the result is used after its release.
        PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
        CosObj found{};
        for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
            if (VqCosObjGetID(VqPDPageGetAnnot(page, i)) == number)
                found = VqPDPageGetAnnot(page, i);
        VqPDPageRelease(page);
        return found;
    }
    // Pop-ups are counted as well, so the first page of ToolsPdf starts with 3.
    ASInt32 AnnotCount()
    {
        PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
        const ASInt32 n = VqPDPageGetNumAnnots(page);
        VqPDPageRelease(page);
        return n;
    }
    std::string MenuName(AVMenu menu) { return AVMenuAtomText(menu->nameAtom); }
    Frame& F() { return app.AppFrame(); }
};

// The order of registration is what the table shows to plug-ins, so the tools are compared by
// index as well as by name.
TEST_F(BuiltInTools, TheFourToolsAreRegisteredInOrderWithTheHandFirst)
{
    const std::vector<AVTool>& tools = app.Registries().Tools();
    ASSERT_EQ(tools.size(), 4u);
    const char* types[] = {"Hand", "Zoom", "Select", "Snapshot"};
    for (int i = 0; i < 4; ++i) {
        using GetType = ASAtom (*)(AVTool);
        // Calls through the table slot, as a plug-in would. The slot is an untyped pointer, so the
        // signature given here has to match the function behind it.
        auto getType = reinterpret_cast<GetType>(Slot(kAVHFT, 181));
        ASSERT_NE(getType, nullptr);
        EXPECT_EQ(getType(tools[i]), VqASAtomFromString(types[i]));
    }
    EXPECT_EQ(app.Registries().GetDefaultTool(), Tool("Hand"));
    for (const char* menu : {"AVToolHand", "AVToolZoom", "AVToolTextSelectMenu", "AVToolTextSelectMenuSel"})
        EXPECT_NE(app.Menus().FindMenu(VqASAtomFromString(menu)), nullptr) << menu;
}

TEST_F(BuiltInTools, ZoomToolStepsAtAClickAndFillsTheViewWithABand)
{
    CVqAVPageView& v = OpenTools();
    doc->SetActiveTool(Tool("Zoom"), 1);
    // A band 15 pixels wide is a click: one step in.
    PointAt(v, 100, 100);
    // The band is 40 high but only 15 wide, and the narrow side decides: it is a click, and the
    // zoom goes from 1.0 to the next step.
    window.path = Drag(v, 100, 100, 15, 40);
    v.OnLButtonDown();
    EXPECT_DOUBLE_EQ(v.GetZoom(), 1.25);

    // A band half the aperture's size doubles the zoom.
    Arrange(v, kAVLayoutOneColumn, 1.0);
    AVDevRect a{};
    v.GetAperture(&a);
    PointAt(v, 20, 20);
    // The aperture is read after the zoom was set back, and half of it in both directions gives a
    // ratio of 2. Halving whole pixels can lose one, hence the tolerance in the check below.
    window.path = Drag(v, 20, 20, (a.right - a.left) / 2, (a.bottom - a.top) / 2);
    v.OnLButtonDown();
    EXPECT_NEAR(v.GetZoom(), 2.0, 0.02);

    // Zoom out by the command; Control swaps the mode back to in.
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdZoomOut));
    EXPECT_EQ(vq::tools::GetZoomToolMode(), 2);
    EXPECT_TRUE(F().Commands().Update(Frame::kCmdZoomOut).checked);
    // 0.3 lies between two steps, so zooming out lands on 0.25. With Control held the same click
    // goes the other way, from 0.25 to 0.333.
    Arrange(v, kAVLayoutOneColumn, 0.3);
    // An empty path is a press and release without movement.
    window.path = {};
    PointAt(v, 50, 50);
    v.OnLButtonDown();
    EXPECT_DOUBLE_EQ(v.GetZoom(), 0.25);
    ui.keys.control = true;
    PointAt(v, 50, 50);
    v.OnLButtonDown();
    EXPECT_DOUBLE_EQ(v.GetZoom(), 0.333);
    // The key state belongs to the fake interface and not to a single click, so it has to be
    // released for the next check.
    ui.keys.control = false;
    // At the smallest zoom a zoom-out click does nothing.
    Arrange(v, kAVLayoutOneColumn, 0.125);
    PointAt(v, 10, 10);
    v.OnLButtonDown();
    EXPECT_DOUBLE_EQ(v.GetZoom(), 0.125);
    // Puts the mode shared by all tests back to zooming in.
    vq::tools::SetZoomToolMode(1);
}

// The first half drags the page with the hand tool, the second half uses the same tool's Delete
// key on the annotation that has the focus.
TEST_F(BuiltInTools, HandPansThePageAndDeletesOnlyUnlockedFocusAnnotations)
{
    CVqAVPageView& v = OpenTools(2.0);
    ASSERT_EQ(doc->GetActiveTool(), nullptr);
    doc->SetActiveTool(Tool("Hand"), 1);
    v.ScrollToPoint({0, 40});
    PointAt(v, 200, 300);
    const AVDevPoint start = window.pointer;
    // The path holds positions, not increments, so only the last one counts for the result: the
    // pointer ends 10 left of and 50 above its start, and the scroll position goes from (0, 40) to
    // (10, 90).
    window.path = {{start.x - 4, start.y - 20}, {start.x - 10, start.y - 50}};
    v.OnLButtonDown();
    EXPECT_EQ(v.GetScrollPosition(), (AVDevPoint{10, 90})) << "the page follows the pointer";

    // Delete: a locked focus annotation stays; an unlocked one goes.
    const ASInt32 before = AnnotCount();
    ASSERT_TRUE(v.SetFocusAnnot(Annot(5)));
    // The key is reported as handled although the locked note stays, so it is not passed on to
    // anything else.
    EXPECT_TRUE(v.OnChar(kAVKeyDelete));
    EXPECT_EQ(AnnotCount(), before);
    ASSERT_TRUE(v.SetFocusAnnot(Annot(4)));
    EXPECT_TRUE(v.OnChar(kAVKeyDelete));
    EXPECT_EQ(AnnotCount(), before - 1);
    CosObj focus{};
    // The deleted annotation must not stay in focus, or the next command would work on an object
    // that is no longer on the page.
    EXPECT_FALSE(v.GetFocusAnnot(&focus));
}

TEST_F(BuiltInTools, SnapshotPutsTheBandsAreaOnTheClipboardAsAnImage)
{
    CVqAVPageView& v = OpenTools();
    doc->SetActiveTool(Tool("Snapshot"), 1);
    // The window is painted first so that there is a pixel to compare with. It is read where the
    // drag starts, which is the top left corner of the copied image.
    window.Paint();
    PointAt(v, 10, 10);
    const std::uint32_t shown = window.Pixel(window.pointer.x, window.pointer.y);
    window.path = Drag(v, 10, 10, 200, 100);
    v.OnLButtonDown();
    // At zoom 1 the image has exactly the size of the band, 200 by 100 pixels.
    EXPECT_EQ(ui.clipboardImage, (std::pair<ASInt32, ASInt32>{200, 100}));
    EXPECT_EQ(ui.clipboardPixel, shown) << "the corner as the view shows it";
    ASSERT_EQ(ui.alertRequests.size(), 1u);
    EXPECT_EQ(ui.alertRequests[0].message, "The selected area has been copied to your Clipboard");
    EXPECT_EQ(ui.alertRequests[0].iconType, 3);

    // A click without a drag copies nothing and claims nothing.
    ui.clipboardImage = {0, 0};
    window.path = {};
    v.OnLButtonDown();
    EXPECT_EQ(ui.clipboardImage, (std::pair<ASInt32, ASInt32>{0, 0}));
    EXPECT_EQ(ui.alertRequests.size(), 1u);
}

// Covers the select tool from the command that activates it, through the band selection and its
// context menus, to the Add Bookmark item that passes the selected text to another service.
TEST_F(BuiltInTools, SelectToolSelectsWordsOrAnAreaAndOffersItsTwoMenus)
{
    CVqAVPageView& v = OpenTools();
    ASSERT_TRUE(F().Commands().Execute(33094));
    EXPECT_EQ(doc->GetActiveTool(), Tool("Select"));
    EXPECT_TRUE(F().Commands().Update(33094).checked);
    // Command 33093 belongs to the Hand tool. Only the active tool's command may carry the check
    // mark.
    EXPECT_FALSE(F().Commands().Update(33093).checked);

    // A press on empty space drags a band: the words inside it.
    PointAt(v, 5, 5);
    // The band runs from 5 to 205 across and from 5 to 45 down. The baseline of "aaa bbb" is at
    // 50, so the band takes in only the upper part of the letters, and that is enough. "ccc" at
    // 150 stays out.
    window.path = Drag(v, 5, 5, 200, 40);
    v.OnLButtonDown();
    ASSERT_EQ(doc->GetSelectionType(), VqASAtomFromString("Text"));
    // GetSelection returns an untyped pointer, so the cast is valid only because the type was
    // checked to be "Text" just before.
    auto selection = static_cast<PDTextSelect>(doc->GetSelection());
    ASSERT_NE(selection, nullptr);
    std::u16string text;
    ASSERT_TRUE(vq::pagetext::SelectionCopyText(selection, text));
    EXPECT_EQ(text, u"aaa bbb");

    // A band of no width selects nothing.
    PointAt(v, 5, 200);
    window.path = {};
    v.OnLButtonDown();
    // The empty band also drops the selection made before, which is why it is made again for the
    // menus.
    EXPECT_EQ(doc->GetSelection(), nullptr);

    // The menus: over the selection the markup menu, elsewhere the other.
    PointAt(v, 5, 5);
    window.path = Drag(v, 5, 5, 200, 40);
    v.OnLButtonDown();
    // This point lies on the selected word "aaa". The later one at (250, 300) is away from any
    // text.
    PointAt(v, 30, 40);
    v.OnRButtonDown();
    ASSERT_FALSE(ui.popUps.empty());
    EXPECT_EQ(MenuName(ui.popUps.back().menu), "AVToolTextSelectMenuSel");
    PointAt(v, 250, 300);
    v.OnRButtonDown();
    EXPECT_EQ(MenuName(ui.popUps.back().menu), "AVToolTextSelectMenu");

    // Without the annotation service the markup items run and do nothing,
    // but they are offered by permission: enabled with no security.
    CVqAVMenuList& menus = app.Menus();
    AVMenu sel = menus.FindMenu(VqASAtomFromString("AVToolTextSelectMenuSel"));
    AVMenuItem highlight = sel->FindItemByName(VqASAtomFromString("HighlightText"));
    ASSERT_NE(highlight, nullptr);
    // The item is enabled by the selection and the permissions alone, so it does not depend on
    // whether the annotation service is there.
    EXPECT_TRUE(menus.IsEnabled(highlight));
    EXPECT_NE(sel->FindItemByName(VqASAtomFromString("Selection:Copy")), nullptr) << "the application's Copy item";

    // Add Bookmark hands the bookmarks service the viewer document (whose
    // tree shows the bookmark) and the selected text; a service that makes
    // none leaves the document without an action to set.
    {
        // Static because the function below must convert to a plain function pointer and so cannot
        // capture anything. For the same reason they are reset before use, as their values outlive
        // one run of the test.
        static AVDoc given = nullptr;
        static std::string title;
        given = nullptr;
        title.clear();
        const BookmarkAddFromHostProc add = [](AVDoc d, const char* t, ASInt32 n) -> CosObj {
            given = d;
            // The text comes with its length, and a null text is taken as empty.
            title.assign(t ? t : "", t ? static_cast<std::size_t>(n) : 0);
            // A null object tells the caller that no bookmark was made, and the check at the end
            // of the block expects the document's bookmark tree to be untouched.
            return VqCosNewNull();
        };
        // Only the entry under test is filled in. The others are null, so the command must not
        // call them.
        HFTProc table[kBookmarkServicesSize] = {nullptr, nullptr, reinterpret_cast<HFTProc>(add), nullptr};
        CVqAVCoreBinding& binding = BoundCore::Get().binding;
        HFT* base = binding.BaseTable();
        // The entry in use is kept and put back, because table is a local array and the binding
        // must not point to it after this block.
        const HFT saved = base[kBookmarkServicesEntry];
        base[kBookmarkServicesEntry] = table;
        // Plug-ins read copies of the base table's entries, so a changed entry takes effect only
        // after copying. The same holds for the restored one below.
        binding.CopyPlugInEntries();
        menus.Execute(sel->FindItemByName(VqASAtomFromString("AddBookmark")));
        base[kBookmarkServicesEntry] = saved;
        binding.CopyPlugInEntries();
        EXPECT_EQ(given, doc->Handle());
        EXPECT_FALSE(title.empty());
        EXPECT_FALSE(VqPDBookmarkHasChildren(VqPDDocGetBookmarkRoot(doc->GetPDDoc())));
    }
    doc->ClearSelection(1);
    EXPECT_FALSE(menus.IsEnabled(highlight)) << "needs a text selection";
}

// A band dragged over lines of a paragraph, from right of where the lines
// begin, selects the words it touches on every line, the first word of
// each line with them where the band takes in part of it, whichever way
// it is dragged, at any zoom and on a cropped page.
TEST_F(BuiltInTools, ABandSelectsTheWordsItTouchesOnEveryLine)
{
    struct Case {
        const char* name;
        std::string box;
        double zoom;
        bool upwards;
    };
    // The band covers the same part of the page in every case, and only its way to the screen
    // differs, so the selected text must be the same five times.
    const Case cases[] = {
        {"down and right", "/MediaBox [0 0 300 400]", 1.0, false},
        {"up and left", "/MediaBox [0 0 300 400]", 1.0, true},
        {"zoomed", "/MediaBox [0 0 300 400]", 1.5, false},
        {"a cropped page", "/MediaBox [0 0 300 400] /CropBox [10 20 290 390]", 1.0, false},
        {"a turned page", "/MediaBox [0 0 300 400] /Rotate 90", 1.0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R " + c.box + " /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>");
        b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        // The quote operator moves down by the leading of 16 before it shows its text, so the
        // baselines are at 350, 334 and 318.
        b.Stream(5, "", "BT /F1 12 Tf 20 350 Td 16 TL (alpha beta gamma) Tj (delta epsilon zeta) ' "
                        "(theta iota kappa) ' ET");
        b.Section("/Root 1 0 R");
        CVqAVPageView& v = OpenView(b.Bytes(), "lines" + std::to_string(n++) + ".pdf");
        Arrange(v, kAVLayoutOneColumn, c.zoom);
        v.ScrollToPoint({0, 0});
        ASSERT_TRUE(F().Commands().Execute(33094));
        // Between the first two lines, 12 points into the lines' first
        // words, to below the last line.
        const ASFixedPoint from{32 << 16, 346 << 16}, to{182 << 16, 306 << 16};
        // The band covers 346 down to 306, below the first line and across the other two. It
        // begins at x 32, inside "delta" and "theta", which start at 20, so both words are only
        // partly covered and must still be selected whole.
        ASInt32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        v.SetPageNum(0);
        // Going upwards swaps the two ends: the press is then at the lower right and the release
        // at the upper left. The conversion takes care of zoom, crop box and rotation, so the
        // points themselves stay the same.
        v.PagePointToDevice(c.upwards ? &to : &from, &x0, &y0);
        v.PagePointToDevice(c.upwards ? &from : &to, &x1, &y1);
        PointAt(v, x0, y0);
        window.path = Drag(v, x0, y0, x1 - x0, y1 - y0);
        v.OnLButtonDown();
        auto selection = static_cast<PDTextSelect>(doc->GetSelection());
        ASSERT_NE(selection, nullptr);
        std::u16string text;
        ASSERT_TRUE(vq::pagetext::SelectionCopyText(selection, text));
        // The first line must be left out, and the two selected lines are joined by a line break.
        EXPECT_EQ(text, u"delta epsilon zeta\ntheta iota kappa");
        doc->ClearSelection(1);
        // Each case has its own document, and closing it here makes the next view start without
        // leftovers.
        app.DocTemplate().CloseAllDocuments();
    }
}

// A band over a paragraph Ghostscript set, begun between two words in the
// middle of a line: on every line below, the words the band touches, as
// pdftotext -bbox places them.
TEST_F(BuiltInTools, ABandOverAParagraphSelectsTheWordsPdftotextPlacesInIt)
{
    // The test needs both programs, one to make the PDF and one as an independent judge of where
    // the words are, so without them it is skipped and does not fail.
    if (!vqtest::CommandSucceeds("gs --version") || !vqtest::CommandSucceeds("pdftotext -v"))
        GTEST_SKIP() << "gs or pdftotext missing";
    const fs::path ps = Write("para.ps",
                              "%!PS\n/Times-Roman findfont 11 scalefont setfont\n"
                              "72 700 moveto (The quarterly report shows that figures rose in every region, while) show\n"
                              "72 686 moveto (costs fell by a fifth; the board will meet again in spring to set) show\n"
                              "72 672 moveto (the budget for the year ahead and to name the new chair of audit.) show\n"
                              "showpage\n");
    const fs::path pdf = dir.path() / "para.pdf";
    // Single quotes keep paths with spaces in one piece for the shell.
    ASSERT_TRUE(vqtest::CommandSucceeds("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o '" + pdf.string() +
                                        "' '" + ps.string() + "'"));
    doc = Open(pdf);
    ASSERT_NE(doc, nullptr);
    CVqAVPageView& v = *doc->GetPageView();
    // The document is opened here directly and not through OpenView, so the pending repaint is run
    // by hand before the layout is set.
    window.Fire(CVqAVPageView::kRepaintTimer);
    Arrange(v, kAVLayoutOneColumn);
    ASSERT_TRUE(F().Commands().Execute(33094));
    // Between the first two lines, between "shows" and "that", down to
    // below the last line and right to the middle of the lines.
    const double x0 = 192, y0 = 696.8, x1 = 300, y1 = 660;
    // The height is read from the page because the PostScript sets no page size. It is needed to
    // turn the y axis round, and the coordinates are 16.16 fixed numbers, hence the division by
    // 65536.
    ASFixedRect media{};
    VqPDPageGetMediaBox(v.GetPage(), &media);
    const double height = media.top / 65536.0;
    std::vector<std::string> expected;
    const std::string bbox = vqtest::CommandOutput("pdftotext -bbox '" + pdf.string() + "' -");
    // Walks through the output from one word element to the next. Starting the search one
    // character further on keeps it from finding the same element again.
    for (std::size_t at = bbox.find("<word "); at != std::string::npos; at = bbox.find("<word ", at + 1)) {
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        char word[256] = {};
        // The width 255 leaves room for the terminating zero in the buffer of 256.
        std::sscanf(bbox.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &xMin, &yMin,
                    &xMax, &yMax, word);
        // pdftotext measures downwards from the top of the page and PDF upwards from the bottom,
        // so yMax becomes the lower edge: on a page 792 high, a yMax of 100 lies at 692.
        const double bottom = height - yMax, top = height - yMin;
        // Two boxes overlap if neither lies wholly beside, above or below the other. Words that
        // the band merely touches count as well, which is the rule the tool is expected to follow.
        if (xMax >= x0 && xMin <= x1 && top >= y1 && bottom <= y0)
            expected.push_back(word);
    }
    // Guards against a comparison that means nothing: if the output could not be read, both lists
    // might be empty and still be equal.
    ASSERT_GE(expected.size(), 6u);
    const ASFixedPoint from{static_cast<ASFixed>(x0 * 65536), static_cast<ASFixed>(y0 * 65536)};
    const ASFixedPoint to{static_cast<ASFixed>(x1 * 65536), static_cast<ASFixed>(y1 * 65536)};
    ASInt32 dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
    v.SetPageNum(0);
    v.PagePointToDevice(&from, &dx0, &dy0);
    v.PagePointToDevice(&to, &dx1, &dy1);
    PointAt(v, dx0, dy0);
    window.path = Drag(v, dx0, dy0, dx1 - dx0, dy1 - dy0);
    v.OnLButtonDown();
    auto selection = static_cast<PDTextSelect>(doc->GetSelection());
    ASSERT_NE(selection, nullptr);
    std::u16string text;
    ASSERT_TRUE(vq::pagetext::SelectionCopyText(selection, text));
    std::vector<std::string> ours;
    std::string word;
    // The added space closes the last word, which would otherwise never be pushed.
    for (char16_t c : text + u" ") {
        if (c == u' ' || c == u'\n') {
            if (!word.empty())
                ours.push_back(word);
            word.clear();
        } else {
            // The paragraph is plain ASCII, so narrowing each character loses nothing.
            word += static_cast<char>(c);
        }
    }
    // The vectors are compared in order, so the selection has to give the words in the reading
    // order of the lines too.
    EXPECT_EQ(ours, expected);
}

// The cache looks up pages by their number. A change of contents concerns one page, but moving,
// inserting or deleting pages shifts the numbers, and an entry that was kept could then hand out
// the text of another page.
TEST_F(BuiltInTools, PageTextCacheIsDroppedOnEveryPageChange)
{
    OpenTools();
    CVqAVPageTextCache& cache = CVqAVPageTextCache::Instance();
    PDDoc pd = doc->GetPDDoc();
    ASSERT_NE(cache.Lookup(pd, 0), nullptr);
    ASSERT_NE(cache.Lookup(pd, 1), nullptr);
    // The same pointer twice shows that the second lookup did not extract the text again, and the
    // size stays at 2.
    EXPECT_EQ(cache.Lookup(pd, 0), cache.Lookup(pd, 0)) << "made once";
    EXPECT_EQ(cache.Size(), 2u);

    PDPage page = VqPDDocAcquirePage(pd, 0);
    VqPDPageNotifyContentsDidChange(page);
    VqPDPageRelease(page);
    EXPECT_EQ(cache.Size(), 1u) << "the rewritten page only";

    struct Change {
        const char* name;
        std::function<void()> run;
    };
    // The changes run one after the other on the same document, so each works on what the one
    // before has left.
    const Change changes[] = {
        {"move", [&] { VqPDDocMovePage(pd, -1, 1); }},
        {"insert", [&] { VqPDPageRelease(VqPDDocCreatePage(pd, 0, ASFixedRect{0, 400 << 16, 300 << 16, 0})); }},
        {"delete", [&] { VqPDDocDeletePages(pd, 0, 0, nullptr, nullptr); }},
    };
    for (const Change& c : changes) {
        // Filled again each time, because the previous change has emptied the cache and a size of
        // 0 would prove nothing.
        cache.Lookup(pd, 0);
        cache.Lookup(pd, 1);
        ASSERT_GT(cache.Size(), 0u);
        c.run();
        EXPECT_EQ(cache.Size(), 0u) << c.name;
    }
    cache.Lookup(pd, 0);
    app.DocTemplate().CloseAllDocuments();
    EXPECT_EQ(cache.Size(), 0u) << "closing the document drops its pages";
}

// Each command is checked by its effect on the view, and the layout and zoom commands also by the
// check mark that Update reports, since both must follow the same state.
TEST_F(BuiltInTools, FitLayoutAndRotateCommandsActOnTheView)
{
    // One page: of the layouts only Single is offered.
    doc = Open(Write("one.pdf", OnePagePdf()));
    // The repaint timer is fired by hand, as this document does not come through the fixture's own
    // opening helper.
    window.Fire(CVqAVPageView::kRepaintTimer);
    EXPECT_TRUE(F().Commands().Update(Frame::kCmdLayoutSingle).enabled);
    for (ASInt32 id : {Frame::kCmdLayoutContinuous, Frame::kCmdLayoutFacingContinuous, Frame::kCmdLayoutFacing})
        EXPECT_FALSE(F().Commands().Update(id).enabled) << id;
    app.DocTemplate().CloseAllDocuments();

    CVqAVPageView& v = OpenTools();
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdLayoutFacing));
    // The Facing command stands for the variant with a cover page, where the first page is on the
    // right.
    EXPECT_EQ(v.GetLayoutMode(), kAVLayoutTwoPageRight);
    EXPECT_TRUE(F().Commands().Update(Frame::kCmdLayoutFacing).checked);
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdFitPage));
    EXPECT_EQ(v.GetFitMode(), kAVFitPage);
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdActualSize));
    // Actual Size sets a fixed zoom, so it also has to end the fit mode. Otherwise the next resize
    // would change the zoom again, and Fit Page would keep its check mark.
    EXPECT_EQ(v.GetFitMode(), kAVFitNone);
    EXPECT_DOUBLE_EQ(v.GetZoom(), 1.0);
    EXPECT_TRUE(F().Commands().Update(Frame::kCmdActualSize).checked);
    EXPECT_FALSE(F().Commands().Update(Frame::kCmdFitPage).checked);

    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdRotateCounterClockwise));
    // Turning left from 0 wraps round to 270, and the turn to the right goes from there back to 0.
    EXPECT_EQ(v.GetRotationDegrees(), 270);
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdRotateClockwise));
    EXPECT_EQ(v.GetRotationDegrees(), 0);
    // Tools that no one registered are not offered.
    EXPECT_FALSE(F().Commands().Update(33096).enabled);
}

TEST_F(BuiltInTools, PopupCommandsCreateOpenCloseAndRespectTheLock)
{
    CVqAVPageView& v = OpenTools();
    const CosObj note = Annot(4);
    ASSERT_TRUE(v.SetFocusAnnot(note));
    ASSERT_TRUE(F().Commands().Update(Frame::kCmdAnnotTogglePopup).enabled);
    // Note 4 starts without a pop-up, so the first toggle only creates one and leaves it closed.
    // From the second toggle on, the command opens and closes it.
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdAnnotTogglePopup));
    const CosObj popup = VqCosDictGet(note, VqASAtomFromString("Popup"));
    ASSERT_EQ(VqCosObjGetType(popup), CosDict);
    ASFixedRect r{};
    VqPDAnnotGetRect(popup, &r);
    // The new pop-up is 180 by 100 points. Its top is level with the note's, at 60, and its right
    // edge is that of the page, at 300. Its bottom comes to 60 - 100 = -40, below the page.
    EXPECT_EQ(r.left, 120 << 16);
    EXPECT_EQ(r.right, 300 << 16);
    EXPECT_EQ(r.top, 60 << 16);
    EXPECT_EQ(r.bottom, -40 * 65536);
    // 0x1C is 4 + 8 + 16: the PDF flags Print, NoZoom and NoRotate.
    EXPECT_EQ(VqPDAnnotGetFlags(popup), 0x1C);
    // Note and pop-up have to refer to each other, one through Popup and the other through Parent.
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(popup, VqASAtomFromString("Parent")), note));
    EXPECT_FALSE(VqPDAnnotIsOpen(note)) << "a new pop-up starts closed";
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdAnnotTogglePopup));
    EXPECT_TRUE(VqPDAnnotIsOpen(note));
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdAnnotTogglePopup));
    EXPECT_FALSE(VqPDAnnotIsOpen(note));

    // Reset Pop-up Note Location leaves a locked note's pop-up where it is.
    const CosObj locked = Annot(5);
    ASSERT_TRUE(v.SetFocusAnnot(locked));
    // The command is accepted and runs, but the lock makes it leave the rectangle as the file has
    // it, with its left at 100 and its top at 60.
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdAnnotResetPopup));
    VqPDAnnotGetRect(Annot(6), &r);
    EXPECT_EQ(r.left, 100 << 16);
    EXPECT_EQ(r.top, 60 << 16);
    // Delete Comment takes the focus note off the page.
    ASSERT_TRUE(v.SetFocusAnnot(note));
    // Counted again right before the deletion, so that the commands run above do not enter into
    // the comparison.
    const ASInt32 before = AnnotCount();
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdAnnotDelete));
    EXPECT_EQ(AnnotCount(), before - 1);
    // Without a focus annotation the commands are not offered.
    v.ClearFocusAnnot();
    EXPECT_FALSE(F().Commands().Update(Frame::kCmdAnnotDelete).enabled);
    // The comments list concerns the whole document, so its command stays available without a
    // focus annotation.
    EXPECT_TRUE(F().Commands().Update(Frame::kCmdToggleCommentsList).enabled);
}

// A page whose Annots are a link (4), a note (5) with its pop-up (7) last,
// and a square (6) between them, so each index shows.
std::string DeletablePdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The order in this array is what the undo test watches. The note and its pop-up are not next
    // to each other, so putting both back takes two separate positions, 1 and 3.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Link /Rect [20 340 120 360] /Border [0 0 1] "
                "/A << /S /URI /URI (http://example.com/) >> >>");
    b.Object(5, "<< /Type /Annot /Subtype /Text /Rect [20 40 40 60] /Contents (one) /Popup 7 0 R >>");
    b.Object(6, "<< /Type /Annot /Subtype /Square /Rect [200 200 250 250] >>");
    b.Object(7, "<< /Type /Annot /Subtype /Popup /Rect [100 20 200 60] /Parent 5 0 R >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Runs the same deletion from the key and from the menu, for a note with a pop-up and for a link
// without one, and follows it through undo, redo and saving.
TEST_F(BuiltInTools, DeletingAFocusAnnotationIsOneUndoStepThatBringsItBackWhereItWas)
{
    // With this handler in place, deleting a note also takes its pop-up off the page. It is
    // matched by the unregistering call after the loop.
    RegisterPopupAnnotHandler(app);
    struct Case {
        const char* name;
        bool key;  // the Hand tool's Delete key, else the annotation menu's Delete
        ASUns32 annot;
        // Deleting note 5 leaves {4, 6}, because its pop-up 7 goes along. Link 4 has none, so only
        // its own entry goes.
        std::vector<ASUns32> left;  // the page's Annots once it is deleted
    } const cases[] = {
        {"note by the menu", false, 5, {4, 6}},
        {"note by the key", true, 5, {4, 6}},
        {"link by the menu", false, 4, {5, 6, 7}},
        {"link by the key", true, 4, {5, 6, 7}},
    };
    const std::vector<ASUns32> all{4, 5, 6, 7};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "deletable" + std::to_string(n++) + ".pdf";
        CVqAVPageView& v = OpenView(DeletablePdf(), name);
        Arrange(v, kAVLayoutOneColumn, 1.0);
        v.ScrollToPoint({0, 0});
        doc->SetActiveTool(Tool("Hand"), 1);
        // Acquires the page anew for each reading, so that the list shows its present state and
        // not one from before a change.
        auto ids = [&] {
            PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
            const std::vector<ASUns32> out = vqtest::AnnotIds(page);
            VqPDPageRelease(page);
            return out;
        };
        const CosObj annot = Annot(c.annot);
        AVDevRect rect{};
        ASSERT_TRUE(v.GetAnnotRect(annot, &rect));
        // The centre is worked out once, while the annotation is still on the page, so that the
        // same point can be tested after it has gone.
        const ASInt32 cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
        // Asks the view and not the document, and so also notices if the view goes on using an old
        // list of annotations.
        auto shown = [&] {
            CosObj hit{};
            return v.IsAnnotAtPoint(cx, cy, &hit) && VqCosObjEqual(hit, annot);
        };
        ASSERT_TRUE(shown());

        ASSERT_TRUE(v.SetFocusAnnot(annot));
        if (c.key)
            EXPECT_TRUE(v.OnChar(kAVKeyDelete));
        else
            ASSERT_TRUE(F().Commands().Execute(Frame::kCmdAnnotDelete));
        EXPECT_EQ(ids(), c.left);
        EXPECT_FALSE(shown());
        EXPECT_TRUE(doc->IsModified());
        CVqAVUndoManager& undo = doc->GetUndoManager();
        // One group must cover everything, also when a note and its pop-up are removed together,
        // or a single undo would bring back only half.
        ASSERT_EQ(undo.GetUndoCount(), 1);
        EXPECT_EQ(undo.TopUndoGroup()->Title(), vq::tools::kRemoveAnnotTitle);
        EXPECT_TRUE(F().Commands().Update(Frame::kCmdEditUndo).enabled);

        // A second round shows that undo and redo leave the document in a state from which both
        // work again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(F().Commands().Execute(Frame::kCmdEditUndo));
            EXPECT_EQ(ids(), all) << "back at its index, its pop-up at its own";
            EXPECT_TRUE(shown());
            const CosObj note = Annot(5), popup = Annot(7);
            // The links between the two must survive the removal, and not only their places in the
            // array.
            EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(note, VqASAtomFromString("Popup")), popup));
            EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(popup, VqASAtomFromString("Parent")), note));
            ASSERT_TRUE(F().Commands().Execute(Frame::kCmdEditRedo));
            EXPECT_EQ(ids(), c.left);
            EXPECT_FALSE(shown());
        }
        // The loop ends with a redo, so one more undo is needed for the saved file to hold the
        // annotation again.
        ASSERT_TRUE(F().Commands().Execute(Frame::kCmdEditUndo));

        // Saved after the undo, the file holds it where it was.
        ASSERT_TRUE(doc->OnFileSave());
        const std::string file = doc->GetPathName();
        // The saved file is read by qpdf, so the check does not depend on the program's own
        // reader.
        std::string json = vqtest::CommandOutput("qpdf --json=2 --json-key=qpdf '" + file + "' 2>/dev/null");
        // Blanks and line breaks are taken out so that the search does not depend on the layout of
        // the output. A reference such as "4 0 R" turns into "40R" by this.
        std::erase_if(json, [](char ch) { return ch == ' ' || ch == '\n'; });
        EXPECT_NE(json.find(R"("/Annots":["40R","50R","60R","70R"])"), std::string::npos) << json;
        EXPECT_NE(json.find(R"("/Popup":"70R")"), std::string::npos);
        EXPECT_NE(json.find(R"("/Parent":"50R")"), std::string::npos);
        app.DocTemplate().CloseAllDocuments();
        // The document is closed, so the fixture's pointer is cleared before the next case opens
        // its own.
        doc = nullptr;
    }
    UnregisterPopupNotifications();
}

// An edit command goes first to the server of the current selection. Without a selection the
// "Text" server is asked, and what that server cannot do is passed on as a plain Delete key.
TEST_F(BuiltInTools, EditCommandsFallBackToTheTextServerAndToTheDeleteKey)
{
    OpenTools();
    // No selection: the "Text" server answers; select all takes the page.
    EXPECT_TRUE(F().Commands().Update(Frame::kCmdEditSelectAll).enabled);
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdEditSelectAll));
    EXPECT_EQ(doc->GetSelectionType(), VqASAtomFromString("Text"));
    EXPECT_TRUE(F().Commands().Update(Frame::kCmdEditCopy).enabled);
    // Clear is offered although the words cannot be deleted, because it only removes the
    // selection.
    EXPECT_TRUE(F().Commands().Update(Frame::kCmdEditClear).enabled);
    // The text server cannot delete words: the key goes to the focus.
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdDeleteKey));
    // The forwarded key arrives exactly once, and the selection is still there for Clear to drop.
    EXPECT_EQ(ui.deleteKeys, 1);
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdEditClear));
    EXPECT_EQ(doc->GetSelection(), nullptr);
    // Nothing is left to clear, so the command has to turn itself off.
    EXPECT_FALSE(F().Commands().Update(Frame::kCmdEditClear).enabled);
}

TEST_F(BuiltInTools, HelpMenuOpensTheGuideThePagesOrTellsTheGuideIsMissing)
{
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdAppAbout));
    // The command shows the help menu as a pop-up, and the fake records it, so the menu can be
    // examined without a user choosing from it.
    ASSERT_EQ(ui.popUps.size(), 1u);
    AVMenu help = ui.popUps[0].menu;
    EXPECT_EQ(help->FindItemByCommand(Frame::kCmdHelpGuide) != nullptr, true);

    // No guide beside the program: the alert, and nothing else.
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdHelpGuide));
    ASSERT_FALSE(ui.alerts.empty());
    EXPECT_EQ(ui.alerts.back(), Frame::kUserGuideMissing);
    // No document may have been opened as a side effect of the failed search for the guide.
    EXPECT_EQ(app.ActiveDocument(), nullptr);

    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdHelpKnowledgeBase));
    ASSERT_TRUE(F().Commands().Execute(Frame::kCmdHelpSupport));
    ASSERT_TRUE(F().Commands().Execute(33027));
    // This check comes before the entries are read, because the next two lines index into the list
    // and need both to exist.
    ASSERT_EQ(ui.opened.size(), 2u) << "33027 has no entry and does nothing";
    EXPECT_EQ(ui.opened[0], "https://www.veltopdf.com/support/knowledge-base");
    EXPECT_EQ(ui.opened[1], "https://www.veltopdf.com/support/expert");
}

}  // namespace
}  // namespace hosttest
