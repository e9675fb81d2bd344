// The conversions without a dialog: a file named on the command line
// through the create service table, and the clipboard's picture.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <sstream>

#include "core/hft/VqCreateServices.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/V5CreatePDF/CreateFlow.h"
#include "plugins/V5CreatePDF/SingleConversions.h"
#include "tests/plugins/CreatePdfFixture.h"

namespace plugintest {
namespace {

using namespace vq::hft;

std::string CreatorOf(PDDoc doc)
{
    const CosObj info = VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc));
    const CosObj creator = VqCosDictGet(info, VqASAtomFromString("Creator"));
    if (VqCosObjGetType(creator) != CosString)
        return {};
    ASInt32 length = 0;
    const char* text = VqCosStringValue(creator, &length);
    return std::string(text, static_cast<std::size_t>(length));
}

TEST_F(CreatePdfTest, CommandLineConversionTakesFreshNamesAndMarksTheCreator)
{
    ASSERT_EQ(v5createpdf::PublishCreateServices(), 1);
    ASSERT_EQ(gTables[kCreateServicesEntry].table, RecordingHost::Get().Base()[kCreateServicesEntry]);
    const auto convert = reinterpret_cast<CreateConvertFileProc>(
        gTables[kCreateServicesEntry].table[kCreateConvertFileSel]);
    ASSERT_NE(convert, nullptr);
    EXPECT_NE(gTables[kCreateServicesEntry].table[kCreateCombineFilesSel], nullptr);

    const std::string memo = dir.write("memo.docx", "PK memo bytes").string();
    const std::string temp = vq::sys::TempDir();
    const std::vector<std::string> names = {"memo.pdf", "memo1.pdf"};
    // The process's temporary folder outlives a test: what another test of
    // the process converted from a memo.docx would take the first name.
    for (const std::string& name : names)
        std::filesystem::remove(temp + name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        log->lines.clear();
        const PDDoc doc = convert(memo.c_str());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(CreatorOf(doc), "Velto PDF Professional");
        VqPDDocClose(doc);
        EXPECT_EQ(LogFrom("ConvertFile"), (std::vector<std::string>{"ConvertFile memo.docx -> " + name}));
        EXPECT_NE(std::find(log->lines.begin(), log->lines.end(), "SetPresetValue 300"), log->lines.end());
        // Saved as the converter wrote it with the source embedded, by the
        // program, which names itself the Creator of what it writes.
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-attachment=' ' " + Q(temp + name)), "PK memo bytes");
        EXPECT_EQ(vqtest::CommandOutput("pdfinfo " + Q(temp + name) + " | grep -c 'Creator: *Velto PDF Professional'"),
                  "1\n");
    }
    EXPECT_TRUE(Alerts().empty());

    // A failed conversion is told once, answers null and leaves no empty
    // file; no second alert claims a file was made that could not be opened.
    log->failing = {"bad.docx"};
    log->failCode = vq::convert::kConverterFailed;
    const std::string bad = dir.write("bad.docx", "x").string();
    EXPECT_EQ(convert(bad.c_str()), nullptr);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Conversion failed: bad.docx"});
    EXPECT_FALSE(std::filesystem::exists(temp + "bad.pdf"));
    EXPECT_EQ(convert(nullptr), nullptr);
}

// Whether a process is gone (or a zombie nobody reaped yet), looked at for
// a while: a kill reaches it at once, its reaping may take a moment.
bool Ends(long pid)
{
    for (int i = 0; i < 300; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The conversion's window as the test sees it: what it says and how often
// it was asked to wait; Cancel pressed at the third wait.
struct WaitLog {
    std::vector<std::string> lines;
    int waits = 0;
};
class ConversionWindowLog : public v5createpdf::CreateProgress {
public:
    explicit ConversionWindowLog(std::shared_ptr<WaitLog> log) : mLog(std::move(log)) {}
    void SetRange(int low, int high) override
    {
        mLog->lines.push_back("range " + std::to_string(low) + ".." + std::to_string(high));
    }
    int SetPos(int) override { return 0; }
    void SetText(const std::string& text) override { mLog->lines.push_back(text); }
    void SetButtonText(const std::string& text) override { mLog->lines.push_back("button " + text); }
    bool CheckStop() override { return mLog->waits >= 3; }
    bool Waiting() override { return ++mLog->waits < 3; }

private:
    std::shared_ptr<WaitLog> mLog;
};

// The file manager's Convert to PDF runs the office program for a while: a
// window says which file it converts (of no known length: no percentage)
// and its Cancel ends the office program and whatever it started at once;
// nothing is opened or reported, and no file is left behind.
TEST_F(CreatePdfTest, CommandLineConversionShowsItsWindowAndCancelEndsTheOfficeProgram)
{
    ASSERT_EQ(v5createpdf::PublishCreateServices(), 1);
    const auto convert = reinterpret_cast<CreateConvertFileProc>(
        gTables[kCreateServicesEntry].table[kCreateConvertFileSel]);
    UseRealConverter();
    // An office program that would take a minute, with a helper of its own.
    const std::string pids = dir.str() + "/pids";
    const std::string office = dir.write("bin/soffice", "#!/bin/sh\nsleep 60 & echo $! >> " + Q(pids) +
                                                            "\necho $$ >> " + Q(pids) + "\nsleep 60\n")
                                   .string();
    std::filesystem::permissions(office, std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.str() + "/bin:" + oldPath).c_str(), 1);
    auto waits = std::make_shared<WaitLog>();
    v5createpdf::SetProgressMaker([waits] { return std::make_unique<ConversionWindowLog>(waits); });

    const std::string notes = dir.write("notes.docx", "PK notes").string();
    const PDDoc doc = convert(notes.c_str());
    v5createpdf::SetProgressMaker(nullptr);
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(waits->lines,
              (std::vector<std::string>{"range 0..0", "button Cancel", "Converting notes.docx to PDF..."}));
    EXPECT_EQ(waits->waits, 3) << "the office program ended at the Cancel, not at its own end";
    EXPECT_TRUE(Alerts().empty()) << Alerts().front();
    EXPECT_FALSE(std::filesystem::exists(vq::sys::TempDir() + "notes.pdf"));
    std::istringstream started(vqtest::ReadFile(pids));
    int count = 0;
    for (long pid = 0; started >> pid; ++count)
        EXPECT_TRUE(Ends(pid)) << "process " << pid << " outlived the Cancel";
    EXPECT_EQ(count, 2);
}

// A 40 x 20 picture, left half red, right half blue.
bool ClipboardPicture(int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    width = 40;
    height = 20;
    pixels.assign(800, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            pixels[static_cast<std::size_t>(y * 40 + x)] = x < 20 ? 0xFF0000u : 0x0000FFu;
    return true;
}
bool EmptyClipboard(int&, int&, std::vector<std::uint32_t>&) { return false; }

TEST_F(CreatePdfTest, ClipboardPictureOpensAsUntitledPdfs)
{
    UseRealConverter();
    v5createpdf::SetClipboardReader(&ClipboardPicture);
    const std::string temp = vq::sys::TempDir();
    v5createpdf::CreatePDFFromClipboard();
    v5createpdf::CreatePDFFromClipboard();
    ASSERT_EQ(State().openedFiles, (std::vector<std::string>{temp + "Untitled1.pdf", temp + "Untitled2.pdf"}));
    EXPECT_TRUE(Alerts().empty());
    for (const std::string& pdf : State().openedFiles) {
        SCOPED_TRACE(pdf);
        EXPECT_NE(vqtest::CommandOutput("qpdf --check " + Q(pdf) + " 2>&1").find("No syntax or stream encoding errors"),
                  std::string::npos);
        // The BMP at the screen's 96 dpi: three quarters of a point a pixel.
        EXPECT_EQ(PageSizes(pdf), (std::vector<std::string>{"30 x 15"}));
        EXPECT_EQ(ImageCount(pdf), 1);
        EXPECT_EQ(vqtest::CommandOutput("qpdf --show-attachment=' ' " + Q(pdf)).substr(0, 2), "BM");
        // Its colours survive: red at the left, blue at the right.
        const std::string ppm = vqtest::CommandOutput("pdftoppm -r 96 -x 5 -y 5 -W 1 -H 1 " + Q(pdf));
        ASSERT_GE(ppm.size(), 3u);
        EXPECT_EQ(ppm.substr(ppm.size() - 3), std::string("\xFF\x00\x00", 3));
    }
    EXPECT_EQ(State().progressBegun, 2);
    EXPECT_EQ(State().progressEnded, 2);
    EXPECT_EQ(State().progressValues, (std::vector<ASInt32>{1, 2, 4, 1, 2, 4}));
    EXPECT_EQ(State().progressTexts, (std::vector<std::string>(2, "Converting file to PDF...")));

    // Nothing on the clipboard: the progress runs to its end, nothing opens.
    v5createpdf::SetClipboardReader(&EmptyClipboard);
    v5createpdf::CreatePDFFromClipboard();
    EXPECT_EQ(State().openedFiles.size(), 2u);
    EXPECT_EQ(State().progressEnded, 3);
}

}  // namespace
}  // namespace plugintest
