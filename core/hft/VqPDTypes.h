#pragma once
// PD documents, pages, transitions and form records as they cross the
// function tables.

#include <cstddef>
#include <type_traits>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqCosTypes.h"
#include "core/hft/VqFileTypes.h"
#include "core/hft/VqProgressTypes.h"

// A PD document: the address of a record that the core's PD document
// registry holds; the core checks every handle against the registry first.
class CVqPDDoc;
typedef CVqPDDoc* PDDoc;

// A page: the address of a reference-counted page object that its
// document's page cache made; the core looks the address up among the
// live pages of the open documents before reading through it.
class CVqPDPage;
typedef CVqPDPage* PDPage;

// A page transition: nothing but the Cos object of its dictionary, copied
// freely and never acquired or released.
typedef CosObj PDTrans;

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

extern "C" {
// The caller's step of opening an encrypted document, after the empty
// password failed: nonzero grants access. Any asking again is its own.
typedef ASBool (*PDAuthProc)(PDDoc doc, void* clientData);
// Asked at the steps of a save; 1 stops the save.
typedef ASBool (*PDCancelProc)(void* clientData);
}

// What VqPDDocOpenWithParams opens: an open file, else a path of fileSys.
// The caller sets size to sizeof the record.
struct PDDocOpenParamsRec {
    ASUns32 size;
    VqASFile file;
    VqASPathName pathName;
    VqASFileSys fileSys;
    PDAuthProc authProc;
    void* authProcData;
    ASInt16 doRepair;  // 1 asks for repair
    ASUns8 reserved[6];
};
typedef PDDocOpenParamsRec* PDDocOpenParams;
static_assert(std::is_standard_layout_v<PDDocOpenParamsRec>);
static_assert(sizeof(void*) != 8 || sizeof(PDDocOpenParamsRec) == 56);
static_assert(sizeof(void*) != 4 || sizeof(PDDocOpenParamsRec) == 32);

// Save flags of VqPDDocSave; other bits are not read.
inline constexpr ASUns16 kPDSaveFull = 0x01;
inline constexpr ASUns16 kPDSaveCosFlag4 = 0x04;         // passed on with kPDSaveFull only
inline constexpr ASUns16 kPDSaveCosFlag8 = 0x10;         // passed on always
inline constexpr ASUns16 kPDSaveCollectGarbage = 0x20;   // with kPDSaveFull only
inline constexpr ASUns16 kPDSaveCopy = 0x40;             // without kPDSaveFull only: a separate complete file
inline constexpr ASUns16 kPDSaveKeepModDate = 0x80;
// With kPDSaveFull: the compact file of kCosSaveCompressed (object streams,
// a cross-reference stream, Flate everywhere it makes streams smaller).
inline constexpr ASUns16 kPDSaveCompressed = 0x100;

// What VqPDDocSave saves with. The caller sets size to sizeof the record.
struct PDDocSaveParamsRec {
    ASUns32 size;
    ASUns16 saveFlags;
    ASUns16 reserved0;
    VqASPathName newPath;       // the target file, or null for the document's own
    VqASFileSys fileSys;        // of newPath
    ASProgressMonitor monitor;  // or null
    void* monitorData;
    PDCancelProc cancelProc;    // or null
    void* cancelProcData;
    ASUns8 reserved1[16];
    ASInt16 major;              // header version, used when major is 1 and minor 2 or more
    ASInt16 minor;
    ASUns8 reserved2[24];
};
typedef PDDocSaveParamsRec* PDDocSaveParams;
static_assert(std::is_standard_layout_v<PDDocSaveParamsRec>);
static_assert(sizeof(void*) != 8 || sizeof(PDDocSaveParamsRec) == 104);
static_assert(sizeof(void*) != 4 || sizeof(PDDocSaveParamsRec) == 76);
static_assert(offsetof(PDDocSaveParamsRec, saveFlags) == 4);

// A PD font: the address of a font of a document's font registry; the core
// looks every handle up in the registries before reading through it.
class CVqPDFont;
typedef CVqPDFont* PDFont;

// Called by VqPDDocEnumFonts for each font (the second argument is always
// null); returning 0 ends the enumeration of the current page.
typedef ASBool (*PDFontEnumProc)(PDFont font, void* unused, void* clientData);
