#pragma once
// Binding the renderer by its module name, and the host's side of the
// function tables over the core's binding (shared with the form filler):
// AVHFT and ReservedHFT filled with the host's services, and base entries 12
// to 16 copied again once the plug-ins have published their tables.

#include <string>

#include "Libraries/CoreBinding/CVqCoreBinding.h"
#include "core/hft/VqTypes.h"
#include "host/viewer/CVqAVRenderer.h"

class CVqAVCoreBinding : public CVqCoreBinding {
public:
    // Keeps the core's selectors 41 and 42, then writes every AVHFT selector:
    // the host's service where it has one, null elsewhere.
    void FillAVHFT();
    void FillReservedHFT();
    // Base entries 12 to 16 into the host's copies again.
    void CopyPlugInEntries();

    // The core's own notification procedures, which the host's selectors 41
    // and 42 call for numbers up to 1000; null before FillAVHFT.
    static AVRecordProc CoreRegisterNotification();
    static AVRecordProc CoreUnregisterNotification();
};
