#pragma once
// System fonts as they cross the function tables.

#include <type_traits>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqFileTypes.h"
#include "core/hft/VqFixedTypes.h"

// A system font: the address of one of the system font manager's fonts; the
// core looks every handle up in the manager's list before reading through it.
class CVqPDSysFont;
typedef CVqPDSysFont* PDSysFont;

// Called by VqPDEnumSysFonts for each system font; returning 0 stops.
typedef ASBool (*PDSysFontEnumProc)(PDSysFont font, void* clientData);

// The font attributes record, shared by the page content layer's fonts and
// the system fonts (VqPDSysFontGetAttrs fills it, PDFindSysFont reads it).
// Callers pass sizeof the record.
struct PDEFontAttributes {
    ASAtom name;
    ASAtom subtype;
    ASUns16 reserved;
    ASAtom encoding;
    ASInt32 flags;
    ASFixedRect bbox;
    ASInt16 missingWidth;
    ASInt16 stemV;
    ASInt16 stemH;
    ASInt16 capHeight;
    ASInt16 xHeight;
    ASInt16 ascent;
    ASInt16 descent;
    ASInt16 leading;
    ASInt16 maxWidth;
    ASInt16 avgWidth;
    ASInt16 italicAngle;
    ASAtom programKind;
    ASUns16 noVerticalMetrics;  // the system fonts' kind flag
    ASAtom psName;
    ASUns8 further[28];
};
static_assert(std::is_standard_layout_v<PDEFontAttributes>);
static_assert(sizeof(PDEFontAttributes) == 84);

// PDFindSysFont's match flags.
inline constexpr ASUns32 kPDSysFontMatchName = 0x1;
inline constexpr ASUns32 kPDSysFontMatchKind = 0x4;

// A logical-font description with the fields and sizes of the Windows record
// (LOGFONTA) that callers expect: 32-bit numbers, then bytes, then the face
// name, zero-terminated.
struct VqLOGFONTA {
    ASInt32 lfHeight;
    ASInt32 lfWidth;
    ASInt32 lfEscapement;
    ASInt32 lfOrientation;
    ASInt32 lfWeight;
    ASUns8 lfItalic;
    ASUns8 lfUnderline;
    ASUns8 lfStrikeOut;
    ASUns8 lfCharSet;
    ASUns8 lfOutPrecision;
    ASUns8 lfClipPrecision;
    ASUns8 lfQuality;
    ASUns8 lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(std::is_standard_layout_v<VqLOGFONTA>);
static_assert(sizeof(VqLOGFONTA) == 60);

// What VqPDSysFontAcquirePlatformData gives: size is sizeof the record; the
// caller gives it back through VqPDSysFontReleasePlatformData.
struct PDSysFontPlatData {
    ASUns32 size;
    VqLOGFONTA* lf;
    VqASPathName fontPath;   // the font file, default file system
    VqASPathName fontPath2;  // always null
};
static_assert(std::is_standard_layout_v<PDSysFontPlatData>);
static_assert(sizeof(void*) != 8 || sizeof(PDSysFontPlatData) == 32);
