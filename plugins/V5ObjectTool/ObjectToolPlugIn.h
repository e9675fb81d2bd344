#pragma once
// The shell of the object tool plug-in: the handshake and the start-up
// procedures. What the tool registers at init (its ribbon panel, tools,
// selection servers and notifications) joins here with the tool itself.

#include "core/hft/VqTypes.h"

namespace v5objtool {

// The owner of the plug-in's registrations and the client of the page
// contents it acquires.
void* PlugInIdentity();
// The host's base table as the handshake gave it: entries other plug-ins
// publish are read from it when used.
const HFT* PlugInBase();

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
ASInt32 Init();
void Unload();
// Forgets everything start-up made and releases the page object list, as a
// fresh load (tests).
void ResetPlugIn();

}  // namespace v5objtool
