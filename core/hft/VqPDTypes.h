#pragma once
// PD documents as they cross the function tables.

#include "core/hft/VqBaseTypes.h"

// A PD document: the address of a record that the core's PD document
// registry holds; the core checks every handle against the registry first.
class CVqPDDoc;
typedef CVqPDDoc* PDDoc;
