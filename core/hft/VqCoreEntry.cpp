// The three exports of libvpdf.so. Nothing may leave them as a C++ exception.

#include "core/as/CVqLibError.h"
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
    // Registered error texts stay until the library is unloaded.
    CVqLibError::EmptyList();
    return 1;
} catch (...) {
    return 0;
}
