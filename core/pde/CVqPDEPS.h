#pragma once
// A PostScript XObject: an element of its kind that keeps the object it was
// made from (when made from one) and reads nothing of its stream.

#include "core/pde/CVqPDEXObject.h"

class CVqPDEPS : public CVqPDEXObject {
public:
    CVqPDEPS() : CVqPDEXObject(kPostScript) {}
};
