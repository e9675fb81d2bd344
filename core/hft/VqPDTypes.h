#pragma once
// PD documents and form records as they cross the function tables.

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqCosTypes.h"

// A PD document: the address of a record that the core's PD document
// registry holds; the core checks every handle against the registry first.
class CVqPDDoc;
typedef CVqPDDoc* PDDoc;

// A form field: the address of a small record holding the field dictionary.
// Records handed out by VqPDFieldFromCosObj and VqPDDocFindFieldByName are
// allocated with VqASMemAlloc and belong to the caller, who frees them with
// VqASMemFree; those handed to an enumeration procedure live for that call.
class CVqPDField;
typedef CVqPDField* PDField;

// Called for each field of a walk; returning 0 ends the walk.
typedef ASBool (*PDFieldEnumProc)(PDField field, void* clientData);

// A colour: space 0 gray (component 0), 1 RGB (0 to 2), 2 CMYK (0 to 3).
struct PDColorValue {
    ASUns16 space;
    ASFixed value[4];
};
static_assert(sizeof(PDColorValue) == 20);

// A widget's border: width and style (0 solid, 1 dashed, 2 beveled, 3 inset,
// 4 underline).
struct PDBorderStyle {
    ASFixed width;
    ASInt32 style;
};
static_assert(sizeof(PDBorderStyle) == 8);

// What VqPDDocExportFieldsToFDFWithParams exports; passed by value.
struct ExportFDFParams {
    ASUns32 reserved1;  // not read
    ASUns32 reserved2;  // not read
    PDDoc doc;
    CosObj list;           // null object or array, as for VqPDDocExportFieldsToFDF
    ASBool listedOnly;
    ASBool includeNoValue;
    ASBool blankPasswords;
    ASUns16 encoding;      // only 0xFFFF is supported
    ASUns32 reserved3;     // not used
    ASUns32 reserved4;     // not used
};
static_assert(sizeof(void*) != 8 || sizeof(ExportFDFParams) == 48);
