#pragma once
// PD documents, pages and transitions as they cross the function tables.

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqCosTypes.h"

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
