// The form filler as real processes on the run's display: a second start
// hands its file to the first and ends, the first comes forward (kept as
// build-asan/screenshots/Formwise-start.png), a first instance killed leaves
// nothing that stops the next start, and a start on another display opens
// its own window there; and the main program's Fill Out Form starts it with
// the document's path, its password handed where no other user reads it
// (no argument list, no environment) and masked in the log.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/textctrl.h>

#include "formfiller/app/CFormwiseHandOver.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVDoc.h"
#include "host/dialogs/ui/CPasswordDlg.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/Bounded.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kFormwiseScriptTimer = 78;

class MainProgramFormwiseStart : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        env.Set("XDG_STATE_HOME", (dir.path() / "state").c_str());
        env.Set("ASAN_OPTIONS", "detect_leaks=0");
        vq::sys::Value on;
        on.type = vq::sys::ValueType::Dword;
        on.number = 1;
        vq::sys::WriteValue(vq::sys::Hive::CurrentUser, "Software\\BOLM PDF\\Formwise\\Logging", "Enabled", on);
    }
    void TearDown() override
    {
        vq::ui::KillTimer(kFormwiseScriptTimer);
        ProgramFixture::TearDown();
    }

    std::string Log() const
    {
        std::ifstream in(dir.path() / "state/VeltoPDF/V5FORMWISE.LOG", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    fs::path Socket() const { return CFormwiseInstance::SocketPath(); }

    // A whole install in a folder of the test's own: without its renderer
    // the frame's start would stop at a message that the test does not
    // answer. The program's path.
    fs::path InstallFormwise()
    {
        const fs::path bin = dir.path() / "bin";
        fs::create_directories(bin);
        for (const char* name : {"Formwise", "libvpdf.so", "libvprender.so"}) {
            std::error_code ec;
            fs::create_hard_link(fs::path(VQ_TEST_BIN_DIR) / name, bin / name, ec);
            if (ec)
                fs::copy_file(fs::path(VQ_TEST_BIN_DIR) / name, bin / name);
        }
        return bin / "Formwise";
    }

    // Exit status of a process that is to end by itself; -1 (killed) when it
    // uses more than its processor time.
    static int EndsWithin(pid_t pid, int cpuMs)
    {
        int status = 0;
        bool over = false;
        guitest::WaitWhile([&] {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return false;
            over = vqtest::detail::CpuMilliseconds(pid) > cpuMs;
            return !over;
        });
        if (over || waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    guitest::ScopedEnvironment env;
    vqtest::WindowManager wm;
};

TEST_F(MainProgramFormwiseStart, ASecondStartHandsItsFileToTheFirstWhichComesForward)
{
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    const fs::path program = InstallFormwise();
    // Forms that open: a file that does not would put its message in front.
    for (const char* name : {"a.pdf", "b c.pdf", "c.pdf"})
        Copy("forms/form.pdf", dir.path() / name);

    const pid_t first = guitest::SpawnProgram(program, {(dir.path() / "a.pdf").string(), "-secret"});
    ASSERT_GT(first, 0);
    guitest::ProgramReaper firstReaper{first};
    unsigned long frame = 0;
    ASSERT_TRUE(guitest::WaitWhile([&] { return (frame = vqtest::WindowManager::OfProcess(first)) == 0; }));
    EXPECT_EQ(vqtest::WindowManager::Title(frame), "Formwise");

    // Another window in front, as a user would have.
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "Other window", wxPoint(40, 40), wxSize(600, 400));
    other->Show();
    ASSERT_TRUE(guitest::WaitWhile([&] {
        const std::vector<unsigned long> stack = vqtest::WindowManager::Stacking();
        return stack.empty() || stack.back() == frame;
    }));

    const std::string handed = (dir.path() / "b c.pdf").string();
    const pid_t second = guitest::SpawnProgram(program, {handed});
    ASSERT_GT(second, 0);
    EXPECT_EQ(EndsWithin(second, 20000), 0);
    ASSERT_TRUE(guitest::WaitWhile([&] { return !Logged(" ... >> pipe in File: " + handed); })) << Log();
    EXPECT_TRUE(guitest::WaitWhile([&] {
        const std::vector<unsigned long> stack = vqtest::WindowManager::Stacking();
        return stack.empty() || stack.back() != frame;
    })) << "the first instance did not come forward";
    guitest::Settle();
    guitest::KeepScreenshot("Formwise-start");
    other->Destroy();

    const std::string log = Log();
    EXPECT_NE(log.find("--->InitInstance()"), std::string::npos);
    EXPECT_NE(log.find(" --- NOT 1st Instance - invoke pipe"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;

    // Killed: its lock goes with it, and the next start is the first.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    const pid_t again = guitest::SpawnProgram(program, {(dir.path() / "c.pdf").string()});
    ASSERT_GT(again, 0);
    guitest::ProgramReaper againReaper{again};
    ASSERT_TRUE(guitest::WaitWhile([&] { return vqtest::WindowManager::OfProcess(again) == 0; }));
    kill(again, SIGTERM);
    EXPECT_EQ(EndsWithin(again, 20000), 0);
    EXPECT_FALSE(fs::exists(Socket())) << "the socket stays after an orderly end";
}

// A second display of its own, started for the test and stopped with it.
class OtherDisplay {
public:
    OtherDisplay()
    {
        const std::string started = vqtest::CommandOutput(std::string(VQ_TEST_FIXTURES) +
                                                          "/../tools/StartDisplay.sh " + std::to_string(getpid()));
        const std::size_t blank = started.find(' ');
        if (blank == std::string::npos)
            return;
        mServer = static_cast<pid_t>(std::stol(started.substr(0, blank)));
        mName = started.substr(blank + 1);
        while (!mName.empty() && (mName.back() == '\n' || mName.back() == ' '))
            mName.pop_back();
    }
    ~OtherDisplay()
    {
        if (mServer > 0)
            kill(mServer, SIGTERM);
    }
    OtherDisplay(const OtherDisplay&) = delete;
    OtherDisplay& operator=(const OtherDisplay&) = delete;

    const std::string& Name() const { return mName; }
    // Whether a window titled title shows there (the toolkit's hidden
    // windows of a program that is starting do not count).
    bool Shows(const std::string& title) const
    {
        return !vqtest::CommandOutput("DISPLAY=" + mName + " xdotool search --onlyvisible --name '^" + title + "$'")
                    .empty();
    }

private:
    pid_t mServer = -1;
    std::string mName;
};

// Whether some process's argument list or environment holds text.
std::string FwsProcessHolding(const std::string& text)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        for (const char* part : {"cmdline", "environ"}) {
            // A process may end while it is read: what it leaves is empty.
            const int fd = open((entry.path() / part).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            std::string bytes;
            char buffer[4096];
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(got));
            close(fd);
            if (bytes.find(text) != std::string::npos)
                return entry.path().string() + "/" + part;
        }
    }
    return {};
}

TEST_F(MainProgramFormwiseStart, AStartOnAnotherDisplayOpensItsOwnWindowThere)
{
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    OtherDisplay other;
    ASSERT_FALSE(other.Name().empty()) << "the second display did not start";
    const fs::path program = InstallFormwise();
    Copy("forms/form.pdf", dir.path() / "here.pdf");
    Copy("forms/form.pdf", dir.path() / "there.pdf");

    const pid_t first = guitest::SpawnProgram(program, {(dir.path() / "here.pdf").string()});
    ASSERT_GT(first, 0);
    guitest::ProgramReaper firstReaper{first};
    ASSERT_TRUE(guitest::WaitWhile([&] { return vqtest::WindowManager::OfProcess(first) == 0; }));

    // The same program started for the person at the other display.
    const std::string here = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", other.Name().c_str(), 1);
    const pid_t second = guitest::SpawnProgram(program, {(dir.path() / "there.pdf").string()});
    setenv("DISPLAY", here.c_str(), 1);
    ASSERT_GT(second, 0);
    guitest::ProgramReaper secondReaper{second};
    EXPECT_TRUE(guitest::WaitWhile([&] { return waitpid(second, nullptr, WNOHANG) == 0 && !other.Shows("Formwise"); }))
        << "nothing shows on the other display";
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the start on the other display ended";
    EXPECT_FALSE(Logged(" --- NOT 1st Instance - invoke pipe")) << Log();
    EXPECT_FALSE(Logged(" ... >> pipe in File: ")) << Log();

    kill(second, SIGTERM);
    EXPECT_EQ(EndsWithin(second, 20000), 0);
    kill(first, SIGTERM);
    EXPECT_EQ(EndsWithin(first, 20000), 0);
}

TEST_F(MainProgramFormwiseStart, FillOutFormHandsThePathAndTheMaskedPasswordToFormwise)
{
    ASSERT_TRUE(wm.Running()) << "openbox did not start";
    const fs::path plain = Copy("security/plain.pdf", dir.path() / "plain.pdf");
    const fs::path form = dir.path() / "secured form.pdf";
    // AES-128: the core reads revisions 2 to 4.
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --encrypt usersecret ownersecret 128 --use-aes=y -- '" + plain.string() + "' '" +
                                        form.string() + "'"));
    vq::ui::SetTimer(kFormwiseScriptTimer, 50, [&](unsigned) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* prompt = dynamic_cast<CPasswordDlg*>(w);
            if (!prompt || !prompt->IsModal())
                continue;
            static_cast<wxTextCtrl*>(prompt->Item(CPasswordDlg::kPasswordEdit))->SetValue("usersecret");
            guitest::Press(prompt, vq::ui::kIdOk);
            return;
        }
    });
    {
        guitest::ProgramRun run(dir.path(), {form});
        ASSERT_TRUE(run.started);
        vq::ui::KillTimer(kFormwiseScriptTimer);
        ASSERT_NE(run.app.ActiveDocument(), nullptr);
        run.Send(CVqAVAppFrame::kCmdFillOutForm);
        ASSERT_TRUE(guitest::WaitWhile([&] { return !Logged("<---ParseCommandLine( .. )"); })) << Log();
        // No process shows the password to other users while Formwise runs.
        EXPECT_EQ(FwsProcessHolding("usersecret"), "");
    }
    // It opened the form with the password handed over.
    ASSERT_TRUE(guitest::WaitWhile([&] { return !Logged(" .... Using Alpha Color: "); })) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("       path : '" + form.string() + "'"), std::string::npos) << log;
    EXPECT_NE(log.find("GotPassord: '********'"), std::string::npos) << log;
    EXPECT_NE(log.find("OnFileOpen( '" + form.string() + "', '********' )"), std::string::npos) << log;
    EXPECT_EQ(log.find("usersecret"), std::string::npos) << log;
    EXPECT_EQ(FwsProcessHolding("usersecret"), "");
    EXPECT_TRUE(messages.empty()) << messages.front();

    unsigned long window = 0;
    ASSERT_TRUE(guitest::WaitWhile([&] { return (window = vqtest::WindowManager::Titled("Formwise", false)) == 0; }));
    vqtest::WindowManager::Close(window);
    EXPECT_TRUE(guitest::WaitWhile([&] { return fs::exists(Socket()); })) << "Formwise did not end";
}

}  // namespace
