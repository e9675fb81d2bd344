#pragma once
// The digital ID windows over their models (DigitalIdModels.h): My Digital
// IDs, the password question of an import, the new-ID wizard and the
// certificate details, modal over the program's main frame.

namespace setsecurity {

// My Digital IDs; nothing without a window to show it in.
void RunMyDigitalIds();

}  // namespace setsecurity

class wxWindow;

namespace vq::crypto {
class Certificate;
}

namespace setsecurity {

// The certificate details, with or without their Export button.
void ShowCertificateDetails(const vq::crypto::Certificate& cert, bool hideExport, wxWindow* parent);

}  // namespace setsecurity
