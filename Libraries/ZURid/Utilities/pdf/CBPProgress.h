#pragma once
// Reports the progress of a long library operation through a progress
// monitor record, and keeps a stop flag that the operation asks. Every
// Begin is matched by End. Without a monitor the calls only keep the flag.

#include "core/hft/VqProgressTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

class CBPProgress {
public:
    CBPProgress();
    CBPProgress(const CBPProgress&) = delete;
    CBPProgress& operator=(const CBPProgress&) = delete;

    // Clears the stop flag; with a monitor: begin, then set duration.
    void Begin(ASInt32 duration);
    // Sets the stop flag when CheckStop answers yes; with a monitor: set value.
    void SetValue(ASInt32 value);
    // With a monitor: SetValue(its value + n).
    void Advance(ASInt32 n);
    // With a monitor: end.
    void End();
    bool IsStopped() const { return mStop; }
    bool CheckStop(void* clientData);

private:
    ASProgressMonitor mMonitor = nullptr;
    void* mMonitorData = nullptr;
    void* mSavedCursor = nullptr;
    bool mStop = false;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPProgress;
