#include "platform/sys/VqSysMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uintptr_t kMiB = std::uintptr_t{1} << 20;

// The parts of [from, to) whose mappings carry the huge page advice ("hg"
// among the VmFlags of /proc/self/smaps), as [start, end) pairs.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> AdvisedParts(std::uintptr_t from, std::uintptr_t to)
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> parts;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::uintptr_t start = 0, end = 0;
    while (std::getline(smaps, line)) {
        unsigned long long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2) {
            start = static_cast<std::uintptr_t>(a);
            end = static_cast<std::uintptr_t>(b);
        } else if (line.rfind("VmFlags:", 0) == 0 && start < to && end > from) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
                if (flag == "hg")
                    parts.emplace_back(std::max(start, from), std::min(end, to));
        }
    }
    return parts;
}

TEST(SysMemory, HugePageAdviceCoversOnlyTheWholeBlocksInsideTheRange)
{
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "this kernel has no huge pages for anonymous memory";
    struct Case {
        const char* what;
        std::uintptr_t offset, length;  // of the range, from a block boundary
        std::uintptr_t first, end;      // the advised part; none when equal
    } cases[] = {
        {"blocks exactly", 2 * kMiB, 4 * kMiB, 2 * kMiB, 6 * kMiB},
        {"loose ends left out", 1 * kMiB + 100, 5 * kMiB, 2 * kMiB, 6 * kMiB},
        {"across a boundary, no whole block", 1 * kMiB, 2 * kMiB, 0, 0},
        {"under a block", 2 * kMiB, 2 * kMiB - 4096, 0, 0},
        {"empty", 2 * kMiB, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight blocks on a block boundary: a mapping one block larger, trimmed.
        const std::uintptr_t size = 8 * 2 * kMiB;
        void* p = mmap(nullptr, size + 2 * kMiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        const auto raw = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t base = (raw + 2 * kMiB - 1) & ~(2 * kMiB - 1);
        vq::sys::AdviseHugePages(reinterpret_cast<void*>(base + c.offset), c.length);
        const auto parts = AdvisedParts(base, base + size);
        if (c.first == c.end) {
            EXPECT_TRUE(parts.empty());
        } else {
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_EQ(parts[0].first - base, c.first);
            EXPECT_EQ(parts[0].second - base, c.end);
        }
        munmap(p, size + 2 * kMiB);
    }
    vq::sys::AdviseHugePages(nullptr, 8 * kMiB);  // nothing to advise, and no fault
}

TEST(SysMemory, LargeBuffersStartOnABlockZeroedAndAdvisedToTheirLastWholeBlock)
{
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "this kernel has no huge pages for anonymous memory";
    for (const std::size_t bytes : {std::size_t{1}, 2 * kMiB, 5 * kMiB + 123}) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<unsigned char*>(vq::sys::AllocateLargeBuffer(bytes));
        ASSERT_NE(p, nullptr);
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        EXPECT_EQ(at % (2 * kMiB), 0u);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        p[0] = p[bytes - 1] = 1;  // all of it is writable
        const auto parts = AdvisedParts(at, at + 8 * kMiB);
        if (bytes < 2 * kMiB) {
            EXPECT_TRUE(parts.empty());
        } else {
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_EQ(parts[0].first, at);
            EXPECT_EQ(parts[0].second - at, bytes / (2 * kMiB) * (2 * kMiB));
        }
        vq::sys::FreeLargeBuffer(p, bytes);
    }
    EXPECT_EQ(vq::sys::AllocateLargeBuffer(0), nullptr);
}

}  // namespace

namespace {

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Freed memory the allocator keeps is given back: 64 MB of small blocks,
// written and freed below one block still in use (so nothing lies at the
// heap's end for free() to hand back on its own), leave the process's
// resident size once given back.
TEST(SysMemory, FreedHeapMemoryIsGivenBackToTheSystem)
{
    std::vector<char*> blocks;
    for (int i = 0; i < 16384; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(4000)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), i, 4000);
    }
    char* kept = static_cast<char*>(std::malloc(4000));
    std::memset(kept, 1, 4000);
    for (char* b : blocks)
        std::free(b);
    const std::size_t held = ResidentBytes();
    vq::sys::GiveBackFreedMemory();
    const std::size_t after = ResidentBytes();
    std::free(kept);
    EXPECT_LT(after + (32u << 20), held) << "resident " << (held >> 20) << " MB, then " << (after >> 20) << " MB";
}

}  // namespace
