#pragma once
// What the library needs of the module that links it: the identity under
// which it acquires page contents from the core (the module handle the host
// passes in the plug-in handshake), and the host's note alert.

#include "core/hft/VqBaseTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// Set by the module's handshake; null until then.
void BPSetExtensionID(void* id);
void* BPGetExtensionID();

// The host's note alert with text. Without a host, or when the host fails,
// nothing is shown: an alert never makes an operation fail.
void BPAlertNote(const char* text);

}  // namespace ZURID_NS

using ZURID_NS::BPAlertNote;
using ZURID_NS::BPGetExtensionID;
using ZURID_NS::BPSetExtensionID;
