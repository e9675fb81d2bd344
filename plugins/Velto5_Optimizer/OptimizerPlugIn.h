#pragma once
// The shell of the optimizer plug-in: the handshake, the start-up
// callbacks, the "Optimize Document" button under the application menu's
// Prepare, its enable rule and its command (permissions, unsaved changes,
// the dialog, then the driver).

#include "core/hft/VqTypes.h"

namespace optimizer {

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
ASInt32 Init();
void Unload();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

// The permission bits a document needs: changing it, commenting and
// filling in forms, and assembling it.
inline constexpr ASUns32 kOptimizePermissions = 0xA8;

// Enable rule: a document is active.
ASBool OptimizeCommandIsEnabled(void* data = nullptr);
// The command of the button.
ASBool OptimizeCommandExecute(void* data = nullptr);

// The Optimize Document dialog over section (the optimizer's own section
// when null); true when closed with Optimize, the section then holding the
// choices. The program shows the window; tests answer for it.
using OptimizeDialog = bool (*)(ASCab section);
void SetOptimizeDialog(OptimizeDialog dialog);

}  // namespace optimizer
