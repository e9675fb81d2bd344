// The default file system on real temporary files and folders, through the
// file and file-system services.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/as/CVqASFile.h"
#include "core/as/CVqASFileSysDefault.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/core/as/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

class FileSysDefaultTest : public vqtest::CoreFilesTest {
protected:
    std::string P(const std::string& rel) const { return (mDir.path() / rel).string(); }

    // Opens rel with mode; the returned code, and the file when it opened.
    ASErrorCode Open(const std::string& rel, ASUns16 mode, VqASFile& file)
    {
        vqtest::PathNameHolder name(PathName(P(rel)));
        file = nullptr;
        return VqASFileSysOpenFile(nullptr, name.get(), mode, &file);
    }

    vqtest::TempDir mDir{"vqfs"};
};

constexpr ASErrorCode Win(ASUns32 e) { return static_cast<ASErrorCode>(0x400D0000u | e); }

TEST_F(FileSysDefaultTest, OpenModesOnRealFiles)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;  // content, or no file
        ASUns16 mode;
        ASErrorCode open;
        std::optional<std::string> read;    // what a read from the start gives
        std::optional<std::string> write;   // written at the start
        ASErrorCode writeRaises;
        std::optional<std::string> after;   // content after close; nullopt: no file
    } cases[] = {
        {"1 reads an existing file", "hello", 1, 0, "hello", "x", Win(6), "hello"},
        {"1 on a missing file", std::nullopt, 1, Win(2), std::nullopt, std::nullopt, 0, std::nullopt},
        {"3 reads and writes an existing file", "hello", 3, 0, "hello", "XY", 0, "XYllo"},
        {"3 does not create", std::nullopt, 3, Win(2), std::nullopt, std::nullopt, 0, std::nullopt},
        {"6 empties an existing file", "hello", 6, 0, std::nullopt, "new", 0, "new"},
        {"6 creates a missing file", std::nullopt, 6, 0, std::nullopt, "made", 0, "made"},
        {"0x27 is a scratch file gone at close", std::nullopt, 0x27, 0, "", "scratch", 0, std::nullopt},
        {"sequential hint changes nothing", "abc", 9, 0, "abc", std::nullopt, 0, "abc"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rel = "f" + std::to_string(i++) + ".bin";
        if (c.before)
            mDir.write(rel, *c.before);
        VqASFile file = reinterpret_cast<VqASFile>(1);
        vqtest::PathNameHolder name(PathName(P(rel)));
        ASSERT_EQ(VqASFileSysOpenFile(nullptr, name.get(), c.mode, &file), c.open);
        if (c.open != 0) {
            // A failed open leaves the out argument as it was.
            EXPECT_EQ(file, reinterpret_cast<VqASFile>(1));
            EXPECT_FALSE(fs::exists(P(rel)));
            continue;
        }
        if (c.read) {
            char buf[32] = {};
            EXPECT_EQ(VqASFileRead(file, buf, sizeof buf), static_cast<ASInt32>(c.read->size()));
            EXPECT_EQ(std::string(buf), *c.read);
            // At the end of the file a read gives 0.
            EXPECT_EQ(VqASFileRead(file, buf, sizeof buf), 0);
        }
        if (c.write) {
            VqASFileSetPos(file, 0);
            const ASErrorCode raised = Raised([&] {
                VqASFileWrite(file, c.write->data(), static_cast<ASInt32>(c.write->size()));
            });
            EXPECT_EQ(raised, c.writeRaises);
        }
        EXPECT_EQ(VqASFileClose(file), 0);
        if (c.after) {
            EXPECT_EQ(vqtest::ReadFile(P(rel)), *c.after);
        } else {
            EXPECT_FALSE(fs::exists(P(rel)));
        }
    }
    // A missing folder in the path is reported as such, without raising.
    VqASFile file = nullptr;
    EXPECT_EQ(Open("nofolder/x.bin", 6, file), Win(3));
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Description(), "VqASFileSysDefaultOpenProc: Cannot open file.");
    EXPECT_EQ(last->Message(), "The path does not exist");
}

TEST_F(FileSysDefaultTest, PositionsAndLengths)
{
    VqASFile file = nullptr;
    ASSERT_EQ(Open("pos.bin", 7, file), 0);
    EXPECT_EQ(VqASFileWrite(file, "0123456789", 10), 10);
    EXPECT_EQ(VqASFileGetPos(file), 10);
    VqASFileSetPos(file, 4);
    // The length leaves the position alone.
    EXPECT_EQ(VqASFileGetEOF(file), 10);
    EXPECT_EQ(VqASFileGetPos(file), 4);
    // Setting the end truncates or extends and moves there.
    EXPECT_EQ(VqASFileSetEOF(file, 6), 0);
    EXPECT_EQ(VqASFileGetPos(file), 6);
    EXPECT_EQ(VqASFileGetEOF(file), 6);
    EXPECT_EQ(VqASFileSetEOF(file, 12), 0);
    EXPECT_EQ(VqASFileGetEOF(file), 12);
    EXPECT_EQ(VqASFileFlush(file), 0);
    // A negative position is the platform's to refuse, and it raises.
    EXPECT_EQ(Raised([&] { VqASFileSetPos(file, -5); }), Win(131));
    VqASMDFile handle = nullptr;
    VqASFileSys owner = reinterpret_cast<VqASFileSys>(1);
    EXPECT_TRUE(VqASFileGetMDFile(file, &handle, &owner));
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(owner, nullptr);  // as given at open
    EXPECT_EQ(VqASFileGetFileSys(file), VqASFileSysGetDefault());
    EXPECT_EQ(VqASFileClose(file), 0);
    EXPECT_EQ(vqtest::ReadFile(P("pos.bin")), std::string("012345\0\0\0\0\0\0", 12));

    // Services refuse a null file and an address that is no file.
    EXPECT_EQ(Raised([] { VqASFileGetPos(nullptr); }), 0x40000003);
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "VqASFileGetPos: file is NULL.");
    EXPECT_EQ(Raised([&] { VqASFileGetPos(file); }), 0x40000003);
}

TEST_F(FileSysDefaultTest, ReopenSwitchesModesAndFallsBackWhenTheNewOneFails)
{
    mDir.write("doc.pdf", "%PDF");
    VqASFile file = nullptr;
    ASSERT_EQ(Open("doc.pdf", 1, file), 0);
    EXPECT_EQ(Raised([&] { VqASFileWrite(file, "x", 1); }), Win(6));
    EXPECT_EQ(VqASFileReopen(file, 3), 0);
    EXPECT_EQ(file->GetOpenMode(), 3);
    VqASFileSetPos(file, 4);
    EXPECT_EQ(VqASFileWrite(file, "-1.4", 4), 4);
    EXPECT_EQ(VqASFileReopen(file, 1), 0);
    char buf[16] = {};
    EXPECT_EQ(VqASFileRead(file, buf, sizeof buf), 8);
    EXPECT_EQ(std::string(buf), "%PDF-1.4");
    EXPECT_EQ(VqASFileClose(file), 0);

    // A read-only file: reopening it for writing fails with the platform's
    // code, and the file stays open, readable, under its old mode. Root may
    // write anything, so as root the check runs in a child that gives it up.
    mDir.write("ro.pdf", "%PDF");
    fs::permissions(P("ro.pdf"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(mDir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    auto reopenReadOnly = [&]() -> int {
        VqASFile ro = nullptr;
        if (Open("ro.pdf", 1, ro) != 0)
            return 1;
        if (VqASFileReopen(ro, 3) != Win(5))
            return 2;
        if (ro->GetOpenMode() != 1 || !ro->HasHandle())
            return 3;
        char head[8] = {};
        if (VqASFileRead(ro, head, 4) != 4 || std::string(head) != "%PDF")
            return 4;
        return VqASFileClose(ro) == 0 ? 0 : 5;
    };
    EXPECT_EQ(vqtest::RunWithoutPrivileges(reopenReadOnly), 0);

    // A file made from a handle has no path and cannot be reopened.
    ASSERT_EQ(Open("doc.pdf", 1, file), 0);
    VqASMDFile handle = nullptr;
    ASSERT_TRUE(VqASFileGetMDFile(file, &handle, nullptr));
    VqASFile wrapped = nullptr;
    EXPECT_TRUE(VqASFileFromMDFile(handle, nullptr, &wrapped));
    EXPECT_EQ(Raised([&] { VqASFileReopen(wrapped, 1); }), 0x40000003);
    EXPECT_EQ(VqASFileAcquirePathName(wrapped), nullptr);
    EXPECT_EQ(Raised([] { VqASFileFromMDFile(nullptr, nullptr, nullptr); }), 0x40000003);
    EXPECT_EQ(Raised([] { VqASFileFromMDFile(kVqASMDFileInvalid, nullptr, nullptr); }), 0x40000003);
    EXPECT_EQ(VqASFileClose(file), 0);
    // Its handle went with the first file: closing the wrapper is refused, not a crash.
    EXPECT_EQ(Raised([&] { VqASFileClose(wrapped); }), 0x40000003);
    delete wrapped;
}

TEST_F(FileSysDefaultTest, TemporaryPathNamesNameNewEmptyFiles)
{
    VqASPathName temp = VqASFileSysGetTempPathName(nullptr, nullptr);
    ASSERT_NE(temp, nullptr);
    const std::string path = Text(temp);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    char name[64];
    EXPECT_EQ(VqASFileSysGetNameFromPath(nullptr, temp, name, sizeof name), 0);
    EXPECT_EQ(std::string(name).rfind("Vlt", 0), 0u);
    // A scratch file on it is gone once closed.
    VqASFile file = nullptr;
    ASSERT_EQ(VqASFileSysOpenFile(nullptr, temp, 0x27, &file), 0);
    EXPECT_EQ(VqASFileWrite(file, "scratch", 7), 7);
    EXPECT_EQ(VqASFileClose(file), 0);
    EXPECT_FALSE(fs::exists(path));
    VqASFileSysReleasePath(nullptr, temp);

    vqtest::PathNameHolder sibling(PathName(P("x")));
    EXPECT_EQ(Raised([&] { VqASFileSysGetTempPathName(nullptr, sibling.get()); }), 0x40000009);
}

TEST_F(FileSysDefaultTest, FoldersAndItemProperties)
{
    // Every missing level is created, and the last component keeps its
    // extension: "5.0" is a folder named 5.0.
    fs::create_directory(P("a"));
    vqtest::PathNameHolder deep(PathName(P("a/b/5.0")));
    EXPECT_EQ(VqASFileSysCreateFolder(nullptr, deep.get()), 0);
    EXPECT_TRUE(fs::is_directory(P("a/b/5.0")));
    EXPECT_FALSE(fs::exists(P("a/b/5")));
    EXPECT_EQ(Text(deep.get()), P("a/b/5.0/"));
    EXPECT_EQ(VqASFileSysCreateFolder(nullptr, deep.get()), 0);  // already there

    mDir.write("a/b/5.0/f.txt", "12345");
    vqtest::PathNameHolder folder(PathName(P("a/b/5.0")));
    EXPECT_EQ(VqASFileSysDefaultRemoveFolderProc(folder.get()), Win(145));

    VqASFileSysItemPropsRec props{};
    props.size = sizeof props;
    vqtest::PathNameHolder file(PathName(P("a/b/5.0/f.txt")));
    EXPECT_EQ(VqASFileSysGetItemProps(nullptr, file.get(), &props), 0);
    EXPECT_EQ(props.isThere, 1);
    EXPECT_EQ(props.isFolder, 0);
    EXPECT_EQ(props.fileSize, 5u);
    EXPECT_EQ(props.fileSizeHigh, 0u);
    EXPECT_EQ(props.folderSize, -1);
    EXPECT_EQ(props.modDateKnown, 1);
    EXPECT_GE(props.modDate.year, 2020);
    EXPECT_GE(props.modDate.month, 1);
    EXPECT_LE(props.modDate.dayOfWeek, 6);
    EXPECT_EQ(VqASFileSysGetItemProps(nullptr, folder.get(), &props), 0);
    EXPECT_EQ(props.isFolder, 1);

    const auto reportsBefore = CVqLibError::EntryCount();
    vqtest::PathNameHolder missing(PathName(P("a/missing.txt")));
    EXPECT_EQ(VqASFileSysGetItemProps(nullptr, missing.get(), &props), 0);
    EXPECT_EQ(props.isThere, 0);
    EXPECT_EQ(CVqLibError::EntryCount(), reportsBefore);
    props.size = sizeof props + 1;
    EXPECT_EQ(Raised([&] { VqASFileSysGetItemProps(nullptr, missing.get(), &props); }), 0x40000003);

    EXPECT_EQ(VqASFileSysRemoveFile(nullptr, file.get()), 0);
    EXPECT_FALSE(fs::exists(P("a/b/5.0/f.txt")));
    EXPECT_EQ(VqASFileSysRemoveFile(nullptr, file.get()), Win(2));
    EXPECT_EQ(VqASFileSysDefaultRemoveFolderProc(folder.get()), 0);
    EXPECT_FALSE(fs::exists(P("a/b/5.0")));
}

TEST_F(FileSysDefaultTest, PathNamesAndTheirForms)
{
    // Device-independent paths and platform paths, both ways.
    struct {
        const char* name;
        const char* platform;
        const char* di;
        bool bothWays;
    } forms[] = {
        {"absolute", "/docs/a.pdf", "/docs/a.pdf", true},
        {"relative", "docs/a.pdf", "docs/a.pdf", true},
        {"bare name", "a.pdf", "a.pdf", true},
        {"root", "/", "/", true},
        {"folder", "/docs/sub/", "/docs/sub/", true},
        {"name without extension", "/docs/README", "/docs/README", true},
        {"dots in names", "../up/v1.2.tar.gz", "../up/v1.2.tar.gz", true},
        {"non-ASCII name", "/tmp/\xC3\xA9t\xC3\xA9 x.pdf", "/tmp/\xC3\xA9t\xC3\xA9 x.pdf", true},
        {"backslashes become slashes", "docs\\sub\\a.pdf", "docs/sub/a.pdf", false},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        vqtest::PathNameHolder path(PathName(f.platform));
        char* di = VqASFileSysDIPathFromPath(nullptr, path.get(), nullptr);
        ASSERT_NE(di, nullptr);
        EXPECT_STREQ(di, f.di);
        VqASMemFree(di);
        if (f.bothWays) {
            vqtest::PathNameHolder back(VqASFileSysPathFromDIPath(nullptr, f.di, nullptr));
            EXPECT_EQ(Text(back.get()), f.platform);
        }
        VqASPlatformPath platform = nullptr;
        EXPECT_EQ(VqASFileSysDefaultAcquirePlatformPathProc(path.get(), Cstring(), &platform), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(platform), f.platform);
        VqASFileSysDefaultReleasePlatformPathProc(platform);
    }

    // The UTF-16 form names the same path.
    vqtest::PathNameHolder wide(VqASFileSysCreatePathName(nullptr, Wstring(), u"/tmp/\u00e9t\u00e9 x.pdf", nullptr));
    EXPECT_EQ(Text(wide.get()), "/tmp/\xC3\xA9t\xC3\xA9 x.pdf");

    // Parents end with a separator; the root has none.
    struct {
        const char* path;
        const char* parent;
    } parents[] = {{"/a/b.txt", "/a/"}, {"/a/b/", "/a/"}, {"/a", "/"}, {"/", nullptr}};
    for (const auto& p : parents) {
        SCOPED_TRACE(p.path);
        vqtest::PathNameHolder path(PathName(p.path));
        vqtest::PathNameHolder parent(VqASFileSysDefaultGetParentProc(path.get()));
        if (!p.parent) {
            EXPECT_EQ(parent.get(), nullptr);
        } else {
            EXPECT_EQ(Text(parent.get()), p.parent);
        }
    }

    // Names, cut to the caller's buffer without writing past it.
    vqtest::PathNameHolder report(PathName("/a/report.pdf/"));
    char name[16];
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(VqASFileSysGetNameFromPath(nullptr, report.get(), name, 4), 0);
    EXPECT_STREQ(name, "rep");
    EXPECT_EQ(name[4], '#');
    EXPECT_EQ(VqASFileSysGetNameFromPath(nullptr, report.get(), name, sizeof name), 0);
    EXPECT_STREQ(name, "report.pdf");

    // Equal paths after "." and ".." are resolved.
    vqtest::PathNameHolder dotted(PathName("/a/./x/../report.pdf"));
    vqtest::PathNameHolder plain(PathName("/a/report.pdf"));
    EXPECT_TRUE(VqASFileSysDefaultEqualPath(dotted.get(), plain.get()));
    vqtest::PathNameHolder elsewhere(PathName("/b/report.pdf"));
    EXPECT_FALSE(VqASFileSysDefaultEqualPath(plain.get(), elsewhere.get()));

    // Refusals: an unknown path type, a missing text, a wrong platform type.
    const ASAtom other = VqAtom(VqPredefinedAtom::Type);
    EXPECT_EQ(Raised([&] { VqASFileSysCreatePathName(nullptr, other, "/a", nullptr); }), 0x40000003);
    EXPECT_EQ(Raised([&] { VqASFileSysCreatePathName(nullptr, Cstring(), nullptr, nullptr); }), 0x40000003);
    VqASPlatformPath platform = nullptr;
    EXPECT_EQ(Raised([&] { VqASFileSysDefaultAcquirePlatformPathProc(plain.get(), Wstring(), &platform); }),
              0x40000003);
    EXPECT_EQ(Raised([&] { VqASFileSysDIPathFromPath(nullptr, nullptr, nullptr); }), 0x40000003);

    // A path over the platform's limit gives an empty path name, which then
    // fails to open with the platform's code instead of a cut path.
    const std::string tooLong = "/" + std::string(5000, 'x');
    vqtest::PathNameHolder empty(PathName(tooLong));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_TRUE(VqASFileSysDefaultSpec(empty.get())->Path().empty());
    VqASFile file = nullptr;
    const ASErrorCode err = VqASFileSysOpenFile(nullptr, empty.get(), 1, &file);
    EXPECT_EQ(static_cast<ASUns32>(err) & 0xFFFF0000u, 0x400D0000u);
    EXPECT_EQ(file, nullptr);
}

}  // namespace
