#pragma once
// PD documents as they cross the function tables.

#include "core/hft/VqBaseTypes.h"

// A PD document: the address of a record that the core's PD document
// registry holds; the core checks every handle against the registry first.
class CVqPDDoc;
typedef CVqPDDoc* PDDoc;

// A PD font: the address of a font of a document's font registry; the core
// looks every handle up in the registries before reading through it.
class CVqPDFont;
typedef CVqPDFont* PDFont;

// Called by VqPDDocEnumFonts for each font (the second argument is always
// null); returning 0 ends the enumeration of the current page.
typedef ASBool (*PDFontEnumProc)(PDFont font, void* unused, void* clientData);
