// Splitting in the program's own windows: the Insert tab's Split button, the
// split dialog answered as a person would (the folder chosen through the
// program's folder dialog), and the part files as qpdf and poppler read
// them; a part opened in the program shows its first page.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/PageEditProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/SplitNavigationCheck.h"

// A named namespace: the unity build compiles other files beside this one.
namespace mainprogramsplittest {

namespace fs = std::filesystem;
using guitest::CommentSession;


// Page n is object 100 + 2n and its content stream is 101 + 2n: page 1 is 102 with 103, page 20 is
// 140 with 141. These numbers stay clear of the outline's objects 50 to 55.
std::string Ref(int page) { return std::to_string(100 + 2 * page) + " 0 R"; }

// Twenty pages, page n showing "Marker n", with two chapters and their
// sections in the outline.
std::string OutlinedPdf()
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 1; i <= 20; ++i)
        kids += Ref(i) + " ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 50 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 20 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 1; i <= 20; ++i) {
        b.Object(100 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                  std::to_string(101 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        b.Stream(101 + 2 * i, "", "BT /F1 36 Tf 72 680 Td (Marker " + std::to_string(i) + ") Tj ET");
    }
    // /Count 5 is the two chapters plus their three sections, since every entry is open. It has to
    // follow if a bookmark is added or removed below.
    b.Object(50, "<< /Type /Outlines /First 51 0 R /Last 54 0 R /Count 5 >>");
    b.Object(51, "<< /Title (Chapter 1) /Parent 50 0 R /Next 54 0 R /First 52 0 R /Last 53 0 R /Count 2 /Dest [" +
                     Ref(1) + " /Fit] >>");
    b.Object(52, "<< /Title (Section 1.1) /Parent 51 0 R /Next 53 0 R /Dest [" + Ref(4) + " /Fit] >>");
    b.Object(53, "<< /Title (Section 1.2) /Parent 51 0 R /Prev 52 0 R /Dest [" + Ref(9) + " /Fit] >>");
    b.Object(54, "<< /Title (Chapter 2) /Parent 50 0 R /Prev 51 0 R /First 55 0 R /Last 55 0 R /Count 1 /Dest [" +
                     Ref(12) + " /Fit] >>");
    b.Object(55, "<< /Title (Section 2.1) /Parent 54 0 R /Dest [" + Ref(16) + " /Fit] >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The words of a page of the document, as the core's word finder reads them.
std::string PageWords(PDDoc doc, ASInt32 page)
{
    using namespace vq::hft;
    // The finder belongs to this function and is destroyed after the words have been copied into
    // the string.
    const PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 4, nullptr);
    std::string words;
    VqPDWordFinderEnumWords(
        finder, page,
        [](PDWordFinder, PDWord word, ASInt32, void* data) -> ASBool {
            // The buffer starts zeroed and the call is given one byte less than its size, so the
            // last byte stays a terminator.
            char buffer[256] = {};
            VqPDWordGetString(word, buffer, sizeof buffer - 1);
            auto* out = static_cast<std::string*>(data);
            std::string w(buffer);
            // Trailing spaces are cut before the words are joined with one space, so a page drawn
            // as "Marker 8" compares equal to exactly that text.
            while (!w.empty() && w.back() == ' ')
                w.pop_back();
            *out += (out->empty() ? "" : " ") + w;
            // A true result asks the finder to go on to the next word.
            return 1;
        },
        &words);
    VqPDWordFinderDestroy(finder);
    return words;
}

// The bookmarks pane's tree on screen, null when none shows.
wxTreeCtrl* ShownBookmarkTree()
{
    // Searches every top-level window with a stack of its own instead of recursion. The name alone
    // is not enough: a tree that exists but is hidden must not be returned, as the caller clicks
    // it on the screen.
    for (wxWindow* top : wxTopLevelWindows) {
        std::vector<wxWindow*> todo{top};
        while (!todo.empty()) {
            wxWindow* w = todo.back();
            todo.pop_back();
            if (auto* tree = dynamic_cast<wxTreeCtrl*>(w); tree && w->GetName() == "bookmarks-tree" && w->IsShownOnScreen())
                return tree;
            for (wxWindow* child : w->GetChildren())
                todo.push_back(child);
        }
    }
    return nullptr;
}

// The row of the tree with that title, depth first.
wxTreeItemId TreeRow(wxTreeCtrl* tree, const wxTreeItemId& parent, const std::string& title)
{
    // Each level of the recursion has its own cookie, because wxWidgets keeps the place in one
    // parent's children there.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId id = tree->GetFirstChild(parent, cookie); id.IsOk(); id = tree->GetNextChild(parent, cookie)) {
        if (tree->GetItemText(id).utf8_string() == title)
            return id;
        // A row's own title is tried before the rows below it, so with equal titles the first from
        // the top wins. An invalid id means that neither this branch nor its siblings had it.
        if (const wxTreeItemId below = TreeRow(tree, id, title); below.IsOk())
            return below;
    }
    return {};
}

// Prepares the twenty-page book, an empty folder for the parts and the page editing plug-in before
// a test starts its session. The two paths are built from the base class's dir, which is
// constructed before them.
class MainProgramSplit : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5PageEdit"});
        std::ofstream(file, std::ios::binary) << OutlinedPdf();
        fs::create_directories(parts);
    }
    fs::path file = dir.path() / "book.pdf";
    fs::path parts = dir.path() / "parts";
};

// Twenty pages in files of seven give 7, 7 and 6 pages. The dialog is answered from a script, then
// each part is checked with outside tools and the second one is opened in the program.
TEST_F(MainProgramSplit, IntoFilesOfSevenPagesThroughTheInsertTab)
{
    int asked = 0;
    // Stands in for the folder dialog and counts its calls. The answer ends in a slash on purpose:
    // the edit is expected to show it, while the closing message names the folder without it.
    vq::ui::SetFolderDialogHook([&](const std::string&, std::string& chosen) {
        ++asked;
        chosen = parts.string() + "/";
        return true;
    });
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(guitest::kInsertTab);
    {
        // The script is set up before the button is chosen, so that it is waiting when the dialog
        // appears.
        guitest::Script script(4391);
        script.Then([] { return guitest::ShownDialog("Split Pages"); },
                    [](wxWindow* dialog) {
                        const auto item = [dialog](int id) { return dialog->FindWindow(vq::ui::WxId(id)); };
                        auto* byPages = dynamic_cast<wxRadioButton*>(item(1080));
                        auto* pages = dynamic_cast<wxTextCtrl*>(item(1030));
                        auto* naming = dynamic_cast<wxChoice*>(item(1063));
                        auto* other = dynamic_cast<wxRadioButton*>(item(1011));
                        auto* folder = dynamic_cast<wxTextCtrl*>(item(1012));
                        // A missing control and one of another type both give null from the casts,
                        // so this one check covers both before any is used.
                        ASSERT_TRUE(byPages && pages && naming && other && folder);
                        byPages->SetValue(true);
                        // Setting a wxRadioButton from code sends no event, so the dialog is not
                        // told of the choice and the page count edit is enabled by hand.
                        pages->Enable(true);
                        pages->SetValue("7");
                        naming->SetSelection(2);
                        other->SetValue(true);
                        // For the folder choice the event that a person's click would send is made
                        // here and given to the dialog, whose own handler must then enable the
                        // folder edit.
                        wxCommandEvent radio(wxEVT_RADIOBUTTON, vq::ui::WxId(1011));
                        radio.SetEventObject(other);
                        dialog->GetEventHandler()->ProcessEvent(radio);
                        EXPECT_TRUE(folder->IsEnabled());
                        guitest::Press(dialog, 1013);
                        // The text ends in "/parts/", seven characters, when its last occurrence
                        // starts at size minus 7.
                        EXPECT_EQ(folder->GetValue().utf8_string().rfind("/parts/"),
                                  folder->GetValue().utf8_string().size() - 7);
                        guitest::Settle();
                        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-split-dialog"));
                        guitest::Press(dialog, vq::ui::kIdOk);
                    });
        ASSERT_TRUE(s.ChooseIn(guitest::kInsertTab, guitest::kPageEditPanel, "AVRibbon:Panel:PageEdit:Split"));
        // Keeps the program running until the script's step is over; the results below are only
        // there after that.
        guitest::WaitWhile([&] { return !script.Done(); });
        guitest::Settle();
        ASSERT_TRUE(script.Done());
    }
    EXPECT_EQ(asked, 1);
    // The only message says where the parts went.
    ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? std::string() : messages.back());
    EXPECT_EQ(messages[0], "The document was split into 3 files in the folder " + parts.string() + ".");

    // The source pages of each part in order; part p is at index p - 1.
    const std::vector<std::vector<int>> expected = {
        {1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}, {15, 16, 17, 18, 19, 20}};
    for (int part = 1; part <= 3; ++part) {
        SCOPED_TRACE(part);
        const fs::path pdf = parts / ("book_" + std::to_string(part) + ".pdf");
        ASSERT_TRUE(fs::exists(pdf));
        // The helper hands back only output, so the shell prints the exit status as text for the
        // next line to find.
        const std::string said = vqtest::CommandOutput("qpdf --check '" + pdf.string() + "' 2>&1; echo exit $?");
        EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + pdf.string() + "'"),
                  std::to_string(expected[part - 1].size()) + "\n");
        // The counts alone would not show a page in the wrong part or order, so the marker texts
        // are compared too.
        EXPECT_EQ(guitest::Markers(pdf), expected[part - 1]);
        EXPECT_NE(vqtest::CommandOutput("pdfinfo '" + pdf.string() + "'").find("Creator:         Velto PDF Professional\n"),
                  std::string::npos);
    }

    // Part 2 opened in the program begins with the source's page 8.
    const AVDoc avDoc = s.run.app.OpenDocumentFile((parts / "book_2.pdf").string());
    ASSERT_NE(avDoc, nullptr);
    CVqAVDoc* opened = s.run.app.DocTemplate().Find(avDoc);
    ASSERT_NE(opened, nullptr);
    guitest::Settle();
    ASSERT_EQ(s.run.app.ActiveDocument(), opened);
    ASSERT_NE(opened->GetPDDoc(), nullptr);
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(opened->GetPDDoc()), 7);
    // Page numbers count from 0 in the program, so this is the part's first page.
    EXPECT_EQ(opened->GetPageView()->GetPageNum(), 0);
    EXPECT_EQ(PageWords(opened->GetPDDoc(), 0), "Marker 8");
}

// Splits a three-chapter document at its chapters, moves the folder with the parts, then follows a
// link from part 1 to part 3 and a bookmark back again.
TEST_F(MainProgramSplit, PartsSplitAtChaptersOpenEachOtherFromLinksAndBookmarks)
{
    // The links and bookmarks plug-ins are added to the one from SetUp, and before the session
    // starts the program.
    guitest::InstallPlugIns(dir.path(), {"V5PageEdit", "V5Links", "V5Bookmarks"});
    const fs::path chapters = dir.path() / "chapters.pdf";
    // Ghostscript builds the source from a PostScript fixture; a non-zero status stops the test
    // here, since nothing below works without the file.
    ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + chapters.string() +
                           "' '" VQ_TEST_FIXTURES "/split/chapters.ps' > /dev/null 2>&1")
                              .c_str()),
              0);
    vq::ui::SetFolderDialogHook([&](const std::string&, std::string& chosen) {
        chosen = parts.string();
        return true;
    });
    CommentSession s(dir.path(), chapters);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(guitest::kInsertTab);
    {
        guitest::Script script(4392);
        script.Then([] { return guitest::ShownDialog("Split Pages"); },
                    [](wxWindow* dialog) {
                        const auto item = [dialog](int id) { return dialog->FindWindow(vq::ui::WxId(id)); };
                        auto* byBookmarks = dynamic_cast<wxRadioButton*>(item(1081));
                        auto* lower = dynamic_cast<wxTextCtrl*>(item(1051));
                        auto* upper = dynamic_cast<wxTextCtrl*>(item(1052));
                        auto* naming = dynamic_cast<wxChoice*>(item(1063));
                        auto* other = dynamic_cast<wxRadioButton*>(item(1011));
                        ASSERT_TRUE(byBookmarks && lower && upper && naming && other);
                        byBookmarks->SetValue(true);
                        // Lower and upper level are both 1, so only the top bookmarks, the
                        // chapters, begin a new file.
                        lower->SetValue("1");
                        upper->SetValue("1");
                        naming->SetSelection(0);
                        other->SetValue(true);
                        guitest::Press(dialog, 1013);
                        guitest::Press(dialog, vq::ui::kIdOk);
                    });
        ASSERT_TRUE(s.ChooseIn(guitest::kInsertTab, guitest::kPageEditPanel, "AVRibbon:Panel:PageEdit:Split"));
        guitest::WaitWhile([&] { return !script.Done(); });
        guitest::Settle();
        ASSERT_TRUE(script.Done());
    }
    // The only message says where the parts went.
    ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? std::string() : messages.back());
    EXPECT_EQ(messages[0], "The document was split into 3 files in the folder " + parts.string() + ".");
    // The file name carries the bookmark's title with its colon replaced: "Chapter 1: Opening"
    // becomes "Chapter 1_ Opening".
    const fs::path one = parts / "chapters_Chapter 1_ Opening.pdf";
    const fs::path three = parts / "chapters_Chapter 3_ Closing.pdf";
    ASSERT_TRUE(fs::exists(one));
    ASSERT_TRUE(fs::exists(three));
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(parts))
        written.push_back(entry.path().string());
    // A directory is listed in no fixed order, so the names are sorted into chapter order. The
    // count also shows that nothing else was left in the folder.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written.size(), 3u);
    // Every part passes qpdf, and its links and bookmarks reach the pages
    // their source counterparts reached, in this part or a sibling.
    for (const std::string& problem : vqtest::SplitNavigationCheck(chapters.string(), written).Problems())
        ADD_FAILURE() << problem;

    // The parts' folder moves: they lead to each other all the same.
    const fs::path moved = dir.path() / "moved" / "parts";
    // Only the parent is created, as the rename itself brings the parts folder to its new place.
    fs::create_directories(moved.parent_path());
    fs::rename(parts, moved);
    // With the old folder gone, a link holding the old absolute path could not succeed below by
    // chance.
    ASSERT_FALSE(fs::exists(parts));

    // Part 1 open: the link of its page 2 to chapter 3 opens part 3 where
    // the chapter begins.
    const AVDoc first = s.run.app.OpenDocumentFile((moved / one.filename()).string());
    ASSERT_NE(first, nullptr);
    guitest::Settle();
    // The argument counts from 0, so this is page 2; it is repainted before the click so that the
    // link is on view.
    s.View().GoToPage(1);
    s.Repaint();
    s.Click(135, 605);
    guitest::Settle();
    // The active document is asked for again, since following the link should have made part 3 the
    // active one.
    CVqAVDoc* active = s.run.app.ActiveDocument();
    ASSERT_NE(active, nullptr);
    ASSERT_NE(active->GetPDDoc(), nullptr);
    EXPECT_EQ(active->GetPDDoc() ? vq::hft::VqPDDocGetNumPages(active->GetPDDoc()) : 0, 8);
    // The page is recognised by the chapter's heading in its text, not by a fixed number.
    const ASInt32 page = active->GetPageView()->GetPageNum();
    EXPECT_NE(PageWords(active->GetPDDoc(), page).find("Chapter 3: Closing"), std::string::npos)
        << PageWords(active->GetPDDoc(), page);
    s.Repaint();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-split-part2"));

    // Its bookmark to chapter 1, clicked in the bookmarks pane, brings part 1
    // back.
    wxTreeCtrl* tree = ShownBookmarkTree();
    // The pane may be showing already; the Home tab's command is used only when no tree was found.
    if (!tree) {
        s.ShowTab("AVRibbon:Categories:Home");
        ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
        guitest::Settle();
        tree = ShownBookmarkTree();
    }
    ASSERT_NE(tree, nullptr);
    // The bookmark keeps the colon that the file name lost.
    const wxTreeItemId chapter1 = TreeRow(tree, tree->GetRootItem(), "Chapter 1: Opening");
    ASSERT_TRUE(chapter1.IsOk());
    wxRect row;
    // With true the rectangle covers only the label, so its middle is on the text and not on the
    // expander. The call fails for a row that is not visible.
    ASSERT_TRUE(tree->GetBoundingRect(chapter1, row, true));
    // This moves the display's real pointer, which is why the row's middle is turned into screen
    // coordinates.
    wxUIActionSimulator person;
    person.MouseMove(tree->ClientToScreen(wxPoint(row.x + row.width / 2, row.y + row.height / 2)));
    guitest::Settle();
    person.MouseClick();
    guitest::Settle();
    ASSERT_NE(s.run.app.ActiveDocument(), nullptr);
    // The same document object as the one opened first shows that part 1 was brought forward and
    // not opened a second time.
    EXPECT_EQ(s.run.app.ActiveDocument(), s.run.app.DocTemplate().Find(first));
    EXPECT_EQ(s.run.app.ActiveDocument()->GetPageView()->GetPageNum(), 0);
}

}  // namespace mainprogramsplittest
