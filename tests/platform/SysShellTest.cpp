// The desktop hand-over: the process's private folder, the MIME type of a
// file from its first bytes, and what opening a file reports when the
// desktop has no program for it.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysShell.h"
#include "tests/support/TempDir.h"

namespace {

std::string ShellTestWrite(vqtest::TempDir& dir, const std::string& name, const std::string& data)
{
    return dir.write(name, data).string();
}

TEST(SysShell, TempDirIsOneFolderOfThisProcessAlone)
{
    const std::string first = vq::sys::TempDir();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '/');
    EXPECT_EQ(vq::sys::TempDir(), first) << "kept for the run";
    struct stat st{};
    ASSERT_EQ(::lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(SysShell, SniffMimeJudgesTheFirstBytes)
{
    vqtest::TempDir dir("vq-mime");
    struct Case {
        const char* name;
        std::string data;
        const char* type;
    };
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 33);
    // The name's extension says nothing: only the bytes count.
    for (const Case& c : {Case{"a.txt", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", "application/pdf"},
                          Case{"b.pdf", png, "image/png"},
                          Case{"c.bin", "plain words of text\n", "text/plain"},
                          Case{"d", "", "application/x-empty"}}) {
        SCOPED_TRACE(c.name);
        std::string type;
        ASSERT_TRUE(vq::sys::SniffMime(ShellTestWrite(dir, c.name, c.data), type));
        EXPECT_EQ(type, c.type);
    }
    std::string type;
    EXPECT_FALSE(vq::sys::SniffMime(dir.str() + "/missing", type));
    EXPECT_EQ(vq::sys::GetLastError(), 2u);
}

TEST(SysShell, WritePrivateFileIsForTheUserAloneAndRefusesLinks)
{
    vqtest::TempDir dir("vq-private-file");
    const std::string path = dir.str() + "/f";
    ASSERT_TRUE(vq::sys::WritePrivateFile(path, "one"));
    ::chmod(path.c_str(), 0755);
    ASSERT_TRUE(vq::sys::WritePrivateFile(path, "two"));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "two");

    const std::string link = dir.str() + "/link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(vq::sys::WritePrivateFile(link, "three"));
}

TEST(SysShell, OpeningWithoutAnAssociationSaysSo)
{
    if (vq::sys::FindProgram("xdg-mime").empty() || vq::sys::FindProgram("xdg-open").empty())
        GTEST_SKIP() << "xdg-utils is a test dependency";
    vqtest::TempDir dir("vq-open");
    const std::string file = ShellTestWrite(dir, "words.txt", "some words\n");
    const char* names[] = {"XDG_DATA_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    std::string saved[4];
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
        setenv(names[i], dir.str().c_str(), 1);
    }
    EXPECT_EQ(vq::sys::OpenWithDefaultApp(file), vq::sys::OpenResult::NoAssociation);
    EXPECT_EQ(vq::sys::OpenWithDefaultApp(dir.str() + "/missing"), vq::sys::OpenResult::Failed);
    for (int i = 0; i < 4; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
