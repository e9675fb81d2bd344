// The program's start-up with an update check due and the desktop opening
// PDF files with another program, against an update service of the test on
// the loopback address: the offer shows during start-up, then the question
// about the default viewer; afterwards a check the user asks for shows the
// offer with its details (kept as build-asan/screenshots/VeltoPDF-update.png),
// the answer that there is no update, and a progress window that cancels.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/ui/CVqAVFrameUi.h"
#include "host/dialogs/ui/CVqDefaultViewerDlg.h"
#include "host/dialogs/ui/CVqUpdateDlg.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNamespace = "http://test.invalid/webservices/";
constexpr const char* kDownload = "https://downloads.test.invalid/VeltoPDF-5.1.2.tar.gz";

std::string Answer(const std::string& available)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<CheckForUpdateResponse xmlns=\"" +
           std::string(kNamespace) + "\"><CheckForUpdateResult><updateavailable>" + available +
           "</updateavailable><updatedate>5/4/2007</updatedate><updateversion>5.1.2</updateversion>"
           "<updatedetails>Saving large files is faster.\\r\\nPrinting keeps the page size.\\r\\n"
           "Forms remember their last values.</updatedetails><url>" +
           kDownload + "</url></CheckForUpdateResult></CheckForUpdateResponse></soap:Body></soap:Envelope>";
}

class MainProgramUpdate : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        setenv("no_proxy", "*", 1);
        // Folders of its own: no association made by another test counts.
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
            fs::create_directories(dir.path() / name);
            setenv(name, (dir.path() / name).c_str(), 1);
        }
        fs::create_directories(dir.path() / "plug_ins");
        // A daily check whose time has come, in the preferences the
        // program reads at start.
        const fs::path prefs =
            fs::path(std::getenv("VELTOPDF_DATA_DIR")) / "Velto PDF/Professional/5.0/VeltoPDFApp.cnf";
        fs::create_directories(prefs.parent_path());
        std::ofstream(prefs) << "<</kPreferences [/c <<\t/kPrefUpdateCheckingInterval [/i 0]\r\n>>]\r\n>>";
    }
    void TearDown() override
    {
        unsetenv("no_proxy");
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        GuiTest::TearDown();
    }

    vqtest::TempDir dir{"vqtest-program-update"};
    std::vector<std::pair<std::string, std::string>> saved;
    vqtest::LocalHttpServer server{{200, Answer("true")}};
};

TEST_F(MainProgramUpdate, OffersTheUpdateAndTheDefaultViewerThenChecksWhenAsked)
{
    ASSERT_TRUE(server.Ok());
    std::vector<std::string> opened;
    vq::ui::SetOpenWithDesktopHook([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });

    guitest::Script script(79);
    // Start-up: the scheduled check's offer, closed.
    std::string installed, offered, date;
    script.Then([] { return guitest::Shown<CVqUpdateDlg>(); },
                [&](wxWindow* w) {
                    installed = guitest::Text(w, CVqUpdateDlg::kInstalledVersion);
                    offered = guitest::Text(w, CVqUpdateDlg::kUpdateVersion);
                    date = guitest::Text(w, CVqUpdateDlg::kReleaseDate);
                    guitest::Press(w, vq::ui::kIdCancel);
                });
    // Then the question: the box cleared, "Yes".
    script.Then([] { return guitest::Shown<CVqDefaultViewerDlg>(); },
                [&](wxWindow* w) {
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-default-viewer"));
                    auto* box = static_cast<wxCheckBox*>(w->FindWindow(vq::ui::WxId(CVqDefaultViewerDlg::kAlwaysCheck)));
                    EXPECT_TRUE(box->GetValue());
                    box->SetValue(false);
                    guitest::Press(w, vq::ui::kIdOk);
                });

    CVqAVFrameUi ui;
    CVqAVApp app(ui);
    ui.Attach(app);
    app.UpdateSettings().endpoint = server.Url();
    app.UpdateSettings().serviceNamespace = kNamespace;
    CVqAVApp::Options options;
    options.args = {"VeltoPDF"};
    options.binFolder = std::string(VQ_TEST_BIN_DIR) + "/";
    options.plugInFolder = (dir.path() / "plug_ins").string() + "/";
    ASSERT_EQ(app.InitInstance(options), 1);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(installed, InstalledVersionCaption(ReadProgramVersion()));
    EXPECT_EQ(offered, "Velto PDF Professional 5.1.2");
    EXPECT_EQ(date, "4-May-2007");
    EXPECT_TRUE(app.Associations().IsDefaultPdfViewer());
    EXPECT_TRUE(app.Associations().IsDefaultFdfViewer());
    if (const std::string xdgMime = vq::sys::FindProgram("xdg-mime"); !xdgMime.empty()) {
        std::string answer;
        EXPECT_EQ(vq::sys::RunProgram(xdgMime, {"query", "default", "application/pdf"}, &answer, 5000), 0);
        EXPECT_EQ(answer, "veltopdf.desktop\n");
    }
    ASCab prefs = app.Preferences().GetSection("kPreferences");
    EXPECT_EQ(vq::hft::VqASCabGetBool(prefs, kPrefAlwaysShowDefaultPDFViewerDlg, 7), 0);
    EXPECT_GT(vq::hft::VqASCabGetInt(prefs, kPrefUpdateNextCheckControl, 0), 0);
    guitest::Settle();

    // The user asks: the offer with its details; "Don't check" ticked, then
    // "Download Update..." opens the address in the browser.
    std::string details;
    script.Then([] { return guitest::Shown<CVqUpdateDlg>(); },
                [&](wxWindow* w) {
                    details = guitest::Text(w, CVqUpdateDlg::kDetails);
                    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-update"));
                    auto* box = static_cast<wxCheckBox*>(w->FindWindow(vq::ui::WxId(CVqUpdateDlg::kDontCheck)));
                    EXPECT_FALSE(box->GetValue());
                    box->SetValue(true);
                    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
                    click.SetEventObject(box);
                    click.SetInt(1);
                    box->GetEventHandler()->ProcessEvent(click);
                    guitest::Press(w, vq::ui::kIdOk);
                });
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), true);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(details,
              "Saving large files is faster.\nPrinting keeps the page size.\nForms remember their last values.");
    EXPECT_EQ(opened, (std::vector<std::string>{kDownload}));
    EXPECT_EQ(vq::hft::VqASCabGetInt(prefs, kPrefUpdateCheckingInterval, -1), kUpdateNever);

    // No update.
    server.SetReply({200, Answer("false")});
    std::string none;
    script.Then([] { return guitest::Shown<CVqNoUpdateDlg>(); },
                [&](wxWindow* w) {
                    none = guitest::Text(w, CVqNoUpdateDlg::kMessage);
                    guitest::Press(w, vq::ui::kIdOk);
                });
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), true);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(none, "There are no updates available. You have the latest version of Velto PDF Professional "
                    "installed.");

    // A service that does not answer: the progress window's Cancel ends
    // the check at once and quietly.
    server.SetReply({200, "", true});
    // Uncancelled, the check would wait out the service for longer than the
    // test may run.
    app.UpdateSettings().userTimeoutMs = 3600000;
    int position = -1;
    script.Then([] { return guitest::Shown<CVqUpdateProgressDlg>(); },
                [&](wxWindow* w) {
                    position = static_cast<CVqUpdateProgressDlg*>(w)->Position();
                    guitest::Press(w, vq::ui::kIdCancel);
                });
    RunUpdateCheck(ui, prefs, app.UpdateSettings(), true);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(position, 75);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(guitest::Shown<CVqUpdateProgressDlg>(), nullptr);

    ui.Frame()->Close(true);
    guitest::Settle();
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
