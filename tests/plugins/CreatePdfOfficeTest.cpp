// Office files through LibreOffice (label office): documents LibreOffice
// saved from flat files (tests/fixtures/office, kept so that no test starts
// it to make its input), converted by the plug-in, read back with qpdf,
// pdftotext and pdfinfo beside LibreOffice's own export. Few tests, since
// every soffice start costs seconds.

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5CreatePDF/CreateDialog.h"
#include "plugins/V5CreatePDF/CreateFlow.h"
#include "tests/plugins/CreatePdfFixture.h"
#include "tests/support/ProcessEnd.h"

namespace plugintest {
namespace {

namespace fs = std::filesystem;

const char* const kPage = "<html><head><title>t</title></head><body><p><b>Heading foxtrot</b></p>"
                          "<p>Paragraph golf</p><p>Closing hotel</p></body></html>";

int PageCount(const std::string& pdf)
{
    const std::string out = vqtest::CommandOutput("pdfinfo " + Q(pdf) + " 2>/dev/null");
    const std::size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

void ExpectWordsInOrder(const std::string& pdf, const std::vector<std::string>& words)
{
    // In reading order of the layout: a sheet's rows, not its columns.
    const std::string text = vqtest::CommandOutput("pdftotext -layout " + Q(pdf) + " - 2>/dev/null");
    std::size_t at = 0;
    for (const std::string& word : words) {
        const std::size_t found = text.find(word, at);
        EXPECT_NE(found, std::string::npos) << word << " missing or out of order in " << text;
        if (found != std::string::npos)
            at = found;
    }
}

// Copies the office documents of tests/fixtures/office into the test's folder.
void CopyOfficeFixtures(const vqtest::TempDir& dir, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "office" / name, dir.path() / name);
}

struct OfficeCase {
    const char* file;
    const char* text;  // the file's text, or null for the office fixture of that name
    std::vector<std::string> words;
};

// Converts each case's file through the plug-in and holds the result
// against LibreOffice's own export of the same file, made in one start.
void ConvertsLikeLibreOffice(CreatePdfTest& test, const vqtest::TempDir& dir, const std::vector<OfficeCase>& cases)
{
    std::string files;
    for (const OfficeCase& c : cases) {
        if (c.text)
            dir.write(c.file, c.text);
        else
            CopyOfficeFixtures(dir, {c.file});
        files += std::string(" ") + c.file;
    }
    ASSERT_TRUE(vqtest::CommandSucceeds("cd " + Q(dir.str()) + " && " + vqtest::OfficeCommand(dir.str()) +
                                        " --convert-to pdf --outdir own" + files));
    for (const OfficeCase& c : cases) {
        SCOPED_TRACE(c.file);
        State().log.clear();
        const std::string input = dir.str() + "/" + c.file;
        const std::string pdf = input + ".pdf";
        {
            v5createpdf::CCreatePDF_Converter converter(1);
            converter.ConvertFile(input, pdf);
        }
        EXPECT_TRUE(test.HostAlerts().empty());
        EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(pdf) + " 2>&1").find("No syntax or stream encoding errors"),
                  std::string::npos);
        ExpectWordsInOrder(pdf, c.words);
        const std::string stem = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
        EXPECT_EQ(PageCount(pdf), PageCount(dir.str() + "/own/" + stem + ".pdf"));
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-attachment=' ' " + Q(pdf)), vqtest::ReadFile(input));
    }
}

TEST_F(CreatePdfTest, OfficeTextAndWebPagesConvertLikeLibreOffice)
{
    if (!ToolAvailable("soffice"))
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui): office files are not tested";
    UseRealConverter();
    ConvertsLikeLibreOffice(*this, dir,
                            {{"letter.docx", nullptr, {"alpha", "bravo", "charlie"}},
                             {"page.html", kPage, {"golf", "hotel"}}});

    // A broken document: the description and LibreOffice's own last line,
    // and no file.
    State().log.clear();
    const std::string broken = dir.write("broken.docx", std::string("PK\x03\x04 not a package", 20)).string();
    {
        v5createpdf::CCreatePDF_Converter converter(2);
        converter.SetAttachSource(0);
        converter.ConvertFile(broken, broken + ".pdf");
    }
    // Told once, naming the file, with what LibreOffice said.
    const std::vector<std::string> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    const std::string told = "The file \"broken.docx\" could not be converted to PDF.\nConversion Result: ";
    EXPECT_EQ(alerts[0].rfind(told, 0), 0u) << alerts[0];
    EXPECT_GT(alerts[0].size(), told.size());
    EXPECT_FALSE(std::filesystem::exists(broken + ".pdf"));
}

TEST_F(CreatePdfTest, OfficeSheetsAndSlidesConvertLikeLibreOffice)
{
    if (!ToolAvailable("soffice"))
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui): office files are not tested";
    UseRealConverter();
    ConvertsLikeLibreOffice(*this, dir,
                            {{"sheet.xlsx", nullptr, {"apples", "pears", "plums"}},
                             {"deck.pptx", nullptr, {"delta", "echo"}}});
}

// Combine Files with a Word document between two PDF files: its pages land
// between theirs.
TEST_F(CreatePdfTest, OfficeDocumentInACombinedListLandsInItsPlace)
{
    if (!ToolAvailable("soffice"))
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui): office files are not tested";
    UseRealConverter();
    CopyOfficeFixtures(dir, {"letter.docx"});
    const std::string before = dir.write("before.pdf", SmallPdf({"beforepage"})).string();
    const std::string after = dir.write("after.pdf", SmallPdf({"afterpage"})).string();
    const std::string binder = dir.str() + "/binder.pdf";
    v5createpdf::SetProgressMaker([] { return std::unique_ptr<v5createpdf::CreateProgress>(); });
    v5createpdf::SetCreateDialogRunner([&](v5createpdf::CreateDialogModel& model) {
        model.Init();
        model.SelectPlace(0);
        return model.OnCreate();
    });
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {binder};
        return true;
    });
    v5createpdf::CreateOrCombineFiles(true, {before, dir.str() + "/letter.docx", after});
    vq::ui::SetFileDialogHook(nullptr);

    EXPECT_TRUE(Alerts().empty());
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(binder) + " 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    const int pages = PageCount(binder);
    ASSERT_GE(pages, 3);
    auto page = [&](int k) {
        return vqtest::CommandOutput("pdftotext -f " + std::to_string(k) + " -l " + std::to_string(k) + " " +
                                     Q(binder) + " - 2>/dev/null");
    };
    EXPECT_NE(page(1).find("beforepage"), std::string::npos);
    EXPECT_NE(page(2).find("alpha"), std::string::npos);
    EXPECT_NE(page(pages).find("afterpage"), std::string::npos);
}

// The texts a progress window of a run showed, in order.
struct ProgressTexts {
    std::vector<std::string> lines;
};
class ProgressTextLog : public v5createpdf::CreateProgress {
public:
    explicit ProgressTextLog(std::shared_ptr<ProgressTexts> texts) : mTexts(std::move(texts)) {}
    void SetRange(int, int) override {}
    int SetPos(int) override { return 0; }
    void SetText(const std::string& text) override { mTexts->lines.push_back(text); }
    bool CheckStop() override { return false; }

private:
    std::shared_ptr<ProgressTexts> mTexts;
};

// Combine Files of office documents: LibreOffice starts once for the list
// (each start costs seconds), a document it cannot read is converted again
// alone, named to the user and left out, and the others are merged.
TEST_F(CreatePdfTest, OfficeFilesOfAListConvertInOneRun)
{
    if (!ToolAvailable("soffice"))
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui): office files are not tested";
    UseRealConverter();
    CopyOfficeFixtures(dir, {"letter.docx", "memo.docx"});
    const std::string broken = dir.write("broken.docx", std::string("PK\x03\x04 not a package", 20)).string();

    // Every start of soffice, with its arguments, on a line of its own.
    std::string real = vqtest::CommandOutput("command -v soffice");
    while (!real.empty() && real.back() == '\n')
        real.pop_back();
    const std::string starts = dir.str() + "/starts.log";
    const std::string wrapper = dir.write("bin/soffice", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + Q(starts) +
                                                             "\nexec " + Q(real) + " \"$@\"\n")
                                    .string();
    fs::permissions(wrapper, fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.str() + "/bin:" + oldPath).c_str(), 1);

    const std::string binder = dir.str() + "/binder.pdf";
    const auto texts = std::make_shared<ProgressTexts>();
    v5createpdf::SetProgressMaker([texts] { return std::make_unique<ProgressTextLog>(texts); });
    v5createpdf::SetCreateDialogRunner([&](v5createpdf::CreateDialogModel& model) {
        model.Init();
        model.SelectPlace(0);
        return model.OnCreate();
    });
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {binder};
        return true;
    });
    v5createpdf::CreateOrCombineFiles(true, {dir.str() + "/letter.docx", broken, dir.str() + "/memo.docx"});
    vq::ui::SetFileDialogHook(nullptr);
    setenv("PATH", oldPath.c_str(), 1);

    std::vector<std::string> runs;
    std::istringstream lines(vqtest::ReadFile(starts));
    for (std::string line; std::getline(lines, line);)
        runs.push_back(line);
    ASSERT_EQ(runs.size(), 2u) << vqtest::ReadFile(starts);
    for (const char* name : {"/letter.docx", "/broken.docx", "/memo.docx"})
        EXPECT_NE(runs[0].find(name), std::string::npos) << name;
    EXPECT_NE(runs[1].find("/broken.docx"), std::string::npos);
    EXPECT_EQ(runs[1].find("/letter.docx"), std::string::npos);

    // The document LibreOffice cannot read is told of once, by name.
    const std::vector<std::string> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("4 broken.docx could not be made into a PDF file.\n\nThe file \"broken.docx\" could "
                              "not be converted to PDF.\nConversion Result: ",
                              0),
              0u)
        << alerts[0];
    // While LibreOffice converted the list in its one run, the progress
    // named each file as LibreOffice took it up: the second before the
    // files' own turns, which take what that run made, begin with the first.
    const std::vector<std::string>& shown = texts->lines;
    const std::string first = "Converting file 1 of 3 to PDF: letter.docx";
    const std::string second = "Converting file 2 of 3 to PDF: broken.docx";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), first);
    const auto secondAt = std::find(shown.begin(), shown.end(), second);
    const auto firstAgain = std::find(shown.begin() + 1, shown.end(), first);
    EXPECT_LT(secondAt - shown.begin(), firstAgain - shown.begin());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Converting file 3 of 3 to PDF: memo.docx"), shown.end());
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(binder) + " 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    ASSERT_EQ(PageCount(binder), 2);
    ExpectWordsInOrder(binder, {"alpha", "bravo", "charlie", "memo", "kilo", "lima"});
}

}  // namespace
}  // namespace plugintest
