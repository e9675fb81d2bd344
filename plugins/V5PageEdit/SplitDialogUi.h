#pragma once
// The window of the split dialog over its window-free logic (SplitDialog).

#include "core/hft/VqTypes.h"

namespace pageedit {

// "Split Pages", modal over the main frame; true when it ends with "Split".
bool RunSplitDialog(ASCab request);

}  // namespace pageedit
