#pragma once
// The host's table services, declared from the slot lists of AVHFT and
// ReservedHFT. Plug-ins reach them only through the tables.

#include "core/hft/VqTypes.h"

#define VQ_TABLE(name, base, capacity) inline constexpr int kVq##name##Capacity = capacity;
#define VQ_SLOT(selector, name, result, params)
#define VQ_PENDING(selector, name)
#define VQ_HOST_PENDING(selector, name)
#define VQ_HOST_SLOT(selector, name, result, params) result name params;
#include "core/hft/tables/AVHFT.def"
#include "core/hft/tables/ReservedHFT.def"
#undef VQ_TABLE
#undef VQ_SLOT
#undef VQ_PENDING
#undef VQ_HOST_PENDING
#undef VQ_HOST_SLOT

// Selectors 41 and 42: numbers up to 1000 go to the core's own procedures,
// larger ones to the host's registry.
ASBool VqAVAppRegisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData);
ASBool VqAVAppUnregisterNotification(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData);
