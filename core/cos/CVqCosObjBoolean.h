#pragma once
// Boolean objects: the 16-bit value is kept as the caller gave it.

#include "core/hft/VqTypes.h"

ASBool CosBooleanGetValue(CosObj obj, ASBool* value);
ASBool CosBooleanSetValue(CosObj obj, ASBool value);
