// Create PDF and Combine Files over the recording host: a scripted dialog,
// a recording progress window and a converter that writes small real PDF
// files; the combined files are merged for real and read back with qpdf and
// pdftotext.

#include <filesystem>
#include <optional>

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "core/hft/VqCreateServices.h"
#include "platform/sys/VqSysShell.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5CreatePDF/CreateDialog.h"
#include "plugins/V5CreatePDF/CreateFlow.h"
#include "tests/plugins/CreatePdfFixture.h"

namespace plugintest {
namespace {

namespace fs = std::filesystem;
using namespace vq::hft;
using v5createpdf::CreateDialogModel;

struct ProgressLog {
    std::vector<std::string> lines;
    int checks = 0;
    int stopAtCheck = 0;  // the CheckStop that answers Stop; 0 never
    bool destroyed = false;
};

class RecordingProgress : public v5createpdf::CreateProgress {
public:
    explicit RecordingProgress(std::shared_ptr<ProgressLog> log) : mLog(std::move(log)) {}
    ~RecordingProgress() override { mLog->destroyed = true; }
    void SetRange(int low, int high) override
    {
        mLog->lines.push_back("range " + std::to_string(low) + ".." + std::to_string(high));
    }
    int SetPos(int pos) override
    {
        mLog->lines.push_back("pos " + std::to_string(pos));
        return 0;
    }
    void SetText(const std::string& text) override { mLog->lines.push_back(text); }
    bool CheckStop() override { return ++mLog->checks == mLog->stopAtCheck; }

private:
    std::shared_ptr<ProgressLog> mLog;
};

class CreatePdfFlow : public CreatePdfTest {
protected:
    void SetUp() override
    {
        CreatePdfTest::SetUp();
        log->merger = &v5createpdf::MakeCoreMergeProcessor;
        progress = std::make_shared<ProgressLog>();
        v5createpdf::SetProgressMaker([p = progress] { return std::make_unique<RecordingProgress>(p); });
        v5createpdf::SetCreateDialogRunner([this](CreateDialogModel& model) {
            model.Init();
            listed = model.Rows().size();
            if (place >= 0)
                model.SelectPlace(place);
            model.SetOpenAfter(openAfter);
            if (browseTo)
                model.OnBrowse();
            return model.OnCreate();
        });
        vq::ui::SetFileDialogHook([this](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
            saveDialogs.push_back(o);
            if (saveAnswers.empty() || !saveAnswers.front()) {
                if (!saveAnswers.empty())
                    saveAnswers.erase(saveAnswers.begin());
                return false;
            }
            paths.push_back(*saveAnswers.front());
            saveAnswers.erase(saveAnswers.begin());
            return true;
        });
        vq::ui::SetFolderDialogHook([this](const std::string&, std::string& chosen) {
            chosen = *browseTo;
            return true;
        });
    }
    void TearDown() override
    {
        vq::ui::SetFileDialogHook(nullptr);
        vq::ui::SetFolderDialogHook(nullptr);
        CreatePdfTest::TearDown();
    }

    void Run(bool combine, const std::vector<std::string>& files)
    {
        v5createpdf::CreateOrCombineFiles(combine, files);
    }
    std::string Path(const std::string& relative) const { return (dir.path() / relative).string(); }
    // A row of a table starts from empty In and Out folders, with nothing
    // told or opened yet.
    void StartRow()
    {
        fs::remove_all(dir.path() / "In");
        fs::remove_all(dir.path() / "Out");
        fs::create_directories(dir.path() / "Out");
        State().log.clear();
        State().openedFiles.clear();
    }
    std::string MakePdf(const std::string& relative, const std::vector<std::string>& texts)
    {
        return dir.write(relative, SmallPdf(texts)).string();
    }
    std::vector<std::string> Opened() const { return State().openedFiles; }
    // The converter's conversions and merges, in order.
    std::vector<std::string> Work() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : log->lines)
            if (line.rfind("ConvertFile ", 0) == 0 || line.rfind("MergeFiles ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    std::string PageText(const std::string& pdf, int page) const
    {
        const std::string k = std::to_string(page);
        std::string text = vqtest::CommandOutput("pdftotext -f " + k + " -l " + k + " " + Q(pdf) + " - 2>/dev/null");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    std::shared_ptr<ProgressLog> progress;
    int place = -1;  // -1: as stored
    bool openAfter = true;
    std::optional<std::string> browseTo;
    std::vector<std::optional<std::string>> saveAnswers;
    std::vector<vq::ui::FileDialogOptions> saveDialogs;
    std::size_t listed = 0;
};

TEST_F(CreatePdfFlow, EachOutputPlaceWritesAndOpensTheRightFiles)
{
    struct Case {
        const char* name;
        int place;
        std::vector<std::optional<std::string>> answers;  // Save As, one per file asked
        std::vector<std::string> opened;                  // relative to the test folder
        std::vector<std::string> conversions;
    };
    const Case cases[] = {
        // An Out/scan.pdf there already is kept; the copy takes a new name.
        {"specific folder", 1, {}, {"Out/letter.pdf", "Out/scan(1).pdf"}, {"ConvertFile letter.docx -> letter.pdf"}},
        // A listed PDF is its own result: nothing is copied onto it.
        {"same folder", 2, {}, {"Docs/letter.pdf", "Docs/scan.pdf"}, {"ConvertFile letter.docx -> letter.pdf"}},
        // Save As cancelled for the PDF skips that file only.
        {"ask", 0, {std::string("Out/mine.pdf"), std::nullopt}, {"Out/mine.pdf"},
         {"ConvertFile letter.docx -> mine.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path() / "Out");
        fs::remove_all(dir.path() / "Docs");
        const std::string letter = dir.write("Docs/letter.docx", "PK letter").string();
        const std::string scan = MakePdf("Docs/scan.pdf", {"scanned"});
        dir.write("Out/scan.pdf", "already here");
        State().openedFiles.clear();
        log->lines.clear();
        place = c.place;
        browseTo = c.place == 1 ? std::optional<std::string>(Path("Out")) : std::nullopt;
        saveAnswers.clear();
        for (const auto& a : c.answers)
            saveAnswers.push_back(a ? std::optional<std::string>(Path(*a)) : std::nullopt);
        saveDialogs.clear();

        Run(false, {letter, scan});

        std::vector<std::string> expected;
        for (const std::string& o : c.opened)
            expected.push_back(Path(o));
        EXPECT_EQ(Opened(), expected);
        EXPECT_EQ(LogFrom("ConvertFile"), c.conversions);
        EXPECT_EQ(vqtest::CommandOutput("cat " + Q(Path("Out/scan.pdf"))), "already here");
        EXPECT_FALSE(fs::exists(dir.path() / "Docs/scan(1).pdf"));
        for (const std::string& o : c.opened)
            EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check " + Q(Path(o)) + " >/dev/null 2>&1")) << o;
        EXPECT_TRUE(Alerts().empty());
        EXPECT_TRUE(progress->destroyed);
        if (c.place == 0) {
            ASSERT_EQ(saveDialogs.size(), 2u);
            EXPECT_TRUE(saveDialogs[0].save);
            EXPECT_TRUE(saveDialogs[0].overwritePrompt);
            EXPECT_EQ(saveDialogs[0].initialName, "letter.pdf");
            EXPECT_EQ(saveDialogs[1].initialName, "scan.pdf");
        }
    }
}

TEST_F(CreatePdfFlow, CombiningConvertsIntoTheTemporaryFolderAndMergesInListOrder)
{
    const std::string temp = vq::sys::TempDir();
    for (const char* name : {"report.pdf", "report(1).pdf", "report(2).pdf"})
        fs::remove(temp + name);
    const std::string doc = dir.write("Docs/report.docx", "PK doc").string();
    const std::string xls = dir.write("Docs/report.xlsx", "PK xls").string();
    const std::string scan = MakePdf("Docs/scan.pdf", {"scanpageone", "scanpagetwo"});
    dir.write("Out/binder.pdf", "someone else's binder");
    place = 1;
    browseTo = Path("Out");

    Run(true, {doc, scan, xls});

    EXPECT_EQ(Work(), (std::vector<std::string>{"ConvertFile report.docx -> report.pdf",
                                                "ConvertFile report.xlsx -> report(1).pdf",
                                                "MergeFiles report.pdf scan.pdf -> binder(1).pdf",
                                                "MergeFiles binder(1).pdf report(1).pdf -> binder(1).pdf"}));
    EXPECT_TRUE(fs::exists(temp + "report.pdf"));
    EXPECT_TRUE(fs::exists(temp + "report(1).pdf"));
    EXPECT_EQ(Opened(), (std::vector<std::string>{Path("Out/binder(1).pdf")}));
    EXPECT_EQ(vqtest::CommandOutput("cat " + Q(Path("Out/binder.pdf"))), "someone else's binder");
    // The listed PDF is merged where it is: no copy of it anywhere.
    EXPECT_FALSE(fs::exists(temp + "scan.pdf"));
    EXPECT_FALSE(fs::exists(dir.path() / "Out/scan.pdf"));

    const std::string binder = Path("Out/binder(1).pdf");
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check " + Q(binder) + " >/dev/null 2>&1"));
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Q(binder)), "4\n");
    const std::vector<std::string> pages = {"report-docx", "scanpageone", "scanpagetwo", "report-xlsx"};
    for (std::size_t k = 0; k < pages.size(); ++k)
        EXPECT_EQ(PageText(binder, static_cast<int>(k + 1)), pages[k]) << "page " << k + 1;

    // The bar counts what is done: while file i converts, i - 1 files;
    // while merge k runs, k - 1 merges. The office files converted ahead,
    // in one run of the office program, are named as it takes each up.
    EXPECT_EQ(progress->lines,
              (std::vector<std::string>{"range 0..3", "pos 0", "Converting file 1 of 3 to PDF: report.docx", "pos 0",
                                        "Converting file 3 of 3 to PDF: report.xlsx", "pos 2",
                                        "Converting file 1 of 3 to PDF: report.docx", "pos 0",
                                        "Converting file 3 of 3 to PDF: report.xlsx", "pos 2", "pos 3", "range 0..2",
                                        "pos 0", "Combining files...", "pos 0", "Combining files...", "pos 1",
                                        "pos 2"}));
    EXPECT_TRUE(Alerts().empty());
}

// Combine Files of PDF and JPEG files through the real writers: the
// combined file is whole when the flow ends (it is written once, at the end
// of the merges), every page in list order, the photographs kept as JPEG.
TEST_F(CreatePdfFlow, CombiningPdfAndJpegFilesWritesEveryPageInOrder)
{
    if (!ToolAvailable("convert") || !ToolAvailable("pdfimages"))
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdfimages is not installed";
    UseRealConverter();
    const std::string a = MakePdf("In/a.pdf", {"alphaone", "alphatwo"});
    const std::string photo = Path("In/photo.jpg");
    ASSERT_TRUE(vqtest::CommandSucceeds("convert -seed 5 -size 90x60 plasma:red-blue " + Q(photo)));
    const std::string b = MakePdf("In/b.pdf", {"betaone"});
    const std::string grey = Path("In/grey.jpg");
    ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 60x90 gradient:white-black -colorspace Gray " + Q(grey)));
    const std::string c = MakePdf("In/c.pdf", {"gammaone"});
    fs::create_directories(dir.path() / "Out");
    place = 1;
    browseTo = Path("Out");
    openAfter = true;

    Run(true, {a, photo, b, grey, c});

    const std::string binder = Path("Out/binder.pdf");
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(Opened(), std::vector<std::string>{binder});
    // Whole when it was opened.
    ASSERT_TRUE(fs::exists(binder));
    EXPECT_EQ(State().openedFileSizes, std::vector<std::uintmax_t>{fs::file_size(binder)});
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(binder) + " 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Q(binder)), "6\n");
    const std::vector<std::string> texts = {"alphaone", "alphatwo", "", "betaone", "", "gammaone"};
    for (std::size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(PageText(binder, static_cast<int>(k + 1)), texts[k]) << "page " << k + 1;
    // page num type width height color comp bpc enc
    EXPECT_EQ(vqtest::CommandOutput("pdfimages -list " + Q(binder) +
                                    " 2>/dev/null | tail -n +3 | awk '{print $1, $4, $5, $6, $9}'"),
              "3 90 60 rgb jpeg\n5 60 90 gray jpeg\n");
}

// A form combined with another file stays a form: every field of every
// source in the combined file's AcroForm, the second copy of the same form
// renamed so its fields do not become the first one's, and qpdf reads it.
TEST_F(CreatePdfFlow, CombinedFormsKeepEveryField)
{
    const std::string plain = MakePdf("In/plain.pdf", {"plainpage"});
    const fs::path form = fs::path(VQ_TEST_FIXTURES) / "forms" / "form.pdf";
    fs::copy_file(form, dir.path() / "In/form.pdf");
    fs::copy_file(form, dir.path() / "In/again.pdf");
    fs::create_directories(dir.path() / "Out");
    place = 1;
    browseTo = Path("Out");

    Run(true, {plain, Path("In/form.pdf"), Path("In/again.pdf")});

    const std::string binder = Path("Out/binder.pdf");
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Q(binder)), "3\n");
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check " + Q(binder) + " >/dev/null 2>&1"));
    const std::string json = vqtest::CommandOutput("qpdf --json --json-key=acroform " + Q(binder) + " 2>&1");
    std::vector<std::string> names;
    const std::regex fullname("\"fullname\": \"([^\"]*)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), fullname); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Name2", "Pass", "Address.street", "Address.city", "Name_1",
                                               "Name2_1", "Pass_1", "Address_1.street", "Address_1.city"}));
    EXPECT_NE(json.find("\"hasacroform\": true"), std::string::npos);
    EXPECT_NE(json.find("\"value\": \"u:Bob & Carol\""), std::string::npos);
}

TEST_F(CreatePdfFlow, CombiningOnlyPdfFilesConvertsAndCopiesNothing)
{
    const std::string a = MakePdf("In/a.pdf", {"alpha1", "alpha2"});
    const std::string b = MakePdf("In/b.PDF", {"beta1", "beta2", "beta3"});
    place = 0;
    saveAnswers = {Path("Out/all.pdf")};
    fs::create_directories(dir.path() / "Out");

    Run(true, {a, b});

    EXPECT_EQ(log->lines, (std::vector<std::string>{"processor", "MergeFiles a.pdf b.PDF -> all.pdf"}));
    ASSERT_EQ(saveDialogs.size(), 1u);
    // A name to save under at once with Enter, beside the first file.
    EXPECT_EQ(saveDialogs[0].initialName, "binder.pdf");
    EXPECT_EQ(saveDialogs[0].folder, Path("In"));
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Q(Path("Out/all.pdf"))), "5\n");
    EXPECT_EQ(vqtest::CommandOutput("ls " + Q(Path("In")) + " " + Q(Path("Out"))),
              Path("In") + ":\na.pdf\nb.PDF\n\n" + Path("Out") + ":\nall.pdf\n");
}

TEST_F(CreatePdfFlow, AFailedFileIsLeftOutOfTheMergeAndNamed)
{
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> work;
        const char* pages;
    } cases[] = {
        {"middle of three",
         {"first.txt", "broken.docx", "last.txt"},
         {"ConvertFile first.txt -> first.pdf", "ConvertFile broken.docx -> broken.pdf",
          "ConvertFile last.txt -> last.pdf", "MergeFiles first.pdf last.pdf -> binder.pdf"},
         "2\n"},
        // One file left: it is the combined file, nothing to merge.
        {"one of two", {"broken.docx", "last.txt"},
         {"ConvertFile broken.docx -> broken.pdf", "ConvertFile last.txt -> last.pdf"}, "1\n"},
    };
    const std::string temp = vq::sys::TempDir();
    log->failing = {"broken.docx"};
    log->failCode = vq::convert::kConverterFailed;
    place = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"first.pdf", "broken.pdf", "last.pdf"})
            fs::remove(temp + name);
        fs::remove(dir.path() / "binder.pdf");
        State().log.clear();
        State().openedFiles.clear();
        log->lines.clear();
        std::vector<std::string> files;
        for (const std::string& f : c.files)
            files.push_back(dir.write(f, "text of " + f).string());
        saveAnswers = {Path("binder.pdf")};

        Run(true, files);

        EXPECT_EQ(Work(), c.work);
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Q(Path("binder.pdf"))), c.pages);
        EXPECT_EQ(PageText(Path("binder.pdf"), std::stoi(c.pages)), "last-txt");
        EXPECT_FALSE(fs::exists(temp + "broken.pdf"));
        // Told once, with the choice to go on.
        EXPECT_EQ(Alerts(), (std::vector<std::string>{"4 broken.docx could not be made into a PDF file.\n\n"
                                                      "Conversion failed: broken.docx\n\n"
                                                      "Leave this file out and go on with the others?"}));
        EXPECT_EQ(Opened(), (std::vector<std::string>{Path("binder.pdf")}));
    }
}

// A PDF file of a combine that cannot be opened is told of once, by name
// and why, before anything is merged; the person leaves it out and the
// others are combined, or stops the run there and nothing is written.
TEST_F(CreatePdfFlow, APdfThatCannotBeOpenedIsToldOnceAndMayBeLeftOut)
{
    struct Case {
        const char* name;
        std::string bad;       // the listed file's bytes
        const char* badName;
        bool badFirst;
        ASInt32 answer;        // 1 leave it out, 2 stop
        const char* told;
        const char* pages;     // of the combined file; "" when none is written
    };
    const Case cases[] = {
        {"an empty file", "", "empty.pdf", false, 1, "The file \"empty.pdf\" is empty.", "3\n"},
        {"an empty file first", "", "empty.pdf", true, 1, "The file \"empty.pdf\" is empty.", "3\n"},
        {"not a PDF file", "Dear reader,\n", "letter.pdf", false, 1, "The file \"letter.pdf\" is not a PDF file.",
         "3\n"},
        {"a damaged PDF file", "%PDF-1.4\n1 0 obj << >> endobj\n", "broken.pdf", false, 1,
         nullptr, "3\n"},
        {"stopped there", "", "empty.pdf", false, 2, "The file \"empty.pdf\" is empty.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRow();
        State().alertAnswer = c.answer;
        const std::string a = MakePdf("In/a.pdf", {"alpha1", "alpha2"});
        const std::string bad = dir.write(std::string("In/") + c.badName, c.bad).string();
        const std::string b = MakePdf("In/b.pdf", {"beta1"});
        place = 1;
        browseTo = Path("Out");

        Run(true, c.badFirst ? std::vector<std::string>{bad, a, b} : std::vector<std::string>{a, bad, b});

        const std::vector<std::string> alerts = Alerts();
        ASSERT_EQ(alerts.size(), 1u);
        const std::string question = "\n\nLeave this file out and go on with the others?";
        if (c.told)
            EXPECT_EQ(alerts[0], "4 " + std::string(c.told) + question);
        else
            EXPECT_EQ(alerts[0].rfind("4 The file \"broken.pdf\" cannot be read", 0), 0u) << alerts[0];
        const std::string binder = Path("Out/binder.pdf");
        if (*c.pages) {
            EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Q(binder)), c.pages);
            EXPECT_EQ(PageText(binder, 3), "beta1");
            EXPECT_EQ(Opened(), std::vector<std::string>{binder});
        } else {
            EXPECT_FALSE(fs::exists(binder));
            EXPECT_TRUE(Opened().empty());
        }
    }
}

// A listed PDF that opened when the list was checked may be refused only
// when it is merged: taken away or replaced while the office program
// converted the files after it, its new password not given. The refusal
// names that file, and leaving it out combines the others, the chain
// started again from the next file; stopping writes nothing.
TEST_F(CreatePdfFlow, AFirstFileRefusedAtTheMergeIsNamedAndTheRestCombined)
{
    struct Case {
        const char* name;
        bool third;     // b.pdf listed after the letter
        bool encrypt;   // a.pdf replaced by a file of another password, else removed
        ASInt32 answer; // 1 leave it out, 2 stop
        const char* told;
        std::vector<std::string> pages;  // of the combined file; none when it is not written
    };
    const Case cases[] = {
        {"removed", true, false, 1, "The file \"a.pdf\" does not exist.", {"letter-docx", "beta1"}},
        {"replaced, its password not given", true, true, 1,
         "The file \"a.pdf\" needs a password to open, and none that opens it was given. It was not used.",
         {"letter-docx", "beta1"}},
        {"removed, one file left", false, false, 1, "The file \"a.pdf\" does not exist.", {"letter-docx"}},
        {"stopped there", true, false, 2, "The file \"a.pdf\" does not exist.", {}},
    };
    int prompts = 0;
    zurid::BPSetPasswordPrompt([&prompts](const std::string&, bool, std::string&) {
        ++prompts;
        return false;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRow();
        State().alertAnswer = c.answer;
        log->lines.clear();
        prompts = 0;
        fs::remove(vq::sys::TempDir() + "letter.pdf");
        const std::string a = MakePdf("In/a.pdf", {"alpha1", "alpha2"});
        const std::string letter = dir.write("In/letter.docx", "PK letter").string();
        std::vector<std::string> files = {a, letter};
        if (c.third)
            files.push_back(MakePdf("In/b.pdf", {"beta1"}));
        log->converting = [&](const std::string&) {
            if (c.encrypt)
                ASSERT_EQ(vqtest::CommandOutput("qpdf --encrypt other other 128 --use-aes=y -- " + Q(a) + " " +
                                                Q(a + ".new") + " && mv " + Q(a + ".new") + " " + Q(a) + " && echo ok"),
                          "ok\n");
            else
                fs::remove(a);
        };
        place = 1;
        browseTo = Path("Out");

        Run(true, files);

        log->converting = nullptr;
        EXPECT_EQ(Alerts(), std::vector<std::string>{"4 a.pdf could not be combined.\n\n" + std::string(c.told) +
                                                     "\n\nLeave this file out and go on with the others?"});
        EXPECT_EQ(prompts, c.encrypt ? 1 : 0);
        const std::string binder = Path("Out/binder.pdf");
        if (c.pages.empty()) {
            EXPECT_FALSE(fs::exists(binder));
            EXPECT_TRUE(Opened().empty());
            continue;
        }
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Q(binder)), std::to_string(c.pages.size()) + "\n");
        for (std::size_t k = 0; k < c.pages.size(); ++k)
            EXPECT_EQ(PageText(binder, static_cast<int>(k) + 1), c.pages[k]);
        EXPECT_EQ(Opened(), std::vector<std::string>{binder});
    }
    zurid::BPSetPasswordPrompt(nullptr);
}

// The combined file's name is asked with the save dialog's question before
// a file there is replaced, and written where the person chose; a name of
// one of the files being combined is refused with a message and asked
// again. The inputs stay as they were.
TEST_F(CreatePdfFlow, TheChosenOutputIsWrittenWhereChosenAndNeverOverAnInput)
{
    const std::string a = MakePdf("In/a.pdf", {"alpha1", "alpha2"});
    const std::string b = MakePdf("In/b.pdf", {"beta1"});
    const std::string before = vqtest::ReadFile(a);
    dir.write("Out/all.pdf", "an older file");
    place = 0;
    saveAnswers = {a, Path("Out/all.pdf")};

    Run(true, {a, b});

    ASSERT_EQ(saveDialogs.size(), 2u);
    EXPECT_TRUE(saveDialogs[0].overwritePrompt);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"a.pdf is one of the files being read: the PDF file cannot be "
                                                 "written over it. Choose another name."});
    EXPECT_EQ(vqtest::ReadFile(a), before);
    EXPECT_EQ(vqtest::CommandOutput("qpdf --show-npages " + Q(Path("Out/all.pdf"))), "3\n");
    EXPECT_FALSE(fs::exists(dir.path() / "Out/all(1).pdf"));
    EXPECT_EQ(Opened(), std::vector<std::string>{Path("Out/all.pdf")});

    // Create PDF asking for each file's name: an existing name chosen is
    // replaced, not numbered.
    State().openedFiles.clear();
    saveDialogs.clear();
    const std::string letter = dir.write("In/letter.docx", "PK letter").string();
    dir.write("Out/letter.pdf", "an older letter");
    saveAnswers = {Path("Out/letter.pdf")};
    Run(false, {letter});
    EXPECT_EQ(PageText(Path("Out/letter.pdf"), 1), "letter-docx");
    EXPECT_FALSE(fs::exists(dir.path() / "Out/letter(1).pdf"));
    EXPECT_EQ(Opened(), std::vector<std::string>{Path("Out/letter.pdf")});
}

// Create PDF asking for each file's name never takes another listed file
// for an output: one later in the list would be written over before it is
// read, one before it is a result already. The person is told and asked
// again; every listed file stays as it was.
TEST_F(CreatePdfFlow, NoListedFileIsChosenAsAnotherFilesOutput)
{
    const std::string told = " is one of the files being read: the PDF file cannot be written over it. "
                             "Choose another name.";
    struct Case {
        const char* name;
        std::vector<std::string> files;    // under In/
        std::vector<std::string> answers;  // the save dialogs' answers, under the test's folder
        const char* refused;               // the listed file named
        std::vector<std::string> made;     // Out/ file: what its one page shows
    };
    const Case cases[] = {
        {"a conversion onto a PDF listed after it",
         {"letter.docx", "report.pdf"},
         {"In/report.pdf", "Out/letter.pdf", "Out/report.pdf"},
         "report.pdf",
         {"letter.pdf:letter-docx", "report.pdf:report"}},
        {"a copy onto a PDF listed after it",
         {"a.pdf", "b.pdf"},
         {"In/b.pdf", "Out/a.pdf", "Out/b.pdf"},
         "b.pdf",
         {"a.pdf:a", "b.pdf:b"}},
        {"a conversion onto a PDF listed before it, which kept its place",
         {"report.pdf", "letter.docx"},
         {"In/report.pdf", "In/report.pdf", "Out/letter.pdf"},
         "report.pdf",
         {"letter.pdf:letter-docx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRow();
        std::vector<std::string> files;
        std::vector<std::string> before;
        for (const std::string& name : c.files) {
            const bool pdf = name.size() > 4 && name.substr(name.size() - 4) == ".pdf";
            files.push_back(pdf ? MakePdf("In/" + name, {name.substr(0, name.size() - 4)})
                                : dir.write("In/" + name, "PK " + name).string());
            before.push_back(vqtest::ReadFile(files.back()));
        }
        saveAnswers.clear();
        for (const std::string& answer : c.answers)
            saveAnswers.push_back(Path(answer));
        saveDialogs.clear();
        place = 0;

        Run(false, files);

        EXPECT_EQ(saveDialogs.size(), c.answers.size());
        EXPECT_EQ(Alerts(), std::vector<std::string>{c.refused + told});
        for (std::size_t k = 0; k < files.size(); ++k)
            EXPECT_EQ(vqtest::ReadFile(files[k]), before[k]) << c.files[k];
        for (const std::string& made : c.made) {
            const std::string name = made.substr(0, made.find(':'));
            EXPECT_EQ(PageText(Path("Out/" + name), 1), made.substr(made.find(':') + 1)) << name;
        }
    }
}

// A conversion that fails onto a name the person chose, where an older file
// stands, is told as failed: the older file is neither taken for its result
// nor opened, and stays as it was.
TEST_F(CreatePdfFlow, AFailedConversionOntoAnOlderFileLeavesItAndOpensNothing)
{
    const std::string letter = dir.write("In/letter.docx", "PK letter").string();
    dir.write("Out/letter.pdf", "an older letter");
    log->failing = {"letter.docx"};
    log->failCode = vq::convert::kConverterFailed;
    place = 0;
    saveAnswers = {Path("Out/letter.pdf")};

    Run(false, {letter});

    EXPECT_EQ(vqtest::ReadFile(Path("Out/letter.pdf")), "an older letter");
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"4 letter.docx could not be made into a PDF file.\n\n"
                                                  "Conversion failed: letter.docx\n\n"
                                                  "Leave this file out and go on with the others?"}));
}

TEST_F(CreatePdfFlow, StopBeforeTheSecondFileKeepsTheFirstAndOpensNothing)
{
    const std::string a = dir.write("a.txt", "a").string();
    const std::string b = dir.write("b.txt", "b").string();
    place = 2;
    progress->stopAtCheck = 2;

    Run(false, {a, b});

    EXPECT_TRUE(fs::exists(dir.path() / "a.pdf"));
    EXPECT_FALSE(fs::exists(dir.path() / "b.pdf"));
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(progress->destroyed);
}

TEST_F(CreatePdfFlow, CancelledDialogDoesNothingAndTheModeIsStored)
{
    const std::string a = dir.write("a.txt", "a").string();
    v5createpdf::SetCreateDialogRunner([this](CreateDialogModel& model) {
        model.Init();
        listed = model.Rows().size();
        return false;
    });
    for (bool combine : {true, false}) {
        Run(combine, {a});
        EXPECT_EQ(VqASCabGetBool(State().sections["kCreatePDF"], "kCreatePDFCombineFiles", 7), combine ? 1 : 0);
        EXPECT_EQ(listed, 1u);
    }
    EXPECT_TRUE(log->lines.empty());
    EXPECT_TRUE(progress->lines.empty());
}

TEST_F(CreatePdfFlow, CommandLineCombineListsTheFilesThroughSlotTwo)
{
    ASSERT_EQ(v5createpdf::PublishCreateServices(), 1);
    const auto combine = reinterpret_cast<CreateCombineFilesProc>(
        gTables[kCreateServicesEntry].table[kCreateCombineFilesSel]);
    ASSERT_NE(combine, nullptr);
    const std::string a = dir.write("a.docx", "PK").string();
    const std::string b = MakePdf("b.pdf", {"b"});
    std::vector<std::string> rows;
    bool combineMode = false;
    v5createpdf::SetCreateDialogRunner([&](CreateDialogModel& model) {
        model.Init();
        combineMode = model.Combine();
        for (const auto& row : model.Rows())
            rows.push_back(row.path);
        return false;
    });
    const char* const paths[] = {a.c_str(), b.c_str()};
    combine(paths, 2);
    EXPECT_TRUE(combineMode);
    EXPECT_EQ(rows, (std::vector<std::string>{a, b}));
    EXPECT_TRUE(log->lines.empty());
}

TEST(CreatePdfNames, MakeUniqueNameCountsPastTakenNames)
{
    vqtest::TempDir dir("unique");
    const struct {
        const char* wanted;
        std::vector<const char*> taken;
        const char* got;
    } cases[] = {
        {"a.pdf", {}, "a.pdf"},
        {"a.pdf", {"a.pdf"}, "a(1).pdf"},
        {"a.pdf", {"a.pdf", "a(1).pdf"}, "a(2).pdf"},
        {"my.report.v2.pdf", {"my.report.v2.pdf"}, "my.report.v2(1).pdf"},
        {"README", {"README"}, "README(1)"},
        {"dir.d/notes", {"dir.d/notes"}, "dir.d/notes(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path() / "dir.d");
        for (const char* t : c.taken)
            dir.write(t, "x");
        std::string path = (dir.path() / c.wanted).string();
        v5createpdf::MakeUniqueName(path);
        EXPECT_EQ(path, (dir.path() / c.got).string());
    }
}

TEST(CreatePdfProgress, PercentageAndTheStopLatch)
{
    v5createpdf::ProgressCounter counter;
    counter.SetRange(0, 5);
    const struct {
        int pos;
        const char* text;
    } cases[] = {{0, "0%"}, {2, "40%"}, {5, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(counter.PercentText(c.pos), c.text) << c.pos;
    counter.SetRange(3, 3);
    EXPECT_EQ(counter.PercentText(3), "0%");

    EXPECT_FALSE(counter.TakeStop());
    counter.RequestStop();
    counter.RequestStop();
    EXPECT_TRUE(counter.TakeStop());
    EXPECT_FALSE(counter.TakeStop());
}

}  // namespace
}  // namespace plugintest
