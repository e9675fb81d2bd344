// The three exports of libvpdf.so. Nothing may leave them as a C++ exception:
// the programs that load the core call them as plain C functions. A start-up
// or shutdown step that raises has recorded its error already, and the export
// gives 0.

#include "core/app/CVqCoreApp.h"
#include "core/app/CVqHFT.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqHFT.h"

#define VQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <class Step>
ASInt32 RunLifecycleStep(const char* failure, Step step)
{
    try {
        return step();
    } catch (const CVqException&) {
        return 0;
    } catch (...) {
        VQ_REPORT(failure, kVqErrInternalError, 0);
        return 0;
    }
}

}  // namespace

VQ_EXPORT HFT* ProvideCoreHFT()
{
    try {
        return vq::hft::CoreBaseTable();
    } catch (...) {
        return nullptr;
    }
}

VQ_EXPORT ASInt32 InitializeApp()
{
    return RunLifecycleStep("Unexpected failure in function InitializeApp.",
                            [] { return CVqCoreApp::Instance().Initialize(); });
}

VQ_EXPORT ASInt32 TerminateApp()
{
    return RunLifecycleStep("Unexpected failure in function TerminateApp.",
                            [] { return CVqCoreApp::Instance().Terminate(); });
}
