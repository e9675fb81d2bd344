#pragma once
// Escape polling for long operations on the user-interface thread: the main
// frame sets the module's flag when it sees Escape, and the operation pumps
// the waiting events between steps and reads the flag back. Whoever starts a
// cancellable operation clears the flag first; the pump never resets it.

#include "core/hft/VqBaseTypes.h"

namespace ZURID_NS {

// Stores *flag as the module's escape flag; null changes nothing.
void BPSetEscapeFlag(const ASInt16* flag);
// Handles every waiting event (stopping early when the application is
// quitting) and returns the escape flag. The events are dispatched
// re-entrantly, including to the caller's own windows.
ASInt16 BPPumpMessagesCheckEscape();

}  // namespace ZURID_NS

using ZURID_NS::BPPumpMessagesCheckEscape;
using ZURID_NS::BPSetEscapeFlag;
