#pragma once
// The owner of every text buffer: one private heap for the strings of all
// texts, created at start-up and destroyed at shutdown. Every buffer
// operation first checks that the heap exists.

#include <cstddef>

#include "core/as/CVqMemoryManagement.h"
#include "core/hft/VqTypes.h"

class CVqASTextManagement {
public:
    static CVqASTextManagement& Instance();

    // Start-up: creates the heap. False, recorded, when it exists already or
    // cannot be made.
    ASBool Create();
    // Shutdown: destroys the heap with every buffer still in it. False,
    // recorded, when there is none.
    ASBool Destroy();
    ASBool IsCreated() const { return heap_.IsCreated(); }

    // Blocks of the text heap, zero-filled. Null or false, recorded, when the
    // manager does not exist or the heap fails.
    void* Alloc(std::size_t size);
    void* Realloc(void* block, std::size_t size);
    ASBool Free(void* block);

private:
    bool Require();

    CVqMemoryManagement heap_;
};
