// Private heaps: creation and destruction, the walk over blocks, and the
// failures each operation records.

#include "core/as/CVqMemoryManagement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/as/CVqLibError.h"

namespace {

// The last report, as description and code.
std::pair<std::string, ASErrorCode> LastReportAndCode()
{
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    if (!last)
        return {"", 0};
    return {last->Description(), last->Code()};
}

std::map<void*, std::size_t> WalkAll(CVqMemoryManagement& heap)
{
    std::map<void*, std::size_t> seen;
    void* address = nullptr;
    std::size_t size = 0;
    EXPECT_TRUE(heap.GetFirstMemoryBlock(&address, &size));
    while (address) {
        EXPECT_TRUE(seen.emplace(address, size).second) << "visited twice";
        EXPECT_TRUE(heap.GetNextMemoryBlock(&address, &size));
    }
    return seen;
}

TEST(CVqMemoryManagement, SecondCreateFailsAndKeepsTheFirstHeap)
{
    CVqMemoryManagement heap;
    ASSERT_TRUE(heap.CreateHeap());
    auto* block = static_cast<char*>(heap.Alloc(8));
    ASSERT_NE(block, nullptr);
    std::strcpy(block, "kept");

    EXPECT_FALSE(heap.CreateHeap());
    EXPECT_EQ(LastReportAndCode(), std::make_pair(std::string("Heap was previously created."), 0x40000001));
    EXPECT_TRUE(heap.IsCreated());
    EXPECT_STREQ(block, "kept");
    EXPECT_EQ(WalkAll(heap).count(block), 1u);
    EXPECT_TRUE(heap.Free(block));
    EXPECT_TRUE(heap.DestroyHeap());
    EXPECT_FALSE(heap.IsCreated());
}

TEST(CVqMemoryManagement, WalkVisitsEachLiveBlockOnceAndEndsWithANullAddress)
{
    CVqMemoryManagement heap;
    ASSERT_TRUE(heap.CreateHeap());
    std::map<void*, std::size_t> made;
    for (std::size_t size : {0u, 10u, 20u, 130u, 4096u})
        made.emplace(heap.Alloc(size), size);
    ASSERT_EQ(made.count(nullptr), 0u);
    EXPECT_EQ(WalkAll(heap), made);

    // Freeing the block the walk stands on, and allocating during the walk,
    // neither stops it nor makes it visit a block twice.
    std::map<void*, std::size_t> seen;
    void* address = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(heap.GetFirstMemoryBlock(&address, &size));
    void* late = nullptr;
    while (address) {
        seen.emplace(address, size);
        if (made.count(address)) {
            EXPECT_TRUE(heap.Free(address));
            if (!late)
                late = heap.Alloc(7);
        }
        ASSERT_TRUE(heap.GetNextMemoryBlock(&address, &size));
    }
    for (const auto& [block, blockSize] : made)
        EXPECT_EQ(seen.count(block), 1u);
    // Ended: further steps stay at the end.
    ASSERT_TRUE(heap.GetNextMemoryBlock(&address, &size));
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(WalkAll(heap).size(), 1u);
    EXPECT_TRUE(heap.DestroyHeap());
}

TEST(CVqMemoryManagement, EveryFailureIsReportedAndShowsAsFalseOrNull)
{
    CVqMemoryManagement none;
    void* address = reinterpret_cast<void*>(1);
    std::size_t size = 0;
    char local = 0;
    const std::string noHeap = "Heap was not previously created.";

    CVqMemoryManagement heap;
    ASSERT_TRUE(heap.CreateHeap());
    void* block = heap.Alloc(16);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x42, 16);

    // Each row makes its call and then checks the result and the report.
    auto run = [](bool failed, std::string description, ASErrorCode code, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(failed);
        EXPECT_EQ(LastReportAndCode(), std::make_pair(description, code));
    };
    run(!none.Alloc(8), noHeap, 0x40000001, "Alloc without a heap");
    run(!none.Realloc(nullptr, 8), noHeap, 0x40000001, "Realloc without a heap");
    run(!none.Free(nullptr), noHeap, 0x40000001, "Free without a heap");
    run(!none.DestroyHeap(), noHeap, 0x40000001, "DestroyHeap without a heap");
    run(!none.GetFirstMemoryBlock(&address, &size), noHeap, 0x40000001, "walk without a heap");
    run(!heap.GetFirstMemoryBlock(nullptr, &size), "Invalid parameter in call of function GetFirstMemoryBlock.",
        0x40000003, "walk without an address output");
    run(!heap.GetNextMemoryBlock(nullptr, &size), "Invalid parameter in call of function GetNextMemoryBlock.",
        0x40000003, "next step without an address output");
    // Sizes cross the tables as 32-bit values: a larger block is refused,
    // not cut to its low 32 bits.
    run(!heap.Alloc(CVqMemoryManagement::kMaxBlockSize + 1), "Cannot allocate memory on heap.", 0x40000002,
        "Alloc beyond 32 bits");
    run(!heap.Realloc(block, CVqMemoryManagement::kMaxBlockSize + 1), "Cannot reallocate memory on heap.",
        0x40000002, "Realloc beyond 32 bits");
    run(!heap.Realloc(&local, 8), "Cannot reallocate memory on heap.", 0x40000002, "Realloc of a foreign block");
    run(!heap.Free(&local), "Cannot free memory on heap.", 0x40000002, "Free of a foreign block");

    // The failed resizes left the block as it was.
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0x42);
    EXPECT_EQ(WalkAll(heap).at(block), 16u);
    EXPECT_TRUE(heap.DestroyHeap());
}

TEST(CVqMemoryManagement, BlocksOfOneHeapAreNotFreedByAnother)
{
    CVqMemoryManagement first, second;
    ASSERT_TRUE(first.CreateHeap());
    ASSERT_TRUE(second.CreateHeap());
    void* block = first.Alloc(32);
    EXPECT_FALSE(second.Free(block));
    EXPECT_TRUE(first.Free(block));
    EXPECT_TRUE(first.DestroyHeap());
    EXPECT_TRUE(second.DestroyHeap());
}

// Large blocks freed by one heap, one by one or with the heap, may serve the
// next heap: whichever block it gets reads as zero, as a new block must (an
// element chunk's unused slots must read as free).
TEST(CVqMemoryManagement, BlocksGivenBackComeZeroFilledToTheNextHeap)
{
    for (const bool wholeHeap : {false, true}) {
        for (const std::size_t size : {std::size_t{64 * 1024}, std::size_t{256 * 1024}}) {
            SCOPED_TRACE(std::to_string(size) + (wholeHeap ? " with the heap" : " one by one"));
            CVqMemoryManagement first;
            ASSERT_TRUE(first.CreateHeap());
            for (int i = 0; i < 4; ++i) {
                void* block = first.Alloc(size);
                ASSERT_NE(block, nullptr);
                std::memset(block, 0xAB, size);
                if (!wholeHeap) {
                    EXPECT_TRUE(first.Free(block));
                }
            }
            EXPECT_TRUE(first.DestroyHeap());
            CVqMemoryManagement second;
            ASSERT_TRUE(second.CreateHeap());
            for (int i = 0; i < 4; ++i) {
                const auto* bytes = static_cast<const unsigned char*>(second.Alloc(size));
                ASSERT_NE(bytes, nullptr);
                std::size_t nonZero = 0;
                for (std::size_t k = 0; k < size; ++k)
                    nonZero += bytes[k] != 0;
                EXPECT_EQ(nonZero, 0u);
            }
            EXPECT_TRUE(second.DestroyHeap());
        }
    }
}

}  // namespace
