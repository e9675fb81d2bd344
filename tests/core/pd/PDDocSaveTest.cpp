// Saving documents: every way of saving checked by qpdf and reopened, the
// notifications of a save, what a failing or cancelled save leaves, the
// reopen after saving to another file, and the security a save carries.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/as/CVqASFile.h"
#include "core/cos/security/CVqSecurity.h"
#include "platform/sys/VqSysError.h"
#include "tests/core/as/Unprivileged.h"
#include "tests/core/pd/DocTreesSupport.h"
#include "tests/core/pd/PDDocTestSupport.h"

namespace {

using vqtest::ExpectFixtureContents;
using vqtest::PasswordScript;
using vqtest::RaisedCode;
using vqtest::ReadBytes;

class PDDocSaveTest : public vqtest::PDDocTest {
protected:
    // Chooses password security for the next save: RC4 128-bit, revision 3.
    static void SetPassword(PDDoc d, const char* user, const char* owner)
    {
        VqPDDocSetNewCryptHandler(d, A("Standard"));
        GivePasswords(d, user, owner);
    }

    // The document is on the file at path.
    bool IsOn(PDDoc d, const std::string& path) { return VqASFileIsSame(VqPDDocGetFile(d), Path(path), nullptr); }

    // Opens path with the password and checks what it reads.
    void ExpectReopens(const std::string& path, const std::string& password, const std::string& title)
    {
        PasswordScript script{{password}};
        ASErrorCode code = 0;
        // The code is kept only for the failure message, which prints it in hex.
        PDDoc again = TryOpen(path, &script, &code);
        ASSERT_NE(again, nullptr) << std::hex << code;
        ExpectFixtureContents(VqPDDocGetCosDoc(again), title);
        VqPDDocClose(again);
    }

    // Checks the file with qpdf where the tool is available. Without it the check passes silently,
    // so a run on such a machine proves only what the reopening shows.
    void ExpectQpdfClean(const std::string& path, const std::string& password)
    {
        const vqtest::QpdfVerdict v = vqtest::QpdfCheck(path, password);
        if (v.available) {
            EXPECT_EQ(v.status, 0) << "qpdf --check " << path << "\n" << v.output;
        }
    }
};

// Each row runs the same steps: copy a fixture, open it, perhaps change its security, set a title,
// save, then check which file was written, which file the document is on, and that the result
// opens again. A new way of saving needs only a new row.
TEST_F(PDDocSaveTest, EveryWayOfSavingGivesAFileQpdfAcceptsAndThatReopens)
{
    struct Case {
        const char* name;
        const char* fixture;
        const char* openWith;
        ASUns16 flags;
        bool toNewPath;
        std::function<void(PDDoc)> change;  // security for the next save
        // The password that must open the written file, empty where none is needed. A row opened
        // as "owner" may reopen as "user", since a save without a security change keeps both
        // passwords.
        const char* reopenWith;
        bool staysOnOwnFile;
    } const cases[] = {
        {"incremental", "plain.pdf", "", 0, false, nullptr, "", true},
        {"incremental, encrypted", "r4-aes-128.pdf", "user", 0, false, nullptr, "user", true},
        {"full in place", "plain.pdf", "", kPDSaveFull, false, nullptr, "", true},
        {"full in place, garbage collected", "r2-rc4-40.pdf", "owner", kPDSaveFull | kPDSaveCollectGarbage, false,
         nullptr, "user", true},
        {"full, security added", "plain.pdf", "", kPDSaveFull, false,
         [](PDDoc d) { SetPassword(d, "fresh", "boss"); }, "fresh", true},
        {"full, password changed", "r3-rc4-128.pdf", "user", kPDSaveFull, false,
         [](PDDoc d) { SetPassword(d, "fresh", "boss"); }, "boss", true},
        {"full, security removed", "r4-rc4-128.pdf", "owner", kPDSaveFull, false,
         [](PDDoc d) { VqPDDocSetNewCryptHandler(d, ASAtomNull); }, "", true},
        {"full to a new path", "r4-aes-128.pdf", "user", kPDSaveFull, true, nullptr, "user", false},
        {"full to a new path, security added", "plain.pdf", "", kPDSaveFull, true,
         [](PDDoc d) { SetPassword(d, "fresh", "boss"); }, "fresh", false},
        {"copy", "plain.pdf", "", kPDSaveCopy, true, nullptr, "", true},
        {"copy, encrypted", "r3-rc4-128.pdf", "user", kPDSaveCopy, true, nullptr, "user", true},
        {"copy, password changed", "r3-rc4-128.pdf", "user", kPDSaveCopy, true,
         [](PDDoc d) { SetPassword(d, "fresh", "boss"); }, "fresh", true},
        {"copy and full: a full save", "plain.pdf", "", kPDSaveCopy | kPDSaveFull, true, nullptr, "", false},
        {"copy without a path: appended to its own file", "r3-rc4-128.pdf", "user", kPDSaveCopy, false, nullptr, "user",
         true},
        {"a path without full or copy is ignored", "plain.pdf", "", 0, true, nullptr, "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names use the same number, and the increment comes with the second: row 0 has
        // own0.pdf and target0.pdf. No row can then find a file left by another.
        const std::string own = CopyFixture(c.fixture, "own" + std::to_string(n) + ".pdf");
        const std::string target = NewPath("target" + std::to_string(n++) + ".pdf");
        PasswordScript script{{c.openWith}};
        PDDoc doc = TryOpen(own, &script);
        ASSERT_NE(doc, nullptr);
        if (c.change)
            c.change(doc);
        const std::string title = std::string("Saved: ") + c.name;
        SetTitle(doc, title);
        // Read after the title was set but before the save, so the comparisons below show what the
        // save alone did to the file.
        const std::string before = ReadBytes(own);

        VqPDDocSaveWithFlags(doc, c.flags, c.toNewPath ? Path(target) : nullptr, nullptr, nullptr, nullptr);

        // A new path counts only together with the full or copy flag. For the last row, flags 0
        // with a path give false, so the bytes are expected in the document's own file and the
        // target must not exist.
        const bool wroteTarget = c.toNewPath && (c.flags & (kPDSaveFull | kPDSaveCopy));
        const std::string written = wroteTarget ? target : own;
        EXPECT_EQ(IsOn(doc, own), c.staysOnOwnFile);
        if (wroteTarget) {
            EXPECT_EQ(ReadBytes(own), before) << "the document's own file is left alone";
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
        }
        // The old bytes must be an unchanged prefix of the new file; what follows them is the
        // appended update.
        if (!(c.flags & (kPDSaveFull | kPDSaveCopy))) {
            EXPECT_EQ(ReadBytes(own).compare(0, before.size(), before), 0) << "an incremental save appends";
        }
        ExpectQpdfClean(written, c.reopenWith);
        // qpdf answers 0 when a password is required, so any other status passes here.
        if (!*c.reopenWith) {
            EXPECT_NE(vqtest::QpdfRequiresPassword(written), 0) << "no password is needed";
        }

        // The document still reads, and after a save that it stays on it
        // holds no changes.
        ExpectFixtureContents(VqPDDocGetCosDoc(doc), title);
        // Rows with the copy flag alone are left out, since a copy does not make the document's
        // own file current. Copy together with full acts as a full save and is checked.
        if (!(c.flags & kPDSaveCopy) || (c.flags & kPDSaveFull)) {
            EXPECT_EQ(VqPDDocGetFlags(doc), 0);
        }
        VqPDDocClose(doc);
        ExpectReopens(written, c.reopenWith, title);
    }
}

// Pins the whole sequence: 66 for the open, a pair of 18 and 19 around each of the two saves, then
// 39 and 55 for the close. The save to a new path reopens the document, yet that must not raise
// another 66 or a close.
TEST_F(PDDocSaveTest, NotificationsOfOpenSaveAndClose)
{
    Listen();
    const std::string own = CopyFixture("plain.pdf");
    PDDoc doc = TryOpen(own, nullptr);
    ASSERT_NE(doc, nullptr);
    SetTitle(doc, "One");
    VqPDDocSaveWithFlags(doc, 0, nullptr, nullptr, nullptr, nullptr);
    SetTitle(doc, "Two");
    VqPDDocSaveWithFlags(doc, kPDSaveFull, Path(NewPath("moved.pdf")), nullptr, nullptr, nullptr);
    VqPDDocClose(doc);
    // Each entry holds the notification number, the document and the error code, which is 0
    // throughout because nothing fails.
    const std::vector<vqtest::Heard> expected = {{66, doc, 0}, {18, doc, 0}, {19, doc, 0}, {18, doc, 0},
                                                 {19, doc, 0}, {39, doc, 0}, {55, doc, 0}};
    EXPECT_EQ(vqtest::gHeard, expected);
}

// A progress monitor that raises once the writer has stepped `budget` times.
struct FailingMonitor {
    // Shared by all uses of the monitor and used up by a save, so it must be set again before each
    // one.
    static inline int budget = 0;
    static void Step(ASInt32, void*)
    {
        // Raises exactly once, when the count reaches 0: with a budget of 7 the first six steps
        // pass and the seventh raises. Later steps count on below 0 and do nothing.
        if (--budget == 0)
            VqRaise(0x40000001);
    }
    static ASProgressMonitorRec Record()
    {
        ASProgressMonitorRec r{};
        // The size has to match the record, since a save refuses a monitor with a wrong one. The
        // callbacks not set here stay null.
        r.size = sizeof r;
        r.setCurrValue = &Step;
        return r;
    }
};

// Breaks each kind of save by raising from its progress monitor, then checks that nothing is lost:
// the files keep their bytes, no temporary file remains, the document stays on its file with its
// change, and the same save succeeds when tried again without the monitor.
TEST_F(PDDocSaveTest, ASaveFailingMidwayLeavesTheFileByteForByteAndTheDocumentUsable)
{
    Listen();
    struct Case {
        const char* name;
        const char* fixture;
        const char* password;
        ASUns16 flags;
        bool toNewPath;
    } const cases[] = {
        {"incremental", "plain.pdf", "", 0, false},
        {"full in place", "plain.pdf", "", kPDSaveFull, false},
        {"full in place, encrypted", "r4-aes-128.pdf", "user", kPDSaveFull, false},
        {"full to a new path", "r3-rc4-128.pdf", "owner", kPDSaveFull, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string own = CopyFixture(c.fixture, std::string("failing-") + c.fixture);
        // A file already at the new path stays as it was.
        const std::string target = dir_.write("failing-target.pdf", "an older file").string();
        PasswordScript script{{c.password}};
        PDDoc doc = TryOpen(own, &script);
        ASSERT_NE(doc, nullptr);
        SetTitle(doc, "Changed");
        const std::string original = ReadBytes(own);
        // Drops what the opening raised, so that exactly the two notifications of the failed save
        // are counted below.
        vqtest::gHeard.clear();

        ASProgressMonitorRec monitor = FailingMonitor::Record();
        FailingMonitor::budget = 7;
        const ASErrorCode code = RaisedCode([&] {
            VqPDDocSaveWithFlags(doc, c.flags, c.toNewPath ? Path(target) : nullptr, nullptr, &monitor, nullptr);
        });
        EXPECT_NE(code, 0);
        EXPECT_EQ(ReadBytes(own), original);
        EXPECT_EQ(ReadBytes(target), "an older file");
        // A save that fails must also remove its temporary file; any name in the folder containing
        // this text would be one left behind.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            EXPECT_EQ(entry.path().filename().string().find(".vpdf-save-"), std::string::npos) << entry.path();
        EXPECT_TRUE(IsOn(doc, own));
        ASSERT_EQ(vqtest::gHeard.size(), 2u);
        EXPECT_EQ(vqtest::gHeard[0], (vqtest::Heard{18, doc, 0}));
        // Notification 19 comes even when the save fails, and carries the same code that the
        // caller sees raised, so listeners can tell a failure from a success.
        EXPECT_EQ(vqtest::gHeard[1], (vqtest::Heard{19, doc, code}));

        // Still readable and still changed, and the next save works.
        ExpectFixtureContents(VqPDDocGetCosDoc(doc), "Changed");
        // Same flags and path as the failed attempt. For the new path this time the older file is
        // replaced, which the reopening under the title "Changed" proves.
        VqPDDocSaveWithFlags(doc, c.flags, c.toNewPath ? Path(target) : nullptr, nullptr, nullptr, nullptr);
        ExpectQpdfClean(c.toNewPath ? target : own, c.password);
        VqPDDocClose(doc);
        ExpectReopens(c.toNewPath ? target : own, c.password, "Changed");
    }
}

// A save the person can mend (a folder that is gone, one they may not write
// to) says which, never that something broke inside, and the document
// stays on its file.
TEST_F(PDDocSaveTest, ASaveToAFolderThatCannotTakeItSaysWhy)
{
    namespace fs = std::filesystem;
    // A folder nobody but its owner could write to, reached through the
    // test's folder by a user without privileges.
    const fs::path locked = dir_.path() / "locked";
    fs::create_directory(locked);
    // Write permission is taken from the owner as well, so the folder refuses new files even to
    // the user who made it, unless that user is root.
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Other users need the execute permission on the outer folder to reach the locked one. Without
    // it the save would fail on the way there and not at the folder under test.
    fs::permissions(dir_.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    struct Case {
        const char* name;
        fs::path folder;
        bool unprivileged;  // as root, only a user without privileges meets the lock
        ASErrorCode code;
    } const cases[] = {
        {"a folder that does not exist", dir_.path() / "gone", false, VqErrSystem(vq::sys::kErrPathNotFound)},
        {"a folder the user may not write to", locked, true, kVqErrFileNoWritePermission},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string own = CopyFixture("plain.pdf", "unwritten.pdf");
        PDDoc doc = TryOpen(own, nullptr);
        ASSERT_NE(doc, nullptr);
        SetTitle(doc, "Changed");
        const std::string target = (c.folder / "unwritten-copy.pdf").string();
        // Gives its verdict as an int, 0 for success, so that it can be run directly or handed to
        // RunWithoutPrivileges and compared the same way. The code and the document's file are
        // therefore checked inside it.
        const auto save = [&] {
            const ASErrorCode code = RaisedCode([&] {
                VqPDDocSaveWithFlags(doc, kPDSaveFull, Path(target), nullptr, nullptr, nullptr);
            });
            return code == c.code && IsOn(doc, own) ? 0 : 1;
        };
        EXPECT_EQ(c.unprivileged ? vqtest::RunWithoutPrivileges(save) : save(), 0);
        EXPECT_FALSE(fs::exists(target));
        // The failed save must not have cost the document its unsaved title.
        ExpectFixtureContents(VqPDDocGetCosDoc(doc), "Changed");
        VqPDDocClose(doc);
    }
}

// Cancels a full save at each of its checks in turn. Before notification 18 a cancel leaves no
// trace; after it, 19 must follow so that listeners get their pair. The document stays on its own
// file each time, and a second save to the same path must then succeed.
TEST_F(PDDocSaveTest, ACancelAfterTheStartEndsWithNotification19AndClosesTheOutput)
{
    Listen();
    struct Case {
        const char* name;
        // With 2 allowed, the first two checks answer 0 and the third cancels.
        int allowed;  // cancel checks that answer 0 before the one that cancels
        size_t heard;
    } const cases[] = {
        {"at once: nothing is raised", 0, 0},
        {"before the start: nothing is raised", 1, 0},
        {"after the date", 2, 2},
        {"after the output file opened", 3, 2},
        {"after writing", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string own = CopyFixture("plain.pdf", "cancel.pdf");
        const std::string target = NewPath("cancel-target.pdf");
        PDDoc doc = TryOpen(own, nullptr);
        ASSERT_NE(doc, nullptr);
        vqtest::gHeard.clear();
        int left = c.allowed;
        PDDocSaveParamsRec params{};
        params.size = sizeof params;
        params.saveFlags = kPDSaveFull;
        params.newPath = Path(target);
        // Compares before it counts down: starting from 2, the checks see 2, 1 and 0, and the last
        // one cancels. The count then goes below 0, so any further check cancels too.
        params.cancelProc = [](void* data) -> ASBool { return (*static_cast<int*>(data))-- <= 0 ? 1 : 0; };
        params.cancelProcData = &left;
        VqPDDocSave(doc, &params);
        ASSERT_EQ(vqtest::gHeard.size(), c.heard);
        if (c.heard) {
            EXPECT_EQ(vqtest::gHeard[0], (vqtest::Heard{18, doc, 0}));
            // The code is 0: a cancel is reported as an end without an error, and the call above
            // does not raise.
            EXPECT_EQ(vqtest::gHeard[1], (vqtest::Heard{19, doc, 0}));
        }
        // The document stays on its own file; an output file opened was
        // closed, so it can be removed and written again.
        EXPECT_TRUE(IsOn(doc, own));
        VqPDDocSaveWithFlags(doc, kPDSaveFull, Path(target), nullptr, nullptr, nullptr);
        EXPECT_TRUE(IsOn(doc, target));
        ExpectQpdfClean(target, "");
        VqPDDocClose(doc);
        // Every row uses the same target name, so it is removed to let the next row start without
        // the file.
        std::filesystem::remove(target);
    }
}

// Cancelled once the file is written: saved elsewhere, the document stays on
// its own file and keeps reading it with the key it was opened with; saved
// over its own file, it reads the new file with the security written.
TEST_F(PDDocSaveTest, ACancelAfterWritingLeavesTheDocumentReadingItsFile)
{
    struct Case {
        const char* name;
        const char* fixture;
        bool elsewhere;
        const char* reopenWith;
    } const cases[] = {
        {"elsewhere, with a new password", "r3-rc4-128.pdf", true, "fresh"},
        {"over its own file", "r4-aes-128.pdf", false, "user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string own = CopyFixture(c.fixture, std::string("cancel-") + c.fixture);
        PasswordScript user{{"user"}};
        PDDoc doc = TryOpen(own, &user);
        ASSERT_NE(doc, nullptr);
        if (c.elsewhere)
            SetPassword(doc, "fresh", "boss");
        const std::string target = NewPath(std::string("cancel-target-") + c.fixture);
        // The same count as the "after writing" row of the test before: four checks pass and the
        // fifth cancels, when the output is already complete.
        int left = 4;
        PDDocSaveParamsRec params{};
        params.size = sizeof params;
        params.saveFlags = kPDSaveFull;
        params.newPath = c.elsewhere ? Path(target) : nullptr;
        params.cancelProc = [](void* data) -> ASBool { return (*static_cast<int*>(data))-- <= 0 ? 1 : 0; };
        params.cancelProcData = &left;
        VqPDDocSave(doc, &params);
        EXPECT_TRUE(IsOn(doc, own));
        // In the first row a new password is already chosen, yet the document must still decode
        // its old file with the old key.
        ExpectFixtureContents(VqPDDocGetCosDoc(doc));
        VqPDDocClose(doc);
        // Although the save was cancelled, the file it wrote is whole: elsewhere it opens with the
        // new password, in place with the one it had.
        ExpectReopens(c.elsewhere ? target : own, c.reopenWith, vqtest::kFixtureTitle);
    }
}

// First, records and documents the save must reject before it starts; then a save whose writing
// succeeds but whose move to the new file fails, because the document has been acquired.
TEST_F(PDDocSaveTest, SaveRecordChecksAndTheAcquiredDocumentThatCannotBeReopened)
{
    const std::string own = CopyFixture("plain.pdf");
    PDDoc doc = TryOpen(own, nullptr);
    ASSERT_NE(doc, nullptr);
    PDDocSaveParamsRec params{};
    params.size = sizeof params;
    ASProgressMonitorRec monitor{};
    monitor.size = 12;
    struct Bad {
        const char* name;
        std::function<void()> call;
    } const bad[] = {
        {"null record", [&] { VqPDDocSave(doc, nullptr); }},
        {"wrong size",
         [&] {
             // Works on a copy, so that the shared record stays valid for the other rows.
             PDDocSaveParamsRec p = params;
             p.size = 76;
             VqPDDocSave(doc, &p);
         }},
        {"monitor of the wrong size",
         [&] {
             PDDocSaveParamsRec p = params;
             p.monitor = &monitor;
             VqPDDocSave(doc, &p);
         }},
        {"unregistered document", [&] { VqPDDocSave(reinterpret_cast<PDDoc>(&params), &params); }},
    };
    Listen();
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(RaisedCode(b.call), 0x40000003);
    }
    // The checks come before notification 18, so a rejected call is not heard at all.
    EXPECT_TRUE(vqtest::gHeard.empty());

    // Written, but the acquired document cannot move to the new file.
    ASSERT_TRUE(VqPDDocAcquire(doc));
    const std::string target = NewPath("acquired.pdf");
    // The error comes after the writing: the target is a complete file that qpdf accepts, while
    // the document remains on its own file and 19 carries the code.
    EXPECT_EQ(RaisedCode([&] { VqPDDocSaveWithFlags(doc, kPDSaveFull, Path(target), nullptr, nullptr, nullptr); }),
              0x20030039);
    EXPECT_TRUE(IsOn(doc, own));
    ExpectQpdfClean(target, "");
    EXPECT_EQ(vqtest::gHeard.back(), (vqtest::Heard{19, doc, 0x20030039}));
    // Balances the acquire above.
    VqPDDocRelease(doc);
}

// An incremental save would append objects read with a new key after
// objects stored with the old one: the save is refused and nothing written.
TEST_F(PDDocSaveTest, AnIncrementalSaveWithChangedSecurityIsRefusedAndWritesNothing)
{
    // The plain file needs no password and is here to show that adding security is refused just
    // like changing it.
    for (const char* fixture : {"plain.pdf", "r3-rc4-128.pdf"}) {
        SCOPED_TRACE(fixture);
        const std::string own = CopyFixture(fixture, "refused.pdf");
        PasswordScript script{{"user"}};
        PDDoc doc = TryOpen(own, &script);
        ASSERT_NE(doc, nullptr);
        SetPassword(doc, "fresh", "boss");
        SetTitle(doc, "Changed");
        const std::string original = ReadBytes(own);
        // Only a full save or a copy can carry new security, since those write every object again.
        EXPECT_NE(RaisedCode([&] { VqPDDocSaveWithFlags(doc, 0, nullptr, nullptr, nullptr, nullptr); }), 0);
        EXPECT_EQ(ReadBytes(own), original);
        ExpectFixtureContents(VqPDDocGetCosDoc(doc), "Changed");
        VqPDDocClose(doc);
    }
}

}  // namespace

namespace {

// The writer tests' file system in memory, counting open files, and able to
// refuse opening one file for reading.
struct CountingFileSys {
    // Goes up with each successful open and down with each close, so a file left open shows as a
    // count that is too high.
    static inline int open = 0;
    static inline std::string refuseReading;
    static ASErrorCode Open(VqASPathName path, ASUns16 mode, VqASMDFile* fP)
    {
        // Only opens without the write mode are refused. A save can therefore create and fill the
        // file, and fails only when the document tries to reopen it for reading.
        if (!(mode & kVqASFileModeWrite) && vqtest::MemFileSys::AsPath(path)->name == refuseReading)
            return vqtest::MemFileSys::kMissing;
        const ASErrorCode err = vqtest::MemFileSys::Open(path, mode, fP);
        // A failed open gives no file to close, so counting it would leave the total too high for
        // good.
        if (err == 0)
            ++open;
        return err;
    }
    static ASErrorCode Close(VqASMDFile f)
    {
        --open;
        return vqtest::MemFileSys::Close(f);
    }
};

class PDDocMemorySaveTest : public PDDocSaveTest {
protected:
    void SetUp() override
    {
        PDDocSaveTest::SetUp();
        vqtest::MemFileSys::files = {{"doc.pdf", vqtest::ReadBytes(vqtest::SecurityFixturePath("plain.pdf"))}};
        vqtest::MemFileSys::writeBudget = -1;
        // The counter and the refused name are static and outlive a test, so each test has to
        // start them afresh.
        CountingFileSys::open = 0;
        CountingFileSys::refuseReading.clear();
        // Starts from the complete in-memory record and replaces only open and close; this must be
        // done before the record is registered and used.
        fs_ = vqtest::MemFileSys::Record();
        fs_.open = &CountingFileSys::Open;
        fs_.close = &CountingFileSys::Close;
        ASSERT_TRUE(VqASFileSysRegister(&owner_, &fs_));
    }
    void TearDown() override
    {
        // Everything of the file system goes before the library stops.
        CloseAll();
        // The paths were made by this file system, so they are released through it while it is
        // still registered.
        for (VqASPathName p : memPaths_)
            VqASFileSysReleasePath(&fs_, p);
        VqASFileSysUnregister(&owner_, &fs_);
        vqtest::MemFileSys::files.clear();
        PDDocSaveTest::TearDown();
    }
    // Makes a new path on every call, even for a name used before, and keeps it for TearDown to
    // release. Callers must not release it themselves.
    VqASPathName MemPath(const char* name)
    {
        memPaths_.push_back(VqASFileSysCreatePathName(&fs_, A("Cstring"), name, nullptr));
        return memPaths_.back();
    }
    PDDoc OpenMemDoc()
    {
        // The document is handed to Keep, so that TearDown can close it through CloseAll even when
        // a test stops early.
        PDDoc d = Keep(VqPDDocOpenEx(MemPath("doc.pdf"), &fs_, &vqtest::ScriptedAuth, nullptr, 0));
        SetTitle(d, "Moved");
        return d;
    }
    bool IsOnMem(PDDoc d, const char* name) { return VqASFileIsSame(VqPDDocGetFile(d), MemPath(name), &fs_); }

    VqASFileSysRec fs_{};
    int owner_ = 0;
    std::vector<VqASPathName> memPaths_;
};

// Saves to a new path in memory and follows the move: the document must reopen through the file
// system given to the save, close its old file and leave that file's bytes alone.
TEST_F(PDDocMemorySaveTest, TheDocumentReopensOnItsNewFileThroughTheSavesFileSystem)
{
    const std::string original = vqtest::MemFileSys::files["doc.pdf"];
    PDDoc doc = OpenMemDoc();
    VqPDDocSaveWithFlags(doc, kPDSaveFull, MemPath("moved.pdf"), &fs_, nullptr, nullptr);
    EXPECT_TRUE(IsOnMem(doc, "moved.pdf"));
    EXPECT_EQ(vqtest::MemFileSys::files["doc.pdf"], original);
    ExpectFixtureContents(VqPDDocGetCosDoc(doc), "Moved");
    EXPECT_EQ(CountingFileSys::open, 1) << "only the new file is open";
    VqPDDocClose(doc);
    // Closing the document closes the last file, so the opens and closes balance.
    EXPECT_EQ(CountingFileSys::open, 0);
}

// The writing succeeds and the reading back is refused, so the save raises although its output
// exists. The document must go on with the old file, still open, and keep its unsaved title.
TEST_F(PDDocMemorySaveTest, AFailedReopenKeepsTheDocumentOnItsOldFile)
{
    Listen();
    PDDoc doc = OpenMemDoc();
    CountingFileSys::refuseReading = "moved.pdf";
    EXPECT_EQ(RaisedCode([&] { VqPDDocSaveWithFlags(doc, kPDSaveFull, MemPath("moved.pdf"), &fs_, nullptr, nullptr); }),
              0x20030039);
    EXPECT_EQ(vqtest::gHeard.back(), (vqtest::Heard{19, doc, 0x20030039}));
    EXPECT_TRUE(IsOnMem(doc, "doc.pdf"));
    EXPECT_FALSE(vqtest::MemFileSys::files["moved.pdf"].empty()) << "the file was written";
    ExpectFixtureContents(VqPDDocGetCosDoc(doc), "Moved");
    // The one open file is the old one; the handle used for writing must have been closed despite
    // the failure.
    EXPECT_EQ(CountingFileSys::open, 1);
    VqPDDocClose(doc);
    EXPECT_EQ(CountingFileSys::open, 0);
}

TEST_F(PDDocMemorySaveTest, ACancelledSaveClosesTheFileItOpened)
{
    // The loop variable is a copy that the cancel callback counts down, so every round starts from
    // its own number.
    for (int allowed : {2, 3, 4}) {
        SCOPED_TRACE(allowed);
        PDDoc doc = OpenMemDoc();
        PDDocSaveParamsRec params{};
        params.size = sizeof params;
        params.saveFlags = kPDSaveCopy;
        params.newPath = MemPath("copy.pdf");
        params.fileSys = &fs_;
        params.cancelProc = [](void* data) -> ASBool { return (*static_cast<int*>(data))-- <= 0 ? 1 : 0; };
        params.cancelProcData = &allowed;
        VqPDDocSave(doc, &params);
        // Wherever the cancel falls, the output must be closed if it was opened; a count of 2
        // would mean that it was left open.
        EXPECT_EQ(CountingFileSys::open, 1) << "only the document's own file is open";
        VqPDDocClose(doc);
    }
}

}  // namespace

namespace {

// A full save in place makes the Cos layer read its file again into a new
// store, where the indexes of the old objects may name others: nothing the
// document cached from the old store may be used after it.
TEST_F(PDDocSaveTest, AFullSaveInPlaceForgetsTheObjectsCachedBeforeIt)
{
    using vqtest::CosText;
    // The marker in object 4 tells the true outline root from any other dictionary. Object 5 is
    // loaded through Info after the save, so that something else can take up an index the old root
    // had.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R "
                "/PageLabels << /Nums [0 << /S /r >>] >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.Object(4, "<< /Type /Outlines /Count 0 /Marker (old root) >>");
    b.Object(5, "<< /Unrelated true >>");
    b.Section("/Root 1 0 R /Info 5 0 R");
    const std::string path = NewPath("cached.pdf");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened below.
    std::ofstream(path, std::ios::binary) << b.Bytes();

    PasswordScript script{{""}};
    PDDoc doc = TryOpen(path, &script);
    ASSERT_NE(doc, nullptr);
    // Fill the caches: the outline root, the catalog and the label tree.
    const CosObj before = VqPDDocGetBookmarkRoot(doc);
    EXPECT_EQ(CosText(VqCosDictGet(before, A("Marker"))), "(old root)");
    ASInt32 first = 0, last = 0;
    // The label style /r is the value to find again after the save, when the label tree must come
    // from the new store.
    EXPECT_EQ(CosText(VqCosDictGet(VqPDDocGetPageLabel(doc, 0, &first, &last), A("S"))), "/r");

    VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, nullptr, nullptr, nullptr, nullptr);

    // Load other objects first, so that reused indexes name them.
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj info = VqCosDictGet(CosDocGetTrailer(cos), A("Info"));
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(info, A("Unrelated"))), CosBoolean);
    // A stale cached root would now name whatever was loaded in its place. Comparing it with the
    // catalog's Outlines and reading the marker catches that.
    const CosObj root = VqPDDocGetBookmarkRoot(doc);
    EXPECT_TRUE(VqCosObjEqual(root, VqCosDictGet(VqCosDocGetRoot(cos), A("Outlines"))));
    EXPECT_EQ(CosText(VqCosDictGet(root, A("Marker"))), "(old root)");
    EXPECT_EQ(CosText(VqCosDictGet(VqPDDocGetPageLabel(doc, 0, &first, &last), A("S"))), "/r");
    VqPDDocClose(doc);
}

}  // namespace

namespace {

// A save writes what every reader needs, and nothing the document did not
// hold: a document of no pages gets an empty page tree, and an outline root
// that was only asked for (an empty one the core made) stays out of the file.
TEST_F(PDDocSaveTest, ASaveWritesAPageTreeAndNoOutlineThatWasOnlyAskedFor)
{
    using vqtest::CosText;
    // Writes a file of one page with no Outlines and opens it, so an outline in the saved result
    // can only come from what the row did.
    const auto onePage = [this](const std::string& name) {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        b.Section("/Root 1 0 R");
        const std::string path = NewPath(name);
        std::ofstream(path, std::ios::binary) << b.Bytes();
        PasswordScript script{{""}};
        return TryOpen(path, &script);
    };
    struct Case {
        const char* name;
        std::function<PDDoc()> make;
        bool outlineWritten;
    } const cases[] = {
        {"a new document of no pages", [] { return VqPDDocCreate(); }, false},
        {"a new document whose outline root was asked for",
         [] {
             const PDDoc d = VqPDDocCreate();
             // The result is ignored on purpose: the call matters because it makes an empty root
             // in the catalog.
             VqPDDocGetBookmarkRoot(d);
             return d;
         },
         false},
        {"an opened file whose outline root was asked for",
         [&] {
             const PDDoc d = onePage("asked.pdf");
             VqPDDocGetBookmarkRoot(d);
             return d;
         },
         false},
        {"an outline that got a bookmark",
         [&] {
             const PDDoc d = onePage("marked.pdf");
             // With a child the root is a real outline, so the save has to keep it. This row
             // guards against dropping every root the core made.
             VqPDBookmarkAddNewChild(VqPDDocGetBookmarkRoot(d), "Kept");
             return d;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PDDoc doc = c.make();
        ASSERT_NE(doc, nullptr);
        // All rows save to the same name. That works because both the saved and the reopened
        // document are closed before the next row.
        const std::string path = NewPath("saved.pdf");
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, Path(path), nullptr, nullptr, nullptr);
        VqPDDocClose(doc);
        ExpectQpdfClean(path, "");
        PasswordScript script{{""}};
        const PDDoc again = TryOpen(path, &script);
        ASSERT_NE(again, nullptr);
        const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(again));
        // The page tree is required in every row, including the new documents, which have no pages
        // to put in it.
        EXPECT_EQ(VqCosObjGetType(VqCosDictGet(catalog, A("Pages"))), CosDict);
        EXPECT_EQ(VqCosDictKnown(catalog, A("Outlines")) != 0, c.outlineWritten);
        VqPDDocClose(again);
    }
}

}  // namespace
