#pragma once
// The core's message table: the text of each error code that has one, under
// the identifier system * 256 + code. It is the core's string table for the
// utility library's store (BPSetModuleStrings), which falls back to the
// utility texts for the ids it does not hold.

#include <cstddef>

#include "Libraries/ZURid/Utilities/BPStrings.h"

// The entries, sorted by identifier; count receives their number.
const BPStringEntry* VqMessageTable(std::size_t& count);
