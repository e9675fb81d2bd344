#pragma once
// Page content objects and the graphics state record as they cross the
// function tables.

#include <type_traits>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqCosTypes.h"

// A page content object: the address of a reference-counted object of the
// page content layer. Every kind derives from CVqPDEObject at offset 0, so a
// handle of any kind may be passed where a PDEObject is taken.
class CVqPDEObject;
class CVqPDEColorSpace;
class CVqPDEDeviceNColors;
class CVqPDEPattern;
class CVqPDEExtGState;
class CVqPDEElement;
class CVqPDEContent;
class CVqPDEPath;
class CVqPDEClip;
class CVqPDEPlace;
class CVqPDEContainer;
class CVqPDEBeginContainer;
class CVqPDEShading;
class CVqPDEGroup;
class CVqPDEUnknown;
class CVqPDEFont;
class CVqPDEXObject;
class CVqPDEImage;
class CVqPDEPS;
class CVqPDEText;
class CVqPDETextItem;
typedef CVqPDEObject* PDEObject;
typedef CVqPDEColorSpace* PDEColorSpace;
typedef CVqPDEDeviceNColors* PDEDeviceNColors;
typedef CVqPDEPattern* PDEPattern;
typedef CVqPDEExtGState* PDEExtGState;
typedef CVqPDEElement* PDEElement;
typedef CVqPDEContent* PDEContent;
typedef CVqPDEPath* PDEPath;
typedef CVqPDEClip* PDEClip;
typedef CVqPDEPlace* PDEPlace;
typedef CVqPDEContainer* PDEContainer;
typedef CVqPDEBeginContainer* PDEBeginContainer;
typedef CVqPDEShading* PDEShading;
typedef CVqPDEGroup* PDEGroup;
typedef CVqPDEUnknown* PDEUnknown;
typedef CVqPDEFont* PDEFont;
typedef CVqPDEXObject* PDEXObject;
typedef CVqPDEImage* PDEImage;
typedef CVqPDEPS* PDEPS;
typedef CVqPDEText* PDEText;
typedef CVqPDETextItem* PDETextItem;

// Called by VqPDEClipEnumElems for each member; 0 stops the enumeration.
typedef ASBool (*PDEClipEnumProc)(PDEElement element, void* clientData);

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

// The text state that a parser state keeps, and that text runs carry.
struct PDETextStateRecord {
    ASUns32 setFlags;  // 0x01 character spacing, 0x02 word spacing, 0x04 render
                       // mode, 0x08 font and size, 0x10 scaling, 0x20 rise
    ASFixed charSpacing;
    ASFixed wordSpacing;
    ASInt32 renderMode;
    ASFixed fontSize;
    ASFixed hScale;  // percent
    ASFixed textRise;
};
static_assert(sizeof(PDETextStateRecord) == 28);

// How the text element's slots read their index: a run index, or a byte
// offset over all runs' strings (any value other than kPDETextRun).
enum : ASUns32 { kPDETextRun = 1, kPDETextChar = 2 };

// The attributes of a content. The layer keeps every byte zero; the record
// ends with a Cos object.
struct PDEContentAttrs {
    ASUns8 reserved[80];
    CosObj cosObj;
};
static_assert(std::is_standard_layout_v<PDEContentAttrs>);
static_assert(sizeof(void*) != 8 || sizeof(PDEContentAttrs) == 96, "PDEContentAttrs is part of the table interface");
static_assert(sizeof(void*) != 4 || sizeof(PDEContentAttrs) == 88, "PDEContentAttrs is part of the table interface");

// Which resources VqPDEContentGetResources lists.
enum : ASInt32 { kPDEResourceFont = 0, kPDEResourceXObject = 1, kPDEResourceColorSpace = 2 };

// The records VqPDEColorSpaceCreate builds a colour space from, one per
// family. Floats are single precision.
struct PDECalGrayParams {
    float whitePoint[3];
    float blackPoint[3];
    float gamma;
};

struct PDECalRGBParams {
    float whitePoint[3];
    float blackPoint[3];
    float gamma[3];
    float matrix[9];
};

struct PDELabParams {
    float whitePoint[3];
    float blackPoint[3];
    float range[4];  // a minimum, a maximum, b minimum, b maximum
};

struct PDEICCBasedParams {
    ASUns32 unused;
    VqASStm profile;  // delivers the profile's bytes
    ASInt32 numComponents;
    PDEColorSpace alternate;  // required
};

struct PDEIndexedParams {
    ASUns32 unused;
    PDEColorSpace base;  // required
    ASUns16 hiVal;
    const char* lookup;
    ASUns32 lookupLength;  // bytes
};

struct PDESeparationParams {
    ASUns32 unused;
    ASAtom colorantName;
    PDEColorSpace alternate;  // required
    CosObj tintTransform;
};

struct PDEDeviceNParams {
    ASUns32 unused;
    const ASAtom* colorantNames;
    ASUns32 numColorants;
    PDEColorSpace alternate;  // required
    CosObj tintTransform;
};

static_assert(sizeof(PDECalGrayParams) == 28 && sizeof(PDECalRGBParams) == 72 && sizeof(PDELabParams) == 40);
static_assert(sizeof(void*) != 8 || (sizeof(PDEICCBasedParams) == 32 && sizeof(PDEIndexedParams) == 40 &&
                                     sizeof(PDESeparationParams) == 32 && sizeof(PDEDeviceNParams) == 48),
              "colour space records are part of the table interface");
static_assert(sizeof(void*) != 4 || (sizeof(PDEICCBasedParams) == 16 && sizeof(PDEIndexedParams) == 20 &&
                                     sizeof(PDESeparationParams) == 20 && sizeof(PDEDeviceNParams) == 24),
              "colour space records are part of the table interface");

// The attributes of an image. Flags: 0x01 Subtype Image, 0x02 and 0x20 an
// image mask, 0x04 Interpolate, 0x08 a Decode array, 0x10 an Indexed colour
// space, 0x40 a Mask entry.
struct PDEImageAttrs {
    ASUns32 flags;
    ASInt32 width;
    ASInt32 height;
    ASInt32 bitsPerComponent;
    ASFixed decode[8];
    ASAtom intent;
    ASUns16 reserved;
};
static_assert(sizeof(PDEImageAttrs) == 52, "PDEImageAttrs is part of the table interface");

// One filter of an image's data: its decode parameters and name.
struct PDEFilterSpec {
    CosObj decodeParms;
    CosObj encodeParms;  // not used by the layer
    ASAtom name;
    ASUns16 reserved;
};

// count filters, in the order they apply; the records follow the count.
struct PDEFilterArray {
    ASInt32 count;
    PDEFilterSpec specs[1];
};
static_assert(sizeof(void*) != 8 || (sizeof(PDEFilterSpec) == 40 && sizeof(PDEFilterArray) == 48),
              "filter records are part of the table interface");
static_assert(sizeof(void*) != 4 || (sizeof(PDEFilterSpec) == 20 && sizeof(PDEFilterArray) == 24),
              "filter records are part of the table interface");
