#pragma once
// Actions, destinations, file specifications and name trees as they cross
// the function tables. All but the copy record are plain Cos object values:
// copied freely, never acquired or released.

#include <type_traits>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqCosTypes.h"

// An action dictionary, or a destination standing for a go-to action.
typedef CosObj PDAction;
// An explicit destination (array) or a named one (string or name).
typedef CosObj PDViewDest;
// A file specification: a string or a dictionary.
typedef CosObj PDFileSpec;

extern "C" {
// Called for every pair of a name tree; its result is not consulted.
typedef ASBool (*VqPDNameTreeEnumProc)(CosObj key, CosObj value, void* clientData);
}

// A self-contained copy of an action, pasteable into any document: the
// scratch Cos document made for it alone (owned) and the copy inside it.
struct PDActionCopyRec {
    CosDoc scratchDoc;
    CosObj action;
};
typedef PDActionCopyRec* PDActionCopy;
static_assert(std::is_standard_layout_v<PDActionCopyRec>);
static_assert(sizeof(void*) != 8 || sizeof(PDActionCopyRec) == 24);
static_assert(sizeof(void*) != 4 || sizeof(PDActionCopyRec) == 12);
