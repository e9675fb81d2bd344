#pragma once
// The digital ID windows over their models (DigitalIdModels.h): My Digital
// IDs, the password question of an import, the new-ID wizard and the
// certificate details, modal over the program's main frame.

#include <optional>

#include "plugins/V5SetSecurity/DigitalIdModels.h"

class wxWindow;

namespace setsecurity {

// My Digital IDs; nothing without a window to show it in.
void RunMyDigitalIds();
// Asks a password for each digital ID whose key is kept in the clear and
// keeps the key under it (ProtectClearKeys).
void ProtectClearDigitalIds();

// The certificate details, with or without their Export button.
void ShowCertificateDetails(const vq::crypto::Certificate& cert, bool hideExport, wxWindow* parent);
// The file and password for a digital ID exported with its key; nullopt
// when cancelled.
std::optional<NewIdFilePage> AskDigitalIdFile(const vq::crypto::Certificate& cert, wxWindow* parent);

}  // namespace setsecurity
