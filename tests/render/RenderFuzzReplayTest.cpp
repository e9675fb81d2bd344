// Every input that once troubled the renderer's fuzz target (kept in
// tests/fixtures/render-fuzz/) is drawn again: its first pages, at low
// resolution, in every view rotation, without a crash, a hang or a raise
// other than the renderer's own.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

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

// The fuzz target writes each input to a file for the core to open; the
// file goes once the input is drawn, so a run of millions of inputs leaves
// nothing in the temporary folder.
TEST(RenderFuzzTarget, LeavesNoFileBehind)
{
    const std::string driver = std::string(VQ_TEST_BIN_DIR) + "/render_fuzz_driver";
    std::vector<std::string> args{driver};
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VQ_TEST_FIXTURES) / "render-fuzz"))
        args.push_back(entry.path().string());
    args.push_back(std::string(VQ_TEST_FIXTURES) + "/render-fuzz/missing.pdf");  // an input the core refuses
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, driver.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists("/tmp/vq-fuzz-render-" + std::to_string(pid) + ".pdf"));
}

}  // namespace
