#pragma once
// A private heap: a set of zero-filled blocks that is created and destroyed as
// a whole, so that a component's memory goes with its heap. Every failure is
// reported (CVqLibError) and shows as false or null; nothing here raises.

#include <cstddef>

#include "core/hft/VqTypes.h"

class CVqMemoryManagement {
public:
    // The largest block a heap hands out. Block sizes cross the tables as
    // 32-bit values, so a larger request is refused rather than cut.
    static constexpr std::size_t kMaxBlockSize = 0xFFFFFFFFu;

    CVqMemoryManagement() = default;
    // Does not destroy the heap: owners destroy their heaps explicitly, and a
    // heap never destroyed lives until the process ends.
    ~CVqMemoryManagement() = default;
    CVqMemoryManagement(const CVqMemoryManagement&) = delete;
    CVqMemoryManagement& operator=(const CVqMemoryManagement&) = delete;

    // The process-wide manager behind VqASMemAlloc, VqASMemRealloc and VqASMemFree.
    static CVqMemoryManagement& General();

    // Creates the heap; false when it exists already or cannot be made.
    ASBool CreateHeap();
    // Frees the heap and every block in it; false when there is none.
    ASBool DestroyHeap();
    ASBool IsCreated() const;

    // A zero-filled block of `size` bytes, or null. Free or Realloc it on
    // this manager, or let DestroyHeap take it.
    void* Alloc(std::size_t size);
    // Resizes a block of this heap (null allocates); bytes added at the end
    // are zero. On failure returns null and the old block stays valid.
    void* Realloc(void* block, std::size_t size);
    // Frees a block of this heap. A null block is nothing to free (true); an
    // address this heap did not hand out, or already freed, is refused.
    ASBool Free(void* block);

    // A walk over the heap's blocks: each call gives the next block's address
    // and size, or a null address at the end of the walk (still true). One
    // walk per manager at a time; blocks may be allocated and freed during it.
    ASBool GetFirstMemoryBlock(void** address, std::size_t* size);
    ASBool GetNextMemoryBlock(void** address, std::size_t* size);

private:
    struct Heap;
    Heap* heap_ = nullptr;
};
