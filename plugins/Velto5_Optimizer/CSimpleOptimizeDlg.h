#pragma once
// The Optimize Document dialog's window over its window-free settings
// (OptimizeSettings.h): the check boxes, the percent kept in step between
// its trackbar and edit box, the dialog's place on the screen, and the
// header strip.

#include "core/hft/VqTypes.h"

namespace optimizer {

// Modal over the main frame on section (the optimizer's section when null);
// true when the user pressed Optimize, the section then holding the values.
bool RunOptimizeDialog(ASCab section);

}  // namespace optimizer
