#pragma once
// The element memory of one Cos document's object store: 16-byte elements in
// chunks of 4096 that never move, indexed by (chunk << 16) | byte offset, and
// the data records of strings, arrays and dictionaries.
//
// Element indexes are handed out in increasing order and never reused, so an
// index names at most one object in a document's lifetime; index 0 is never
// handed out, which keeps the all-zero handle the null object.

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/as/CVqMemoryManagement.h"
#include "core/hft/VqTypes.h"

// One object of the store. Scalars keep their value in `value`; strings,
// arrays, dictionaries and streams keep the slot of their record (0: none
// made yet); references keep the object number in `value` and the generation
// in `extra`. A real keeps its double across `value` (low word) and `extra`
// (high word), so a number read from a file keeps every digit it had; a
// real set through a fixed setter keeps the fixed number in `value` and
// kCosFixedRealMark in `extra`, so it is written as that fixed number. A
// name keeps its atom; a name that has none (longer than an atom holds, or
// no atom left) keeps ASAtomNull and in `extra` the slot of a string record
// holding its bytes.
struct CosElement {
    ASUns16 type;     // CosType; 0 in a free or destroyed element
    ASUns16 changed;  // 1 after creation and after every change
    ASUns32 owner;    // element index of the container; 0 none; kCosAnchorOwner
    ASUns32 value;
    ASUns32 extra;
};
static_assert(sizeof(CosElement) == 16);

// The high word of a NaN, which no real of the store holds as a double.
inline constexpr ASUns32 kCosFixedRealMark = 0x7FF8F1EDu;

inline bool CosElementIsFixedReal(const CosElement& e) { return e.extra == kCosFixedRealMark; }

inline void CosElementSetFixedReal(CosElement& e, ASFixed f)
{
    e.value = static_cast<ASUns32>(f);
    e.extra = kCosFixedRealMark;
}

inline double CosElementReal(const CosElement& e)
{
    if (CosElementIsFixedReal(e))
        return static_cast<ASInt32>(e.value) / 65536.0;
    const ASUns64 bits = (static_cast<ASUns64>(e.extra) << 32) | e.value;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline void CosElementSetReal(CosElement& e, double d)
{
    ASUns64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    e.value = static_cast<ASUns32>(bits);
    e.extra = static_cast<ASUns32>(bits >> 32);
}

// The owner word of an indirect object's anchor reference: it can never be
// contained.
inline constexpr ASUns32 kCosAnchorOwner = 0xFFFFFFFFu;

// A string's record. The bytes live in the store's data pool, without a
// terminator.
struct CosStringRecord {
    ASUns8* bytes;
    ASInt32 length;
    ASUns32 capacity;  // bytes reserved for the block
    ASUns16 hex;       // write in hexadecimal form
    ASUns16 encrypted; // bytes still as read from an encrypted file
};

// An array's or dictionary's record: element indexes in the data pool. An
// array holds `count` indexes; a dictionary holds `count` (key, value) pairs.
struct CosListRecord {
    ASUns32* items;
    ASUns32 count;
    ASUns32 capacity;  // in 32-bit words
};

class CVqCosMemoryManagement {
public:
    static constexpr ASUns32 kChunkBytes = 0x10000;
    static constexpr ASUns32 kElementsPerChunk = kChunkBytes / sizeof(CosElement);
    static constexpr ASUns32 kMaxChunks = 0x10000;

    CVqCosMemoryManagement() = default;
    // Destroys the memory when it is still created.
    virtual ~CVqCosMemoryManagement();
    CVqCosMemoryManagement(const CVqCosMemoryManagement&) = delete;
    CVqCosMemoryManagement& operator=(const CVqCosMemoryManagement&) = delete;

    // Makes the element heap, the data heap and the first chunk.
    ASBool Create();
    // Releases every element, record and data block at once.
    ASBool Destroy();
    ASBool IsCreated() const { return created_; }

    // The index for the next new element (its chunk made when needed), or 0.
    ASUns32 GetNextIndex();
    // The element of an index, or null with a report when the index cannot
    // name one (the element may still be free). A shift, one table read and
    // an addition.
    CosElement* GetElement(ASUns32 index)
    {
        const ASUns32 chunk = index >> 16;
        const ASUns32 offset = index & 0xFFFF;
        if (!created_ || chunk >= chunks_.size() || (offset & (sizeof(CosElement) - 1)) != 0)
            return ReportBadIndex();
        return chunks_[chunk] + offset / sizeof(CosElement);
    }
    ASBool AllocateChunk();
    CVqMemoryManagement& GetDataHeap() { return dataHeap_; }

    // The number of element indexes handed out so far, the reserved one included.
    ASUns32 GetElementCount() const;

    // Records. A new record is zero; its slot goes into the element's value
    // word. References stay valid until the next New of the same kind.
    ASUns32 NewStringRecord();
    ASUns32 NewListRecord();
    CosStringRecord* GetStringRecord(ASUns32 slot);
    CosListRecord* GetListRecord(ASUns32 slot);

    // Data blocks, from size classes of the data heap. A block is released
    // wholesale with the store, or earlier through ResizeData; bytes added
    // by a resize are zero. Null (with a report) when memory runs out.
    void* AllocData(std::size_t bytes, std::size_t* granted);
    void* ResizeData(void* block, std::size_t oldGranted, std::size_t usedBytes, std::size_t newBytes,
                     std::size_t* granted);
    void ReleaseData(void* block, std::size_t granted);

private:
    static constexpr int kSizeClasses = 13;  // 16 bytes to 64 KB
    static constexpr std::size_t kPoolChunkBytes = 256 * 1024;

    void ReleaseAll();
    CosElement* ReportBadIndex() const;

    bool created_ = false;
    CVqMemoryManagement elementHeap_;
    CVqMemoryManagement dataHeap_;
    std::vector<CosElement*> chunks_;
    ASUns32 nextOffset_ = 0;

    std::vector<CosStringRecord> strings_;
    std::vector<CosListRecord> lists_;

    // Bump allocation from pool chunks, with a free list per size class for
    // blocks that a resize gave back.
    char* poolAt_ = nullptr;
    std::size_t poolLeft_ = 0;
    void* freeLists_[kSizeClasses] = {};
};
