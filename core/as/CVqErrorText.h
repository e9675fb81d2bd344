#pragma once
// The texts of error codes: the message table for every system but 12, and
// for system 12 the texts registered at run time (VqASRegisterErrorString).

#include "core/hft/VqTypes.h"

// The text of a code, or null when it has none. Bits 24 to 27 are ignored.
// The pointer stays valid until the library is unloaded.
const char* VqErrorText(ASErrorCode code);
