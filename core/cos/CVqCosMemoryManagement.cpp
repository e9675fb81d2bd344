/*
 * Hands out fixed-size elements and variable data blocks from two heaps that are released
 * wholesale. GetNextIndex walks nextOffset_ through the newest chunk and calls AllocateChunk when
 * it is full; only the table of chunk pointers may move, so an element keeps its address until
 * Destroy. Strings and lists are reached in two steps, through a slot in a record table and then a
 * block from AllocData. The granted size AllocData reports must be kept and passed back to
 * ResizeData and ReleaseData, since it alone tells where a block belongs.
 */
#include "core/cos/CVqCosMemoryManagement.h"

#include <cstring>
#include <new>

#include "core/as/CVqLibError.h"

namespace {

// Class c holds 16 << c bytes, up to 65536 for class 12. Even the smallest has room for the
// pointer that links free blocks.
constexpr std::size_t kSmallestClass = 16;

// The size class that holds `bytes` (bytes > 0), or -1 above the largest.
int SizeClass(std::size_t bytes, int classes)
{
    // For 100 bytes the sizes tried are 16, 32, 64 and 128, which gives class 3.
    std::size_t size = kSmallestClass;
    for (int c = 0; c < classes; ++c, size <<= 1)
        if (bytes <= size)
            return c;
    return -1;
}

}  // namespace

CVqCosMemoryManagement::~CVqCosMemoryManagement()
{
    if (created_)
        Destroy();
}

ASBool CVqCosMemoryManagement::Create()
{
    if (created_) {
        VQ_REPORT("Cannot create cos memory managemer, due it was created preview.", kVqErrInternalError, 0);
        return false;
    }
    if (!elementHeap_.CreateHeap()) {
        VQ_REPORT_PREVIOUS("Cannot create cos memory managemer, due cannot create cos heap.");
        return false;
    }
    if (!dataHeap_.CreateHeap()) {
        VQ_REPORT_PREVIOUS("Cannot create cos memory managemer, due cannot create data heap.");
        elementHeap_.DestroyHeap();
        return false;
    }
    // Set before the first chunk is made, because AllocateChunk refuses to work while this is
    // false.
    created_ = true;
    try {
        chunks_.reserve(16);
        // Slot 0 of each record table stands for "no record yet".
        strings_.assign(1, CosStringRecord{});
        lists_.assign(1, CosListRecord{});
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot create cos memory managemer, due cannot create array to hold cos objects elements.",
                  kVqErrOutOfMemory, 0);
        ReleaseAll();
        return false;
    }
    if (!AllocateChunk()) {
        VQ_REPORT_PREVIOUS("Cannot create cos memory managemer, due cannot create array to hold cos objects elements.");
        ReleaseAll();
        return false;
    }
    // Index 0 stays out of use: the all-zero handle is the null object.
    nextOffset_ = sizeof(CosElement);
    return true;
}

// Puts every member back to its state before Create, without reports. The heap tests let it run
// both after a Create that stopped halfway and after Destroy has taken the heaps down. The pool
// pointer and the free lists point into the data heap, so leaving them set would hand out dead
// memory after the next Create.
void CVqCosMemoryManagement::ReleaseAll()
{
    if (elementHeap_.IsCreated())
        elementHeap_.DestroyHeap();
    if (dataHeap_.IsCreated())
        dataHeap_.DestroyHeap();
    chunks_.clear();
    chunks_.shrink_to_fit();
    nextOffset_ = 0;
    strings_.clear();
    strings_.shrink_to_fit();
    lists_.clear();
    lists_.shrink_to_fit();
    poolAt_ = nullptr;
    poolLeft_ = 0;
    for (void*& head : freeLists_)
        head = nullptr;
    created_ = false;
}

ASBool CVqCosMemoryManagement::Destroy()
{
    if (!created_) {
        VQ_REPORT("Cannot destroy cos memory managemer, due it wasn't created preview.", kVqErrInternalError, 0);
        return false;
    }
    // Both heaps release their blocks wholesale: every chunk, record block
    // and string goes at once.
    bool ok = true;
    // A failure here does not stop the second heap from being released; it only turns the result
    // false.
    if (!elementHeap_.DestroyHeap()) {
        VQ_REPORT_PREVIOUS("Cannot destroy cos memory managemer, due cannot destroy cos heap.");
        ok = false;
    }
    if (!dataHeap_.DestroyHeap()) {
        VQ_REPORT_PREVIOUS("Cannot destroy cos memory managemer, due cannot destroy data heap.");
        ok = false;
    }
    ReleaseAll();
    return ok;
}

ASUns32 CVqCosMemoryManagement::GetNextIndex()
{
    if (!created_) {
        VQ_REPORT("Cannot get index to next cos object element, due cos memory managemer wasn't created preview.",
                  kVqErrInternalError, 0);
        return 0;
    }
    // An offset of 65536 would not fit the low 16 bits of an index, so a full chunk is replaced
    // before the index is built. When that fails the offset stays put and the next call tries
    // again.
    if (nextOffset_ >= kChunkBytes && !AllocateChunk()) {
        VQ_REPORT_PREVIOUS(
            "Cannot get index to next cos object element, due cannot create next array to hold cos objects elements.");
        return 0;
    }
    const auto chunk = static_cast<ASUns32>(chunks_.size() - 1);
    // The first index of a store is 0x00000010. After 0x0000FFF0 the next chunk begins, and its
    // first element is 0x00010000.
    const ASUns32 index = ((chunk & 0xFFFF) << 16) | (nextOffset_ & 0xFFFF);
    nextOffset_ += sizeof(CosElement);
    return index;
}

// Meant for a full chunk: nextOffset_ restarts at 0 in the new one, so elements not yet handed out
// in the old chunk would be skipped.
ASBool CVqCosMemoryManagement::AllocateChunk()
{
    if (!created_) {
        VQ_REPORT("Cannot allocate next array to hold cos objects elements, due cos memory managemer wasn't created "
                  "preview.",
                  kVqErrInternalError, 0);
        return false;
    }
    // The chunk number has 16 bits in an index, so chunk 65536 could not be named.
    if (chunks_.size() >= kMaxChunks) {
        VQ_REPORT("Cannot allocate next array to hold cos objects elements, due no more arrays can be allocated.",
                  kVqErrInternalError, 0);
        return false;
    }
    // The heap's blocks are zero-filled: every element of a new chunk is free.
    void* block = elementHeap_.Alloc(kChunkBytes);
    if (!block) {
        VQ_REPORT_PREVIOUS("Cannot allocate next array to hold cos objects elements, due cannot allocate mamory.");
        return false;
    }
    try {
        chunks_.push_back(static_cast<CosElement*>(block));
    } catch (const std::bad_alloc&) {
        // The table did not take the block, so it is given back; nextOffset_ still belongs to the
        // previous chunk.
        elementHeap_.Free(block);
        VQ_REPORT("Cannot allocate next array to hold cos objects elements, due cannot allocate mamory.",
                  kVqErrOutOfMemory, 0);
        return false;
    }
    nextOffset_ = 0;
    return true;
}

CosElement* CVqCosMemoryManagement::ReportBadIndex() const
{
    if (!created_)
        VQ_REPORT("Cannot get cos object element, due cos memory managemer wasn't created preview.",
                  kVqErrInternalError, 0);
    else
        VQ_REPORT("Cannot get cos object element, index is bad.", kVqErrCosSyntaxError, 0);
    return nullptr;
}

ASUns32 CVqCosMemoryManagement::GetElementCount() const
{
    if (chunks_.empty())
        return 0;
    // Earlier chunks count as full: two chunks with nextOffset_ at 32 make 4096 + 2 = 4098. A new
    // store counts 1.
    return static_cast<ASUns32>(chunks_.size() - 1) * kElementsPerChunk + nextOffset_ / sizeof(CosElement);
}

// Returns 0 on failure, which cannot be mistaken for a slot because Create has filled slot 0.
// Growing the table may move the records, so callers should keep the slot, not a pointer.
ASUns32 CVqCosMemoryManagement::NewStringRecord()
{
    try {
        strings_.push_back(CosStringRecord{});
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot allocate data to hold string.", kVqErrOutOfMemory, 0);
        return 0;
    }
    return static_cast<ASUns32>(strings_.size() - 1);
}

ASUns32 CVqCosMemoryManagement::NewListRecord()
{
    try {
        lists_.push_back(CosListRecord{});
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot allocate data to hold list.", kVqErrOutOfMemory, 0);
        return 0;
    }
    return static_cast<ASUns32>(lists_.size() - 1);
}

CosStringRecord* CVqCosMemoryManagement::GetStringRecord(ASUns32 slot)
{
    return slot != 0 && slot < strings_.size() ? &strings_[slot] : nullptr;
}

CosListRecord* CVqCosMemoryManagement::GetListRecord(ASUns32 slot)
{
    return slot != 0 && slot < lists_.size() ? &lists_[slot] : nullptr;
}

// Gives a zeroed block of at least the size asked for. A request for 0 bytes also returns null,
// but without a report.
void* CVqCosMemoryManagement::AllocData(std::size_t bytes, std::size_t* granted)
{
    *granted = 0;
    if (!created_) {
        VQ_REPORT("Heap was not previously created.", kVqErrInternalError, 0);
        return nullptr;
    }
    if (bytes == 0)
        return nullptr;
    const int c = SizeClass(bytes, kSizeClasses);
    // Above 64 KB the heap serves the request directly and the grant is the exact size.
    if (c < 0) {
        void* block = dataHeap_.Alloc(bytes);
        if (block)
            *granted = bytes;
        return block;
    }
    const std::size_t size = kSmallestClass << c;
    // The first bytes of a free block hold the link to the next one, so the link is read before
    // the block is wiped.
    if (void* head = freeLists_[c]) {
        std::memcpy(&freeLists_[c], head, sizeof(void*));
        std::memset(head, 0, size);
        *granted = size;
        return head;
    }
    // What is left of the old pool chunk is not used again; it goes with the heap.
    if (poolLeft_ < size) {
        void* chunk = dataHeap_.Alloc(kPoolChunkBytes);
        if (!chunk)
            return nullptr;
        poolAt_ = static_cast<char*>(chunk);
        poolLeft_ = kPoolChunkBytes;
    }
    void* block = poolAt_;
    poolAt_ += size;
    poolLeft_ -= size;
    *granted = size;
    return block;
}

void CVqCosMemoryManagement::ReleaseData(void* block, std::size_t granted)
{
    if (!block || !created_)
        return;
    // A grant of 128 is exactly class 3 and joins that free list; 70000 has no class and returns
    // to the heap. Passing the requested size, say 100, would send a pool block to the heap's
    // Free.
    const int c = SizeClass(granted, kSizeClasses);
    if (c < 0 || (kSmallestClass << c) != granted) {
        dataHeap_.Free(block);
        return;
    }
    std::memcpy(block, &freeLists_[c], sizeof(void*));
    freeLists_[c] = block;
}

// When this returns null for lack of memory, the old block is untouched and still the caller's,
// although *granted is already 0; the old capacity must be kept until the result is checked.
void* CVqCosMemoryManagement::ResizeData(void* block, std::size_t oldGranted, std::size_t usedBytes,
                                         std::size_t newBytes, std::size_t* granted)
{
    // A block is not shrunk. Growing from 20 used bytes to 50 within a grant of 64 clears bytes 20
    // to 49, which may hold remains of earlier, longer content.
    if (block && newBytes <= oldGranted) {
        if (newBytes > usedBytes)
            std::memset(static_cast<char*>(block) + usedBytes, 0, newBytes - usedBytes);
        *granted = oldGranted;
        return block;
    }
    void* moved = AllocData(newBytes, granted);
    if (!moved)
        return nullptr;
    if (block) {
        // The copy must come before the release, which writes a link over the start of the old
        // block.
        std::memcpy(moved, block, usedBytes < newBytes ? usedBytes : newBytes);
        ReleaseData(block, oldGranted);
    }
    return moved;
}
