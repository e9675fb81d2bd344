// The user's private temporary folder: made for the user alone, and refused
// when the name is taken by something another user could reach.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a folder of the test's own, so the real temporary folder is not touched, and
// restores it afterwards. The expected name ends in the user's number: for user 1000 it is
// Viewer-1000.
class PrivateTempFolder : public testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        saved = tmp ? tmp : "";
        setenv("TMPDIR", dir.str().c_str(), 1);
        expected = (dir.path() / ("Viewer-" + std::to_string(::getuid()))).string();
    }
    void TearDown() override { saved.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", saved.c_str(), 1); }

    vqtest::TempDir dir{"vqtest-private"};
    std::string saved;
    std::string expected;
};

TEST_F(PrivateTempFolder, IsMadeForTheUserAlone)
{
    std::string folder;
    ASSERT_TRUE(vq::sys::PrivateTempFolder("Viewer", folder));
    EXPECT_EQ(folder, expected + "/");
    // Compares all permission bits at once: the owner has everything, and group and others have
    // nothing.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // Found again as it is.
    std::string again;
    EXPECT_TRUE(vq::sys::PrivateTempFolder("Viewer", again));
    EXPECT_EQ(again, folder);
}

TEST_F(PrivateTempFolder, RefusesANameOthersCouldReach)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture; the path to occupy and the
        // folder around it come as arguments.
        void (*make)(const std::string& path, const fs::path& dir);
    };
    const Case cases[] = {
        {"a folder open to others",
         [](const std::string& p, const fs::path&) {
             // The mode is set by chmod in a second step because the process's umask affects the
             // one a new folder gets.
             fs::create_directory(p);
             ::chmod(p.c_str(), 0755);
         }},
        {"a link to a folder",
         [](const std::string& p, const fs::path& d) {
             fs::create_directory(d / "elsewhere");
             ::chmod((d / "elsewhere").c_str(), 0700);
             // The link's target is a private folder of the user's own, so the link itself is the
             // only reason left to refuse it.
             fs::create_directory_symlink(d / "elsewhere", p);
         }},
        {"a file", [](const std::string& p, const fs::path&) { std::ofstream(p) << "x"; }},
        // The user's own, closed to others: only its kind refuses it.
        {"a file of the user's alone",
         [](const std::string& p, const fs::path&) {
             std::ofstream(p) << "x";
             ::chmod(p.c_str(), 0600);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Clears what the last case put there. For a link this removes the link and not its
        // target.
        fs::remove_all(expected, ec);
        c.make(expected, dir.path());
        std::string folder;
        EXPECT_FALSE(vq::sys::PrivateTempFolder("Viewer", folder));
        EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrAccessDenied);
        EXPECT_TRUE(folder.empty());
    }
    std::string folder;
    // The name must be a single path component.
    EXPECT_FALSE(vq::sys::PrivateTempFolder("a/b", folder));
}

}  // namespace
