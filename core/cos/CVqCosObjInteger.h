#pragma once
// Integer objects. Reads and writes accept a fixed object too, converting
// (the element keeps its type), and a reference in place of the object.

#include "core/hft/VqTypes.h"

ASBool CosIntegerGetValue(CosObj obj, ASInt32* value);
// The low 32 bits of an integer as the file wrote it, also of one beyond
// 32 bits (which reads as a number otherwise); false, reported, for an
// object that is no number.
ASBool CosIntegerGetLowBits(CosObj obj, ASUns32* bits);
ASBool CosIntegerSetValue(CosObj obj, ASInt32 value);
// Sets a number from an integer; raises on failure.
void VqCosIntegerSetValue(CosObj obj, ASInt32 value);
