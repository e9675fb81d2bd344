#pragma once
// The shell of the stamp plug-in: the handshake, the four start-up
// callbacks, the Bates Number button on the Insert tab's Text panel and the
// stamp gallery on the Review tab's Comment panel (made empty: it shows the
// stamp repository once stamps can be placed), with their commands and
// enable rules.

#include "core/hft/VqTypes.h"

namespace stamper {

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
ASInt32 Init();
void Unload();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

// The Bates Numbering dialog on the settings cab: true when the user closed
// it with Apply (the cab then holds the checked settings). The program shows
// the window; tests answer for it.
using BatesDialog = bool (*)(ASCab cab);
void SetBatesDialog(BatesDialog dialog);

// Enable rules: an active document whose permission word has value 8
// (changing content: Bates numbers) or value 32 (adding annotations:
// stamps).
ASBool CanModifyContents(void* data = nullptr);
ASBool CanAddAnnotations(void* data = nullptr);

// The Bates button's command: the dialog on "BatesNumbering", then the
// numbers inside the undo group "Bates numbering", cancelled when they fail.
ASBool BatesNumberingCommand(void* data = nullptr);

// The gallery kept from start-up; null before.
AVRibbonKitElement StampGallery();

}  // namespace stamper
