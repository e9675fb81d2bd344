// Every input that once troubled the renderer's fuzz target (kept in
// tests/fixtures/render-fuzz/) is drawn again: its first pages, at low
// resolution, in every view rotation, without a crash, a hang or a raise
// other than the renderer's own.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "tests/render/RenderCompare.h"
#include "tests/support/Bounded.h"

namespace {

using namespace vqtest;

using RenderFuzzReplay = RenderTest;

TEST_F(RenderFuzzReplay, KeptInputsDrawWithinBounds)
{
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_FIXTURES) / "render-fuzz";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        PDDoc doc = OpenFile(entry.path().string());
        if (!doc)
            continue;
        const long long cpu0 = vqtest::ThreadCpuMilliseconds();
        const int pages = std::min(2, vq::hft::VqPDDocGetNumPages(doc));
        for (int i = 0; i < pages; ++i)
            for (int turns = 0; turns < 4; ++turns) {
                try {
                    RenderOurs(doc, i, 18, turns);
                } catch (const CVqException&) {
                    // A page that cannot be drawn at all raises; that is allowed.
                }
            }
        // Processor time, as a measure of the work: a drawing that runs away
        // takes many times the figure of a quiet machine (10 s for the
        // heaviest file, under a second for most).
        EXPECT_LT(vqtest::ThreadCpuMilliseconds() - cpu0, 50000);
        vq::hft::VqPDDocClose(doc);
    }
    EXPECT_GT(files, 0);
}

// Each fuzz target keeps its input and the core's settings in one folder of
// its own in the temporary folder and removes it as it ends, with the
// folders of targets that were stopped before they could (libFuzzer ends a
// child with _Exit, or it is killed); a folder of a process that still runs
// stays.
TEST(FuzzTargets, LeaveNoFileBehind)
{
    const std::filesystem::path fixtures(VQ_TEST_FIXTURES);
    const std::filesystem::path pdf = fixtures / "render-fuzz" / "form-chain.pdf";
    struct Case {
        const char* driver;
        std::vector<std::filesystem::path> inputs;
    } cases[] = {
        {"render_fuzz_driver", {pdf, fixtures / "render-fuzz" / "missing.pdf"}},  // the second one the core refuses
        {"reader_fuzz_driver", {pdf}},
        {"content_fuzz_driver", {pdf}},
    };
    TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // A folder of a target that has ended: a child that ran and was waited for.
        pid_t gone = 0;
        char* trueArgv[] = {const_cast<char*>("/bin/true"), nullptr};
        ASSERT_EQ(posix_spawn(&gone, "/bin/true", nullptr, nullptr, trueArgv, environ), 0);
        ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
        const auto stale = temp.path() / ("vq-fuzz-" + std::to_string(gone));
        std::filesystem::create_directories(stale / "sub");
        std::ofstream(stale / "input.pdf") << "left behind";
        const auto running = temp.path() / ("vq-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(running);

        std::vector<std::string> args{std::string(VQ_TEST_BIN_DIR) + "/" + c.driver};
        for (const auto& input : c.inputs)
            args.push_back(input.string());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env{"TMPDIR=" + temp.str()};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 7) != "TMPDIR=")
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            if (entry.path() != running)
                left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
        EXPECT_TRUE(std::filesystem::exists(running));
        std::filesystem::remove_all(running);
    }
}

}  // namespace
