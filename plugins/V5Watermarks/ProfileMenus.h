#pragma once
// The profile folders and the drop-down menus of the Header & Footer and
// Watermark buttons: one item per profile file of the folder (under "Apply
// to document") and a Manage item. A rebuilt menu replaces the button's
// previous one, which is removed with its items, so their command ids go
// back to the host.

#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "core/hft/VqTypes.h"

namespace watermarks {

// The per-user folders "Watermarks and Backgrounds" and "Headers and
// Footers", created with their parents when missing.
class CProfileFolders {
public:
    // False when the host names neither folder.
    static bool Load();
    static void Free();
    // Null before Load or when the host does not name it.
    static const CBPFileSpec* Watermarks();
    static const CBPFileSpec* Headers();
    // The folder of a profile kind.
    static const CBPFileSpec* Of(int kind);
};

// Who owns the menus, and the buttons whose menus the rebuilds replace.
void SetMenuOwner(void* identity);
// The plug-in's identity, for its registrations.
void* MenuOwner();
void SetProfileButtons(AVRibbonKitElement header, AVRibbonKitElement watermark);
// The icon of the menus' items; null is allowed.
void SetProfileMenuIcon(AVIcon icon);

// Folders, preferences, the dynamic-text names, then both menus.
void RebuildProfileMenus();
void BuildWatermarkProfileMenu();
void BuildHeaderProfileMenu();
// The menu of profile kind (1 headers and footers, 2 watermarks).
void RebuildProfileMenu(int kind);
// The button's menu made at start-up, which the first rebuild replaces.
void KeepStartMenu(int kind, AVMenu menu);

// The display names of the dynamic-text tokens, filled by the rebuild.
const std::string& DynamicTextName(int index);

// The profiles dialog of a kind: the program shows it; none in tests.
using ProfilesDialog = void (*)(int kind);
void SetProfilesDialog(ProfilesDialog dialog);
void OpenProfilesDialog(int kind);

// The items' procedures: with a profile (client data: its file) apply it
// to the active document; without, open the profiles dialog.
void OnHeaderProfileCommand(void* data);
void OnWatermarkProfileCommand(void* data);
ASBool AlwaysEnabled(void* data);

// Forgets the menus, lists, counters and folders (tests); nothing is
// removed from the host.
void ResetProfileMenus();

}  // namespace watermarks
