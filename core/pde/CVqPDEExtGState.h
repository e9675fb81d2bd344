#pragma once
// An extended graphics state dictionary as a page content object.

#include "core/pde/CVqPDECosResource.h"

class CVqPDEExtGState : public CVqPDECosResource<CVqPDEObject::kExtGState> {};
