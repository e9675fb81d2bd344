#pragma once
// Shows the progress of a long library operation on the active document's
// status-bar progress bar, with the busy cursor while it runs, and keeps a
// stop flag that the operation asks. Every Begin is matched by End, or the
// busy cursor stays. Without an active document (or without the host) only
// the cursor changes; without the host nothing is shown at all. Reporting
// never makes the operation fail: the host's raises are dropped here.

#include "core/hft/VqAVTypes.h"
#include "core/hft/VqProgressTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// The host's standard busy cursor.
inline constexpr ASInt32 kBPWaitCursor = 258;

class CBPProgress {
public:
    CBPProgress();
    CBPProgress(const CBPProgress&) = delete;
    CBPProgress& operator=(const CBPProgress&) = delete;

    // Clears the stop flag, saves the cursor and shows the busy one, takes
    // the active document's monitor; with a monitor: begin, then set duration.
    void Begin(ASInt32 duration);
    // Sets the stop flag when CheckStop answers yes; with a monitor: set value.
    void SetValue(ASInt32 value);
    // With a monitor: SetValue(its value + n).
    void Advance(ASInt32 n);
    // With a monitor: the text (in the host's script 0 character set).
    void SetText(const char* text);
    // With a monitor: end; then the saved cursor comes back.
    void End();
    bool IsStopped() const { return mStop; }
    // Progress cannot be cancelled: always false.
    bool CheckStop(void* clientData);

private:
    ASProgressMonitor mMonitor = nullptr;
    void* mMonitorData = nullptr;
    AVCursor mSavedCursor = nullptr;
    bool mStop = false;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPProgress;
