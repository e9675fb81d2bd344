#pragma once
// A PostScript XObject: kept as an element of its kind only; nothing of its
// stream is read or kept.

#include "core/pde/CVqPDEXObject.h"

class CVqPDEPS : public CVqPDEXObject {
public:
    CVqPDEPS() : CVqPDEXObject(kPostScript) {}
};
