#pragma once
// Notification handlers of the core's registry (AVHFT selectors 41 and 42).
//
// A handler is registered for one type (0 to 80) with an owner and client
// data of the registering party's choosing. When the type is raised, the
// handler is called with the values of the type's layout and then its client
// data, the last registered handler first. Each value travels in an argument
// slot of its own:
// - words (document and page handles, indexes, error codes, addresses) as
//   pointer-width integers: declare them as the handle, pointer or 32-bit
//   integer they are;
// - atoms, change codes and flags as pointer-width integers holding only the
//   16 bits (or 8 bits) that count: declare them as ASAtom, ASUns16, ASUns8
//   or any wider integer;
// - Cos objects by value, as CosObj.
// The return value is ignored. A handler may raise CVqException: the core
// drops it and calls the next handler. It must not throw anything else.

#include "core/hft/VqBaseTypes.h"

extern "C" {

// Registered and stored as this type; the core calls it with the signature of
// its type's layout, so cast the handler to this type to register it.
typedef void (*VqAVNotificationProc)();

}  // extern "C"

// Types 0 to 80; 1001 and above are the host's own.
inline constexpr ASInt32 kVqNotificationTypeCount = 81;
