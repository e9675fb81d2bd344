#pragma once
// The conversion options dialog: five check boxes over Pdf2WordOptions,
// with the dialog header when the preferences show headers.

#include "plugins/V5PDF2Word/Pdf2WordPlugIn.h"

namespace v5pdf2word {

// True when closed with OK; options then hold the boxes, else they are
// unchanged.
bool RunOptionsDialog(Pdf2WordOptions& options);

}  // namespace v5pdf2word
