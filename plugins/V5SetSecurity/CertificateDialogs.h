#pragma once
// The certificate windows of the security plug-in over their models
// (CertificateModels.h): the wizard's certificate page, the export choice
// and the e-mail of a certificate, Trusted Contacts and the certificate
// request, modal over the program's windows.

#include "core/hft/VqTypes.h"
#include "platform/crypto/VqCryptoCertificate.h"

class wxWindow;

namespace setsecurity {

// The certificate page on a profile being made or edited: kIdOk after
// Finish, kIdCancel, or the first page's Back.
int RunCertificatePage(ASCab profile, wxWindow* parent);
// "Export Certificate" on a certificate.
void RunExportChoice(const vq::crypto::Certificate& cert, wxWindow* parent);
// Trusted Contacts; nothing without a window to show it in.
void RunTrustedContacts();

}  // namespace setsecurity
