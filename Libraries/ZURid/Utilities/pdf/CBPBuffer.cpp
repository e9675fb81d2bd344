/*
 * Owns one block of the core's heap, which Allocate replaces and the destructor gives back, and
 * copies bytes into or out of it after a shared range check.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPBuffer.h"

#include <cstring>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

CBPBuffer::CBPBuffer() = default;

CBPBuffer::CBPBuffer(ASInt32 size)
{
    Allocate(size);
}

CBPBuffer::~CBPBuffer()
{
    Free();
}

void CBPBuffer::Allocate(ASInt32 size)
{
    Free();
    mSize = size;
    // A negative size does not reach the core; mData is still null from Free, so it is reported
    // like a failed allocation.
    if (size >= 0) {
        try {
            mData = hft::VqASMemAlloc(static_cast<ASSize_t>(size));
        } catch (const CVqException&) {
            mData = nullptr;
        }
    }
    if (!mData)
        gBPErrors.StoreError(kBPMsgNoMemory);
}

void CBPBuffer::Free()
{
    // The members are cleared before the core is called, so the object is empty even if freeing
    // fails.
    void* data = mData;
    mData = nullptr;
    mSize = 0;
    if (data) {
        try {
            hft::VqASMemFree(data);
        } catch (const CVqException&) {
            // The core keeps the block; nothing here refers to it any more.
        }
    }
}

ASInt32 CBPBuffer::GetSize() const
{
    return mSize;
}

bool CBPBuffer::Inside(ASInt32 offset, ASInt32 length) const
{
    // The end is computed in 64 bits: offset 2147483647 plus length 1 would overflow ASInt32 and
    // could pass as inside.
    return mData && offset >= 0 && length >= 0 && offset <= mSize &&
           static_cast<ASInt64>(offset) + length <= static_cast<ASInt64>(mSize);
}

ASInt32 CBPBuffer::Read(ASInt32 offset, void* dst, ASInt32 length, ASInt32)
{
    if (!Inside(offset, length) || length == 0 || !dst)
        return 0;
    std::memcpy(dst, static_cast<const char*>(mData) + offset, static_cast<std::size_t>(length));
    return length;
}

ASInt32 CBPBuffer::Write(ASInt32 offset, const void* src, ASInt32 length, ASInt32)
{
    if (!Inside(offset, length) || length == 0 || !src)
        return 0;
    std::memcpy(static_cast<char*>(mData) + offset, src, static_cast<std::size_t>(length));
    return length;
}

void* CBPBuffer::GetData() const
{
    return mData;
}

}  // namespace ZURID_NS
