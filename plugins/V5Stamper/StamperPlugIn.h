#pragma once
// The shell of the stamp plug-in: the handshake, the four start-up
// callbacks, the Bates Number button on the Insert tab's Text panel and the
// stamp gallery on the Review tab's Comment panel (made empty: it shows the
// stamp repository once stamps can be placed), with their commands and
// enable rules.

#include <string>

#include <wx/image.h>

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
// The owner of the plug-in's registrations.
void* PlugInIdentity();

// The gallery: the first time it opens or is clicked the repository is
// loaded and the gallery filled; after every change of the repository it is
// rebuilt ("Recently Used" up to three, then the "Collection").
ASBool EnsureStampsLoaded(void* data = nullptr);
void RefreshStampGallery();
// The gallery's command: the chosen item's stamp becomes current and the
// stamp tool the active document's tool.
ASBool ApplySelectedStampCommand(void* data = nullptr);
ASBool ManageStampsCommand(void* data = nullptr);
ASBool CreateNewStampCommand(void* data = nullptr);

// The two stamp dialogs, modal over the main frame: the manage dialog, and
// the properties dialog for stamp index (-1 a new stamp), true when closed
// with Save. The program shows the windows; tests answer for them.
using ManageStampsDialog = void (*)();
using StampPropertiesDialog = bool (*)(ASInt32 index);
void SetStampDialogs(ManageStampsDialog manage, StampPropertiesDialog properties);

// A picture as an image the ribbon takes: SVG of its pixels, row runs of
// like colours (the ribbon's image records carry icon names or SVG).
std::string PictureSvg(const wxImage& picture);

}  // namespace stamper
