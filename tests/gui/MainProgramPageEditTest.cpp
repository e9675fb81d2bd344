// Deleting, rotating, inserting and extracting pages in the program's own
// windows: the Insert tab's Pages panel runs the command, the person answers
// the dialog (and the file chooser), and the saved files are read by poppler
// and qpdf; the rotated page is drawn by our view and by poppler alike.

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "host/app/CVqAVAppFrame.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/PageEditProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;


// Five pages, page n showing "Marker n".
std::string MarkedPdf()
{
    // The marker tells which page it is when the text is read back, whatever its position in the
    // file. The blue box covers x 72 to 272 and y 300 to 420 and gives the comparison of drawings
    // an area besides the letters.
    return vqtest::HelveticaPagesPdf(5, [](int n) {
        return "BT /F1 36 Tf 72 680 Td (Marker " + std::to_string(n) + ") Tj ET 0 0 1 rg 72 300 200 120 re f";
    });
}

// Five pages of another file, page n showing "Source n".
std::string OtherPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The Kids array must agree with the numbers given out in the loop: page i is object 10 + 2 *
    // i and its content 11 + 2 * i, so the last page, i = 4, is 18 with content 19. The pages
    // share font object 3.
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R 14 0 R 16 0 R 18 0 R] /Count 5 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < 5; ++i) {
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        b.Stream(11 + 2 * i, "", "BT /F1 36 Tf 72 600 Td (Source " + std::to_string(i + 1) + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// What poppler reads page by page: "S2" for "Source 2", "3" for "Marker 3".
std::vector<std::string> Sequence(const fs::path& pdf)
{
    // Error output is merged into the text, but the pattern picks out just the marker words. A
    // failed pdftotext therefore gives an empty list, which the comparison in the test rejects.
    const std::string text = vqtest::CommandOutput("pdftotext '" + pdf.string() + "' - 2>&1");
    std::vector<std::string> out;
    const std::regex word("(Marker|Source) (\\d+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back(((*it)[1] == "Source" ? "S" : "") + (*it)[2].str());
    return out;
}

// The person chooses "Pages:", types the range and presses the default
// button; with a picture name the screen is kept first.
void AnswerRange(guitest::Script& script, const char* title, const std::string& range, const std::string& picture,
                 int direction = -1)
{
    // The step runs after this function has returned, so the lambdas copy what they need. The
    // title is copied as a bare pointer, so it must outlive the script; the callers pass string
    // literals.
    script.Then([title] { return guitest::ShownDialog(title); },
                [range, picture, direction](wxWindow* dialog) {
                    auto* pages = dynamic_cast<wxRadioButton*>(dialog->FindWindow(vq::ui::WxId(1095)));
                    auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(1009)));
                    ASSERT_NE(pages, nullptr);
                    ASSERT_NE(box, nullptr);
                    pages->SetValue(true);
                    // Setting a wxRadioButton from code sends no event, so the dialog isn't told
                    // of the choice. The text box is therefore enabled here, as a click would lead
                    // the dialog to do.
                    box->Enable(true);
                    box->SetValue(wxString::FromUTF8(range));
                    // The default of -1 leaves the choice list alone, for dialogs where it plays
                    // no part. Rotate passes 0, the first entry, which the rotation test sees as a
                    // turn of 90 degrees.
                    if (direction >= 0)
                        if (auto* list = dynamic_cast<wxChoice*>(dialog->FindWindow(vq::ui::WxId(1006))))
                            list->SetSelection(direction);
                    if (!picture.empty()) {
                        guitest::Settle();
                        EXPECT_TRUE(guitest::KeepScreenshotShowing(picture));
                    }
                    guitest::Press(dialog, vq::ui::kIdOk);
                });
}

class MainProgramPageEdit : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // The plug-in and the file must be there before a test constructs its CommentSession,
        // which happens in the test body after SetUp.
        guitest::InstallPlugIns(dir.path(), {"V5PageEdit"});
        std::ofstream(file, std::ios::binary) << MarkedPdf();
    }
    // said receives the whole output whether the check passes or not, so that a caller can print
    // it on failure; it must not be null. The exit status is part of the text because the shell
    // echoes it after qpdf.
    static bool QpdfChecks(const fs::path& pdf, std::string* said)
    {
        *said = vqtest::CommandOutput("qpdf --check '" + pdf.string() + "' 2>&1; echo exit $?");
        return said->find("exit 0") != std::string::npos;
    }
    // Runs the command with the script answering; false when the element
    // is missing or the script did not end.
    static bool Run(CommentSession& s, const char* element, guitest::Script& script)
    {
        if (!s.ChooseIn(guitest::kInsertTab, guitest::kPageEditPanel, element))
            return false;
        // The result of the wait is not used: after a timeout script.Done() is still false, and
        // that is what the caller gets. Settle comes in between, so that the work started by the
        // closing dialog is finished before the test looks.
        guitest::WaitWhile([&] { return !script.Done(); });
        guitest::Settle();
        return script.Done();
    }

    fs::path file = dir.path() / "marked.pdf";
};

TEST_F(MainProgramPageEdit, DeleteUndoDeleteAndSaveThroughTheInsertTab)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(guitest::kInsertTab);
    ASSERT_NE(s.KitOf(guitest::kPageEditPanel, "AVRibbon:Panel:PageEdit:Delete", guitest::kInsertTab), nullptr);
    {
        guitest::Script script(4381);
        AnswerRange(script, "Delete Pages", "2,4", "VeltoPDF-pageedit-delete");
        ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Delete", script));
    }
    // A document without a PDDoc counts as 0 pages, so it fails this comparison and the call is
    // never made on null. Pages 2 and 4 of five are gone, which leaves 3.
    EXPECT_EQ(s.Doc()->GetPDDoc() ? vq::hft::VqPDDocGetNumPages(s.Doc()->GetPDDoc()) : 0, 3);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Are you sure you want to delete the selected pages from the document?");

    // The host empties the undo history at every save: Undo comes first.
    s.run.Send(57643);
    guitest::Settle();
    ASSERT_TRUE(s.Save());
    // Read from the saved file, not from the program's memory: the undo has to bring back both
    // pages in their old places, or the list would differ in length or order.
    EXPECT_EQ(guitest::Markers(file), (std::vector<int>{1, 2, 3, 4, 5}));

    {
        // The same deletion is run again on the restored document, this time without an undo
        // before the save, so the file now has to lose the pages.
        guitest::Script script(4381);
        AnswerRange(script, "Delete Pages", "2,4", "");
        ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Delete", script));
    }
    ASSERT_TRUE(s.Save());
    std::string said;
    EXPECT_TRUE(QpdfChecks(file, &said)) << said;
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + file.string() + "'"), "3\n");
    EXPECT_EQ(guitest::Markers(file), (std::vector<int>{1, 3, 5}));
}

TEST_F(MainProgramPageEdit, RotateTurnsEachNamedPageOnceAndDrawsLikePoppler)
{
    {
        // The inner block ends the first session before the file is read by the tools and opened
        // again below. The second session thus shows what was saved, not what was left in memory.
        CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        s.ShowTab(guitest::kInsertTab);
        guitest::Script script(4382);
        // Page 2 is named twice, by the range and on its own. It must still be turned once: the
        // loop below expects 90 for it, where two turns would give 180.
        AnswerRange(script, "Rotate Pages", "1-3,2", "VeltoPDF-pageedit-rotate", 0);
        ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Rotate", script));
        ASSERT_TRUE(s.Save());
    }
    std::string said;
    EXPECT_TRUE(QpdfChecks(file, &said)) << said;
    const std::string info = vqtest::CommandOutput("pdfinfo -f 1 -l 5 '" + file.string() + "'");
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE(page);
        // pdfinfo pads its columns with a varying number of spaces, which the pattern accepts.
        // With -f and -l it prints one rot line per page, and just pages 1 to 3 may show a turn.
        const std::regex rot("Page +" + std::to_string(page) + " rot: +(\\d+)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info, m, rot)) << info;
        EXPECT_EQ(m[1].str(), page <= 3 ? "90" : "0");
    }

    // A second run on the saved file shows page 2 turned, as poppler draws
    // it: its marker runs down the left and its blue box lies beside it,
    // both inside this part of the page.
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    // The view counts pages from 0, so index 1 is page 2, the one that was named twice.
    s.View().GoToPage(1);
    s.Repaint();
    ASSERT_NE(s.View().Record(1), nullptr);
    // A quarter turn swaps the sides, so the height of 792 points becomes the width.
    EXPECT_EQ(s.View().Record(1)->cx, 792) << "the view shows the page turned";
    const double share = s.DifferingShareInside(AVDevRect{40, 40, 520, 300}, file, dir.path() / "poppler", true, 1);
    // The lower bound keeps a negative result, which can't be a share of pixels, from passing the
    // upper bound. The upper bound allows 2 percent, since two renderers smooth edges differently.
    EXPECT_GE(share, 0);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
}

TEST_F(MainProgramPageEdit, InsertPagesOfAnotherFileBeforeTheFirstPage)
{
    const fs::path other = dir.path() / "OTHER.pdf";
    std::ofstream(other, std::ios::binary) << OtherPdf();
    int asked = 0;
    // The hook plays the person at the file chooser. Its checks run while the command is under
    // way, and the counter shows afterwards that the program asked exactly once.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        ++asked;
        EXPECT_FALSE(o.save);
        EXPECT_EQ(o.filter, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*");
        // Beside the document, not in the folder the program started from.
        EXPECT_EQ(fs::path(o.folder), file.parent_path());
        paths = {other.string()};
        return true;
    });
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(guitest::kInsertTab);
    {
        guitest::Script script(4383);
        script.Then([] { return guitest::ShownDialog("Insert Pages"); },
                    [](wxWindow* dialog) {
                        const auto item = [dialog](int id) { return dialog->FindWindow(vq::ui::WxId(id)); };
                        auto* name = dynamic_cast<wxTextCtrl*>(item(1055));
                        ASSERT_NE(name, nullptr);
                        // The dialog shows the bare file name although the chooser returned a full
                        // path. The label checked next must give the page count of that file, not
                        // of the open document.
                        EXPECT_EQ(name->GetValue().utf8_string(), "OTHER.pdf");
                        auto* count = item(1012);
                        ASSERT_NE(count, nullptr);
                        EXPECT_EQ(count->GetLabel().utf8_string(), "5");
                        auto* some = dynamic_cast<wxRadioButton*>(item(1095));
                        auto* from = dynamic_cast<wxTextCtrl*>(item(1036));
                        auto* to = dynamic_cast<wxTextCtrl*>(item(1037));
                        auto* location = dynamic_cast<wxChoice*>(item(1003));
                        auto* first = dynamic_cast<wxRadioButton*>(item(1100));
                        ASSERT_TRUE(some && from && to && location && first);
                        some->SetValue(true);
                        // As in AnswerRange, choosing the radio button from code sends no event,
                        // so both fields are enabled here before the range is typed.
                        from->Enable(true);
                        to->Enable(true);
                        from->SetValue("2");
                        to->SetValue("3");
                        // The location and the page it refers to are separate controls. Entry 1
                        // together with the button for the first page puts the new pages in front,
                        // as the sequence at the end of the test confirms.
                        location->SetSelection(1);
                        first->SetValue(true);
                        guitest::Settle();
                        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-pageedit-insert"));
                        guitest::Press(dialog, vq::ui::kIdOk);
                    });
        ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Insert", script));
    }
    EXPECT_EQ(asked, 1);
    // The text after << is evaluated only when the check fails, and then messages has at least one
    // entry, so front() is valid there.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(s.Doc()->GetPDDoc()), 7);
    ASSERT_TRUE(s.Save());
    std::string said;
    EXPECT_TRUE(QpdfChecks(file, &said)) << said;
    // The order shows three things at once: pages 2 and 3 of the other file were taken, they kept
    // their order, and they stand before the five original pages.
    EXPECT_EQ(Sequence(file), (std::vector<std::string>{"S2", "S3", "1", "2", "3", "4", "5"}));
}

// The pages of the document, turned by how much each.
std::vector<ASInt32> Rotations(PDDoc pd)
{
    std::vector<ASInt32> out;
    for (ASInt32 i = 0; i < vq::hft::VqPDDocGetNumPages(pd); ++i) {
        // VqPDDocAcquirePage counts from 0, and each page acquired is released in the same pass,
        // after its rotation has been read.
        const PDPage page = vq::hft::VqPDDocAcquirePage(pd, i);
        out.push_back(vq::hft::VqPDPageGetRotate(page));
        vq::hft::VqPDPageRelease(page);
    }
    return out;
}

// Insert records no undo step: it ends the history before it, so Ctrl+Z
// can no longer turn back a page that the insert may have moved.
TEST_F(MainProgramPageEdit, RotateThenInsertEndsTheUndoHistoryAndCtrlZLeavesTheTurn)
{
    const fs::path other = dir.path() / "OTHER.pdf";
    std::ofstream(other, std::ios::binary) << OtherPdf();
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {other.string()};
        return true;
    });
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(guitest::kInsertTab);
    {
        guitest::Script script(4384);
        AnswerRange(script, "Rotate Pages", "1", "", 0);
        ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Rotate", script));
    }
    CVqAVCommandTable& commands = s.run.app.AppFrame().Commands();
    // Needed as a starting point: if Undo were already disabled here, finding it disabled after
    // the insert would prove nothing.
    ASSERT_TRUE(commands.Update(57643).enabled) << "the turn is undoable";
    {
        guitest::Script script(4385);
        // The dialog is accepted as it opens, without a range or a place being set. The count of
        // 10 below shows that its defaults take the five pages of the other file.
        script.Then([] { return guitest::ShownDialog("Insert Pages"); },
                    [](wxWindow* dialog) { guitest::Press(dialog, vq::ui::kIdOk); });
        ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Insert", script));
    }
    PDDoc pd = s.Doc()->GetPDDoc();
    ASSERT_EQ(vq::hft::VqPDDocGetNumPages(pd), 10);
    // The command states are refreshed before they are read, so that the checks see them as they
    // are after the insert. The undo count is read from the document itself as well, apart from
    // the commands.
    s.run.ui.UpdateCommands();
    EXPECT_FALSE(commands.Update(57643).enabled) << "Undo";
    EXPECT_FALSE(commands.Update(57644).enabled) << "Redo";
    EXPECT_EQ(s.Doc()->GetUndoManager().GetUndoCount(), 0);
    const std::vector<ASInt32> turned = Rotations(pd);
    // Counting the turned pages makes the check independent of where the insert put page 1. The
    // whole list is kept, to be compared again after the key press.
    EXPECT_EQ(std::count(turned.begin(), turned.end(), 90), 1) << "Marker 1 turned";

    // Ctrl+Z as the person presses it: nothing is undone.
    wxUIActionSimulator person;
    auto* window = dynamic_cast<CVqAVPageViewUi*>(s.run.ui.TabOf(*s.Doc()));
    ASSERT_NE(window, nullptr);
    // The simulator sends key presses to whatever has the focus, so the frame is raised and the
    // page canvas focused first. Settle lets that take effect before the key is sent.
    s.run.ui.Frame()->Raise();
    window->Canvas()->SetFocus();
    guitest::Settle();
    person.Char('z', wxMOD_CONTROL);
    guitest::Settle();
    // Undoing the turn would change the list and undoing the insert would change the page count,
    // so the two checks together rule out both.
    EXPECT_EQ(Rotations(pd), turned);
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(pd), 10);
    EXPECT_TRUE(s.Doc()->IsModified());
}

// A page deleted and undone is the document as it was opened: closing asks
// nothing. Redone, the question comes again.
TEST_F(MainProgramPageEdit, DeletedAndUndoneTheDocumentClosesWithoutTheQuestion)
{
    // Each pass opens the same file in a new session. That works because neither pass saves: the
    // second starts again from five pages, and the last check of the test confirms it on disk.
    for (const bool redone : {false, true}) {
        SCOPED_TRACE(redone ? "redone" : "undone");
        CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        s.ShowTab(guitest::kInsertTab);
        {
            guitest::Script script(4386);
            AnswerRange(script, "Delete Pages", "2", "");
            ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Delete", script));
        }
        ASSERT_EQ(vq::hft::VqPDDocGetNumPages(s.Doc()->GetPDDoc()), 4);
        EXPECT_TRUE(s.Doc()->IsModified());
        s.run.Send(57643);
        ASSERT_EQ(vq::hft::VqPDDocGetNumPages(s.Doc()->GetPDDoc()), 5);
        if (redone)
            s.run.Send(57644);
        // Deleting put its own confirmation into messages. Clearing here leaves just what closing
        // the document brings up.
        messages.clear();
        CVqAVDoc* doc = s.Doc();
        s.run.app.DocTemplate().CloseDocumentAsked(*doc);
        guitest::Settle();
        // Exactly one question counts as asked. The comparison with redone then covers both
        // passes: none after the undo, one after the redo.
        const bool asked = std::count(messages.begin(), messages.end(), "Save changes to marked.pdf?") == 1;
        EXPECT_EQ(asked, redone);
    }
    EXPECT_EQ(guitest::Markers(file), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A LibreOffice export in view on its first page, no scrolling: the view
// still shows a page after pages of another file go in at the end, and
// after they go in at the front.
TEST_F(MainProgramPageEdit, TheViewShowsAPageAfterPagesGoInAtTheEndAndAtTheFront)
{
    // The fixture is copied into the test's own folder, so the program works on the copy and the
    // shared file isn't touched.
    const fs::path writer = dir.path() / "writer.pdf";
    fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "builder" / "writer-headings.pdf", writer);
    const fs::path other = dir.path() / "OTHER.pdf";
    std::ofstream(other, std::ios::binary) << OtherPdf();
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {other.string()};
        return true;
    });
    CommentSession s(dir.path(), writer);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(guitest::kInsertTab);
    // Counts the pixels that are pure white, as the paper of a page is. Each comparison yields 0
    // or 1 and is added to the sum.
    const auto white = [](const wxImage& image) {
        long n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                n += image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
        return n;
    };
    // The rows build on each other in one session and must stay in this order. The second insert
    // starts from the 10 pages left by the first, so 15 is the total after both, with five pages
    // added each time.
    struct Row {
        const char* name;
        int destination;  // the radio button of where the pages go
        int pages;        // in the document afterwards
    } const rows[] = {{"at the end", 1101, 10}, {"at the front", 1100, 15}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        guitest::Script script(4384);
        script.Then([] { return guitest::ShownDialog("Insert Pages"); },
                    [row](wxWindow* dialog) {
                        auto* where = dynamic_cast<wxRadioButton*>(dialog->FindWindow(vq::ui::WxId(row.destination)));
                        auto* location = dynamic_cast<wxChoice*>(dialog->FindWindow(vq::ui::WxId(1003)));
                        ASSERT_TRUE(where && location);
                        where->SetValue(true);
                        // The location has to fit the radio button: entry 1 puts the pages before
                        // the first page, entry 0 behind the last one.
                        location->SetSelection(row.destination == 1100 ? 1 : 0);
                        guitest::Press(dialog, vq::ui::kIdOk);
                    });
        ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Insert", script));
        EXPECT_EQ(vq::hft::VqPDDocGetNumPages(s.Doc()->GetPDDoc()), row.pages);
        guitest::Settle();
        EXPECT_TRUE(guitest::KeepScreenshotShowing(std::string("VeltoPDF-pageedit-insert-") +
                                                   (row.destination == 1100 ? "front" : "end")));
        const wxImage shown = s.Canvas()->Compose();
        // More than a quarter of the picture must be white; in a view of 800 x 600 that is over
        // 120,000 pixels. An empty view would fall short of it. The cast comes before the
        // multiplication, so the product is formed as a long.
        EXPECT_GT(white(shown), static_cast<long>(shown.GetWidth()) * shown.GetHeight() / 4) << "a page in view";
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MainProgramPageEdit, ExtractWithDeleteOpensTheCopyInANewWindow)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(guitest::kInsertTab);
    {
        guitest::Script script(4384);
        script.Then([] { return guitest::ShownDialog("Extract Pages"); },
                    [](wxWindow* dialog) {
                        const auto item = [dialog](int id) { return dialog->FindWindow(vq::ui::WxId(id)); };
                        auto* pages = dynamic_cast<wxRadioButton*>(item(1095));
                        // The range box has another id here than in the Delete and Rotate dialogs,
                        // and there is a check box to tick too, so AnswerRange can't be used.
                        auto* box = dynamic_cast<wxTextCtrl*>(item(1047));
                        auto* remove = dynamic_cast<wxCheckBox*>(item(1004));
                        ASSERT_TRUE(pages && box && remove);
                        pages->SetValue(true);
                        box->Enable(true);
                        box->SetValue("2-3");
                        remove->SetValue(true);
                        guitest::Press(dialog, vq::ui::kIdOk);
                    });
        ASSERT_TRUE(Run(s, "AVRibbon:Panel:PageEdit:Extract", script));
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    CVqAVApp& app = s.run.app;
    // The extracted pages become a second open document, which is also the active one. That is how
    // the test gets hold of it, and why Save As further down writes the copy and not the source.
    ASSERT_EQ(app.Documents().size(), 2u);
    CVqAVDoc* extracted = app.ActiveDocument();
    ASSERT_NE(extracted, nullptr);
    ASSERT_NE(extracted->GetPDDoc(), nullptr);
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(extracted->GetPDDoc()), 2);

    const fs::path copy = dir.path() / "extracted.pdf";
    // Set only now, since the extraction itself is not expected to ask for a file. The hook
    // captures copy and out parameters by reference and is removed in the fixture's teardown.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_TRUE(o.save);
        paths = {copy.string()};
        return true;
    });
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    ASSERT_TRUE(fs::exists(copy));
    std::string said;
    EXPECT_TRUE(QpdfChecks(copy, &said)) << said;
    EXPECT_EQ(guitest::Markers(copy), (std::vector<int>{2, 3}));
    EXPECT_NE(vqtest::CommandOutput("pdfinfo '" + copy.string() + "'").find("Creator:         Velto PDF Professional\n"),
              std::string::npos);

    // The source, made active again, lost the two pages.
    CVqAVDoc* source = nullptr;
    // The source is found by elimination: of the two open documents it is the one that isn't the
    // extracted copy. Find may return null for a handle, and such entries are passed over.
    for (AVDoc d : app.Documents())
        if (CVqAVDoc* doc = app.DocTemplate().Find(d); doc && doc != extracted)
            source = doc;
    ASSERT_NE(source, nullptr);
    s.run.ui.ActivateDocumentFrame(*source);
    guitest::Settle();
    // Checked before saving, because the extracted copy was active until now. If the switch
    // failed, the checks on marked.pdf below would say nothing about the source.
    ASSERT_EQ(app.ActiveDocument(), source);
    ASSERT_TRUE(s.Save());
    EXPECT_TRUE(QpdfChecks(file, &said)) << said;
    EXPECT_EQ(guitest::Markers(file), (std::vector<int>{1, 4, 5}));
}

}  // namespace
