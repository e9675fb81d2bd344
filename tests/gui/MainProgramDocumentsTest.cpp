// The program's own windows and application object in this process, over
// the real core and renderer: two files from the command line open as tabs,
// the secured one after its password prompt (answered here as a person
// would), and the picture is kept as build-asan/screenshots/
// VeltoPDF-documents.png.

#include <filesystem>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/textctrl.h>

#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/ui/CVqAVFrameUi.h"
#include "host/dialogs/ui/CPasswordDlg.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kScriptTimer = 77;

class MainProgramDocuments : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
            fs::create_directories(dir.path() / name);
            setenv(name, (dir.path() / name).c_str(), 1);
        }
        fs::create_directories(dir.path() / "plug_ins");
    }
    void TearDown() override
    {
        vq::ui::KillTimer(kScriptTimer);
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        GuiTest::TearDown();
    }

    fs::path Copy(const std::string& fixture, const std::string& name)
    {
        fs::copy_file(fs::path(VQ_TEST_FIXTURES) / fixture, dir.path() / name);
        return dir.path() / name;
    }

    vqtest::TempDir dir{"vqtest-program-docs"};
    std::vector<std::pair<std::string, std::string>> saved;
};

std::vector<std::string> TabTitles(vq::ui::MainFrame* frame)
{
    std::vector<std::string> titles;
    for (size_t i = 0; i < frame->Documents()->GetPageCount(); ++i)
        titles.push_back(frame->Documents()->GetPageText(i).utf8_string());
    return titles;
}

TEST_F(MainProgramDocuments, OpensTwoFilesTheSecuredOneAfterItsPassword)
{
    const fs::path report = Copy("security/plain.pdf", "report.pdf");
    const fs::path secured = Copy("security/r3-rc4-128.pdf", "secured.pdf");

    // The person at the screen: whenever the password prompt shows, types
    // the owner password and presses OK.
    std::vector<std::string> prompts;
    vq::ui::SetTimer(kScriptTimer, 50, [&](unsigned) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* prompt = dynamic_cast<CPasswordDlg*>(w);
            if (!prompt || !prompt->IsModal())
                continue;
            prompts.push_back(prompt->GetTitle().utf8_string());
            static_cast<wxTextCtrl*>(prompt->Item(CPasswordDlg::kPasswordEdit))->SetValue("owner");
            guitest::Press(prompt, vq::ui::kIdOk);
            return;
        }
    });

    CVqAVFrameUi ui;
    CVqAVApp app(ui);
    ui.Attach(app);
    // The program is the desktop's PDF viewer already: start-up asks nothing.
    app.Associations().SetPdfAssociation(true);
    CVqAVApp::Options options;
    options.args = {"VeltoPDF", report.string(), secured.string()};
    options.binFolder = std::string(VQ_TEST_BIN_DIR) + "/";
    options.plugInFolder = (dir.path() / "plug_ins").string() + "/";
    ASSERT_EQ(app.InitInstance(options), 1);
    vq::ui::KillTimer(kScriptTimer);
    guitest::Settle();

    EXPECT_EQ(prompts, (std::vector<std::string>{"Password Required to Open File"}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    vq::ui::MainFrame* frame = ui.Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TabTitles(frame), (std::vector<std::string>{"report.pdf", "secured.pdf"}));
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Velto PDF Professional - secured.pdf");
    ASSERT_NE(app.ActiveDocument(), nullptr);
    EXPECT_EQ(app.ActiveDocument()->GetPathName(), secured.string());
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-documents"));

    // Save As from the application menu: the tab takes the new name.
    ui.ActivateDocumentFrame(*app.DocTemplate().Find(app.Documents()[0]));
    const fs::path copy = dir.path() / "copy.pdf";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_TRUE(o.save);
        EXPECT_EQ(o.initialName, "report.pdf");
        paths = {copy.string()};
        return true;
    });
    frame->Ribbon()->ShowApplicationMenu(false);
    vq::ui::RibbonAppMenu* menu = frame->Ribbon()->ApplicationMenu();
    ASSERT_NE(menu, nullptr);
    const auto rows = menu->Rows();
    const auto saveAs = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.command == CVqAVFrameUi::kCmdFileSaveAs;
    });
    ASSERT_NE(saveAs, rows.end());
    EXPECT_TRUE(saveAs->enabled);
    menu->Choose(*saveAs);
    EXPECT_EQ(frame->Ribbon()->ApplicationMenu(), nullptr) << "the menu closes before its command runs";
    guitest::Settle();
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(TabTitles(frame), (std::vector<std::string>{"copy.pdf", "secured.pdf"}));
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Velto PDF Professional - copy.pdf");
    ui.ActivateDocumentFrame(*app.DocTemplate().Find(app.Documents()[1]));

    // Closing the active document shows the other one.
    app.DocTemplate().CloseDocument(*app.ActiveDocument());
    guitest::Settle();
    EXPECT_EQ(TabTitles(frame), (std::vector<std::string>{"copy.pdf"}));
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Velto PDF Professional - copy.pdf");

    // Closing the frame closes what is left, then the program ends in order.
    frame->Close(true);
    guitest::Settle();
    EXPECT_EQ(app.DocTemplate().Count(), 0u);
    EXPECT_EQ(app.ExitInstance(), 0);
}

// Files secured with an empty user password open at once, whatever their
// encryption dictionary's P and Length say: no password prompt shows, the
// page is drawn.
TEST_F(MainProgramDocuments, FilesWithAnEmptyUserPasswordOpenWithoutAPrompt)
{
    std::vector<std::string> args = {"VeltoPDF"};
    std::vector<std::string> names;
    for (const char* name : {"odd-r2-positive-p.pdf", "odd-r2-length-128.pdf", "odd-r4-length-40.pdf",
                             "odd-r4-no-length.pdf"}) {
        args.push_back(Copy(std::string("security/") + name, name).string());
        names.push_back(name);
    }
    // A prompt that shows is counted and cancelled.
    std::vector<std::string> prompts;
    vq::ui::SetTimer(kScriptTimer, 50, [&](unsigned) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* prompt = dynamic_cast<CPasswordDlg*>(w);
            if (!prompt || !prompt->IsModal())
                continue;
            prompts.push_back(prompt->GetTitle().utf8_string());
            guitest::Press(prompt, vq::ui::kIdCancel);
            return;
        }
    });

    CVqAVFrameUi ui;
    CVqAVApp app(ui);
    ui.Attach(app);
    app.Associations().SetPdfAssociation(true);
    CVqAVApp::Options options;
    options.args = args;
    options.binFolder = std::string(VQ_TEST_BIN_DIR) + "/";
    options.plugInFolder = (dir.path() / "plug_ins").string() + "/";
    ASSERT_EQ(app.InitInstance(options), 1);
    vq::ui::KillTimer(kScriptTimer);
    guitest::Settle();

    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
    vq::ui::MainFrame* frame = ui.Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TabTitles(frame), names);
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-empty-user-password"));

    frame->Close(true);
    guitest::Settle();
    EXPECT_EQ(app.DocTemplate().Count(), 0u);
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
