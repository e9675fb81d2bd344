#pragma once
// The shell of the create-PDF plug-in: the handshake, the start-up
// callbacks and the create service table it publishes in base entry 13.

#include "core/hft/VqTypes.h"

namespace v5createpdf {

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
// The first pass: fills the create service table and puts it in entry 13.
ASInt32 PublishCreateServices();
ASInt32 Init();
void Unload();

// The commands and enable rules of the ribbon entries.
ASBool AlwaysEnabled(void* data);
ASBool ClipboardHasBitmap(void* data);
ASBool OpenCreateDialog(void* data);
ASBool OpenCombineDialog(void* data);
ASBool CreateFromClipboardCommand(void* data);
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

}  // namespace v5createpdf
