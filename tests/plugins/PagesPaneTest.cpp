// The pages pane without its window: drops of the selection onto the
// thumbnails (the order poppler reads afterwards, Undo and Redo, a move the
// core refuses), the list following the core's page changes, the size
// ladder, the permission that allows dragging, Delete on the selection,
// removing embedded thumbnails, and where a page sits in its thumbnail.

#include <string>
#include <tuple>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PagesPane.h"
#include "tests/plugins/PageEditFixture.h"

// A named namespace: its using-directives stay out of the files the unity
// build compiles after this one.
namespace pagespanetest {

using namespace plugintest;
using namespace pageedit;

class PagesPane : public PageEditTest {
protected:
    void SetUp() override
    {
        PageEditTest::SetUp();
        State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
        ASSERT_EQ(pageedit::Init(), 1);
    }
    void TearDown() override
    {
        FreeUndoGroups();
        PageEditTest::TearDown();
    }
    // The pane shows the document in two columns of 96-pixel thumbnails.
    PageList& Show(MarkedDoc& doc)
    {
        State().activePDDoc = doc.pd;
        ThumbnailsPane().DropDocument(State().activeDoc);
        ThumbnailsPane().SetClient(212, 1000);
        PageList* list = ThumbnailsPane().SelectDocument(State().activeDoc);
        EXPECT_NE(list, nullptr);
        return *list;
    }
    static void Select(PageList& list, const std::vector<int>& items)
    {
        list.model.ClearSelection();
        for (int i : items)
            list.model.Click(i, 2);
    }
    // A point on the left or right half of an item's thumbnail.
    static std::pair<int, int> On(const PageList& list, int item, bool right)
    {
        const ThumbRect r = list.model.IconRect(item);
        return {right ? r.right - 10 : r.left + 10, r.top + 40};
    }
};

TEST_F(PagesPane, DropsMoveTheSelectionAfterTheTargetInOneUndoGroup)
{
    struct Case {
        const char* name;
        std::vector<int> selection;
        int item;
        bool right;
        std::vector<int> order;  // empty: nothing moves, no marker
    } cases[] = {
        {"page 5 onto the left half of 2", {4}, 1, false, {1, 5, 2, 3, 4, 6}},
        {"pages 1 and 2 onto the right half of 4", {0, 1}, 3, true, {3, 4, 1, 2, 5, 6}},
        {"pages 2 and 6 onto the left half of 1", {1, 5}, 0, false, {2, 6, 1, 3, 4, 5}},
        {"a run onto itself", {1, 2}, 2, false, {}},
        {"a run onto the right half of the page before it", {1, 2}, 0, true, {}},
        {"a run onto the left half of the page after it", {1, 2}, 3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedDoc doc(6);
        PageList& list = Show(doc);
        Select(list, c.selection);
        const auto [x, y] = On(list, c.item, c.right);
        const ThumbRect marker = ThumbnailsPane().DragOver(x, y);
        EXPECT_EQ(marker.Empty(), c.order.empty());
        State().undoGroups.clear();
        const bool moved = ThumbnailsPane().DropAt(x, y);
        if (c.order.empty()) {
            EXPECT_FALSE(moved);
            EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
            EXPECT_TRUE(State().undoGroups.empty());
            continue;
        }
        EXPECT_TRUE(moved);
        EXPECT_EQ(doc.PageMarkers(), c.order);
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, "Move pages");
        EXPECT_EQ(State().undoGroups[0].steps.size(), c.selection.size());
        // A save makes new pages of the file: Undo and Redo come first.
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        ASSERT_TRUE(RedoLastGroup());
        EXPECT_EQ(doc.PageMarkers(), c.order);
        FreeUndoGroups();
        const std::string path = doc.Save("moved.pdf");
        std::string said;
        EXPECT_TRUE(QpdfChecks(path, &said)) << said;
        EXPECT_EQ(Markers(path), c.order);
    }

    // Between two thumbnails of a row lies no drop zone: nothing moves.
    MarkedDoc doc(6);
    PageList& list = Show(doc);
    Select(list, {4});
    const ThumbRect first = list.model.IconRect(0);
    EXPECT_FALSE(ThumbnailsPane().DropAt(first.right + 4, first.top + 40));
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The core's page move, refusing the second call.
int gMoves = 0;
HFTProc gCoreMove = nullptr;
void RefuseSecondMove(PDDoc doc, ASInt32 after, ASInt32 page)
{
    if (++gMoves == 2)
        throw CVqException::FromCode(kVqErrBadParameter);
    reinterpret_cast<void (*)(PDDoc, ASInt32, ASInt32)>(gCoreMove)(doc, after, page);
}

TEST_F(PagesPane, RefusedMoveEndsTheDropAndOneUndoRestoresTheOrder)
{
    MarkedDoc doc(6);
    PageList& list = Show(doc);
    Select(list, {0, 1});
    gMoves = 0;
    gCoreMove = RecordingHost::Get().ReplacePD(87, reinterpret_cast<HFTProc>(&RefuseSecondMove));
    const auto [x, y] = On(list, 3, true);
    EXPECT_FALSE(ThumbnailsPane().DropAt(x, y));
    EXPECT_EQ(LogLines("alert ").size(), 1u) << "the core's message is shown";
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].steps.size(), 1u) << "no step for the refused move";
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{2, 3, 4, 1, 5, 6}));
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(PagesPane, ListFollowsThePageChangesOfItsOwnDocument)
{
    MarkedDoc doc(6);
    MarkedDoc other(3);
    PageList& list = Show(doc);
    const auto drawAll = [&] {
        while (ThumbnailsPane().DrawNext()) {
        }
    };
    const auto stale = [&] {
        std::vector<int> out;
        for (int i = 0; i < list.model.Count(); ++i)
            if (list.model.Stale(i))
                out.push_back(i);
        return out;
    };
    drawAll();
    EXPECT_TRUE(stale().empty());

    // Page 3 turned: only its thumbnail is drawn again.
    PDPage page = vq::hft::VqPDDocAcquirePage(doc.pd, 2);
    vq::hft::VqPDPageSetRotate(page, 90);
    EXPECT_EQ(stale(), std::vector<int>{2});
    drawAll();
    // A crop box set on page 4.
    vq::hft::VqPDPageRelease(page);
    page = vq::hft::VqPDDocAcquirePage(doc.pd, 3);
    vq::hft::VqPDPageSetCropBox(page, ASFixedRect{0, 700 * 65536, 500 * 65536, 0});
    vq::hft::VqPDPageRelease(page);
    EXPECT_EQ(stale(), std::vector<int>{3});
    drawAll();
    // Another document's change is not this list's.
    page = vq::hft::VqPDDocAcquirePage(other.pd, 0);
    vq::hft::VqPDPageSetRotate(page, 90);
    vq::hft::VqPDPageRelease(page);
    EXPECT_TRUE(stale().empty());

    // A move: the selection follows its page.
    Select(list, {4});
    vq::hft::VqPDDocMovePage(doc.pd, 0, 4);
    EXPECT_EQ(list.model.Selection(), std::vector<ASInt32>{1});
    EXPECT_EQ(stale(), (std::vector<int>{1, 2, 3, 4}));
    // Deleted and inserted pages fill the list again.
    vq::hft::VqPDDocDeletePages(doc.pd, 0, 1, nullptr, nullptr);
    EXPECT_EQ(list.model.Count(), 4);
    EXPECT_TRUE(list.model.Selection().empty());
    vq::hft::VqPDDocInsertPages(doc.pd, -2, other.pd, 0, 3, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(list.model.Count(), 7);
}

TEST_F(PagesPane, SizeLadderPermissionAndDeleteOnTheSelection)
{
    MarkedDoc doc(6);
    PageList& list = Show(doc);
    EXPECT_EQ(list.model.Size(), 96);
    EXPECT_EQ(list.model.Level(), 76);
    ThumbnailsPane().Enlarge();
    ThumbnailsPane().Enlarge();
    EXPECT_EQ(list.model.Size(), 384);
    EXPECT_EQ(list.model.Level(), 304);
    EXPECT_FALSE(MenuItemEnabled("Thumb:Large:Enlarge"));
    EXPECT_FALSE(MenuItemEnabled("Thumb:Short:Enlarge"));
    for (int i = 0; i < 4; ++i)
        ThumbnailsPane().Reduce();
    EXPECT_EQ(list.model.Size(), 24);
    EXPECT_EQ(list.model.Level(), 19);
    EXPECT_FALSE(MenuItemEnabled("Thumb:Large:Reduce"));
    EXPECT_TRUE(MenuItemEnabled("Thumb:Large:Enlarge"));
    ThumbnailsPane().Enlarge();
    ThumbnailsPane().Enlarge();

    // Without the modify permission pages are selected but not dragged.
    State().permissions = static_cast<ASInt32>(0xFFFFFFFFu & ~8u);
    EXPECT_FALSE(ThumbnailsPane().CanDrag());
    const auto [x, y] = On(list, 1, false);
    ThumbnailsPane().Press(x, y, 0);
    ThumbnailsPane().Release(x, y);
    EXPECT_EQ(list.model.Selection(), std::vector<ASInt32>{1});
    EXPECT_EQ(LogLines("go to"), std::vector<std::string>{"go to page 1"});
    const auto [tx, ty] = On(list, 4, true);
    EXPECT_FALSE(ThumbnailsPane().DropAt(tx, ty));
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    State().permissions = -1;
    EXPECT_TRUE(ThumbnailsPane().CanDrag());

    // Delete with pages 2 and 3 selected: the delete dialog has "2-3".
    Select(list, {1, 2});
    static std::string range;
    static ASInt32 choice;
    SetDeleteDialog([](ASCab request) {
        range = RequestText(request, kPageKeyPageRange);
        choice = vq::hft::VqASCabGetInt(request, kPageKeyLastSelPageRangeRB, -1);
        return false;
    });
    ThumbnailsPane().Key(kAVKeyDelete, 0);
    EXPECT_EQ(range, "2-3");
    EXPECT_EQ(choice, kRangeSelection);
}

// The thumbnail menu's Delete Pages runs on what the right click left
// selected: the thumbnail clicked when it lay outside the selection (never
// the current page the view stands at), the selection when it lay inside.
TEST_F(PagesPane, TheRightClickedThumbnailIsWhatTheMenusDeleteDeletes)
{
    struct Case {
        const char* name;
        std::vector<int> selection;  // before the right click
        int item;                    // clicked on its picture; -1: beside a thumbnail
        bool longMenu;
        std::vector<int> left;       // the pages after OK on what the dialog offered
    } const cases[] = {
        {"a thumbnail outside the selection", {0}, 3, true, {1, 2, 3, 5, 6}},
        {"a thumbnail with none selected", {}, 4, true, {1, 2, 3, 4, 6}},
        {"a thumbnail inside a selection of two", {1, 2}, 2, true, {1, 4, 5, 6}},
        {"beside the thumbnails", {1}, -1, false, {1, 3, 4, 5, 6}},
    };
    SetDeleteDialog([](ASCab request) {
        return DeleteDialogOk(request, InitRangeGroup(PageDialog::Delete, request)) == DialogAnswer::Ok;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedDoc doc(6);
        State().viewPDDoc = doc.pd;
        PageList& list = Show(doc);
        Select(list, c.selection);
        int x = 0, y = 0;
        if (c.item >= 0) {
            std::tie(x, y) = On(list, c.item, false);
        } else {
            // In the gap between the first two thumbnails of a row.
            const ThumbRect first = list.model.IconRect(0);
            std::tie(x, y) = std::pair{first.right + 4, first.top + 40};
        }
        EXPECT_EQ(ThumbnailsPane().ContextClick(x, y), c.longMenu);
        State().undoGroups.clear();
        ASSERT_TRUE(RunMenuItem("&Delete Pages..."));
        EXPECT_EQ(doc.PageMarkers(), c.left);
        FreeUndoGroups();
    }
}

// The pane opens where the view is, also when its window is laid out only
// after it was asked to show the document; the keys move on from there.
TEST_F(PagesPane, OpensAtTheViewsPageAndTheKeysGoOnFromIt)
{
    MarkedDoc doc(60);
    State().viewPageNum = 45;
    State().activePDDoc = doc.pd;
    for (bool sizedLater : {false, true}) {
        SCOPED_TRACE(sizedLater ? "sized later" : "sized at once");
        ThumbnailsPane().DropDocument(State().activeDoc);
        ThumbnailsPane().SetClient(sizedLater ? 0 : 212, sizedLater ? 0 : 1000);
        PageList* list = ThumbnailsPane().SelectDocument(State().activeDoc);
        ASSERT_NE(list, nullptr);
        if (sizedLater)
            ThumbnailsPane().SetClient(212, 1000);
        EXPECT_TRUE(list->model.IsVisible(45));
        EXPECT_FALSE(list->model.IsVisible(0));
        EXPECT_TRUE(list->model.Selection().empty()) << "the commands' range stays as it was";
        // Seven rows of two in sight: a page up is fourteen pages.
        ThumbnailsPane().Key(kAVKeyPageUp, 0);
        EXPECT_EQ(list->model.Selection(), std::vector<ASInt32>{31});
        EXPECT_TRUE(list->model.IsVisible(31));
    }
}

// A window is often given a size more than once before it settles, each
// width another number of thumbnails a row: page 100 of a long file stays
// in sight through them all, whatever the row holds at the end.
TEST_F(PagesPane, TheRevealedPageStaysInSightWhileTheWindowTakesItsSize)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> sizes;  // the client areas, in order
        int columns;                             // a row at the end
    } const cases[] = {
        {"two a row at once", {{212, 600}}, 2},
        {"one a row, then two", {{190, 400}, {212, 600}}, 2},
        {"one a row, then three", {{190, 400}, {330, 600}}, 3},
        {"no size, one a row, then three", {{0, 0}, {190, 400}, {330, 600}}, 3},
        {"three a row, then two, lower", {{330, 600}, {212, 300}}, 2},
        {"two a row, then one", {{212, 600}, {190, 600}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPageThumbModel m;
        m.Fill(352);
        m.SetClient(c.sizes.front().first, c.sizes.front().second);
        m.Reveal(99);
        for (std::size_t i = 1; i < c.sizes.size(); ++i)
            m.SetClient(c.sizes[i].first, c.sizes[i].second);
        ASSERT_EQ(m.Columns(), c.columns);
        const ThumbRect r = m.IconRect(99);
        const auto [first, last] = m.VisibleRange();
        EXPECT_TRUE(r.top >= 0 && r.bottom <= m.ClientHeight())
            << "pages " << first + 1 << " to " << last + 1 << " in sight";
    }

    // Scrolled away by the user, the page is no longer held in sight; the
    // row at the top stays at the top when the width changes.
    CPageThumbModel m;
    m.Fill(352);
    m.SetClient(212, 600);
    m.Reveal(99);
    m.SetScroll(0);
    m.SetClient(330, 600);
    EXPECT_EQ(m.VisibleRange().first, 0);
    EXPECT_FALSE(m.IsVisible(99));
}

TEST_F(PagesPane, RemovingEmbeddedThumbnailsLeavesNone)
{
    // Pages with Thumb images, written by hand.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
    b.Stream(3, "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(12, '\x80'));
    for (int i = 0; i < 2; ++i)
        b.Object(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Thumb 3 0 R >>");
    b.Section("/Root 1 0 R");
    vqtest::TempDir dir("vq-thumbs");
    const std::string in = dir.write("thumbs.pdf", b.Bytes()).string();
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), in.c_str(), nullptr);
    const PDDoc pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    State().activePDDoc = pd;
    ThumbnailsPane().SelectDocument(State().activeDoc);
    ThumbnailsPane().RemoveThumbs();
    EXPECT_EQ(LogLines("confirm "),
              std::vector<std::string>{"confirm Are you sure want to remove all embedded page images from the document?"});
    EXPECT_EQ(State().progressBegun, 1);
    EXPECT_EQ(State().progressEnded, 1);
    EXPECT_TRUE(State().undoGroups.empty());
    const std::string out = (dir.path() / "out.pdf").string();
    const VqASPathName to =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), out.c_str(), nullptr);
    vq::hft::VqPDDocSaveWithFlags(pd, kPDSaveFull | kPDSaveCollectGarbage, to, nullptr, nullptr, nullptr);
    vq::hft::VqASFileSysReleasePath(nullptr, to);
    ThumbnailsPane().DropDocument(State().activeDoc);
    vq::hft::VqPDDocClose(pd);
    std::string said;
    EXPECT_TRUE(QpdfChecks(out, &said)) << said;
    EXPECT_EQ(vqtest::CommandOutput("qpdf --json '" + out + "'").find("/Thumb"), std::string::npos);
    EXPECT_NE(vqtest::CommandOutput("qpdf --json '" + in + "'").find("/Thumb"), std::string::npos);
}

TEST_F(PagesPane, ThumbnailPlacesThePageInItsSquare)
{
    struct Case {
        const char* name;
        std::string page;
        ThumbRect rect;
    } cases[] = {
        {"portrait", "/MediaBox [0 0 612 792]", {11, 0, 85, 96}},
        {"landscape", "/MediaBox [0 0 792 612]", {0, 11, 96, 85}},
        {"square", "/MediaBox [0 0 500 500]", {0, 0, 96, 96}},
        {"turned a quarter", "/MediaBox [0 0 612 792] /Rotate 90", {0, 11, 96, 85}},
        {"crop box away from the origin", "/MediaBox [0 0 1000 1000] /CropBox [100 200 400 800]", {24, 0, 72, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R " + c.page + " >>");
        b.Section("/Root 1 0 R");
        vqtest::TempDir dir("vq-thumbrect");
        const std::string in = dir.write("page.pdf", b.Bytes()).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), in.c_str(), nullptr);
        const PDDoc pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        const ThumbRect r = ThumbnailPageRect(pd, 0, 96);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        vq::hft::VqPDDocClose(pd);
    }
}

}  // namespace pagespanetest
