// Files opened from specifiers: open flags, positions, reads and writes, and
// the errors stored when the system refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFile.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "platform/sys/VqSysError.h"
#include "tests/support/TempDir.h"
#include "tests/util/UtilTestSupport.h"

namespace {

namespace fs = std::filesystem;
using utiltest::U;

// Runs CBPBinaryFile against real files in a temporary folder. A test names a file through At for
// the class and through P for std::filesystem, so what a call reports can be held against what is
// on disk. Calls answer with a bool, and after a failure the last entry in gBPErrors carries a
// message number for the operation and the system's code for the reason. Position, open flags and
// byte counts carry over from one call to the next on the same object, so the steps inside a test
// depend on their order.
class BinaryFile : public utiltest::ErrorsCleared {
protected:
    vqtest::TempDir dir_{"vq-bpfile"};
    CBPFileSpec At(const std::string& rel) const { return CBPFileSpec(U(dir_.str() + "/" + rel).c_str()); }
    fs::path P(const std::string& rel) const { return dir_.path() / rel; }

    ASUns64 Position(CBPFile& file)
    {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 0 give 0x100000000.
        ASUns32 low = 0, high = 0;
        EXPECT_TRUE(file.GetPosition(low, high));
        return (static_cast<ASUns64>(high) << 32) | low;
    }
};

TEST_F(BinaryFile, OpenFlagsDecideWhetherTheFileIsMade)
{
    struct Case {
        const char* name;
        // The rows tell the bits apart: 0x12 and 0x16 differ only in the create bit 0x4, and 0xE
        // is 0x4 and 0x8 together.
        ASUns32 flags;
        bool existsBefore;
        bool opens;
        ASUns32 code;         // stored when the open fails
        bool existsAfterClose;
    } cases[] = {
        {"read of a missing file", 0x1, false, false, vq::sys::kErrFileNotFound, false},
        {"temporary without create bit", 0x12, false, false, vq::sys::kErrFileNotFound, false},
        {"temporary with create bit vanishes on close", 0x16, false, true, 0, false},
        {"create-always makes a new file", 0x6, false, true, 0, true},
        {"create-always over an existing file", 0x6, true, true, 0, true},
        {"create-new makes a new file", 0xA, false, true, 0, true},
        {"create-new refuses an existing file", 0xA, true, false, vq::sys::kErrFileExists, true},
        {"create-new wins over create-always", 0xE, true, false, vq::sys::kErrFileExists, true},
        {"read of an existing file", 0x1, true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBPErrors.Clear();
        const fs::path path = P("f.bin");
        // Rows share one file name and some leave the file behind, so it goes first. Removing a
        // file that is not there is no error.
        fs::remove(path);
        if (c.existsBefore)
            dir_.write("f.bin", "old");
        CBPFileSpec spec = At("f.bin");
        CBPBinaryFile file;
        EXPECT_EQ(file.Open(spec, c.flags), c.opens);
        EXPECT_EQ(file.IsOpen(), c.opens);
        if (!c.opens) {
            ExpectLast(18050, c.code);
            EXPECT_EQ(gBPErrors.GetLast()->mText, "Cannot open file \"" + path.string() + "\".");
        } else {
            // Looked at while still open, because the temporary file of flags 0x16 exists only
            // until Close.
            EXPECT_TRUE(fs::exists(path));
            EXPECT_TRUE(file.Close());
            EXPECT_FALSE(file.IsOpen());
        }
        EXPECT_EQ(fs::exists(path), c.existsAfterClose);
    }
}

TEST_F(BinaryFile, PositionsReadsAndWrites)
{
    CBPFileSpec spec = At("data.bin");
    CBPBinaryFile file;
    // 0x7 adds the read bit 0x1 to create-always 0x6, as this test both writes and reads.
    ASSERT_TRUE(file.Open(spec, 0x7));
    std::string bytes(100, '\0');
    // Each byte holds its own offset, so a value read back tells where the read began.
    for (int i = 0; i < 100; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
    ASUns32 count = 100;
    ASSERT_TRUE(file.Write(bytes.data(), count));
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(Position(file), 100u);
    EXPECT_TRUE(file.Flush());

    // The moves run in order on one file, each starting where the last ended: 10, then 10 + 5 =
    // 15, then 15 - 3 = 12. Origin 2 is the start, 0 the current position and 1 the end, so -10
    // from the end of 100 bytes is 90. A negative low part with a high part of 0 still moves
    // backwards.
    struct Move {
        const char* name;
        ASInt32 low, high, origin;
        ASUns64 expected;
    } moves[] = {
        {"from the start", 10, 0, 2, 10},
        {"forward from the current position", 5, 0, 0, 15},
        {"back from the current position", -3, 0, 0, 12},
        {"from the end", -10, 0, 1, 90},
        {"any other origin counts from the current position", 1, 0, 7, 91},
        {"a high part makes a 64-bit distance", 0, 1, 2, 0x100000000ull},
        {"back to the start", 0, 0, 2, 0},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(file.SetPosition(m.low, m.high, m.origin));
        EXPECT_EQ(Position(file), m.expected);
    }

    EXPECT_TRUE(file.SetPosition(90, 0, 2));
    char buf[32] = {};
    // count goes in as the room in the buffer and comes back as the bytes read. From 90 only 10 of
    // the 32 are left, and a short read still succeeds.
    count = sizeof buf;
    EXPECT_TRUE(file.Read(buf, count));
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(buf[0], 90);
    EXPECT_EQ(buf[9], 99);
    count = sizeof buf;
    // At the end of the file a read succeeds with a count of 0; only the result tells this from a
    // failure.
    EXPECT_TRUE(file.Read(buf, count));
    EXPECT_EQ(count, 0u);

    EXPECT_FALSE(file.SetPosition(-1, 0, 2));
    ExpectLast(18054, vq::sys::kErrNegativeSeek);
    // One entry in all: neither the short reads nor the move past the end stored an error.
    EXPECT_EQ(gBPErrors.GetCount(), 1);
}

TEST_F(BinaryFile, ClosedFileReportsEveryOperation)
{
    CBPBinaryFile file;
    char buf[4] = {};
    ASUns32 count = 4;
    ASUns32 low = 0, high = 0;
    EXPECT_FALSE(file.Read(buf, count));
    ExpectLast(18055, vq::sys::kErrInvalidHandle);
    // A failed read sets count to 0, so it is filled again before the write.
    EXPECT_EQ(count, 0u);
    count = 4;
    EXPECT_FALSE(file.Write(buf, count));
    ExpectLast(18056, vq::sys::kErrInvalidHandle);
    EXPECT_FALSE(file.Flush());
    ExpectLast(18052, vq::sys::kErrInvalidHandle);
    EXPECT_FALSE(file.GetPosition(low, high));
    ExpectLast(18053, vq::sys::kErrInvalidHandle);
    EXPECT_FALSE(file.SetPosition(0, 0, 2));
    ExpectLast(18054, vq::sys::kErrInvalidHandle);
    EXPECT_FALSE(file.Close());
    ExpectLast(18051, vq::sys::kErrInvalidHandle);
    EXPECT_EQ(gBPErrors.GetLast()->mText, "Cannot close file.");
}

TEST_F(BinaryFile, ReadOnlyFileRefusesWritesAndReopeningClosesTheFirstFile)
{
    dir_.write("r.bin", "abc");
    dir_.write("other.bin", "xyz");
    CBPFileSpec spec = At("r.bin");
    CBPBinaryFile file;
    ASSERT_TRUE(file.Open(spec, 0x1));
    ASUns32 count = 1;
    // A file opened for reading only refuses with the same system code as a closed one.
    EXPECT_FALSE(file.Write("z", count));
    ExpectLast(18056, vq::sys::kErrInvalidHandle);

    CBPFileSpec temp = At("t.bin");
    ASSERT_TRUE(file.Open(temp, 0x16));
    CBPFileSpec other = At("other.bin");
    ASSERT_TRUE(file.Open(other, 0x1));  // the temporary file is closed, so it goes
    EXPECT_FALSE(fs::exists(P("t.bin")));
    char buf[3] = {};
    count = 3;
    EXPECT_TRUE(file.Read(buf, count));
    EXPECT_EQ(std::string(buf, 3), "xyz");
}

TEST_F(BinaryFile, DestroyingAnOpenFileClosesIt)
{
    CBPFileSpec spec = At("tmp.bin");
    {
        CBPBinaryFile file;
        ASSERT_TRUE(file.Open(spec, 0x16));
        EXPECT_TRUE(fs::exists(P("tmp.bin")));
    }
    // Leaving the block ran the destructor, and the temporary file went with it as it does on
    // Close.
    EXPECT_FALSE(fs::exists(P("tmp.bin")));
    EXPECT_EQ(gBPErrors.GetCount(), 0);
}

}  // namespace
