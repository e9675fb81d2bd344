#pragma once
// Integer objects. Reads and writes accept a fixed object too, converting
// (the element keeps its type), and a reference in place of the object.

#include "core/hft/VqTypes.h"

ASBool CosIntegerGetValue(CosObj obj, ASInt32* value);
ASBool CosIntegerSetValue(CosObj obj, ASInt32 value);
// Sets a number from an integer; raises on failure.
void VqCosIntegerSetValue(CosObj obj, ASInt32 value);
