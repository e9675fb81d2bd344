// Scan to PDF in the program's own windows with SANE's test device: Home >
// Create PDF > From Scanner, the settings dialog, the source's options
// dialog and the "Scan complete" prompt answered by their controls; ten
// colour feeder pages arrive in a new tab and are saved through Save As;
// then two Group 4 pages go into that document after page 1. qpdf and
// poppler read the files; page 1 is scanimage's picture.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVAppFrame.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/V5Scan2PDF/ScanDialogs.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/SaneTestDevice.h"
#include "tests/support/ScreenCapture.h"

// Named: the test sources are compiled together.
namespace scan_program {

namespace fs = std::filesystem;
using guitest::CommentSession;
using namespace v5scan2pdf;

// Looks twice: first for a shown dialog that is also active, then for one merely shown, so with
// two dialogs up that both hold the id the one in front wins. Null means that no such dialog is up
// yet, which is how the script steps below use it.
wxDialog* ScanDialogWith(int id)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->IsActive() &&
                                                  d->FindWindow(vq::ui::WxId(id)))
            return d;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->FindWindow(vq::ui::WxId(id)))
            return d;
    return nullptr;
}

// Null both when the dialog holds no control of that id and when the control is of another class.
// The dialog itself must not be null.
template <class C>
C* Control(wxWindow* dialog, int id)
{
    return dynamic_cast<C*>(dialog->FindWindow(vq::ui::WxId(id)));
}

// Chooses item of a drop-down list as a person does: the list's event.
void ChooseItem(wxWindow* dialog, int id, int item)
{
    // A failed ASSERT in this helper returns from the helper alone; the calling step goes on with
    // its next line.
    auto* choice = Control<wxChoice>(dialog, id);
    ASSERT_NE(choice, nullptr) << id;
    choice->SetSelection(item);
    // SetSelection changes the list without sending an event, so the handlers that react to a
    // choice would not run unless one is built and sent here.
    wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
    e.SetEventObject(choice);
    e.SetInt(item);
    choice->GetEventHandler()->ProcessEvent(e);
}

void ClickRadio(wxWindow* dialog, int id)
{
    auto* radio = Control<wxRadioButton>(dialog, id);
    ASSERT_NE(radio, nullptr) << id;
    radio->SetValue(true);
    // SetValue switches the group's other buttons off but sends no event, hence the one made by
    // hand.
    wxCommandEvent e(wxEVT_RADIOBUTTON, radio->GetId());
    e.SetEventObject(radio);
    e.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(e);
}

// The source's options dialog: each list takes the first of values it
// holds, the number fields take number.
void SetSourceOptions(wxWindow* dialog, const std::vector<std::string>& values, const std::string& number)
{
    // The option controls carry consecutive ids, so the first id without a window ends the walk.
    // At most 100 ids are tried.
    for (int id = kIdOptionFirst; id < kIdOptionFirst + 100; ++id) {
        wxWindow* w = dialog->FindWindow(vq::ui::WxId(id));
        if (!w)
            break;
        if (auto* choice = dynamic_cast<wxChoice*>(w)) {
            // Matching is case-sensitive and on the whole text, so the order of values matters
            // little between lists. With {"Automatic Document Feeder", "Color pattern", "Color",
            // "8"}, a list of Gray and Color passes over the first two and takes "Color"; "Color
            // pattern" does not match it. A list that holds none of them keeps its selection.
            for (const std::string& v : values)
                if (choice->FindString(v, true) != wxNOT_FOUND) {
                    choice->SetStringSelection(v);
                    break;
                }
        } else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
            edit->SetValue(number);
        }
    }
}

// Peak signal-to-noise ratio in decibels between two runs of 8-bit samples; higher is closer. b
// must be at least as long as a, because the loop indexes both by a's size; the callers assert
// equal sizes first.
double ScanPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = a.empty() ? 0 : sum / double(a.size());
    // Equal pictures would divide by zero, so 99 stands for a perfect match, and two empty runs
    // count as one. A mean squared error of 1 gives about 48.1 dB, one of 100 about 28.1 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Holds the test scanner and the one-page document the session starts from. The device exists
// between SetUp and TearDown alone.
class MainProgramScan : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // GTEST_SKIP returns from SetUp before the device is made. The test body is then not run
        // but TearDown still is, where resetting the null pointer does nothing.
        if (!vqtest::SaneTestDevice::Installed() || !vqtest::CommandSucceeds("(command -v qpdf && command -v pdfimages && command -v img2pdf) >/dev/null"))
            GTEST_SKIP() << "SANE's test backend, scanimage, qpdf or poppler is missing";
        device = std::make_unique<vqtest::SaneTestDevice>();
        guitest::InstallPlugIns(dir.path(), {"V5Scan2PDF"});
        // The temporary stream is closed at the end of this statement, so first.pdf is complete on
        // disk before a test opens it.
        std::ofstream(file, std::ios::binary) << vqtest::HelveticaPagesPdf(
            1, [](int) { return std::string("BT /F1 24 Tf 72 700 Td (first) Tj ET"); });
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test before it clears its hook, and the hook refers to that
        // test's locals, so it is cleared here as well.
        vq::ui::SetFileDialogHook(nullptr);
        device.reset();
        ProgramFixture::TearDown();
    }

    // Runs From Scanner with the settings and options the steps set.
    void FromScanner(CommentSession& s, guitest::Script& script)
    {
        s.ShowTab("AVRibbon:Categories:Home");
        // The command brings up the first dialog, so the script's steps must already be queued
        // when FromScanner is called.
        ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:Convert",
                               "AVRibbon:Convert:Create:PDFFromScanner", "AVRibbon:Panel:Convert:Create"));
        ASSERT_TRUE(guitest::WaitWhile([&] { return !script.Done(); }));
        guitest::Settle();
    }

    std::unique_ptr<vqtest::SaneTestDevice> device;
    fs::path file = dir.path() / "first.pdf";
};

TEST_F(MainProgramScan, TenColourPagesInANewTabThenTwoGroup4PagesAfterPage1)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    // Counted before the scan; the wait after the first run ends when the number of tabs differs
    // from this.
    const std::size_t tabs = s.run.Tabs()->GetPageCount();

    // The first run: test:0's feeder, colour at 150 dpi, JPEG 75, a new document.
    {
        guitest::Script script(4481);
        script.Then([] { return ScanDialogWith(kIdScanScanner); }, [&](wxWindow* d) {
            auto* scanners = Control<wxChoice>(d, kIdScanScanner);
            ASSERT_NE(scanners, nullptr);
            // Stays -1 when no entry names test:0, so the assertion below stops the step before a
            // wrong scanner is chosen.
            int test0 = -1;
            for (unsigned i = 0; i < scanners->GetCount(); ++i)
                if (scanners->GetString(i).utf8_string().find("(test:0)") != std::string::npos)
                    test0 = static_cast<int>(i);
            ASSERT_GE(test0, 0);
            ChooseItem(d, kIdScanScanner, test0);
            ChooseItem(d, kIdScanSheets, 0);
            // Item 0 sends the pages to a new document; the second run takes item 1, the active
            // one.
            ChooseItem(d, kIdScanDestination, 0);
            ChooseItem(d, kIdScanColor, 1);
            ChooseItem(d, kIdScanMonochrome, 0);
            Control<wxTextCtrl>(d, kIdScanLevel)->SetValue("75");
            auto* open = Control<wxCheckBox>(d, kIdScanOpen);
            open->SetValue(true);
            wxCommandEvent e(wxEVT_CHECKBOX, open->GetId());
            e.SetEventObject(open);
            e.SetInt(1);
            open->GetEventHandler()->ProcessEvent(e);
            guitest::Settle();
            guitest::KeepScreenshot("V5Scan2PDF-settings");
            // Pressing Start is put off until this step has returned, because it leads to the
            // options dialog that the next step has to answer. d is captured by value, since the
            // step's parameter is gone by then.
            wxTheApp->CallAfter([d] { guitest::Press(d, kIdScanStart); });
        });
        script.Then([] { return ScanDialogWith(kIdOptionFirst); }, [&](wxWindow* d) {
            // "150" goes into whatever text field the dialog shows among its options, the
            // resolution included.
            SetSourceOptions(d, {"Automatic Document Feeder", "Color pattern", "Color", "8"}, "150");
            guitest::Settle();
            guitest::KeepScreenshot("V5Scan2PDF-options");
            wxTheApp->CallAfter([d] { guitest::Press(d, vq::ui::kIdOk); });
        });
        script.Then([] { return ScanDialogWith(kIdPromptFinish); }, [&](wxWindow* d) {
            // Ten sheets have come through the feeder, so the prompt offers the eleventh; choosing
            // Finish instead ends the scan at ten pages.
            EXPECT_EQ(guitest::Text(d, kIdPromptFront), "Scan Front of Sheet 11");
            ClickRadio(d, kIdPromptFinish);
            guitest::KeepScreenshot("V5Scan2PDF-prompt");
            wxTheApp->CallAfter([d] { guitest::Press(d, vq::ui::kIdOk); });
        });
        FromScanner(s, script);
        // The script is done once the last prompt is answered, which may be before the document
        // appears, so the new tab is waited for separately.
        ASSERT_TRUE(guitest::WaitWhile([&] { return s.run.Tabs()->GetPageCount() == tabs; }));
    }
    guitest::Settle();
    ASSERT_NE(s.run.app.ActiveDocument(), nullptr);
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(s.run.app.ActiveDocument()->GetPDDoc()), 10);

    const fs::path saved = dir.path() / "s.pdf";
    // Answers the program's file dialog with a fixed path. It refers to saved, so it is taken out
    // again right after the command.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_TRUE(o.save);
        paths = {saved.string()};
        return true;
    });
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    vq::ui::SetFileDialogHook(nullptr);
    ASSERT_TRUE(fs::exists(saved));
    const std::string q = "'" + saved.string() + "'";
    // The echoed status joins qpdf's own output, so one string carries both. qpdf gives 0 only
    // when it finds neither errors nor warnings.
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + q + " 2>&1; echo exit $?").find("exit 0"), std::string::npos);
    const std::string info = vqtest::CommandOutput("pdfinfo " + q);
    EXPECT_NE(info.find("Pages:           10\n"), std::string::npos) << info;
    // The page has the size of its picture: 472 pixels at 150 dpi are 472 / 150 * 72 = 226.56
    // points, and 590 pixels are 283.2.
    EXPECT_NE(info.find("226.56 x 283.2 pts"), std::string::npos) << info;
    const std::string images = vqtest::CommandOutput("pdfimages -list " + q);
    std::istringstream rows(images);
    int jpegs = 0;
    // A row counts when it is a JPEG of 472 by 590 pixels at 150 dpi both ways. The padding in the
    // patterns keeps a longer number such as 1472 from matching.
    for (std::string row; std::getline(rows, row);)
        if (row.find(" jpeg ") != std::string::npos && row.find("   472   590 ") != std::string::npos &&
            row.find("   150   150 ") != std::string::npos)
            ++jpegs;
    EXPECT_EQ(jpegs, 10) << images;
    // Page 1 drawn at 150 dpi is what scanimage gives for the same options.
    vqtest::PnmImage page;
    // At 150 dpi one drawn pixel falls on one scanned pixel, so the comparison is not blurred by
    // scaling.
    ASSERT_TRUE(vqtest::ParsePnm(vqtest::CommandOutput("pdftoppm -r 150 -f 1 -l 1 " + q + " 2>/dev/null"), page));
    vqtest::PnmImage scanned;
    ASSERT_TRUE(vqtest::ParsePnm(device->ScanImage("test:0", "--source 'Automatic Document Feeder' --mode Color "
                                                              "--resolution 150 --test-picture 'Color pattern'"),
                                 scanned));
    ASSERT_EQ(page.width, scanned.width);
    ASSERT_EQ(page.height, scanned.height);
    // The bound: ImageMagick's JPEG 75 of the same picture in img2pdf's
    // page, drawn the same way (the pattern's one-pixel lines cost both).
    const fs::path pnm = dir.path() / "scanned.pnm";
    const fs::path jpeg = dir.path() / "magick.jpg";
    const fs::path reference = dir.path() / "reference.pdf";
    // The commands are joined by &&, so a failure of scanimage, convert or img2pdf fails the
    // assertion instead of leaving a stale or missing reference.
    ASSERT_TRUE(vqtest::CommandSucceeds(
        "SANE_CONFIG_DIR='" + vqtest::SaneTestDevice::Dir().string() +
        "' scanimage -d test:0 --source 'Automatic Document Feeder' --mode Color --resolution 150 --test-picture "
        "'Color pattern' --format=pnm > '" + pnm.string() + "' 2>/dev/null && convert '" + pnm.string() +
        "' -quality 75 -units PixelsPerInch -density 150 '" + jpeg.string() + "' && img2pdf '" + jpeg.string() +
        "' -o '" + reference.string() + "' 2>/dev/null"));
    vqtest::PnmImage theirs;
    ASSERT_TRUE(vqtest::ParsePnm(vqtest::CommandOutput("pdftoppm -r 150 '" + reference.string() + "' 2>/dev/null"), theirs));
    ASSERT_EQ(theirs.data.size(), scanned.data.size());
    // The bound is relative: if the reference reaches 30 dB against the raw scan, the program's
    // page must be above 29 dB.
    EXPECT_GT(ScanPsnr(page.data, scanned.data), ScanPsnr(theirs.data, scanned.data) - 1.0);

    // The second run: two Gray 1-bit flatbed pages with Group 4 into the
    // active document after page 1.
    {
        guitest::Script script(4482);
        script.Then([] { return ScanDialogWith(kIdScanScanner); }, [&](wxWindow* d) {
            ChooseItem(d, kIdScanMonochrome, 3);
            ChooseItem(d, kIdScanDestination, 1);
            // The Save As of the first run renamed the active document, so the dialog must name
            // s.pdf as the target.
            EXPECT_NE(guitest::Text(d, kIdScanFile).find("s.pdf"), std::string::npos);
            wxTheApp->CallAfter([d] { guitest::Press(d, kIdScanStart); });
        });
        // A flatbed gives one page at a time, so each page brings its own options dialog and
        // prompt. The first prompt is answered with another front side, the second with Finish.
        for (int batch = 0; batch < 2; ++batch) {
            script.Then([] { return ScanDialogWith(kIdOptionFirst); }, [&](wxWindow* d) {
                SetSourceOptions(d, {"Flatbed", "Color pattern", "Gray", "1"}, "150");
                wxTheApp->CallAfter([d] { guitest::Press(d, vq::ui::kIdOk); });
            });
            // batch is captured by value because the step runs after the loop has ended.
            script.Then([] { return ScanDialogWith(kIdPromptFinish); }, [batch](wxWindow* d) {
                ClickRadio(d, batch == 0 ? kIdPromptFront : kIdPromptFinish);
                wxTheApp->CallAfter([d] { guitest::Press(d, vq::ui::kIdOk); });
            });
        }
        script.Then([] { return ScanDialogWith(kIdInsertLocation); }, [&](wxWindow* d) {
            // The count is that of the document before the insertion: the ten feeder pages.
            EXPECT_EQ(guitest::Text(d, kIdInsertCount), "10");
            ChooseItem(d, kIdInsertLocation, 0);
            ClickRadio(d, kIdInsertPage);
            Control<wxTextCtrl>(d, kIdInsertNumber)->SetValue("1");
            guitest::KeepScreenshot("V5Scan2PDF-insert");
            wxTheApp->CallAfter([d] { guitest::Press(d, vq::ui::kIdOk); });
        });
        FromScanner(s, script);
    }
    ASSERT_NE(s.run.app.ActiveDocument(), nullptr);
    EXPECT_EQ(vq::hft::VqPDDocGetNumPages(s.run.app.ActiveDocument()->GetPDDoc()), 12);
    s.Repaint();
    guitest::KeepScreenshot("V5Scan2PDF-result");
    // A second name leaves s.pdf as the first run wrote it.
    const fs::path second = dir.path() / "s2.pdf";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {second.string()};
        return true;
    });
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    vq::ui::SetFileDialogHook(nullptr);
    const std::string q2 = "'" + second.string() + "'";
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + q2 + " 2>&1; echo exit $?").find("exit 0"), std::string::npos);
    std::istringstream list(vqtest::CommandOutput("pdfimages -list " + q2));
    std::vector<std::string> order;
    for (std::string row; std::getline(list, row);) {
        std::istringstream words(row);
        int pageNumber = 0;
        std::string num, type, width, height, color, comp, bpc, enc;
        // The heading and the dashed line do not start with a number, so they fail to parse and
        // are passed over. A row "1 0 image 472 590 rgb 3 8 jpeg" becomes "jpeg 8".
        if (words >> pageNumber >> num >> type >> width >> height >> color >> comp >> bpc >> enc)
            order.push_back(enc + " " + bpc);
    }
    ASSERT_EQ(order.size(), 12u);
    // Old page 1, the two new pages, then old page 2: this order shows that the insertion went
    // after page 1 and not to the front or the end.
    EXPECT_EQ(order[0], "jpeg 8");
    EXPECT_EQ(order[1], "ccitt 1");
    EXPECT_EQ(order[2], "ccitt 1");
    EXPECT_EQ(order[3], "jpeg 8");
}

}  // namespace scan_program
