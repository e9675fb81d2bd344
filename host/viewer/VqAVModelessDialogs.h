#pragma once
// The registry of modeless dialogs whose keys (Tab, Enter, Escape) the
// program routes to them itself, as dialogs that plug-ins make in their own
// modules need: one process-wide set of window handles, ordered by handle
// value, and the key hook of the window layer, installed exactly while the
// set is not empty. Plug-ins reach it through ReservedHFT 1 and 2.

#include <set>

#include "core/hft/VqBaseTypes.h"

inline constexpr ASInt32 kAVResultUnexpected = static_cast<ASInt32>(0x8000FFFF);
inline constexpr ASInt32 kAVResultInvalidArg = static_cast<ASInt32>(0x80070057);

// 0 on success (a window registered twice stays once); 0x80070057 for a
// null handle; 0x8000FFFF when the hook cannot be installed (nothing is
// registered then).
ASInt32 AddModelessDialogHook(void* window);
// 0 on success; 0x80070057 when the handle is not registered. When the set
// becomes empty the hook goes, and a failure to remove it gives the
// system's error as a result code (0x8007xxxx).
ASInt32 RemoveModelessDialogHook(void* window);

const std::set<void*>& ModelessDialogWindows();
bool ModelessDialogHookInstalled();
// The result code of a system error number: 0x80070000 with its low 16
// bits; 0 and negative numbers stay as they are.
ASInt32 ResultFromSystemError(ASInt32 error);
