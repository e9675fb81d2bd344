#pragma once
// Page content objects and the graphics state record as they cross the
// function tables.

#include <type_traits>

#include "core/hft/VqBaseTypes.h"

// A page content object: the address of a reference-counted object of the
// page content layer. Every kind derives from CVqPDEObject at offset 0, so a
// handle of any kind may be passed where a PDEObject is taken.
class CVqPDEObject;
class CVqPDEColorSpace;
class CVqPDEDeviceNColors;
class CVqPDEPattern;
class CVqPDEExtGState;
typedef CVqPDEObject* PDEObject;
typedef CVqPDEColorSpace* PDEColorSpace;
typedef CVqPDEDeviceNColors* PDEDeviceNColors;
typedef CVqPDEPattern* PDEPattern;
typedef CVqPDEExtGState* PDEExtGState;

// A colour: seven components, or the DeviceN values or pattern that stand
// in for them when set.
struct PDEColorValue {
    ASFixed color[7];
    PDEDeviceNColors deviceNColors;
    PDEPattern pattern;
};

struct PDEColorSpec {
    PDEColorSpace space;
    PDEColorValue value;
};

struct PDEDash {
    ASFixed phase;
    ASInt32 count;  // 0 to 11: how many of lengths are used
    ASFixed lengths[11];
};

// The graphics state of an element. Its seven object fields (the colour
// spaces, DeviceN values and patterns of fill and stroke, and the extended
// graphics state) are counted references while an element, a parser state or
// the library's default holds the record; a copy handed out by a getter
// borrows them.
struct PDEGState {
    ASUns32 setFlags;  // which fields a content stream set
    PDEColorSpec fillColorSpec;
    PDEColorSpec strokeColorSpec;
    PDEDash dash;
    ASFixed lineWidth;
    ASFixed miterLimit;
    ASFixed flatness;
    ASInt32 lineCap;
    ASInt32 lineJoin;
    ASInt32 renderIntent;  // an ASAtom held in 32 bits
    PDEExtGState extGState;
};

static_assert(std::is_trivially_copyable_v<PDEGState> && std::is_standard_layout_v<PDEGState>);
static_assert(sizeof(void*) != 8 || sizeof(PDEGState) == 208, "PDEGState is part of the table interface");
static_assert(sizeof(void*) != 4 || sizeof(PDEGState) == 164, "PDEGState is part of the table interface");
