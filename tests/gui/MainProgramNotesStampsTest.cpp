// Notes, highlights and stamps in the program's own windows, through the
// annotations plug-in's comment services: Add Note at the pointer and the
// select tool's Highlight Text over a text selection make their comments;
// a stamp of the file is focused with a click, resized from its corner with
// the display's mouse and nudged with an arrow key. The saved file passes
// qpdf's check, and in a second run the comments hold their entries and
// our page view draws them as poppler draws the file.

#include <cmath>
#include <string>
#include <vector>

#include "host/app/CVqAVApp.h"
#include "host/viewer/CVqAVMenu.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/plugins/AnnotFixture.h"

namespace {

using plugintest::Entry;
using namespace vq::hft;

// The comment fixture's page with a stamp of its own (object 6, drawn red)
// at [100 450 300 550].
std::string NotesStampsFixturePdf()
{
    // The form's /BBox of 200 by 100 has the size of the stamp's /Rect (300 - 100 by 550 - 450),
    // so the appearance is drawn unscaled, and the 2 to 1 shape is what the resize check below
    // expects to find again.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>");
    b.Stream(4, "", "BT /F1 18 Tf 72 740 Td (Comments on this page) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(6, "<< /Type /Annot /Subtype /Stamp /Rect [100 450 300 550] /F 4 /P 3 0 R /AP << /N 7 0 R >> >>");
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 200 100]", "1 0 0 rg 0 0 200 100 re f");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Two pages; a stamp near the top of the first (object 6) with a reply
// note (object 8).
std::string NotesStampsTwoPagePdf()
{
    // The second page (object 9) shares the first one's content and font but has no /Annots, so a
    // comment found there after the drag can only have been moved there.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R 8 0 R] >>");
    b.Stream(4, "", "BT /F1 18 Tf 72 740 Td (Comments on this page) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(6, "<< /Type /Annot /Subtype /Stamp /Rect [100 560 300 660] /F 4 /P 3 0 R /AP << /N 7 0 R >> >>");
    b.Stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 200 100]", "0 0 1 rg 0 0 200 100 re f");
    // /IRT is what ties the note to the stamp; the note lies in the page's lower left corner, well
    // away from the stamp that is dragged.
    b.Object(8, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 18] /P 3 0 R /IRT 6 0 R /Contents (a reply) >>");
    b.Object(9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Walks the annotations in page order and returns a null object when none has the subtype, so
// callers test for CosDict or CosNull. Only the first match is seen, which is enough while a page
// holds one comment of a kind.
CosObj NotesStampsFirstOf(PDPage page, const char* subtype)
{
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
        if (VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, i)) == VqASAtomFromString(subtype))
            return VqPDPageGetAnnot(page, i);
    return VqCosNewNull();
}

// The core's numbers are 16.16 fixed point, so 65536 stands for 1.0.
double NotesStampsNumber(CosObj array, ASInt32 i) { return VqCosFixedValue(VqCosArrayGet(array, i)) / 65536.0; }

using MainProgramNotesStamps = guitest::CommentToolCheck;

// Works in two sessions on one file: the first makes the comments and saves, and its scope ends
// before the second opens the file, so the later checks read what was saved and not what was left
// in memory.
TEST_F(MainProgramNotesStamps, NoteHighlightAndStampAreSavedAndDrawnAsPopplerDrawsThem)
{
    if (!vqtest::HavePdftoppm() || vqtest::CommandOutput("qpdf --version 2>/dev/null").empty())
        GTEST_SKIP() << "pdftoppm or qpdf is not installed";
    // The stream is a temporary that closes at the end of the statement, so the whole PDF is on
    // disk before the session opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << NotesStampsFixturePdf();
    {
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        PDDoc pd = s.Doc()->GetPDDoc();
        PDPage page = VqPDDocAcquirePage(pd, 0);

        // Add Note at the pointer.
        wxUIActionSimulator person;
        // The command takes its place from the pointer, so the move has to be settled before the
        // command is sent.
        person.MouseMove(s.ScreenOf(100, 700));
        guitest::Settle();
        s.run.Send(CVqAVAppFrame::kCmdAddNote);
        s.Repaint();
        const CosObj note = NotesStampsFirstOf(page, "Text");
        ASSERT_EQ(VqCosObjGetType(note), CosDict) << "Add Note made no note";
        ASFixedRect rect{};
        VqPDAnnotGetRect(note, &rect);
        // The pointer marks the note's upper left corner: with a size of 20 by 18 the rectangle is
        // about [100 682 120 700]. The place has a looser tolerance than the size, which does not
        // depend on the pointer.
        EXPECT_NEAR(rect.left / 65536.0, 100, 1.5);
        EXPECT_NEAR(rect.top / 65536.0, 700, 1.5);
        EXPECT_NEAR((rect.right - rect.left) / 65536.0, 20, 0.01);
        EXPECT_NEAR((rect.top - rect.bottom) / 65536.0, 18, 0.01);

        // Highlight Text over a selection of the line of text.
        ASFixedRect line{72 * ASFixedOne, 760 * ASFixedOne, 400 * ASFixedOne, 730 * ASFixedOne};
        // The rectangle runs left, top, right, bottom in page space, and its band from 730 to 760
        // encloses the 18 point line whose baseline is at 740.
        const PDTextSelect selection = VqPDDocCreateTextSelect(pd, 0, &line);
        ASSERT_NE(selection, nullptr);
        // The selection must be the document's current one before the menu item is executed, since
        // the item is given no text of its own.
        s.Doc()->SetSelection(VqASAtomFromString("Text"), selection, 1);
        CVqAVMenuList& menus = s.run.app.Menus();
        AVMenu menu = menus.FindMenu(VqASAtomFromString("AVToolTextSelectMenuSel"));
        ASSERT_NE(menu, nullptr);
        AVMenuItem highlight = menu->FindItemByName(VqASAtomFromString("HighlightText"));
        ASSERT_NE(highlight, nullptr);
        menus.Execute(highlight);
        s.Repaint();
        EXPECT_EQ(VqCosObjGetType(NotesStampsFirstOf(page, "Highlight")), CosDict) << "Highlight Text made no highlight";

        // The stamp: focused with a click, resized from its lower-right
        // corner (device 300, 342) and nudged right.
        const CosObj stamp = NotesStampsFirstOf(page, "Stamp");
        ASSERT_EQ(VqCosObjGetType(stamp), CosDict);
        // The centre of [100 450 300 550], clear of the corner that the next drag takes hold of.
        s.Click(200, 500);
        // The pointer goes 40 right and 50 down, which taken freely would give 240 by 150, a ratio
        // of 1.6. Keeping 2 to 1 means another size, such as 240 by 120 or 300 by 150, so the
        // checks ask only for growth and the ratio.
        s.Drag(300, 450, 340, 400);
        VqPDAnnotGetRect(stamp, &rect);
        const double w = (rect.right - rect.left) / 65536.0, h = (rect.top - rect.bottom) / 65536.0;
        EXPECT_GT(w, 200) << "resized";
        EXPECT_NEAR(w / h, 2.0, 0.05) << "proportions kept";
        EXPECT_NEAR(rect.left / 65536.0, 100, 1) << "the opposite corner stays";
        EXPECT_NEAR(rect.top / 65536.0, 550, 1);
        // The resize may leave the edge up to a point away from 100, so the nudge is measured from
        // where the edge really is.
        const ASFixed leftBefore = rect.left;
        s.Key(WXK_RIGHT);
        VqPDAnnotGetRect(stamp, &rect);
        EXPECT_NEAR((rect.left - leftBefore) / 65536.0, 2, 0.01) << "nudged 2 pixels";

        VqPDPageRelease(page);
        s.Repaint();
        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-notes-stamps"));
        ASSERT_TRUE(s.Save());
    }

    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;

    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    const CosObj note = NotesStampsFirstOf(page, "Text");
    EXPECT_EQ(Entry(note, "Subj"), "(Sticky Note)");
    // 20 is 4 + 16, the PDF annotation flags Print and NoRotate.
    EXPECT_EQ(Entry(note, "F"), "20");
    EXPECT_EQ(Entry(note, "Name"), "/Comment");
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(VqCosDictGet(note, VqASAtomFromString("AP")), VqASAtomFromString("D"))), CosStream);
    const CosObj mark = NotesStampsFirstOf(page, "Highlight");
    EXPECT_EQ(Entry(mark, "Subj"), "(Highlight)");
    EXPECT_EQ(Entry(mark, "F"), "4") << "printed, as every comment the program makes";
    const CosObj stamp = NotesStampsFirstOf(page, "Stamp");
    const CosObj rect = VqCosDictGet(stamp, VqASAtomFromString("Rect"));
    // The left edge was 100 and the arrow key added 2; the tolerance of 1 is the one the resize
    // was allowed.
    EXPECT_NEAR(NotesStampsNumber(rect, 0), 102, 1);
    for (const CosObj annot : {mark, stamp}) {
        const double share = s.DifferingShareInside(s.DeviceRectOf(annot, 4), file, dir.path() / "poppler", true);
        // A negative share would pass the upper bound below, so it has to be ruled out separately.
        EXPECT_GE(share, 0);
        EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
    }
    VqPDPageRelease(page);
}

TEST_F(MainProgramNotesStamps, StampDraggedPastTheBottomMovesToTheNextPageWithItsReply)
{
    if (vqtest::CommandOutput("qpdf --version 2>/dev/null").empty())
        GTEST_SKIP() << "qpdf is not installed";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << NotesStampsTwoPagePdf();
    {
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        // In one column the second page lies below the first, so scrolling down during the drag
        // reaches it.
        s.View().SetLayoutMode(kAVLayoutOneColumn);
        s.View().SetPageNum(0);
        s.Repaint();
        PDDoc pd = s.Doc()->GetPDDoc();

        // Pressed on the stamp, held below the view while it scrolls to the
        // next page, released inside the view again.
        const wxPoint from = s.ScreenOf(200, 610);
        // Both targets keep the x of the press, so the drag is purely vertical: 15 pixels under
        // the canvas to make it scroll, then half way down the canvas for the drop.
        const wxRect canvas = s.Canvas()->GetScreenRect();
        const wxPoint below(from.x, canvas.GetBottom() + 15);
        const wxPoint inside(from.x, canvas.GetTop() + canvas.GetHeight() / 2);
        wxUIActionSimulator person;
        person.MouseMove(from);
        guitest::Settle();
        int ticks = 0;
        // The timer moves the mouse while the drag is being served. The pointer stays below the
        // canvas from tick 2 to tick 40, which gives the view 38 ticks to scroll, and rests inside
        // for four more before the release, so the drop happens at the new place.
        vq::ui::SetTimer(4364, 60, [&](unsigned) {
            ++ticks;
            if (ticks == 2)
                person.MouseMove(below);
            else if (ticks == 40)
                person.MouseMove(inside);
            else if (ticks == 44)
                person.MouseUp();
        });
        person.MouseDown();
        // Capture alone would not do as the condition: before the press is handled the canvas has
        // none, and the wait would end at once. Tick 45 is the first after the release.
        guitest::WaitWhile([&] { return (ticks < 45 || s.Canvas()->HasCapture()); });
        // The callback holds ticks, person and the two points by reference, so the timer must be
        // gone before this block ends.
        vq::ui::KillTimer(4364);
        s.Repaint();

        PDPage first = VqPDDocAcquirePage(pd, 0);
        PDPage second = VqPDDocAcquirePage(pd, 1);
        EXPECT_EQ(VqCosObjGetType(NotesStampsFirstOf(first, "Stamp")), CosNull) << "left the first page";
        const CosObj stamp = NotesStampsFirstOf(second, "Stamp");
        ASSERT_EQ(VqCosObjGetType(stamp), CosDict) << "on the next page";
        // /P named the first page in the fixture, so the move has to rewrite it as well as the two
        // pages' annotation lists.
        EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(stamp, VqASAtomFromString("P")), VqPDPageGetCosObj(second)));
        const CosObj reply = NotesStampsFirstOf(second, "Text");
        ASSERT_EQ(VqCosObjGetType(reply), CosDict) << "the reply went along";
        // The reply must refer to the stamp as it now stands on the second page, or the thread
        // would be broken by the move.
        EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(reply, VqASAtomFromString("IRT")), stamp));
        EXPECT_EQ(VqCosObjGetType(NotesStampsFirstOf(first, "Text")), CosNull);
        VqPDPageRelease(first);
        VqPDPageRelease(second);
        ASSERT_TRUE(s.Save());
    }
    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;
}

}  // namespace
