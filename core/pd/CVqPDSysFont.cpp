#include "core/pd/CVqPDSysFont.h"

// Derived fonts close their face in their own destructor, while their
// Destroy can still run.
CVqPDSysFont::~CVqPDSysFont() = default;
