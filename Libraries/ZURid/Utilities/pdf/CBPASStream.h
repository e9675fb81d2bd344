#pragma once
// Holds one core stream (a readable or writable byte stream of the core) and
// owns it: replacing or destroying the holder closes it.

#include "core/hft/VqFileTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

class CBPASStream {
public:
    CBPASStream();
    // Streams opened by the core; a stream the core does not open throws
    // kBPErrStreamOpen.
    CBPASStream(VqASFile file, ASInt32 bufferSize);
    // The core keeps its own copy of the bytes.
    CBPASStream(const void* data, ASInt32 length);
    // Bytes come from readProc(buffer, count, clientData): the count given,
    // 0 at the end.
    CBPASStream(VqASStmProc readProc, void* clientData);
    explicit CBPASStream(VqASStm stm);
    CBPASStream(const CBPASStream&) = delete;
    CBPASStream& operator=(const CBPASStream&) = delete;
    ~CBPASStream();

    // Closes the held stream, if any, and takes stm.
    void Attach(VqASStm stm);
    VqASStm GetStm() const { return mStm; }
    // Whole items read or written; 0 without a stream.
    ASInt32 Read(void* buffer, ASInt32 itemSize, ASInt32 count);
    ASInt32 Write(const void* buffer, ASInt32 itemSize, ASInt32 count);
    void Close();

protected:
    VqASStm mStm = nullptr;
};

// Reads until length bytes are in buffer or the stream ends; the bytes read.
ASInt32 BPReadFully(VqASStm stm, void* buffer, ASInt32 length);

}  // namespace ZURID_NS

using ZURID_NS::CBPASStream;
