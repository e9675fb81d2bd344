// Start-up that cannot bind the core stops with a message before anything
// uses the tables, and loads no plug-in.

#include <filesystem>
#include <fstream>

#include "tests/host/HostSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class StartUp : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        fs::create_directories(dir.path() / "runtime");
        setenv("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str(), 1);
        log = dir.path() / "calls.log";
        setenv("VQ_FAKE_PLUGIN_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        saved.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        unsetenv("VQ_FAKE_PLUGIN_LOG");
    }

    CVqAVApp::Options OptionsFor(const fs::path& bin)
    {
        CVqAVApp::Options o;
        o.args = {"VeltoPDF"};
        o.binFolder = bin.string() + "/";
        o.plugInFolder = VQ_FAKE_PLUGIN_DIR;
        return o;
    }

    vqtest::TempDir dir{"vqtest-startup"};
    fs::path log;
    std::string saved;
};

TEST_F(StartUp, StopsWhenTheCoreCannotBeBound)
{
    struct Case {
        const char* name;
        const char* coreFile;  // what lies in the folder as the core; null: nothing
        const char* message;
    };
    const Case cases[] = {
        {"no core library", nullptr, "Cannot load vpdf.dll"},
        // A shared object without the core's exports.
        {"no ProvideCoreHFT", "FakeBeta.vpp", "lProvideCoreHFT == NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bin = dir.path() / c.name;
        fs::create_directories(bin);
        if (c.coreFile)
            fs::copy_file(fs::path(VQ_FAKE_PLUGIN_DIR) / c.coreFile, bin / "libvpdf.so");
        hosttest::FakeUi localUi;
        CVqAVApp local(localUi);
        EXPECT_EQ(local.InitInstance(OptionsFor(bin)), 0);
        EXPECT_EQ(localUi.alerts, (std::vector<std::string>{c.message}));
        EXPECT_FALSE(fs::exists(log)) << "a plug-in was loaded";
        EXPECT_EQ(local.ExitInstance(), 0);
    }
}

TEST_F(StartUp, FileOpenOpensEveryChosenFileInOrder)
{
    ui.chosen = {"/tmp/b.pdf", "/tmp/a.pdf"};
    app.OnFileOpen();
    EXPECT_EQ(ui.opened, ui.chosen);
    ui.opened.clear();
    ui.chosen.clear();  // cancelled
    app.OnFileOpen();
    EXPECT_TRUE(ui.opened.empty());
}

TEST_F(StartUp, SwitchesWithoutTheCreatePDFPlugInDoNothing)
{
    // No plug-in has published entry 13: converting and combining are skipped,
    // a PDF still opens.
    ASSERT_EQ(hosttest::BoundCore::Get().binding.BaseTable()[13], nullptr);
    app.ProcessCommandLine("VeltoPDF c a.doc m b.doc c.pdf");
    app.ProcessCommandLine("VeltoPDF x.pdf y.txt");
    EXPECT_EQ(ui.opened, (std::vector<std::string>{"x.pdf"}));
}

TEST_F(StartUp, ALineTooLongToForwardIsRefusedWithAMessage)
{
    SingleInstanceChannel running;
    ASSERT_EQ(running.Open("VeltoPDF"), SingleInstanceChannel::Outcome::First);
    running.ReleaseLock();

    CVqAVApp::Options options = OptionsFor(VQ_TEST_BIN_DIR);
    options.args.push_back("/tmp/" + std::string(2100, 'n') + ".pdf");
    EXPECT_EQ(app.InitInstance(options), 0);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_NE(ui.alerts[0].find("too long"), std::string::npos);
    EXPECT_FALSE(running.HasForwardedCommandLine());
    EXPECT_FALSE(app.Forwarded());
}

}  // namespace
