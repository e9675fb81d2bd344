#pragma once
// Fixed-point number objects. Reads and writes accept an integer object too,
// converting, and a reference in place of the object.

#include "core/hft/VqTypes.h"

ASBool CosFixedGetValue(CosObj obj, ASFixed* value);
ASBool CosFixedSetValue(CosObj obj, ASFixed value);
