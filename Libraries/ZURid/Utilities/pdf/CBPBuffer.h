#pragma once
// A plain block of memory from the core's heap, used by the image classes.
// Nothing here throws: a failed allocation leaves the data null (callers
// test GetData) and stores 18027.

#include "core/hft/VqBaseTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

class CBPBuffer {
public:
    CBPBuffer();
    explicit CBPBuffer(ASInt32 size);
    CBPBuffer(const CBPBuffer&) = delete;
    CBPBuffer& operator=(const CBPBuffer&) = delete;
    virtual ~CBPBuffer();

    // Frees the block, then asks the core for size bytes; the size is
    // recorded even when the core cannot give them.
    virtual void Allocate(ASInt32 size);
    virtual void Free();
    virtual ASInt32 GetSize() const;
    // Copy length bytes out of or into the block at offset; a range outside
    // the block (or no block) copies nothing and gives 0. Otherwise length.
    virtual ASInt32 Read(ASInt32 offset, void* dst, ASInt32 length, ASInt32 ignored);
    virtual ASInt32 Write(ASInt32 offset, const void* src, ASInt32 length, ASInt32 ignored);
    virtual void* GetData() const;

private:
    bool Inside(ASInt32 offset, ASInt32 length) const;

    void* mData = nullptr;
    ASInt32 mSize = 0;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPBuffer;
