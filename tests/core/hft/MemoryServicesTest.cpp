// The general heap through ASHFT selectors 1 to 3: zero-filled blocks,
// resizing, freeing, and the heap's life between start-up and shutdown.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"

namespace {

using vq::hft::VqASMemAlloc;
using vq::hft::VqASMemFree;
using vq::hft::VqASMemRealloc;

using MemoryServices = vqtest::CoreTablesTest;

bool AllBytesAre(const void* block, std::size_t from, std::size_t to, unsigned char value)
{
    const auto* p = static_cast<const unsigned char*>(block);
    for (std::size_t i = from; i < to; ++i)
        if (p[i] != value)
            return false;
    return true;
}

TEST_F(MemoryServices, BlocksAreZeroFilledEvenWhenMemoryIsReused)
{
    for (ASSize_t size : {1u, 16u, 4096u, 1u << 20}) {
        SCOPED_TRACE(size);
        // Dirty a block and give it back, so the next one may reuse its memory.
        void* dirty = VqASMemAlloc(size);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xAB, size);
        ASSERT_TRUE(VqASMemFree(dirty));

        void* block = VqASMemAlloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AllBytesAre(block, 0, size, 0));
        EXPECT_TRUE(VqASMemFree(block));
    }
}

TEST_F(MemoryServices, ReallocKeepsTheDataAndZeroFillsEveryGrowth)
{
    // Null allocates, like VqASMemAlloc.
    auto* block = static_cast<unsigned char*>(VqASMemRealloc(nullptr, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytesAre(block, 0, 16, 0));
    std::memset(block, 0x5A, 16);

    block = static_cast<unsigned char*>(VqASMemRealloc(block, 100000));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytesAre(block, 0, 16, 0x5A));
    EXPECT_TRUE(AllBytesAre(block, 16, 100000, 0));

    // Shrink over dirty bytes, then grow again: the regrown bytes are zero,
    // not what the block held before it shrank.
    std::memset(block, 0x77, 100000);
    block = static_cast<unsigned char*>(VqASMemRealloc(block, 8));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytesAre(block, 0, 8, 0x77));
    block = static_cast<unsigned char*>(VqASMemRealloc(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytesAre(block, 0, 8, 0x77));
    EXPECT_TRUE(AllBytesAre(block, 8, 64, 0));
    EXPECT_TRUE(VqASMemFree(block));
}

TEST_F(MemoryServices, FreeOfNullSucceedsAndForeignOrFreedBlocksAreRefused)
{
    vqtest::ReportCapture capture;
    EXPECT_TRUE(VqASMemFree(nullptr));
    EXPECT_TRUE(capture.reports().empty());

    void* block = VqASMemAlloc(32);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(VqASMemFree(block));
    // A second free, or an address the heap never handed out, must not reach
    // the allocator.
    EXPECT_FALSE(VqASMemFree(block));
    EXPECT_TRUE(capture.Saw("Cannot free memory on heap.", 0x40000002));

    char local[16] = {};
    capture.clear();
    EXPECT_FALSE(VqASMemFree(local));
    EXPECT_TRUE(capture.Saw("Cannot free memory on heap.", 0x40000002));
    EXPECT_EQ(VqASMemRealloc(local, 64), nullptr);
    EXPECT_TRUE(capture.Saw("Cannot reallocate memory on heap.", 0x40000002));
}

TEST_F(MemoryServices, NoHeapBeforeStartUpAndBlocksGoWithTheHeapAtShutdown)
{
    auto& lib = vqtest::CoreLibrary::Get();
    void* survivor = VqASMemAlloc(64);
    ASSERT_NE(survivor, nullptr);
    lib.terminate();
    {
        vqtest::ReportCapture capture;
        EXPECT_EQ(VqASMemAlloc(16), nullptr);
        EXPECT_EQ(VqASMemRealloc(nullptr, 16), nullptr);
        EXPECT_FALSE(VqASMemFree(nullptr));
        ASSERT_EQ(capture.reports().size(), 3u);
        for (const auto& r : capture.reports()) {
            EXPECT_EQ(r.description, "Heap was not previously created.");
            EXPECT_EQ(r.code, 0x40000001);
        }
    }
    ASSERT_EQ(lib.initialize(), 1);
    // The block of the old heap went with it; the new heap does not know it.
    vqtest::ReportCapture capture;
    EXPECT_FALSE(VqASMemFree(survivor));
    EXPECT_TRUE(capture.Saw("Cannot free memory on heap.", 0x40000002));
}

}  // namespace
