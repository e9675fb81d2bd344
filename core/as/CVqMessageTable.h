#pragma once
// The core's message table: the text of each error code that has one, under
// the identifier system * 256 + code.

#include <cstddef>

#include "core/hft/VqTypes.h"

struct VqMessageEntry {
    ASUns32 id;
    const char* text;
};

// The entries, sorted by identifier; count receives their number.
const VqMessageEntry* VqMessageTable(std::size_t& count);
