#pragma once
// The texts of error codes: the message table for every system but 12, and
// for system 12 the texts registered at run time (VqASRegisterErrorString).

#include <string>

#include "core/hft/VqTypes.h"

// The text of a code, or null when it has none. Bits 24 to 27 are ignored.
// The pointer stays valid until the library is unloaded.
const char* VqErrorText(ASErrorCode code);

// The code of a text registered at run time (VqASRegisterErrorString), once a
// run: the same text gives the same code. A text naming particulars of one
// file (people, offsets) would fill the table of registered texts, so past a
// few dozen such texts `general`, registered the same way, stands for the
// rest. 0 when neither can be registered.
ASErrorCode VqRegisteredErrorText(const std::string& text, const std::string& general);
