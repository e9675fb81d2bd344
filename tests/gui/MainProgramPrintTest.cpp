// The Print dialog as the user opens it from the program's Print command,
// with printers of the test's own: two pages per sheet in the preview, kept
// as build-asan/screenshots/VeltoPDF-print.png, and OK hands one job to the
// chosen printer, a PDF file that poppler reads.

#include <cstdio>
#include <filesystem>

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "host/dialogs/ui/CVqPrintDlg.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/host/PrintSupport.h"
#include "tests/support/CommandOutput.h"

namespace {

using guitest::ProgramRun;
using MainProgramPrint = guitest::ProgramFixture;

// SetSelection moves the list's selection without sending an event, so the wxEVT_CHOICE a user's
// click would raise is built here and given to the list's handler; without it the dialog would not
// learn of the choice. A failed ASSERT leaves only this helper, and the caller runs on.
void Choose(wxWindow* dialog, int id, int index)
{
    auto* list = dynamic_cast<wxChoice*>(dialog->FindWindow(vq::ui::WxId(id)));
    ASSERT_NE(list, nullptr);
    list->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, list->GetId());
    e.SetEventObject(list);
    e.SetInt(index);
    list->GetEventHandler()->ProcessEvent(e);
}

// SetValue on a radio button sends no event either, so the event follows by hand, as in Choose.
void Click(wxWindow* dialog, int id)
{
    auto* radio = dynamic_cast<wxRadioButton*>(dialog->FindWindow(vq::ui::WxId(id)));
    ASSERT_NE(radio, nullptr);
    radio->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, radio->GetId());
    e.SetEventObject(radio);
    radio->GetEventHandler()->ProcessEvent(e);
}


TEST_F(MainProgramPrint, TwoUpPreviewAndAJobForTheChosenPrinter)
{
    // The program starts first and gets its printers afterwards, before the Print command is sent,
    // so that the dialog opens on the test's own list.
    ProgramRun run(dir.path(), {VQ_SAMPLE_PDF});
    ASSERT_TRUE(run.started);
    auto printers = std::make_unique<hosttest::FakePrinters>();
    printers->printers = {{"Office Laser", "Generic PostScript Printer", 0},
                          {"Front Desk", "Generic PCL Printer", vq::print::kPrinterPaused}};
    printers->defaultName = "Office Laser";
    printers->papers["Office Laser"] = {hosttest::FakePrinters::A4(4), hosttest::FakePrinters::Letter()};
    printers->papers["Front Desk"] = {hosttest::FakePrinters::Letter()};
    printers->keepFolder = dir.path().string();
    // The unique_ptr gives its printers away on the next line; this plain pointer is how the test
    // reads the jobs afterwards, and it does so before the printers are replaced further down.
    hosttest::FakePrinters* fake = printers.get();
    run.app.SetPrinters(std::move(printers));

    const std::string sourcePages = vqtest::CommandOutput("qpdf --show-npages '" VQ_SAMPLE_PDF "'");
    ASSERT_FALSE(sourcePages.empty());
    // Rounds up, since an odd last page still takes a sheet: 5 pages give (5 + 1) / 2 = 3 sheets,
    // 4 pages give 5 / 2 = 2.
    const int sheets = (std::stoi(sourcePages) + 1) / 2;
    guitest::Script script(84);
    // Queued before the command is sent, because the dialog is worked while Send is under way:
    // Done is expected to hold as soon as Send returns.
    script.Then([] { return guitest::Shown<CVqPrintDlg>(); },
                [sheets](wxWindow* w) {
                    auto* dialog = static_cast<CVqPrintDlg*>(w);
                    EXPECT_EQ(guitest::Text(dialog, CVqPrintDlg::kStatus), "Ready");
                    Click(dialog, CVqPrintDlg::kMultipleRadio);
                    // Index 0 is the list's first entry, two pages per sheet, as the model's two
                    // columns confirm.
                    Choose(dialog, CVqPrintDlg::kPagesPerSheet, 0);
                    EXPECT_EQ(dialog->Model().Options().columns, 2);
                    EXPECT_FALSE(dialog->FindWindow(vq::ui::WxId(CVqPrintDlg::kScalingList))->IsEnabled());
                    guitest::Settle();
                    EXPECT_EQ(guitest::Text(dialog, CVqPrintDlg::kPrintableWidth), "7.95");
                    // A4 in inches to one decimal: 210 x 297 mm is 8.27 x 11.69. The default
                    // printer's first paper is the one taken.
                    EXPECT_EQ(guitest::Text(dialog, CVqPrintDlg::kPaper), "8.3 x 11.7");
                    EXPECT_EQ(guitest::Text(dialog, CVqPrintDlg::kPageBox), "1/" + std::to_string(sheets))
                        << "the preview counts the sheets the job prints";
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-print"));
                    guitest::Press(dialog, vq::ui::kIdOk);
                });
    run.Send(CVqAVAppFrame::kCmdFilePrint);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(messages.empty()) << messages.front();
    // An ASSERT, since the lines below index the first job.
    ASSERT_EQ(fake->jobs.size(), 1u);
    EXPECT_EQ(fake->jobs[0].printer, "Office Laser");
    const std::string pages = vqtest::CommandOutput("qpdf --show-npages '" + fake->jobs[0].file + "'");
    EXPECT_EQ(std::stoi(pages), sheets) << "two pages per sheet";

    // Without a printer the file is the printer: the preview draws the
    // sheet, and pages 1-2 go to the file chosen in the save dialog.
    run.app.SetPrinters(std::make_unique<hosttest::FakePrinters>());
    const std::string out = (dir.path() / "printed.pdf").string();
    // Answers the save dialog without showing it: the path goes into the list and true stands for
    // the user's OK.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_TRUE(o.save);
        paths = {out};
        return true;
    });
    script.Then([] { return guitest::Shown<CVqPrintDlg>(); },
                [](wxWindow* w) {
                    auto* dialog = static_cast<CVqPrintDlg*>(w);
                    auto* list = dynamic_cast<wxChoice*>(dialog->FindWindow(vq::ui::WxId(CVqPrintDlg::kPrinterList)));
                    ASSERT_NE(list, nullptr);
                    EXPECT_EQ(list->GetStringSelection().utf8_string(), "Print to File");
                    EXPECT_TRUE(dialog->FindWindow(vq::ui::WxId(vq::ui::kIdOk))->IsEnabled());
                    EXPECT_TRUE(dialog->FindWindow(vq::ui::WxId(CVqPrintDlg::kPreviewFrame))->IsEnabled());
                    guitest::Settle();
                    EXPECT_EQ(guitest::Text(dialog, CVqPrintDlg::kPaper), "8.3 x 11.7");
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-print-to-file"));
                    Click(dialog, CVqPrintDlg::kPages);
                    auto* pages = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(vq::ui::WxId(CVqPrintDlg::kPagesEdit)));
                    ASSERT_NE(pages, nullptr);
                    // SetValue on a text control does send a text event, so unlike the choice and
                    // the radio button it needs none made by hand.
                    pages->SetValue("1-2");
                    guitest::Press(dialog, vq::ui::kIdOk);
                });
    run.Send(CVqAVAppFrame::kCmdFilePrint);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The shell echoes qpdf's exit status, so the text "0\n" means the check ended without errors
    // or warnings.
    EXPECT_EQ(vqtest::CommandOutput("qpdf --check '" + out + "' >/dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages '" + out + "'"), "2\n");
    // tr turns line breaks into spaces and squeezes each run to one, so that a different line
    // layout on paper does not spoil the comparison.
    const std::string printed = vqtest::CommandOutput("pdftotext '" + out + "' - | tr -s ' \\n' ' '");
    const std::string source = vqtest::CommandOutput("pdftotext -f 1 -l 2 '" VQ_SAMPLE_PDF "' - | tr -s ' \\n' ' '");
    // The first 20 characters of the source are looked for in the print; an empty source would be
    // found in any text and prove nothing.
    ASSERT_GT(source.size(), 20u);
    EXPECT_NE(printed.find(source.substr(0, 20)), std::string::npos) << printed;
}

}  // namespace
