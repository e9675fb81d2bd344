// Replies and the comments list in the program's own windows, driven with
// the display's mouse and keys: a reply made from a comment's menu takes
// what is typed in its own pane of the note, its parent keeps its text and
// the saved page looks as before; the list opens a new reply's row for
// typing, deletes the chosen comment with Delete, and a row opened for
// typing and left keeps the comment's date.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "core/hft/VqHFTCall.h"
#include "host/dialogs/CVqPopupView.h"
#include "host/dialogs/ui/CVqPopupViewUi.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using namespace vq::hft;
using plugintest::Entry;

constexpr unsigned kMenuTimer = 4381;

// A page with a rectangle the program made (its appearance, its closed
// pop-up) and a sticky note with its pop-up, dated in 2020.
std::string ThreadPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>");
    b.Object(10, "<< /Type /Annot /Subtype /Square /Rect [100 500 250 600] /C [1 0 0] /BS << /W 2 >> /F 4 "
                 "/T (Ann) /Subj (Rectangle) /Contents (Parent text) /M (D:20200101000000Z) /P 3 0 R "
                 "/Popup 11 0 R /AP << /N 20 0 R >> >>");
    b.Object(11, "<< /Type /Annot /Subtype /Popup /Rect [330 480 502 592] /Parent 10 0 R /Open false /P 3 0 R >>");
    b.Object(12, "<< /Type /Annot /Subtype /Text /Rect [100 700 120 718] /C [1 1 0] /F 20 /T (Bo) /Subj (Sticky Note) "
                 "/Contents (Note text) /M (D:20200101000000Z) /P 3 0 R /Popup 13 0 R >>");
    b.Object(13, "<< /Type /Annot /Subtype /Popup /Rect [330 640 502 752] /Parent 12 0 R /Open false /P 3 0 R >>");
    b.Stream(20, "/Type /XObject /Subtype /Form /BBox [100 500 250 600]", "1 0 0 RG 2 w 101 501 148 98 re S");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Two pages; the second holds an ink drawing and a highlight as another
// program writes them: no P naming their page.
std::string OtherProducersPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R] >>");
    b.Object(10, "<< /Type /Annot /Subtype /Ink /Rect [100 500 250 600] /InkList [[100 500 250 600]] /C [0 0 1] "
                 "/F 4 /T (Other) /Contents (Drawn elsewhere) /M (D:20200101000000Z) >>");
    b.Object(11, "<< /Type /Annot /Subtype /Highlight /Rect [100 300 250 320] "
                 "/QuadPoints [100 320 250 320 100 300 250 300] /C [1 1 0] /F 4 /T (Other) "
                 "/Contents (Marked elsewhere) /M (D:20200101000000Z) >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The page's annotations of a subtype, replies (IRT) or the others.
std::vector<CosObj> Annots(PDPage page, const char* subtype, bool replies)
{
    std::vector<CosObj> out;
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i) {
        const CosObj a = VqPDPageGetAnnot(page, i);
        if (VqPDAnnotGetSubtype(a) == VqASAtomFromString(subtype) &&
            VqCosDictKnown(a, VqASAtomFromString("IRT")) == (replies ? 1 : 0))
            out.push_back(a);
    }
    return out;
}

// The note window of the view, when one shows.
CVqPopupPanel* ShownNote(guitest::CommentSession& s)
{
    for (wxWindow* child : s.Canvas()->GetChildren())
        if (auto* panel = dynamic_cast<CVqPopupPanel*>(child); panel && panel->Note() && panel->IsShown())
            return panel;
    return nullptr;
}

wxDataViewCtrl* FindList(wxWindow* in)
{
    if (auto* list = dynamic_cast<wxDataViewCtrl*>(in))
        return list;
    for (wxWindow* child : in->GetChildren())
        if (wxDataViewCtrl* list = FindList(child))
            return list;
    return nullptr;
}

// The list's row whose Text is text (depth first); not OK when none.
wxDataViewItem RowWithText(wxDataViewCtrl* list, const std::string& text, const wxDataViewItem& under = {})
{
    wxDataViewItemArray children;
    list->GetModel()->GetChildren(under, children);
    for (const wxDataViewItem& item : children) {
        wxVariant value;
        list->GetModel()->GetValue(value, item, 0);
        wxDataViewIconText iconText;
        iconText << value;
        if (iconText.GetText().utf8_string() == text)
            return item;
        if (const wxDataViewItem found = RowWithText(list, text, item); found.IsOk())
            return found;
    }
    return {};
}

// The middle of a row's cell in column (Text unless told) on the screen,
// once the list has scrolled it into its window.
wxPoint RowOnScreen(wxDataViewCtrl* list, const wxDataViewItem& item, unsigned column = 0)
{
    list->EnsureVisible(item);
    wxRect r;
    EXPECT_TRUE(guitest::WaitUntil(
        [&] {
            r = list->GetItemRect(item, list->GetColumn(column));
            const wxPoint middle(r.x + r.width / 2, r.y + r.height / 2);
            return !r.IsEmpty() && wxRect(list->GetClientSize()).Contains(middle);
        },
        "the row in the list's window"));
    return list->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

// The editor the list opened for typing in a row, when one has the keys.
wxTextCtrl* RowEditor(wxDataViewCtrl* list)
{
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == list)
            return dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
    return nullptr;
}

// A right click at the point, and the item of the menu that shows reached
// with the keys (Down steps from the top) and chosen.
bool ChooseFromMenu(const wxPoint& at, int downs)
{
    wxUIActionSimulator person;
    person.MouseMove(at);
    guitest::Settle();
    bool chosen = false;
    vq::ui::SetTimer(kMenuTimer, 20, [&](unsigned) {
        if (chosen || !vqtest::PopupMenuShown())
            return;
        chosen = true;
        for (int i = 0; i < downs; ++i)
            person.Char(WXK_DOWN);
        person.Char(WXK_RETURN);
    });
    person.MouseClick(wxMOUSE_BTN_RIGHT);
    guitest::WaitWhile([&] { return !chosen; });
    vq::ui::KillTimer(kMenuTimer);
    guitest::Settle();
    return chosen;
}

class MainProgramCommentThreads : public guitest::CommentToolCheck {
protected:
    void SetUp() override
    {
        guitest::CommentToolCheck::SetUp();
        std::ofstream(file, std::ios::binary) << ThreadPdf();
    }
    // The comments pane shown from the Review tab, with its list filled
    // (a row whose text is row shows).
    wxDataViewCtrl* OpenList(guitest::CommentSession& s, const std::string& row = "Note text")
    {
        s.ShowReviewTab();
        EXPECT_TRUE(s.Choose("AVRibbon:Review:Review", "AVRibbon:Review:Review:OpenClose"));
        wxWindow* shown = guitest::WaitForWindow(
            [&]() -> wxWindow* {
                wxDataViewCtrl* list = FindList(s.run.ui.Frame());
                return list && RowWithText(list, row).IsOk() ? list : nullptr;
            },
            "the comments list");
        return static_cast<wxDataViewCtrl*>(shown);
    }
};

TEST_F(MainProgramCommentThreads, AReplyFromTheMenuTakesWhatIsTypedAndLeavesItsParentAndThePageAlone)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is not installed";
    vqtest::RgbImage before;
    ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "before").string(), &before));
    {
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
        const CosObj square = Annots(page, "Square", false).at(0);
        VqPDPageRelease(page);
        // Its menu's Reply: the fourth item (after the pop-up's two and Delete).
        ASSERT_TRUE(ChooseFromMenu(s.ScreenOf(101, 550), 4));
        CVqPopupPanel* note = nullptr;
        ASSERT_TRUE(guitest::WaitUntil(
            [&] {
                note = ShownNote(s);
                return note && note->Thread() && note->Thread()->Replies().size() == 1 &&
                       wxWindow::FindFocus() == note->Thread()->Replies()[0]->Edit();
            },
            "the reply's pane in the note, with the keys"));
        EXPECT_TRUE(VqCosObjEqual(note->Note()->GetParentAnnot(), square));
        wxUIActionSimulator person;
        person.Text("Typed in the reply");
        guitest::Settle();
        guitest::KeepScreenshot("VeltoPDF-reply-typed");
        ASSERT_TRUE(s.Save());
    }

    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;
    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    const CosObj square = Annots(page, "Square", false).at(0);
    EXPECT_EQ(Entry(square, "Contents"), "(Parent text)");
    const std::vector<CosObj> replies = Annots(page, "Text", true);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(Entry(replies[0], "Contents"), "(Typed in the reply)");
    // Shown in the thread, not on the page: hidden, no appearance, a note's
    // box at the parent's corner.
    EXPECT_EQ(Entry(replies[0], "F"), "30");
    EXPECT_EQ(Entry(replies[0], "AP"), "absent");
    ASFixedRect r{};
    VqPDAnnotGetRect(replies[0], &r);
    EXPECT_EQ(r.left, 100 * ASFixedOne);
    EXPECT_EQ(r.top, 600 * ASFixedOne);
    EXPECT_EQ(r.right - r.left, 20 * ASFixedOne);
    VqPDPageRelease(page);

    vqtest::RgbImage after;
    ASSERT_TRUE(vqtest::RenderPage(file.string(), 1, 72, (dir.path() / "after").string(), &after));
    EXPECT_EQ(vqtest::DifferingPixels(before, after), 0) << "poppler draws the page as before";
}

TEST_F(MainProgramCommentThreads, TheListOpensANewReplyForTypingAndDeleteDeletesTheChosenComment)
{
    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    wxDataViewCtrl* list = OpenList(s);
    ASSERT_NE(list, nullptr);

    // The note's row: its menu's Reply (the first item).
    ASSERT_TRUE(ChooseFromMenu(RowOnScreen(list, RowWithText(list, "Note text")), 1));
    ASSERT_TRUE(guitest::WaitUntil([&] { return RowEditor(list) != nullptr; }, "the new reply's row open for typing"));
    wxUIActionSimulator person;
    person.Text("Typed in the row");
    person.Char(WXK_RETURN);
    guitest::Settle();
    guitest::KeepScreenshot("VeltoPDF-list-reply");
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    std::vector<CosObj> replies = Annots(page, "Text", true);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(Entry(replies[0], "Contents"), "(Typed in the row)");
    EXPECT_EQ(Entry(Annots(page, "Text", false).at(0), "Contents"), "(Note text)");

    // The note's row chosen with a click (on its author: a click on the
    // text of a chosen row opens it for typing), then the reply's with the
    // Down key, then Delete: the reply goes, alone.
    person.MouseMove(RowOnScreen(list, RowWithText(list, "Note text"), 1));
    guitest::Settle();
    person.MouseClick();
    const wxDataViewItem row = RowWithText(list, "Typed in the row");
    ASSERT_TRUE(row.IsOk());
    person.Char(WXK_DOWN);
    ASSERT_TRUE(guitest::WaitUntil([&] { return list->GetSelection() == row && !RowEditor(list); }, "the row chosen"));
    person.Char(WXK_DELETE);
    guitest::Settle();
    EXPECT_TRUE(Annots(page, "Text", true).empty()) << "the reply is deleted";
    EXPECT_EQ(Annots(page, "Text", false).size(), 1u) << "its note stays";
    EXPECT_FALSE(RowWithText(list, "Typed in the row").IsOk());
    VqPDPageRelease(page);
}

// Reply in the list on comments of another program that name no page: each
// reply is made on its parent's page with that page's P, takes what is typed
// right after the command, and the saved file holds them.
TEST_F(MainProgramCommentThreads, ReplyInTheListWorksOnCommentsThatNameNoPage)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << OtherProducersPdf();
    const std::vector<std::pair<std::string, std::string>> replies = {
        {"Drawn elsewhere", "On the ink"},
        {"Marked elsewhere", "On the highlight"},
    };
    {
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        wxDataViewCtrl* list = OpenList(s, "Drawn elsewhere");
        ASSERT_NE(list, nullptr);
        wxUIActionSimulator person;
        for (const auto& [parent, typed] : replies) {
            SCOPED_TRACE(parent);
            // The row's menu's Reply (the first item), and the words typed
            // at once, Enter closing them.
            ASSERT_TRUE(ChooseFromMenu(RowOnScreen(list, RowWithText(list, parent)), 1));
            person.Text(typed.c_str());
            person.Char(WXK_RETURN);
            ASSERT_TRUE(guitest::WaitUntil([&] { return RowWithText(list, typed).IsOk(); }, "the reply's row"));
        }
        guitest::KeepScreenshot("VeltoPDF-list-reply-no-page");
        EXPECT_TRUE(s.run.app.ActiveDocument()->IsModified()) << "the replies are changes to save";
        ASSERT_TRUE(s.Save());
    }

    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;
    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 1);
    const std::vector<CosObj> made = Annots(page, "Text", true);
    ASSERT_EQ(made.size(), 2u);
    const CosObj parents[] = {Annots(page, "Ink", false).at(0), Annots(page, "Highlight", false).at(0)};
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(replies[i].first);
        EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(made[i], VqASAtomFromString("IRT")), parents[i]));
        EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(made[i], VqASAtomFromString("P")), VqPDPageGetCosObj(page)))
            << "P names the parent's page";
        EXPECT_EQ(Entry(made[i], "Contents"), "(" + replies[i].second + ")");
    }
    VqPDPageRelease(page);
}

TEST_F(MainProgramCommentThreads, ARowOpenedForTypingKeepsTheDateUntilItsTextChanges)
{
    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    wxDataViewCtrl* list = OpenList(s);
    ASSERT_NE(list, nullptr);
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    const CosObj note = Annots(page, "Text", false).at(0);
    VqPDPageRelease(page);

    wxUIActionSimulator person;
    const auto openRow = [&] {
        person.MouseMove(RowOnScreen(list, RowWithText(list, "Note text")));
        guitest::Settle();
        person.MouseDblClick();
        return guitest::WaitUntil([&] { return RowEditor(list) != nullptr; }, "the row open for typing");
    };
    // Opened and left as it was: the comment is as it was.
    ASSERT_TRUE(openRow());
    person.Char(WXK_ESCAPE);
    guitest::Settle();
    EXPECT_EQ(Entry(note, "M"), "(D:20200101000000Z)");
    EXPECT_EQ(Entry(note, "Contents"), "(Note text)");
    // Opened again and typed into: the text goes into the comment, with a
    // new date.
    ASSERT_TRUE(openRow());
    person.Text("New words");
    person.Char(WXK_RETURN);
    guitest::Settle();
    EXPECT_EQ(Entry(note, "Contents"), "(New words)");
    EXPECT_NE(Entry(note, "M"), "(D:20200101000000Z)");
}

}  // namespace
