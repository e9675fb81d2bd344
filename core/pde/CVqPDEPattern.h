#pragma once
// A pattern (a colour of the Pattern colour space) as a page content object.

#include "core/pde/CVqPDECosResource.h"

class CVqPDEPattern : public CVqPDECosResource<CVqPDEObject::kPattern> {};
