#pragma once
// The core's function tables: filled once, at the first ProvideCoreHFT call.

#include "core/hft/VqHFT.h"

namespace vq::hft {

// The core's base table; fills the twelve tables on the first call only.
HFT* CoreBaseTable();

// Capacity (highest selector) of core table `index`, 0 for an unknown index.
int CoreTableCapacity(int index);

}  // namespace vq::hft
