#include "core/as/CVqMemoryManagement.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <iterator>
#include <new>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysError.h"

namespace {

constexpr ASInt32 kSysNotEnoughMemory = static_cast<ASInt32>(vq::sys::kErrNotEnoughMemory);
constexpr ASInt32 kSysInvalidParameter = static_cast<ASInt32>(vq::sys::kErrInvalidParameter);

// A zero-size block still gets a distinct address, as a heap gives one.
std::size_t StorageSize(std::size_t size) { return size == 0 ? 1 : size; }

// Freed blocks of the sizes of a Cos store's element chunks and data pools,
// kept for the next heap up to kKeptBytes in all: every document (each part
// of a split) makes a store of its own, and blocks fresh from the system
// cost a page fault for every page on first use. What is kept never exceeds
// what the heaps hold in use, so closed documents do not leave their stores'
// memory behind: with every document closed nothing is kept.
constexpr std::size_t kKeptSmallest = 64 * 1024;
constexpr std::size_t kKeptLargest = 256 * 1024;
constexpr std::size_t kKeptBytes = 8 * 1024 * 1024;

struct KeptBlocks {
    std::mutex lock;
    std::multimap<std::size_t, void*> bySize;
    std::size_t bytes = 0;
    std::atomic<std::size_t> inUse{0};  // bytes in the blocks of every heap
    std::size_t Bound() const
    {
        const std::size_t used = inUse.load(std::memory_order_relaxed);
        return used < kKeptBytes ? used : kKeptBytes;
    }
};

// Never destroyed: heaps may still give blocks back while the process ends.
KeptBlocks& Kept()
{
    static KeptBlocks* kept = new KeptBlocks();
    return *kept;
}

// A kept block of exactly `size` bytes, zero-filled; null when none is kept.
void* TakeKept(std::size_t size)
{
    if (size < kKeptSmallest || size > kKeptLargest)
        return nullptr;
    void* block = nullptr;
    {
        KeptBlocks& kept = Kept();
        const std::lock_guard<std::mutex> guard(kept.lock);
        const auto it = kept.bySize.find(size);
        if (it == kept.bySize.end())
            return nullptr;
        block = it->second;
        kept.bySize.erase(it);
        kept.bytes -= size;
    }
    std::memset(block, 0, size);
    return block;
}

void CountInUse(std::size_t added, std::size_t removed)
{
    std::atomic<std::size_t>& inUse = Kept().inUse;
    inUse.fetch_add(added, std::memory_order_relaxed);
    inUse.fetch_sub(removed, std::memory_order_relaxed);
}

// Frees kept blocks beyond what the heaps now hold in use.
void TrimKept()
{
    std::vector<void*> freed;
    {
        KeptBlocks& kept = Kept();
        const std::lock_guard<std::mutex> guard(kept.lock);
        while (kept.bytes > kept.Bound() && !kept.bySize.empty()) {
            const auto last = std::prev(kept.bySize.end());
            kept.bytes -= last->first;
            freed.push_back(last->second);
            kept.bySize.erase(last);
        }
    }
    for (void* block : freed)
        std::free(block);
}

// Keeps a freed block for TakeKept when there is room, else frees it.
void GiveBack(void* block, std::size_t size)
{
    if (size >= kKeptSmallest && size <= kKeptLargest) {
        KeptBlocks& kept = Kept();
        const std::lock_guard<std::mutex> guard(kept.lock);
        if (kept.bytes + size <= kept.Bound()) {
            try {
                kept.bySize.emplace(size, block);
                kept.bytes += size;
                return;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    std::free(block);
}

}  // namespace

// The blocks of one heap, by address. Addresses are looked up here before the
// block is touched, so a foreign or already freed address is refused instead
// of corrupting memory.
struct CVqMemoryManagement::Heap {
    std::map<std::uintptr_t, std::size_t> blocks;
    // The walk record: whether a walk has handed out an entry, and which.
    bool walking = false;
    std::uintptr_t walkAt = 0;
};

CVqMemoryManagement& CVqMemoryManagement::General()
{
    static CVqMemoryManagement general;
    return general;
}

ASBool CVqMemoryManagement::CreateHeap()
{
    if (heap_) {
        VQ_REPORT("Heap was previously created.", kVqErrInternalError, 0);
        return false;
    }
    heap_ = new (std::nothrow) Heap();
    if (!heap_) {
        VQ_REPORT("Cannot create heap.", kVqErrInternalError, kSysNotEnoughMemory);
        return false;
    }
    return true;
}

ASBool CVqMemoryManagement::DestroyHeap()
{
    if (!heap_) {
        VQ_REPORT("Heap was not previously created.", kVqErrInternalError, 0);
        return false;
    }
    std::size_t held = 0;
    for (const auto& [address, size] : heap_->blocks)
        held += StorageSize(size);
    CountInUse(0, held);
    for (const auto& [address, size] : heap_->blocks)
        GiveBack(reinterpret_cast<void*>(address), StorageSize(size));
    delete heap_;
    heap_ = nullptr;
    TrimKept();
    return true;
}

ASBool CVqMemoryManagement::IsCreated() const { return heap_ != nullptr; }

void* CVqMemoryManagement::Alloc(std::size_t size)
{
    if (!heap_) {
        VQ_REPORT("Heap was not previously created.", kVqErrInternalError, 0);
        return nullptr;
    }
    void* block = size <= kMaxBlockSize ? TakeKept(StorageSize(size)) : nullptr;
    if (!block && size <= kMaxBlockSize)
        block = std::calloc(1, StorageSize(size));
    if (!block) {
        VQ_REPORT("Cannot allocate memory on heap.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    try {
        heap_->blocks.emplace(reinterpret_cast<std::uintptr_t>(block), size);
    } catch (const std::bad_alloc&) {
        std::free(block);
        VQ_REPORT("Cannot allocate memory on heap.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    CountInUse(StorageSize(size), 0);
    return block;
}

void* CVqMemoryManagement::Realloc(void* block, std::size_t size)
{
    if (!heap_) {
        VQ_REPORT("Heap was not previously created.", kVqErrInternalError, 0);
        return nullptr;
    }
    if (!block)
        return Alloc(size);
    auto it = heap_->blocks.find(reinterpret_cast<std::uintptr_t>(block));
    if (it == heap_->blocks.end() || size > kMaxBlockSize) {
        VQ_REPORT("Cannot reallocate memory on heap.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    const std::size_t oldSize = it->second;
    void* moved = std::realloc(block, StorageSize(size));
    if (!moved) {
        VQ_REPORT("Cannot reallocate memory on heap.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    if (size > oldSize)
        std::memset(static_cast<char*>(moved) + oldSize, 0, size - oldSize);
    // Re-keying the existing node allocates nothing, so the block cannot be
    // lost between the move and the bookkeeping.
    auto node = heap_->blocks.extract(it);
    node.key() = reinterpret_cast<std::uintptr_t>(moved);
    node.mapped() = size;
    heap_->blocks.insert(std::move(node));
    CountInUse(StorageSize(size), StorageSize(oldSize));
    return moved;
}

ASBool CVqMemoryManagement::Free(void* block)
{
    if (!heap_) {
        VQ_REPORT("Heap was not previously created.", kVqErrInternalError, 0);
        return false;
    }
    if (!block)
        return true;
    auto it = heap_->blocks.find(reinterpret_cast<std::uintptr_t>(block));
    if (it == heap_->blocks.end()) {
        VQ_REPORT("Cannot free memory on heap.", kVqErrOutOfMemory, kSysInvalidParameter);
        return false;
    }
    const std::size_t size = it->second;
    heap_->blocks.erase(it);
    CountInUse(0, StorageSize(size));
    GiveBack(block, StorageSize(size));
    return true;
}

ASBool CVqMemoryManagement::GetFirstMemoryBlock(void** address, std::size_t* size)
{
    if (!address) {
        VQ_REPORT("Invalid parameter in call of function GetFirstMemoryBlock.", kVqErrBadParameter, 0);
        return false;
    }
    if (!heap_) {
        VQ_REPORT("Heap was not previously created.", kVqErrInternalError, 0);
        return false;
    }
    heap_->walking = false;
    heap_->walkAt = 0;
    return GetNextMemoryBlock(address, size);
}

ASBool CVqMemoryManagement::GetNextMemoryBlock(void** address, std::size_t* size)
{
    if (!address) {
        VQ_REPORT("Invalid parameter in call of function GetNextMemoryBlock.", kVqErrBadParameter, 0);
        return false;
    }
    if (!heap_) {
        VQ_REPORT("Heap was not previously created.", kVqErrInternalError, 0);
        return false;
    }
    // The walk resumes after the last address it gave, so blocks freed or
    // added meanwhile never make it revisit or skip a surviving block.
    auto& blocks = heap_->blocks;
    auto it = heap_->walking ? blocks.upper_bound(heap_->walkAt) : blocks.begin();
    if (it == blocks.end()) {
        *address = nullptr;
        if (size)
            *size = 0;
        return true;
    }
    heap_->walking = true;
    heap_->walkAt = it->first;
    *address = reinterpret_cast<void*>(it->first);
    if (size)
        *size = it->second;
    return true;
}

// Table services: the general heap.

void* VqASMemAlloc(ASSize_t size) { return CVqMemoryManagement::General().Alloc(size); }

void* VqASMemRealloc(void* block, ASSize_t size) { return CVqMemoryManagement::General().Realloc(block, size); }

ASBool VqASMemFree(void* block) { return CVqMemoryManagement::General().Free(block); }
