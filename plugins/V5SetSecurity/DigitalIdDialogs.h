#pragma once
// The digital ID windows over their models (DigitalIdModels.h): My Digital
// IDs, the password question of an import, the new-ID wizard and the
// certificate details, modal over the program's main frame.

namespace setsecurity {

// My Digital IDs; nothing without a window to show it in.
void RunMyDigitalIds();

}  // namespace setsecurity
