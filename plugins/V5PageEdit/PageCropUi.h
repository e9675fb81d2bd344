#pragma once
// The crop dialog's window: margins in centimetres with spin arrows, the
// page-range group, the cropped size and a preview of the page with the
// band that cropping removes stippled over it.

#include "core/hft/VqTypes.h"

namespace pageedit {

// Modal over the main frame; true when it ended with OK.
bool RunCropDialog(ASCab request, PDDoc doc);

}  // namespace pageedit
