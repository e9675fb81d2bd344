// Files, file systems and streams through ASHFT, as programs and plug-ins
// call them: a plug-in's file system registered beside the default one, a
// file written through a buffered stream, and raises that cross the table.

#include <gtest/gtest.h>

#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

namespace {

namespace h = vq::hft;
using vqtest::RaisedCode;
using FileServices = vqtest::CoreTablesTest;

ASAtom gPluginName = ASAtomNull;
ASAtom PluginName() { return gPluginName; }

TEST_F(FileServices, PluginFileSystemsRegisterBesideTheDefaultOne)
{
    VqASFileSys def = h::VqASFileSysGetDefault();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->size, sizeof(VqASFileSysRec));
    ASSERT_NE(def->getFileSysName, nullptr);
    EXPECT_EQ(def->getFileSysName(), h::VqASAtomFromString("NORM:ASFileSysDefault"));
    EXPECT_EQ(def->reopen, nullptr);

    gPluginName = h::VqASAtomFromString("PLUGIN:Mem");
    VqASFileSysRec record{};
    record.size = sizeof record;
    record.getFileSysName = PluginName;
    int owner = 0;
    int stranger = 0;
    EXPECT_TRUE(h::VqASFileSysRegister(&owner, &record));
    EXPECT_EQ(h::VqASFileSysGetByName(gPluginName), &record);
    EXPECT_EQ(RaisedCode([&] { h::VqASFileSysRegister(&owner, &record); }), 0x40000008);
    EXPECT_FALSE(h::VqASFileSysUnregister(&stranger, &record));
    // Services reach its procedures, and name the ones it lacks.
    EXPECT_EQ(RaisedCode([&] { h::VqASFileSysCreatePathName(&record, h::VqASAtomFromString("Cstring"), "x", nullptr); }),
              0x40000009);
    EXPECT_TRUE(h::VqASFileSysUnregister(&owner, &record));
    EXPECT_EQ(h::VqASFileSysGetByName(gPluginName), nullptr);
}

TEST_F(FileServices, AStreamClosedBeforeItsFileHasWrittenEverything)
{
    vqtest::TempDir dir("vqhftfile");
    const std::string path = (dir.path() / "out.pdf").string();
    const ASAtom cstring = h::VqASAtomFromString("Cstring");
    VqASPathName name = h::VqASFileSysCreatePathName(nullptr, cstring, path.c_str(), nullptr);
    ASSERT_NE(name, nullptr);
    VqASFile file = nullptr;
    ASSERT_EQ(h::VqASFileSysOpenFile(nullptr, name, 6, &file), 0);
    VqASStm stm = h::VqASFileStmOpen(file, 0);
    ASSERT_NE(stm, nullptr);
    const std::string body = "%PDF-1.4\n%%EOF\n";
    EXPECT_EQ(h::VqASStmWrite(body.data(), 1, static_cast<ASUns32>(body.size()), stm), body.size());
    h::VqASStmClose(stm);
    EXPECT_EQ(h::VqASFileClose(file), 0);
    EXPECT_EQ(vqtest::ReadFile(path), body);

    // Read it back through a reopened file.
    ASSERT_EQ(h::VqASFileSysOpenFile(nullptr, name, 1, &file), 0);
    EXPECT_EQ(h::VqASFileGetEOF(file), static_cast<ASInt32>(body.size()));
    EXPECT_EQ(h::VqASFileReopen(file, 3), 0);
    char head[9] = {};
    EXPECT_EQ(h::VqASFileRead(file, head, 8), 8);
    EXPECT_STREQ(head, "%PDF-1.4");
    EXPECT_EQ(h::VqASFileClose(file), 0);

    // A missing file is a returned code; a bad argument is raised across the table.
    h::VqASFileSysRemoveFile(nullptr, name);
    EXPECT_EQ(h::VqASFileSysOpenFile(nullptr, name, 1, &file), 0x400D0002);
    EXPECT_EQ(RaisedCode([&] { h::VqASFileRead(nullptr, head, 1); }), 0x40000003);
    EXPECT_EQ(h::VqASGetLastErrorCode(), 0x40000003);
    h::VqASFileSysReleasePath(nullptr, name);
}

}  // namespace
