#pragma once
// Declarations of every built table service, generated from the slot lists.
// The core defines these functions; other modules call them only through the
// tables (see VqHFTCall.h).

#include "core/hft/VqTypes.h"

#define VQ_TABLE(name, base, capacity)
#define VQ_PENDING(selector, name)
#define VQ_HOST_SLOT(selector, name, result, params)
#define VQ_HOST_PENDING(selector, name)
#define VQ_SLOT(selector, name, result, params) result name params;
#include "core/hft/tables/AllTables.def"
#undef VQ_TABLE
#undef VQ_PENDING
#undef VQ_HOST_SLOT
#undef VQ_HOST_PENDING
#undef VQ_SLOT
