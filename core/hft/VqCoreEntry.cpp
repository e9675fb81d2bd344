// The three exports of libvpdf.so. Nothing may leave them as a C++ exception.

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
{
    if (gStarted)
        return 0;
    gStarted = true;
    return 1;
}

VQ_EXPORT ASInt32 TerminateApp()
{
    if (!gStarted)
        return 0;
    gStarted = false;
    return 1;
}
