// Streams over memory, over read procedures and over files, reached through
// the stream services.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/as/CVqASFile.h"
#include "core/as/CVqASStm.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using ASStmTest = vqtest::CoreFilesTest;

std::string ReadStmToEnd(VqASStm stm)
{
    std::string out;
    char buf[7];
    for (ASUns32 n; (n = VqASStmRead(buf, 1, sizeof buf, stm)) > 0;)
        out.append(buf, n);
    return out;
}

TEST_F(ASStmTest, MemoryStreamHoldsACopyAndStartsAtItsEnd)
{
    char text[] = "abc";
    VqASStm stm = VqASMemStmOpen(text, -1);
    ASSERT_NE(stm, nullptr);
    text[0] = 'X';
    char buf[8];
    EXPECT_EQ(VqASStmRead(buf, 1, sizeof buf, stm), 0u);
    EXPECT_EQ(stm->Tell(), 3);
    ASSERT_EQ(stm->Seek(0, 1), 0);
    EXPECT_EQ(ReadStmToEnd(stm), "abc");
    // Whole items only: 10 bytes are two items of 4.
    ASSERT_EQ(VqASStmWrite("0123456789", 1, 10, stm), 10u);
    ASSERT_EQ(stm->Seek(3, 1), 3);
    EXPECT_EQ(VqASStmRead(buf, 4, 2, stm), 2u);
    EXPECT_EQ(std::string(buf, 8), "01234567");
    EXPECT_EQ(VqASStmRead(buf, 4, 2, stm), 0u);  // 2 bytes left: no whole item
    EXPECT_EQ(VqASStmRead(buf, 0, 2, stm), 0u);
    EXPECT_EQ(VqASStmFlush(stm), 0);
    VqASStmClose(stm);
    VqASStmClose(nullptr);
}

TEST_F(ASStmTest, MemoryStreamGrowsBySteps)
{
    struct {
        const char* name;
        ASInt64 first;
        ASInt64 second;
        ASInt64 capacity;
    } cases[] = {
        {"small write takes one step", 10, 0, 32000},
        {"large write takes its own size", 40000, 0, 40000},
        {"growing adds a step past the data", 31990, 20, 31990 + 32000},
        {"growing by more than a step", 100, 50000, 100 + 50000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVqASStm stm(static_cast<const char*>(nullptr), 0);
        const std::string a(static_cast<std::size_t>(c.first), 'a');
        const std::string b(static_cast<std::size_t>(c.second), 'b');
        EXPECT_EQ(stm.Write(a.data(), c.first), c.first);
        if (c.second) {
            EXPECT_EQ(stm.Write(b.data(), c.second), c.second);
        }
        EXPECT_EQ(stm.GetCapacity(), c.capacity);
        EXPECT_EQ(stm.GetLength(), c.first + c.second);
    }

    // Written a piece at a time, 40 MB move to a larger block a few dozen
    // times at most, not once per step (about 1,300 copies of a growing
    // block, minutes under the sanitizer).
    CVqASStm stm(static_cast<const char*>(nullptr), 0);
    std::string piece(4096, '\0');
    constexpr ASInt64 kTotal = ASInt64{40} << 20;
    int moves = 0;
    for (ASInt64 written = 0; written < kTotal; written += static_cast<ASInt64>(piece.size())) {
        piece[0] = static_cast<char>(written / 4096);
        const ASInt64 before = stm.GetCapacity();
        ASSERT_EQ(stm.Write(piece.data(), static_cast<ASInt64>(piece.size())), static_cast<ASInt64>(piece.size()));
        moves += stm.GetCapacity() != before;
    }
    EXPECT_LT(moves, 40);
    EXPECT_EQ(stm.GetLength(), kTotal);
    EXPECT_EQ(stm.GetData()[kTotal - 4096], static_cast<char>((kTotal - 4096) / 4096));
}

TEST_F(ASStmTest, MemoryWritesBeforeTheEndInsertAndKeepTheRest)
{
    CVqASStm stm("abcdef", -1);
    ASSERT_EQ(stm.Seek(2, 1), 2);
    EXPECT_EQ(stm.Write("XY", 2), 2);
    EXPECT_EQ(stm.Tell(), 4);
    EXPECT_EQ(std::string(stm.GetData(), static_cast<std::size_t>(stm.GetLength())), "abXYcdef");
    // Inserting before the position moves the position with the bytes.
    EXPECT_EQ(stm.WriteAt(1, "Q", -1), 1);
    EXPECT_EQ(stm.Tell(), 5);
    EXPECT_EQ(std::string(stm.GetData(), static_cast<std::size_t>(stm.GetLength())), "aQbXYcdef");
    // At or after the position WriteAt writes at the position.
    EXPECT_EQ(stm.WriteAt(100, "!", 1), 1);
    EXPECT_EQ(std::string(stm.GetData(), static_cast<std::size_t>(stm.GetLength())), "aQbXY!cdef");
    // Seeking past the end extends the data with zero bytes; before 0 is refused.
    EXPECT_EQ(stm.Seek(40000, 1), 40000);
    EXPECT_EQ(stm.GetLength(), 40000);
    EXPECT_EQ(stm.GetData()[39999], '\0');
    EXPECT_EQ(stm.Seek(-1, 1), -1);
    EXPECT_EQ(stm.Tell(), 40000);
    EXPECT_EQ(stm.Write(nullptr, 1), -1);
    // The bytes a seek adds are zero even where the block grew over used
    // memory: a small growth is no fresh page.
    CVqASStm small("abc", -1);
    ASSERT_EQ(small.Seek(64, 1), 64);
    ASSERT_EQ(small.GetLength(), 64);
    EXPECT_EQ(std::string(small.GetData() + 3, 61), std::string(61, '\0'));
}

struct Chunks {
    std::string data;
    std::size_t at = 0;
    bool destroyed = false;
};

ASInt32 ReadChunks(char* buffer, ASInt32 count, void* clientData)
{
    auto* c = static_cast<Chunks*>(clientData);
    // Never more than 3 bytes at a time, as a slow source would.
    const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(count), 3, c->data.size() - c->at});
    std::memcpy(buffer, c->data.data() + c->at, n);
    c->at += n;
    return static_cast<ASInt32>(n);
}

void DestroyChunks(void* clientData)
{
    static_cast<Chunks*>(clientData)->destroyed = true;
}

TEST_F(ASStmTest, ProcedureStreamsDeliverWhatTheirProceduresGive)
{
    Chunks chunks{"hello, world"};
    VqASStm stm = VqASProcStmOpen(ReadChunks, &chunks);
    ASSERT_NE(stm, nullptr);
    EXPECT_EQ(ReadStmToEnd(stm), "hello, world");
    EXPECT_EQ(stm->Write("x", 1), -1);
    EXPECT_EQ(stm->Seek(0, 1), -1);
    VqASStmClose(stm);  // does not own the client data

    // A procedure record: its destroy procedure runs at close, and client
    // data the stream owns goes with it.
    VqASStmProcsRec procs{sizeof(VqASStmProcsRec), ReadChunks, DestroyChunks};
    Chunks shared{"abc"};
    auto* owned = new Chunks{"def"};
    static bool ownedDeleted = false;
    ownedDeleted = false;
    auto* withRecord = new CVqASStm(&procs, &shared, nullptr);
    auto* owning = new CVqASStm(&procs, owned, [](void* p) {
        delete static_cast<Chunks*>(p);
        ownedDeleted = true;
    });
    EXPECT_EQ(ReadStmToEnd(withRecord), "abc");
    VqASStmClose(withRecord);
    EXPECT_TRUE(shared.destroyed);
    VqASStmClose(owning);
    EXPECT_TRUE(ownedDeleted);

    // The base of derived streams reads nothing and fails everything else.
    CVqASStm none;
    char buf[4];
    ASInt64 n = 4;
    EXPECT_EQ(none.Read(buf, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(none.Write("a", 1), -1);
    EXPECT_EQ(none.Tell(), -1);
    EXPECT_EQ(none.Flush(), -1);
}

class FileStreamTest : public vqtest::CoreFilesTest {
protected:
    VqASFile Open(const std::string& rel, ASUns16 mode)
    {
        const std::string path = (mDir.path() / rel).string();
        vqtest::PathNameHolder name(PathName(path));
        VqASFile file = nullptr;
        EXPECT_EQ(VqASFileSysOpenFile(nullptr, name.get(), mode, &file), 0);
        return file;
    }
    std::string Content(const std::string& rel) const { return vqtest::ReadFile(mDir.path() / rel); }

    vqtest::TempDir mDir{"vqstm"};
};

TEST_F(FileStreamTest, ClosingAFileStreamWritesWhatItsBufferHolds)
{
    VqASFile file = Open("out.bin", 6);
    ASSERT_NE(file, nullptr);
    VqASStm stm = VqASFileStmOpen(file, 64);
    ASSERT_NE(stm, nullptr);
    EXPECT_EQ(VqASStmWrite("0123456789", 1, 10, stm), 10u);
    EXPECT_EQ(stm->GetPending(), 10);
    EXPECT_EQ(Content("out.bin"), "");  // still buffered
    VqASStmClose(stm);
    EXPECT_EQ(Content("out.bin"), "0123456789");
    EXPECT_EQ(VqASFileClose(file), 0);
}

TEST_F(FileStreamTest, ClosingTheFileFirstKeepsTheBufferedBytes)
{
    VqASFile file = Open("first.bin", 6);
    ASSERT_NE(file, nullptr);
    VqASStm stm = VqASFileStmOpen(file, 0);
    EXPECT_EQ(VqASStmWrite("abc", 1, 3, stm), 3u);
    EXPECT_EQ(VqASFileClose(file), 0);
    EXPECT_EQ(Content("first.bin"), "abc");
    // The stream outlives its file without touching it.
    EXPECT_EQ(VqASStmWrite("d", 1, 1, stm), 0u);
    VqASStmClose(stm);
}

TEST_F(FileStreamTest, SmallWritesWaitAndLargeOnesGoStraightThrough)
{
    VqASFile file = Open("mixed.bin", 7);
    ASSERT_NE(file, nullptr);
    CVqASStm stm(file, 16);
    EXPECT_EQ(stm.Write("abcdefghij", 10), 10);
    EXPECT_EQ(Content("mixed.bin"), "");
    // Would overflow the buffer: the buffered bytes go first.
    EXPECT_EQ(stm.Write("klmnopq", 7), 7);
    EXPECT_EQ(Content("mixed.bin"), "abcdefghij");
    // At least the buffer size: flushed, then written directly.
    const std::string big(40, 'Z');
    EXPECT_EQ(stm.Write(big.data(), 40), 40);
    EXPECT_EQ(Content("mixed.bin"), "abcdefghijklmnopq" + big);
    EXPECT_EQ(stm.Write("tail", -1), 4);
    // Tell, Seek and the length flush first.
    EXPECT_EQ(stm.Tell(), 61);
    EXPECT_EQ(Content("mixed.bin").size(), 61u);
    EXPECT_EQ(stm.GetLength(), 61);
    EXPECT_EQ(stm.Seek(3, 1), 3);
    char buf[5];
    ASInt64 n = 5;
    EXPECT_EQ(stm.Read(buf, &n), 8);
    EXPECT_EQ(std::string(buf, 5), "defgh");
    EXPECT_EQ(stm.Seek(0, 0), 8);
    EXPECT_EQ(VqASStmFlush(&stm), 0);
    stm.Release();
    EXPECT_EQ(VqASFileClose(file), 0);
}

}  // namespace
