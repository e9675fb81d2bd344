/*
 * Wraps a core stream in an object that owns it and closes it on destruction or when another is
 * attached. The opening constructors pass their new stream through Opened, so a failed open throws
 * and leaves no object behind. Without a stream, Read and Write return 0. BPReadFully works on a
 * bare stream and does not close it.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPASStream.h"

#include <algorithm>

#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

VqASStm Opened(VqASStm stm)
{
    if (!stm)
        BPThrow(kBPErrStreamOpen);
    return stm;
}

}  // namespace

CBPASStream::CBPASStream() = default;

// The buffer size is clamped before it is narrowed to 16 bits: 70000 becomes 65535, where a plain
// cast would give 4464.
CBPASStream::CBPASStream(VqASFile file, ASInt32 bufferSize)
    : mStm(Opened(hft::VqASFileStmOpen(file, static_cast<ASUns16>(std::clamp(bufferSize, 0, 0xFFFF)))))
{
}

CBPASStream::CBPASStream(const void* data, ASInt32 length)
    : mStm(Opened(hft::VqASMemStmOpen(static_cast<const char*>(data), length)))
{
}

CBPASStream::CBPASStream(VqASStmProc readProc, void* clientData)
    : mStm(Opened(hft::VqASProcStmOpen(readProc, clientData)))
{
}

CBPASStream::CBPASStream(VqASStm stm) : mStm(stm) {}

CBPASStream::~CBPASStream()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the core has dropped the stream anyway.
    }
}

void CBPASStream::Attach(VqASStm stm)
{
    // Attaching the stream already held must do nothing, or Close would end the very stream being
    // kept.
    if (stm == mStm)
        return;
    Close();
    mStm = stm;
}

ASInt32 CBPASStream::Read(void* buffer, ASInt32 itemSize, ASInt32 count)
{
    if (!mStm || itemSize <= 0 || count <= 0)
        return 0;
    return static_cast<ASInt32>(hft::VqASStmRead(static_cast<char*>(buffer), static_cast<ASUns32>(itemSize),
                                                 static_cast<ASUns32>(count), mStm));
}

ASInt32 CBPASStream::Write(const void* buffer, ASInt32 itemSize, ASInt32 count)
{
    if (!mStm || itemSize <= 0 || count <= 0)
        return 0;
    return static_cast<ASInt32>(hft::VqASStmWrite(static_cast<const char*>(buffer), static_cast<ASUns32>(itemSize),
                                                  static_cast<ASUns32>(count), mStm));
}

void CBPASStream::Close()
{
    // The member is cleared before the core is called, so a close that raises is not repeated by
    // the destructor.
    VqASStm stm = mStm;
    mStm = nullptr;
    if (stm)
        hft::VqASStmClose(stm);
}

// One read may deliver less than was asked, so reading goes on until length bytes are in or a read
// gives 0. With an item size of 1, the core's count is in bytes. A result below length means the
// stream ended early; a length of 0 or less reads nothing.
ASInt32 BPReadFully(VqASStm stm, void* buffer, ASInt32 length)
{
    ASInt32 total = 0;
    char* out = static_cast<char*>(buffer);
    while (total < length) {
        const ASUns32 got =
            hft::VqASStmRead(out + total, 1, static_cast<ASUns32>(length - total), stm);
        if (got == 0)
            break;
        total += static_cast<ASInt32>(got);
    }
    return total;
}

}  // namespace ZURID_NS
