// PDF to Word in the program's own windows: the Home tab's command, the save
// dialog answered with Options pressed once, the options dialog answered as
// a person would, then the .docx read back as a package and by LibreOffice.

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/dialog.h>

#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProcessEnd.h"
#include "tests/support/ScreenCapture.h"

// Named: the test sources are compiled together.
namespace pdf2word_program {

namespace fs = std::filesystem;
using guitest::CommentSession;

constexpr const char* kHome = "AVRibbon:Categories:Home";
constexpr const char* kConvertPanel = "AVRibbon:Panel:Convert";
constexpr const char* kConvertButton = "AVRibbon:Panel:Convert:PDFToWord";

// Sizes are in PDF points and go into the MediaBox as they stand. The words go between the
// parentheses of a PDF string unescaped, so they must hold no parenthesis or backslash.
struct SourcePage {
    int width;
    int height;
    const char* words;
};
// Letter, A4 and a landscape page, each with words of its own.
constexpr SourcePage kPages[] = {{612, 792, "Quarterly report for the northern region"},
                                 {595, 842, "Revenue grew while costs stayed level"},
                                 {792, 612, "Outlook remains steady into next year"}};

// Page i is object 10 + 2i and its content stream the next number, so the pages are 10, 12 and 14,
// as Kids lists them. Another entry in kPages needs Kids, Count and the loops over 3 changed with
// it.
std::string ThreePagesPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R 14 0 R] /Count 3 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < 3; ++i) {
        const SourcePage& p = kPages[i];
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " +
                                 std::to_string(p.height) + "] /Contents " + std::to_string(11 + 2 * i) +
                                 " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        // The baseline lies 100 points below the top edge: y is 692 on the Letter page and 512 on
        // the landscape one.
        b.Stream(11 + 2 * i, "",
                 "BT /F1 18 Tf 72 " + std::to_string(p.height - 100) + " Td (" + p.words + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The words pdftotext reads on one page of a file, in order.
std::vector<std::string> WordsOnPage(const fs::path& pdf, int page)
{
    const std::string k = std::to_string(page);
    // The closing dash sends the text to standard output. Splitting at white space drops line
    // breaks and the form feed that ends a page, so only the words and their order count.
    std::istringstream text(vqtest::CommandOutput("pdftotext -f " + k + " -l " + k + " '" + pdf.string() + "' -"));
    std::vector<std::string> words;
    for (std::string w; text >> w;)
        words.push_back(w);
    return words;
}

// The words of a .docx's document part, in order: the text of its w:t runs.
std::vector<std::string> WordsOfPackage(const std::string& xml)
{
    std::string text;
    // Attributes must follow a space, which keeps longer names such as w:tbl or w:tab from
    // matching as w:t.
    static const std::regex run("<w:t(?: [^>]*)?>([^<]*)</w:t>");
    // The space after each run keeps neighbouring runs apart; a word split between two runs would
    // come out as two words.
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), run); it != std::sregex_iterator(); ++it)
        text += (*it)[1].str() + " ";
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

wxDialog* OptionsDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w);
            d && d->IsShown() && d->GetTitle() == "PDF to Word Document Conversion Options")
            return d;
    return nullptr;
}

class MainProgramPdfToWord : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5PDF2Word"});
        std::ofstream(file, std::ios::binary) << ThreePagesPdf();
    }
    void TearDown() override
    {
        // The hook holds references to the test body's locals. Clearing it here also covers a body
        // that a failed ASSERT ended early.
        vq::ui::SetFileDialogHook(nullptr);
        ProgramFixture::TearDown();
    }

    fs::path file = dir.path() / "report.pdf";
};

TEST_F(MainProgramPdfToWord, TheHomeCommandWritesADocxThatLibreOfficeReadsAsTheSamePages)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kHome);
    ASSERT_NE(s.KitOf(kConvertPanel, kConvertButton, kHome), nullptr);

    const fs::path out = dir.path() / "out.docx";
    std::vector<vq::ui::FileDialogOptions> asked;
    // Each request is copied into asked, so its fields can be checked after the command has run.
    // The Options callback is called before the path is handed back, as a person would press it
    // before saving.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        asked.push_back(o);
        if (o.onExtraButton)
            o.onExtraButton();
        paths = {out.string()};
        return true;
    });
    bool optionsShown = false;
    guitest::Script script(4411);
    // The script is set before the command is chosen, because the options dialog comes up while
    // that command is being handled. A failed ASSERT in here leaves only this lambda, not the
    // test.
    script.Then(&OptionsDialog, [&](wxWindow* dialog) {
        optionsShown = true;
        auto* open = dynamic_cast<wxCheckBox*>(dialog->FindWindow(vq::ui::WxId(1006)));
        ASSERT_NE(open, nullptr);
        // SetValue sends no check box event, so the change counts only when the dialog reads the
        // control.
        open->SetValue(false);
        EXPECT_TRUE(guitest::KeepScreenshotShowing("PDF2Word-options"));
        guitest::Press(dialog, vq::ui::kIdOk);
    });
    ASSERT_TRUE(s.ChooseIn(kHome, kConvertPanel, kConvertButton));
    // Waiting goes on while either is missing: the script's last step or the written file.
    guitest::WaitWhile([&] { return !(script.Done() && fs::exists(out)); });
    guitest::Settle();

    // One request only: pressing Options must not bring up a second save dialog. The checks below
    // index asked[0], hence the ASSERT.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_TRUE(asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].filter, "Word Documents (*.docx)|*.docx");
    EXPECT_EQ(asked[0].defaultExtension, "docx");
    EXPECT_EQ(asked[0].folder + "/" + asked[0].initialName, (dir.path() / "report.docx").string());
    EXPECT_EQ(asked[0].extraButton, "&Options...");
    EXPECT_TRUE(optionsShown);
    ASSERT_TRUE(fs::exists(out));
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());

    // The package: a section per page at the page's size (twips), and the
    // source's words in order.
    const std::string xml = vqtest::CommandOutput("unzip -p '" + out.string() + "' word/document.xml");
    // Width must come first, directly after the element's name; further attributes, such as an
    // orientation, may follow.
    static const std::regex size("<w:pgSz w:w=\"(\\d+)\" w:h=\"(\\d+)\"");
    std::vector<std::pair<int, int>> sizes;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), size); it != std::sregex_iterator(); ++it)
        sizes.emplace_back(std::stoi((*it)[1].str()), std::stoi((*it)[2].str()));
    // Sections are counted apart from the sizes, so a section without a page size shows up as a
    // difference between the two counts.
    std::size_t sections = 0;
    for (std::size_t at = xml.find("<w:sectPr"); at != std::string::npos; at = xml.find("<w:sectPr", at + 1))
        ++sections;
    EXPECT_EQ(sections, 3u);
    ASSERT_EQ(sizes.size(), 3u) << xml.substr(0, 2000);
    std::vector<std::string> sourceWords;
    for (int k = 0; k < 3; ++k) {
        // A twip is a twentieth of a point: Letter's 612 by 792 becomes 12240 by 15840, and the
        // landscape page 15840 by 12240.
        EXPECT_EQ(sizes[k], std::make_pair(kPages[k].width * 20, kPages[k].height * 20)) << "page " << k + 1;
        const std::vector<std::string> w = WordsOnPage(file, k + 1);
        sourceWords.insert(sourceWords.end(), w.begin(), w.end());
    }
    EXPECT_EQ(WordsOfPackage(xml), sourceWords);

    // LibreOffice reads three pages with the same words on the same pages.
    const fs::path office = dir.path() / "office";
    fs::create_directories(office);
    // HOME points into the test's folder, which keeps the user's own LibreOffice profile out of
    // the run. The output is kept to explain a missing PDF.
    const std::string converted = vqtest::CommandOutput(
        "cd '" + office.string() + "' && HOME='" + office.string() + "' " + vqtest::OfficeCommand(office.string()) +
        " --convert-to pdf --outdir '" +
        office.string() + "' '" + out.string() + "' 2>&1");
    const fs::path pdf = office / "out.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << converted;
    EXPECT_NE(vqtest::CommandOutput("pdfinfo '" + pdf.string() + "'").find("Pages:           3"), std::string::npos);
    // Comparing page by page catches text that flowed onto a neighbouring page, which a comparison
    // of the whole text would miss.
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(WordsOnPage(pdf, k), WordsOnPage(file, k)) << "page " << k;

    // LibreOffice's first page beside our view of the source's.
    const std::string folder = VQ_SCREENSHOT_DIR;
    // With -singlefile pdftoppm adds no page number to the name, so the picture is exactly
    // PDF2Word-result.png; 72 dots an inch gives one pixel a point.
    vqtest::CommandOutput("pdftoppm -r 72 -f 1 -l 1 -singlefile -png '" + pdf.string() + "' '" + folder +
                          "/PDF2Word-result'");
    EXPECT_TRUE(fs::exists(fs::path(folder) / "PDF2Word-result.png"));
    s.Repaint();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("PDF2Word-source"));
}

}  // namespace pdf2word_program
