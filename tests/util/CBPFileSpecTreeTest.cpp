// File specifiers on a real temporary tree: tests and attributes, creating
// with parents, copying, moving and deleting files and folder trees, unique
// and temporary names.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "platform/sys/VqSysError.h"
#include "tests/support/TempDir.h"
#include "tests/util/UtilTestSupport.h"

namespace {

namespace fs = std::filesystem;
using utiltest::N;
using utiltest::U;

// The number serves as both user and group id.
constexpr uid_t kNobody = 65534;

class FileSpecTree : public utiltest::ErrorsCleared {
protected:
    vqtest::TempDir dir_{"vq-filespec"};

    // The specifier of a path under the temporary folder.
    CBPFileSpec At(const std::string& rel) const { return CBPFileSpec(U(dir_.str() + "/" + rel).c_str()); }
    // The same place as a standard library path, so that results are checked without going through
    // the class under test.
    fs::path P(const std::string& rel) const { return dir_.path() / rel; }

    // Runs body in a child process as uid and gid 65534, which may change
    // only what the test opened to everyone; the child's exit status (0 when
    // every check held) is returned.
    int RunAsNobody(const std::function<int()>& body)
    {
        // This is mode 0755: the other user may list and pass through the temporary folder but
        // cannot add or remove entries directly in it.
        fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        const pid_t pid = fork();
        if (pid == 0) {
            // The order matters: groups and group id have to change while the process is still
            // root, because after setuid it no longer has the right to do so. Status 100 keeps a
            // failed switch apart from the small numbers the bodies return.
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(100);
            // _exit ends the child at once, without running destructors, exit handlers or the rest
            // of the test program, which belong to the parent.
            _exit(body());
        }
        int status = 0;
        // -1 means that the child could not be started or awaited, -2 that it did not exit
        // normally, for example because a signal ended it. Neither can be mistaken for an exit
        // status.
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    // The mode is set explicitly because the umask would normally have removed write access for
    // others when the entry was created.
    static void OpenToEveryone(const fs::path& p) { fs::permissions(p, fs::perms::all); }
};

// Searches the whole list, since a recursive operation stores several entries and their order
// depends on the order in which the folder is read. In these tests kind 1 goes with the entry that
// failed and kind 2 with the warning of a folder level.
bool HasEntry(ASUns32 id, ASUns32 kind, ASUns32 code)
{
    for (ASInt32 i = 0; i < gBPErrors.GetCount(); ++i) {
        const CBPErrorData* e = gBPErrors.GetAt(i);
        if (e->mMessageId == id && e->mKind == kind && e->mSystemError == code)
            return true;
    }
    return false;
}

TEST_F(FileSpecTree, FileOrFolderByWhatExistsOrByTheLookOfTheName)
{
    dir_.write("noext", "x");
    fs::create_directories(P("folder.pdf"));
    // What exists decides first, whatever the name looks like; the look counts only when nothing
    // is there. A missing name without extension answers yes to both questions, so IsFile and
    // IsFolder do not exclude each other.
    struct Case {
        const char* name;
        std::string rel;
        bool exists, isFile, isFolder;
    } cases[] = {
        {"existing file without extension", "noext", true, true, false},
        {"existing folder with extension", "folder.pdf", true, false, true},
        {"missing name without extension is both", "missing/b", false, true, true},
        {"missing name with extension is a file", "missing/b.pdf", false, true, false},
        {"missing path ending with a separator is a folder", "missing/b/", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CBPFileSpec spec = At(c.rel);
        EXPECT_EQ(spec.Exists(), c.exists);
        EXPECT_EQ(spec.IsFile(), c.isFile);
        EXPECT_EQ(spec.IsFolder(), c.isFolder);
    }
    // Asking about a missing path is not an error, so none of the rows may store one.
    EXPECT_EQ(gBPErrors.GetCount(), 0);
}

TEST_F(FileSpecTree, GetFileTypeCases)
{
    struct Case {
        const char* name;
        std::string rel;
        bool makeFile;
        ASInt32 code;
    } cases[] = {
        {"PDF in mixed case", "report.Pdf", true, 2},
        {"long TIFF extension", "a.tiff", true, 3},
        {"short TIFF in upper case", "b.TIF", true, 3},
        {"BMP", "c.bmp", true, 4},
        {"JPEG long form", "d.jpeg", true, 5},
        {"TrueType is recognised", "e.ttf", true, 6},
        {"GIF", "f.gif", true, 7},
        {"PNG", "g.png", true, 8},
        {"profile", "h.vqp", true, 9},
        {"other extension", "i.txt", true, 0},
        {"file without extension", "plain", true, 0},
        {"existing folder", "sub.pdf", false, 1},
        {"missing path without extension looks like a folder", "missing/x", false, 1},
    };
    fs::create_directories(P("sub.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.makeFile)
            dir_.write(c.rel, "");
        // The code starts at -1 because 0 is a real answer, the one for a file of another type; an
        // output that was never written would otherwise pass.
        ASInt32 code = -1;
        EXPECT_TRUE(At(c.rel).GetFileType(code));
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(FileSpecTree, CreateWithParentsMakesEveryMissingFolder)
{
    const CBPFileSpec file = At("a/b/c.d/f.txt");
    // The argument 1 asks for missing parents. "c.d" becomes a folder in spite of its dot because
    // it is not the last component.
    EXPECT_TRUE(file.Create(1));
    EXPECT_TRUE(fs::is_directory(P("a/b/c.d")));
    EXPECT_TRUE(fs::is_regular_file(P("a/b/c.d/f.txt")));
    EXPECT_EQ(fs::file_size(P("a/b/c.d/f.txt")), 0u);
    EXPECT_EQ(gBPErrors.GetCount(), 0);

    // An existing path is left as it is.
    dir_.write("a/keep.txt", "content");
    // Create succeeds on a file that is already there and must not truncate it.
    EXPECT_TRUE(At("a/keep.txt").Create(1));
    EXPECT_EQ(vqtest::ReadFile(P("a/keep.txt")), "content");

    // A path ending with a separator is a folder.
    EXPECT_TRUE(At("x/y.z/").Create(1));
    EXPECT_TRUE(fs::is_directory(P("x/y.z")));

    // Without parents the missing folder is reported.
    EXPECT_FALSE(At("m/n/g.txt").Create(0));
    ExpectLast(18041, vq::sys::kErrPathNotFound);
    EXPECT_EQ(gBPErrors.GetLast()->mText, "Cannot create \"" + dir_.str() + "/m/n/g.txt\".");
    // Not even the first missing level may be left behind when parents were not asked for.
    EXPECT_FALSE(fs::exists(P("m")));

    // A file in the place of a parent folder stops the creation.
    gBPErrors.Clear();
    dir_.write("blocker.txt", "");
    EXPECT_FALSE(At("blocker.txt/sub/x.txt").Create(1));
    // The entry is looked up anywhere in the list, not only as the last one: the test does not fix
    // which step of the creation reports last.
    EXPECT_NE(FindEntry(18041), nullptr);
    EXPECT_TRUE(fs::is_regular_file(P("blocker.txt")));
}

TEST_F(FileSpecTree, RecursiveDeleteMeetsAnEntryItCannotDelete)
{
    // Only root can switch to another user, and root itself would not be stopped by the
    // permissions that these trees rely on.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Removing an entry needs write access to the folder that holds it, not to the entry. Opening
    // the top and open/ therefore lets the other user delete a.txt, z.txt and inner.txt, whoever
    // owns them.
    auto makeTree = [&](const std::string& root) {
        dir_.write(root + "/a.txt", "a");
        dir_.write(root + "/z.txt", "z");
        dir_.write(root + "/locked/keep.txt", "k");
        dir_.write(root + "/open/inner.txt", "i");
        OpenToEveryone(P(root));
        OpenToEveryone(P(root + "/open"));
        // locked/ stays root's 0755: its file cannot be removed by others.
    };
    makeTree("goon");
    makeTree("stop");
    const std::string goon = dir_.str() + "/goon/";
    const std::string stop = dir_.str() + "/stop/";

    // The checks on gBPErrors run inside the child, because the entries stored there are in its
    // own copy of the memory and vanish with it. Each failed check returns its own number, which
    // the parent sees as the status.
    const int status = RunAsNobody([&] {
        gBPErrors.Clear();
        const CBPFileSpec tree(U(goon).c_str());
        // The first argument asks for recursion, the second for going on after a failure. Delete
        // still returns false when it went on but something stayed.
        if (tree.Delete(1, 1))
            return 1;
        if (!HasEntry(18045, 1, vq::sys::kErrAccessDenied))
            return 2;  // the file that could not go
        if (!HasEntry(18046, 2, 0))
            return 3;  // the warning of each level that lost an entry
        if (!HasEntry(18045, 1, vq::sys::kErrDirNotEmpty))
            return 4;  // the folders that could not go
        gBPErrors.Clear();
        const CBPFileSpec stopping(U(stop).c_str());
        if (stopping.Delete(1, 0))
            return 5;
        if (!HasEntry(18046, 2, 0))
            return 6;
        return 0;
    });
    // The files are shared with the child, unlike the error list, so what it left on disk can be
    // checked from here.
    ASSERT_EQ(status, 0);
    // Going on: everything deletable went, the locked entry stayed.
    EXPECT_FALSE(fs::exists(P("goon/a.txt")));
    EXPECT_FALSE(fs::exists(P("goon/z.txt")));
    EXPECT_FALSE(fs::exists(P("goon/open")));
    EXPECT_TRUE(fs::exists(P("goon/locked/keep.txt")));
    // Stopping: the locked entry stayed, and so did what came after it.
    EXPECT_TRUE(fs::exists(P("stop/locked/keep.txt")));
    // Which of the other entries survived depends on the order in which the folder was read, so
    // only the locked file and the top folder are certain.
    EXPECT_TRUE(fs::exists(P("stop")));
}

TEST_F(FileSpecTree, CopyGoesOnPastAnEntryItCannotRead)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    dir_.write("src/ok1.txt", "one");
    dir_.write("src/secret.txt", "no");
    dir_.write("src/sub/ok2.txt", "two");
    // With no permission bits at all the file can still be read by root, so the copy has to run as
    // the other user to fail.
    fs::permissions(P("src/secret.txt"), fs::perms::none);
    fs::create_directories(P("dest"));
    // The other user must be able to create the folder src inside dest.
    OpenToEveryone(P("dest"));
    const std::string src = dir_.str() + "/src";
    const std::string dest = dir_.str() + "/dest/";

    const int status = RunAsNobody([&] {
        gBPErrors.Clear();
        // The flags are overwrite, recursion and going on after a failure, in this order. One
        // unreadable file makes the whole result false although the rest is copied.
        if (CBPFileSpec(U(src).c_str()).Copy(CBPFileSpec(U(dest).c_str()), 0, 1, 1))
            return 1;
        if (!HasEntry(18042, 1, vq::sys::kErrAccessDenied))
            return 2;
        if (!HasEntry(18043, 2, 0))
            return 3;
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(vqtest::ReadFile(P("dest/src/ok1.txt")), "one");
    EXPECT_EQ(vqtest::ReadFile(P("dest/src/sub/ok2.txt")), "two");
    // The failed copy must not leave an empty or partial file under the target name.
    EXPECT_FALSE(fs::exists(P("dest/src/secret.txt")));
}

TEST_F(FileSpecTree, DeleteWithoutRecursionRemovesOnlyAnEmptyFolder)
{
    dir_.write("full/f.txt", "x");
    fs::create_directories(P("empty"));
    // A folder with content is refused and its content stays when recursion is off.
    EXPECT_FALSE(At("full/").Delete(0, 0));
    ExpectLast(18045, vq::sys::kErrDirNotEmpty);
    EXPECT_TRUE(fs::exists(P("full/f.txt")));
    EXPECT_TRUE(At("empty").Delete(0, 0));
    EXPECT_FALSE(fs::exists(P("empty")));

    gBPErrors.Clear();
    // A path that is not there is a failure even with both flags on, not a delete that has nothing
    // to do.
    EXPECT_FALSE(At("gone.txt").Delete(1, 1));
    ExpectLast(18045, vq::sys::kErrFileNotFound);
    EXPECT_EQ(gBPErrors.GetLast()->mText, "Cannot delete \"" + dir_.str() + "/gone.txt\".");

    gBPErrors.Clear();
    EXPECT_TRUE(At("full").Delete(1, 0));
    EXPECT_FALSE(fs::exists(P("full")));
    EXPECT_EQ(gBPErrors.GetCount(), 0);
}

TEST_F(FileSpecTree, DeleteRemovesSymbolicLinksWithoutFollowingThem)
{
    dir_.write("outside/precious.txt", "keep me");
    dir_.write("tree/own.txt", "x");
    // One link lies inside the tree and one is itself the path to delete, because the two are met
    // at different points of the deletion.
    fs::create_directory_symlink(P("outside"), P("tree/link"));
    fs::create_directory_symlink(P("outside"), P("toplink"));

    EXPECT_TRUE(At("tree/").Delete(1, 0));
    EXPECT_FALSE(fs::exists(P("tree")));
    // With a trailing separator the system would resolve the link to the folder it points to, so
    // the separator must not reach the call that examines or removes it.
    EXPECT_TRUE(At("toplink/").Delete(1, 0));
    // is_symlink looks at the link itself, whereas exists would follow it and could not tell a
    // removed link from one whose target is gone.
    EXPECT_FALSE(fs::is_symlink(P("toplink")));
    EXPECT_EQ(vqtest::ReadFile(P("outside/precious.txt")), "keep me");
}

TEST_F(FileSpecTree, CopyOfAFolderTree)
{
    dir_.write("src/a.txt", "alpha");
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    dir_.write("src/sub/b.bin", std::string("\0\1\2", 3));
    dir_.write("src/sub/deeper/c.txt", "gamma");
    // A folder without entries has to be copied as well, not only the folders that some file
    // needs.
    fs::create_directories(P("src/empty"));
    fs::create_directories(P("dest"));

    // The destination exists as a folder, so the source's own name is appended and the tree
    // arrives as dest/src.
    EXPECT_TRUE(At("src").Copy(At("dest"), 0, 1, 0));
    EXPECT_EQ(gBPErrors.GetCount(), 0);
    EXPECT_EQ(vqtest::ReadFile(P("dest/src/a.txt")), "alpha");
    EXPECT_EQ(vqtest::ReadFile(P("dest/src/sub/b.bin")), std::string("\0\1\2", 3));
    EXPECT_EQ(vqtest::ReadFile(P("dest/src/sub/deeper/c.txt")), "gamma");
    EXPECT_TRUE(fs::is_directory(P("dest/src/empty")));

    // Again without overwrite: every file is in the way, the folders are not.
    EXPECT_FALSE(At("src/").Copy(At("dest/"), 0, 1, 1));
    EXPECT_TRUE(HasEntry(18042, 1, vq::sys::kErrFileExists));
    EXPECT_TRUE(HasEntry(18043, 2, 0));
    gBPErrors.Clear();
    dir_.write("src/a.txt", "alpha 2");
    EXPECT_TRUE(At("src/").Copy(At("dest/"), 1, 1, 0));
    EXPECT_EQ(vqtest::ReadFile(P("dest/src/a.txt")), "alpha 2");

    // Without recursion only the folder itself is made.
    fs::create_directories(P("flat"));
    // With recursion off the call succeeds and leaves the content out without a warning.
    EXPECT_TRUE(At("src").Copy(At("flat"), 0, 0, 0));
    EXPECT_TRUE(fs::is_directory(P("flat/src")));
    EXPECT_TRUE(fs::is_empty(P("flat/src")));
}

TEST_F(FileSpecTree, CopyOfAFolderIntoItsOwnTreeIsRefused)
{
    dir_.write("src/inner/f.txt", "x");
    // The target would be src/inner/src, inside the tree being read, and the copy would keep
    // meeting its own output. It is refused before anything is created, and with 0 as system
    // error, since no system call failed.
    EXPECT_FALSE(At("src").Copy(At("src/inner"), 0, 1, 1));
    ExpectLast(18042, 0);
    EXPECT_FALSE(fs::exists(P("src/inner/src")));
    // Here the target would be src/src, which lies in the source tree just the same.
    EXPECT_FALSE(At("src").Copy(At("src"), 0, 1, 1));
    EXPECT_FALSE(fs::exists(P("src/src")));
}

TEST_F(FileSpecTree, CopyOfAFile)
{
    dir_.write("one.txt", "first");
    fs::create_directories(P("into"));
    EXPECT_TRUE(At("one.txt").Copy(At("into"), 0, 0, 0));
    EXPECT_EQ(vqtest::ReadFile(P("into/one.txt")), "first");

    // The new content makes it visible whether a later copy replaced the target or left it alone.
    dir_.write("one.txt", "second");
    EXPECT_FALSE(At("one.txt").Copy(At("into/"), 0, 0, 0));
    ExpectLast(18042, vq::sys::kErrFileExists);
    const std::string d = dir_.str();
    // The message names the final target, with the file name appended, and not the folder that the
    // caller gave.
    EXPECT_EQ(gBPErrors.GetLast()->mText, "Cannot copy \"" + d + "/one.txt\" to \"" + d + "/into/one.txt\".");
    EXPECT_EQ(vqtest::ReadFile(P("into/one.txt")), "first");
    EXPECT_TRUE(At("one.txt").Copy(At("into/one.txt"), 1, 0, 0));
    EXPECT_EQ(vqtest::ReadFile(P("into/one.txt")), "second");
    // The destination does not exist but has an extension, so it is taken as the new file name and
    // not as a folder.
    EXPECT_TRUE(At("one.txt").Copy(At("renamed.pdf"), 0, 0, 0));
    EXPECT_EQ(vqtest::ReadFile(P("renamed.pdf")), "second");

    // An empty destination is not the root folder.
    gBPErrors.Clear();
    // Appending the name to an empty path would give "/one.txt", because Append starts an empty
    // path at the root. The destination therefore has to be refused before the name is added, even
    // with overwrite on.
    EXPECT_FALSE(At("one.txt").Copy(CBPFileSpec(), 1, 0, 0));
    ExpectLast(18042, 0);
    EXPECT_FALSE(At("one.txt").Move(CBPFileSpec(), 1));
    ExpectLast(18044, 0);
    EXPECT_TRUE(fs::exists(P("one.txt")));
}

TEST_F(FileSpecTree, CreateWithParentsOfARelativeNameInTheCurrentFolder)
{
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so the results are kept in variables and
    // the old folder is restored before the checks.
    fs::current_path(dir_.path());
    // The parent of a single relative name is the empty path, which means the current folder;
    // creating with parents must not try to make it.
    const bool created = CBPFileSpec(u"plain.txt").Create(1);
    const bool nested = CBPFileSpec(u"rel/inner.txt").Create(1);
    fs::current_path(before);
    EXPECT_TRUE(created);
    EXPECT_TRUE(nested);
    EXPECT_TRUE(fs::is_regular_file(P("plain.txt")));
    EXPECT_TRUE(fs::is_regular_file(P("rel/inner.txt")));
    EXPECT_EQ(gBPErrors.GetCount(), 0);
}

TEST_F(FileSpecTree, CopyAndMoveRefuseATargetOverTheLimit)
{
    dir_.write("f.txt", "x");
    // A missing destination without extension counts as a folder, so the
    // name is appended and the result passes the limit.
    const std::u16string longFolder = u"/" + std::u16string(vq::sys::kMaxPathBytes - 3, u'a');
    // The folder has kMaxPathBytes - 2 bytes, and "/f.txt" adds six, so the target would be four
    // bytes over.
    const CBPFileSpec destination(longFolder.c_str());
    EXPECT_FALSE(At("f.txt").Copy(destination, 1, 0, 0));
    ExpectLast(18042, vq::sys::kErrFilenameTooLong);
    EXPECT_FALSE(At("f.txt").Move(destination, 1));
    ExpectLast(18044, vq::sys::kErrFilenameTooLong);
    // Both calls must refuse before touching the source, which matters most for Move.
    EXPECT_TRUE(fs::exists(P("f.txt")));
}

TEST_F(FileSpecTree, MoveOfFilesAndFolders)
{
    dir_.write("m.txt", "moved");
    fs::create_directories(P("to"));
    EXPECT_TRUE(At("m.txt").Move(At("to"), 0));
    EXPECT_EQ(vqtest::ReadFile(P("to/m.txt")), "moved");
    EXPECT_FALSE(fs::exists(P("m.txt")));

    dir_.write("m.txt", "again");
    // Without overwrite the occupied target stops the move. The stored system error differs from
    // that of Copy, which reports kErrFileExists for the same situation.
    EXPECT_FALSE(At("m.txt").Move(At("to/"), 0));
    ExpectLast(18044, vq::sys::kErrAlreadyExists);
    EXPECT_EQ(vqtest::ReadFile(P("to/m.txt")), "moved");
    EXPECT_TRUE(At("m.txt").Move(At("to/"), 1));
    EXPECT_EQ(vqtest::ReadFile(P("to/m.txt")), "again");

    dir_.write("tree/x/y.txt", "y");
    // The trailing separator is dropped before the name is taken, so the folder arrives as to/tree
    // with everything below it.
    EXPECT_TRUE(At("tree/").Move(At("to"), 0));
    EXPECT_EQ(vqtest::ReadFile(P("to/tree/x/y.txt")), "y");
    EXPECT_FALSE(fs::exists(P("tree")));

    EXPECT_FALSE(At("nothing.txt").Move(At("to"), 0));
    ExpectLast(18044, vq::sys::kErrFileNotFound);
}

TEST_F(FileSpecTree, UniqueNamesNeverReturnThePathItself)
{
    CBPFileSpec into;
    // No a.pdf exists, yet the answer is already a_1.pdf: the numbering starts without trying the
    // path itself. With 1 and 2 taken, the next call gives 3.
    EXPECT_TRUE(At("a.pdf").GetUnique(into));
    EXPECT_EQ(N(into.Path()), dir_.str() + "/a_1.pdf");
    dir_.write("a_1.pdf", "");
    dir_.write("a_2.pdf", "");
    EXPECT_TRUE(At("a.pdf").GetUnique(into));
    EXPECT_EQ(N(into.Path()), dir_.str() + "/a_3.pdf");

    CBPFileSpec folder = At("dir/");
    // The name after the last separator is empty, so the number is all that is added, and the
    // result lies inside the folder: "dir/" becomes "dir/_1".
    EXPECT_TRUE(folder.MakeUnique());
    EXPECT_EQ(N(folder.Path()), dir_.str() + "/dir/_1");

    CBPFileSpec root(u"/");
    EXPECT_FALSE(root.GetUnique(into));
    ExpectLast(18035, 0);
}

// Sets TMPDIR for the length of a scope and restores it afterwards. The variable belongs to the
// whole process, so a value left behind would reach the tests that follow.
class TmpDirOverride {
public:
    explicit TmpDirOverride(const std::string& value)
    {
        // The old value is copied before setenv, which may make the pointer from getenv invalid.
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~TmpDirOverride()
    {
        // The optional keeps a variable that was unset apart from one that was set to nothing; the
        // first has to be removed again, not set to "".
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // A copy would restore the variable a second time, possibly in the middle of another override.
    TmpDirOverride(const TmpDirOverride&) = delete;
    TmpDirOverride& operator=(const TmpDirOverride&) = delete;

private:
    std::optional<std::string> old_;
};

TEST_F(FileSpecTree, TemporaryFolderAndUniqueTemporaryFiles)
{
    fs::create_directories(P("tmp"));
    {
        TmpDirOverride tmp(dir_.str() + "/tmp");
        CBPFileSpec folder;
        EXPECT_TRUE(folder.SetSpecial(0));
        EXPECT_EQ(N(folder.Path()), dir_.str() + "/tmp/");

        CBPFileSpec first;
        CBPFileSpec second;
        // The call creates the file as well as naming it, so the name is already taken when the
        // second specifier asks for one.
        ASSERT_TRUE(first.SetSpecial(1));
        ASSERT_TRUE(second.SetSpecial(1));
        EXPECT_NE(first.Path(), second.Path());
        for (const CBPFileSpec* s : {&first, &second}) {
            const fs::path p(N(s->Path()));
            EXPECT_EQ(p.parent_path(), P("tmp"));
            // rfind with position 0 can match only at the start, so this checks that the name
            // begins with "Vlt".
            EXPECT_EQ(p.filename().string().rfind("Vlt", 0), 0u) << p;
            EXPECT_TRUE(fs::is_regular_file(p));
            EXPECT_EQ(fs::file_size(p), 0u);
        }

        CBPFileSpec unchanged(u"/kept");
        // 2 is not an accepted code; the refusal keeps the path and stores 0 as system error.
        EXPECT_FALSE(unchanged.SetSpecial(2));
        ExpectLast(18036, 0);
        EXPECT_EQ(unchanged.Path(), u"/kept");
    }
    {
        // No room left for a file name under the temporary folder.
        TmpDirOverride tmp("/" + std::string(vq::sys::kMaxPathBytes - 10, 't'));
        CBPFileSpec spec(u"/kept");
        EXPECT_FALSE(spec.SetSpecial(1));
        ExpectLast(18036, 0);
        EXPECT_EQ(spec.Path(), u"/kept");
    }
    {
        // The folder alone has kMaxPathBytes + 2 bytes, so even SetSpecial(0), which adds no file
        // name, must refuse it.
        TmpDirOverride tmp("/" + std::string(vq::sys::kMaxPathBytes + 1, 't'));
        CBPFileSpec spec(u"/kept");
        EXPECT_FALSE(spec.SetSpecial(0));
        ExpectLast(18036, vq::sys::kErrFilenameTooLong);
        EXPECT_EQ(spec.Path(), u"/kept");
    }
}

TEST_F(FileSpecTree, SizeTimesAndAttributes)
{
    dir_.write("ten.bin", "0123456789");
    // high starts at 7 so that the expected 0 proves that the upper half of the size was written.
    ASUns32 low = 0, high = 7;
    EXPECT_TRUE(At("ten.bin").GetSize(low, high));
    EXPECT_EQ(low, 10u);
    EXPECT_EQ(high, 0u);

    // Noon of 1 January 2000, local time, is day 36526.5 of the OLE form.
    std::tm noon{};
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 mean January 2000. The -1 in
    // tm_isdst lets mktime find out whether daylight saving time applies.
    noon.tm_year = 100;
    noon.tm_mon = 0;
    noon.tm_mday = 1;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const std::time_t t = std::mktime(&noon);
    fs::last_write_time(P("ten.bin"),
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t)));
    BPDateTime when;
    EXPECT_TRUE(At("ten.bin").GetLastWriteTime(when));
    EXPECT_EQ(when.status, 0);
    // The date is a count of days, so noon is the half. The tolerance of 1e-6 days is somewhat
    // under a tenth of a second.
    EXPECT_NEAR(when.date, 36526.5, 1e-6);

    // Creation and access times are recent.
    const double now = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;  // UTC, within a day of local
    BPDateTime created;
    BPDateTime accessed;
    EXPECT_TRUE(At("ten.bin").GetCreationTime(created));
    EXPECT_TRUE(At("ten.bin").GetLastAccessTime(accessed));
    EXPECT_NEAR(created.date, now, 1.0);
    EXPECT_NEAR(accessed.date, now, 1.0);

    dir_.write(".hidden", "");
    dir_.write("ro.txt", "");
    // Only the read bits remain. Root could still write to the file, so IsReadOnly has to go by
    // the mode and not by an attempt to write.
    fs::permissions(P("ro.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(At(".hidden").IsHidden());
    EXPECT_FALSE(At("ro.txt").IsHidden());
    EXPECT_TRUE(At("ro.txt").IsReadOnly());
    EXPECT_FALSE(At("ten.bin").IsReadOnly());
    EXPECT_EQ(gBPErrors.GetCount(), 0);

    // The four queries differ only in the call and in the message they store, so one loop checks
    // that each reports a missing file under its own number.
    struct Failure {
        const char* name;
        std::function<bool(const CBPFileSpec&)> call;
        ASUns32 id;
    } failures[] = {
        {"size", [](const CBPFileSpec& s) { ASUns32 l, h; return s.GetSize(l, h); }, 18040},
        {"creation", [](const CBPFileSpec& s) { BPDateTime d; return s.GetCreationTime(d); }, 18037},
        {"last write", [](const CBPFileSpec& s) { BPDateTime d; return s.GetLastWriteTime(d); }, 18038},
        {"last access", [](const CBPFileSpec& s) { BPDateTime d; return s.GetLastAccessTime(d); }, 18039},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(f.call(At("missing.bin")));
        ExpectLast(f.id, vq::sys::kErrFileNotFound);
    }
    // Both questions answer no for a missing path, so a false result does not show that the file
    // exists.
    EXPECT_FALSE(At("missing.bin").IsHidden());
    EXPECT_FALSE(At("missing.bin").IsReadOnly());
}

}  // namespace
