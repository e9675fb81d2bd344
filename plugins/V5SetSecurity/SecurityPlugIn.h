#pragma once
// The shell of the security plug-in: the handshake, the start-up callbacks,
// the Secure tab's "Secure Document" and "Digital IDs" panels with their
// five buttons, the two drop-down lists of saved profiles, and the commands
// that open the profile manager and apply a profile to the active document.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace setsecurity {

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
ASInt32 Init();
void Unload();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

// The profile manager for a kind (ProfileKind), modal over the main frame:
// true when a profile file was created, rewritten or deleted. The program
// shows the window; tests answer for it.
using ManagerDialog = bool (*)(int kind);
// My Digital IDs and Trusted Contacts; null while they are not there.
using PlainDialog = void (*)();
void SetDialogs(ManagerDialog manager, PlainDialog digitalIds, PlainDialog trustedContacts);
// Run by start-up: asks for a password for every digital ID whose key an
// older version kept in the clear and keeps the key under it. Null while the
// program shows no window (tests).
void SetKeyProtector(PlainDialog protector);

// Enable rules. The secure commands: an active document that has a core
// document whose security type is readable. The Digital IDs buttons: their
// dialog (the button's data names it), with or without a document.
ASBool SecureCommandIsEnabled(void* data = nullptr);
ASBool DigitalIDCommandIsEnabled(void* data = nullptr);

ASBool PasswordSecurityExecute(void* data = nullptr);
ASBool CertificateSecurityExecute(void* data = nullptr);
ASBool ManagePoliciesExecute(void* data = nullptr);
ASBool MyDigitalIDsExecute(void* data = nullptr);
ASBool TrustedContactsExecute(void* data = nullptr);
// data: the profile's name (a std::string the list keeps).
ASBool ApplyProfileExecute(void* data);

// The names the two lists show, as last built.
const std::vector<std::string>& ListedProfiles(bool password);

}  // namespace setsecurity
