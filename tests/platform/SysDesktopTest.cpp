// The desktop's folders and its helper programs: relative XDG entries do
// not count, and a helper that does not end is ended at its time limit.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sys/VqSysDesktop.h"
#include "tests/support/TempDir.h"

namespace {

class SysDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "USER", "LOGNAME"})
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(SysDesktop, XdgFoldersTakeAbsolutePathsOnly)
{
    setenv("XDG_DATA_DIRS", "/a:relative::/b/", 1);
    EXPECT_EQ(vq::sys::XdgDataDirs(), (std::vector<std::string>{"/a/", "/b/"}));
    setenv("XDG_DATA_DIRS", "relative", 1);
    EXPECT_EQ(vq::sys::XdgDataDirs(), (std::vector<std::string>{"/usr/local/share/", "/usr/share/"}));
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(vq::sys::XdgConfigHome(), vq::sys::HomeFolder() + "/.config/");
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    EXPECT_EQ(vq::sys::CurrentDesktops(), (std::vector<std::string>{"ubuntu", "gnome"}));
}

TEST_F(SysDesktop, LoginNameIsTheAccountsWhateverTheEnvironmentSays)
{
    setenv("USER", "someone-else", 1);
    setenv("LOGNAME", "someone-else", 1);
    std::string name;
    ASSERT_EQ(vq::sys::RunProgram(vq::sys::FindProgram("id"), {"-un"}, &name, 5000), 0);
    EXPECT_EQ(vq::sys::LoginName() + "\n", name);
}

TEST_F(SysDesktop, UserNameIsTheAccountsFullNameElseItsLogin)
{
    setenv("USER", "someone-else", 1);
    std::string entry;
    ASSERT_EQ(vq::sys::RunProgram(vq::sys::FindProgram("getent"), {"passwd", vq::sys::LoginName()}, &entry, 5000), 0);
    // name:password:uid:gid:GECOS:home:shell; the full name ends at a comma.
    std::size_t at = 0;
    for (int field = 0; field < 4; ++field)
        at = entry.find(':', at) + 1;
    const std::string gecos = entry.substr(at, entry.find(':', at) - at);
    const std::string full = gecos.substr(0, gecos.find(','));
    const std::string name = vq::sys::CurrentUserName();
    EXPECT_FALSE(name.empty());
    if (full.empty())
        EXPECT_EQ(name, vq::sys::LoginName());
    else if (full.find('&') == std::string::npos && full.front() != ' ' && full.back() != ' ') {
        EXPECT_EQ(name, full);
    }
}

TEST_F(SysDesktop, RunsAHelperToItsEndOrItsTimeLimit)
{
    const std::string sh = vq::sys::FindProgram("sh");
    ASSERT_FALSE(sh.empty());
    std::string output;
    EXPECT_EQ(vq::sys::RunProgram(sh, {"-c", "echo \"$0\"; exit 3", "a b"}, &output, 5000), 3);
    EXPECT_EQ(output, "a b\n");

    // Ended at its limit: the helper, left alone, would have ended with 0.
    EXPECT_EQ(vq::sys::RunProgram(sh, {"-c", "exec sleep 30"}, nullptr, 200), -1);
    EXPECT_EQ(vq::sys::RunProgram("/no/such/program", {}, nullptr, 1000), -1);
    EXPECT_EQ(vq::sys::FindProgram("no-such-program-here"), "");
}

// Whether the process is gone: no such process, or a zombie nobody reaped.
bool ProcessEnded(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(SysDesktop, TimeoutEndsTheHelpersChildrenAndKeepsItsErrorOutput)
{
    // A script that starts a child of its own, as soffice starts soffice.bin,
    // and that still holds the output pipe when the script is killed.
    const std::string sh = vq::sys::FindProgram("sh");
    ASSERT_FALSE(sh.empty());
    const vqtest::TempDir folder("vq-run");
    const std::string pidFile = folder.str() + "/child";
    std::string errors;
    const std::string script = "echo 'first line' >&2; printf 'the last line\\n\\n' >&2; sleep 60 & echo $! > '" +
                               pidFile + "'; sleep 60";
    EXPECT_EQ(vq::sys::RunProgram(sh, {"-c", script}, nullptr, 500, &errors), -1);
    EXPECT_EQ(vq::sys::LastLine(errors), "the last line");
    std::ifstream in(pidFile);
    long child = 0;
    ASSERT_TRUE(in >> child);
    // The kill reaches the group at once; the reaper may take a moment.
    for (int i = 0; i < 200 && !ProcessEnded(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessEnded(child)) << "the helper's child outlived the timeout";

    // Output and errors apart, for a helper that ends by itself.
    std::string output;
    errors.clear();
    EXPECT_EQ(vq::sys::RunProgram(sh, {"-c", "echo out; echo err >&2; exit 2"}, &output, 5000, &errors), 2);
    EXPECT_EQ(output, "out\n");
    EXPECT_EQ(errors, "err\n");
    EXPECT_EQ(vq::sys::LastLine(" \n\t\n"), "");
}

// A helper the caller gives up: asked between waits, the caller answers no
// at its third look; the helper and the child it started end at once, far
// before the time limit, and the answer says it was given up.
TEST_F(SysDesktop, AHelperGivenUpEndsWithItsChildren)
{
    const std::string sh = vq::sys::FindProgram("sh");
    ASSERT_FALSE(sh.empty());
    const vqtest::TempDir folder("vq-run");
    const std::string pidFile = folder.str() + "/child";
    int looks = 0;
    const int status = vq::sys::RunProgram(
        sh, {"-c", "sleep 60 & echo $! > '" + pidFile + "'; sleep 60"}, nullptr, 120000, nullptr, {},
        [&] { return ++looks < 3; });
    EXPECT_EQ(status, vq::sys::kRunCancelled);
    EXPECT_EQ(looks, 3) << "asked again after it answered no";
    std::ifstream in(pidFile);
    long child = 0;
    ASSERT_TRUE(in >> child);
    for (int i = 0; i < 200 && !ProcessEnded(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessEnded(child)) << "the helper's child outlived the giving up";

    // A caller that always waits changes nothing: the helper's own end.
    looks = 0;
    EXPECT_EQ(vq::sys::RunProgram(sh, {"-c", "sleep 0.3; exit 4"}, nullptr, 5000, nullptr, {},
                                  [&] { return ++looks > 0; }),
              4);
    EXPECT_GT(looks, 0);
}

}  // namespace
