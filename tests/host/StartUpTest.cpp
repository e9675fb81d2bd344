// Start-up that cannot bind the core stops with a message before anything
// uses the tables, and loads no plug-in.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/app/CVqAVCommandLine.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVStartTasks.h"
#include "tests/host/HostSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Takes the application through its start: binding the core, opening files from a command line or
// the file dialog, and passing a line to an instance that already runs. A fake UI stands in for
// the user, giving the chosen files and recording alerts, timers and calls to the front. The
// runtime folder lies in the test's own directory, which keeps the single-instance channel apart
// from a program the user has running. Tests that open documents register the application's
// notifications first, and close the documents before they unregister them.
class StartUp : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Empty stands for "was not set", and TearDown then removes the variable instead of
        // restoring it.
        saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        fs::create_directories(dir.path() / "runtime");
        setenv("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str(), 1);
        // Only the name is set here and no file is made, so a file found there later comes from a
        // plug-in that was loaded.
        log = dir.path() / "calls.log";
        setenv("VQ_FAKE_PLUGIN_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        saved.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        unsetenv("VQ_FAKE_PLUGIN_LOG");
    }

    // The first argument is the program's name, and the folder gets a closing slash. The plug-in
    // folder holds real fake plug-ins even for a start meant to fail, so loading one by mistake
    // would leave a log.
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
        // Also names the case's folder, so two cases must not share it.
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
        // The copy takes the file name the core has on this platform, while the expected message
        // says vpdf.dll in both worlds. Without a file the folder stays empty.
        if (c.coreFile)
            fs::copy_file(fs::path(VQ_FAKE_PLUGIN_DIR) / c.coreFile, bin / "libvpdf.so");
        hosttest::FakeUi localUi;
        CVqAVApp local(localUi);
        // Zero means the program is not to run on. The alert tells which step stopped it.
        EXPECT_EQ(local.InitInstance(OptionsFor(bin)), 0);
        EXPECT_EQ(localUi.alerts, (std::vector<std::string>{c.message}));
        EXPECT_FALSE(fs::exists(log)) << "a plug-in was loaded";
        // Ending has to work after a start that got only part of the way.
        EXPECT_EQ(local.ExitInstance(), 0);
    }
}

// A frame closed between its first page and the start's question (a
// termination signal then) drops the question: run after, it showed under
// the frame being destroyed, which took the question with it mid-loop.
TEST_F(StartUp, AFrameClosedBeforeTheStartsQuestionDropsIt)
{
    app.RegisterOwnNotifications(true);
    const fs::path pdf = dir.path() / "x.pdf";
    fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "security/plain.pdf", pdf);
    app.ProcessCommandLine("VeltoPDF " + pdf.string());
    ASSERT_EQ(app.Documents().size(), 1u);
    app.ScheduleStartTasks();
    // The order matters: the tasks are scheduled, the first page lets the question be queued, and
    // the frame closes before any timer has run.
    VqAVFirstPagePainted();
    app.OnMainFrameClosing();
    // Runs over a copy of the timers, since a timer's procedure may add or remove entries in
    // ui.timers.
    for (auto timers = ui.timers; auto& [id, proc] : timers)
        proc(id);
    EXPECT_EQ(ui.defaultViewerAsked, 0);
    app.DocTemplate().CloseAllDocuments();
    app.RegisterOwnNotifications(false);
}

// The open documents' paths, in the application's order.
std::vector<std::string> OpenPaths(CVqAVApp& app)
{
    std::vector<std::string> paths;
    for (AVDoc d : app.Documents())
        paths.push_back(app.DocTemplate().Find(d)->GetPathName());
    return paths;
}

TEST_F(StartUp, FileOpenOpensEveryChosenFileInOrder)
{
    app.RegisterOwnNotifications(true);
    for (const char* name : {"a.pdf", "b.pdf"})
        fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "security/plain.pdf", dir.path() / name);
    // Chosen as b before a, so opening in alphabetical order would fail the comparison.
    ui.chosen = {(dir.path() / "b.pdf").string(), (dir.path() / "a.pdf").string()};
    app.OnFileOpen();
    EXPECT_EQ(OpenPaths(app), ui.chosen);
    ui.chosen.clear();  // cancelled
    app.OnFileOpen();
    EXPECT_EQ(app.Documents().size(), 2u);
    EXPECT_TRUE(ui.alerts.empty());
    app.DocTemplate().CloseAllDocuments();
    app.RegisterOwnNotifications(false);
}

TEST_F(StartUp, SwitchesWithoutTheCreatePDFPlugInDoNothing)
{
    app.RegisterOwnNotifications(true);
    // No plug-in has published entry 13: converting and combining are skipped,
    // a PDF still opens.
    ASSERT_EQ(hosttest::BoundCore::Get().binding.BaseTable()[13], nullptr);
    const fs::path pdf = dir.path() / "x.pdf";
    fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "security/plain.pdf", pdf);
    // c.pdf is a PDF, yet it follows the m switch and so counts as a file to combine; it is not
    // opened by itself.
    app.ProcessCommandLine("VeltoPDF c a.doc m b.doc c.pdf");
    EXPECT_TRUE(app.Documents().empty());
    // Without a switch the PDF opens, and y.txt is passed over without an alert.
    app.ProcessCommandLine("VeltoPDF " + pdf.string() + " y.txt");
    EXPECT_EQ(OpenPaths(app), (std::vector<std::string>{pdf.string()}));
    EXPECT_TRUE(ui.alerts.empty());
    app.DocTemplate().CloseAllDocuments();
    app.RegisterOwnNotifications(false);
}

TEST_F(StartUp, AForwardedLineBringsTheFrameForwardBeforeItsFilesOpen)
{
    app.RegisterOwnNotifications(true);
    const fs::path pdf = dir.path() / "x.pdf";
    fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "security/plain.pdf", pdf);
    // Stays -1 if no frame is ever made, so the check for at least 1 also catches a file that did
    // not open.
    int frontBeforeOpen = -1;
    // Notes how often the frame had been brought forward when the document's frame appears. With 1
    // at that moment, the count must be 2 or more at the end.
    ui.onFrame = [&](CVqAVDoc&) { frontBeforeOpen = ui.broughtToFront; };
    app.RunForwardedCommandLine("VeltoPDF " + pdf.string());
    EXPECT_EQ(OpenPaths(app), (std::vector<std::string>{pdf.string()}));
    EXPECT_GE(frontBeforeOpen, 1) << "the file opened behind other windows";
    EXPECT_GT(ui.broughtToFront, frontBeforeOpen) << "the frame was not brought forward after the files";
    // The callback refers to a local variable of this test, so it is removed before that goes out
    // of scope.
    ui.onFrame = nullptr;
    app.DocTemplate().CloseAllDocuments();
    app.RegisterOwnNotifications(false);
}

// A file named by a relative path is kept by its absolute path, as the
// tab groups and the recent files store it; a later start forwards it so.
TEST_F(StartUp, AFileNamedRelativelyIsKeptByItsAbsolutePath)
{
    app.RegisterOwnNotifications(true);
    fs::create_directories(dir.path() / "papers");
    const fs::path pdf = dir.path() / "papers" / "x.pdf";
    fs::copy_file(fs::path(VQ_TEST_FIXTURES) / "security/plain.pdf", pdf);
    // Puts the working directory back on every way out, a failed ASSERT included. It is
    // process-wide, and later tests would otherwise start in a folder that belongs to this one.
    struct Folder {
        fs::path before = fs::current_path();
        ~Folder() { fs::current_path(before); }
    } back;
    fs::current_path(dir.path() / "papers");
    app.ProcessCommandLine("VeltoPDF x.pdf");
    EXPECT_EQ(OpenPaths(app), (std::vector<std::string>{pdf.string()}));
    app.DocTemplate().CloseAllDocuments();
    app.RegisterOwnNotifications(false);

    // The running program, answering on a thread of its own as its poll
    // timer would: a relative path, and paths as long as the system allows,
    // hundreds of them (the line holds almost a megabyte), arrive whole.
    struct Case {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> expected;
    };
    // Each path has 4,006 to 4,008 characters, about 801,000 in all. The letters repeat after 26
    // paths, and the number at the end keeps the paths distinct.
    std::vector<std::string> longPaths;
    for (int i = 0; i < 200; ++i)
        longPaths.push_back("/" + std::string(4000, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".pdf");
    // The long paths name no files made here; only the text that arrives is compared. "/", 4,995
    // letters and ".pdf" make 5,000.
    const std::vector<Case> cases = {
        {"relative", {"x.pdf"}, {pdf.string()}},
        {"5,000 characters", {"/" + std::string(4995, 'p') + ".pdf"}, {"/" + std::string(4995, 'p') + ".pdf"}},
        {"200 paths of 4,000 characters", longPaths, longPaths},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstanceChannel running;
        ASSERT_EQ(running.Open("VeltoPDF"), SingleInstanceChannel::Outcome::First);
        // Until the lock is released this instance counts as starting, and the later start would
        // wait for it.
        running.ReleaseLock();
        std::string forwarded;
        std::atomic<bool> started{false};
        std::thread first([&] {
            // At most 20,000 rounds of 5 ms, so about 100 seconds. It ends earlier once a line
            // arrives or the later start turns out to run as first.
            for (int i = 0; i < 20000 && forwarded.empty() && !started; ++i) {
                running.TakeForwarded([&](const std::string& line) { forwarded = line; });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        hosttest::FakeUi laterUi;
        CVqAVApp later(laterUi);
        CVqAVApp::Options options = OptionsFor(VQ_TEST_BIN_DIR);
        options.args.insert(options.args.end(), c.given.begin(), c.given.end());
        const ASInt32 ran = later.InitInstance(options);
        started = ran != 0;
        // Joined before any ASSERT, because leaving the test with a joinable thread would
        // terminate the process. It also makes reading forwarded below free of a race.
        first.join();
        if (ran != 0)
            later.ExitInstance();
        ASSERT_EQ(ran, 0) << "the later start ran as the first";
        // InitInstance returns 0 for a failed start too; Forwarded tells the two apart.
        EXPECT_TRUE(later.Forwarded());
        EXPECT_TRUE(laterUi.alerts.empty());
        std::vector<std::string> expected{"VeltoPDF"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(SplitCommandLine(forwarded), expected);
    }
}

TEST_F(StartUp, ALineTooLongToForwardIsRefusedWithAMessage)
{
    SingleInstanceChannel running;
    ASSERT_EQ(running.Open("VeltoPDF"), SingleInstanceChannel::Outcome::First);
    running.ReleaseLock();

    CVqAVApp::Options options = OptionsFor(VQ_TEST_BIN_DIR);
    // The letters alone fill the whole limit, so the rest of the line puts it past the bound.
    options.args.push_back("/tmp/" + std::string(SingleInstanceChannel::kMaxMessageBytes, 'n') + ".pdf");
    EXPECT_EQ(app.InitInstance(options), 0);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_NE(ui.alerts[0].find("longer than the running Velto PDF Professional takes"), std::string::npos);
    bool arrived = false;
    // Nothing may arrive, not even the line's beginning.
    running.TakeForwarded([&](const std::string&) { arrived = true; });
    EXPECT_FALSE(arrived);
    EXPECT_FALSE(app.Forwarded());
}

}  // namespace
