// Listing a folder one entry at a time: every entry the platform reports,
// "." and ".." included, as the folder's path joined with the entry's name.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFolderEnumerator.h"
#include "platform/sys/VqSysText.h"
#include "tests/support/TempDir.h"

namespace {

std::string Utf8(const CBPFileSpec& spec)
{
    std::string out;
    vq::sys::Utf16ToUtf8(spec.Path(), out);
    return out;
}

TEST(CBPFolderEnumeratorTest, ListsEveryEntryThenStops)
{
    vqtest::TempDir dir("vqenum");
    dir.write("a.txt", "a");
    dir.write("sub/b.txt", "b");
    dir.write(".hidden", "h");

    CBPFolderEnumerator folders;
    EXPECT_FALSE(folders.IsOpen());
    CBPFileSpec folder(dir.str().c_str());
    ASSERT_TRUE(folders.Open(folder));
    EXPECT_TRUE(folders.IsOpen());

    // A second listing is refused and the running one goes on.
    CBPFileSpec elsewhere((dir.str() + "/sub").c_str());
    EXPECT_FALSE(folders.Open(elsewhere));

    std::set<std::string> seen;
    CBPFileSpec entry;
    while (folders.Next(entry))
        seen.insert(Utf8(entry));
    const std::string base = dir.str() + "/";
    EXPECT_EQ(seen, (std::set<std::string>{base + ".", base + "..", base + ".hidden", base + "a.txt", base + "sub"}));
    EXPECT_FALSE(folders.Next(entry));
    EXPECT_TRUE(folders.Close());
    EXPECT_FALSE(folders.IsOpen());
    EXPECT_FALSE(folders.Close());
    EXPECT_FALSE(folders.Next(entry));

    // A folder given with its trailing separator lists the same way.
    CBPFileSpec withSlash((dir.str() + "/sub/").c_str());
    ASSERT_TRUE(folders.Open(withSlash));
    seen.clear();
    while (folders.Next(entry))
        seen.insert(Utf8(entry));
    EXPECT_EQ(seen, (std::set<std::string>{base + "sub/.", base + "sub/..", base + "sub/b.txt"}));

    // A missing folder: false, and the enumerator stays closed.
    CBPFolderEnumerator missing;
    CBPFileSpec nowhere((dir.str() + "/nowhere").c_str());
    EXPECT_FALSE(missing.Open(nowhere));
    EXPECT_FALSE(missing.IsOpen());
}

}  // namespace
