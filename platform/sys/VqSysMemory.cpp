/*
 * Maps large buffers straight from the kernel, trimmed to a 2 MB boundary and flagged for huge
 * pages, and asks the heap allocator to hand back its free pages. No record of a buffer is kept:
 * allocation and release round the byte count with the same helper, so the caller must pass the
 * size it asked for.
 */
#include "platform/sys/VqSysMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator stands in for the system's in its builds.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace vq::sys {

namespace {

constexpr std::uintptr_t kHugeBlock = std::uintptr_t{2} << 20;

std::size_t WholePages(std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

void AdviseHugePages(void* data, std::size_t bytes)
{
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    if (!data || bytes < kHugeBlock || at > UINTPTR_MAX - bytes)
        return;
    // Start rounds up and end rounds down, so only blocks wholly inside are advised: 6 MB at
    // address 3 MB gives 4 MB to 8 MB.
    const std::uintptr_t first = (at + kHugeBlock - 1) & ~(kHugeBlock - 1);
    const std::uintptr_t end = (at + bytes) & ~(kHugeBlock - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void* AllocateLargeBuffer(std::size_t bytes)
{
    // The upper limit keeps the page rounding and the extra block below from overflowing.
    if (bytes == 0 || bytes > SIZE_MAX / 2)
        return nullptr;
    const std::size_t size = WholePages(bytes);
    // One block more than needed, then the part before the first boundary
    // and the part past the end given back.
    void* p = mmap(nullptr, size + kHugeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugeBlock - 1) & ~(kHugeBlock - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    // With start at 5 MB, aligned is 6 MB and 1 MB goes back at each side; an aligned start gives
    // back a whole block here.
    if (const std::uintptr_t tail = start + size + kHugeBlock - (aligned + size))
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    AdviseHugePages(reinterpret_cast<void*>(aligned), size);
    return reinterpret_cast<void*>(aligned);
}

void FreeLargeBuffer(void* data, std::size_t bytes)
{
    if (data)
        munmap(data, WholePages(bytes));
}

void GiveBackFreedMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vq::sys
