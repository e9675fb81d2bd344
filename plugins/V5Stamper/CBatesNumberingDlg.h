#pragma once
// The Bates Numbering dialog's window over its window-free logic
// (BatesDialogModel.h): it shows the fields, keeps the preview, the spin
// buttons and the dependent controls in step, and on Apply runs the checks
// and writes the settings cab.

#include "core/hft/VqTypes.h"

namespace stamper {

// Modal over the main frame on cab (a cab of its own when null); true when
// the user applied, the cab then holding the checked settings.
bool RunBatesDialog(ASCab cab);

}  // namespace stamper
