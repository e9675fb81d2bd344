#pragma once
// Annotation handles, and the page insertion record: what notifications 57 (before) and 56 (after)
// say about pages going into a document, whether new, given as a page
// dictionary, or copied from another document.

#include <cstddef>
#include <type_traits>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqCosTypes.h"
#include "core/hft/VqPDTypes.h"

// An annotation: nothing but the Cos object of its dictionary, copied freely
// and never acquired or released.
typedef CosObj PDAnnot;

struct PDPageInsertionRec {
    ASUns32 size;  // sizeof(PDPageInsertionRec)
    PDDoc targetDoc;
    ASInt32 afterPage;  // as the caller gave it
    PDDoc sourceDoc;    // null when the pages come from no other document
    ASInt32 firstSourcePage;
    ASInt32 endSourcePage;  // one past the last source page
    ASUns16 insertFlags;
    ASUns16 reserved;
    ASErrorCode error;  // 0 before the insertion and after one that succeeded
};
static_assert(std::is_standard_layout_v<PDPageInsertionRec>);
static_assert(sizeof(void*) != 8 || sizeof(PDPageInsertionRec) == 48);
static_assert(sizeof(void*) != 4 || sizeof(PDPageInsertionRec) == 32);
static_assert(offsetof(PDPageInsertionRec, error) == sizeof(PDPageInsertionRec) - 4);
