// A file system defined in memory, registered beside the default one: the
// registry's refusals, and the services dispatching to its procedures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "core/as/CVqASFile.h"
#include "core/as/CVqASStm.h"
#include "core/as/CVqPDFStream.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/core/as/ReportSupport.h"

namespace {

using vqtest::LastReport;

// ---------------------------------------------------------------------------
// The file system: files are strings in a map, path names hold a name,
// handles hold the file, a position and the open mode.

constexpr ASErrorCode kDenied = 0x400D0005;
// The default file system gives this same value, 0x400D0000 with 2 in the low bits, when a file is
// missing.
constexpr ASErrorCode kMissing = 0x400D0002;
constexpr ASErrorCode kBusy = 0x400D0020;

// Open handles point straight at the strings in here. Adding other names leaves those pointers
// valid, but erasing an entry or clearing the map while its file is open would leave them
// dangling.
std::map<std::string, std::string> gFiles;
std::string gName = "MEM:Test";
ASUns16 gRefusedMode = 0;     // open fails for this mode
// Also blocks the fallback to the old mode in a reopen, which gRefusedMode alone lets through.
bool gRefuseEveryOpen = false;
bool gFailClose = false;

struct MemPath {
    std::string name;
};
// Two handles on one name share the content through data but each keeps its own position. The
// string belongs to gFiles, so deleting a handle leaves the file in place.
struct MemHandle {
    std::string* data;
    ASInt64 pos;
    ASUns16 mode;
};

// The casts are unchecked, so only path names made by MemCreate or MemCopy may come in here.
MemPath* AsPath(VqASPathName p) { return reinterpret_cast<MemPath*>(p); }
VqASPathName AsPathName(MemPath* p) { return reinterpret_cast<VqASPathName>(p); }
MemHandle* AsHandle(VqASMDFile f) { return static_cast<MemHandle*>(f); }
bool Invalid(VqASMDFile f) { return f == nullptr || f == kVqASMDFileInvalid; }

ASAtom MemName() { return CVqAtomManagement::Instance().FromString(gName.c_str()); }
// The path type and the third argument are ignored: spec is read as a zero-terminated char string
// whatever the atom says, and must not be null. The result is owned by the caller until it goes to
// MemDispose.
VqASPathName MemCreate(ASAtom, const void* spec, const void*)
{
    return AsPathName(new MemPath{static_cast<const char*>(spec)});
}
VqASPathName MemCopy(VqASPathName p) { return AsPathName(new MemPath(*AsPath(p))); }
void MemDispose(VqASPathName p) { delete AsPath(p); }
ASBool MemEqual(VqASPathName a, VqASPathName b) { return AsPath(a)->name == AsPath(b)->name; }

ASErrorCode MemOpen(VqASPathName path, ASUns16 mode, VqASMDFile* fP)
{
    // Refusals come before the map is touched, so a refused open neither creates nor empties a
    // file.
    if (gRefuseEveryOpen || mode == gRefusedMode)
        return kDenied;
    const std::string& name = AsPath(path)->name;
    // This test has to precede gFiles[name], which would insert an empty file for a missing name.
    if (!(mode & kVqASFileModeCreate) && !gFiles.count(name))
        return kMissing;
    // A reference to a map element stays valid while other names are added, so its address can be
    // kept in the handle.
    std::string& data = gFiles[name];
    // The create bit also empties a file that exists, so mode 7 starts from nothing either way.
    if (mode & kVqASFileModeCreate)
        data.clear();
    *fP = new MemHandle{&data, 0, mode};
    return 0;
}
ASErrorCode MemClose(VqASMDFile f)
{
    if (Invalid(f))
        return 0;
    // Returning before the delete keeps the handle alive, so the caller can go on using it after
    // the failed close.
    if (gFailClose)
        return kBusy;
    delete AsHandle(f);
    return 0;
}
ASInt32 MemRead(void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f, ASErrorCode*)
{
    MemHandle* h = AsHandle(f);
    const ASInt64 left = static_cast<ASInt64>(h->data->size()) - h->pos;
    // The count is cut to what is left and never falls below 0. Asking for 8 bytes at position 1
    // of "hello" leaves 5 - 1 = 4, so 4 are copied; at the end it gives 0.
    const ASInt64 n = std::max<ASInt64>(0, std::min<ASInt64>(static_cast<ASInt64>(size) * count, left));
    std::memcpy(ptr, h->data->data() + h->pos, static_cast<std::size_t>(n));
    h->pos += n;
    return static_cast<ASInt32>(n);
}
ASInt32 MemWrite(const void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f, ASErrorCode* err)
{
    MemHandle* h = AsHandle(f);
    // A refused write reports twice, through err and through -1, and changes neither the content
    // nor the position.
    if (!(h->mode & kVqASFileModeWrite)) {
        *err = kDenied;
        return -1;
    }
    const std::size_t n = static_cast<std::size_t>(size) * count;
    // The string grows only when the write ends past its end, so overwriting in the middle keeps
    // the tail. With "hel", position 3 and 8 bytes, it grows to 11. A gap before the position is
    // filled with zero bytes.
    if (h->data->size() < static_cast<std::size_t>(h->pos) + n)
        h->data->resize(static_cast<std::size_t>(h->pos) + n);
    std::memcpy(h->data->data() + h->pos, ptr, n);
    h->pos += static_cast<ASInt64>(n);
    return static_cast<ASInt32>(n);
}
ASErrorCode MemGetPos(VqASMDFile f, ASInt64* pos)
{
    *pos = AsHandle(f)->pos;
    return 0;
}
ASErrorCode MemSetPos(VqASMDFile f, ASInt64 pos)
{
    AsHandle(f)->pos = pos;
    return 0;
}
ASErrorCode MemGetEof(VqASMDFile f, ASInt64* pos)
{
    *pos = static_cast<ASInt64>(AsHandle(f)->data->size());
    return 0;
}
ASErrorCode MemSetEof(VqASMDFile f, ASInt64 pos)
{
    AsHandle(f)->data->resize(static_cast<std::size_t>(pos));
    // The position moves to the new end, as the default file system does it.
    AsHandle(f)->pos = pos;
    return 0;
}

VqASFileSysRec MakeMemFileSys()
{
    // Value initialization leaves each procedure not set below null. The dispatch test relies on
    // this for getName, createFolder, diPathFromPath, getTempPathName and flush.
    VqASFileSysRec r{};
    r.size = sizeof r;
    r.getFileSysName = MemName;
    r.createPathName = MemCreate;
    r.copyPathName = MemCopy;
    r.disposePathName = MemDispose;
    r.equalPath = MemEqual;
    r.open = MemOpen;
    r.close = MemClose;
    r.read = MemRead;
    r.write = MemWrite;
    r.getpos = MemGetPos;
    r.setpos = MemSetPos;
    r.geteof = MemGetEof;
    r.seteof = MemSetEof;
    return r;
}

class FileSysRegistryTest : public vqtest::CoreFilesTest {
protected:
    void SetUp() override
    {
        // The files and switches are globals that outlive a test, so each test starts by resetting
        // them.
        gFiles.clear();
        gName = "MEM:Test";
        gRefusedMode = 0;
        gRefuseEveryOpen = false;
        gFailClose = false;
        mFs = MakeMemFileSys();
    }
    void TearDown() override
    {
        // The registry hands out the address of mFs itself, so the record must leave it before the
        // fixture is destroyed. Where a test never registered it, or has already removed it, the
        // call just returns false.
        VqASFileSysUnregister(&mOwner, &mFs);
        gFiles.clear();
    }

    VqASFileSysRec mFs;
    // Owners are told apart by the addresses of these two members; their values play no part.
    int mOwner = 0;
    int mOtherOwner = 0;
};

TEST_F(FileSysRegistryTest, RegistrationRefusesBadRecordsDuplicatesAndOtherOwners)
{
    // Each bad record differs from a good one in one point only, so the code and text belong to
    // that point.
    VqASFileSysRec shortRec = MakeMemFileSys();
    shortRec.size = sizeof shortRec - 1;
    VqASFileSysRec longRec = MakeMemFileSys();
    longRec.size = sizeof longRec + 1;
    VqASFileSysRec nameless = MakeMemFileSys();
    nameless.getFileSysName = nullptr;
    struct {
        const char* name;
        VqASFileSys record;
        ASErrorCode code;
        const char* description;
    } refused[] = {
        {"size word one short", &shortRec, 0x40000003, "Cannot register file system, due bad parameter."},
        {"size word one over", &longRec, 0x40000003, "Cannot register file system, due bad parameter."},
        {"null record", nullptr, 0x40000003, "Cannot register file system, due bad parameter."},
        {"no name procedure", &nameless, 0x40000001, "Cannot get name of new file system, due the preview error."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Raised([&] { VqASFileSysRegister(&mOwner, r.record); }), r.code);
        EXPECT_EQ(LastReport(), r.description);
    }

    const ASAtom name = MemName();
    // The records with a wrong size carry this same name, so a null result shows that none of them
    // was entered.
    EXPECT_EQ(VqASFileSysGetByName(name), nullptr);
    EXPECT_TRUE(VqASFileSysRegister(&mOwner, &mFs));
    EXPECT_EQ(VqASFileSysGetByName(name), &mFs);

    // A second record with the same name, or the same record again.
    VqASFileSysRec twin = MakeMemFileSys();
    EXPECT_EQ(Raised([&] { VqASFileSysRegister(&mOtherOwner, &twin); }), 0x40000008);
    EXPECT_EQ(LastReport(), "Cannot register file system, due file system with this name is already registered.");
    EXPECT_EQ(Raised([&] { VqASFileSysRegister(&mOwner, &mFs); }), 0x40000008);
    EXPECT_EQ(VqASFileSysGetByName(name), &mFs);

    // Only the owner may unregister; unknown records are no failure to raise.
    EXPECT_FALSE(VqASFileSysUnregister(&mOtherOwner, &mFs));
    EXPECT_EQ(LastReport(), "Cannot unregister file system, due it's not registered by this plugin.");
    EXPECT_EQ(VqASFileSysGetByName(name), &mFs);
    EXPECT_FALSE(VqASFileSysUnregister(&mOwner, &twin));
    // The size word is checked here too: a short record raises, while twin, well formed but not
    // registered, only gives false.
    EXPECT_EQ(Raised([&] { VqASFileSysUnregister(&mOwner, &shortRec); }), 0x40000003);
    EXPECT_TRUE(VqASFileSysUnregister(&mOwner, &mFs));
    EXPECT_EQ(VqASFileSysGetByName(name), nullptr);

    // The default file system is no registration.
    EXPECT_EQ(VqASFileSysGetByName(VqASFileSysGetFileSysName(nullptr)), nullptr);
    EXPECT_EQ(VqASFileSysGetFileSysName(VqASFileSysGetDefault()),
              CVqAtomManagement::Instance().FromString("NORM:ASFileSysDefault"));
}

TEST_F(FileSysRegistryTest, ServicesDispatchToTheFileSystemsProcedures)
{
    ASSERT_TRUE(VqASFileSysRegister(&mOwner, &mFs));
    VqASFileSys fs = VqASFileSysGetByName(MemName());
    ASSERT_EQ(fs, &mFs);

    VqASPathName path = VqASFileSysCreatePathName(fs, Cstring(), "doc", nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(AsPath(path)->name, "doc");
    VqASFile file = nullptr;
    EXPECT_EQ(VqASFileSysOpenFile(fs, path, 1, &file), kMissing);
    ASSERT_EQ(VqASFileSysOpenFile(fs, path, 7, &file), 0);
    EXPECT_EQ(VqASFileGetFileSys(file), fs);
    EXPECT_EQ(VqASFileWrite(file, "hello", 5), 5);
    EXPECT_EQ(VqASFileGetPos(file), 5);
    VqASFileSetPos(file, 1);
    char buf[8] = {};
    EXPECT_EQ(VqASFileRead(file, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(VqASFileGetEOF(file), 5);
    VqASFileSetEOF(file, 3);
    EXPECT_EQ(gFiles["doc"], "hel");

    // The file keeps its own copy of the path, made by its file system.
    VqASPathName again = VqASFileAcquirePathName(file);
    ASSERT_NE(again, nullptr);
    // A different address with an equal name shows a real copy, which is why again and path are
    // each released.
    EXPECT_NE(again, path);
    EXPECT_EQ(AsPath(again)->name, "doc");
    EXPECT_TRUE(VqASFileIsSame(file, again, fs));
    VqASPathName other = VqASFileSysCreatePathName(fs, Cstring(), "other", nullptr);
    EXPECT_FALSE(VqASFileIsSame(file, other, fs));
    EXPECT_FALSE(VqASFileIsSame(file, other, nullptr));  // another file system by name
    VqASFileSysReleasePath(fs, other);
    VqASFileSysReleasePath(fs, again);

    // Streams over the file go through its procedures.
    VqASStm stm = VqASFileStmOpen(file, 0);
    ASSERT_NE(stm, nullptr);
    // The position is set after the stream is opened, and the write lands there: "hel" plus 8
    // bytes gives the 11 of "hello 1 0 R".
    VqASFileSetPos(file, 3);
    EXPECT_EQ(VqASStmWrite("lo 1 0 R", 1, 8, stm), 8u);
    VqASStmClose(stm);
    // Checked after the close, since a stream may hold bytes back until then. The file itself
    // stays open for the lexer.
    EXPECT_EQ(gFiles["doc"], "hello 1 0 R");
    {
        CVqPDFStream lexer(file);
        // Offset 6 is the "1" after "hello ". GetChar takes it, and ReadNumber continues from it
        // through "1 0 R" to 11, the offset just past the "R".
        ASSERT_EQ(lexer.Seek(6, 1), 6);
        char c = 0;
        ASSERT_NE(lexer.GetChar(c), -1);
        ASInt64 value = 0, second = 0;
        ASUns16 kind = 0;
        EXPECT_EQ(lexer.ReadNumber(c, value, second, kind), 11);
        EXPECT_EQ(kind, CVqPDFStream::kNumberReference);
    }

    // Missing procedures are named in the report.
    struct {
        const char* description;
        std::function<void()> call;
    } missing[] = {
        {"VqASFileSysGetNameFromPath: getName proc is NULL.",
         [&] { VqASFileSysGetNameFromPath(fs, path, buf, sizeof buf); }},
        {"VqASFileSysCreateFolder: createFolder proc is NULL.", [&] { VqASFileSysCreateFolder(fs, path); }},
        {"VqASFileSysDIPathFromPath: diPathFromPath proc is NULL.",
         [&] { VqASFileSysDIPathFromPath(fs, path, nullptr); }},
        {"VqASFileSysGetTempPathName: getTempPathName proc is NULL.",
         [&] { VqASFileSysGetTempPathName(fs, nullptr); }},
        {"VqASFileFlush: flush proc is NULL.", [&] { VqASFileFlush(file); }},
    };
    // The stored calls run only here and capture by reference, so path and file must still be
    // alive. The code is the same for each, and only the text tells which procedure is absent.
    for (const auto& m : missing) {
        SCOPED_TRACE(m.description);
        EXPECT_EQ(Raised(m.call), 0x40000009);
        EXPECT_EQ(LastReport(), m.description);
    }

    EXPECT_EQ(VqASFileClose(file), 0);
    VqASFileSysReleasePath(fs, path);
}

TEST_F(FileSysRegistryTest, ReopenKeepsTheOldModeAndAFailedCloseKeepsTheFile)
{
    gFiles["doc"] = "content";
    // The record is used by address without being registered, so opening and reopening do not
    // depend on the registry.
    VqASPathName path = VqASFileSysCreatePathName(&mFs, Cstring(), "doc", nullptr);
    VqASFile file = nullptr;
    ASSERT_EQ(VqASFileSysOpenFile(&mFs, path, 1, &file), 0);

    // The new mode is refused: the file is open again under the old one.
    gRefusedMode = 3;
    EXPECT_EQ(VqASFileReopen(file, 3), kDenied);
    EXPECT_EQ(file->GetOpenMode(), 1);
    char buf[8] = {};
    EXPECT_EQ(VqASFileRead(file, buf, 3), 3);
    EXPECT_STREQ(buf, "con");
    gRefusedMode = 0;
    EXPECT_EQ(VqASFileReopen(file, 3), 0);
    EXPECT_EQ(file->GetOpenMode(), 3);
    // The read had moved to 3, but the reopen got a new handle from MemOpen at position 0, so "C"
    // replaces the first letter.
    EXPECT_EQ(VqASFileWrite(file, "C", 1), 1);
    EXPECT_EQ(gFiles["doc"], "Content");

    // A close that fails returns its code and leaves the file usable.
    gFailClose = true;
    EXPECT_EQ(VqASFileClose(file), kBusy);
    // Position 1, left by the one-byte write, shows that the old handle survived.
    EXPECT_EQ(VqASFileGetPos(file), 1);
    gFailClose = false;

    // Neither mode can be had: no handle, no mode.
    gRefuseEveryOpen = true;
    // The old handle closes normally this time, then both the requested mode and the fallback are
    // refused.
    EXPECT_EQ(VqASFileReopen(file, 1), kDenied);
    EXPECT_FALSE(file->HasHandle());
    EXPECT_EQ(file->GetOpenMode(), 0);
    EXPECT_EQ(Raised([&] { VqASFileReopen(file, 1); }), 0x40000003);
    EXPECT_EQ(LastReport(), "VqASFileReopen: mOpenMode is 0.");
    // A file left without a handle can still be closed, and that counts as success.
    EXPECT_EQ(VqASFileClose(file), 0);
    VqASFileSysReleasePath(&mFs, path);
}

}  // namespace
