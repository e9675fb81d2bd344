#pragma once
// Annotations and bookmarks as they cross the function tables: plain Cos
// object values, copied freely and never acquired or released.

#include <type_traits>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqCosTypes.h"
#include "core/hft/VqFixedTypes.h"
#include "core/hft/VqPDActionTypes.h"
#include "core/hft/VqPDTypes.h"

// An annotation dictionary.
typedef CosObj PDAnnot;
// A link annotation: an annotation whose Subtype is Link.
typedef CosObj PDLinkAnnot;
// An outline item dictionary, or the outline root.
typedef CosObj PDBookmark;
// Asked for each annotation of an FDF export (true exports it) and of an
// FDF import (true places it on the page).
typedef ASBool (*PDDocExportAnnotFilter)(PDDoc doc, PDPage page, PDAnnot annot, CosObj annotObj);
typedef ASBool (*PDDocImportAnnotFilter)(PDDoc doc, PDPage page, PDAnnot annot);

// An article thread dictionary, and one of its bead dictionaries.
typedef CosObj PDThread;
typedef CosObj PDBead;

// A link's frame: corner radii and width, and the dash lengths of a dashed
// frame (the first dashArrayLen of them, at most 10; 0 for a solid one).
inline constexpr ASInt32 kPDLinkMaxDashes = 10;
struct PDLinkAnnotBorder {
    ASInt32 hCornerRadius;
    ASInt32 vCornerRadius;
    ASInt32 width;
    ASInt32 dashArrayLen;
    ASFixed dashArray[kPDLinkMaxDashes];
};
static_assert(std::is_standard_layout_v<PDLinkAnnotBorder>);
static_assert(sizeof(PDLinkAnnotBorder) == 56);

// A self-contained copy of an annotation, pasteable onto any page: the copy
// of a link's action (or null), and the copy of the annotation dictionary,
// which lives in a scratch Cos document made for this record alone and
// owned by it.
struct PDAnnotCopyRec {
    PDActionCopy actionCopy;
    CosObj annot;
};
typedef PDAnnotCopyRec* PDAnnotCopy;
static_assert(std::is_standard_layout_v<PDAnnotCopyRec>);
static_assert(sizeof(void*) != 8 || sizeof(PDAnnotCopyRec) == 24);
