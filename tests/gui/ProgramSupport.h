#pragma once
// The program's own windows and application object in the test's process,
// over the real core and renderer, with folders of the test's own: one run
// started on files, and a fixture that keeps the run's folders apart.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/app/CVqAVApp.h"
#include "host/app/ui/CVqAVFrameUi.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace guitest {

namespace fs = std::filesystem;

// One run of the program: its windows and application object, started on
// files with folders of the test's own.
struct ProgramRun {
    CVqAVFrameUi ui;
    CVqAVApp app{ui};

    // Unless asked otherwise, the program is the desktop's PDF viewer
    // already, so start-up asks nothing.
    ProgramRun(const fs::path& home, const std::vector<fs::path>& files, bool desktopDefault = true)
    {
        ui.Attach(app);
        app.Associations().SetPdfAssociation(desktopDefault);
        CVqAVApp::Options options;
        options.args = {"VeltoPDF"};
        for (const fs::path& f : files)
            options.args.push_back(f.string());
        options.binFolder = std::string(VQ_TEST_BIN_DIR) + "/";
        options.plugInFolder = (home / "plug_ins").string() + "/";
        started = app.InitInstance(options) == 1;
        Settle(200);
    }
    ~ProgramRun()
    {
        if (!started)
            return;
        // A run that ended through Exit has closed its frame already.
        if (ui.Frame() && wxTopLevelWindows.Find(ui.Frame()))
            ui.Frame()->Close(true);
        Settle(50);
        app.ExitInstance();
    }

    vq::ui::DocumentTabs* Tabs() { return ui.Frame()->Documents(); }
    wxWindow* TabOf(const std::string& name)
    {
        for (size_t i = 0; i < Tabs()->GetPageCount(); ++i)
            if (Tabs()->GetPageText(i).utf8_string() == name)
                return Tabs()->GetPage(i);
        return nullptr;
    }
    // A command as a menu item of the frame sends it.
    void Send(int programId, wxWindow* from = nullptr)
    {
        wxCommandEvent e(wxEVT_MENU, vq::ui::WxId(programId));
        wxWindow* source = from ? from : ui.Frame();
        e.SetEventObject(source);
        source->ProcessWindowEvent(e);
        Settle(60);
    }

    bool started = false;
};

class ProgramFixture : public GuiTest {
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
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        GuiTest::TearDown();
    }
    fs::path Copy(const std::string& fixture, const fs::path& to)
    {
        fs::create_directories(to.parent_path());
        fs::copy_file(fs::path(VQ_TEST_FIXTURES) / fixture, to);
        return to;
    }

    vqtest::TempDir dir{"vqtest-program-frame"};
    std::vector<std::pair<std::string, std::string>> saved;
};

}  // namespace guitest
