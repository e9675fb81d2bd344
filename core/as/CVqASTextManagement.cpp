/*
 * Guards one private heap with a created-or-not check: Alloc, Realloc and Free ask Require first,
 * which records a missing heap, and then forward to the heap. Create has to come before the first
 * block is taken, and a Destroy ends the life of the blocks still held.
 */
#include "core/as/CVqASTextManagement.h"

#include "core/as/CVqLibError.h"

CVqASTextManagement& CVqASTextManagement::Instance()
{
    static CVqASTextManagement manager;
    return manager;
}

ASBool CVqASTextManagement::Create()
{
    // Must come before CreateHeap: running texts may already hold pointers into the present heap.
    if (heap_.IsCreated()) {
        VQ_REPORT("ASText manager was previously created.", kVqErrInternalError, 0);
        return false;
    }
    if (!heap_.CreateHeap()) {
        VQ_REPORT_PREVIOUS("Cannot create ASText manager, due the preview error.");
        return false;
    }
    return true;
}

ASBool CVqASTextManagement::Destroy()
{
    if (!Require())
        return false;
    if (!heap_.DestroyHeap()) {
        VQ_REPORT("Cannot destroy ASText manager, due the previous error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

bool CVqASTextManagement::Require()
{
    if (heap_.IsCreated())
        return true;
    VQ_REPORT("ASText manager was not previously created.", kVqErrInternalError, 0);
    return false;
}

void* CVqASTextManagement::Alloc(std::size_t size)
{
    return Require() ? heap_.Alloc(size) : nullptr;
}

void* CVqASTextManagement::Realloc(void* block, std::size_t size)
{
    return Require() ? heap_.Realloc(block, size) : nullptr;
}

ASBool CVqASTextManagement::Free(void* block)
{
    // False means either no heap or a block the heap would not free.
    return Require() ? heap_.Free(block) : false;
}
