#pragma once
// Cos objects and Cos documents as they cross the function tables.

#include <type_traits>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqFileTypes.h"
#include "core/hft/VqProgressTypes.h"

// A Cos document: the address of a record that the core's Cos document
// registry holds. Every service that takes one looks the address up in the
// registry before reading through it.
class CVqCosDoc;
typedef CVqCosDoc* CosDoc;

// A Cos object: the index of its element in its document's object store and
// the document. A plain value (no constructor, destructor or copy of its own)
// so that it crosses a table call the same way from every compiler; the null
// object is {0, none}. The index is not a PDF object number.
struct CosObj {
    ASUns32 id = 0;
    CosDoc doc = nullptr;

    ASUns32 GetID() const { return id; }
    CosDoc GetDoc() const { return doc; }
    void SetID(ASUns32 index) { id = index; }
    void SetDoc(CosDoc document) { doc = document; }
};
static_assert(std::is_trivially_copyable_v<CosObj>);
static_assert(std::is_standard_layout_v<CosObj>);
static_assert(sizeof(void*) != 8 || sizeof(CosObj) == 16);
static_assert(sizeof(void*) != 4 || sizeof(CosObj) == 8);

// Object types, as VqCosObjGetType gives them.
typedef ASInt32 CosType;
enum : CosType {
    CosNull = 0,
    CosInteger = 1,
    CosFixed = 2,
    CosBoolean = 3,
    CosName = 4,
    CosString = 5,
    CosDict = 6,
    CosArray = 7,
    CosStream = 8,
    CosReference = 9,
};

// Called for each element of an array (value: the null object) or each key
// and value of a dictionary; returning 0 stops the enumeration.
typedef ASBool (*CosObjEnumProc)(CosObj obj, CosObj value, void* clientData);

// What VqCosDocOpenWithParams opens: a file by path name (through fileSys,
// null for the default file system), or an open file when the path name is
// null. The caller sets size to sizeof the record.
struct CosDocOpenParamsRec {
    ASUns32 size;
    ASUns32 flags;  // kept for the document layer; not read by the open
    VqASFileSys fileSys;
    VqASPathName pathName;
    VqASFile file;
    ASUns32 reserved;  // 0
};
typedef CosDocOpenParamsRec* CosDocOpenParams;
static_assert(sizeof(void*) != 8 || sizeof(CosDocOpenParamsRec) == 40);
static_assert(sizeof(void*) != 4 || sizeof(CosDocOpenParamsRec) == 24);

// Bit 0 of VqCosDocCreate's flags: make an Info dictionary too.
inline constexpr ASUns32 kCosDocCreateInfoDict = 0x1;

// Cos save flags of VqCosDocSaveWithParams; every other bit is accepted and
// has no effect.
inline constexpr ASUns32 kCosSaveGarbageCollect = 0x1;  // only together with kCosSaveFullSave
inline constexpr ASUns32 kCosSaveFullSave = 0x2;
// With kCosSaveFullSave: a compact file, for a caller that asks for small
// output. Objects other than streams go into Flate-compressed object
// streams, a cross-reference stream replaces the table (the header then
// reads 1.5 at least), streams without a filter are compressed with Flate
// and Flate streams compressed anew when that makes them smaller. Metadata
// and external streams stay as stored. The objects are numbered anew, all of
// generation 0: those in object streams first, then the streams. A save
// that encrypts writes the classic layout.
inline constexpr ASUns32 kCosSaveCompressed = 0x10;

// What VqCosDocSaveWithParams writes with. The caller sets size to sizeof the
// record. header: an FDF header text ("%FDF-1.2") replaces the PDF header;
// any other text is ignored and the header follows the document's version.
// fileKey is not read: object keys come from the document's security handler
// for saving. fileKeyLength: 0 writes without encryption. cryptMethod: 3 RC4
// (or below), 4 AES, as the handler's GetCryptKey gives it.
struct CosDocSaveParamsRec {
    ASUns32 size;
    const char* header;
    const ASUns8* fileKey;
    ASInt32 fileKeyLength;
    ASProgressMonitor monitor;
    void* monitorData;
    ASInt32 cryptMethod;
};
typedef CosDocSaveParamsRec* CosDocSaveParams;
static_assert(sizeof(void*) != 8 || sizeof(CosDocSaveParamsRec) == 56);
static_assert(sizeof(void*) != 4 || sizeof(CosDocSaveParamsRec) == 28);
