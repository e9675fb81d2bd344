// The three exports of libvpdf.so. Nothing may leave them as a C++ exception.

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqASTextManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/hft/CVqHFT.h"
#include "core/hft/VqHFT.h"

#define VQ_EXPORT extern "C" __attribute__((visibility("default")))

VQ_EXPORT HFT* ProvideCoreHFT()
{
    try {
        return vq::hft::CoreBaseTable();
    } catch (...) {
        return nullptr;
    }
}

// Start-up and shutdown of the managers come with the lifecycle; until then the
// library keeps only the started flag, so a second start is refused.
namespace {
bool gStarted = false;
}

VQ_EXPORT ASInt32 InitializeApp()
try {
    if (gStarted)
        return 0;
    // The atom table with the predefined atoms, then the general heap. A step
    // that fails ends start-up; the steps done stay done.
    if (!CVqAtomManagement::Instance().Create())
        return 0;
    CVqAtomManagement::Instance().InternPredefined();
    if (!CVqMemoryManagement::General().CreateHeap())
        return 0;
    // The file-system registry and the default file system.
    if (!CVqASFileSysManagement::Instance().Init())
        return 0;
    // The text manager, then the built-in encodings.
    if (!CVqASTextManagement::Instance().Create())
        return 0;
    if (!CVqBuiltinEncodingTables::Load())
        return 0;
    gStarted = true;
    return 1;
} catch (...) {
    return 0;
}

VQ_EXPORT ASInt32 TerminateApp()
try {
    if (!gStarted)
        return 0;
    gStarted = false;
    // In reverse order of start-up; blocks still allocated go with the heap.
    if (!CVqASTextManagement::Instance().Destroy())
        return 0;
    if (!CVqASFileSysManagement::Instance().Term())
        return 0;
    if (!CVqMemoryManagement::General().DestroyHeap())
        return 0;
    if (!CVqAtomManagement::Instance().Destroy())
        return 0;
    // Registered error texts stay until the library is unloaded.
    CVqLibError::EmptyList();
    return 1;
} catch (...) {
    return 0;
}
