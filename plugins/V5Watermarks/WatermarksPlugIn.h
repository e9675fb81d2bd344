#pragma once
// The shell of the watermark plug-in: the handshake, the start-up that puts
// Header & Footer on the Insert tab's Text panel and Image and Watermark on
// its Graphics panel, with the profile menus of the two buttons, and the
// enable rule the three share.

#include "core/hft/VqTypes.h"

namespace watermarks {

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
// 0 when the Insert tab or its Tools panel is missing.
ASInt32 Init();
void Unload();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

// The buttons' commands: the profiles dialog of each kind.
ASBool OpenHeaderProfilesDialog(void* data = nullptr);
ASBool OpenWatermarkProfilesDialog(void* data = nullptr);
// An active document whose permission word has value 8.
ASBool CanModifyContents(void* data = nullptr);

}  // namespace watermarks
