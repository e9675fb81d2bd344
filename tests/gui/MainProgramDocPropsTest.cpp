// The Document Properties dialog as the user opens it from the frame's
// command in the program running in this process: the Summary with a Greek
// title, a custom entry added through Custom Values, the Fonts and Initial
// View tabs (kept as build-asan/screenshots/VeltoPDF-docprops.png,
// VeltoPDF-custom-values.png, VeltoPDF-fonts.png and
// VeltoPDF-initial-view.png), and a save that changes the author and leaves
// the title as it was.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "host/dialogs/ui/CVqDocPropCustomValueDlg.h"
#include "host/dialogs/CVqDocPropFacts.h"
#include "host/dialogs/ui/CVqDocPropDlg.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;
using MainProgramDocProps = guitest::ProgramFixture;

// Spelled as UTF-8 bytes, so the comparisons don't depend on how the compiler reads this source.
// The dialog's text and the output of pdfinfo are both held against it.
const std::string kGreek = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1";

// Runs a command through the shell and returns what it wrote to standard output. A pipe that can't
// be opened gives an empty string and the exit status is dropped, so a failed command shows up in
// a caller as expected text that isn't found.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // The buffer has no terminating zero, so exactly the count read is appended: 5000 bytes of
        // output arrive as 4096 and then 904, and the next read returns 0 and ends the loop.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// Fills a text box through SetValue, which sends the text event as typing would; ChangeValue would
// not, and handlers that follow the text would stay silent. A failed ASSERT here leaves only this
// helper, and the calling step goes on.
void Type(wxWindow* dialog, int id, const std::string& text)
{
    auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(id)));
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(wxString::FromUTF8(text));
}

// Three steps hand over to each other: the first types the author and opens Custom Values, the
// second adds an entry there, the third waits until that dialog is gone, walks the tabs and
// presses OK. The file is then saved and read back with outside tools, so the result doesn't rest
// on the program's own reading of it.
TEST_F(MainProgramDocProps, SummaryCustomValuesFontsAndAnAuthorEditThatLeavesTheTitle)
{
    // The extra "docs" folder gives the Location field something known to show, which the first
    // step looks for.
    const fs::path file = Copy("docprops/info.pdf", dir.path() / "docs" / "info.pdf");
    ProgramRun run(dir.path(), {file});
    ASSERT_TRUE(run.started);
    guitest::Script script(84);
    script.Then([] { return guitest::Shown<CVqDocPropDlg>(); },
                [](wxWindow* w) {
                    auto* dialog = static_cast<CVqDocPropDlg*>(w);
                    CVqDocPropTabSummary* summary = dialog->Summary();
                    ASSERT_NE(summary, nullptr);
                    EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), summary);
                    EXPECT_EQ(guitest::Text(summary, CVqDocPropTabSummary::kTitle), kGreek);
                    EXPECT_EQ(guitest::Text(summary, CVqDocPropTabSummary::kFile), "info.pdf");
                    EXPECT_EQ(guitest::Text(summary, CVqDocPropTabSummary::kVersion), "1.5");
                    EXPECT_EQ(guitest::Text(summary, CVqDocPropTabSummary::kPages), "3");
                    EXPECT_EQ(guitest::Text(summary, CVqDocPropTabSummary::kCustom), "Company: Velto Test Ltd");
                    EXPECT_NE(guitest::Text(summary, CVqDocPropTabSummary::kLocation).find("/docs"),
                              std::string::npos);
                    // The new author stays in the box, through the nested dialog and the tab
                    // changes, until the third step presses OK.
                    Type(summary, CVqDocPropTabSummary::kAuthor, "New Author");
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-docprops"));
                    // Outside the timer's own call, so the script goes on
                    // while the nested dialog runs.
                    dialog->CallAfter([summary] { summary->EditCustomValues(); });
                });
    script.Then([] { return guitest::Shown<CVqDocPropCustomValueDlg>(); },
                [](wxWindow* w) {
                    auto* values = static_cast<CVqDocPropCustomValueDlg*>(w);
                    EXPECT_NE(values->Header(), nullptr);
                    ASSERT_NE(values->List(), nullptr);
                    // The one entry at the start is the Company value the Summary showed.
                    EXPECT_EQ(values->List()->GetItemCount(), 1);
                    wxWindow* add = values->FindWindow(vq::ui::WxId(CVqDocPropCustomValueDlg::kAdd));
                    Type(values, CVqDocPropCustomValueDlg::kName, "Reviewer");
                    EXPECT_FALSE(add->IsEnabled()) << "a name without a value";
                    Type(values, CVqDocPropCustomValueDlg::kValue, "Ann");
                    EXPECT_TRUE(add->IsEnabled());
                    EXPECT_EQ(add->GetLabel(), "Add");
                    // Adding takes the list from one entry to two, and the same button then reads
                    // "Change" while the boxes still hold the new entry.
                    guitest::Press(values, CVqDocPropCustomValueDlg::kAdd);
                    EXPECT_EQ(values->List()->GetItemCount(), 2);
                    EXPECT_EQ(add->GetLabel(), "Change");
                    guitest::Settle();
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-custom-values"));
                    guitest::Press(values, vq::ui::kIdCancel);
                });
    // The properties dialog stays shown beneath Custom Values, so finding it isn't enough: null is
    // returned until the nested dialog has gone, which keeps this step from running too early.
    script.Then(
        [] { return guitest::Shown<CVqDocPropCustomValueDlg>() ? nullptr : guitest::Shown<CVqDocPropDlg>(); },
        [](wxWindow* w) {
            auto* dialog = static_cast<CVqDocPropDlg*>(w);
            EXPECT_EQ(guitest::Text(dialog->Summary(), CVqDocPropTabSummary::kCustom),
                      "Company: Velto Test Ltd, Reviewer: Ann")
                << "Cancel keeps what was edited in the list";
            // Four calls go round the whole ring: Security, Fonts, Initial View and back to
            // Summary.
            dialog->SelectNextTab();
            EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), dialog->Security());
            dialog->SelectNextTab();
            guitest::Settle();
            EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), dialog->Fonts());
            auto* tree = dynamic_cast<wxTreeCtrl*>(dialog->Fonts()->FindWindow(vq::ui::WxId(CVqDocPropTabFonts::kTree)));
            ASSERT_NE(tree, nullptr);
            wxTreeItemIdValue cookie;
            const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
            ASSERT_TRUE(first.IsOk());
            EXPECT_EQ(tree->GetItemText(first), "Helvetica");
            EXPECT_TRUE(tree->IsExpanded(first));
            EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-fonts"));
            dialog->SelectNextTab();
            guitest::Settle();
            EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), dialog->InitialView());
            EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-initial-view"));
            dialog->SelectNextTab();
            EXPECT_EQ(dialog->Tabs()->GetCurrentPanel(), dialog->Summary()) << "Ctrl+T on the last tab selects the first";
            guitest::Press(dialog, vq::ui::kIdOk);
        });
    // The dialog is modal and runs inside Send, so the steps must be queued before it; once Send
    // returns, the script has to be done.
    run.Send(CVqAVAppFrame::kCmdDocumentProperties);
    EXPECT_TRUE(script.Done());
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();

    run.Send(CVqAVAppFrame::kCmdFileSave);
    EXPECT_EQ(std::system(("qpdf --check '" + file.string() + "' > /dev/null 2>&1").c_str()), 0);
    // UTF-8 output makes the title comparable byte for byte with kGreek, and -custom lists the
    // entries outside the standard set. The searched strings include pdfinfo's padding, which
    // starts each value at column 18.
    const std::string info = Output("pdfinfo -enc UTF-8 -custom '" + file.string() + "'");
    EXPECT_NE(info.find("Title:           " + kGreek), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          New Author"), std::string::npos) << info;
    EXPECT_NE(info.find("Reviewer:        Ann"), std::string::npos) << info;
}

// The two dates differ only in how the zone is written, -01'00 and -0100, so both fields must show
// the same text as the full form.
TEST_F(MainProgramDocProps, DatesWithTheZoneWrittenShortAndTheProducerShow)
{
    // Both short forms of a zone occur in files of other producers.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.Object(4, "<< /Producer (GPL Ghostscript 9.50) /CreationDate (D:20100316021332-01'00) "
                "/ModDate (D:20100316021332-0100) >>");
    b.Section("/Root 1 0 R /Info 4 0 R");
    const fs::path file = dir.path() / "zones.pdf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // pdfinfo and the program open it.
    std::ofstream(file, std::ios::binary) << b.Bytes();
    // 02:13:32 at one hour behind UTC is 03:13:32 UTC, still 16 March; the hour is left out of the
    // comparison.
    ASSERT_NE(Output("pdfinfo '" + file.string() + "'").find("CreationDate:    Tue Mar 16"), std::string::npos)
        << "poppler reads the date";

    ProgramRun run(dir.path(), {file});
    ASSERT_TRUE(run.started);
    // The same instant written in full, as the dialog shows it.
    const std::string shown = FormatDocDate("D:20100316021332-01'00'");
    // Without this, an empty expected text would match empty date fields and the test would pass
    // with nothing shown.
    ASSERT_NE(shown, "");
    guitest::Script script(85);
    script.Then([] { return guitest::Shown<CVqDocPropDlg>(); },
                [&](wxWindow* w) {
                    auto* dialog = static_cast<CVqDocPropDlg*>(w);
                    CVqDocPropTabSummary* summary = dialog->Summary();
                    ASSERT_NE(summary, nullptr);
                    EXPECT_EQ(guitest::Text(summary, CVqDocPropTabSummary::kCreated), shown);
                    EXPECT_EQ(guitest::Text(summary, CVqDocPropTabSummary::kModified), shown);
                    EXPECT_EQ(guitest::Text(summary, CVqDocPropTabSummary::kProducer), "GPL Ghostscript 9.50");
                    // Matching text doesn't prove that the field can be seen, so its visibility
                    // and width are checked too.
                    wxWindow* producer = summary->FindWindow(vq::ui::WxId(CVqDocPropTabSummary::kProducer));
                    ASSERT_NE(producer, nullptr);
                    EXPECT_TRUE(producer->IsShownOnScreen());
                    EXPECT_GT(producer->GetSize().x, 100);
                    guitest::Settle();
                    guitest::KeepScreenshot("VeltoPDF-docprops-dates");
                    guitest::Press(dialog, vq::ui::kIdCancel);
                });
    run.Send(CVqAVAppFrame::kCmdDocumentProperties);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
